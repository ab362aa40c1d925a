// The kernel 1-Wire master over netlink: the message layout, the emulated kernel's answers and
// the driver's search, selection and byte transfers against it.

#include "onewire/Crc8.h"
#include "onewire/SerialPort.h"
#include "onewire/W1NetlinkAdapter.h"
#include "onewire/emul/KernelMasterEmulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

using namespace vantrel;
using namespace vantrel::onewire;

namespace {

// Every network in this file runs on this clock, which stands at 0, so no simulated value depends
// on how long a run takes.
uint32_t Clock() {
    return 0;
}

TEST(W1Netlink, MasterCommandHasTheKernelsLayout) {
    // Four different bytes in Seq make the byte order visible: 0x01020304 has to come out as 4, 3,
    // 2, 1 in both headers.
    w1::TConnectorMessage M;
    M.Seq = 0x01020304;
    w1::TMessage T;
    T.Type = w1::msgMasterCmd;
    T.SetMasterId(2);
    T.AddCommand(w1::cmdTouch, std::array<uint8_t, 2>{0xBE, 0xFF});
    M.Messages.push_back(T);
    // The lengths nest. The touch command carries 2 data bytes and with its 4-byte header fills
    // the 6 that w1_netlink_msg declares. That message's own 12 bytes bring it to the 18 in
    // cn_msg, and 20 bytes of cn_msg plus 16 of nlmsghdr give 54. A change to one part shifts the
    // lengths outside it.
    const std::vector<uint8_t> Want = {
        54, 0, 0, 0, 3,    0,   0, 0, 4, 3, 2, 1, 9, 0, 0, 0, // nlmsghdr: len, NLMSG_DONE, seq, pid
        3,  0, 0, 0, 1,    0,   0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 18, 0, 0, 0, // cn_msg: 3.1, seq, ack
        4,  0, 6, 0, 2,    0,   0, 0, 0, 0, 0, 0, // w1_netlink_msg: master 2
        4,  0, 2, 0, 0xBE, 0xFF};                 // w1_netlink_cmd: touch
    EXPECT_EQ(w1::Encode(M, 9), Want);
    w1::TConnectorMessage Back;
    ASSERT_TRUE(w1::Decode(Want, Back));
    ASSERT_EQ(Back.Messages.size(), 1u);
    EXPECT_EQ(Back.Messages[0].MasterId(), 2u);
    std::vector<w1::TCommand> Commands;
    ASSERT_TRUE(Back.Messages[0].Commands(Commands));
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(Commands[0].Data, (std::vector<uint8_t>{0xBE, 0xFF}));
    // A length that runs past the end is no message.
    std::vector<uint8_t> Cut(Want.begin(), Want.end() - 1);
    // The outer length is lowered to 53 to match the shortened buffer, so the netlink header alone
    // looks right. The inner length must give the message away: cn_msg still promises 18 bytes and
    // only 17 follow.
    Cut[0] = static_cast<uint8_t>(Cut.size());
    EXPECT_FALSE(w1::Decode(Cut, Back));
}

// Two masters whose ids differ from their places in the list: the first has id 1 and an empty bus,
// the second id 3 and four devices. This keeps index and id apart. Kernel takes raw messages
// through Ask; Open gives the driver an emulator of its own over the same networks, so a chip
// changed through the driver can be checked in Net.
struct Emulated : ::testing::Test {
    Emulated() {
        Net->AddThermometer(MakeRom(0x28, 0x10)).Celsius.Base = 21.5;
        Net->AddThermometer(MakeRom(0x28, 0x11));
        Net->AddThermometer(MakeRom(0x10, 0xABCDEF));
        Net->AddSwitch(SwitchRom);
        Kernel->AddMaster(1, Empty);
        Kernel->AddMaster(3, Net);
    }
    std::vector<w1::TConnectorMessage> Ask(w1::TMessage M, uint32_t Ack = 0) {
        w1::TConnectorMessage C;
        C.Seq = 77;
        C.Ack = Ack;
        C.Messages.push_back(std::move(M));
        Kernel->Send(w1::Encode(C, 1));
        std::vector<w1::TConnectorMessage> Replies;
        // An empty result from Receive ends the loop, so the replies are collected in the order
        // they came, and each of them must decode.
        for (auto D = Kernel->Receive(0); !D.empty(); D = Kernel->Receive(0)) {
            Replies.emplace_back();
            EXPECT_TRUE(w1::Decode(D, Replies.back()));
        }
        return Replies;
    }
    std::unique_ptr<TW1NetlinkAdapter> Open(const std::string& Master, int Index) {
        auto Channel = std::make_unique<emul::TKernelMasterEmulator>();
        Channel->AddMaster(1, Empty);
        Channel->AddMaster(3, Net);
        // Phantoms are handed over here, so a test has to fill them before it calls Open.
        Channel->Phantoms = Phantoms;
        // A borrowed pointer to the channel that the adapter takes over on the next line. It is
        // good only while that adapter lives, and a later Open replaces it.
        Driven = Channel.get();
        return std::make_unique<TW1NetlinkAdapter>(std::move(Channel), Master, Index);
    }

    const TRomCode SwitchRom = MakeRom(0x05, 0x42);
    std::shared_ptr<TSimulatedNetwork> Net = std::make_shared<TSimulatedNetwork>(Clock);
    std::shared_ptr<TSimulatedNetwork> Empty = std::make_shared<TSimulatedNetwork>(Clock);
    std::unique_ptr<emul::TKernelMasterEmulator> Kernel =
        std::make_unique<emul::TKernelMasterEmulator>();
    std::vector<TRomCode> Phantoms;
    emul::TKernelMasterEmulator* Driven = nullptr;
};

TEST_F(Emulated, KernelAnswersDataThenOneStatusPerCommand) {
    w1::TMessage M;
    M.Type = w1::msgMasterCmd;
    M.SetMasterId(3);
    M.AddCommand(w1::cmdReset);
    M.AddCommand(w1::cmdTouch, std::array<uint8_t, 2>{0xCC, 0xFF});
    M.AddCommand(w1::cmdSearch);
    const auto R = Ask(M, 5);
    // reset status; touch data, touch status; search data, search status
    ASSERT_EQ(R.size(), 5u);
    // With Seq 77 and Ack 5, a data reply carries 77 + 1 = 78 and a status reply the 5 of the
    // request. Reset returns no data, so the three commands give 1 + 2 + 2 = 5 replies, and 0, 2
    // and 4 are the statuses.
    std::vector<uint32_t> Acks;
    std::vector<uint8_t> Codes;
    for (const auto& C : R) {
        EXPECT_EQ(C.Seq, 77u);
        Acks.push_back(C.Ack);
        std::vector<w1::TCommand> Cs;
        ASSERT_TRUE(C.Messages.at(0).Commands(Cs));
        Codes.push_back(Cs.at(0).Code);
    }
    EXPECT_EQ(Acks, (std::vector<uint32_t>{5, 78, 5, 78, 5})) << "data: seq + 1, status: the ack";
    EXPECT_EQ(Codes, (std::vector<uint8_t>{w1::cmdReset, w1::cmdTouch, w1::cmdTouch, w1::cmdSearch,
                                           w1::cmdSearch}));
    std::vector<w1::TCommand> Search;
    R[3].Messages[0].Commands(Search);
    EXPECT_EQ(Search[0].Data.size(), 4 * 8u) << "every device's ROM";
    for (size_t i : {0u, 2u, 4u})
        EXPECT_EQ(R[i].Messages[0].Status, 0);
}

TEST_F(Emulated, KernelRefusalsCarryTheErrno) {
    struct TCase {
        uint8_t Type;
        uint32_t Master;
        uint8_t Command;
        uint8_t Status;
    };
    // Each row has one thing to refuse: a master id that was not added, an empty bus, an unknown
    // command number, and a message type that is not served. The errno arrives as a positive
    // number in Status.
    for (const TCase& C : {TCase{w1::msgMasterCmd, 9, w1::cmdReset, ENODEV},
                           TCase{w1::msgMasterCmd, 1, w1::cmdReset, 255}, // no presence pulse
                           TCase{w1::msgMasterCmd, 3, 99, EINVAL},
                           TCase{w1::msgSlaveAdd, 3, w1::cmdReset, EPROTO}}) {
        w1::TMessage M;
        M.Type = C.Type;
        M.SetMasterId(C.Master);
        M.AddCommand(C.Command);
        const auto R = Ask(M);
        ASSERT_EQ(R.size(), 1u);
        EXPECT_EQ(R[0].Messages.at(0).Status, C.Status) << int(C.Command) << " on " << C.Master;
    }
}

TEST_F(Emulated, DriverFindsMastersByIndexOrName) {
    // The index counts from 1 through the masters present, so 2 means the second, whose id is 3. A
    // name outranks the index: index 1 alone would be master 1.
    EXPECT_EQ(Open("", 2)->MasterId(), 3u);
    EXPECT_EQ(Open("w1_bus_master3", 1)->MasterId(), 3u);
    for (auto [Name, Index] : {std::pair{"", 3}, {"w1_bus_master2", 1}, {"ttyS0", 1}}) {
        try {
            Open(Name, Index);
            ADD_FAILURE() << Name << " " << Index;
        } catch (const TAdapterError& E) {
            EXPECT_EQ(E.Code, linkPortNotAvailable);
            // A master's name or a bare index that finds nothing must list the masters there are;
            // for ttyS0 only the error code is checked.
            if (std::string(Name) != "ttyS0") {
                EXPECT_NE(std::string(E.what()).find("w1_bus_master1, w1_bus_master3"),
                          std::string::npos)
                    << E.what();
            }
        }
    }
    auto Silent = std::make_unique<emul::TKernelMasterEmulator>();
    // With Silent set no master can be found, and the error has to name the module to load.
    Silent->Silent = true;
    try {
        TW1NetlinkAdapter(std::move(Silent), "", 1);
        ADD_FAILURE();
    } catch (const TAdapterError& E) {
        EXPECT_NE(std::string(E.what()).find("modprobe wire"), std::string::npos);
    }
}

// The kernel hands the whole search at once; walked here, it must give the same devices in the
// same order, family targeting included, as the bit-by-bit search over the same bus.
TEST(SearchAmong, WalksLikeTheBitSearch) {
    // The fixed seed repeats the same ROMs in each run. They stay in the order drawn, so
    // SearchAmong cannot lean on a sorted list.
    std::mt19937 Random(7);
    for (int Round = 0; Round < 40; ++Round) {
        auto Net = std::make_shared<TSimulatedNetwork>(Clock);
        std::vector<TRomCode> Roms;
        // 1 to 12 devices; the 40 rounds run through each count at least three times.
        const int Count = 1 + Round % 12;
        for (int i = 0; i < Count; ++i) {
            const uint8_t Family = std::array<uint8_t, 3>{0x10, 0x28, 0x05}[Random() % 3];
            Roms.push_back(MakeRom(Family, Random() & 0xFFFFFFFFFFFFull));
            Net->AddThermometer(Roms.back());
        }
        TSimulatedAdapter Bus(Net, "bits");
        // -1 searches without a target. A family may be absent from the round's bus, and then too
        // both walks have to agree.
        for (int Family : {-1, 0x10, 0x28, 0x05}) {
            TSearchState A, B;
            if (Family >= 0) {
                TargetFamily(A, static_cast<uint8_t>(Family));
                TargetFamily(B, static_cast<uint8_t>(Family));
            }
            for (;;) {
                // Each walk keeps its own state and stops once LastDevice is set. LastDiscrepancy
                // is compared along with the ROM because it decides which branch the next pass
                // takes, so a mismatch shows at the step where it arises.
                const bool GotA = !A.LastDevice && Bus.SearchPass(0xF0, A);
                const bool GotB = !B.LastDevice && SearchAmong(Roms, B);
                ASSERT_EQ(GotA, GotB) << "round " << Round << " family " << Family;
                if (!GotA)
                    break;
                ASSERT_EQ(A.Rom, B.Rom);
                ASSERT_EQ(A.LastDiscrepancy, B.LastDiscrepancy);
            }
        }
    }
}

TEST_F(Emulated, SearchIgnoresPhantomsWithANotice) {
    TRomCode BadCrc = MakeRom(0x28, 0x99);
    // Flipping a bit of byte 7, the CRC, leaves family and serial readable in the notice. The
    // all-zero ROM beside it has a matching CRC, as the CRC of zeros is 0, so a CRC check alone
    // would let it through.
    BadCrc[7] ^= 1;
    Phantoms = {TRomCode{}, BadCrc};
    auto A = Open("", 2);
    std::vector<std::string> Notices;
    A->OnNotice = [&](const std::string& Line) { Notices.push_back(Line); };
    for (int Run = 0; Run < 2; ++Run) {
        TSearchState S;
        std::vector<TRomCode> Found;
        while (SearchNext(*A, S, 0xF0))
            Found.push_back(S.Rom);
        EXPECT_EQ(Found.size(), 4u);
    }
    // Two phantoms in two full searches: one notice for each phantom per search, however many
    // SearchNext steps the search takes.
    ASSERT_EQ(Notices.size(), 4u);
    EXPECT_NE(Notices[0].find("00-000000000000"), std::string::npos) << Notices[0];
    EXPECT_NE(Notices[1].find("28-000000000099"), std::string::npos) << Notices[1];
}

TEST_F(Emulated, AlarmSearchAndSearchAccessFindTheSwitchByItsOutput) {
    auto A = Open("", 2);
    TSearchState S;
    EXPECT_FALSE(SearchNext(*A, S, 0xEC)) << "nothing in alarm";
    EXPECT_TRUE(A->SearchAccess(0xF0, SwitchRom));
    EXPECT_FALSE(A->SearchAccess(0xEC, SwitchRom));
    EXPECT_FALSE(A->SearchAccess(0xF0, MakeRom(0x05, 0x43))) << "not on the bus";
    // Selecting the switch by match ROM is what toggles its output. The search access above must
    // not do so, or the alarm search after it would have found the switch.
    ASSERT_EQ(A->Access(SwitchRom), TResetResult::Presence);
    EXPECT_TRUE(dynamic_cast<TSimSwitch&>(*Net->Find(SwitchRom)).Output) << "match toggles";
    // 0xFF sends eight ones, which are read slots; the switch holds the line low in all of them,
    // so 0 comes back.
    EXPECT_EQ(A->TouchByte(0xFF), 0) << "PIO pulled low";
    EXPECT_TRUE(A->SearchAccess(0xEC, SwitchRom));
    S = {};
    ASSERT_TRUE(SearchNext(*A, S, 0xEC));
    EXPECT_EQ(S.Rom, SwitchRom);
    EXPECT_TRUE(S.LastDevice);
}

TEST_F(Emulated, EachTransferIsOneRequestAndBitsAreRefused) {
    auto A = Open("", 2);
    // Counted from here so that requests made while opening are left out. The two selections and
    // their two transfers must cost four in all.
    const uint64_t Before = Driven->Requests;
    ASSERT_EQ(A->Access(MakeRom(0x28, 0x10)), TResetResult::Presence);
    A->TouchByte(0x44);
    std::array<uint8_t, 10> B;
    // The 0xFF bytes after the command are read slots, and TouchBlock overwrites them with the
    // answer: B[1] to B[9] become the scratchpad. The CRC over its eight bytes and their CRC byte
    // comes to 0 when they match.
    B.fill(0xFF);
    B[0] = 0xBE;
    A->Access(MakeRom(0x28, 0x10));
    A->TouchBlock(B);
    EXPECT_EQ(Driven->Requests - Before, 4u);
    EXPECT_EQ(Crc8(std::span<const uint8_t>(B.data() + 1, 9)), 0);
    EXPECT_EQ(A->Reset(), TResetResult::Presence);
    try {
        A->TouchBit(true);
        ADD_FAILURE();
    } catch (const TAdapterError& E) {
        EXPECT_EQ(E.Code, linkNotSupported);
    }
    // Open replaces Driven, so this has to come after the last look at the request count.
    EXPECT_EQ(Open("", 1)->Reset(), TResetResult::NoPresence) << "empty bus";
}

} // namespace
