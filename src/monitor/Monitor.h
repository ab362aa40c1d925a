#pragma once
// The monitor: everything that watches the sensors, without a user interface. It owns the bus
// session, the sensor, switch and port lists, the journal, the data-log writer, the I/O ports and
// the actuators, and runs the monitoring state machine and its cycle (convert, wait, read,
// evaluate, log, alarms, actuators, and the sound and tray decision as data).
//
// Front ends talk to it in two directions only. Commands are requests queued to the monitor's
// thread (thread-safe, they return at once); results are events handed, in order, to every
// subscriber on the monitor's thread (a window marshals them to its own thread, the service
// prints them). Questions that the cycle must ask (retry after a session error) are events too;
// the monitor waits on its thread for Answer().
//
// Run() is the monitor's loop on the calling thread, until Quit(). StartThread() runs it on a
// thread of its own, by default with a pump that sleeps until the time is up or a request
// arrives. Tests call Run() themselves with a virtual clock and schedule their requests on it, so
// every cycle is deterministic and ten cycles take milliseconds; a test of a front end runs the
// thread on a virtual clock that it moves on while it waits for what the monitor does.

#include "config/Settings.h"
#include "devices/AdapterFactory.h"
#include "devices/BusApi.h"
#include "devices/BusHealth.h"
#include "devices/BusSession.h"
#include "devices/DeviceListService.h"
#include "devices/DeviceStack.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "lang/LangFile.h"
#include "log/DataLog.h"
#include "log/EventLog.h"
#include "log/JournalAutoSave.h"
#include "monitor/Actuators.h"
#include "monitor/MonitorState.h"
#include "platform/EventPump.h"
#include "platform/PortIo.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vantrel::monitor {

// Sound types of the cycle's decision.
enum TSoundType : uint8_t { stNone = 0, stError = 1, stHigh = 2, stLow = 3, stMuted = 4 };

// Speaker frequency of a sound type (0 for none).
int SpeakerFrequency(int SoundType);

// The most sensors the cycle evaluates.
inline constexpr int MaxSensors = 256;

struct TReading {
    int Index = 0;
    std::string Name;
    std::string SerialID;
    devices::TTemperature Temperature; // in the list's scale
    int Alarm = 0;                     // devices::TAlarmType
};

// What a sensor option request changes, and how.
enum class TSensorOption : uint8_t { Enabled, Alarm, Log, Sound, StatusBar, Thermometer };
enum class TOptionChange : uint8_t { Set, Clear, Invert };

// The monitor's events, one type per kind, each carrying only its own data and the time it
// happened (TDateTime, set by the monitor).

// The monitoring state changed. Error: the session's failure that took the monitor offline.
struct TStateEvent {
    TMonitorState State = TMonitorState::Offline;
    std::string Error;
    double Time = 0;
};

// One sensor read in a running cycle, with a copy of its record as the read left it.
struct TReadingEvent {
    TReading Reading;
    devices::TSensorInfo Sensor{devices::TRom{}};
    devices::TTempFormat Scale = devices::tfCelsius;
    double Time = 0;
};

// A cycle evaluated: every sensor's reading and alarm, copies of the records (with the limits
// read), the statistics line, the sound and tray decision, and the time the cycle took,
// conversion included.
struct TCycleEvent {
    std::vector<TReading> Readings;
    std::vector<devices::TSensorInfo> Sensors;
    std::string Statistics;
    int Sound = stNone;
    int TrayType = 0;
    int TraySensor = -1;
    devices::TTempFormat Scale = devices::tfCelsius;
    double Seconds = 0;
    int Cycles = 0; // cycles evaluated since the monitor was made
    // A copy of the bus health after the cycle, which any thread may read.
    std::shared_ptr<const devices::TBusHealth> Health;
    double Time = 0;
};

// An entry added to the journal.
struct TJournalEvent {
    std::string Date;
    std::string Event;
    std::string Extra;
    double Time = 0;
};

// Percent of the sensors read in a running cycle.
struct TProgressEvent {
    int Percent = 0;
    double Time = 0;
};

// Something to show (no sensors on the network, a sensor that could not be replaced).
struct TWarningEvent {
    std::string Text;
    double Time = 0;
};

// A question to answer with Answer(): retry after a session error.
struct TQuestionEvent {
    std::string Text;
    double Time = 0;
};

// The sound to play changed; Wave is the sound file (empty for none).
struct TSoundEvent {
    int Sound = stNone;
    std::string Wave;
    bool Loop = false;
    double Time = 0;
};

// A search met a device: Count is the running count (CancelSearch() ends the search).
struct TFoundEvent {
    int Count = 0;
    double Time = 0;
};

// A search ended.
struct TSearchedEvent {
    devices::TSearchCounts Counts;
    double Time = 0;
};

// The settings were read or applied.
struct TSettingsEvent {
    config::TSettings Settings;
    double Time = 0;
};

// A DS2405's output was turned.
struct TSwitchEvent {
    std::string Name;
    std::string SerialID;
    bool On = false;
    double Time = 0;
};

// A port bit's output changed. PortCode: the I/O address x 1000 + the bit number.
struct TPortBitEvent {
    std::string Port; // the port's name in the port list (empty when it is not listed)
    int32_t PortCode = 0;
    bool On = false;
    double Time = 0;
};

// The lists changed: copies of the sensor and switch records, the last reading of each sensor,
// the adapter and port they are read through, the display scale and the conversion time.
struct TListsEvent {
    std::vector<devices::TSensorInfo> Sensors;
    std::vector<TReading> Readings;
    std::vector<devices::TSensorInfo> Switches;
    std::string Adapter;
    std::string Port;
    devices::TTempFormat Scale = devices::tfCelsius;
    uint32_t TimeConv = 0;
    bool Online = false;
    TMonitorState State = TMonitorState::Offline;
    std::shared_ptr<const devices::TBusHealth> Health;
    double Time = 0;
};

// The answer to RequestHealth() and ResetHealth(): a copy that any thread may read.
struct THealthEvent {
    std::shared_ptr<const devices::TBusHealth> Health;
    double Time = 0;
};

// A file of the data folder cannot be written (data log, journal, lists, settings): Text names
// the file and the system's reason. Said once for a run of failures of the data log or the
// journal, with a journal entry, and once more when the file is written again.
struct TWriteFailedEvent {
    std::string Text;
    double Time = 0;
};
struct TWrittenAgainEvent {
    std::string Text; // the file, "written again"
    double Time = 0;
};

// An unattended monitor lost its session and retries it by itself: said at the loss (Attempt 0)
// and after every retry that failed; Seconds is the wait until the next.
struct TAdapterLostEvent {
    std::string Error;
    int Attempt = 0;
    double Seconds = 0;
    double Time = 0;
};

// The session answers again after a loss: Where names the adapter and port.
struct TAdapterBackEvent {
    std::string Where;
    double Time = 0;
};

using TMonitorEvent =
    std::variant<TStateEvent, TReadingEvent, TCycleEvent, TJournalEvent, TProgressEvent,
                 TWarningEvent, TQuestionEvent, TSoundEvent, TFoundEvent, TSearchedEvent,
                 TSettingsEvent, TSwitchEvent, TPortBitEvent, TListsEvent, THealthEvent,
                 TWriteFailedEvent, TWrittenAgainEvent, TAdapterLostEvent, TAdapterBackEvent>;

// A visitor of TMonitorEvent made of lambdas, one per kind handled, for std::visit; a last
// generic lambda (`[](const auto&) {}`) passes over the other kinds.
template <class... Handlers> struct TEventHandlers : Handlers... { using Handlers::operator()...; };
// Spelled out for compilers without deduction for aggregates.
template <class... Handlers> TEventHandlers(Handlers...) -> TEventHandlers<Handlers...>;

// The wait before retry number Attempt (0 for the first) of a lost session in an unattended
// monitor: 1, 2, 4, 8, 16 s, then every 30 s.
uint32_t RetryDelayMs(int Attempt);

struct TMonitorSetup {
    std::string DataDir;
    // The clock and waits of the monitor's loop, on whichever thread runs it; requests end its
    // waits through Wake(). None: a real clock whose waits sleep until a request arrives.
    platform::TEventPump* Pump = nullptr;
    // Message texts of the current language (shared with the front end; thread-safe).
    const lang::TTranslator* Translator = nullptr;
    // A service nobody watches: a lost session (missing adapter, shorted bus) is retried on a
    // growing delay instead of asking, and monitoring resumes when the bus answers again; a data
    // folder without any list is searched once when the session opens.
    bool Unattended = false;
    // Called on the monitor's thread at least every AliveEveryMs while its loop lives (every wait
    // is cut short for it), so that a bus call that hangs stops the calls.
    std::function<void()> OnAlive = nullptr;
    uint32_t AliveEveryMs = 10000;
};

class TMonitor;

// The lists lent by a monitor to one caller. They go back (and a Lists event follows) when the
// loan is destroyed, assigned over or ended by End(); an empty loan holds nothing.
class TListLoan {
public:
    TListLoan() = default;
    TListLoan(TListLoan&& Other) noexcept;
    TListLoan& operator=(TListLoan&& Other) noexcept;
    ~TListLoan();
    explicit operator bool() const { return Lender != nullptr; }
    void End();
    // What the loan lends (only while it holds something): the lists with their edits, the I/O
    // port and the journal.
    devices::TDeviceListService& Lists() const;
    platform::TPortIo& Port() const;
    log::TEventLog& Journal() const;

private:
    friend class TMonitor;
    explicit TListLoan(TMonitor& M) : Lender(&M) {}
    TMonitor* Lender = nullptr;
};

class TMonitor {
public:
    using TSubscriber = std::function<void(const TMonitorEvent&)>;

    explicit TMonitor(TMonitorSetup Setup);
    ~TMonitor();
    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

    // Before Run(): subscribers are called on the monitor's thread, in event order.
    void Subscribe(TSubscriber Subscriber);

    // The loop: opens (files, settings, ports, session), handles requests and runs the cycle
    // while monitoring, and on Quit() closes (alarms released, log closed, lists, journal and
    // settings saved).
    void Run();
    // Run() on a thread of its own; Join() waits for it after Quit().
    void StartThread();
    void Join();

    // ---- requests (any thread) ----
    void Start();
    void Pause();
    void Stop();
    void Mute();
    // Settings from a reloaded file; the monitor works out what changed.
    void ApplySettings(const config::TSettings& Settings);
    // Settings from the options dialog: Change edits a copy of the monitor's settings, so that
    // only the keys it touches change, and the monitor applies what changed.
    void ApplySettings(std::function<void(config::TSettings&)> Change);
    // Reads the settings file again and applies it (SIGHUP of the service).
    void ReloadSettings();
    void Quit();
    // The answer to the pending Question event.
    void Answer(bool Yes);
    // Searches the network for new switches and sensors (while stopped), reporting Found events;
    // CancelSearch() ends a search under way.
    void Search();
    void CancelSearch() { SearchCancelled = true; }
    // A Health event with a copy of the bus health; ResetHealth() starts the counters again
    // and answers the same way.
    void RequestHealth();
    void ResetHealth();
    // While stopped: the new sensor New on the bus takes the place of the sensor at Index (its
    // record, limits and health history); the journal records it and a Lists event follows. A
    // refusal, or limits that could not be carried over, come as a Warning.
    void ReplaceSensor(int Index, devices::TRom New);
    // Sets, clears or inverts an option of the sensor at Index. The status-bar choice is one
    // sensor's at a time.
    void SetSensorOption(int Index, TSensorOption Option, TOptionChange Change);
    // The sensor whose alarms the tray shows (-1 none).
    void SetTrayIndex(int Index);
    // Which sensors the chart shows, by list index (the others are left off it).
    void SetChartChoice(std::vector<bool> OnChart);
    // A journal entry of a front end (a catalogue message and its extra text).
    void AddJournalEntry(lang::TMes Message, std::string Extra = {});
    // A front end's change of the settings that needs nothing applied (its view, language, tray
    // choice, placement, column widths): Change edits the monitor's copy, which is saved at once.
    // Only the keys Change touches change, whatever else was changed meanwhile.
    void ChangeSettings(std::function<void(config::TSettings&)> Change);
    // Any other work on the monitor's thread (tests). An urgent request (stop, pause, mute) is
    // also taken during bus work, between two bus operations.
    void Post(std::function<void(TMonitor&)> Request, bool Urgent = false);

    // ---- lending the lists (the sensor manager, while monitoring is stopped) ----
    // Parks the monitor's thread and hands the lists to the caller's thread until the loan ends;
    // an empty loan when monitoring is not stopped. While lent, other requests wait, and the
    // monitor's thread runs only the bus work handed to it by Call() (the caller waiting) or
    // SearchOnLoan().
    [[nodiscard]] TListLoan Lend();
    void Call(const std::function<void()>& Work);
    // A search while the lists are lent: Found and Searched events report it; the caller leaves
    // the lists alone until Searched.
    void SearchOnLoan();

    // ---- the monitor's own thread (inside requests and subscribers) ----
    TMonitorState State() const { return CurrentState; }
    const config::TSettings& Settings() const { return CurrentSettings; }
    devices::TSensorList& Sensors() { return *SensorList; }
    devices::TSwitchList& Switches() { return *SwitchList; }
    devices::TPortList& Ports() { return *PortList; }
    // The edits of the lists that keep them consistent (rename, delete, clear, add port).
    devices::TDeviceListService& Lists() { return *ListService; }
    devices::TBusSession& Session() { return *BusSession; }
    devices::TAdapterFactory& Adapters() { return *Factory; }
    log::TEventLog& Journal() { return *EventLog; }
    log::TDataLog& DataLog() { return *Log; }
    platform::TPortIo& Port() { return *IoPort; }
    devices::TBusHealth& Health() { return BusHealth; }
    // Puts the messages for the broker lost since the last call, and those waiting now, into
    // the bus health.
    void CountMqttQueue(uint64_t Dropped, uint64_t Queued);
    // The work of ResetHealth() and ReplaceSensor() for a caller on the monitor's thread already
    // (the sensor manager's Call() while the lists are lent).
    void ResetHealthNow();
    void ReplaceSensorNow(int Index, const devices::TRom& New);
    // The thermometers on the bus that the sensor list does not hold (Result: the search's result
    // code, negative when it failed).
    std::vector<devices::TRom> UnlistedSensors(int& Result);
    // Tells the subscribers that a front end edited a list on the monitor's thread (a name, a
    // sensor's limits): a Lists event.
    void ListsEdited() { EmitLists(); }
    // The last reading and alarm state of a sensor by its index.
    devices::TTemperature LastTemp(int Index) const;
    int LastAlarm(int Index) const;
    int CycleCount() const { return Cycles; }
    // A journal entry with an event text of its own (not a catalogue message), dated by the
    // monitor's clock.
    void AddJournalText(const std::string& Event, const std::string& Extra);
    std::string DataPath(const std::string& Name) const;

private:
    // The pump the bus work waits on: it takes urgent requests while waiting, so a stop during a
    // conversion is taken at once and the cycle then ends without reading.
    class TBusPump : public platform::TEventPump {
    public:
        TBusPump(TMonitor& Owner) : Owner(Owner) {}
        void Dispatch() override;
        void WaitFor(uint32_t Ms) override;
        uint32_t TickCount() const override { return Owner.Pump->TickCount() + Skipped; }
        double Now() const override { return Owner.Pump->Now(); }

    private:
        TMonitor& Owner;
        uint32_t Skipped = 0; // the waits skipped since Quit()
    };
    struct TRequest {
        std::function<void(TMonitor&)> Work;
        bool Urgent = false;
    };

    void Open();
    void Close();
    void Emit(TMonitorEvent Event);
    void EmitState(std::string Text = {});
    void EmitLists();
    // The monitor's thread while the lists are lent.
    void Park(std::promise<bool>& Parked);
    // Takes the lists back from a loan; a Lists event follows.
    friend class TListLoan;
    void Return();
    // Saves the journal when its save is due.
    void SaveJournal();
    // A file that cannot be written, and one written again: a journal entry and an event.
    void WriteFailed(const std::string& Error);
    // Writes the settings file; a failure is reported as WriteFailed.
    void SaveSettings();
    void WrittenAgain(const std::string& File);
    // Reports the data log's state after an attempt to open or write it.
    void CheckDataLog();
    void EmitSettings();
    void AddJournal(lang::TMes Message, const std::string& Extra = {});
    std::string Mes(lang::TMes Id) const;
    // Runs the requests queued so far (only the urgent ones when Urgent).
    void HandleRequests(bool Urgent = false);
    bool Pending(bool Urgent) const;
    // Waits up to Ms, returning early when a request arrives.
    void WaitForRequest(uint32_t Ms);
    void WaitInterval();
    void RunCycle();
    void Evaluate();
    void PlaySound(int Type);
    void ReleaseAlarms();
    void ApplyListSettings();
    // What the cycle met on the bus, counted once per cycle (also when a session error ends it).
    void CycleDone();
    void CountReading(const devices::TSensorInfo& Item);
    // Saves the health when it changed and a minute has passed since it was last saved, or
    // at once when Now.
    void SaveHealth(bool Now);
    void EmitHealth();

    void DoStart();
    void DoPause();
    void DoStop();
    void DoMute();
    void DoApply(const config::TSettings& New);
    void DoSearch();
    void RunSearch();
    void DoSensorOption(int Index, TSensorOption Option, TOptionChange Change);

    void SessionInit();
    void SessionError(const std::string& ErrStr);
    // Opens the session again after a loss, when its retry is due; waits until then.
    void WaitRetry();
    void Retry();
    // Sleeps on the pump for up to Ms, no longer than the liveness calls allow.
    void Sleep(uint32_t Ms);
    void Alive();
    bool Ask(const std::string& Question);
    void Temperature(devices::TSensorInfo* Item, double Value);

    TMonitorSetup Setup;
    platform::TEventPump* Pump;
    std::unique_ptr<platform::TThreadEventPump> OwnPump;
    TBusPump BusPump{*this};
    lang::TTranslator BuiltIn;
    std::unique_ptr<devices::TDeviceStack> Devices;
    // The parts of Devices, which lives as long as the monitor.
    devices::TAdapterFactory* Factory = nullptr;
    devices::TBusApi* Api = nullptr;
    devices::TBusSession* BusSession = nullptr;
    devices::TSensorList* SensorList = nullptr;
    devices::TSwitchList* SwitchList = nullptr;
    devices::TPortList* PortList = nullptr;
    devices::TDeviceListService* ListService = nullptr;
    std::unique_ptr<log::TEventLog> EventLog;
    std::unique_ptr<log::TJournalAutoSave> JournalSaver;
    std::unique_ptr<log::TDataLog> Log;
    std::unique_ptr<platform::TPortIo> IoPort;
    std::unique_ptr<TActuators> Actuators;
    config::TSettings CurrentSettings;
    devices::TBusHealth BusHealth;
    bool HealthChanged = false;
    uint32_t HealthSavedAt = 0;
    // The cycle under way: its start, its conversion's end and what the bus met.
    bool InCycle = false;
    uint32_t CycleStarted = 0, ConversionEnded = 0;
    uint64_t ResyncsCounted = 0; // the session's adapter re-synchronisations already counted
    devices::TCycleReport CycleReport;

    std::vector<TSubscriber> Subscribers;
    mutable std::mutex RequestLock;
    std::deque<TRequest> Requests;
    bool Handling = false;
    std::optional<bool> Answered;
    std::atomic<bool> Quitting{false};
    std::atomic<bool> SearchCancelled{false};
    std::thread Worker;
    // The loan of the lists: bus work handed over by the borrower, and its end.
    std::mutex LoanLock;
    std::condition_variable LoanChanged;
    std::deque<std::function<void()>> LoanWork;
    bool Lent = false;

    TMonitorState CurrentState = TMonitorState::Offline;
    std::vector<devices::TTemperature> Temps =
        std::vector<devices::TTemperature>(MaxSensors, devices::TTemperature::FromRaw(0));
    std::vector<uint8_t> Alarms = std::vector<uint8_t>(MaxSensors, 0);
    bool FreshStart = false;
    // A lost session: whether monitoring resumes when it comes back, whether it is retried by
    // itself (since RetrySince, after RetryDelay) and how often that failed, and a retry the
    // user asked for.
    bool ResumeWanted = false;
    bool Recovering = false;
    int Attempt = 0;
    uint32_t RetrySince = 0, RetryDelay = 0;
    bool RetryNow = false;
    // A data folder without lists gets them from a search at the first session.
    bool FirstStart = false;
    uint32_t AliveAt = 0;
    bool AliveSent = false;
    bool LogFailing = false; // the data log could not be opened or written
    int SoundType = stNone;
    bool MuteEnabled = false;
    int Cycles = 0;
};

} // namespace vantrel::monitor
