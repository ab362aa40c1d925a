#include "config/Settings.h"

#include "platform/Ini.h"
#include "platform/Locale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using config::TSettings;

namespace {

TSettings ReadFrom(const test::TempDir& Dir, const std::string& Text) {
    Dir.Write("Vantrel.INI", Text);
    return config::ReadSettings(Dir.File("Vantrel.INI"), Dir.Path());
}

} // namespace

TEST(Settings, FirstStartGivesDefaultsAndWritesColumnWidthsAtOnce) {
    test::TempDir Dir;
    const TSettings S = config::ReadSettings(Dir.File("Vantrel.INI"), Dir.Path());
    // No sound files exist in the fresh folder, so their default names are forgotten.
    TSettings Expected = config::DefaultSettings(Dir.Path());
    Expected.ErrorSound = Expected.AlarmHSound = Expected.AlarmLSound = "";
    EXPECT_EQ(S, Expected);
    EXPECT_EQ(Dir.Read("Vantrel.INI"), "[ObjLst]\r\nCol0=65\r\nCol1=190\r\nCol2=140\r\nCol3=140\r\n"
                                       "Col4=60\r\nCol5=55\r\nCol6=115\r\nCol7=95\r\n");
}

TEST(Settings, ExistingColumnWidthsAreNotRewrittenOnRead) {
    test::TempDir Dir;
    const std::string Text = "[ObjLst]\r\nCol1=300\r\n";
    ReadFrom(Dir, Text);
    EXPECT_EQ(Dir.Read("Vantrel.INI"), Text);
    platform::IniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    auto W = config::ReadColumnWidths(Ini);
    EXPECT_EQ(W[1], 300);
    EXPECT_EQ(W[0], 65);
}

struct RuleCase {
    const char* Text;
    int TSettings::*Field;
    int Expected;
};

TEST(Settings, IntegerRulesReplaceOutOfRangeValues) {
    const RuleCase Cases[] = {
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
        {"[Measurement]\nTempFormat=7", &TSettings::TempFormat, 0},
        {"[Measurement]\nTempFormat=2", &TSettings::TempFormat, 2},
        {"[LogFile]\nNewNameGroup=-1", &TSettings::NewNameGroup, 1},
        {"[LogFile]\nNewNameGroup=0", &TSettings::NewNameGroup, 0},
        {"[General]\nPortNum=abc", &TSettings::PortNum, 1},
    };
    for (const RuleCase& C : Cases) {
        platform::IniFile Ini;
        Ini.LoadFromText(C.Text);
        EXPECT_EQ(config::ReadSettings(Ini, "/nowhere").*C.Field, C.Expected) << C.Text;
    }
}

TEST(Settings, IntervalBelowOneSecondBecomesOne) {
    for (const auto& [Text, Expected] :
         {std::pair{"0.5", 1.0}, {"0", 1.0}, {"2,5", 2.5}, {"10", 10.0}, {"nan", 1.0}}) {
        platform::IniFile Ini;
        Ini.LoadFromText(std::string("[Measurement]\nIntervalT=") + Text);
        EXPECT_DOUBLE_EQ(config::ReadSettings(Ini, "/nowhere").IntervalT, Expected) << Text;
    }
}

TEST(Settings, MissingSoundFileIsEmptiedAndStaysEmptyAfterWriting) {
    test::TempDir Dir;
    Dir.Write("present.wav", "RIFF");
    TSettings S = ReadFrom(Dir, "[Sound]\nError=" + Dir.File("gone.wav") +
                                    "\nAlarmH=" + Dir.File("present.wav") + "\n");
    EXPECT_EQ(S.ErrorSound, "");
    EXPECT_EQ(S.AlarmHSound, Dir.File("present.wav"));
    ASSERT_TRUE(config::WriteSettings(Dir.File("Vantrel.INI"), S));
    platform::IniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_TRUE(Ini.ValueExists("Sound", "Error"));
    EXPECT_EQ(Ini.ReadString("Sound", "Error", "x"), "");
}

TEST(Settings, WriteThenReadGivesTheSameFieldsAndKeepsForeignSections) {
    test::TempDir Dir;
    Dir.Write("Vantrel.INI", "[Ports]\r\nCOM1=sim:demo/network.json\r\n[Thermo]\r\nMin=-10\r\n");
    TSettings S = config::DefaultSettings(Dir.Path());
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
    ASSERT_TRUE(config::WriteSettings(Dir.File("Vantrel.INI"), S));
    EXPECT_EQ(config::ReadSettings(Dir.File("Vantrel.INI"), Dir.Path()), S);

    platform::IniFile Ini(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Ini.Load());
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:demo/network.json");
    EXPECT_EQ(Ini.ReadString("Thermo", "Min", ""), "-10");
    EXPECT_EQ(Ini.ReadString("Measurement", "IntervalT", ""), "1.25");
    EXPECT_EQ(Ini.ReadString("Chart", "Left Axis Auto", ""), "1");
    EXPECT_EQ(Ini.ReadString("View", "1", ""), "0");
}

TEST(Settings, EverySectionIsWrittenInItsOrder) {
    platform::IniFile Ini;
    config::WriteSettings(Ini, config::DefaultSettings("/d"));
    const std::vector<std::string> Expected{"General", "Measurement", "LogFile", "Sound",
                                            "Chart",   "Splitter",    "Table",   "Status",
                                            "Startup", "View",        "TrayIcon"};
    EXPECT_EQ(Ini.SectionNames(), Expected);
    EXPECT_EQ(Ini.KeyNames("Chart").front(), "Left Axis Grid");
    EXPECT_EQ(Ini.ReadString("Sound", "Error", ""), "/d/Sound/error.wav");
    EXPECT_EQ(Ini.ReadString("Startup", "Lang", ""), "Русский");
    EXPECT_EQ(Ini.ReadString("Measurement", "IntervalT", ""), "2");
}

TEST(Settings, FloatsUseTheUsersDecimalSeparator) {
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(config::FloatText(0.1), "0,1");
    EXPECT_EQ(config::FloatText(-50), "-50");
    platform::SetDecimalSeparator(".");
    EXPECT_EQ(config::FloatText(1.0 / 3), "0.3333333333333333");
}

TEST(Settings, PlacementFallsBackToTheCurrentGeometry) {
    platform::IniFile Ini;
    const config::TPlacement Current{10, 20, 651, 420, 0};
    auto P = config::ReadPlacement(Ini, Current);
    EXPECT_EQ(P.Right, 651);
    config::WritePlacement(Ini, {5, 6, 805, 606, 2});
    P = config::ReadPlacement(Ini, Current);
    EXPECT_EQ(P.Left, 5);
    EXPECT_EQ(P.Bottom, 606);
    EXPECT_EQ(P.WindowState, 2);
    Ini.WriteInteger("General", ".Right", 1); // an empty rectangle is not a placement
    EXPECT_EQ(config::ReadPlacement(Ini, Current).Left, 10);
}

TEST(Settings, PortTypeAndNamingPeriodMapping) {
    EXPECT_EQ(config::DriverOfPortType(1), 0);
    EXPECT_EQ(config::DriverOfPortType(2), 1);
    EXPECT_EQ(config::DriverOfPortType(5), 2);
    EXPECT_EQ(config::DriverOfPortType(6), 3);
    EXPECT_EQ(config::DriverOfPortType(7), 4);
    EXPECT_EQ(config::DriverOfPortType(9), 0);
    EXPECT_EQ(config::NamePeriodOf(3), config::npMonth);
    EXPECT_EQ(config::NamePeriodOf(0), config::npUser);
}
