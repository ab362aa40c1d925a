#include "platform/PortIo.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(PortIoTest, ClosedPortReadsZeroAndIgnoresWrites) {
    PortIo Port;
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
    PortIo Port;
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
    test::TempDir Dir;
    const std::string Target = "sim:" + Dir.File("ports.txt");
    PortIo Writer, Watcher;
    ASSERT_TRUE(Writer.Open(Target));
    ASSERT_TRUE(Watcher.Open(Target));
    Writer.WriteByte(0x378, 0xFE);
    EXPECT_EQ(Watcher.ReadByte(0x378), 0xFE);
    Watcher.WriteByte(0x379, 0x7F);
    EXPECT_EQ(Writer.ReadByte(0x379), 0x7F);

    Dir.Write("bad.txt", "0378=ZZ\n");
    PortIo Bad;
    EXPECT_FALSE(Bad.Open("sim:" + Dir.File("bad.txt")));
    EXPECT_NE(Bad.Reason().find("bad.txt:1"), std::string::npos);
}

TEST(PortIoTest, SettingsChooseTheTarget) {
    IniFile Settings;
    EXPECT_EQ(PortIoTarget(Settings, "/data"), "");
    Settings.WriteString("Ports", "IO", "sim:ports.txt");
    EXPECT_EQ(PortIoTarget(Settings, "/data"), "sim:/data/ports.txt");
    Settings.WriteString("Ports", "IO", "sim:");
    EXPECT_EQ(PortIoTarget(Settings, "/data"), "sim:");
}

TEST(PortIoTest, BeepPlaysForItsTimeThenStops) {
    PortIo Port;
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
