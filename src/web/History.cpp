#include "web/History.h"

#include "log/DataLog.h"
#include "log/LogViewerLogic.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace vantrel::web {

namespace fs = std::filesystem;

std::optional<platform::TDateTime> ParseRfc3339(const std::string& Text) {
    int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Used = 0;
    if (std::sscanf(Text.c_str(), "%4d-%2d-%2d%*1[Tt ]%2d:%2d:%2d%n", &Y, &Mo, &D, &H, &Mi, &S,
                    &Used) != 6 ||
        Mo < 1 || Mo > 12 || D < 1 || D > 31 || H > 23 || Mi > 59 || S > 60)
        return std::nullopt;
    std::size_t Pos = static_cast<std::size_t>(Used);
    double Fraction = 0;
    if (Pos < Text.size() && Text[Pos] == '.') {
        std::size_t End = Pos + 1;
        while (End < Text.size() && std::isdigit(static_cast<unsigned char>(Text[End])))
            ++End;
        if (End == Pos + 1)
            return std::nullopt;
        Fraction = std::stod("0" + Text.substr(Pos, End - Pos));
        Pos = End;
    }
    int Offset = 0; // minutes east of UTC
    const std::string Zone = Text.substr(Pos);
    if (Zone == "Z" || Zone == "z") {
        Offset = 0;
    } else {
        int OH = 0, OM = 0;
        char Sign = 0;
        int Read = 0;
        if (std::sscanf(Zone.c_str(), "%c%2d:%2d%n", &Sign, &OH, &OM, &Read) != 3 ||
            (Sign != '+' && Sign != '-') || static_cast<std::size_t>(Read) != Zone.size() ||
            OH > 23 || OM > 59)
            return std::nullopt;
        Offset = (Sign == '-' ? -1 : 1) * (OH * 60 + OM);
    }
    const int64_t Days = platform::DaysFromDate(Y, Mo, D) - platform::DaysFromDate(1970, 1, 1);
    const double Seconds =
        static_cast<double>(Days) * 86400 + H * 3600 + Mi * 60 + S + Fraction - Offset * 60;
    const auto Point = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(Seconds)));
    return platform::DateTimeFromSystem(Point);
}

bool ParseHistoryQuery(const std::map<std::string, std::string>& Args, platform::TDateTime Now,
                       THistoryQuery& Query, std::string& Error) {
    const auto Arg = [&Args](const char* Name) {
        const auto It = Args.find(Name);
        return It == Args.end() ? std::string() : It->second;
    };
    const std::string Range = Arg("range");
    if (!Range.empty()) {
        const double Days = Range == "hour"   ? 1.0 / 24
                            : Range == "day"  ? 1
                            : Range == "week" ? 7
                                              : 0;
        if (Days == 0) {
            Error = "range must be hour, day or week";
            return false;
        }
        Query.From = Now - Days;
        Query.To = Now;
    } else {
        const auto From = ParseRfc3339(Arg("from"));
        const auto To = ParseRfc3339(Arg("to"));
        if (!From || !To || *To <= *From) {
            Error =
                "give range=hour|day|week, or from and to as RFC 3339 times with from before to";
            return false;
        }
        Query.From = *From;
        Query.To = *To;
    }
    const std::string Points = Arg("points");
    if (!Points.empty()) {
        char* End = nullptr;
        const long N = std::strtol(Points.c_str(), &End, 10);
        if (*End != '\0' || N < 1 || N > 5000) {
            Error = "points must be between 1 and 5000";
            return false;
        }
        Query.Points = static_cast<int>(N);
    }
    Query.Id = Arg("id");
    return true;
}

namespace {

platform::TDateTime WrittenAt(fs::file_time_type Time) {
    return platform::DateTimeFromSystem(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(Time)));
}

// The data logs and their archived parts that may hold readings of [From, To): a log created
// after the period or last written before it holds none (readings are stamped when written).
std::vector<std::string> LogFiles(const std::string& DataDir, platform::TDateTime From,
                                  platform::TDateTime To) {
    std::vector<std::string> Files;
    const fs::path Folder = log::LogFolder(DataDir);
    for (const fs::path& Dir : {Folder, Folder / "Archive"}) {
        std::error_code Ec, Unknown; // Unknown: a file that vanished or cannot be looked at
        for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
            const std::string Ext = It->path().extension().string();
            const bool Archived = Ext.size() == 5 && Ext[1] == 'a';
            if (!It->is_regular_file(Unknown) || (Ext != ".log" && !Archived))
                continue;
            // A second's leeway for the rounding of both times.
            const auto Written = It->last_write_time(Unknown);
            if (!Unknown && WrittenAt(Written) + 1.0 / 86400 < From)
                continue;
            const std::string Path = It->path().string();
            const auto Created = log::DataLogCreatedTime(Path);
            if (Created && *Created < To)
                Files.push_back(Path);
        }
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

} // namespace

std::vector<THistorySeries> ReadHistory(const std::string& DataDir, const THistoryQuery& Query,
                                        devices::TTempFormat Scale) {
    const double Span = Query.To - Query.From;
    const auto Points = static_cast<std::size_t>(Query.Points);
    struct TSeries {
        std::string Id, RawName; // the name of the newest reading, as logged
        double NameTime = 0;
        std::vector<double> Min, Max; // +inf and -inf where no good reading fell
    };
    std::vector<TSeries> Series;
    // By the ROM's bytes: the sensor's index in Series, or -1 for a sensor not asked for.
    std::unordered_map<uint64_t, int> IndexOf;
    const auto Visit = [&](const log::TLogRecord& Head, std::span<const int16_t> Values) {
        const double Time = Head.DateTime;
        if (!(Time >= Query.From && Time < Query.To))
            return; // outside the period, or no time at all
        uint64_t Key = 0;
        for (int K = 7; K >= 0; --K)
            Key = (Key << 8) | (Head.ROM[static_cast<std::size_t>(K)] & 0xFFu);
        auto Found = IndexOf.find(Key);
        if (Found == IndexOf.end()) {
            devices::TRom Rom{};
            for (std::size_t K = 0; K < 8; ++K)
                Rom[K] = static_cast<int16_t>(Head.ROM[K] & 0xFF);
            std::string Id = devices::SerialIdOf(Rom);
            const bool Wanted = Query.Id.empty() || Id == Query.Id;
            Found = IndexOf.emplace(Key, Wanted ? static_cast<int>(Series.size()) : -1).first;
            if (Wanted)
                Series.push_back({std::move(Id), std::string(), -HUGE_VAL,
                                  std::vector<double>(Points, HUGE_VAL),
                                  std::vector<double>(Points, -HUGE_VAL)});
        }
        if (Found->second < 0)
            return;
        TSeries& S = Series[static_cast<std::size_t>(Found->second)];
        if (Time >= S.NameTime) {
            S.NameTime = Time;
            S.RawName.assign(Head.Name.data(),
                             std::min<std::size_t>(Head.NameLength, log::LogMaxNameLength));
        }
        const double Value = log::ReadingTemperature(Head.ROM[0] & 0xFF, Values, Scale);
        if (!devices::IsTemperature(Value))
            return; // a failed reading leaves its slice empty
        const auto Slot =
            std::min(Points - 1, static_cast<std::size_t>((Time - Query.From) / Span *
                                                          static_cast<double>(Points)));
        S.Min[Slot] = std::min(S.Min[Slot], Value);
        S.Max[Slot] = std::max(S.Max[Slot], Value);
    };
    for (const std::string& File : LogFiles(DataDir, Query.From, Query.To))
        (void)log::ScanDataLog(File, Visit); // a damaged or foreign file is not history
    std::sort(Series.begin(), Series.end(),
              [](const TSeries& A, const TSeries& B) { return A.Id < B.Id; });
    const auto Slices = [](const std::vector<double>& Values) {
        std::vector<std::optional<double>> Out(Values.size());
        for (std::size_t I = 0; I < Values.size(); ++I)
            if (std::isfinite(Values[I]))
                Out[I] = Values[I];
        return Out;
    };
    std::vector<THistorySeries> Out;
    Out.reserve(Series.size());
    for (const TSeries& S : Series)
        Out.push_back({S.Id, platform::Cp1251ToUtf8(S.RawName), Slices(S.Min), Slices(S.Max)});
    return Out;
}

} // namespace vantrel::web
