#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel::platform;

TEST(DateTime, EncodesAndDecodesDaysSince1899) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 1, 1), 45292.0);
    const TDateTime T = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999);
    const TDateParts P = DecodeDateTime(T);
    EXPECT_EQ((std::array{P.Year, P.Month, P.Day, P.Hour, P.Minute, P.Second, P.Millisecond}),
              (std::array{2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(IsoDayOfWeek(EncodeDate(2007, 12, 31)), 1); // a Monday
    EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 1, 7)), 7);   // a Sunday
}

TEST(DateTime, SystemClockRoundTripIsLocalTime) {
    // Now, and a moment past January 2038 that a 32-bit time_t cannot hold.
    const std::chrono::system_clock::time_point Late{std::chrono::seconds(2222222222)};
    for (const auto Point : {std::chrono::system_clock::now(), Late}) {
        const TDateTime T = DateTimeFromSystem(Point);
        const auto Back = SystemFromDateTime(T);
        EXPECT_LE(
            std::abs(std::chrono::duration_cast<std::chrono::milliseconds>(Back - Point).count()),
            1);
    }
    EXPECT_EQ(DecodeDateTime(DateTimeFromSystem(Late)).Year, 2040);
}

TEST(DateTime, DamagedValuesDecodeAsTheNearestValidMoment) {
    EXPECT_EQ(DecodeDateTime(1e300).Year, 9999);
    EXPECT_EQ(DecodeDateTime(-1e300).Year, 1);
    EXPECT_EQ(DecodeDateTime(std::nan("")).Year, 1899);
    EXPECT_GE(IsoDayOfWeek(1e300), 1);
    EXPECT_LE(IsoDayOfWeek(-1e300), 7);
}
