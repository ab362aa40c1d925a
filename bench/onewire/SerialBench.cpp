// Serial traffic of the adapter drivers, counted by the emulated adapter on the other side of the
// pty: round trips (a burst of host bytes after an answer) and bytes each way per operation.

#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "onewire/DS2480B.h"
#include "onewire/PassiveSerial.h"
#include "onewire/SerialRig.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::onewire;

namespace {

const RomCode Sensor = MakeRom(0x28, 0x0000E3000005);

struct Bench {
    explicit Bench(const char* Adapter) : Rig(Adapter) {
        for (uint64_t S = 1; S <= 4; ++S)
            Rig.Net->AddThermometer(MakeRom(0x28, S));
        Rig.Net->AddThermometer(Sensor);
        Rig.Net->AddSwitch(MakeRom(0x05, 9));
        Rig.Start();
        if (std::string(Adapter) == "DS9097U")
            Driver = std::make_unique<DS2480B>(Rig.Path());
        else
            Driver = std::make_unique<PassiveSerial>(Rig.Path());
        Driver->Setup();
    }
    void Run(benchmark::State& State, const std::function<void()>& Operation) {
        Operation(); // settle the adapter's mode
        Rig.Locked([&] { Rig.Pty().ResetCounters(); });
        for (auto _ : State)
            Operation();
        Rig.Locked([&] {
            auto& P = Rig.Pty();
            using C = benchmark::Counter;
            State.counters["round_trips"] = C(double(P.RoundTrips), C::kAvgIterations);
            State.counters["bytes_to_adapter"] = C(double(P.BytesIn), C::kAvgIterations);
            State.counters["bytes_from_adapter"] = C(double(P.BytesOut), C::kAvgIterations);
        });
    }
    test::SerialRig Rig;
    std::unique_ptr<OneWireAdapter> Driver;
};

const char* AdapterOf(const benchmark::State& State) {
    return State.range(0) == 0 ? "DS9097U" : "DS9097E";
}

// Reset, match ROM, read scratchpad: one sensor reading.
void BM_SensorRead(benchmark::State& State) {
    Bench B(AdapterOf(State));
    B.Run(State, [&] {
        B.Driver->Access(Sensor);
        std::array<uint8_t, 10> Frame;
        Frame.fill(0xFF);
        Frame[0] = 0xBE;
        B.Driver->TouchBlock(Frame);
    });
}

// The sensor list's read: access, then the 11-byte block (command, scratchpad, read power
// supply) through the 1-Wire interface.
void BM_ListScratchpadRead(benchmark::State& State) {
    Bench B(AdapterOf(State));
    devices::AdapterFactory Factory("", [] { return 0u; });
    Factory.MapPort("COM1", B.Rig.Path());
    B.Driver.reset(); // the session opens the port itself
    devices::TBusApi Api(Factory.Opener());
    const int Type = State.range(0) == 0 ? devices::ptDS9097U : devices::ptDS9097E;
    const int32_t H = Api.TMExtendedStartSession(1, Type);
    Api.TMSetup(H);
    devices::TMState S;
    devices::TRom Rom{};
    std::copy(Sensor.begin(), Sensor.end(), Rom.begin());
    Api.TMRom(H, S, Rom);
    B.Run(State, [&] {
        Api.TMAccess(H, S);
        Api.TMOneWireLevel(H, 0, 1, 2);
        std::array<uint8_t, 11> Buf;
        Buf.fill(0xFF);
        Buf[0] = 0xBE;
        Buf[10] = 0xB4;
        Api.TMBlockStream(H, Buf.data(), 11);
    });
}

// One pass of the ROM search (six devices on the bus).
void BM_SearchPass(benchmark::State& State) {
    Bench B(AdapterOf(State));
    B.Run(State, [&] {
        SearchState S;
        B.Driver->SearchPass(0xF0, S);
    });
}

// Conversion of all sensors as the sensor list starts it: reset, skip ROM, convert T. The DS2480B
// puts the strong pull-up on by itself and ends it with the next operation (here the next reset).
void BM_ConvertAll(benchmark::State& State) {
    Bench B(AdapterOf(State));
    B.Run(State, [&] {
        B.Driver->Reset();
        B.Driver->TouchByte(0xCC);
        B.Driver->TouchByte(0x44);
    });
}

} // namespace

BENCHMARK(BM_SensorRead)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_ListScratchpadRead)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_SearchPass)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_ConvertAll)->Arg(0)->Arg(1)->ArgName("passive");
