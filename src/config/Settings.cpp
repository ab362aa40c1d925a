#include "config/Settings.h"

#include "platform/Ini.h"
#include "platform/Locale.h"

#include <charconv>
#include <filesystem>
#include <variant>

namespace vantrel::config {

namespace {

struct TColour {
    uint32_t TSettings::*Field;
};
struct TViewItem {
    int Index;
};
struct TTrayIndex {};

using TField = std::variant<int TSettings::*, double TSettings::*, bool TSettings::*,
                            std::string TSettings::*, TColour, TViewItem>;

struct TRow {
    const char* Section;
    const char* Key;
    TField Field;
};

// In the order the file is written.
const std::vector<TRow>& Table() {
    static const std::vector<TRow> Rows{
        {"General", "PortNum", &TSettings::PortNum},
        {"General", "PortType", &TSettings::PortType},
        {"Measurement", "IntervalT", &TSettings::IntervalT},
        {"Measurement", "TempFormat", &TSettings::TempFormat},
        {"Measurement", "OverDrive", &TSettings::OverDrive},
        {"Measurement", "HighRes", &TSettings::HighRes},
        {"Measurement", "TConvert", &TSettings::TConvert},
        {"LogFile", "SaveLog", &TSettings::SaveLog},
        {"LogFile", "MaxSizeChk1", &TSettings::MaxSizeChk1},
        {"LogFile", "AlwaysRb", &TSettings::AlwaysRb},
        {"LogFile", "Archive", &TSettings::Archive},
        {"LogFile", "MaxSize1", &TSettings::MaxSize1},
        {"LogFile", "NewNameGroup", &TSettings::NewNameGroup},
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
    };
    return Rows;
}

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

bool FileExistsOnDisk(const std::string& Path) {
    std::error_code Ec;
    return std::filesystem::is_regular_file(Path, Ec);
}

int ClampToInt(long long V) {
    if (V > INT32_MAX)
        return INT32_MAX;
    if (V < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(V);
}

} // namespace

std::string FloatText(double Value) {
    char Buffer[64];
    auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    std::string Text(Buffer, Ec == std::errc() ? End : Buffer);
    const std::string& Sep = platform::DecimalSeparator();
    if (const auto Dot = Text.find('.'); Dot != std::string::npos && Sep != ".")
        Text.replace(Dot, 1, Sep);
    return Text;
}

TSettings DefaultSettings(const std::string& DataDir) {
    TSettings S;
    std::string Sound = DataDir;
    if (!Sound.empty() && Sound.back() != '/')
        Sound += '/';
    Sound += "Sound/";
    S.ErrorSound = Sound + "error.wav";
    S.AlarmHSound = Sound + "alarmH.wav";
    S.AlarmLSound = Sound + "alarmL.wav";
    return S;
}

void ApplyRules(TSettings& S, const std::function<bool(const std::string&)>& FileExists) {
    if (S.PortType != 1 && S.PortType != 2 && S.PortType != 5 && S.PortType != 6 && S.PortType != 7)
        S.PortType = 1;
    if (S.PortNum < 1 || S.PortNum > 4 || (S.PortType == 2 && S.PortNum > 2))
        S.PortNum = 1;
    if (!(S.IntervalT >= 1)) // NaN as well
        S.IntervalT = 1;
    if (S.TempFormat < 0 || S.TempFormat > 2)
        S.TempFormat = 0;
    if (S.TConvert < 1)
        S.TConvert = 1;
    if (S.TConvert > 5000)
        S.TConvert = 5000;
    if (S.NewNameGroup < 0 || S.NewNameGroup > 4)
        S.NewNameGroup = 1;
    for (std::string* Sound : {&S.ErrorSound, &S.AlarmHSound, &S.AlarmLSound})
        if (!Sound->empty() && !FileExists(*Sound))
            Sound->clear();
}

TSettings ReadSettings(const platform::IniFile& Ini, const std::string& DataDir) {
    TSettings S = DefaultSettings(DataDir);
    for (const TRow& Row : Table()) {
        std::visit(
            Overloaded{
                [&](int TSettings::*F) {
                    S.*F = ClampToInt(Ini.ReadInteger(Row.Section, Row.Key, S.*F));
                },
                [&](double TSettings::*F) { S.*F = Ini.ReadFloat(Row.Section, Row.Key, S.*F); },
                [&](bool TSettings::*F) {
                    S.*F = Ini.ReadInteger(Row.Section, Row.Key, S.*F ? 1 : 0) != 0;
                },
                [&](std::string TSettings::*F) {
                    S.*F = Ini.ReadString(Row.Section, Row.Key, S.*F);
                },
                [&](TColour C) {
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
    ApplyRules(S, FileExistsOnDisk);
    return S;
}

TSettings ReadSettings(const std::string& IniPath, const std::string& DataDir) {
    platform::IniFile Ini(IniPath);
    Ini.Load();
    if (!Ini.SectionExists("ObjLst")) {
        WriteColumnWidths(Ini, DefaultColumnWidths);
        Ini.Save();
    }
    return ReadSettings(Ini, DataDir);
}

void WriteSettings(platform::IniFile& Ini, const TSettings& S) {
    for (const TRow& Row : Table()) {
        std::visit(
            Overloaded{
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
}

bool WriteSettings(const std::string& IniPath, const TSettings& S, std::string* Error) {
    platform::IniFile Ini(IniPath);
    Ini.Load();
    WriteSettings(Ini, S);
    return Ini.Save(Error);
}

std::array<int, ObjLstColumns> ReadColumnWidths(const platform::IniFile& Ini) {
    std::array<int, ObjLstColumns> W = DefaultColumnWidths;
    for (int I = 0; I < ObjLstColumns; ++I) {
        const long long V = Ini.ReadInteger("ObjLst", "Col" + std::to_string(I), W[I]);
        if (V > 0 && V < 10000)
            W[I] = static_cast<int>(V);
    }
    return W;
}

void WriteColumnWidths(platform::IniFile& Ini, const std::array<int, ObjLstColumns>& Widths) {
    for (int I = 0; I < ObjLstColumns; ++I)
        Ini.WriteInteger("ObjLst", "Col" + std::to_string(I), Widths[I]);
}

TPlacement ReadPlacement(const platform::IniFile& Ini, const TPlacement& Current) {
    TPlacement P;
    P.Left = ClampToInt(Ini.ReadInteger("General", ".Left", Current.Left));
    P.Top = ClampToInt(Ini.ReadInteger("General", ".Top", Current.Top));
    P.Right = ClampToInt(Ini.ReadInteger("General", ".Right", Current.Right));
    P.Bottom = ClampToInt(Ini.ReadInteger("General", ".Bottom", Current.Bottom));
    P.WindowState = ClampToInt(Ini.ReadInteger("General", ".WindowState", Current.WindowState));
    if (P.WindowState < 0 || P.WindowState > 2)
        P.WindowState = 0;
    if (P.Right <= P.Left || P.Bottom <= P.Top) {
        P.Left = Current.Left;
        P.Top = Current.Top;
        P.Right = Current.Right;
        P.Bottom = Current.Bottom;
    }
    return P;
}

void WritePlacement(platform::IniFile& Ini, const TPlacement& P) {
    Ini.WriteInteger("General", ".Left", P.Left);
    Ini.WriteInteger("General", ".Top", P.Top);
    Ini.WriteInteger("General", ".Right", P.Right);
    Ini.WriteInteger("General", ".Bottom", P.Bottom);
    Ini.WriteInteger("General", ".WindowState", P.WindowState);
}

int DriverOfPortType(int PortType) {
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
    static const std::vector<TSettingKey> Keys = [] {
        std::vector<TSettingKey> K;
        for (const TRow& Row : Table())
            K.push_back({Row.Section, Row.Key});
        return K;
    }();
    return Keys;
}

} // namespace vantrel::config
