// The shipped Russian language file holds exactly the program's built-in texts for every key the
// English file translates, so choosing Russian again after another language restores the program
// as it starts without a language file.
//
// To regenerate Lang/Русский.lng after changing a built-in text, run this test with
// VANTREL_WRITE_RUSSIAN_LNG=1 in the environment: it then writes the file instead of comparing.

#include "FormFixture.h"

#include "app/JournalWindow.h"
#include "app/SensorChart.h"
#include "app/ThermometerWindow.h"
#include "app/Translator.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/PageSetupDialog.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"
#include "platform/Cp1251.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel::test {
namespace {

const std::string RussianName = "Русский.lng";

std::string ReadShipped(const std::string& Name) {
    // Binary mode keeps the bytes and the CR LF line ends as they are in the file. The text is
    // still in code page 1251, and a file that cannot be opened gives an empty string.
    std::ifstream In(std::string(VANTREL_LANG_DIR) + "/" + Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// A text in the language file's value syntax: quoted, quotes doubled, control characters as
// #nn codes between the quoted parts.
std::string EncodeValue(std::string_view Utf8) {
    std::string Out;
    // Quoted tells whether a quote is open at the end of Out. For a, CR, LF, b the result is
    // 'a'#13#10'b': the quote closes before the first code and opens again after the last.
    bool Quoted = false;
    for (const char C : Utf8) {
        // Without the cast, the bytes of Cyrillic letters would be negative where char is signed
        // and would pass for control characters.
        if (static_cast<unsigned char>(C) < 32) {
            if (Quoted)
                Out += '\'';
            Quoted = false;
            Out += '#' + std::to_string(static_cast<unsigned char>(C));
            continue;
        }
        if (!Quoted)
            Out += '\'';
        Quoted = true;
        Out += C == '\'' ? std::string("''") : std::string(1, C);
    }
    // An empty text gets a single quote here, which the return line turns into the pair ''. No
    // other text gives a result of length 1.
    if (Quoted || Out.empty())
        Out += '\'';
    return Out.size() == 1 ? "''" : Out;
}

// A line list: each line quoted, separated by ", ".
std::string EncodeLines(std::string_view Utf8) {
    std::string Out, Line;
    std::istringstream In{std::string(Utf8)};
    while (std::getline(In, Line)) {
        // Even an empty line adds its two quotes, so Out is empty only before the first line and
        // no separator gets lost.
        if (!Out.empty())
            Out += ", ";
        Out += '\'';
        for (const char C : Line)
            Out += C == '\'' ? std::string("''") : std::string(1, C);
        Out += '\'';
    }
    // getline does not report the empty line after a final line feed, so it is added by hand:
    // "a\n" becomes 'a', ''.
    if (Utf8.ends_with('\n')) // a last empty line
        Out += ", ''";
    return Out;
}

bool EndsWithStrings(const std::string& Key) {
    // The suffix is 8 characters long, and the key must be longer, so a bare ".Strings" with no
    // property before it does not count.
    return Key.size() > 8 && QString::fromStdString(Key.substr(Key.size() - 8))
                                     .compare(QLatin1String(".Strings"), Qt::CaseInsensitive) == 0;
}

// Ship puts a language file into the test's own Lang folder and has to run before Open if the
// program is to start with it. The other helpers search the open main window, Form.
class RussianLanguageFile : public TFormTest {
protected:
    void Ship(const std::string& Name) {
        std::filesystem::create_directories(Dir.File("Lang"));
        Dir.Write("Lang/" + Name, ReadShipped(Name));
    }
    QAction* Named(const char* Name) {
        return Form->findChild<QAction*>(QString::fromLatin1(Name));
    }
    void ChooseLanguage(const QString& Name) {
        // The ampersand that marks the shortcut letter is removed from a copy of the text, so the
        // menu itself stays as it was. A name that is not in the menu fails the test but does not
        // stop it.
        for (QAction* A : Form->findChild<QMenu*>(QStringLiteral("LangMenu"))->actions())
            if (A->text().remove(QLatin1Char('&')) == Name) {
                A->trigger();
                return;
            }
        ADD_FAILURE() << Name.toStdString();
    }
};

// The Russian file as the program itself would write it: the English file's layout, every value
// read from the windows built without a language file or from the built-in catalogue.
TEST_F(RussianLanguageFile, HoldsTheBuiltInTextOfEveryEnglishKey) {
    // No language file is shipped here, so the windows carry the texts they were built with, which
    // is what the file is compared to.
    app::TMainWindow& F = Open();
    F.FormStart();
    ASSERT_EQ(F.Settings.Lang, "Русский");
    const QPageLayout Page(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    dialogs::TPageSetupDialog PageSetup(Page, Page, {});
    // The keys are the section names of the language file; each leads to the window its properties
    // are read from.
    const std::map<std::string, QWidget*> Windows = {
        {"TMainForm", &F},
        {"TEventForm", &F.EventForm()},
        {"TOptionForm", &F.OptionForm()},
        {"TManagerForm", &F.ManagerForm()},
        {"TLogObjForm", &F.LogObjForm()},
        {"TLogFilterForm", F.LogObjForm().findChild<QDialog*>("LogFilterForm")},
        {"TThermoForm", &F.ThermoForm()},
        {"TPageSetupForm", &PageSetup}};

    std::istringstream English(platform::Cp1251ToUtf8(ReadShipped("English.lng")));
    std::string Line, Section, Russian;
    int Keys = 0;
    while (std::getline(English, Line)) {
        // The file was read in binary, so each line still ends in CR. It is taken off for parsing
        // and put back with the LF when the line is added to Russian.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        const size_t Eq = Line.find('=');
        if (Line.starts_with(';')) {
            Line = "; Vantrel language file: Русский";
        } else if (Line.starts_with('[')) {
            Section = Line.substr(1, Line.find(']') - 1);
        } else if (Eq != std::string::npos) {
            const std::string Key = Line.substr(0, Eq);
            // The catalogue is asked first, and a window's property is read only when it has no
            // text. A key found in neither place is reported with its section, and the loop goes
            // on to list the rest.
            std::string Text(lang::BuiltinText(Section, Key));
            if (Text.empty()) {
                const auto W = Windows.find(Section);
                const bool Read =
                    W != Windows.end() && W->second && app::GetPropertyPath(W->second, Key, Text);
                EXPECT_TRUE(Read) << Section << " " << Key;
                EXPECT_FALSE(Text.empty()) << Section << " " << Key;
            }
            // Only the value is replaced. Section headings and blank lines pass through unchanged,
            // which keeps the order and layout of the English file.
            Line = Key + "=" + (EndsWithStrings(Key) ? EncodeLines(Text) : EncodeValue(Text));
            ++Keys;
        }
        Russian += Line + "\r\n";
    }
    // If the English file were missing or nearly empty, the loop would have little to check; this
    // count makes that a failure.
    EXPECT_GT(Keys, 200);
    const std::string Encoded = platform::Utf8ToCp1251(Russian);
    if (std::getenv("VANTREL_WRITE_RUSSIAN_LNG")) {
        std::ofstream(std::string(VANTREL_LANG_DIR) + "/" + RussianName, std::ios::binary)
            << Encoded;
        return;
    }
    EXPECT_EQ(platform::Cp1251ToUtf8(ReadShipped(RussianName)), Russian)
        << "regenerate with VANTREL_WRITE_RUSSIAN_LNG=1";
}

TEST(LanguageValueSyntax, EncodedTextsDecodeToThemselves) {
    // The samples are the awkward ones: quotes, control characters at the start and in the middle,
    // an empty text, and "#1", which must stay text inside its quotes and not be read as a
    // character code.
    for (const char* Text : {"Тест", "it's", "a\r\nb", "\tx", "\"q\"", "", "#1"})
        EXPECT_EQ(lang::DecodeValue(EncodeValue(Text)), Text) << Text;
    EXPECT_EQ(lang::ParseLineList(EncodeLines("Цельсия\nit's")),
              (std::vector<std::string>{"Цельсия", "it's"}));
}

TEST_F(RussianLanguageFile, BothShippedFilesStartInRussianAndSwitchBothWays) {
    Ship("English.lng");
    Ship(RussianName);
    WriteRussianSettings();
    app::TMainWindow& F = Open(); // the saved language is "Русский"
    F.FormStart();
    ASSERT_EQ(F.Settings.Lang, "Русский");
    EXPECT_EQ(Named("StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
    EXPECT_EQ(JournalCount("Запуск программы"), 1);
    // This pointer is used again after both switches, so the test relies on the menu keeping its
    // actions when the language changes.
    QAction* Russian = nullptr;
    for (QAction* A : Form->findChild<QMenu*>(QStringLiteral("LangMenu"))->actions())
        if (A->text().remove(QLatin1Char('&')) == QStringLiteral("Русский"))
            Russian = A;
    ASSERT_NE(Russian, nullptr);
    EXPECT_TRUE(Russian->isChecked());

    // What a few windows show in Russian, to compare after the round trip.
    dialogs::TOptionsDialog& Options = F.OptionForm();
    // The texts are read anew at each call, so the same lambda serves before and after the
    // switches.
    const auto Snapshot = [&] {
        return QStringList{
            Named("StopAction")->text().remove(QLatin1Char('&')),
            Named("ExitAction")->toolTip(),
            Options.windowTitle(),
            Options.findChild<QTabWidget*>()->tabText(0),
            Options.findChild<QPushButton*>("CancelBtn")->text(),
            F.EventForm().windowTitle(),
            F.EventForm().EventLst()->model()->headerData(1, Qt::Horizontal).toString(),
            F.ManagerForm().windowTitle(),
            F.Chart().Title(),
            F.Mes(lang::TMes::MonitoringStarted)};
    };
    const QStringList Before = Snapshot();
    EXPECT_EQ(Before.last(), "Начато наблюдение");

    ChooseLanguage(QStringLiteral("English"));
    EXPECT_EQ(F.Settings.Lang, "English");
    EXPECT_EQ(Named("StartAction")->text().remove(QLatin1Char('&')), "Start monitoring");
    // Options was fetched before the switch, so this shows that a window that already exists is
    // translated too.
    EXPECT_EQ(Options.windowTitle(), "Settings");
    EXPECT_EQ(F.Mes(lang::TMes::MonitoringStarted), "Monitoring started");

    ChooseLanguage(QStringLiteral("Русский"));
    EXPECT_EQ(F.Settings.Lang, "Русский");
    EXPECT_EQ(Named("StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_TRUE(Russian->isChecked());
}

} // namespace
} // namespace vantrel::test
