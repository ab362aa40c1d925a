#include "log/LogViewerLogic.h"

#include "devices/Family.h"
#include "log/DateFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace vantrel::log {

namespace fs = std::filesystem;
using devices::TTempFormat;

TLogType LogTypeOfNameGroup(int NewNameGroup) {
    return NewNameGroup >= 1 && NewNameGroup <= 4 ? static_cast<TLogType>(NewNameGroup) : ltUser;
}

std::string LogFolder(const std::string& DataDir) {
    return (fs::path(DataDir) / "LOG").string() + "/";
}

void ProgramFilenameQuery(const std::string& DataDir, const std::string& UserFile, TLogType LogType,
                          std::string& FileName) {
    if (!platform::Trim(UserFile).empty()) {
        FileName = UserFile;
        return;
    }
    const std::string Folder = LogFolder(DataDir);
    std::error_code Ignored;
    fs::create_directories(Folder, Ignored);
    FileName = Folder + (LogType == ltUser ? std::string("temperature.log") : FileName);
}

std::string ArchiveExtension(int Number) {
    const std::string Digits = std::to_string(Number);
    if (Number < 10)
        return ".a00" + Digits;
    if (Number < 100)
        return ".a0" + Digits;
    return ".a" + Digits;
}

std::string NextArchiveName(const std::string& LogFile) {
    const fs::path Log(platform::Trim(LogFile));
    const fs::path Folder = Log.parent_path() / "Archive";
    std::error_code Ignored;
    fs::create_directories(Folder, Ignored);
    const std::string Stem = Log.filename().replace_extension().string();
    std::string Candidate;
    for (int n = 1;; ++n) {
        Candidate = (Folder / (Stem + ArchiveExtension(n))).string();
        struct stat St {};
        if (stat(Candidate.c_str(), &St) != 0)
            return Candidate;
    }
}

int RemoveInterruptedSavesIn(const std::string& DataDir) {
    const std::string Logs = LogFolder(DataDir);
    return platform::RemoveInterruptedSaves(DataDir) + platform::RemoveInterruptedSaves(Logs) +
           platform::RemoveInterruptedSaves(Logs + "Archive");
}

void AddJournalEvent(TEventLog& Journal, TDateTime Now, const std::string& Event,
                     const std::string& Extra) {
    Journal.Add(JournalDateText(Now), Event, Extra, 0);
}

void ProgramMaxSize(const TLogFileSettings& Settings, TEventLog& Journal,
                    const lang::TTranslator& Tr, TDateTime Now, std::string& TransferFile,
                    bool& Truncate) {
    if (!Settings.MaxSizeChk1)
        return;
    AddJournalEvent(Journal, Now, Tr.Message(lang::TMes::LogSizeExceeded),
                    "> " + std::to_string(Settings.MaxSize1) + "Kb");
    if (Settings.Archive) {
        const std::string Archive = NextArchiveName(TransferFile);
        AddJournalEvent(Journal, Now, Tr.Message(lang::TMes::LogArchived),
                        fs::path(Archive).filename().string());
        TransferFile = Archive;
    }
    Truncate = true;
}

double ReadingTemperature(int Family, std::span<const int16_t> Values, TTempFormat Scale) {
    return devices::FamilyTemperature(Family, Values, Scale);
}

int ReadingAlarm(int Family, std::span<const int16_t> Values) {
    return devices::FamilyAlarm(Family, Values);
}

TLogStats DoCalc(const TDataLog& Log, int From, int To, TTempFormat Scale) {
    TLogStats S;
    if (!Log.GetOpen() || Log.GetOpenMode() != TLogParam::Read)
        return S;
    double Sum = 0;
    std::vector<int16_t> Values;
    for (int i = std::max(From, 0); i <= To && i < Log.Count(); ++i) {
        Log.ItemValues(i, Values);
        const double T = ReadingTemperature(Log.ItemFamily(i), Values, Scale);
        if (devices::IsTemperature(T)) {
            if (T > S.Maximum)
                S.Maximum = T;
            if (T < S.Minimum)
                S.Minimum = T;
            Sum += T;
            ++S.Valid;
        }
    }
    S.Average = S.Valid ? Sum / S.Valid : 0;
    return S;
}

void ViewerFilter(const TDataLog& Log, const TViewerOptions& Options, const TLogRecord& Rec,
                  int64_t Pos, bool& Accept) {
    const std::vector<int16_t> Values = Log.ReadValues(Pos, Rec.ValueCount);
    const int Family = Rec.ROM[0] & 0xFF;
    const double T = ReadingTemperature(Family, Values, devices::tfCelsius);
    bool Keep1 = Accept, Keep2 = Accept;
    if (Options[0] && !Options[1] && !Options[2])
        Keep1 = devices::IsTemperature(T);
    int S = ReadingAlarm(Family, Values);
    if (Values.size() <= devices::tvStatus || Values[devices::tvStatus] <= 0)
        S = 0;
    if (Options[1] && Options[2])
        Keep2 = S != 0;
    else if (Options[1])
        Keep2 = S == 1;
    else if (Options[2])
        Keep2 = S == -1;
    Accept = Keep1 && Keep2;
}

double TempSortKey(int Family, std::span<const int16_t> Values, bool Ascending) {
    const double T = ReadingTemperature(Family, Values, devices::tfCelsius);
    return Ascending && !devices::IsTemperature(T) ? std::fabs(T) : T;
}

double AlarmSortKey(int Family, std::span<const int16_t> Values, int Target) {
    return ReadingAlarm(Family, Values) == Target ? 1 : 0;
}

void DoTempSort(const TDataLog& Log, const TLogItem& Item1, const TLogItem& Item2, bool Ascending,
                int& Result) {
    const double T1 =
        TempSortKey(Item1.Sensor.Family(), Log.ReadValues(Item1.Pos, Item1.ValueCount), Ascending);
    const double T2 =
        TempSortKey(Item2.Sensor.Family(), Log.ReadValues(Item2.Pos, Item2.ValueCount), Ascending);
    if (T1 > T2)
        Result = 1;
    else if (T1 < T2)
        Result = -1;
}

void DoAlarmSort(const TDataLog& Log, const TLogItem& Item1, const TLogItem& Item2, int Target,
                 int& Result) {
    const bool S1 = AlarmSortKey(Item1.Sensor.Family(), Log.ReadValues(Item1.Pos, Item1.ValueCount),
                                 Target) != 0;
    const bool S2 = AlarmSortKey(Item2.Sensor.Family(), Log.ReadValues(Item2.Pos, Item2.ValueCount),
                                 Target) != 0;
    if (S1 && !S2)
        Result = 1;
    else if (S2 && !S1)
        Result = -1;
}

void ViewerExportItem(const TDataLog& Log, TTempFormat Scale, const TViewerOptions& Options,
                      const TLogItem* Item, TExportItemType Type, std::string& ExportStr) {
    const auto& Range = Log.Filter().LogDateTime();
    auto Period = [&](bool UseDate, TDateTime Date, TDateTime FileTime, bool UseTime,
                      TDateTime Time) {
        return FormatDateTime("dd.mmmm.yyyy", UseDate ? Date : FileTime) + " " +
               (UseTime ? FormatDateTime("hh:nn:ss", Time) : std::string());
    };
    const bool Filtered = Log.GetFiltered();
    switch (Type) {
    case eitCaptionData:
        ExportStr = "Температура";
        break;
    case eitCaptionExtra:
        ExportStr = "Тревога";
        break;
    case eitData:
        if (Item)
            ExportStr = devices::FormatTemp(
                Scale, 3, ReadingTemperature(Item->Sensor.Family(), Item->Sensor.Values, Scale));
        break;
    case eitExtra:
        if (Item) {
            const auto [TH, TL] = devices::LimitsOf(Item->Sensor.Values, Scale);
            ExportStr = "Макс. " + devices::FormatTemp(Scale, 0, TH) + " | Мин. " +
                        devices::FormatTemp(Scale, 0, TL);
        }
        break;
    case eitTitle:
        ExportStr = "VANTREL1.1 (лог-файл)";
        break;
    case eitFrom:
        ExportStr = Period(Options[3] && Filtered, Range.GetMinDate(), Log.CreatedTime(),
                           Options[4] && Filtered, Range.GetMinTime());
        break;
    case eitTo:
        ExportStr = Period(Options[3] && Filtered, Range.GetMaxDate(), Log.ClosedTime(),
                           Options[4] && Filtered, Range.GetMaxTime());
        break;
    default:
        break;
    }
}

} // namespace vantrel::log
