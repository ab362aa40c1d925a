/*
 * Checks how settings pass between the INI file and TSettings: ReadSettings applies defaults and
 * range rules, WriteSettings stores the result, and TSettingsStore joins both to a file in the
 * data folder. Most rule tests load text straight into a TIniFile and touch no disk, while the
 * store tests use a temporary folder. Open may write column widths back; Read leaves the disk
 * alone. Optional groups such as Placement, Thermo and Filter stay unset when the file lacks them,
 * and writing must keep that absence as well as sections it doesn't own. The last tests cover the
 * helpers that map, bound and compare settings.
 */
#include "config/SettingsStore.h"

#include "platform/Ini.h"
#include "platform/Locale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

using namespace vantrel;
using config::TSettings;

namespace {

// Goes through Open, not Read, so a text without column widths gets them added to the file; tests
// that compare the file afterwards depend on this.
TSettings ReadFrom(const test::TTempDir& Dir, const std::string& Text) {
    Dir.Write("Vantrel.INI", Text);
    return config::TSettingsStore(Dir.Path()).Open();
}

} // namespace

TEST(Settings, FirstStartGivesDefaultsAndWritesColumnWidthsAtOnce) {
    test::TTempDir Dir;
    const TSettings S = config::TSettingsStore(Dir.Path()).Open();
    // No sound files exist in the fresh folder, so their default names are forgotten.
    TSettings Expected = config::DefaultSettings(Dir.Path());
    Expected.ErrorSound = Expected.AlarmHSound = Expected.AlarmLSound = "";
    EXPECT_EQ(S, Expected);
    EXPECT_EQ(Dir.Read("Vantrel.INI"), "[ObjLst]\r\nCol0=65\r\nCol1=190\r\nCol2=140\r\nCol3=140\r\n"
                                       "Col4=60\r\nCol5=55\r\nCol6=115\r\nCol7=95\r\n");
}

TEST(Settings, ExistingColumnWidthsAreNotRewrittenOnRead) {
    test::TTempDir Dir;
    // One width in the section is enough to stop Open from writing: the absent Col0 and the
    // unusable Col2 get defaults in memory only, and the file keeps its bytes.
    const std::string Text = "[ObjLst]\r\nCol1=300\r\nCol2=0\r\n";
    const auto W = ReadFrom(Dir, Text).ColumnWidths;
    EXPECT_EQ(Dir.Read("Vantrel.INI"), Text);
    EXPECT_EQ(W[1], 300);
    EXPECT_EQ(W[0], 65);
    EXPECT_EQ(W[2], 140) << "a width of 0 is no width";
}

TEST(Settings, AReaderWritesNothing) {
    test::TTempDir Dir;
    const config::TSettingsStore Store(Dir.Path());
    // The widths match what Open would have stored, yet the next check finds no file: the defaults
    // don't depend on having been written.
    EXPECT_EQ(Store.Read().ColumnWidths, config::DefaultColumnWidths);
    EXPECT_FALSE(std::filesystem::exists(Store.Path()));
}

// The pointer to member lets one loop check many int fields: each row names the text to load, the
// field to look at and the value it must end up with.
struct TRuleCase {
    const char* Text;
    int TSettings::*Field;
    int Expected;
};

TEST(Settings, IntegerRulesReplaceOutOfRangeValues) {
    // Three kinds of rule meet here. Some values are clamped to the nearest limit, as TConvert
    // 9000 to 5000 and ReadRetries -1 to 0. Others fall back to the default, as MQTT port 65536 to
    // 1883, since the nearest legal port would be meaningless. The limit of PortNum depends on
    // PortType: 3 is replaced by 1 under type 2, while 4 stands under type 5.
    const TRuleCase Cases[] = {
        {"[General]\nPortType=3", &TSettings::PortType, 1},
        {"[General]\nPortType=4", &TSettings::PortType, 1},
        {"[General]\nPortType=6", &TSettings::PortType, 6},
        {"[General]\nPortType=7", &TSettings::PortType, 7},
        {"[General]\nPortType=8", &TSettings::PortType, 1},
        {"[General]\nPortType=2\nPortNum=3", &TSettings::PortNum, 1},
        {"[General]\nPortType=2\nPortNum=2", &TSettings::PortNum, 2},
        {"[General]\nPortType=5\nPortNum=4", &TSettings::PortNum, 4},
        {"[General]\nPortNum=0", &TSettings::PortNum, 1},
        {"[General]\nPortNum=5", &TSettings::PortNum, 1},
        {"[Measurement]\nTConvert=0", &TSettings::TConvert, 1},
        {"[Measurement]\nTConvert=9000", &TSettings::TConvert, 5000},
        {"[Measurement]\nReadRetries=-1", &TSettings::ReadRetries, 0},
        {"[Measurement]\nReadRetries=9", &TSettings::ReadRetries, 5},
        {"[Measurement]\nReadRetries=3", &TSettings::ReadRetries, 3},
        {"[Health]\nFailureRate=150", &TSettings::HealthFailureRate, 100},
        {"[Health]\nMinReads=0", &TSettings::HealthMinReads, 1},
        {"[Measurement]\nTempFormat=7", &TSettings::TempFormat, 0},
        {"[Measurement]\nTempFormat=2", &TSettings::TempFormat, 2},
        {"[LogFile]\nNewNameGroup=-1", &TSettings::NewNameGroup, 1},
        {"[LogFile]\nNewNameGroup=0", &TSettings::NewNameGroup, 0},
        {"[General]\nPortNum=abc", &TSettings::PortNum, 1},
        {"[MQTT]\nPort=0", &TSettings::MqttPort, 1883},
        {"[MQTT]\nPort=65536", &TSettings::MqttPort, 1883},
        {"[MQTT]\nPort=8883", &TSettings::MqttPort, 8883},
        {"[MQTT]\nQoS=3", &TSettings::MqttQoS, 0},
        {"[MQTT]\nQoS=2", &TSettings::MqttQoS, 2},
    };
    for (const TRuleCase& C : Cases) {
        platform::TIniFile Ini;
        Ini.LoadFromText(C.Text);
        // The folder doesn't exist, which is harmless here because it only matters for file paths
        // such as the sounds.
        EXPECT_EQ(config::ReadSettings(Ini, "/nowhere").*C.Field, C.Expected) << C.Text;
    }
}

TEST(Settings, IntervalBelowOneSecondBecomesOneAndAnAbsurdOneTheDefault) {
    // Low values rise to 1, and nan goes the same way. Values above 1300000 are not clamped but
    // replaced by the default 2, so 1300000 stands while 1300001 and inf become 2. A comma is read
    // as a decimal point whatever the current separator is.
    for (const auto& [Text, Expected] : {std::pair{"0.5", 1.0},
                                         {"0", 1.0},
                                         {"2,5", 2.5},
                                         {"10", 10.0},
                                         {"nan", 1.0},
                                         {"1300000", 1300000.0},
                                         {"1300001", 2.0},
                                         {"1e300", 2.0},
                                         {"inf", 2.0}}) {
        platform::TIniFile Ini;
        Ini.LoadFromText(std::string("[Measurement]\nIntervalT=") + Text);
        EXPECT_DOUBLE_EQ(config::ReadSettings(Ini, "/nowhere").IntervalT, Expected) << Text;
    }
}

TEST(Settings, MissingSoundFileIsEmptiedAndStaysEmptyAfterWriting) {
    test::TTempDir Dir;
    // Only existence counts for the sound rule, so four bytes that aren't playable are enough.
    Dir.Write("present.wav", "RIFF");
    TSettings S = ReadFrom(Dir, "[Sound]\nError=" + Dir.File("gone.wav") +
                                    "\nAlarmH=" + Dir.File("present.wav") + "\n");
    EXPECT_EQ(S.ErrorSound, "");
    EXPECT_EQ(S.AlarmHSound, Dir.File("present.wav"));
    ASSERT_TRUE(config::TSettingsStore(Dir.Path()).Write(S));
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    // An absent key would bring back the default sound name on the next read. Storing the key with
    // an empty value keeps the choice of no sound, and the fallback "x" below tells the two apart.
    EXPECT_TRUE(Ini.ValueExists("Sound", "Error"));
    EXPECT_EQ(Ini.ReadString("Sound", "Error", "x"), "");
}

TEST(Settings, WriteThenReadGivesTheSameFieldsAndKeepsForeignSections) {
    test::TTempDir Dir;
    // Ports belongs to other code and must survive the write. Thermo is already in the file with
    // one key, which the write has to update or keep in place.
    Dir.Write("Vantrel.INI", "[Ports]\r\nCOM1=sim:demo/network.json\r\n[Thermo]\r\nMin=-10\r\n");
    // Nearly every later assignment departs from the default, so a field that the writer or reader
    // forgets shows up as a difference.
    TSettings S = config::DefaultSettings(Dir.Path());
    S.Thermo = config::TThermoScale{50, -10};
    // The sound files don't exist in the temporary folder, so reading would empty these names and
    // the comparison of S with the stored settings would fail.
    S.ErrorSound = S.AlarmHSound = S.AlarmLSound = "";
    S.PortType = 5;
    S.PortNum = 3;
    S.IntervalT = 1.25;
    S.LeftAxisMin = -12.5;
    S.ChartBGColor = 0x00FF8040;
    S.View = {true, false, true, false};
    S.TrayIndex = 4;
    S.Lang = "English";
    S.StartupStart = true;
    S.ColumnWidths[7] = 120;
    S.Placement = config::TPlacement{40, 50, 740, 550, 2};
    // Max comes first in the braces above, so this changes 50 to 35 and leaves Min at -10, which
    // is looked up in the file below.
    S.Thermo->Max = 35;
    S.Filter = config::TLogFilter{};
    S.Filter->Options[9] = true;
    S.Filter->MinDate = 38413.75;
    S.Filter->SensorName = "КОТЕЛЬНАЯ";
    const config::TSettingsStore Store(Dir.Path());
    ASSERT_TRUE(Store.Write(S));
    EXPECT_EQ(Store.Read(), S);
    const std::string Written = Dir.Read("Vantrel.INI");
    // Comparing the bytes after a second round catches drift that equal fields would hide, such as
    // number formatting, key order or duplicated keys.
    ASSERT_TRUE(Store.Write(Store.Read()));
    EXPECT_EQ(Dir.Read("Vantrel.INI"), Written);

    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:demo/network.json");
    EXPECT_EQ(Ini.ReadString("Thermo", "Min", ""), "-10");
    EXPECT_EQ(Ini.ReadString("Measurement", "IntervalT", ""), "1.25");
    EXPECT_EQ(Ini.ReadString("Chart", "Left Axis Auto", ""), "1");
    // The second element of View is false; flags are stored as 0 or 1 under their index, counted
    // from 0.
    EXPECT_EQ(Ini.ReadString("View", "1", ""), "0");
}

TEST(Settings, EverySectionIsWrittenInItsOrder) {
    platform::TIniFile Ini;
    config::WriteSettings(Ini, config::DefaultSettings("/d"));
    // Starting from an empty TIniFile, the order of sections is purely the order of writing.
    // Filter and Thermo are absent because the defaults leave those groups unset.
    const std::vector<std::string> Expected{
        "General", "Measurement", "LogFile",  "Sound", "Chart",   "Splitter", "Table",  "Status",
        "Startup", "View",        "TrayIcon", "MQTT",  "Metrics", "Web",      "Health", "ObjLst"};
    EXPECT_EQ(Ini.SectionNames(), Expected);
    EXPECT_EQ(Ini.KeyNames("Chart").front(), "Left Axis Grid");
    EXPECT_EQ(Ini.ReadString("Sound", "Error", ""), "/d/Sound/error.wav");
    // The fallback "?" would appear if the key were missing, so the empty result proves that Lang
    // is written even when nothing is chosen.
    EXPECT_EQ(Ini.ReadString("Startup", "Lang", "?"), "") << "no language chosen: the locale's";
    EXPECT_EQ(Ini.ReadString("Measurement", "IntervalT", ""), "2");
}

TEST(Settings, RemoteAccessIsOffAndTheEndpointOnLoopbackByDefault) {
    platform::TIniFile Ini;
    // An empty file must leave every outward-facing feature off, so that a user has to turn each
    // one on.
    const TSettings S = config::ReadSettings(Ini, "/nowhere");
    EXPECT_FALSE(S.MqttEnabled);
    EXPECT_FALSE(S.MqttSwitchCommands);
    EXPECT_FALSE(S.MqttMonitorCommands);
    EXPECT_FALSE(S.MetricsEnabled);
    EXPECT_EQ(S.MetricsListen, "127.0.0.1:9671");
    config::WriteSettings(Ini, S);
    // The settings hold the name of a password file rather than the password, so writing them
    // never creates a Password key.
    EXPECT_FALSE(Ini.ValueExists("MQTT", "Password"));
    EXPECT_EQ(Ini.ReadString("MQTT", "PasswordFile", "x"), "");
}

// The text counterpart of TRuleCase, again with a pointer to member to pick the field.
struct TTextRuleCase {
    const char* Text;
    std::string TSettings::*Field;
    const char* Expected;
};

TEST(Settings, TopicPrefixesAndListenAddressFollowTheirRules) {
    // A trailing slash is cut from a topic prefix. The wildcards + and # are for subscribing and
    // can't be published to, so a prefix holding one becomes empty. Listen needs a host and a port
    // from 1 up in digits, and an IPv6 host needs brackets, because in ::1:9671 nothing shows
    // where the address ends. Anything else gives the loopback default; several addresses may be
    // listed.
    const TTextRuleCase Cases[] = {
        {"[MQTT]\nTopicPrefix=home/boiler/", &TSettings::MqttTopicPrefix, "home/boiler"},
        {"[MQTT]\nTopicPrefix=home/+/x", &TSettings::MqttTopicPrefix, ""},
        {"[MQTT]\nTopicPrefix=home/#", &TSettings::MqttTopicPrefix, ""},
        {"[MQTT]\nDiscoveryPrefix=", &TSettings::MqttDiscoveryPrefix, "homeassistant"},
        {"[MQTT]\nDiscoveryPrefix=ha/", &TSettings::MqttDiscoveryPrefix, "ha"},
        {"[MQTT]\nHost=", &TSettings::MqttHost, "localhost"},
        {"[Metrics]\nListen=0.0.0.0:9100", &TSettings::MetricsListen, "0.0.0.0:9100"},
        {"[Metrics]\nListen=[::1]:9671", &TSettings::MetricsListen, "[::1]:9671"},
        {"[Metrics]\nListen=::1:9671", &TSettings::MetricsListen, "127.0.0.1:9671"},
        {"[Metrics]\nListen=9671", &TSettings::MetricsListen, "127.0.0.1:9671"},
        {"[Metrics]\nListen=localhost:0", &TSettings::MetricsListen, "127.0.0.1:9671"},
        {"[Metrics]\nListen=localhost:96x", &TSettings::MetricsListen, "127.0.0.1:9671"},
        {"[Metrics]\nListen=:9671", &TSettings::MetricsListen, "127.0.0.1:9671"},
        {"[Metrics]\nListen=127.0.0.1:9671, [::1]:9671", &TSettings::MetricsListen,
         "127.0.0.1:9671, [::1]:9671"},
        {"[Metrics]\nListen=127.0.0.1:9671 127.0.0.1:0", &TSettings::MetricsListen,
         "127.0.0.1:9671"},
    };
    for (const TTextRuleCase& C : Cases) {
        platform::TIniFile Ini;
        Ini.LoadFromText(C.Text);
        EXPECT_EQ(config::ReadSettings(Ini, "/nowhere").*C.Field, C.Expected) << C.Text;
    }
}

TEST(Settings, FloatsUseTheUsersDecimalSeparator) {
    // The separator is shared by the whole process, so it has to be back at a point before the
    // test ends, or later tests that compare number texts would depend on the order of running.
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(config::FloatText(0.1), "0,1");
    EXPECT_EQ(config::FloatText(-50), "-50");
    platform::SetDecimalSeparator(".");
    // Sixteen digits are kept here, so the text reads back as the same double; 0.1 above still
    // prints short.
    EXPECT_EQ(config::FloatText(1.0 / 3), "0.3333333333333333");
}

TEST(Settings, PlacementFallsBackToTheCurrentGeometry) {
    // Stands for the window's geometry at the time of the call, which PlacementOr returns whenever
    // the stored one is unusable.
    const config::TPlacement Current{10, 20, 651, 420, 0};
    // A rectangle counts as a whole: with Right 1 left of Left 5 all four sides are dropped for
    // Current. A bad window state alone costs only itself, so 9 becomes 0 and the rectangle stays.
    const struct {
        const char* Text;
        config::TPlacement Expected;
    } Cases[] = {
        {"", Current},
        {".Left=5\n.Top=6\n.Right=805\n.Bottom=606\n.WindowState=2", {5, 6, 805, 606, 2}},
        {".Left=5\n.Top=6\n.Right=1\n.Bottom=606", Current}, // an empty rectangle
        {".Left=5\n.Top=6\n.Right=805\n.Bottom=606\n.WindowState=9", {5, 6, 805, 606, 0}},
    };
    for (const auto& C : Cases) {
        platform::TIniFile Ini;
        Ini.LoadFromText(std::string("[General]\n") + C.Text);
        EXPECT_EQ(config::PlacementOr(config::ReadSettings(Ini, "/nowhere").Placement, Current),
                  C.Expected)
            << C.Text;
    }
}

TEST(Settings, WindowGroupsMissingFromTheFileAreNotAdded) {
    platform::TIniFile Ini;
    // One readable key is enough for Filter to exist, while General has a port number but no
    // window sides, so Placement stays unset.
    Ini.LoadFromText("[General]\r\nPortNum=2\r\n[Filter]\r\nOption3=1\r\nMaxTime=oops\r\n");
    const TSettings S = config::ReadSettings(Ini, "/nowhere");
    EXPECT_FALSE(S.Placement);
    EXPECT_FALSE(S.Thermo);
    ASSERT_TRUE(S.Filter);
    EXPECT_TRUE(S.Filter->Options[3]);
    EXPECT_FALSE(S.Filter->MaxTime) << "not a number: no time";
    // Writing into the same TIniFile that was read shows what is added to an existing file: unset
    // groups must not leave keys behind, or the next read would take them as chosen.
    config::WriteSettings(Ini, S);
    EXPECT_FALSE(Ini.ValueExists("General", ".Left"));
    EXPECT_FALSE(Ini.SectionExists("Thermo"));
    EXPECT_EQ(Ini.ReadString("Filter", "MaxTime", ""), "oops"); // kept as it stands
    EXPECT_EQ(config::ReadSettings(Ini, "/nowhere"), S);
}

TEST(Settings, PortTypeAndNamingPeriodMapping) {
    EXPECT_EQ(config::DriverOfPortType(1), 0);
    EXPECT_EQ(config::DriverOfPortType(2), 1);
    EXPECT_EQ(config::DriverOfPortType(5), 2);
    EXPECT_EQ(config::DriverOfPortType(6), 3);
    EXPECT_EQ(config::DriverOfPortType(7), 4);
    // A port type outside the known ones gives driver 0, the same as type 1, so the result can be
    // used without a check.
    EXPECT_EQ(config::DriverOfPortType(9), 0);
    EXPECT_EQ(config::NamePeriodOf(3), config::npMonth);
    EXPECT_EQ(config::NamePeriodOf(0), config::npUser);
}

TEST(Settings, TheOptionsDialogsBoundsComeWithTheKeys) {
    // These are limits for editing and are not the same as the rules for reading: a stored
    // TConvert of 0 is raised to 1, but the edit field starts at 100.
    struct TCase {
        const char* Section;
        const char* Key;
        double Min, Max;
    } Cases[] = {
        {"Measurement", "IntervalT", 0.01, 1300000},
        {"Measurement", "TConvert", 100, 5000},
        {"LogFile", "MaxSize1", 1, 1000000},
    };
    for (const TCase& C : Cases) {
        const config::TBounds B = config::EditBounds(C.Section, C.Key);
        EXPECT_EQ(B.Min, C.Min) << C.Key;
        EXPECT_EQ(B.Max, C.Max) << C.Key;
    }
    // HighRes has no bounds, so asking for them is a mistake in the calling code and throws
    // instead of returning a made-up range.
    EXPECT_THROW(config::EditBounds("Measurement", "HighRes"), std::logic_error);
}

TEST(Settings, ChangesNameWhatApplyingMustRedo) {
    const TSettings Old;
    // The three flags in Expected stand, in order, for reopening the port, a changed temperature
    // scale and a changed log type. The first row changes a field that sets none of them.
    struct TCase {
        const char* What;
        std::function<void(TSettings&)> Edit;
        config::TSettingsChanges Expected;
    } Cases[] = {
        {"nothing", [](TSettings& S) { S.IntervalT = 9; }, {}},
        {"port number", [](TSettings& S) { S.PortNum = 2; }, {true, false, false}},
        {"adapter", [](TSettings& S) { S.PortType = 5; }, {true, false, false}},
        {"scale", [](TSettings& S) { S.TempFormat = 2; }, {false, true, false}},
        {"naming period", [](TSettings& S) { S.NewNameGroup = 3; }, {false, false, true}},
        {"user's own log", [](TSettings& S) { S.NewNameGroup = 0; }, {false, false, true}},
    };
    for (const TCase& C : Cases) {
        // Each row edits a fresh copy, so exactly one field differs from Old.
        TSettings New = Old;
        C.Edit(New);
        EXPECT_EQ(config::Changes(Old, New), C.Expected) << C.What;
    }
    // 0 and any unknown value both name the user's own log.
    TSettings User = Old, Unknown = Old;
    User.NewNameGroup = 0;
    Unknown.NewNameGroup = 7;
    // Comparing raw numbers would report 0 and 7 as a change and redo the log for nothing; the
    // comparison has to go through the naming period they stand for.
    EXPECT_FALSE(config::Changes(User, Unknown).LogType);
}
