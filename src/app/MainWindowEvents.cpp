// What the monitor's events mean for the window as a whole: its commands, the sound, the
// journal, the questions and warnings. The table, chart, status bar, tray and thermometer
// follow the events themselves.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/PortDiagnosis.h"
#include "app/SensorTable.h"
#include "app/StatePresentation.h"
#include "app/ThermometerWindow.h"
#include "dialogs/SensorManager.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace vantrel::app {

using namespace window;

void TMainWindow::ConnectMonitor() {
    connect(Events, &TMonitorBridge::StateChanged, this, [this] { StateChanged(); });
    connect(Events, &TMonitorBridge::ListsChanged, this, [this] { UpdateActions(); });
    connect(Events, &TMonitorBridge::CycleDone, this, &TMainWindow::CycleDone);
    connect(Events, &TMonitorBridge::JournalAdded, this,
            [this](const monitor::TJournalEvent& E) { Journal->Add(E.Date, E.Event, E.Extra); });
    connect(Events, &TMonitorBridge::Warned, this, [this](const std::string& Text) {
        if (!IsClosing)
            Setup.Dialogs.Warn(Q(Text));
    });
    connect(Events, &TMonitorBridge::Asked, this,
            [this](const std::string& Question) { Asked(Context->ErrorText(Question)); });
    connect(Events, &TMonitorBridge::SoundChanged, this, [this](int Sound, bool Loop) {
        SoundObject.Loop = Loop;
        if (Sound == monitor::stNone)
            SoundObject.Stop(), SoundObject.Reset();
        else
            SoundObject.Play(Sound);
    });
    // A file that cannot be written: the status bar and the journal have it too.
    connect(Events, &TMonitorBridge::WriteProblem, this,
            [this](const std::string& Text, bool Failed) {
                if (Failed)
                    ReportSaveFailure(Text);
            });
}

void TMainWindow::StateChanged() {
    const TMonitorState Old = Snap->Previous, New = Snap->State;
    const TStatePresentation P = PresentState(Old, New, false);
    if (New == TMonitorState::Running && Old != TMonitorState::Running)
        SoundObject.Reset();
    if (P.Ended && New == TMonitorState::Stopped)
        SoundObject.Stop();
    if (P.SessionOpened && StartWhenReady && SensorList().Count() > 0 && Manager) {
        StartWhenReady = false;
        Watcher->Start();
    }
    UpdateActions();
}

void TMainWindow::CycleDone(const monitor::TCycleEvent& E) {
    if (ThermoWindow || State() != TMonitorState::Running || !isVisible())
        return;
    for (const monitor::TReading& R : E.Readings)
        if (const devices::TSensorInfo* Sensor = SensorList().Items(R.Index);
            Sensor && (DisplayOf(Sensor) & devices::dispThermometer)) {
            ThermoForm().ShowCycle(E); // it follows the next cycles itself
            return;
        }
}

void TMainWindow::Asked(const QString& Question) {
    // A retry question after a session error: the monitor waits for the answer.
    const TRetryAnswer Answer = IsClosing ? TRetryAnswer::Cancel : Setup.Dialogs.AskRetry(Question);
    if (Answer == TRetryAnswer::Diagnose && !IsClosing) {
        Diagnose(Question);
        return;
    }
    Watcher->Answer(Answer == TRetryAnswer::Retry && !IsClosing);
    Table().RepaintColumn(0);
}

void TMainWindow::Diagnose(const QString& Question) {
    // The checks read /dev, /proc and /sys, which may take a while: a worker runs them on the
    // window's own settings (the port the monitor failed on), never on the monitor's objects.
    const std::string Dir = Setup.DataDir;
    const int PortType = Settings.PortType, PortNum = Settings.PortNum;
    using TLines = std::vector<devices::TDoctorLine>;
    auto* Watch = new QFutureWatcher<TLines>(this);
    connect(Watch, &QFutureWatcher<TLines>::finished, this, [this, Watch, Question] {
        Watch->deleteLater();
        if (IsClosing) {
            Watcher->Answer(false);
            return;
        }
        Setup.Dialogs.ShowDiagnosis(Q(DiagnosisText(Watch->result(), Translator)));
        Asked(Question);
    });
    Watch->setFuture(QtConcurrent::run(
        [Dir, PortType, PortNum] { return PortDiagnosis(Dir, PortType, PortNum); }));
}

} // namespace vantrel::app
