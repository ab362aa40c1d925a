/*
 * Runs 1-Wire operations on one kernel bus master by sending rows of commands over the channel.
 * The constructor lists the masters and settles on an id; after that the bus operations build a
 * message and pass it to Exchange, which addresses it, sends it and gathers the answers. A reset
 * and the transfers that follow it travel in one message where possible, which saves round trips.
 * Searches are done by the kernel in one go, and the result is kept in Found to serve the later
 * passes.
 */
#include "onewire/W1NetlinkAdapter.h"

#include "onewire/SerialPort.h"

#include <algorithm>
#include <cstring>

namespace vantrel::onewire {

namespace {
constexpr char masterPrefix[] = "w1_bus_master";
// Bytes per touch request, well inside what the connector carries.
constexpr size_t blockLimit = 4096;
} // namespace

TW1NetlinkAdapter::TW1NetlinkAdapter(std::unique_ptr<TW1Channel> Channel, const std::string& Master,
                                     int Index)
    : Link(std::move(Channel)) {
    // Needs Link, which the initializer list has already set. The list serves the lookup by name,
    // the lookup by number and the error texts.
    const std::vector<uint32_t> Masters = ListMasters();
    std::string Listed;
    for (uint32_t M : Masters)
        Listed += (Listed.empty() ? "" : ", ") + (masterPrefix + std::to_string(M));
    if (Listed.empty())
        Listed = "none";
    if (!Master.empty()) {
        // The min keeps substr from throwing when Master is shorter than the prefix; the name
        // check below then rejects it.
        const std::string Number = Master.substr(std::min(Master.size(), sizeof masterPrefix - 1));
        // At most nine digits are accepted, so the largest number, 999999999, fits 32 bits and
        // stoul cannot overflow.
        const bool Named = Master.rfind(masterPrefix, 0) == 0 && !Number.empty() &&
                           Number.find_first_not_of("0123456789") == std::string::npos &&
                           Number.size() < 10;
        if (!Named)
            throw TAdapterError(linkPortNotAvailable,
                                Master + ": not a kernel 1-Wire master name (w1_bus_masterN)");
        Id = static_cast<uint32_t>(std::stoul(Number));
        if (std::find(Masters.begin(), Masters.end(), Id) == Masters.end())
            throw TAdapterError(linkPortNotAvailable,
                                Master + ": no such kernel 1-Wire master (masters: " + Listed +
                                    ")");
        return;
    }
    if (Index < 1 || static_cast<size_t>(Index) > Masters.size())
        throw TAdapterError(linkPortNotAvailable, "kernel 1-Wire master number " +
                                                      std::to_string(Index) +
                                                      " does not exist (masters: " + Listed + ")");
    // Index counts from 1 in the sorted list, not by master id: with masters 1 and 3, Index 2
    // selects master 3.
    Id = Masters[static_cast<size_t>(Index - 1)];
}

std::string TW1NetlinkAdapter::Name() const {
    return masterPrefix + std::to_string(Id);
}

std::string TW1NetlinkAdapter::Description() const {
    return "Kernel 1-Wire master " + Name() + " (netlink)";
}

std::vector<uint32_t> TW1NetlinkAdapter::ListMasters() {
    w1::TConnectorMessage Request;
    Request.Seq = ++Seq;
    w1::TMessage List;
    List.Type = w1::msgListMasters;
    Request.Messages.push_back(List);
    Link->Send(w1::Encode(Request, Link->PortId()));
    ++Requests;
    // Datagrams that are not the answer are skipped, and the wait starts afresh after each one.
    for (;;) {
        const std::vector<uint8_t> Datagram = Link->Receive(ListTimeoutMs);
        if (Datagram.empty())
            throw TAdapterError(linkPortNotAvailable,
                                "the kernel's 1-Wire subsystem does not answer on the netlink "
                                "connector: load the module wire (modprobe wire) with a master "
                                "driver (w1-gpio, ds2482), or use the w1_therm files: "
                                "[Ports] W1=sysfs:");
        w1::TConnectorMessage Reply;
        if (!w1::Decode(Datagram, Reply) || Reply.Seq != Request.Seq || Reply.Idx != w1::cnW1Idx ||
            Reply.Messages.empty() || Reply.Messages[0].Type != w1::msgListMasters)
            continue; // an event or a late answer to something else
        std::vector<uint32_t> Ids;
        const std::vector<uint8_t>& D = Reply.Messages[0].Data;
        for (size_t At = 0; At + 4 <= D.size(); At += 4) {
            uint32_t Value;
            std::memcpy(&Value, D.data() + At, 4);
            Ids.push_back(Value);
        }
        // Sorted so that a master's number does not depend on the order in which the kernel lists
        // them.
        std::sort(Ids.begin(), Ids.end());
        return Ids;
    }
}

// Fills in the type and master id itself, so callers add just the commands. It returns once there
// is a status for each command sent, which lets callers read Status[0] without a size check.
TW1NetlinkAdapter::TAnswer TW1NetlinkAdapter::Exchange(w1::TMessage Request) {
    Request.Type = w1::msgMasterCmd;
    Request.SetMasterId(Id);
    std::vector<w1::TCommand> Sent;
    // The request is parsed back to learn how many statuses to wait for and which of them belong
    // to resets; this has to happen before it is moved away.
    Request.Commands(Sent);
    w1::TConnectorMessage M;
    M.Seq = ++Seq;
    M.Messages.push_back(std::move(Request));
    Link->Send(w1::Encode(M, Link->PortId()));
    ++Requests;
    TAnswer A;
    while (A.Status.size() < Sent.size()) {
        const std::vector<uint8_t> Datagram = Link->Receive(TimeoutMs);
        if (Datagram.empty())
            throw TAdapterError(linkNoAnswer, Name() + ": the kernel did not answer in time");
        w1::TConnectorMessage Reply;
        if (!w1::Decode(Datagram, Reply) || Reply.Seq != M.Seq || Reply.Idx != w1::cnW1Idx)
            continue;
        for (const w1::TMessage& W : Reply.Messages) {
            std::vector<w1::TCommand> Commands;
            if (!W.Commands(Commands))
                throw TAdapterError(linkNoAnswer, Name() + ": a garbled answer from the kernel");
            if (Commands.empty()) {
                // An answer to the whole message: the master is gone or the request was refused.
                throw TAdapterError(linkPortNotAvailable,
                                    Name() + ": the kernel refused the request (" +
                                        std::strerror(W.Status ? W.Status : EPROTO) + ")");
            }
            for (w1::TCommand& C : Commands) {
                // Two kinds of reply share the sequence number: one whose Ack is Seq + 1 carries
                // data read from the bus, any other reports a status. The loop ends with the last
                // status, so data is collected as long as it arrives before that.
                if (Reply.Ack == M.Seq + 1)
                    A.Data.push_back(std::move(C));
                else
                    A.Status.push_back(W.Status);
            }
        }
    }
    for (size_t i = 0; i < Sent.size(); ++i)
        // A reset without presence pulse answers 255; any other failure is an errno.
        if (A.Status[i] != 0 && Sent[i].Code != w1::cmdReset)
            throw TAdapterError(linkNoAnswer, Name() + ": " + std::strerror(A.Status[i]));
    return A;
}

// The constructor has already found the master, so nothing is left to set up.
int TW1NetlinkAdapter::Setup() {
    return setupOk;
}

// Exchange lets a failed reset through instead of throwing, so a nonzero status shows up here as
// no presence.
TResetResult TW1NetlinkAdapter::Reset() {
    w1::TMessage R;
    R.AddCommand(w1::cmdReset);
    return Exchange(std::move(R)).Status[0] == 0 ? TResetResult::Presence
                                                 : TResetResult::NoPresence;
}

// Anything built on single bits cannot run on this adapter, which is why the search methods below
// work with whole blocks or the kernel's own search.
bool TW1NetlinkAdapter::TouchBit(bool) {
    throw TAdapterError(linkNotSupported,
                        Name() + ": the kernel's netlink interface has no single-bit transfers");
}

uint8_t TW1NetlinkAdapter::TouchByte(uint8_t Byte) {
    TouchBlock(std::span<uint8_t>(&Byte, 1));
    return Byte;
}

// Data is sent and overwritten in place with what was read. 10000 bytes go out as 4096, 4096 and
// 1808 with no reset between them, so the parts continue one transaction. Empty Data sends
// nothing.
void TW1NetlinkAdapter::TouchBlock(std::span<uint8_t> Data) {
    for (size_t At = 0; At < Data.size(); At += blockLimit) {
        const std::span<uint8_t> Part = Data.subspan(At, std::min(blockLimit, Data.size() - At));
        w1::TMessage T;
        T.AddCommand(w1::cmdTouch, Part);
        const TAnswer A = Exchange(std::move(T));
        if (A.Data.size() != 1 || A.Data[0].Data.size() != Part.size())
            throw TAdapterError(linkNoAnswer, Name() + ": the kernel answered the wrong length");
        std::copy(A.Data[0].Data.begin(), A.Data[0].Data.end(), Part.begin());
    }
}

TResetResult TW1NetlinkAdapter::Access(const TRomCode& Rom) {
    // Reset and match ROM in one request; what the match reads back is of no interest.
    std::array<uint8_t, 9> Frame{0x55};
    std::copy(Rom.begin(), Rom.end(), Frame.begin() + 1);
    w1::TMessage M;
    M.AddCommand(w1::cmdReset);
    M.AddCommand(w1::cmdWrite, Frame);
    return Exchange(std::move(M)).Status[0] == 0 ? TResetResult::Presence
                                                 : TResetResult::NoPresence;
}

// An empty block, or one too large for a single request, is left to the base class. Without a
// presence pulse Data stays unchanged.
TResetResult TW1NetlinkAdapter::AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) {
    if (Data.empty() || Data.size() > blockLimit)
        return TOneWireAdapter::AccessBlock(Rom, Data);
    // Reset, match ROM and the block in one request: the kernel runs a message's commands in
    // order and answers each, the touch with what it read.
    std::array<uint8_t, 9> Frame{0x55};
    std::copy(Rom.begin(), Rom.end(), Frame.begin() + 1);
    w1::TMessage M;
    M.AddCommand(w1::cmdReset);
    M.AddCommand(w1::cmdWrite, Frame);
    M.AddCommand(w1::cmdTouch, Data);
    const TAnswer A = Exchange(std::move(M));
    if (A.Status[0] != 0)
        return TResetResult::NoPresence;
    // Checked before the copy, since a longer answer would overrun the caller's buffer and a
    // shorter one would leave sent bytes looking like read ones.
    if (A.Data.size() != 1 || A.Data[0].Data.size() != Data.size())
        throw TAdapterError(linkNoAnswer, Name() + ": the kernel answered the wrong length");
    std::copy(A.Data[0].Data.begin(), A.Data[0].Data.end(), Data.begin());
    return TResetResult::Presence;
}

// Checks whether the device Rom takes part in the given search, by steering the search along its
// own bits. A missing presence pulse or an answer of the wrong length counts as not found.
bool TW1NetlinkAdapter::SearchAccess(uint8_t Command, const TRomCode& Rom) {
    // Every direction is known in advance: the 64 triplets (read, read, write the ROM's bit) go
    // out as one block of 192 time slots after the reset and the search command.
    std::array<uint8_t, 24> Slots{};
    auto SetSlot = [&Slots](int Slot, bool Value) {
        if (Value)
            Slots[static_cast<size_t>(Slot / 8)] |= static_cast<uint8_t>(1 << (Slot % 8));
    };
    auto SlotOf = [&Slots](int Slot) {
        return ((Slots[static_cast<size_t>(Slot / 8)] >> (Slot % 8)) & 1) != 0;
    };
    // Bits go least significant first. ROM bit 10 is bit 2 of byte 1 and uses slots 30, 31 and 32,
    // where slot 32 is bit 0 of Slots[4]. The first two are sent as 1 so that the devices can pull
    // them low.
    for (int Bit = 0; Bit < 64; ++Bit) {
        SetSlot(3 * Bit, true);
        SetSlot(3 * Bit + 1, true);
        SetSlot(3 * Bit + 2, (Rom[static_cast<size_t>(Bit / 8)] >> (Bit % 8)) & 1);
    }
    w1::TMessage M;
    M.AddCommand(w1::cmdReset);
    M.AddCommand(w1::cmdWrite, std::array<uint8_t, 1>{Command});
    M.AddCommand(w1::cmdTouch, Slots);
    const TAnswer A = Exchange(std::move(M));
    if (A.Status[0] != 0 || A.Data.size() != 1 || A.Data[0].Data.size() != Slots.size())
        return false;
    // From here Slots holds what the bus returned, no longer what was sent.
    std::copy(A.Data[0].Data.begin(), A.Data[0].Data.end(), Slots.begin());
    for (int Bit = 0; Bit < 64; ++Bit) {
        const bool Want = (Rom[static_cast<size_t>(Bit / 8)] >> (Bit % 8)) & 1;
        const bool IdBit = SlotOf(3 * Bit), CmpBit = SlotOf(3 * Bit + 1);
        // Two ones mean that no device is left on this path. Differing bits mean that all
        // remaining devices share the value IdBit, which must then be the wanted one. Two zeros
        // mean that both values are present, so the wanted branch exists and the walk goes on.
        if ((IdBit && CmpBit) || (IdBit != CmpBit && IdBit != Want))
            return false;
    }
    return true;
}

bool TW1NetlinkAdapter::SearchPass(uint8_t Command, TSearchState& State) {
    // A search starts over with LastDiscrepancy 0, or with 64 and a ROM that is zero after its
    // first byte, which is how a search aimed at one family begins. Other states continue from
    // Found without bus traffic, and Command then has no effect.
    const bool Fresh =
        State.LastDiscrepancy == 0 ||
        (State.LastDiscrepancy == 64 &&
         std::all_of(State.Rom.begin() + 1, State.Rom.end(), [](uint8_t B) { return B == 0; }));
    if (Fresh) {
        w1::TMessage M;
        M.AddCommand(Command == 0xEC ? w1::cmdAlarmSearch : w1::cmdSearch);
        const TAnswer A = Exchange(std::move(M));
        Found.clear();
        // The devices may be spread over several data replies, each a row of 8-byte ROM codes; a
        // shorter rest is dropped.
        for (const w1::TCommand& C : A.Data)
            for (size_t At = 0; At + 8 <= C.Data.size(); At += 8) {
                // An all-zero ROM has a matching CRC, because the 1-Wire CRC of zeros is 0, so the
                // family test is needed besides the CRC test.
                TRomCode Rom;
                std::copy_n(C.Data.begin() + static_cast<std::ptrdiff_t>(At), 8, Rom.begin());
                // Noise on a long line reads as devices of family 00 or with a wrong CRC.
                if (Rom[0] != 0 && RomCrcValid(Rom)) {
                    Found.push_back(Rom);
                } else if (OnNotice) {
                    OnNotice("Phantom 1-Wire device " + KernelRomName(Rom) + " on " + Name() +
                             " ignored (family 00 or wrong CRC: noise on the line)");
                }
            }
    }
    // Each pass, fresh or not, takes its result from Found, so a device that joins the bus midway
    // is not seen until the next fresh search.
    return SearchAmong(Found, State);
}

} // namespace vantrel::onewire
