#include "devices/Family.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantrel::devices {

namespace {

int Byte(std::span<const int16_t> Values, size_t Index) {
    return Index < Values.size() ? Values[Index] & 0xFF : 0;
}

double CelsiusDS18S20(std::span<const int16_t> Values) {
    return TempDS1820(Values, tfCelsius);
}

double CelsiusDS18B20(std::span<const int16_t> Values) {
    return TempDS18B20(Values, tfCelsius);
}

// The MAX31850's thermocouple temperature: 14 bits in quarter degrees above the fault bit.
double CelsiusMAX31850(std::span<const int16_t> Values) {
    const auto Raw = static_cast<int16_t>((Byte(Values, 1) << 8) | Byte(Values, 0));
    return (Raw >> 2) / 4.0;
}

// The fault bit of byte 0, with the kind of fault in the low bits of byte 2 (open circuit,
// short to GND, short to VDD).
int FaultMAX31850(std::span<const int16_t> Values) {
    if (!(Byte(Values, 0) & 1))
        return 0;
    const int Kind = Byte(Values, 2);
    if (Kind & 1)
        return errThermocoupleOpen;
    if (Kind & 2)
        return errThermocoupleShortGnd;
    if (Kind & 4)
        return errThermocoupleShortVdd;
    return errSensorRead;
}

constexpr TDeviceKind Thermometer = TDeviceKind::Thermometer;
constexpr TLimitFormat WholeDegrees = TLimitFormat::WholeDegrees;

// Sorted by code; a code's rows differ in what their configuration register holds (IsModel).
constexpr std::array<TFamily, 7> Table{{
    {famDS2405, "DS2405", "addressable switch", TDeviceKind::Switch, 0, 0, 0, -1, -1, -1,
     TLimitFormat::None, false, nullptr, nullptr, nullptr},
    {famDS1820, "DS18S20",
     "1-Wire digital thermometer, 9-bit with count registers (DS1820/DS18S20)", Thermometer, 9, 9,
     750, 0xAA, 0x00, 0x0C, WholeDegrees, false, CelsiusDS18S20, AlarmDS1820, nullptr},
    {famDS1822, "DS1822", "1-Wire econo digital thermometer, programmable 9 to 12 bits",
     Thermometer, 9, 12, 750, 0x50, 0x05, -1, WholeDegrees, true, CelsiusDS18B20, AlarmDS18B20,
     nullptr},
    {famDS18B20, "DS18B20", "1-Wire digital thermometer, programmable 9 to 12 bits", Thermometer, 9,
     12, 750, 0x50, 0x05, -1, WholeDegrees, true, CelsiusDS18B20, AlarmDS18B20, nullptr},
    {famDS1825, "DS1825", "1-Wire digital thermometer with address pins, programmable 9 to 12 bits",
     Thermometer, 9, 12, 750, 0x50, 0x05, -1, WholeDegrees, true, CelsiusDS18B20, AlarmDS18B20,
     nullptr},
    {famDS1825, "MAX31850", "1-Wire thermocouple interface, 14 bits (0.25 degrees)", Thermometer,
     14, 14, 100, -1, -1, -1, TLimitFormat::None, false, CelsiusMAX31850, nullptr, FaultMAX31850},
    {famDS28EA00, "DS28EA00",
     "1-Wire digital thermometer with sequence detect and PIO, "
     "programmable 9 to 12 bits",
     Thermometer, 9, 12, 750, 0x50, 0x05, -1, WholeDegrees, true, CelsiusDS18B20, AlarmDS18B20,
     nullptr},
}};

// The MAX31850's configuration register reads 1 in its top bit, where a DS1825's reads 0.
bool IsMAX31850(std::span<const int16_t> Values) {
    return Values.size() > 4 && (Values[4] & 0x80) != 0;
}

} // namespace

std::span<const TFamily> Families() {
    return Table;
}

const TFamily* FindFamily(int Code, std::span<const int16_t> Values) {
    Code &= 0xFF;
    for (const TFamily& F : Table) {
        if (F.Code != Code)
            continue;
        if (Code == famDS1825 && (F.Name == "MAX31850") != IsMAX31850(Values))
            continue;
        return &F;
    }
    return nullptr;
}

bool IsThermometerFamily(int Code) {
    const TFamily* F = FindFamily(Code);
    return F && F->Kind == TDeviceKind::Thermometer;
}

std::string FamilyName(int Code, std::span<const int16_t> Values) {
    if (const TFamily* F = FindFamily(Code, Values))
        return std::string(F->Name);
    char Text[16];
    std::snprintf(Text, sizeof Text, "Family %02X", Code & 0xFF);
    return Text;
}

std::vector<int> ThermometerFamilies() {
    std::vector<int> Codes;
    for (const TFamily& F : Table)
        if (F.Kind == TDeviceKind::Thermometer &&
            std::find(Codes.begin(), Codes.end(), F.Code) == Codes.end())
            Codes.push_back(F.Code);
    return Codes;
}

double FamilyTemperature(int Code, std::span<const int16_t> Values, TTempFormat Format) {
    const int Status = Values.size() > tvStatus ? Values[tvStatus] : 0;
    if (Status < 0)
        return Status - 1000.0;
    const TFamily* F = FindFamily(Code, Values);
    if (!F || !F->Celsius)
        return errNotSupported - 1000.0;
    if (const int Fault = F->Fault ? F->Fault(Values) : 0; Fault < 0)
        return Fault - 1000.0;
    return FromCelsius(Format, F->Celsius(Values));
}

int FamilyAlarm(int Code, std::span<const int16_t> Values) {
    const TFamily* F = FindFamily(Code, Values);
    return F && F->Alarm ? F->Alarm(Values) : 0;
}

bool IsPowerOnValue(int Code, std::span<const int16_t> Values) {
    const TFamily* F = FindFamily(Code, Values);
    return F && F->PowerOnLsb >= 0 && Byte(Values, 0) == F->PowerOnLsb &&
           Byte(Values, 1) == F->PowerOnMsb &&
           (F->PowerOnCountRemain < 0 || Byte(Values, 6) == F->PowerOnCountRemain);
}

} // namespace vantrel::devices
