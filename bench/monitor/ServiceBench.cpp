// What monitoring costs while it waits: the monitor on its own thread, 16 simulated sensors read
// every second, for ten seconds of wall-clock time. Reported as the process's CPU time over the
// run, in percent of one core.

#include "monitor/Monitor.h"
#include "support/ProcessCpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace vantrel;
using bench::ProcessCpuSeconds;

void ServiceAtOneSecond(benchmark::State& State) {
    char Template[] = "/tmp/vantrel-bench-XXXXXX";
    const std::string Dir = mkdtemp(Template);
    {
        std::ofstream Net(Dir + "/net.json");
        Net << R"({"devices": [)";
        for (int I = 0; I < 16; ++I)
            Net << (I ? "," : "") << R"({"type": "DS18B20", "celsius": {"base": )" << 20 + I
                << R"(, "amplitude": 2, "period_s": 30}})";
        Net << "]}";
        std::ofstream Ini(Dir + "/Vantrel.INI");
        Ini << "[Measurement]\r\nIntervalT=1\r\n[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n";
    }
    const auto Seconds = static_cast<int>(State.range(0));
    for (auto _ : State) {
        monitor::TMonitor Monitor({Dir, nullptr, nullptr});
        std::atomic<int> Cycles{0};
        Monitor.Subscribe([&](const monitor::TMonitorEvent& E) {
            Cycles += E.Kind == monitor::TMonitorEventKind::Cycle;
        });
        Monitor.Post([](monitor::TMonitor& M) {
            int Total = 0;
            M.Sensors().Search(Total);
            M.Start();
        });
        const double Cpu0 = ProcessCpuSeconds();
        const auto Wall0 = std::chrono::steady_clock::now();
        Monitor.StartThread();
        std::this_thread::sleep_for(std::chrono::seconds(Seconds));
        Monitor.Quit();
        Monitor.Join();
        const double Wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();
        const double Cpu = ProcessCpuSeconds() - Cpu0;
        State.SetIterationTime(Wall);
        State.counters["cpu_percent_of_core"] = 100.0 * Cpu / Wall;
        State.counters["cycles"] = Cycles.load();
    }
    std::filesystem::remove_all(Dir);
}
BENCHMARK(ServiceAtOneSecond)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
