#include "onewire/DS2480B.h"

#include <algorithm>

namespace vantrel::onewire {

namespace {
// Commands at flexible speed: the timing set up in Synchronise() suits long lines.
constexpr uint8_t cmdReset = 0xC5;
constexpr uint8_t cmdBit = 0x85; // | value << 4 | strong pull-up << 1
constexpr uint8_t cmdAccelOn = 0xB5;
constexpr uint8_t cmdAccelOff = 0xA5;
constexpr uint8_t cmdDataMode = 0xE1;
constexpr uint8_t cmdCommandMode = 0xE3;
constexpr uint8_t cmdEndPulse = 0xF1;
constexpr uint8_t cmdTiming = 0xC1;
// Configuration: slew rate 1.37 V/us, write-1 low time 10 us, sample offset 8 us, strong
// pull-up until ended, and a read of the baud rate parameter (9600 = value 0).
constexpr uint8_t SetupCommands[] = {0x17, 0x45, 0x5B, 0x3F, 0x0F};
constexpr uint8_t SetupAnswers[] = {0x16, 0x44, 0x5A, 0x3E, 0x00};

} // namespace

std::array<uint8_t, 16> SearchAcceleratorRequest(const TSearchState& State) {
    std::array<uint8_t, 16> Request{};
    for (int N = 0; N < 64; ++N) {
        const int Position = N + 1;
        const bool Preferred = Position < State.LastDiscrepancy ? RomBit(State.Rom, N)
                                                                : Position == State.LastDiscrepancy;
        if (Preferred)
            Request[static_cast<size_t>(N / 4)] |= static_cast<uint8_t>(1 << (2 * (N % 4) + 1));
    }
    return Request;
}

TSearchAcceleratorResult DecodeSearchAccelerator(const std::array<uint8_t, 16>& Reply) {
    TSearchAcceleratorResult R;
    for (int N = 0; N < 64; ++N) {
        const uint8_t Byte = Reply[static_cast<size_t>(N / 4)];
        const bool Discrepancy = (Byte >> (2 * (N % 4))) & 1;
        const bool Taken = (Byte >> (2 * (N % 4) + 1)) & 1;
        if (Taken)
            R.Rom[static_cast<size_t>(N / 8)] |= static_cast<uint8_t>(1 << (N % 8));
        if (Discrepancy && !Taken) {
            R.LastZero = N + 1;
            if (N < 8)
                R.LastFamilyZero = N + 1;
        }
        if (N == 63)
            R.NoDevice = Discrepancy && Taken; // after a bus error every answer bit is 1
    }
    return R;
}

TDS2480B::TDS2480B(const std::string& Path) : Serial(std::make_unique<TSerialPort>(Path)) {}

std::string TDS2480B::Description() const {
    return "DS9097U serial adapter (DS2480B) on " + Serial->Path();
}

void TDS2480B::Garbled(const char* What) {
    NeedSync = SyncLost = true;
    Serial->Flush();
    throw TAdapterError(linkNoAnswer,
                        Serial->Path() + ": unexpected answer from the adapter (" + What + ")");
}

void TDS2480B::Synchronise() {
    // After a break the chip is back at 9600 baud in command mode and takes the next byte only
    // to calibrate its timing; some chips answer it, so whatever comes back is dropped. Not every
    // USB-serial converter can send a break: the escape E3 first brings a chip left in data mode
    // back to command mode, where E3 does nothing and the timing byte is a reset.
    const uint8_t Escape = cmdCommandMode;
    Serial->Write({&Escape, 1});
    Serial->SendBreak();
    Serial->SetBaud(9600);
    Serial->Flush();
    Serial->Drain(2);
    const uint8_t Timing = cmdTiming;
    Serial->Write({&Timing, 1});
    Serial->Drain(10);
    Serial->Flush();
    DataMode = false;
    Pullup.Drop();
    std::array<uint8_t, sizeof SetupAnswers> Rx{};
    Serial->Write(SetupCommands);
    // How fast this adapter answers is not known yet: a slow one gets its time.
    constexpr int SlowAdapterMsPerByte = 100;
    Serial->ReadExact(Rx, Serial->TimeoutFor(Rx.size(), SlowAdapterMsPerByte));
    if ((Rx[0] & 0xC0) == 0xC0 && std::equal(Rx.begin() + 1, Rx.end(), std::begin(SetupAnswers))) {
        // A late answer to the timing byte (a USB converter can hold it back longer than the
        // pause above) came first: the configuration's answers follow it.
        std::copy(Rx.begin() + 1, Rx.end(), Rx.begin());
        Serial->ReadExact({&Rx.back(), 1}, Serial->TimeoutFor(1));
    }
    if (!std::equal(Rx.begin(), Rx.end(), std::begin(SetupAnswers))) {
        Serial->Flush();
        throw TAdapterError(linkNoAnswer, Serial->Path() + ": no DS2480B adapter answers");
    }
    NeedSync = false;
}

std::vector<uint8_t> TDS2480B::Begin() {
    if (NeedSync) {
        Synchronise();
        Resyncs += SyncLost ? 1 : 0;
        SyncLost = false;
    }
    std::vector<uint8_t> Tx;
    PendingPulseAnswer = 0;
    FunctionNext = RomCommandNext = false;
    if (Pullup.End()) {
        ToCommandMode(Tx);
        Tx.push_back(cmdEndPulse);
        PendingPulseAnswer = 1;
    }
    return Tx;
}

void TDS2480B::ToCommandMode(std::vector<uint8_t>& Tx) {
    if (DataMode)
        Tx.push_back(cmdCommandMode);
    DataMode = false;
}

void TDS2480B::ToDataMode(std::vector<uint8_t>& Tx) {
    if (!DataMode)
        Tx.push_back(cmdDataMode);
    DataMode = true;
}

void TDS2480B::AppendData(std::vector<uint8_t>& Tx, uint8_t Byte) {
    Tx.push_back(Byte);
    if (Byte == cmdCommandMode)
        Tx.push_back(Byte); // in data mode E3 is the escape; sent twice it is a data byte
}

void TDS2480B::Exchange(const std::vector<uint8_t>& Tx, std::span<uint8_t> Rx) {
    std::vector<uint8_t> In(PendingPulseAnswer + Rx.size());
    try {
        Serial->Write(Tx);
        Serial->ReadExact(In, Serial->TimeoutFor(In.size()));
    } catch (const TAdapterError&) {
        NeedSync = SyncLost = true;
        throw;
    }
    std::copy(In.begin() + static_cast<std::ptrdiff_t>(PendingPulseAnswer), In.end(), Rx.begin());
    PendingPulseAnswer = 0;
}

TResetResult TDS2480B::DecodeReset(uint8_t Reply) {
    if ((Reply & 0xC0) != 0xC0)
        Garbled("reset");
    switch (Reply & 3) {
    case 0:
        return TResetResult::Short;
    case 1:
        return TResetResult::Presence;
    case 2:
        return TResetResult::AlarmingPresence;
    default:
        return TResetResult::NoPresence;
    }
}

int TDS2480B::Setup() {
    NeedSync = true;
    SyncLost = false;
    return Reset() == TResetResult::Short ? setupShorted : setupOk;
}

TResetResult TDS2480B::Reset() {
    std::vector<uint8_t> Tx = Begin();
    PullupPrimed = false;
    ToCommandMode(Tx);
    Tx.push_back(cmdReset);
    uint8_t Rx = 0;
    Exchange(Tx, {&Rx, 1});
    const TResetResult R = DecodeReset(Rx);
    RomCommandNext = R == TResetResult::Presence || R == TResetResult::AlarmingPresence;
    return R;
}

TResetResult TDS2480B::Access(const TRomCode& Rom) {
    std::vector<uint8_t> Tx = Begin();
    PullupPrimed = false;
    ToCommandMode(Tx);
    Tx.push_back(cmdReset);
    ToDataMode(Tx);
    AppendData(Tx, 0x55);
    for (uint8_t B : Rom)
        AppendData(Tx, B);
    std::array<uint8_t, 10> Rx{};
    Exchange(Tx, Rx);
    const TResetResult R = DecodeReset(Rx[0]);
    FunctionNext = R == TResetResult::Presence || R == TResetResult::AlarmingPresence;
    return R;
}

bool TDS2480B::TouchBit(bool Bit) {
    std::vector<uint8_t> Tx = Begin();
    ToCommandMode(Tx);
    const auto Cmd = static_cast<uint8_t>(cmdBit | (Bit ? 0x10 : 0));
    Tx.push_back(Cmd);
    uint8_t Rx = 0;
    Exchange(Tx, {&Rx, 1});
    if ((Rx & 0xFC) != (Cmd & 0xFC))
        Garbled("bit");
    return (Rx & 1) != 0;
}

uint8_t TDS2480B::TouchByte(uint8_t Byte) {
    const bool RomCommand = RomCommandNext;
    // A parasite-powered device draws its power for the conversion or the EEPROM copy from
    // the bus (the block puts the strong pull-up after such a command).
    TouchBlock({&Byte, 1});
    // Skip ROM selects every device: the next byte is their function command.
    FunctionNext = RomCommand && Byte == 0xCC;
    return Byte;
}

void TDS2480B::AppendPulledUpByte(std::vector<uint8_t>& Tx, uint8_t Byte) {
    // The strong pull-up must follow the byte's last time slot at once, so the byte goes out as
    // eight single-bit commands, the last one with the pull-up.
    ToCommandMode(Tx);
    for (int i = 0; i < 8; ++i)
        Tx.push_back(static_cast<uint8_t>(cmdBit | ((Byte >> i) & 1) << 4 | (i == 7 ? 2 : 0)));
    std::copy(Tx.end() - 8, Tx.end(), PulledUpBits.begin());
}

uint8_t TDS2480B::PulledUpByteRead(std::span<const uint8_t> Rx, int MinimumMs) {
    uint8_t Result = 0;
    for (size_t i = 0; i < 8; ++i) {
        if ((Rx[i] & 0xFC) != (PulledUpBits[i] & 0xFC))
            Garbled("bit");
        if (Rx[i] & 1)
            Result = static_cast<uint8_t>(Result | (1 << i));
    }
    Pullup.Start(MinimumMs);
    return Result;
}

void TDS2480B::TouchBlock(std::span<uint8_t> Data) {
    if (Data.empty())
        return;
    // A block of Skip ROM and Convert T (or Copy Scratchpad) right after a reset, or a function
    // command right after a selection, ends with the command that needs the strong pull-up.
    const bool Function =
        Data.size() == 1 ? FunctionNext : RomCommandNext && Data.size() == 2 && Data[0] == 0xCC;
    const uint8_t Last = Data.back();
    const bool PulledUp = PullupPrimed || (Function && (Last == 0x44 || Last == 0x48));
    PullupPrimed = false;
    std::vector<uint8_t> Tx = Begin();
    const size_t Plain = PulledUp ? Data.size() - 1 : Data.size();
    if (Plain > 0) {
        ToDataMode(Tx);
        for (uint8_t B : Data.first(Plain))
            AppendData(Tx, B);
    }
    if (!PulledUp) {
        Exchange(Tx, Data);
        return;
    }
    AppendPulledUpByte(Tx, Last);
    std::vector<uint8_t> Rx(Plain + 8);
    Exchange(Tx, Rx);
    std::copy_n(Rx.begin(), Plain, Data.begin());
    Data.back() = PulledUpByteRead(std::span(Rx).subspan(Plain), Function && Last == 0x48 ? 10 : 0);
}

TResetResult TDS2480B::AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) {
    std::vector<uint8_t> Tx = Begin();
    PullupPrimed = false;
    ToCommandMode(Tx);
    Tx.push_back(cmdReset);
    ToDataMode(Tx);
    AppendData(Tx, 0x55);
    for (uint8_t B : Rom)
        AppendData(Tx, B);
    for (uint8_t B : Data)
        AppendData(Tx, B);
    // Without a presence pulse the chip still answers every byte (all ones): one exchange
    // either way.
    std::vector<uint8_t> Rx(1 + Rom.size() + 1 + Data.size());
    Exchange(Tx, Rx);
    const TResetResult R = DecodeReset(Rx[0]);
    if (R == TResetResult::Presence || R == TResetResult::AlarmingPresence)
        std::copy(Rx.end() - static_cast<std::ptrdiff_t>(Data.size()), Rx.end(), Data.begin());
    return R;
}

bool TDS2480B::SearchPass(uint8_t Command, TSearchState& State) {
    std::vector<uint8_t> Tx = Begin();
    PullupPrimed = false;
    ToCommandMode(Tx);
    Tx.push_back(cmdReset);
    ToDataMode(Tx);
    AppendData(Tx, Command);
    ToCommandMode(Tx);
    Tx.push_back(cmdAccelOn);
    ToDataMode(Tx);
    for (uint8_t B : SearchAcceleratorRequest(State))
        AppendData(Tx, B);
    ToCommandMode(Tx);
    Tx.push_back(cmdAccelOff);
    std::array<uint8_t, 18> Rx{};
    Exchange(Tx, Rx);
    const TResetResult R = DecodeReset(Rx[0]);
    if (R != TResetResult::Presence && R != TResetResult::AlarmingPresence)
        return false;
    if (Rx[1] != Command)
        Garbled("search command");
    std::array<uint8_t, 16> Reply{};
    std::copy(Rx.begin() + 2, Rx.end(), Reply.begin());
    const TSearchAcceleratorResult Found = DecodeSearchAccelerator(Reply);
    if (Found.NoDevice || !RomCrcValid(Found.Rom))
        return false;
    State.Rom = Found.Rom;
    State.LastDiscrepancy = Found.LastZero;
    State.LastFamilyDiscrepancy = Found.LastFamilyZero;
    State.LastDevice = Found.LastZero == 0;
    return true;
}

void TDS2480B::EndStrongPullup() {
    PullupPrimed = false;
    if (!Pullup.IsOn())
        return;
    std::vector<uint8_t> Tx = Begin(); // ends the pull-up and collects the pulse answer
    Exchange(Tx, {});
}

} // namespace vantrel::onewire
