#pragma once
// The program's settings file "Vantrel.INI": every section and key, its default and the rule a
// value must obey when read. One table drives reading and writing, so a key cannot be read under
// one name and written under another. The window program and the command-line front end share it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {
class TIniFile;
}

namespace vantrel::config {

inline constexpr const char* SettingsFileName = "Vantrel.INI";
inline constexpr int ObjLstColumns = 8;
inline constexpr std::array<int, ObjLstColumns> DefaultColumnWidths{65, 190, 140, 140,
                                                                    60, 55,  115, 95};
// Items of the "View" menu: table, status bar, chart, tool bar.
inline constexpr int ViewItems = 4;

// The main window's normal placement: section "General", keys ".Left", ".Top", ".Right",
// ".Bottom" and ".WindowState".
struct TPlacement {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int WindowState = 0; // 0 normal, 1 minimised, 2 maximised
    bool operator==(const TPlacement&) const = default;
};

// The thermometer window's scale in whole degrees Celsius: section "Thermo", keys "Max" and
// "Min" (read as stored; the window checks them).
struct TThermoScale {
    int Max = 50, Min = -50;
    bool operator==(const TThermoScale&) const = default;
};

// The log viewer's filter: section "Filter", keys "Option0".."Option10", "MaxDate", "MinDate",
// "MaxTime", "MinTime" (date-time numbers; none when missing or not a number) and "SensorName".
inline constexpr int FilterOptions = 11;
struct TLogFilter {
    std::array<bool, FilterOptions> Options{};
    std::optional<double> MaxDate, MinDate, MaxTime, MinTime;
    std::string SensorName;
    bool operator==(const TLogFilter&) const = default;
};

struct TSettings {
    // General
    int PortNum = 1;
    int PortType = 1;
    // Measurement
    double IntervalT = 2;
    int TempFormat = 0;
    bool OverDrive = true;
    bool HighRes = true;
    int TConvert = 750;
    int ReadRetries = 2;
    // LogFile
    bool SaveLog = true;
    bool MaxSizeChk1 = true;
    bool AlwaysRb = false;
    bool Archive = true;
    int MaxSize1 = 1024;
    int NewNameGroup = 1;
    // Sound (defaults depend on the data folder: see DefaultSettings)
    std::string ErrorSound;
    std::string AlarmHSound;
    std::string AlarmLSound;
    bool Loop = false;
    bool SoundEnabled = true;
    bool Speaker = true;
    bool Takt = false;
    // Chart
    bool LeftAxisGrid = true;
    bool BottomAxisGrid = true;
    bool LeftAxisAuto = true;
    bool LegendVisible = true;
    double LeftAxisMax = 50;
    double LeftAxisMin = -50;
    int BottomAxisTicks = 35;
    int BottomAxisMinor = 5;
    // Colours: low byte red, then green, then blue.
    uint32_t ChartBGColor = 12632256;
    uint32_t ChartFontColor = 0;
    uint32_t ChartGridColor = 0;
    // Splitter
    int SplitterTop = 200;
    // Table
    uint32_t TableBGColor = 16777215;
    uint32_t TableFixColor = 8421504;
    uint32_t TableFontColor = 0;
    uint32_t TableFixFontColor = 0;
    // Status
    uint32_t StatusBGColor = 12632256;
    uint32_t StatusFontColor = 0;
    uint32_t StatusProgress = 8388608;
    // Startup
    bool StartupWin = false;
    bool StartupStart = false;
    bool StartupMin = false;
    std::string Lang; // empty: the locale's language
    // View
    std::array<bool, ViewItems> View{true, true, true, true};
    // TrayIcon
    int TrayIndex = -1;
    // MQTT. An empty client id or topic prefix stands for one made from the machine's host name
    // when connecting, so a settings file copied to another machine does not publish as this one.
    // The password never lives here: it comes from PasswordFile or the environment.
    bool MqttEnabled = false;
    std::string MqttHost = "localhost";
    int MqttPort = 1883;
    bool MqttTLS = false;
    std::string MqttCAFile;
    std::string MqttUser;
    std::string MqttPasswordFile;
    std::string MqttClientId;
    std::string MqttTopicPrefix;
    int MqttQoS = 0;
    bool MqttRetain = true;
    bool MqttDiscovery = false;
    std::string MqttDiscoveryPrefix = "homeassistant";
    bool MqttSwitchCommands = false;
    bool MqttMonitorCommands = false;
    int MqttSwitchRateLimit = 6; // changes a switch obeys per minute over MQTT
    // Metrics: the Prometheus endpoint, on the loopback interface unless set otherwise.
    bool MetricsEnabled = false;
    // The HTTP server's addresses (several separated by spaces or commas), shared by the
    // metrics endpoint and the web dashboard.
    std::string MetricsListen = "127.0.0.1:9671";
    // Web: the dashboard and its JSON API on the same server.
    bool WebEnabled = false;
    // Changes through the dashboard (start/stop/mute, switches, limits, names) after a login.
    bool WebControl = false;
    // A PEM certificate and its private key: the server speaks HTTPS only.
    std::string WebCertFile;
    std::string WebKeyFile;
    // Health: a sensor is reported when over the last hour at least HealthMinReads reads were
    // made and more than HealthFailureRate percent of them failed.
    int HealthFailureRate = 10;
    int HealthMinReads = 5;

    // What the window keeps of itself. The groups that may be absent are written only when set,
    // so that a file without them stays without them.
    std::array<int, ObjLstColumns> ColumnWidths = DefaultColumnWidths; // "ObjLst", "Col0".."Col7"
    std::optional<TPlacement> Placement;
    std::optional<TThermoScale> Thermo;
    std::optional<TLogFilter> Filter;

    bool operator==(const TSettings&) const = default;
};

// The longest poll interval in seconds (the options dialog's bound).
inline constexpr double MaxIntervalT = 1300000;

// The defaults, with the sound files in DataDir's "Sound" folder.
TSettings DefaultSettings(const std::string& DataDir);

// A closed range of values.
struct TBounds {
    double Min = 0, Max = 0;
};

// The bounds the options dialog checks for the key (IntervalT, TConvert, MaxSize1); the table has
// them beside each key's default and load rule. A key without them is a programming error.
TBounds EditBounds(std::string_view Section, std::string_view Key);

// What applying New in place of Old must redo beyond copying the fields: reopen the session on
// another port or adapter, show temperatures in another scale, rename the data log by another
// period.
struct TSettingsChanges {
    bool Port = false;
    bool Scale = false;
    bool LogType = false;
    bool operator==(const TSettingsChanges&) const = default;
};
TSettingsChanges Changes(const TSettings& Old, const TSettings& New);

// Brings every field within the rules of the table; FileExists decides which sound files are
// forgotten. Used after reading and by anyone who sets fields from outside input.
void ApplyRules(TSettings& S, const std::function<bool(const std::string&)>& FileExists);

// Reads from a loaded file (see TSettingsStore for the file itself); missing or unreadable keys
// give the defaults.
TSettings ReadSettings(const platform::TIniFile& Ini, const std::string& DataDir);
// Writes every key in the file's section order, keeping whatever else the file holds.
void WriteSettings(platform::TIniFile& Ini, const TSettings& S);
// The column widths alone (section "ObjLst").
void WriteColumnWidths(platform::TIniFile& Ini, const std::array<int, ObjLstColumns>& Widths);

// The saved placement fitted for use: Current when none was saved or the saved rectangle is
// empty; a window state other than 0..2 as normal.
TPlacement PlacementOr(const std::optional<TPlacement>& Saved, const TPlacement& Current);

// A float as the shortest decimal text that reads back to the same value, with the user's
// decimal separator.
std::string FloatText(double Value);

// The adapter of a "PortType" value: 1 DS9097E, 2 DS1410E, 5 DS9097U, 6 DS1490, 7 a master of
// the kernel's 1-Wire subsystem (W1); any other value as DS9097E. Returned as the devices layer's
// TDriver number.
int DriverOfPortType(int PortType);
// The data log's naming period of "NewNameGroup": 1 day, 2 week, 3 month, 4 year, other: user.
enum TNamePeriod { npUser = 0, npDay = 1, npWeek = 2, npMonth = 3, npYear = 4 };
TNamePeriod NamePeriodOf(int NewNameGroup);

// "HOST:PORT" or "[IPV6]:PORT" with a port 0..65535 (0: any free port, which the settings'
// rules refuse); false leaves Host and Port alone.
[[nodiscard]] bool ParseListenAddress(const std::string& Text, std::string& Host, int& Port);
// Several listen addresses separated by spaces or commas; false when there is none or one is not
// HOST:PORT.
[[nodiscard]] bool ParseListenList(const std::string& Text,
                                   std::vector<std::pair<std::string, int>>& Out);

// One row of the settings table, for tools that list or check the file.
struct TSettingKey {
    const char* Section;
    const char* Key;
};
const std::vector<TSettingKey>& SettingKeys();

} // namespace vantrel::config
