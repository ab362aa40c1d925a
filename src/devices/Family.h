#pragma once
// The 1-Wire device families the program knows, one row each: the chip's name and what it is,
// and for a thermometer how its scratchpad reads (temperature and the faults it reports), the
// resolutions it offers, its longest conversion, the value it holds from power-on until its
// first conversion, and how it keeps alarm limits. Every part of the program that treats
// families differently asks this table; a new family is a new row.

#include "devices/DeviceRecord.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::devices {

inline constexpr int famDS1822 = 0x22;
// The DS1825 and the MAX31850 thermocouple interface share this code; the configuration
// register tells them apart.
inline constexpr int famDS1825 = 0x3B;
inline constexpr int famDS28EA00 = 0x42;

enum class TDeviceKind { Thermometer, Switch };

enum class TLimitFormat {
    None,         // no alarm limits
    WholeDegrees, // TH and TL: signed whole degrees in scratchpad bytes 2 and 3, kept in EEPROM
};

struct TFamily {
    int Code;
    std::string_view Name;        // the chip, as users know it: "DS18B20"
    std::string_view Description; // one line: what the device is
    TDeviceKind Kind;
    // Resolution in bits: the fixed one (Min == Max), or the range the configuration selects.
    int MinBits, MaxBits;
    // The longest conversion, at the highest resolution.
    int ConversionMs;
    // Scratchpad bytes 0 and 1 (low, high) from power-on until the first conversion (-1: the
    // chip has none), and COUNT_REMAIN with them (-1: not part of it).
    int PowerOnLsb, PowerOnMsb, PowerOnCountRemain;
    TLimitFormat Limits;
    // Write Scratchpad takes a configuration byte after TH and TL.
    bool ConfigByte;
    // Celsius of a scratchpad held in Values (words 0..7 = bytes 0..7).
    double (*Celsius)(std::span<const int16_t> Values);
    // The chip's own alarm comparison of its reading with TH and TL (1 high, -1 low, 0
    // between); null without limits.
    int (*Alarm)(std::span<const int16_t> Values);
    // A fault the chip reports in its scratchpad (a thermocouple open or shorted) as a result
    // code, or 0; null for chips that report none.
    int (*Fault)(std::span<const int16_t> Values);
};

// Every family of the table, in the order of their codes (the order of a search).
std::span<const TFamily> Families();
// The row of a family code (the low byte of ROM word 0); Values, when given, is a scratchpad
// read from the device, which tells a DS1825 from a MAX31850. Null for an unknown family.
const TFamily* FindFamily(int Code, std::span<const int16_t> Values = {});
bool IsThermometerFamily(int Code);
// The chip's name, or "Family XX" for an unknown code.
std::string FamilyName(int Code, std::span<const int16_t> Values = {});
// The codes of the thermometer families, in search order.
std::vector<int> ThermometerFamilies();

// Temperature of a reading in Values (its status word included) in Format: a failed reading
// gives its status - 1000, a fault the chip reports its code - 1000.
double FamilyTemperature(int Code, std::span<const int16_t> Values, TTempFormat Format);
// 1 at or above TH, -1 at or below TL, 0 between or without limits.
int FamilyAlarm(int Code, std::span<const int16_t> Values);
// The power-on value after a conversion, in a scratchpad held in Values.
bool IsPowerOnValue(int Code, std::span<const int16_t> Values);

} // namespace vantrel::devices
