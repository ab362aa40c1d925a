#include "remote/Metrics.h"
#include "platform/BuildInfo.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::remote;

namespace {

TSensorReading Reading(const char* Id, const char* Name, std::optional<double> Celsius,
                       devices::TAlarmType Alarm) {
    TSensorReading R;
    R.Id = Id;
    R.Name = Name;
    R.Family = devices::famDS18B20;
    R.Scale = devices::tfKelvin; // metrics are in °C whatever the user's scale
    R.Celsius = Celsius;
    R.Alarm = Alarm;
    R.HighLimit = 30;
    R.LowLimit = -5;
    return R;
}

bool Has(const std::string& Text, const std::string& Line) {
    return Text.find("\n" + Line + "\n") != std::string::npos;
}

} // namespace

TEST(Metrics, SensorsStateAndCycleAreExposed) {
    TMetrics M;
    M.State(msRunning);
    M.Reading(Reading("790000035D3BA228", "Котёл", 21.5, devices::atNormal));
    M.Reading(Reading("790000035D3BA228", "Котёл", 31, devices::atHigh));
    M.CycleDone(0.8125);
    const std::string T = M.Render();
    const std::string L = R"(id="790000035D3BA228",name="Котёл",family="DS18B20")";
    EXPECT_TRUE(
        Has(T, std::string(R"(vantrel_build_info{version=")") + platform::Version + R"("} 1)"))
        << T;
    EXPECT_TRUE(Has(T, R"(vantrel_monitor_state{state="running"} 1)"));
    EXPECT_TRUE(Has(T, R"(vantrel_monitor_state{state="stopped"} 0)"));
    EXPECT_TRUE(Has(T, "vantrel_temperature_celsius{" + L + "} 31"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_alarm{" + L + R"(,state="high"} 1)"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_alarm{" + L + R"(,state="normal"} 0)"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_high_limit_celsius{" + L + "} 30"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_low_limit_celsius{" + L + "} -5"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_reads_total{" + L + "} 2"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_read_failures_total{" + L + "} 0"));
    EXPECT_TRUE(Has(T, "vantrel_cycle_duration_seconds 0.8125"));
    EXPECT_TRUE(Has(T, "vantrel_cycles_total 1"));
    EXPECT_EQ(T.find("vantrel_mqtt"), std::string::npos); // publishing is off
}

TEST(Metrics, FailedReadingIsCountedAndItsTemperatureWithdrawn) {
    TMetrics M;
    M.Reading(Reading("790000035D3BA228", "a", 20, devices::atNormal));
    M.Reading(Reading("790000035D3BA228", "a", std::nullopt, devices::atError));
    const std::string T = M.Render();
    EXPECT_EQ(T.find("vantrel_temperature_celsius{"), std::string::npos);
    EXPECT_NE(
        T.find(
            R"(vantrel_sensor_read_failures_total{id="790000035D3BA228",name="a",family="DS18B20"} 1)"),
        std::string::npos);
    EXPECT_NE(T.find(R"(,state="error"} 1)"), std::string::npos);
}

TEST(Metrics, LabelValuesAreEscaped) {
    EXPECT_EQ(LabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    TMetrics M;
    M.Reading(Reading("790000035D3BA228", "say \"hi\"\n", 1, devices::atNormal));
    EXPECT_NE(M.Render().find(R"(name="say \"hi\"\n")"), std::string::npos);
}

TEST(Metrics, MqttFiguresComeFromThePublisher) {
    TMetrics M;
    M.SetMqttStats([] { return TMqttStats{true, 3, 120, 7, 2}; });
    const std::string T = M.Render();
    EXPECT_TRUE(Has(T, "vantrel_mqtt_connected 1"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_sent_total 120"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_dropped_total 7"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_queued 3"));
}
