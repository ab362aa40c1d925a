// The family table: which chip a family code and its scratchpad name, how each reads.

#include "devices/Family.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantrel::devices;

namespace {

std::vector<int16_t> Reading(std::vector<int16_t> Scratchpad) {
    Scratchpad.resize(SensorValueCount, 0);
    Scratchpad[tvStatus] = 1;
    return Scratchpad;
}

TEST(Family, ScratchpadsReadByFamily) {
    struct TCase {
        int Code;
        std::vector<int16_t> Pad;
        const char* Name;
        double Expected; // Celsius, or a failed reading (code - 1000)
    };
    const TCase Cases[] = {
        {famDS1820, {0x32, 0x00, 75, 70, 0xFF, 0xFF, 0x0C, 0x10}, "DS18S20", 25.0},
        {famDS18B20, {0x91, 0x01, 75, 70, 0x7F, 0xFF, 0x0C, 0x10}, "DS18B20", 25.0625},
        {famDS1822, {0x5E, 0xFF, 75, 70, 0x7F, 0xFF, 0x0C, 0x10}, "DS1822", -10.125},
        {famDS28EA00, {0x91, 0x01, 75, 70, 0x7F, 0xFF, 0x0C, 0x10}, "DS28EA00", 25.0625},
        // DS1825: 0 R1 R0 1 and the address pins in the configuration register.
        {famDS1825, {0x91, 0x01, 75, 70, 0x73, 0xFF, 0x0C, 0x10}, "DS1825", 25.0625},
        // MAX31850: 1111 and the address pins; quarter degrees above the fault bit.
        {famDS1825, {0x94, 0x01, 0x00, 0x19, 0xF3, 0xFF, 0xFF, 0xFF}, "MAX31850", 25.25},
        {famDS1825, {0x30, 0xF8, 0x00, 0x19, 0xF0, 0xFF, 0xFF, 0xFF}, "MAX31850", -125.0},
        {famDS1825,
         {0x01, 0x00, 0x01, 0x19, 0xF0, 0xFF, 0xFF, 0xFF},
         "MAX31850",
         errThermocoupleOpen - 1000.0},
        {famDS1825,
         {0x01, 0x00, 0x02, 0x19, 0xF0, 0xFF, 0xFF, 0xFF},
         "MAX31850",
         errThermocoupleShortGnd - 1000.0},
        {famDS1825,
         {0x01, 0x00, 0x04, 0x19, 0xF0, 0xFF, 0xFF, 0xFF},
         "MAX31850",
         errThermocoupleShortVdd - 1000.0},
    };
    for (const TCase& C : Cases) {
        const auto Values = Reading(C.Pad);
        EXPECT_EQ(FamilyName(C.Code, Values), C.Name);
        EXPECT_DOUBLE_EQ(FamilyTemperature(C.Code, Values, tfCelsius), C.Expected) << C.Name;
    }
    EXPECT_EQ(FamilyName(0x3A), "Family 3A");
    EXPECT_FALSE(IsThermometerFamily(famDS2405));
    EXPECT_EQ(ThermometerFamilies(),
              (std::vector<int>{famDS1820, famDS1822, famDS18B20, famDS1825, famDS28EA00}));
}

TEST(Family, PowerOnValueAndLimitsFollowTheChip) {
    const auto PowerOnB20 = Reading({0x50, 0x05, 75, 70, 0x7F, 0xFF, 0x0C, 0x10});
    for (int Code : {famDS18B20, famDS1822, famDS28EA00, famDS1825})
        EXPECT_TRUE(IsPowerOnValue(Code, PowerOnB20)) << Code;
    EXPECT_FALSE(IsPowerOnValue(famDS1820, PowerOnB20));
    EXPECT_TRUE(IsPowerOnValue(famDS1820, Reading({0xAA, 0x00, 75, 70, 0xFF, 0xFF, 0x0C, 0x10})));
    EXPECT_FALSE(IsPowerOnValue(famDS1820, Reading({0xAA, 0x00, 75, 70, 0xFF, 0xFF, 0x0B, 0x10})))
        << "AA 00 with another COUNT_REMAIN is a reading";
    // 80.25 degrees on a MAX31850 reads 04 05: no power-on value.
    const auto Hot = Reading({0x04, 0x05, 0x00, 0x19, 0xF0, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(IsPowerOnValue(famDS1825, Hot));

    // Limits: TH 30, TL -10 against 25 degrees; a MAX31850 keeps none.
    EXPECT_EQ(FamilyAlarm(famDS1822, Reading({0x91, 0x01, 30, 0xF6, 0x7F})), 0);
    EXPECT_EQ(FamilyAlarm(famDS1822, Reading({0x91, 0x01, 25, 0xF6, 0x7F})), 1);
    EXPECT_EQ(FindFamily(famDS1825, Hot)->Limits, TLimitFormat::None);
    EXPECT_EQ(FamilyAlarm(famDS1825, Hot), 0);
}

} // namespace
