#pragma once
// Connects a monitor with the world beyond its machine: publishes its readings, states, alarms
// and actuator changes over MQTT, and feeds the figures of the metrics endpoint that the web
// service serves; starts and stops publishing as the monitor's settings say, when they are read
// and whenever they are applied.
// Commands that arrive over MQTT become monitor requests. Problems go to the monitor's journal.
//
// Create it beside the monitor before the monitor runs (it subscribes to the monitor's events)
// and destroy it after the monitor's thread has ended.

#include "monitor/Monitor.h"
#include "remote/Metrics.h"
#include "remote/MqttPublisher.h"
#include "web/WebService.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::remote {

// The event text of the link's journal entries.
inline constexpr const char* MqttJournalEvent = "MQTT";

class TRemoteLink {
public:
    // PasswordFromEnvironment is the MQTT password used when the settings name no password
    // file (the service passes the value of PasswordVariable); may be null.
    TRemoteLink(monitor::TMonitor& Monitor, const char* PasswordFromEnvironment);
    TRemoteLink(const TRemoteLink&) = delete;
    TRemoteLink& operator=(const TRemoteLink&) = delete;

    // The publisher's counts, all zero while publishing is off. Dropped counts the messages
    // the broker never got. Any thread.
    TMqttStats MqttStats() const;
    // The port the metrics endpoint listens on; 0 while it is off. Any thread.
    int MetricsPort() const;

private:
    // On the monitor's thread.
    void Event(const monitor::TMonitorEvent& E);
    void ConfigureMqtt(const config::TSettings& S);
    void Reading(const monitor::TReading& R);
    // On the publisher's threads.
    void Command(const TRemoteCommand& C);
    void ConnectionChange(bool Connected, const std::string& Text);
    // Any thread: the entry is added on the monitor's thread.
    void Journal(const char* Event, const std::string& Text);

    monitor::TMonitor& Monitor;
    std::optional<std::string> EnvironmentPassword;
    TMetrics Metrics;
    web::TWebService Web{Monitor, [this] { return Metrics.Render(); }};
    std::map<std::string, devices::TAlarmType> AlarmTold; // by ROM: the last alarm published
    uint64_t DroppedCounted = 0; // of the publisher's drops, those put into the bus health

    std::mutex ConnectionLock;
    std::optional<std::pair<bool, std::string>> LastConnection; // the last one journaled

    // Replaced on the monitor's thread only, under Lock, so that other threads may ask them.
    mutable std::mutex Lock;
    std::optional<TMqttOptions> MqttRunning; // what the publisher was started with
    std::unique_ptr<TMqttPublisher> Publisher;
};

} // namespace vantrel::remote
