#pragma once
// Diagnosis of an adapter's device file: whether it exists, its stable name, whether this user
// may open it, whether another process or a kernel driver holds it. Every check reads the
// machine through a root folder ("/" normally), so that tests run on made-up trees of /dev,
// /proc, /sys and /etc.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::devices {

struct TDoctorLine {
    bool Ok = true;
    std::string Text; // what was found
    std::string Fix;  // what to do about it; empty when Ok
};

struct TUserIdentity {
    std::string Name;
    uid_t Uid = 0;
    std::vector<gid_t> Groups; // primary and supplementary
    pid_t Pid = 0;             // our own process, never reported as holding the device
};

// The running user and process.
TUserIdentity CurrentUser();

// Checks of a serial device (PortName is the [Ports] key, e.g. COM1).
std::vector<TDoctorLine> CheckSerialDevice(const std::string& Root, const std::string& Device,
                                           const std::string& PortName, const TUserIdentity& User);

// Whether the kernel's ds2490 or w1 drivers hold a USB adapter.
std::vector<TDoctorLine> CheckKernelDrivers(const std::string& Root);

// The checks of a port that need no session: where it leads (PortName is the [Ports] key, Target
// what it maps to), for a USB adapter whether the kernel's drivers hold it, then the checks of
// the device file, or whether the file of a simulated network (relative to DataDir) is there.
std::vector<TDoctorLine> CheckPort(const std::string& Root, const std::string& DataDir,
                                   const std::string& PortName, const std::string& Target, bool Usb,
                                   const TUserIdentity& User);

} // namespace vantrel::devices
