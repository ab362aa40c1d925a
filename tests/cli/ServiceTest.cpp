// The service left alone: the real "vantrel-cli monitor" against vantrel-sim on a pseudo-terminal
// that goes away and comes back, a fresh data folder, the service manager's notifications on a
// fake NOTIFY_SOCKET, and SIGTERM in every state.

#include "../tools/Process.h"
#include "ServiceProcess.h"
#include "log/EventLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

namespace vantrel {
namespace {

using TClock = std::chrono::steady_clock;
using nlohmann::json;
using test::TService;
using test::TSimProcess;

double SecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

class ServiceTest : public ::testing::Test {
protected:
    test::TTempDir Dir;

    // A DS9097U on COM1, reached through the link that vantrel-sim makes.
    void SetUp() override {
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})");
        Settings("IntervalT=1\r\n");
    }
    void Settings(const std::string& Measurement, const std::string& Target = "link") {
        Dir.Write("Vantrel.INI",
                  "[General]\r\nPortType=5\r\nPortNum=1\r\n[Measurement]\r\n" + Measurement +
                      "[Ports]\r\nCOM1=" + (Target == "link" ? Dir.File("link") : Target) +
                      "\r\nIO=sim:\r\n");
    }
    std::unique_ptr<TSimProcess> StartSim(const std::string& Network = "net.json") {
        auto Sim = std::make_unique<TSimProcess>(std::vector<std::string>{
            "--adapter", "DS9097U", "--network", Dir.File(Network), "--link", Dir.File("link")});
        EXPECT_FALSE(Sim->FirstLine().empty());
        return Sim;
    }
    uintmax_t Logged() {
        uintmax_t Bytes = 0;
        if (std::filesystem::exists(Dir.File("LOG")))
            for (const auto& F : std::filesystem::directory_iterator(Dir.File("LOG")))
                if (F.is_regular_file())
                    Bytes += F.file_size();
        return Bytes;
    }
    std::vector<std::string> Journal() {
        log::TEventLog Log;
        EXPECT_TRUE(Log.LoadFromFile(Dir.File("event.dat")));
        std::vector<std::string> Events;
        for (int I = Log.Count() - 1; I >= 0; --I)
            Events.push_back(Log.Entry(I).Event);
        return Events;
    }
};

TEST_F(ServiceTest, TheSimulatorKilledAndStartedAgainIsFoundAndMonitoringResumesByItself) {
    auto Sim = StartSim();
    // A fresh folder: the service finds the sensors itself.
    TService S({"--data-dir", Dir.Path(), "--json", "--verbose", "monitor"});
    ASSERT_TRUE(S.WaitFor(R"("event":"cycle")")) << S.Errors();
    EXPECT_TRUE(std::filesystem::exists(Dir.File("temp_lst.dat")));

    // Away 3 s: retried after 1, 2 and 4 s; away 25 s: after 1, 2, 4, 8 and 16 s.
    for (const auto& [AwaySeconds, FoundWithin] : {std::pair{3, 4.0}, std::pair{25, 16.0}}) {
        SCOPED_TRACE(AwaySeconds);
        Sim.reset(); // killed
        ASSERT_TRUE(S.WaitFor(R"("event":"adapter_lost")")) << S.Errors();
        std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds));
        const uintmax_t Before = Logged();
        Sim = StartSim();
        const auto Returned = TClock::now();
        ASSERT_TRUE(S.WaitFor(R"("event":"adapter_back")", 30000 * test::TimeScale)) << S.Errors();
        // Found by the first try after the return, not the next one (8 and 30 s later): the
        // exact schedule is the virtual-clock test's; this bound leaves a loaded machine time to
        // start the simulator.
        EXPECT_LT(SecondsSince(Returned), (FoundWithin + 4) * test::TimeScale);
        ASSERT_TRUE(S.WaitFor(R"("event":"cycle")", 5000 * test::TimeScale));
        ASSERT_TRUE(S.WaitFor(R"("event":"cycle")", 5000 * test::TimeScale));
        EXPECT_GT(Logged(), Before);
    }
    S.Signal(SIGTERM);
    EXPECT_EQ(S.Wait(), 0);
    // The loss and the return journalled once each time, never a question.
    const auto Events = Journal();
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Ошибка инициализации сети"), 2);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Связь с сетью восстановлена"), 2);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Добавлено датчиков"), 1);
    EXPECT_EQ(S.Errors().find("Повторить"), std::string::npos);
}

// The datagrams a fake service manager receives.
class TNotifySocket {
public:
    explicit TNotifySocket(std::string Path) : Path(std::move(Path)) {
        Fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un A{};
        A.sun_family = AF_UNIX;
        this->Path.copy(A.sun_path, sizeof A.sun_path - 1);
        EXPECT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    }
    ~TNotifySocket() { ::close(Fd); }
    // The next message, or empty after TimeoutMs.
    std::string Next(int TimeoutMs) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, TimeoutMs) <= 0)
            return {};
        char Buf[4096];
        const ssize_t N = ::recv(Fd, Buf, sizeof Buf, 0);
        return N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
    }
    // Drops the messages already received.
    void Drain() {
        while (!Next(0).empty()) {
        }
    }
    // The messages until one starts with Prefix (included); fails after TimeoutMs.
    std::vector<std::pair<double, std::string>> Until(const std::string& Prefix, int TimeoutMs) {
        std::vector<std::pair<double, std::string>> Got;
        const auto Start = TClock::now();
        while (SecondsSince(Start) * 1000 < TimeoutMs) {
            const std::string M = Next(TimeoutMs);
            if (M.empty())
                break;
            Got.emplace_back(SecondsSince(Start), M);
            if (M.rfind(Prefix, 0) == 0)
                return Got;
        }
        ADD_FAILURE() << "no " << Prefix;
        return Got;
    }
    std::string Path;

private:
    int Fd = -1;
};

// The longest time between two WATCHDOG=1 in Messages.
double LongestSilence(const std::vector<std::pair<double, std::string>>& Messages) {
    double Last = 0, Longest = 0;
    for (const auto& [At, Text] : Messages)
        if (Text == "WATCHDOG=1")
            Longest = std::max(Longest, At - std::exchange(Last, At));
    return Longest;
}

TEST_F(ServiceTest, TellsTheServiceManagerReadyAliveStatusAndStopping) {
    auto Sim = StartSim();
    TNotifySocket Manager(Dir.File("notify"));
    // A watchdog of 2 s: pinged at least every second.
    TService S({"--data-dir", Dir.Path(), "monitor"},
               {"NOTIFY_SOCKET=" + Manager.Path, "WATCHDOG_USEC=2000000"});
    auto Running = Manager.Until("READY=1", 10000);
    const auto Cycle = Manager.Until("STATUS=Макс", 10000);
    Running.insert(Running.end(), Cycle.begin(), Cycle.end());
    ASSERT_FALSE(Running.empty());

    Sim.reset(); // the adapter is away: the retry sleeps still ping
    auto Away = Manager.Until("STATUS=adapter lost", 10000);
    const auto Sleeping = Manager.Until("STATUS=adapter lost", 10000); // after a failed retry
    Away.insert(Away.end(), Sleeping.begin(), Sleeping.end());
    EXPECT_LE(LongestSilence(Away), 1.3);
    EXPECT_GE(
        std::count_if(Away.begin(), Away.end(), [](auto& M) { return M.second == "WATCHDOG=1"; }),
        1);

    S.Signal(SIGTERM);
    Manager.Until("STOPPING=1", 2000);
    EXPECT_EQ(S.Wait(), 0);
    // A ping it sent while ending (after STOPPING=1) is not the next service's.
    Manager.Drain();

    // A watchdog meant for another process gets no pings; the rest is told all the same.
    TService Other({"--data-dir", Dir.Path(), "monitor", "--duration", "2.5"},
                   {"NOTIFY_SOCKET=" + Manager.Path, "WATCHDOG_USEC=2000000", "WATCHDOG_PID=1"});
    const auto Told = Manager.Until("STOPPING=1", 10000);
    EXPECT_EQ(Other.Wait(), 0);
    EXPECT_EQ(
        std::count_if(Told.begin(), Told.end(), [](auto& M) { return M.second == "WATCHDOG=1"; }),
        0);
    EXPECT_TRUE(
        std::any_of(Told.begin(), Told.end(), [](auto& M) { return M.second == "READY=1"; }));
}

TEST_F(ServiceTest, SigtermEndsTheServiceWithinASecondInEveryState) {
    struct TCase {
        const char* State;
        std::string Measurement;
        const char* Network; // served by vantrel-sim; null: no adapter
        bool Listed;         // lists made first; else a fresh folder searches
        const char* WaitFor; // the line after which the signal comes (null: at once)
        int ThenMs;          // and this long after it
    };
    const char* SlowBus = R"({"bus": {"slot_us": 2000}, "devices": [
        {"type": "DS18B20"}, {"type": "DS18B20"}, {"type": "DS18B20"}, {"type": "DS2405"},
        {"type": "DS18S20"}, {"type": "DS18S20"}]})";
    Dir.Write("slow.json", SlowBus);
    const std::vector<TCase> Cases{
        {"starting (its first reading)", "IntervalT=1\r\nTConvert=5000\r\n", "net.json", true,
         nullptr, 1500},
        {"waiting the interval", "IntervalT=60\r\n", "net.json", true, R"("state":"running")",
         3000},
        {"in a conversion", "IntervalT=1\r\nTConvert=5000\r\n", "net.json", true,
         R"("state":"running")", 1000},
        {"in the retry sleep", "IntervalT=1\r\n", nullptr, true, R"("event":"adapter_lost")", 1500},
        {"in a long search", "IntervalT=1\r\n", "slow.json", false, nullptr, 1500},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.State);
        for (const char* File : {"temp_lst.dat", "Sw_lst.dat", "event.dat"})
            std::filesystem::remove(Dir.File(File));
        Settings(C.Measurement);
        std::unique_ptr<TSimProcess> Sim;
        if (C.Network)
            Sim = StartSim(C.Network);
        if (C.Listed) {
            TService Search({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
            ASSERT_EQ(Search.Wait(), 0);
        }
        TService S({"--data-dir", Dir.Path(), "--json", "monitor"});
        if (C.WaitFor) {
            ASSERT_TRUE(S.WaitFor(C.WaitFor, 30000)) << S.Errors();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(C.ThenMs));
        const auto Signalled = TClock::now();
        S.Signal(SIGTERM);
        EXPECT_EQ(S.Wait(), 0);
        EXPECT_LT(SecondsSince(Signalled), 1.0 * test::TimeScale);
        const auto Events = Journal();
        ASSERT_FALSE(Events.empty());
        EXPECT_EQ(Events.back(), "Завершение программы");
    }
}

} // namespace
} // namespace vantrel
