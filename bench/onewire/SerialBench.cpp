// Serial traffic of the adapter drivers, counted by the emulated adapter on the other side of the
// pty: round trips (a burst of host bytes after an answer) and bytes each way per operation.

#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "devices/SensorList.h"
#include "onewire/DS2480B.h"
#include "onewire/PassiveSerial.h"
#include "onewire/SerialRig.h"
#include "platform/EventPump.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::onewire;

namespace {

const TRomCode Sensor = MakeRom(0x28, 0x0000E3000005);

struct TBench {
    explicit TBench(const char* Adapter) : Rig(Adapter) {
        for (uint64_t S = 1; S <= 4; ++S)
            Rig.Net->AddThermometer(MakeRom(0x28, S));
        Rig.Net->AddThermometer(Sensor);
        Rig.Net->AddSwitch(MakeRom(0x05, 9));
        Rig.Start();
        if (std::string(Adapter) == "DS9097U")
            Driver = std::make_unique<TDS2480B>(Rig.Path());
        else
            Driver = std::make_unique<TPassiveSerial>(Rig.Path());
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
    test::TSerialRig Rig;
    std::unique_ptr<TOneWireAdapter> Driver;
};

const char* AdapterOf(const benchmark::State& State) {
    return State.range(0) == 0 ? "DS9097U" : "DS9097E";
}

// Reset, match ROM, read scratchpad: one sensor reading.
void BM_SensorRead(benchmark::State& State) {
    TBench B(AdapterOf(State));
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
    TBench B(AdapterOf(State));
    devices::TAdapterFactory Factory("", [] { return 0u; });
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
    TBench B(AdapterOf(State));
    B.Run(State, [&] {
        TSearchState S;
        B.Driver->SearchPass(0xF0, S);
    });
}

// Conversion of all sensors as the sensor list starts it: reset, skip ROM, convert T. The DS2480B
// puts the strong pull-up on by itself and ends it with the next operation (here the next reset).
void BM_ConvertAll(benchmark::State& State) {
    TBench B(AdapterOf(State));
    B.Run(State, [&] {
        B.Driver->Reset();
        B.Driver->TouchByte(0xCC);
        B.Driver->TouchByte(0x44);
    });
}

// A monitoring cycle of 20 DS18B20 on a DS9097U behind a USB-serial converter whose latency
// (ms per answer) is the argument: one conversion for all, then every sensor read. The
// conversion time passes on a virtual clock, so the time measured is the bus traffic's.
void BM_CycleOf20Sensors(benchmark::State& State) {
    constexpr int Sensors = 20;
    platform::TVirtualEventPump Pump;
    test::TSerialRig Rig("DS9097U", [&] { return Pump.TickCount(); });
    for (uint64_t S = 1; S <= Sensors; ++S)
        Rig.Net->AddThermometer(MakeRom(0x28, S * 0x0101)).Celsius.Base = 20;
    Rig.Start();
    devices::TAdapterFactory Factory("", [] { return 0u; });
    Factory.MapPort("COM1", Rig.Path());
    devices::TBusApi Api(Factory.Opener());
    devices::TBusSession Session(Api);
    Session.SetPortType(devices::drvDS9097U);
    Session.SetPortNum(1);
    Session.SetActive(true);
    devices::TSensorList List(Pump);
    List.SetSession(&Session);
    List.SetSkipFamily(true);
    int Total = 0;
    List.Search(Total);
    if (List.Count() != Sensors) {
        State.SkipWithError("search did not find every sensor");
        return;
    }
    Rig.Pty().LatencyMs = static_cast<int>(State.range(0));
    Rig.Locked([&] { Rig.Pty().ResetCounters(); });
    for (auto _ : State) {
        List.ConvertAll();
        List.ReadAll();
    }
    const uint64_t Trips = Rig.Locked([&] { return Rig.Pty().RoundTrips; });
    State.counters["round_trips"] =
        benchmark::Counter(double(Trips), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_CycleOf20Sensors)
    ->Arg(3)
    ->Arg(16)
    ->ArgName("latency_ms")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SensorRead)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_ListScratchpadRead)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_SearchPass)->Arg(0)->Arg(1)->ArgName("passive");
BENCHMARK(BM_ConvertAll)->Arg(0)->Arg(1)->ArgName("passive");
