#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace vantrel::platform {

namespace {
// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t Era = (y >= 0 ? y : y - 399) / 400;
    const auto Yoe = static_cast<unsigned>(y - Era * 400);
    const unsigned Doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

void CivilFromDays(int64_t z, int& Year, int& Month, int& Day) {
    z += 719468;
    const int64_t Era = (z >= 0 ? z : z - 146096) / 146097;
    const auto Doe = static_cast<unsigned>(z - Era * 146097);
    const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(Yoe) + Era * 400;
    const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const unsigned Mp = (5 * Doy + 2) / 153;
    Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    Year = static_cast<int>(y + (Month <= 2));
}

constexpr int64_t UnixEpochDays = 25569; // 1970-01-01 as a TDateTime
} // namespace

int64_t DaysFromDate(int Year, int Month, int Day) {
    return DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
           UnixEpochDays;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    return static_cast<double>(DaysFromDate(Year, Month, Day));
}

TDateTime EncodeTime(int Hour, int Minute, int Second, int Millisecond) {
    return (((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + Millisecond) / MsPerDay;
}

TDateTime EncodeDateTime(const TDateParts& P) {
    const double Date = EncodeDate(P.Year, P.Month, P.Day);
    const double Time = EncodeTime(P.Hour, P.Minute, P.Second, P.Millisecond);
    return Date >= 0 ? Date + Time : Date - Time;
}

TDateTime ClampDateTime(TDateTime Value) {
    return std::isnan(Value) ? 0 : std::clamp(Value, MinDateTime, MaxDateTime);
}

TDateParts DecodeDateTime(TDateTime Value) {
    Value = ClampDateTime(Value);
    TDateParts P;
    auto Days = static_cast<int64_t>(std::trunc(Value));
    auto Ms = static_cast<int64_t>(std::llround(std::fabs(Value - std::trunc(Value)) * MsPerDay));
    if (Ms >= 86400000) { // rounding reached midnight
        Ms -= 86400000;
        Days += Value >= 0 ? 1 : -1;
    }
    CivilFromDays(Days - UnixEpochDays, P.Year, P.Month, P.Day);
    P.Millisecond = static_cast<int>(Ms % 1000);
    P.Second = static_cast<int>(Ms / 1000 % 60);
    P.Minute = static_cast<int>(Ms / 60000 % 60);
    P.Hour = static_cast<int>(Ms / 3600000);
    return P;
}

int IsoDayOfWeek(TDateTime Value) {
    // 1899-12-30 was a Saturday (6).
    const auto Days = static_cast<int64_t>(std::floor(ClampDateTime(Value)));
    return static_cast<int>(((Days + 5) % 7 + 7) % 7) + 1;
}

TDateTime DateTimeFromSystem(std::chrono::system_clock::time_point Point) {
    const auto Ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Point.time_since_epoch()).count();
    std::time_t Seconds = static_cast<std::time_t>(Ms / 1000 - (Ms % 1000 < 0 ? 1 : 0));
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    TDateParts P;
    P.Year = Local.tm_year + 1900;
    P.Month = Local.tm_mon + 1;
    P.Day = Local.tm_mday;
    P.Hour = Local.tm_hour;
    P.Minute = Local.tm_min;
    P.Second = Local.tm_sec;
    P.Millisecond = static_cast<int>(((Ms % 1000) + 1000) % 1000);
    return EncodeDateTime(P);
}

std::chrono::system_clock::time_point SystemFromDateTime(TDateTime Value) {
    const TDateParts P = DecodeDateTime(Value);
    std::tm Local{};
    Local.tm_year = P.Year - 1900;
    Local.tm_mon = P.Month - 1;
    Local.tm_mday = P.Day;
    Local.tm_hour = P.Hour;
    Local.tm_min = P.Minute;
    Local.tm_sec = P.Second;
    Local.tm_isdst = -1;
    const std::time_t Seconds = mktime(&Local);
    return std::chrono::system_clock::from_time_t(Seconds) +
           std::chrono::milliseconds(P.Millisecond);
}

} // namespace vantrel::platform
