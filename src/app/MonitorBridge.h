#pragma once
// The monitor's events on the window's thread, one typed signal per kind of event the window
// uses, carrying that kind's event. The monitor reports on its own thread; the bridge is the one
// place in the window program that visits the monitor's events, and the views connect to the
// signals they need.

#include "monitor/Monitor.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::app {

class TMonitorBridge : public QObject {
    Q_OBJECT
public:
    // Subscribes to the monitor, which must outlive the bridge's last event: the owner ends the
    // monitor's thread before the bridge goes.
    explicit TMonitorBridge(monitor::TMonitor& Monitor, QObject* Parent = nullptr);

signals:
    // Error: the session's failure that took the monitor offline (empty otherwise), in the
    // bus layer's words.
    void StateChanged(monitor::TMonitorState State, const std::string& Error);
    void ListsChanged(const vantrel::monitor::TListsEvent& Lists);
    void SensorRead(const vantrel::monitor::TReading& Reading);
    void CycleDone(const vantrel::monitor::TCycleEvent& Cycle);
    void Progress(int Percent);
    void JournalAdded(const vantrel::monitor::TJournalEvent& Entry);
    void Warned(const std::string& Text);
    // A question the monitor waits on an answer for (retry after a session failure).
    void Asked(const std::string& Question);
    void SoundChanged(int Sound, bool Loop);
    void HealthReported(std::shared_ptr<const devices::TBusHealth> Health);
    // A file of the data folder cannot be written (Failed), or can again.
    void WriteProblem(const std::string& Text, bool Failed);
    void SearchFound(int Count);
    void SearchEnded(const devices::TSearchCounts& Counts);

private:
    void Take(const monitor::TMonitorEvent& Event);
    void Emit(const monitor::TStateEvent& E);
    void Emit(const monitor::TListsEvent& E);
    void Emit(const monitor::TReadingEvent& E);
    void Emit(const monitor::TCycleEvent& E);
    void Emit(const monitor::TProgressEvent& E);
    void Emit(const monitor::TJournalEvent& E);
    void Emit(const monitor::TWarningEvent& E);
    void Emit(const monitor::TQuestionEvent& E);
    void Emit(const monitor::TSoundEvent& E);
    void Emit(const monitor::THealthEvent& E);
    void Emit(const monitor::TWriteFailedEvent& E);
    void Emit(const monitor::TWrittenAgainEvent& E);
    void Emit(const monitor::TFoundEvent& E);
    void Emit(const monitor::TSearchedEvent& E);
    // The remote link takes these from the monitor itself; the window asks instead of
    // retrying a lost session by itself.
    void Emit(const monitor::TSettingsEvent&) {}
    void Emit(const monitor::TSwitchEvent&) {}
    void Emit(const monitor::TPortBitEvent&) {}
    void Emit(const monitor::TAdapterLostEvent&) {}
    void Emit(const monitor::TAdapterBackEvent&) {}
};

} // namespace vantrel::app
