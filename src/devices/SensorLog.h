#pragma once
// What the session and the sensor list need of the data log: the log keeps the session's handle,
// says whether it is open, and appends a record for a sensor's current reading.

#include "devices/DeviceRecord.h"

#include <cstdint>

namespace vantrel::devices {

class TSensorLog {
public:
    virtual ~TSensorLog() = default;
    virtual void SetSession_Handle(int32_t Handle) = 0;
    virtual bool GetOpen() const = 0;
    virtual void WriteRecord(const TSensorInfo& Sensor) = 0;
};

} // namespace vantrel::devices
