#pragma once
// The main window: the sensor table, the chart and the status bar; the commands, menus and tool
// bar; start-up and shutdown with the settings; the monitoring state and its cycle.

#include "lang/Format.h"
#include "monitor/Actuators.h"
#include "app/Balloon.h"
#include "app/AlarmOutputs.h"
#include "config/Settings.h"
#include "devices/AdapterFactory.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "devices/BusSession.h"
#include "devices/PortList.h"
#include "devices/DeviceListService.h"
#include "devices/BusApi.h"
#include "lang/LangFile.h"
#include "lang/LanguageSelection.h"
#include "log/DataLog.h"
#include "log/EventLog.h"
#include "log/JournalAutoSave.h"
#include "platform/EventPump.h"
#include "platform/PortIo.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QPrinter;
class QUrl;
class QSystemTrayIcon;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vantrel::dialogs {
class TLogViewer;
class TSensorManager;
class TOptionsDialog;
}
namespace vantrel::platform {
class PortIo;
}

namespace vantrel::app {

class TJournalWindow;
class TSensorChart;
class TSensorTableModel;
class TSensorTableView;
class TStatusBar;
class TThermometerWindow;

enum TMonitorState : uint8_t { msRunning = 1, msStopped = 2, msOffline = 3, msPaused = 4 };

inline constexpr int MaxSensors = 256;

// The questions the window asks; the program shows message boxes and file dialogs, tests answer.
struct TMainWindowDialogs {
    // Error dialog of a session failure; true for OK (retry).
    std::function<bool(const QString& Text)> AskRetry;
    // Warning that the network has no sensors.
    std::function<void(const QString& Text)> Warn;
    // File name for the chart picture; empty for cancel.
    std::function<QString()> PictureFileName;
    // Page set-up before printing; false for cancel.
    std::function<bool(QPrinter& Printer)> PageSetup;
    // Runs the options dialog and returns its result (QDialog::Accepted for OK).
    std::function<int(dialogs::TOptionsDialog& Dialog)> RunOptions;
    // Runs the sensor manager (the test's stand-in for the user).
    std::function<int(dialogs::TSensorManager& Dialog)> RunManager;
    // Shows a page of the user's guide (a file URL with its section); the desktop's browser by
    // default.
    std::function<void(const QUrl& Page)> OpenHelp;
};

struct TMainWindowSetup {
    std::string DataDir;        // the program's folder for every file
    std::string ProgramPath;    // what the autostart entry runs
    std::string AutostartEntry; // empty: the user's XDG autostart folder
    platform::EventPump* Pump = nullptr;
    TMainWindowDialogs Dialogs; // unset members use the standard dialogs
};

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(TMainWindowSetup Setup, QWidget* Parent = nullptr);
    ~TMainWindow() override;

    // ---- start-up, shutdown, settings ----
    void FormCreate();
    // Opens the session and, after the other windows exist, starts monitoring if so set.
    void FormStart();
    void ReadSettings();
    void WriteSettings();
    void SetAutostart(bool On);
    void FormCloseQuery();
    void FormClose();
    // Applies settings changed in the options dialog (the dialog's OK path); PortChanged when the
    // adapter type or port number changed.
    void ApplyOptions(bool PortChanged);
    // The fields the options dialog edits.
    config::TSettings Settings;
    // "Настройка": the options dialog, applied when closed with OK.
    void OptionActionExecute();
    dialogs::TOptionsDialog& OptionForm();
    // Opens the user's guide at the section of a help context (0: its contents) in the
    // interface language.
    void ShowHelp(int Context);

    // ---- monitoring ----
    TMonitorState State = msOffline;
    std::array<double, MaxSensors> LastTemp{};
    std::array<double, MaxSensors> ShownTemp{};
    std::array<uint8_t, MaxSensors> LastAlarm{};
    double ChartDate = 0;
    void StartActionExecute();
    void PauseActionExecute();
    void StopActionExecute();
    void NoSoundActionExecute();
    void ManagerActionExecute();
    void UpdateActions();
    void ClearReadings();
    void Delay(uint32_t Milliseconds);
    void DoLed(int Index);
    void DoAlarm(devices::TSensorInfo* Sensor, int AlarmState);
    void DoSwitch(devices::TSensorInfo* Sensor, int AlarmState);
    void DoPort(int32_t Code, bool On);
    bool CycleRunning() const { return CycleActive; }
    int CycleLoopsStarted() const { return CycleLoops; }

    // ---- table, chart, status ----
    void CreateObjLst();
    void UpdateRow(int Index);
    void TempLstChange(devices::TComponent* Sender, devices::TSensorInfo* Item);
    void UpdateStatusInfo();
    void ApplyColors();
    void ApplyView();
    void SetChartTitle();
    void PrepareChart();
    void ResetChart();
    void CreateSeries(devices::TSensorInfo* Sensor);
    void AddChartPoint(devices::TSensorInfo* Sensor, int AlarmState, double Value);
    // The alarm limits of the table's current sensor on the chart.
    void ShowSelectedLimits();
    // Saves the chart as BMP, PNG or SVG by the file name's extension.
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
    devices::TSensorList& TempLst() { return *TempList; }
    devices::TSwitchList& SwLst() { return *SwitchList; }
    devices::TPortList& PortLst() { return *PortList; }
    devices::TBusSession& Session() { return *DSSession; }
    devices::AdapterFactory& Adapters() { return *Factory; }
    log::TEventLog& EventLog() { return *Journal; }
    log::TDataLog& DSLog1() { return *DataLog; }
    TSensorChart& Chart() { return *Chart1; }
    TSensorTableModel& Table() { return *TableModel; }
    TSensorTableView& TableView() { return *ObjLst1; }
    TStatusBar& StatusPanels() { return *StBar; }
    TJournalWindow& EventForm();
    TThermometerWindow& ThermoForm();
    bool ThermoVisible() const;
    // The I/O port access: actuator bits and the speaker.
    platform::PortIo& Port() { return *IoPort; }
    // Middle click on the tray icon: a balloon with the readings of the tray's kind.
    void TrIconClick(Qt::MouseButton Button, QPoint Pos);
    TBalloonControl BHint;
    dialogs::TSensorManager& ManagerForm() { return *Manager; }
    TSoundObject SoundObject;
    TTrayObject TrayObject;
    // The log viewer, created on first use; it owns the data log and opens it for writing.
    dialogs::TLogViewer& LogObjForm();
    void LogObjActionExecute();
    // The data log the sensor list writes through (tests may put their own in its place).
    void SetSensorLog(devices::TSensorLog* Log);
    std::string DataPath(const std::string& Name) const;
    QString Mes(int Number) const;
    bool Closing() const { return IsClosing; }
    void SetPageSetup(std::function<bool(QPrinter&)> Ask) {
        Setup.Dialogs.PageSetup = std::move(Ask);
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

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateLayout();
    void ConnectComponents();
    void CreateLangMenu(const std::string& Language);
    // The sensor manager and the I/O ports it and the actuators drive (ManagerLink.cpp).
    dialogs::TSensorManager* CreateManagerForm();
    void LangClick(QAction* Item);
    // Translates a window (and the dialogs it holds) into the current language (MainLanguage.cpp).
    void TranslateWindow(QWidget* Window);

    // Session and sensor list events.
    void SessionBeforeInit();
    void SessionInit();
    void SessionError(devices::TSensorInfo* Item, int32_t Err, const std::string& ErrStr);
    void SessionDeInit();
    void TempLstBeginConvert();
    void TempLstEndConvert();
    void TempLstBeginRead();
    void TempLstTemperature(devices::TSensorInfo* Item, double Temperature);
    void TempLstProgress(int Percent);
    void TempLstEndRead();
    void Evaluate();
    void RunCycle();

    void DrawCell(QPainter& P, int Col, int Row, const QRect& Rect);
    void DrawCell0(QPainter& P, int Index, const QRect& Rect);
    void DrawCell6(QPainter& P, int Index, const QRect& Rect);
    void DrawCell7(QPainter& P, int Index, const QRect& Rect);
    void Chart1ClickSeries(int Series, int PointIndex, QPoint Pos);
    void Chart1ClickLegend(int Entry, QPoint Pos);
    void LegendPopupPopup();
    void SavePicChartExecute();
    void PrintChartExecute();
    void EventActionExecute();
    void ExitActionExecute();
    void HelpContentsExecute();
    void AboutActionExecute();
    void ObjLst1ScrollHint();
    void Journal_(int Mes, const std::string& Extra = {});
    void ApplyTempFormat();
    void SetTrayHintStopped();
    // Shows the tray holder's state in the desktop's tray, when there is one.
    void SyncTray();
    // Links the sound and tray objects and the actuators to the window's parts.
    void ConnectSignals();
    // Opens the I/O port access on the target the settings name.
    void OpenPort();
    void HideThermo();
    QString NowText(const char* Pattern) const;
    QString Fmt(int Mes, const std::vector<lang::TFormatArg>& Args) const;
    QIcon Icon(int Index) const;

    TMainWindowSetup Setup;
    platform::EventPump& Pump;
    std::unique_ptr<devices::AdapterFactory> Factory;
    std::unique_ptr<devices::TBusApi> Api;
    std::unique_ptr<devices::TBusSession> DSSession;
    std::unique_ptr<devices::TSensorList> TempList;
    std::unique_ptr<devices::TSwitchList> SwitchList;
    std::unique_ptr<devices::TPortList> PortList;
    std::unique_ptr<devices::TDeviceListService> DeviceLists;
    std::unique_ptr<log::TEventLog> Journal;
    // Saves the journal soon after each change, so that a crash loses nothing of it.
    std::unique_ptr<log::TJournalAutoSave> JournalSaver;
    void ScheduleJournalSave();
    // A file of the data folder that could not be written (the file and the reason).
    void ReportSaveFailure(const std::string& Error);
    log::TDataLog* DataLog = nullptr; // the log viewer's
    dialogs::TLogViewer* LogObjWindow = nullptr;
    std::unique_ptr<platform::PortIo> IoPort;
    std::unique_ptr<monitor::TActuators> Actuators;
    TThermometerWindow* ThermoWindow = nullptr;
    int TrayIconShown = -2;
    lang::TTranslator Translator;
    lang::TLanguageCore Core{Translator};
    lang::TLanguageManager PM{Core};
    lang::TWindowRetranslator PT;

    QToolBar* MainTool = nullptr;
    QSplitter* Splitter1 = nullptr;
    TSensorTableView* ObjLst1 = nullptr;
    TSensorTableModel* TableModel = nullptr;
    TSensorChart* Chart1 = nullptr;
    TStatusBar* StBar = nullptr;
    QMenu* LangMenu = nullptr;
    QActionGroup* LangGroup = nullptr;
    QMenu* ChartPopup = nullptr;
    QMenu* TrayPopup = nullptr;
    TJournalWindow* EventFormWindow = nullptr;
    dialogs::TSensorManager* Manager = nullptr;
    dialogs::TOptionsDialog* OptionFormWindow = nullptr;
    QSystemTrayIcon* Tray = nullptr;

    bool CycleActive = false;
    bool FreshStart = false;
    bool ContinueCycle = false;
    int CycleLoops = 0;
    bool IsClosing = false;
    bool Closed = false;
    bool Destroying = false;
    bool PopupFromTable = true;
    bool PlacementRead = false;
};

} // namespace vantrel::app
