#include "onewire/SimulatedNetwork.h"

#include "onewire/Crc8.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace vantrel::onewire {

double TTemperatureProfile::At(double Seconds) const {
    if (PeriodS <= 0 || Amplitude == 0)
        return Base;
    return Base + Amplitude * std::sin(2 * std::numbers::pi * Seconds / PeriodS);
}

TRomCode MakeRom(uint8_t Family, uint64_t Serial) {
    TRomCode Rom{};
    Rom[0] = Family;
    for (size_t i = 1; i <= 6; ++i)
        Rom[i] = static_cast<uint8_t>(Serial >> (8 * (i - 1)));
    Rom[7] = Crc8(std::span<const uint8_t>(Rom.data(), 7));
    return Rom;
}

// ---- ROM layer ----

bool TSimChip::OnReset(uint32_t) {
    TxBits.clear();
    TxPos = 0;
    Shift = 0;
    ShiftBits = 0;
    BitIndex = 0;
    SearchPhase = 0;
    State = Absent ? TRomState::Idle : TRomState::Command;
    return !Absent;
}

bool TSimChip::Drive(uint32_t Now) {
    switch (State) {
    case TRomState::Search:
        return SearchPhase == 0 ? RomBit(BitIndex) : SearchPhase == 1 ? !RomBit(BitIndex) : true;
    case TRomState::ReadRom:
        return RomBit(BitIndex);
    case TRomState::TFunction:
        return TxPos < TxBits.size() ? TxBits[TxPos] : IdleBit(Now);
    default:
        return true;
    }
}

void TSimChip::Sample(bool Bus, uint32_t Now) {
    switch (State) {
    case TRomState::Idle:
        return;
    case TRomState::Command: {
        Shift = static_cast<uint8_t>(Shift | (Bus ? 1 << ShiftBits : 0));
        if (++ShiftBits < 8)
            return;
        const uint8_t Command = Shift;
        Shift = 0;
        ShiftBits = 0;
        BitIndex = 0;
        SearchPhase = 0;
        switch (Command) {
        case 0xF0:
            State = TRomState::Search;
            break;
        case 0xEC:
            State = InAlarm(Now) ? TRomState::Search : TRomState::Idle;
            break;
        case 0x55:
            State = TRomState::Match;
            break;
        case 0x33:
            State = TRomState::ReadRom;
            break;
        case 0xCC:
            State = SupportsSkip() ? TRomState::TFunction : TRomState::Idle;
            if (State == TRomState::TFunction)
                OnSelected(TSelection::Skip, Now);
            break;
        default:
            State = TRomState::Idle;
        }
        return;
    }
    case TRomState::Search:
        if (SearchPhase < 2) {
            ++SearchPhase;
            return;
        }
        SearchPhase = 0;
        if (Bus != RomBit(BitIndex)) {
            State = TRomState::Idle;
            return;
        }
        if (++BitIndex == 64) {
            State = TRomState::TFunction;
            OnSelected(TSelection::Search, Now);
        }
        return;
    case TRomState::Match:
        if (Bus != RomBit(BitIndex)) {
            State = TRomState::Idle;
            return;
        }
        if (++BitIndex == 64) {
            State = TRomState::TFunction;
            OnSelected(TSelection::Match, Now);
        }
        return;
    case TRomState::ReadRom:
        if (++BitIndex == 64) {
            State = TRomState::TFunction;
            OnSelected(TSelection::ReadRom, Now);
        }
        return;
    case TRomState::TFunction:
        if (TxPos < TxBits.size()) {
            ++TxPos;
            return;
        }
        Shift = static_cast<uint8_t>(Shift | (Bus ? 1 << ShiftBits : 0));
        if (++ShiftBits == 8) {
            const uint8_t Byte = Shift;
            Shift = 0;
            ShiftBits = 0;
            OnFunctionByte(Byte, Now);
        }
        return;
    }
}

void TSimChip::Transmit(const uint8_t* Bytes, size_t Count) {
    for (size_t i = 0; i < Count; ++i)
        for (int b = 0; b < 8; ++b)
            TxBits.push_back(((Bytes[i] >> b) & 1) != 0);
}

void TSimChip::TransmitBit(bool Bit) {
    TxBits.push_back(Bit);
}

// ---- thermometers ----

TSimThermometer::TSimThermometer(const TRomCode& Rom, TTickClock ClockFn)
    : TSimChip(Rom), Clock(std::move(ClockFn)) {
    PowerOn();
}

void TSimThermometer::PowerOn() {
    if (Thermocouple)
        Pad = {0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(0xF0 | (AddressPins & 0x0F)),
               0xFF, 0xFF, 0xFF};
    else if (HasResolution())
        Pad = {0x50,
               0x05,
               static_cast<uint8_t>(EepromTH),
               static_cast<uint8_t>(EepromTL),
               ConfigRegister(EepromConfig),
               0xFF,
               0x0C,
               0x10};
    else
        Pad = {
            0xAA, 0x00, static_cast<uint8_t>(EepromTH), static_cast<uint8_t>(EepromTL), 0xFF, 0xFF,
            0x0C, 0x10};
    Converting = false;
    AlarmFlag = false;
    Fn = TFunction::Command;
}

uint8_t TSimThermometer::ConfigRegister(uint8_t Written) const {
    // The resolution bits as written; the DS1825's low bits are its address pins.
    const bool Pins = Code()[0] == 0x3B;
    return static_cast<uint8_t>((Written & 0x60) | (Pins ? 0x10 | (AddressPins & 0x0F) : 0x1F));
}

uint32_t TSimThermometer::ConversionMs() const {
    if (Thermocouple)
        return 100;
    if (!HasResolution())
        return 750;
    static constexpr uint32_t Times[] = {94, 188, 375, 750};
    return Times[Resolution() - 9];
}

void TSimThermometer::Complete(uint32_t Now) {
    if (!Converting || Now - ConversionStart < ConversionMs())
        return;
    Converting = false;
    const uint32_t End = ConversionStart + ConversionMs();
    LatchTemperature(Celsius.At(End / 1000.0));
}

void TSimThermometer::LatchTemperature(double C) {
    if (!Thermocouple)
        C = std::clamp(C, -55.0, 125.0);
    const auto Sixteenths = static_cast<int>(std::lround(C * 16));
    int Whole;
    if (Thermocouple) {
        C = std::clamp(std::round(C * 4) / 4, -270.0, 1372.0);
        const int Quarters = static_cast<int>(std::lround(C * 4));
        const int Raw = (Quarters << 2) | (ThermocoupleFault ? 1 : 0);
        Pad[0] = static_cast<uint8_t>(Raw & 0xFF);
        Pad[1] = static_cast<uint8_t>((Raw >> 8) & 0xFF);
        const int Cold = static_cast<int>(std::lround(ColdJunctionCelsius * 16)) << 4;
        Pad[2] = static_cast<uint8_t>((Cold & 0xF0) | (ThermocoupleFault & 7));
        Pad[3] = static_cast<uint8_t>((Cold >> 8) & 0xFF);
        AlarmFlag = false; // no alarm limits
        return;
    }
    if (HasResolution()) {
        static constexpr int Masks[] = {~7, ~3, ~1, ~0};
        const int Raw = Sixteenths & Masks[Resolution() - 9];
        Pad[0] = static_cast<uint8_t>(Raw & 0xFF);
        Pad[1] = static_cast<uint8_t>((Raw >> 8) & 0xFF);
        Whole = Raw >> 4; // arithmetic shift: the whole degree at or below
    } else {
        // The 9-bit register holds the half degrees; COUNT_REMAIN makes up the 1/16 steps, so that
        // TEMP_READ (half-degree bit dropped) - 0.25 + (16 - COUNT_REMAIN) / 16 gives the reading.
        Whole = static_cast<int>(std::floor((Sixteenths + 4) / 16.0));
        const int Rest = Sixteenths - 16 * Whole; // -4 .. 11
        const int Raw = 2 * Whole + (Rest >= 8 ? 1 : 0);
        Pad[0] = static_cast<uint8_t>(Raw & 0xFF);
        Pad[1] = Raw < 0 ? 0xFF : 0x00;
        Pad[6] = static_cast<uint8_t>(12 - Rest);
        Pad[7] = 16;
    }
    AlarmFlag = Whole >= static_cast<int8_t>(Pad[2]) || Whole <= static_cast<int8_t>(Pad[3]);
}

bool TSimThermometer::InAlarm(uint32_t Now) {
    Complete(Now);
    return AlarmFlag;
}

void TSimThermometer::OnSelected(TSelection, uint32_t) {
    Fn = TFunction::Command;
}

void TSimThermometer::OnFunctionByte(uint8_t Byte, uint32_t Now) {
    switch (Fn) {
    case TFunction::Command:
        if (Thermocouple && Byte != 0x44 && Byte != 0xBE && Byte != 0xB4) {
            Fn = TFunction::Done; // no limits, no EEPROM
            return;
        }
        switch (Byte) {
        case 0x44:
            Complete(Now);
            ++Conversions;
            if (PowerOnEvery > 0 && Conversions % PowerOnEvery == 0) {
                PowerOn();
                Fn = TFunction::Done;
                return;
            }
            Converting = true;
            ConversionStart = Now;
            Fn = TFunction::Busy;
            return;
        case 0xBE: {
            Complete(Now);
            std::array<uint8_t, 9> Out{};
            std::copy(Pad.begin(), Pad.end(), Out.begin());
            Out[8] = Crc8(Pad);
            ++Reads;
            if (CrcEvery > 0 && Reads % CrcEvery == 0)
                Out[8] ^= 0x5A;
            Transmit(Out.data(), Out.size());
            Fn = TFunction::Done;
            return;
        }
        case 0x4E:
            WriteIndex = 0;
            Fn = TFunction::WriteScratchpad;
            return;
        case 0x48:
            EepromTH = static_cast<int8_t>(Pad[2]);
            EepromTL = static_cast<int8_t>(Pad[3]);
            if (HasResolution())
                EepromConfig = Pad[4];
            Fn = TFunction::Done;
            return;
        case 0xB8:
            Pad[2] = static_cast<uint8_t>(EepromTH);
            Pad[3] = static_cast<uint8_t>(EepromTL);
            if (HasResolution())
                Pad[4] = ConfigRegister(EepromConfig);
            Fn = TFunction::Done;
            return;
        case 0xB4:
            Fn = TFunction::PowerSupply;
            return;
        default:
            Fn = TFunction::Done;
            return;
        }
    case TFunction::WriteScratchpad:
        if (WriteIndex == 2)
            Pad[4] = ConfigRegister(Byte);
        else
            Pad[static_cast<size_t>(2 + WriteIndex)] = Byte;
        if (++WriteIndex == (HasResolution() ? 3 : 2))
            Fn = TFunction::Done;
        return;
    default:
        return;
    }
}

bool TSimThermometer::IdleBit(uint32_t Now) {
    if (Fn == TFunction::Busy) {
        Complete(Now);
        return Parasite || !Converting;
    }
    if (Fn == TFunction::PowerSupply)
        return !Parasite;
    return true;
}

// ---- switch ----

void TSimSwitch::OnSelected(TSelection How, uint32_t) {
    if (How == TSelection::Match && !Stuck)
        Output = !Output;
}

// ---- network ----

TSimulatedNetwork::TSimulatedNetwork(TTickClock Clock) : Now(std::move(Clock)) {}

TSimThermometer& TSimulatedNetwork::AddThermometer(const TRomCode& Rom) {
    auto Chip = std::make_unique<TSimThermometer>(Rom, Now);
    auto& Ref = *Chip;
    Devices.push_back(std::move(Chip));
    return Ref;
}

TSimSwitch& TSimulatedNetwork::AddSwitch(const TRomCode& Rom) {
    auto Chip = std::make_unique<TSimSwitch>(Rom);
    auto& Ref = *Chip;
    Devices.push_back(std::move(Chip));
    return Ref;
}

TSimChip* TSimulatedNetwork::Find(const TRomCode& Rom) const {
    for (const auto& D : Devices)
        if (D->Code() == Rom)
            return D.get();
    return nullptr;
}

TResetResult TSimulatedNetwork::Reset() {
    ++Resets;
    if (SlotMicroseconds)
        std::this_thread::sleep_for(std::chrono::microseconds(SlotMicroseconds));
    if (Shorted)
        return TResetResult::Short;
    if (!Present)
        return TResetResult::NoPresence;
    const uint32_t T = Now();
    bool Any = false;
    for (const auto& D : Devices)
        Any = D->OnReset(T) || Any;
    return Any ? TResetResult::Presence : TResetResult::NoPresence;
}

bool TSimulatedNetwork::TouchBit(bool Bit) {
    ++Slots;
    if (SlotMicroseconds)
        std::this_thread::sleep_for(std::chrono::microseconds(SlotMicroseconds));
    if (Shorted)
        return false;
    if (!Present)
        return Bit;
    const uint32_t T = Now();
    bool Bus = Bit;
    if (Bit)
        for (const auto& D : Devices)
            Bus = D->Drive(T) && Bus;
    for (const auto& D : Devices)
        D->Sample(Bus, T);
    return Bus;
}

// ---- driver ----

TSimulatedAdapter::TSimulatedAdapter(std::shared_ptr<TSimulatedNetwork> Network, std::string From)
    : Net(std::move(Network)), Source(std::move(From)) {}

int TSimulatedAdapter::Setup() {
    return Net->Shorted ? setupShorted : setupOk;
}

std::string TSimulatedAdapter::Description() const {
    return "Simulated 1-Wire network (" + Source + ")";
}

} // namespace vantrel::onewire
