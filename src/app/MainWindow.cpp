#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/Images.h"
#include "app/JournalWindow.h"
#include "app/Mnemonics.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/ThermometerWindow.h"
#include "app/TrayIcon.h"
#include "app/WindowPlacement.h"
#include "config/Autostart.h"
#include "config/SettingsStore.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace vantrel::app {

using namespace window;

// ---------------------------------------------------------------------------------------------
// Construction

TMainWindow::TMainWindow(TMainWindowSetup S_, QWidget* Parent)
    : QMainWindow(Parent), Setup(std::move(S_)), Pump(*Setup.Pump) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(AppIcon());
    setMinimumSize(640, 400);
    resize(900, 600);

    Journal = std::make_unique<log::TEventLog>();
    Journal->SetMaxElement(1000);
    Watcher = std::make_unique<monitor::TMonitor>(
        monitor::TMonitorSetup{Setup.DataDir, Setup.MonitorPump, &Translator});
    Events = new TMonitorBridge(*Watcher, this);
    // The views' common knowledge of the monitor is kept before any view subscribes.
    Snap = new TMonitorSnapshot(*Events, this);
    Context = std::make_unique<TViewContext>(
        TViewContext{*Events, *Snap, *Watcher, Settings, Translator, Pump});
    TrayView = new TTrayIcon(*Context, this);
    connect(TrayView, &TTrayIcon::WindowWanted, this, &TMainWindow::BringToFront);
    Remote = std::make_unique<remote::TRemoteLink>(*Watcher, nullptr);
    Settings = config::DefaultSettings(Setup.DataDir);

    UseStandardDialogs();

    CreateActions();
    CreateLayout();
    CreateMenus();
    AssignMnemonics(menuBar());
    CreateToolBar();
    ConnectSignals();
    ConnectMonitor();
}

TMainWindow::~TMainWindow() {
    Destroying = true;
    Events->blockSignals(true);
    IsClosing = true;
    delete Manager;
    Manager = nullptr;
    Watcher->Quit();
    Watcher->Join();
    Remote.reset();
}

QIcon TMainWindow::Icon(int Index) const {
    return MainIcon(Index);
}

void TMainWindow::CreateActions() {
    auto Make = [this](const char* Name, const QString& Caption, const QString& Hint,
                       QKeySequence Key, int Image, int Tag) {
        auto* A = new QAction(Caption, this);
        A->setObjectName(QString::fromLatin1(Name));
        A->setToolTip(Hint);
        A->setStatusTip(Hint);
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            A->setShortcutContext(Qt::ApplicationShortcut);
        }
        if (Image >= 0)
            A->setIcon(Icon(Image));
        A->setData(Tag);
        A->setEnabled(false);
        return A;
    };
    StartAction = Make("StartAction", "Начать наблюдение", "Начать наблюдение", Qt::Key_F2,
                       dialogs::picStart, 0);
    PauseAction = Make("PauseAction", "Пауза в наблюдении", "Пауза в наблюдении", Qt::Key_F3,
                       dialogs::picPause, 0);
    StopAction = Make("StopAction", "Остановить наблюдение", "Остановить наблюдение", Qt::Key_F4,
                      dialogs::picStop, 0);
    NoSoundAction = Make("NoSoundAction", "Выключить звуковой сигнал", "Выключить звуковой сигнал",
                         Qt::Key_F6, dialogs::picSound, 0);
    OptionAction =
        Make("OptionAction", "Настройка", "Настройка", Qt::Key_F7, dialogs::picOptions, 1);
    ManagerAction = Make("ManagerAction", "Менеджер датчиков", "Менеджер датчиков", Qt::Key_F8,
                         dialogs::picManager, 0);
    SavePicChart = Make("SavePicChart", "Сохранить в граф.формате", "Сохранить в граф.формате",
                        QKeySequence(Qt::CTRL | Qt::Key_S), dialogs::picSavePicture, 0);
    LogObjAction = Make("LogObjAction", "Лог-файл", "Лог-файл", Qt::Key_F11, dialogs::picLog, 0);
    EventAction = Make("EventAction", "События", "События ", Qt::Key_F10, dialogs::picJournal, 1);
    ExitAction = Make("ExitAction", "Выход", "Выход из программы",
                      QKeySequence(Qt::ALT | Qt::Key_F4), dialogs::picExit, 1);
    PrintChart = Make("PrintChart", "Печать", "Печать", QKeySequence(Qt::CTRL | Qt::Key_P),
                      dialogs::picPrint, 0);
    HelpContents1 =
        Make("HelpContents1", "Содержание", "Содержание", Qt::Key_F1, dialogs::picHelp, 1);
    SensorOnAction = Make("SensorOnAction", "Датчик", "", {}, -1, 0);
    AlarmOnAction = Make("AlarmOnAction", "Тревога", "", {}, -1, 0);
    LogOnAction = Make("LogOnAction", "Лог-файл", "", {}, -1, 0);
    SoundOnAction = Make("SoundOnAction", "Звук", "", {}, -1, 0);
    TrayOnAction = Make("TrayOnAction", "Показывать в трее", "", {}, -1, 0);
    for (QAction* A : {SensorOnAction, AlarmOnAction, LogOnAction, SoundOnAction, TrayOnAction})
        A->setCheckable(true);
    // Not in the command list: always available.
    AboutAction = new QAction(Icon(dialogs::picAbout), QStringLiteral("О программе"), this);
    AboutAction->setObjectName(QStringLiteral("AboutAction"));
    AboutAction->setToolTip(QStringLiteral("О программе"));
    ShowSensStatusItem = new QAction(QStringLiteral("Строка состояния"), this);
    ShowSensStatusItem->setObjectName(QStringLiteral("ShowSensStatusItem"));
    ShowSensStatusItem->setCheckable(true);
    ShowThermoItem = new QAction(QStringLiteral("Термометр"), this);
    ShowThermoItem->setObjectName(QStringLiteral("ShowThermoItem"));
    ShowThermoItem->setCheckable(true);

    for (QAction* A : {StartAction, PauseAction, StopAction, NoSoundAction, OptionAction,
                       ManagerAction, SavePicChart, LogObjAction, EventAction, ExitAction,
                       PrintChart, HelpContents1, AboutAction})
        addAction(A); // short-cuts work with the tool bar and menus hidden

    connect(StartAction, &QAction::triggered, this, [this] { StartActionExecute(); });
    connect(PauseAction, &QAction::triggered, this, [this] { PauseActionExecute(); });
    connect(StopAction, &QAction::triggered, this, [this] { StopActionExecute(); });
    connect(NoSoundAction, &QAction::triggered, this, [this] { NoSoundActionExecute(); });
    connect(ManagerAction, &QAction::triggered, this, [this] { ManagerActionExecute(); });
    connect(OptionAction, &QAction::triggered, this, [this] { OptionActionExecute(); });
    connect(SavePicChart, &QAction::triggered, this, [this] { SavePicChartExecute(); });
    connect(PrintChart, &QAction::triggered, this, [this] { PrintChartExecute(); });
    connect(EventAction, &QAction::triggered, this, [this] { EventActionExecute(); });
    connect(LogObjAction, &QAction::triggered, this, [this] { LogObjActionExecute(); });
    connect(ExitAction, &QAction::triggered, this, [this] { ExitActionExecute(); });
    connect(HelpContents1, &QAction::triggered, this, [this] { HelpContentsExecute(); });
    connect(AboutAction, &QAction::triggered, this, [this] { AboutActionExecute(); });
    connect(SensorOnAction, &QAction::triggered, this, [this] { SensorOn(LegendPopupTag); });
    connect(AlarmOnAction, &QAction::triggered, this, [this] { AlarmOn(LegendPopupTag); });
    connect(LogOnAction, &QAction::triggered, this, [this] { LogOn(LegendPopupTag); });
    connect(SoundOnAction, &QAction::triggered, this, [this] { SoundOn(LegendPopupTag); });
    connect(TrayOnAction, &QAction::triggered, this, [this] { TrayOn(LegendPopupTag); });
    connect(ShowSensStatusItem, &QAction::triggered, this,
            [this] { ShowSensStatus(LegendPopupTag); });
    connect(ShowThermoItem, &QAction::triggered, this, [this] { ShowThermo(LegendPopupTag); });
}

void TMainWindow::CreateMenus() {
    QMenuBar* Bar = menuBar();
    QMenu* File = Bar->addMenu(QStringLiteral("Файл"));
    QMenu* ChartMenu = File->addMenu(Icon(dialogs::picChart), QStringLiteral("График"));
    File->setObjectName(QStringLiteral("FileMenu"));
    ChartMenu->setObjectName(QStringLiteral("ChartMenu"));
    ChartMenu->addAction(SavePicChart);
    ChartMenu->addAction(PrintChart);
    File->addAction(EventAction);
    File->addAction(LogObjAction);
    File->addSeparator();
    File->addAction(ExitAction);

    QMenu* Control = Bar->addMenu(QStringLiteral("Управление"));
    Control->setObjectName(QStringLiteral("ControlMenu"));
    Control->addAction(StartAction);
    Control->addAction(PauseAction);
    Control->addAction(StopAction);
    Control->addSeparator();
    Control->addAction(NoSoundAction);
    Control->addSeparator();
    Control->addAction(OptionAction);
    Control->addAction(ManagerAction);

    CreateSensorMenus(Bar);

    QMenu* ViewMenu = Bar->addMenu(QStringLiteral("Вид"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    const char* ViewTitles[4] = {"Таблица", "Строка состояния", "График", "Панель инструментов"};
    for (int I = 0; I < 4; ++I) {
        ViewItems[static_cast<size_t>(I)] = ViewMenu->addAction(QString::fromUtf8(ViewTitles[I]));
        ViewItems[static_cast<size_t>(I)]->setObjectName(QStringLiteral("ViewItem%1").arg(I));
        ViewItems[static_cast<size_t>(I)]->setCheckable(true);
        ViewItems[static_cast<size_t>(I)]->setChecked(true);
        connect(ViewItems[static_cast<size_t>(I)], &QAction::triggered, this,
                [this] { ApplyView(); });
    }

    LangMenu = Bar->addMenu(QStringLiteral("Язык"));
    LangMenu->setObjectName(QStringLiteral("LangMenu"));
    LangGroup = new QActionGroup(this);
    LangGroup->setExclusive(true);
    connect(LangGroup, &QActionGroup::triggered, this, [this](QAction* A) { LangClick(A); });

    QMenu* Help = Bar->addMenu(QStringLiteral("Справка"));
    Help->setObjectName(QStringLiteral("HelpMenu"));
    Help->addAction(HelpContents1);
    Help->addSeparator();
    Help->addAction(AboutAction);

    ChartPopup = new QMenu(this);
    ChartPopup->addAction(SavePicChart);
    ChartPopup->addAction(PrintChart);

    // The tray's menu; the chart uses it as its context menu.
    TrayPopup = new QMenu(this);
    TrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    TrayPopup->addSection(QStringLiteral("Vantrel"));
    TrayPopup->addAction(StartAction);
    TrayPopup->addAction(PauseAction);
    TrayPopup->addAction(StopAction);
    TrayPopup->addSeparator();
    QMenu* TrayChart = TrayPopup->addMenu(Icon(dialogs::picChart), QStringLiteral("График"));
    TrayChart->setObjectName(QStringLiteral("TrayChartMenu"));
    TrayChart->addAction(SavePicChart);
    TrayChart->addAction(PrintChart);
    TrayPopup->addSeparator();
    TrayPopup->addAction(NoSoundAction);
    TrayPopup->addSeparator();
    TrayPopup->addAction(OptionAction);
    TrayPopup->addAction(ManagerAction);
    TrayPopup->addSeparator();
    TrayPopup->addAction(ExitAction);
}

void TMainWindow::CreateToolBar() {
    MainTool = addToolBar(QStringLiteral("MainTool"));
    MainTool->setObjectName(QStringLiteral("MainTool"));
    MainTool->setMovable(false);
    MainTool->setFloatable(false);
    MainTool->setIconSize(QSize(28, 28));
    MainTool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    MainTool->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    MainTool->addAction(StartAction);
    MainTool->addAction(PauseAction);
    MainTool->addAction(StopAction);
    MainTool->addSeparator();
    MainTool->addAction(NoSoundAction);
    MainTool->addSeparator();
    MainTool->addAction(OptionAction);
    MainTool->addAction(ManagerAction);
    MainTool->addSeparator();
    MainTool->addAction(LogObjAction);
    MainTool->addAction(EventAction);
    ChartButton = new QToolButton(MainTool);
    ChartButton->setObjectName(QStringLiteral("ChartButton"));
    ChartButton->setIcon(Icon(dialogs::picChart));
    ChartButton->setToolTip(QStringLiteral("График"));
    ChartButton->setMenu(ChartPopup);
    ChartButton->setPopupMode(QToolButton::InstantPopup);
    ChartButton->setEnabled(false);
    MainTool->addWidget(ChartButton);
    MainTool->addSeparator();
    MainTool->addAction(AboutAction);
    MainTool->addAction(HelpContents1);
    MainTool->addSeparator();
    MainTool->addAction(ExitAction);
}

void TMainWindow::CreateLayout() {
    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Splitter1 = new QSplitter(Qt::Vertical, Central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setOpaqueResize(false);
    Splitter1->setChildrenCollapsible(false);

    SensorGrid = new TSensorTableView(Splitter1);
    SensorGrid->Follow(*Context);
    SensorGrid->SetColumnWidths(config::DefaultColumnWidths);
    SensorGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SensorGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (SensorList().Count() == 0)
            return;
        PopupFromTable = true;
        LegendPopup->exec(SensorGrid->viewport()->mapToGlobal(Pos));
    });

    ChartView = new TSensorChart(Splitter1);
    ChartView->Follow(*Context);
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (ChartView->LegendEntryAt(Pos) < 0)
            TrayPopup->exec(ChartView->mapToGlobal(Pos));
    });
    connect(ChartView, &TSensorChart::LegendClicked, this,
            [this](int Entry, QPoint Pos) { ChartLegendClicked(Entry, Pos); });
    connect(ChartView, &TSensorChart::SeriesChanged, this, [this] { Table().RepaintColumn(7); });
    // The alarm limits of the table's current sensor on the chart.
    connect(SensorGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) {
                ChartView->ShowLimitsOf(Current.isValid() ? Current.row() : -1);
                ChartView->replot(QCustomPlot::rpQueuedReplot);
            });
    Splitter1->addWidget(SensorGrid);
    Splitter1->addWidget(ChartView);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this](int Pos, int) { Settings.SplitterTop = Pos; });
    Layout->addWidget(Splitter1, 1);
    setCentralWidget(Central);

    Panels = new TStatusBar(this);
    Panels->Follow(*Context);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(Panels, 1);
    statusBar()->setContentsMargins(0, 0, 0, 0);
    Panels->ShowStatusTipsOf(this);
    Panels->SetHint(4, QStringLiteral("Системное время"));
}

void TMainWindow::ReportSaveFailure(const std::string& Error) {
    std::fprintf(stderr, "vantrel: %s\n", Error.c_str());
}

std::string TMainWindow::DataPath(const std::string& Name) const {
    std::string P = Setup.DataDir;
    if (!P.empty() && P.back() != '/')
        P += '/';
    return P + Name;
}

QString TMainWindow::Mes(lang::TMes Id) const {
    return Q(Translator.Message(Id));
}

QString TMainWindow::WindowText(const char* Key, const std::vector<lang::TFormatArg>& Args) const {
    const std::string Text =
        Translator.Translate("TMainForm", Key, lang::BuiltinText("TMainForm", Key));
    return Q(Args.empty() ? Text : lang::FormatMessage(Text, Args));
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TMainWindow::FormCreate() {
    // The journal as it was when the program last ended; the monitor's entries follow.
    std::string Error;
    struct stat St {};
    if (!Journal->LoadFromFile(DataPath("event.dat"), &Error) &&
        stat(DataPath("event.dat").c_str(), &St) == 0) // a missing journal is a new one
        std::fprintf(stderr, "vantrel: %s: %s\n", DataPath("event.dat").c_str(), Error.c_str());
    ReadSettings();
    CreateLangMenu(Settings.Lang);
    Panels->SetLed(dialogs::picLedIdle);
    SoundObject.Loop = Settings.Loop;
    // Without a tray there is nothing to bring a hidden window back from: show it anyway.
    if (!TrayView->Install(TrayPopup) || !Settings.StartupMin)
        show();
    ApplyColors();
    ApplyView();
    Panels->SetSimpleText(Mes(lang::TMes::BusStarting));
    Panels->SetSimple(true);
    Watcher->StartThread();
}

void TMainWindow::FormStart() {
    LogObjForm();
    if (!Manager)
        Manager = CreateManagerForm();
    // The session opens on the monitor's thread: the start follows when it is open.
    StartWhenReady = Settings.StartupStart;
    if (StartWhenReady && State() == TMonitorState::Stopped && SensorList().Count() > 0) {
        StartWhenReady = false;
        StartActionExecute();
    }
}

void TMainWindow::ReadSettings() {
    Settings = config::TSettingsStore(Setup.DataDir).Read();
    for (int I = 0; I < config::ViewItems; ++I)
        ViewItems[static_cast<size_t>(I)]->setChecked(Settings.View[static_cast<size_t>(I)]);
    Tray().Object.SensorIndex = Settings.TrayIndex;
    SensorGrid->SetColumnWidths(Settings.ColumnWidths);
}

void TMainWindow::ChangeSettings(const std::function<void(config::TSettings&)>& Change) {
    Change(Settings);
    Watcher->ChangeSettings(Change);
}

// The window hands what only it knows (view, tray choice, column widths, splitter, language,
// autostart) to the monitor, which writes the file; the autostart entry is the window's own.
void TMainWindow::WriteSettings() {
    for (int I = 0; I < config::ViewItems; ++I)
        Settings.View[static_cast<size_t>(I)] = ViewItems[static_cast<size_t>(I)]->isChecked();
    Settings.TrayIndex = Tray().Object.SensorIndex;
    Settings.ColumnWidths = SensorGrid->ColumnWidths();
    ChangeSettings([Own = Settings](config::TSettings& S) {
        S.View = Own.View;
        S.TrayIndex = Own.TrayIndex;
        S.ColumnWidths = Own.ColumnWidths;
        S.SplitterTop = Own.SplitterTop;
        S.Lang = Own.Lang;
        S.StartupWin = Own.StartupWin;
    });
    SetAutostart(Settings.StartupWin);
}

void TMainWindow::SetAutostart(bool On) {
    config::TAutostartTarget Target;
    Target.ProgramPath = Setup.ProgramPath;
    if (Target.ProgramPath.empty())
        Target.ProgramPath = S(QCoreApplication::applicationFilePath());
    Target.DataDir = Setup.DataDir;
    Target.InstalledEntry = config::InstalledEntryPath(
        std::filesystem::path(Target.ProgramPath).parent_path().string());
    if (Setup.AutostartEntry.empty())
        config::SetAutostart(On, Target);
    else
        config::SetAutostart(On, Target, Setup.AutostartEntry);
}

void TMainWindow::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (PlacementRead)
        return;
    PlacementRead = true;
    // Without a saved placement the window opens in the middle of the screen; a saved one is
    // fitted to the screen, whose size or scale may have changed since.
    const QRect Available = screen() ? screen()->availableGeometry() : QRect();
    // The window manager's frame as it is now; before the frame is known, room for a title bar.
    const QRect Outer = frameGeometry(), Inner = geometry();
    QMargins Frame(Inner.left() - Outer.left(), Inner.top() - Outer.top(),
                   Outer.right() - Inner.right(), Outer.bottom() - Inner.bottom());
    if (Frame.top() <= 0)
        Frame.setTop(2 * fontMetrics().height());
    const QRect G = CentredOnScreen(size(), Available, Frame);
    const config::TPlacement Current{G.left(), G.top(), G.left() + G.width(), G.top() + G.height(),
                                     0};
    const config::TPlacement P = config::PlacementOr(Settings.Placement, Current);
    const QRect Saved(P.Left, P.Top, std::max(P.Right - P.Left, minimumWidth()),
                      std::max(P.Bottom - P.Top, minimumHeight()));
    setGeometry(FitOnScreen(Saved, Available, Frame));
    if (P.WindowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (P.WindowState == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainWindow::FormCloseQuery() {
    const QRect G = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    const config::TPlacement P{G.left(), G.top(), G.left() + G.width(), G.top() + G.height(),
                               WindowState};
    ChangeSettings([P](config::TSettings& S) { S.Placement = P; });
}

// The monitor ends: it releases the actuators, closes the log and saves the lists, the journal
// and the settings.
void TMainWindow::FormClose() {
    SoundObject.Stop();
    WriteSettings();
    Watcher->Quit();
    Watcher->Join();
    Snap->State = TMonitorState::Stopped;
}

void TMainWindow::closeEvent(QCloseEvent* Event) {
    if (!Closed) {
        IsClosing = true;
        FormCloseQuery();
        FormClose();
        Closed = true;
        if (EventFormWindow)
            EventFormWindow->hide();
    }
    Event->accept();
}

void TMainWindow::ExitActionExecute() {
    if (EventFormWindow)
        EventFormWindow->hide();
    HideThermo();
    close();
}

void TMainWindow::BringToFront() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Monitoring

TMonitorState TMainWindow::State() const {
    return Snap->State;
}

int TMainWindow::CyclesShown() const {
    return Snap->Cycles;
}

const TSensorView& TMainWindow::Sensors() const {
    return Snap->Sensors;
}

TSensorView& TMainWindow::SensorList() {
    return Snap->Sensors;
}

TSensorTableModel& TMainWindow::Table() {
    return *SensorGrid->Cells();
}

void TMainWindow::UpdateActions() {
    const TMonitorState Current = Snap->State;
    const bool Online = Current != TMonitorState::Offline;
    for (QAction* A :
         {StartAction, PauseAction, StopAction, OptionAction, ManagerAction, SavePicChart,
          LogObjAction, EventAction, ExitAction, PrintChart, HelpContents1, SensorOnAction,
          AlarmOnAction, LogOnAction, SoundOnAction, TrayOnAction})
        A->setEnabled(A->data().toInt() == 1 || Online);
    if (Online) {
        const bool Charting = Current == TMonitorState::Running || Current == TMonitorState::Paused;
        SavePicChart->setEnabled(Charting);
        PrintChart->setEnabled(Charting);
        ChartButton->setEnabled(Charting);
        StartAction->setEnabled(Current != TMonitorState::Running && SensorList().Count() > 0);
        StopAction->setEnabled(Current != TMonitorState::Stopped);
        PauseAction->setEnabled(Current != TMonitorState::Stopped);
        LogObjAction->setEnabled(Current != TMonitorState::Running);
        ManagerAction->setEnabled(Current == TMonitorState::Stopped);
    } else {
        ChartButton->setEnabled(false);
    }
    if (Current != TMonitorState::Running && Current != TMonitorState::Paused)
        NoSoundAction->setEnabled(false);
}

// The commands are requests; what they do shows when the monitor reports the new state.
void TMainWindow::StartActionExecute() {
    if (State() != TMonitorState::Running)
        Watcher->Start();
}

void TMainWindow::PauseActionExecute() {
    if (Snap->Monitoring())
        Watcher->Pause();
}

void TMainWindow::StopActionExecute() {
    if (Snap->Monitoring())
        Watcher->Stop();
}

void TMainWindow::NoSoundActionExecute() {
    Watcher->Mute();
    NoSoundAction->setEnabled(false);
}

} // namespace vantrel::app
