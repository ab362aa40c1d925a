/*
 * Runs the command line program inside the test process and checks exit status, output and the
 * files it leaves. Each command goes through RunCli with a temporary data folder and a virtual
 * clock, so waiting for a conversion takes no real time. Successive runs in a test share nothing
 * but that clock and the folder, where the device lists, the health counters and the journal are
 * kept. Many tests therefore begin with a search or a read, which fills the lists that later
 * commands look devices up in.
 */
#include "cli/Cli.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "onewire/NetworkFile.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/BuildInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace vantrel::cli {
namespace {

using nlohmann::json;

// Each sensor stands for one outcome: 21.5 lies between its limits of 10 and 30 and is normal, 35
// is above 30 and alarms high, and the third spoils every transfer and ends in an error. Tests
// pick sensors by these outcomes, so a changed value here affects many of them. The switch starts
// with its output off and its line high.
const char* const Network = R"({"devices": [
  {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
  {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
  {"type": "DS18S20", "celsius": 20, "faults": {"crc_every": 1}},
  {"type": "DS2405", "output": false, "level": true}
]})";

// Every test gets its own folder and clock, so lists and counters never pass from one test to
// another.
class CliTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    // Carried through all runs of a test, so elapsed time adds up over them.
    platform::TVirtualEventPump Pump;
    // Hold the output of the latest Run only; a test that needs an earlier result must copy or
    // parse it before the next call.
    std::string Out, Err;

    // The configured target sim:net.json is relative and is looked up in the data folder. The
    // other networks are reached with --target, which overrides the configured one for a single
    // run.
    void SetUp() override {
        Dir.Write("net.json", Network);
        Dir.Write("empty.json", R"({"devices": []})");
        Dir.Write("shorted.json", R"({"bus": {"short": true}, "devices": [{"type": "DS18B20"}]})");
        // Both sensors fail each transfer, so a read finds devices but gets no value at all.
        Dir.Write("unreadable.json",
                  R"({"devices": [{"type": "DS18B20", "faults": {"crc_every": 1}},
            {"type": "DS18S20", "faults": {"crc_every": 1}}]})");
        Dir.Write("Vantrel.INI", "[General]\r\nPortType=5\r\n[Measurement]\r\nOverDrive=0\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\n");
    }
    // Puts the data folder in front of the arguments, so a test may begin its own list with
    // options or with the command. Out and Err are replaced whether the command succeeds or fails.
    int Run(std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"--data-dir", Dir.Path()});
        std::ostringstream O, E;
        const int Code = RunCli(Args, O, E, Pump);
        Out = O.str();
        Err = E.str();
        return Code;
    }
    // A simulated network's target; a relative one on the command line would be taken from the
    // current folder.
    std::string Sim(const std::string& File) const { return "sim:" + Dir.File(File); }
    // For commands that must succeed: the exit status is checked here and only the document is
    // returned. Where a failure is expected, call Run with --json and parse Out. Err keeps any
    // warnings of the run.
    json RunJson(std::vector<std::string> Args) {
        Args.push_back("--json");
        EXPECT_EQ(Run(Args), 0) << Err;
        return json::parse(Out);
    }
    // Name of the sensor whose entry in a read has this status or alarm.
    static std::string NameWith(const json& Read, const std::string& Alarm) {
        // The first match wins, and an empty name comes back if there is none. That suits the
        // standard network, where each alarm state occurs once.
        for (const json& S : Read)
            if (S["alarm"] == Alarm)
                return S["name"];
        return "";
    }
};

// Checks the saved files as well as the output, because later runs know the devices only from
// those files.
TEST_F(CliTest, SearchPreparesNewDevicesAndSavesTheLists) {
    ASSERT_EQ(Run({"search"}), 0) << Err;
    EXPECT_NE(Out.find("Found: 3 sensors, 1 switches"), std::string::npos) << Out;
    EXPECT_NE(Out.find("Added: 3 sensors, 1 switches"), std::string::npos);
    EXPECT_NE(Out.find("switch 3D000000A5000405 Switch_0\n"), std::string::npos) << Out;
    // A sensor takes a record of 92 bytes, so three make 276, and both sensor files must have that
    // size.
    EXPECT_EQ(Dir.Read("temp_lst.dat").size(), 3 * 92u);
    EXPECT_EQ(Dir.Read("Port_lst.dat").size(), 3 * 92u);

    // Loads the files through the program's own list classes, to see the settings a new device was
    // given, which the command does not print.
    devices::TSensorList Sensors(Pump);
    ASSERT_EQ(Sensors.LoadFromFile(Dir.File("temp_lst.dat")), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& S = Sensors.Items(i)->Settings;
        EXPECT_EQ(S[devices::swSeriesIndex], -2);
        EXPECT_EQ(S[2], -1);
        EXPECT_EQ(S[devices::swOptions], 7);
        EXPECT_EQ(S[devices::swDisplay], i == 0 ? 1 : 0); // only the first was then alone
        EXPECT_TRUE(Sensors.Items(i)->Enabled);
    }
    devices::TSwitchList Switches;
    ASSERT_EQ(Switches.LoadFromFile(Dir.File("Sw_lst.dat")), 1);
    EXPECT_EQ(Switches.Items(0)->Settings[devices::swMaxOwner], -1);
    EXPECT_EQ(Switches.Items(0)->Settings[devices::swMinOwner], -1);

    // The same devices are found again but none is added, so a repeated search makes no
    // duplicates. The four entries are three sensors and one switch.
    const json Again = RunJson({"search"});
    EXPECT_EQ(Again["found"]["sensors"], 3);
    EXPECT_EQ(Again["added"]["sensors"], 0);
    EXPECT_EQ(Again["added"]["switches"], 0);
    EXPECT_EQ(Again["devices"].size(), 4u);
    EXPECT_EQ(Again["devices"][0]["kind"], "switch");
}

// The list holds at most 255 sensors. With 254 in place and three new ones on the bus, exactly one
// is added and the other two are left out without making the command fail.
TEST_F(CliTest, SearchStopsAtTheListLimit) {
    devices::TSensorList Full(Pump);
    // The second number of the ROM runs from 0 to 253, so all 254 ids differ and none is taken for
    // a duplicate.
    for (int16_t i = 0; i < 254; ++i)
        Full.AddSensor({0x28, static_cast<int16_t>(i & 0xFF), 0x77, 0, 0, 0, 0, 0x5A});
    ASSERT_EQ(Full.SaveToFile(Dir.File("temp_lst.dat")), 0);
    const json Result = RunJson({"search"});
    EXPECT_EQ(Result["added"]["sensors"], 1);
    EXPECT_EQ(Dir.Read("temp_lst.dat").size(), 255 * 92u);
}

// No search is run first: read has to notice the empty list, search by itself and save what it
// found. The sensor that cannot be read is still reported, and the command succeeds because others
// gave a value.
TEST_F(CliTest, ReadSearchesAnEmptyListAndReportsEverySensor) {
    const json Read = RunJson({"read"});
    ASSERT_EQ(Read.size(), 3u);
    EXPECT_EQ(Dir.Read("temp_lst.dat").size(), 3 * 92u);
    for (const json& S : Read) {
        ASSERT_TRUE(S.contains("name") && S.contains("id") && S.contains("family") &&
                    S.contains("enabled") && S.contains("status") && S.contains("text"));
        // Family 0x10 is the DS18S20, the one whose transfers fail. The two others share a family
        // and are told apart by value.
        if (S["family"] == 0x10) {
            EXPECT_EQ(S["alarm"], "error");
            // Null, not a number, so that a script cannot take an error code for a temperature.
            EXPECT_TRUE(S["value"].is_null());
            EXPECT_EQ(S["text"], "Sensor not found");
            EXPECT_EQ(S["status"], -7);
        } else if (S["value"] == 21.5) {
            EXPECT_EQ(S["alarm"], "normal");
            EXPECT_EQ(S["th"], 30);
            EXPECT_EQ(S["tl"], 10);
            EXPECT_EQ(S["text"], "21.500°C");
        } else {
            EXPECT_EQ(S["value"], 35);
            EXPECT_EQ(S["alarm"], "high");
        }
    }
    // With one conversion per sensor the cycle took three conversion times.
    EXPECT_GE(Pump.ElapsedMs(), 3 * 750u);

    // The scale changes the numbers only: the same sensor must still be the normal one, as the
    // alarm does not depend on the unit.
    const json InF = RunJson({"read", "--scale", "F"});
    const std::string Normal = NameWith(Read, "normal");
    EXPECT_EQ(NameWith(InF, "normal"), Normal);
    for (const json& S : InF) {
        if (S["name"] == Normal) {
            // 21.5 * 1.8 + 32 = 70.7, and the limit of 30 °C becomes 86.
            EXPECT_EQ(S["value"], 70.7);
            EXPECT_EQ(S["th"], 86);
        }
    }

    ASSERT_EQ(Run({"read"}), 0);
    EXPECT_NE(Out.find("21.500°C"), std::string::npos) << Out;
    EXPECT_NE(Out.find("Sensor not found"), std::string::npos);
}

// Each run starts anew, so counts that grow from run to run prove that the counters are saved and
// loaded again.
TEST_F(CliTest, ReadsFeedTheHealthCountersAcrossRuns) {
    const std::string Bad = NameWith(RunJson({"read"}), "error"); // every read fails the CRC
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Run({"read"}), 0) << Err;
    json H = RunJson({"health"});
    // One read above and four in the loop; the health command itself is no cycle.
    EXPECT_EQ(H["bus"]["cycles"], 5);
    EXPECT_EQ(H["bus"]["shorts"], 0);
    // This is the time of one cycle, three conversions of 750 ms, and not the sum over all five.
    EXPECT_EQ(H["bus"]["conversion_ms"], 3 * 750);
    ASSERT_EQ(H["sensors"].size(), 3u);
    for (const json& S : H["sensors"]) {
        EXPECT_EQ(S["reads"], 5) << S;
        if (S["name"] == Bad) {
            EXPECT_EQ(S["good_reads"], 0);
            // Each read tries three times: 5 * 3 = 15 failed transfers, of which the 5 * 2 = 10
            // repeats count as retries.
            EXPECT_EQ(S["crc_failures"], 15);
            EXPECT_EQ(S["retries"], 10);
            EXPECT_TRUE(S["last_good"].is_null());
            // A fraction here, where the text output and the journal show 100%.
            EXPECT_EQ(S["failure_rate_hour"], 1.0);
            EXPECT_EQ(S["warning"], true);
        } else {
            EXPECT_EQ(S["good_reads"], 5);
            EXPECT_TRUE(S["last_good"].is_string());
            EXPECT_EQ(S["warning"], false);
        }
    }
    // The fifth failed read passed the threshold: one journal line, not one per read.
    ASSERT_EQ(Run({"read"}), 0);
    const std::string Journal = Dir.Read("event.dat");
    const std::string Line = "Sensor " + Bad + ": 100% of the readings of the last hour failed";
    ASSERT_NE(Journal.find(Line), std::string::npos) << Journal;
    // The second search starts one character after the first match, so finding nothing proves that
    // the line stands there once.
    EXPECT_EQ(Journal.find(Line, Journal.find(Line) + 1), std::string::npos);

    ASSERT_EQ(Run({"health"}), 0);
    // The read made for the journal check is the sixth cycle.
    EXPECT_NE(Out.find("Bus: 6 cycles, 0 shorts"), std::string::npos) << Out;
    EXPECT_NE(Out.find(Bad), std::string::npos);
    EXPECT_NE(Out.find("100%!"), std::string::npos);

    // The reset prints the emptied counters, and the plain call after it proves that they were
    // also saved that way.
    H = RunJson({"health", "--reset"});
    EXPECT_EQ(H["bus"]["cycles"], 0);
    EXPECT_TRUE(H["sensors"].empty());
    EXPECT_EQ(RunJson({"health"})["bus"]["cycles"], 0);

    // The read fails, yet its short must be counted: a failed command still has to save the health
    // data.
    ASSERT_EQ(Run({"--target", Sim("shorted.json"), "read"}), 1);
    EXPECT_EQ(RunJson({"health"})["bus"]["shorts"], 1);
    // Only health takes --reset; with another command it is a usage error, hence 2 and not 1.
    EXPECT_EQ(Run({"read", "--reset"}), 2);
    // A file that cannot be understood is reported, not quietly treated as empty counters.
    Dir.Write("health.txt", "garbage");
    EXPECT_EQ(Run({"health"}), 1);
    EXPECT_NE(Err.find("not a health file"), std::string::npos) << Err;
}

// A new sensor takes over the name, limits and history of an old one. The refusals come first, on
// the same lists, so that the successful replacement afterwards also shows that they left the old
// entry usable.
TEST_F(CliTest, ReplaceHandsASensorsPlaceToANewOne) {
    const json First = RunJson({"read"});
    const std::string Old = NameWith(First, "normal"), Hot = NameWith(First, "high");
    std::string OldId;
    for (const json& S : First)
        if (S["name"] == Old)
            OldId = S["id"];
    // Made from a family and a serial number, so the test knows the new id beforehand and can
    // write it into the network file.
    const std::string NewId = onewire::RomText(onewire::MakeRom(0x10, 0x777));
    const std::string SwitchId = onewire::RomText(onewire::MakeRom(0x05, 0x778));
    // A new DS18S20 with its factory limits joins the network; the old sensor still answers.
    std::string Net = Network;
    // The last closing bracket ends the device list, so the text goes in as further entries and
    // begins with a comma.
    Net.insert(Net.rfind(']'), R"(, {"type": "DS18S20", "rom": ")" + NewId +
                                   R"(", "celsius": 19}, {"type": "DS2405", "rom": ")" + SwitchId +
                                   R"("})");
    Dir.Write("net.json", Net);

    // Status 2 marks arguments that are wrong in themselves, such as a text that is no ROM id.
    // Status 1 marks well-formed ones that do not fit the list or the bus. The fifth case names an
    // absent sensor, and the message must then offer the new one that does answer.
    struct TRefusal {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    } Refusals[] = {
        {{"replace", "nobody", NewId}, 1, "no sensor \"nobody\" in the device list"},
        {{"replace", Old, Hot}, 1, "is in the device list already"},
        {{"replace", Old, "NEWSENSOR"}, 2, "NEW is the ROM id of the new sensor"},
        {{"replace", Old, SwitchId}, 1, "is no DS18S20/DS1820 or DS18B20"},
        {{"replace", Old, onewire::RomText(onewire::MakeRom(0x28, 0x779))},
         1,
         "does not answer on the bus; new sensors on the bus: " + NewId},
        {{"replace", Old}, 2, "replace needs OLD NEW"},
    };
    for (const TRefusal& R : Refusals) {
        SCOPED_TRACE(R.Message);
        EXPECT_EQ(Run(R.Args), R.Code);
        EXPECT_NE(Err.find(R.Message), std::string::npos) << Err;
    }
    ASSERT_EQ(Dir.Read("temp_lst.dat").find(NewId), std::string::npos); // nothing changed

    // The old sensor is given by id here and by name in the refusals; both must work. The name
    // stays, and TH 30 and TL 10 come from the old sensor although the new one had its factory
    // limits.
    const json Done = RunJson({"replace", OldId, NewId});
    EXPECT_EQ(Done, json({{"name", Old},
                          {"old_id", OldId},
                          {"new_id", NewId},
                          {"limits_carried", true},
                          {"th", 30},
                          {"tl", 10}}));
    // Without this flag the loop would pass unnoticed if no entry had the name any more.
    bool Seen = false;
    for (const json& S : RunJson({"read"}))
        if (S["name"] == Old) {
            Seen = true;
            EXPECT_EQ(S["id"], NewId);
            EXPECT_EQ(S["family"], 0x10);
            EXPECT_EQ(S["value"], 19); // (the network file forgets the written limits)
        }
    EXPECT_TRUE(Seen);
    EXPECT_NE(Dir.Read("event.dat").find(Old + ": " + OldId + " -> " + NewId), std::string::npos);
    // The history went along: the first read under the old ROM, the last under the new.
    const json Health = RunJson({"health"});
    bool NewSeen = false;
    for (const json& S : Health["sensors"]) {
        // The old id must vanish from the history, otherwise one place would be counted as two
        // sensors.
        EXPECT_NE(S["id"], OldId);
        if (S["id"] == NewId) {
            NewSeen = true;
            EXPECT_EQ(S["reads"], 2) << S;
        }
    }
    EXPECT_TRUE(NewSeen);
}

// The old sensor can no longer be asked for its limits, so they have to come from what an earlier
// run stored.
TEST_F(CliTest, ReplaceCarriesTheLimitsOfADeadSensorThatAnEarlierReadSaw) {
    // This read is needed for more than the id: it is the only time the program sees the limits 30
    // and 10 before the sensor falls silent.
    const json First = RunJson({"read"});
    std::string OldId;
    for (const json& S : First)
        if (S["value"] == 21.5)
            OldId = S["id"];
    ASSERT_FALSE(OldId.empty());
    // The sensor dies; a new one with its factory limits takes its place on the bus.
    const std::string NewId = onewire::RomText(onewire::MakeRom(0x28, 0x777));
    std::string Net = Network;
    const std::string Alive = R"("tl": 10})";
    // Finds the first entry with this ending, the 21.5 °C sensor. The second entry ends the same
    // way and stays alive. The closing brace is part of the replaced text, so the fault lands
    // inside the entry.
    Net.replace(Net.find(Alive), Alive.size(), R"("tl": 10, "faults": {"absent": true}})");
    Net.insert(Net.rfind(']'), R"(, {"type": "DS18B20", "rom": ")" + NewId + R"("})");
    Dir.Write("net.json", Net);

    const json Done = RunJson({"replace", OldId, NewId});
    EXPECT_EQ(Done["limits_carried"], true);
    EXPECT_EQ(Done["th"], 30);
    EXPECT_EQ(Done["tl"], 10);
    // Limits taken from the stored data count as carried in full, so there is nothing to warn
    // about.
    EXPECT_EQ(Err, "");
}

// Limits must be read back after writing, and success reported only if the sensor really holds
// them. Plain files play the kernel's part here: they accept a write, but the sensor's memory in
// w1_slave never changes.
TEST_F(CliTest, LimitsTheSensorDoesNotHoldAreNotWritten) {
    // A kernel master whose sensor keeps its limits (75, 70) whatever is written.
    std::filesystem::create_directories(Dir.File("w1_bus_master1/28-000000000010"));
    Dir.Write("w1_bus_master1/w1_master_slaves", "28-000000000010\n");
    // The first two bytes are the temperature, 0x0158 = 344, and 344 / 16 = 21.5 °C. The next two
    // are the limits the sensor holds: 0x4b = 75 and 0x46 = 70.
    Dir.Write("w1_bus_master1/28-000000000010/w1_slave",
              "58 01 4b 46 7f ff 08 10 f9 : crc=f9 YES\n58 01 4b 46 7f ff 08 10 f9 t=21500\n");
    Dir.Write("w1_bus_master1/28-000000000010/resolution", "12\n");
    Dir.Write("w1_bus_master1/28-000000000010/alarms", "70 75\n");
    Dir.Write("w1_bus_master1/28-000000000010/eeprom_cmd", "");
    const std::vector<std::string> Kernel = {"--adapter", "W1", "--target",
                                             "sysfs:" + Dir.File("w1_bus_master1")};
    // Puts the adapter options before the command. The list is taken by value, so Kernel stays
    // unchanged for the next call.
    auto With = [&](std::vector<std::string> Args) {
        Args.insert(Args.begin(), Kernel.begin(), Kernel.end());
        return Args;
    };
    ASSERT_EQ(Run(With({"search"})), 0) << Err;
    // Run and not RunJson, since this command has to fail while still printing a document.
    EXPECT_EQ(Run(With({"limits", "DS18B20_0", "30", "10", "--json"})), 1);
    EXPECT_NE(Err.find("Limits not written: the sensor holds TH 75.000°C, TL 70.000°C"),
              std::string::npos)
        << Err;
    // TL stands first in this file. The new values did arrive there, so the failure comes from
    // comparing with what the sensor holds, not from a write that was left out.
    EXPECT_EQ(Dir.Read("w1_bus_master1/28-000000000010/alarms"), "10 30");
    EXPECT_NE(json::parse(Out)["error"].get<std::string>().find("Limits not written"),
              std::string::npos);
    // What it holds is what was asked: written.
    EXPECT_EQ(Run(With({"limits", "DS18B20_0", "75", "70"})), 0) << Err;
}

// The data folder and the current folder each have a net.json. One sensor of 5 °C in the answer
// shows that the current folder's file was used; the configured one would give three.
TEST_F(CliTest, ARelativeTargetOnTheCommandLineIsInTheCurrentFolder) {
    std::filesystem::create_directory(Dir.File("here"));
    Dir.Write("here/net.json", R"({"devices": [{"type": "DS18B20", "celsius": 5}]})");
    // The current folder belongs to the whole process. It is put back straight after the run and
    // before the first ASSERT, because a failed ASSERT leaves the test and would let later tests
    // run in a folder that is removed.
    const std::filesystem::path Before = std::filesystem::current_path();
    std::filesystem::current_path(Dir.File("here"));
    const int Code = Run({"--target", "sim:net.json", "read", "--json"});
    std::filesystem::current_path(Before);
    ASSERT_EQ(Code, 0) << Err;
    const json Read = json::parse(Out);
    ASSERT_EQ(Read.size(), 1u) << "not the data folder's net.json of three sensors";
    EXPECT_EQ(Read[0]["value"], 5);
}

// The checks go from the port to the adapter, the bus and the single sensors. The expected texts
// follow that order, and the cases make them fail at different depths.
TEST_F(CliTest, DoctorSaysOkOrTheProblemAndItsFix) {
    Dir.Write("good.json", R"({"devices": [{"type": "DS18B20", "celsius": 21.5}]})");
    // Fills the list first, so the doctor has a known sensor to read and name in its last line.
    ASSERT_EQ(Run({"--target", Sim("good.json"), "search"}), 0) << Err;
    ASSERT_EQ(Run({"--target", Sim("good.json"), "doctor"}), 0) << Err;
    // Compares the whole output, so an added, missing or reordered line fails the test.
    EXPECT_EQ(Out, "OK    COM1 is " + Sim("good.json") +
                       "\n"
                       "OK    the network file " +
                       Dir.File("good.json") +
                       " is there\n"
                       "OK    the adapter answers its set-up\n"
                       "OK    devices answer the reset with a presence pulse\n"
                       "OK    a search finds 1 devices\n"
                       "OK    DS18B20_0 01000000A5000128: 21.500°C\n");

    // The configured network: one of its sensors garbles every transfer.
    ASSERT_EQ(Run({"search"}), 0) << Err;
    // One failed check is enough for status 1, even though the other sensors are fine.
    EXPECT_EQ(Run({"doctor", "--json"}), 1);
    const json Lines = json::parse(Out);
    int Failed = 0;
    for (const json& L : Lines)
        if (!L["ok"]) {
            ++Failed;
            EXPECT_NE(L["text"].get<std::string>().find("Sensor not found"), std::string::npos);
            EXPECT_NE(L["fix"].get<std::string>().find("check the cable"), std::string::npos);
        }
    // Only the sensor with spoiled transfers may fail; the count keeps a second problem from
    // hiding behind the first.
    EXPECT_EQ(Failed, 1) << Out;

    // A shorted or silent bus is no adapter fault.
    Dir.Write("silent.json", R"({"bus": {"present": false}, "devices": [{"type": "DS18B20"}]})");
    // The name Network hides the constant of the file within this loop and holds a target, not a
    // device description.
    for (const auto& [Network, Line] :
         {std::pair{Sim("shorted.json"), "FAIL  the bus is shorted\n      fix: look for a crushed"},
          std::pair{Sim("silent.json"), "FAIL  no device answers the reset\n      fix: check"}}) {
        EXPECT_EQ(Run({"--target", Network, "doctor"}), 1);
        // The failure must follow directly on the line about the adapter, which shows that the bus
        // is blamed only after the adapter has passed.
        EXPECT_NE(Out.find("OK    the adapter answers its set-up\n" + std::string(Line)),
                  std::string::npos)
            << Out;
    }

    const std::string Missing = Dir.Path() + "/dev/ttyUSB9";
    EXPECT_EQ(Run({"--target", Missing, "doctor"}), 1);
    EXPECT_NE(Out.find("FAIL  " + Missing + " does not exist\n      fix: plug the adapter in"),
              std::string::npos)
        << Out;
    // The suggested fix quotes the target in use, here the one from the command line and not the
    // configured sim:net.json.
    EXPECT_EQ(Run({"--target", Sim("none.json"), "doctor"}), 1);
    EXPECT_NE(Out.find("FAIL  the network file " + Dir.File("none.json") +
                       " does not exist\n      fix: write it, or correct the line [Ports] "
                       "COM1=" +
                       Sim("none.json")),
              std::string::npos)
        << Out;
}

TEST_F(CliTest, LimitsAndSwitchActOnTheDevices) {
    const json Read = RunJson({"read"});
    const std::string Hot = NameWith(Read, "high");
    ASSERT_FALSE(Hot.empty());

    // The -5 must be taken as the value of TL and not as an option, despite its leading minus.
    ASSERT_EQ(Run({"limits", Hot, "40", "-5"}), 0) << Err;
    EXPECT_NE(Out.find("TH 40.000°C, TL -5.000°C"), std::string::npos) << Out;
    // The same limits as before, given in Fahrenheit: 104 is 40 °C and 23 is -5 °C. Both are whole
    // degrees Celsius, so they come back exactly.
    const json InF = RunJson({"limits", Hot, "104", "23", "--scale", "F"});
    EXPECT_EQ(InF["th"], 104);
    EXPECT_EQ(InF["tl"], 23);
    // The sensor holds whole degrees Celsius: 100 °F comes back as 100.4 °F, and says so.
    const json Rounded = RunJson({"limits", Hot, "100", "23", "--scale", "F"});
    // 100 °F is 37.8 °C, which is stored as 38, and 38 * 1.8 + 32 = 100.4.
    EXPECT_DOUBLE_EQ(Rounded["th"].get<double>(), 100.4);
    EXPECT_NE(Err.find("were rounded"), std::string::npos) << Err;

    // The device is listed as Switch_0, so the lower-case spelling shows that names are found
    // regardless of case.
    ASSERT_EQ(Run({"switch", "switch_0", "state"}), 0) << Err;
    EXPECT_NE(Out.find("off, level high"), std::string::npos) << Out;
    const json On = RunJson({"switch", "Switch_0", "on"});
    EXPECT_EQ(On["state"], "on");
    EXPECT_EQ(On["level"], "low"); // the output pulls the line low
}

// One value is enough for a read to succeed, so this network without any is the failing case. The
// sensors are listed all the same, each with its status.
TEST_F(CliTest, ReadWithoutASingleReadingFailsButListsTheSensors) {
    ASSERT_EQ(Run({"--target", Sim("unreadable.json"), "read", "--json"}), 1);
    EXPECT_NE(Err.find("no sensor could be read"), std::string::npos) << Err;
    // On failure the document is an object with the error and the sensors, whereas a successful
    // read gives a bare array.
    const json Result = json::parse(Out);
    EXPECT_EQ(Result["error"], "no sensor could be read");
    const json& Read = Result["sensors"];
    ASSERT_EQ(Read.size(), 2u);
    for (const json& S : Read) {
        EXPECT_EQ(S["status"], -7);
        EXPECT_EQ(S["alarm"], "error");
    }
}

// Only the last folder of the path may be created. A mistyped longer path is refused instead of
// growing a new tree.
TEST_F(CliTest, DataFolderIsMadeOnlyWhereItsParentExists) {
    Dir.Write("a-file", "");
    struct TCase {
        std::string DataDir;
        int Code;
        std::string Says;
    } Cases[] = {
        {Dir.File("a-file"), 1, "a-file: not a folder"},
        {Dir.File("missing/data"), 1,
         "its parent folder " + Dir.File("missing") + " does not exist"},
        {Dir.File("new") + "/", 1, "event.dat: cannot read the journal"}, // the folder is made
    };
    for (const TCase& C : Cases) {
        // Calls RunCli directly, because Run would put the fixture's own --data-dir in front.
        std::ostringstream O, E;
        EXPECT_EQ(RunCli({"--data-dir", C.DataDir, "journal"}, O, E, Pump), C.Code) << E.str();
        EXPECT_NE(E.str().find(C.Says), std::string::npos) << E.str();
    }
    // The refused path must leave nothing behind, while the accepted one exists although its
    // command failed later for want of a journal.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("missing")));
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("new")));
}

// A kernel 1-Wire master: through its device files in a tree written here, and over netlink.
TEST_F(CliTest, ReadsAKernelMasterThroughItsDeviceFiles) {
    std::filesystem::create_directories(Dir.File("w1_bus_master1/28-000000000010"));
    // The second entry has no folder of its own. It must be skipped with a note on stderr and not
    // spoil the reading of the real sensor.
    Dir.Write("w1_bus_master1/w1_master_slaves", "28-000000000010\n00-400000000000\n");
    Dir.Write("w1_bus_master1/28-000000000010/w1_slave",
              "58 01 4b 46 7f ff 08 10 f9 : crc=f9 YES\n58 01 4b 46 7f ff 08 10 f9 t=21500\n");
    const json Read =
        RunJson({"--adapter", "W1", "--target", "sysfs:" + Dir.File("w1_bus_master1"), "read"});
    ASSERT_EQ(Read.size(), 1u);
    EXPECT_EQ(Read[0]["value"], 21.5);
    EXPECT_NE(Err.find("00-400000000000"), std::string::npos) << "the phantom is named: " << Err;
    // The netlink driver over an emulated kernel master in front of a simulated network.
    std::filesystem::remove(Dir.File("temp_lst.dat"));
    // The saved list is gone by now, so this read has to search through the netlink driver before
    // it can report the three sensors.
    EXPECT_EQ(
        RunJson({"--adapter", "W1", "--target", "w1sim:" + Dir.File("net.json"), "read"}).size(),
        3u);
}

// Status 2 means the command line is wrong and brings the usage text, 1 means a proper command
// failed, and 0 means success. Scripts depend on this split, so a new message needs the right
// status as well as the right words.
TEST_F(CliTest, ExitCodesAndMessages) {
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Says; // on stderr, or on stdout for a success
    };
    // Arguments are judged before any device is looked for: limits on the unknown sensor X gives 2
    // for its bad numbers, while nosuch with proper numbers gives 1. The /dev/zero cases have to
    // be refused by file type, since reading such a file to its end would never finish.
    const TCase Cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"--bogus", "read"}, 2, "unknown option --bogus"},
        {{"--port", "9", "read"}, 2, "port number"},
        {{"--adapter", "DS2480", "read"}, 2, "unknown adapter"},
        {{"read", "extra"}, 2, "takes no arguments"},
        {{"limits", "X", "hot", "1"}, 2, "TH must be a number"},
        {{"limits", "X", "200", "1"}, 2, "limits must lie between"},
        {{"limits", "X", "30,5", "10"}, 2, "limits are whole degrees"},
        {{"limits", "X", "10", "20"}, 2, "TH 10 is below TL 20"},
        {{"switch", "X", "maybe"}, 2, "on, off or state"},
        {{"log", "show"}, 2, "unknown log command show"},
        {{"log", "stats", "none.log", "--sort", "1"}, 2, "usage: log"},
        {{"log", "stats", "none.log"}, 1, "Cannot open log to read"},
        {{"journal"}, 1, "event.dat: cannot read the journal"},
        {{"journal", "/dev/zero"}, 1, "not a regular file"},
        {{"journal", "."}, 1, "not a regular file"},
        {{"log", "stats", "/dev/zero"}, 1, "not a regular file"},
        {{"log", "stats", "."}, 1, "not a regular file"},
        {{"--target", "sim:/dev/zero", "read"}, 1, "Port not available"},
        {{"limits", "nosuch", "20", "10"}, 1, "no sensor \"nosuch\""},
        {{"switch", "nosuch", "on"}, 1, "no switch \"nosuch\""},
        {{"--target", Sim("empty.json"), "read"}, 1, "1-Wire network not present"},
        {{"--target", Sim("shorted.json"), "read"}, 1, "1-Wire network shorted"},
        {{"--target", Sim("missing.json"), "search"}, 1, "Port not available"},
        {{"--adapter", "DS1410E", "read"}, 1, "Hardware specific driver not found"},
        {{"--help"}, 0, "Usage: vantrel-cli [OPTIONS] COMMAND"},
        {{"-h"}, 0, "Usage: vantrel-cli [OPTIONS] COMMAND"},
        {{"read", "-h"}, 0, "Usage: vantrel-cli [OPTIONS] COMMAND"},
        {{"--version"}, 0, std::string("vantrel-cli ") + platform::Version + "\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Args.empty() ? "(none)" : C.Args[0]);
        EXPECT_EQ(Run(C.Args), C.Code);
        const std::string& Text = C.Code == 0 ? Out : Err;
        EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
        if (C.Code == 2) {
            // The log command has a usage text of its own, so its errors must show that one. The
            // test for empty arguments comes first because the first case has no element to look
            // at.
            EXPECT_NE(Err.find(!C.Args.empty() && C.Args[0] == "log" ? "usage: log" : "Usage:"),
                      std::string::npos);
        }
        if (C.Code == 0)
            continue;
        // For scripts the error comes on stdout too, with the same exit status.
        std::vector<std::string> Scripted = C.Args;
        // Placed in front, so it works even for the case without a command and is not taken for an
        // argument of one.
        Scripted.insert(Scripted.begin(), "--json");
        EXPECT_EQ(Run(Scripted), C.Code);
        // With the exceptions switched off, output that is no JSON gives a discarded value. The
        // next check then fails and prints the text instead of ending the test with an exception.
        const json Error = json::parse(Out, nullptr, false);
        ASSERT_TRUE(Error.is_object()) << Out;
        EXPECT_EQ(Error["exit_status"], C.Code);
        const std::string Message = Error.value("error", "");
        EXPECT_FALSE(Message.empty());
        // The two channels must agree: the message in the document has to appear word for word on
        // stderr.
        EXPECT_NE(Err.find(Message), std::string::npos) << Message << "\n" << Err;
    }
    // Failed runs wrote no lists.
    EXPECT_EQ(Dir.Read("temp_lst.dat"), "");
}

} // namespace
} // namespace vantrel::cli
