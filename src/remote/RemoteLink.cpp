#include "remote/RemoteLink.h"

#include "devices/Family.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace vantrel::remote {

using monitor::TMonitorEvent;

namespace {

// Seconds of the steady clock: what staleness and the journal limits are judged on.
double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string SecondsText(double Seconds) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.0f s", Seconds);
    return Text;
}

} // namespace

TRemoteLink::TRemoteLink(monitor::TMonitor& M, const char* PasswordFromEnvironment) : Monitor(M) {
    if (PasswordFromEnvironment)
        EnvironmentPassword = PasswordFromEnvironment;
    if (const char* Credentials = std::getenv("CREDENTIALS_DIRECTORY"))
        CredentialsDirectory = Credentials;
    Monitor.Subscribe([this](const TMonitorEvent& E) { Event(E); });
    Timer = std::thread(&TRemoteLink::TimerLoop, this);
}

TRemoteLink::~TRemoteLink() {
    {
        std::lock_guard G(Guard);
        TimerStop = true;
    }
    TimerWake.notify_all();
    Timer.join();
}

TMqttStats TRemoteLink::MqttStats() const {
    std::lock_guard G(Lock);
    return Publisher ? Publisher->Stats() : TMqttStats{};
}

int TRemoteLink::MetricsPort() const {
    return Web.Port();
}

void TRemoteLink::Event(const TMonitorEvent& Event) {
    std::visit(monitor::TEventHandlers{
                   [this](const monitor::TSettingsEvent& E) { SettingsRead(E.Settings); },
                   [this](const monitor::TStateEvent& E) { StateChanged(E); },
                   [this](const monitor::TReadingEvent& E) { Reading(E); },
                   [this](const monitor::TCycleEvent& E) { CycleDone(E.Seconds); },
                   [this](const monitor::TSwitchEvent& E) {
                       if (Publisher)
                           Publisher->PublishSwitch({E.SerialID, E.Name, E.On, std::nullopt});
                   },
                   [this](const monitor::TPortBitEvent& E) {
                       if (Publisher)
                           Publisher->PublishPortBit(
                               {E.Port, E.PortCode / 1000, (E.PortCode % 1000) & 31, E.On});
                   },
                   [this](const monitor::TListsEvent& E) { ListSwitches(E.Switches); },
                   [](const auto&) {},
               },
               Event);
}

void TRemoteLink::SettingsRead(const config::TSettings& S) {
    {
        std::lock_guard G(Guard);
        IntervalT = S.IntervalT;
        StaleAfter = 3 * (IntervalT + 1);
        if (SwitchLimit.GetLimit() != S.MqttSwitchRateLimit)
            SwitchLimit = platform::TRateLimit(S.MqttSwitchRateLimit);
        Metrics.StaleAfter(StaleAfter);
    }
    TimerWake.notify_all();
    ConfigureMqtt(S);
    if (Publisher)
        Publisher->SetSwitches(Switches);
}

void TRemoteLink::StateChanged(const monitor::TStateEvent& E) {
    const TMonitorState State = E.State;
    Metrics.State(State);
    // The metrics know before a subscriber is told.
    if (State == TMonitorState::Offline && !E.Error.empty())
        Metrics.AdapterUp(false);
    {
        std::lock_guard G(Guard);
        if (State == TMonitorState::Running && StateNow != TMonitorState::Running)
            Progress = SteadyNow(); // staleness counts from the start
        if (State != TMonitorState::Offline)
            Reason.clear();
        else if (!E.Error.empty())
            Reason = E.Error;
        StateNow = State;
        Stale = false;
        PublishStateLocked();
    }
    TimerWake.notify_all();
    if (State == TMonitorState::Running)
        // The actuators' outputs as they are now, read as a request of its own so that the
        // bus work waits for the monitor's turn.
        Monitor.Post([this](monitor::TMonitor& M) {
            devices::TSwitchList& List = M.Switches();
            for (int I = 0; I < List.Count(); ++I)
                List.ReadState(List.Items(I));
            PublishActuatorStates(M);
        });
    // A new start tells the alarms that hold again.
    if (State != TMonitorState::Running && State != TMonitorState::Paused)
        AlarmTold.clear();
}

void TRemoteLink::CycleDone(double Seconds) {
    double Period;
    {
        std::lock_guard G(Guard);
        // A long cycle (many sensors, a slow adapter) moves the limit with it.
        StaleAfter = 3 * (IntervalT + Seconds);
        Period = StaleAfter;
        Progress = SteadyNow();
        if (Stale) {
            Stale = false;
            PublishStateLocked();
        }
    }
    TimerWake.notify_all();
    Metrics.CycleDone(Seconds, UnixNow(), Period);
    // What the publisher dropped since the last cycle goes into the bus health; a new
    // publisher counts from zero again.
    const TMqttStats Stats = MqttStats();
    if (Stats.Dropped < DroppedCounted)
        DroppedCounted = 0;
    Monitor.Post([Dropped = Stats.Dropped - DroppedCounted, Queued = Stats.Queued](
                     monitor::TMonitor& M) { M.CountMqttQueue(Dropped, Queued); });
    DroppedCounted = Stats.Dropped;
}

void TRemoteLink::Reading(const monitor::TReadingEvent& E) {
    const monitor::TReading& R = E.Reading;
    const devices::TSensorInfo& Item = E.Sensor;
    if (!Item.Enabled)
        return;
    TSensorReading Out;
    Out.Id = R.SerialID;
    Out.Name = R.Name;
    // The scratchpad tells chips apart that share a family code (DS1825, MAX31850).
    const devices::TFamily* Family = devices::FindFamily(Item.Family(), Item.Values);
    Out.Model = devices::FamilyName(Item.Family(), Item.Values);
    Out.Scale = E.Scale;
    Out.Alarm = static_cast<devices::TAlarmType>(R.Alarm);
    if (R.Temperature.Known()) {
        // Four decimals hold every step of the sensors and drop the noise of a scale conversion.
        Out.Celsius = std::round(devices::ToCelsius(Out.Scale, R.Temperature.Value()) * 1e4) / 1e4;
        Out.Status = "OK";
    } else {
        Out.Status = devices::ErrorText(R.Temperature.Status());
    }
    if (Family && Family->Limits != devices::TLimitFormat::None &&
        Item.Values.size() > devices::tvStatus && Item.Values[devices::tvStatus] >= 0 &&
        Item.LimitsKnown) {
        const auto [High, Low] = devices::LimitsOf(Item.Values, devices::tfCelsius);
        Out.HighLimit = High;
        Out.LowLimit = Low;
    }
    Metrics.Reading(Out, UnixNow());

    devices::TAlarmType& Told = AlarmTold[Out.Id];
    const bool Raised = (Out.Alarm == devices::atHigh || Out.Alarm == devices::atLow) &&
                        Out.Alarm != Told &&
                        (Item.Settings[devices::swOptions] & devices::optAlarm);
    Told = Out.Alarm;
    std::lock_guard G(Guard);
    if (Publisher) {
        Publisher->PublishReading(Out);
        if (Raised)
            Publisher->PublishAlarm(Out);
    }
    SetAvailableLocked(Out.Id, Out.Celsius.has_value());
}

void TRemoteLink::ListSwitches(const std::vector<devices::TSensorInfo>& Listed) {
    Switches.clear();
    std::map<std::string, std::string> Names;
    for (const devices::TSensorInfo& Item : Listed) {
        Switches.push_back({Item.SerialID, Item.Name, false, std::nullopt});
        Names[Item.SerialID] = Item.Name;
    }
    {
        std::lock_guard G(Guard);
        ListedSwitches = std::move(Names);
    }
    // Outside Guard: the client library may report a failure of the subscriptions at once.
    if (Publisher)
        Publisher->SetSwitches(Switches);
}

void TRemoteLink::PublishActuatorStates(monitor::TMonitor& M) {
    if (!Publisher)
        return;
    // The switches as the monitor saw them last.
    devices::TSwitchList& List = M.Switches();
    for (int I = 0; I < List.Count(); ++I) {
        const devices::TSensorInfo* Item = List.Items(I);
        if (Item->Values.size() <= devices::svLevel || Item->Values[devices::svStatus] <= 0)
            continue;
        Publisher->PublishSwitch({Item->SerialID, Item->Name, Item->Values[devices::svState] != 0,
                                  Item->Values[devices::svLevel] != 0});
    }
    // The port bits that act on some sensor's alarm, as the port holds them (active low).
    platform::TPortIo& Port = M.Port();
    if (!Port.GetOpened())
        return;
    std::set<int32_t> Codes;
    devices::TSensorList& Sensors = M.Sensors();
    for (int I = 0; I < Sensors.Count(); ++I)
        for (int Key : {devices::swMaxAction, devices::swMinAction}) {
            const int32_t Code = Sensors.Items(I)->Settings[Key];
            if (devices::IsPortAction(Code) && Code / 1000 <= 0xFFFF)
                Codes.insert(Code);
        }
    for (const int32_t Code : Codes) {
        const int Address = Code / 1000, Bit = (Code % 1000) & 31;
        const int Index = M.Ports().IndexOfAddress(Address);
        const std::string Name = Index >= 0 ? M.Ports().Items(Index)->Name : std::string();
        const bool On = !((Port.ReadDWord(static_cast<uint16_t>(Address)) >> Bit) & 1u);
        Publisher->PublishPortBit({Name, Address, Bit, On});
    }
}

void TRemoteLink::ConfigureMqtt(const config::TSettings& S) {
    std::optional<TMqttOptions> Wanted;
    if (S.MqttEnabled) {
        std::string Error;
        TPasswordSources Sources;
        Sources.CredentialsDirectory =
            CredentialsDirectory ? CredentialsDirectory->c_str() : nullptr;
        Sources.Environment = EnvironmentPassword ? EnvironmentPassword->c_str() : nullptr;
        Wanted = MqttOptionsFrom(S, HostName(), Sources, Error);
        if (!Wanted)
            Journal(MqttJournalEvent, Error + "; MQTT stays off");
    }
    if (Wanted == MqttRunning)
        return;
    std::unique_ptr<TMqttPublisher> Old;
    {
        std::lock_guard G(Guard);
        std::lock_guard L(Lock);
        Old = std::move(Publisher);
        MqttRunning.reset();
        ConnectedSaid.reset();
    }
    Metrics.SetMqttStats(nullptr);
    Old.reset(); // says "offline" and disconnects
    if (!Wanted)
        return;

    auto New = std::make_unique<TMqttPublisher>(*Wanted);
    New->OnCommand = [this](const TRemoteCommand& C) { Command(C); };
    New->OnRefused = [this](const std::string& Text) { Refused(Text); };
    New->OnConnectionChange = [this](bool Connected, const std::string& Text) {
        ConnectionChange(Connected, Text);
    };
    std::string Error;
    if (!New->Start(Error)) {
        Journal(MqttJournalEvent, Error + "; MQTT stays off");
        return;
    }
    {
        std::lock_guard G(Guard);
        {
            std::lock_guard L(Lock);
            Publisher = std::move(New);
            MqttRunning = std::move(Wanted);
        }
        // A new publisher (perhaps under a new prefix) tells everything anew.
        StateSaid.reset();
        PublishStateLocked();
        for (const auto& [Id, Online] : Available)
            Publisher->PublishAvailability(Id, Online);
    }
    // The outputs as the monitor holds them, read as a request of its own.
    Monitor.Post([this](monitor::TMonitor& M) { PublishActuatorStates(M); });
    Metrics.SetMqttStats([this] { return MqttStats(); });
}

void TRemoteLink::Command(const TRemoteCommand& C) {
    // On the network thread: nothing here touches the monitor's state, it only asks, and only
    // within the rate limit, so that a flood of commands never reaches the monitor.
    const std::string Key = C.Kind == TRemoteCommand::TKind::Switch ? C.Id : "monitor";
    std::string Refusal;
    {
        std::lock_guard G(Guard);
        if (C.Kind == TRemoteCommand::TKind::Switch && !ListedSwitches.count(C.Id))
            Refusal = "command for switch " + C.Id + ", which is not listed, refused";
        else if (!SwitchLimit.Allow(Key, SteadyNow()))
            Refusal = "command for " +
                      (C.Kind == TRemoteCommand::TKind::Switch ? "switch " + C.Id : "monitoring") +
                      " refused: more than " + std::to_string(SwitchLimit.GetLimit()) +
                      " changes in a minute";
    }
    if (!Refusal.empty()) {
        Refused(Refusal);
        return;
    }
    switch (C.Kind) {
    case TRemoteCommand::TKind::StartMonitoring:
        Monitor.Post([](monitor::TMonitor& M) {
            M.AddJournalText(MqttJournalEvent, "command: start monitoring");
            M.Start();
        });
        break;
    case TRemoteCommand::TKind::StopMonitoring:
        // Urgent, as a stop from the window: taken even in the middle of the bus work.
        Monitor.Post(
            [](monitor::TMonitor& M) {
                M.AddJournalText(MqttJournalEvent, "command: stop monitoring");
                M.Stop();
            },
            true);
        break;
    case TRemoteCommand::TKind::Switch:
        Monitor.Post([this, Id = C.Id, On = C.On](monitor::TMonitor& M) {
            devices::TSwitchList& Switches = M.Switches();
            for (int I = 0; I < Switches.Count(); ++I) {
                devices::TSensorInfo* Item = Switches.Items(I);
                if (Item->SerialID != Id)
                    continue;
                M.AddJournalText(MqttJournalEvent, "command: switch " + Item->Name + " " + Id +
                                                       (On ? " on" : " off"));
                // Held like a switch turned by hand: on stays on, off gives it back to alarms.
                Switches.SetState(I, On);
                Item->Settings[devices::swManualState] = On ? 1 : 0;
                return;
            }
            // Removed from the list since the command was let through.
            Refused("command for switch " + Id + ", which is not listed, refused");
        });
        break;
    }
}

void TRemoteLink::Refused(const std::string& Text) {
    Metrics.CommandRefused();
    std::optional<std::string> Line;
    {
        std::lock_guard G(Guard);
        Line = RefusedLines.Note(SteadyNow(), Text);
    }
    TimerWake.notify_all(); // the count held back is journaled when due
    if (Line)
        Journal(MqttJournalEvent, *Line);
}

void TRemoteLink::ConnectionChange(bool Connected, const std::string& Text) {
    std::optional<std::string> Line;
    {
        // A broker that stays away is tried again and again: a failure is journaled once a
        // minute at most, with the count; the connection that follows once.
        std::lock_guard G(Guard);
        if (Connected) {
            if (ConnectedSaid != true)
                Line = Text;
        } else {
            Line = FailureLines.Note(SteadyNow(), Text);
        }
        if (Line)
            ConnectedSaid = Connected;
    }
    TimerWake.notify_all();
    if (Line)
        Journal(MqttJournalEvent, *Line);
}

void TRemoteLink::Journal(const char* Event, const std::string& Text) {
    Monitor.Post([Event, Text](monitor::TMonitor& M) { M.AddJournalText(Event, Text); });
}

void TRemoteLink::PublishStateLocked() {
    if (!Publisher)
        return;
    const std::string Said = StateMessage("", StateNow, Stale, Reason, false).Payload;
    if (StateSaid == Said)
        return;
    StateSaid = Said;
    Publisher->PublishState(StateNow, Stale, Reason);
}

void TRemoteLink::SetAvailableLocked(const std::string& Id, bool Online) {
    auto [It, New] = Available.try_emplace(Id, Online);
    if (!New && It->second == Online)
        return;
    It->second = Online;
    if (Publisher)
        Publisher->PublishAvailability(Id, Online);
}

void TRemoteLink::TimerLoop() {
    std::unique_lock G(Guard);
    while (!TimerStop) {
        const double Now = SteadyNow();
        // No cycle within the staleness period: nothing published is live any more.
        if (Progress && Now - *Progress > StaleAfter) {
            for (auto& [Id, Online] : Available)
                if (Online)
                    SetAvailableLocked(Id, false);
            if (StateNow == TMonitorState::Running && !Stale) {
                Stale = true;
                Reason = "no monitoring cycle completed for " + SecondsText(Now - *Progress);
                PublishStateLocked();
            }
        }
        for (platform::TJournalThrottle* T : {&RefusedLines, &FailureLines})
            if (auto Line = T->Due(Now))
                Journal(MqttJournalEvent, *Line);
        // Sleep until the next thing is due, or until something changes.
        double Until = Now + 3600;
        const bool AnyOnline =
            std::any_of(Available.begin(), Available.end(), [](const auto& A) { return A.second; });
        if (Progress && (AnyOnline || (StateNow == TMonitorState::Running && !Stale)))
            Until = std::min(Until, *Progress + StaleAfter);
        for (platform::TJournalThrottle* T : {&RefusedLines, &FailureLines})
            if (auto Due = T->NextDue())
                Until = std::min(Until, *Due);
        // Just past the moment, so that the check above finds it due.
        TimerWake.wait_for(G, std::chrono::duration<double>(std::max(0.0, Until - Now) + 0.01));
    }
}

} // namespace vantrel::remote
