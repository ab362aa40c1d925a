#include "app/MonitorBridge.h"

namespace vantrel::app {

TMonitorBridge::TMonitorBridge(monitor::TMonitor& Monitor, QObject* Parent) : QObject(Parent) {
    // Events come on the monitor's thread: they are taken on the bridge's, in order.
    Monitor.Subscribe([this](const monitor::TMonitorEvent& E) {
        QMetaObject::invokeMethod(
            this, [this, E] { Take(E); }, Qt::QueuedConnection);
    });
}

// Every kind has an overload of its own: a new kind of event does not compile until the bridge
// decides what to do with it.
void TMonitorBridge::Take(const monitor::TMonitorEvent& Event) {
    std::visit([this](const auto& E) { Emit(E); }, Event);
}

void TMonitorBridge::Emit(const monitor::TStateEvent& E) {
    emit StateChanged(E.State, E.Error);
}

void TMonitorBridge::Emit(const monitor::TListsEvent& E) {
    emit ListsChanged(E);
}

void TMonitorBridge::Emit(const monitor::TReadingEvent& E) {
    emit SensorRead(E.Reading);
}

void TMonitorBridge::Emit(const monitor::TCycleEvent& E) {
    emit CycleDone(E);
}

void TMonitorBridge::Emit(const monitor::TProgressEvent& E) {
    emit Progress(E.Percent);
}

void TMonitorBridge::Emit(const monitor::TJournalEvent& E) {
    emit JournalAdded(E);
}

void TMonitorBridge::Emit(const monitor::TWarningEvent& E) {
    emit Warned(E.Text);
}

void TMonitorBridge::Emit(const monitor::TQuestionEvent& E) {
    emit Asked(E.Text);
}

void TMonitorBridge::Emit(const monitor::TSoundEvent& E) {
    emit SoundChanged(E.Sound, E.Loop);
}

void TMonitorBridge::Emit(const monitor::THealthEvent& E) {
    emit HealthReported(E.Health);
}

void TMonitorBridge::Emit(const monitor::TWriteFailedEvent& E) {
    emit WriteProblem(E.Text, true);
}

void TMonitorBridge::Emit(const monitor::TWrittenAgainEvent& E) {
    emit WriteProblem(E.Text, false);
}

void TMonitorBridge::Emit(const monitor::TFoundEvent& E) {
    emit SearchFound(E.Count);
}

void TMonitorBridge::Emit(const monitor::TSearchedEvent& E) {
    emit SearchEnded(E.Counts);
}

} // namespace vantrel::app
