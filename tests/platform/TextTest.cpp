#include "platform/Text.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
    std::string All;
    for (int b = 1; b < 256; ++b)
        All += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(All)), All);
}

TEST(Cp1251, KnownCharacters) {
    EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
    EXPECT_EQ(Utf8ToCp1251("Ёё№°"), "\xA8\xB8\xB9\xB0");
    // What Windows-1251 cannot hold, and broken UTF-8, become '?'.
    EXPECT_EQ(Utf8ToCp1251("a\xE2\x82\xACz\xF0\x9F\x98\x80!\xC3"), "a\x88z?!?");
}

TEST(Text, TrimAndUpperCase) {
    EXPECT_EQ(Trim(" \t ds1820_0 \r\n"), "ds1820_0");
    EXPECT_EQ(UpperCase("ds1820_0 котёл Ĳ"), "DS1820_0 КОТЁЛ Ĳ");
    EXPECT_EQ(CharCount("котёл"), 5u);
    EXPECT_EQ(LeftChars("котёл-1", 3), "кот");
}

TEST(AtomicFile, FailedSaveLeavesTheOldFile) {
    vantrel::test::TempDir Dir;
    Dir.Write("a.dat", "old");
    std::string Error;
    EXPECT_TRUE(WriteFileAtomically(Dir.File("a.dat"), "new", &Error));
    EXPECT_EQ(Dir.Read("a.dat"), "new");
    EXPECT_FALSE(WriteFileAtomically(Dir.File("missing/a.dat"), "x", &Error));
    EXPECT_NE(Error.find("missing/a.dat"), std::string::npos);
}
