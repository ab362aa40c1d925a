// The monitoring service as its users run it: a child process on a data folder, ended by signals.

#include "ServiceProcess.h"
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

using test::TService;

// The next cycle's line of a service run with --json --verbose.
json NextCycle(TService& S) {
    // NextLine() gives an empty string both on a timeout and at the end of output, so either one
    // ends the loop. Lines of other events are read and dropped on the way, so a later call can't
    // see them.
    for (std::string Line; !(Line = S.NextLine()).empty();)
        if (json L = json::parse(Line); L["event"] == "cycle")
            return L;
    // ADD_FAILURE records the failure without returning, since the fatal GoogleTest macros can't
    // be used in a function that returns a value.
    ADD_FAILURE() << "no cycle";
    return json::object();
}

// The line's sensor whose temperature is Value, or null.
json SensorAt(const json& Line, double Value) {
    // The JSON library compares integers and floating-point numbers by value, so a printed 35 or
    // 35.0 both match. The comparison has no tolerance, which suits the exactly representable
    // 21.5, 35 and 95 used here.
    for (const json& Sensor : Line["sensors"])
        if (Sensor["value"] == Value)
            return Sensor;
    // nullptr converts to a JSON null, which callers test with is_null().
    return nullptr;
}

class MonitorService : public ::testing::Test {
protected:
    test::TTempDir Dir;

    // A network with a sensor above its high limit that clears bit 0 of port 888 while the
    // alarm holds, and one steady sensor; the lists made by a search.
    void SetUp() override {
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18S20", "celsius": 21.5},
            {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})");
        Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:ports.txt\r\n");
        // Decimal 888 is hexadecimal 378, so this is the port the alarm action and LPT1 below
        // refer to. It starts with every bit set, so clearing bit 0 turns FF into FE.
        Dir.Write("ports.txt", "0378=FF\n");
        platform::TVirtualEventPump Pump;
        std::ostringstream Out, Err;
        // The search has to succeed first, because it makes the temp_lst.dat that is loaded and
        // edited below. A fatal failure in SetUp() also keeps the test body from running.
        ASSERT_EQ(RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0) << Err.str();
        devices::TSensorList Sensors(Pump);
        Sensors.LoadFromFile(Dir.File("temp_lst.dat"));
        // Family code 0x28 is the DS18B20, the sensor at 35 with a high limit of 30. The DS18S20
        // gets no action, so the port's bit follows one sensor's alarm alone.
        for (int I = 0; I < Sensors.Count(); ++I)
            if (Sensors.Items(I)->Family() == 0x28)
                Sensors.Items(I)->Settings[devices::swMaxAction] = 888 * 1000;
        Sensors.SaveToFile(Dir.File("temp_lst.dat"));
        devices::TPortList Ports;
        Ports.AddPort("LPT1", 888, 8);
        Ports.SaveToFile(Dir.File("Port_lst.dat"));
    }
};

// Follows one service from its first cycle through a settings reload to its end, then checks what
// it left in the folder. The port file, journal, settings and health counts are compared with the
// cycles the test has already seen.
TEST_F(MonitorService, PrintsACycleALineReloadsOnSighupAndEndsCleanlyOnSigterm) {
    // NextCycle() depends on both flags: --json makes the lines parseable, and --verbose prints
    // the cycle events.
    TService S({"--data-dir", Dir.Path(), "--json", "monitor", "--verbose"});
    const json First = NextCycle(S);
    ASSERT_EQ(First["sensors"].size(), 2u);
    ASSERT_FALSE(SensorAt(First, 35).is_null()) << First;
    EXPECT_EQ(SensorAt(First, 35)["alarm"], "high");
    // Read as soon as the first cycle's line arrives, so the port must have been written before
    // that line was printed.
    EXPECT_NE(Dir.Read("ports.txt").find("0378=FE"), std::string::npos); // the alarm's bit

    // Fahrenheit from the next cycle after a reload.
    Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\nTempFormat=1\r\n"
                             "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:ports.txt\r\n");
    // The new settings must be on disk before the signal, which makes the service read them again.
    S.Signal(SIGHUP);
    bool Fahrenheit = false;
    // A cycle already under way or waiting in the pipe may still be in Celsius, so up to five are
    // tried. The sensor at 35 then shows as 35 * 9 / 5 + 32 = 95.
    for (int I = 0; I < 5 && !Fahrenheit; ++I)
        Fahrenheit = !SensorAt(NextCycle(S), 95).is_null();
    EXPECT_TRUE(Fahrenheit);

    S.Signal(SIGTERM);
    EXPECT_EQ(S.Wait(), 0) << S.Errors();
    EXPECT_NE(Dir.Read("ports.txt").find("0378=FF"), std::string::npos); // released
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    // Entry 0 is the newest and the highest index the oldest, so the closing text comes first. The
    // texts are Russian because TService sets LANG to ru_RU.UTF-8 by default.
    EXPECT_EQ(Journal.Entry(0).Event, "Завершение программы");
    EXPECT_EQ(Journal.Entry(Journal.Count() - 1).Event, "Запуск программы");
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    Ini.Load();
    EXPECT_EQ(Ini.ReadString("Measurement", "TempFormat", ""), "1");
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:net.json");
    EXPECT_FALSE(std::filesystem::is_empty(Dir.File("LOG")));

    // The health command shows what the service counted.
    platform::TVirtualEventPump Pump;
    std::ostringstream Out, Err;
    ASSERT_EQ(RunCli({"--data-dir", Dir.Path(), "--json", "health"}, Out, Err, Pump), 0)
        << Err.str();
    const json Health = json::parse(Out.str());
    // At least two cycles are certain: the first one read and the one that showed Fahrenheit.
    EXPECT_GE(Health["bus"]["cycles"].get<int>(), 2);
    ASSERT_EQ(Health["sensors"].size(), 2u);
    for (const json& Sensor : Health["sensors"]) {
        EXPECT_FALSE(Sensor["name"].get<std::string>().empty());
        EXPECT_GE(Sensor["good_reads"].get<int>(), 2) << Sensor;
    }
}

TEST_F(MonitorService, ByDefaultPrintsStateChangesAndAlarmsButNotEveryCycle) {
    TService S({"--data-dir", Dir.Path(), "--json", "monitor", "--duration", "4"});
    // The few lines printed stay in the pipe after the process ends, so they can be read after
    // waiting for it.
    EXPECT_EQ(S.Wait(), 0) << S.Errors();
    std::vector<json> Lines;
    for (std::string Line; !(Line = S.NextLine(1000)).empty();)
        Lines.push_back(json::parse(Line));
    // Both sensors are beyond a limit (the DS18S20 below its factory low limit of 70).
    ASSERT_EQ(Lines.size(), 5u) << json(Lines);
    // Four seconds at a one-second interval span several cycles, yet each alarm is expected once.
    // The low alarm is the DS18S20 at 21.5 and the high one the DS18B20 at 35.
    const std::vector<std::pair<std::string, std::string>> Expected{{"state", "stopped"},
                                                                    {"state", "running"},
                                                                    {"alarm", "low"},
                                                                    {"alarm", "high"},
                                                                    {"state", "stopped"}};
    for (size_t I = 0; I < Lines.size(); ++I) {
        EXPECT_EQ(Lines[I]["event"], Expected[I].first);
        EXPECT_EQ(Lines[I][Expected[I].first == "state" ? "state" : "alarm"], Expected[I].second);
        // RFC 3339 with the offset: 2026-12-17T22:50:01+00:00
        const std::string Time = Lines[I]["time"];
        // Date, T and time take 10 + 1 + 8 = 19 characters, which puts the offset's sign at index
        // 19. The six characters of the offset make 25.
        EXPECT_EQ(Time.size(), 25u) << Time;
        EXPECT_EQ(Time[10], 'T') << Time;
        EXPECT_TRUE(Time[19] == '+' || Time[19] == '-') << Time;
    }
    EXPECT_EQ(Lines[2]["value"], 21.5);
    EXPECT_EQ(Lines[3]["value"], 35);
}

TEST_F(MonitorService, TheLanguageIsTheSettingsOrElseTheLocales) {
    struct TCase {
        const char* Chosen; // [Startup] Lang, or none
        const char* Locale;
        const char* Closed; // the journal's last entry
    };
    // The last case sets a Russian locale against an English setting, to show that the setting
    // wins.
    const TCase Cases[] = {{nullptr, "LANG=en_US.UTF-8", "Program closed"},
                           {nullptr, "LC_MESSAGES=ru_RU.UTF-8", "Завершение программы"},
                           {"English", "LANG=ru_RU.UTF-8", "Program closed"}};
    // Kept from before the loop, so that no case inherits the [Startup] section written for an
    // earlier one.
    const std::string Ini = Dir.Read("Vantrel.INI");
    std::filesystem::create_directories(Dir.File("Lang"));
    Dir.Write("Lang/English.lng", "[Messages]\nMes6='Program started'\nMes7='Program closed'\n");
    Dir.Write("Lang/Русский.lng", "[Messages]\n");
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Locale);
        Dir.Write("Vantrel.INI",
                  Ini + (C.Chosen ? "[Startup]\r\nLang=" + std::string(C.Chosen) + "\r\n"
                                  : std::string()));
        TService S({"--data-dir", Dir.Path(), "monitor", "--duration", "0.5"}, {C.Locale});
        EXPECT_EQ(S.Wait(), 0) << S.Errors();
        log::TEventLog Journal;
        ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
        // The journal lies in the same folder for all cases, and entry 0 is the newest, so this is
        // the run that just ended.
        EXPECT_EQ(Journal.Entry(0).Event, C.Closed);
        // A language the settings did not choose is still not chosen afterwards.
        platform::TIniFile Saved(Dir.File("Vantrel.INI"));
        Saved.Load();
        EXPECT_EQ(Saved.ReadString("Startup", "Lang", ""), C.Chosen ? C.Chosen : "");
    }
}

// The first service has no --duration and holds the folder until it is signalled, so both refusals
// happen while it is running.
TEST_F(MonitorService, ASecondProgramOnTheSameFolderIsRefusedWithTheFirstsName) {
    TService First({"--data-dir", Dir.Path(), "monitor"});
    ASSERT_FALSE(First.NextLine().empty()); // it holds the folder now
    TService Second({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    // Waiting comes before Errors(), which reads until the process's end of the pipe is closed.
    EXPECT_EQ(Second.Wait(), 1);
    EXPECT_NE(Second.Errors().find("in use by vantrel-cli monitor (pid " +
                                   std::to_string(First.Id()) + ")"),
              std::string::npos);
    // Nor may the health counts be reset under it.
    platform::TVirtualEventPump Pump;
    std::ostringstream Out, Err;
    EXPECT_EQ(RunCli({"--data-dir", Dir.Path(), "health", "--reset"}, Out, Err, Pump), 1);
    EXPECT_NE(Err.str().find("in use by vantrel-cli monitor"), std::string::npos) << Err.str();
    First.Signal(SIGINT);
    EXPECT_EQ(First.Wait(), 0);
}

TEST_F(MonitorService, RemovesWhatInterruptedSavesLeftWhereNoOtherCommandDoes) {
    namespace fs = std::filesystem;
    // One leftover for each folder level, each with six characters after ".saving-". The notes
    // file below has just one there and must survive.
    const std::vector<std::string> Leftovers{"event.dat.saving-a1B2c3", "LOG/x.log.saving-Zz09Aa",
                                             "LOG/Archive/x.a001.saving-Q1w2E3"};
    fs::create_directories(Dir.File("LOG/Archive"));
    for (const std::string& Name : Leftovers)
        Dir.Write(Name, "half");
    Dir.Write("notes.saving-1", "not a save's name");
    // Another command may run while a program holding the folder saves.
    platform::TVirtualEventPump Pump;
    std::ostringstream Out, Err;
    // The exit status is not checked, as only the leftover file's survival matters here.
    RunCli({"--data-dir", Dir.Path(), "journal"}, Out, Err, Pump);
    EXPECT_TRUE(fs::exists(Dir.File(Leftovers[0])));

    TService S({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    EXPECT_EQ(S.Wait(), 0) << S.Errors();
    for (const std::string& Name : Leftovers)
        EXPECT_FALSE(fs::exists(Dir.File(Name))) << Name;
    EXPECT_TRUE(fs::exists(Dir.File("notes.saving-1")));
}

TEST_F(MonitorService, SaysOnStderrWhichFileCannotBeWrittenAndWhy) {
    // With a plain file named LOG, opening a path below it fails with the system's "Not a
    // directory" error.
    Dir.Write("LOG", ""); // a file where the log folder belongs
    TService S({"--data-dir", Dir.Path(), "monitor", "--duration", "1"});
    // A log that can't be written is reported but does not change the exit status.
    EXPECT_EQ(S.Wait(), 0);
    // Errors() empties the pipe, so its text is kept for both checks and their messages.
    const std::string Errors = S.Errors();
    EXPECT_NE(Errors.find("vantrel-cli: cannot write " + Dir.File("LOG/")), std::string::npos)
        << Errors;
    EXPECT_NE(Errors.find("Not a directory"), std::string::npos) << Errors;
}

} // namespace
} // namespace vantrel::cli
