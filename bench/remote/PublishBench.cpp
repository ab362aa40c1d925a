// What publishing costs the monitor thread per cycle of 255 sensors: to a live broker (started
// here when mosquitto is installed), to a broker that is not there, and the metrics update.

#include "remote/Metrics.h"
#include "remote/MqttPublisher.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace vantrel;
using namespace vantrel::remote;

constexpr int Sensors = 255;

int FreeLoopbackPort() {
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
    close(Fd);
    return ntohs(A.sin_port);
}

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
    Publisher.PublishState(msRunning);
}

// A live broker: each cycle's messages are delivered before the next cycle (outside the timing),
// as they are with cycles a second or more apart.
void PublishToLiveBroker(benchmark::State& State) {
    const int Port = FreeLoopbackPort();
    std::string PortText = std::to_string(Port);
    char* Argv[] = {const_cast<char*>("mosquitto"), const_cast<char*>("-p"), PortText.data(),
                    nullptr};
    posix_spawn_file_actions_t Quiet;
    posix_spawn_file_actions_init(&Quiet);
    posix_spawn_file_actions_addopen(&Quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t Broker = -1;
    const bool Started =
        posix_spawnp(&Broker, "mosquitto", &Quiet, nullptr, Argv, environ) == 0 ||
        posix_spawn(&Broker, "/usr/sbin/mosquitto", &Quiet, nullptr, Argv, environ) == 0;
    posix_spawn_file_actions_destroy(&Quiet);
    if (!Started) {
        State.SkipWithError("mosquitto is not installed");
        return;
    }
    {
        TMqttOptions O = Options(Port);
        O.ReconnectDelayMax = 1;
        TMqttPublisher Publisher(O);
        std::string Error;
        Publisher.Start(Error);
        for (int I = 0; I < 100 && !Publisher.Stats().Connected; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Publisher.Stats().Connected) {
            State.SkipWithError("the broker did not accept the connection");
        } else {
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
    }
    kill(Broker, SIGTERM);
    waitpid(Broker, nullptr, 0);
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
            M.Reading(Reading);
        M.CycleDone(0.8);
    }
}
BENCHMARK(MetricsUpdate)->Unit(benchmark::kMillisecond);

void MetricsRender(benchmark::State& State) {
    TMetrics M;
    for (const TSensorReading& Reading : Readings())
        M.Reading(Reading);
    for (auto _ : State)
        benchmark::DoNotOptimize(M.Render());
}
BENCHMARK(MetricsRender)->Unit(benchmark::kMillisecond);

} // namespace
