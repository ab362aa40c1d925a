/*
 * Checks the conversions around one device record: ROM bytes to serial texts, scratchpad words to
 * temperatures and alarms, failure codes to texts, and dates to spans. Temperature and alarm
 * readings are built with Pad, which lays the bytes from index 0 and puts the status in its own
 * slot. A negative status comes out of the temperature functions as status - 1000, and the text
 * and raw-reading tests rely on that same encoding. The decimal separator outlives a test, so the
 * tests that format numbers set it first.
 */
#include "devices/DeviceRecord.h"
#include "devices/Bits.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel::devices;
using vantrel::platform::EncodeDate;
using vantrel::platform::EncodeTime;

namespace {
// Starts from a full record of zeros, so a short list leaves the remaining registers at 0. The
// status is stored after the bytes and would replace a listed value at tvStatus. The list must not
// be longer than SensorValueCount.
std::vector<int16_t> Pad(std::initializer_list<int> Bytes, int Status = 1) {
    std::vector<int16_t> V(SensorValueCount, 0);
    size_t i = 0;
    for (int B : Bytes)
        V[i++] = static_cast<int16_t>(B);
    V[tvStatus] = static_cast<int16_t>(Status);
    return V;
}
} // namespace

TEST(SensorInfo, IsMadeFromARom) {
    const TSensorInfo Item({0x28, 0xA2, 0x3B, 0x5D, 0x03, 0x00, 0x00, 0x1E});
    EXPECT_EQ(Item.SerialID, "1E0000035D3BA228");
    EXPECT_TRUE(Item.Enabled);
    EXPECT_EQ(Item.Family(), famDS18B20);
    EXPECT_TRUE(Item.Values.empty());
    int16_t Copy[8] = {};
    // The 2 is the last index to copy, not a count: bytes 0 to 2 arrive and Copy[3] keeps its 0.
    Item.CopyRom(Copy, 2);
    EXPECT_EQ((std::array{Copy[0], Copy[1], Copy[2], Copy[3]}),
              (std::array<int16_t, 4>{0x28, 0xA2, 0x3B, 0}));
}

// With COUNT_PER_C set, the reading is whole degrees - 0.25 + (per C - remain) / per C. For 0x32
// with 0x0C and 0x10 that is 25 - 0.25 + 4/16 = 25.0; with remain 1 it is 25 - 0.25 + 15/16 =
// 25.6875. A COUNT_PER_C of 0 cannot be divided by and leaves plain half degrees: 0x33 is 51 / 2 =
// 25.5.
TEST(Temperature, DS18S20WithAndWithoutCountRegisters) {
    struct TCase {
        std::vector<int16_t> Values;
        double Celsius;
    } Cases[] = {
        {Pad({0x32, 0x00, 0, 0, 0, 0, 0x0C, 0x10}), 25.0},
        {Pad({0x33, 0x00, 0, 0, 0, 0, 0x0C, 0x10}), 25.0}, // half-degree bit dropped first
        {Pad({0x32, 0x00, 0, 0, 0, 0, 0x0C, 0x00}), 25.0},
        {Pad({0x33, 0x00, 0, 0, 0, 0, 0x0C, 0x00}), 25.5},
        {Pad({0xCE, 0xFF}), -25.0},
        {Pad({0xCD, 0xFF, 0, 0, 0, 0, 0x0C, 0x10}), -26.0}, // -25.5 -> -26, then +0.0
        {Pad({0x32, 0x00, 0, 0, 0, 0, 0x01, 0x10}), 25.6875},
    };
    for (const TCase& C : Cases)
        EXPECT_DOUBLE_EQ(TempDS1820(C.Values, tfCelsius), C.Celsius);
}

TEST(Temperature, DS18B20InEveryScale) {
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0xF8, 0xFF}), tfCelsius), -0.5);
    // The two bytes form a signed word of sixteenths, low byte first: 0xFF5E is -162, and -162 /
    // 16 = -10.125.
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x5E, 0xFF}), tfCelsius), -10.125);
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x50, 0x05}), tfCelsius), 85.0);
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x91, 0x01}), tfCelsius), 25.0625);
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x00, 0x00}), tfFarenheit), 32.0);
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x00, 0x00}), tfKelvin), 273.15);
    // A failure code must not be scaled: status -7 gives -1007 even when Kelvin is asked for.
    EXPECT_DOUBLE_EQ(TempDS18B20(Pad({0x50, 0x05}, -7), tfKelvin), -1007);
    EXPECT_DOUBLE_EQ(TempDS1820(Pad({0x32, 0x00}, -300), tfCelsius), -1300);
    EXPECT_DOUBLE_EQ(ConvertTemp(tfFarenheit, tfKelvin, 212), 373.15);
    EXPECT_DOUBLE_EQ(ToCelsius(tfKelvin, 0), -273.15);
}

TEST(Alarm, ComparesWithTheLimitsInTheScratchpad) {
    // DS18B20 compares whole degrees: -0.5 C is -1 at the limit TL = -1.
    EXPECT_EQ(AlarmDS18B20(Pad({0xF8, 0xFF, 30, 0xFF})), -1);
    EXPECT_EQ(AlarmDS18B20(Pad({0xF0, 0x01, 30, 0xF6})), 1); // 31.0
    EXPECT_EQ(AlarmDS18B20(Pad({0xD0, 0x01, 30, 0xF6})), 0); // 29.0
    EXPECT_EQ(AlarmDS18B20(Pad({0xE0, 0x01, 30, 0xF6})), 1); // 30.0 at TH
    EXPECT_EQ(AlarmDS18B20(Pad({0xEF, 0x01, 31, 0xF6})), 0); // 30.9375 counts as 30
    EXPECT_EQ(AlarmDS1820(Pad({0x3C, 0x00, 30, 10})), 1);    // exactly TH
    EXPECT_EQ(AlarmDS1820(Pad({0x14, 0x00, 30, 10})), -1);   // exactly TL
    EXPECT_EQ(AlarmDS1820(Pad({0x14, 0x00, 5, 10})), 1);     // TH <= TL: high is tested first
    // Limit bytes are signed: 200 reads as 200 - 256 = -56, and 0xF6 as -10.
    const auto [TH, TL] = LimitsOf(Pad({0, 0, 200, 0xF6}), tfCelsius);
    EXPECT_EQ(TH, -56);
    EXPECT_EQ(TL, -10);
}

TEST(Text, ErrorAndTemperatureTexts) {
    vantrel::platform::SetDecimalSeparator(",");
    EXPECT_EQ(FormatTemp(tfCelsius, 1, 23.45), "23,4°C"); // 23.45 is stored just below .45
    EXPECT_EQ(FormatTemp(tfKelvin, 0, 300.4), "300°K");
    EXPECT_EQ(FormatTemp(tfFarenheit, 3, -0.5), "-0,500°F");
    EXPECT_EQ(FormatTemp(tfCelsius, 3, -1007), "Sensor not found");
    vantrel::platform::SetDecimalSeparator(".");
    EXPECT_EQ(ErrorText(-7), ErrorText(-1007));
    EXPECT_EQ(ErrorText(-1000), "General error");
    // The fraction is cut, not rounded: -1410.7 is looked up as -1410, where rounding would give
    // -1411.
    EXPECT_EQ(ErrorText(-1410.7), "Sensor off");
    EXPECT_EQ(ErrorText(-201), "Hardware specific driver not found");
    EXPECT_EQ(ErrorText(-4), "General error");
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-9.5), -10);
}

// A raw reading of the lists and logs as a temperature or a status, and back: the raw form
// round-trips unchanged, and anything that is not a temperature has a status and an error text.
TEST(Temperature, RawReadingsAreValuesOrStatuses) {
    struct TCase {
        double Raw;
        bool Known;
        int Status;
        const char* Text;
    };
    const TCase Cases[] = {
        {21.5, true, 1, "21.500°C"},
        {-999.9, true, 1, "-999.900°C"}, // the coldest value that is still a temperature
        {-1000, false, 0, "General error"},
        {-1007, false, errSensorNotFound, "Sensor not found"},
        {-1410.7, false, errSensorOff, "Sensor off"},
        {-1e300, false, 0, "General error"}, // a damaged log record
    };
    vantrel::platform::SetDecimalSeparator(".");
    for (const TCase& C : Cases) {
        const TTemperature T = TTemperature::FromRaw(C.Raw);
        EXPECT_EQ(T.Known(), C.Known) << C.Raw;
        EXPECT_EQ(T.Status(), C.Status) << C.Raw;
        // The raw value is kept as given, so -1410.7 survives although its status is the whole
        // number -410.
        EXPECT_EQ(T.Raw(), C.Raw) << C.Raw;
        EXPECT_EQ(FormatTemp(tfCelsius, 3, T), C.Text) << C.Raw;
        if (!C.Known) {
            EXPECT_EQ(ErrorText(T.Status()), C.Text) << C.Raw;
        }
    }
    // NaN is no temperature: a failed reading of the general error.
    const TTemperature Nan = TTemperature::FromRaw(std::nan(""));
    // Comparisons with NaN are false, so a test for raw <= -1000 alone would let it pass as a
    // temperature.
    EXPECT_FALSE(Nan.Known());
    EXPECT_EQ(Nan.Status(), 0);
    EXPECT_EQ(TTemperature::Failed(errSensorOff), TTemperature::FromRaw(-1410));
    EXPECT_FALSE(TTemperature().Known());
}

TEST(Description, PortsAndEmptyDescriptions) {
    TSensorInfo Port({0xFF, 0, 0, 0, 0, 0, 0, 0});
    Port.Number = 1;
    EXPECT_EQ(GetDescription(Port), "Parallel Port");
    Port.Number = 3;
    EXPECT_EQ(GetDescription(Port), "User I/O Port");
    TSensorInfo Sensor({0x10, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(GetDescription(Sensor), "Description unavailable");
    const char Text[] = "  DS18B20\0Thermometer  ";
    // The copied text has a zero byte in the middle and one at the end. The inner one comes out as
    // a blank, and the blanks at both ends are trimmed.
    std::copy(std::begin(Text), std::end(Text), Sensor.FamilySpec.Description.begin());
    EXPECT_EQ(GetDescription(Sensor), "DS18B20 Thermometer");
}

TEST(Dates, SpansAcrossMonthAndYearEnds) {
    const auto At = [](int Y, int M, int D, int H, int N) {
        return EncodeDate(Y, M, D) + EncodeTime(H, N, 0);
    };
    // Midnights are counted, not 24-hour spans: two minutes across one make 1, and swapping the
    // arguments does not change the sign.
    EXPECT_EQ(DayDiff(At(2024, 1, 1, 23, 59), At(2024, 1, 2, 0, 1)), 1);
    EXPECT_EQ(DayDiff(At(2024, 1, 2, 0, 1), At(2024, 1, 1, 23, 59)), 1);
    EXPECT_EQ(WeekDiff(At(2024, 1, 1, 0, 0), At(2024, 1, 14, 0, 0)), 1);
    // A month must be complete to count, and the last hour is missing here. Unlike DayDiff,
    // MonthDiff is signed, as the -2 below shows.
    EXPECT_EQ(MonthDiff(At(2024, 1, 31, 10, 0), At(2024, 2, 29, 9, 0)), 0);
    EXPECT_EQ(MonthDiff(At(2024, 1, 31, 10, 0), At(2024, 3, 31, 10, 0)), 2);
    EXPECT_EQ(MonthDiff(At(2024, 3, 31, 10, 0), At(2024, 1, 31, 10, 0)), -2);
    EXPECT_EQ(MonthDiff(At(2023, 12, 31, 0, 0), At(2024, 1, 1, 0, 0)), 0);
    EXPECT_EQ(YearDiff(At(2023, 5, 10, 12, 0), At(2024, 5, 10, 11, 0)), 0);
    EXPECT_EQ(YearDiff(At(2023, 5, 10, 12, 0), At(2024, 5, 10, 12, 0)), 1);
    EXPECT_EQ(YearDiff(At(2024, 5, 10, 12, 0), At(2023, 5, 10, 13, 0)), 0);
    // Dates are doubles counted in days, so this adds half a millisecond, which must still compare
    // as equal.
    EXPECT_EQ(CompareDateTime(At(2024, 1, 1, 0, 0), At(2024, 1, 1, 0, 0) + 0.5 / 86400000), 0);
    EXPECT_EQ(CompareDatePart(At(2024, 1, 1, 23, 0), At(2024, 1, 1, 1, 0)), 0);
    EXPECT_EQ(CompareTimePart(At(2024, 1, 1, 23, 0), At(2020, 1, 1, 1, 0)), 1);
}

TEST(Bits, SetClearAndTest) {
    uint32_t V = 0;
    SetBit(V, 31);
    SetBit(V, 3);
    EXPECT_TRUE(IsBitSet(V, 31));
    ClearBit(V, 31);
    EXPECT_EQ(V, 8u);
    EXPECT_FALSE(IsBitSet(V, 2));
}
