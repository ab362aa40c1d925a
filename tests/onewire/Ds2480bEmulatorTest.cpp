// The DS2480B emulator answers byte sequences as the chip's datasheet describes, including
// commands our driver never sends.

#include "onewire/emul/AdapterEmulator.h"

#include <gtest/gtest.h>

using namespace vantrel;
using TBytes = std::vector<uint8_t>;

namespace {

struct TChip {
    TChip() {
        Net->AddThermometer(onewire::MakeRom(0x28, 7));
        Emu.Break();
        Send({0xC1}); // the timing byte
    }
    TBytes Send(const TBytes& In, uint32_t Baud = 9600) {
        TBytes Out;
        Emu.Receive(In.data(), In.size(), Baud, Out);
        return Out;
    }
    std::shared_ptr<onewire::TSimulatedNetwork> Net =
        std::make_shared<onewire::TSimulatedNetwork>([] { return 0u; });
    emul::TDs2480bEmulator Emu{Net};
};

TEST(Ds2480bEmulator, AnswersCommandSequences) {
    struct TCase {
        const char* What;
        TBytes In, Out;
    } Cases[] = {
        {"reset with presence", {0xC1}, {0xCD}},
        {"single bits: write 1 reads 1, write 0 reads 0, flexible speed",
         {0x91, 0x81, 0x95, 0x85},
         {0x93, 0x80, 0x97, 0x84}},
        {"configuration writes echo without bit 0, reads give the value in bits 3-1",
         {0x17, 0x03, 0x45, 0x09, 0x0F},
         {0x16, 0x06, 0x44, 0x04, 0x00}},
        {"data mode: FF reads the idle bus, E3 E3 is one data byte, E3 C1 a reset",
         {0xE1, 0xFF, 0xE3, 0xE3, 0xE3, 0xC1},
         {0xFF, 0xE3, 0xCD}},
        {"pulse of infinite length answers when ended", {0x3F, 0xED, 0xF1}, {0x3E, 0xEC}},
        {"pulse of set length answers by itself", {0x39, 0xED}, {0x38, 0xEC}},
        {"bit with pull-up, ended by F1", {0x3F, 0x87, 0xF1}, {0x3E, 0x84, 0xEC}},
        {"termination without a pulse, accelerator switches: no answer", {0xF1, 0xB5, 0xA5}, {}},
    };
    for (const TCase& C : Cases) {
        TChip U;
        EXPECT_EQ(U.Send(C.In), C.Out) << C.What;
    }
}

TEST(Ds2480bEmulator, BaudChangeAndBreak) {
    TChip U;
    EXPECT_EQ(U.Send({0x77}), TBytes{0x76});
    EXPECT_EQ(U.Send({0xC1}), TBytes{}) << "9600 baud characters no longer reach the chip";
    EXPECT_EQ(U.Send({0xC1}, 115200), TBytes{0xCD});
    U.Emu.Break();
    EXPECT_EQ(U.Send({0xC1, 0xC1}), TBytes{0xCD}) << "after a break: 9600 baud, timing byte first";
}

TEST(Ds2480bEmulator, OnlyALineLeavingTheChipsRateIsABreak) {
    TChip U;
    EXPECT_FALSE(U.Emu.LineChanged(9600)) << "settings applied again before a write";
    EXPECT_EQ(U.Send({0xC1}), TBytes{0xCD}) << "a timing byte in command mode is a reset";
    EXPECT_EQ(U.Send({0x77}), TBytes{0x76});
    EXPECT_FALSE(U.Emu.LineChanged(115200)) << "the host follows the chip to its new rate";
    EXPECT_TRUE(U.Emu.LineChanged(9600));
    EXPECT_EQ(U.Send({0xC1, 0xC1}), TBytes{0xCD}) << "after the break: timing byte first";
}

TEST(Ds2480bEmulator, FlushAfterASearchEndsTheAcceleratorWhoseEndWasDropped) {
    TChip U;
    TBytes In = {0xE1, 0xF0, 0xE3, 0xB5, 0xE1};
    In.insert(In.end(), 16, 0x00);
    ASSERT_EQ(U.Send(In).size(), 17u);
    U.Emu.HostFlushed(); // E3 A5 went out and was flushed away
    EXPECT_EQ(U.Send({0xC5}), TBytes{0xCD});
    EXPECT_FALSE(U.Emu.InDataMode());
}

TEST(Ds2480bEmulator, SearchAcceleratorFindsTheOnlyDevice) {
    TChip U;
    TBytes In = {0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1};
    In.insert(In.end(), 16, 0x00);
    const TBytes Out = U.Send(In);
    ASSERT_EQ(Out.size(), 18u);
    onewire::TRomCode Rom{};
    for (int N = 0; N < 64; ++N) {
        const uint8_t B = Out[2 + static_cast<size_t>(N / 4)];
        EXPECT_EQ((B >> (2 * (N % 4))) & 1, 0) << "no discrepancy with one device";
        if ((B >> (2 * (N % 4) + 1)) & 1)
            Rom[static_cast<size_t>(N / 8)] |= static_cast<uint8_t>(1 << (N % 8));
    }
    EXPECT_EQ(Rom, onewire::MakeRom(0x28, 7));
}

} // namespace
