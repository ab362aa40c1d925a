#pragma once
// The devices of a data folder, built one way for every program that talks to the bus: the
// adapters of the [Ports] map, the 1-Wire API over them, the session on the configured port, and
// the sensor, switch and port lists on that session with the edits that keep them consistent.

#include "devices/AdapterFactory.h"
#include "devices/BusApi.h"
#include "devices/BusSession.h"
#include "devices/DeviceListService.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"

#include <functional>
#include <string>

namespace vantrel::config {
struct TSettings;
}
namespace vantrel::platform {
class TEventPump;
class TIniFile;
} // namespace vantrel::platform

namespace vantrel::devices {

class TDeviceStack {
public:
    // Adapters under DataDir timed by Clock; the sensor list waits for conversions on Pump.
    TDeviceStack(const std::string& DataDir, onewire::TTickClock Clock, platform::TEventPump& Pump);
    TDeviceStack(const TDeviceStack&) = delete;
    TDeviceStack& operator=(const TDeviceStack&) = delete;

    // The settings file's [Ports] map and the port it chooses (the session is not opened).
    void Configure(const platform::TIniFile& File, const config::TSettings& S);
    // The measurement settings of the sensor list (scale, resolution, skipping, conversion time,
    // repeated reads).
    void ApplyMeasurement(const config::TSettings& S);

    TAdapterFactory Factory;
    TBusApi Api;
    TBusSession Session;
    TSensorList Sensors;
    TSwitchList Switches;
    TPortList Ports;
    TDeviceListService Lists{Sensors, Switches, Ports};
};

// Where a port leads (PortType as AdapterFactory numbers them): the [Ports] map of File, else
// the port's device; nothing is opened.
std::string PortTarget(const std::string& DataDir, const platform::TIniFile& File, int PortType,
                       int PortNum);

} // namespace vantrel::devices
