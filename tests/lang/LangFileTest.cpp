#include "lang/LangFile.h"
#include "lang/Catalogue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel::lang {
namespace {

TEST(LanguageValue, DecodesTheValueSyntax) {
    struct TCase {
        const char* Raw;
        const char* Decoded;
    };
    const TCase Cases[] = {
        {"'Температура на '", "Температура на "},
        {"'It''s'", "It's"},
        {"'Line 1'#13#10'Line 2'", "Line 1\r\nLine 2"},
        {"Датчик", "Датчик"},
        {"1", ""},
        {"", ""},
        {"'abc'def", ""},
        {"'abc", ""},
        {"'a'#", "a\xD1\x8F"}, // # without digits: code 255, "я"
        {"#192#193", "АБ"},    // Windows-1251 codes
        {"#321", "A"},         // low 8 bits of 321 = 65
        {"ab''cd", "abcd"},    // doubled quote outside a quoted part
        {"'x'#9'y'", "x\ty"},  // a quote opens again after a code
        {"a'bc", ""},          // ends inside the quoted part it opened
        {"Я", ""},             // one character, two bytes
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DecodeValue(C.Raw), C.Decoded) << C.Raw;
}

TEST(LanguageFile, ReadsIniLayoutCaseInsensitivelyAndFirstKeyWins) {
    TLanguageFile File;
    File.LoadFromText("Mes1=before any section\r\n"
                      "  [ messages ]  \n"
                      "; Mes2=comment\n"
                      "mes1 = 'First' \n"
                      "MES1='Second'\r"
                      "no equals sign\n"
                      "[Пример]\n"
                      "Ключ=Значение\n");
    EXPECT_EQ(File.RawValue("Messages", "Mes1"), "'First'");
    EXPECT_FALSE(File.RawValue("Messages", "Mes2"));
    EXPECT_EQ(File.RawValue("пример", "КЛЮЧ"), "Значение");
    EXPECT_EQ(Translate(&File, "MESSAGES", "mes1", "x"), "First");
}

TEST(Translate, DefaultsWithAndWithoutAFile) {
    TTranslator Tr;
    EXPECT_EQ(Tr.Message(lang::TMes::ChangesSaved), "Изменения сохранены");
    // Without a file the default is not decoded at all.
    EXPECT_EQ(Tr.Translate("Messages", "Mes99", "'quoted'"), "'quoted'");

    Tr.LoadLanguageText("[Messages]\nMes53='Изменения сохранены'#13#10'OK'\n");
    EXPECT_EQ(Tr.Message(lang::TMes::ChangesSaved), "Изменения сохранены\r\nOK");
    // A key the file lacks falls back to the built-in text, decoded.
    EXPECT_EQ(Tr.Message(lang::TMes::ProgramStarted), "Запуск программы");
    EXPECT_EQ(Tr.Translate("Messages", "Mes99", "'quoted'"), "quoted");
    Tr.Unload();
    EXPECT_FALSE(Tr.Loaded());
}

TEST(Translate, ReadsWindows1251Files) {
    test::TTempDir Dir;
    // "[Messages]\nMes5=Датчик" with the Cyrillic word in Windows-1251.
    Dir.Write("English.lng", "[Messages]\r\nMes5=\xC4\xE0\xF2\xF7\xE8\xEA X\r\n");
    TTranslator Tr;
    ASSERT_TRUE(Tr.LoadLanguage(Dir.File("English.lng")));
    EXPECT_EQ(Tr.Message(lang::TMes::Sensor), "Датчик X");
    EXPECT_FALSE(Tr.LoadLanguage(Dir.File("missing.lng")));
    EXPECT_EQ(Tr.Message(lang::TMes::Sensor), "Датчик X"); // a failed load keeps the language
}

TEST(Catalogue, HoldsEveryMessageInOrderAndTheWindowKeys) {
    ASSERT_GT(Catalogue().size(), 69u);
    std::set<std::pair<std::string_view, std::string_view>> Keys;
    for (const TCatalogueEntry& E : Catalogue()) {
        EXPECT_FALSE(E.Section.empty() || E.Key.empty() || E.Text.empty()) << E.Key;
        EXPECT_TRUE(Keys.emplace(E.Section, E.Key).second) << "repeated: " << E.Key;
    }
    for (int i = 1; i <= 69; ++i)
        EXPECT_EQ(Catalogue()[static_cast<size_t>(i - 1)].Key, "Mes" + std::to_string(i));
    EXPECT_EQ(BuiltinMessage(TMes::LogSizeExceeded), "Превышение размера лог-файла");
    EXPECT_EQ(BuiltinMessage(TMes::ChartSensorLimit),
              "Максимальное количество\r\nдатчиков на графике \r\nне более 15");
    EXPECT_EQ(BuiltinText("TLogObjForm", "FilterItem.Caption"), "Фильтр");
}

} // namespace
} // namespace vantrel::lang
