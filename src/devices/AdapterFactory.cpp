#include "devices/AdapterFactory.h"

#include "onewire/DS2480B.h"
#include "onewire/DS2490.h"
#include "onewire/LibusbTransport.h"
#include "onewire/NetworkFile.h"
#include "onewire/PassiveSerial.h"
#include "onewire/W1NetlinkAdapter.h"
#include "onewire/W1SysfsAdapter.h"
#include "onewire/emul/Ds2490Emulator.h"
#include "onewire/emul/KernelMasterEmulator.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace vantrel::devices {

TAdapterFactory::TAdapterFactory(std::string Dir, onewire::TTickClock ClockFn)
    : DataDir(std::move(Dir)), Clock(std::move(ClockFn)) {}

std::string TAdapterFactory::PortNameOf(int PortType, int PortNum) {
    const char* Prefix = PortType == ptDS1410E  ? "LPT"
                         : PortType == ptDS1490 ? "USB"
                         : PortType == ptW1     ? "W1"
                                                : "COM";
    return Prefix + std::to_string(PortNum);
}

void TAdapterFactory::MapPort(const std::string& PortName, const std::string& Target) {
    PortMap[platform::UpperCase(platform::Trim(PortName))] = platform::Trim(Target);
}

void TAdapterFactory::LoadPortMap(const platform::TIniFile& Settings) {
    for (const std::string& Key : Settings.KeyNames("Ports"))
        MapPort(Key, Settings.ReadString("Ports", Key, ""));
}

std::string TAdapterFactory::TargetOf(int PortType, int PortNum) const {
    auto It = PortMap.find(PortNameOf(PortType, PortNum));
    if (PortType == ptW1 && (It == PortMap.end() || It->second.empty()))
        It = PortMap.find("W1"); // one key for the kernel master, whatever its port number
    if (It != PortMap.end() && !It->second.empty())
        return It->second;
    if (PortNum < 1)
        return "";
    const std::string Index = std::to_string(PortNum - 1);
    switch (PortType) {
    case ptDS1410E:
        return "/dev/parport" + Index;
    case ptDS1490:
        return "usb:" + std::to_string(PortNum);
    case ptW1:
        return "netlink";
    default:
        return "/dev/ttyS" + Index;
    }
}

std::string TAdapterFactory::TargetIn(const std::string& Target, const std::string& Folder) {
    for (const std::string Prefix : {"sim:", "usbsim:", "w1sim:", "sysfs:"}) {
        if (Target.rfind(Prefix, 0) != 0)
            continue;
        const std::string Path = Target.substr(Prefix.size());
        // "sysfs:" alone is the kernel's own folder.
        if (Path.empty() || Path[0] == '/')
            return Target;
        return Prefix + Folder + "/" + Path;
    }
    return Target;
}

std::string TAdapterFactory::Resolve(const std::string& Path) const {
    if (Path.empty() || Path[0] == '/' || DataDir.empty())
        return Path;
    return DataDir + "/" + Path;
}

std::shared_ptr<onewire::TSimulatedNetwork> TAdapterFactory::Network(const std::string& File,
                                                                     std::string& Error) {
    const std::string Path = Resolve(File);
    std::error_code NoStamp, NoSize;
    const auto Stamp = std::filesystem::last_write_time(Path, NoStamp);
    const auto Size = std::filesystem::file_size(Path, NoSize);
    const bool Failed = NoStamp || NoSize;
    const auto It = Networks.find(Path);
    if (!Failed && It != Networks.end() && It->second.Stamp == Stamp && It->second.Size == Size)
        return It->second.Net;
    // A file that is gone or was changed is read again: the session sees what the file says now.
    Networks.erase(Path);
    auto Net = onewire::LoadNetworkFile(Path, Clock, Error);
    if (Net && !Failed)
        Networks[Path] = {Net, Stamp, Size};
    return Net;
}

std::unique_ptr<onewire::TOneWireAdapter> TAdapterFactory::Open(int PortType, int PortNum,
                                                                int& Code, std::string& Reason) {
    const std::string Port = PortNameOf(PortType, PortNum);
    const std::string Target = TargetOf(PortType, PortNum);
    if (Target.empty()) {
        Code = errPortNotAvailable;
        Reason = Port + ": no such port";
        return nullptr;
    }
    if (Target.rfind("sim:", 0) == 0) {
        auto Net = Network(Target.substr(4), Reason);
        if (!Net) {
            Code = errPortNotAvailable;
            return nullptr;
        }
        return std::make_unique<onewire::TSimulatedAdapter>(Net, Target.substr(4));
    }
    if (Target.rfind("usbsim:", 0) == 0) {
        // The DS2490 driver over an emulated chip in front of the simulated network.
        auto Net = Network(Target.substr(7), Reason);
        if (!Net) {
            Code = errPortNotAvailable;
            return nullptr;
        }
        return std::make_unique<onewire::TDS2490>(
            std::make_shared<emul::TDs2490Emulator>(Net, Target.substr(7)));
    }
    if (PortType == ptW1) {
        try {
            auto Adapter = OpenKernelMaster(Target, PortNum, Reason);
            if (!Adapter) {
                Code = errPortNotAvailable;
                return nullptr;
            }
            Adapter->OnNotice = [this](const std::string& Line) {
                if (OnNotice && Noticed.insert(Line).second)
                    OnNotice(Line);
            };
            return Adapter;
        } catch (const onewire::TAdapterError& E) {
            Code = E.Code;
            Reason = E.what();
            return nullptr;
        }
    }
    if (PortType == ptDS1410E) {
        Code = errNoDriver;
        Reason = "the DS1410E parallel adapter has no driver on Linux";
        return nullptr;
    }
    if (PortType == ptDS1490 && Target.rfind("usb:", 0) != 0) {
        Code = errPortNotAvailable;
        Reason = Port + ": " + Target + " is no USB adapter (usb:N, usb:BUS-PORT or usb:SERIAL)";
        return nullptr;
    }
    if (PortType == ptDS9097U || PortType == ptDS9097E || PortType == ptDS1490) {
        try {
            if (PortType == ptDS1490)
                return std::make_unique<onewire::TDS2490>(
                    onewire::TLibusbTransport::Open(Target.substr(4)));
            if (PortType == ptDS9097U)
                return std::make_unique<onewire::TDS2480B>(Target);
            return std::make_unique<onewire::TPassiveSerial>(Target);
        } catch (const onewire::TAdapterError& E) {
            Code = E.Code;
            Reason = E.what();
            return nullptr;
        }
    }
    // No driver for this adapter yet: say whether the port itself could be used.
    if (Target[0] == '/') {
        const int Fd = open(Target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Fd < 0) {
            Code = errPortNotAvailable;
            Reason = Target + ": " + std::strerror(errno);
            return nullptr;
        }
        close(Fd);
    }
    Code = errNoDriver;
    Reason = "no driver for this adapter on " + Target;
    return nullptr;
}

std::unique_ptr<onewire::TOneWireAdapter>
TAdapterFactory::OpenKernelMaster(const std::string& Target, int PortNum, std::string& Reason) {
    if (Target.rfind("w1sim:", 0) == 0) {
        // The netlink driver over an emulated kernel whose master 1 drives the simulated network.
        auto Net = Network(Target.substr(6), Reason);
        if (!Net)
            return nullptr;
        auto Kernel = std::make_unique<emul::TKernelMasterEmulator>();
        Kernel->AddMaster(1, Net);
        return std::make_unique<onewire::TW1NetlinkAdapter>(std::move(Kernel), "", 1);
    }
    if (Target.rfind("sysfs:", 0) == 0) {
        const std::string Dir = Target.substr(6);
        return std::make_unique<onewire::TW1SysfsAdapter>(
            Dir.empty() ? "/sys/bus/w1/devices/w1_bus_master" + std::to_string(PortNum)
                        : Resolve(Dir));
    }
    return std::make_unique<onewire::TW1NetlinkAdapter>(OpenW1Channel(),
                                                        Target == "netlink" ? "" : Target, PortNum);
}

TAdapterOpener TAdapterFactory::Opener() {
    return [this](int PortType, int PortNum, int& Code, std::string& Reason) {
        return Open(PortType, PortNum, Code, Reason);
    };
}

} // namespace vantrel::devices
