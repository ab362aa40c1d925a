#include "onewire/DS2490.h"

#include "onewire/SerialPort.h"

#include <algorithm>
#include <chrono>

namespace vantrel::onewire {

using namespace ds2490;

namespace {
// Flexible speed for long lines: slew rate 1.37 V/us, write-1 low time 10 us, data sample
// offset 8 us (codes as the chip's mode registers take them).
constexpr uint16_t SlewRate137 = 3;
constexpr uint16_t Write1Low10us = 2;
constexpr uint16_t SampleOffset8us = 5;
// How long a command may take before the chip counts as not answering (a search of a full
// batch needs about 15 x 13 ms).
constexpr auto IdleDeadline = std::chrono::seconds(2);

bool Answered(TResetResult R) {
    return R == TResetResult::Presence || R == TResetResult::AlarmingPresence;
}
} // namespace

TDS2490::TDS2490(std::shared_ptr<TUsbTransport> L) : Link(std::move(L)) {}

std::string TDS2490::Description() const {
    return "DS1490 USB adapter (DS2490) on " + Link->Description();
}

template <class F> auto TDS2490::Guarded(F&& Step) -> decltype(Step()) {
    if (Gone)
        throw TAdapterError(linkPortNotAvailable,
                            Link->Description() + ": the DS2490 was unplugged");
    try {
        return Step();
    } catch (const TUsbError& E) {
        if (E.Kind == TUsbFailure::NoDevice) {
            Gone = true;
            throw TAdapterError(linkPortNotAvailable, Link->Description() +
                                                          ": the DS2490 was unplugged (" +
                                                          E.what() + ")");
        }
        NeedRecovery = true;
        throw TAdapterError(linkNoAnswer, Link->Description() + ": " + E.what());
    }
}

void TDS2490::Garbled(const std::string& What) {
    NeedRecovery = true;
    throw TAdapterError(linkNoAnswer,
                        Link->Description() + ": unexpected answer from the DS2490 (" + What + ")");
}

void TDS2490::Comm(uint16_t Command, uint16_t Index) {
    Guarded([&] { Link->Control(CommCmd, static_cast<uint16_t>(Command | FlagIm), Index); });
}

void TDS2490::Mode(uint16_t Setting, uint16_t Value) {
    Guarded([&] { Link->Control(ModeCmd, Setting, Value); });
}

std::vector<uint8_t> TDS2490::WaitIdle(bool WantResult, size_t* DataWaiting) {
    std::vector<uint8_t> Results;
    const auto Deadline = std::chrono::steady_clock::now() + IdleDeadline;
    // Each read waits for the chip's next status packet (1 ms apart): no spinning.
    for (;;) {
        std::array<uint8_t, StatusSize + 16> Status{};
        const size_t N = Guarded([&] { return Link->InterruptIn(EpStatus, Status); });
        if (N < StatusSize)
            Garbled("short status packet");
        for (size_t i = StatusSize; i < N; ++i)
            if (Status[i] != ResultDetect)
                Results.push_back(Status[i]);
        // A packet sent before the chip took the command may already say idle: a command that
        // reports its result is done once the result came.
        if ((Status[StatusFlags] & StIdle) && (!WantResult || !Results.empty())) {
            if (DataWaiting)
                *DataWaiting = Status[StatusDataIn];
            return Results;
        }
        if (std::chrono::steady_clock::now() > Deadline) {
            NeedRecovery = true;
            throw TAdapterError(linkNoAnswer, Link->Description() + ": the DS2490 stays busy");
        }
    }
}

void TDS2490::ReadExact(std::span<uint8_t> Data) {
    size_t Got = 0;
    while (Got < Data.size()) {
        const size_t N = Guarded([&] { return Link->BulkIn(EpDataIn, Data.subspan(Got)); });
        if (N == 0)
            Garbled("no data");
        Got += N;
    }
}

void TDS2490::Configure() {
    Guarded([&] { Link->Control(ControlCmd, CtlResetDevice, 0); });
    Mode(ModPulseEn, PulseSpue);
    Mode(Mod1WireSpeed, SpeedFlexible);
    Mode(ModPulldownSlewRate, SlewRate137);
    Mode(ModWrite1LowTime, Write1Low10us);
    Mode(ModDsoW0Trec, SampleOffset8us);
    Comm(CommSetDuration, 0); // the strong pull-up lasts until it is ended
    WaitIdle(false);
    Hold.Drop();
}

void TDS2490::Recover() {
    // The endpoints may be stalled and the chip may hold half a command: clear both, then
    // reset the chip and set it up again.
    NeedRecovery = false;
    try {
        Guarded([&] {
            Link->ClearHalt(EpDataOut);
            Link->ClearHalt(EpDataIn);
            Link->ClearHalt(EpStatus);
        });
        Configure();
        ++Resyncs;
    } catch (const TAdapterError& E) {
        NeedRecovery = true;
        throw TAdapterError(linkPortNotAvailable, E.what());
    }
}

void TDS2490::Begin() {
    Batch.clear();
    FunctionNext = RomCommandNext = false;
    if (NeedRecovery)
        Recover();
    if (Hold.End()) {
        Guarded([&] {
            Link->Control(ControlCmd, CtlHaltExeIdle, 0);
            Link->Control(ControlCmd, CtlResumeExe, 0);
        });
    }
}

TResetResult TDS2490::DecodeReset(const std::vector<uint8_t>& Results) {
    uint8_t Flags = 0;
    for (uint8_t R : Results)
        Flags |= R;
    if (Flags & ResultSh)
        return TResetResult::Short;
    if (Flags & ResultNrs)
        return TResetResult::NoPresence;
    if (Flags & ResultApp)
        return TResetResult::AlarmingPresence;
    return TResetResult::Presence;
}

int TDS2490::Setup() {
    NeedRecovery = false;
    Begin();
    Configure();
    return Reset() == TResetResult::Short ? setupShorted : setupOk;
}

TResetResult TDS2490::Reset() {
    Begin();
    PullupPrimed = false;
    Comm(CommReset | FlagNtf | FlagF, 0);
    const TResetResult R = DecodeReset(WaitIdle(true));
    RomCommandNext = Answered(R);
    return R;
}

TResetResult TDS2490::Access(const TRomCode& Rom) {
    Begin();
    PullupPrimed = false;
    Guarded([&] { Link->BulkOut(EpDataOut, Rom); });
    Comm(CommMatchAccess | FlagRst | FlagNtf | FlagF, 0x55);
    const TResetResult R = DecodeReset(WaitIdle(true));
    FunctionNext = Answered(R);
    return R;
}

TResetResult TDS2490::AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) {
    if (Data.empty() || Data.size() + 9 > FifoSize)
        return TOneWireAdapter::AccessBlock(Rom, Data);
    PullupPrimed = false;
    std::vector<uint8_t> Frame{0x55};
    Frame.insert(Frame.end(), Rom.begin(), Rom.end());
    Frame.insert(Frame.end(), Data.begin(), Data.end());
    const TResetResult R = BlockIo(Frame, FlagRst);
    if (Answered(R))
        std::copy(Frame.end() - static_cast<std::ptrdiff_t>(Data.size()), Frame.end(),
                  Data.begin());
    return R;
}

TResetResult TDS2490::BlockIo(std::span<uint8_t> Data, uint16_t Flags) {
    Begin();
    Guarded([&] { Link->BulkOut(EpDataOut, Data); });
    // Under a strong pull-up that lasts until it is ended the chip is not idle again before the
    // next command: its data is all there is to wait for.
    const bool Pullup = (Flags & FlagSpu) != 0;
    Comm(static_cast<uint16_t>(CommBlockIo | Flags | (Pullup ? 0 : FlagNtf | FlagF)),
         static_cast<uint16_t>(Data.size()));
    TResetResult R = TResetResult::Presence;
    if (!Pullup) {
        const std::vector<uint8_t> Results = WaitIdle(true);
        R = DecodeReset(Results);
        if (!(Flags & FlagRst) && !Answered(R))
            Garbled("block"); // the bus failed during the block
    }
    if (!Answered(R))
        return R; // the chip cleared its buffers: no data comes back
    ReadExact(Data);
    return R;
}

bool TDS2490::TouchBit(bool Bit) {
    Begin();
    Comm(static_cast<uint16_t>(CommBitIo | (Bit ? FlagType : 0)), 0);
    WaitIdle(false);
    uint8_t Read = 0;
    ReadExact({&Read, 1});
    if (Read > 1)
        Garbled("bit");
    return Read != 0;
}

uint8_t TDS2490::ByteIo(uint8_t Byte, bool Pullup, int MinimumMs) {
    Begin();
    Comm(static_cast<uint16_t>(CommByteIo | (Pullup ? FlagSpu : 0)), Byte);
    if (!Pullup) // see BlockIo
        WaitIdle(false);
    uint8_t Read = 0;
    ReadExact({&Read, 1});
    if (Pullup)
        Hold.Start(MinimumMs);
    return Read;
}

uint8_t TDS2490::TouchByte(uint8_t Byte) {
    const bool Function = FunctionNext;
    const bool RomCommand = RomCommandNext;
    const bool Pullup = PullupPrimed || (Function && (Byte == 0x44 || Byte == 0x48));
    PullupPrimed = false;
    // A parasite-powered device draws its power for a conversion or an EEPROM copy (10 ms)
    // from the bus.
    const uint8_t Read = ByteIo(Byte, Pullup, Pullup && Function && Byte == 0x48 ? 10 : 0);
    // Skip ROM selects every device: the next byte is their function command.
    FunctionNext = !Pullup && RomCommand && Byte == 0xCC;
    return Read;
}

void TDS2490::TouchBlock(std::span<uint8_t> Data) {
    if (Data.size() == 1) {
        Data[0] = TouchByte(Data[0]);
        return;
    }
    // Skip ROM and Convert T (or Copy Scratchpad) in one block right after a reset: the strong
    // pull-up follows the block's last byte.
    const bool Function = RomCommandNext && Data.size() == 2 && Data[0] == 0xCC;
    const uint8_t Last = Data.empty() ? 0 : Data.back();
    const bool Pullup = PullupPrimed || (Function && (Last == 0x44 || Last == 0x48));
    PullupPrimed = false;
    for (size_t At = 0; At < Data.size(); At += FifoSize) {
        const size_t Size = std::min(FifoSize, Data.size() - At);
        const bool LastChunk = At + Size == Data.size();
        BlockIo(Data.subspan(At, Size), Pullup && LastChunk ? FlagSpu : 0);
    }
    if (Pullup)
        Hold.Start(Function && Last == 0x48 ? 10 : 0);
}

bool TDS2490::SearchAccess(uint8_t Command, const TRomCode& Rom) {
    Begin();
    PullupPrimed = false;
    // Rom is the search path: at every discrepancy the chip follows it, and the device it ends
    // at stays selected.
    Guarded([&] { Link->BulkOut(EpDataOut, Rom); });
    Comm(CommSearchAccess | FlagRst | FlagNtf | FlagF, Command);
    size_t Waiting = 0;
    if (!Answered(DecodeReset(WaitIdle(true, &Waiting))))
        return false;
    if (Waiting == 0)
        return false; // nobody answered the search
    if (Waiting != Rom.size())
        Garbled("search access");
    TRomCode Found{};
    ReadExact(Found);
    FunctionNext = Found == Rom;
    return FunctionNext;
}

bool TDS2490::SearchPass(uint8_t Command, TSearchState& State) {
    if (BatchPos < Batch.size() && Command == BatchCommand && BatchPos > 0 &&
        State.Rom == Batch[BatchPos - 1].Rom &&
        State.LastDiscrepancy == Batch[BatchPos - 1].LastDiscrepancy) {
        State = Batch[BatchPos++];
        return true;
    }
    Begin();
    PullupPrimed = false;
    // The search path: the previous ROM below the last discrepancy, 1 at it, 0 above.
    TRomCode Path{};
    for (int N = 0; N < 64; ++N) {
        const int Position = N + 1;
        if (Position < State.LastDiscrepancy ? RomBit(State.Rom, N)
                                             : Position == State.LastDiscrepancy)
            Path[static_cast<size_t>(N / 8)] |= static_cast<uint8_t>(1 << (N % 8));
    }
    Guarded([&] { Link->BulkOut(EpDataOut, Path); });
    Comm(CommSearchAccess | FlagType | FlagRst | FlagRts | FlagNtf | FlagF,
         static_cast<uint16_t>(Command | SearchBatch << 8));
    size_t Waiting = 0;
    if (!Answered(DecodeReset(WaitIdle(true, &Waiting))))
        return false;
    // The chip put the ROMs it found on the bulk IN endpoint, and after the last one the
    // discrepancy information when more devices remain.
    std::vector<uint8_t> Found(Waiting - Waiting % 8);
    if (!Found.empty())
        ReadExact(Found);
    size_t Roms = Found.size() / 8;
    TRomCode Discrepancies{};
    const bool More = Roms == SearchBatch + 1;
    if (More) {
        --Roms;
        std::copy_n(Found.end() - 8, 8, Discrepancies.begin());
    }
    std::vector<TSearchState> Passes(Roms);
    for (size_t i = 0; i < Roms; ++i)
        std::copy_n(Found.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, Passes[i].Rom.begin());
    // Consecutive ROMs of one search part at the last discrepancy where the earlier one took 0;
    // after the last ROM the chip's discrepancy information tells.
    for (size_t i = 0; i < Roms; ++i) {
        int LastZero = 0;
        if (i + 1 < Roms) {
            for (int N = 0; N < 64 && !LastZero; ++N)
                if (RomBit(Passes[i].Rom, N) != RomBit(Passes[i + 1].Rom, N))
                    LastZero = N + 1;
        } else if (More) {
            for (int N = 0; N < 64; ++N)
                if (RomBit(Discrepancies, N) && !RomBit(Passes[i].Rom, N))
                    LastZero = N + 1;
        }
        Passes[i].LastDiscrepancy = LastZero;
        Passes[i].LastFamilyDiscrepancy = LastZero < 9 ? LastZero : State.LastFamilyDiscrepancy;
        Passes[i].LastDevice = LastZero == 0;
    }
    // A ROM with a bad CRC ends the batch: the pass that reaches it asks the chip again.
    const auto Bad = std::find_if(Passes.begin(), Passes.end(),
                                  [](const TSearchState& S) { return !RomCrcValid(S.Rom); });
    Passes.erase(Bad, Passes.end());
    if (Passes.empty())
        return false;
    State = Passes.front();
    Batch = std::move(Passes);
    BatchPos = 1;
    BatchCommand = Command;
    return true;
}

void TDS2490::EndStrongPullup() {
    PullupPrimed = false;
    if (Hold.IsOn())
        Begin();
}

} // namespace vantrel::onewire
