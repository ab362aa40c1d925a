#include "app/MonitorBridge.h"

namespace vantrel::app {

TMonitorBridge::TMonitorBridge(monitor::TMonitor& Monitor, QObject* Parent) : QObject(Parent) {
    // Events come on the monitor's thread: they are taken on the bridge's, in order.
    Monitor.Subscribe([this](const monitor::TMonitorEvent& E) {
        QMetaObject::invokeMethod(
            this, [this, E] { Emit(E); }, Qt::QueuedConnection);
    });
}

void TMonitorBridge::Emit(const monitor::TMonitorEvent& E) {
    using Kind = monitor::TMonitorEventKind;
    switch (E.Kind) {
    case Kind::State:
        emit StateChanged(E.State, E.Text);
        break;
    case Kind::Lists:
        emit ListsChanged(
            {E.Sensors, E.Readings, E.Adapter, E.Port, E.Scale, E.TimeConv, E.Online});
        break;
    case Kind::Reading:
        emit SensorRead(E.Readings);
        break;
    case Kind::Cycle:
        emit CycleDone({E.Time, E.Sensors, E.Readings, E.Text, E.TraySensor, E.TrayType});
        break;
    case Kind::Progress:
        emit Progress(E.Percent);
        break;
    case Kind::Journal:
        emit JournalAdded({E.Date, E.Text, E.Extra});
        break;
    case Kind::Warning:
        emit Warned(E.Text);
        break;
    case Kind::Question:
        emit Asked(E.Text);
        break;
    case Kind::Sound:
        emit SoundChanged(E.Sound, E.Loop);
        break;
    case Kind::Health:
        emit HealthReported(E.Health);
        break;
    case Kind::WriteFailed:
    case Kind::WrittenAgain:
        emit WriteProblem(E.Text, E.Kind == Kind::WriteFailed);
        break;
    case Kind::Found:
        emit SearchFound(E.Percent);
        break;
    case Kind::Searched:
        emit SearchEnded(E.Search);
        break;
    case Kind::Settings:
    case Kind::Switch:
    case Kind::PortBit:
    case Kind::AdapterLost: // the window asks instead of retrying by itself
    case Kind::AdapterBack:
        break; // the remote link takes these from the monitor itself
    }
}

} // namespace vantrel::app
