#pragma once
// What the window's views know of the monitor: the last state, the sensor list and the last
// reading of each sensor, as its events reported them; and what every view works with (the
// events, the requests, the settings, the texts and the clock). The snapshot subscribes to the
// bridge before any view, so that a view's own slot for an event sees the snapshot updated.

#include "app/SensorView.h"
#include "config/Settings.h"
#include "lang/Format.h"
#include "monitor/Monitor.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::platform {
class TEventPump;
}

namespace vantrel::app {

class TMonitorBridge;

class TMonitorSnapshot : public QObject {
    Q_OBJECT
public:
    explicit TMonitorSnapshot(TMonitorBridge& Events, QObject* Parent = nullptr);

    monitor::TMonitorState State = monitor::TMonitorState::Offline;
    // The state before the last change.
    monitor::TMonitorState Previous = monitor::TMonitorState::Offline;
    // The sensor list as the monitor last reported it.
    TSensorView Sensors;
    std::array<double, monitor::MaxSensors> LastTemp{};
    std::array<uint8_t, monitor::MaxSensors> LastAlarm{};
    // The bus health, as the monitor last reported it (none before).
    std::shared_ptr<const devices::TBusHealth> Health;
    // The cycles evaluated while monitoring.
    int Cycles = 0;

    bool Monitoring() const {
        return State == monitor::TMonitorState::Running || State == monitor::TMonitorState::Paused;
    }
    // Whether the sensor's health has crossed the warning's failure rate.
    bool Warned(const devices::TSensorInfo& Sensor) const;

private:
    void Keep(const std::vector<monitor::TReading>& Readings);
};

// What a view of the monitor works with. The monitor is for its public requests only.
struct TViewContext {
    TMonitorBridge& Events;
    TMonitorSnapshot& Snapshot;
    monitor::TMonitor& Monitor;
    const config::TSettings& Settings;
    const lang::TTranslator& Translator;
    platform::TEventPump& Pump;

    // A message of the catalogue by number, and with its placeholders filled.
    QString Mes(lang::TMes Id) const;
    QString Fmt(lang::TMes Id, const std::vector<lang::TFormatArg>& Args) const;
    // A text of the main window's section of the language.
    QString WindowText(const char* Key, const std::vector<lang::TFormatArg>& Args = {}) const;
    // An error of the bus layer in the interface language.
    QString ErrorText(const std::string& Error) const;
    // The current time as "HH:MM:SS" ("time"), date and time ("short"), or as the journal
    // writes it ("journal").
    QString NowText(const char* Pattern) const;
    // A reading in the display scale with Digits decimals and its unit.
    QString Temperature(int Digits, double Value) const;
};

} // namespace vantrel::app
