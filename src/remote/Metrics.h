#pragma once
// The figures a Prometheus server scrapes: temperature, alarm state, limits and read counters
// per sensor, the cycle time, the monitor state, the MQTT connection and the build. Fed from
// the monitor thread, rendered on the HTTP server's threads.

#include "remote/MqttPublisher.h"
#include "remote/RemoteTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::remote {

class TMetrics {
public:
    // Counts the reading (and its failure) and keeps its temperature, alarm and limits.
    void Reading(const TSensorReading& Reading);
    void CycleDone(double Seconds);
    void State(TMonitorState State);
    // Where the MQTT figures come from, when publishing is on.
    void SetMqttStats(std::function<TMqttStats()> Source);

    // The Prometheus text exposition format (version 0.0.4).
    std::string Render() const;

private:
    struct TSensor {
        std::string Name;
        int Family = 0;
        std::optional<double> Celsius;
        devices::TAlarmType Alarm = devices::atNormal;
        std::optional<double> HighLimit, LowLimit;
        uint64_t Reads = 0;
        uint64_t Failures = 0;
    };
    mutable std::mutex Mutex;
    std::map<std::string, TSensor> Sensors; // by ROM, so the output is in a stable order
    TMonitorState MonitorState = msOffline;
    std::optional<double> CycleSeconds;
    uint64_t Cycles = 0;
    std::function<TMqttStats()> MqttStats;
};

// A label value with backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& Text);

} // namespace vantrel::remote
