#pragma once
// Which driver serves a port. A port type and number name a port (COM1, LPT1, USB1); the port
// map gives its target: by default COMn is /dev/ttyS(n-1), LPTn /dev/parport(n-1) and USBn the
// n-th USB adapter; the settings' "Ports" section may point a port elsewhere
// (COM1=/dev/ttyUSB0, COM1=/dev/serial/by-id/...), and a target "sim:FILE" attaches a simulated
// network described by FILE (relative to the data folder). Serial ports open the DS9097U
// (DS2480B) or DS9097E driver, USB ports the DS2490 driver on the adapter that "usb:N",
// "usb:BUS-PORT" or "usb:SERIAL" names; "usbsim:FILE" runs the DS2490 driver over an emulated
// DS2490 in front of the simulated network of FILE. The parallel adapter has no driver on Linux.
// W1n is the n-th master of the kernel's 1-Wire subsystem over netlink (the key "W1" maps every
// W1 port without a key of its own); the target "w1_bus_masterK" names a master, "sysfs:" reads
// /sys/bus/w1/devices/w1_bus_master<n> through the kernel's device files, "sysfs:DIR" the master
// folder DIR (relative to the data folder), and "w1sim:FILE" runs the netlink driver over an
// emulated kernel in front of the simulated network of FILE.

#include "devices/BusApi.h"
#include "onewire/SimulatedNetwork.h"
#include "onewire/W1Channel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace vantrel::platform {
class TIniFile;
}

namespace vantrel::devices {

class TAdapterFactory {
public:
    TAdapterFactory(std::string DataDir, onewire::TTickClock Clock);

    // Port name ("COM1") of a port type and number.
    static std::string PortNameOf(int PortType, int PortNum);
    // Target with the relative file or folder of a file target (sim:, usbsim:, w1sim:,
    // sysfs:DIR) taken from Folder instead of the data folder; any other target as it is.
    static std::string TargetIn(const std::string& Target, const std::string& Folder);
    void MapPort(const std::string& PortName, const std::string& Target);
    // Reads the section "Ports" of the settings.
    void LoadPortMap(const platform::TIniFile& Settings);
    std::string TargetOf(int PortType, int PortNum) const;

    std::unique_ptr<onewire::TOneWireAdapter> Open(int PortType, int PortNum, int& Code,
                                                   std::string& Reason);
    TAdapterOpener Opener();

    // The simulated network of a file, kept while the file stays as it was, so its chips keep
    // their state across sessions; read again when the file changed. Null with Error when the
    // file is missing or bad.
    std::shared_ptr<onewire::TSimulatedNetwork> Network(const std::string& File,
                                                        std::string& Error);

    // Opens the way to the kernel's 1-Wire subsystem; tests put an emulated kernel here.
    std::function<std::unique_ptr<onewire::TW1Channel>()> OpenW1Channel =
        onewire::OpenKernelChannel;
    // Lines for the journal from the drivers opened (a phantom device ignored), each line once
    // while the factory lives however often a driver meets it again.
    std::function<void(const std::string&)> OnNotice;

private:
    std::string Resolve(const std::string& Path) const;
    // Null with Reason when a simulated network's file is bad; throws AdapterError otherwise.
    std::unique_ptr<onewire::TOneWireAdapter> OpenKernelMaster(const std::string& Target,
                                                               int PortNum, std::string& Reason);

    std::string DataDir;
    onewire::TTickClock Clock;
    std::map<std::string, std::string> PortMap; // upper-case port name -> target
    struct TLoadedNetwork {
        std::shared_ptr<onewire::TSimulatedNetwork> Net;
        std::filesystem::file_time_type Stamp; // the file's when it was read
        std::uintmax_t Size = 0;
    };
    std::map<std::string, TLoadedNetwork> Networks;
    std::set<std::string> Noticed;
};

} // namespace vantrel::devices
