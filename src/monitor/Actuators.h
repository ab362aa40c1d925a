#pragma once
// The switches and port bits that act on a sensor's alarms. They follow the state of the current
// reading: on while the alarm holds, off in the first reading between the limits, with no
// latching. A switch held on by hand in the sensor manager is never touched.

#include <cstdint>
#include <functional>

namespace vantrel::devices {
class TSwitchList;
class TSensorInfo;
} // namespace vantrel::devices

namespace vantrel::platform {
class TPortIo;
}

namespace vantrel::monitor {

class TActuators {
public:
    TActuators(devices::TSwitchList& Switches, platform::TPortIo& Port)
        : Switches(Switches), Port(Port) {}

    // State is the reading's alarm type; atHigh and atLow drive, anything else (0 too) releases.
    void DoAlarm(devices::TSensorInfo* Sensor, int State);
    void DoSwitch(devices::TSensorInfo* Sensor, int State);
    // Code: I/O address x 1000 + bit number. The output is active low: On clears the bit.
    void DoPort(int32_t Code, bool On);

    // A port bit's output changed (Code as for DoPort).
    std::function<void(int32_t Code, bool On)> OnPortBit;

private:
    void Switch(devices::TSensorInfo* Item, bool On);

    devices::TSwitchList& Switches;
    platform::TPortIo& Port;
};

} // namespace vantrel::monitor
