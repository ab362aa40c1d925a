/*
 * Answers vendor requests, bulk transfers and status reads on a simulated bus, keeping the chip's
 * registers and buffers in memory. Public transfers first go through Transfer, which raises the
 * faults and ends an expired pull-up. Control queues communication commands and BulkOut fills
 * DataOut; both then call RunQueued, which hands commands to Comm while the chip is not busy and
 * the front command has its data. Comm works the bus within that same call and leaves bytes read
 * in DataIn and result codes in Results, for BulkIn and InterruptIn to fetch later.
 */
#include "onewire/emul/Ds2490Emulator.h"

#include "onewire/DS2490.h"

#include <algorithm>
#include <utility>

namespace vantrel::emul {

using namespace onewire::ds2490;
using onewire::TResetResult;
using onewire::TUsbError;
using onewire::TUsbFailure;

namespace {
// A status packet carries the 16 registers and at most 16 result bytes.
constexpr size_t ResultsPerPacket = 16;

// A command's code without its flag bits (IM, and the type bit SE/D/SM/CH).
uint16_t CodeOf(uint16_t Value) {
    // The mask clears bit 0, bit 3 and the whole high byte, so commands that differ only in their
    // flags reach the same case in DataNeeded and Comm.
    return Value & 0x00F6;
}

// Bytes a command takes from the host's data buffer before it can run.
size_t DataNeeded(uint16_t Value, uint16_t Index) {
    // RunQueued holds a command back until this many bytes are in DataOut. Comm and Search rely on
    // that, because they take from the front of the buffer without checking that it is empty.
    switch (CodeOf(Value)) {
    case CommBlockIo:
        return Index;
    case CommMatchAccess:
    case CommSearchAccess:
        return 8;
    default:
        return 0;
    }
}
} // namespace

TDs2490Emulator::TDs2490Emulator(std::shared_ptr<onewire::TSimulatedNetwork> Network,
                                 std::string Src)
    : Net(std::move(Network)), Source(std::move(Src)) {
    PowerUp();
}

// Resets registers, buffers and endpoint halts, but leaves the fault switches, the traffic
// counters and WasAbsent as they were.
void TDs2490Emulator::PowerUp() {
    PulseEnable = SpeedChangeEnable = Speed = 0;
    PullupDuration = ProgDuration = 0x20; // 512 ms
    SlewRate = Write1Low = SampleOffset = 0;
    Pullup = PullupUnending = Halted = false;
    LastCommand = 0;
    Queue.clear();
    DataOut.clear();
    DataIn.clear();
    Results.clear();
    Prepared.clear();
    Halt = {};
}

void TDs2490Emulator::PlugIn() {
    Unplugged = false;
    // The countdown must be disarmed too: left at 0, it would unplug the chip again at the first
    // byte on the bus.
    UnplugAfterBusBytes = -1;
    PowerUp();
}

// The order matters: the transfer is counted even if it fails, an unplugged chip reports NoDevice
// even when Silent is set, and a stall is raised only on a chip that answers. The mask drops the
// direction bit, so 0x83 is endpoint 3.
void TDs2490Emulator::Transfer(uint8_t Endpoint) {
    ++Transfers;
    if (Unplugged)
        throw TUsbError(TUsbFailure::NoDevice, "no such device (it may have been disconnected)");
    if (Silent)
        throw TUsbError(TUsbFailure::Timeout, "operation timed out");
    const size_t Ep = Endpoint & 0x0F;
    if (Ep >= Halt.size())
        throw TUsbError(TUsbFailure::Io, "no such endpoint");
    // Endpoint 0 is exempt, so the control requests needed to recover from a stall still get
    // through. StallNext is used up here, while the Halt entry lasts until ClearHalt or PowerUp.
    if (Ep != 0 && StallNext) {
        StallNext = false;
        Halt[Ep] = true;
    }
    if (Halt[Ep])
        throw TUsbError(TUsbFailure::Stall, "pipe error (endpoint stalled)");
    // A timed strong pull-up ends by itself.
    if (Pullup && !PullupUnending && Net->Clock()() - PullupEnd < 0x80000000u) {
        // With 32-bit clock values the unsigned difference in the test survives a wrap: now 5 and
        // end 0xFFFFFFF0 give 21, so the time has passed. Commands that waited for the pull-up run
        // here, before the transfer that noticed its end goes on.
        Pullup = false;
        RunQueued();
    }
}

void TDs2490Emulator::ClearHalt(uint8_t Endpoint) {
    // Goes through endpoint 0, since passing the halted endpoint itself would throw the very stall
    // that is to be cleared.
    Transfer(0);
    Halt[Endpoint & 0x0F] = false;
}

void TDs2490Emulator::Control(uint8_t Request, uint16_t Value, uint16_t Index) {
    Transfer(0);
    ++Requests;
    const auto Low = static_cast<uint8_t>(Index & 0xFF);
    if (Request == ControlCmd) {
        switch (Value) {
        case CtlResetDevice:
            PowerUp();
            return;
        case CtlStartExe:
        case CtlResumeExe:
            Halted = false;
            RunQueued();
            return;
        // Commands run to completion inside the call that starts them, so both kinds of halt can
        // act at once. Queued commands are kept and wait for a start or resume.
        case CtlHaltExeIdle:
        case CtlHaltExeDone:
            Pullup = false; // an unending pull-up ends only this way
            Halted = true;
            return;
        // Only the commands go; bytes already sent for them stay in DataOut until that buffer is
        // flushed.
        case CtlFlushCommCmds:
            Queue.clear();
            return;
        case CtlFlushRcvBuffer:
            DataIn.clear();
            return;
        case CtlFlushXmtBuffer:
            DataOut.clear();
            return;
        default:
            break;
        }
    } else if (Request == ModeCmd) {
        switch (Value) {
        case ModPulseEn:
            PulseEnable = Low & 3;
            return;
        case ModSpeedChangeEn:
            SpeedChangeEnable = Low & 1;
            return;
        case Mod1WireSpeed:
            Speed = Low & 3;
            return;
        case ModStrongPuDuration:
            PullupDuration = Low;
            return;
        case ModPulldownSlewRate:
            SlewRate = Low & 7;
            return;
        case ModProgPulseDuration:
            ProgDuration = Low;
            return;
        case ModWrite1LowTime:
            Write1Low = Low & 7;
            return;
        case ModDsoW0Trec:
            SampleOffset = Low & 7;
            return;
        default:
            break;
        }
    } else if (Request == CommCmd) {
        ++Commands;
        // The packet must be built before the command is queued, or it would show the command's
        // effects. A packet not yet read is kept, because the result bytes in it have already been
        // removed from Results.
        if (StatusLags && Prepared.empty())
            Prepared = TakeStatus(ResultsPerPacket);
        Queue.emplace_back(Value, Index);
        RunQueued();
        return;
    }
    // Unknown requests, and unknown values of the control and mode requests, end up here. The
    // stall is only thrown: no Halt entry is set, so later transfers are not held up.
    throw TUsbError(TUsbFailure::Stall, "pipe error (request not supported)");
}

void TDs2490Emulator::RunQueued() {
    // A command waits for a running pull-up, a halt, or the data it needs from the host.
    while (!Busy() && !Queue.empty() &&
           DataOut.size() >= DataNeeded(Queue.front().first, Queue.front().second)) {
        // The pair is copied before the pop, which would leave a reference to the front dangling.
        // Commands run strictly in order: a block still short of data also holds back those behind
        // it.
        const auto [Value, Index] = Queue.front();
        Queue.pop_front();
        try {
            Comm(Value, Index);
        } catch (const TAbort&) {
            // The transfer that ran the command still returns normally; the next one finds
            // Unplugged set and throws NoDevice.
            Queue.clear();
            return;
        }
    }
}

void TDs2490Emulator::BulkOut(uint8_t Endpoint, std::span<const uint8_t> Data) {
    Transfer(Endpoint);
    if (Endpoint != EpDataOut)
        throw TUsbError(TUsbFailure::Io, "not a bulk OUT endpoint");
    if (DataOut.size() + Data.size() > FifoSize)
        throw TUsbError(TUsbFailure::Timeout, "operation timed out"); // the chip refuses more
    DataOut.insert(DataOut.end(), Data.begin(), Data.end());
    // These bytes may complete a waiting command: a block of 20 queued before its data runs as
    // soon as the twentieth byte is in, even if several transfers brought them.
    RunQueued();
}

size_t TDs2490Emulator::BulkIn(uint8_t Endpoint, std::span<uint8_t> Data) {
    Transfer(Endpoint);
    if (Endpoint != EpDataIn)
        throw TUsbError(TUsbFailure::Io, "not a bulk IN endpoint");
    if (DataIn.empty())
        throw TUsbError(TUsbFailure::Timeout, "operation timed out"); // nothing to send
    // A shorter host buffer gets the oldest bytes and the rest stay for the next read.
    const size_t N = std::min(Data.size(), DataIn.size());
    std::copy_n(DataIn.begin(), N, Data.begin());
    DataIn.erase(DataIn.begin(), DataIn.begin() + static_cast<std::ptrdiff_t>(N));
    return N;
}

std::array<uint8_t, 16> TDs2490Emulator::Registers() const {
    std::array<uint8_t, 16> R{};
    R[0] = static_cast<uint8_t>(PulseEnable | SpeedChangeEnable << 2);
    R[1] = Speed;
    R[2] = PullupDuration;
    R[3] = ProgDuration;
    R[4] = SlewRate;
    R[5] = Write1Low;
    R[6] = SampleOffset;
    // Idle needs both an empty queue and no pull-up. A halted chip with nothing queued therefore
    // reports halt and idle together.
    R[StatusFlags] = static_cast<uint8_t>((Pullup ? StSpua : 0) | (Halted ? StHalt : 0) |
                                          (Queue.empty() && !Pullup ? StIdle : 0));
    R[9] = static_cast<uint8_t>(LastCommand & 0xFF);
    R[10] = static_cast<uint8_t>(LastCommand >> 8);
    R[11] = static_cast<uint8_t>(Queue.size());
    R[12] = static_cast<uint8_t>(DataOut.size());
    // The register is one byte while DataIn has no upper limit here, so 300 waiting bytes read as
    // 255 rather than wrapping to 44.
    R[StatusDataIn] = static_cast<uint8_t>(std::min<size_t>(DataIn.size(), 255));
    return R;
}

size_t TDs2490Emulator::InterruptIn(uint8_t Endpoint, std::span<uint8_t> Data) {
    Transfer(Endpoint);
    if (Endpoint != EpStatus || Data.size() < StatusSize)
        throw TUsbError(TUsbFailure::Io, "not the status endpoint");
    // A packet prepared under StatusLags goes out first, and the exchange empties it so that the
    // following read shows the current state.
    const std::vector<uint8_t> Packet =
        Prepared.empty() ? TakeStatus(std::min(ResultsPerPacket, Data.size() - StatusSize))
                         : std::exchange(Prepared, {});
    const size_t N = std::min(Packet.size(), Data.size());
    std::copy_n(Packet.begin(), N, Data.begin());
    return N;
}

std::vector<uint8_t> TDs2490Emulator::TakeStatus(size_t MaxResults) {
    // Oldest results leave first and the remainder waits: 20 results go out as 16 in one full
    // packet and 4 in the next.
    const size_t N = std::min(Results.size(), MaxResults);
    std::vector<uint8_t> Packet(StatusSize + N);
    const auto R = Registers();
    std::copy(R.begin(), R.end(), Packet.begin());
    std::copy_n(Results.begin(), N, Packet.begin() + StatusSize);
    Results.erase(Results.begin(), Results.begin() + static_cast<std::ptrdiff_t>(N));
    return Packet;
}

TResetResult TDs2490Emulator::BusReset() {
    Pullup = false;
    return Net->Reset();
}

// Single slots do not count towards UnplugAfterBusBytes, so bit commands and the 64 steps of a
// search cannot trigger the unplug; only BusByte does.
bool TDs2490Emulator::BusBit(bool Bit) {
    return Net->TouchBit(Bit);
}

uint8_t TDs2490Emulator::BusByte(uint8_t Byte) {
    // Checked before any slot is sent: with a count of 2, two bytes cross whole and the third
    // throws without touching the bus. A count of -1 passes both tests and never changes.
    if (UnplugAfterBusBytes == 0) {
        Unplugged = true;
        throw TAbort{};
    }
    if (UnplugAfterBusBytes > 0)
        --UnplugAfterBusBytes;
    uint8_t Read = 0;
    // Bits go least significant first. Each slot returns the level seen on the bus, so sending
    // 0xFF reads a byte from the devices.
    for (int i = 0; i < 8; ++i)
        if (BusBit(((Byte >> i) & 1) != 0))
            Read = static_cast<uint8_t>(Read | (1 << i));
    return Read;
}

// A detect byte is pushed here directly and so precedes the reset's own code, which the caller
// passes to Finish. Plain presence gives 0, which callers treat as success.
uint8_t TDs2490Emulator::ResetResultCode() {
    const TResetResult R = BusReset();
    const bool Absent = R == TResetResult::NoPresence;
    if (!Absent && R != TResetResult::Short && WasAbsent)
        Results.push_back(ResultDetect); // a device arrived since the last reset
    WasAbsent = Absent;
    switch (R) {
    case TResetResult::Short:
        return ResultSh;
    case TResetResult::NoPresence:
        return ResultNrs;
    case TResetResult::AlarmingPresence:
        return ResultApp;
    default:
        return 0;
    }
}

void TDs2490Emulator::Finish(uint16_t Value, uint8_t Result) {
    // Success is silent unless the command asked for notification; errors are recorded either way.
    if (Result || (Value & FlagNtf))
        Results.push_back(Result);
    // F clears the buffers after a 1-Wire error (no presence, short), so that nothing stale is
    // left for the next command.
    if ((Result & (ResultNrs | ResultSh)) && (Value & FlagF)) {
        DataOut.clear();
        DataIn.clear();
    }
}

void TDs2490Emulator::StrongPullup(uint16_t Value, uint8_t Byte) {
    if (!(Value & FlagSpu) || !(PulseEnable & PulseSpue))
        return;
    // From here Busy holds, so RunQueued stops after the current command. The end time is fixed
    // now: a duration of 0x20 gives 512 ms, and changing the register later does not move it.
    // Duration 0 has no end time.
    Pullup = true;
    LastPulledByte = Byte;
    PullupUnending = PullupDuration == 0;
    PullupEnd = Net->Clock()() + 16u * PullupDuration;
}

void TDs2490Emulator::Comm(uint16_t Value, uint16_t Index) {
    LastCommand = Value;
    const bool Type = (Value & FlagType) != 0;
    const auto Low = static_cast<uint8_t>(Index & 0xFF);
    auto TakeData = [this] {
        const uint8_t B = DataOut.front();
        DataOut.pop_front();
        return B;
    };
    switch (CodeOf(Value)) {
    case CommSetDuration:
        (Type ? ProgDuration : PullupDuration) = Low;
        Finish(Value, 0);
        return;
    case CommPulse:
        if (!Type) {
            // StrongPullup insists on the SPU flag, which a pulse command implies, so it is added.
            // No byte preceded this pull-up, hence the -1 afterwards.
            StrongPullup(static_cast<uint16_t>(Value | FlagSpu), 0);
            LastPulledByte = -1;
        }
        Finish(Value, 0);
        return;
    case CommReset:
        if (Type)
            Speed = Low & 3;
        Finish(Value, ResetResultCode());
        return;
    // The type bit is the value written. Writing 1 is also how a bit is read, since a device can
    // then pull the line low.
    case CommBitIo: {
        const bool Read = BusBit(Type);
        if (!(Value & FlagIcp))
            DataIn.push_back(Read ? 1 : 0);
        StrongPullup(Value, 0);
        Finish(Value, 0);
        return;
    }
    case CommByteIo: {
        const uint8_t Read = BusByte(Low);
        if (!(Value & FlagIcp))
            DataIn.push_back(Read);
        StrongPullup(Value, Low);
        Finish(Value, 0);
        return;
    }
    case CommBlockIo: {
        if (Value & FlagRst) {
            // Without presence, or on a short, no block byte is sent. The bytes stay in DataOut
            // unless the command carries FlagF, which makes Finish drop them.
            if (const uint8_t R = ResetResultCode(); R & (ResultNrs | ResultSh))
                return Finish(Value, R);
        }
        uint8_t Last = 0;
        for (uint16_t i = 0; i < Index; ++i) {
            Last = TakeData();
            DataIn.push_back(BusByte(Last));
        }
        StrongPullup(Value, Last);
        Finish(Value, 0);
        return;
    }
    case CommMatchAccess: {
        std::array<uint8_t, 8> Rom{};
        // The ROM code is taken before the reset, so a failed reset does not leave its 8 bytes in
        // front of the next command's data.
        for (uint8_t& B : Rom)
            B = TakeData();
        uint8_t R = 0;
        if (Value & FlagRst)
            R = ResetResultCode();
        if (!(R & (ResultNrs | ResultSh))) {
            BusByte(Low);
            for (uint8_t B : Rom)
                BusByte(B);
        }
        Finish(Value, R);
        return;
    }
    case CommSearchAccess:
        Search(Value, Index);
        return;
    default:
        Finish(Value, 0);
        return;
    }
}

void TDs2490Emulator::Search(uint16_t Value, uint16_t Index) {
    // The host's 8 bytes are the search path: at a discrepancy the chip writes the path's bit.
    // In search mode (SM) it goes on with the next path after each ROM found, up to the number
    // of devices asked for (0: all); otherwise it stops at the first device, which stays selected.
    onewire::TRomCode Path{};
    for (uint8_t& B : Path) {
        B = DataOut.front();
        DataOut.pop_front();
    }
    const bool SearchOnly = (Value & FlagType) != 0;
    // The low byte is the ROM command and the high byte the device limit: 0x02F0 sends F0 and
    // stops after two devices.
    const auto Command = static_cast<uint8_t>(Index & 0xFF);
    const int Limit = Index >> 8;
    int Found = 0;
    bool ResetFirst = (Value & FlagRst) != 0;
    for (;;) {
        if (ResetFirst) {
            if (const uint8_t R = ResetResultCode(); R & (ResultNrs | ResultSh))
                return Finish(Value, R);
        }
        // The flag governs the first pass only; each further pass needs a reset to bring all
        // devices back into the search.
        ResetFirst = true;
        BusByte(Command);
        onewire::TRomCode Rom{}, Discrepancies{};
        bool Lost = false;
        for (int N = 0; N < 64 && !Lost; ++N) {
            const bool Id = BusBit(true);
            const bool Cmp = BusBit(true);
            // Two ones mean that no device is pulling the line low, so none is left on this path.
            // Two zeros mean that devices with both values remain, and the path decides.
            Lost = Id && Cmp;
            bool Direction = Id;
            if (!Id && !Cmp) {
                Direction = onewire::RomBit(Path, N);
                Discrepancies[static_cast<size_t>(N / 8)] |= static_cast<uint8_t>(1 << (N % 8));
            }
            if (Direction)
                Rom[static_cast<size_t>(N / 8)] |= static_cast<uint8_t>(1 << (N % 8));
            if (!Lost)
                BusBit(Direction);
        }
        if (Lost)
            break; // no device answered
        DataIn.insert(DataIn.end(), Rom.begin(), Rom.end());
        ++Found;
        // Finds the highest position where devices differed and the 0 branch was taken. Its 1
        // branch is still unexplored; if there is none, the search is complete.
        int LastZero = -1;
        for (int N = 0; N < 64; ++N)
            if (onewire::RomBit(Discrepancies, N) && !onewire::RomBit(Rom, N))
                LastZero = N;
        if (LastZero < 0)
            return Finish(Value, Limit && Found < Limit && SearchOnly ? ResultEos : 0);
        // Found is at least 1 here, so a limit of 0 never matches and the search runs until no
        // branch is left.
        if (!SearchOnly || Found == Limit) {
            if (Value & FlagRts)
                DataIn.insert(DataIn.end(), Discrepancies.begin(), Discrepancies.end());
            return Finish(Value, 0);
        }
        // The next path repeats this ROM below LastZero, takes 1 there and 0 above. With bits
        // 1,0,1 from position 0 and LastZero at 1, it becomes 1,1,0.
        Path = Rom;
        for (int N = LastZero; N < 64; ++N)
            Path[static_cast<size_t>(N / 8)] &= static_cast<uint8_t>(~(1 << (N % 8)));
        Path[static_cast<size_t>(LastZero / 8)] |= static_cast<uint8_t>(1 << (LastZero % 8));
    }
    Finish(Value, ResultEos);
}

} // namespace vantrel::emul
