#include "web/WebJson.h"

#include "log/DateFormat.h"
#include "platform/TimeStamp.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantrel::web {

nlohmann::json BusHealthJson(const devices::TBusHealth& Health,
                             const std::function<std::string(const std::string&)>& NameOf,
                             platform::TDateTime Now) {
    using nlohmann::json;
    json Sensors = json::array();
    for (const auto& [Id, H] : Health.Sensors())
        Sensors.push_back(
            {{"id", Id},
             {"name", NameOf(Id)},
             {"reads", H.Reads},
             {"good_reads", H.GoodReads},
             {"crc_failures", H.CrcFailures},
             {"retries", H.Retries},
             {"absent", H.Absent},
             {"power_on_values", H.PowerOnValues},
             {"last_good", H.LastGood > 0 ? json(platform::Rfc3339Text(H.LastGood)) : json()},
             {"failure_rate_hour", std::round(H.FailureRate(Now) * 1e4) / 1e4},
             {"warning", H.Warned}});
    const devices::TBusCounters& B = Health.Bus();
    return {{"bus",
             {{"cycles", B.Cycles},
              {"shorts", B.Shorts},
              {"presence_failures", B.PresenceFailures},
              {"adapter_errors", B.AdapterErrors},
              {"resyncs", B.Resyncs},
              {"cycle_ms", B.CycleMs},
              {"conversion_ms", B.ConversionMs},
              {"mqtt_dropped", B.MessagesDropped},
              {"mqtt_queued", B.MessagesQueued}}},
            {"sensors", Sensors}};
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
    platform::TDateParts P;
    if (!MonthNumber || std::sscanf(Text.c_str(), "%d", &P.Day) != 1 ||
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
        while (Pos < AcceptLanguage.size() &&
               (AcceptLanguage[Pos] == ' ' || AcceptLanguage[Pos] == ','))
            ++Pos;
        const std::string Tag = AcceptLanguage.substr(Pos, 2);
        if (Tag == "ru" || Tag == "en")
            return Tag;
        Pos = AcceptLanguage.find(',', Pos);
    }
    return "en";
}

} // namespace vantrel::web
