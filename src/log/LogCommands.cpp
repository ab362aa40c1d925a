/*
 * Runs the command-line "log" and "journal" commands, which read a data log or the event journal
 * and print it as text or JSON, or export it. RunLogCommand picks the subcommand from the first
 * word, has Parse split the rest, and passes the result to Dump, Stats or Export. Each of these
 * makes its own TDataLog and opens it through OpenForReading; filter, sort and callbacks are set
 * before that. The exit code is 0 when done, 1 when a file could not be read or exported, and 2
 * for wrong arguments, with the message on Err.
 */
#include "log/LogCommands.h"

#include "devices/Family.h"
#include "log/DataLog.h"
#include "log/DateFormat.h"
#include "log/EventLog.h"
#include "log/LogViewerLogic.h"
#include "platform/EventPump.h"
#include "platform/Text.h"
#include "platform/TimeStamp.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace vantrel::log {

namespace {

using TJson = nlohmann::ordered_json;

constexpr const char* LogUsage =
    "usage: log dump FILE [--sort KIND [--desc]] [--name NAME] [--family HEX] [--id SERIAL]\n"
    "                     [--from DATE] [--to DATE] [--json]\n"
    "       log stats FILE [--json]\n"
    "       log export FILE --format txt|csv|html [--from-item N] [--to-item M] -o OUT\n"
    "KIND: 0 default (newest first), 1 datetime, 2 date, 3 time, 4 id, 5 name, 6 family,\n"
    "      7 temp; DATE: YYYY-MM-DD or DD.MM.YYYY\n";

// Returns the exit code for wrong arguments, so that callers can report and leave in one
// statement.
int Usage(std::ostream& Err, const std::string& Why) {
    Err << Why << "\n" << LogUsage;
    return 2;
}

// Options of the form --key value, flags, and the positional words.
struct TParsed {
    std::vector<std::string> Words;
    // Keyed by the option as typed, dashes included ("--sort", "-o"); when an option is repeated,
    // the last value wins.
    std::map<std::string, std::string> Values;
    bool Desc = false;
    bool Json = false;
    // Empty when parsing succeeded. Callers check it first, since parsing stops at the first error
    // and leaves the other fields half filled.
    std::string Error;
};

// Splits Args from index From on. ValueOptions lists the options that take a value for this
// command; other options are an error, except --json and --desc, which are recognised for each
// command.
TParsed Parse(const std::vector<std::string>& Args, size_t From,
              std::initializer_list<const char*> ValueOptions) {
    TParsed P;
    for (size_t i = From; i < Args.size(); ++i) {
        std::string A = Args[i];
        std::optional<std::string> Inline; // --key=value
        // Only the first "=" splits, so "--name=a=b" gives the value "a=b". The "--" test leaves
        // file names with "=" whole, and means that -o takes its value as a separate word.
        if (const size_t Eq = A.find('='); A.starts_with("--") && Eq != std::string::npos) {
            Inline = A.substr(Eq + 1);
            A.resize(Eq);
        }
        if (A == "--json") {
            P.Json = true;
        } else if (A == "--desc") {
            // The size test lets a lone "-" through as a plain word.
            P.Desc = true;
        } else if (A.size() > 1 && A[0] == '-') {
            bool Known = false;
            for (const char* V : ValueOptions)
                Known = Known || A == V;
            if (!Known) {
                P.Error = "unknown option " + A;
                return P;
            }
            if (Inline) {
                P.Values[A] = *Inline;
                continue;
            }
            if (i + 1 >= Args.size()) {
                P.Error = A + " needs a value";
                return P;
            }
            // The next argument is taken as it stands, even when it starts with a dash, and the
            // loop then steps over it.
            P.Values[A] = Args[++i];
        } else {
            P.Words.push_back(A);
        }
    }
    return P;
}

// Reads a whole number that must fill the entire text: "12" gives 12, while "12x", " 12", "+12",
// an empty text and a number too large for long long give nothing. With base 16 a "0x" prefix is
// not accepted, so callers strip it.
std::optional<long long> ParseInt(const std::string& Text, int Base = 10) {
    long long Value = 0;
    const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
    if (R.ec != std::errc() || R.ptr != Text.data() + Text.size() || Text.empty())
        return std::nullopt;
    return Value;
}

std::optional<TDateTime> ParseDate(const std::string& Text) {
    int Y = 0, M = 0, D = 0;
    // Tail is filled only when something follows the date. That makes the count 4 instead of 3, so
    // "2024-01-15x" is refused. "15.01.2024" fails the first pattern at the first dot and is then
    // read by the second, which overwrites the leftover year.
    char Tail = 0;
    if (std::sscanf(Text.c_str(), "%d-%d-%d%c", &Y, &M, &D, &Tail) != 3 &&
        std::sscanf(Text.c_str(), "%d.%d.%d%c", &D, &M, &Y, &Tail) != 3)
        return std::nullopt;
    if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1 || D > 31)
        return std::nullopt;
    const TDateTime Value = platform::EncodeDate(Y, M, D);
    const auto Back = platform::DecodeDateTime(Value);
    if (Back.Day != D || Back.Month != M)
        return std::nullopt; // 31 April and the like
    return Value;
}

// Opens FILE for reading into Log; false (with the error on Err) when it fails.
bool OpenForReading(TDataLog& Log, const std::string& File, std::ostream& Err) {
    // stat follows symbolic links, so a link to a regular file is accepted.
    struct stat St {};
    const bool Found = stat(File.c_str(), &St) == 0;
    if (!Found || !S_ISREG(St.st_mode)) {
        // Opening would create an empty log; a command that reads must not leave files behind.
        Err << File << ": " << TDataLog::ErrorTextOf(logErrOpenRead) << ": "
            << (Found ? "not a regular file" : std::strerror(errno)) << "\n";
        return false;
    }
    // File is captured by value because the handler stays in Log after this function has returned.
    Log.OnFilenameQuery = [File](TComponent*, TLogType, std::string& Name) { Name = File; };
    Log.SetOpenMode(TLogParam::Read);
    Log.SetOpen(true);
    // SetOpen's outcome is read back from the log itself, and the reason for a failure comes from
    // LastErrorText.
    if (!Log.GetOpen()) {
        Err << File << ": " << Log.LastErrorText() << "\n";
        return false;
    }
    return true;
}

// The stored values mean nothing without the sensor's family, so both go into the conversion to
// Celsius.
std::string TemperatureText(const TLogItem& Item) {
    return devices::FormatTemp(
        devices::tfCelsius, 3,
        ReadingTemperature(Item.Sensor.Family(), Item.Sensor.Values, devices::tfCelsius));
}

// Gives JSON null for a value that does not count, so that a reader of the output cannot take it
// for a measurement.
TJson NumberOrNull(double Value, bool Valid) {
    return Valid ? TJson(Value) : TJson(nullptr);
}

// The time of a journal entry's date text "dd-mmmm-yyyy hh:nn:ss" with the month named as the
// program names it now, in Russian or in English; none for any other text.
TJson JournalTime(const std::string& Date) {
    static const std::array<const char*, 12> English{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // Used receives the number of characters read. "%n" does not add to sscanf's count, which is
    // why 6 is expected, and comparing Used with the length refuses text after the seconds. The
    // width 63 leaves room in Month for the closing NUL.
    int Day = 0, Year = 0, Hour = 0, Minute = 0, Second = 0, Used = 0;
    char Month[64] = {};
    if (std::sscanf(Date.c_str(), "%d-%63[^-]-%d %d:%d:%d%n", &Day, Month, &Year, &Hour, &Minute,
                    &Second, &Used) != 6 ||
        static_cast<size_t>(Used) != Date.size())
        return nullptr;
    for (int M = 1; M <= 12; ++M) {
        const size_t I = static_cast<size_t>(M - 1);
        // A journal may hold entries written under another interface language, so the current, the
        // built-in and the English names are each tried. The English ones are plain pointers; the
        // string_view makes this compare text and not addresses.
        if (Month != LongMonthName(M) && Month != BuiltinLongMonthNames()[I] &&
            std::string_view(Month) != English[I])
            continue;
        // sscanf accepts numbers of other sizes and with a sign, so each field is checked before
        // it is encoded.
        if (Day < 1 || Day > 31 || Year < 1 || Year > 9999 || Hour > 23 || Minute > 59 ||
            Second > 59 || Hour < 0 || Minute < 0 || Second < 0)
            return nullptr;
        return platform::Rfc3339Text(platform::EncodeDate(Year, M, Day) +
                                     platform::EncodeTime(Hour, Minute, Second));
    }
    return nullptr;
}

// A time of the log's header; a log never closed has none.
TJson TimeOrNull(platform::TDateTime Value) {
    return Value > 0 ? TJson(platform::Rfc3339Text(Value)) : TJson(nullptr);
}

int Dump(const TParsed& P, bool AsJson, std::ostream& Out, std::ostream& Err) {
    if (P.Words.size() != 1)
        return Usage(Err, "log dump needs exactly one FILE");
    platform::TSystemEventPump Pump;
    TDataLog Log(Pump);
    TLogFilter& Filter = Log.Filter();
    // Collects one bit for each kind of filter given. The filter is switched on below only when at
    // least one bit is set.
    TLogFilterOption Option = 0;
    int SortKind = 0;
    if (auto It = P.Values.find("--sort"); It != P.Values.end()) {
        // A sort kind may be given by name or by number, so "temp" and "7" mean the same. The
        // default order, 0, has no name here.
        static const std::map<std::string, int> Names = {
            {"datetime", 1}, {"date", 2},   {"time", 3}, {"id", 4},
            {"name", 5},     {"family", 6}, {"temp", 7}};
        if (auto N = Names.find(It->second); N != Names.end())
            SortKind = N->second;
        else if (auto K = ParseInt(It->second); K && *K >= 0 && *K <= 7)
            SortKind = static_cast<int>(*K);
        else
            return Usage(Err, "bad sort kind " + It->second);
    }
    if (auto It = P.Values.find("--name"); It != P.Values.end()) {
        if (platform::CharCount(It->second) > LogMaxNameLength)
            return Usage(Err, "a sensor name has at most 30 characters");
        Filter.SetSensorName(It->second);
        Option |= lfoSensorName;
    }
    if (auto It = P.Values.find("--family"); It != P.Values.end()) {
        std::string Hex = It->second;
        // ParseInt does not take the prefix, so "0x28" is cut to "28" and read as 40. Messages
        // still show the text as typed.
        if (Hex.starts_with("0x") || Hex.starts_with("0X"))
            Hex = Hex.substr(2);
        const auto F = ParseInt(Hex, 16);
        if (!F || *F < 0 || *F > 0xFF)
            return Usage(Err, "bad family code " + It->second);
        Filter.SetFamily(static_cast<int>(*F));
        Option |= lfoFamily;
    }
    if (auto It = P.Values.find("--id"); It != P.Values.end()) {
        // The length is checked as well as the digits, so a shortened serial number is refused and
        // not matched in part.
        if (It->second.size() != 16 ||
            It->second.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Usage(Err, "a serial number has 16 hexadecimal digits");
        Filter.SetSensorID(It->second);
        Option |= lfoSensorID;
    }
    const bool HasFrom = P.Values.count("--from"), HasTo = P.Values.count("--to");
    if (HasFrom || HasTo) {
        // A missing end gets a far-off day number, so one option alone leaves the other side open.
        // An end that was given but cannot be read is empty instead, and is refused below.
        const auto From = HasFrom ? ParseDate(P.Values.at("--from")) : TDateTime(-693593);
        const auto To = HasTo ? ParseDate(P.Values.at("--to")) : TDateTime(2958465);
        if (!From || !To)
            return Usage(Err, "bad date");
        Filter.LogDateTime().SetMinDate(*From);
        Filter.LogDateTime().SetMaxDate(*To);
        Option |= lfoDate;
    }
    Filter.SetOption(Option);
    Log.SetFiltered(Option != 0);
    // The log asks this handler for the key when it sorts by temperature, so it has to be in place
    // before the file is opened.
    Log.OnSortKey = [](TComponent*, int Family, std::span<const int16_t> Values, bool Ascending,
                       double& Key) { Key = TempSortKey(Family, Values, Ascending); };
    // The sort settings are used by the load itself.
    Log.Sort(SortKind, !P.Desc);
    if (!OpenForReading(Log, P.Words[0], Err))
        return 1;

    if (AsJson) {
        TJson Items = TJson::array();
        for (int i = 0; i < Log.Count(); ++i) {
            const auto Item = Log.Items(i);
            const int Family = Item->Sensor.Family();
            const double T = ReadingTemperature(Family, Item->Sensor.Values, devices::tfCelsius);
            // Both tests must hold: the sensor is of a thermometer family and the reading is a
            // real temperature. Otherwise "value" is null, while "values" and "text" are still
            // written.
            const bool IsTemp = devices::IsThermometerFamily(Family) && devices::IsTemperature(T);
            Items.push_back({{"time", platform::Rfc3339Text(Item->DateTime)},
                             {"id", Item->Sensor.SerialID},
                             {"name", Item->Sensor.Name},
                             {"family", Family},
                             {"values", Item->Sensor.Values},
                             {"value", NumberOrNull(T, IsTemp)},
                             {"text", TemperatureText(*Item)}});
        }
        TJson Doc = {{"created", TimeOrNull(Log.CreatedTime())},
                     {"closed", TimeOrNull(Log.ClosedTime())},
                     {"items", Items}};
        Out << Doc.dump(2, ' ', false, TJson::error_handler_t::replace) << "\n";
    } else {
        for (int i = 0; i < Log.Count(); ++i) {
            const auto Item = Log.Items(i);
            Out << FormatDateTime("dd.mm.yyyy hh:nn:ss", Item->DateTime) << " " << Item->Sensor.Name
                << " " << Item->Sensor.SerialID << " " << TemperatureText(*Item) << "\n";
        }
    }
    return 0;
}

// Sets no filter or sorting, so the figures cover the whole log.
int Stats(const TParsed& P, bool AsJson, std::ostream& Out, std::ostream& Err) {
    if (P.Words.size() != 1)
        return Usage(Err, "log stats needs exactly one FILE");
    platform::TSystemEventPump Pump;
    TDataLog Log(Pump);
    if (!OpenForReading(Log, P.Words[0], Err))
        return 1;
    // The last index is inclusive, hence Count() - 1.
    const TLogStats S = DoCalc(Log, 0, Log.Count() - 1, devices::tfCelsius);
    // Without a valid reading the maximum, minimum and average have no meaning; they are shown as
    // null in JSON and as "-" in text.
    const bool Any = S.Valid > 0;
    if (AsJson) {
        TJson Doc = {{"count", Log.Count()},
                     {"created", TimeOrNull(Log.CreatedTime())},
                     {"closed", TimeOrNull(Log.ClosedTime())},
                     {"valid", S.Valid},
                     {"maximum", NumberOrNull(S.Maximum, Any)},
                     {"minimum", NumberOrNull(S.Minimum, Any)},
                     {"average", NumberOrNull(S.Average, Any)}};
        Out << Doc.dump(2, ' ', false, TJson::error_handler_t::replace) << "\n";
        return 0;
    }
    auto Temp = [Any](double T) {
        return Any ? devices::FormatTemp(devices::tfCelsius, 3, T) : std::string("-");
    };
    Out << "Count: " << Log.Count() << "\n"
        << "Created: " << FormatDateTime("dd.mm.yyyy hh:nn:ss", Log.CreatedTime()) << "\n"
        << "Closed: " << FormatDateTime("dd.mm.yyyy hh:nn:ss", Log.ClosedTime()) << "\n"
        << "Maximum: " << Temp(S.Maximum) << "\n"
        << "Minimum: " << Temp(S.Minimum) << "\n"
        << "Average: " << Temp(S.Average) << "\n";
    return 0;
}

int Export(const TParsed& P, std::ostream& Err) {
    if (P.Words.size() != 1)
        return Usage(Err, "log export needs exactly one FILE");
    const auto Format = P.Values.find("--format");
    const auto Target = P.Values.find("-o");
    if (Format == P.Values.end() || Target == P.Values.end())
        return Usage(Err, "log export needs --format and -o");
    static const std::map<std::string, TLogExportType> Types = {
        {"txt", etTxt}, {"csv", etCSV}, {"html", etHTML}};
    const auto Type = Types.find(Format->second);
    if (Type == Types.end())
        return Usage(Err, "bad format " + Format->second);
    // From stays -1 only when neither item option is given. "--from-item 3" alone gives 3 to
    // INT_MAX, and "--to-item 5" alone gives 0 to 5.
    int From = -1, To = INT_MAX;
    if (auto It = P.Values.find("--from-item"); It != P.Values.end()) {
        const auto N = ParseInt(It->second);
        // Checked as long long before the cast, so a number too large for int is refused and not
        // wrapped.
        if (!N || *N < 0 || *N > INT_MAX)
            return Usage(Err, "bad item number " + It->second);
        From = static_cast<int>(*N);
    }
    if (auto It = P.Values.find("--to-item"); It != P.Values.end()) {
        const auto N = ParseInt(It->second);
        if (!N || *N < 0 || *N > INT_MAX)
            return Usage(Err, "bad item number " + It->second);
        To = static_cast<int>(*N);
        if (From < 0)
            From = 0;
    }
    platform::TSystemEventPump Pump;
    TDataLog Log(Pump);
    const TViewerOptions NoOptions{};
    // Log and NoOptions are captured by reference, which holds because Execute runs below while
    // both are still in scope. The exporter gets its texts through this handler, in Celsius and
    // with default viewer options.
    Log.OnExportItem = [&Log, &NoOptions](TComponent*, const TLogItem* Item, TExportItemType Kind,
                                          std::string& Text) {
        ViewerExportItem(Log, devices::tfCelsius, NoOptions, Item, Kind, Text);
    };
    if (!OpenForReading(Log, P.Words[0], Err))
        return 1;
    TLogExport& E = Log.LogExport();
    E.FileName = Target->second;
    E.ExportType = Type->second;
    E.iFrom = From;
    E.iTo = To;
    if (!E.Execute()) {
        // A failure without an error text is the case of an empty log, which gets its own message;
        // it still ends with exit code 1.
        if (E.Error().empty())
            Err << P.Words[0] << ": the log holds no records; nothing was exported\n";
        else
            Err << E.Error() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int RunLogCommand(const std::vector<std::string>& Args, bool Json, std::ostream& Out,
                  std::ostream& Err) {
    if (Args.empty())
        return Usage(Err, "log needs a command: dump, stats or export");
    const std::string& Command = Args[0];
    if (Command == "dump") {
        // Each command passes its own list of value options, so "--sort" is refused as unknown by
        // stats and export.
        const TParsed P =
            Parse(Args, 1, {"--sort", "--name", "--family", "--id", "--from", "--to"});
        if (!P.Error.empty())
            return Usage(Err, P.Error);
        // JSON can be asked for by the caller's own flag or by --json among the command's
        // arguments; either is enough.
        return Dump(P, Json || P.Json, Out, Err);
    }
    if (Command == "stats") {
        const TParsed P = Parse(Args, 1, {});
        if (!P.Error.empty())
            return Usage(Err, P.Error);
        return Stats(P, Json || P.Json, Out, Err);
    }
    if (Command == "export") {
        const TParsed P = Parse(Args, 1, {"--format", "--from-item", "--to-item", "-o"});
        if (!P.Error.empty())
            return Usage(Err, P.Error);
        return Export(P, Err);
    }
    return Usage(Err, "unknown log command " + Command);
}

int RunJournalCommand(const std::vector<std::string>& Args, bool Json, const std::string& DataDir,
                      std::ostream& Out, std::ostream& Err) {
    // Starts at 0, because "journal" has no subcommand word to skip.
    const TParsed P = Parse(Args, 0, {});
    // Parse recognises --desc for each command, but the journal has no sorting, so it is turned
    // down here.
    if (!P.Error.empty() || P.Words.size() > 1 || P.Desc) {
        Err << (P.Error.empty() ? std::string("too many arguments") : P.Error) << "\n"
            << "usage: journal [FILE] [--json]\n";
        return 2;
    }
    const std::string File =
        P.Words.empty() ? (std::filesystem::path(DataDir) / "event.dat").string() : P.Words[0];
    TEventLog Journal;
    std::string Error;
    // Unlike the data log, the journal is read in one go and nothing is left open; a missing file
    // ends with exit code 1.
    if (!Journal.LoadFromFile(File, &Error)) {
        Err << File << ": cannot read the journal: " << Error << "\n";
        return 1;
    }
    if (Json || P.Json) {
        auto Doc = TJson::array();
        for (int i = 0; i < Journal.Count(); ++i) {
            const auto& E = Journal.Entry(i);
            // "time" is null when the date text cannot be understood. "date" carries the original
            // text, so the entry is still complete.
            Doc.push_back({{"time", JournalTime(E.Date)},
                           {"date", E.Date},
                           {"event", E.Event},
                           {"extra", E.Extra}});
        }
        Out << Doc.dump(2, ' ', false, TJson::error_handler_t::replace) << "\n";
    } else {
        for (int i = 0; i < Journal.Count(); ++i) {
            const auto& E = Journal.Entry(i);
            Out << E.Date << "  " << E.Event;
            // An empty extra is left out together with its two blanks, so the line does not end in
            // spaces.
            if (!E.Extra.empty())
                Out << "  " << E.Extra;
            Out << "\n";
        }
    }
    return 0;
}

} // namespace vantrel::log
