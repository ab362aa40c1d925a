// The emulated DS2490 at the level of USB transfers, as the chip behaves: commands that wait for
// their data or for a running pull-up, the search-access command in search mode, and stalls.

#include "onewire/emul/Ds2490Emulator.h"
#include "onewire/DS2490.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantrel;
using namespace vantrel::onewire;
using namespace vantrel::onewire::ds2490;
using emul::TDs2490Emulator;

namespace {

class Ds2490Chip : public ::testing::Test {
protected:
    std::array<uint8_t, 32> Status(size_t* Length = nullptr) {
        std::array<uint8_t, 32> S{};
        const size_t N = Chip.InterruptIn(EpStatus, S);
        if (Length)
            *Length = N;
        return S;
    }
    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> Data(Status()[StatusDataIn]);
        if (!Data.empty()) {
            EXPECT_EQ(Chip.BulkIn(EpDataIn, Data), Data.size());
        }
        return Data;
    }

    std::shared_ptr<TSimulatedNetwork> Net = std::make_shared<TSimulatedNetwork>([] { return 0u; });
    TDs2490Emulator Chip{Net, "test"};
};

TEST_F(Ds2490Chip, ABlockWaitsForItsDataAndAPullupHoldsLaterCommands) {
    Net->AddThermometer(MakeRom(0x28, 1));
    Chip.Control(ModeCmd, ModPulseEn, PulseSpue);
    Chip.Control(CommCmd, CommSetDuration | FlagIm, 0);
    Chip.Control(CommCmd, CommBlockIo | FlagIm | FlagRst, 2);
    EXPECT_FALSE(Status()[StatusFlags] & StIdle) << "waiting for two bytes";
    const uint8_t SkipConvert[] = {0xCC, 0x44};
    Chip.Control(CommCmd, CommBlockIo | FlagIm | FlagRst | FlagSpu, 2); // queued behind
    Chip.BulkOut(EpDataOut, SkipConvert);
    Chip.BulkOut(EpDataOut, SkipConvert);
    EXPECT_EQ(Status()[StatusFlags], StSpua) << "pull-up on after the second block, not idle";
    EXPECT_EQ(Chip.LastPulledByte, 0x44);
    Chip.Control(CommCmd, CommReset | FlagIm | FlagNtf, 0);
    EXPECT_EQ(Status()[11], 1) << "the reset waits in the command buffer";
    Chip.Control(ControlCmd, CtlHaltExeIdle, 0);
    Chip.Control(ControlCmd, CtlResumeExe, 0);
    size_t N = 0;
    const auto S = Status(&N);
    EXPECT_EQ(S[StatusFlags], StIdle);
    ASSERT_EQ(N, 17u) << "one result register: the reset's";
    EXPECT_EQ(S[16], 0);
    EXPECT_EQ(ReadAll(), (std::vector<uint8_t>{0xCC, 0x44, 0xCC, 0x44}));
}

TEST_F(Ds2490Chip, SearchModeReturnsRomsAndTheDiscrepanciesWhenDevicesRemain) {
    std::vector<TRomCode> Roms;
    for (uint64_t Serial : {5, 6, 7})
        Roms.push_back(Net->AddThermometer(MakeRom(0x28, Serial)).Code());
    const uint8_t Start[8] = {};
    Chip.BulkOut(EpDataOut, Start);
    Chip.Control(CommCmd, CommSearchAccess | FlagIm | FlagType | FlagRst | FlagRts, 0xF0 | 2 << 8);
    const std::vector<uint8_t> Two = ReadAll();
    ASSERT_EQ(Two.size(), 24u) << "two ROMs and the discrepancy information";
    // The devices differ in the serial's two lowest bits (8 and 9 of the ROM), and the CRC.
    EXPECT_TRUE(Two[17] & 0x03);
    Chip.BulkOut(EpDataOut, Start);
    Chip.Control(CommCmd, CommSearchAccess | FlagIm | FlagType | FlagRst | FlagRts | FlagNtf, 0xF0);
    size_t N = 0;
    const auto S = Status(&N);
    EXPECT_EQ(S[StatusDataIn], 24) << "all three, nothing after the last";
    ASSERT_EQ(N, 17u);
    EXPECT_EQ(S[16], 0);
    std::vector<uint8_t> All(24);
    Chip.BulkIn(EpDataIn, All);
    std::vector<TRomCode> Found(3);
    for (size_t i = 0; i < 3; ++i)
        std::copy_n(All.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, Found[i].begin());
    std::sort(Found.begin(), Found.end());
    std::sort(Roms.begin(), Roms.end());
    EXPECT_EQ(Found, Roms);
    // Asking for more devices than there are ends the search early (EOS); without presence NRS.
    Chip.BulkOut(EpDataOut, Start);
    Chip.Control(CommCmd, CommSearchAccess | FlagIm | FlagType | FlagRst, 0xF0 | 5 << 8);
    EXPECT_EQ(Status()[16], ResultEos);
    ReadAll();
    Net->Present = false;
    Chip.BulkOut(EpDataOut, Start);
    Chip.Control(CommCmd, CommSearchAccess | FlagIm | FlagType | FlagRst | FlagF, 0xF0);
    const auto Absent = Status();
    EXPECT_EQ(Absent[16], ResultNrs);
    EXPECT_EQ(Absent[12], 0) << "F cleared the buffers";
}

TEST_F(Ds2490Chip, AStalledEndpointStaysStalledUntilCleared) {
    Chip.StallNext = true;
    std::array<uint8_t, 1> Byte{};
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(Chip.BulkIn(EpDataIn, Byte), TUsbError);
    Chip.ClearHalt(EpDataIn);
    Chip.Control(CommCmd, CommByteIo | FlagIm, 0xFF);
    EXPECT_EQ(Chip.BulkIn(EpDataIn, Byte), 1u);
    EXPECT_THROW(Chip.Control(7, 0, 0), TUsbError) << "unknown request";
}

} // namespace
