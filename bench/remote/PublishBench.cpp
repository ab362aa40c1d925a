// What publishing costs the monitor thread per cycle of 255 sensors: to a live broker (started
// here when mosquitto is installed), to a broker that is not there, and the metrics update;
// then the same through the link, as the monitor's subscriber on a simulated network.

#include "monitor/Monitor.h"
#include "platform/EventPump.h"
#include "remote/Metrics.h"
#include "remote/MqttPublisher.h"
#include "remote/RemoteLink.h"
#include "support/BrokerProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vantrel;
using namespace vantrel::remote;
using bench::FreeLoopbackPort;
using bench::TBrokerProcess;

constexpr int Sensors = 255;

std::vector<TSensorReading> Readings() {
    std::vector<TSensorReading> R(Sensors);
    for (int I = 0; I < Sensors; ++I) {
        char Id[17];
        std::snprintf(Id, sizeof Id, "%02X0000000000%02X28", I, I);
        R[I].Id = Id;
        R[I].Name = "Датчик " + std::to_string(I);
        R[I].Celsius = 20 + I % 10 * 0.0625;
        R[I].Status = "OK";
        R[I].HighLimit = 30;
        R[I].LowLimit = 5;
    }
    return R;
}

TMqttOptions Options(int Port) {
    TMqttOptions O;
    O.Host = "127.0.0.1";
    O.Port = Port;
    O.TopicPrefix = "vantrel/bench";
    O.ClientId = "vantrel-bench";
    O.Discovery = true;
    return O;
}

void Cycle(TMqttPublisher& Publisher, const std::vector<TSensorReading>& R) {
    for (const TSensorReading& Reading : R)
        Publisher.PublishReading(Reading);
    Publisher.PublishState(TMonitorState::Running, false, "");
}

// A live broker: each cycle's messages are delivered before the next cycle (outside the timing),
// as they are with cycles a second or more apart.
void PublishToLiveBroker(benchmark::State& State) {
    const TBrokerProcess Broker;
    if (!Broker.Running()) {
        State.SkipWithError("mosquitto is not installed");
        return;
    }
    TMqttOptions O = Options(Broker.Port);
    O.ReconnectDelayMax = 1;
    TMqttPublisher Publisher(O);
    std::string Error;
    Publisher.Start(Error);
    for (int I = 0; I < 100 && !Publisher.Stats().Connected; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Publisher.Stats().Connected) {
        State.SkipWithError("the broker did not accept the connection");
        return;
    }
    const auto R = Readings();
    for (auto _ : State) {
        Cycle(Publisher, R);
        State.PauseTiming();
        while (Publisher.Stats().Queued > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        State.ResumeTiming();
    }
    State.counters["dropped"] = static_cast<double>(Publisher.Stats().Dropped);
    State.counters["sent"] = static_cast<double>(Publisher.Stats().Sent);
}
BENCHMARK(PublishToLiveBroker)->Unit(benchmark::kMillisecond)->UseRealTime();

// No broker on the port: the queue fills, then every cycle drops its oldest messages.
void PublishToDeadBroker(benchmark::State& State) {
    TMqttPublisher Publisher(Options(FreeLoopbackPort()));
    std::string Error;
    Publisher.Start(Error);
    const auto R = Readings();
    for (auto _ : State) {
        Cycle(Publisher, R);
        // The monitor thread sleeps between cycles; a thread that never does is scheduled less
        // on a busy machine, which would show up as time that publishing did not cost.
        State.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        State.ResumeTiming();
    }
    State.counters["dropped"] = static_cast<double>(Publisher.Stats().Dropped);
    State.counters["queued"] = static_cast<double>(Publisher.Stats().Queued);
}
BENCHMARK(PublishToDeadBroker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The metrics update per cycle, and one scrape of all 255 sensors.
void MetricsUpdate(benchmark::State& State) {
    TMetrics M;
    const auto R = Readings();
    for (auto _ : State) {
        for (const TSensorReading& Reading : R)
            M.Reading(Reading, 1781524800);
        M.CycleDone(0.8, 1781524801, 10);
    }
}
BENCHMARK(MetricsUpdate)->Unit(benchmark::kMillisecond);

void MetricsRender(benchmark::State& State) {
    TMetrics M;
    for (const TSensorReading& Reading : Readings())
        M.Reading(Reading, UnixNow());
    M.CycleDone(0.8, UnixNow(), 60); // every reading live: the full text
    for (auto _ : State)
        benchmark::DoNotOptimize(M.Render());
}
BENCHMARK(MetricsRender)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// The link on a monitor with 255 simulated sensors, its clock virtual so that only work counts.
// Timed: the link's handling of the monitor's events (readings, cycle, state), which is the time
// publishing adds to the monitor's thread. Arg: 0 publishing off (metrics only), 1 a live broker,
// 2 a broker that is not there.
void LinkCycle(benchmark::State& State) {
    const int Mode = static_cast<int>(State.range(0));
    std::unique_ptr<TBrokerProcess> Broker;
    if (Mode == 1) {
        Broker = std::make_unique<TBrokerProcess>();
        if (!Broker->Running()) {
            State.SkipWithError("mosquitto is not installed");
            return;
        }
    }
    char Template[] = "/tmp/vantrel-bench-XXXXXX";
    const std::string Dir = mkdtemp(Template);
    {
        std::ofstream Net(Dir + "/net.json");
        Net << R"({"devices": [)";
        for (int I = 0; I < Sensors; ++I)
            Net << (I ? "," : "") << R"({"type": "DS18B20", "celsius": )" << 20 + I % 10 << "}";
        Net << "]}";
        std::ofstream Ini(Dir + "/Vantrel.INI");
        Ini << "[Measurement]\r\nIntervalT=1\r\n[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n";
        if (Mode != 0)
            Ini << "[MQTT]\r\nEnabled=1\r\nHost=127.0.0.1\r\nDiscovery=1\r\nPort="
                << (Broker ? Broker->Port : FreeLoopbackPort()) << "\r\n";
    }
    for (auto _ : State) {
        platform::TVirtualEventPump Pump;
        monitor::TMonitor Monitor({Dir, &Pump, nullptr});
        // The thread's own CPU time: on a shared machine the wall clock would also count the
        // time the thread waited for a core.
        double Before = 0, Spent = 0;
        int Cycles = 0;
        Monitor.Subscribe([&](const monitor::TMonitorEvent&) { Before = ThreadCpuSeconds(); });
        TRemoteLink Link(Monitor, nullptr);
        Monitor.Subscribe([&](const monitor::TMonitorEvent& E) {
            if (Cycles > 0) // the first cycle also sends the discovery messages
                Spent += ThreadCpuSeconds() - Before;
            if (!std::holds_alternative<monitor::TCycleEvent>(E))
                return;
            // Between cycles the broker gets what was published, as it does a second apart.
            for (int I = 0; I < 5000 && Link.MqttStats().Connected && Link.MqttStats().Queued > 0;
                 ++I)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (++Cycles == 21)
                Monitor.Quit();
        });
        Monitor.Post([](monitor::TMonitor& M) {
            int Total = 0;
            M.Sensors().Search(Total);
            for (int I = 0; I < M.Sensors().Count(); ++I)
                M.Lists().PrepareNewSensor(*M.Sensors().Items(I));
            M.Start();
        });
        if (Mode == 1) // connected before the timing starts
            Pump.Schedule(0, [&] {
                for (int I = 0; I < 100 && !Link.MqttStats().Connected; ++I)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            });
        Monitor.Run();
        State.SetIterationTime(Spent / (Cycles - 1));
        State.counters["sent"] = static_cast<double>(Link.MqttStats().Sent);
        State.counters["dropped"] = static_cast<double>(Link.MqttStats().Dropped);
    }
    std::filesystem::remove_all(Dir);
}
BENCHMARK(LinkCycle)->ArgName("mqtt")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace
