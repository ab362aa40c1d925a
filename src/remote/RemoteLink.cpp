#include "remote/RemoteLink.h"

#include <cmath>
#include <utility>

namespace vantrel::remote {

using monitor::TMonitorEvent;
using monitor::TMonitorEventKind;

TRemoteLink::TRemoteLink(monitor::TMonitor& M, const char* PasswordFromEnvironment) : Monitor(M) {
    if (PasswordFromEnvironment)
        EnvironmentPassword = PasswordFromEnvironment;
    Monitor.Subscribe([this](const TMonitorEvent& E) { Event(E); });
}

TMqttStats TRemoteLink::MqttStats() const {
    std::lock_guard Guard(Lock);
    return Publisher ? Publisher->Stats() : TMqttStats{};
}

int TRemoteLink::MetricsPort() const { return Web.Port(); }

void TRemoteLink::Event(const TMonitorEvent& E) {
    switch (E.Kind) {
    case TMonitorEventKind::Settings:
        ConfigureMqtt(Monitor.Settings());
        break;
    case TMonitorEventKind::State: {
        const auto State = static_cast<TMonitorState>(E.State);
        Metrics.State(State);
        if (Publisher)
            Publisher->PublishState(State);
        // A new start tells the alarms that hold again.
        if (State != msRunning && State != msPaused)
            AlarmTold.clear();
        break;
    }
    case TMonitorEventKind::Reading:
        Reading(E.Readings.front());
        break;
    case TMonitorEventKind::Cycle: {
        Metrics.CycleDone(E.Seconds);
        // What the publisher dropped since the last cycle goes into the bus health; a new
        // publisher counts from zero again.
        const uint64_t Dropped = MqttStats().Dropped;
        if (Dropped < DroppedCounted)
            DroppedCounted = 0;
        if (Dropped > DroppedCounted)
            Monitor.CountDroppedMessages(Dropped - DroppedCounted);
        DroppedCounted = Dropped;
        break;
    }
    case TMonitorEventKind::Switch:
        if (Publisher)
            Publisher->PublishSwitch({E.Extra, E.Text, E.On, std::nullopt});
        break;
    case TMonitorEventKind::PortBit:
        if (Publisher)
            Publisher->PublishPortBit({E.Text, E.PortCode / 1000, (E.PortCode % 1000) & 31, E.On});
        break;
    default:
        break;
    }
}

void TRemoteLink::Reading(const monitor::TReading& R) {
    devices::TSensorList& Sensors = Monitor.Sensors();
    const devices::TSensorInfo* Item = Sensors.Items(R.Index);
    if (!Item || !Item->Enabled)
        return;
    TSensorReading Out;
    Out.Id = R.SerialID;
    Out.Name = R.Name;
    Out.Family = Item->Family();
    Out.Scale = Sensors.GetTempFormat();
    Out.Alarm = static_cast<devices::TAlarmType>(R.Alarm);
    if (R.Temperature > -1000) {
        // Four decimals hold every step of the sensors and drop the noise of a scale conversion.
        Out.Celsius = std::round(devices::ToCelsius(Out.Scale, R.Temperature) * 1e4) / 1e4;
        Out.Status = "OK";
    } else {
        Out.Status = devices::ErrorText(R.Temperature);
    }
    if (Item->Values.size() > devices::tvStatus && Item->Values[devices::tvStatus] >= 0) {
        const auto [High, Low] = devices::LimitsOf(Item->Values, devices::tfCelsius);
        Out.HighLimit = High;
        Out.LowLimit = Low;
    }
    Metrics.Reading(Out);

    devices::TAlarmType& Told = AlarmTold[Out.Id];
    const bool Raised = (Out.Alarm == devices::atHigh || Out.Alarm == devices::atLow) &&
                        Out.Alarm != Told &&
                        (Item->Settings[devices::swOptions] & devices::optAlarm);
    Told = Out.Alarm;
    if (!Publisher)
        return;
    Publisher->PublishReading(Out);
    if (Raised)
        Publisher->PublishAlarm(Out);
}

void TRemoteLink::ConfigureMqtt(const config::TSettings& S) {
    std::optional<TMqttOptions> Wanted;
    if (S.MqttEnabled) {
        std::string Error;
        Wanted = MqttOptionsFrom(
            S, HostName(), EnvironmentPassword ? EnvironmentPassword->c_str() : nullptr, Error);
        if (!Wanted)
            Journal(MqttJournalEvent, Error);
    }
    if (Wanted == MqttRunning)
        return;
    std::unique_ptr<TMqttPublisher> Old;
    {
        std::lock_guard Guard(Lock);
        Old = std::move(Publisher);
        MqttRunning.reset();
    }
    Metrics.SetMqttStats(nullptr);
    Old.reset(); // says "offline" and disconnects
    {
        std::lock_guard Guard(ConnectionLock);
        LastConnection.reset();
    }
    if (!Wanted)
        return;

    auto New = std::make_unique<TMqttPublisher>(*Wanted);
    New->OnCommand = [this](const TRemoteCommand& C) { Command(C); };
    New->OnConnectionChange = [this](bool Connected, const std::string& Text) {
        ConnectionChange(Connected, Text);
    };
    std::string Error;
    if (!New->Start(Error)) {
        Journal(MqttJournalEvent, Error);
        return;
    }
    New->PublishState(static_cast<TMonitorState>(Monitor.State()));
    {
        std::lock_guard Guard(Lock);
        Publisher = std::move(New);
        MqttRunning = std::move(Wanted);
    }
    Metrics.SetMqttStats([this] { return MqttStats(); });
}

void TRemoteLink::Command(const TRemoteCommand& C) {
    // On the network thread: nothing here touches the monitor's state, it only asks.
    switch (C.Kind) {
    case TRemoteCommand::rcStartMonitoring:
        Monitor.Post([](monitor::TMonitor& M) {
            M.AddJournalText(MqttJournalEvent, "command: start monitoring");
            M.Start();
        });
        break;
    case TRemoteCommand::rcStopMonitoring:
        // Urgent, as a stop from the window: taken even in the middle of the bus work.
        Monitor.Post(
            [](monitor::TMonitor& M) {
                M.AddJournalText(MqttJournalEvent, "command: stop monitoring");
                M.Stop();
            },
            true);
        break;
    case TRemoteCommand::rcSwitch:
        Monitor.Post([Id = C.Id, On = C.On](monitor::TMonitor& M) {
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
            M.AddJournalText(MqttJournalEvent, "command for an unknown switch " + Id);
        });
        break;
    }
}

void TRemoteLink::ConnectionChange(bool Connected, const std::string& Text) {
    {
        // A broker that stays away is tried again and again: one entry says so.
        std::lock_guard Guard(ConnectionLock);
        auto Now = std::make_pair(Connected, Text);
        if (LastConnection == Now)
            return;
        LastConnection = std::move(Now);
    }
    Journal(MqttJournalEvent, Text);
}

void TRemoteLink::Journal(const char* Event, const std::string& Text) {
    Monitor.Post([Event, Text](monitor::TMonitor& M) { M.AddJournalText(Event, Text); });
}

} // namespace vantrel::remote
