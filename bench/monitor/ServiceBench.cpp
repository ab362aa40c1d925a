// What monitoring costs while it waits, reported as the process's CPU time over the run in
// percent of one core: the monitor on its own thread with 16 simulated sensors read every second;
// the whole service with 20 sensors at the default interval, publishing to a live broker and
// scraped for metrics; and the service while its adapter is away and it retries the session.

#include "cli/MonitorService.h"
#include "monitor/Monitor.h"
#include "support/BrokerProcess.h"
#include "support/ProcessCpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace vantrel;
using bench::ProcessCpuSeconds;

// A new data folder with Ini as its settings and a simulated network of Sensors thermometers
// whose readings move, in net.json.
std::string NewDataFolder(int Sensors, const std::string& Ini) {
    char Template[] = "/tmp/vantrel-bench-XXXXXX";
    const std::string Dir = mkdtemp(Template);
    std::ofstream Net(Dir + "/net.json");
    Net << R"({"devices": [)";
    for (int I = 0; I < Sensors; ++I)
        Net << (I ? "," : "") << R"({"type": "DS18B20", "celsius": {"base": )" << 20 + I
            << R"(, "amplitude": 2, "period_s": 30}})";
    Net << "]}";
    std::ofstream(Dir + "/Vantrel.INI") << Ini;
    return Dir;
}

void ServiceAtOneSecond(benchmark::State& State) {
    const std::string Dir = NewDataFolder(
        16, "[Measurement]\r\nIntervalT=1\r\n[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n");
    const auto Seconds = static_cast<int>(State.range(0));
    for (auto _ : State) {
        monitor::TMonitor Monitor({Dir, nullptr, nullptr});
        std::atomic<int> Cycles{0};
        Monitor.Subscribe([&](const monitor::TMonitorEvent& E) {
            Cycles += std::holds_alternative<monitor::TCycleEvent>(E);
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

// `vantrel-cli monitor` for Seconds of wall-clock time on a data folder with Ini as its settings
// and 20 listed sensors (found by a first search of the simulated network); its CPU share.
void RunService(benchmark::State& State, const std::string& Ini) {
    const std::string Dir = NewDataFolder(20, "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n");
    { // the lists, written by a first start of the service
        std::ostringstream Out, Err;
        cli::RunMonitorService({Dir, 3.0, false, false}, Out, Err);
    }
    std::ofstream(Dir + "/Vantrel.INI") << Ini;
    const auto Seconds = static_cast<double>(State.range(0));
    for (auto _ : State) {
        std::ostringstream Out, Err;
        const double Cpu0 = ProcessCpuSeconds();
        const auto Wall0 = std::chrono::steady_clock::now();
        cli::RunMonitorService({Dir, Seconds, false, false}, Out, Err);
        const double Wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();
        State.SetIterationTime(Wall);
        State.counters["cpu_percent_of_core"] = 100.0 * (ProcessCpuSeconds() - Cpu0) / Wall;
    }
    std::filesystem::remove_all(Dir);
}

// 20 sensors at the default interval, every reading published to a live broker with discovery,
// the metrics endpoint on.
void ServiceWithMqttAndMetrics(benchmark::State& State) {
    const bench::TBrokerProcess Broker;
    if (!Broker.Running()) {
        State.SkipWithError("mosquitto is not installed");
        return;
    }
    RunService(State, "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n"
                      "[MQTT]\r\nEnabled=1\r\nHost=127.0.0.1\r\nDiscovery=1\r\nPort=" +
                          std::to_string(Broker.Port) +
                          "\r\n[Metrics]\r\nEnabled=1\r\nListen=127.0.0.1:" +
                          std::to_string(bench::FreeLoopbackPort()) + "\r\n");
}
BENCHMARK(ServiceWithMqttAndMetrics)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The adapter's link leads nowhere: the service retries the session on its growing delay.
void ServiceWhileTheAdapterIsAway(benchmark::State& State) {
    RunService(State, "[Ports]\r\nCOM1=sim:absent.json\r\nIO=sim:\r\n");
}
BENCHMARK(ServiceWhileTheAdapterIsAway)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
