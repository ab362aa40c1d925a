#pragma once
// Connects a monitor with the world beyond its machine: publishes its readings, states, alarms
// and actuator changes over MQTT, and feeds the figures of the metrics endpoint that the web
// service serves; starts and stops publishing as the monitor's settings say, when they are read
// and whenever they are applied.
// Commands that arrive over MQTT become monitor requests. Problems go to the monitor's journal.
//
// Stale is never live: a timer of its own judges whether a cycle completed within the
// staleness period (three intervals plus the cycle's time), because no event comes from a
// monitor whose adapter is away. When none did, every sensor is published as unavailable and
// a running monitor's state as "stale".
//
// The network cannot flood the journal: commands for a switch are obeyed at most
// [MQTT] SwitchRateLimit times a minute, refused ones are counted, and refusals and connection
// failures reach the journal at most once a minute, with their count.
//
// Create it beside the monitor before the monitor runs (it subscribes to the monitor's events)
// and destroy it after the monitor's thread has ended.

#include "monitor/Monitor.h"
#include "platform/Throttle.h"
#include "remote/Metrics.h"
#include "remote/MqttPublisher.h"
#include "web/WebService.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::remote {

// The event text of the link's journal entries.
inline constexpr const char* MqttJournalEvent = "MQTT";

class TRemoteLink {
public:
    // PasswordFromEnvironment is the MQTT password used when neither systemd's credentials
    // ($CREDENTIALS_DIRECTORY) nor the settings give one (the service passes the value of
    // PasswordVariable); may be null.
    TRemoteLink(monitor::TMonitor& Monitor, const char* PasswordFromEnvironment);
    ~TRemoteLink();
    TRemoteLink(const TRemoteLink&) = delete;
    TRemoteLink& operator=(const TRemoteLink&) = delete;

    // The publisher's counts, all zero while publishing is off. Dropped counts the messages
    // the broker never got. Any thread.
    TMqttStats MqttStats() const;
    // The port the metrics endpoint listens on; 0 while it is off. Any thread.
    int MetricsPort() const;

private:
    // On the monitor's thread.
    void Event(const monitor::TMonitorEvent& Event);
    void SettingsRead(const config::TSettings& S);
    void StateChanged(const monitor::TStateEvent& E);
    void CycleDone(double Seconds);
    void Reading(const monitor::TReadingEvent& E);
    void ConfigureMqtt(const config::TSettings& S);
    void ListSwitches(const std::vector<devices::TSensorInfo>& Listed);
    // A request on the monitor's thread: the switches' and port bits' outputs as they are.
    void PublishActuatorStates(monitor::TMonitor& M);
    // On the publisher's threads.
    void Command(const TRemoteCommand& C);
    void Refused(const std::string& Text);
    void ConnectionChange(bool Connected, const std::string& Text);
    // Any thread: the entry is added on the monitor's thread.
    void Journal(const char* Event, const std::string& Text);
    // The timer's thread: staleness and the held journal lines.
    void TimerLoop();
    // With Guard held: publish the state when it changed, and a sensor's availability.
    void PublishStateLocked();
    void SetAvailableLocked(const std::string& Id, bool Online);

    monitor::TMonitor& Monitor;
    std::optional<std::string> EnvironmentPassword;
    std::optional<std::string> CredentialsDirectory;
    TMetrics Metrics;
    web::TWebService Web{Monitor, [this] { return Metrics.Render(); }};
    std::map<std::string, devices::TAlarmType> AlarmTold; // by ROM: the last alarm published
    uint64_t DroppedCounted = 0;        // of the publisher's drops, those put into the bus health
    std::vector<TSwitchState> Switches; // the switch list, as the last Lists event gave it

    // What the monitor thread, the timer and the network threads share. Taken before Lock.
    std::mutex Guard;
    std::condition_variable TimerWake;
    bool TimerStop = false;
    double IntervalT = 2;           // seconds, from the settings
    double StaleAfter = 9;          // seconds
    std::optional<double> Progress; // steady time of the last cycle or start of running
    TMonitorState StateNow = TMonitorState::Offline;
    std::string Reason;                    // why offline or stale
    bool Stale = false;                    // running, but no cycle within StaleAfter
    std::optional<std::string> StateSaid;  // the last state payload published
    std::map<std::string, bool> Available; // by ROM: each sensor's published availability
    std::map<std::string, std::string> ListedSwitches; // names by ROM
    platform::TRateLimit SwitchLimit{6};
    platform::TJournalThrottle RefusedLines;
    platform::TJournalThrottle FailureLines;
    std::optional<bool> ConnectedSaid; // the kind of the last connection line journaled
    std::thread Timer;

    // Replaced on the monitor's thread only, under Guard and Lock, so that other threads may ask
    // them under either.
    mutable std::mutex Lock;
    std::optional<TMqttOptions> MqttRunning; // what the publisher was started with
    std::unique_ptr<TMqttPublisher> Publisher;
};

} // namespace vantrel::remote
