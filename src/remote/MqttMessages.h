#pragma once
// The topics and payloads that go to the MQTT broker, and the commands that come back. Pure
// functions of their inputs, so every byte a subscriber sees can be checked without a broker.
//
// Under the prefix P (default vantrel/<host name>):
//   P/status               online | offline (retained; the broker sends offline as the last will)
//   P/state                {"state": running | stopped | paused | offline | stale, "reason"}
//   P/sensor/<ROM>         {"id","name","family","value","unit","celsius","alarm","status",...}
//   P/sensor/<ROM>/availability  online while its readings are good and fresh, else offline
//   P/alarm                an alarm event, the same fields as a reading (never retained)
//   P/switch/<ROM>         {"id","name","state":"on"|"off","level"}
//   P/port/<ADDRESS>/<BIT> {"name","address","bit","state"}
//   P/switch/<ROM>/set     command: on | off
//   P/monitor/set          command: start | stop

#include "remote/RemoteTypes.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::remote {

struct TMqttMessage {
    std::string Topic;
    std::string Payload;
    bool Retain = false;
    bool operator==(const TMqttMessage&) const = default;
};

// "vantrel/<host name>", with characters that are not allowed in a topic level replaced.
std::string DefaultTopicPrefix(const std::string& HostName);

std::string AvailabilityTopic(const std::string& Prefix);
inline constexpr const char* PayloadOnline = "online";
inline constexpr const char* PayloadOffline = "offline";

// What the monitor is doing and why: "stale" while it should be running but has completed no
// cycle for the staleness period; Reason says why it is offline or stale (empty otherwise).
TMqttMessage StateMessage(const std::string& Prefix, TMonitorState State, bool Stale,
                          const std::string& Reason, bool Retain);
std::string SensorAvailabilityTopic(const std::string& Prefix, const std::string& Id);
// Time is stamped into the payload as UTC ("2026-12-15T06:30:00Z").
TMqttMessage ReadingMessage(const std::string& Prefix, const TSensorReading& Reading, bool Retain,
                            std::time_t Time);
TMqttMessage AlarmMessage(const std::string& Prefix, const TSensorReading& Reading,
                          std::time_t Time);
TMqttMessage SwitchMessage(const std::string& Prefix, const TSwitchState& Switch, bool Retain);
TMqttMessage PortBitMessage(const std::string& Prefix, const TPortBitState& Bit, bool Retain);

// The discovery configuration of one thermometer for a home-automation hub: a temperature
// sensor entity and a binary sensor that is on while the reading is beyond a limit, both
// available only while the program and the sensor's readings are, and expired by the hub after
// ExpireAfter seconds without a reading. Retained, so the hub finds them after its own restart.
std::vector<TMqttMessage> DiscoveryMessages(const std::string& Prefix,
                                            const std::string& DiscoveryPrefix,
                                            const TSensorReading& Reading, int ExpireAfter);
// The discovery configuration of a DS2405: a switch entity with its command topic when
// Commands, else a read-only binary sensor; and an empty configuration for the other kind, which
// removes an entity left from before.
std::vector<TMqttMessage> SwitchDiscoveryMessages(const std::string& Prefix,
                                                  const std::string& DiscoveryPrefix,
                                                  const TSwitchState& Switch, bool Commands);

// The command carried by a message on one of the command topics; none when the topic is not a
// command topic, the kind of command is not enabled or the payload is not understood.
std::optional<TRemoteCommand> ParseCommand(const std::string& Prefix, const std::string& Topic,
                                           const std::string& Payload, bool SwitchCommands,
                                           bool MonitorCommands);
std::string SwitchCommandTopic(const std::string& Prefix,
                               const std::string& Id);      // P/switch/<ROM>/set
std::string MonitorCommandTopic(const std::string& Prefix); // P/monitor/set

} // namespace vantrel::remote
