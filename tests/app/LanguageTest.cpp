/*
 * Checks how the interface language is chosen, loaded and switched. The window tests put language
 * files and settings into a temporary folder, open the main window over them, and read captions,
 * messages and journal entries back from the live widgets. The files have to be on disk before
 * Open(), because the language is taken at start-up. The two PropertyPaths tests need no main
 * window: they build a small dialog and call the path setter and getter directly, the same setter
 * that the keys of the shipped English file are run through.
 */
#include "FormFixture.h"

#include "app/JournalWindow.h"
#include "app/SensorChart.h"
#include "app/ThermometerWindow.h"
#include "app/Translator.h"
#include "devices/DeviceRecord.h"
#include "devices/PortDoctor.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"
#include "lang/LanguageSelection.h"
#include "log/EventLog.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>
#include <set>
#include <sstream>

namespace vantrel::test {
namespace {

// Reads the bytes as they are, without newline or code page conversion, so that a copy equals the
// shipped file. A file that cannot be opened gives an empty string, and the test then fails at its
// later expectations.
std::string Shipped(const std::string& Name) {
    std::ifstream In(std::string(VANTREL_LANG_DIR) + "/" + Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Searches the whole object tree below the window and returns null when no action has that name.
// Most callers dereference the result at once, so the action must exist.
QAction* Named(QObject& Window, const char* Name) {
    return Window.findChild<QAction*>(QString::fromLatin1(Name));
}

class LanguageTest : public TFormTest {
protected:
    // The text is given in UTF-8 and stored in Windows-1251; only the contents are converted, not
    // the file name. Creating the folder again is harmless, so this can be combined with
    // ShipEnglish() in either order.
    void WriteLang(const std::string& Name, const std::string& Utf8) {
        std::filesystem::create_directories(Dir.File("Lang"));
        Dir.Write("Lang/" + Name, platform::Utf8ToCp1251(Utf8));
    }
    // Copies the raw bytes and does not go through WriteLang(), which would take them for UTF-8
    // and convert them a second time.
    void ShipEnglish() {
        std::filesystem::create_directories(Dir.File("Lang"));
        Dir.Write("Lang/English.lng", Shipped("English.lng"));
    }
    // Needs an open window, since neither Form nor the found menu is checked for null.
    QMenu& LangMenu() { return *Form->findChild<QMenu*>(QStringLiteral("LangMenu")); }
    // A failed ASSERT leaves only this helper, not the test that called it; the expectations after
    // the call still run and then show the old language.
    void Click(const char* Item) {
        QAction* A = Form->findChild<QAction*>(QString::fromLatin1(Item));
        ASSERT_NE(A, nullptr) << Item;
        A->trigger();
    }
};

TEST_F(LanguageTest, TheOnlyLanguageFileIsTakenAtStartUp) {
    ShipEnglish();
    app::TMainWindow& F = Open(); // no language chosen yet
    EXPECT_EQ(F.Settings.Lang, "English");
    EXPECT_TRUE(LangMenu().isEnabled());
    // The items are numbered by their place in the menu, so a single file always gives Lang0.
    EXPECT_TRUE(Named(F, "Lang0")->isChecked());
    // Captions carry an ampersand before their shortcut letter. It is removed so that the
    // comparison does not depend on which letter was picked; text() returns a copy, so the action
    // itself is not changed.
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Start monitoring");
    EXPECT_EQ(Named(F, "ExitAction")->toolTip(), "Exit the program");
    EXPECT_EQ(LangMenu().title().remove(QLatin1Char('&')), "Language");
    // Every menu of the bar opens with its own Alt+letter in the new language: File with Alt+F.
    std::set<int> Keys;
    for (QAction* Menu : F.menuBar()->actions()) {
        const QKeySequence Key = QKeySequence::mnemonic(Menu->text());
        EXPECT_FALSE(Key.isEmpty()) << Menu->text().toStdString();
        // insert() reports false for a key that is already in the set, so two menus sharing one
        // Alt+letter fail here.
        EXPECT_TRUE(Keys.insert(Key[0].toCombined()).second) << Menu->text().toStdString();
    }
    EXPECT_EQ(QKeySequence::mnemonic(F.menuBar()->actions().at(0)->text()),
              QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(F.Chart().Title(), "Chart");
    EXPECT_EQ(F.Mes(lang::TMes::MonitoringStopped), "Monitoring stopped");
    EXPECT_EQ(JournalCount("Program started"), 1);
    // Windows made later start in the current language, the log filter dialog among them.
    EXPECT_EQ(F.EventForm().windowTitle(), "Events");
    F.FormStart();
    EXPECT_EQ(F.ManagerForm().findChild<QPushButton*>("ApplyBtn")->text(), "Apply");
    EXPECT_EQ(F.LogObjForm().findChild<QDialog*>("LogFilterForm")->windowTitle(),
              "Log file filter settings");
}

TEST_F(LanguageTest, WithNoLanguageChosenTheLocaleDecides) {
    ShipEnglish();
    WriteLang("Русский.lng", "[Messages]\n");
    // setenv() below may invalidate the pointer from getenv(), so the value is copied first.
    // Afterwards the pointer only tells whether the variable was set at all, which decides between
    // restoring and removing it.
    const char* Was = std::getenv("LC_ALL");
    const std::string Kept = Was ? Was : "";
    const std::pair<const char*, const char*> Cases[] = {{"ru_RU.UTF-8", "Русский"},
                                                         {"en_GB.UTF-8", "English"}};
    for (const auto& [Locale, Language] : Cases) {
        SCOPED_TRACE(Locale);
        // Each round starts from settings without a language, so that the choice of the round
        // before cannot decide this one.
        WriteSettings(); // no [Startup] Lang
        // Has to come before Open(), because that is where the locale is consulted.
        setenv("LC_ALL", Locale, 1);
        app::TMainWindow& F = Open();
        EXPECT_EQ(F.Settings.Lang, Language);
        Form.reset();
    }
    if (Was)
        setenv("LC_ALL", Kept.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(LanguageTest, ShippedEnglishCoversEveryMessageAndNamesRealProperties) {
    lang::TTranslator English;
    ASSERT_TRUE(English.LoadLanguage(std::string(VANTREL_LANG_DIR) + "/English.lng"));
    // The number in the key is also the value of the enumerator: Mes28 is compared with the
    // built-in text of TMes 28. The empty default exposes a missing entry, and the second check
    // catches an entry that merely repeats the built-in text.
    for (int N = 1; N <= 69; ++N) {
        const std::string Text = English.Translate("Messages", "Mes" + std::to_string(N), "");
        EXPECT_FALSE(Text.empty()) << N;
        EXPECT_NE(Text, lang::BuiltinMessage(static_cast<lang::TMes>(N))) << N;
    }
    // Every error description the window translates (the thermocouple's faults among them).
    for (const lang::TCatalogueEntry& E : lang::Catalogue())
        if (E.Section == "Errors") {
            const std::string Key(E.Key);
            const std::string Text = English.Translate("Errors", Key, "");
            // The key is one letter followed by a number, and the error code is that number
            // negated: the digits 5 lead to ErrorText(-5). A key without a number makes stoi()
            // throw, which also fails the test.
            EXPECT_EQ(Text, devices::ErrorText(-std::stoi(Key.substr(1)))) << Key;
        }
    // Every text of the port diagnosis, worded as the command line prints it, and translated.
    for (const devices::TDoctorMessage& M : devices::DoctorMessages()) {
        const std::string Key(M.Key);
        // The first check ties the file to the English wording in the code, the second makes sure
        // that a built-in text exists for use without a file.
        EXPECT_EQ(English.Translate(devices::DoctorSection, Key, ""), M.English) << Key;
        EXPECT_FALSE(lang::BuiltinText(devices::DoctorSection, Key).empty()) << Key;
    }
    // Every window key but the ones the code looks up itself resolves on the real windows.
    app::TMainWindow& F = Open();
    F.FormStart();
    const std::pair<QWidget*, const char*> Windows[] = {
        {&F, "TMainForm"},
        {&F.EventForm(), "TEventForm"},
        {&F.OptionForm(), "TOptionForm"},
        {&F.ManagerForm(), "TManagerForm"},
        {&F.LogObjForm(), "TLogObjForm"},
        {F.LogObjForm().findChild<QDialog*>("LogFilterForm"), "TLogFilterForm"},
        {&F.ThermoForm(), "TThermoForm"}};
    for (const auto& [Window, Section] : Windows) {
        EXPECT_EQ(app::WindowSection(Window), Section);
        for (const auto& [Key, Raw] : English.SectionValues(Section)) {
            // A key with a built-in text is one the code looks up itself, so it need not be a
            // property path. Each remaining key has to name something that exists on the real
            // window; a renamed widget shows up here.
            if (lang::BuiltinText(Section, Key).empty()) {
                EXPECT_TRUE(app::SetPropertyPath(Window, Key, Raw)) << Section << " " << Key;
            }
        }
    }
}

TEST_F(LanguageTest, SwitchingLanguagesTranslatesAllWindowsAndKeepsMissingEntries) {
    ShipEnglish();
    // A Russian file that brings back only some of the texts.
    WriteLang("Русский.lng", "[TMainForm]\nStartAction.Caption='Начать наблюдение'\n"
                             "[TEventForm]\nCaption='События'\n");
    WriteRussianSettings();
    app::TMainWindow& F = Open();
    F.FormStart();
    ASSERT_EQ(F.Settings.Lang, "Русский");
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
    // The folder's first language came before the saved one: what the saved file does not
    // name keeps the text of the first.
    EXPECT_EQ(Named(F, "StopAction")->text().remove(QLatin1Char('&')), "Stop monitoring");
    // Both windows are fetched before the switch, so the checks below prove that existing windows
    // are retranslated and not just created in the new language.
    dialogs::TOptionsDialog& Options = F.OptionForm();
    app::TJournalWindow& Events = F.EventForm();

    Click("Lang0"); // English
    EXPECT_EQ(F.Settings.Lang, "English");
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Start monitoring");
    EXPECT_EQ(Options.findChild<QTabWidget*>()->tabText(0), "General");
    EXPECT_EQ(Options.findChild<QPushButton*>("CancelBtn")->text(), "Cancel");
    EXPECT_EQ(Events.windowTitle(), "Events");
    EXPECT_EQ(F.ManagerForm().windowTitle(), "Sensor manager");
    EXPECT_EQ(F.Chart().Title(), "Chart");
    EXPECT_EQ(F.Mes(lang::TMes::MonitoringStarted), "Monitoring started");

    Click("Lang1"); // back: what the Russian file names returns, the rest stays English
    EXPECT_EQ(F.Settings.Lang, "Русский");
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
    EXPECT_EQ(Events.windowTitle(), "События");
    EXPECT_EQ(Named(F, "StopAction")->text().remove(QLatin1Char('&')), "Stop monitoring");
    EXPECT_EQ(F.Mes(lang::TMes::MonitoringStarted),
              "Начато наблюдение"); // messages fall back to the built-in texts
    // The chart's title is a message, not a window key. The Russian file has no Messages section,
    // so the title falls back to the built-in Russian text, while StopAction keeps the caption
    // last set on it.
    EXPECT_EQ(F.Chart().Title(), "График");
    EXPECT_TRUE(Named(F, "Lang1")->isChecked());
    EXPECT_FALSE(Named(F, "Lang0")->isChecked());
}

TEST_F(LanguageTest, DatesAndQtsOwnDialogsFollowTheInterfaceLanguage) {
    ShipEnglish();
    Dir.Write("Lang/Русский.lng", Shipped("Русский.lng"));
    WriteRussianSettings();
    app::TMainWindow& F = Open(); // in the saved language, Russian
    F.FormStart();
    F.StartActionExecute();
    // The title holds a date only once monitoring has delivered a cycle; before that it is the
    // bare word.
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    // The month of the chart's title as Qt's own locale data names it in each language.
    const auto P = platform::DecodeDateTime(F.Chart().Date());
    // Russian has a separate form of the month name for use without a day, and Qt gives it in
    // lower case, so the first letter is raised to match the title.
    QString Russian = QLocale(QLocale::Russian).standaloneMonthName(P.Month);
    Russian[0] = Russian[0].toUpper();
    const QString English = QLocale(QLocale::English).monthName(P.Month);
    // Pads the day to two digits: 5 becomes 05.
    const QString Day = QStringLiteral("%1").arg(P.Day, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(F.Chart().Title().startsWith("Температура на " + Day + ' ' + Russian + ' '))
        << F.Chart().Title().toStdString();
    const QString Source = QStringLiteral("&Open");
    // Taken while Russian is active and kept for the comparison at the end. Without Qt's
    // translation file it equals the source text.
    const QString QtRussian = QCoreApplication::translate("QFileDialog", "&Open");

    Click("Lang0"); // English
    EXPECT_TRUE(F.Chart().Title().startsWith("Temperature on " + Day + ' ' + English + ' '))
        << F.Chart().Title().toStdString();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), Source);
    F.StopActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == app::TMonitorState::Stopped; }));
    // Entry 0 is the newest one, written by the stop just above, so its date is already in
    // English.
    EXPECT_NE(F.EventLog().Entry(0).Date.find(English.toStdString()), std::string::npos)
        << F.EventLog().Entry(0).Date;

    // The skip ends the test at once, so only the checks that depend on Qt's own translation stand
    // below it.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
        GTEST_SKIP() << "Qt's Russian translation (qt6-translations-l10n) is not installed";
    EXPECT_NE(QtRussian, Source);
    Click("Lang1");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QtRussian);
}

TEST_F(LanguageTest, MissingOrDamagedFilesLeaveTheProgramInRussian) {
    {
        WriteSettings("[Startup]\r\nLang=English\r\n");
        app::TMainWindow& F = Open(); // no language folder at all
        EXPECT_FALSE(LangMenu().isEnabled());
        EXPECT_EQ(F.Settings.Lang, "Русский");
        EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
        Form.reset();
    }
    // The length 12 counts three unprintable bytes, the eight characters of the rest and the
    // literal's closing zero, so a null byte is part of the text too.
    WriteLang("English.lng", std::string("\x01\x02\xFF garbage", 12));
    app::TMainWindow& F = Open();
    // The language is named by its file, not by what is in it: a damaged file still counts as the
    // chosen language, and only its texts are replaced by built-in ones.
    EXPECT_EQ(F.Settings.Lang, "English");
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Начать наблюдение");
    EXPECT_EQ(F.Mes(lang::TMes::ProgramStarted), "Запуск программы");
    EXPECT_EQ(
        JournalCount("Языковой файл не прочитан или поврежден, используются встроенные тексты"), 1);
}

TEST_F(LanguageTest, OnlyTextPropertiesCanBeSetAndTheRestIsPassedOver) {
    // The refused entries stand between the captions, so a correct StopAction caption also proves
    // that reading goes on after a refusal.
    WriteLang("English.lng", "[TMainForm]\nStartAction.Caption='Start'\n"
                             "StartAction.MenuRole=NoSuchRole\n"
                             "StopAction.Visible=0\nStopAction.Caption='Stop'\n");
    app::TMainWindow& F = Open();
    EXPECT_EQ(Named(F, "StartAction")->text().remove(QLatin1Char('&')), "Start");
    EXPECT_EQ(Named(F, "StopAction")->text().remove(QLatin1Char('&')), "Stop");
    EXPECT_TRUE(Named(F, "StopAction")->isVisible());
    // This is the role QAction starts with, so the entry changed nothing.
    EXPECT_EQ(Named(F, "StartAction")->menuRole(), QAction::TextHeuristicRole);
    EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(),
                         QStringLiteral("Invalid property element: NoSuchRole")),
              0);
}

TEST(PropertyPaths, ResolveNamesPropertiesAndCollections) {
    QDialog Window;
    auto* Ok = new QPushButton(QStringLiteral("OK"), &Window);
    Ok->setObjectName(QStringLiteral("OkBtn"));
    auto* Tabs = new QTabWidget(&Window);
    auto* Page = new QWidget;
    Page->setObjectName(QStringLiteral("Page2"));
    Tabs->addTab(new QWidget, QStringLiteral("one"));
    Tabs->addTab(Page, QStringLiteral("two"));
    auto* Combo = new QComboBox(Page); // reached through the tab page
    Combo->setObjectName(QStringLiteral("Combo"));
    Combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* Tree = new QTreeWidget(&Window);
    Tree->setObjectName(QStringLiteral("Tree"));
    // Two columns have the indexes 0 and 1, so Items(1) below is the last valid one and Items(2)
    // is out of range.
    Tree->setColumnCount(2);
    auto* Spin = new QSpinBox(&Window);
    Spin->setObjectName(QStringLiteral("Spin"));

    // Raw is the value as it stands in a language file, quotes included; Resolved is the expected
    // result of setting it.
    struct TCase {
        const char* Path;
        const char* Raw;
        bool Resolved;
    };
    const TCase Cases[] = {
        {"Caption", "'Title'", true},
        {"okbtn.caption", "'Done'", true},
        {"OkBtn.Hint", "'Press'", true},
        {"Page2.Caption", "'Second'", true},
        {"Combo.Items.Strings", "One, 'Two words'", true},
        {"Tree.Columns.Items(1).Caption", "'B'", true},
        {"Tree.Columns.Items(2).Caption", "'C'", false},
        {"Spin.Prefix", "'~'", true},
        {"Nothing.Caption", "'x'", false},
        {"OkBtn.NoSuchProperty", "'x'", false},
    };
    // Names match without regard to case, and the caption of a tab page is the text of its tab, as
    // the checks after the loop show.
    for (const TCase& C : Cases)
        EXPECT_EQ(app::SetPropertyPath(&Window, C.Path, C.Raw), C.Resolved) << C.Path;
    EXPECT_EQ(Window.windowTitle(), "Title");
    EXPECT_EQ(Ok->text(), "Done");
    EXPECT_EQ(Ok->toolTip(), "Press");
    EXPECT_EQ(Tabs->tabText(1), "Second");
    EXPECT_EQ(Combo->itemText(1), "Two words");
    EXPECT_EQ(Tree->headerItem()->text(1), "B");
    EXPECT_EQ(Spin->prefix(), "~");

    // Reading a path gives back what setting it wrote; paths that name nothing read nothing.
    const std::pair<const char*, const char*> Reads[] = {
        {"Caption", "Title"},
        {"okbtn.caption", "Done"},
        {"OkBtn.Hint", "Press"},
        {"Page2.Caption", "Second"},
        {"Combo.Items.Strings", "One\nTwo words"},
        {"Tree.Columns.Items(1).Caption", "B"},
        {"Spin.Prefix", "~"},
    };
    for (const auto& [Path, Expected] : Reads) {
        std::string Value;
        EXPECT_TRUE(app::GetPropertyPath(&Window, Path, Value)) << Path;
        EXPECT_EQ(Value, Expected) << Path;
    }
    for (const char* Path :
         {"Tree.Columns.Items(2).Caption", "Nothing.Caption", "OkBtn.NoSuchProperty", ""}) {
        std::string Value;
        EXPECT_FALSE(app::GetPropertyPath(&Window, Path, Value)) << Path;
    }
}

TEST(PropertyPaths, ALanguageFileChangesTextsOnly) {
    QDialog Window;
    auto* Ok = new QPushButton(QStringLiteral("OK"), &Window);
    Ok->setObjectName(QStringLiteral("OkBtn"));
    auto* Spin = new QSpinBox(&Window);
    Spin->setObjectName(QStringLiteral("Spin"));
    // Zero would be a usable value for several of these, so the refusal is due to the property and
    // not to the text. Reading is refused as well as writing.
    for (const char* Path : {"OkBtn.Enabled", "OkBtn.Visible", "WindowOpacity", "OkBtn.FocusPolicy",
                             "Spin.Maximum", "StyleSheet", "OkBtn.ObjectName"}) {
        EXPECT_FALSE(app::SetPropertyPath(&Window, Path, "0")) << Path;
        std::string Value;
        EXPECT_FALSE(app::GetPropertyPath(&Window, Path, Value)) << Path;
    }
    // These are the values the widgets started with. Had the zeros been applied, the button would
    // be disabled and the spin box's maximum would be 0 instead of 99.
    EXPECT_TRUE(Ok->isEnabled());
    EXPECT_EQ(Window.windowOpacity(), 1.0);
    EXPECT_EQ(Ok->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Spin->maximum(), 99);
    EXPECT_TRUE(Window.styleSheet().isEmpty());
    EXPECT_EQ(Ok->objectName(), "OkBtn");
}

} // namespace
} // namespace vantrel::test
