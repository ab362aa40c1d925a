#pragma once
// Bus health: what each sensor and the bus met over time (reads, CRC failures, retries, absences,
// power-on values, shorts, presence failures, adapter errors and re-synchronisations, cycle and
// conversion times). Kept across restarts in a small text file of the data folder, so that a flaky
// cable or sensor shows up in numbers rather than in guesses. Times are TDateTime values (days
// since 1899-12-30).

#include "devices/DeviceRecord.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::devices {

inline constexpr const char* HealthFileName = "health.txt";

struct THealthMinute {
    int64_t Minute = 0; // minutes since 1899-12-30
    uint32_t Reads = 0;
    uint32_t Failed = 0;
};

struct TSensorHealth {
    uint64_t Reads = 0, GoodReads = 0, CrcFailures = 0, Retries = 0, Absent = 0, PowerOnValues = 0;
    platform::TDateTime LastGood = 0; // 0: never
    // Reads and failed reads per minute over the last hour, oldest first.
    std::vector<THealthMinute> Hour;
    // The failure rate has passed the threshold and was reported; cleared when it falls back.
    bool Warned = false;
    // The alarm limits (TH, TL) in whole degrees Celsius that the last read found in the
    // sensor: known still when the sensor no longer answers.
    std::optional<std::pair<int, int>> Limits;

    // Failed reads of the last hour per read (0..1); 0 without reads.
    double FailureRate(platform::TDateTime Now) const;
    uint32_t ReadsInHour(platform::TDateTime Now) const;
};

// What one monitoring cycle met on the bus as a whole.
struct TCycleReport {
    bool Shorted = false;      // the reset found the bus shorted
    bool NoPresence = false;   // the reset found no device answering
    int AdapterErrors = 0;     // adapter or session errors during the cycle
    uint32_t CycleMs = 0;      // the whole cycle, conversion included
    uint32_t ConversionMs = 0; // the wait for the conversion
    int Resyncs = 0;           // times the adapter had to be set up again after a failed transfer
};

struct TBusCounters {
    uint64_t Cycles = 0, Shorts = 0, PresenceFailures = 0, AdapterErrors = 0, Resyncs = 0;
    uint64_t MessagesDropped = 0;           // readings and events the MQTT queue had to drop
    uint64_t MessagesQueued = 0;            // waiting for the broker at the last cycle
    uint32_t CycleMs = 0, ConversionMs = 0; // of the last cycle
};

class TBusHealth {
public:
    // A sensor is reported when at least MinReads reads of the last hour were made and more
    // than FailurePercent of them failed.
    void SetThreshold(int FailurePercent, int MinReads);

    // Counts one reading of a sensor (its SerialID and what its read met) and keeps the limits
    // it found. True when the
    // sensor's failure rate has just passed the threshold: the caller reports it once.
    bool SensorRead(const std::string& SerialID, const TReadReport& Read, platform::TDateTime Now);
    void CycleDone(const TCycleReport& Cycle);
    // Messages for the broker that were lost (a full queue, a broken connection) since the
    // last call, and those waiting now.
    void MqttQueue(uint64_t Dropped, uint64_t Queued) {
        BusCounters.MessagesDropped += Dropped;
        BusCounters.MessagesQueued = Queued;
    }
    void Reset();
    // A replacement sensor takes over the history of the one it replaces.
    void Move(const std::string& FromSerialID, const std::string& ToSerialID);

    const std::map<std::string, TSensorHealth>& Sensors() const { return SensorHealth; }
    const TBusCounters& Bus() const { return BusCounters; }

    // The file's text and back; a text that cannot be parsed leaves the counters as they were.
    std::string ToText() const;
    bool FromText(const std::string& Text);
    // False when the file exists but cannot be read or parsed; a missing file is a fresh start.
    bool Load(const std::string& Path);
    bool Save(const std::string& Path, std::string* Error = nullptr) const;

private:
    std::map<std::string, TSensorHealth> SensorHealth;
    TBusCounters BusCounters;
    int FailurePercent = 10;
    int MinReads = 5;
};

// The journal line of a sensor whose failure rate has passed the threshold.
std::string HealthWarningText(const std::string& Name, const TSensorHealth& Health,
                              platform::TDateTime Now);

} // namespace vantrel::devices
