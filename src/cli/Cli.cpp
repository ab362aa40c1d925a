#include "cli/Cli.h"

#include "cli/MonitorService.h"
#include "config/SettingsStore.h"
#include "devices/AdapterFactory.h"
#include "devices/AlarmLimits.h"
#include "devices/BusHealth.h"
#include "devices/DeviceListService.h"
#include "devices/DeviceStack.h"
#include "devices/Family.h"
#include "devices/PortDoctor.h"
#include "lang/Format.h"
#include "log/DateFormat.h"
#include "log/EventLog.h"
#include "log/LogCommands.h"
#include "onewire/NetworkFile.h"
#include "platform/BuildInfo.h"
#include "platform/DataDir.h"
#include "platform/DataDirLock.h"
#include "platform/Text.h"
#include "platform/TimeStamp.h"
#include "web/WebJson.h"
#include "web/WebPassword.h"

#include <nlohmann/json.hpp>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace vantrel::cli {

using namespace devices;
// Objects keep their keys in the order written.
using json = nlohmann::ordered_json;

namespace {

const char* const Usage =
    "Usage: vantrel-cli [OPTIONS] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  search                       find switches and sensors on the 1-Wire network and add\n"
    "                               the new ones to the device lists\n"
    "  read                         convert and read every sensor of the list (searching\n"
    "                               first when the list is empty)\n"
    "  limits NAME|ID TH TL         write the alarm limits into a sensor and show what it holds\n"
    "  switch NAME|ID on|off|state  switch a DS2405 on or off, or show its state\n"
    "  log dump FILE [--sort KIND [--desc]] [--name NAME] [--family HEX] [--id SERIAL]\n"
    "                [--from DATE] [--to DATE]\n"
    "                               the records of a data log, filtered and sorted\n"
    "                               (KIND: 0 default, 1 datetime, 2 date, 3 time, 4 id,\n"
    "                               5 name, 6 family, 7 temp; DATE: YYYY-MM-DD or DD.MM.YYYY)\n"
    "  log stats FILE               count, period, highest, lowest and average temperature\n"
    "  log export FILE --format txt|csv|html [--from-item N] [--to-item M] -o OUT\n"
    "                               write a data log's records as text, CSV or HTML\n"
    "  journal [FILE]               the event journal (event.dat of the data folder by\n"
    "                               default)\n"
    "  monitor [--duration S] [--verbose]\n"
    "                               monitor without a window: log, alarms, actuators and\n"
    "                               speaker as set; states, alarms, errors and recoveries\n"
    "                               (--verbose: a line per cycle); a lost adapter is retried\n"
    "                               by itself; SIGTERM or SIGINT ends it, SIGHUP reads the\n"
    "                               settings again\n"
    "  doctor                       check the configured port step by step: its device,\n"
    "                               stable name, access rights, other users of it, kernel\n"
    "                               drivers, the adapter, the bus, a search and a test read\n"
    "                               of each sensor; each line OK or the problem and its fix\n"
    "  replace OLD NEW              a new sensor on the bus (NEW, its ROM id) takes the place\n"
    "                               of the listed sensor OLD (name or ROM id): its name,\n"
    "                               settings, actuators, limits and health history\n"
    "  web-password                 set the password of the web dashboard's control: read\n"
    "                               from standard input (twice and without echo on a\n"
    "                               terminal), kept only as a hash in the file web-password\n"
    "                               of the data folder\n"
    "  health [--reset]             what each sensor and the bus met over time (reads, CRC\n"
    "                               failures, retries, absences, power-on values, shorts);\n"
    "                               --reset starts the counters again\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR               the data folder (settings, device lists, logs)\n"
    "  --adapter TYPE               DS9097E, DS9097U, DS1410E, DS1490 or W1 (default: settings)\n"
    "  --port N                     port number 1..4 (default: settings)\n"
    "  --target PATH|sim:FILE       the port's device (usb:N, usb:BUS-PORT, usb:SERIAL for\n"
    "                               DS1490; w1_bus_masterN, sysfs: or sysfs:DIR for W1), or a\n"
    "                               simulated network from FILE (usbsim:FILE: through an\n"
    "                               emulated DS1490; w1sim:FILE: an emulated kernel master);\n"
    "                               a relative FILE or DIR is in the current folder\n"
    "  --scale C|F|K                temperature scale (default: settings)\n"
    "  --json                       machine-readable output; a failure also prints\n"
    "                               {\"error\": TEXT, \"exit_status\": N}\n"
    "  --root DIR                   the doctor looks for /dev, /proc and /sys under DIR\n"
    "  -h, --help                   show this text\n"
    "  --version                    show the program's version\n"
    "\n"
    "Exit status: 0 success, 1 device or file error, 2 bad usage.\n";

struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    TFailure(const std::string& What, json More)
        : std::runtime_error(What), Details(std::move(More)) {}
    // What the command found before it failed, for the --json error report.
    json Details = json::object();
};

struct TOptions {
    std::string DataDir, Target;
    std::string Root; // the doctor looks for /dev, /proc, /sys and /etc under it (empty: here)
    std::optional<TDriver> Adapter;
    std::optional<int> Port;
    std::optional<TTempFormat> Scale;
    std::optional<double> Duration;
    bool Json = false, Help = false, Version = false, Reset = false, Verbose = false;
    std::vector<std::string> Words; // the command and its arguments
};

TOptions ParseOptions(const std::vector<std::string>& Args) {
    TOptions O;
    for (size_t i = 0; i < Args.size(); ++i) {
        std::string Arg = Args[i];
        if (Arg == "-h") {
            O.Help = true;
            continue;
        }
        if (Arg.size() < 3 || Arg.compare(0, 2, "--") != 0) {
            O.Words.push_back(Arg);
            // The log and journal commands read their own options.
            if (O.Words.size() == 1 && (Arg == "log" || Arg == "journal")) {
                O.Words.insert(O.Words.end(), Args.begin() + static_cast<long>(i) + 1, Args.end());
                break;
            }
            continue;
        }
        std::optional<std::string> Inline;
        if (const size_t Eq = Arg.find('='); Eq != std::string::npos) {
            Inline = Arg.substr(Eq + 1);
            Arg.resize(Eq);
        }
        auto Value = [&]() -> std::string {
            if (Inline)
                return *Inline;
            if (i + 1 >= Args.size())
                throw TUsageError(Arg + " needs a value");
            return Args[++i];
        };
        if (Arg == "--json") {
            O.Json = true;
        } else if (Arg == "--reset") {
            O.Reset = true;
        } else if (Arg == "--verbose") {
            O.Verbose = true;
        } else if (Arg == "--root") {
            O.Root = Value();
        } else if (Arg == "--help") {
            O.Help = true;
        } else if (Arg == "--version") {
            O.Version = true;
        } else if (Arg == "--data-dir") {
            O.DataDir = Value();
            if (O.DataDir.empty())
                throw TUsageError("--data-dir needs a folder");
        } else if (Arg == "--target") {
            O.Target = platform::Trim(Value());
            if (O.Target.empty())
                throw TUsageError("--target needs a device path or sim:FILE");
        } else if (Arg == "--adapter") {
            const std::string V = platform::UpperCase(Value());
            if (V == "DS9097E")
                O.Adapter = drvDS9097E;
            else if (V == "DS9097U")
                O.Adapter = drvDS9097U;
            else if (V == "DS1410E")
                O.Adapter = drvDS1410E;
            else if (V == "DS1490")
                O.Adapter = drvDS1490;
            else if (V == "W1")
                O.Adapter = drvW1;
            else
                throw TUsageError("unknown adapter " + V);
        } else if (Arg == "--port") {
            const std::string V = Value();
            if (V.size() != 1 || V[0] < '1' || V[0] > '4')
                throw TUsageError("the port number must be 1, 2, 3 or 4");
            O.Port = V[0] - '0';
        } else if (Arg == "--duration") {
            const std::string V = Value();
            char* End = nullptr;
            const double Seconds = std::strtod(V.c_str(), &End);
            if (V.empty() || *End != '\0' || !(Seconds > 0) || Seconds > 1e9)
                throw TUsageError("the duration must be a number of seconds above 0");
            O.Duration = Seconds;
        } else if (Arg == "--scale") {
            const std::string V = platform::UpperCase(Value());
            if (V == "C")
                O.Scale = tfCelsius;
            else if (V == "F")
                O.Scale = tfFarenheit;
            else if (V == "K")
                O.Scale = tfKelvin;
            else
                throw TUsageError("the scale must be C, F or K");
        } else {
            throw TUsageError("unknown option " + Arg);
        }
    }
    return O;
}

std::string Kind(const TSensorInfo& Item) {
    return Item.Family() == famDS2405 ? "switch" : "sensor";
}

// Pads UTF-8 text to Width characters.
std::string Pad(const std::string& Text, size_t Width) {
    const size_t N = platform::CharCount(Text);
    return N >= Width ? Text + " " : Text + std::string(Width - N, ' ');
}

// A temperature for scripts: null when the reading failed; rounded to what the sensors resolve,
// so that 10.4 does not come out as 10.399999999999999.
json Number(double Value) {
    return IsTemperature(Value) ? json(std::round(Value * 1e4) / 1e4) : json(nullptr);
}

// Time the work of a command may take with a working adapter, with a wide margin: a session
// start, a switch or a limit write; a search and each device it finds; a conversion and each
// sensor read.
constexpr int64_t commandBaseMs = 10000;
constexpr int64_t searchBaseMs = 10000;
constexpr int64_t searchPerDeviceMs = 2000;
constexpr int64_t readPerSensorMs = 1000;

// Everything one command works on: the data folder, its settings and lists, and the session.
class TJob {
public:
    TJob(const TOptions& O, platform::TEventPump& EventPump)
        : Pump(EventPump), Devices(
                               ChooseDir(O), [this] { return Pump.TickCount(); }, Pump) {
        const config::TSettingsStore Store(DataDir);
        const config::TSettings Config = Store.Read();
        Devices.Configure(Store.File(), Config);
        // The command line chooses over the settings.
        if (O.Adapter)
            Session.SetPortType(*O.Adapter);
        if (O.Port)
            Session.SetPortNum(*O.Port);
        if (O.Scale)
            Sensors.SetTempFormat(*O.Scale);
        // A file named on the command line is where the user stands, not in the data folder.
        if (!O.Target.empty())
            Factory.MapPort(
                Session.PortName(),
                TAdapterFactory::TargetIn(O.Target, std::filesystem::current_path().string()));
        Health.SetThreshold(Config.HealthFailureRate, Config.HealthMinReads);
        Session.OnError = [this](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
            BusError = Err;
        };
    }

    // Opens the session and loads the lists. Switches are touched only by the commands that
    // need them: the list loads without the session, which would read every switch.
    void Start() {
        AllowMs(commandBaseMs);
        Session.SetActive(true);
        if (!Session.GetActive())
            throw TFailure(Explain(Session.LastResult()));
        BusError = 0;
        // The switch list loads without the session, which would read every switch: switches
        // are touched only by the commands that need them.
        Switches.SetSession(nullptr);
        Lists.Load(ListFilesIn(DataDir));
        Switches.SetSession(&Session);
    }

    // The program's text for a result code, with the port and the system's reason where the
    // adapter failed.
    std::string Explain(int Code) const {
        if (Deadline && std::chrono::steady_clock::now() >= *Deadline)
            return ErrorText(errPortNotAvailable) + " (" + Session.PortName() +
                   ": the adapter answers too slowly; the work did not finish within " +
                   std::to_string(AllowedMs / 1000) + " s)";
        return Session.Explain(Code);
    }

    // No command runs on without end: bus work fails once the time the command's work allows
    // (Ms from the start of the command) is up, as with an adapter that answers too slowly.
    void AllowMs(int64_t Ms) {
        AllowedMs = Ms;
        Deadline = Begun + std::chrono::milliseconds(Ms);
        Api.SetDeadline(Deadline);
    }

    void SaveLists() {
        const std::vector<std::string> Failed = Lists.Save(ListFilesIn(DataDir));
        if (!Failed.empty())
            throw TFailure(Failed.front());
    }

    // The switch search, then the sensor search; either list stops at 255 devices. Every device
    // found allows the search more time.
    TSearchCounts Search() {
        int Code = 0;
        auto Keep = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) { Code = Err; };
        Switches.OnError = Keep;
        Sensors.OnError = Keep;
        AllowMs(searchBaseMs);
        const TSearchCounts R = Lists.Search([this](int Found) {
            AllowMs(searchBaseMs + searchPerDeviceMs * Found);
            return true;
        });
        Switches.OnError = nullptr;
        Sensors.OnError = nullptr;
        SaveLists();
        if (R.SwitchesAdded < 0 || R.SensorsAdded < 0)
            throw TFailure("the search failed: " + Explain(Code));
        return R;
    }

    std::string HealthPath() const { return DataDir + "/" + HealthFileName; }

    void LoadHealth() {
        if (!Health.Load(HealthPath()))
            throw TFailure(HealthPath() + ": not a health file");
    }

    void SaveHealth() {
        std::string Error;
        if (!Health.Save(HealthPath(), &Error))
            throw TFailure(HealthPath() + ": " + Error);
    }

    // Counts a reading; a sensor whose failures pass the threshold gets a journal line.
    void CountReading(const TSensorInfo& Item) {
        if (!Health.SensorRead(Item.SerialID, Item.LastRead, Pump.Now()))
            return;
        const TSensorHealth& H = Health.Sensors().at(Item.SerialID);
        AddJournal(HealthWarningText(Item.Name, H, Pump.Now()), Item.SerialID);
    }

    void AddJournal(const std::string& Event, const std::string& Extra) {
        const std::string Path = DataDir + "/event.dat";
        log::TEventLog Journal;
        Journal.LoadFromFile(Path);
        Journal.Add(log::JournalDateText(Pump.Now()), Event, Extra);
        std::string Error;
        if (!Journal.SaveToFile(Path, &Error))
            std::fprintf(stderr, "vantrel-cli: the journal was not written: %s\n", Error.c_str());
    }

    // Commands that rewrite what a monitor on the folder keeps in memory (and writes back) run
    // only while none runs.
    void Lock(platform::TDataDirLock& Held, const std::string& Program, const std::string& There) {
        if (!Held.Acquire(DataDir, Program))
            throw TFailure(Held.Holder().empty() ? Held.Error()
                                                 : DataDir + " is in use by " + Held.Holder() +
                                                       "; " + There + ", or stop it first");
    }

    platform::TEventPump& Pump;
    std::string DataDir;
    TDeviceStack Devices;
    TAdapterFactory& Factory = Devices.Factory;
    TBusApi& Api = Devices.Api;
    TBusSession& Session = Devices.Session;
    TSensorList& Sensors = Devices.Sensors;
    TSwitchList& Switches = Devices.Switches;
    TPortList& Ports = Devices.Ports;
    TDeviceListService& Lists = Devices.Lists;
    TBusHealth Health;
    int BusError = 0;
    const std::chrono::steady_clock::time_point Begun = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> Deadline;
    int64_t AllowedMs = 0;

private:
    std::string ChooseDir(const TOptions& O) {
        const platform::TDataDirChoice Choice = platform::ChooseDataDir(O.DataDir);
        if (Choice.Path.empty())
            throw TFailure(Choice.Error);
        DataDir = Choice.Path;
        return DataDir;
    }
};

void Expect(bool Condition, const std::string& Problem) {
    if (!Condition)
        throw TUsageError(Problem);
}

int FindDevice(const TDeviceList& List, const std::string& Key, const char* What) {
    int Index = List.IndexOfName(Key, Key);
    if (Index < 0)
        Index = List.IndexOfSerial(platform::UpperCase(platform::Trim(Key)));
    if (Index < 0)
        throw TFailure(std::string("no ") + What + " \"" + Key +
                       "\" in the device list (run search first)");
    return Index;
}

double ParseNumber(const std::string& Text, const char* What) {
    std::string T = platform::Trim(Text);
    for (char& C : T)
        if (C == ',')
            C = '.';
    char* End = nullptr;
    const double V = std::strtod(T.c_str(), &End);
    if (T.empty() || *End != '\0' || !std::isfinite(V))
        throw TUsageError(std::string(What) + " must be a number, not \"" + Text + "\"");
    return V;
}

// ---- commands ----

int SearchCommand(TJob& J, bool Json, std::ostream& Out) {
    J.Start();
    const TSearchCounts R = J.Search();
    std::vector<const TSensorInfo*> Devices;
    for (int i = 0; i < J.Switches.Count(); ++i)
        Devices.push_back(J.Switches.Items(i));
    for (int i = 0; i < J.Sensors.Count(); ++i)
        Devices.push_back(J.Sensors.Items(i));
    if (Json) {
        json List = json::array();
        for (const TSensorInfo* D : Devices)
            List.push_back({{"kind", Kind(*D)},
                            {"id", D->SerialID},
                            {"name", D->Name},
                            {"family", D->Family()}});
        const json Result = {
            {"found", {{"sensors", R.SensorsFound}, {"switches", R.SwitchesFound}}},
            {"added", {{"sensors", R.SensorsAdded}, {"switches", R.SwitchesAdded}}},
            {"devices", List}};
        Out << Result.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        return ExitOk;
    }
    Out << "Found: " << R.SensorsFound << " sensors, " << R.SwitchesFound << " switches\n"
        << "Added: " << R.SensorsAdded << " sensors, " << R.SwitchesAdded << " switches\n";
    for (const TSensorInfo* D : Devices)
        Out << Pad(Kind(*D), 7) << Pad(D->SerialID, 17) << D->Name << "\n";
    return ExitOk;
}

// A cycle's bus result for the health counters: what the reset or the session met.
TCycleReport CycleOf(int BusError) {
    TCycleReport Cycle;
    Cycle.Shorted = BusError == errShorted;
    Cycle.NoPresence = BusError == errNotPresent;
    Cycle.AdapterErrors = BusError != 0 && !Cycle.Shorted && !Cycle.NoPresence ? 1 : 0;
    return Cycle;
}

int ReadCommand(TJob& J, bool Json, std::ostream& Out) {
    J.LoadHealth();
    try {
        J.Start();
    } catch (const TFailure&) {
        J.Health.CycleDone(CycleOf(J.Session.LastResult()));
        J.SaveHealth();
        throw;
    }
    if (J.Sensors.Count() == 0)
        J.Search();
    std::vector<double> Temps(static_cast<size_t>(J.Sensors.Count()), FailedTemperature(0));
    J.Sensors.OnTemperature = [&](TComponent*, TSensorInfo* Item, double T) {
        const int i = J.Sensors.IndexOf(Item);
        if (i >= 0 && static_cast<size_t>(i) < Temps.size())
            Temps[static_cast<size_t>(i)] = T;
        J.CountReading(*Item);
    };
    if (J.Sensors.Count() > 0) {
        const auto Now = std::chrono::steady_clock::now();
        const int64_t Spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Now - J.Begun).count();
        const int64_t PerSensor = readPerSensorMs + J.Sensors.GetTimeConv();
        J.AllowMs(Spent + commandBaseMs + PerSensor * J.Sensors.Count());
        const uint32_t Begin = J.Pump.TickCount();
        const uint64_t ResyncsBefore = J.Api.Resyncs();
        J.Sensors.ConvertAll();
        const uint32_t Converted = J.Pump.TickCount();
        if (J.BusError == 0)
            J.Sensors.ReadAll();
        TCycleReport Cycle = CycleOf(J.BusError);
        Cycle.CycleMs = J.Pump.TickCount() - Begin;
        Cycle.ConversionMs = Converted - Begin;
        Cycle.Resyncs = static_cast<int>(J.Api.Resyncs() - ResyncsBefore);
        J.Health.CycleDone(Cycle);
        J.SaveHealth();
    }
    // What was read is shown also when the read as a whole failed: the adapter was lost, or
    // not one of the sensors switched on gave a reading.
    int Problem = J.BusError;
    int Enabled = 0, Readings = 0;
    const TTempFormat Scale = J.Sensors.GetTempFormat();
    json List = json::array();
    for (int i = 0; i < J.Sensors.Count(); ++i) {
        const TSensorInfo& S = *J.Sensors.Items(i);
        const double T = Temps[static_cast<size_t>(i)];
        if (S.Values[tvStatus] == errPortNotAvailable && Problem == 0)
            Problem = errPortNotAvailable;
        if (S.Enabled) {
            ++Enabled;
            Readings += IsTemperature(T) ? 1 : 0;
        }
        // A switched-off sensor is shown as off, not checked against its limits.
        const TAlarmType Alarm = S.Enabled ? J.Sensors.CheckAlarm(i) : atOff;
        const std::string Text = FormatTemp(Scale, 3, T);
        if (Json) {
            const TLimits L = J.Sensors.GetLimits(i);
            List.push_back({{"name", S.Name},
                            {"id", S.SerialID},
                            {"family", S.Family()},
                            {"enabled", S.Enabled},
                            {"status", S.Values[tvStatus]},
                            {"value", Number(T)},
                            {"text", Text},
                            {"alarm", AlarmName(Alarm)},
                            {"th", Number(L.first)},
                            {"tl", Number(L.second)}});
        } else {
            Out << Pad(S.Name, 20) << Pad(S.SerialID, 17) << Pad(Text, 14) << AlarmName(Alarm)
                << "\n";
        }
    }
    std::string Failed;
    if (Problem != 0)
        Failed = J.Explain(Problem);
    else if (Enabled > 0 && Readings == 0)
        Failed = "no sensor could be read";
    // What was read goes with the error into one document.
    if (Json && !Failed.empty())
        throw TFailure(Failed, {{"sensors", List}});
    if (Json)
        Out << List.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    else if (J.Sensors.Count() == 0)
        Out << "No sensors on the network.\n";
    if (!Failed.empty())
        throw TFailure(Failed);
    return ExitOk;
}

int LimitsCommand(TJob& J, const std::vector<std::string>& W, bool Json, std::ostream& Out,
                  std::ostream& Err) {
    Expect(W.size() == 4, "limits needs NAME|ID TH TL");
    const double Th = ParseNumber(W[2], "TH");
    const double Tl = ParseNumber(W[3], "TL");
    const TTempFormat Scale = J.Sensors.GetTempFormat();
    const TLimitProblem Problem = CheckLimits(Scale, {Th, Tl});
    Expect(Problem != TLimitProblem::NotWhole,
           "limits are whole degrees, not \"" + W[2] + "\" and \"" + W[3] + "\"");
    Expect(Problem != TLimitProblem::OutOfRange, LimitRangeText(Scale));
    Expect(Problem != TLimitProblem::HighBelowLow, "TH " + W[2] + " is below TL " + W[3]);
    J.LoadHealth();
    J.Start();
    const int Index = FindDevice(J.Sensors, W[1], "sensor");
    J.Sensors.SetLimits(Index, {Th, Tl});
    const TSensorInfo& S = *J.Sensors.Items(Index);
    // The read-back is a reading, and the limits a replacement would carry.
    J.CountReading(S);
    J.SaveHealth();
    const int Status = S.Values[tvStatus];
    if (Status < 0 && Status != errSensorRead)
        throw TFailure(J.Explain(Status));
    const TLimits L = J.Sensors.GetLimits(Index);
    const std::string Held =
        "TH " + FormatTemp(Scale, 3, L.first) + ", TL " + FormatTemp(Scale, 3, L.second);
    if (!HoldsLimits(S.Values, Scale, {Th, Tl}))
        throw TFailure(S.Name + " " + S.SerialID + ": Limits not written: the sensor holds " +
                       Held);
    if (LimitsRounded(L, {Th, Tl}))
        Err << "vantrel-cli: the sensor holds whole degrees Celsius: the limits were rounded to "
            << Held << "\n";
    if (Json) {
        const json Result = {{"name", S.Name},
                             {"id", S.SerialID},
                             {"th", Number(L.first)},
                             {"tl", Number(L.second)}};
        Out << Result.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    } else {
        Out << S.Name << " " << S.SerialID << ": TH " << FormatTemp(Scale, 3, L.first) << ", TL "
            << FormatTemp(Scale, 3, L.second) << "\n";
    }
    return ExitOk;
}

// A line of standard input; on a terminal asked with Prompt and without echo.
std::optional<std::string> ReadSecretLine(const char* Prompt, std::ostream& Err) {
    const bool Terminal = isatty(STDIN_FILENO);
    termios Old{};
    if (Terminal) {
        Err << Prompt << std::flush;
        tcgetattr(STDIN_FILENO, &Old);
        termios Quiet = Old;
        Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &Quiet);
    }
    std::string Line;
    const bool Got = static_cast<bool>(std::getline(std::cin, Line));
    if (Terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &Old);
        Err << "\n";
    }
    if (!Got)
        return std::nullopt;
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
    return Line;
}

int WebPasswordCommand(const std::string& DataDir, std::ostream& Out, std::ostream& Err) {
    const std::optional<std::string> Password = ReadSecretLine("New web password: ", Err);
    if (!Password || Password->empty())
        throw TFailure("no password given: the web password stays as it was");
    if (isatty(STDIN_FILENO)) {
        const std::optional<std::string> Again = ReadSecretLine("Again: ", Err);
        if (!Again || *Again != *Password)
            throw TFailure("the two passwords differ: the web password stays as it was");
    }
    std::string Error;
    const std::string Hash = web::HashPassword(*Password, Error);
    if (Hash.empty() || !web::WritePasswordHash(DataDir, Hash, Error))
        throw TFailure(Error);
    Out << "The web password is set (" << DataDir << "/" << web::PasswordFileName
        << "); the monitor takes it when it reads its settings again.\n";
    return ExitOk;
}

int SwitchCommand(TJob& J, const std::vector<std::string>& W, bool Json, std::ostream& Out) {
    Expect(W.size() == 3, "switch needs NAME|ID on|off|state");
    const std::string Action = platform::UpperCase(W[2]);
    Expect(Action == "ON" || Action == "OFF" || Action == "STATE",
           "switch takes on, off or state, not \"" + W[2] + "\"");
    J.Start();
    const int Index = FindDevice(J.Switches, W[1], "switch");
    TSensorInfo& S = *J.Switches.Items(Index);
    // One read gives both the output state and the sensed level.
    auto Read = [&] {
        J.Switches.ReadState(&S);
        if (J.Switches.GetLastError() != 0)
            throw TFailure(J.Explain(J.Switches.GetLastError()));
        return S.Values[svState] != 0;
    };
    if (Action != "STATE") {
        const bool On = Action == "ON";
        J.Switches.SetState(Index, On);
        if (J.Switches.GetLastError() != 0)
            throw TFailure(J.Explain(J.Switches.GetLastError()));
        if (Read() != On)
            throw TFailure(S.Name + ": the switch is still " + (On ? "off" : "on") +
                           " after switching");
    } else {
        Read();
    }
    const bool State = S.Values[svState] != 0;
    const bool Level = S.Values[svLevel] != 0;
    if (Json) {
        const json Result = {{"name", S.Name},
                             {"id", S.SerialID},
                             {"state", State ? "on" : "off"},
                             {"level", Level ? "high" : "low"}};
        Out << Result.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    } else {
        Out << S.Name << " " << S.SerialID << ": " << (State ? "on" : "off") << ", level "
            << (Level ? "high" : "low") << "\n";
    }
    return ExitOk;
}

std::string RomListText(const std::vector<TRom>& Roms) {
    std::string Text;
    for (const TRom& Rom : Roms)
        Text += (Text.empty() ? "" : ", ") + SerialIdOf(Rom);
    return Text;
}

int ReplaceCommand(TJob& J, const std::vector<std::string>& W, bool Json, std::ostream& Out,
                   std::ostream& Err) {
    Expect(W.size() == 3, "replace needs OLD NEW");
    const std::string NewText = platform::UpperCase(platform::Trim(W[2]));
    onewire::TRomCode Code{};
    const bool IsRom = onewire::ParseRomText(NewText, Code);
    platform::TDataDirLock Lock;
    J.Lock(Lock, "vantrel-cli replace", "replace the sensor there");
    J.LoadHealth();
    J.Start();
    const int Index = FindDevice(J.Sensors, W[1], "sensor");
    TSensorInfo& Old = *J.Sensors.Items(Index);
    if (J.Sensors.IndexOfName(W[2], W[2]) >= 0 || J.Sensors.IndexOfSerial(NewText) >= 0)
        throw TFailure(ReplaceRefusal(TReplaceResult::AlreadyListed, "\"" + W[2] + "\""));
    Expect(IsRom, "NEW is the ROM id of the new sensor, 16 hex digits as search shows it, not \"" +
                      W[2] + "\"");
    TRom New{};
    for (size_t B = 0; B < New.size(); ++B)
        New[B] = Code[B];
    // Read while it may still answer: then its limits are known and carried over.
    const std::string OldId = Old.SerialID;
    J.Sensors.ReadScratchpad(&Old);
    bool Carried = false;
    const TReplaceResult Result = J.Lists.Replace(Old, New, &J.Health, &Carried);
    if (Result == TReplaceResult::NotAnswering) {
        int Found = 0;
        const std::vector<TRom> Unlisted = J.Lists.UnlistedSensors(J.Pump, Found);
        throw TFailure(ReplaceRefusal(Result, NewText) + "; " +
                       (Unlisted.empty() ? "no sensor on the bus is missing from the list"
                                         : "new sensors on the bus: " + RomListText(Unlisted)));
    }
    if (Result != TReplaceResult::Replaced)
        throw TFailure(ReplaceRefusal(Result, NewText));
    J.SaveLists();
    J.SaveHealth();
    J.AddJournal(SensorReplacedEvent, ReplacementExtra(Old.Name, OldId, Old.SerialID));
    const TTempFormat Scale = J.Sensors.GetTempFormat();
    const TLimits L = J.Sensors.GetLimits(Index);
    if (!Carried)
        Err << "vantrel-cli: the limits of " << OldId
            << " are unknown (it gave no reading): " << Old.SerialID
            << " keeps its own; set them with the limits command\n";
    if (Json) {
        const json Reply = {{"name", Old.Name},       {"old_id", OldId},
                            {"new_id", Old.SerialID}, {"limits_carried", Carried},
                            {"th", Number(L.first)},  {"tl", Number(L.second)}};
        Out << Reply.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    } else {
        Out << Old.Name << ": " << OldId << " -> " << Old.SerialID << ", TH "
            << FormatTemp(Scale, 3, L.first) << ", TL " << FormatTemp(Scale, 3, L.second) << "\n";
    }
    return ExitOk;
}

int HealthCommand(TJob& J, bool Reset, bool Json, std::ostream& Out) {
    J.LoadHealth();
    platform::TDataDirLock Lock;
    if (Reset) {
        J.Lock(Lock, "vantrel-cli health", "reset the counts there");
        J.Health.Reset();
        J.SaveHealth();
    }
    J.Sensors.LoadFromFile(ListFilesIn(J.DataDir).Sensors); // names only; a missing list is fine
    const double Now = J.Pump.Now();
    auto NameOf = [&](const std::string& Id) {
        const int i = J.Sensors.IndexOfSerial(Id);
        return i >= 0 ? J.Sensors.Items(i)->Name : std::string();
    };
    const TBusCounters& B = J.Health.Bus();
    if (Json) {
        const json Result = web::BusHealthJson(J.Health, NameOf, Now);
        Out << Result.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        return ExitOk;
    }
    Out << "Bus: " << B.Cycles << " cycles, " << B.Shorts << " shorts, " << B.PresenceFailures
        << " presence failures, " << B.AdapterErrors << " adapter errors, " << B.Resyncs
        << " adapter re-synchronisations; last cycle " << B.CycleMs << " ms, conversion wait "
        << B.ConversionMs << " ms; MQTT messages: " << B.MessagesQueued << " queued, "
        << B.MessagesDropped << " dropped\n";
    if (J.Health.Sensors().empty()) {
        Out << "No readings counted yet.\n";
        return ExitOk;
    }
    Out << Pad("Name", 20) << Pad("ID", 17) << Pad("Reads", 8) << Pad("Good", 8) << Pad("CRC", 6)
        << Pad("Retries", 8) << Pad("Absent", 7) << Pad("85C", 6) << Pad("Fail/h", 8)
        << "Last good\n";
    for (const auto& [Id, H] : J.Health.Sensors()) {
        const int Rate = static_cast<int>(std::lround(H.FailureRate(Now) * 100));
        Out << Pad(NameOf(Id), 20) << Pad(Id, 17) << Pad(std::to_string(H.Reads), 8)
            << Pad(std::to_string(H.GoodReads), 8) << Pad(std::to_string(H.CrcFailures), 6)
            << Pad(std::to_string(H.Retries), 8) << Pad(std::to_string(H.Absent), 7)
            << Pad(std::to_string(H.PowerOnValues), 6)
            << Pad(std::to_string(Rate) + "%" + (H.Warned ? "!" : ""), 8)
            << (H.LastGood > 0 ? log::JournalDateText(H.LastGood) : "never") << "\n";
    }
    return ExitOk;
}

// The doctor speaks English, whatever the interface language, as the rest of this program's
// output does.
std::string English(const TDoctorText& Text) {
    return lang::FormatMessage(DoctorEnglish(Text.Key), {Text.Args.begin(), Text.Args.end()});
}

int DoctorCommand(TJob& J, const std::string& Root, bool Json, std::ostream& Out) {
    const std::string Target =
        J.Factory.TargetOf(TmexPortType(J.Session.GetPortType()), J.Session.GetPortNum());
    std::vector<TDoctorLine> Lines = CheckPort(Root, J.DataDir, J.Session.PortName(), Target,
                                               J.Session.GetPortType() == drvDS1490, CurrentUser());

    const TDoctorLine Shorted{false, {"BusShorted", {}}, {"FindShort", {}}};
    const TDoctorLine Silent{false, {"NoPresence", {}}, {"CheckWires", {}}};
    const TDoctorLine Answers{true, {"AdapterAnswers", {}}, {}};
    std::string Problem;
    try {
        J.Start();
    } catch (const TFailure& E) {
        Problem = E.what();
    }
    // A session refused for a shorted or silent bus had an adapter that answered; one that
    // failed to answer leaves its reason.
    const int Refusal = Problem.empty() ? 0 : J.Session.LastResult();
    if (Refusal == errShorted || (Refusal == errNotPresent && J.Session.LastReason().empty())) {
        Lines.push_back(Answers);
        Lines.push_back(Refusal == errShorted ? Shorted : Silent);
    } else if (!Problem.empty()) {
        Lines.push_back({false, {"AdapterSilent", {Problem}}, {"CheckAdapter", {}}});
    } else {
        Lines.push_back(Answers);
        const int Reset = J.Api.TMTouchReset(J.Session.Handle());
        if (Reset == 1 || Reset == 2)
            Lines.push_back({true, {"Presence", {}}, {}});
        else
            Lines.push_back(Reset == 3 ? Shorted : Silent);
        TMState State;
        int Found = 0;
        while (Found < 256 && J.Api.TMNext(J.Session.Handle(), State) == 1)
            ++Found;
        Lines.push_back({Found > 0,
                         {"SearchFinds", {std::to_string(Found)}},
                         Found > 0 ? TDoctorText{} : TDoctorText{"CheckWiring", {}}});
        if (J.Sensors.Count() > 0) {
            J.Sensors.ConvertAll();
            J.Sensors.ReadAll();
        }
        const TTempFormat Scale = J.Sensors.GetTempFormat();
        for (int i = 0; i < J.Sensors.Count(); ++i) {
            const TSensorInfo& S = *J.Sensors.Items(i);
            const TReadReport& R = S.LastRead;
            if (R.Result > 0) {
                const std::string T =
                    FormatTemp(Scale, 3, FamilyTemperature(S.Family(), S.Values, Scale));
                Lines.push_back(
                    {true,
                     R.Retries > 0 ? TDoctorText{"SensorAfterRetries",
                                                 {S.Name, S.SerialID, T, std::to_string(R.Retries)}}
                                   : TDoctorText{"SensorLine", {S.Name, S.SerialID, T}},
                     {}});
            } else {
                const char* Fix = R.CrcFailures > 0     ? "GarbledTransfers"
                                  : R.PowerOnValues > 0 ? "SensorRestarts"
                                                        : "CheckSensor";
                Lines.push_back(
                    {false, {"SensorLine", {S.Name, S.SerialID, ErrorText(R.Result)}}, {Fix, {}}});
            }
        }
    }
    const bool AllOk =
        std::all_of(Lines.begin(), Lines.end(), [](const TDoctorLine& L) { return L.Ok; });
    if (Json) {
        json List = json::array();
        for (const TDoctorLine& L : Lines)
            List.push_back({{"ok", L.Ok}, {"text", English(L.Text)}, {"fix", English(L.Fix)}});
        Out << List.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    } else {
        for (const TDoctorLine& L : Lines) {
            Out << (L.Ok ? "OK    " : "FAIL  ") << English(L.Text) << "\n";
            if (!L.Fix.Key.empty())
                Out << "      fix: " << English(L.Fix) << "\n";
        }
    }
    return AllOk ? ExitOk : ExitFailure;
}

// Passes text on to another stream, noting whether any came and its first line. The monitor's
// threads may write at once.
class TWatchedOutput : public std::streambuf {
public:
    explicit TWatchedOutput(std::ostream& To) : Target(*To.rdbuf()) {}
    bool Written() const {
        const std::lock_guard Hold(Lock);
        return Any;
    }
    std::string FirstLine() const {
        const std::lock_guard Hold(Lock);
        return First;
    }

protected:
    int overflow(int C) override {
        if (C == traits_type::eof())
            return traits_type::not_eof(C);
        const char Ch = traits_type::to_char_type(C);
        return xsputn(&Ch, 1) == 1 ? C : traits_type::eof();
    }
    std::streamsize xsputn(const char* Text, std::streamsize N) override {
        const std::lock_guard Hold(Lock);
        for (std::streamsize i = 0; i < N && !FirstDone; ++i) {
            if (Text[i] == '\n')
                FirstDone = true;
            else
                First += Text[i];
        }
        Any = Any || N > 0;
        return Target.sputn(Text, N);
    }
    int sync() override {
        const std::lock_guard Hold(Lock);
        return Target.pubsync();
    }

private:
    std::streambuf& Target;
    mutable std::mutex Lock;
    bool Any = false, FirstDone = false;
    std::string First;
};

// The error of a failed command for scripts: its message and the exit status, with what the
// command found before it failed.
void PrintJsonError(std::ostream& Out, const std::string& Message, int Status,
                    const json& Details = json::object()) {
    json Result = {{"error", Message}, {"exit_status", Status}};
    Result.update(Details);
    Out << Result.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

int RunCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
               platform::TEventPump& Pump, bool Json) {
    auto Fail = [&](const std::string& Message, int Status, const json& Details) {
        if (Json)
            PrintJsonError(Out, Message, Status, Details);
        return Status;
    };

    try {
        const TOptions O = ParseOptions(Args);
        if (O.Help) {
            Out << Usage;
            return ExitOk;
        }
        if (O.Version) {
            Out << "vantrel-cli " << platform::Version << "\n";
            return ExitOk;
        }
        Expect(!O.Words.empty(), "no command given");
        const std::vector<std::string>& W = O.Words;
        const std::string& Command = W[0];
        if (Command == "log")
            return log::RunLogCommand({W.begin() + 1, W.end()}, O.Json, Out, Err);
        if (Command == "journal") {
            const platform::TDataDirChoice Dir = platform::ChooseDataDir(O.DataDir);
            if (Dir.Path.empty())
                throw TFailure(Dir.Error);
            return log::RunJournalCommand({W.begin() + 1, W.end()}, O.Json, Dir.Path, Out, Err);
        }
        if (Command == "monitor") {
            Expect(W.size() == 1, "monitor takes no arguments");
            const platform::TDataDirChoice Dir = platform::ChooseDataDir(O.DataDir);
            if (Dir.Path.empty())
                throw TFailure(Dir.Error);
            return RunMonitorService({Dir.Path, O.Duration, O.Json, O.Verbose}, Out, Err);
        }
        if (Command == "web-password") {
            Expect(W.size() == 1, "web-password takes no arguments");
            const platform::TDataDirChoice Dir = platform::ChooseDataDir(O.DataDir);
            if (Dir.Path.empty())
                throw TFailure(Dir.Error);
            return WebPasswordCommand(Dir.Path, Out, Err);
        }
        Expect(!O.Duration, "--duration is an option of monitor");
        Expect(!O.Verbose, "--verbose is an option of monitor");
        Expect(Command == "search" || Command == "read" || Command == "limits" ||
                   Command == "switch" || Command == "health" || Command == "doctor" ||
                   Command == "replace",
               "unknown command \"" + Command + "\"");
        if (Command == "search" || Command == "read" || Command == "health" || Command == "doctor")
            Expect(W.size() == 1, Command + " takes no arguments");
        Expect(!O.Reset || Command == "health", "--reset belongs to the health command");
        TJob J(O, Pump);
        J.Factory.OnNotice = [&Err](const std::string& Line) {
            Err << "vantrel-cli: " << Line << "\n";
        };
        if (Command == "search")
            return SearchCommand(J, O.Json, Out);
        if (Command == "read")
            return ReadCommand(J, O.Json, Out);
        if (Command == "limits")
            return LimitsCommand(J, W, O.Json, Out, Err);
        if (Command == "replace")
            return ReplaceCommand(J, W, O.Json, Out, Err);
        if (Command == "health")
            return HealthCommand(J, O.Reset, O.Json, Out);
        if (Command == "doctor")
            return DoctorCommand(J, O.Root, O.Json, Out);
        return SwitchCommand(J, W, O.Json, Out);
    } catch (const TUsageError& E) {
        Err << "vantrel-cli: " << E.what() << "\n\n" << Usage;
        return Fail(E.what(), ExitUsage, json::object());
    } catch (const TFailure& E) {
        Err << "vantrel-cli: " << E.what() << "\n";
        return Fail(E.what(), ExitFailure, E.Details);
    } catch (const std::exception& E) {
        Err << "vantrel-cli: " << E.what() << "\n";
        return Fail(E.what(), ExitFailure, json::object());
    }
}

} // namespace

std::string UsageText() {
    return Usage;
}

int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
           platform::TEventPump& Pump) {
    const bool Json = std::find(Args.begin(), Args.end(), "--json") != Args.end();
    TWatchedOutput OutWatch(Out), ErrWatch(Err);
    std::ostream WatchedOut(&OutWatch), WatchedErr(&ErrWatch);
    const int Status = RunCommand(Args, WatchedOut, WatchedErr, Pump, Json);
    // The log, journal and monitor commands report their own errors, on stderr only.
    if (Json && Status != ExitOk && !OutWatch.Written()) {
        std::string Message = ErrWatch.FirstLine();
        if (const std::string Prefix = "vantrel-cli: "; Message.rfind(Prefix, 0) == 0)
            Message.erase(0, Prefix.size());
        PrintJsonError(Out, Message, Status);
    }
    return Status;
}

} // namespace vantrel::cli
