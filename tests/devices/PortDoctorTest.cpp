/*
 * Checks the diagnosis of a serial device and of kernel drivers against a made-up file tree, so no
 * real adapter or system file is touched. The helpers of the fixture write devices, links and
 * group files below Root, and the checks get the same Root as a prefix. Each check returns lines
 * with a result, a text and an advice, which the tests turn into English and search for a telling
 * word. Root and the user identity are the state that a test may vary.
 */
#include "devices/PortDoctor.h"
#include "lang/Format.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::devices {
namespace {

namespace fs = std::filesystem;

// A text as the command line prints it; an unknown key gives an empty text.
std::string English(const TDoctorText& Text) {
    return lang::FormatMessage(DoctorEnglish(Text.Key), {Text.Args.begin(), Text.Args.end()});
}

// A made-up machine: /dev, /proc, /sys and /etc under a temporary folder.
class PortDoctorTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    // Dir must be declared before Root, which takes its path while the fixture is being built.
    std::string Root = Dir.Path();
    // The user belongs to no group at first. The last number is the process ID that counts as our
    // own.
    TUserIdentity Alice{"alice", 4242, {}, 99999};

    void Put(const std::string& Path, const std::string& Content) {
        fs::create_directories(fs::path(Root + Path).parent_path());
        std::ofstream(Root + Path, std::ios::binary) << Content;
    }
    // A device file whose group is called GroupName in /etc/group.
    void Device(const std::string& Path, mode_t Mode, const std::string& GroupName) {
        Put(Path, "");
        // The mode is set explicitly because the umask cuts the rights of a newly created file.
        chmod((Root + Path).c_str(), Mode);
        struct stat St {};
        stat((Root + Path).c_str(), &St);
        // A test without root rights cannot give a file to any group it likes, so the file's real
        // group ID is listed under the wanted name. The group file is replaced by each call: the
        // last device decides its content.
        Put("/etc/group",
            "nogroup:x:65534:\n" + GroupName + ":x:" + std::to_string(St.st_gid) + ":alice\n");
    }
    void Link(const std::string& Path, const std::string& Target) {
        fs::create_directories(fs::path(Root + Path).parent_path());
        // The target is stored as written, without Root. A relative one resolves inside the tree,
        // while an absolute one such as /dev/ttyUSB0 has to be read as text, as the links under
        // /proc are.
        fs::create_symlink(Target, Root + Path);
    }
    // A line in English, and the fix of a failed check.
    struct TEnglishLine {
        bool Ok;
        std::string Text, Fix;
    };
    // The line that mentions Word.
    static TEnglishLine Find(const std::vector<TDoctorLine>& Lines, const std::string& Word) {
        for (const TDoctorLine& L : Lines)
            if (English(L.Text).find(Word) != std::string::npos)
                return {L.Ok, English(L.Text), English(L.Fix)};
        // Records the failure and lets the test go on with an empty line whose Ok is false.
        ADD_FAILURE() << "no line mentions " << Word;
        return {};
    }
};

TEST_F(PortDoctorTest, AMissingDeviceNamesTheAdapterThatIsThere) {
    Device("/dev/ttyUSB1", 0660, "dialout");
    Link("/dev/serial/by-id/usb-FTDI_1-Wire_A1-if00-port0", "../../ttyUSB1");
    const auto Lines = CheckSerialDevice(Root, "/dev/ttyUSB0", "COM1", Alice);
    // With the device missing, nothing else can be checked, so a single line is expected.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_FALSE(Lines[0].Ok);
    EXPECT_EQ(English(Lines[0].Text), "/dev/ttyUSB0 does not exist");
    EXPECT_EQ(English(Lines[0].Fix), "plug the adapter in, or use one that is there: [Ports] "
                                     "COM1=/dev/serial/by-id/usb-FTDI_1-Wire_A1-if00-port0");
}

TEST_F(PortDoctorTest, StableNameAndAccessRights) {
    struct TCase {
        const char* Name;
        mode_t Mode;
        const char* Group;
        bool Member;
        bool Ok;
        const char* Fix;
    };
    // Joining a group is advised when the group has rights on the device and is one that users
    // join. For the root group, or for mode 0600 where membership does not help, the advice is a
    // udev rule.
    const TCase Cases[] = {
        {"member of the group", 0660, "dialout", true, true, ""},
        {"open to all", 0666, "root", false, true, ""},
        {"joinable group", 0660, "dialout", false, false, "sudo usermod -aG dialout alice"},
        {"group nobody joins", 0660, "root", false, false, "/etc/udev/rules.d/"},
        {"group without rights", 0600, "dialout", true, false, "KERNEL==\"ttyUSB0\""},
    };
    for (const TCase& C : Cases) {
        // Each case needs its own tree: creating the same symbolic link twice would throw.
        test::TTempDir Tree;
        Root = Tree.Path();
        Device("/dev/ttyUSB0", C.Mode, C.Group);
        Link("/dev/serial/by-id/usb-1-Wire_X-port0", "../../ttyUSB0");
        TUserIdentity U = Alice;
        if (C.Member) {
            struct stat St {};
            stat((Root + "/dev/ttyUSB0").c_str(), &St);
            // The membership is added to a copy by the file's real group ID, so Alice stays
            // without groups for the next case.
            U.Groups.push_back(St.st_gid);
        }
        const auto Lines = CheckSerialDevice(Root, "/dev/ttyUSB0", "COM2", U);
        const TEnglishLine Stable = Find(Lines, "another number");
        EXPECT_EQ(Stable.Fix,
                  "use its stable name: [Ports] COM2=/dev/serial/by-id/usb-1-Wire_X-port0");
        const TEnglishLine Access = Find(Lines, "alice may");
        EXPECT_EQ(Access.Ok, C.Ok) << C.Name << ": " << Access.Text;
        // An empty expected advice is found at position 0 of any text, so the cases without a
        // problem pass here.
        EXPECT_NE(Access.Fix.find(C.Fix), std::string::npos) << C.Name << ": " << Access.Fix;
        EXPECT_NE(Access.Text.find(C.Group), std::string::npos) << C.Name;
    }
}

TEST_F(PortDoctorTest, AnotherProcessHoldingTheDeviceIsNamed) {
    Device("/dev/ttyUSB0", 0666, "dialout");
    Link("/dev/serial/by-id/usb-1-Wire_X-port0", "../../ttyUSB0");
    fs::create_directories(Root + "/proc/77/fd");
    Link("/proc/77/fd/0", "/dev/null");
    Link("/proc/123/fd/5", "/dev/ttyUSB0");
    Put("/proc/123/comm", "minicom\n");
    Link("/proc/99999/fd/3", "/dev/ttyUSB0"); // our own process
    // Named by its stable link, the device is still found open under its own name.
    auto Lines = CheckSerialDevice(Root, "/dev/serial/by-id/usb-1-Wire_X-port0", "COM1", Alice);
    const TEnglishLine Held = Find(Lines, "held by");
    EXPECT_FALSE(Held.Ok);
    EXPECT_NE(Held.Text.find("minicom (pid 123)"), std::string::npos) << Held.Text;
    EXPECT_TRUE(Find(Lines, "is a stable name").Ok);

    fs::remove_all(Root + "/proc/123");
    // Process 99999 still has the device open, so this also shows that our own process is not
    // reported.
    Lines = CheckSerialDevice(Root, "/dev/ttyUSB0", "COM1", Alice);
    EXPECT_TRUE(Find(Lines, "no other process").Ok);
}

TEST_F(PortDoctorTest, KernelDriversHoldingAUsbAdapter) {
    EXPECT_TRUE(CheckKernelDrivers(Root).at(0).Ok);
    // A bus master without the ds2490 module is blamed on the w1 subsystem in general; once the
    // module is there, the text names that driver.
    fs::create_directories(Root + "/sys/bus/w1/devices/w1_bus_master1");
    auto Lines = CheckKernelDrivers(Root);
    EXPECT_FALSE(Lines.at(0).Ok);
    EXPECT_EQ(English(Lines[0].Text),
              "the kernel's w1 subsystem holds a 1-Wire adapter (w1_bus_master1)");
    fs::create_directories(Root + "/sys/module/ds2490");
    Lines = CheckKernelDrivers(Root);
    EXPECT_EQ(English(Lines.at(0).Text),
              "the kernel's ds2490 driver holds a 1-Wire adapter (w1_bus_master1)");
    EXPECT_EQ(English(Lines[0].Fix),
              "unload it for a session: sudo modprobe -r ds2490; to keep it off: echo 'blacklist "
              "ds2490' | sudo tee /etc/modprobe.d/vantrel.conf");
    // The loaded module is enough for a failed check; without a bus master the text just has no
    // name to add.
    fs::remove_all(Root + "/sys/bus/w1");
    EXPECT_EQ(English(CheckKernelDrivers(Root).at(0).Text),
              "the kernel's ds2490 driver holds a 1-Wire adapter");
}

} // namespace
} // namespace vantrel::devices
