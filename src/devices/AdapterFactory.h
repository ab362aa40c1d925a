#pragma once
// Which driver serves a port. A port type and number name a port (COM1, LPT1, USB1); the port
// map gives its target: by default COMn is /dev/ttyS(n-1), LPTn /dev/parport(n-1) and USBn the
// n-th USB adapter; the settings' "Ports" section may point a port elsewhere
// (COM1=/dev/ttyUSB0, COM1=/dev/serial/by-id/...), and a target "sim:FILE" attaches a simulated
// network described by FILE (relative to the data folder). Serial ports open the DS9097U
// (DS2480B) or DS9097E driver, USB ports the DS2490 driver on the adapter that "usb:N",
// "usb:BUS-PORT" or "usb:SERIAL" names; "usbsim:FILE" runs the DS2490 driver over an emulated
// DS2490 in front of the simulated network of FILE. The parallel adapter has no driver on Linux.

#include "devices/BusApi.h"
#include "onewire/SimulatedNetwork.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantrel::platform {
class IniFile;
}

namespace vantrel::devices {

class AdapterFactory {
public:
    AdapterFactory(std::string DataDir, onewire::TickClock Clock);

    // Port name ("COM1") of a port type and number.
    static std::string PortNameOf(int PortType, int PortNum);
    void MapPort(const std::string& PortName, const std::string& Target);
    // Reads the section "Ports" of the settings.
    void LoadPortMap(const platform::IniFile& Settings);
    std::string TargetOf(int PortType, int PortNum) const;

    std::unique_ptr<onewire::OneWireAdapter> Open(int PortType, int PortNum, int& Code,
                                                  std::string& Reason);
    AdapterOpener Opener();

    // The simulated network of a file, loaded once and kept, so its chips keep their state
    // across sessions. Null with Error when the file is bad.
    std::shared_ptr<onewire::SimulatedNetwork> Network(const std::string& File, std::string& Error);

private:
    std::string Resolve(const std::string& Path) const;

    std::string DataDir;
    onewire::TickClock Clock;
    std::map<std::string, std::string> PortMap; // upper-case port name -> target
    std::map<std::string, std::shared_ptr<onewire::SimulatedNetwork>> Networks;
};

} // namespace vantrel::devices
