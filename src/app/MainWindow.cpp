#include "app/MainWindow.h"

#include "app/ChartMath.h"
#include "app/HelpPages.h"
#include "app/Images.h"
#include "app/JournalWindow.h"
#include "app/PortDiagnosis.h"
#include "app/SensorChart.h"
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
#include "platform/Ini.h"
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

namespace {

QColor FromTColor(uint32_t C) {
    return dialogs::ColorOf(C);
}
uint32_t ToTColor(QColor C) {
    return static_cast<uint32_t>(C.red()) | (static_cast<uint32_t>(C.green()) << 8) |
           (static_cast<uint32_t>(C.blue()) << 16);
}
QString Q(const std::string& S) {
    return QString::fromStdString(S);
}
std::string S(const QString& Q) {
    return Q.toStdString();
}

int& SeriesIndexOf(TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swSeriesIndex];
}
int32_t OptionsOf(const TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swOptions];
}
int32_t DisplayOf(const TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swDisplay];
}

} // namespace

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
    // Events come on the monitor's thread: the window takes them on its own, in order.
    Watcher->Subscribe([this](const monitor::TMonitorEvent& E) {
        QMetaObject::invokeMethod(this, [this, E] { MonitorEvent(E); }, Qt::QueuedConnection);
    });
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
            QString Selected;
            QString Name = QFileDialog::getSaveFileName(
                this, SavePicChart->text(), Q(Setup.DataDir),
                QStringLiteral("Bitmaps (*.bmp);;PNG (*.png);;SVG (*.svg)"), &Selected);
            if (Name.isEmpty())
                return Name;
            // The chosen type decides the extension.
            const QString Ext = Selected.startsWith(QLatin1String("PNG"))   ? "png"
                                : Selected.startsWith(QLatin1String("SVG")) ? "svg"
                                                                            : "bmp";
            const QFileInfo Info(Name);
            return Info.dir().filePath(Info.completeBaseName() + "." + Ext);
        };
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
    CreateToolBar();
    ConnectComponents();
    ConnectSignals();
}

TMainWindow::~TMainWindow() {
    Destroying = true;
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
    const std::string Path = DataPath(config::SettingsFileName);
    Settings = config::ReadSettings(Path, Setup.DataDir);
    platform::IniFile Ini(Path);
    Ini.Load();
    for (int I = 0; I < config::ViewItems; ++I)
        ViewItems[static_cast<size_t>(I)]->setChecked(Settings.View[static_cast<size_t>(I)]);
    TrayObject.SensorIndex = Settings.TrayIndex;
    SensorGrid->SetColumnWidths(config::ReadColumnWidths(Ini));
}

// The window writes what only it knows (column widths, placement, autostart); the monitor
// writes the settings when it ends, with the window's copy handed to it.
void TMainWindow::WriteSettings() {
    for (int I = 0; I < config::ViewItems; ++I)
        Settings.View[static_cast<size_t>(I)] = ViewItems[static_cast<size_t>(I)]->isChecked();
    Settings.TrayIndex = TrayObject.SensorIndex;
    platform::IniFile Ini(DataPath(config::SettingsFileName));
    Ini.Load();
    config::WriteColumnWidths(Ini, SensorGrid->ColumnWidths());
    std::string Error;
    if (!Ini.Save(&Error))
        ReportSaveFailure(Error);
    Watcher->KeepSettings(Settings);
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
    platform::IniFile Ini(DataPath(config::SettingsFileName));
    Ini.Load();
    const QRect G = normalGeometry();
    const config::TPlacement Current{G.left(), G.top(), G.left() + G.width(), G.top() + G.height(),
                                     0};
    const config::TPlacement P = config::ReadPlacement(Ini, Current);
    setGeometry(P.Left, P.Top, std::max(P.Right - P.Left, minimumWidth()),
                std::max(P.Bottom - P.Top, minimumHeight()));
    if (P.WindowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (P.WindowState == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainWindow::FormCloseQuery() {
    platform::IniFile Ini(DataPath(config::SettingsFileName));
    Ini.Load();
    const QRect G = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    config::WritePlacement(
        Ini, {G.left(), G.top(), G.left() + G.width(), G.top() + G.height(), WindowState});
    if (std::string Error; !Ini.Save(&Error))
        ReportSaveFailure(Error);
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
    if (Setup.Dialogs.OpenHelp)
        Setup.Dialogs.OpenHelp(Url);
    else
        QDesktopServices::openUrl(Url);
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

void TMainWindow::MonitorEvent(const monitor::TMonitorEvent& E) {
    using Kind = monitor::TMonitorEventKind;
    if (Destroying)
        return;
    switch (E.Kind) {
    case Kind::State:
        StateChanged(E);
        break;
    case Kind::Lists:
        ListsChanged(E);
        break;
    case Kind::Reading:
        for (const monitor::TReading& R : E.Readings)
            if (R.Index >= 0 && R.Index < MaxSensors) {
                LastTemp[static_cast<size_t>(R.Index)] = R.Temperature;
                LastAlarm[static_cast<size_t>(R.Index)] = static_cast<uint8_t>(R.Alarm);
            }
        DoLed(dialogs::picLedReading);
        break;
    case Kind::Progress:
        if (State == msRunning)
            Panels->SetGauge(View.Count() <= 10 ? 100 : E.Percent);
        break;
    case Kind::Cycle:
        CycleDone(E);
        break;
    case Kind::Journal:
        Journal->Add(E.Date, E.Text, E.Extra);
        break;
    case Kind::Warning:
        if (!IsClosing)
            Setup.Dialogs.Warn(Q(E.Text));
        break;
    case Kind::Question:
        Asked(Q(E.Text));
        break;
    case Kind::Sound:
        SoundObject.Loop = E.Loop;
        if (E.Sound == monitor::stNone)
            SoundObject.Stop(), SoundObject.Reset();
        else
            SoundObject.Play(E.Sound);
        break;
    case Kind::Health:
        Health = E.Health;
        ShowHealth();
        break;
    case Kind::Settings:
    case Kind::Switch:
    case Kind::PortBit:
    case Kind::AdapterLost: // the window asks instead of retrying by itself
    case Kind::AdapterBack:
        break; // for the remote link
    case Kind::WriteFailed:
    case Kind::WrittenAgain:
        // A file that cannot be written (and when it can again): the journal has it too.
        Panels->SetText(6, Q(E.Text));
        if (E.Kind == Kind::WriteFailed)
            ReportSaveFailure(E.Text);
        break;
    case Kind::Found:
        if (Manager)
            Manager->SearchFound(E.Percent);
        break;
    case Kind::Searched:
        if (Manager)
            Manager->SearchEnded(E.Search);
        break;
    }
}

void TMainWindow::StateChanged(const monitor::TMonitorEvent& E) {
    const TMonitorState Old = State;
    State = E.State;
    const int Count = View.Count();
    switch (State) {
    case msRunning:
        if (Old == msRunning)
            break;
        SoundObject.Reset();
        DoLed(dialogs::picLedConverting);
        if (Old != msPaused)
            PrepareChart();
        TrayObject.Hint = Fmt(1, {static_cast<long long>(Count)});
        TrayObject.IconIndex = dialogs::picStart;
        Panels->SetText(6, NowText("short") + "-" + Mes(69));
        break;
    case msPaused:
        TrayObject.Hint = Mes(20);
        TrayObject.IconIndex = dialogs::picPause;
        Panels->SetText(6, NowText("journal") + "-" + Mes(20));
        DoLed(dialogs::picLedPaused);
        break;
    case msStopped:
        Panels->SetSimple(false);
        TrayObject.Shown = true;
        if (Old == msRunning || Old == msPaused) {
            SoundObject.Stop();
            HideThermo();
            DoLed(dialogs::picLedIdle);
            SetTrayHintStopped();
            TrayObject.IconIndex = dialogs::picStop;
            Panels->SetText(6, NowText("journal") + "-" + Mes(19));
            ClearReadings();
            ResetChart();
        } else {
            // The session has opened.
            UpdateStatusInfo();
            TableModel->RepaintColumn(0);
            if (StartWhenReady && Count > 0 && Manager) {
                StartWhenReady = false;
                Watcher->Start();
            }
        }
        break;
    case msOffline:
        if (Old == msRunning || Old == msPaused) {
            HideThermo();
            ClearReadings();
            ResetChart();
        }
        if (!E.Text.empty()) {
            // The session failed: the error shows until it is retried.
            TrayObject.IconIndex = dialogs::picSensorError;
            TrayObject.Hint = Q(E.Text);
            TrayObject.Shown = true;
            Panels->SetSimpleText(Q(E.Text));
            Panels->SetSimple(true);
        }
        TableModel->RepaintColumn(0);
        break;
    }
    UpdateActions();
}

void TMainWindow::ListsChanged(const monitor::TMonitorEvent& E) {
    View.Update(E.Sensors);
    View.Scale = E.Scale;
    View.Adapter = E.Adapter;
    View.Port = E.Port;
    View.TimeConv = E.TimeConv;
    View.Online = E.Online;
    for (const monitor::TReading& R : E.Readings)
        if (R.Index >= 0 && R.Index < MaxSensors) {
            LastTemp[static_cast<size_t>(R.Index)] = R.Temperature;
            LastAlarm[static_cast<size_t>(R.Index)] = static_cast<uint8_t>(R.Alarm);
        }
    if (TrayObject.SensorIndex >= View.Count())
        TrayObject.SensorIndex = -1;
    CreateObjLst();
    // Readings show only while monitoring.
    if (State == msRunning || State == msPaused)
        for (int I = 0; I < std::min(View.Count(), MaxSensors); ++I)
            UpdateRow(I);
    if (State == msStopped || State == msOffline)
        UpdateStatusInfo();
    TableModel->RepaintColumn(6);
    UpdateActions();
}

void TMainWindow::ShowHealth() {
    if (!Health)
        return;
    const double Now = Pump.Now();
    const std::string Hint =
        Translator.Translate("TMainForm", "HealthHint", lang::BuiltinText("TMainForm", "HealthHint"));
    const std::string Warning = Translator.Translate(
        "TMainForm", "HealthWarning", lang::BuiltinText("TMainForm", "HealthWarning"));
    for (int I = 0; I < std::min(View.Count(), MaxSensors); ++I) {
        const auto It = Health->Sensors().find(View.Items(I)->SerialID);
        if (It == Health->Sensors().end()) {
            TableModel->SetRowTip(I, QString());
            continue;
        }
        const devices::TSensorHealth& H = It->second;
        const auto N = [](uint64_t V) { return static_cast<long long>(V); };
        const std::string Rate = std::to_string(std::lround(H.FailureRate(Now) * 100)) + "%";
        std::string Tip =
            lang::FormatMessage(Hint, {N(H.Reads), N(H.GoodReads), N(H.CrcFailures), N(H.Retries),
                                       N(H.Absent), N(H.PowerOnValues), Rate});
        // The warning icon's reason comes first.
        if (H.Warned)
            Tip = lang::FormatMessage(Warning,
                                      {Rate, static_cast<long long>(Settings.HealthFailureRate)}) +
                  "\n" + Tip;
        TableModel->SetRowTip(I, Q(Tip));
    }
    TableModel->RepaintColumn(0);
}

void TMainWindow::Asked(const QString& Question) {
    // A retry question after a session error: the monitor waits for the answer.
    const TRetryAnswer Answer = IsClosing ? TRetryAnswer::Cancel : Setup.Dialogs.AskRetry(Question);
    if (Answer == TRetryAnswer::Diagnose && !IsClosing) {
        Diagnose(Question);
        return;
    }
    Watcher->Answer(Answer == TRetryAnswer::Retry && !IsClosing);
    TableModel->RepaintColumn(0);
}

void TMainWindow::Diagnose(const QString& Question) {
    // The checks read /dev, /proc and /sys, which may take a while: a worker runs them on the
    // window's own settings (the port the monitor failed on), never on the monitor's objects.
    const std::string Dir = Setup.DataDir;
    const int PortType = Settings.PortType, PortNum = Settings.PortNum;
    auto* Watch = new QFutureWatcher<QString>(this);
    connect(Watch, &QFutureWatcher<QString>::finished, this, [this, Watch, Question] {
        Watch->deleteLater();
        if (IsClosing) {
            Watcher->Answer(false);
            return;
        }
        Setup.Dialogs.ShowDiagnosis(Watch->result());
        Asked(Question);
    });
    Watch->setFuture(QtConcurrent::run([Dir, PortType, PortNum] {
        return Q(DiagnosisText(PortDiagnosis(Dir, PortType, PortNum)));
    }));
}

void TMainWindow::ClearReadings() {
    ShownTemp.fill(-10000);
    for (int I = 0; I < View.Count(); ++I) {
        const TSensorInfo* Sensor = View.Items(I);
        if (Sensor->Enabled && Sensor->Values.size() > devices::tvStatus &&
            Sensor->Values[devices::tvStatus] >= 0)
            TableModel->SetCell(3, I, QString());
    }
    TableModel->RepaintColumn(0);
}

void TMainWindow::SetTrayHintStopped() {
    TrayObject.Hint =
        Fmt(15, {View.Adapter, View.Port, static_cast<long long>(View.Count())});
}

void TMainWindow::SyncTray() {
    if (!Tray || Destroying)
        return;
    Tray->setToolTip(TrayObject.Hint);
    if (TrayObject.IconIndex == TTrayObject::ReadingIcon) {
        QIcon Led;
        TrayObject.LIcon.GetIcon(0, Led);
        if (!Led.isNull())
            Tray->setIcon(Led);
    } else if (TrayObject.IconIndex != TrayIconShown) {
        Tray->setIcon(Icon(TrayObject.IconIndex));
    }
    TrayIconShown = TrayObject.IconIndex;
    Tray->setVisible(TrayObject.Shown);
}

// What an evaluated cycle shows: the table, the chart, the status bar, the thermometer, the tray.
// The monitor has logged it and driven the alarms and actuators already.
void TMainWindow::CycleDone(const monitor::TMonitorEvent& E) {
    if (State != msRunning)
        return;
    ++Cycles;
    DoLed(dialogs::picLedConverting);
    View.Update(E.Sensors); // the limits read with the temperatures
    if (devices::DayDiff(E.Time, ChartDate) != 0)
        SetChartTitle();
    bool StatusUsed = false;
    const auto Format = View.Scale;
    for (const monitor::TReading& R : E.Readings) {
        const int I = R.Index;
        TSensorInfo* Sensor = View.Items(I);
        if (!Sensor || I >= MaxSensors)
            continue;
        LastTemp[static_cast<size_t>(I)] = R.Temperature;
        LastAlarm[static_cast<size_t>(I)] = static_cast<uint8_t>(R.Alarm);
        if (ViewItems[2]->isChecked())
            AddChartPoint(Sensor, R.Alarm, R.Temperature, E.Time);
        UpdateRow(I);
        if (DisplayOf(Sensor) & devices::dispStatusBar) {
            StatusUsed = true;
            Panels->SetText(6, NowText("time") + ' ' + Mes(5) + " \"" + Q(Sensor->Name) +
                                  "\" : " + Q(devices::FormatTemp(Format, 3, R.Temperature)));
        }
        if (isVisible() && (DisplayOf(Sensor) & devices::dispThermometer)) {
            TThermometerWindow& Thermo = ThermoForm();
            Thermo.SensorIndex = I;
            Thermo.ShowTemperature(R.Alarm, R.Temperature);
            if (!Thermo.isVisible())
                Thermo.show();
        }
    }
    TrayObject.Update(E.TraySensor, E.TrayType);
    Panels->SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
    if (!StatusUsed)
        Panels->SetText(6, Q(E.Text));
    SyncTray();
    ShowSelectedLimits();
    ChartView->replot(QCustomPlot::rpQueuedReplot);
    // The table's tooltips follow the health about once a minute: a copy for 255 sensors is
    // not worth making every cycle.
    if (!HealthAsked || platform::TicksSince(HealthAskedAt, Pump.TickCount()) >= 60000) {
        HealthAsked = true;
        HealthAskedAt = Pump.TickCount();
        Watcher->RequestHealth();
    }
}

void TMainWindow::ShowSelectedLimits() {
    const QModelIndex Current = SensorGrid->selectionModel()->currentIndex();
    const int Row = Current.isValid() ? Current.row() : -1;
    const TSensorInfo* Sensor = View.Items(Row);
    const std::pair<double, double> L = Sensor ? View.GetLimits(Row) : std::pair{-1000.0, -1000.0};
    // Limits the last reading did not show are not drawn.
    if (Sensor && L.first > -1000)
        ChartView->ShowLimits(Sensor->Settings[devices::swSeriesIndex], L.first, L.second);
    else
        ChartView->HideLimits();
}

// ---------------------------------------------------------------------------------------------
// Table

void TMainWindow::CreateObjLst() {
    const int Count = std::min(View.Count(), MaxSensors);
    const auto Format = View.Scale;
    TableModel->SetRowCount(Count);
    // The rows are new: no reading is shown in them yet.
    ShownTemp.fill(-10000);
    for (int I = 0; I < Count; ++I) {
        const TSensorInfo* Sensor = View.Items(I);
        const auto [High, Low] = View.GetLimits(I);
        TableModel->SetCell(1, I, Q(Sensor->Name));
        TableModel->SetCell(2, I, Q(Sensor->SerialID));
        if (!Sensor->Enabled)
            TableModel->SetCell(3, I, Mes(22));
        else
            TableModel->SetCell(3, I,
                                High > -1000 ? QString() : Q(devices::FormatTemp(Format, 0, High)));
        TableModel->SetCell(4, I,
                            High > -1000 ? Q(devices::FormatTemp(Format, 0, High)) : QString());
        TableModel->SetCell(5, I,
                            High > -1000 ? Q(devices::FormatTemp(Format, 0, Low)) : QString());
        TableModel->RepaintCell(6, I);
        TableModel->RepaintCell(0, I);
    }
    ShowHealth();
}

void TMainWindow::UpdateRow(int I) {
    if (Destroying || I < 0 || I >= MaxSensors)
        return;
    const size_t U = static_cast<size_t>(I);
    if (LastTemp[U] == ShownTemp[U] || I >= View.Count())
        return;
    const auto Format = View.Scale;
    const auto [High, Low] = View.GetLimits(I);
    const double T = LastTemp[U];
    if (T == devices::tempSensorOff)
        TableModel->SetCell(3, I, Mes(22));
    else if (T == devices::tempSensorOn)
        TableModel->SetCell(3, I, QString());
    else
        TableModel->SetCell(3, I, Q(devices::FormatTemp(Format, 3, T)));
    TableModel->RepaintCell(0, I);
    ShownTemp[U] = T;
    TableModel->SetCell(4, I, High > -1000 ? Q(devices::FormatTemp(Format, 0, High)) : QString());
    TableModel->SetCell(5, I, High > -1000 ? Q(devices::FormatTemp(Format, 0, Low)) : QString());
}

void TMainWindow::DrawCell(QPainter& P, int Col, int Row, const QRect& Rect) {
    if (State == msOffline || View.Count() == 0 || Destroying || Row >= View.Count() ||
        Row >= MaxSensors)
        return;
    if (Col == 0)
        DrawCell0(P, Row, Rect);
    else if (Col == 6)
        DrawCell6(P, Row, Rect);
    else if (Col == 7)
        DrawCell7(P, Row, Rect);
}

void TMainWindow::DrawCell0(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    const size_t U = static_cast<size_t>(I);
    int A = LastAlarm[U];
    if (!(OptionsOf(Sensor) & devices::optAlarm) && A != atOff && A != atError)
        A = atNormal;
    if (A == atOff)
        return;
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    const int Status =
        Sensor->Values.size() > devices::tvStatus ? Sensor->Values[devices::tvStatus] : 0;
    const int Top = Rect.top() + 1;
    if (State == msRunning && A != atError) {
        const double Celsius =
            devices::ConvertTemp(View.Scale, devices::tfCelsius, LastTemp[U]);
        const int Sign = Celsius > 0   ? dialogs::thermoAboveZero
                         : Celsius < 0 ? dialogs::thermoBelowZero
                                       : dialogs::thermoAtZero;
        P.drawPixmap(Rect.left() + 22, Top, ThermoImage(Sign, 16, Dpr));
        if (A == atHigh || A == atLow)
            P.drawPixmap(Rect.left() + 40, Top, ThermoImage(A == atHigh ? dialogs::thermoHighAlarm : dialogs::thermoLowAlarm, 16, Dpr));
    }
    if (!View.Online)
        return;
    const bool Error = (A == atError && Status != devices::errSensorRead) ||
                       (State == msRunning && Status == devices::errSensorRead);
    // A sensor that fails too often (the tooltip says how often) shows a warning in place of the
    // sign that its reading is fine.
    const bool Warned = [&] {
        if (!Health)
            return false;
        const auto It = Health->Sensors().find(Sensor->SerialID);
        return It != Health->Sensors().end() && It->second.Warned;
    }();
    P.drawPixmap(Rect.left() + 4, Top,
                 MainImage(Error    ? dialogs::picSensorError
                           : Warned ? dialogs::picSensorWarning
                                    : dialogs::picSensorFine,
                           16, Dpr));
}

void TMainWindow::DrawCell6(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    int X = Rect.left() + 1;
    auto Put = [&](int Image) {
        P.drawPixmap(X, Rect.top() + 1, MainImage(Image, 16, Dpr));
        X += 18;
    };
    const int32_t Options = OptionsOf(Sensor);
    if (Options & devices::optAlarm)
        Put(dialogs::picAlarmOption);
    if (Options & devices::optLog)
        Put(dialogs::picLog);
    if (Options & devices::optSound)
        Put(dialogs::picSound);
    const int32_t Max = Sensor->Settings[devices::swMaxAction];
    const int32_t Min = Sensor->Settings[devices::swMinAction];
    if (Max == devices::actSwitch)
        Put(dialogs::picHighSwitch);
    else if (devices::IsPortAction(Max))
        Put(dialogs::picHighPortBit);
    if (Min == devices::actSwitch)
        Put(dialogs::picLowSwitch);
    else if (devices::IsPortAction(Min))
        Put(dialogs::picLowPortBit);
}

void TMainWindow::DrawCell7(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    if (Sensor->Settings[devices::swSeriesIndex] < 0)
        return;
    const int Mid = Rect.center().y();
    const QRect Swatch(QPoint(Rect.left() + 5, Mid - 5), QPoint(Rect.right() - 5, Mid + 5));
    const QColor Bg = FromTColor(Settings.TableBGColor);
    P.setPen(QColor(255 - Bg.red(), 255 - Bg.green(), 255 - Bg.blue()));
    P.setBrush(Qt::NoBrush);
    P.drawRect(Swatch);
    P.fillRect(Swatch.adjusted(1, 1, 0, 0),
               FromTColor(static_cast<uint32_t>(Sensor->Settings[devices::swSeriesColor])));
}

void TMainWindow::TableScrollHint() {
    const auto [First, Last] = SensorGrid->VisibleRows();
    auto Name = [this](int I) {
        const TSensorInfo* S = View.Items(I);
        return S ? Q(S->Name) : QString();
    };
    QToolTip::showText(QCursor::pos(), Name(First) + "-" + Name(Last), SensorGrid);
}

void TMainWindow::UpdateStatusInfo() {
    Panels->SetText(1, Q(View.Adapter));
    Panels->SetText(2, Q(View.Port));
    Panels->SetText(3, Fmt(14, {static_cast<long long>(View.Count())}));
    Panels->SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
    if (View.Count() == 0) {
        TrayObject.Hint = Fmt(16, {View.Adapter, View.Port});
        TrayObject.IconIndex = dialogs::picSensorFine;
    } else {
        SetTrayHintStopped();
        TrayObject.IconIndex = dialogs::picStop;
    }
}

void TMainWindow::ApplyColors() {
    ChartView->SetColours(FromTColor(Settings.ChartBGColor), FromTColor(Settings.ChartFontColor),
                       FromTColor(Settings.ChartGridColor));
    ChartView->replot(QCustomPlot::rpQueuedReplot);
    const QColor Bg = FromTColor(Settings.TableBGColor), Fix = FromTColor(Settings.TableFixColor),
                 Font = FromTColor(Settings.TableFontColor),
                 FixFont = FromTColor(Settings.TableFixFontColor);
    SensorGrid->setStyleSheet(
        QStringLiteral("QTableView{background:%1;color:%3;gridline-color:silver;"
                       "selection-background-color:teal;selection-color:white;}"
                       "QHeaderView::section{background:%2;color:%4;padding:2px 4px;"
                       "border:none;border-right:1px solid %5;border-bottom:1px solid %5;}")
            .arg(Bg.name(), Fix.name(), Font.name(), FixFont.name(), Fix.darker(130).name()));
    TableModel->SetColours(Font);
    MainTool->setStyleSheet(
        QStringLiteral("QToolBar{background:%1;border:none;spacing:2px;}").arg(Bg.name()));
    Panels->SetColours(FromTColor(Settings.StatusBGColor), FromTColor(Settings.StatusFontColor),
                      FromTColor(Settings.StatusProgress));
}

void TMainWindow::ApplyView() {
    SensorGrid->setVisible(ViewItems[0]->isChecked());
    statusBar()->setVisible(ViewItems[1]->isChecked());
    ChartView->setVisible(ViewItems[2]->isChecked());
    MainTool->setVisible(ViewItems[3]->isChecked());
    if (ViewItems[2]->isChecked()) {
        const int Total = std::max(Splitter1->height(), Settings.SplitterTop + 100);
        Splitter1->setSizes({Settings.SplitterTop, Total - Settings.SplitterTop});
    }
}

// ---------------------------------------------------------------------------------------------
// Chart

void TMainWindow::SetChartTitle() {
    ChartDate = Pump.Now();
    const int Scale = Settings.TempFormat == 1 ? 24 : Settings.TempFormat == 2 ? 25 : 26;
    ChartView->SetTitle(Mes(27) + Q(log::FormatDateTime("dd mmmm yyyy", ChartDate)) + " (" +
                     Mes(Scale) + ")");
    ChartView->SetValueUnit(
        Q(std::string(devices::TempUnit(static_cast<devices::TTempFormat>(Settings.TempFormat)))));
}

void TMainWindow::PrepareChart() {
    SetChartTitle();
    if (Settings.LeftAxisMax < Settings.LeftAxisMin)
        std::swap(Settings.LeftAxisMax, Settings.LeftAxisMin);
    ChartView->SetLegendShown(Settings.LegendVisible);
    ChartView->yAxis->setRange(Settings.LeftAxisMin - 0.5, Settings.LeftAxisMax + 0.5);
    ChartView->SetGrids(Settings.LeftAxisGrid, Settings.BottomAxisGrid);
    ChartView->SetBottomTicks(Settings.BottomAxisTicks, Settings.BottomAxisMinor);
    ChartView->SetAxesVisible(false);
    ChartView->replot(QCustomPlot::rpQueuedReplot);
}

void TMainWindow::ResetChart() {
    ChartView->SetAxesVisible(false);
    ChartView->RemoveAllSeries();
    ChartView->SetTitle(Mes(28));
    for (int I = 0; I < View.Count(); ++I) {
        int& Series = SeriesIndexOf(View.Items(I));
        if (Series != devices::seriesOffChart)
            Series = devices::seriesNone;
    }
    TableModel->RepaintColumn(7);
    ChartView->replot(QCustomPlot::rpQueuedReplot);
}

void TMainWindow::CreateSeries(TSensorInfo* Sensor) {
    const int Index = ChartView->AddSeries(Q(Sensor->Name), Sensor->Enabled);
    SeriesIndexOf(Sensor) = Index;
    Sensor->Settings[devices::swSeriesColor] =
        static_cast<int32_t>(ToTColor(ChartView->SeriesColor(Index)));
    TableModel->RepaintCell(7, View.IndexOf(Sensor));
}

void TMainWindow::AddChartPoint(TSensorInfo* Sensor, int AlarmState, double Value, double Time) {
    int Series = SeriesIndexOf(Sensor);
    if (Series == devices::seriesOffChart)
        return;
    if (Series < 0 || Series >= ChartView->SeriesCount()) {
        if (ChartView->SeriesCount() >= 15)
            return; // at most 15 lines on the chart
        CreateSeries(Sensor);
        Series = SeriesIndexOf(Sensor);
    }
    if (!ViewItems[2]->isChecked())
        return;
    ChartView->SetPointStyle(Series,
                          MarkerState(AlarmState, Value, OptionsOf(Sensor) & 1, Sensor->Enabled));
    // A failed reading is a marked gap; a switched-off sensor's is a plain one.
    if (Value <= -1000 && Sensor->Enabled)
        ChartView->AddFailure(Series, Time);
    else
        ChartView->AddPoint(Series, Value > -1000 ? Value : std::nan(""), Time);
    ChartView->ScrollBottom();
    if (Value > -1000 && Settings.LeftAxisAuto) {
        const TAxisWindow W = LeftWindow(ChartView->Range());
        ChartView->SetLeftRange(W.Min, W.Max);
    }
    ChartView->SetAxesVisible(true);
}

bool TMainWindow::SaveChartPicture(const QString& FileName) {
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    bool Ok = false;
    if (Ext == QLatin1String("svg")) {
        QSvgGenerator Svg;
        Svg.setFileName(FileName);
        Svg.setSize(ChartView->size());
        Svg.setViewBox(QRect(QPoint(0, 0), ChartView->size()));
        Svg.setTitle(ChartView->Title());
        QCPPainter Painter;
        Ok = Painter.begin(&Svg);
        if (Ok) {
            ChartView->toPainter(&Painter, ChartView->width(), ChartView->height());
            Painter.end();
        }
    } else if (Ext == QLatin1String("png")) {
        Ok = ChartView->savePng(FileName);
    } else {
        Ok = ChartView->saveBmp(FileName);
    }
    if (Ok)
        Watcher->AddJournalEntry(21, S(FileName));
    return Ok;
}

void TMainWindow::SavePicChartExecute() {
    const QString Name = Setup.Dialogs.PictureFileName();
    if (Name.isEmpty())
        return;
    if (!SaveChartPicture(Name))
        QMessageBox::warning(this, windowTitle(), WindowText("SaveFailed", {Name.toStdString()}));
}

void TMainWindow::PrintChartExecute() {
    QPrinter Printer(QPrinter::ScreenResolution);
    dialogs::TPageSetupDialog Dialog(PrintLayout, Printer.pageLayout(),
                                     QPrinterInfo(Printer).supportedPageSizes(), this);
    TranslateWindow(&Dialog);
    if (!Setup.Dialogs.PageSetup(Dialog, Printer))
        return;
    PrintLayout = Dialog.Layout();
    Printer.setPageLayout(PrintLayout);
    // Without a printer the printout goes to a PDF file that the user names.
    if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty()) {
        const QString Name = Setup.Dialogs.PdfFileName();
        if (Name.isEmpty())
            return;
        Printer.setOutputFileName(Name);
    }
    QCPPainter Painter;
    if (!Painter.begin(&Printer)) {
        const QString Target = Printer.outputFileName().isEmpty() ? Printer.printerName()
                                                                   : Printer.outputFileName();
        Setup.Dialogs.Warn(WindowText("PrintFailed", {Target.toStdString()}));
        return;
    }
    Painter.setMode(QCPPainter::pmVectorized);
    Painter.setMode(QCPPainter::pmNoCaching);
    const QRect Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const double Scale =
        std::min(Page.width() / double(ChartView->width()), Page.height() / double(ChartView->height()));
    Painter.scale(Scale, Scale);
    ChartView->toPainter(&Painter, ChartView->width(), ChartView->height());
    Painter.end();
}

void TMainWindow::ChartSeriesClicked(int Series, int PointIndex, QPoint Pos) {
    int Found = -1;
    for (int I = 0; I < View.Count(); ++I)
        if (SeriesIndexOf(View.Items(I)) == Series)
            Found = I;
    if (Found < 0 || PointIndex < 0 || PointIndex >= ChartView->PointCount(Series))
        return;
    const double Value = ChartView->PointValue(Series, PointIndex);
    BHint.Position = Pos.x() <= ChartView->width() / 2 ? blnArrowTopRight : blnArrowTopLeft;
    BHint.Title = Mes(5) + " \"" + Q(View.Items(Found)->Name) + "\"";
    BHint.Text = QStringList{
        Mes(29) + ": " + Q(devices::FormatTemp(View.Scale, 3, std::isnan(Value) ? -1000 : Value))};
    const QPoint At = ChartView->mapToGlobal(Pos);
    BHint.PixelCoordinateX = At.x();
    BHint.PixelCoordinateY = At.y();
    BHint.Duration = 1500;
    BHint.Show();
}

void TMainWindow::ChartLegendClicked(int Entry, QPoint Pos) {
    PopupFromTable = false;
    const int Series = ChartView->SeriesCount() - 1 - Entry;
    if (Series < 0)
        return;
    const QString Title = ChartView->SeriesTitle(Series);
    setWindowTitle(Title);
    const int Index = View.IndexOfName(S(Title));
    if (Index < 0)
        return;
    LegendPopupTag = Index;
    LegendPopup->popup(ChartView->mapToGlobal(Pos - QPoint(5, 5)));
}

void TMainWindow::LegendPopupPopup() {
    if (PopupFromTable) {
        const QModelIndexList Rows = SensorGrid->selectionModel()->selectedRows();
        int First = -1;
        for (const QModelIndex& R : Rows)
            if (First < 0 || R.row() < First)
                First = R.row();
        if (First >= 0)
            LegendPopupTag = First;
    }
    const TSensorInfo* Sensor = View.Items(LegendPopupTag);
    if (!Sensor)
        return;
    ShowThermoItem->setChecked(DisplayOf(Sensor) & devices::dispThermometer);
    ShowSensStatusItem->setChecked(DisplayOf(Sensor) & devices::dispStatusBar);
    AlarmOnAction->setChecked(OptionsOf(Sensor) & devices::optAlarm);
    SensorOnAction->setChecked(Sensor->Enabled);
    LogOnAction->setChecked(OptionsOf(Sensor) & devices::optLog);
    SoundOnAction->setChecked(OptionsOf(Sensor) & devices::optSound);
    TrayOnAction->setChecked(LegendPopupTag == TrayObject.SensorIndex);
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
