#include "platform/Ini.h"
#include "platform/Cp1251.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vantrel::platform;

TEST(Ini, ReadsLikeWindowsDoes) {
    TIniFile Ini;
    Ini.LoadFromText("; comment\r\n[General]\r\n  Port Num = 2 \r\nportnum=3\nTempFormat=x\r"
                     "[Окна]\nГлавное окно=да\n[Hex]\nA=$1F\nB=0x10\nC=-7\nD=1,5\n");
    EXPECT_EQ(Ini.ReadInteger("GENERAL", "port num", 0), 2);   // first key wins, case and blanks
    EXPECT_EQ(Ini.ReadInteger("General", "TempFormat", 9), 9); // not a number: the default
    EXPECT_EQ(Ini.ReadString("окна", "ГЛАВНОЕ ОКНО", ""), "да");
    EXPECT_EQ(Ini.ReadInteger("Hex", "A", 0), 31);
    EXPECT_EQ(Ini.ReadInteger("Hex", "B", 0), 16);
    EXPECT_EQ(Ini.ReadInteger("Hex", "C", 0), -7);
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Hex", "D", 0), 1.5);
    EXPECT_EQ(Ini.ReadString("Missing", "A", "def"), "def");
    EXPECT_EQ(Ini.KeyNames("hex").size(), 4u);
}

TEST(Ini, SavesWindows1251WithCrLfAndKeepsOrder) {
    vantrel::test::TTempDir Dir;
    TIniFile Ini(Dir.File("Vantrel.INI"));
    Ini.WriteString("Ports", "COM1", "sim:demo/network.json");
    Ini.WriteString("Журнал", "Имя", "Котельная");
    Ini.WriteInteger("Ports", "com1", 5); // same key, any case
    ASSERT_TRUE(Ini.Save());
    EXPECT_EQ(Dir.Read("Vantrel.INI"),
              "[Ports]\r\nCOM1=5\r\n\r\n" + Utf8ToCp1251("[Журнал]\r\nИмя=Котельная\r\n"));
    TIniFile Again(Dir.File("Vantrel.INI"));
    ASSERT_TRUE(Again.Load());
    EXPECT_EQ(Again.ReadString("журнал", "имя", ""), "Котельная");
}

TEST(Ini, IntegersOutOfRangeOrWithTwoSignsGiveTheDefault) {
    TIniFile Ini;
    Ini.LoadFromText("[S]\nMin=-9223372036854775808\nTwo=--9223372036854775808\n"
                     "Over=9223372036854775808\nPlusMinus=+-5\nHex=$7FFFFFFFFFFFFFFF\n");
    EXPECT_EQ(Ini.ReadInteger("S", "Min", 1), INT64_MIN);
    EXPECT_EQ(Ini.ReadInteger("S", "Two", 1), 1);
    EXPECT_EQ(Ini.ReadInteger("S", "Over", 1), 1);
    EXPECT_EQ(Ini.ReadInteger("S", "PlusMinus", 1), 1);
    EXPECT_EQ(Ini.ReadInteger("S", "Hex", 1), INT64_MAX);
}

TEST(Ini, ManyKeysAndSectionsKeepTheFirstOfRepeatedNames) {
    std::string Text = "[A]\nk=1\n[a]\nK=2\nk2=3\n";
    for (int i = 0; i < 20000; ++i)
        Text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    Text += "KEY5=again\n";
    TIniFile Ini;
    Ini.LoadFromText(Text);
    EXPECT_EQ(Ini.SectionNames().size(), 1u);
    EXPECT_EQ(Ini.ReadString("A", "K", ""), "1");
    EXPECT_EQ(Ini.ReadString("A", "k2", ""), "3");
    EXPECT_EQ(Ini.ReadString("a", "Key5", ""), "5");
    EXPECT_EQ(Ini.KeyNames("A").size(), 20002u);
}
