#include "onewire/PassiveSerial.h"

#include <vector>

namespace vantrel::onewire {

namespace {
constexpr uint8_t resetChar = 0xF0;
constexpr uint8_t slotOne = 0xFF;
constexpr uint8_t slotZero = 0x00;
constexpr uint32_t resetBaud = 9600;
constexpr uint32_t slotBaud = 115200;
} // namespace

TPassiveSerial::TPassiveSerial(const std::string& Path)
    : Serial(std::make_unique<TSerialPort>(Path)) {}

std::string TPassiveSerial::Description() const {
    return "DS9097E passive serial adapter on " + Serial->Path();
}

int TPassiveSerial::Setup() {
    Serial->Flush();
    return Reset() == TResetResult::Short ? setupShorted : setupOk;
}

TResetResult TPassiveSerial::Reset() {
    if (Serial->Baud() != resetBaud)
        Serial->SetBaud(resetBaud);
    const uint8_t Out = resetChar;
    uint8_t Echo = 0;
    Serial->Write({&Out, 1});
    Serial->ReadExact({&Echo, 1}, Serial->TimeoutFor(1));
    // The reset character comes back unchanged unless a device pulled the line low meanwhile;
    // a line that stays low (a short) reads as 00.
    if (Echo == resetChar)
        return TResetResult::NoPresence;
    if (Echo == 0)
        return TResetResult::Short;
    return TResetResult::Presence;
}

void TPassiveSerial::Slots(const uint8_t* Out, uint8_t* In, size_t Count) {
    if (Serial->Baud() != slotBaud)
        Serial->SetBaud(slotBaud);
    Serial->Write({Out, Count});
    Serial->ReadExact({In, Count}, Serial->TimeoutFor(Count));
    for (size_t i = 0; i < Count; ++i) {
        // A write-0 slot keeps the line low through bit 0 whatever the devices do.
        if (Out[i] == slotZero && (In[i] & 1)) {
            Serial->Flush();
            throw TAdapterError(linkNoAnswer, Serial->Path() + ": garbled echo on the bus");
        }
        In[i] &= 1;
    }
}

bool TPassiveSerial::TouchBit(bool Bit) {
    const uint8_t Out = Bit ? slotOne : slotZero;
    uint8_t In = 0;
    Slots(&Out, &In, 1);
    return In != 0;
}

uint8_t TPassiveSerial::TouchByte(uint8_t Byte) {
    TouchBlock({&Byte, 1});
    return Byte;
}

void TPassiveSerial::TouchBlock(std::span<uint8_t> Data) {
    if (Data.empty())
        return;
    std::vector<uint8_t> Out(Data.size() * 8), In(Data.size() * 8);
    for (size_t i = 0; i < Data.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            Out[i * 8 + b] = ((Data[i] >> b) & 1) ? slotOne : slotZero;
    Slots(Out.data(), In.data(), Out.size());
    for (size_t i = 0; i < Data.size(); ++i) {
        uint8_t Byte = 0;
        for (size_t b = 0; b < 8; ++b)
            Byte = static_cast<uint8_t>(Byte | (In[i * 8 + b] << b));
        Data[i] = Byte;
    }
}

bool TPassiveSerial::SearchPass(uint8_t Command, TSearchState& State) {
    const TResetResult R = Reset();
    if (R != TResetResult::Presence && R != TResetResult::AlarmingPresence)
        return false;
    TouchByte(Command);
    // Each exchange sends the direction of one bit together with the two read slots of the next.
    TRomCode Rom{};
    int LastZero = 0, LastFamilyZero = 0;
    uint8_t Out[3] = {slotOne, slotOne, slotOne};
    uint8_t In[3] = {};
    Slots(Out, In, 2);
    bool Id = In[0], Cmp = In[1];
    for (int Bit = 1; Bit <= 64; ++Bit) {
        if (Id && Cmp)
            return false; // nobody answered
        const size_t Byte = static_cast<size_t>(Bit - 1) / 8;
        const auto Mask = static_cast<uint8_t>(1 << ((Bit - 1) % 8));
        bool Direction;
        if (Id != Cmp) {
            Direction = Id;
        } else {
            Direction = Bit < State.LastDiscrepancy ? (State.Rom[Byte] & Mask) != 0
                                                    : Bit == State.LastDiscrepancy;
            if (!Direction) {
                LastZero = Bit;
                if (Bit < 9)
                    LastFamilyZero = Bit;
            }
        }
        if (Direction)
            Rom[Byte] = static_cast<uint8_t>(Rom[Byte] | Mask);
        Out[0] = Direction ? slotOne : slotZero;
        if (Bit == 64) {
            Slots(Out, In, 1);
        } else {
            Slots(Out, In, 3);
            Id = In[1];
            Cmp = In[2];
        }
    }
    if (!RomCrcValid(Rom))
        return false;
    State.Rom = Rom;
    State.LastDiscrepancy = LastZero;
    State.LastFamilyDiscrepancy = LastFamilyZero;
    State.LastDevice = LastZero == 0;
    return true;
}

} // namespace vantrel::onewire
