/*
 * Builds byte and block transfers, ROM addressing and the 1-Wire device search out of an adapter's
 * Reset and TouchBit. SearchNext runs one SearchPass per device and carries TSearchState between
 * them: the ROM found last and the last fork where the 0 branch was taken. SearchAmong makes the
 * same choices over a list of ROMs instead of a bus. TPullupHold separately keeps track of a
 * minimum waiting time.
 */
#include "onewire/OneWireAdapter.h"

#include "onewire/Crc8.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vantrel::onewire {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Stores a deadline, so time spent before End counts: Start(750) with End 200 ms later sleeps
// about 550 ms. The steady clock ignores changes of the system time.
void TPullupHold::Start(int MinimumMs) {
    On = true;
    UntilMs = NowMs() + MinimumMs;
}

// Tells whether a hold was on; a second call returns false at once.
bool TPullupHold::End() {
    if (!On)
        return false;
    if (const int64_t Left = UntilMs - NowMs(); Left > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Left));
    On = false;
    return true;
}

// Sends the lowest bit first and collects the bit read in the same slot, so sending 0xFF reads a
// byte.
uint8_t TOneWireAdapter::TouchByte(uint8_t Byte) {
    uint8_t Result = 0;
    for (int i = 0; i < 8; ++i)
        if (TouchBit(((Byte >> i) & 1) != 0))
            Result = static_cast<uint8_t>(Result | (1 << i));
    return Result;
}

void TOneWireAdapter::TouchBlock(std::span<uint8_t> Data) {
    for (uint8_t& B : Data)
        B = TouchByte(B);
}

// The CRC over all eight bytes, the stored one included, is 0 for an intact ROM. Eight zero bytes
// would pass too, hence the second condition.
bool RomCrcValid(const TRomCode& Rom) {
    return Crc8(Rom) == 0 && (Rom[0] != 0 || Rom[7] != 0);
}

bool TOneWireAdapter::SearchPass(uint8_t Command, TSearchState& State) {
    const TResetResult R = Reset();
    if (R != TResetResult::Presence && R != TResetResult::AlarmingPresence)
        return false;
    TouchByte(Command);
    TRomCode Rom{};
    int LastZero = 0;
    for (int Bit = 1; Bit <= 64; ++Bit) {
        const size_t Byte = static_cast<size_t>(Bit - 1) / 8;
        const uint8_t Mask = static_cast<uint8_t>(1 << ((Bit - 1) % 8));
        // The remaining devices answer together with their bit and then its complement, and a 0
        // wins on the bus. Two zeros therefore mean that both values are present.
        const bool IdBit = TouchBit(true);
        const bool CmpBit = TouchBit(true);
        if (IdBit && CmpBit)
            return false; // nobody answered
        bool Direction;
        if (IdBit != CmpBit) {
            Direction = IdBit;
        } else {
            // With LastDiscrepancy 10, a fork at bit 4 repeats the previous ROM, bit 10 now takes
            // 1, and a fork at bit 20 takes 0 and becomes the new LastZero.
            if (Bit < State.LastDiscrepancy)
                Direction = (State.Rom[Byte] & Mask) != 0;
            else
                Direction = Bit == State.LastDiscrepancy;
            if (!Direction) {
                LastZero = Bit;
                if (LastZero < 9)
                    State.LastFamilyDiscrepancy = LastZero;
            }
        }
        if (Direction)
            Rom[Byte] = static_cast<uint8_t>(Rom[Byte] | Mask);
        // Devices whose bit differs drop out until the next reset.
        TouchBit(Direction);
    }
    if (!RomCrcValid(Rom))
        return false;
    // Stored only after the CRC check, so a misread ROM does not steer the next pass.
    State.Rom = Rom;
    State.LastDiscrepancy = LastZero;
    State.LastDevice = LastZero == 0;
    return true;
}

TResetResult TOneWireAdapter::Access(const TRomCode& Rom) {
    const TResetResult R = Reset();
    if (R == TResetResult::Presence || R == TResetResult::AlarmingPresence) {
        // 0x55 is the Match ROM command; the eight ROM bytes follow it, family code first.
        std::array<uint8_t, 9> Frame{0x55};
        std::copy(Rom.begin(), Rom.end(), Frame.begin() + 1);
        TouchBlock(Frame);
    }
    return R;
}

TResetResult TOneWireAdapter::AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) {
    const TResetResult R = Access(Rom);
    if (R == TResetResult::Presence || R == TResetResult::AlarmingPresence)
        TouchBlock(Data);
    return R;
}

bool TOneWireAdapter::SearchAccess(uint8_t Command, const TRomCode& Rom) {
    TSearchState State;
    State.Rom = Rom;
    State.LastDiscrepancy = 65; // every discrepancy goes the way of Rom
    // Without a fork the search follows whichever device answers, so the ROM found must still be
    // compared.
    return SearchPass(Command, State) && State.Rom == Rom;
}

bool SearchAmong(const std::vector<TRomCode>& Roms, TSearchState& State) {
    auto BitOf = [](const TRomCode& Rom, int Bit) {
        return ((Rom[static_cast<size_t>(Bit - 1) / 8] >> ((Bit - 1) % 8)) & 1) != 0;
    };
    // Points into Roms and shrinks bit by bit, as devices drop out on a bus. An empty list fails
    // at bit 1.
    std::vector<const TRomCode*> Active;
    for (const TRomCode& Rom : Roms)
        Active.push_back(&Rom);
    TRomCode Found{};
    int LastZero = 0;
    for (int Bit = 1; Bit <= 64; ++Bit) {
        bool Zero = false, One = false;
        for (const TRomCode* Rom : Active)
            (BitOf(*Rom, Bit) ? One : Zero) = true;
        if (!Zero && !One)
            return false; // nobody answered
        bool Direction;
        if (Zero != One) {
            Direction = One;
        } else {
            if (Bit < State.LastDiscrepancy)
                Direction = BitOf(State.Rom, Bit);
            else
                Direction = Bit == State.LastDiscrepancy;
            if (!Direction) {
                LastZero = Bit;
                if (LastZero < 9)
                    State.LastFamilyDiscrepancy = LastZero;
            }
        }
        if (Direction)
            Found[static_cast<size_t>(Bit - 1) / 8] |= static_cast<uint8_t>(1 << ((Bit - 1) % 8));
        std::erase_if(Active, [&](const TRomCode* Rom) { return BitOf(*Rom, Bit) != Direction; });
    }
    if (!RomCrcValid(Found))
        return false;
    State.Rom = Found;
    State.LastDiscrepancy = LastZero;
    State.LastDevice = LastZero == 0;
    return true;
}

// Family code, then the serial from its high byte down, without the CRC: 790000035D3BA228 becomes
// "28-0000035d3ba2".
std::string KernelRomName(const TRomCode& Rom) {
    char Text[20];
    std::snprintf(Text, sizeof Text, "%02x-%02x%02x%02x%02x%02x%02x", Rom[0], Rom[6], Rom[5],
                  Rom[4], Rom[3], Rom[2], Rom[1]);
    return Text;
}

// At forks before bit 64 the next pass follows the family code and then zeros. If no such device
// answers, it can find another family, so the caller must check Rom[0].
void TargetFamily(TSearchState& State, uint8_t Family) {
    State = TSearchState{};
    State.Rom[0] = Family;
    State.LastDiscrepancy = 64;
}

bool SearchNext(TOneWireAdapter& Adapter, TSearchState& State, uint8_t Command) {
    // After the last device, calls return false without bus traffic until State is reset. A failed
    // pass resets it, so the next call starts from the beginning.
    if (State.LastDevice)
        return false;
    if (!Adapter.SearchPass(Command, State)) {
        State = TSearchState{};
        return false;
    }
    return true;
}

} // namespace vantrel::onewire
