/*
 * Runs temperature monitoring of a 1-Wire bus in a single loop, while other threads talk to it
 * through queued closures. Run takes the requests between cycles, and the bus pump also takes
 * urgent ones during the waits of bus work. A running cycle converts and reads the sensors, each
 * reading passes through Temperature into Temps and Alarms, and Evaluate then turns those tables
 * into actuator calls, a sound, log lines and one cycle event. The session callbacks SessionInit
 * and SessionError move the state between Offline and Stopped and decide about retries and about
 * resuming. Results leave as events through Emit, on the thread that does the work. A list loan
 * parks the loop, so that a borrower can have work done on the lists while nothing is monitored.
 */
#include "monitor/Monitor.h"

#include "config/SettingsStore.h"
#include "lang/Format.h"
#include "log/DateFormat.h"
#include "log/LogViewerLogic.h"
#include "platform/Ini.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace vantrel::monitor {

using devices::atError;
using devices::atHigh;
using devices::atLow;
using devices::atOff;
using devices::TSensorInfo;

namespace {

int32_t OptionsOf(const TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swOptions];
}

// A request that has been asked but not yet answered waits this long between checks; an answer
// or Quit() wakes it at once.
constexpr uint32_t IdleWaitMs = 60 * 60 * 1000;

// Journal entries of a file that cannot be written, and of one written again.
constexpr const char* WriteFailedEvent = "Ошибка записи файла";
constexpr const char* WrittenAgainEvent = "Запись файла восстановлена";
// The journal entry of a lost session that answers again.
constexpr const char* SessionBackEvent = "Связь с сетью восстановлена";

} // namespace

// Doubles from one second: attempt 0 gives 1000, 1 gives 2000 and 4 gives 16000; from 5 on it
// stays at 30000, where doubling would give 32000. Testing the attempt before the shift keeps a
// large count from overflowing it, and a negative one counts as 0.
uint32_t RetryDelayMs(int Attempt) {
    constexpr uint32_t Longest = 30000;
    return Attempt >= 5 ? Longest : std::min(Longest, 1000u << std::max(Attempt, 0));
}

// Offline leaves the switch with a break, so that it shares the final return with a value outside
// the enumeration.
const char* StateName(TMonitorState State) {
    switch (State) {
    case TMonitorState::Running:
        return "running";
    case TMonitorState::Stopped:
        return "stopped";
    case TMonitorState::Paused:
        return "paused";
    case TMonitorState::Offline:
        break;
    }
    return "offline";
}

// The result is in Hz, and 0 means no tone. PlaySound divides by it and therefore tests the type
// first.
int SpeakerFrequency(int SoundType) {
    switch (SoundType) {
    case stError:
        return 100;
    case stHigh:
        return 2000;
    case stLow:
        return 1000;
    default:
        return 0;
    }
}

// Only the wiring that needs no settings is done here. The session, sensor, log and journal
// callbacks follow in Open, once the files are loaded.
TMonitor::TMonitor(TMonitorSetup S) : Setup(std::move(S)), Pump(Setup.Pump) {
    // A pump given by the caller stays the caller's and must outlive the monitor; otherwise
    // OwnPump holds one. This comes first because the tick source and the beep wait below go
    // through Pump.
    if (!Pump) {
        OwnPump = std::make_unique<platform::TThreadEventPump>();
        Pump = OwnPump.get();
    }
    // Mes dereferences the translator without a test, so it must be set from here on.
    if (!Setup.Translator)
        Setup.Translator = &BuiltIn;
    // The stack gets BusPump instead of Pump, so that waits during bus work come back to this
    // class, which can then take a pause or stop in the middle of a cycle.
    Devices = std::make_unique<devices::TDeviceStack>(
        Setup.DataDir, [this] { return Pump->TickCount(); }, BusPump);
    // These are plain pointers into Devices and are valid only as long as it lives.
    Factory = &Devices->Factory;
    Api = &Devices->Api;
    BusSession = &Devices->Session;
    SensorList = &Devices->Sensors;
    SwitchList = &Devices->Switches;
    PortList = &Devices->Ports;
    ListService = &Devices->Lists;
    EventLog = std::make_unique<log::TEventLog>();
    EventLog->SetMaxElement(1000);
    Log = std::make_unique<log::TDataLog>(BusPump);
    Log->Name = "DSLog1";
    IoPort = std::make_unique<platform::TPortIo>();
    // A beep's wait costs no CPU.
    IoPort->Sleep = [this](uint32_t Ms) { platform::Wait(*Pump, Ms); };
    Actuators = std::make_unique<TActuators>(*SwitchList, *IoPort);
    ListService->OnJournal = [this](int Message, const std::string& Extra) {
        AddJournal(static_cast<lang::TMes>(Message), Extra);
    };
    ListService->DoPort = [this](int32_t Code, bool On) { Actuators->DoPort(Code, On); };
    // The port address is the code without its last three digits: 888003 / 1000 gives 888. If no
    // listed port has that address, the event carries an empty port name.
    Actuators->OnPortBit = [this](int32_t Code, bool On) {
        const int Index = PortList->IndexOfAddress(Code / 1000);
        Emit(TPortBitEvent{.Port = Index >= 0 ? PortList->Items(Index)->Name : std::string(),
                           .PortCode = Code,
                           .On = On});
    };
    SwitchList->OnSwitched = [this](devices::TComponent*, TSensorInfo* Item, bool On) {
        Emit(TSwitchEvent{.Name = Item->Name, .SerialID = Item->SerialID, .On = On});
    };
    CurrentSettings = config::DefaultSettings(Setup.DataDir);
}

// The loop must have ended before the callbacks are cleared, since it may be using them. They
// capture this monitor, so they are dropped before its members are destroyed, and the session lets
// go of the log before the log is deleted. Must not run on the loop thread, which cannot join
// itself.
TMonitor::~TMonitor() {
    Quit();
    Join();
    BusSession->OnError = nullptr;
    BusSession->OnInit = nullptr;
    BusSession->OnDeInit = nullptr;
    SensorList->OnTemperature = nullptr;
    SensorList->OnProgress = nullptr;
    SwitchList->OnSwitched = nullptr;
    EventLog->OnChange = nullptr;
    Log->OnFilenameQuery = nullptr;
    Log->OnMaxSize = nullptr;
    BusSession->SetSensorLog(nullptr);
}

// Adds the slash only when it is needed: "data" and "data/" both give "data/event.dat". An empty
// folder leaves the name relative.
std::string TMonitor::DataPath(const std::string& Name) const {
    std::string P = Setup.DataDir;
    if (!P.empty() && P.back() != '/')
        P += '/';
    return P + Name;
}

std::string TMonitor::Mes(lang::TMes Id) const {
    return Setup.Translator->Message(Id);
}

// Only marks the counts as changed; they reach the file with a later SaveHealth.
void TMonitor::CountMqttQueue(uint64_t Dropped, uint64_t Queued) {
    BusHealth.MqttQueue(Dropped, Queued);
    HealthChanged = true;
}

// Temps and Alarms have MaxSensors slots, while the sensor list may be longer. An index outside
// the tables gives a default value here and the switched-off status in LastAlarm.
devices::TTemperature TMonitor::LastTemp(int Index) const {
    return Index >= 0 && Index < MaxSensors ? Temps[static_cast<size_t>(Index)]
                                            : devices::TTemperature();
}

int TMonitor::LastAlarm(int Index) const {
    return Index >= 0 && Index < MaxSensors ? Alarms[static_cast<size_t>(Index)]
                                            : static_cast<int>(atOff);
}

// ---------------------------------------------------------------------------------------------
// Requests and events

void TMonitor::Subscribe(TSubscriber Subscriber) {
    // The list is not locked, and Emit walks it on the loop thread, so subscribing belongs before
    // StartThread.
    Subscribers.push_back(std::move(Subscriber));
}

// Stamps the time into whichever event type is held, so each type in the variant needs a Time
// member. Subscribers are called one after another on this thread: a slow one holds up the loop,
// and one that waits for the loop never returns.
void TMonitor::Emit(TMonitorEvent Event) {
    std::visit([Now = Pump->Now()](auto& E) { E.Time = Now; }, Event);
    for (const TSubscriber& S : Subscribers)
        S(Event);
}

void TMonitor::EmitState(std::string Text) {
    Emit(TStateEvent{.State = CurrentState, .Error = std::move(Text)});
}

// Builds a snapshot out of copies, so a receiver can keep it while the lists go on changing.
// Sensors are cut off at MaxSensors, because Temps and Alarms have no slots beyond that.
void TMonitor::EmitLists() {
    TListsEvent E;
    const int Count = std::min(SensorList->Count(), MaxSensors);
    E.Sensors.reserve(static_cast<size_t>(Count));
    E.Readings.reserve(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I) {
        const TSensorInfo* Sensor = SensorList->Items(I);
        E.Sensors.push_back(*Sensor);
        E.Readings.push_back({I, Sensor->Name, Sensor->SerialID, Temps[static_cast<size_t>(I)],
                              Alarms[static_cast<size_t>(I)]});
    }
    E.Adapter = BusSession->AdapterName();
    E.Port = BusSession->PortName();
    E.Scale = SensorList->GetTempFormat();
    E.TimeConv = SensorList->GetTimeConv();
    E.Online = BusSession->GetActive();
    E.State = CurrentState;
    for (int I = 0; I < SwitchList->Count(); ++I)
        E.Switches.push_back(*SwitchList->Items(I));
    E.Health = std::make_shared<const devices::TBusHealth>(BusHealth);
    Emit(std::move(E));
}

// Can be called from another thread; the work itself runs later on the loop. Requests keep their
// order among themselves, but an urgent one may overtake the others: with new settings and then a
// stop queued during a conversion, the stop runs first. The lock is released before the wake-up,
// so the loop does not wake only to wait for it.
void TMonitor::Post(std::function<void(TMonitor&)> Request, bool Urgent) {
    {
        std::lock_guard<std::mutex> Guard(RequestLock);
        Requests.push_back({std::move(Request), Urgent});
    }
    Pump->Wake();
}

void TMonitor::Start() {
    Post([](TMonitor& M) { M.DoStart(); });
}
void TMonitor::Pause() {
    Post([](TMonitor& M) { M.DoPause(); }, true);
}
void TMonitor::Stop() {
    Post([](TMonitor& M) { M.DoStop(); }, true);
}
void TMonitor::Mute() {
    Post([](TMonitor& M) { M.DoMute(); }, true);
}
void TMonitor::ApplySettings(const config::TSettings& Settings) {
    Post([Settings](TMonitor& M) { M.DoApply(Settings); });
}
// The change is applied on the loop to the settings valid at that moment, so settings queued
// earlier are not lost. It works on a copy because DoApply compares the new port with the current
// one.
void TMonitor::ApplySettings(std::function<void(config::TSettings&)> Change) {
    Post([Change = std::move(Change)](TMonitor& M) {
        config::TSettings New = M.CurrentSettings;
        Change(New);
        M.DoApply(New);
    });
}
// The file is read when the request runs, not when it is made, so a save queued before it is
// already included.
void TMonitor::ReloadSettings() {
    Post([](TMonitor& M) { M.DoApply(config::TSettingsStore(M.Setup.DataDir).Read()); });
}

void TMonitor::RequestHealth() {
    Post([](TMonitor& M) { M.EmitHealth(); });
}
void TMonitor::ResetHealth() {
    Post([](TMonitor& M) { M.ResetHealthNow(); });
}
// The flag must be set first, as SaveHealth does nothing without a change; its argument skips the
// one-minute spacing.
void TMonitor::ResetHealthNow() {
    BusHealth.Reset();
    HealthChanged = true;
    SaveHealth(true);
    EmitHealth();
}

// Unlike the request methods around it, this does its bus work directly on the calling thread.
// That has to be the loop's, for instance inside work given to Call.
std::vector<devices::TRom> TMonitor::UnlistedSensors(int& Result) {
    return ListService->UnlistedSensors(BusPump, Result);
}

void TMonitor::ReplaceSensor(int Index, devices::TRom New) {
    Post([Index, New](TMonitor& M) { M.ReplaceSensorNow(Index, New); });
}

// The cancel flag is cleared when the search is asked for, not when it starts. A cancel that comes
// while the request is still queued therefore keeps its effect.
void TMonitor::Search() {
    SearchCancelled = false;
    Post([](TMonitor& M) { M.DoSearch(); });
}

void TMonitor::SetSensorOption(int Index, TSensorOption Option, TOptionChange Change) {
    Post([=](TMonitor& M) { M.DoSensorOption(Index, Option, Change); });
}

// Changes only the settings in memory; the next SaveSettings writes them, at the latest in Close.
void TMonitor::SetTrayIndex(int Index) {
    Post([Index](TMonitor& M) { M.CurrentSettings.TrayIndex = Index; });
}

// Takes one flag per sensor, in list order; sensors beyond the end of the vector stay as they are.
// A sensor put back on the chart starts without a series, while one already on it keeps the series
// it has.
void TMonitor::SetChartChoice(std::vector<bool> OnChart) {
    Post([OnChart = std::move(OnChart)](TMonitor& M) {
        for (size_t I = 0; I < OnChart.size() && static_cast<int>(I) < M.SensorList->Count(); ++I) {
            int& Series =
                M.SensorList->Items(static_cast<int>(I))->Settings[devices::swSeriesIndex];
            if (!OnChart[I])
                Series = devices::seriesOffChart;
            else if (Series == devices::seriesOffChart)
                Series = devices::seriesNone;
        }
        M.EmitLists();
    });
}

void TMonitor::AddJournalEntry(lang::TMes Message, std::string Extra) {
    Post([Message, Extra = std::move(Extra)](TMonitor& M) { M.AddJournal(Message, Extra); });
}

// Writes the change to the file but does not go through DoApply: lists, log and session do not
// hear of it. Use ApplySettings for values they depend on.
void TMonitor::ChangeSettings(std::function<void(config::TSettings&)> Change) {
    Post([Change = std::move(Change)](TMonitor& M) {
        Change(M.CurrentSettings);
        M.SaveSettings();
    });
}

void TMonitor::SaveSettings() {
    std::string Error;
    if (!config::TSettingsStore(Setup.DataDir).Write(CurrentSettings, &Error))
        WriteFailed(Error);
}

// The source is left without a lender, so only one of the two objects returns the loan.
TListLoan::TListLoan(TListLoan&& Other) noexcept : Lender(std::exchange(Other.Lender, nullptr)) {}

// The loan held so far is returned before the new one is taken over. Without the self test,
// assigning a loan to itself would end it.
TListLoan& TListLoan::operator=(TListLoan&& Other) noexcept {
    if (this != &Other) {
        End();
        Lender = std::exchange(Other.Lender, nullptr);
    }
    return *this;
}

TListLoan::~TListLoan() {
    End();
}

// Clearing the lender first makes a second call harmless: an explicit End followed by the
// destructor returns the loan once.
void TListLoan::End() {
    if (TMonitor* M = std::exchange(Lender, nullptr))
        M->Return();
}

// Like Port and Journal below, this needs a loan that was granted and has not ended, because
// Lender is dereferenced without a test.
devices::TDeviceListService& TListLoan::Lists() const {
    return Lender->Lists();
}

platform::TPortIo& TListLoan::Port() const {
    return Lender->Port();
}

log::TEventLog& TListLoan::Journal() const {
    return Lender->Journal();
}

// Blocks until the loop reaches the request, which is not urgent and so waits for the cycle in
// progress. The loan comes back empty unless the monitor is stopped. Needs a running loop, and
// must not be called on the loop's own thread, for instance from a subscriber, as that would wait
// for itself.
TListLoan TMonitor::Lend() {
    std::promise<bool> Parked;
    std::future<bool> Answer = Parked.get_future();
    Post([&Parked](TMonitor& M) { M.Park(Parked); });
    return Answer.get() ? TListLoan(*this) : TListLoan();
}

// Hands the work to the parked loop and waits until it has run there, so bus access stays on one
// thread. The closure refers to Work and Done in this frame, which is why the call cannot return
// earlier. Needs a granted loan: only Park empties this queue.
void TMonitor::Call(const std::function<void()>& Work) {
    std::promise<void> Done;
    std::future<void> Finished = Done.get_future();
    {
        std::lock_guard<std::mutex> Guard(LoanLock);
        LoanWork.push_back([&Work, &Done] {
            Work();
            Done.set_value();
        });
    }
    LoanChanged.notify_all();
    Finished.get();
}

// Does not wait for the search: its progress and result come as events. The changed lists are
// announced by Park when the loan ends.
void TMonitor::SearchOnLoan() {
    SearchCancelled = false;
    {
        std::lock_guard<std::mutex> Guard(LoanLock);
        LoanWork.push_back([this] { RunSearch(); });
    }
    LoanChanged.notify_all();
}

// Lent changes under the lock that Park's wait uses; otherwise the change could fall between its
// test and its sleep, and the notification would be missed.
void TMonitor::Return() {
    {
        std::lock_guard<std::mutex> Guard(LoanLock);
        Lent = false;
    }
    LoanChanged.notify_all();
}

// Holds the loop here for as long as the loan lasts. Ordinary requests pile up meanwhile, and Quit
// takes effect only after the loan is returned.
void TMonitor::Park(std::promise<bool>& Parked) {
    if (CurrentState != TMonitorState::Stopped) {
        Parked.set_value(false);
        return;
    }
    {
        std::lock_guard<std::mutex> Guard(LoanLock);
        // Must be set before the borrower gets its answer. A borrower that returned the loan at
        // once would otherwise clear the flag before it was set, and the loop would stay parked.
        Lent = true;
    }
    Parked.set_value(true);
    std::unique_lock<std::mutex> Guard(LoanLock);
    for (;;) {
        LoanChanged.wait(Guard, [this] { return !Lent || !LoanWork.empty(); });
        // Queued work comes before the end of the loan: a search asked for just before the return
        // still runs, and the loop leaves only with an empty queue.
        if (LoanWork.empty())
            break;
        std::function<void()> Work = std::move(LoanWork.front());
        LoanWork.pop_front();
        // The lock is open while the work runs, so the borrower can queue more or return the loan
        // in the meantime.
        Guard.unlock();
        Work();
        Guard.lock();
    }
    Guard.unlock();
    EmitLists();
}

// Only raises the flag and wakes the loop, which ends at its next check and then runs Close. Join
// waits for that.
void TMonitor::Quit() {
    Quitting = true;
    Pump->Wake();
}

void TMonitor::Answer(bool Yes) {
    {
        std::lock_guard<std::mutex> Guard(RequestLock);
        Answered = Yes;
    }
    Pump->Wake();
}

// With Urgent set only urgent requests count, without it any request does. HandleRequests selects
// by the same test.
bool TMonitor::Pending(bool Urgent) const {
    std::lock_guard<std::mutex> Guard(RequestLock);
    return std::any_of(Requests.begin(), Requests.end(),
                       [Urgent](const TRequest& R) { return R.Urgent || !Urgent; });
}

// Takes the first matching request, runs it with the lock open, and looks again from the start, so
// requests added meanwhile are included and a request may itself call Post. While one is running,
// nested calls return at once: a stop sent during a requested search waits until the search is
// over.
void TMonitor::HandleRequests(bool Urgent) {
    // A request's own bus work does not take further requests.
    if (Handling)
        return;
    Handling = true;
    for (;;) {
        std::function<void(TMonitor&)> Next;
        {
            std::lock_guard<std::mutex> Guard(RequestLock);
            auto It = std::find_if(Requests.begin(), Requests.end(),
                                   [Urgent](const TRequest& R) { return R.Urgent || !Urgent; });
            if (It == Requests.end())
                break;
            Next = std::move(It->Work);
            Requests.erase(It);
        }
        Next(*this);
    }
    Handling = false;
}

void TMonitor::TBusPump::Dispatch() {
    Owner.Pump->Dispatch();
    Owner.Alive();
    Owner.HandleRequests(true);
}

// Called by bus work in place of a plain sleep. An urgent request already queued cancels the sleep
// and is handled here, so the state may have changed when the bus work goes on; RunCycle checks it
// for that reason.
void TMonitor::TBusPump::WaitFor(uint32_t Ms) {
    // Once the monitor ends, what the bus work still waits for (conversions of the sensors left)
    // is over at once: its clock skips it.
    if (Owner.Quitting) {
        Skipped += Ms;
        return;
    }
    if (!Owner.Pending(true))
        Owner.Sleep(Ms);
    Owner.HandleRequests(true);
}

// Reports at most once per half interval: with AliveEveryMs at 10000, calls less than 5000 ms
// after the last report are dropped. The first call always reports, as there is no earlier time to
// compare with.
void TMonitor::Alive() {
    if (!Setup.OnAlive)
        return;
    const uint32_t Now = Pump->TickCount();
    if (AliveSent && platform::TicksSince(AliveAt, Now) < Setup.AliveEveryMs / 2)
        return;
    AliveSent = true;
    AliveAt = Now;
    Setup.OnAlive();
}

// A long wait is cut to half the alive interval, so that the report after it is not late. An idle
// hour with AliveEveryMs at 10000 becomes steps of 5000 ms. Callers must therefore expect an early
// return and check their own condition again. The lower bound of 1 keeps a tiny interval from
// making the wait zero.
void TMonitor::Sleep(uint32_t Ms) {
    if (Setup.OnAlive)
        Ms = std::min(Ms, std::max(Setup.AliveEveryMs / 2, 1u));
    Pump->WaitFor(Ms);
    Alive();
}

// Does not sleep when a request is already queued or the end is asked for. It may also return with
// nothing to do, so callers measure the time that has passed themselves.
void TMonitor::WaitForRequest(uint32_t Ms) {
    // A journal save that is due ends the wait early.
    if (const std::optional<uint32_t> Due =
            JournalSaver ? JournalSaver->MsUntilDue() : std::nullopt)
        Ms = std::min(Ms, *Due);
    if (!Pending(false) && !Quitting)
        Sleep(Ms);
    SaveJournal();
}

void TMonitor::SaveJournal() {
    if (JournalSaver)
        JournalSaver->SaveIfDue();
}

// Blocks the loop until Answer or Quit, and Quit counts as no. Queued requests are not taken
// meanwhile, but the alive reports go on.
bool TMonitor::Ask(const std::string& Question) {
    {
        std::lock_guard<std::mutex> Guard(RequestLock);
        // An answer left from an earlier question must not count for this one. It is cleared
        // before the event goes out, because a subscriber may answer from inside the event.
        Answered.reset();
    }
    Emit(TQuestionEvent{.Text = Question});
    for (;;) {
        {
            std::lock_guard<std::mutex> Guard(RequestLock);
            if (Answered)
                return *std::exchange(Answered, std::nullopt);
        }
        if (Quitting)
            return false;
        Sleep(IdleWaitMs);
    }
}

// ---------------------------------------------------------------------------------------------
// The loop

void TMonitor::StartThread() {
    Worker = std::thread([this] { Run(); });
}

void TMonitor::Join() {
    if (Worker.joinable())
        Worker.join();
}

// Each pass takes the requests first and then does one piece of work that fits the state. Quitting
// is tested again after the requests, since one of them may have ended the monitor and no new
// cycle should start then.
void TMonitor::Run() {
    Alive();
    Open();
    while (!Quitting) {
        HandleRequests();
        if (Quitting)
            break;
        Alive();
        if (CurrentState == TMonitorState::Running) {
            RunCycle();
            WaitInterval();
        } else if (CurrentState == TMonitorState::Offline && (Recovering || RetryNow)) {
            WaitRetry();
        } else {
            WaitForRequest(IdleWaitMs);
        }
    }
    Close();
}

// Waits once for the rest of the delay and goes back to the loop, so that requests are handled in
// between: with a delay of 4000 ms and 1500 passed, it waits 2500. RetryNow, set by a yes to the
// retry question, skips the delay.
void TMonitor::WaitRetry() {
    const uint32_t Passed = platform::TicksSince(RetrySince, Pump->TickCount());
    if (!RetryNow && Passed < RetryDelay) {
        WaitForRequest(RetryDelay - Passed);
        return;
    }
    Retry();
}

void TMonitor::Retry() {
    // Cleared before the session is opened, because a failure may ask the user again from within
    // that call and set the flag anew.
    RetryNow = false;
    // A failure comes back through SessionError, which sets the next retry; a success through
    // SessionInit.
    BusSession->SetActive(true);
}

// The pause counts from the end of the cycle, so the time from one cycle to the next is the
// interval plus the cycle's own length. 2.5 seconds become 2500 ms. Negative and too large values
// are clamped first, as converting a double that does not fit the integer type is undefined. An
// interval changed during the wait applies from the next one.
void TMonitor::WaitInterval() {
    const double Ms = std::round(CurrentSettings.IntervalT * 1000);
    const uint32_t Interval = Ms <= 0              ? 0u
                              : Ms >= 4294967295.0 ? 4294967295u
                                                   : static_cast<uint32_t>(Ms);
    const uint32_t Started = Pump->TickCount();
    // Requests are taken at once; a pause or stop ends the wait, anything else lets it go on.
    while (!Quitting && CurrentState == TMonitorState::Running) {
        const uint32_t Passed = platform::TicksSince(Started, Pump->TickCount());
        if (Passed >= Interval)
            return;
        WaitForRequest(Interval - Passed);
        HandleRequests();
    }
}

void TMonitor::RunCycle() {
    Alive();
    InCycle = true;
    CycleReport = {};
    // The end of the conversion is preset to the start, so a cycle that breaks off during the
    // conversion reports 0 ms for it and not a time from the cycle before.
    CycleStarted = ConversionEnded = Pump->TickCount();
    Log->FollowClock();
    SensorList->ConvertAll();
    ConversionEnded = Pump->TickCount();
    // A session error during the conversion stops monitoring; the state says so.
    if (CurrentState != TMonitorState::Running || Quitting) {
        CycleDone();
        return;
    }
    // MuteEnabled is set while a looping alarm can still be silenced; no click is given then.
    if (!MuteEnabled && CurrentSettings.Takt)
        IoPort->Beep(500, 20); // the speaker clicks at every conversion
    SensorList->ReadAll();
    // Closes the report before the state is tested, so that a cycle cut short is counted too. If
    // the session error has already closed it, this does nothing.
    CycleDone();
    if (CurrentState != TMonitorState::Running || Quitting)
        return;
    Evaluate();
}

// InCycle lets only the first call of a cycle through, whether it comes from the error callback or
// from RunCycle.
void TMonitor::CycleDone() {
    if (!InCycle)
        return;
    InCycle = false;
    CycleReport.CycleMs = platform::TicksSince(CycleStarted, Pump->TickCount());
    CycleReport.ConversionMs = platform::TicksSince(CycleStarted, ConversionEnded);
    // Those of a search or a session start in between count with this cycle.
    const uint64_t Resyncs = BusSession->Interface().Resyncs();
    // The interface keeps a running total, so the cycle gets the difference: 12 now and 9 counted
    // before make 3.
    CycleReport.Resyncs = static_cast<int>(Resyncs - ResyncsCounted);
    ResyncsCounted = Resyncs;
    BusHealth.CycleDone(CycleReport);
    HealthChanged = true;
    SaveHealth(false);
}

void TMonitor::CountReading(const TSensorInfo& Item) {
    // A sensor switched off is not watched: its failures are no news.
    if (!Item.Enabled)
        return;
    HealthChanged = true;
    const double Now = Pump->Now();
    // SensorRead says whether this reading calls for a warning. The text then needs the sensor's
    // entry in the health table, as at() throws for an unknown key.
    if (BusHealth.SensorRead(Item.SerialID, Item.LastRead, Now))
        EventLog->Add(
            log::JournalDateText(Now),
            devices::HealthWarningText(Item.Name, BusHealth.Sensors().at(Item.SerialID), Now),
            Item.SerialID);
}

// Writes only after a change and, unless forced, at most once a minute. Time and flag are set
// before the write, so a file that cannot be written gives a warning per attempt and not one per
// cycle.
void TMonitor::SaveHealth(bool Now) {
    constexpr uint32_t SaveEveryMs = 60 * 1000;
    if (!HealthChanged ||
        (!Now && platform::TicksSince(HealthSavedAt, Pump->TickCount()) < SaveEveryMs))
        return;
    HealthSavedAt = Pump->TickCount();
    HealthChanged = false;
    std::string Error;
    if (!BusHealth.Save(DataPath(devices::HealthFileName), &Error)) {
        Emit(TWarningEvent{.Text = "The bus health was not saved: " + Error});
    }
}

void TMonitor::ReplaceSensorNow(int Index, const devices::TRom& New) {
    TSensorInfo* Old = SensorList->Items(Index);
    if (CurrentState != TMonitorState::Stopped || !Old)
        return; // the lists change only while nothing is monitored
    // Copied because the replacement changes the entry in place: afterwards Old->SerialID is the
    // new sensor's id, and the journal entry needs both.
    const std::string OldId = Old->SerialID;
    bool Carried = false;
    const devices::TReplaceResult R = ListService->Replace(*Old, New, &BusHealth, &Carried);
    TWarningEvent Note;
    if (R != devices::TReplaceResult::Replaced) {
        Note.Text = devices::ReplaceRefusal(R, devices::SerialIdOf(New));
        Emit(std::move(Note));
        return;
    }
    HealthChanged = true;
    EventLog->Add(log::JournalDateText(Pump->Now()), devices::SensorReplacedEvent,
                  devices::ReplacementExtra(Old->Name, OldId, Old->SerialID));
    if (!Carried) {
        Note.Text = "The limits of " + OldId +
                    " are unknown (it gave no reading): " + Old->SerialID + " keeps its own";
        Emit(std::move(Note));
    }
    EmitLists();
}

void TMonitor::EmitHealth() {
    Emit(THealthEvent{.Health = std::make_shared<const devices::TBusHealth>(BusHealth)});
}

// Receives each reading from the sensor list, also the first ones after a session start. Those
// fill the tables but send no reading event, as the state is not yet Running. The health count
// comes before the index test, so sensors beyond MaxSensors are counted as well.
void TMonitor::Temperature(TSensorInfo* Item, double Value) {
    CountReading(*Item);
    const int I = SensorList->IndexOf(Item);
    if (I < 0 || I >= MaxSensors)
        return;
    const auto U = static_cast<size_t>(I);
    Temps[U] = devices::TTemperature::FromRaw(Value);
    Alarms[U] = static_cast<uint8_t>(Item->Enabled ? SensorList->CheckAlarm(I) : atOff);
    if (CurrentState != TMonitorState::Running)
        return;
    Emit(TReadingEvent{.Reading = {I, Item->Name, Item->SerialID, Temps[U], Alarms[U]},
                       .Sensor = *Item,
                       .Scale = SensorList->GetTempFormat()});
}

// Expects Temps and Alarms to be filled by the ReadAll of the same cycle. Goes once through the
// sensors, gathering statistics, sound and tray status, and sends the result as one event.
void TMonitor::Evaluate() {
    ++Cycles;
    // A tray sensor that is no longer in the list is forgotten, and saved so.
    if (CurrentSettings.TrayIndex >= SensorList->Count())
        CurrentSettings.TrayIndex = -1;
    const config::TSettings& S = CurrentSettings;
    int NewSound = stNone, TrayType = 0, TraySensor = -1;
    // With nothing summed, the maximum reads as a failed reading (general error), as it always has.
    double Highest = devices::FailedTemperature(0), Lowest = 1000, Sum = 0;
    int Summed = 0;
    TCycleEvent E;
    const int Count = std::min(SensorList->Count(), MaxSensors);
    E.Readings.reserve(static_cast<size_t>(Count));
    // A data log that could not be opened is tried again at every cycle.
    if (S.SaveLog && !Log->GetOpen())
        Log->SetOpen(true);
    for (int I = 0; I < Count; ++I) {
        TSensorInfo* Sensor = SensorList->Items(I);
        const auto U = static_cast<size_t>(I);
        const devices::TTemperature T = Temps[U];
        // An alarm needs a reading: a sensor without a valid one is in error, and so drives no
        // actuator and no alarm sound.
        const bool Alarm = Alarms[U] == atHigh || Alarms[U] == atLow;
        // Decides the status used from here on without changing Alarms: a high alarm whose
        // temperature is unknown, or whose status value is 0 or less, becomes an error.
        const int St = Alarm && (!T.Known() || Sensor->Values[devices::tvStatus] <= 0)
                           ? static_cast<int>(atError)
                           : Alarms[U];
        E.Readings.push_back({I, Sensor->Name, Sensor->SerialID, T, St});
        E.Sensors.push_back(*Sensor);
        if (S.TrayIndex == I)
            TraySensor = I;
        // Failed and switched-off readings are status codes, not temperatures.
        if (St != atError && St != atOff && T.Known()) {
            Sum += T.Value();
            ++Summed;
            Highest = std::max(Highest, T.Value());
            Lowest = std::min(Lowest, T.Value());
        }
        // The first reading after a fresh start is always logged: a steady sensor would
        // otherwise never appear in the log, as its reading never differs from the one before.
        if (S.SaveLog && (OptionsOf(Sensor) & devices::optLog))
            SensorList->WriteLog(Sensor, !S.AlwaysRb && !FreshStart);
        Actuators->DoAlarm(Sensor, St);
        int Tray = St;
        int Sound = St;
        if (!S.SoundEnabled || !(OptionsOf(Sensor) & devices::optSound) || !Sensor->Enabled)
            Sound = 0;
        // With the alarm option off, high and low show neither in the sound nor in the tray, but
        // an error still does.
        if ((St == atHigh || St == atLow) && !(OptionsOf(Sensor) & devices::optAlarm))
            Sound = Tray = 0;
        // An error wins over the rest and is not replaced; otherwise the last sensor with a sound
        // decides. Error then high gives error, high then low gives low. The tray status below
        // follows the same pattern.
        if (NewSound != stError && Sound != 0 && Sound != stMuted)
            NewSound = Sound;
        if (TrayType != 1 && Tray != 0 && Tray != 4)
            TrayType = Tray;
    }
    FreshStart = false;
    if (S.SaveLog)
        CheckDataLog();
    // Once muted, the monitor stays silent through later alarms until DoStart sets the sound type
    // back to none.
    if (SoundType != stMuted)
        PlaySound(NewSound);
    const auto Format = SensorList->GetTempFormat();
    // Readings of 20 and 23 beside a failed sensor give 43 / 2 = 21.5. With nothing summed the
    // average is 0, which avoids a division by zero.
    const double Average = Summed > 0 ? Sum / Summed : 0;
    E.Statistics =
        lang::FormatMessage(Mes(lang::TMes::Statistics), {devices::FormatTemp(Format, 3, Highest),
                                                          devices::FormatTemp(Format, 3, Lowest),
                                                          devices::FormatTemp(Format, 3, Average)});
    E.Sound = SoundType;
    E.TrayType = TrayType;
    E.TraySensor = TraySensor;
    E.Scale = Format;
    E.Seconds = platform::TicksSince(CycleStarted, Pump->TickCount()) / 1000.0;
    E.Cycles = Cycles;
    E.Health = std::make_shared<const devices::TBusHealth>(BusHealth);
    Emit(std::move(E));
}

// Acts on a change of type, so an alarm that lasts over many cycles is announced once. The mute at
// the end stands outside that test: a repeated mute still switches the speaker off.
void TMonitor::PlaySound(int NewType) {
    const config::TSettings& S = CurrentSettings;
    if (NewType != SoundType) {
        SoundType = NewType;
        // A looping alarm can be silenced; an enabled mute command stays enabled.
        if (!MuteEnabled)
            MuteEnabled = S.Loop && NewType != stNone;
        if (NewType >= stError && NewType <= stLow && S.Speaker) {
            // The type is tested before this because other types have the frequency 0, which must
            // not reach the division. For a loop the speaker takes a divisor instead of a
            // frequency: 1193180 / 2000 rounds to 597.
            const int Hz = SpeakerFrequency(NewType);
            if (S.Loop)
                IoPort->SpeakerOn(static_cast<uint16_t>(std::lround(1193180.0 / Hz)));
            else
                IoPort->Beep(static_cast<uint32_t>(Hz), 200);
        }
        Emit(TSoundEvent{.Sound = NewType,
                         .Wave = NewType == stError  ? S.ErrorSound
                                 : NewType == stHigh ? S.AlarmHSound
                                 : NewType == stLow  ? S.AlarmLSound
                                                     : std::string(),
                         .Loop = S.Loop});
    }
    if (NewType == stMuted) {
        IoPort->SpeakerOff();
        MuteEnabled = false;
    }
}

// An index without a sensor, or without a slot in Temps, is ignored. The options are changed in
// the list entry, which Close saves with the lists.
void TMonitor::DoSensorOption(int Index, TSensorOption Option, TOptionChange Change) {
    TSensorInfo* Sensor = SensorList->Items(Index);
    if (!Sensor || Index >= MaxSensors)
        return;
    const auto Apply = [Change](bool Now) {
        // Set and Clear give a fixed result whatever the present value; the remaining choice flips
        // it.
        return Change == TOptionChange::Set ? true : Change == TOptionChange::Clear ? false : !Now;
    };
    int32_t& Options = Sensor->Settings[devices::swOptions];
    int32_t& Display = Sensor->Settings[devices::swDisplay];
    const auto SetBit = [&Apply](int32_t& Word, int32_t Bit) {
        // Changes one bit and leaves the others: flipping bit 4 in a word of 5 gives 1, and
        // flipping it again gives 5.
        Word = Apply(Word & Bit) ? (Word | Bit) : (Word & ~Bit);
    };
    switch (Option) {
    case TSensorOption::Enabled: {
        Sensor->Enabled = Apply(Sensor->Enabled);
        // Read at once, so that the table shows the sensor as it is now.
        auto T = devices::TTemperature::FromRaw(SensorList->ReadTemperature(Index));
        // Outside monitoring a measured value, or a read error, is replaced by the plain
        // switched-on mark. Other status values stay visible.
        if (CurrentState != TMonitorState::Running && (T == devices::tempReadError || T.Known()))
            T = devices::tempSensorOn;
        Temps[static_cast<size_t>(Index)] = Sensor->Enabled ? T : devices::tempSensorOff;
        break;
    }
    case TSensorOption::Alarm:
        SetBit(Options, devices::optAlarm);
        break;
    case TSensorOption::Log: {
        const bool WasOff = !(Options & devices::optLog);
        SetBit(Options, devices::optLog);
        // A sensor whose logging is switched on while monitoring gets its reading logged now.
        if (WasOff && (Options & devices::optLog) && CurrentState == TMonitorState::Running)
            SensorList->WriteLog(Sensor, false);
        break;
    }
    case TSensorOption::Sound:
        SetBit(Options, devices::optSound);
        break;
    case TSensorOption::StatusBar:
        // One sensor at a time shows its reading in the status bar.
        SetBit(Display, devices::dispStatusBar);
        // The bit is cleared on the other sensors in any case, also when this call switches it off
        // here.
        for (int J = 0; J < SensorList->Count(); ++J)
            if (J != Index)
                SensorList->Items(J)->Settings[devices::swDisplay] &= ~devices::dispStatusBar;
        break;
    case TSensorOption::Thermometer:
        SetBit(Display, devices::dispThermometer);
        break;
    }
    EmitLists();
}

// Status 0 stands for no alarm, and is passed for each sensor in the list.
void TMonitor::ReleaseAlarms() {
    for (int I = 0; I < SensorList->Count(); ++I)
        Actuators->DoAlarm(SensorList->Items(I), 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TMonitor::DoStart() {
    // Asked while the session is lost: monitoring starts when it answers again.
    if (CurrentState == TMonitorState::Offline && (Recovering || RetryNow))
        ResumeWanted = true;
    // A paused monitor gets past this test, which is how DoPause resumes. With an empty sensor
    // list the request has no effect.
    if (CurrentState == TMonitorState::Running || CurrentState == TMonitorState::Offline ||
        SensorList->Count() == 0)
        return;
    ResumeWanted = false;
    // Ends an earlier mute, so that the first alarm after the start is heard again.
    SoundType = stNone;
    // After a pause the log goes on recording by its usual rule; only a start from Stopped forces
    // the first reading into it.
    if (CurrentState != TMonitorState::Paused)
        FreshStart = true;
    EventLog->Add(log::JournalDateText(Pump->Now()), Mes(lang::TMes::MonitoringStarted),
                  lang::FormatMessage(Mes(lang::TMes::BusSummary),
                                      {BusSession->AdapterName(), BusSession->PortName(),
                                       static_cast<long long>(SensorList->Count()),
                                       CurrentSettings.IntervalT}));
    CurrentState = TMonitorState::Running;
    EmitState();
}

// One command works both ways. A pause leaves actuators and speaker as they are, in contrast to
// DoStop.
void TMonitor::DoPause() {
    if (CurrentState == TMonitorState::Running) {
        CurrentState = TMonitorState::Paused;
        AddJournal(lang::TMes::MonitoringPaused);
        EmitState();
    } else if (CurrentState == TMonitorState::Paused) {
        DoStart();
    }
}

void TMonitor::DoStop() {
    // Cleared before the state is tested, so that a stop given while the session is lost also
    // cancels the planned resumption. Callers that want to resume must save the flag first.
    ResumeWanted = false;
    if (CurrentState != TMonitorState::Running && CurrentState != TMonitorState::Paused)
        return;
    IoPort->SpeakerOff();
    MuteEnabled = false;
    CurrentState = TMonitorState::Stopped;
    ReleaseAlarms();
    AddJournal(lang::TMes::MonitoringStopped);
    SensorList->ClearHistory();
    // The default sound event tells subscribers to end a sound that is still playing.
    Emit(TSoundEvent{});
    EmitState();
}

void TMonitor::DoMute() {
    PlaySound(stMuted);
}

void TMonitor::ApplyListSettings() {
    const config::TSettings& S = CurrentSettings;
    Devices->ApplyMeasurement(S);
    Log->SetLogType(log::LogTypeOfNameGroup(S.NewNameGroup));
    Log->SetMaxSize(S.MaxSize1);
    BusHealth.SetThreshold(S.HealthFailureRate, S.HealthMinReads);
}

// The comparison with the current port and the wish to resume are worked out first, because the
// assignment overwrites the one and DoStop clears the other. The settings are not written to the
// file here.
void TMonitor::DoApply(const config::TSettings& New) {
    const bool PortChanged =
        New.PortNum != CurrentSettings.PortNum || New.PortType != CurrentSettings.PortType;
    // An unattended monitor goes on monitoring on the new port, or as soon as it answers.
    const bool Resume =
        PortChanged && Setup.Unattended && (CurrentState == TMonitorState::Running || ResumeWanted);
    CurrentSettings = New;
    // An interval of 0 would start cycle after cycle without a pause; it becomes one second.
    if (CurrentSettings.IntervalT == 0)
        CurrentSettings.IntervalT = 1;
    if (PortChanged) {
        DoStop();
        // The session is closed before the port changes and opened again only after the other
        // settings are in place, since opening it can run SessionInit or SessionError within the
        // call.
        BusSession->SetActive(false);
        BusSession->SetPortNum(New.PortNum);
        BusSession->SetPortType(
            static_cast<devices::TDriver>(config::DriverOfPortType(New.PortType)));
    }
    ApplyListSettings();
    AddJournal(lang::TMes::SettingsChanged);
    EmitLists();
    EmitSettings();
    if (PortChanged)
        BusSession->SetActive(true);
    // The state after the attempt decides: if the port did not answer, the wish is kept for
    // SessionInit; if it did, monitoring starts here.
    if (Resume && CurrentState == TMonitorState::Offline)
        ResumeWanted = true;
    else if (Resume)
        DoStart();
}

void TMonitor::DoSearch() {
    if (CurrentState != TMonitorState::Stopped)
        return; // the lists change only while nothing is monitored
    RunSearch();
    EmitLists();
}

// Shared by the search command, a list loan and the first start. The callback's result tells the
// search whether to go on, so a cancel or the end of the monitor takes effect at the next report.
// Announcing the new lists is left to the callers.
void TMonitor::RunSearch() {
    const devices::TSearchCounts Counts = ListService->Search([this](int Found) {
        Emit(TFoundEvent{.Count = Found});
        return !SearchCancelled && !Quitting;
    });
    Emit(TSearchedEvent{.Counts = Counts});
}

// ---------------------------------------------------------------------------------------------
// Session

void TMonitor::SessionInit() {
    // Set before any bus work, as a failure in the search or in the first reading calls
    // SessionError, which sets Offline. The later test for Stopped relies on this order.
    CurrentState = TMonitorState::Stopped;
    if (FirstStart) {
        // A fresh data folder: the lists come from the bus, as the sensor manager's search
        // makes them, and are saved at once. A bus without thermometers is retried as a lost one.
        RunSearch();
        if (SensorList->Count() == 0) {
            // A search broken off by the end of the monitor may also find nothing, and that is no
            // error. FirstStart stays set, so the next session start searches again.
            if (!Quitting)
                SessionError("no thermometers found on the 1-Wire network");
            return;
        }
        FirstStart = false;
        for (const std::string& Failed : ListService->Save(devices::ListFilesIn(Setup.DataDir)))
            WriteFailed(Failed);
    }
    if (SensorList->Count() == 0) {
        Emit(TWarningEvent{.Text = Mes(lang::TMes::NoSensors)});
    }
    // Fills the tables before the lists are announced, so that they appear with values although
    // monitoring has not started.
    SensorList->ConvertAll();
    SensorList->ReadAll();
    EmitLists();
    EmitState();
    if (CurrentState != TMonitorState::Stopped)
        return; // lost again while reading
    // Recovery counts as finished only after the reading went through. If the session is lost
    // again before that, the attempts go on counting and the delay keeps growing.
    if (Recovering) {
        Recovering = false;
        const std::string Where = BusSession->AdapterName() + " " + BusSession->PortName();
        AddJournalText(SessionBackEvent, Where);
        Emit(TAdapterBackEvent{.Where = Where});
    }
    if (ResumeWanted)
        DoStart();
}

// The first loss does the full work: stop, journal entry, state event, then automatic retries or a
// question. Later failures during recovery only plan the next attempt. The delays run 1 s after
// the loss, then 2, 4, 8, 16 and from there on 30 s.
void TMonitor::SessionError(const std::string& ErrStr) {
    if (Recovering) {
        // A retry of an unattended monitor failed: the next comes later, without a word more in
        // the journal.
        ++Attempt;
        RetrySince = Pump->TickCount();
        RetryDelay = RetryDelayMs(Attempt);
        CurrentState = TMonitorState::Offline;
        Emit(
            TAdapterLostEvent{.Error = ErrStr, .Attempt = Attempt, .Seconds = RetryDelay / 1000.0});
        return;
    }
    // Monitoring that ran (or was asked to start) resumes when the session answers again.
    const bool Resume = ResumeWanted || CurrentState == TMonitorState::Running;
    DoStop();
    ResumeWanted = Resume;
    EventLog->Add(log::JournalDateText(Pump->Now()), Mes(lang::TMes::BusStartFailed), ErrStr);
    CurrentState = TMonitorState::Offline;
    EmitState(ErrStr);
    if (Quitting)
        return;
    if (Setup.Unattended) {
        Recovering = true;
        Attempt = 0;
        RetrySince = Pump->TickCount();
        RetryDelay = RetryDelayMs(0);
        Emit(TAdapterLostEvent{.Error = ErrStr, .Seconds = RetryDelay / 1000.0});
        return;
    }
    // The retry is made by the loop, not inside the session's callback.
    if (Ask(Mes(lang::TMes::BusStartFailed) + "\r\n" + ErrStr + "\r\n" +
            Mes(lang::TMes::RetryQuestion)) &&
        !Quitting)
        RetryNow = true;
    else
        ResumeWanted = false;
}

void TMonitor::WriteFailed(const std::string& Error) {
    EventLog->Add(log::JournalDateText(Pump->Now()), WriteFailedEvent, Error);
    Emit(TWriteFailedEvent{.Text = Error});
}

void TMonitor::WrittenAgain(const std::string& File) {
    EventLog->Add(log::JournalDateText(Pump->Now()), WrittenAgainEvent, File);
    Emit(TWrittenAgainEvent{.Text = File + ": written again"});
}

// Reports only changes between working and failing. Over cycles that go well, fail, fail and go
// well again it makes two journal entries, one for the failure and one for the recovery.
void TMonitor::CheckDataLog() {
    const bool Failing = !Log->GetOpen() || Log->LastError() != log::logOK;
    if (Failing == LogFailing)
        return;
    LogFailing = Failing;
    if (Failing)
        WriteFailed("cannot write " + Log->GetFileName() + ": " + Log->LastErrorText());
    else
        WrittenAgain(Log->GetFileName());
}

void TMonitor::AddJournal(lang::TMes Message, const std::string& Extra) {
    AddJournalText(Mes(Message), Extra);
}

void TMonitor::AddJournalText(const std::string& Event, const std::string& Extra) {
    EventLog->Add(log::JournalDateText(Pump->Now()), Event, Extra);
}

void TMonitor::EmitSettings() {
    Emit(TSettingsEvent{.Settings = CurrentSettings});
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TMonitor::Open() {
    // The journal is loaded before its change callback is set, so the old entries are not sent out
    // as new events.
    EventLog->LoadFromFile(DataPath("event.dat"));
    const std::string HealthPath = DataPath(devices::HealthFileName);
    if (!BusHealth.Load(HealthPath)) {
        // Kept aside, not overwritten by the fresh count.
        std::error_code Ec;
        std::filesystem::rename(HealthPath, HealthPath + ".bad", Ec);
        Emit(TWarningEvent{.Text =
                               HealthPath + " is not a health file" +
                               (Ec ? std::string() : "; it was moved to " + HealthPath + ".bad") +
                               "; the counts start again"});
    }
    // Counts as the last save, so the first timed one comes no earlier than a minute after
    // opening.
    HealthSavedAt = Pump->TickCount();
    JournalSaver = std::make_unique<log::TJournalAutoSave>(*EventLog, DataPath("event.dat"), *Pump);
    JournalSaver->OnSaveError = [this](const std::string& Error) {
        // An empty error text means that the journal can be written again after a failure.
        if (Error.empty())
            WrittenAgain(JournalSaver->Path());
        else
            WriteFailed(Error);
    };
    const devices::TListFiles Lists = devices::ListFilesIn(Setup.DataDir);
    // Asked before the lists are loaded. A single existing list file is enough to rule out the
    // first-start search, and an attended monitor does not make it at all.
    FirstStart = Setup.Unattended && !std::filesystem::exists(Lists.Sensors) &&
                 !std::filesystem::exists(Lists.Switches);
    ListService->Load(Lists);

    const config::TSettingsStore Store(Setup.DataDir);
    CurrentSettings = Store.Open();
    const platform::TIniFile Ini = Store.File();
    Devices->Configure(Ini, CurrentSettings);
    // Without the port access, port bits and the speaker stay silent; monitoring goes on.
    std::string Refused;
    const auto IoTarget = platform::PortIoTarget(Ini, Setup.DataDir, Refused);
    if (!IoTarget || !IoPort->Open(*IoTarget)) {
        Emit(TWarningEvent{.Text = "I/O ports not available: " +
                                   (IoTarget ? IoPort->Reason() : Refused)});
    }

    // Both log callbacks are in place before the log is opened below. The size callback reads the
    // settings when it is called, so later changes count without setting it again.
    Log->OnFilenameQuery = [this](devices::TComponent*, log::TLogType Type, std::string& Name) {
        log::ProgramFilenameQuery(Setup.DataDir, {}, Type, Name);
    };
    Log->OnMaxSize = [this](devices::TComponent*, std::string& TransferFile, bool& Truncate) {
        const config::TSettings& S = CurrentSettings;
        log::ProgramMaxSize({Setup.DataDir, S.MaxSizeChk1, S.MaxSize1, S.Archive, S.NewNameGroup},
                            *EventLog, *Setup.Translator, Pump->Now(), TransferFile, Truncate);
    };
    ApplyListSettings();
    Log->SetOpenMode(log::TLogParam::Write);
    Log->SetOpen(true);
    BusSession->SetSensorLog(Log.get());

    EventLog->OnChange = [this](devices::TComponent*) {
        if (EventLog->Count() == 0)
            return;
        const log::TEventEntry& Top = EventLog->Entry(0);
        Emit(TJournalEvent{.Date = Top.Date, .Event = Top.Event, .Extra = Top.Extra});
        JournalSaver->Changed();
    };
    BusSession->OnInit = [this](devices::TComponent*) { SessionInit(); };
    // A session closed after an error keeps the state Offline, so that the loss stays visible and
    // the retry branch of the loop still applies.
    BusSession->OnDeInit = [this](devices::TComponent*) {
        if (CurrentState != TMonitorState::Offline)
            CurrentState = TMonitorState::Stopped;
    };
    BusSession->OnError = [this](devices::TComponent*, TSensorInfo*, int32_t,
                                 const std::string& ErrStr) {
        if (InCycle) {
            // The last bus reset tells the kind of fault: 3 counts as a short circuit, 0 as no
            // presence, and anything else adds one to the adapter errors.
            const int Reset = SensorList->LastBusReset();
            CycleReport.Shorted = CycleReport.Shorted || Reset == 3;
            CycleReport.NoPresence = CycleReport.NoPresence || Reset == 0;
            CycleReport.AdapterErrors += Reset != 0 && Reset != 3 ? 1 : 0;
            // The question that follows may wait long: the cycle ends here.
            CycleDone();
        }
        SessionError(ErrStr);
    };
    SensorList->OnTemperature = [this](devices::TComponent*, TSensorInfo* Item, double T) {
        Temperature(Item, T);
    };
    SensorList->OnProgress = [this](devices::TComponent*, int Percent) {
        if (CurrentState != TMonitorState::Running)
            return;
        Emit(TProgressEvent{.Percent = Percent});
    };

    AddJournal(lang::TMes::ProgramStarted);
    if (CurrentSettings.SaveLog)
        CheckDataLog();
    CurrentState = TMonitorState::Offline;
    EmitLists();
    EmitSettings();
    // Comes last, since the session may answer or fail within this call and its callbacks use the
    // lists, the log and the settings prepared above.
    BusSession->SetActive(true);
}

void TMonitor::Close() {
    // What was asked before the end is done (the window's last settings).
    HandleRequests();
    ReleaseAlarms();
    IoPort->SpeakerOff();
    AddJournal(lang::TMes::ProgramEnded);
    // Forced, because the last save may be less than a minute old and no further one follows.
    SaveHealth(true);
    // Removed before the session closes, so that an error while closing cannot ask a question or
    // plan a retry.
    BusSession->OnError = nullptr;
    BusSession->SetActive(false);
    Log->SetOpen(false); // the header gets its closing time
    // Series numbers hold only for this run and are reset before the lists are saved. Being off
    // the chart is a choice and is kept.
    for (int I = 0; I < SensorList->Count(); ++I) {
        int& Series = SensorList->Items(I)->Settings[devices::swSeriesIndex];
        if (Series != devices::seriesOffChart)
            Series = devices::seriesNone;
    }
    // A folder whose first search has not yet found its thermometers stays without lists, so
    // that the next start searches again.
    if (!FirstStart)
        for (const std::string& Failed : ListService->Save(devices::ListFilesIn(Setup.DataDir)))
            WriteFailed(Failed);
    SaveSettings();
    // Last, so that the journal file keeps what could not be saved above.
    JournalSaver->Flush();
    CurrentState = TMonitorState::Stopped;
    EmitState();
}

} // namespace vantrel::monitor
