// The serial drivers against the emulated adapters, through a real pseudo-terminal.

#include "SerialRig.h"
#include "onewire/Crc8.h"
#include "onewire/DS2480B.h"
#include "onewire/PassiveSerial.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <grp.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::onewire;

namespace {

std::unique_ptr<TOneWireAdapter> OpenDriver(const std::string& Adapter, const std::string& Path) {
    if (Adapter == "DS9097U")
        return std::make_unique<TDS2480B>(Path);
    return std::make_unique<TPassiveSerial>(Path);
}

TSerialPort& PortOf(TOneWireAdapter& A) {
    if (auto* U = dynamic_cast<TDS2480B*>(&A))
        return U->Port();
    return dynamic_cast<TPassiveSerial&>(A).Port();
}

// Two sensors whose serial numbers differ in one bit, one whose ROM holds the byte E3 (the
// DS2480B's escape), a DS18S20 and a DS2405 switch.
const TRomCode RomA = MakeRom(0x28, 0x000000000010);
const TRomCode RomB = MakeRom(0x28, 0x000000000011);
const TRomCode RomE3 = MakeRom(0x28, 0x0000E3000005);
const TRomCode RomS = MakeRom(0x10, 0x000000ABCDEF);
const TRomCode RomSw = MakeRom(0x05, 0x000000000042);

class SerialAdapter : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const TRomCode& R : {RomA, RomB, RomE3})
            Rig.Net->AddThermometer(R).Celsius.Base = 21.5;
        Rig.Net->AddThermometer(RomS).Celsius.Base = -3.25;
        Rig.Net->AddSwitch(RomSw);
        Rig.Start();
        Driver = OpenDriver(GetParam(), Rig.Path());
        PortOf(*Driver).TimeoutBaseMs = 100;
    }

    std::vector<TRomCode> SearchAll(uint8_t Command, TSearchState State = {}) {
        std::vector<TRomCode> Found;
        while (SearchNext(*Driver, State, Command))
            Found.push_back(State.Rom);
        return Found;
    }

    std::array<uint8_t, 9> ReadScratchpad(const TRomCode& Rom) {
        EXPECT_EQ(Driver->Access(Rom), TResetResult::Presence);
        std::array<uint8_t, 10> Frame;
        Frame.fill(0xFF);
        Frame[0] = 0xBE;
        Driver->TouchBlock(Frame);
        std::array<uint8_t, 9> Pad{};
        std::copy(Frame.begin() + 1, Frame.end(), Pad.begin());
        return Pad;
    }

    test::TSerialRig Rig{GetParam()};
    std::unique_ptr<TOneWireAdapter> Driver;
};

TEST_P(SerialAdapter, SearchFindsEveryDeviceOnce) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    const auto Found = SearchAll(0xF0);
    EXPECT_EQ(std::set<TRomCode>(Found.begin(), Found.end()),
              (std::set<TRomCode>{RomA, RomB, RomE3, RomS, RomSw}));
    EXPECT_EQ(Found.size(), 5u);
    EXPECT_FALSE(Rig.Locked([&] {
        return dynamic_cast<TSimSwitch*>(Rig.Net->Find(RomSw))->Output;
    })) << "a search must not toggle the switch";

    TSearchState Family;
    TargetFamily(Family, 0x10);
    ASSERT_TRUE(SearchNext(*Driver, Family, 0xF0));
    EXPECT_EQ(Family.Rom, RomS);

    // The alarm search finds only the switch whose output is on.
    Rig.Locked([&] { dynamic_cast<TSimSwitch*>(Rig.Net->Find(RomSw))->Output = true; });
    const auto Alarmed = SearchAll(0xEC);
    ASSERT_EQ(Alarmed.size(), 1u);
    EXPECT_EQ(Alarmed[0], RomSw);
}

TEST_P(SerialAdapter, ReadsAndWritesScratchpadsIncludingEscapeBytes) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    for (const TRomCode& Rom : {RomA, RomE3, RomS}) {
        const auto Pad = ReadScratchpad(Rom);
        EXPECT_EQ(Crc8(Pad), 0) << "scratchpad CRC";
        const auto Chip = Rig.Locked(
            [&] { return dynamic_cast<TSimThermometer*>(Rig.Net->Find(Rom))->Scratchpad(); });
        EXPECT_TRUE(std::equal(Chip.begin(), Chip.end(), Pad.begin()));
    }
    // TH = E3 (-29 degrees) travels as a data byte, not as the escape.
    ASSERT_EQ(Driver->Access(RomE3), TResetResult::Presence);
    std::array<uint8_t, 4> Write = {0x4E, 0xE3, 0xE3, 0x7F};
    Driver->TouchBlock(Write);
    const auto Pad = ReadScratchpad(RomE3);
    EXPECT_EQ(Pad[2], 0xE3);
    EXPECT_EQ(Pad[3], 0xE3);
    EXPECT_EQ(Crc8(Pad), 0);
}

TEST_P(SerialAdapter, ConvertsWithStrongPullupAndReadsTheNewTemperature) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    EXPECT_EQ(ReadScratchpad(RomA)[0], 0x50) << "power-on value before any conversion";
    ASSERT_EQ(Driver->Reset(), TResetResult::Presence);
    Driver->TouchByte(0xCC);
    Driver->PrimeStrongPullup();
    EXPECT_EQ(Driver->TouchByte(0x44), 0x44);
    Rig.Ms += 800;
    Driver->EndStrongPullup();
    const auto Pad = ReadScratchpad(RomA);
    EXPECT_EQ(Pad[0] | Pad[1] << 8, static_cast<int>(21.5 * 16));
    if (std::string(GetParam()) == "DS9097U") {
        auto& U = dynamic_cast<emul::TDs2480bEmulator&>(Rig.Emu->Emulator());
        Rig.Locked([&] {
            EXPECT_EQ(U.LastPulledByte, 0x44) << "pull-up right after the command's last bit";
            EXPECT_EQ(U.PulsesEnded, 1u);
            EXPECT_FALSE(U.PullupActive());
        });
    }
}

TEST_P(SerialAdapter, SingleBitsReadTheBus) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    // Read ROM with one device on the bus: its bits come back one by one.
    Rig.Locked([&] {
        for (const auto& Chip : Rig.Net->Chips())
            Chip->Absent = Chip->Code() != RomS;
    });
    ASSERT_EQ(Driver->Reset(), TResetResult::Presence);
    Driver->TouchByte(0x33);
    TRomCode Rom{};
    for (int Bit = 0; Bit < 64; ++Bit)
        if (Driver->TouchBit(true))
            Rom[static_cast<size_t>(Bit / 8)] |= static_cast<uint8_t>(1 << (Bit % 8));
    EXPECT_EQ(Rom, RomS);
}

TEST_P(SerialAdapter, ReportsShortedAndEmptyBus) {
    Rig.Locked([&] { Rig.Net->Shorted = true; });
    EXPECT_EQ(Driver->Setup(), setupShorted);
    EXPECT_EQ(Driver->Reset(), TResetResult::Short);
    Rig.Locked([&] {
        Rig.Net->Shorted = false;
        Rig.Net->Present = false;
    });
    EXPECT_EQ(Driver->Setup(), setupOk);
    EXPECT_EQ(Driver->Reset(), TResetResult::NoPresence);
    TSearchState State;
    EXPECT_FALSE(SearchNext(*Driver, State, 0xF0));
}

TEST_P(SerialAdapter, SilentAdapterTimesOutAndRecoversWhenItAnswersAgain) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    Rig.Pty().Mute = true;
    const auto Start = std::chrono::steady_clock::now();
    try {
        ReadScratchpad(RomA);
        FAIL() << "a silent adapter must give an error";
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkNoAnswer);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
    Rig.Pty().Mute = false;
    // The DS2480B was left in data mode; the driver re-synchronises it without a visible break.
    EXPECT_EQ(Crc8(ReadScratchpad(RomA)), 0);
}

TEST_P(SerialAdapter, SlowAdapterIsGivenTheTimeItNeeds) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    // A DS9097U behind a slow line takes 20 ms per answered byte, a DS9097E 60 ms per time
    // slot: longer than a fast adapter's time-outs allow for a search pass or a byte.
    const bool U = std::string(GetParam()) == "DS9097U";
    Rig.Pty().ReplyDelayMs = U ? 20 : 60;
    EXPECT_EQ(Driver->Reset(), TResetResult::Presence);
    if (U) {
        TSearchState State;
        ASSERT_TRUE(SearchNext(*Driver, State, 0xF0));
        EXPECT_TRUE(RomCrcValid(State.Rom));
    } else {
        EXPECT_EQ(Driver->TouchByte(0xCC), 0xCC);
    }
}

TEST(DS2480BDriver, LateAnswerToTheTimingByteIsSkipped) {
    test::TSerialRig Rig("DS9097U");
    Rig.Net->AddThermometer(RomA);
    Rig.Start();
    Rig.Locked([&] {
        dynamic_cast<emul::TDs2480bEmulator&>(Rig.Emu->Emulator()).AnswerTimingLate = true;
    });
    TDS2480B Driver(Rig.Path());
    ASSERT_EQ(Driver.Setup(), setupOk);
    EXPECT_EQ(Driver.Access(RomA), TResetResult::Presence);
}

TEST(DS2480BDriver, BatchesBlocksAndSearchPassesIntoSingleExchanges) {
    test::TSerialRig Rig("DS9097U");
    for (const TRomCode& R : {RomA, RomB, RomE3})
        Rig.Net->AddThermometer(R);
    Rig.Start();
    TDS2480B Driver(Rig.Path());
    ASSERT_EQ(Driver.Setup(), setupOk);
    auto Exchanges = [&](const std::function<void()>& Operation) {
        Rig.Locked([&] { Rig.Pty().ResetCounters(); });
        Operation();
        return Rig.Locked([&] { return Rig.Pty().RoundTrips; });
    };
    EXPECT_EQ(Exchanges([&] {
                  Driver.Access(RomE3);
                  std::array<uint8_t, 10> Frame;
                  Frame.fill(0xFF);
                  Frame[0] = 0xBE;
                  Driver.TouchBlock(Frame);
              }),
              2u)
        << "reset with match ROM, then the scratchpad block";
    TSearchState State;
    EXPECT_EQ(Exchanges([&] { SearchNext(Driver, State, 0xF0); }), 1u) << "one search pass";
}

TEST_P(SerialAdapter, GarbledAnswersAreErrors) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    Rig.Pty().Garbage = true;
    try {
        ReadScratchpad(RomA);
        FAIL() << "garbled answers must give an error";
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkNoAnswer);
    }
    Rig.Pty().Garbage = false;
    EXPECT_EQ(Crc8(ReadScratchpad(RomA)), 0);
    // The DS2480B had to be synchronised again; a set-up is no re-synchronisation.
    const uint64_t Resyncs = std::string(GetParam()) == "DS9097U" ? 1 : 0;
    EXPECT_EQ(Driver->Resyncs, Resyncs);
    ASSERT_EQ(Driver->Setup(), setupOk);
    EXPECT_EQ(Crc8(ReadScratchpad(RomA)), 0);
    EXPECT_EQ(Driver->Resyncs, Resyncs);
}

TEST_P(SerialAdapter, VanishingPortDuringAReadIsReportedPromptly) {
    ASSERT_EQ(Driver->Setup(), setupOk);
    Rig.Pty().ReplyDelayMs = 40; // a slow adapter: the read is still waiting when the pty goes
    std::thread Killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Rig.Emu->Kill();
    });
    const auto Start = std::chrono::steady_clock::now();
    try {
        ReadScratchpad(RomA);
        ADD_FAILURE() << "the read must fail";
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkPortNotAvailable);
    }
    Killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Adapters, SerialAdapter, ::testing::Values("DS9097U", "DS9097E"));

TEST(SerialPort, OpenFailuresCarryTheReason) {
    try {
        TSerialPort Port("/dev/nonexistent-adapter");
        FAIL();
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkPortNotAvailable);
        EXPECT_NE(std::string(E.what()).find("/dev/nonexistent-adapter"), std::string::npos);
    }
}

TEST(SerialPort, PermissionHintNamesOnlyAGroupAUserCanJoin) {
    test::TTempDir Dir;
    Dir.Write("tty", "");
    const std::string Device = Dir.File("tty");
    chmod(Device.c_str(), 0600);
    const std::string Closed = OpenFailureReason(Device, EACCES);
    EXPECT_NE(Closed.find("permissions"), std::string::npos) << Closed;
    EXPECT_EQ(Closed.find("group"), std::string::npos) << Closed;
    const group* Dialout = getgrnam("dialout");
    if (!Dialout || chown(Device.c_str(), static_cast<uid_t>(-1), Dialout->gr_gid) != 0)
        GTEST_SKIP() << "cannot give a file to the group dialout here";
    chmod(Device.c_str(), 0660);
    const std::string Join = OpenFailureReason(Device, EACCES);
    EXPECT_NE(Join.find("the group \"dialout\""), std::string::npos) << Join;
}

TEST(SerialPort, SecondOpenOfAnAdapterInUseIsRefused) {
    test::TSerialRig Rig("DS9097U");
    Rig.Start();
    TSerialPort First(Rig.Path());
    try {
        TSerialPort Second(Rig.Path());
        FAIL() << "two programs on one adapter";
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkPortNotAvailable);
        EXPECT_NE(std::string(E.what()).find("another program"), std::string::npos) << E.what();
    }
}

} // namespace
