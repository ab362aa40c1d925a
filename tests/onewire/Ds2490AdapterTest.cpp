// The DS2490 driver against the emulated chip: set-up, resets, search, block transfers, strong
// pull-up, and what the driver does when USB transfers fail. Command counts are taken at the
// emulated chip.

#include "onewire/Crc8.h"
#include "onewire/DS2490.h"
#include "onewire/SerialPort.h"
#include "onewire/emul/Ds2490Emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace vantrel;
using namespace vantrel::onewire;
using emul::TDs2490Emulator;

namespace {

const TRomCode RomA = MakeRom(0x28, 0x000000000010);
const TRomCode RomB = MakeRom(0x28, 0x000000000011); // one serial bit away from RomA
const TRomCode RomS = MakeRom(0x10, 0x000000ABCDEF);
const TRomCode RomSw = MakeRom(0x05, 0x000000000042);

class Ds2490Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        for (const TRomCode& R : {RomA, RomB, RomS})
            Net->AddThermometer(R).Celsius.Base = 21.5;
        Net->AddSwitch(RomSw);
    }
    std::set<TRomCode> SearchAll(uint8_t Command, TSearchState State = {}) {
        std::set<TRomCode> Found;
        while (SearchNext(Driver, State, Command))
            Found.insert(State.Rom);
        return Found;
    }
    void ExpectAdapterError(int Code, const std::function<void()>& Step) {
        try {
            Step();
            ADD_FAILURE() << "no error";
        } catch (const TAdapterError& E) {
            EXPECT_EQ(E.Code, Code) << E.what();
        }
    }

    uint32_t Ms = 1000;
    std::shared_ptr<TSimulatedNetwork> Net =
        std::make_shared<TSimulatedNetwork>([this] { return Ms; });
    std::shared_ptr<TDs2490Emulator> Chip = std::make_shared<TDs2490Emulator>(Net, "test");
    TDS2490 Driver{Chip};
};

TEST_F(Ds2490Adapter, SetupChoosesFlexibleTimingAndAnUnendingPullup) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    const auto R = Chip->Registers();
    EXPECT_TRUE(R[0] & ds2490::PulseSpue) << "strong pull-up allowed";
    EXPECT_EQ(R[1], ds2490::SpeedFlexible);
    EXPECT_EQ(R[2], 0) << "pull-up lasts until ended";
    EXPECT_EQ(R[4], 3) << "slew rate 1.37 V/us";
    EXPECT_EQ(R[5], 2) << "write-1 low time 10 us";
    EXPECT_EQ(R[6], 5) << "data sample offset 8 us";
    EXPECT_NE(Driver.Description().find("emulated DS2490"), std::string::npos);
}

TEST_F(Ds2490Adapter, ResetTellsPresenceShortAndAbsence) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    EXPECT_EQ(Driver.Reset(), TResetResult::Presence);
    Net->Present = false;
    EXPECT_EQ(Driver.Reset(), TResetResult::NoPresence);
    Net->Present = true;
    // The chip reports the device's arrival (0xA5) along with the reset: still a presence.
    EXPECT_EQ(Driver.Reset(), TResetResult::Presence);
    Net->Shorted = true;
    EXPECT_EQ(Driver.Reset(), TResetResult::Short);
    EXPECT_EQ(Driver.Setup(), setupShorted);
}

TEST_F(Ds2490Adapter, SearchFindsEveryDeviceWithFewCommands) {
    // 20 devices, two of them one bit apart: one search-access command collects 15 ROMs.
    std::set<TRomCode> Want = {RomA, RomB, RomS, RomSw};
    for (uint64_t Serial = 0x100; Want.size() < 20; Serial += 0x1111)
        Want.insert(Net->AddThermometer(MakeRom(Serial & 1 ? 0x10 : 0x28, Serial)).Code());
    ASSERT_EQ(Driver.Setup(), setupOk);
    const uint64_t Before = Chip->Commands;
    EXPECT_EQ(SearchAll(0xF0), Want);
    EXPECT_LE(Chip->Commands - Before, 21u);
    EXPECT_EQ(Chip->Commands - Before, 2u) << "15 ROMs per command";
    // A new search asks the chip again rather than replaying the last one.
    Net->AddThermometer(MakeRom(0x28, 0x77));
    EXPECT_EQ(SearchAll(0xF0).size(), 21u);
}

TEST_F(Ds2490Adapter, OnePassIsOneCommandAndFindsTheNextRomOneBitAway) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    TSearchState State;
    const uint64_t Before = Chip->Commands;
    ASSERT_TRUE(Driver.SearchPass(0xF0, State));
    EXPECT_EQ(Chip->Commands - Before, 1u);
    // Start a pass from each ROM found: the next one must come back, as after a fresh command.
    std::vector<TRomCode> Order = {State.Rom};
    while (!State.LastDevice) {
        TSearchState Copy = State;
        ASSERT_TRUE(Driver.SearchPass(0xF0, State));
        TDS2490 Fresh{Chip};
        ASSERT_TRUE(Fresh.SearchPass(0xF0, Copy));
        EXPECT_EQ(Copy.Rom, State.Rom);
        EXPECT_EQ(Copy.LastDiscrepancy, State.LastDiscrepancy);
        Order.push_back(State.Rom);
    }
    EXPECT_EQ(Order.size(), 4u);
    const auto A = std::find(Order.begin(), Order.end(), RomA);
    const auto B = std::find(Order.begin(), Order.end(), RomB);
    EXPECT_EQ(std::abs(A - B), 1) << "the discrepancy at the serial's lowest bit";
}

TEST_F(Ds2490Adapter, AlarmAndFamilySearch) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    EXPECT_TRUE(SearchAll(0xEC).empty()) << "nothing in alarm";
    dynamic_cast<TSimSwitch*>(Net->Find(RomSw))->Output = true;
    EXPECT_EQ(SearchAll(0xEC), std::set<TRomCode>{RomSw});
    for (uint8_t Family : {0x10, 0x28, 0x05}) {
        TSearchState State;
        TargetFamily(State, Family);
        ASSERT_TRUE(SearchNext(Driver, State, 0xF0));
        EXPECT_EQ(State.Rom[0], Family);
    }
    Net->Present = false;
    EXPECT_TRUE(SearchAll(0xF0).empty());
}

TEST_F(Ds2490Adapter, SearchAccessFollowsTheRomInOneCommand) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    auto& Switch = dynamic_cast<TSimSwitch&>(*Net->Find(RomSw));
    const uint64_t Before = Chip->Commands;
    EXPECT_TRUE(Driver.SearchAccess(0xF0, RomSw));
    EXPECT_EQ(Chip->Commands - Before, 1u);
    EXPECT_FALSE(Switch.Output) << "a search does not toggle";
    EXPECT_EQ(Driver.TouchByte(0xFF), 0xFF) << "selected: it answers with its level";
    EXPECT_FALSE(Driver.SearchAccess(0xEC, RomSw)) << "not in alarm";
    EXPECT_TRUE(Driver.SearchAccess(0xF0, RomB)) << "one bit away from RomA";
    EXPECT_FALSE(Driver.SearchAccess(0xF0, MakeRom(0x28, 0x12))) << "absent";
    Switch.Output = true;
    EXPECT_TRUE(Driver.SearchAccess(0xEC, RomSw));
    EXPECT_EQ(Driver.TouchByte(0xFF), 0) << "the output pulls the line low";
}

TEST_F(Ds2490Adapter, ResetMatchAndScratchpadReadAreOneCommand) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    const uint64_t Commands = Chip->Commands, Transfers = Chip->Transfers;
    std::array<uint8_t, 10> Block;
    Block.fill(0xFF);
    Block[0] = 0xBE;
    ASSERT_EQ(Driver.AccessBlock(RomA, Block), TResetResult::Presence);
    EXPECT_EQ(Chip->Commands - Commands, 1u);
    // The data out, the command, the status until idle, the data in.
    EXPECT_EQ(Chip->Transfers - Transfers, 4u);
    EXPECT_EQ(Block[1], 0x50) << "power-on value";
    EXPECT_EQ(Block[2], 0x05);
    EXPECT_EQ(Crc8(std::span<const uint8_t>(Block).subspan(1)), 0);
    // An absent device: no presence, and nothing left behind for the next block.
    Net->Present = false;
    EXPECT_EQ(Driver.AccessBlock(RomA, Block), TResetResult::NoPresence);
    Net->Present = true;
    std::array<uint8_t, 2> Two = {0xFF, 0xFF};
    Driver.TouchBlock(Two);
    EXPECT_EQ(Two, (std::array<uint8_t, 2>{0xFF, 0xFF}));
}

// The chip hands a command's result over on the status pipe; when the first status read after
// a command still shows the state before it, a result the driver left unread would be taken
// for the next reset's.
TEST_F(Ds2490Adapter, NoResultIsLeftForTheNextResetWhenTheStatusLags) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    Chip->StatusLags = true;
    std::array<uint8_t, 10> Block;
    const std::pair<const char*, std::function<void()>> Steps[] = {
        {"reset", [&] { Driver.Reset(); }},
        {"access", [&] { Driver.Access(RomA); }},
        {"byte", [&] { Driver.TouchByte(0xFF); }},
        {"block", [&] { Driver.TouchBlock(Block); }},
        {"access and block", [&] { Driver.AccessBlock(RomA, Block); }},
        {"search access", [&] { Driver.SearchAccess(0xF0, RomA); }},
    };
    for (const auto& [What, Step] : Steps) {
        for (const bool Present : {true, false}) {
            SCOPED_TRACE(std::string(What) + (Present ? ", device there" : ", bus empty"));
            Net->Present = Present;
            Block.fill(0xFF);
            Step();
            Net->Present = !Present;
            EXPECT_EQ(Driver.Reset(), Present ? TResetResult::NoPresence : TResetResult::Presence);
            EXPECT_EQ(Driver.Reset(), Present ? TResetResult::NoPresence : TResetResult::Presence);
        }
    }
}

TEST_F(Ds2490Adapter, ConvertAndCopyPowerTheBusUntilTheNextOperation) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    ASSERT_EQ(Driver.Reset(), TResetResult::Presence);
    Driver.TouchByte(0xCC);
    Driver.TouchByte(0x44);
    EXPECT_TRUE(Chip->PullupActive());
    EXPECT_EQ(Chip->LastPulledByte, 0x44);
    EXPECT_EQ(Driver.Reset(), TResetResult::Presence) << "a command after the pull-up runs";
    EXPECT_FALSE(Chip->PullupActive());
    ASSERT_EQ(Driver.Access(RomS), TResetResult::Presence);
    Driver.TouchByte(0x48);
    EXPECT_EQ(Chip->LastPulledByte, 0x48);
    Driver.EndStrongPullup();
    EXPECT_FALSE(Chip->PullupActive());
    // A data byte of the same value is no function command.
    ASSERT_EQ(Driver.Access(RomA), TResetResult::Presence);
    Driver.TouchByte(0x4E);
    Driver.TouchByte(0x44);
    EXPECT_FALSE(Chip->PullupActive());
    Driver.PrimeStrongPullup();
    Driver.TouchByte(0xFF);
    EXPECT_TRUE(Chip->PullupActive());
}

TEST_F(Ds2490Adapter, RecoversAfterAStallOrATimeout) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    Chip->StallNext = true;
    ExpectAdapterError(linkNoAnswer, [&] { Driver.Reset(); });
    EXPECT_EQ(Driver.Access(RomA), TResetResult::Presence);
    Chip->Silent = true;
    ExpectAdapterError(linkNoAnswer, [&] { Driver.TouchByte(0xFF); });
    // The chip still does not answer: recovering it fails, and says the adapter is gone.
    ExpectAdapterError(linkPortNotAvailable, [&] { Driver.Reset(); });
    Chip->Silent = false;
    EXPECT_EQ(Driver.Reset(), TResetResult::Presence);
}

TEST_F(Ds2490Adapter, UnplugInTheMiddleOfABlockFailsEveryLaterOperation) {
    ASSERT_EQ(Driver.Setup(), setupOk);
    ASSERT_EQ(Driver.Access(RomA), TResetResult::Presence);
    Chip->UnplugAfterBusBytes = 4;
    std::array<uint8_t, 10> Block;
    Block.fill(0xFF);
    try {
        Driver.TouchBlock(Block);
        ADD_FAILURE() << "no error";
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkPortNotAvailable);
        EXPECT_NE(std::string(E.what()).find("unplugged"), std::string::npos) << E.what();
    }
    Chip->PlugIn();
    ExpectAdapterError(linkPortNotAvailable, [&] { Driver.Reset(); });
    TDS2490 Again{Chip};
    EXPECT_EQ(Again.Setup(), setupOk) << "a new session works once the adapter is back";
}

} // namespace
