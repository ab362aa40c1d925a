#pragma once
// The figures a Prometheus server scrapes: temperature, alarm state, limits and read counters
// per sensor, the cycle time, the monitor state, the adapter, the MQTT connection and the build.
// Fed from the monitor thread, rendered on the HTTP server's threads.
//
// Stale is never live: a sensor whose last reading failed, or whose last good reading is older
// than the staleness period (no cycle completed for a few intervals: adapter away, monitoring
// stopped), has no temperature series and its alarm state is "error". This is judged when the
// text is rendered, so it holds while no cycle arrives at all.

#include "remote/MqttPublisher.h"
#include "remote/RemoteTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::remote {

struct TMetricsSensor {
    std::string Name;
    std::string Model;
    std::optional<double> Celsius; // of the last reading; none when it failed
    devices::TAlarmType Alarm = devices::atNormal;
    std::optional<double> HighLimit, LowLimit;
    uint64_t Reads = 0;
    uint64_t Failures = 0;
    std::optional<double> LastSuccess; // Unix time of the last good reading
};

// Everything the exposition text is made from. Times are Unix seconds.
struct TMetricsData {
    std::map<std::string, TMetricsSensor> Sensors; // by ROM, so the output is in a stable order
    TMonitorState MonitorState = TMonitorState::Offline;
    bool AdapterUp = false; // the last contact with the adapter succeeded
    std::optional<double> CycleSeconds;
    std::optional<double> LastCycle;
    uint64_t Cycles = 0;
    double StaleAfter = 0; // seconds after which a reading is no longer live
    std::optional<TMqttStats> Mqtt;
    uint64_t CommandsRefused = 0;
};

// The Prometheus text exposition format (version 0.0.4) of Data at the time Now.
std::string RenderMetrics(const TMetricsData& Data, double Now);

class TMetrics {
public:
    // Counts the reading (and its failure) and keeps its temperature, alarm and limits; Now is
    // the Unix time it was taken.
    void Reading(const TSensorReading& Reading, double Now);
    // A cycle completed at Now and took Seconds; StaleAfter is the staleness period from now on.
    void CycleDone(double Seconds, double Now, double StaleAfter);
    // The staleness period until the next cycle sets it (the settings' interval changed).
    void StaleAfter(double Seconds);
    void State(TMonitorState State);
    // Whether the adapter answers; a good reading and a completed cycle say so too.
    void AdapterUp(bool Up);
    void CommandRefused();
    // Where the MQTT figures come from, when publishing is on.
    void SetMqttStats(std::function<TMqttStats()> Source);

    TMetricsData Data() const;
    // RenderMetrics() of the data now.
    std::string Render() const;

private:
    mutable std::mutex Mutex;
    TMetricsData Current;
    std::function<TMqttStats()> MqttStats;
};

// A label value with backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& Text);
// The Unix time now, with fractions.
double UnixNow();

} // namespace vantrel::remote
