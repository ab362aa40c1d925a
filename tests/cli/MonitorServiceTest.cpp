// The monitoring service as its users run it: a child process on a data folder, ended by signals.

#include "cli/Cli.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "log/EventLog.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::cli {
namespace {

using nlohmann::json;

// A running "vantrel-cli monitor" whose output the test reads line by line.
class Service {
public:
    explicit Service(const std::vector<std::string>& Args) {
        int Out[2], Err[2];
        EXPECT_EQ(::pipe(Out), 0);
        EXPECT_EQ(::pipe(Err), 0);
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(Out[1], 1);
            ::dup2(Err[1], 2);
            std::vector<char*> Argv{const_cast<char*>(VANTREL_CLI)};
            for (const std::string& A : Args)
                Argv.push_back(const_cast<char*>(A.c_str()));
            Argv.push_back(nullptr);
            ::execv(VANTREL_CLI, Argv.data());
            ::_exit(127);
        }
        ::close(Out[1]);
        ::close(Err[1]);
        OutFd = Out[0];
        ErrFd = Err[0];
    }
    ~Service() {
        if (Pid > 0 && !Ended) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        ::close(OutFd);
        ::close(ErrFd);
    }
    // The next line of output; empty when none came within 20 s or the output ended.
    std::string NextLine() {
        for (;;) {
            if (const size_t End = Buffer.find('\n'); End != std::string::npos) {
                std::string Line = Buffer.substr(0, End);
                Buffer.erase(0, End + 1);
                return Line;
            }
            pollfd P{OutFd, POLLIN, 0};
            char Chunk[4096];
            if (::poll(&P, 1, 20000) <= 0)
                return {};
            const ssize_t N = ::read(OutFd, Chunk, sizeof Chunk);
            if (N <= 0)
                return {};
            Buffer.append(Chunk, static_cast<size_t>(N));
        }
    }
    void Signal(int Number) { ::kill(Pid, Number); }
    // The exit status, or -1 when it did not exit normally.
    int Wait() {
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        Ended = true;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    std::string Errors() {
        std::string All;
        char Chunk[4096];
        for (ssize_t N; (N = ::read(ErrFd, Chunk, sizeof Chunk)) > 0;)
            All.append(Chunk, static_cast<size_t>(N));
        return All;
    }
    pid_t Id() const { return Pid; }

private:
    pid_t Pid = -1;
    int OutFd = -1, ErrFd = -1;
    bool Ended = false;
    std::string Buffer;
};

// The line's sensor whose temperature is Value, or null.
json SensorAt(const json& Line, double Value) {
    for (const json& Sensor : Line["sensors"])
        if (Sensor["temperature"] == Value)
            return Sensor;
    return nullptr;
}

class MonitorService : public ::testing::Test {
protected:
    test::TempDir Dir;

    // A network with a sensor above its high limit that clears bit 0 of port 888 while the
    // alarm holds, and one steady sensor; the lists made by a search.
    void SetUp() override {
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18S20", "celsius": 21.5},
            {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})");
        Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:ports.txt\r\n");
        Dir.Write("ports.txt", "0378=FF\n");
        platform::VirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0) << Err.str();
        devices::TSensorList Sensors(Pump);
        Sensors.LoadFromFile(Dir.File("temp_lst.dat"));
        for (int I = 0; I < Sensors.Count(); ++I)
            if (Sensors.Items(I)->Family() == 0x28)
                Sensors.Items(I)->Settings[devices::swMaxAction] = 888 * 1000;
        Sensors.SaveToFile(Dir.File("temp_lst.dat"));
        devices::TPortList Ports;
        Ports.AddPort("LPT1", 888, 8);
        Ports.SaveToFile(Dir.File("Port_lst.dat"));
    }
};

TEST_F(MonitorService, PrintsACycleALineReloadsOnSighupAndEndsCleanlyOnSigterm) {
    Service S({"--data-dir", Dir.Path(), "--json", "monitor"});
    const json First = json::parse(S.NextLine());
    ASSERT_EQ(First["sensors"].size(), 2u);
    ASSERT_FALSE(SensorAt(First, 35).is_null()) << First;
    EXPECT_EQ(SensorAt(First, 35)["alarm"], "high");
    EXPECT_NE(Dir.Read("ports.txt").find("0378=FE"), std::string::npos); // the alarm's bit

    // Fahrenheit from the next cycle after a reload.
    Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\nTempFormat=1\r\n"
                             "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:ports.txt\r\n");
    S.Signal(SIGHUP);
    bool Fahrenheit = false;
    for (int I = 0; I < 5 && !Fahrenheit; ++I) {
        const std::string Line = S.NextLine();
        ASSERT_FALSE(Line.empty());
        Fahrenheit = !SensorAt(json::parse(Line), 95).is_null();
    }
    EXPECT_TRUE(Fahrenheit);

    S.Signal(SIGTERM);
    EXPECT_EQ(S.Wait(), 0) << S.Errors();
    EXPECT_NE(Dir.Read("ports.txt").find("0378=FF"), std::string::npos); // released
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Journal.Entry(0).Event, "Завершение программы");
    EXPECT_EQ(Journal.Entry(Journal.Count() - 1).Event, "Запуск программы");
    platform::IniFile Ini(Dir.File("Vantrel.INI"));
    Ini.Load();
    EXPECT_EQ(Ini.ReadString("Measurement", "TempFormat", ""), "1");
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:net.json");
    EXPECT_FALSE(std::filesystem::is_empty(Dir.File("LOG")));

    // The health command shows what the service counted.
    platform::VirtualEventPump Pump;
    std::ostringstream Out, Err;
    ASSERT_EQ(RunCli({"--data-dir", Dir.Path(), "--json", "health"}, Out, Err, Pump), 0)
        << Err.str();
    const json Health = json::parse(Out.str());
    EXPECT_GE(Health["bus"]["cycles"].get<int>(), 2);
    ASSERT_EQ(Health["sensors"].size(), 2u);
    for (const json& Sensor : Health["sensors"]) {
        EXPECT_FALSE(Sensor["name"].get<std::string>().empty());
        EXPECT_GE(Sensor["good_reads"].get<int>(), 2) << Sensor;
    }
}

TEST_F(MonitorService, ASecondProgramOnTheSameFolderIsRefusedWithTheFirstsName) {
    Service First({"--data-dir", Dir.Path(), "monitor"});
    ASSERT_FALSE(First.NextLine().empty()); // it holds the folder now
    Service Second({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    EXPECT_EQ(Second.Wait(), 1);
    EXPECT_NE(Second.Errors().find("in use by vantrel-cli monitor (pid " +
                                   std::to_string(First.Id()) + ")"),
              std::string::npos);
    // Nor may the health counts be reset under it.
    platform::VirtualEventPump Pump;
    std::ostringstream Out, Err;
    EXPECT_EQ(RunCli({"--data-dir", Dir.Path(), "health", "--reset"}, Out, Err, Pump), 1);
    EXPECT_NE(Err.str().find("in use by vantrel-cli monitor"), std::string::npos) << Err.str();
    First.Signal(SIGINT);
    EXPECT_EQ(First.Wait(), 0);
}

TEST_F(MonitorService, RemovesWhatInterruptedSavesLeftWhereNoOtherCommandDoes) {
    namespace fs = std::filesystem;
    const std::vector<std::string> Leftovers{"event.dat.saving-a1B2c3", "LOG/x.log.saving-Zz09Aa",
                                             "LOG/Archive/x.a001.saving-Q1w2E3"};
    fs::create_directories(Dir.File("LOG/Archive"));
    for (const std::string& Name : Leftovers)
        Dir.Write(Name, "half");
    Dir.Write("notes.saving-1", "not a save's name");
    // Another command may run while a program holding the folder saves.
    platform::VirtualEventPump Pump;
    std::ostringstream Out, Err;
    RunCli({"--data-dir", Dir.Path(), "journal"}, Out, Err, Pump);
    EXPECT_TRUE(fs::exists(Dir.File(Leftovers[0])));

    Service S({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    EXPECT_EQ(S.Wait(), 0) << S.Errors();
    for (const std::string& Name : Leftovers)
        EXPECT_FALSE(fs::exists(Dir.File(Name))) << Name;
    EXPECT_TRUE(fs::exists(Dir.File("notes.saving-1")));
}

TEST_F(MonitorService, SaysOnStderrWhichFileCannotBeWrittenAndWhy) {
    Dir.Write("LOG", ""); // a file where the log folder belongs
    Service S({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    EXPECT_EQ(S.Wait(), 0);
    const std::string Errors = S.Errors();
    EXPECT_NE(Errors.find("vantrel-cli: cannot write " + Dir.File("LOG/")), std::string::npos)
        << Errors;
    EXPECT_NE(Errors.find("Not a directory"), std::string::npos) << Errors;
}

} // namespace
} // namespace vantrel::cli
