/*
 * Turns raw 1-Wire data into what people read and compare: serial text, default names, error
 * texts, temperatures, alarm states and date differences. The scratchpad functions take the bytes
 * as 16-bit words, decode them to Celsius by chip family and convert units last; alarm limits are
 * compared in whole degrees Celsius. A negative status word replaces the temperature with a
 * failure value, which FormatTemp can print as an error text.
 */
#include "devices/DeviceRecord.h"

#include "devices/Family.h"
#include "platform/Locale.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vantrel::devices {

// SerialID is derived once here, so whoever changes ROM later must set it again.
TSensorInfo::TSensorInfo(const TRom& Rom) : ROM(Rom), SerialID(SerialIdOf(Rom)) {}

void TSensorInfo::CopyRom(int16_t* Buffer, int N) const {
    // N is the last index to copy, not a count: 3 copies four bytes, 7 or more copies all eight, a
    // negative N none.
    const int Last = std::min(N, 7);
    for (int i = 0; i <= Last; ++i)
        Buffer[i] = ROM[static_cast<size_t>(i)];
}

std::string TSensorInfo::Description() const {
    const auto& D = FamilySpec.Description;
    return std::string(D.data(), std::find(D.begin(), D.end(), '\0'));
}

const char* AlarmName(TAlarmType Alarm) {
    switch (Alarm) {
    case atNormal:
        return "normal";
    case atHigh:
        return "high";
    case atLow:
        return "low";
    case atOff:
        return "off";
    case atError:
        break;
    }
    return "error";
}

std::string SerialIdOf(const TRom& Rom) {
    std::string Text;
    // Goes from the last byte to the first, which puts the family code at the end: bytes 28 01 00
    // 00 00 00 00 5A become 5A00000000000128.
    for (int i = 7; i >= 0; --i) {
        char Pair[3];
        std::snprintf(Pair, sizeof Pair, "%2.2X", Rom[static_cast<size_t>(i)] & 0xFF);
        Text += Pair;
    }
    return Text;
}

std::string DefaultNameFormat(int Family) {
    switch (Family) {
    case famDS1820:
        return "DS1820_%d";
    case famDS2405:
        return "Switch_%d";
    default:
        // Every other thermometer is named after its chip.
        if (IsThermometerFamily(Family))
            return FamilyName(Family) + "_%d";
        return "";
    }
}

std::string ErrorText(double Code) {
    // Takes a bare code or one shifted down by 1000: if IsTemperature rejects -1005, it is looked
    // up as -5.
    double Whole = std::trunc(Code);
    if (!IsTemperature(Whole))
        Whole += 1000;
    switch (platform::TruncatedInteger(Whole)) {
    case errThermocoupleOpen:
        return "Thermocouple open";
    case errThermocoupleShortGnd:
        return "Thermocouple shorted to GND";
    case errThermocoupleShortVdd:
        return "Thermocouple shorted to VDD";
    case errSensorOn:
        return "Sensor on";
    case errSensorOff:
        return "Sensor off";
    case errShorted:
        return "1-Wire network shorted";
    case errNotPresent:
        return "1-Wire network not present";
    case errSensorBusy:
        return "Sensor is busy";
    case errSensorWrite:
        return "Sensor write error";
    case errSensorRead:
        return "Sensor read error";
    case errPortNotAvailable:
        return "Port not available";
    case errNoDriver:
        return "Hardware specific driver not found";
    case errSessionNotValid:
        return "Session not valid";
    case errSensorNotFound:
        return "Sensor not found";
    case errNotSupported:
        return "Function not supported";
    case errPortNotInitialized:
        return "Port not initialized";
    default:
        return "General error";
    }
}

std::string GetDescription(const TSensorInfo& Item) {
    const auto& D = Item.FamilySpec.Description;
    // Inner NULs become blanks here, so text after the first one is kept, unlike in Description().
    std::string Text(D.begin(), D.begin() + 254);
    std::replace(Text.begin(), Text.end(), '\0', ' ');
    Text = platform::Trim(Text);
    if (Item.Family() == famPort)
        return Item.Number <= 2 ? "Parallel Port" : "User I/O Port";
    return Text.empty() ? "Description unavailable" : Text;
}

namespace {
// Words beyond a short span read as 0 rather than out of bounds.
int Word(std::span<const int16_t> Values, size_t Index) {
    return Index < Values.size() ? Values[Index] : 0;
}

int SignedByte(int Word) {
    const int Byte = Word & 0xFF;
    return Byte >= 128 ? Byte - 256 : Byte;
}

// Celsius of a DS18S20 scratchpad, with the count correction when COUNT_PER_C is set.
double CelsiusDS1820(std::span<const int16_t> Values) {
    int Raw = Word(Values, 0) & 0xFF;
    // Bit 0 of the second word carries the sign: low byte 255 with it set is -1, which is -0.5
    // degrees.
    if (Word(Values, 1) & 1)
        Raw -= 256;
    const int PerC = Word(Values, tvCountPerC);
    if (PerC == 0)
        return Raw / 2.0;
    // Drops the half-degree bit, then refines with the counts: Raw 50, PerC 16 and a remainder of
    // 4 give 25 - 0.25 + 12/16 = 25.5.
    const double Whole = (Raw & ~1) / 2.0;
    return Whole - 0.25 + static_cast<double>(PerC - Word(Values, tvCountRemain)) / PerC;
}

double CelsiusDS18B20(std::span<const int16_t> Values) {
    // The 16-bit cast supplies the sign: 0xFF5E is -162, or -10.125 degrees.
    const auto Raw =
        static_cast<int16_t>(((Word(Values, 1) & 0xFF) << 8) | (Word(Values, 0) & 0xFF));
    return Raw / 16.0;
}

int Compare(double Value, std::span<const int16_t> Values) {
    // Reaching a limit counts as an alarm, and the high limit wins when both match.
    if (Value >= SignedByte(Word(Values, 2)))
        return 1;
    if (Value <= SignedByte(Word(Values, 3)))
        return -1;
    return 0;
}

double Finish(std::span<const int16_t> Values, double Celsius, TTempFormat Format) {
    const int Status = Word(Values, tvStatus);
    if (Status < 0)
        return FailedTemperature(Status);
    return FromCelsius(Format, Celsius);
}
} // namespace

double TempDS1820(std::span<const int16_t> Values, TTempFormat Format) {
    return Finish(Values, CelsiusDS1820(Values), Format);
}

double TempDS18B20(std::span<const int16_t> Values, TTempFormat Format) {
    return Finish(Values, CelsiusDS18B20(Values), Format);
}

// The status word is not looked at, so a failed reading has to be sorted out by the caller.
int AlarmDS1820(std::span<const int16_t> Values) {
    return Compare(CelsiusDS1820(Values), Values);
}

int AlarmDS18B20(std::span<const int16_t> Values) {
    const int W1 = Word(Values, 1) & 0xFF;
    // Fractions are cut towards the lower degree: 0x0191 gives 16 + 9 = 25, and 0xFF5E gives 4085
    // - 4096 = -11, so a low limit of -11 already fires at -10.125.
    int Whole = W1 * 16 + (Word(Values, 0) & 0xFF) / 16;
    if (W1 >= 128)
        Whole -= 4096;
    return Compare(Whole, Values);
}

std::pair<double, double> LimitsOf(std::span<const int16_t> Values, TTempFormat Format) {
    return {FromCelsius(Format, SignedByte(Word(Values, 2))),
            FromCelsius(Format, SignedByte(Word(Values, 3)))};
}

std::string FormatTemp(TTempFormat Format, int Digits, double Value) {
    if (!IsTemperature(Value))
        return ErrorText(Value);
    char Buffer[64];
    // to_chars writes a dot whatever the locale, so the separator is put in afterwards.
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value,
                                      std::chars_format::fixed, std::max(Digits, 0));
    std::string Text(Buffer, Result.ptr);
    if (const size_t Dot = Text.find('.'); Dot != std::string::npos)
        Text.replace(Dot, 1, platform::DecimalSeparator());
    return Text.append(TempUnit(Format));
}

std::string_view TempUnit(TTempFormat Format) {
    // The literals are split because a hex escape would otherwise swallow the C or F as another
    // digit.
    static constexpr std::string_view Units[] = {"\xC2\xB0"
                                                 "C",
                                                 "\xC2\xB0"
                                                 "F",
                                                 "\xC2\xB0"
                                                 "K"};
    // The format indexes the table, whose order must follow the enumeration; an unknown format
    // shows Celsius.
    return Units[Format >= tfCelsius && Format <= tfKelvin ? Format : tfCelsius];
}

double ToCelsius(TTempFormat Format, double Value) {
    switch (Format) {
    case tfFarenheit:
        return (Value - 32) * 5 / 9;
    case tfKelvin:
        return Value - 273.15;
    default:
        return Value;
    }
}

double FromCelsius(TTempFormat Format, double Celsius) {
    switch (Format) {
    case tfFarenheit:
        return Celsius * 9 / 5 + 32;
    case tfKelvin:
        return Celsius + 273.15;
    default:
        return Celsius;
    }
}

double ConvertTemp(TTempFormat FromFormat, TTempFormat ToFormat, double Value) {
    return FromCelsius(ToFormat, ToCelsius(FromFormat, Value));
}

long long RoundHalfEven(double Value) {
    // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return platform::TruncatedInteger(std::nearbyint(Value));
}

namespace {
constexpr double OneMs = 1.0 / platform::MsPerDay;
double Frac(TDateTime X) {
    return X - std::trunc(X);
}
} // namespace

int CompareDateTime(TDateTime A, TDateTime B) {
    if (std::fabs(A - B) < OneMs)
        return 0;
    return A > B ? 1 : -1;
}

int CompareDatePart(TDateTime A, TDateTime B) {
    if (std::trunc(A) == std::trunc(B))
        return 0;
    return A > B ? 1 : -1;
}

int CompareTimePart(TDateTime A, TDateTime B) {
    if (std::fabs(Frac(A) - Frac(B)) < OneMs)
        return 0;
    return Frac(A) > Frac(B) ? 1 : -1;
}

int64_t DayDiff(TDateTime A, TDateTime B) {
    // Counts midnights between the two, in either order: 10.9 to 11.1 is 1 day.
    return platform::TruncatedInteger<int64_t>(std::fabs(std::trunc(B) - std::trunc(A)));
}

int64_t WeekDiff(TDateTime A, TDateTime B) {
    return DayDiff(A, B) / 7;
}

int32_t MonthDiff(TDateTime A, TDateTime B) {
    const auto PA = platform::DecodeDateTime(A), PB = platform::DecodeDateTime(B);
    int32_t Result = (PB.Year - PA.Year) * 12 + (PB.Month - PA.Month);
    const double DayA = PA.Day + Frac(A), DayB = PB.Day + Frac(B);
    // A month counts once its day and time are reached: 31 January to 1 March is 2 - 1 = 1. The
    // second branch does the same for B before A, moving the negative count towards zero.
    if (B > A && DayB < DayA)
        --Result;
    else if (B < A && DayB > DayA)
        ++Result;
    return Result;
}

int32_t YearDiff(TDateTime A, TDateTime B) {
    const auto PA = platform::DecodeDateTime(A), PB = platform::DecodeDateTime(B);
    int32_t Result = PB.Year - PA.Year;
    // 31 per month is no day count but keeps dates in order, as no month is longer: 31 January
    // before midnight stays below 63, where 1 February begins.
    const double PosA = 31.0 * PA.Month + PA.Day + Frac(A);
    const double PosB = 31.0 * PB.Month + PB.Day + Frac(B);
    if (B > A && PosB < PosA)
        --Result;
    else if (B < A && PosB > PosA)
        ++Result;
    return Result;
}

} // namespace vantrel::devices
