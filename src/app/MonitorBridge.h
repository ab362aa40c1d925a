#pragma once
// The monitor's events on the window's thread, one typed signal per kind of event carrying only
// that kind's data. The monitor reports on its own thread; the bridge is the one place in the
// window program that reads the monitor's event record, and the views connect to the signals
// they need.

#include "monitor/Monitor.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::app {

// The sensor list changed: the records, the last reading of each, and the bus they are read on.
struct TListsChange {
    std::vector<devices::TSensorInfo> Sensors;
    std::vector<monitor::TReading> Readings;
    std::string Adapter;
    std::string Port;
    devices::TTempFormat Scale = devices::tfCelsius;
    uint32_t TimeConv = 0;
    bool Online = false;
};

// A cycle evaluated: its time, the records with the limits read, the readings, the statistics
// line and the sensor the tray shows.
struct TCycleResult {
    double Time = 0;
    std::vector<devices::TSensorInfo> Sensors;
    std::vector<monitor::TReading> Readings;
    std::string Statistics;
    int TraySensor = -1;
    int TrayType = 0;
};

struct TJournalEntry {
    std::string Date;
    std::string Event;
    std::string Extra;
};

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
    void ListsChanged(const vantrel::app::TListsChange& Lists);
    void SensorRead(const std::vector<monitor::TReading>& Readings);
    void CycleDone(const vantrel::app::TCycleResult& Cycle);
    void Progress(int Percent);
    void JournalAdded(const vantrel::app::TJournalEntry& Entry);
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
    void Emit(const monitor::TMonitorEvent& Event);
};

} // namespace vantrel::app
