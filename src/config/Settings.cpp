/*
 * Maps the settings structure to and from an INI file and keeps its values within their rules.
 * Reading starts from the defaults, overlays each row of one static table, applies the rules and
 * then reads the window's optional groups; writing walks the same rows and groups. The rows also
 * supply the dialog's bounds and the list of keys, so a new plain setting needs a field in
 * TSettings and a row here. The table is built on first use and is constant afterwards. Values
 * that do not fit a simple range are checked in ApplyRules.
 */
#include "config/Settings.h"

#include "platform/Ini.h"
#include "platform/Locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace vantrel::config {

namespace {

struct TColour {
    uint32_t TSettings::*Field;
};
// A pointer to member cannot name one element of an array, so the rows of the View section carry
// the index instead.
struct TViewItem {
    int Index;
};
struct TTrayIndex {};

using TField = std::variant<int TSettings::*, double TSettings::*, bool TSettings::*,
                            std::string TSettings::*, TColour, TViewItem>;

// What reading does with a value outside the row's load bounds.
enum class TOutside {
    Keep,       // no rule
    Clamp,      // the nearest bound
    UseDefault, // the default
};

// Load is looked at only when Outside is not Keep, and only for int and double fields; Edit is
// used by EditBounds alone. Section and Key point to string literals, so copies of the pointers
// stay valid for the whole run.
struct TRow {
    const char* Section;
    const char* Key;
    TField Field;
    TOutside Outside = TOutside::Keep;
    TBounds Load{};
    // What the options dialog lets the user type; none when the dialog has no bounded edit.
    std::optional<TBounds> Edit{};
};

// In the order the file is written.
const std::vector<TRow>& Table() {
    // PortType has no range here because its valid values have gaps; ApplyRules tests them one by
    // one. IntervalT has no upper load limit because a value that is too long must become the
    // default, not the nearest bound, and ApplyRules does that after the table pass.
    static const std::vector<TRow> Rows{
        {"General", "PortNum", &TSettings::PortNum, TOutside::UseDefault, {1, 4}},
        {"General", "PortType", &TSettings::PortType},
        // The dialog allows shorter intervals than a stored file may ask for.
        {"Measurement",
         "IntervalT",
         &TSettings::IntervalT,
         TOutside::Clamp,
         {1, HUGE_VAL},
         TBounds{0.01, 1300000}},
        {"Measurement", "TempFormat", &TSettings::TempFormat, TOutside::UseDefault, {0, 2}},
        {"Measurement", "OverDrive", &TSettings::OverDrive},
        {"Measurement", "HighRes", &TSettings::HighRes},
        {"Measurement",
         "TConvert",
         &TSettings::TConvert,
         TOutside::Clamp,
         {1, 5000},
         TBounds{100, 5000}},
        {"Measurement", "ReadRetries", &TSettings::ReadRetries, TOutside::Clamp, {0, 5}},
        {"LogFile", "SaveLog", &TSettings::SaveLog},
        {"LogFile", "MaxSizeChk1", &TSettings::MaxSizeChk1},
        {"LogFile", "AlwaysRb", &TSettings::AlwaysRb},
        {"LogFile", "Archive", &TSettings::Archive},
        {"LogFile", "MaxSize1", &TSettings::MaxSize1, TOutside::Keep, {}, TBounds{1, 1000000}},
        {"LogFile", "NewNameGroup", &TSettings::NewNameGroup, TOutside::UseDefault, {0, 4}},
        {"Sound", "Error", &TSettings::ErrorSound},
        {"Sound", "AlarmH", &TSettings::AlarmHSound},
        {"Sound", "AlarmL", &TSettings::AlarmLSound},
        {"Sound", "Loop", &TSettings::Loop},
        {"Sound", "Enabled", &TSettings::SoundEnabled},
        {"Sound", "Speaker", &TSettings::Speaker},
        {"Sound", "Takt", &TSettings::Takt},
        {"Chart", "Left Axis Grid", &TSettings::LeftAxisGrid},
        {"Chart", "Bottom Axis Grid", &TSettings::BottomAxisGrid},
        {"Chart", "Left Axis Auto", &TSettings::LeftAxisAuto},
        {"Chart", "Legend Visible", &TSettings::LegendVisible},
        {"Chart", "Left Axis Max", &TSettings::LeftAxisMax},
        {"Chart", "Left Axis Min", &TSettings::LeftAxisMin},
        {"Chart", "Bottom Axis Ticks", &TSettings::BottomAxisTicks},
        {"Chart", "Bottom Axis Minor", &TSettings::BottomAxisMinor},
        {"Chart", "BGColor", TColour{&TSettings::ChartBGColor}},
        {"Chart", "FontColor", TColour{&TSettings::ChartFontColor}},
        {"Chart", "GridColor", TColour{&TSettings::ChartGridColor}},
        {"Splitter", "Top", &TSettings::SplitterTop},
        {"Table", "BGColor", TColour{&TSettings::TableBGColor}},
        {"Table", "FixColor", TColour{&TSettings::TableFixColor}},
        {"Table", "FontColor", TColour{&TSettings::TableFontColor}},
        {"Table", "FixFontColor", TColour{&TSettings::TableFixFontColor}},
        {"Status", "BGColor", TColour{&TSettings::StatusBGColor}},
        {"Status", "FontColor", TColour{&TSettings::StatusFontColor}},
        {"Status", "Progress", TColour{&TSettings::StatusProgress}},
        {"Startup", "StartupWin", &TSettings::StartupWin},
        {"Startup", "StartupStart", &TSettings::StartupStart},
        {"Startup", "StartupMin", &TSettings::StartupMin},
        {"Startup", "Lang", &TSettings::Lang},
        {"View", "0", TViewItem{0}},
        {"View", "1", TViewItem{1}},
        {"View", "2", TViewItem{2}},
        {"View", "3", TViewItem{3}},
        {"TrayIcon", "Index", &TSettings::TrayIndex},
        {"MQTT", "Enabled", &TSettings::MqttEnabled},
        {"MQTT", "Host", &TSettings::MqttHost},
        {"MQTT", "Port", &TSettings::MqttPort, TOutside::UseDefault, {1, 65535}, TBounds{1, 65535}},
        {"MQTT", "TLS", &TSettings::MqttTLS},
        {"MQTT", "CAFile", &TSettings::MqttCAFile},
        {"MQTT", "User", &TSettings::MqttUser},
        {"MQTT", "PasswordFile", &TSettings::MqttPasswordFile},
        {"MQTT", "ClientId", &TSettings::MqttClientId},
        {"MQTT", "TopicPrefix", &TSettings::MqttTopicPrefix},
        {"MQTT", "QoS", &TSettings::MqttQoS, TOutside::UseDefault, {0, 2}},
        {"MQTT", "Retain", &TSettings::MqttRetain},
        {"MQTT", "Discovery", &TSettings::MqttDiscovery},
        {"MQTT", "DiscoveryPrefix", &TSettings::MqttDiscoveryPrefix},
        {"MQTT", "SwitchCommands", &TSettings::MqttSwitchCommands},
        {"MQTT", "MonitorCommands", &TSettings::MqttMonitorCommands},
        {"MQTT", "SwitchRateLimit", &TSettings::MqttSwitchRateLimit, TOutside::Clamp, {1, 600}},
        {"Metrics", "Enabled", &TSettings::MetricsEnabled},
        {"Metrics", "Listen", &TSettings::MetricsListen},
        {"Web", "Enabled", &TSettings::WebEnabled},
        {"Web", "Control", &TSettings::WebControl},
        {"Web", "CertFile", &TSettings::WebCertFile},
        {"Web", "KeyFile", &TSettings::WebKeyFile},
        {"Health", "FailureRate", &TSettings::HealthFailureRate, TOutside::Clamp, {0, 100}},
        {"Health", "MinReads", &TSettings::HealthMinReads, TOutside::Clamp, {1, 10000}},
    };
    return Rows;
}

// Joins several lambdas into one visitor. std::visit needs a handler for every alternative, so a
// new kind of field in TField does not compile until both reading and writing deal with it.
template <class... Ts> struct TOverloaded : Ts... { using Ts::operator()...; };
template <class... Ts> TOverloaded(Ts...) -> TOverloaded<Ts...>;

// A folder does not count, and a lookup that fails gives false instead of throwing.
bool FileExistsOnDisk(const std::string& Path) {
    std::error_code Ec;
    return std::filesystem::is_regular_file(Path, Ec);
}

// A topic level may hold anything but the wildcards; a prefix ends without a slash.
std::string TopicPrefixRule(std::string Prefix, const std::string& Default) {
    // The prefix home// becomes home, and a lone slash becomes empty. What an empty prefix means
    // is left to the caller.
    while (!Prefix.empty() && Prefix.back() == '/')
        Prefix.pop_back();
    // The explicit length of 3 keeps the NUL in the set; built from the literal alone, the string
    // would end before it.
    if (Prefix.find_first_of(std::string("+#\0", 3)) != std::string::npos)
        return Default;
    return Prefix;
}

// Saturates instead of wrapping, so that an absurd number still looks out of range to ApplyRules:
// 4294967297 becomes 2147483647, where a plain cast would give a believable 1.
int ClampToInt(long long V) {
    if (V > INT32_MAX)
        return INT32_MAX;
    if (V < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(V);
}

// The order of these names must match the order of the pointers in PlacementField, and that of
// FilterTimeKeys the pointers in FilterTime, because both are paired by index.
constexpr const char* PlacementKeys[] = {".Left", ".Top", ".Right", ".Bottom", ".WindowState"};
constexpr const char* FilterTimeKeys[] = {"MaxDate", "MinDate", "MaxTime", "MinTime"};

// The pointer leads into P itself and lives only as long as P. Index must be 0 to 4; it is not
// checked.
int* PlacementField(TPlacement& P, int Index) {
    int* Fields[] = {&P.Left, &P.Top, &P.Right, &P.Bottom, &P.WindowState};
    return Fields[Index];
}
std::optional<double>* FilterTime(TLogFilter& F, int Index) {
    std::optional<double>* Fields[] = {&F.MaxDate, &F.MinDate, &F.MaxTime, &F.MinTime};
    return Fields[Index];
}

std::string ColumnKey(int Index) {
    return "Col" + std::to_string(Index);
}
std::string OptionKey(int Index) {
    return "Option" + std::to_string(Index);
}

// The groups the window keeps; a group missing from the file stays unset.
void ReadWindowState(const platform::TIniFile& Ini, TSettings& S) {
    for (int I = 0; I < ObjLstColumns; ++I) {
        // A missing key reads as 0 and fails the test below, so the default width stays. A width
        // outside 1 to 9999 is ignored, not clamped.
        const long long V = Ini.ReadInteger("ObjLst", ColumnKey(I), 0);
        if (V > 0 && V < 10000)
            S.ColumnWidths[I] = static_cast<int>(V);
    }
    // One key is enough to make the placement count as saved, and the missing ones read as 0. With
    // only .Left=100 in the file, Right is 0 and PlacementOr turns the rectangle down as empty.
    for (const char* Key : PlacementKeys)
        if (Ini.ValueExists("General", Key))
            S.Placement.emplace();
    if (S.Placement)
        for (int I = 0; I < 5; ++I)
            *PlacementField(*S.Placement, I) =
                ClampToInt(Ini.ReadInteger("General", PlacementKeys[I], 0));
    // Either key sets the group and the other keeps its default: Max=80 alone gives a scale from
    // -50 to 80.
    if (Ini.ValueExists("Thermo", "Max") || Ini.ValueExists("Thermo", "Min")) {
        TThermoScale T;
        T.Max = ClampToInt(Ini.ReadInteger("Thermo", "Max", T.Max));
        T.Min = ClampToInt(Ini.ReadInteger("Thermo", "Min", T.Min));
        S.Thermo = T;
    }
    if (Ini.SectionExists("Filter")) {
        TLogFilter F;
        for (int I = 0; I < FilterOptions; ++I)
            F.Options[I] = Ini.ReadBool("Filter", OptionKey(I), false);
        for (int I = 0; I < 4; ++I) {
            // NAN as the fallback marks a missing key, because 0 could be a real date-time number.
            // The test for finite values also leaves an infinity unset.
            const double V = Ini.ReadFloat("Filter", FilterTimeKeys[I], NAN);
            if (std::isfinite(V))
                *FilterTime(F, I) = V;
        }
        F.SensorName = Ini.ReadString("Filter", "SensorName", "");
        S.Filter = F;
    }
}

void WriteWindowState(platform::TIniFile& Ini, const TSettings& S) {
    WriteColumnWidths(Ini, S.ColumnWidths);
    if (S.Placement) {
        // Works on a copy because PlacementField takes a reference it may change, while S is const
        // here. The filter below is copied for the same reason.
        TPlacement P = *S.Placement;
        for (int I = 0; I < 5; ++I)
            Ini.WriteInteger("General", PlacementKeys[I], *PlacementField(P, I));
    }
    if (S.Thermo) {
        Ini.WriteInteger("Thermo", "Max", S.Thermo->Max);
        Ini.WriteInteger("Thermo", "Min", S.Thermo->Min);
    }
    if (S.Filter) {
        TLogFilter F = *S.Filter;
        for (int I = 0; I < FilterOptions; ++I)
            Ini.WriteBool("Filter", OptionKey(I), F.Options[I]);
        for (int I = 0; I < 4; ++I)
            if (const std::optional<double>& V = *FilterTime(F, I))
                Ini.WriteString("Filter", FilterTimeKeys[I], FloatText(*V));
        Ini.WriteString("Filter", "SensorName", F.SensorName);
    }
}

} // namespace

void WriteColumnWidths(platform::TIniFile& Ini, const std::array<int, ObjLstColumns>& Widths) {
    for (int I = 0; I < ObjLstColumns; ++I)
        Ini.WriteInteger("ObjLst", ColumnKey(I), Widths[I]);
}

std::string FloatText(double Value) {
    char Buffer[64];
    // to_chars ignores the locale and writes a point, so the user's separator is put in
    // afterwards: with a comma, 2.5 becomes 2,5. The 64 characters are ample for the shortest form
    // of a double.
    auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    std::string Text(Buffer, Ec == std::errc() ? End : Buffer);
    const std::string& Sep = platform::DecimalSeparator();
    if (const auto Dot = Text.find('.'); Dot != std::string::npos && Sep != ".")
        Text.replace(Dot, 1, Sep);
    return Text;
}

TSettings DefaultSettings(const std::string& DataDir) {
    TSettings S;
    // The folder /data gives /data/Sound/error.wav, with or without a slash at its end. The files
    // are not looked for here; ApplyRules clears the paths of those that are missing.
    std::string Sound = DataDir;
    if (!Sound.empty() && Sound.back() != '/')
        Sound += '/';
    Sound += "Sound/";
    S.ErrorSound = Sound + "error.wav";
    S.AlarmHSound = Sound + "alarmH.wav";
    S.AlarmLSound = Sound + "alarmL.wav";
    return S;
}

// The order matters. PortType is settled first because the rule for the parallel adapter tests it,
// and that rule follows the table pass because it narrows the general range: port 3 on type 2
// passes the table's 1 to 4 and then becomes 1.
void ApplyRules(TSettings& S, const std::function<bool(const std::string&)>& FileExists) {
    static const TSettings Defaults;
    if (S.PortType != 1 && S.PortType != 2 && S.PortType != 5 && S.PortType != 6 && S.PortType != 7)
        S.PortType = Defaults.PortType;
    for (const TRow& Row : Table()) {
        if (Row.Outside == TOutside::Keep)
            continue;
        // Value is the field itself, an int or a double. The bounds are doubles, which hold every
        // 32-bit int exactly, so one comparison serves both.
        auto Apply = [&](auto& Value, auto Default) {
            if (Value >= Row.Load.Min && Value <= Row.Load.Max) // NaN fails both
                return;
            // Under Clamp a NaN is not above the maximum either and so ends at the lower bound. An
            // IntervalT of 0.2 or NaN becomes 1, while 2000000 passes here and is set to the
            // default 2 below.
            if (Row.Outside == TOutside::UseDefault)
                Value = Default;
            else if (Value > Row.Load.Max)
                Value = static_cast<std::remove_reference_t<decltype(Value)>>(Row.Load.Max);
            else
                Value = static_cast<std::remove_reference_t<decltype(Value)>>(Row.Load.Min);
        };
        if (const auto* F = std::get_if<int TSettings::*>(&Row.Field))
            Apply(S.**F, Defaults.**F);
        else if (const auto* D = std::get_if<double TSettings::*>(&Row.Field))
            Apply(S.**D, Defaults.**D);
    }
    // Longer than the options dialog allows (15 days; 1e300, infinity) is no interval at all.
    if (S.IntervalT > MaxIntervalT)
        S.IntervalT = Defaults.IntervalT;
    // The parallel adapter has two ports.
    if (S.PortType == 2 && S.PortNum > 2)
        S.PortNum = Defaults.PortNum;
    // An empty path means no sound and is left alone without asking FileExists. A cleared path is
    // also what WriteSettings stores if these settings are saved.
    for (std::string* Sound : {&S.ErrorSound, &S.AlarmHSound, &S.AlarmLSound})
        if (!Sound->empty() && !FileExists(*Sound))
            Sound->clear();
    if (S.MqttHost.empty())
        S.MqttHost = Defaults.MqttHost;
    // The topic prefix may stay empty, but the discovery prefix may not: a lone slash is stripped
    // to nothing and then replaced by the default.
    S.MqttTopicPrefix = TopicPrefixRule(S.MqttTopicPrefix, Defaults.MqttTopicPrefix);
    S.MqttDiscoveryPrefix = TopicPrefixRule(S.MqttDiscoveryPrefix, Defaults.MqttDiscoveryPrefix);
    if (S.MqttDiscoveryPrefix.empty())
        S.MqttDiscoveryPrefix = Defaults.MqttDiscoveryPrefix;
    // One bad address replaces the whole list by the default. Port 0 parses well and has to be
    // refused separately here.
    std::vector<std::pair<std::string, int>> Addresses;
    if (!ParseListenList(S.MetricsListen, Addresses) ||
        std::any_of(Addresses.begin(), Addresses.end(),
                    [](const auto& A) { return A.second == 0; }))
        S.MetricsListen = Defaults.MetricsListen;
}

bool ParseListenAddress(const std::string& Text, std::string& Host, int& Port) {
    // The last colon separates the port, so [::1]:9671 splits into [::1] and 9671, and the host is
    // returned as ::1 without brackets. A text that starts with its only colon has no host and is
    // refused.
    const auto Colon = Text.rfind(':');
    if (Colon == std::string::npos || Colon == 0)
        return false;
    std::string H = Text.substr(0, Colon);
    if (H.front() == '[') {
        if (H.size() < 3 || H.back() != ']')
            return false;
        H = H.substr(1, H.size() - 2);
    } else if (H.find(':') != std::string::npos) {
        return false; // an IPv6 address needs its brackets
    }
    if (H.find_first_of(" \t") != std::string::npos)
        return false;
    const std::string PortText = Text.substr(Colon + 1);
    int P = 0;
    // from_chars stops at the first character that is not part of a number, so End must reach the
    // end of the text, or 80x would pass as 80. It accepts a minus sign, hence the test for
    // negative ports, and reports overflow through Ec.
    auto [End, Ec] = std::from_chars(PortText.data(), PortText.data() + PortText.size(), P);
    if (PortText.empty() || Ec != std::errc() || End != PortText.data() + PortText.size() ||
        P < 0 || P > 65535)
        return false;
    Host = H;
    Port = P;
    return true;
}

bool ParseListenList(const std::string& Text, std::vector<std::pair<std::string, int>>& Out) {
    // Out is emptied even when parsing fails later, and after a failure it holds the addresses
    // that came before the bad one.
    Out.clear();
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
        // At the last item find_first_of returns npos; min turns that into the text's length, and
        // Pos then lands past the end and stops the loop. A comma followed by a space yields an
        // empty item, which is skipped.
        const std::size_t End = std::min(Text.find_first_of(" ,\t", Pos), Text.size());
        const std::string Item = Text.substr(Pos, End - Pos);
        Pos = End + 1;
        if (Item.empty())
            continue;
        std::string Host;
        int Port = 0;
        if (!ParseListenAddress(Item, Host, Port))
            return false;
        Out.emplace_back(Host, Port);
    }
    return !Out.empty();
}

TBounds EditBounds(std::string_view Section, std::string_view Key) {
    // The section must match too, because keys such as Enabled occur in several sections.
    for (const TRow& Row : Table())
        if (Row.Edit && Section == Row.Section && Key == Row.Key)
            return *Row.Edit;
    throw std::logic_error("no edit bounds for " + std::string(Section) + "/" + std::string(Key));
}

TSettingsChanges Changes(const TSettings& Old, const TSettings& New) {
    TSettingsChanges C;
    C.Port = Old.PortNum != New.PortNum || Old.PortType != New.PortType;
    C.Scale = Old.TempFormat != New.TempFormat;
    // Compares the periods, not the stored numbers: 0 and 9 both mean npUser, so going from one to
    // the other is no change.
    C.LogType = NamePeriodOf(Old.NewNameGroup) != NamePeriodOf(New.NewNameGroup);
    return C;
}

TSettings ReadSettings(const platform::TIniFile& Ini, const std::string& DataDir) {
    // Each read below passes the field's present value as the fallback, so a missing key keeps the
    // default set here.
    TSettings S = DefaultSettings(DataDir);
    for (const TRow& Row : Table()) {
        std::visit(
            TOverloaded{
                [&](int TSettings::*F) {
                    S.*F = ClampToInt(Ini.ReadInteger(Row.Section, Row.Key, S.*F));
                },
                [&](double TSettings::*F) { S.*F = Ini.ReadFloat(Row.Section, Row.Key, S.*F); },
                [&](bool TSettings::*F) {
                    // Any integer other than 0 counts as true; WriteSettings stores 0 or 1.
                    S.*F = Ini.ReadInteger(Row.Section, Row.Key, S.*F ? 1 : 0) != 0;
                },
                [&](std::string TSettings::*F) {
                    S.*F = Ini.ReadString(Row.Section, Row.Key, S.*F);
                },
                [&](TColour C) {
                    // The cast keeps the low 32 bits, so a stored -1 becomes 4294967295. Colours
                    // have no range check.
                    S.*C.Field =
                        static_cast<uint32_t>(Ini.ReadInteger(Row.Section, Row.Key, S.*C.Field));
                },
                [&](TViewItem V) {
                    S.View[V.Index] =
                        Ini.ReadInteger(Row.Section, Row.Key, S.View[V.Index] ? 1 : 0) != 0;
                },
            },
            Row.Field);
    }
    // The rules cover the table's fields. The window's groups have no rows, so ReadWindowState
    // makes its own checks.
    ApplyRules(S, FileExistsOnDisk);
    ReadWindowState(Ini, S);
    return S;
}

void WriteSettings(platform::TIniFile& Ini, const TSettings& S) {
    // Values are written as they are, without ApplyRules; a caller that sets fields from outside
    // input applies the rules first.
    for (const TRow& Row : Table()) {
        std::visit(
            TOverloaded{
                [&](int TSettings::*F) { Ini.WriteInteger(Row.Section, Row.Key, S.*F); },
                [&](double TSettings::*F) {
                    Ini.WriteString(Row.Section, Row.Key, FloatText(S.*F));
                },
                [&](bool TSettings::*F) { Ini.WriteInteger(Row.Section, Row.Key, S.*F); },
                [&](std::string TSettings::*F) { Ini.WriteString(Row.Section, Row.Key, S.*F); },
                [&](TColour C) { Ini.WriteInteger(Row.Section, Row.Key, S.*C.Field); },
                [&](TViewItem V) { Ini.WriteInteger(Row.Section, Row.Key, S.View[V.Index]); },
            },
            Row.Field);
    }
    WriteWindowState(Ini, S);
}

TPlacement PlacementOr(const std::optional<TPlacement>& Saved, const TPlacement& Current) {
    // When the rectangle is refused, the saved window state goes with it and Current is returned
    // whole. A width or height of 0 counts as empty.
    if (!Saved || Saved->Right <= Saved->Left || Saved->Bottom <= Saved->Top)
        return Current;
    TPlacement P = *Saved;
    if (P.WindowState < 0 || P.WindowState > 2)
        P.WindowState = 0;
    return P;
}

int DriverOfPortType(int PortType) {
    // The stored numbers and the driver numbers differ, so they must not be interchanged: a stored
    // 5 is driver 2. The default covers the stored 1 as well as unknown values.
    switch (PortType) {
    case 2:
        return 1; // DS1410E
    case 5:
        return 2; // DS9097U
    case 6:
        return 3; // DS1490
    case 7:
        return 4; // kernel 1-Wire master
    default:
        return 0; // DS9097E
    }
}

TNamePeriod NamePeriodOf(int NewNameGroup) {
    // A stored 0 and numbers outside 1 to 4 all give npUser.
    switch (NewNameGroup) {
    case 1:
        return npDay;
    case 2:
        return npWeek;
    case 3:
        return npMonth;
    case 4:
        return npYear;
    default:
        return npUser;
    }
}

const std::vector<TSettingKey>& SettingKeys() {
    // Built once from the table, in the same order, so callers may keep the reference.
    static const std::vector<TSettingKey> Keys = [] {
        std::vector<TSettingKey> K;
        for (const TRow& Row : Table())
            K.push_back({Row.Section, Row.Key});
        return K;
    }();
    return Keys;
}

} // namespace vantrel::config
