// One monitoring cycle (convert all, read all) over 255 simulated sensors on a virtual clock:
// the CPU time per sensor read and the bus traffic per read.

#include "devices/BusApi.h"
#include "devices/BusSession.h"
#include "devices/SensorList.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/EventPump.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vantrel;

// The bus is built once and searched before timing starts, so the counters at the end cover only
// the convert and read passes. The argument picks whether SetSkipFamily is on.
void Cycle(benchmark::State& State) {
    const bool SkipFamily = State.range(0) != 0;
    constexpr int Sensors = 255;
    platform::TVirtualEventPump Pump;
    // The network takes its time from the pump that also drives the sensor list, so both sides of
    // the bus share one virtual clock.
    auto Net = std::make_shared<onewire::TSimulatedNetwork>([&] { return Pump.TickCount(); });
    for (int i = 0; i < Sensors; ++i) {
        // Every third index gives family 0x10 and the rest 0x28: 85 and 170 of the 255. Adding i
        // keeps each ROM code distinct.
        auto& T = Net->AddThermometer(onewire::MakeRom(i % 3 ? 0x28 : 0x10, 0x1000 + i));
        T.Celsius = {20.0 + i % 10, 3.0, 120.0};
    }
    devices::TBusApi Api([&](int, int, int&, std::string&) {
        return std::make_unique<onewire::TSimulatedAdapter>(Net, "bench");
    });
    devices::TBusSession Session(Api);
    Session.SetActive(true);
    devices::TSensorList List(Pump);
    List.SetSession(&Session);
    List.SetSkipFamily(SkipFamily);
    int Total = 0;
    List.Search(Total);
    // The per-read figures below divide by Sensors, so a short search would distort them.
    if (List.Count() != Sensors) {
        State.SkipWithError("search did not find every sensor");
        return;
    }
    int Failed = 0;
    List.OnTemperature = [&](devices::TComponent*, devices::TSensorInfo*, double T) {
        Failed += T <= -1000;
    };
    // Baselines taken after the search, which keeps its traffic and time out of the results.
    const uint64_t Slots0 = Net->Slots, Resets0 = Net->Resets;
    const uint64_t Virtual0 = Pump.ElapsedMs();
    for (auto _ : State) {
        List.ConvertAll();
        List.ReadAll();
    }
    const double Reads = static_cast<double>(State.iterations()) * Sensors;
    // Rate and invert together turn the count into seconds per read.
    State.counters["reads"] =
        benchmark::Counter(Reads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Eight bit slots make one byte, so 1600 slots over 10 reads would report 20.
    State.counters["bus_bytes_per_read"] = static_cast<double>(Net->Slots - Slots0) / 8 / Reads;
    State.counters["resets_per_read"] = static_cast<double>(Net->Resets - Resets0) / Reads;
    State.counters["virtual_s_per_cycle"] =
        static_cast<double>(Pump.ElapsedMs() - Virtual0) / 1000 / State.iterations();
    State.counters["failed"] = Failed;
}

} // namespace

BENCHMARK(Cycle)->ArgName("skip_family")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
