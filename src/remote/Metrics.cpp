#include "remote/Metrics.h"

#include "platform/BuildInfo.h"

#include <charconv>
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

void TMetrics::Reading(const TSensorReading& R) {
    std::lock_guard Lock(Mutex);
    TSensor& S = Sensors[R.Id];
    S.Name = R.Name;
    S.Family = R.Family;
    S.Celsius = R.Celsius;
    S.Alarm = R.Alarm;
    if (R.HighLimit)
        S.HighLimit = R.HighLimit;
    if (R.LowLimit)
        S.LowLimit = R.LowLimit;
    ++S.Reads;
    if (!R.Celsius)
        ++S.Failures;
}

void TMetrics::CycleDone(double Seconds) {
    std::lock_guard Lock(Mutex);
    CycleSeconds = Seconds;
    ++Cycles;
}

void TMetrics::State(TMonitorState State) {
    std::lock_guard Lock(Mutex);
    MonitorState = State;
}

void TMetrics::SetMqttStats(std::function<TMqttStats()> Source) {
    std::lock_guard Lock(Mutex);
    MqttStats = std::move(Source);
}

std::string TMetrics::Render() const {
    std::function<TMqttStats()> MqttSource;
    std::string Out;
    {
        std::lock_guard Lock(Mutex);
        MqttSource = MqttStats;
        Header(Out, "vantrel_build_info", "gauge", "Version of the running program.");
        Sample(Out, "vantrel_build_info", std::string("version=\"") + platform::Version + "\"", 1);

        Header(Out, "vantrel_monitor_state", "gauge", "Monitoring state: 1 for the current one.");
        for (TMonitorState S : {msRunning, msStopped, msPaused, msOffline})
            Sample(Out, "vantrel_monitor_state", std::string("state=\"") + StateName(S) + "\"",
                   S == MonitorState ? 1 : 0);

        Header(Out, "vantrel_cycles_total", "counter", "Monitoring cycles completed.");
        Sample(Out, "vantrel_cycles_total", "", static_cast<double>(Cycles));
        if (CycleSeconds) {
            Header(Out, "vantrel_cycle_duration_seconds", "gauge",
                   "Time the last monitoring cycle took to convert, read and evaluate.");
            Sample(Out, "vantrel_cycle_duration_seconds", "", *CycleSeconds);
        }

        std::map<std::string, std::string> Labels;
        for (const auto& [Id, S] : Sensors)
            Labels[Id] = "id=\"" + LabelValue(Id) + "\",name=\"" + LabelValue(S.Name) +
                         "\",family=\"" + FamilyName(S.Family) + "\"";

        Header(Out, "vantrel_temperature_celsius", "gauge",
               "Last temperature read; absent while the sensor's reading fails.");
        for (const auto& [Id, S] : Sensors)
            if (S.Celsius)
                Sample(Out, "vantrel_temperature_celsius", Labels[Id], *S.Celsius);

        Header(Out, "vantrel_sensor_alarm", "gauge",
               "Alarm state of the last reading: 1 for the current one.");
        for (const auto& [Id, S] : Sensors)
            for (devices::TAlarmType A : {devices::atNormal, devices::atHigh, devices::atLow,
                                          devices::atError, devices::atOff})
                Sample(Out, "vantrel_sensor_alarm", Labels[Id] + ",state=\"" + AlarmName(A) + "\"",
                       A == S.Alarm ? 1 : 0);

        Header(Out, "vantrel_sensor_high_limit_celsius", "gauge",
               "Upper alarm limit (TH) in the sensor.");
        for (const auto& [Id, S] : Sensors)
            if (S.HighLimit)
                Sample(Out, "vantrel_sensor_high_limit_celsius", Labels[Id], *S.HighLimit);
        Header(Out, "vantrel_sensor_low_limit_celsius", "gauge",
               "Lower alarm limit (TL) in the sensor.");
        for (const auto& [Id, S] : Sensors)
            if (S.LowLimit)
                Sample(Out, "vantrel_sensor_low_limit_celsius", Labels[Id], *S.LowLimit);

        Header(Out, "vantrel_sensor_reads_total", "counter",
               "Readings taken, failed ones included.");
        for (const auto& [Id, S] : Sensors)
            Sample(Out, "vantrel_sensor_reads_total", Labels[Id], static_cast<double>(S.Reads));
        Header(Out, "vantrel_sensor_read_failures_total", "counter", "Readings that failed.");
        for (const auto& [Id, S] : Sensors)
            Sample(Out, "vantrel_sensor_read_failures_total", Labels[Id],
                   static_cast<double>(S.Failures));
    }
    if (MqttSource) {
        // Asked outside the lock: the publisher has its own.
        const TMqttStats M = MqttSource();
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
    }
    return Out;
}

} // namespace vantrel::remote
