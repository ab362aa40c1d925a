#pragma once
// A 1-Wire network simulated at the level of bus time slots: the chips follow the ROM layer
// (search 0xF0, alarm search 0xEC, match 0x55, skip 0xCC, read 0x33) and their own function
// commands exactly as the real DS18B20, DS18S20 and DS2405 do, so the real search, CRC and
// scratchpad code runs against it. Conversions take their real time on an injected clock.

#include "onewire/OneWireAdapter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::onewire {

// Milliseconds on a clock that wraps at 2^32 (the program's tick counter).
using TTickClock = std::function<uint32_t()>;

// Temperature of a simulated sensor: Base + Amplitude * sin(2 pi t / PeriodS).
struct TTemperatureProfile {
    double Base = 20.0;
    double Amplitude = 0.0;
    double PeriodS = 0.0;
    double At(double Seconds) const;
};

class TSimChip {
public:
    explicit TSimChip(const TRomCode& Rom) : Rom(Rom) {}
    virtual ~TSimChip() = default;

    const TRomCode& Code() const { return Rom; }
    // Fault: the chip does not answer at all (unplugged).
    bool Absent = false;

    // Bus interface, driven by the network.
    bool OnReset(uint32_t Now);          // true when it answers with a presence pulse
    bool Drive(uint32_t Now);            // the level the chip puts on the bus in this slot
    void Sample(bool Bus, uint32_t Now); // what the chip reads in this slot
    virtual bool InAlarm(uint32_t Now) = 0;

protected:
    // Function layer, after the chip was selected.
    enum class TSelection { Match, Skip, Search, ReadRom };
    virtual bool SupportsSkip() const { return true; }
    virtual void OnSelected(TSelection How, uint32_t Now) { (void)How, (void)Now; }
    virtual void OnFunctionByte(uint8_t Byte, uint32_t Now) = 0;
    // The bit answered to a read slot when nothing is being transmitted.
    virtual bool IdleBit(uint32_t Now) {
        (void)Now;
        return true;
    }
    void Transmit(const uint8_t* Bytes, size_t Count);
    void TransmitBit(bool Bit);

private:
    enum class TRomState { Idle, Command, Search, Match, ReadRom, TFunction };
    bool RomBit(int Index) const {
        return (Rom[static_cast<size_t>(Index / 8)] >> (Index % 8)) & 1;
    }

    TRomCode Rom;
    TRomState State = TRomState::Idle;
    int BitIndex = 0;
    int SearchPhase = 0;
    uint8_t Shift = 0;
    int ShiftBits = 0;
    std::vector<bool> TxBits;
    size_t TxPos = 0;
};

// The thermometers: DS18S20 (family 0x10) with its count registers; the DS18B20 (0x28), DS1822
// (0x22) and DS28EA00 (0x42) with a resolution in their configuration register; the DS1825
// (0x3B) with its address pins in the configuration register too; and the MAX31850 thermocouple
// interface (0x3B as well, set Thermocouple): 14 bits in quarter degrees, the cold junction, the
// thermocouple's faults, no alarm limits.
class TSimThermometer : public TSimChip {
public:
    TSimThermometer(const TRomCode& Rom, TTickClock Clock);

    TTemperatureProfile Celsius;
    bool Parasite = false;
    // Fault: every n-th scratchpad read carries a wrong CRC (1 = always, 0 = never).
    int CrcEvery = 0;
    // Fault: the chip restarts during every n-th conversion, as after a power dip, and shows its
    // power-on value (1 = always, 0 = never).
    int PowerOnEvery = 0;

    // A MAX31850 rather than a DS1825 (family 0x3B).
    bool Thermocouple = false;
    // The levels of the address pins of a DS1825 or MAX31850.
    uint8_t AddressPins = 0;
    // The MAX31850's fault bits: 1 open circuit, 2 short to GND, 4 short to VDD.
    uint8_t ThermocoupleFault = 0;
    double ColdJunctionCelsius = 25;

    // The chip has a configuration register with its resolution (all but the DS18S20).
    bool HasResolution() const { return Code()[0] != 0x10 && !Thermocouple; }
    // EEPROM and scratchpad registers.
    int8_t EepromTH = 75, EepromTL = 70;
    uint8_t EepromConfig = 0x7F;
    std::array<uint8_t, 8> Scratchpad() const { return Pad; }
    int Resolution() const { return 9 + ((Pad[4] >> 5) & 3); }
    // Sets TH/TL/config in EEPROM and in the scratchpad, as after power-on.
    void PowerOn();
    uint32_t ConversionMs() const;
    bool InAlarm(uint32_t Now) override;
    int ScratchpadReads() const { return Reads; }

protected:
    void OnSelected(TSelection How, uint32_t Now) override;
    void OnFunctionByte(uint8_t Byte, uint32_t Now) override;
    bool IdleBit(uint32_t Now) override;

private:
    void Complete(uint32_t Now);
    void LatchTemperature(double Celsius);
    // The configuration register after Written was written into it.
    uint8_t ConfigRegister(uint8_t Written) const;

    TTickClock Clock;
    std::array<uint8_t, 8> Pad{};
    enum class TFunction {
        Command,
        WriteScratchpad,
        Busy,
        PowerSupply,
        Done
    } Fn = TFunction::Command;
    int WriteIndex = 0;
    bool Converting = false;
    uint32_t ConversionStart = 0;
    bool AlarmFlag = false;
    int Reads = 0;
    int Conversions = 0;
};

// DS2405 addressable switch (family 0x05).
class TSimSwitch : public TSimChip {
public:
    explicit TSimSwitch(const TRomCode& Rom) : TSimChip(Rom) {}
    // Output transistor on (pulling the PIO line low).
    bool Output = false;
    // Level of the PIO line when the output is off (what the outside world holds it at).
    bool ExternalLevel = true;
    // A failed output stage: a match ROM no longer toggles the output.
    bool Stuck = false;
    bool Level() const { return !Output && ExternalLevel; }
    bool InAlarm(uint32_t) override { return Output; }

protected:
    bool SupportsSkip() const override { return false; }
    void OnSelected(TSelection How, uint32_t Now) override;
    void OnFunctionByte(uint8_t, uint32_t) override {}
    bool IdleBit(uint32_t) override { return Level(); }
};

class TSimulatedNetwork {
public:
    explicit TSimulatedNetwork(TTickClock Clock);

    // Bus faults.
    bool Shorted = false;
    bool Present = true;
    // Real time each reset and bit slot takes (0: none), to stand in for a slow adapter.
    uint32_t SlotMicroseconds = 0;

    TSimThermometer& AddThermometer(const TRomCode& Rom);
    TSimSwitch& AddSwitch(const TRomCode& Rom);
    const std::vector<std::unique_ptr<TSimChip>>& Chips() const { return Devices; }
    TSimChip* Find(const TRomCode& Rom) const;
    const TTickClock& Clock() const { return Now; }

    // Bus operations.
    TResetResult Reset();
    bool TouchBit(bool Bit);

    // Traffic counters, for benchmarks and tests.
    uint64_t Resets = 0;
    uint64_t Slots = 0;

private:
    TTickClock Now;
    std::vector<std::unique_ptr<TSimChip>> Devices;
};

// The driver that puts a simulated network behind the adapter interface.
class TSimulatedAdapter : public TOneWireAdapter {
public:
    TSimulatedAdapter(std::shared_ptr<TSimulatedNetwork> Network, std::string Source);
    int Setup() override;
    TResetResult Reset() override { return Net->Reset(); }
    bool TouchBit(bool Bit) override { return Net->TouchBit(Bit); }
    std::string Description() const override;
    TSimulatedNetwork& Network() { return *Net; }

private:
    std::shared_ptr<TSimulatedNetwork> Net;
    std::string Source;
};

// Makes a valid ROM code (CRC included) from a family and a 48-bit serial number.
TRomCode MakeRom(uint8_t Family, uint64_t Serial);

} // namespace vantrel::onewire
