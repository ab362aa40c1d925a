/*
 * Checks the text that goes over MQTT, with no broker running: readings, alarms, states, switches,
 * port bits and hub discovery entries become topic and payload pairs, and incoming commands are
 * parsed. Payloads are parsed as JSON before they are compared, so key order and spacing do not
 * matter, while a quote left unescaped would break the parse. The reading, alarm and discovery
 * tests share one sample reading, Boiler(), and change a copy of it where they need another case.
 */
#include "remote/MqttMessages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vantrel;
using namespace vantrel::remote;
using nlohmann::json;

namespace {

const std::string P = "vantrel/boiler";
constexpr std::time_t Noon = 1781524800; // 2026-06-15 12:00:00 UTC

TSensorReading Boiler() {
    TSensorReading R;
    R.Id = "790000035D3BA228";
    R.Name = "Котёл \"выход\"";
    R.Model = "DS18B20";
    R.Scale = devices::tfFarenheit;
    R.Celsius = 21.5;
    R.Alarm = devices::atHigh;
    R.Status = "OK";
    R.HighLimit = 20;
    R.LowLimit = -10;
    return R;
}

} // namespace

TEST(MqttMessages, ReadingCarriesBothScalesAlarmAndStatus) {
    const TMqttMessage M = ReadingMessage(P, Boiler(), true, Noon);
    EXPECT_EQ(M.Topic, "vantrel/boiler/sensor/790000035D3BA228");
    EXPECT_TRUE(M.Retain);
    const json J = json::parse(M.Payload);
    EXPECT_EQ(J["id"], "790000035D3BA228");
    EXPECT_EQ(J["name"], "Котёл \"выход\"");
    EXPECT_EQ(J["family"], "DS18B20");
    // 21.5 * 9 / 5 + 32 = 70.7, and the comparison is exact.
    EXPECT_EQ(J["value"], 70.7); // rounded, not 70.69999999999999
    EXPECT_EQ(J["unit"], "°F");
    EXPECT_EQ(J["celsius"], 21.5);
    EXPECT_EQ(J["alarm"], "high");
    EXPECT_EQ(J["status"], "OK");
    // Limits stay in Celsius whatever the sensor's scale: 20 here, not 68.
    EXPECT_EQ(J["high_limit_celsius"], 20);
    // The text is in UTC, so it must come out the same in whatever time zone the test runs.
    EXPECT_EQ(J["time"], "2026-06-15T12:00:00Z");
}

TEST(MqttMessages, FailedReadingHasNullValuesAndItsErrorText) {
    TSensorReading R = Boiler();
    // With no temperature both value fields become null. The lookups below are on a const object
    // and need the keys to exist, so the payload has to carry null rather than leave them out.
    R.Celsius.reset();
    R.Alarm = devices::atError;
    R.Status = "Sensor read error";
    R.Model = "DS18S20";
    const json J = json::parse(ReadingMessage(P, R, false, Noon).Payload);
    EXPECT_TRUE(J["value"].is_null());
    EXPECT_TRUE(J["celsius"].is_null());
    EXPECT_EQ(J["alarm"], "error");
    EXPECT_EQ(J["status"], "Sensor read error");
    EXPECT_EQ(J["family"], "DS18S20");
}

TEST(MqttMessages, AlarmEventsAreNeverRetained) {
    // A broker hands a retained message to later subscribers too, and an old alarm would then look
    // like a new one.
    const TMqttMessage M = AlarmMessage(P, Boiler(), Noon);
    EXPECT_EQ(M.Topic, "vantrel/boiler/alarm");
    EXPECT_FALSE(M.Retain);
    EXPECT_EQ(json::parse(M.Payload)["alarm"], "high");
}

TEST(MqttMessages, StateSwitchAndPortBitTopics) {
    struct TCase {
        TMonitorState State;
        bool Stale;
        const char* Reason;
        const char* Payload;
    };
    // The third case has the monitor Running but stale: "stale" replaces "running" in the payload,
    // and the reason says why.
    for (const TCase& C : {
             TCase{TMonitorState::Paused, false, "", R"({"reason":"","state":"paused"})"},
             TCase{TMonitorState::Offline, false, "Port COM1 not found",
                   R"({"reason":"Port COM1 not found","state":"offline"})"},
             TCase{TMonitorState::Running, true, "no monitoring cycle completed for 7 s",
                   R"({"reason":"no monitoring cycle completed for 7 s","state":"stale"})"},
         }) {
        const TMqttMessage M = StateMessage(P, C.State, C.Stale, C.Reason, true);
        EXPECT_EQ(M.Topic, P + "/state");
        EXPECT_EQ(json::parse(M.Payload), json::parse(C.Payload));
        EXPECT_TRUE(M.Retain);
    }
    EXPECT_EQ(SensorAvailabilityTopic(P, "790000035D3BA228"),
              P + "/sensor/790000035D3BA228/availability");
    // On is true and the level false, so a payload that mixed up the two fields would not match:
    // "state" is the word "on", "level" the number 0.
    const TMqttMessage S = SwitchMessage(P, {"C300000012345605", "Насос", true, false}, true);
    EXPECT_EQ(S.Topic, P + "/switch/C300000012345605");
    EXPECT_EQ(json::parse(S.Payload),
              json::parse(R"({"id":"C300000012345605","name":"Насос","state":"on","level":0})"));
    // The address is written as four hex digits in both topic and payload, 0x378 as "0378", and a
    // bit's state is a number, not a word as for a switch.
    const TMqttMessage B = PortBitMessage(P, {"LPT1", 0x378, 2, true}, false);
    EXPECT_EQ(B.Topic, P + "/port/0378/2");
    EXPECT_EQ(json::parse(B.Payload),
              json::parse(R"({"name":"LPT1","address":"0378","bit":2,"state":1})"));
}

TEST(MqttMessages, DiscoveryDescribesATemperatureAndAnAlarmEntity) {
    // The first message describes the temperature, the second the alarm; 36 comes back as
    // expire_after, in seconds.
    const auto Messages = DiscoveryMessages(P, "homeassistant", Boiler(), 36);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Topic, "homeassistant/sensor/vantrel/790000035D3BA228/config");
    EXPECT_EQ(Messages[1].Topic,
              "homeassistant/binary_sensor/vantrel/790000035D3BA228_alarm/config");
    // Retained, so a hub that starts after the program still finds the entities.
    EXPECT_TRUE(Messages[0].Retain && Messages[1].Retain);

    const json T = json::parse(Messages[0].Payload);
    EXPECT_EQ(T["device_class"], "temperature");
    EXPECT_EQ(T["unit_of_measurement"], "°F");
    EXPECT_EQ(T["state_class"], "measurement");
    EXPECT_EQ(T["state_topic"], P + "/sensor/790000035D3BA228");
    // "value" is in the sensor's own scale, so it agrees with the unit given above; "celsius"
    // would not for this sensor.
    EXPECT_EQ(T["value_template"], "{{ value_json.value }}");
    // Unavailable when the program is away, or the sensor's readings fail or go stale; and
    // expired by the hub itself when no reading comes at all.
    EXPECT_EQ(T["availability"], json::parse(R"([{"topic":"vantrel/boiler/status"},
        {"topic":"vantrel/boiler/sensor/790000035D3BA228/availability"}])"));
    // "all" makes the entity available only while both topics say so; one of them offline is
    // enough to hide it.
    EXPECT_EQ(T["availability_mode"], "all");
    EXPECT_EQ(T["expire_after"], 36);
    EXPECT_EQ(T["unique_id"], "vantrel_790000035D3BA228_temperature");
    EXPECT_EQ(T["device"]["model"], "DS18B20");
    EXPECT_EQ(T["device"]["name"], "Котёл \"выход\"");
    EXPECT_TRUE(T["name"].is_null()); // the device's main entity carries the device's name

    const json A = json::parse(Messages[1].Payload);
    EXPECT_EQ(A["device_class"], "problem");
    EXPECT_EQ(A["name"], "Alarm");
    // The alarm has no topic of its own here: it is read from the same reading payload as the
    // temperature.
    EXPECT_EQ(A["state_topic"], T["state_topic"]);
    EXPECT_EQ(A["unique_id"], "vantrel_790000035D3BA228_alarm");
    EXPECT_EQ(A["device"], T["device"]); // both entities belong to one device
    EXPECT_EQ(A["availability"], T["availability"]);
}

TEST(MqttMessages, SwitchDiscoveryIsASwitchOnlyWithCommands) {
    const TSwitchState Pump{"C300000012345605", "Насос", true, std::nullopt};
    const std::string SwitchTopic = "ha/switch/vantrel/C300000012345605/config";
    const std::string SensorTopic = "ha/binary_sensor/vantrel/C300000012345605/config";

    // The result holds two messages: first the entity to show, then an empty retained one that
    // deletes the entity of the other kind. Turning switch commands on or off therefore does not
    // leave two entities for one switch.
    const auto On = SwitchDiscoveryMessages(P, "ha", Pump, true);
    ASSERT_EQ(On.size(), 2u);
    EXPECT_EQ(On[0].Topic, SwitchTopic);
    const json S = json::parse(On[0].Payload);
    EXPECT_EQ(S["command_topic"], P + "/switch/C300000012345605/set");
    EXPECT_EQ(S["state_topic"], P + "/switch/C300000012345605");
    EXPECT_EQ(S["value_template"], "{{ value_json.state }}");
    // The same words that SwitchMessage writes as "state" and that ParseCommand accepts.
    EXPECT_EQ(S["payload_on"], "on");
    EXPECT_EQ(S["state_off"], "off");
    EXPECT_EQ(S["device"]["model"], "DS2405");
    // The read-only entity of before is removed.
    EXPECT_EQ(On[1], (TMqttMessage{SensorTopic, "", true}));

    const auto Off = SwitchDiscoveryMessages(P, "ha", Pump, false);
    EXPECT_EQ(Off[0].Topic, SensorTopic);
    const json B = json::parse(Off[0].Payload);
    EXPECT_FALSE(B.contains("command_topic"));
    EXPECT_EQ(B["payload_on"], "on");
    EXPECT_EQ(B["state_topic"], S["state_topic"]);
    EXPECT_EQ(Off[1], (TMqttMessage{SwitchTopic, "", true}));
    EXPECT_TRUE(On[0].Retain && Off[0].Retain);
}

TEST(MqttMessages, CommandsAreTakenOnlyWhenEnabledAndWellFormed) {
    // Switch and Monitor say which kind of command is enabled; Expected is empty where the message
    // must be refused.
    struct TCase {
        const char* Topic;
        const char* Payload;
        bool Switch, Monitor;
        std::optional<TRemoteCommand> Expected;
    };
    using C = TRemoteCommand;
    // Command words are taken in either case ("ON", "STOP"), ids are not: "c3..." is refused. So
    // are an id of 14 digits instead of 16, an unknown word, a foreign prefix, and a good command
    // whose own kind is not enabled although the other one is.
    const TCase Cases[] = {
        {"vantrel/boiler/switch/C300000012345605/set", "ON", true, false,
         C{C::TKind::Switch, "C300000012345605", true}},
        {"vantrel/boiler/switch/C300000012345605/set", "off", true, false,
         C{C::TKind::Switch, "C300000012345605", false}},
        {"vantrel/boiler/switch/C300000012345605/set", "on", false, true, std::nullopt},
        {"vantrel/boiler/switch/c300000012345605/set", "on", true, true, std::nullopt},
        {"vantrel/boiler/switch/C3000000123456/set", "on", true, true, std::nullopt},
        {"vantrel/boiler/switch/C300000012345605/set", "toggle", true, true, std::nullopt},
        {"vantrel/other/switch/C300000012345605/set", "on", true, true, std::nullopt},
        {"vantrel/boiler/monitor/set", "start", false, true,
         C{C::TKind::StartMonitoring, "", false}},
        {"vantrel/boiler/monitor/set", "STOP", false, true, C{C::TKind::StopMonitoring, "", false}},
        {"vantrel/boiler/monitor/set", "start", true, false, std::nullopt},
        {"vantrel/boiler/monitor/set", "pause", true, true, std::nullopt},
    };
    for (const TCase& K : Cases) {
        const auto Got = ParseCommand(P, K.Topic, K.Payload, K.Switch, K.Monitor);
        // ASSERT leaves the test on a mismatch, so Expected surely has a value where it is
        // dereferenced below.
        ASSERT_EQ(Got.has_value(), K.Expected.has_value()) << K.Topic << " " << K.Payload;
        if (Got) {
            EXPECT_EQ(Got->Kind, K.Expected->Kind) << K.Topic;
            EXPECT_EQ(Got->Id, K.Expected->Id) << K.Topic;
            EXPECT_EQ(Got->On, K.Expected->On) << K.Topic << " " << K.Payload;
        }
    }
}

TEST(MqttMessages, DefaultPrefixKeepsWildcardsOutOfTheHostName) {
    EXPECT_EQ(DefaultTopicPrefix("greenhouse"), "vantrel/greenhouse");
    // + and # are MQTT wildcards and / would add a topic level; each becomes an underscore, so the
    // host name stays one level.
    EXPECT_EQ(DefaultTopicPrefix("a+b#c/d"), "vantrel/a_b_c_d");
}
