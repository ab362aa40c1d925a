// The main window's side of the monitor's events: what each state, list and cycle shows.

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

void TMainWindow::ConnectMonitor() {
    // The window's own parts: the readings it keeps for the tray and the balloon, the journal,
    // the sound, the questions and the files that cannot be written.
    connect(Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState New, const std::string& Error) {
                StateChanged(New, Q(LocalErrorTexts(Error, Translator)));
            });
    connect(Events, &TMonitorBridge::ListsChanged, this, &TMainWindow::ListsChanged);
    connect(Events, &TMonitorBridge::CycleDone, this, &TMainWindow::CycleDone);
    connect(Events, &TMonitorBridge::SensorRead, this, [this](const monitor::TReading& Reading) {
        KeepReadings({Reading});
        DoLed(dialogs::picLedReading);
    });
    connect(Events, &TMonitorBridge::Progress, this, [this](int Percent) {
        if (State == msRunning)
            Panels->SetGauge(View.Count() <= 10 ? 100 : Percent);
    });
    connect(Events, &TMonitorBridge::JournalAdded, this,
            [this](const monitor::TJournalEvent& E) { Journal->Add(E.Date, E.Event, E.Extra); });
    connect(Events, &TMonitorBridge::Warned, this, [this](const std::string& Text) {
        if (!IsClosing)
            Setup.Dialogs.Warn(Q(Text));
    });
    connect(Events, &TMonitorBridge::Asked, this, [this](const std::string& Question) {
        Asked(Q(LocalErrorTexts(Question, Translator)));
    });
    connect(Events, &TMonitorBridge::SoundChanged, this, [this](int Sound, bool Loop) {
        SoundObject.Loop = Loop;
        if (Sound == monitor::stNone)
            SoundObject.Stop(), SoundObject.Reset();
        else
            SoundObject.Play(Sound);
    });
    connect(Events, &TMonitorBridge::HealthReported, this,
            [this](std::shared_ptr<const devices::TBusHealth> Reported) {
                Health = std::move(Reported);
                ShowHealth();
            });
    // A file that cannot be written (and when it can again): the journal has it too.
    connect(Events, &TMonitorBridge::WriteProblem, this,
            [this](const std::string& Text, bool Failed) {
                Panels->SetText(6, Q(Text));
                if (Failed)
                    ReportSaveFailure(Text);
            });
    connect(Events, &TMonitorBridge::SearchFound, this, [this](int Count) {
        if (Manager)
            Manager->SearchFound(Count);
    });
    connect(Events, &TMonitorBridge::SearchEnded, this, [this](const devices::TSearchCounts& C) {
        if (Manager)
            Manager->SearchEnded(C);
    });
}

void TMainWindow::KeepReadings(const std::vector<monitor::TReading>& Readings) {
    for (const monitor::TReading& R : Readings)
        if (R.Index >= 0 && R.Index < MaxSensors) {
            LastTemp[static_cast<size_t>(R.Index)] = R.Temperature.Raw();
            LastAlarm[static_cast<size_t>(R.Index)] = static_cast<uint8_t>(R.Alarm);
        }
}

void TMainWindow::StateChanged(TMonitorState New, const QString& Error) {
    const TMonitorState Old = State;
    State = New;
    const TStatePresentation P = PresentState(Old, New, !Error.isEmpty());
    if (New == msRunning && Old != msRunning)
        SoundObject.Reset();
    if (P.Ended) {
        if (New == msStopped)
            SoundObject.Stop();
        HideThermo();
    }
    if (P.Led >= 0)
        DoLed(P.Led);
    if (P.NewChart)
        PrepareChart();
    switch (P.Hint) {
    case TTrayHint::Keep:
        break;
    case TTrayHint::Watching:
        TrayObject.Hint = Fmt(1, {static_cast<long long>(View.Count())});
        break;
    case TTrayHint::Paused:
        TrayObject.Hint = Mes(20);
        break;
    case TTrayHint::Stopped:
        SetTrayHintStopped();
        break;
    case TTrayHint::Error:
        TrayObject.Hint = Error;
        break;
    }
    if (P.TrayIcon >= 0)
        TrayObject.IconIndex = P.TrayIcon;
    if (P.StatusMessage > 0)
        Panels->SetText(6, NowText(New == msRunning ? "short" : "journal") + "-" +
                               Mes(P.StatusMessage));
    if (New == msStopped) {
        Panels->SetSimple(false);
        TrayObject.Shown = true;
    }
    if (P.Ended) {
        ClearReadings();
        ResetChart();
    }
    if (P.SessionOpened) {
        UpdateStatusInfo();
        if (StartWhenReady && View.Count() > 0 && Manager) {
            StartWhenReady = false;
            Watcher->Start();
        }
    }
    if (P.Hint == TTrayHint::Error) {
        // The session failed: the error shows until it is retried.
        TrayObject.Shown = true;
        Panels->SetSimpleText(Error);
        Panels->SetSimple(true);
    }
    if (New == msOffline || P.SessionOpened)
        TableModel->RepaintColumn(0);
    UpdateActions();
}

void TMainWindow::ListsChanged(const monitor::TListsEvent& E) {
    View.Update(E.Sensors);
    View.Scale = E.Scale;
    View.Adapter = E.Adapter;
    View.Port = E.Port;
    View.TimeConv = E.TimeConv;
    View.Online = E.Online;
    KeepReadings(E.Readings);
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
    if (State == msRunning || State == msPaused)
        ShowChartHint();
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
void TMainWindow::CycleDone(const monitor::TCycleEvent& E) {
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
        LastTemp[static_cast<size_t>(I)] = R.Temperature.Raw();
        LastAlarm[static_cast<size_t>(I)] = static_cast<uint8_t>(R.Alarm);
        if (ViewItems[2]->isChecked())
            AddChartPoint(Sensor, R.Alarm, R.Temperature.Raw(), E.Time);
        UpdateRow(I);
        if (DisplayOf(Sensor) & devices::dispStatusBar) {
            StatusUsed = true;
            Panels->SetText(6, NowText("time") + ' ' + Mes(5) + " \"" + Q(Sensor->Name) +
                                  "\" : " + Q(devices::FormatTemp(Format, 3, R.Temperature)));
        }
        if (isVisible() && (DisplayOf(Sensor) & devices::dispThermometer)) {
            TThermometerWindow& Thermo = ThermoForm();
            Thermo.SensorIndex = I;
            Thermo.ShowTemperature(R.Alarm, R.Temperature.Raw());
            if (!Thermo.isVisible())
                Thermo.show();
        }
    }
    TrayObject.Update(E.TraySensor, E.TrayType);
    Panels->SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
    if (!StatusUsed)
        Panels->SetText(6, Q(E.Statistics));
    SyncTray();
    ShowSelectedLimits();
    ShowChartHint();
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
    const std::pair<double, double> L =
        Sensor ? View.GetLimits(Row)
               : std::pair{devices::FailedTemperature(0), devices::FailedTemperature(0)};
    // Limits the last reading did not show are not drawn.
    if (Sensor && Sensor->LimitsKnown && devices::IsTemperature(L.first))
        ChartView->ShowLimits(Sensor->Settings[devices::swSeriesIndex], L.first, L.second);
    else
        ChartView->HideLimits();
}

} // namespace vantrel::app
