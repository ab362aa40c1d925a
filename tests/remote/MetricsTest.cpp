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
    R.Model = "DS18B20";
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

constexpr double T0 = 1781524800; // a Unix time
const std::string Boiler = R"(id="790000035D3BA228",name="a",family="DS18B20")";

} // namespace

TEST(Metrics, SensorsStateAndCycleAreExposed) {
    TMetrics M;
    M.State(TMonitorState::Running);
    M.Reading(Reading("790000035D3BA228", "Котёл", 21.5, devices::atNormal), T0);
    M.Reading(Reading("790000035D3BA228", "Котёл", 31, devices::atHigh), T0 + 1);
    M.CycleDone(0.8125, T0 + 1.5, 10);
    const std::string T = RenderMetrics(M.Data(), T0 + 2);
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
    EXPECT_TRUE(Has(T, "vantrel_last_cycle_timestamp_seconds 1781524801.5"));
    EXPECT_TRUE(Has(T, "vantrel_sensor_last_success_timestamp_seconds{" + L + "} 1781524801"));
    EXPECT_TRUE(Has(T, "vantrel_adapter_up 1"));
    EXPECT_EQ(T.find("vantrel_mqtt"), std::string::npos); // publishing is off
}

TEST(Metrics, AFailedOrStaleReadingIsNeverShownAsLive) {
    // Good reading at T0, cycle done at T0 + 1, readings stale 10 s after their last success.
    struct TCase {
        const char* What;
        bool Fails;          // the last reading failed
        double ScrapedAfter; // seconds after T0
        TMonitorState State;
        bool Live, AdapterUp;
    };
    const TCase Cases[] = {
        {"fresh", false, 5, TMonitorState::Running, true, true},
        {"at the limit", false, 10, TMonitorState::Running, true, true},
        {"failed", true, 5, TMonitorState::Running, false, true},
        {"no cycle while running (adapter away)", false, 12, TMonitorState::Running, false, false},
        {"monitoring stopped", false, 12, TMonitorState::Stopped, false, true},
    };
    for (const TCase& C : Cases) {
        TMetrics M;
        M.State(TMonitorState::Running);
        M.Reading(Reading("790000035D3BA228", "a", 20, devices::atHigh), T0);
        if (C.Fails)
            M.Reading(Reading("790000035D3BA228", "a", std::nullopt, devices::atError), T0 + 0.5);
        M.CycleDone(0.75, T0 + 1, 10);
        M.State(C.State);
        const std::string T = RenderMetrics(M.Data(), T0 + C.ScrapedAfter);
        EXPECT_EQ(Has(T, "vantrel_temperature_celsius{" + Boiler + "} 20"), C.Live) << C.What;
        EXPECT_EQ(Has(T, "vantrel_sensor_alarm{" + Boiler + R"(,state="high"} 1)"), C.Live)
            << C.What;
        EXPECT_EQ(Has(T, "vantrel_sensor_alarm{" + Boiler + R"(,state="error"} 1)"), !C.Live)
            << C.What;
        // The time of the last good reading stays, whatever came after it.
        EXPECT_TRUE(
            Has(T, "vantrel_sensor_last_success_timestamp_seconds{" + Boiler + "} 1781524800"))
            << C.What;
        EXPECT_TRUE(Has(T, std::string("vantrel_adapter_up ") + (C.AdapterUp ? "1" : "0")))
            << C.What;
        EXPECT_TRUE(
            Has(T, "vantrel_sensor_read_failures_total{" + Boiler + "} " + (C.Fails ? "1" : "0")))
            << C.What;
    }
}

TEST(Metrics, AnAdapterReportedLostIsDownUntilTheNextCycle) {
    TMetrics M;
    M.State(TMonitorState::Running);
    M.CycleDone(0.75, T0, 10);
    M.AdapterUp(false);
    M.State(TMonitorState::Offline);
    EXPECT_TRUE(Has(RenderMetrics(M.Data(), T0 + 1), "vantrel_adapter_up 0"));
    M.State(TMonitorState::Running);
    M.CycleDone(0.75, T0 + 2, 10);
    EXPECT_TRUE(Has(RenderMetrics(M.Data(), T0 + 3), "vantrel_adapter_up 1"));
}

TEST(Metrics, LabelValuesAreEscaped) {
    EXPECT_EQ(LabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    TMetrics M;
    M.Reading(Reading("790000035D3BA228", "say \"hi\"\n", 1, devices::atNormal), T0);
    EXPECT_NE(M.Render().find(R"(name="say \"hi\"\n")"), std::string::npos);
}

TEST(Metrics, MqttFiguresComeFromThePublisher) {
    TMetrics M;
    M.SetMqttStats([] { return TMqttStats{true, 3, 120, 7, 2}; });
    M.CommandRefused();
    const std::string T = M.Render();
    EXPECT_TRUE(Has(T, "vantrel_mqtt_connected 1"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_sent_total 120"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_dropped_total 7"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_messages_queued 3"));
    EXPECT_TRUE(Has(T, "vantrel_mqtt_commands_refused_total 1"));
}
