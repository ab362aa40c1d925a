#pragma once
// Diagnosis of an adapter's device file: whether it exists, its stable name, whether this user
// may open it, whether another process or a kernel driver holds it. Every check reads the
// machine through a root folder ("/" normally), so that tests run on made-up trees of /dev,
// /proc, /sys and /etc.

#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantrel::devices {

// A text of the diagnosis as the front end shows it in its language: a key of the message
// catalogue's section DoctorSection and the values of the text's %s placeholders.
struct TDoctorText {
    std::string Key; // empty: no text
    std::vector<std::string> Args;

    bool operator==(const TDoctorText&) const = default;
};

struct TDoctorLine {
    bool Ok = true;
    TDoctorText Text; // what was found
    TDoctorText Fix;  // what to do about it; no key when Ok
};

inline constexpr std::string_view DoctorSection = "Doctor";

struct TDoctorMessage {
    std::string_view Key;
    std::string_view English; // with %s placeholders
};

// Every text of the diagnosis, with its English wording.
std::span<const TDoctorMessage> DoctorMessages();
// The English wording of a key; empty for an unknown key.
std::string_view DoctorEnglish(std::string_view Key);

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
