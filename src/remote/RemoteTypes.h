#pragma once
// What the monitor hands to the remote front ends (MQTT, metrics): plain values, copied, so the
// monitor thread never shares its device records with another thread.

#include "devices/DeviceRecord.h"
#include "monitor/MonitorState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::remote {

using monitor::TMonitorState;

// One reading of one thermometer.
struct TSensorReading {
    std::string Id; // the ROM as the program shows it: CRC byte first, family code last
    std::string Name;
    std::string Model; // the chip, as the family table tells it for this sensor: "MAX31850"
    devices::TTempFormat Scale = devices::tfCelsius; // the scale the user chose
    std::optional<double> Celsius;                   // none when the reading failed
    devices::TAlarmType Alarm = devices::atNormal;
    std::string Status;                        // "OK" or the error text of a failed reading
    std::optional<double> HighLimit, LowLimit; // TH and TL in °C
};

// The state of a DS2405 addressable switch.
struct TSwitchState {
    std::string Id;
    std::string Name;
    bool On = false;
    std::optional<bool> Level; // the sensed line level, when it was read
};

// One bit of an I/O port used as an actuator.
struct TPortBitState {
    std::string Name;
    int Address = 0;
    int Bit = 0;
    bool On = false;
};

// A request that arrived from outside; the receiver decides whether it can be carried out.
struct TRemoteCommand {
    enum class TKind { Switch, StartMonitoring, StopMonitoring };
    TKind Kind = TKind::Switch;
    std::string Id;  // rcSwitch: the switch's ROM
    bool On = false; // rcSwitch: the wanted output
};

// "°C", "°F", "K".
const char* UnitOf(devices::TTempFormat Scale);

} // namespace vantrel::remote
