#pragma once
// TDateTime: a double counting days since 1899-12-30; the fraction is the time of day, local time.

#include <chrono>
#include <cstdint>

namespace vantrel::platform {

using TDateTime = double;

inline constexpr double MsPerDay = 86400000.0;

struct TDateParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Whole days since 1899-12-30 of a calendar date (proleptic Gregorian).
int64_t DaysFromDate(int Year, int Month, int Day);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Minute, int Second, int Millisecond = 0);
TDateTime EncodeDateTime(const TDateParts& Parts);
// Splits a value; the time of day is rounded to the millisecond.
// The first and the last moment of the years 1 to 9999. Values outside (a damaged file's time)
// are taken as the nearest of them, not-a-number as 0.
inline constexpr TDateTime MinDateTime = -693593;
inline constexpr TDateTime MaxDateTime = 2958465.99999999;
TDateTime ClampDateTime(TDateTime Value);
TDateParts DecodeDateTime(TDateTime Value);
// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeek(TDateTime Value);

// Local wall-clock conversions.
TDateTime DateTimeFromSystem(std::chrono::system_clock::time_point Point);
std::chrono::system_clock::time_point SystemFromDateTime(TDateTime Value);

} // namespace vantrel::platform
