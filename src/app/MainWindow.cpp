#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/ChartMath.h"
#include "app/HelpPages.h"
#include "app/Images.h"
#include "app/ErrorTexts.h"
#include "app/HelpWindow.h"
#include "app/JournalWindow.h"
#include "app/MonitorBridge.h"
#include "app/Mnemonics.h"
#include "app/ThemeColours.h"
#include "app/WindowPlacement.h"
#include "app/PortDiagnosis.h"
#include "app/SensorChart.h"
#include "app/StatePresentation.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/ThermometerWindow.h"
#include "config/Autostart.h"
#include "dialogs/ColorList.h"
#include "dialogs/LogViewer.h"
#include "dialogs/PageSetupDialog.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"
#include "log/DateFormat.h"
#include "log/LogViewerLogic.h"
#include "platform/DateTime.h"
#include "config/SettingsStore.h"
#include "platform/Text.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QSvgGenerator>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::app {

using devices::atError;
using devices::atHigh;
using devices::atLow;
using devices::atNormal;
using devices::atOff;
using devices::TSensorInfo;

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
        monitor::TMonitorSetup{Setup.DataDir, nullptr, &Translator});
    Events = new TMonitorBridge(*Watcher, this);
    Remote = std::make_unique<remote::TRemoteLink>(*Watcher, nullptr);
    Settings = config::DefaultSettings(Setup.DataDir);
    ShownTemp.fill(-10000);

    if (!Setup.Dialogs.AskRetry)
        Setup.Dialogs.AskRetry = [this](const QString& Text) {
            QMessageBox Box(QMessageBox::Critical, windowTitle(), Text,
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            QPushButton* Diagnose = Box.addButton(
                Q(Translator.Translate("TMainForm", "DiagnoseBtn",
                                       lang::BuiltinText("TMainForm", "DiagnoseBtn"))),
                QMessageBox::ActionRole);
            Box.exec();
            return Box.clickedButton() == Diagnose                      ? TRetryAnswer::Diagnose
                   : Box.clickedButton() == Box.button(QMessageBox::Ok) ? TRetryAnswer::Retry
                                                                        : TRetryAnswer::Cancel;
        };
    if (!Setup.Dialogs.ShowDiagnosis)
        Setup.Dialogs.ShowDiagnosis = [this](const QString& Text) {
            QMessageBox::information(this, windowTitle(), Text);
        };
    if (!Setup.Dialogs.Warn)
        Setup.Dialogs.Warn = [this](const QString& Text) {
            QMessageBox::warning(this, windowTitle(), Text);
        };
    if (!Setup.Dialogs.PictureFileName)
        Setup.Dialogs.PictureFileName = [this] {
            struct TPictureType {
                const char* Filter;
                const char* Ext;
            };
            static const TPictureType Types[] = {{"PNG (*.png)", "png"},
                                                 {"SVG (*.svg)", "svg"},
                                                 {"PDF (*.pdf)", "pdf"},
                                                 {"Bitmaps (*.bmp)", "bmp"}};
            QStringList Filters;
            for (const TPictureType& T : Types)
                Filters << QLatin1String(T.Filter);
            QString Selected;
            const QString Name = QFileDialog::getSaveFileName(
                this, SavePicChart->text(), Q(Setup.DataDir), Filters.join(";;"), &Selected);
            if (Name.isEmpty() || !QFileInfo(Name).suffix().isEmpty())
                return Name; // a typed extension is the format asked for
            for (const TPictureType& T : Types)
                if (Selected == QLatin1String(T.Filter))
                    return Name + "." + T.Ext;
            return Name + ".png";
        };
    if (!Setup.Dialogs.OpenHelp)
        Setup.Dialogs.OpenHelp = [](const QUrl& Page) { return QDesktopServices::openUrl(Page); };
    if (!Setup.Dialogs.PdfFileName)
        Setup.Dialogs.PdfFileName = [this] {
            return QFileDialog::getSaveFileName(this, WindowText("PdfTitle"), Q(Setup.DataDir),
                                                QStringLiteral("PDF (*.pdf)"));
        };
    if (!Setup.Dialogs.PageSetup)
        Setup.Dialogs.PageSetup = [](dialogs::TPageSetupDialog& Dialog, QPrinter&) {
            return Dialog.exec() == QDialog::Accepted;
        };

    CreateActions();
    CreateLayout();
    CreateMenus();
    AssignMnemonics(menuBar());
    CreateToolBar();
    ConnectComponents();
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
    StartAction = Make("StartAction", "Начать наблюдение", "Начать наблюдение", Qt::Key_F2, dialogs::picStart, 0);
    PauseAction = Make("PauseAction", "Пауза в наблюдении", "Пауза в наблюдении", Qt::Key_F3, dialogs::picPause, 0);
    StopAction =
        Make("StopAction", "Остановить наблюдение", "Остановить наблюдение", Qt::Key_F4, dialogs::picStop, 0);
    NoSoundAction = Make("NoSoundAction", "Выключить звуковой сигнал", "Выключить звуковой сигнал",
                         Qt::Key_F6, dialogs::picSound, 0);
    OptionAction = Make("OptionAction", "Настройка", "Настройка", Qt::Key_F7, dialogs::picOptions, 1);
    ManagerAction =
        Make("ManagerAction", "Менеджер датчиков", "Менеджер датчиков", Qt::Key_F8, dialogs::picManager, 0);
    SavePicChart = Make("SavePicChart", "Сохранить в граф.формате", "Сохранить в граф.формате",
                        QKeySequence(Qt::CTRL | Qt::Key_S), dialogs::picSavePicture, 0);
    LogObjAction = Make("LogObjAction", "Лог-файл", "Лог-файл", Qt::Key_F11, dialogs::picLog, 0);
    EventAction = Make("EventAction", "События", "События ", Qt::Key_F10, dialogs::picJournal, 1);
    ExitAction = Make("ExitAction", "Выход", "Выход из программы",
                      QKeySequence(Qt::ALT | Qt::Key_F4), dialogs::picExit, 1);
    PrintChart = Make("PrintChart", "Печать", "Печать", QKeySequence(Qt::CTRL | Qt::Key_P), dialogs::picPrint, 0);
    HelpContents1 = Make("HelpContents1", "Содержание", "Содержание", Qt::Key_F1, dialogs::picHelp, 1);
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

    QMenu* Params = Bar->addMenu(QStringLiteral("Параметры"));
    Params->setObjectName(QStringLiteral("ParamsMenu"));
    const char* Titles[4] = {"Датчики", "Тревога", "Лог-файл", "Звук"};
    for (int F = 0; F < 4; ++F) {
        QMenu* Sub = Params->addMenu(QString::fromUtf8(Titles[F]));
        const QString On =
            (F == 1 || F == 2) ? QStringLiteral("Вкл.все") : QStringLiteral("Вкл. все");
        const QString Items[3] = {On, QStringLiteral("Выкл.все"), QStringLiteral("Инвертировать")};
        const char* Names[3] = {"On", "Off", "Invert"};
        for (int P = 0; P < 3; ++P) {
            QAction* A = Sub->addAction(Items[P]);
            A->setObjectName(QStringLiteral("ParamMenu%1%2").arg(F).arg(QLatin1String(Names[P])));
            connect(A, &QAction::triggered, this, [this, F, P] { OptionsForAll(F, P); });
        }
        Sub->menuAction()->setObjectName(QStringLiteral("ParamMenu%1").arg(F));
    }

    QMenu* View = Bar->addMenu(QStringLiteral("Вид"));
    View->setObjectName(QStringLiteral("ViewMenu"));
    const char* ViewTitles[4] = {"Таблица", "Строка состояния", "График", "Панель инструментов"};
    for (int I = 0; I < 4; ++I) {
        ViewItems[static_cast<size_t>(I)] = View->addAction(QString::fromUtf8(ViewTitles[I]));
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

    LegendPopup = new QMenu(this);
    LegendPopup->setObjectName(QStringLiteral("LegendPopup"));
    LegendPopup->addAction(ShowThermoItem);
    LegendPopup->addAction(ShowSensStatusItem);
    LegendPopup->addSeparator();
    LegendPopup->addAction(SensorOnAction);
    LegendPopup->addSeparator();
    LegendPopup->addAction(AlarmOnAction);
    LegendPopup->addAction(LogOnAction);
    LegendPopup->addAction(SoundOnAction);
    LegendPopup->addAction(TrayOnAction);
    connect(LegendPopup, &QMenu::aboutToShow, this, [this] { LegendPopupPopup(); });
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

    TableModel = new TSensorTableModel(this);
    const char* Headers[TableColumns] = {"Состояние", "Датчик", "Серийный номер", "Температура",
                                         "Макс.",     "Мин.",   "Параметры",      "График"};
    for (int I = 0; I < TableColumns; ++I)
        TableModel->SetHeader(I, QString::fromUtf8(Headers[I]));
    SensorGrid = new TSensorTableView(Splitter1);
    SensorGrid->setModel(TableModel);
    SensorGrid->setItemDelegate(new TSensorCellDelegate(
        [this](QPainter& P, int Col, int Row, const QRect& R) { DrawCell(P, Col, Row, R); },
        SensorGrid));
    SensorGrid->SetColumnWidths(config::DefaultColumnWidths);
    SensorGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SensorGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (View.Count() == 0)
            return;
        PopupFromTable = true;
        LegendPopup->exec(SensorGrid->viewport()->mapToGlobal(Pos));
    });
    connect(SensorGrid->verticalScrollBar(), &QScrollBar::sliderMoved, this,
            [this] { TableScrollHint(); });

    ChartView = new TSensorChart(Splitter1);
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        if (ChartView->LegendEntryAt(Pos) < 0)
            TrayPopup->exec(ChartView->mapToGlobal(Pos));
    });
    connect(ChartView, &TSensorChart::SeriesClicked, this,
            [this](int Series, int Index, QPoint Pos) { ChartSeriesClicked(Series, Index, Pos); });
    connect(ChartView, &TSensorChart::LegendClicked, this,
            [this](int Entry, QPoint Pos) { ChartLegendClicked(Entry, Pos); });
    connect(ChartView, &QCustomPlot::mouseDoubleClick, this, [this] { ChartView->UndoZoom(); });
    connect(SensorGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        ShowSelectedLimits();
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
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(Panels, 1);
    statusBar()->setContentsMargins(0, 0, 0, 0);
    Panels->ShowStatusTipsOf(this);
    Panels->SetHint(4, QStringLiteral("Системное время"));
}

void TMainWindow::ConnectComponents() {
    Journal->OnChange = [this](devices::TComponent*) {
        if (EventFormWindow)
            EventFormWindow->JournalChanged();
    };
}

void TMainWindow::ReportSaveFailure(const std::string& Error) {
    std::fprintf(stderr, "vantrel: %s\n", Error.c_str());
}

TJournalWindow& TMainWindow::EventForm() {
    if (!EventFormWindow) {
        EventFormWindow = new TJournalWindow(*Journal, this);
        TranslateWindow(EventFormWindow);
    }
    return *EventFormWindow;
}

std::string TMainWindow::DataPath(const std::string& Name) const {
    std::string P = Setup.DataDir;
    if (!P.empty() && P.back() != '/')
        P += '/';
    return P + Name;
}

QString TMainWindow::Mes(int Number) const {
    return Q(Translator.Message(Number));
}

QString TMainWindow::WindowText(const char* Key, const std::vector<lang::TFormatArg>& Args) const {
    const std::string Text =
        Translator.Translate("TMainForm", Key, lang::BuiltinText("TMainForm", Key));
    return Q(Args.empty() ? Text : lang::FormatMessage(Text, Args));
}

QString TMainWindow::Fmt(int N, const std::vector<lang::TFormatArg>& Args) const {
    return Q(lang::FormatMessage(Translator.Message(N), Args));
}

QString TMainWindow::NowText(const char* Pattern) const {
    const double Now = Pump.Now();
    const auto P = platform::DecodeDateTime(Now);
    if (std::string_view(Pattern) == "journal")
        return Q(log::JournalDateText(Now));
    if (std::string_view(Pattern) == "short") {
        const QDateTime T(QDate(P.Year, P.Month, P.Day), QTime(P.Hour, P.Minute, P.Second));
        return QLocale().toString(T.date(), QLocale::ShortFormat) + ' ' +
               T.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return QString::asprintf("%02d:%02d:%02d", P.Hour, P.Minute, P.Second);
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
    ShownTemp.fill(-10000);
    ReadSettings();
    CreateLangMenu(Settings.Lang);
    DoLed(dialogs::picLedIdle);
    SoundObject.Loop = Settings.Loop;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        Tray = new QSystemTrayIcon(AppIcon(), this);
        Tray->setContextMenu(TrayPopup);
        connect(Tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason R) {
                    if (R == QSystemTrayIcon::Trigger || R == QSystemTrayIcon::DoubleClick)
                        BringToFront();
                    else if (R == QSystemTrayIcon::MiddleClick)
                        TrIconClick(Qt::MiddleButton, QCursor::pos());
                });
    }
    // Without a tray there is nothing to bring a hidden window back from: show it anyway.
    if (!Settings.StartupMin || !Tray)
        show();
    ApplyColors();
    ApplyView();
    State = msOffline;
    Panels->SetSimpleText(Mes(8));
    Panels->SetSimple(true);
    Watcher->StartThread();
}

void TMainWindow::FormStart() {
    LogObjForm();
    if (!Manager)
        Manager = CreateManagerForm();
    // The session opens on the monitor's thread: the start follows when it is open.
    StartWhenReady = Settings.StartupStart;
    if (StartWhenReady && State == msStopped && View.Count() > 0) {
        StartWhenReady = false;
        StartActionExecute();
    }
}

void TMainWindow::ReadSettings() {
    Settings = config::TSettingsStore(Setup.DataDir).Read();
    for (int I = 0; I < config::ViewItems; ++I)
        ViewItems[static_cast<size_t>(I)]->setChecked(Settings.View[static_cast<size_t>(I)]);
    TrayObject.SensorIndex = Settings.TrayIndex;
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
    Settings.TrayIndex = TrayObject.SensorIndex;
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
    config::AutostartTarget Target;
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
    State = msStopped;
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

void TMainWindow::ApplyOptions() {
    // The chart list the options dialog chose goes with the settings.
    std::vector<bool> OnChart;
    for (int I = 0; I < View.Count(); ++I)
        OnChart.push_back(View.Items(I)->Settings[devices::swSeriesIndex] != devices::seriesOffChart);
    Watcher->ApplySettings(Settings);
    Watcher->SetChartChoice(std::move(OnChart));
    if (Settings.TempFormat != View.Scale) {
        ChartView->SetAxesVisible(false);
        ChartView->EmptyAllSeries();
        ChartView->replot(QCustomPlot::rpQueuedReplot);
        if (State == msRunning || State == msPaused)
            SetChartTitle(); // the scale's name
    }
    ApplyColors();
    SoundObject.Loop = Settings.Loop;
    TableModel->RepaintColumn(6);
}

void TMainWindow::EventActionExecute() {
    TJournalWindow& F = EventForm();
    F.show();
    F.raise();
    F.activateWindow();
}

void TMainWindow::HelpContentsExecute() {
    ShowHelp(0);
}

void TMainWindow::ShowHelp(int Context) {
    const std::string Page = HelpPage(Context, Settings.Lang);
    const std::string::size_type Hash = Page.find('#');
    const QString File = Q(DataPath(Page.substr(0, Hash)));
    if (!QFileInfo::exists(File)) {
        QMessageBox::information(this, windowTitle(),
                                 WindowText("HelpNotFound", {File.toStdString()}));
        return;
    }
    QUrl Url = QUrl::fromLocalFile(File);
    if (Hash != std::string::npos)
        Url.setFragment(Q(Page.substr(Hash + 1)));
    if (Setup.Dialogs.OpenHelp(Url))
        return;
    if (!HelpWindow) {
        HelpWindow = new THelpWindow(this);
        HelpWindow->setWindowIcon(windowIcon());
    }
    HelpWindow->ShowPage(Url);
}

void TMainWindow::AboutActionExecute() {
    const long Pages = ::sysconf(_SC_PHYS_PAGES), PageSize = ::sysconf(_SC_PAGESIZE);
    const double MemoryMb =
        Pages > 0 && PageSize > 0
            ? static_cast<double>(Pages) * static_cast<double>(PageSize) / 1048576.0
            : 0;
    QMessageBox::about(
        this, AboutAction->text(),
        WindowText("AboutText", {QCoreApplication::applicationVersion().toStdString(),
                                 QSysInfo::prettyProductName().toStdString(),
                                 QString::number(MemoryMb, 'f', 0).toStdString()}));
}

// ---------------------------------------------------------------------------------------------
// Monitoring

void TMainWindow::DoLed(int Index) {
    Panels->SetGlyph(MainImage(Index, 16, devicePixelRatioF()));
}

void TMainWindow::UpdateActions() {
    const bool Online = State != msOffline;
    for (QAction* A :
         {StartAction, PauseAction, StopAction, OptionAction, ManagerAction, SavePicChart,
          LogObjAction, EventAction, ExitAction, PrintChart, HelpContents1, SensorOnAction,
          AlarmOnAction, LogOnAction, SoundOnAction, TrayOnAction})
        A->setEnabled(A->data().toInt() == 1 || Online);
    if (Online) {
        const bool Charting = State == msRunning || State == msPaused;
        SavePicChart->setEnabled(Charting);
        PrintChart->setEnabled(Charting);
        ChartButton->setEnabled(Charting);
        StartAction->setEnabled(State != msRunning && View.Count() > 0);
        StopAction->setEnabled(State != msStopped);
        PauseAction->setEnabled(State != msStopped);
        LogObjAction->setEnabled(State != msRunning);
        ManagerAction->setEnabled(State == msStopped);
    } else {
        ChartButton->setEnabled(false);
    }
    if (State != msRunning && State != msPaused)
        NoSoundAction->setEnabled(false);
    if (State == msRunning) {
        Panels->SetGaugeMode(true);
        Panels->SetGauge(0);
        Panels->SetHint(4, Mes(13));
    } else {
        Panels->SetGaugeMode(false);
        Panels->SetHint(4, Mes(12));
    }
    Panels->SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
    SyncTray();
}

// The commands are requests; what they do shows when the monitor reports the new state.
void TMainWindow::StartActionExecute() {
    if (State != msRunning)
        Watcher->Start();
}

void TMainWindow::PauseActionExecute() {
    if (State == msRunning || State == msPaused)
        Watcher->Pause();
}

void TMainWindow::StopActionExecute() {
    if (State == msRunning || State == msPaused)
        Watcher->Stop();
}

void TMainWindow::NoSoundActionExecute() {
    Watcher->Mute();
    NoSoundAction->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Sensor options: requests to the monitor; the table follows its report.

void TMainWindow::SensorOn(int I) {
    if (View.Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Enabled, monitor::TOptionChange::Invert);
}

void TMainWindow::AlarmOn(int I) {
    if (View.Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Alarm, monitor::TOptionChange::Invert);
}

void TMainWindow::LogOn(int I) {
    if (View.Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Log, monitor::TOptionChange::Invert);
}

void TMainWindow::SoundOn(int I) {
    if (View.Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Sound, monitor::TOptionChange::Invert);
}

void TMainWindow::TrayOn(int I) {
    if (I < 0 || I >= View.Count())
        return;
    TrayObject.SensorIndex = TrayObject.SensorIndex == I ? -1 : I;
    Watcher->SetTrayIndex(TrayObject.SensorIndex);
}

void TMainWindow::ShowSensStatus(int I) {
    if (I < 0 || I >= View.Count())
        return;
    Panels->SetText(6, QString());
    Watcher->SetSensorOption(I, monitor::TSensorOption::StatusBar, monitor::TOptionChange::Invert);
}

void TMainWindow::OptionsForAll(int Field, int Position) {
    static constexpr monitor::TSensorOption Fields[4] = {
        monitor::TSensorOption::Enabled, monitor::TSensorOption::Alarm,
        monitor::TSensorOption::Log, monitor::TSensorOption::Sound};
    static constexpr monitor::TOptionChange Changes[3] = {
        monitor::TOptionChange::Set, monitor::TOptionChange::Clear, monitor::TOptionChange::Invert};
    if (Field < 0 || Field > 3 || Position < 0 || Position > 2)
        return;
    for (int I = 0; I < View.Count(); ++I)
        Watcher->SetSensorOption(I, Fields[Field], Changes[Position]);
}

} // namespace vantrel::app
