// The dashboard as browsers meet it, served by the real `vantrel-cli monitor` on a simulated
// network of 20 sensors: the time from starting the program until /api/v1/sensors holds readings
// and the page's files have come, and the program's CPU time per second of wall-clock time at
// the default interval with no client and with 100 event streams open.

#include "support/BrokerProcess.h" // a free loopback port
#include "web/HttpClient.h"        // the tests' raw client

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace vantrel;
using TClock = std::chrono::steady_clock;

constexpr int SensorCount = 20;

// Runs the program with Args; its output goes nowhere. The process id.
pid_t Spawn(const std::vector<std::string>& Args) {
    std::vector<char*> Argv;
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Files;
    posix_spawn_file_actions_init(&Files);
    posix_spawn_file_actions_addopen(&Files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Files, 2, "/dev/null", O_WRONLY, 0);
    pid_t Pid = -1;
    const int Failed = posix_spawn(&Pid, VANTREL_CLI_PATH, &Files, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Files);
    if (Failed != 0)
        throw std::runtime_error("cannot start " VANTREL_CLI_PATH);
    return Pid;
}

// A data folder with the simulated network, the dashboard on at a free loopback port, the
// default interval, and the network's sensors in the list.
class TDataFolder {
public:
    TDataFolder() {
        char Template[] = "/tmp/vantrel-dashboard-bench-XXXXXX";
        Path = mkdtemp(Template);
        Port = bench::FreeLoopbackPort();
        {
            std::ofstream Net(Path + "/net.json");
            Net << R"({"devices": [)";
            for (int I = 0; I < SensorCount; ++I)
                Net << (I ? "," : "") << R"({"type": "DS18B20", "celsius": {"base": )" << 15 + I
                    << R"(, "amplitude": 3, "period_s": 60}, "th": 60, "tl": 0})";
            Net << "]}";
        }
        std::ofstream(Path + "/Vantrel.INI")
            << "[Ports]\r\nCOM1=sim:net.json\r\n[Metrics]\r\nListen=127.0.0.1:" << Port
            << "\r\n[Web]\r\nEnabled=1\r\n";
        int Status = 0;
        waitpid(Spawn({VANTREL_CLI_PATH, "--data-dir", Path, "search"}), &Status, 0);
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
            throw std::runtime_error("the search of the simulated network failed");
    }
    ~TDataFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(Path, Ignored);
    }
    std::string Path;
    int Port = 0;
};

// `vantrel-cli monitor` on the folder, ended by SIGTERM as systemd ends it.
class TService {
public:
    explicit TService(const TDataFolder& Folder)
        : Pid(Spawn({VANTREL_CLI_PATH, "--data-dir", Folder.Path, "monitor"})) {}
    ~TService() {
        kill(Pid, SIGTERM);
        int Status = 0;
        waitpid(Pid, &Status, 0);
    }
    // The process's CPU time (user and system) so far.
    double CpuSeconds() const {
        std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        std::istringstream Fields(Text.substr(Text.rfind(')') + 2));
        std::string Skip;
        for (int I = 3; I < 14; ++I) // from the state to the major faults
            Fields >> Skip;
        unsigned long long User = 0, System = 0;
        Fields >> User >> System;
        return static_cast<double>(User + System) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t Pid;
};

bool HoldsReadings(const std::string& Body) {
    const auto J = nlohmann::json::parse(Body, nullptr, false);
    if (J.is_discarded() || !J.contains("sensors"))
        return false;
    for (const auto& S : J["sensors"])
        if (S["value"].is_number())
            return true;
    return false;
}

// Asks for the sensors every 2 ms until they hold readings; false after 30 s.
bool WaitForFirstTable(int Port) {
    const auto Until = TClock::now() + std::chrono::seconds(30);
    while (TClock::now() < Until) {
        const auto Reply = test::HttpGet(Port, "/api/v1/sensors");
        if (Reply.Status == 200 && HoldsReadings(Reply.Body))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The page and every file it names; their bytes, or -1 when one is missing.
long long FetchPage(int Port) {
    const auto Page = test::HttpGet(Port, "/");
    if (Page.Status != 200)
        return -1;
    long long Bytes = static_cast<long long>(Page.Body.size());
    const std::regex Named(R"re((?:src|href)="([^"#:]+)")re");
    for (std::sregex_iterator It(Page.Body.begin(), Page.Body.end(), Named), End; It != End; ++It) {
        const auto File = test::HttpGet(Port, std::string(1, '/').append((*It)[1].str()));
        if (File.Status != 200)
            return -1;
        Bytes += static_cast<long long>(File.Body.size());
    }
    return Bytes;
}

void BM_TimeToFirstTable(benchmark::State& State) {
    TDataFolder Folder;
    long long PageBytes = 0;
    for (auto _ : State) {
        const auto Started = TClock::now();
        TService Service(Folder);
        const bool Shown = WaitForFirstTable(Folder.Port);
        PageBytes = FetchPage(Folder.Port);
        const auto Took = TClock::now() - Started;
        if (!Shown || PageBytes < 0) {
            State.SkipWithError("no table, or a file of the page missing");
            return;
        }
        State.SetIterationTime(std::chrono::duration<double>(Took).count());
    }
    State.counters["page_bytes"] = static_cast<double>(PageBytes);
}
BENCHMARK(BM_TimeToFirstTable)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Event streams opened with raw sockets and read while the program runs.
class TStreams {
public:
    TStreams(int Port, int Count) {
        for (int I = 0; I < Count; ++I) {
            const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in A{};
            A.sin_family = AF_INET;
            A.sin_port = htons(static_cast<uint16_t>(Port));
            A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const std::string Ask = "GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n";
            if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
                send(Fd, Ask.data(), Ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Ask.size()))
                throw std::runtime_error("cannot open an event stream");
            Fds.push_back(Fd);
            Polled.push_back({Fd, POLLIN, 0});
        }
        Got.resize(Polled.size());
    }
    ~TStreams() {
        for (const int Fd : Fds)
            close(Fd);
    }
    // Reads whatever comes until Until.
    void ReadUntil(TClock::time_point Until) {
        char Buffer[65536];
        for (auto Now = TClock::now(); Now < Until; Now = TClock::now()) {
            const auto Left =
                std::chrono::duration_cast<std::chrono::milliseconds>(Until - Now).count();
            if (poll(Polled.data(), Polled.size(), static_cast<int>(Left) + 1) <= 0)
                continue;
            for (std::size_t I = 0; I < Polled.size(); ++I)
                if (Polled[I].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t N = recv(Polled[I].fd, Buffer, sizeof Buffer, 0);
                    if (N > 0)
                        Got[I].append(Buffer, static_cast<std::size_t>(N));
                    else
                        Polled[I].fd = -1; // closed: no more to read
                }
        }
    }
    // The fewest sensor tables any stream has received.
    int FewestTables() const {
        int Fewest = -1;
        for (const std::string& Text : Got) {
            int N = 0;
            for (auto At = Text.find("event: sensors"); At != std::string::npos;
                 At = Text.find("event: sensors", At + 1))
                ++N;
            Fewest = Fewest < 0 ? N : std::min(Fewest, N);
        }
        return Fewest;
    }

private:
    std::vector<int> Fds;
    std::vector<pollfd> Polled;
    std::vector<std::string> Got;
};

// The program's CPU over Seconds of wall-clock time, in percent of one core.
template <typename Wait> double CpuPercent(const TService& Service, double Seconds, Wait&& W) {
    const double Cpu0 = Service.CpuSeconds();
    const auto Wall0 = TClock::now();
    W(Wall0 + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Seconds)));
    const double Wall = std::chrono::duration<double>(TClock::now() - Wall0).count();
    return 100 * (Service.CpuSeconds() - Cpu0) / Wall;
}

void BM_EventStreamsCpu(benchmark::State& State) {
    const auto Clients = static_cast<int>(State.range(0));
    const double Seconds = 20; // ten cycles at the default interval of 2 s
    TDataFolder Folder;
    for (auto _ : State) {
        TService Service(Folder);
        if (!WaitForFirstTable(Folder.Port)) {
            State.SkipWithError("no table");
            return;
        }
        const double Alone = CpuPercent(Service, Seconds, [](TClock::time_point Until) {
            std::this_thread::sleep_until(Until);
        });
        TStreams Streams(Folder.Port, Clients);
        const double Held = CpuPercent(Service, Seconds,
                                       [&](TClock::time_point Until) { Streams.ReadUntil(Until); });
        State.SetIterationTime(2 * Seconds);
        State.counters["cpu_percent_alone"] = Alone;
        State.counters["cpu_percent_with_streams"] = Held;
        State.counters["tables_per_stream"] = Streams.FewestTables();
    }
}
BENCHMARK(BM_EventStreamsCpu)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
