// The language menu and the translation of the program's windows.

#include "app/MainWindow.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/TrayIcon.h"

#include "app/JournalWindow.h"
#include "app/Mnemonics.h"
#include "app/SensorChart.h"
#include "app/ThermometerWindow.h"
#include "app/Translator.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"
#include "lang/LanguageSelection.h"
#include "log/DateFormat.h"
#include "log/EventLog.h"
#include "platform/Text.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdlib>

namespace vantrel::app {

namespace {

QString Q(const std::string& Utf8) {
    return QString::fromStdString(Utf8);
}

// A window and the dialogs it keeps (the log viewer's filter dialog): each has its own section.
// The menus' mnemonics follow the new texts.
void TranslateTree(QWidget* Window, const lang::TTranslator& Translator) {
    TranslateForm(Window, Translator);
    for (QDialog* D : Window->findChildren<QDialog*>())
        TranslateForm(D, Translator);
    for (QMenuBar* Bar : Window->findChildren<QMenuBar*>())
        AssignMnemonics(Bar);
}

std::string Messages(const lang::TTranslator& Translator, const char* Key) {
    return Translator.Translate("Messages", Key, lang::BuiltinText("Messages", Key));
}

// Twelve month names from a comma-separated list; the built-in ones for any other list.
std::array<std::string, 12> MonthNames(const std::string& List) {
    std::array<std::string, 12> Names;
    size_t Count = 0, Start = 0;
    for (;;) {
        const size_t Comma = List.find(',', Start);
        const std::string Name = platform::Trim(List.substr(Start, Comma - Start));
        if (Name.empty() || Count == Names.size())
            return log::BuiltinLongMonthNames();
        Names[Count++] = Name;
        if (Comma == std::string::npos)
            break;
        Start = Comma + 1;
    }
    return Count == Names.size() ? Names : log::BuiltinLongMonthNames();
}

} // namespace

void TMainWindow::TranslateWindow(QWidget* Window) {
    if (!Window)
        return;
    try {
        TranslateTree(Window, Translator);
    } catch (const lang::TTranslationError& E) {
        Setup.Dialogs.Warn(Q(E.what()));
    }
}

void TMainWindow::ApplyInterfaceLanguage() {
    log::SetLongMonthNames(MonthNames(Messages(Translator, "LongMonthNames")));
    if (QtTexts) {
        QCoreApplication::removeTranslator(QtTexts.get());
        QtTexts.reset();
    }
    // Qt's own texts are English: another language needs its translation, where Qt has one. The
    // code comes from a language file and only ever names a file of Qt's translations folder.
    const QString Locale = Q(Messages(Translator, "Locale"));
    static const QRegularExpression Code(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z]{2})?$"));
    auto Texts = std::make_unique<QTranslator>();
    if (Code.match(Locale).hasMatch() &&
        Texts->load(QStringLiteral("qtbase_") + Locale,
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(Texts.get());
        QtTexts = std::move(Texts);
    }
}

void TMainWindow::CreateLangMenu(const std::string& Language) {
    if (!PT.Manager()) {
        Core.LoadFailed = [this](const std::string& Path) {
            Journal->Add(log::JournalDateText(Pump.Now()),
                         "Языковой файл не прочитан или поврежден, используются встроенные тексты",
                         Path);
        };
        // Whatever the language shows in the actions, status bar and tray is recomputed.
        PM.AfterAllTranslate = [this](lang::TLanguageManager*) {
            UpdateActions();
            Panels->Retranslate();
            Tray().Retranslate();
            SensorGrid->Retranslate();
        };
        PT.TranslateOwner = [this] {
            TranslateForm(this, Translator);
            AssignMnemonics(menuBar());
        };
        PT.SetManager(&PM);
    }
    LangMenu->clear();
    LangMenu->setEnabled(true);
    // Settings that choose no language (a new folder, or as the service leaves them) show the
    // locale's, which the window then keeps as its choice.
    const std::string Saved = platform::UpperCase(
        platform::Trim(platform::Trim(Language).empty()
                           ? lang::LocaleLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                  std::getenv("LANG"))
                           : Language));
    // A bad value ends that language's translation, not the building of the menu.
    const auto Guarded = [this](const std::function<void()>& Step) {
        try {
            Step();
        } catch (const lang::TTranslationError& E) {
            Setup.Dialogs.Warn(Q(E.what()));
        }
    };
    // The folder's own language, or its first one, until the saved one is found below.
    Guarded([this] { PM.SetLangsDir(DataPath("Lang")); });
    for (int I = 0; I < PM.GetLangCount(); ++I) {
        const std::string Name = PM.GetLangName(I);
        QAction* A = LangMenu->addAction(Q(Name));
        A->setObjectName(QStringLiteral("Lang%1").arg(I));
        A->setCheckable(true);
        A->setData(I);
        LangGroup->addAction(A);
        if (platform::UpperCase(platform::Trim(Name)) == Saved)
            Guarded([&] { PM.SetCurrentLang(Name); });
    }
    if (PM.GetLangCount() == 0) {
        Settings.Lang = "Русский";
        LangMenu->setEnabled(false);
    } else {
        for (QAction* A : LangMenu->actions())
            if (PM.GetLangName(A->data().toInt()) == PM.CurrentLang())
                A->setChecked(true);
        Settings.Lang = PM.CurrentLang();
    }
    ApplyInterfaceLanguage();
    ChartView->Retranslate();
    AssignMnemonics(menuBar());
}

void TMainWindow::LangClick(QAction* Item) {
    const int I = Item->data().toInt();
    const std::string Name = PM.GetLangName(I);
    if (Name.empty() || Name == PM.CurrentLang())
        return;
    Item->setChecked(true);
    try {
        PM.SetCurrentLang(Name); // translates this window
        const QList<QWidget*> Others = {OptionFormWindow, LogObjWindow, Manager, EventFormWindow,
                                        ThermoWindow};
        for (QWidget* W : Others)
            if (W)
                TranslateTree(W, Translator);
    } catch (const lang::TTranslationError& E) {
        Setup.Dialogs.Warn(Q(E.what()));
    }
    ApplyInterfaceLanguage();
    ChartView->Retranslate();
    Settings.Lang = Name;
}

} // namespace vantrel::app
