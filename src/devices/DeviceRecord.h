#pragma once
// The device record and the vocabulary every part of the program shares: family codes, result
// codes and their texts, temperature scales, the two sensor families' formulas, the alarm
// comparison and the date-span functions.

#include "devices/Temperature.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::devices {

using platform::TDateTime;

// Family codes (low byte of ROM word 0).
inline constexpr int famDS1820 = 0x10;
inline constexpr int famDS18B20 = 0x28;
inline constexpr int famDS2405 = 0x05;
inline constexpr int famPort = 0xFF;

// Result codes.
// A thermocouple interface reports its thermocouple open or shorted.
inline constexpr int errThermocoupleOpen = -440;
inline constexpr int errThermocoupleShortGnd = -441;
inline constexpr int errThermocoupleShortVdd = -442;
inline constexpr int errSensorOn = -420;
inline constexpr int errSensorOff = -410;
inline constexpr int errShorted = -400;
inline constexpr int errNotPresent = -310;
inline constexpr int errSensorBusy = -302;
inline constexpr int errSensorWrite = -301;
inline constexpr int errSensorRead = -300;
inline constexpr int errPortNotAvailable = -250;
inline constexpr int errNoDriver = -201;
inline constexpr int errSessionNotValid = -200;
inline constexpr int errSensorNotFound = -7;
inline constexpr int errLimitsNotWritten = -4;
inline constexpr int errNotSupported = -3;
inline constexpr int errGeneral = -2;
inline constexpr int errPortNotInitialized = -1;

enum TTempFormat { tfCelsius = 0, tfFarenheit = 1, tfKelvin = 2 };
// drvW1: a master of the Linux kernel's 1-Wire subsystem (w1-gpio, DS2482, ...).
enum TDriver { drvDS9097E = 0, drvDS1410E = 1, drvDS9097U = 2, drvDS1490 = 3, drvW1 = 4 };
enum TAlarmType { atNormal = 0, atError = 1, atHigh = 2, atLow = 3, atOff = 4 };
// "normal", "error", "high", "low", "off": the alarm state's word in every output for scripts.
const char* AlarmName(TAlarmType Alarm);

// A ROM code as the 1-Wire interface takes it: one byte per word, word 0 the family code,
// word 7 the CRC byte.
using TRom = std::array<int16_t, 8>;

// Family specification as the 1-Wire interface fills it: 32 feature bytes, then a
// zero-terminated description of up to 255 characters.
struct TFamilySpec {
    std::array<uint8_t, 32> Features{};
    std::array<char, 255> Description{};
};
static_assert(sizeof(TFamilySpec) == 287);

// Indexes into Values of a temperature sensor (13 words).
inline constexpr int tvCountRemain = 6;
inline constexpr int tvCountPerC = 7;
inline constexpr int tvChanged = 9;
inline constexpr int tvAlarm = 10;
inline constexpr int tvStatus = 12;
inline constexpr int SensorValueCount = 13;
// Indexes into Values of a switch (4 words).
inline constexpr int svStatus = 0;
inline constexpr int svState = 1;
inline constexpr int svLevel = 2;
inline constexpr int SwitchValueCount = 4;

// Settings words (their meaning depends on the kind of device).
inline constexpr int swMaxOwner = 0;    // switch
inline constexpr int swAddress = 0;     // port
inline constexpr int swSeriesIndex = 1; // sensor
inline constexpr int swMinOwner = 1;    // switch
inline constexpr int swBitCount = 1;    // port
inline constexpr int swManualState = 2; // switch
inline constexpr int swOptions = 3;     // sensor: bit 0 alarm, bit 1 logging, bit 2 sound
inline constexpr int swSeriesColor = 4; // sensor
inline constexpr int swMaxActuator = 5; // sensor (reference, kept in memory only)
inline constexpr int swMinActuator = 6; // sensor (reference, kept in memory only)
inline constexpr int swDisplay = 7;     // sensor: bit 0 status bar, bit 1 thermometer window
inline constexpr int swMaxAction = 9;   // sensor
inline constexpr int swMinAction = 10;  // sensor
inline constexpr int SettingsCount = 11;

// Bits of a sensor's swOptions word.
inline constexpr int optAlarm = 1; // signal its alarms and drive its actuators
inline constexpr int optLog = 2;   // write its readings to the data log
inline constexpr int optSound = 4; // sound its alarms
inline constexpr int optAll = optAlarm | optLog | optSound;
// A sensor's swSeriesIndex word: a chart series number, or one of these.
inline constexpr int seriesNone = -1;     // on the chart, its series not made yet
inline constexpr int seriesOffChart = -2; // taken off the chart by the user

// A sensor's swMaxAction and swMinAction words: what its alarm drives.
inline constexpr int actNone = 0;
inline constexpr int actSwitch = 1; // the switch that names the sensor as its owner
// Otherwise a port bit: the port's address * 1000 + the bit.
constexpr bool IsPortAction(int Code) {
    return Code >= 1000;
}

// Bits of a sensor's swDisplay word.
inline constexpr int dispStatusBar = 1;
inline constexpr int dispThermometer = 2;

// The readings of a sensor switched off, of one switched on again and not yet read while
// monitoring does not run, and of a scratchpad that could not be read.
inline constexpr TTemperature tempSensorOff = TTemperature::Failed(errSensorOff);
inline constexpr TTemperature tempSensorOn = TTemperature::Failed(errSensorOn);
inline constexpr TTemperature tempReadError = TTemperature::Failed(errSensorRead);

// The record of one device of any kind: temperature sensor, switch or I/O port.
// What the last scratchpad read of a sensor met on the bus, for the health counters.
struct TReadReport {
    int Result = 0;        // the read's result code: 1, or a negative code
    int Retries = 0;       // reads made again within the same cycle
    int CrcFailures = 0;   // reads whose CRC did not match
    int PowerOnValues = 0; // reads that gave the power-on value after a conversion was started
    // The alarm limits the read found in the scratchpad, in whole degrees Celsius.
    std::optional<std::pair<int, int>> Limits = std::nullopt; // (TH, TL)
};
// Nothing answered the sensor's address (not found without a garbled transfer).
inline bool Unanswered(const TReadReport& Read) {
    return Read.Result == errSensorNotFound && Read.CrcFailures == 0;
}

class TSensorInfo {
public:
    explicit TSensorInfo(const TRom& Rom);

    std::string Name;
    int32_t Number = 0;
    TRom ROM{};
    std::string SerialID;
    bool Enabled = true;
    TFamilySpec FamilySpec{};
    std::vector<int16_t> Values;
    std::vector<int16_t> LastValues;
    std::array<int32_t, SettingsCount> Settings{};
    // The switch or port record acting on the high and low alarm; never owned.
    TSensorInfo* MaxActuator = nullptr;
    TSensorInfo* MinActuator = nullptr;
    // A conversion was started for this sensor and it has not been read since.
    bool ConversionStarted = false;
    TReadReport LastRead;
    // Values holds the alarm limits of a scratchpad read since the list was loaded (they stay
    // there when the sensor later fails to answer).
    bool LimitsKnown = false;

    int Family() const { return ROM[0] & 0xFF; }
    // Copies the first N+1 ROM words (at most all eight) into Buffer.
    void CopyRom(int16_t* Buffer, int N) const;
    std::string Description() const;
};

// SerialID text of a ROM: words 7..0 as upper-case hex pairs, CRC byte first.
std::string SerialIdOf(const TRom& Rom);
// Default name format of a family ("DS1820_%d", ...); empty for ports.
std::string DefaultNameFormat(int Family);

// Every callback passes its Sender first. A component is anything that can be a Sender.
class TComponent {
public:
    virtual ~TComponent() = default;
    std::string Name;
};

using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TSensorEvent = std::function<void(TComponent* Sender, TSensorInfo* Item)>;
using TTempEvent = std::function<void(TComponent* Sender, TSensorInfo* Item, double Temperature)>;
using TErrorEvent = std::function<void(TComponent* Sender, TSensorInfo* Item, int32_t Err,
                                       const std::string& ErrStr)>;
using TAlarmEvent = std::function<void(TComponent* Sender, TSensorInfo* Item, TAlarmType Alarm)>;
using TEndSearchEvent = std::function<void(TComponent* Sender, int Total, int Added)>;
using TSearchNextEvent = std::function<void(TComponent* Sender, bool& Cancelled)>;
using TProgressEvent = std::function<void(TComponent* Sender, int Percent)>;
using TStateChange = std::function<void(TComponent* Sender, bool State)>;

// Text of a result code; a value of -1000 or less is read as a failed reading (code - 1000).
std::string ErrorText(double Code);
std::string GetDescription(const TSensorInfo& Item);

double TempDS1820(std::span<const int16_t> Values, TTempFormat Format);
double TempDS18B20(std::span<const int16_t> Values, TTempFormat Format);
// 1 at or above TH, -1 at or below TL, 0 between.
int AlarmDS1820(std::span<const int16_t> Values);
int AlarmDS18B20(std::span<const int16_t> Values);
// (TH, TL) from words 2 and 3, in Format.
std::pair<double, double> LimitsOf(std::span<const int16_t> Values, TTempFormat Format);
// The unit sign of a scale: "°C", "°F" or "°K" (Celsius for anything unknown).
std::string_view TempUnit(TTempFormat Format);
std::string FormatTemp(TTempFormat Format, int Digits, double Value);
inline std::string FormatTemp(TTempFormat Format, int Digits, TTemperature Value) {
    return FormatTemp(Format, Digits, Value.Raw());
}
double ToCelsius(TTempFormat Format, double Value);
double FromCelsius(TTempFormat Format, double Celsius);
double ConvertTemp(TTempFormat FromFormat, TTempFormat ToFormat, double Value);
// Nearest integer, halves to even.
long long RoundHalfEven(double Value);

int CompareDateTime(TDateTime A, TDateTime B);
int CompareDatePart(TDateTime A, TDateTime B);
int CompareTimePart(TDateTime A, TDateTime B);
int64_t DayDiff(TDateTime A, TDateTime B);
int64_t WeekDiff(TDateTime A, TDateTime B);
int32_t MonthDiff(TDateTime A, TDateTime B);
int32_t YearDiff(TDateTime A, TDateTime B);

} // namespace vantrel::devices
