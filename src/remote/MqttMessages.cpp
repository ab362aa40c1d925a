#include "remote/MqttMessages.h"

#include "devices/Family.h"
#include "platform/BuildInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vantrel::remote {

namespace {

using nlohmann::json;

// Four decimals keep the readings exact (the finest step is 1/16 °C) and avoid binary noise
// such as 70.69999999999999 after a scale conversion.
json Number(std::optional<double> Value) {
    if (!Value || !std::isfinite(*Value))
        return nullptr;
    return std::round(*Value * 1e4) / 1e4;
}

std::string UtcText(std::time_t Time) {
    std::tm Tm{};
    gmtime_r(&Time, &Tm);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Tm);
    return Text;
}

json ReadingJson(const TSensorReading& R, std::time_t Time) {
    std::optional<double> Value;
    if (R.Celsius)
        Value = devices::FromCelsius(R.Scale, *R.Celsius);
    return json{{"id", R.Id},
                {"name", R.Name},
                {"family", R.Model},
                {"value", Number(Value)},
                {"unit", UnitOf(R.Scale)},
                {"celsius", Number(R.Celsius)},
                {"alarm", AlarmName(R.Alarm)},
                {"status", R.Status},
                {"high_limit_celsius", Number(R.HighLimit)},
                {"low_limit_celsius", Number(R.LowLimit)},
                {"time", UtcText(Time)}};
}

// Names come from the device lists and may hold anything; a payload must stay valid UTF-8 JSON.
std::string Dump(const json& J) {
    return J.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsRomId(const std::string& Text) {
    return Text.size() == 16 && std::all_of(Text.begin(), Text.end(), [](unsigned char C) {
               return std::isdigit(C) || (C >= 'A' && C <= 'F');
           });
}

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

} // namespace

std::string DefaultTopicPrefix(const std::string& HostName) {
    std::string Host = HostName.empty() ? std::string("localhost") : HostName;
    for (char& C : Host)
        if (C == '/' || C == '+' || C == '#' || C == '\0')
            C = '_';
    return "vantrel/" + Host;
}

std::string AvailabilityTopic(const std::string& Prefix) {
    return Prefix + "/status";
}

TMqttMessage StateMessage(const std::string& Prefix, TMonitorState State, bool Stale,
                          const std::string& Reason, bool Retain) {
    const json J{{"state", Stale ? "stale" : StateName(State)}, {"reason", Reason}};
    return {Prefix + "/state", Dump(J), Retain};
}

std::string SensorAvailabilityTopic(const std::string& Prefix, const std::string& Id) {
    return Prefix + "/sensor/" + Id + "/availability";
}

TMqttMessage ReadingMessage(const std::string& Prefix, const TSensorReading& Reading, bool Retain,
                            std::time_t Time) {
    return {Prefix + "/sensor/" + Reading.Id, Dump(ReadingJson(Reading, Time)), Retain};
}

TMqttMessage AlarmMessage(const std::string& Prefix, const TSensorReading& Reading,
                          std::time_t Time) {
    return {Prefix + "/alarm", Dump(ReadingJson(Reading, Time)), false};
}

TMqttMessage SwitchMessage(const std::string& Prefix, const TSwitchState& Switch, bool Retain) {
    json J{{"id", Switch.Id}, {"name", Switch.Name}, {"state", Switch.On ? "on" : "off"}};
    J["level"] = Switch.Level ? json(*Switch.Level ? 1 : 0) : json(nullptr);
    return {Prefix + "/switch/" + Switch.Id, Dump(J), Retain};
}

TMqttMessage PortBitMessage(const std::string& Prefix, const TPortBitState& Bit, bool Retain) {
    char Address[16];
    std::snprintf(Address, sizeof Address, "%04X", static_cast<unsigned>(Bit.Address) & 0xFFFFu);
    const json J{
        {"name", Bit.Name}, {"address", Address}, {"bit", Bit.Bit}, {"state", Bit.On ? 1 : 0}};
    return {Prefix + "/port/" + Address + "/" + std::to_string(Bit.Bit), Dump(J), Retain};
}

namespace {

json DeviceJson(const std::string& Id, const std::string& Name, const std::string& Model) {
    return json{{"identifiers", json::array({"vantrel_" + Id})},
                {"name", Name},
                {"model", Model},
                {"sw_version", platform::Version}};
}

// The program's availability, and the device's own when it has one.
json Availability(const std::string& Prefix, const std::string& DeviceTopic) {
    json List = json::array({{{"topic", AvailabilityTopic(Prefix)}}});
    if (!DeviceTopic.empty())
        List.push_back({{"topic", DeviceTopic}});
    return List;
}

} // namespace

std::vector<TMqttMessage> DiscoveryMessages(const std::string& Prefix,
                                            const std::string& DiscoveryPrefix,
                                            const TSensorReading& Reading, int ExpireAfter) {
    const std::string Id = Reading.Id;
    const json Common{{"state_topic", Prefix + "/sensor/" + Id},
                      {"availability", Availability(Prefix, SensorAvailabilityTopic(Prefix, Id))},
                      {"availability_mode", "all"},
                      {"payload_available", PayloadOnline},
                      {"payload_not_available", PayloadOffline},
                      {"expire_after", ExpireAfter},
                      {"device", DeviceJson(Id, Reading.Name, Reading.Model)}};

    // The hub names entities after their device: the temperature is the device's main entity
    // (no name of its own), the alarm is "<device> Alarm".
    json Sensor = Common;
    Sensor["name"] = nullptr;
    Sensor["unique_id"] = "vantrel_" + Id + "_temperature";
    Sensor["device_class"] = "temperature";
    Sensor["state_class"] = "measurement";
    Sensor["unit_of_measurement"] = UnitOf(Reading.Scale);
    // A failed reading has a null value, which the hub shows as unknown.
    Sensor["value_template"] = "{{ value_json.value }}";

    json Alarm = Common;
    Alarm["name"] = "Alarm";
    Alarm["unique_id"] = "vantrel_" + Id + "_alarm";
    Alarm["device_class"] = "problem";
    Alarm["value_template"] = "{{ 'ON' if value_json.alarm in ['high', 'low'] else 'OFF' }}";

    return {
        {DiscoveryPrefix + "/sensor/vantrel/" + Id + "/config", Dump(Sensor), true},
        {DiscoveryPrefix + "/binary_sensor/vantrel/" + Id + "_alarm/config", Dump(Alarm), true}};
}

std::vector<TMqttMessage> SwitchDiscoveryMessages(const std::string& Prefix,
                                                  const std::string& DiscoveryPrefix,
                                                  const TSwitchState& Switch, bool Commands) {
    const std::string& Id = Switch.Id;
    json Entity{{"name", nullptr},
                {"unique_id", "vantrel_" + Id + "_switch"},
                {"state_topic", Prefix + "/switch/" + Id},
                {"value_template", "{{ value_json.state }}"},
                {"availability", Availability(Prefix, "")},
                {"payload_available", PayloadOnline},
                {"payload_not_available", PayloadOffline},
                {"device", DeviceJson(Id, Switch.Name, devices::FamilyName(devices::famDS2405))}};
    if (Commands) {
        Entity["command_topic"] = SwitchCommandTopic(Prefix, Id);
        Entity["payload_on"] = "on";
        Entity["payload_off"] = "off";
        Entity["state_on"] = "on";
        Entity["state_off"] = "off";
    } else {
        Entity["payload_on"] = "on";
        Entity["payload_off"] = "off";
    }
    const std::string SwitchTopic = DiscoveryPrefix + "/switch/vantrel/" + Id + "/config";
    const std::string SensorTopic = DiscoveryPrefix + "/binary_sensor/vantrel/" + Id + "/config";
    return {{Commands ? SwitchTopic : SensorTopic, Dump(Entity), true},
            {Commands ? SensorTopic : SwitchTopic, "", true}};
}

std::string SwitchCommandTopic(const std::string& Prefix, const std::string& Id) {
    return Prefix + "/switch/" + Id + "/set";
}
std::string MonitorCommandTopic(const std::string& Prefix) {
    return Prefix + "/monitor/set";
}

std::optional<TRemoteCommand> ParseCommand(const std::string& Prefix, const std::string& Topic,
                                           const std::string& Payload, bool SwitchCommands,
                                           bool MonitorCommands) {
    const std::string Word = Lower(Payload);
    if (Topic == MonitorCommandTopic(Prefix)) {
        if (!MonitorCommands)
            return std::nullopt;
        if (Word == "start")
            return TRemoteCommand{TRemoteCommand::TKind::StartMonitoring, "", false};
        if (Word == "stop")
            return TRemoteCommand{TRemoteCommand::TKind::StopMonitoring, "", false};
        return std::nullopt;
    }
    const std::string Head = Prefix + "/switch/";
    const std::string Tail = "/set";
    if (!SwitchCommands || Topic.size() != Head.size() + 16 + Tail.size() ||
        Topic.compare(0, Head.size(), Head) != 0 ||
        Topic.compare(Topic.size() - Tail.size(), Tail.size(), Tail) != 0)
        return std::nullopt;
    const std::string Id = Topic.substr(Head.size(), 16);
    if (!IsRomId(Id) || (Word != "on" && Word != "off"))
        return std::nullopt;
    return TRemoteCommand{TRemoteCommand::TKind::Switch, Id, Word == "on"};
}

} // namespace vantrel::remote
