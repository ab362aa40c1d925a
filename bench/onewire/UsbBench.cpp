// USB traffic of the DS2490 driver, counted by the emulated chip: the chip's communication
// commands and all USB transfers (vendor requests, bulk and interrupt) per operation.

#include "onewire/DS2490.h"
#include "onewire/emul/Ds2490Emulator.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::onewire;

namespace {

const TRomCode Sensor = MakeRom(0x28, 0x0000E3000005);

struct TBench {
    explicit TBench(int Devices) {
        Net->AddThermometer(Sensor);
        for (uint64_t S = 1; S < static_cast<uint64_t>(Devices); ++S)
            Net->AddThermometer(MakeRom(S & 1 ? 0x10 : 0x28, S * 0x10001));
        Driver.Setup();
    }
    void Run(benchmark::State& State, const std::function<void()>& Operation) {
        Operation();
        const uint64_t Commands = Chip->Commands, Transfers = Chip->Transfers;
        for (auto _ : State)
            Operation();
        using C = benchmark::Counter;
        State.counters["commands"] = C(double(Chip->Commands - Commands), C::kAvgIterations);
        State.counters["transfers"] = C(double(Chip->Transfers - Transfers), C::kAvgIterations);
    }
    std::shared_ptr<TSimulatedNetwork> Net = std::make_shared<TSimulatedNetwork>([] { return 0u; });
    std::shared_ptr<emul::TDs2490Emulator> Chip = std::make_shared<emul::TDs2490Emulator>(Net, "");
    TDS2490 Driver{Chip};
};

// Reset, match ROM, read scratchpad: one sensor reading.
void BM_UsbSensorRead(benchmark::State& State) {
    TBench B(6);
    B.Run(State, [&] {
        B.Driver.Access(Sensor);
        std::array<uint8_t, 10> Frame;
        Frame.fill(0xFF);
        Frame[0] = 0xBE;
        B.Driver.TouchBlock(Frame);
    });
}

// One pass of the ROM search, and a whole search of State.range(0) devices.
void BM_UsbSearchPass(benchmark::State& State) {
    TBench B(6);
    B.Run(State, [&] {
        TSearchState S;
        B.Driver.SearchPass(0xF0, S);
    });
}

void BM_UsbFullSearch(benchmark::State& State) {
    TBench B(static_cast<int>(State.range(0)));
    B.Run(State, [&] {
        TSearchState S;
        while (SearchNext(B.Driver, S, 0xF0)) {
        }
    });
}

// Conversion of all sensors: reset, skip ROM, convert T with the strong pull-up, which the next
// operation (here the next reset) ends.
void BM_UsbConvertAll(benchmark::State& State) {
    TBench B(6);
    B.Run(State, [&] {
        B.Driver.Reset();
        B.Driver.TouchByte(0xCC);
        B.Driver.TouchByte(0x44);
    });
}

} // namespace

BENCHMARK(BM_UsbSensorRead);
BENCHMARK(BM_UsbSearchPass);
BENCHMARK(BM_UsbFullSearch)->Arg(20)->Arg(100);
BENCHMARK(BM_UsbConvertAll);
