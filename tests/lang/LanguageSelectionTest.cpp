/*
 * Checks how a language is chosen and applied: from locale variables, from the files of a folder,
 * and through managers that announce a change. The small parsers for property paths, numbers,
 * lists and resource keys are tested on plain strings. The fixture writes language files to a
 * temporary folder; TLanguageCore picks one and loads it into the shared TTranslator, whose
 * messages show what was really loaded. The last test adds managers and a retranslator and records
 * the order of their events.
 */
#include "lang/LanguageSelection.h"

#include "platform/Cp1251.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel::lang {
namespace {

TEST(LocaleLanguage, TheFirstLocaleSetDecidesRussianOrEnglish) {
    struct TCase {
        const char *All, *Messages, *Lang, *Language;
    };
    // The columns run from the strongest variable to the weakest. In the fourth row C.UTF-8 gives
    // English although both others are Russian, and in the fifth de_DE hides ru_RU.
    const TCase Cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "Русский"},
        {nullptr, nullptr, "ru", "Русский"},
        {"", "ru_UA.KOI8-U", "en_GB.UTF-8", "Русский"}, // an empty LC_ALL counts as unset
        {"C.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", "English"},
        {nullptr, "de_DE", "ru_RU", "English"},
        {nullptr, nullptr, "rue_UA", "English"}, // Rusyn is not Russian
        {nullptr, nullptr, nullptr, "English"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(LocaleLanguage(C.All, C.Messages, C.Lang), C.Language)
            << (C.All ? C.All : "-") << " " << (C.Messages ? C.Messages : "-") << " "
            << (C.Lang ? C.Lang : "-");
}

TEST(PropertyValues, PathsIndexesAndNumbers) {
    // Only the first dot splits; the rest of the path stays whole for the next step.
    EXPECT_EQ(SplitPath("StBar.Panels.Items(3).Hint"),
              (std::pair<std::string, std::string>{"StBar", "Panels.Items(3).Hint"}));
    EXPECT_EQ(SplitPath("Caption"), (std::pair<std::string, std::string>{"Caption", ""}));

    EXPECT_EQ(CollectionIndex("(3)"), 3);
    EXPECT_EQ(CollectionIndex("Items(12)"), 12);
    EXPECT_EQ(CollectionIndex("Items"), std::nullopt);
    EXPECT_EQ(CollectionIndex("Items(x)"), std::nullopt);

    // Blanks around a number are ignored, and $ or 0x marks hexadecimal: $1F is 16 + 15 = 31.
    // Trailing junk spoils the whole value, so "12a" gives 0 and not 12.
    const std::pair<const char*, long long> Integers[] = {
        {"42", 42}, {" -7 ", -7}, {"$1F", 31}, {"0x10", 16}, {"12a", 0}, {"", 0}, {"$", 0}};
    for (const auto& [Text, Value] : Integers)
        EXPECT_EQ(PropertyInteger(Text), Value) << Text;
    EXPECT_DOUBLE_EQ(PropertyNumber("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(PropertyNumber("abc"), 0);
}

TEST(PropertyValues, LineListsAndResourceKeys) {
    using L = std::vector<std::string>;
    EXPECT_EQ(ParseLineList("One, 'Two words', 'It''s'"), (L{"One", "Two words", "It's"}));
    EXPECT_EQ(ParseLineList("a b,c"), (L{"a", "b", "c"})); // a blank ends an unquoted item
    // A comma at the end adds an empty item, while blank text gives no items at all.
    EXPECT_EQ(ParseLineList("a,"), (L{"a", ""}));
    EXPECT_EQ(ParseLineList("  "), L{});

    // The number must be followed by an underscore or the end of the key. "652341" starts with
    // 65234 but goes on with a digit, so it does not match.
    EXPECT_TRUE(ResourceKeyMatches("65234_SomeName", 65234));
    EXPECT_TRUE(ResourceKeyMatches(" 12 ", 12));
    EXPECT_FALSE(ResourceKeyMatches("652341", 65234));
}

class LanguageSelectionTest : public ::testing::Test {
protected:
    // Takes UTF-8 text and stores it as Windows-1251, the encoding language files are read in.
    void Write(const std::string& Name, const std::string& Utf8) {
        Dir.Write(Name, platform::Utf8ToCp1251(Utf8));
    }
    test::TTempDir Dir;
    TTranslator File;
    // Built from File, so it must stay declared after it: members are constructed in the order of
    // their declaration.
    TLanguageCore Core{File};
};

TEST_F(LanguageSelectionTest, FolderScanSelectsTheRememberedOrTheFirstLanguage) {
    Write("English.lng", "[Messages]\nMes5=Sensor\n");
    Write("Deutsch.LNG", "[Messages]\nMes5=Sensor-de\n");
    Write("readme.txt", "x");
    Core.SetLangsDir(Dir.Path());
    EXPECT_EQ(Core.Languages(), (std::vector<std::string>{"Deutsch", "English"}));
    // No language was chosen before, so the first of the list is taken.
    EXPECT_EQ(Core.CurrentLang(), "Deutsch");
    EXPECT_EQ(File.Message(lang::TMes::Sensor), "Sensor-de");

    EXPECT_TRUE(Core.SetCurrentLang("english")); // kept in the letter case of the request
    EXPECT_EQ(Core.CurrentLang(), "english");
    EXPECT_EQ(File.Message(lang::TMes::Sensor), "Sensor");
    // Asking for the current language again is no change and returns false, as an unknown name
    // does.
    EXPECT_FALSE(Core.SetCurrentLang("english"));
    EXPECT_FALSE(Core.SetCurrentLang("Klingon"));
    EXPECT_EQ(Core.CurrentLang(), "english");

    // Another folder without that language: its first one; an empty folder keeps the file.
    test::TTempDir Other, Empty;
    Other.Write("Polski.lng", "[Messages]\nMes5=Czujnik\n");
    Core.SetLangsDir(Other.Path());
    EXPECT_EQ(Core.CurrentLang(), "Polski");
    // With no language to pick the current name becomes empty, but the texts loaded last stay in
    // use.
    Core.SetLangsDir(Empty.Path());
    EXPECT_TRUE(Core.Languages().empty());
    EXPECT_EQ(Core.CurrentLang(), "");
    EXPECT_EQ(File.Message(lang::TMes::Sensor), "Czujnik");
}

TEST_F(LanguageSelectionTest, VanishedOrDamagedFileLeavesBuiltInTexts) {
    Write("English.lng", "[Messages]\nMes5=Sensor\n");
    // The explicit length of 13 keeps the zero byte and the 0xFF after it; without it the string
    // would end after 11 bytes.
    Write("Junk.lng", std::string("\x01\x02Mes5=Junk\0\xFF", 13));
    Write("Second.lng", "[Messages]\nMes5=Other\n");
    std::vector<std::string> Failed;
    Core.LoadFailed = [&](const std::string& Path) { Failed.push_back(Path); };
    Core.SetLangsDir(Dir.Path());
    EXPECT_EQ(Core.CurrentLang(), "English");

    std::filesystem::remove(Dir.File("Second.lng"));
    // The list still holds the name from the folder scan, so the choice succeeds. A file that is
    // gone drops the old texts without calling LoadFailed.
    EXPECT_TRUE(Core.SetCurrentLang("Second")); // current, but nothing to load
    EXPECT_FALSE(File.Loaded());
    EXPECT_EQ(File.Message(lang::TMes::Sensor), "Датчик");
    EXPECT_TRUE(Failed.empty());

    // This file exists but is refused, so LoadFailed gets its full path, and the built-in texts
    // are used again.
    EXPECT_TRUE(Core.SetCurrentLang("Junk"));
    EXPECT_FALSE(File.Loaded());
    EXPECT_EQ(File.Message(lang::TMes::Sensor), "Датчик");
    EXPECT_EQ(Failed, std::vector<std::string>{Dir.File("Junk.lng")});
}

TEST_F(LanguageSelectionTest, ManagersRunTheTranslationPassAndMayCancel) {
    Write("A.lng", "[ResourceStrings]\n65234_SomeName='Yes'\n");
    Write("B.lng", "");
    // Declared outside the block, so it can still be checked once the managers are gone.
    std::vector<std::string> Events;
    {
        TLanguageManager PM(Core);
        TWindowRetranslator PT;
        PT.SetManager(&PM);
        PM.BeforeAllTranslate = [&](TLanguageManager*) { Events.push_back("before all"); };
        PM.AfterAllTranslate = [&](TLanguageManager*) { Events.push_back("after all"); };
        PT.BeforeTranslate = [&] { Events.push_back("before"); };
        PT.TranslateOwner = [&] { Events.push_back("translate " + PM.CurrentLang()); };
        PT.AfterTranslate = [&] { Events.push_back("after"); };

        PM.SetLangsDir(Dir.Path());
        EXPECT_EQ(Events, (std::vector<std::string>{"before all", "before", "translate A", "after",
                                                    "after all"}));
        EXPECT_EQ(Core.ResourceString(65234), std::nullopt); // switch off
        Core.SetTranslateResourceStrings(true);
        EXPECT_EQ(Core.ResourceString(65234), "Yes");
        EXPECT_EQ(Core.ResourceString(70000), std::nullopt);

        Events.clear();
        // Cancelling stops the change before any event is sent, and A stays current. The handler
        // is cleared afterwards, or the later change to B would be cancelled too.
        PM.CurrentLangChanging = [](TLanguageManager*, const std::string&, const std::string&,
                                    bool& Cancel) { Cancel = true; };
        PM.SetCurrentLang("B");
        EXPECT_EQ(PM.CurrentLang(), "A");
        EXPECT_TRUE(Events.empty());
        PM.CurrentLangChanging = nullptr;

        // Locals are destroyed in reverse order, so this manager goes while PT is still attached
        // to it.
        TLanguageManager Other(Core);
        PT.SetManager(&Other); // moved: PM no longer translates it
        PM.SetCurrentLang("B");
        // Two events come from PM and three from PT, now reached through Other. If PM still
        // translated PT as well, there would be eight.
        EXPECT_EQ(Events.size(), 5u);
        EXPECT_EQ(PM.GetLangCount(), 2);
        // Indexes start at 0, so with two languages 2 is past the end and gives an empty name.
        EXPECT_EQ(PM.GetLangName(1), "B");
        EXPECT_EQ(PM.GetLangName(2), "");
    }
    // Managers and translators have left the core: a change translates nothing.
    Events.clear();
    // A real change, from B to A. The handlers captured PM by reference, so a call to one now
    // would use a destroyed object.
    Core.SetCurrentLang("A");
    EXPECT_TRUE(Events.empty());
}

} // namespace
} // namespace vantrel::lang
