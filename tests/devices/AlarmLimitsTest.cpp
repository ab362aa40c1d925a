/*
 * Checks the rules for alarm limits typed by a user and for comparing them with what a chip
 * stores. CheckLimits names the first rule a pair breaks, in the order whole number, range, then
 * high against low. HoldsLimits compares after conversion to whole degrees Celsius, and
 * LimitsRounded tells whether that conversion changed what the user asked for.
 */
#include "devices/AlarmLimits.h"

#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

TEST(AlarmLimits, TheFirstRuleBrokenIsNamed) {
    struct TCase {
        TTempFormat Scale;
        double Th, Tl;
        TLimitProblem Want;
    };
    // The range is fixed in Celsius and converted per scale: 258 °F is about 125.6 °C and too
    // high, while 300 K and 250 K are about 27 and -23 °C. Equal limits are allowed.
    const TCase Cases[] = {
        {tfCelsius, 30, 10, TLimitProblem::None},
        {tfCelsius, 125, -55, TLimitProblem::None},
        {tfCelsius, 20, 20, TLimitProblem::None},
        {tfCelsius, 30.5, 10, TLimitProblem::NotWhole},
        {tfCelsius, 126, 10, TLimitProblem::OutOfRange},
        {tfCelsius, 30, -56, TLimitProblem::OutOfRange},
        {tfFarenheit, 257, -67, TLimitProblem::None}, // 125 and -55 °C
        {tfFarenheit, 258, 0, TLimitProblem::OutOfRange},
        {tfKelvin, 300, 250, TLimitProblem::None},
        {tfCelsius, 126.5, 10, TLimitProblem::NotWhole}, // whole first, then the range
        {tfCelsius, 10, 30, TLimitProblem::HighBelowLow},
        {tfCelsius, 200, 300, TLimitProblem::OutOfRange}, // the range before the order
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(CheckLimits(C.Scale, {C.Th, C.Tl}), C.Want) << C.Th << " " << C.Tl;
    EXPECT_EQ(LimitRangeText(tfCelsius), "limits must lie between -55°C and 125°C");
}

TEST(AlarmLimits, TheChipHoldsTheLimitsRoundedToWholeCelsius) {
    std::vector<int16_t> Values(9, 0);
    Values[2] = 31; // TH
    Values[3] = 10; // TL
    EXPECT_TRUE(HoldsLimits(Values, tfCelsius, {31, 10}));
    EXPECT_FALSE(HoldsLimits(Values, tfCelsius, {30, 10}));
    // 88 °F is 31.1 °C, 50 °F is 10 °C: held, shown back as 87.8 °F.
    EXPECT_TRUE(HoldsLimits(Values, tfFarenheit, {88, 50}));
    // The stored 31 °C is 31 * 1.8 + 32 = 87.8 °F, not the 88 asked for, so the user should be
    // told. An identical pair needs no notice.
    EXPECT_TRUE(LimitsRounded({87.8, 50}, {88, 50}));
    EXPECT_FALSE(LimitsRounded({31, 10}, {31, 10}));
}

} // namespace
} // namespace vantrel::devices
