#pragma once
// The main window: the sensor table, the chart and the status bar; the commands, menus and tool
// bar; start-up and shutdown with the settings. It is a view of the monitor, which owns the bus,
// the lists, the logs and the actuators and runs the cycle on a thread of its own: the window
// shows the monitor's events and sends it requests, and never waits for the bus.

#include "app/AlarmOutputs.h"
#include "app/SensorView.h"
#include "config/Settings.h"
#include "lang/Format.h"
#include "lang/LangFile.h"
#include "lang/LanguageSelection.h"
#include "log/EventLog.h"
#include "monitor/Monitor.h"
#include "platform/EventPump.h"
#include "remote/RemoteLink.h"

#include <QMainWindow>
#include <QPageLayout>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QPrinter;
class QTranslator;
class QUrl;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vantrel::dialogs {
class TLogViewer;
class TPageSetupDialog;
class TSensorManager;
class TOptionsDialog;
} // namespace vantrel::dialogs

namespace vantrel::app {

class THelpWindow;
class TMonitorBridge;
class TMonitorSnapshot;
struct TViewContext;
class TJournalWindow;
class TSensorChart;
class TSensorTableModel;
class TSensorTableView;
class TStatusBar;
class TThermometerWindow;
class TTrayIcon;

using monitor::MaxSensors;
using monitor::TMonitorState;

// The answers to the question after a session failure: try again, give up, or see the port's
// diagnosis first (the question comes again after it).
enum class TRetryAnswer { Retry, Cancel, Diagnose };

// The questions the window asks; the program shows message boxes and file dialogs, tests answer.
struct TMainWindowDialogs {
    // Error dialog of a session failure.
    std::function<TRetryAnswer(const QString& Text)> AskRetry;
    // Shows the diagnosis of the configured port, one check a line.
    std::function<void(const QString& Text)> ShowDiagnosis;
    // Warning that the network has no sensors.
    std::function<void(const QString& Text)> Warn;
    // File name for the chart picture; empty for cancel.
    std::function<QString()> PictureFileName;
    // File name of the PDF that printing writes when there is no printer; empty for cancel.
    std::function<QString()> PdfFileName;
    // Runs the page set-up before printing on Printer; false for cancel.
    std::function<bool(dialogs::TPageSetupDialog& Dialog, QPrinter& Printer)> PageSetup;
    // Runs the options dialog and returns its result (QDialog::Accepted for OK).
    std::function<int(dialogs::TOptionsDialog& Dialog)> RunOptions;
    // Runs the sensor manager (the test's stand-in for the user).
    std::function<int(dialogs::TSensorManager& Dialog)> RunManager;
    // Shows a page of the user's guide (a file URL with its section) in the desktop's browser;
    // false when there is none to show it, and the program shows the page itself.
    std::function<bool(const QUrl& Page)> OpenHelp;
};

struct TMainWindowSetup {
    std::string DataDir;                  // the program's folder for every file
    std::string ProgramPath;              // what the autostart entry runs
    std::string AutostartEntry;           // empty: the user's XDG autostart folder
    platform::TEventPump* Pump = nullptr; // the window's clock
    // The clock of the monitor's thread; none: a real one (tests give a virtual clock).
    platform::TEventPump* MonitorPump = nullptr;
    TMainWindowDialogs Dialogs; // unset members use the standard dialogs
};

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(TMainWindowSetup Setup, QWidget* Parent = nullptr);
    ~TMainWindow() override;

    // ---- start-up, shutdown, settings ----
    // Reads the window's settings, shows it and starts the monitor.
    void FormCreate();
    // After the other windows exist: starts monitoring as soon as the session is open, if so set.
    void FormStart();
    void ReadSettings();
    void WriteSettings();
    // Changes the window's copy of the settings and hands the same change to the monitor, the
    // settings file's one writer.
    void ChangeSettings(const std::function<void(config::TSettings&)>& Change);
    void SetAutostart(bool On);
    void FormCloseQuery();
    void FormClose();
    // Applies an edit of the settings made in the options dialog (the dialog's OK path): the
    // window's copy and the monitor's change only the keys Edit touches.
    void ApplyOptions(const std::function<void(config::TSettings&)>& Edit);
    // The window's copy of the settings; the options dialog edits a copy of it.
    config::TSettings Settings;
    // "Настройка": the options dialog, applied when closed with OK.
    void OptionActionExecute();
    dialogs::TOptionsDialog& OptionForm();
    // Opens the user's guide at the section of a help context (0: its contents) in the
    // interface language.
    void ShowHelp(int Context);
    // The guide inside the program, when the desktop has no browser for it (none before).
    THelpWindow* HelpForm() const { return HelpWindow; }

    // ---- monitoring: commands go to the monitor, its events come back to the views ----
    TMonitorState State() const;
    // What the views know of the monitor.
    const TMonitorSnapshot& Snapshot() const { return *Snap; }
    void StartActionExecute();
    void PauseActionExecute();
    void StopActionExecute();
    void NoSoundActionExecute();
    void ManagerActionExecute();
    void UpdateActions();
    // The monitor's events on the window's thread.
    TMonitorBridge& MonitorEvents() { return *Events; }
    monitor::TMonitor& Monitor() { return *Watcher; }
    int CyclesShown() const;

    // ---- table, chart, status ----
    void ApplyColors();
    void ApplyView();
    // Saves the chart as PNG, SVG, PDF or BMP by the file name's extension; false for another
    // extension or a file that cannot be written.
    bool SaveChartPicture(const QString& FileName);

    // ---- sensor option commands (sensor index) ----
    void SensorOn(int Index);
    void AlarmOn(int Index);
    void LogOn(int Index);
    void SoundOn(int Index);
    void TrayOn(int Index);
    void ShowSensStatus(int Index);
    void ShowThermo(int Index);
    // Sub-menu of "Параметры": 0 sensors, 1 alarm, 2 log, 3 sound; Position 0 set, 1 clear,
    // 2 invert.
    void OptionsForAll(int Field, int Position);

    // ---- parts, for the program and its tests ----
    // The sensor list as the monitor last reported it.
    const TSensorView& Sensors() const;
    // The journal as the monitor reported it.
    log::TEventLog& EventLog() { return *Journal; }
    TSensorChart& Chart() { return *ChartView; }
    TSensorTableModel& Table();
    TSensorTableView& TableView() { return *SensorGrid; }
    TStatusBar& StatusPanels() { return *Panels; }
    TTrayIcon& Tray() { return *TrayView; }
    TJournalWindow& EventForm();
    TThermometerWindow& ThermoForm();
    bool ThermoVisible() const;
    dialogs::TSensorManager& ManagerForm() { return *Manager; }
    TSoundObject SoundObject;
    // The log viewer, created on first use.
    dialogs::TLogViewer& LogObjForm();
    void LogObjActionExecute();
    std::string DataPath(const std::string& Name) const;
    QString Mes(lang::TMes Id) const;
    bool Closing() const { return IsClosing; }
    void SetPageSetup(std::function<bool(dialogs::TPageSetupDialog&, QPrinter&)> Ask) {
        Setup.Dialogs.PageSetup = std::move(Ask);
    }
    void SetPdfFileName(std::function<QString()> Ask) {
        Setup.Dialogs.PdfFileName = std::move(Ask);
    }
    void SetRunManager(std::function<int(dialogs::TSensorManager&)> Run) {
        Setup.Dialogs.RunManager = std::move(Run);
    }
    void SetRunOptions(std::function<int(dialogs::TOptionsDialog&)> Run) {
        Setup.Dialogs.RunOptions = std::move(Run);
    }

    QAction *StartAction, *PauseAction, *StopAction, *NoSoundAction, *OptionAction, *ManagerAction,
        *SavePicChart, *LogObjAction, *EventAction, *ExitAction, *PrintChart, *HelpContents1,
        *AboutAction, *SensorOnAction, *AlarmOnAction, *LogOnAction, *SoundOnAction, *TrayOnAction,
        *ShowSensStatusItem, *ShowThermoItem;
    std::array<QAction*, 4> ViewItems{};
    QToolButton* ChartButton = nullptr;
    QMenu* LegendPopup = nullptr;
    int LegendPopupTag = -1;

public slots:
    // Brings the window to the front (a second start asked for it).
    void BringToFront();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // A new desktop theme: the colours that follow it are drawn again.
    void changeEvent(QEvent* Event) override;

private:
    // Message boxes and file dialogs for the questions the setup leaves unanswered.
    void UseStandardDialogs();
    void CreateActions();
    void CreateMenus();
    // "Параметры" (options for all sensors) and the sensor's own menu.
    void CreateSensorMenus(QMenuBar* Bar);
    void CreateToolBar();
    void CreateLayout();
    void ConnectComponents();
    void CreateLangMenu(const std::string& Language);
    // The sensor manager and the I/O ports it and the actuators drive (ManagerLink.cpp).
    dialogs::TSensorManager* CreateManagerForm();
    void LangClick(QAction* Item);
    // Translates a window (and the dialogs it holds) into the current language (MainLanguage.cpp).
    void TranslateWindow(QWidget* Window);
    // What follows the language beyond the windows' texts: the month names of every date and
    // the translation of Qt's own dialogs.
    void ApplyInterfaceLanguage();

    // What the monitor's events mean for the window as a whole; the views follow them
    // themselves.
    void ConnectMonitor();
    void StateChanged();
    // The thermometer window is made when a sensor first asks for it during a cycle.
    void CycleDone(const monitor::TCycleEvent& Cycle);
    void Asked(const QString& Question);
    // Checks the configured port away from the window's thread, shows what was found, then asks
    // Question again.
    void Diagnose(const QString& Question);
    // The window's copy of the sensor list (the views and dialogs read it).
    TSensorView& SensorList();

    void ChartLegendClicked(int Entry, QPoint Pos);
    void LegendPopupPopup();
    void SavePicChartExecute();
    void PrintChartExecute();
    void EventActionExecute();
    void ExitActionExecute();
    void HelpContentsExecute();
    void AboutActionExecute();
    // Links the sound object to the window's parts.
    void ConnectSignals();
    void HideThermo();
    // A text of the window's own section of the language, its placeholders filled from Args.
    QString WindowText(const char* Key, const std::vector<lang::TFormatArg>& Args = {}) const;
    QIcon Icon(int Index) const;

    TMainWindowSetup Setup;
    platform::TEventPump& Pump;
    lang::TTranslator Translator;
    std::unique_ptr<monitor::TMonitor> Watcher;
    TMonitorBridge* Events = nullptr;
    TMonitorSnapshot* Snap = nullptr;
    std::unique_ptr<TViewContext> Context;
    // Readings and alarms over MQTT and the metrics endpoint, as the settings ask.
    std::unique_ptr<remote::TRemoteLink> Remote;
    // The journal as the monitor reports it, shown by the journal window.
    std::unique_ptr<log::TEventLog> Journal;
    dialogs::TLogViewer* LogObjWindow = nullptr;
    // A file of the data folder that could not be written (the file and the reason).
    void ReportSaveFailure(const std::string& Error);
    TThermometerWindow* ThermoWindow = nullptr;
    THelpWindow* HelpWindow = nullptr;
    lang::TLanguageCore Core{Translator};
    lang::TLanguageManager PM{Core};
    lang::TWindowRetranslator PT;
    // Qt's texts in the interface language, installed while there is one.
    std::unique_ptr<QTranslator> QtTexts;

    QToolBar* MainTool = nullptr;
    QSplitter* Splitter1 = nullptr;
    TSensorTableView* SensorGrid = nullptr;
    TSensorChart* ChartView = nullptr;
    TStatusBar* Panels = nullptr;
    QMenu* LangMenu = nullptr;
    QActionGroup* LangGroup = nullptr;
    QMenu* ChartPopup = nullptr;
    QMenu* TrayPopup = nullptr;
    TJournalWindow* EventFormWindow = nullptr;
    dialogs::TSensorManager* Manager = nullptr;
    dialogs::TOptionsDialog* OptionFormWindow = nullptr;
    TTrayIcon* TrayView = nullptr;
    // The paper, orientation and margins of the last page set-up, for the next printout.
    QPageLayout PrintLayout{QPageSize(QPageSize::A4), QPageLayout::Landscape,
                            QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter};

    bool StartWhenReady = false;
    bool IsClosing = false;
    bool Closed = false;
    bool Destroying = false;
    bool PopupFromTable = true;
    bool PlacementRead = false;
};

} // namespace vantrel::app
