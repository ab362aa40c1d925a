#include "onewire/emul/AdapterEmulator.h"

#include <stdexcept>

namespace vantrel::emul {

using onewire::TResetResult;

namespace {
// Parameter codes of the DS2480B configuration commands.
constexpr int parProgramPulse = 2;
constexpr int parPullupDuration = 3;
constexpr int parBaud = 7;
constexpr uint8_t infiniteDuration = 7;

uint8_t ResetCode(TResetResult R) {
    switch (R) {
    case TResetResult::Short:
        return 0;
    case TResetResult::Presence:
        return 1;
    case TResetResult::AlarmingPresence:
        return 2;
    case TResetResult::NoPresence:
        break;
    }
    return 3;
}
} // namespace

// ---- DS2480B ----

uint32_t TDs2480bEmulator::ChipBaud() const {
    static constexpr uint32_t Rates[] = {9600, 19200, 57600, 115200};
    return Rates[Params[parBaud] & 3];
}

void TDs2480bEmulator::Break() {
    Mode = AwaitTiming;
    EscapePending = false;
    Accelerator = false;
    Pulse = false;
    ArmedPullup = false;
    for (uint8_t& P : Params)
        P = 0;
    // Power-up durations: programming pulse 512 us, strong pull-up 524 ms.
    Params[parProgramPulse] = 4;
    Params[parPullupDuration] = 4;
}

bool TDs2480bEmulator::LineChanged(uint32_t HostBaud) {
    if (HostBaud == ChipBaud())
        return false;
    Break();
    return true;
}

void TDs2480bEmulator::HostFlushed() {
    if (Mode == Data && Accelerator) {
        Mode = CommandMode;
        Accelerator = false;
        EscapePending = false;
    }
}

void TDs2480bEmulator::Receive(const uint8_t* Bytes, size_t Count, uint32_t HostBaud,
                               std::vector<uint8_t>& Out) {
    for (size_t i = 0; i < Count; ++i) {
        const uint8_t B = Bytes[i];
        if (HostBaud != ChipBaud()) {
            // A character at the wrong rate never reaches the chip intact.
            ++GarbledBytes;
            continue;
        }
        if (Mode == AwaitTiming) {
            // The first byte after power-up or a break only calibrates the timing.
            Mode = CommandMode;
            LateAnswer = AnswerTimingLate;
            continue;
        }
        if (LateAnswer) {
            Out.push_back(0xCD);
            LateAnswer = false;
        }
        if (Mode == CommandMode) {
            Command(B, Out);
            continue;
        }
        if (EscapePending) {
            EscapePending = false;
            if (B == 0xE3) {
                DataByte(B, Out);
            } else {
                Mode = CommandMode;
                Command(B, Out);
            }
        } else if (B == 0xE3) {
            EscapePending = true;
        } else {
            DataByte(B, Out);
        }
    }
}

void TDs2480bEmulator::TrackBit(bool Bit) {
    BitShift = static_cast<uint8_t>((BitShift >> 1) | (Bit ? 0x80 : 0));
    if (BitCount < 8)
        ++BitCount;
}

void TDs2480bEmulator::Command(uint8_t B, std::vector<uint8_t>& Out) {
    if ((B & 1) == 0)
        return; // not a command the chip knows
    if ((B & 0x80) == 0) {
        const int Par = (B >> 4) & 7;
        if (Par == 0) {
            const int Read = (B >> 1) & 7;
            Out.push_back(static_cast<uint8_t>((B & 0xF0) | (Params[Read] << 1)));
        } else {
            Out.push_back(static_cast<uint8_t>(B & 0xFE));
            Params[Par] = static_cast<uint8_t>((B >> 1) & 7);
        }
        return;
    }
    switch ((B >> 5) & 3) {
    case 0: { // single bit
        const bool Bit = (B >> 4) & 1;
        const bool Read = Net->TouchBit(Bit);
        TrackBit(Bit);
        Out.push_back(static_cast<uint8_t>((B & 0xFC) | (Read ? 3 : 0)));
        if (B & 2) {
            ++PullupsAfterBit;
            LastPulledByte = BitCount == 8 ? BitShift : -1;
            if (Params[parPullupDuration] == infiniteDuration) {
                Pulse = true;
            } else {
                // A pull-up of set length ends by itself; its response byte follows at once here.
                Out.push_back(0xEC);
            }
        }
        return;
    }
    case 1: // search accelerator on / off
        Accelerator = (B >> 4) & 1;
        return;
    case 2: // reset
        Pulse = false;
        BitCount = 0;
        Out.push_back(static_cast<uint8_t>(0xCC | ResetCode(Net->Reset())));
        return;
    default:
        break;
    }
    if ((B & 0x0C) == 0x0C) { // pulse: strong pull-up (bit 4 = 0) or programming pulse
        ArmedPullup = (B >> 1) & 1;
        const int Par = (B & 0x10) ? parProgramPulse : parPullupDuration;
        if (Params[Par] == infiniteDuration)
            Pulse = true;
        else
            Out.push_back(static_cast<uint8_t>(B & 0xFC));
        return;
    }
    switch (B) {
    case 0xE1:
        Mode = Data;
        return;
    case 0xF1: // end of pulse: the pending pulse response byte
        if (Pulse) {
            Pulse = false;
            ++PulsesEnded;
            Out.push_back(0xEC);
        }
        return;
    default: // E3 in command mode and the reserved codes do nothing
        return;
    }
}

void TDs2480bEmulator::DataByte(uint8_t B, std::vector<uint8_t>& Out) {
    Pulse = false;
    if (!Accelerator) {
        uint8_t Read = 0;
        for (int i = 0; i < 8; ++i) {
            const bool Bit = (B >> i) & 1;
            TrackBit(Bit);
            if (Net->TouchBit(Bit))
                Read = static_cast<uint8_t>(Read | (1 << i));
        }
        Out.push_back(Read);
        return;
    }
    // Four ROM bits per byte: the host's preferred direction in the odd bits, the answer gives
    // the discrepancy flag in the even bits and the direction taken in the odd ones.
    uint8_t Reply = 0;
    for (int k = 0; k < 4; ++k) {
        const bool Preferred = (B >> (2 * k + 1)) & 1;
        const bool Id = Net->TouchBit(true);
        const bool Cmp = Net->TouchBit(true);
        bool Discrepancy;
        bool Taken;
        if (Id && Cmp) {
            Discrepancy = true; // nobody answered
            Taken = true;
        } else if (Id != Cmp) {
            Discrepancy = false;
            Taken = Id;
        } else {
            Discrepancy = true;
            Taken = Preferred;
        }
        Net->TouchBit(Taken);
        Reply = static_cast<uint8_t>(Reply | (Discrepancy ? 1 << (2 * k) : 0) |
                                     (Taken ? 1 << (2 * k + 1) : 0));
    }
    Out.push_back(Reply);
}

// ---- passive adapter ----

void TPassiveEmulator::Receive(const uint8_t* Bytes, size_t Count, uint32_t HostBaud,
                               std::vector<uint8_t>& Out) {
    for (size_t i = 0; i < Count; ++i) {
        const uint8_t B = Bytes[i];
        if (HostBaud <= 19200) {
            // At 9600 baud a character with at least four low data bits after the start bit
            // holds the line low for about 500 us: a reset pulse.
            if ((B & 0x0F) == 0) {
                switch (Net->Reset()) {
                case TResetResult::Short:
                    Out.push_back(0x00);
                    break;
                case TResetResult::NoPresence:
                    Out.push_back(B);
                    break;
                default:
                    Out.push_back(static_cast<uint8_t>(B & 0xE0)); // the presence pulse
                }
            } else {
                Net->TouchBit(false); // a 104 us low start bit is a write-0 slot
                Out.push_back(B);
            }
            continue;
        }
        // One character per time slot: a short start bit alone is a write-1 / read slot; a
        // low bit 0 stretches it into a write-0 slot.
        if (B & 1) {
            const bool Bit = Net->TouchBit(true);
            Out.push_back(Bit ? B : static_cast<uint8_t>(B & 0xF0));
        } else {
            Net->TouchBit(false);
            Out.push_back(B);
        }
    }
}

std::unique_ptr<TAdapterEmulator>
MakeEmulator(const std::string& Adapter, std::shared_ptr<onewire::TSimulatedNetwork> Network) {
    if (Adapter == "DS9097U") {
        auto E = std::make_unique<TDs2480bEmulator>(std::move(Network));
        E->Break();
        return E;
    }
    if (Adapter == "DS9097E")
        return std::make_unique<TPassiveEmulator>(std::move(Network));
    throw std::invalid_argument("unknown adapter \"" + Adapter + "\" (DS9097U or DS9097E)");
}

} // namespace vantrel::emul
