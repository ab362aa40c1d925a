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

TDoctorLine Problem(std::string Text, std::string Fix) {
    return {false, std::move(Text), std::move(Fix)};
}

} // namespace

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
        std::string Fix = "plug the adapter in";
        if (!Adapters.empty())
            Fix += ", or use one that is there: [Ports] " + PortName + "=" + Adapters.front();
        Lines.push_back(Problem(Device + " does not exist", Fix));
        return Lines;
    }
    Lines.push_back({true, Device + " exists", ""});

    if (Device.rfind(ByIdDir + "/", 0) == 0)
        Lines.push_back({true, Device + " is a stable name", ""});
    else if (!StableNames.empty())
        Lines.push_back(
            Problem(Device + " may get another number after a reboot or replug",
                    "use its stable name: [Ports] " + PortName + "=" + StableNames.front()));
    else
        Lines.push_back(
            {true, Device + " has no name under " + ByIdDir + " (not a USB adapter)", ""});

    const std::string Group = GroupName(Root, St.st_gid);
    const bool InGroup =
        std::find(User.Groups.begin(), User.Groups.end(), St.st_gid) != User.Groups.end();
    const bool CanUse = User.Uid == 0 || (St.st_uid == User.Uid && (St.st_mode & 0600) == 0600) ||
                        (InGroup && (St.st_mode & 0060) == 0060) || (St.st_mode & 0006) == 0006;
    char Mode[8];
    std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(St.st_mode & 07777));
    const std::string Owner = "group " + Group + ", mode " + Mode;
    if (CanUse) {
        Lines.push_back(
            {true, User.Name + " may read and write " + Device + " (" + Owner + ")", ""});
    } else if (std::find(std::begin(JoinableGroups), std::end(JoinableGroups), Group) !=
                   std::end(JoinableGroups) &&
               (St.st_mode & 0060) == 0060) {
        Lines.push_back(Problem(User.Name + " may not open " + Device + " (" + Owner + ")",
                                "join the group: sudo usermod -aG " + Group + " " + User.Name +
                                    ", then log out and in again"));
    } else {
        const std::string Kernel = fs::path(Device).filename().string();
        Lines.push_back(Problem(
            User.Name + " may not open " + Device + " (" + Owner + ")",
            "give it to the dialout group with a udev rule: echo 'KERNEL==\"" + Kernel +
                "\", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee "
                "/etc/udev/rules.d/60-vantrel.rules; sudo udevadm trigger; and join dialout"));
    }

    std::vector<std::string> Holders;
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
                Holders.push_back(FirstLine(P.path() / "comm") + " (pid " + Pid + ")");
                break;
            }
        }
    }
    if (Holders.empty())
        Lines.push_back({true, "no other process holds " + Device, ""});
    else
        Lines.push_back(Problem(Device + " is held by " + Holders.front(),
                                "stop that program before starting a session"));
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
    if (Ds2490 || !Masters.empty())
        Lines.push_back(Problem(
            std::string("the kernel's ") + (Ds2490 ? "ds2490 driver" : "w1 subsystem") +
                " holds a 1-Wire adapter" + (Masters.empty() ? "" : " (" + Masters.front() + ")"),
            "unload it for a session: sudo modprobe -r ds2490; to keep it off: echo 'blacklist "
            "ds2490' | sudo tee /etc/modprobe.d/vantrel.conf"));
    else
        Lines.push_back({true, "no kernel 1-Wire driver holds an adapter", ""});
    return Lines;
}

std::vector<TDoctorLine> CheckPort(const std::string& Root, const std::string& DataDir,
                                   const std::string& PortName, const std::string& Target, bool Usb,
                                   const TUserIdentity& User) {
    std::vector<TDoctorLine> Lines{{true, PortName + " is " + Target, ""}};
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
            Lines.push_back({true, "the network file " + Path.string() + " is there", ""});
        else
            Lines.push_back(
                Problem("the network file " + Path.string() + " does not exist",
                        "write it, or correct the line [Ports] " + PortName + "=" + Target));
    }
    return Lines;
}

} // namespace vantrel::devices
