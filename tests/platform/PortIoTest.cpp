#include "platform/PortIo.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(PortIoTest, ClosedPortReadsZeroAndIgnoresWrites) {
    TPortIo Port;
    EXPECT_FALSE(Port.Open("/nonexistent/port"));
    EXPECT_FALSE(Port.GetOpened());
    EXPECT_NE(Port.Reason().find("/nonexistent/port"), std::string::npos);
    Port.WriteByte(0x378, 0x12);
    EXPECT_EQ(Port.ReadByte(0x378), 0);
    EXPECT_EQ(Port.ReadDWord(0x378), 0u);
    Port.Beep(1000, 10);
    EXPECT_EQ(Port.SpeakerHz(), 0u);
}

TEST(PortIoTest, SimulatedMemoryHoldsBytesAndLittleEndianWords) {
    TPortIo Port;
    ASSERT_TRUE(Port.Open("sim:"));
    EXPECT_TRUE(Port.Simulated());
    EXPECT_EQ(Port.ReadByte(0x378), 0xFF); // nothing written yet: all bits high, no actuator on
    Port.WriteByte(0x378, 0xF7);
    EXPECT_EQ(Port.ReadByte(0x378), 0xF7);
    Port.WriteDWord(0x300, 0x11223344);
    EXPECT_EQ(Port.ReadByte(0x300), 0x44);
    EXPECT_EQ(Port.ReadByte(0x303), 0x11);
    EXPECT_EQ(Port.ReadDWord(0x300), 0x11223344u);
    Port.SetOpened(false); // a write while open closes
    EXPECT_FALSE(Port.GetOpened());
    EXPECT_EQ(Port.ReadByte(0x378), 0);
}

TEST(PortIoTest, SimulatedMemoryInAFileIsSharedBetweenUsers) {
    test::TTempDir Dir;
    const std::string Target = "sim:" + Dir.File("ports.txt");
    TPortIo Writer, Watcher;
    ASSERT_TRUE(Writer.Open(Target));
    ASSERT_TRUE(Watcher.Open(Target));
    Writer.WriteByte(0x378, 0xFE);
    EXPECT_EQ(Watcher.ReadByte(0x378), 0xFE);
    Watcher.WriteByte(0x379, 0x7F);
    EXPECT_EQ(Writer.ReadByte(0x379), 0x7F);

    Dir.Write("bad.txt", "0378=ZZ\n");
    TPortIo Bad;
    EXPECT_FALSE(Bad.Open("sim:" + Dir.File("bad.txt")));
    EXPECT_NE(Bad.Reason().find("bad.txt:1"), std::string::npos);
}

TEST(PortIoTest, SettingsChooseTheTargetButNeverAFileOutsideTheDataFolder) {
    TIniFile Settings;
    std::string Error;
    EXPECT_EQ(PortIoTarget(Settings, "/data", Error), "");
    const std::pair<const char*, std::optional<std::string>> Cases[] = {
        {"sim:ports.txt", "sim:/data/ports.txt"},
        {"sim:sub/ports.txt", "sim:/data/sub/ports.txt"},
        {"sim:..x", "sim:/data/..x"},
        {"sim:", "sim:"},
        {"/dev/port", "/dev/port"},
        {"sim:../x", std::nullopt},
        {"sim:sub/../../x", std::nullopt},
        {"sim:..", std::nullopt},
        {"sim:/etc/passwd", std::nullopt},
    };
    for (const auto& [Value, Expected] : Cases) {
        Settings.WriteString("Ports", "IO", Value);
        Error.clear();
        EXPECT_EQ(PortIoTarget(Settings, "/data", Error), Expected) << Value;
        EXPECT_EQ(Error.empty(), Expected.has_value()) << Value;
    }
}

TEST(PortIoTest, PortBytesNeverGoIntoAnOrdinaryFile) {
    test::TTempDir Dir;
    Dir.Write("notes.txt", "keep me\n");
    TPortIo Port;
    EXPECT_FALSE(Port.Open(Dir.File("notes.txt")));
    EXPECT_NE(Port.Reason().find("not a character device"), std::string::npos);
    EXPECT_FALSE(Port.Open(Dir.Path()));
    Port.WriteByte(0x378, 0x00);
    EXPECT_EQ(Dir.Read("notes.txt"), "keep me\n");

    // A file of someone else's text is not a simulated memory and is never replaced.
    Dir.Write("comments.txt", "# my own notes\n# more\n");
    TPortIo Sim;
    EXPECT_FALSE(Sim.Open("sim:" + Dir.File("comments.txt")));
    EXPECT_NE(Sim.Reason().find("not a simulated port memory"), std::string::npos);
    Sim.WriteByte(0x378, 0x00);
    EXPECT_EQ(Dir.Read("comments.txt"), "# my own notes\n# more\n");

    // A memory the program saved itself, even one with no byte yet, opens again.
    TPortIo First;
    ASSERT_TRUE(First.Open("sim:" + Dir.File("mem.txt")));
    First.WriteByte(0x378, 0x12);
    First.Close();
    TPortIo Again;
    ASSERT_TRUE(Again.Open("sim:" + Dir.File("mem.txt")));
    EXPECT_EQ(Again.ReadByte(0x378), 0x12);
}

TEST(PortIoTest, BeepPlaysForItsTimeThenStops) {
    TPortIo Port;
    ASSERT_TRUE(Port.Open("sim:"));
    uint32_t HeardHz = 0, SleptMs = 0;
    Port.Sleep = [&](uint32_t Ms) {
        SleptMs = Ms;
        HeardHz = Port.SpeakerHz();
    };
    Port.Beep(1000, 200);
    EXPECT_EQ(SleptMs, 200u);
    EXPECT_EQ(HeardHz, 1193180u / 1193); // the divisor is rounded
    EXPECT_EQ(Port.SpeakerHz(), 0u);
    Port.SpeakerOn(1193);
    EXPECT_EQ(Port.SpeakerHz(), 1000u);
    Port.SpeakerOff();
    EXPECT_EQ(Port.SpeakerHz(), 0u);
}

} // namespace
} // namespace vantrel::platform
