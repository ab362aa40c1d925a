// vantrel-cli on an emulated DS9097U whose faults strike in the middle of a command: the exit
// status and the message say what happened, and what was read is still shown.

#include "cli/Cli.h"
#include "onewire/NetworkFile.h"
#include "onewire/emul/PtyServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

namespace vantrel::cli {
namespace {

const char* const Network = R"({"devices": [
  {"type": "DS18B20", "celsius": 21.5},
  {"type": "DS18B20", "celsius": 22.5},
  {"type": "DS18S20", "celsius": -43},
  {"type": "DS2405", "output": false, "faults": {"stuck": true}}
]})";

struct TCase {
    const char* What;
    std::vector<std::string> Command;
    // Sets the fault up; Pump.Schedule(1, ...) strikes during the conversion's wait.
    std::function<void(emul::TPtyServer&, platform::TVirtualEventPump&)> Fault;
    std::string Says;      // on stderr
    std::string NotSays;   // neither on stderr nor on stdout
    bool SomeRead = false; // with --json: sensors may have been read before the fault
};

TEST(CliOnAdapter, FaultsInTheMiddleOfACommandExitWith1AndSayWhatHappened) {
    const TCase Cases[] = {
        {"the adapter vanishes during the conversion",
         {"read"},
         [](emul::TPtyServer& Pty, platform::TVirtualEventPump& Pump) {
             Pump.Schedule(1, [&Pty] { Pty.Vanish(); });
         },
         "Port not available (COM1: ",
         "shorted"},
        {"the adapter vanishes during the conversion, for scripts",
         {"read", "--json"},
         [](emul::TPtyServer& Pty, platform::TVirtualEventPump& Pump) {
             Pump.Schedule(1, [&Pty] { Pty.Vanish(); });
         },
         "Port not available (COM1: ",
         "high"},
        {"the adapter vanishes while the sensors are read",
         {"read", "--json"},
         [](emul::TPtyServer& Pty, platform::TVirtualEventPump& Pump) {
             // Each sensor is read in one exchange, which the emulator may take in one or more
             // pieces: the adapter answers three pieces and is gone before the last sensor.
             Pump.Schedule(1, [&Pty] { Pty.AnswersLeft = 3; });
         },
         "Port not available (COM1: ",
         "shorted",
         true},
        {"a switch that does not turn on",
         {"switch", "Switch_0", "on"},
         [](emul::TPtyServer&, platform::TVirtualEventPump&) {},
         "Switch_0: the switch is still off after switching",
         "level"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        test::TTempDir Dir;
        Dir.Write("net.json", Network);
        platform::TVirtualEventPump Pump;
        std::string Error;
        auto Net = onewire::LoadNetworkFile(
            Dir.File("net.json"), [&Pump] { return Pump.TickCount(); }, Error);
        ASSERT_TRUE(Net) << Error;
        emul::TEmulatorThread Adapter("DS9097U", Net);
        Dir.Write("Vantrel.INI", "[General]\r\nPortType=5\r\n[Measurement]\r\nOverDrive=1\r\n"
                                 "[Ports]\r\nCOM1=" +
                                     Adapter.Path() + "\r\n");
        auto Run = [&](std::vector<std::string> Args, std::string& Out, std::string& Err) {
            Args.insert(Args.begin(), {"--data-dir", Dir.Path()});
            std::ostringstream O, E;
            const int Code = RunCli(Args, O, E, Pump);
            Out = O.str();
            Err = E.str();
            return Code;
        };
        std::string Out, Err;
        ASSERT_EQ(Run({"search"}, Out, Err), 0) << Err;
        C.Fault(Adapter.Pty(), Pump);
        EXPECT_EQ(Run(C.Command, Out, Err), 1) << Out;
        EXPECT_NE(Err.find(C.Says), std::string::npos) << Err;
        EXPECT_EQ((Err + Out).find(C.NotSays), std::string::npos) << Err << Out;
        if (C.Command.back() == "--json") {
            // One document: the error, and what was read before the adapter went.
            const auto Result = nlohmann::json::parse(Out);
            EXPECT_NE(Result["error"].get<std::string>().find(C.Says), std::string::npos);
            EXPECT_EQ(Result["exit_status"], 1);
            const auto& Read = Result["sensors"];
            ASSERT_EQ(Read.size(), 3u);
            if (!C.SomeRead) {
                for (const auto& S : Read) {
                    EXPECT_TRUE(S["value"].is_null()) << S;
                }
            }
            EXPECT_TRUE(Read.back()["value"].is_null()) << Read.back();
            // A sensor without a reading has neither an alarm nor limits.
            for (const auto& S : Read) {
                if (!S["value"].is_null())
                    continue;
                EXPECT_EQ(S["alarm"], "error") << S;
                EXPECT_TRUE(S["th"].is_null() && S["tl"].is_null()) << S;
            }
        }
    }
}

// A slow adapter (20 ms per answered byte) is given the time it needs: the search finds every
// device, as the read reads every sensor.
TEST(CliOnAdapter, SlowAdapterSearchesAndReads) {
    test::TTempDir Dir;
    Dir.Write("net.json", Network);
    platform::TVirtualEventPump Pump;
    std::string Error;
    auto Net = onewire::LoadNetworkFile(
        Dir.File("net.json"), [&Pump] { return Pump.TickCount(); }, Error);
    ASSERT_TRUE(Net) << Error;
    emul::TEmulatorThread Adapter("DS9097U", Net);
    Adapter.Pty().ReplyDelayMs = 20;
    Dir.Write("Vantrel.INI",
              "[General]\r\nPortType=5\r\n[Ports]\r\nCOM1=" + Adapter.Path() + "\r\n");
    for (const char* Command : {"search", "read"}) {
        std::ostringstream O, E;
        EXPECT_EQ(RunCli({"--data-dir", Dir.Path(), Command}, O, E, Pump), 0)
            << Command << ": " << E.str();
    }
}

// The doctor on real adapter protocols: a DS9097U emulated on a pseudo-terminal, and the USB
// adapter's driver on an emulated DS2490 whose bus is shorted.
TEST(CliOnAdapter, DoctorChecksAnEmulatedSerialAdapterAndAShortBehindTheUsbOne) {
    test::TTempDir Dir;
    Dir.Write("net.json", Network);
    Dir.Write("shorted.json", R"({"bus": {"short": true}, "devices": [{"type": "DS18B20"}]})");
    platform::TVirtualEventPump Pump;
    std::string Error;
    auto Net = onewire::LoadNetworkFile(
        Dir.File("net.json"), [&Pump] { return Pump.TickCount(); }, Error);
    ASSERT_TRUE(Net) << Error;
    emul::TEmulatorThread Adapter("DS9097U", Net);
    Dir.Write("Vantrel.INI",
              "[General]\r\nPortType=5\r\n[Ports]\r\nCOM1=" + Adapter.Path() + "\r\n");
    auto Run = [&](std::vector<std::string> Args, std::string& Out) {
        Args.insert(Args.begin(), {"--data-dir", Dir.Path()});
        std::ostringstream O, E;
        const int Code = RunCli(Args, O, E, Pump);
        Out = O.str() + E.str();
        return Code;
    };
    std::string Out;
    ASSERT_EQ(Run({"search"}, Out), 0) << Out;
    EXPECT_EQ(Run({"doctor"}, Out), 0) << Out;
    for (const std::string& Line :
         {"OK    COM1 is " + Adapter.Path() + "\n",
          std::string("OK    the adapter answers its set-up\n"),
          std::string("OK    devices answer the reset with a presence pulse\n"),
          std::string("OK    a search finds 4 devices\n"), std::string("21.500°C\n"),
          std::string("-43.000°C\n")})
        EXPECT_NE(Out.find(Line), std::string::npos) << Line << "\n" << Out;

    EXPECT_EQ(Run({"--adapter", "DS1490", "--port", "1", "--target",
                   "usbsim:" + Dir.File("shorted.json"), "--root", Dir.File("root"), "doctor"},
                  Out),
              1);
    EXPECT_NE(Out.find("OK    USB1 is usbsim:" + Dir.File("shorted.json") +
                       "\n"
                       "OK    no kernel 1-Wire driver holds an adapter\n"
                       "OK    the network file " +
                       Dir.File("shorted.json") +
                       " is there\n"
                       "OK    the adapter answers its set-up\n"
                       "FAIL  the bus is shorted\n"),
              std::string::npos)
        << Out;
}

} // namespace
} // namespace vantrel::cli
