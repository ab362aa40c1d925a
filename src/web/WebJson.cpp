#include "web/WebJson.h"

#include "log/DateFormat.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vantrel::web {

std::string Rfc3339(platform::TDateTime Value) {
    const platform::DateParts P = platform::DecodeDateTime(Value);
    // The offset the system gives this local time.
    std::tm Local{};
    Local.tm_year = P.Year - 1900;
    Local.tm_mon = P.Month - 1;
    Local.tm_mday = P.Day;
    Local.tm_hour = P.Hour;
    Local.tm_min = P.Minute;
    Local.tm_sec = P.Second;
    Local.tm_isdst = -1;
    std::mktime(&Local);
    const long Offset = Local.tm_gmtoff / 60;
    char Text[40];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", P.Year, P.Month,
                  P.Day, P.Hour, P.Minute, P.Second, Offset < 0 ? '-' : '+',
                  (Offset < 0 ? -Offset : Offset) / 60, (Offset < 0 ? -Offset : Offset) % 60);
    return Text;
}

std::optional<platform::TDateTime> JournalTime(const std::string& Text) {
    // dd-MONTH-yyyy hh:nn:ss
    const auto Dash1 = Text.find('-');
    const auto Dash2 = Text.find('-', Dash1 == std::string::npos ? 0 : Dash1 + 1);
    if (Dash1 == std::string::npos || Dash2 == std::string::npos)
        return std::nullopt;
    const std::string Month = Text.substr(Dash1 + 1, Dash2 - Dash1 - 1);
    int MonthNumber = 0;
    for (int M = 1; M <= 12 && !MonthNumber; ++M)
        if (Month == log::LongMonthName(M) ||
            Month == log::BuiltinLongMonthNames()[static_cast<std::size_t>(M - 1)])
            MonthNumber = M;
    platform::DateParts P;
    if (!MonthNumber ||
        std::sscanf(Text.c_str(), "%d", &P.Day) != 1 ||
        std::sscanf(Text.c_str() + Dash2 + 1, "%d %d:%d:%d", &P.Year, &P.Hour, &P.Minute,
                    &P.Second) != 4)
        return std::nullopt;
    P.Month = MonthNumber;
    return platform::EncodeDateTime(P);
}

bool ParseCount(const std::string& Text, int Min, int Max, int& Value) {
    if (Text.empty())
        return true;
    int N = 0;
    const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), N);
    if (Ec != std::errc() || End != Text.data() + Text.size() || N < Min || N > Max)
        return false;
    Value = N;
    return true;
}

std::string PageLanguage(const std::string& InterfaceLanguage, const std::string& AcceptLanguage) {
    if (InterfaceLanguage == "English")
        return "en";
    if (InterfaceLanguage == "Русский")
        return "ru";
    // The browser's list is in its order of preference (weights are rarely out of order).
    for (std::size_t Pos = 0; Pos < AcceptLanguage.size();) {
        while (Pos < AcceptLanguage.size() && (AcceptLanguage[Pos] == ' ' || AcceptLanguage[Pos] == ','))
            ++Pos;
        const std::string Tag = AcceptLanguage.substr(Pos, 2);
        if (Tag == "ru" || Tag == "en")
            return Tag;
        Pos = AcceptLanguage.find(',', Pos);
    }
    return "en";
}

} // namespace vantrel::web
