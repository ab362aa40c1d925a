#include "remote/Metrics.h"

#include "platform/BuildInfo.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace vantrel::remote {

namespace {

std::string Number(double Value) {
    if (std::isnan(Value))
        return "NaN";
    char Buffer[32];
    auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return std::string(Buffer, Ec == std::errc() ? End : Buffer);
}

void Header(std::string& Out, const char* Name, const char* Type, const char* Help) {
    Out += "# HELP ";
    Out += Name;
    Out += ' ';
    Out += Help;
    Out += "\n# TYPE ";
    Out += Name;
    Out += ' ';
    Out += Type;
    Out += '\n';
}

void Sample(std::string& Out, const char* Name, const std::string& Labels, double Value) {
    Out += Name;
    if (!Labels.empty()) {
        Out += '{';
        Out += Labels;
        Out += '}';
    }
    Out += ' ';
    Out += Number(Value);
    Out += '\n';
}

} // namespace

std::string LabelValue(const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (char C : Text) {
        if (C == '\\')
            Out += "\\\\";
        else if (C == '"')
            Out += "\\\"";
        else if (C == '\n')
            Out += "\\n";
        else
            Out += C;
    }
    return Out;
}

double UnixNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void TMetrics::Reading(const TSensorReading& R, double Now) {
    std::lock_guard Lock(Mutex);
    TMetricsSensor& S = Current.Sensors[R.Id];
    S.Name = R.Name;
    S.Model = R.Model;
    S.Celsius = R.Celsius;
    S.Alarm = R.Alarm;
    if (R.HighLimit)
        S.HighLimit = R.HighLimit;
    if (R.LowLimit)
        S.LowLimit = R.LowLimit;
    ++S.Reads;
    if (R.Celsius) {
        S.LastSuccess = Now;
        Current.AdapterUp = true; // it answered
    } else {
        ++S.Failures;
    }
}

void TMetrics::CycleDone(double Seconds, double Now, double StaleAfter) {
    std::lock_guard Lock(Mutex);
    Current.CycleSeconds = Seconds;
    Current.LastCycle = Now;
    Current.StaleAfter = StaleAfter;
    Current.AdapterUp = true;
    ++Current.Cycles;
}

void TMetrics::StaleAfter(double Seconds) {
    std::lock_guard Lock(Mutex);
    Current.StaleAfter = Seconds;
}

void TMetrics::State(TMonitorState State) {
    std::lock_guard Lock(Mutex);
    Current.MonitorState = State;
}

void TMetrics::AdapterUp(bool Up) {
    std::lock_guard Lock(Mutex);
    Current.AdapterUp = Up;
}

void TMetrics::CommandRefused() {
    std::lock_guard Lock(Mutex);
    ++Current.CommandsRefused;
}

void TMetrics::SetMqttStats(std::function<TMqttStats()> Source) {
    std::lock_guard Lock(Mutex);
    MqttStats = std::move(Source);
}

TMetricsData TMetrics::Data() const {
    std::function<TMqttStats()> MqttSource;
    TMetricsData D;
    {
        std::lock_guard Lock(Mutex);
        D = Current;
        MqttSource = MqttStats;
    }
    // Asked outside the lock: the publisher has its own.
    if (MqttSource)
        D.Mqtt = MqttSource();
    return D;
}

std::string TMetrics::Render() const {
    return RenderMetrics(Data(), UnixNow());
}

std::string RenderMetrics(const TMetricsData& D, double Now) {
    auto Live = [&](const TMetricsSensor& S) {
        return S.Celsius && S.LastSuccess && Now - *S.LastSuccess <= D.StaleAfter;
    };
    // A monitor that should be cycling but has not completed a cycle for the staleness period
    // has lost its adapter even before the session says so (a bus call that hangs).
    const bool CycleOverdue = D.MonitorState == TMonitorState::Running && D.LastCycle &&
                              Now - *D.LastCycle > D.StaleAfter;
    std::string Out;
    Header(Out, "vantrel_build_info", "gauge", "Version of the running program.");
    Sample(Out, "vantrel_build_info", std::string("version=\"") + platform::Version + "\"", 1);

    Header(Out, "vantrel_monitor_state", "gauge", "Monitoring state: 1 for the current one.");
    for (TMonitorState S : {TMonitorState::Running, TMonitorState::Stopped, TMonitorState::Paused,
                            TMonitorState::Offline})
        Sample(Out, "vantrel_monitor_state", std::string("state=\"") + StateName(S) + "\"",
               S == D.MonitorState ? 1 : 0);
    Header(Out, "vantrel_adapter_up", "gauge",
           "1 while the 1-Wire adapter answers and monitoring cycles complete.");
    Sample(Out, "vantrel_adapter_up", "", D.AdapterUp && !CycleOverdue ? 1 : 0);

    Header(Out, "vantrel_cycles_total", "counter", "Monitoring cycles completed.");
    Sample(Out, "vantrel_cycles_total", "", static_cast<double>(D.Cycles));
    if (D.CycleSeconds) {
        Header(Out, "vantrel_cycle_duration_seconds", "gauge",
               "Time the last monitoring cycle took to convert, read and evaluate.");
        Sample(Out, "vantrel_cycle_duration_seconds", "", *D.CycleSeconds);
    }
    if (D.LastCycle) {
        Header(Out, "vantrel_last_cycle_timestamp_seconds", "gauge",
               "Unix time the last monitoring cycle completed.");
        Sample(Out, "vantrel_last_cycle_timestamp_seconds", "", *D.LastCycle);
    }

    std::map<std::string, std::string> Labels;
    for (const auto& [Id, S] : D.Sensors)
        Labels[Id] = "id=\"" + LabelValue(Id) + "\",name=\"" + LabelValue(S.Name) + "\",family=\"" +
                     LabelValue(S.Model) + "\"";

    Header(Out, "vantrel_temperature_celsius", "gauge",
           "Last temperature read; absent while the sensor's reading fails or is stale.");
    for (const auto& [Id, S] : D.Sensors)
        if (Live(S))
            Sample(Out, "vantrel_temperature_celsius", Labels[Id], *S.Celsius);

    Header(Out, "vantrel_sensor_alarm", "gauge",
           "Alarm state of the last reading: 1 for the current one; error while it fails or is "
           "stale.");
    for (const auto& [Id, S] : D.Sensors) {
        const devices::TAlarmType Shown =
            Live(S) || S.Alarm == devices::atOff ? S.Alarm : devices::atError;
        for (devices::TAlarmType A :
             {devices::atNormal, devices::atHigh, devices::atLow, devices::atError, devices::atOff})
            Sample(Out, "vantrel_sensor_alarm", Labels[Id] + ",state=\"" + AlarmName(A) + "\"",
                   A == Shown ? 1 : 0);
    }

    Header(Out, "vantrel_sensor_last_success_timestamp_seconds", "gauge",
           "Unix time of the sensor's last good reading.");
    for (const auto& [Id, S] : D.Sensors)
        if (S.LastSuccess)
            Sample(Out, "vantrel_sensor_last_success_timestamp_seconds", Labels[Id],
                   *S.LastSuccess);

    Header(Out, "vantrel_sensor_high_limit_celsius", "gauge",
           "Upper alarm limit (TH) in the sensor.");
    for (const auto& [Id, S] : D.Sensors)
        if (S.HighLimit)
            Sample(Out, "vantrel_sensor_high_limit_celsius", Labels[Id], *S.HighLimit);
    Header(Out, "vantrel_sensor_low_limit_celsius", "gauge",
           "Lower alarm limit (TL) in the sensor.");
    for (const auto& [Id, S] : D.Sensors)
        if (S.LowLimit)
            Sample(Out, "vantrel_sensor_low_limit_celsius", Labels[Id], *S.LowLimit);

    Header(Out, "vantrel_sensor_reads_total", "counter", "Readings taken, failed ones included.");
    for (const auto& [Id, S] : D.Sensors)
        Sample(Out, "vantrel_sensor_reads_total", Labels[Id], static_cast<double>(S.Reads));
    Header(Out, "vantrel_sensor_read_failures_total", "counter", "Readings that failed.");
    for (const auto& [Id, S] : D.Sensors)
        Sample(Out, "vantrel_sensor_read_failures_total", Labels[Id],
               static_cast<double>(S.Failures));

    if (D.Mqtt) {
        const TMqttStats& M = *D.Mqtt;
        Header(Out, "vantrel_mqtt_connected", "gauge", "1 while connected to the MQTT broker.");
        Sample(Out, "vantrel_mqtt_connected", "", M.Connected ? 1 : 0);
        Header(Out, "vantrel_mqtt_messages_sent_total", "counter",
               "MQTT messages handed to the broker connection.");
        Sample(Out, "vantrel_mqtt_messages_sent_total", "", static_cast<double>(M.Sent));
        Header(Out, "vantrel_mqtt_messages_dropped_total", "counter",
               "MQTT messages lost while the broker was away.");
        Sample(Out, "vantrel_mqtt_messages_dropped_total", "", static_cast<double>(M.Dropped));
        Header(Out, "vantrel_mqtt_messages_queued", "gauge", "MQTT messages waiting to be sent.");
        Sample(Out, "vantrel_mqtt_messages_queued", "", static_cast<double>(M.Queued));
        Header(Out, "vantrel_mqtt_commands_refused_total", "counter",
               "MQTT commands refused: not understood, for an unknown switch or over the rate "
               "limit.");
        Sample(Out, "vantrel_mqtt_commands_refused_total", "",
               static_cast<double>(D.CommandsRefused));
    }
    return Out;
}

} // namespace vantrel::remote
