#include "devices/PortDoctor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::devices {

namespace fs = std::filesystem;

namespace {

// Groups an ordinary user is made a member of to use serial adapters; a device of any other
// group needs a udev rule instead.
constexpr const char* JoinableGroups[] = {"dialout", "uucp", "plugdev"};

std::string GroupName(const std::string& Root, gid_t Gid) {
    std::ifstream In(Root + "/etc/group");
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream F(Line);
        std::string Name, Password, Id;
        if (std::getline(F, Name, ':') && std::getline(F, Password, ':') &&
            std::getline(F, Id, ':') && Id == std::to_string(Gid))
            return Name;
    }
    return std::to_string(Gid);
}

std::string FirstLine(const fs::path& Path) {
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    return Line;
}

// The path a link under Root points to, as a path of the examined machine.
std::string LinkTarget(const fs::path& Link, const std::string& Root) {
    std::error_code Ec;
    const fs::path Target = fs::read_symlink(Link, Ec);
    if (Ec)
        return {};
    if (Target.is_absolute())
        return Target.lexically_normal().string();
    const std::string Dir = Link.parent_path().string().substr(Root.size());
    return (fs::path(Dir.empty() ? "/" : Dir) / Target).lexically_normal().string();
}

constexpr TDoctorMessage Messages[] = {
    {"PortIs", "%s is %s"},
    {"DeviceMissing", "%s does not exist"},
    {"PlugIn", "plug the adapter in"},
    {"PlugInOrUse", "plug the adapter in, or use one that is there: %s"},
    {"DeviceExists", "%s exists"},
    {"StableName", "%s is a stable name"},
    {"NameMayChange", "%s may get another number after a reboot or replug"},
    {"UseStableName", "use its stable name: %s"},
    {"NoStableName", "%s has no name under %s (not a USB adapter)"},
    {"MayOpen", "%s may read and write %s (group %s, mode %s)"},
    {"MayNotOpen", "%s may not open %s (group %s, mode %s)"},
    {"JoinGroup", "join the group: %s, then log out and in again"},
    {"UdevRule", "give it to the dialout group with a udev rule: %s; and join dialout"},
    {"NotHeld", "no other process holds %s"},
    {"HeldBy", "%s is held by %s (pid %s)"},
    {"StopHolder", "stop that program before starting a session"},
    {"Ds2490Holds", "the kernel's ds2490 driver holds a 1-Wire adapter"},
    {"Ds2490HoldsMaster", "the kernel's ds2490 driver holds a 1-Wire adapter (%s)"},
    {"W1Holds", "the kernel's w1 subsystem holds a 1-Wire adapter (%s)"},
    {"UnloadDriver", "unload it for a session: %s; to keep it off: %s"},
    {"NoKernelDriver", "no kernel 1-Wire driver holds an adapter"},
    {"NetworkFileThere", "the network file %s is there"},
    {"NetworkFileMissing", "the network file %s does not exist"},
    {"WriteNetworkFile", "write it, or correct the line %s"},
    {"AdapterAnswers", "the adapter answers its set-up"},
    {"AdapterSilent", "the adapter does not answer its set-up: %s"},
    {"CheckAdapter", "check the lines above, the cable and the adapter type in the settings"},
    {"BusShorted", "the bus is shorted"},
    {"FindShort", "look for a crushed cable or a wrongly wired sensor"},
    {"NoPresence", "no device answers the reset"},
    {"CheckWires", "check the cable and the sensors' data and ground wires"},
    {"Presence", "devices answer the reset with a presence pulse"},
    {"SearchFinds", "a search finds %s devices"},
    {"CheckWiring", "check the cable and the sensors' wiring"},
    {"SensorLine", "%s %s: %s"},
    {"SensorAfterRetries", "%s %s: %s after %s repeated reads"},
    {"GarbledTransfers",
     "garbled transfers: check the cable to this sensor, shorten stubs of a star-wired line"},
    {"SensorRestarts", "the sensor restarts while converting: check its power (parasite power "
                       "needs a strong pull-up)"},
    {"CheckSensor", "check that the sensor is connected"},
};

TDoctorLine Found(TDoctorText Text) {
    return {true, std::move(Text), {}};
}

TDoctorLine Problem(TDoctorText Text, TDoctorText Fix) {
    return {false, std::move(Text), std::move(Fix)};
}

// The settings line that maps a port to a target.
std::string PortsLine(const std::string& PortName, const std::string& Target) {
    return "[Ports] " + PortName + "=" + Target;
}

} // namespace

std::span<const TDoctorMessage> DoctorMessages() {
    return Messages;
}

std::string_view DoctorEnglish(std::string_view Key) {
    for (const TDoctorMessage& M : Messages)
        if (M.Key == Key)
            return M.English;
    return {};
}

TUserIdentity CurrentUser() {
    TUserIdentity U;
    U.Uid = getuid();
    U.Pid = getpid();
    if (const passwd* P = getpwuid(U.Uid))
        U.Name = P->pw_name;
    const int N = getgroups(0, nullptr);
    U.Groups.resize(static_cast<size_t>(std::max(N, 0)));
    if (N > 0 && getgroups(N, U.Groups.data()) != N)
        U.Groups.clear();
    U.Groups.push_back(getgid());
    return U;
}

std::vector<TDoctorLine> CheckSerialDevice(const std::string& Root, const std::string& Device,
                                           const std::string& PortName, const TUserIdentity& User) {
    std::vector<TDoctorLine> Lines;
    const std::string ByIdDir = "/dev/serial/by-id";
    std::error_code Ec;
    std::vector<std::string> StableNames, Adapters;
    for (const auto& E : fs::directory_iterator(Root + ByIdDir, Ec)) {
        const std::string Name = ByIdDir + "/" + E.path().filename().string();
        Adapters.push_back(Name);
        if (LinkTarget(E.path(), Root) == fs::path(Device).lexically_normal().string())
            StableNames.push_back(Name);
    }

    struct stat St {};
    if (stat((Root + Device).c_str(), &St) != 0) {
        Lines.push_back(
            Problem({"DeviceMissing", {Device}},
                    Adapters.empty()
                        ? TDoctorText{"PlugIn", {}}
                        : TDoctorText{"PlugInOrUse", {PortsLine(PortName, Adapters.front())}}));
        return Lines;
    }
    Lines.push_back(Found({"DeviceExists", {Device}}));

    if (Device.rfind(ByIdDir + "/", 0) == 0)
        Lines.push_back(Found({"StableName", {Device}}));
    else if (!StableNames.empty())
        Lines.push_back(Problem({"NameMayChange", {Device}},
                                {"UseStableName", {PortsLine(PortName, StableNames.front())}}));
    else
        Lines.push_back(Found({"NoStableName", {Device, ByIdDir}}));

    const std::string Group = GroupName(Root, St.st_gid);
    const bool InGroup =
        std::find(User.Groups.begin(), User.Groups.end(), St.st_gid) != User.Groups.end();
    const bool CanUse = User.Uid == 0 || (St.st_uid == User.Uid && (St.st_mode & 0600) == 0600) ||
                        (InGroup && (St.st_mode & 0060) == 0060) || (St.st_mode & 0006) == 0006;
    char Mode[8];
    std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(St.st_mode & 07777));
    const std::vector<std::string> Access{User.Name, Device, Group, Mode};
    if (CanUse) {
        Lines.push_back(Found({"MayOpen", Access}));
    } else if (std::find(std::begin(JoinableGroups), std::end(JoinableGroups), Group) !=
                   std::end(JoinableGroups) &&
               (St.st_mode & 0060) == 0060) {
        Lines.push_back(Problem({"MayNotOpen", Access},
                                {"JoinGroup", {"sudo usermod -aG " + Group + " " + User.Name}}));
    } else {
        const std::string Kernel = fs::path(Device).filename().string();
        Lines.push_back(Problem({"MayNotOpen", Access},
                                {"UdevRule",
                                 {"echo 'KERNEL==\"" + Kernel +
                                  "\", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee "
                                  "/etc/udev/rules.d/60-vantrel.rules; sudo udevadm trigger"}}));
    }

    std::vector<std::pair<std::string, std::string>> Holders; // name and pid
    // A process holds the device under its own name, not under a link to it.
    std::string Target = fs::path(Device).lexically_normal().string();
    if (fs::is_symlink(Root + Device, Ec))
        Target = LinkTarget(Root + Device, Root);
    for (const auto& P : fs::directory_iterator(Root + "/proc", Ec)) {
        const std::string Pid = P.path().filename().string();
        if (Pid.empty() || !std::all_of(Pid.begin(), Pid.end(), ::isdigit) ||
            Pid == std::to_string(User.Pid))
            continue;
        std::error_code FdEc;
        for (const auto& Fd : fs::directory_iterator(P.path() / "fd", FdEc)) {
            std::error_code LinkEc;
            if (fs::read_symlink(Fd.path(), LinkEc).lexically_normal().string() == Target) {
                Holders.emplace_back(FirstLine(P.path() / "comm"), Pid);
                break;
            }
        }
    }
    if (Holders.empty())
        Lines.push_back(Found({"NotHeld", {Device}}));
    else
        Lines.push_back(Problem({"HeldBy", {Device, Holders.front().first, Holders.front().second}},
                                {"StopHolder", {}}));
    return Lines;
}

std::vector<TDoctorLine> CheckKernelDrivers(const std::string& Root) {
    std::vector<TDoctorLine> Lines;
    std::error_code Ec;
    std::vector<std::string> Masters;
    for (const auto& E : fs::directory_iterator(Root + "/sys/bus/w1/devices", Ec))
        if (E.path().filename().string().rfind("w1_bus_master", 0) == 0)
            Masters.push_back(E.path().filename().string());
    const bool Ds2490 = fs::exists(Root + "/sys/module/ds2490", Ec);
    const TDoctorText Unload{"UnloadDriver",
                             {"sudo modprobe -r ds2490",
                              "echo 'blacklist ds2490' | sudo tee /etc/modprobe.d/vantrel.conf"}};
    if (Ds2490 && Masters.empty())
        Lines.push_back(Problem({"Ds2490Holds", {}}, Unload));
    else if (!Masters.empty())
        Lines.push_back(
            Problem({Ds2490 ? "Ds2490HoldsMaster" : "W1Holds", {Masters.front()}}, Unload));
    else
        Lines.push_back(Found({"NoKernelDriver", {}}));
    return Lines;
}

std::vector<TDoctorLine> CheckPort(const std::string& Root, const std::string& DataDir,
                                   const std::string& PortName, const std::string& Target, bool Usb,
                                   const TUserIdentity& User) {
    std::vector<TDoctorLine> Lines{Found({"PortIs", {PortName, Target}})};
    auto Add = [&](const std::vector<TDoctorLine>& More) {
        Lines.insert(Lines.end(), More.begin(), More.end());
    };
    if (Usb)
        Add(CheckKernelDrivers(Root));
    if (!Target.empty() && Target[0] == '/') {
        Add(CheckSerialDevice(Root, Target, PortName, User));
        return Lines;
    }
    for (const char* Prefix : {"sim:", "usbsim:", "w1sim:"}) {
        if (Target.rfind(Prefix, 0) != 0)
            continue;
        const fs::path File = Target.substr(std::string(Prefix).size());
        const fs::path Path = File.is_absolute() ? File : fs::path(DataDir) / File;
        std::error_code Ec;
        if (fs::is_regular_file(Path, Ec))
            Lines.push_back(Found({"NetworkFileThere", {Path.string()}}));
        else
            Lines.push_back(Problem({"NetworkFileMissing", {Path.string()}},
                                    {"WriteNetworkFile", {PortsLine(PortName, Target)}}));
    }
    return Lines;
}

} // namespace vantrel::devices
