#include "remote/MqttPublisher.h"

#include "config/Settings.h"
#include "platform/SecretFile.h"

#include <mosquitto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vantrel::remote {

std::string HostName() {
    char Name[256] = {};
    if (gethostname(Name, sizeof Name - 1) != 0 || Name[0] == '\0')
        return "localhost";
    return Name;
}

std::optional<TMqttOptions> MqttOptionsFrom(const config::TSettings& S, const std::string& HostName,
                                            const TPasswordSources& Sources, std::string& Error) {
    TMqttOptions O;
    O.Host = S.MqttHost;
    O.Port = S.MqttPort;
    O.Tls = S.MqttTLS;
    O.CaFile = S.MqttCAFile;
    O.User = S.MqttUser;
    O.ClientId = S.MqttClientId.empty() ? "vantrel-" + HostName : S.MqttClientId;
    O.TopicPrefix = S.MqttTopicPrefix.empty() ? DefaultTopicPrefix(HostName) : S.MqttTopicPrefix;
    O.QoS = S.MqttQoS;
    O.Retain = S.MqttRetain;
    O.Discovery = S.MqttDiscovery;
    O.DiscoveryPrefix = S.MqttDiscoveryPrefix;
    O.SwitchCommands = S.MqttSwitchCommands;
    O.MonitorCommands = S.MqttMonitorCommands;
    // Readings come every interval plus the cycle's own time; a hub that hears nothing for
    // three intervals and half a minute more shows the value as unavailable.
    O.ExpireAfter = static_cast<int>(std::ceil(3 * std::max(S.IntervalT, 0.0))) + 30;
    // The TLS library opens the CA file itself, and would wait for ever on a FIFO.
    if (O.Tls && !O.CaFile.empty() && !platform::IsRegularFile(O.CaFile, "MQTT CA file", Error))
        return std::nullopt;
    std::optional<std::string> FromCredential = platform::ReadCredential(
        Sources.CredentialsDirectory, PasswordCredential, "MQTT password credential", Error);
    if (!FromCredential)
        return std::nullopt;
    // An empty credential is the unit's default when the administrator has set none.
    if (!FromCredential->empty()) {
        O.Password = std::move(*FromCredential);
    } else if (!S.MqttPasswordFile.empty()) {
        auto Password =
            platform::ReadPasswordFile(S.MqttPasswordFile, true, "MQTT password file", Error);
        if (!Password)
            return std::nullopt;
        O.Password = std::move(*Password);
    } else if (Sources.Environment) {
        O.Password = Sources.Environment;
    }
    return O;
}

TMqttPublisher::TMqttPublisher(TMqttOptions Opts) : Options(std::move(Opts)) {}

TMqttPublisher::~TMqttPublisher() {
    {
        std::unique_lock Lock(Mutex);
        // What was published last (the final state) goes out first, while the broker is there.
        Wake.wait_for(Lock, std::chrono::seconds(1), [&] { return !IsConnected || Queue.empty(); });
        Stopping = true;
    }
    Wake.notify_all();
    if (Sender.joinable())
        Sender.join();
    if (!Mosq)
        return;
    if (LoopRunning) {
        if (Stats().Connected) {
            const std::string Topic = AvailabilityTopic(Options.TopicPrefix);
            mosquitto_publish(Mosq, nullptr, Topic.c_str(),
                              static_cast<int>(std::strlen(PayloadOffline)), PayloadOffline,
                              Options.QoS, true);
        }
        // Wakes the network thread even in the middle of a reconnect delay.
        mosquitto_disconnect(Mosq);
        mosquitto_loop_stop(Mosq, false);
    }
    mosquitto_destroy(Mosq);
}

bool TMqttPublisher::Start(std::string& Error) {
    static std::once_flag LibraryReady;
    std::call_once(LibraryReady, [] { mosquitto_lib_init(); });
    Mosq = mosquitto_new(Options.ClientId.empty() ? nullptr : Options.ClientId.c_str(), true, this);
    if (!Mosq) {
        Error = std::string("MQTT client cannot be created: ") + std::strerror(errno);
        return false;
    }
    mosquitto_int_option(Mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    const std::string Availability = AvailabilityTopic(Options.TopicPrefix);
    int Rc = mosquitto_will_set(Mosq, Availability.c_str(),
                                static_cast<int>(std::strlen(PayloadOffline)), PayloadOffline,
                                Options.QoS, true);
    if (Rc == MOSQ_ERR_SUCCESS && !Options.User.empty())
        Rc = mosquitto_username_pw_set(Mosq, Options.User.c_str(),
                                       Options.Password.empty() ? nullptr
                                                                : Options.Password.c_str());
    if (Rc != MOSQ_ERR_SUCCESS) {
        Error = std::string("MQTT settings cannot be used: ") + mosquitto_strerror(Rc);
        return false;
    }
    if (Options.Tls) {
        const bool HasCa = !Options.CaFile.empty();
        Rc = mosquitto_tls_set(Mosq, HasCa ? Options.CaFile.c_str() : nullptr,
                               HasCa ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (Rc != MOSQ_ERR_SUCCESS) {
            Error =
                "MQTT TLS cannot use the CA file " + Options.CaFile + ": " + mosquitto_strerror(Rc);
            return false;
        }
    }
    mosquitto_reconnect_delay_set(
        Mosq, 1, static_cast<unsigned>(std::max(1, Options.ReconnectDelayMax)), true);
    mosquitto_connect_callback_set(Mosq, &TMqttPublisher::ConnectCallback);
    mosquitto_disconnect_callback_set(Mosq, &TMqttPublisher::DisconnectCallback);
    mosquitto_publish_callback_set(Mosq, &TMqttPublisher::PublishCallback);
    mosquitto_message_callback_set(Mosq, &TMqttPublisher::MessageCallback);
    mosquitto_log_callback_set(Mosq, &TMqttPublisher::LogCallback);

    Rc = mosquitto_loop_start(Mosq);
    if (Rc != MOSQ_ERR_SUCCESS) {
        Error = std::string("MQTT network thread cannot start: ") + mosquitto_strerror(Rc);
        return false;
    }
    LoopRunning = true;
    Sender = std::thread(&TMqttPublisher::SendLoop, this);
    return true;
}

void TMqttPublisher::LogCallback(mosquitto*, void* Self, int Level, const char* Text) {
    // Errors such as a certificate that does not verify reach no other callback.
    auto* P = static_cast<TMqttPublisher*>(Self);
    if ((Level & MOSQ_LOG_ERR) && P->OnConnectionChange)
        P->OnConnectionChange(false, Text);
}

void TMqttPublisher::ConnectCallback(mosquitto*, void* Self, int Rc) {
    static_cast<TMqttPublisher*>(Self)->Connected(Rc);
}
void TMqttPublisher::DisconnectCallback(mosquitto*, void* Self, int Rc) {
    static_cast<TMqttPublisher*>(Self)->Disconnected(Rc);
}
void TMqttPublisher::PublishCallback(mosquitto*, void* Self, int) {
    auto* P = static_cast<TMqttPublisher*>(Self);
    {
        std::lock_guard Lock(P->Mutex);
        if (P->InFlight > 0)
            --P->InFlight;
    }
    P->Wake.notify_all();
}
void TMqttPublisher::MessageCallback(mosquitto*, void* Self, const mosquitto_message* M) {
    auto* P = static_cast<TMqttPublisher*>(Self);
    const std::string Payload(static_cast<const char*>(M->payload),
                              static_cast<size_t>(std::max(0, M->payloadlen)));
    const auto Command = ParseCommand(P->Options.TopicPrefix, M->topic, Payload,
                                      P->Options.SwitchCommands, P->Options.MonitorCommands);
    if (Command && P->OnCommand)
        P->OnCommand(*Command);
    else if (!Command && P->OnRefused)
        // Only subscribed topics arrive here: the topic is this program's own; the payload is
        // left out of the text, as it may hold anything.
        P->OnRefused("command on " + std::string(M->topic) + " not understood (" +
                     std::to_string(Payload.size()) + " bytes)");
}

void TMqttPublisher::Subscribe(const std::string& Topic) {
    mosquitto_subscribe(Mosq, nullptr, Topic.c_str(), Options.QoS);
}

void TMqttPublisher::Connected(int Rc) {
    if (Rc != 0) {
        if (OnConnectionChange)
            OnConnectionChange(false,
                               "broker " + Options.Host + ":" + std::to_string(Options.Port) +
                                   " refused the connection: " + mosquitto_connack_string(Rc));
        return;
    }
    // Only the enabled commands, and only for the listed switches, are subscribed to: nothing
    // else ever reaches this program.
    std::vector<std::string> Topics;
    if (Options.MonitorCommands)
        Topics.push_back(MonitorCommandTopic(Options.TopicPrefix));
    {
        std::lock_guard Lock(Mutex);
        if (Options.SwitchCommands)
            for (const auto& [Id, Name] : Switches)
                Topics.push_back(SwitchCommandTopic(Options.TopicPrefix, Id));
    }
    // Outside the lock: the client library may report a failure through its log at once.
    for (const std::string& Topic : Topics)
        Subscribe(Topic);
    {
        std::lock_guard Lock(Mutex);
        IsConnected = true;
        InFlight = 0;
        ++Counts.Connects;
        // First "online", then the discovery configuration, then what waited.
        for (auto It = Discovery.rbegin(); It != Discovery.rend(); ++It)
            for (auto M = It->second.Messages.rbegin(); M != It->second.Messages.rend(); ++M)
                Queue.push_front(*M);
        Queue.push_front({AvailabilityTopic(Options.TopicPrefix), PayloadOnline, true});
    }
    Wake.notify_all();
    if (OnConnectionChange)
        OnConnectionChange(true,
                           "connected to " + Options.Host + ":" + std::to_string(Options.Port));
}

void TMqttPublisher::Disconnected(int Rc) {
    {
        std::lock_guard Lock(Mutex);
        IsConnected = false;
        // Messages of QoS 0 that were not yet written are gone with the connection; those
        // of a higher QoS are sent again by the client library.
        if (Options.QoS == 0)
            Counts.Dropped += InFlight;
        InFlight = 0;
    }
    Wake.notify_all();
    if (OnConnectionChange)
        OnConnectionChange(false,
                           "connection to " + Options.Host + ":" + std::to_string(Options.Port) +
                               " lost: " + (Rc == 0 ? "disconnected" : mosquitto_strerror(Rc)));
}

void TMqttPublisher::Enqueue(TMqttMessage Message) {
    bool SenderMaySleep;
    {
        std::lock_guard Lock(Mutex);
        EnqueueLocked(std::move(Message));
        // A sender at work finds the message by itself, and while disconnected it has nothing
        // to do: waking it then would only cost the caller.
        SenderMaySleep = IsConnected && SenderAsleep;
    }
    if (SenderMaySleep)
        Wake.notify_one();
}

void TMqttPublisher::EnqueueLocked(TMqttMessage Message) {
    if (Queue.size() >= Options.QueueLimit) {
        Queue.pop_front();
        ++Counts.Dropped;
    }
    Queue.push_back(std::move(Message));
}

bool TMqttPublisher::FirstConnect(std::unique_lock<std::mutex>& Lock) {
    // The network thread reconnects by itself only after a first connection was started, so
    // until then this thread tries, with the same growing delay. Resolving the host name may
    // take a while: it is done here, never on the caller's thread.
    int Delay = 1;
    bool Reported = false;
    for (;;) {
        Lock.unlock();
        const int Rc =
            mosquitto_connect_async(Mosq, Options.Host.c_str(), Options.Port, Options.KeepAlive);
        Lock.lock();
        if (Rc == MOSQ_ERR_SUCCESS)
            return true;
        if (!Reported && OnConnectionChange) {
            Reported = true;
            const std::string Text =
                "MQTT broker " + Options.Host + ":" + std::to_string(Options.Port) +
                " cannot be reached: " +
                (Rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(Rc));
            Lock.unlock();
            OnConnectionChange(false, Text);
            Lock.lock();
        }
        if (Wake.wait_for(Lock, std::chrono::seconds(Delay), [&] { return Stopping; }))
            return false;
        Delay = std::min(Delay * 2, std::max(1, Options.ReconnectDelayMax));
    }
}

void TMqttPublisher::SendLoop() {
    std::unique_lock Lock(Mutex);
    if (!FirstConnect(Lock))
        return;
    for (;;) {
        SenderAsleep = true;
        Wake.wait(Lock, [&] {
            return Stopping || (IsConnected && !Queue.empty() && InFlight < Options.InFlightLimit);
        });
        SenderAsleep = false;
        if (Stopping)
            return;
        TMqttMessage M = std::move(Queue.front());
        Queue.pop_front();
        ++InFlight;
        Lock.unlock();
        const int Rc =
            mosquitto_publish(Mosq, nullptr, M.Topic.c_str(), static_cast<int>(M.Payload.size()),
                              M.Payload.data(), Options.QoS, M.Retain);
        Lock.lock();
        if (Rc == MOSQ_ERR_SUCCESS) {
            ++Counts.Sent;
            if (Queue.empty())
                Wake.notify_all(); // a closing publisher waits for this
            continue;
        }
        if (InFlight > 0)
            --InFlight;
        if (Rc == MOSQ_ERR_NO_CONN) {
            // The connection broke under us: keep the message for the next one.
            IsConnected = false;
            Queue.push_front(std::move(M));
        } else {
            ++Counts.Dropped;
        }
    }
}

void TMqttPublisher::PublishReading(const TSensorReading& Reading) {
    if (Options.Discovery) {
        // The configuration changes only with the name, model or scale: built only then. While
        // disconnected it waits for the connect, which sends every configuration.
        const std::string Key = Reading.Name + '\n' + Reading.Model + '\n' + UnitOf(Reading.Scale);
        std::lock_guard Lock(Mutex);
        auto& Known = Discovery[Reading.Id];
        if (Known.Key != Key) {
            Known.Key = Key;
            Known.Messages = DiscoveryMessages(Options.TopicPrefix, Options.DiscoveryPrefix,
                                               Reading, Options.ExpireAfter);
            if (IsConnected)
                for (const TMqttMessage& M : Known.Messages)
                    EnqueueLocked(M);
        }
    }
    Enqueue(ReadingMessage(Options.TopicPrefix, Reading, Options.Retain, std::time(nullptr)));
}

void TMqttPublisher::PublishState(TMonitorState State, bool Stale, const std::string& Reason) {
    Enqueue(StateMessage(Options.TopicPrefix, State, Stale, Reason, Options.Retain));
}

void TMqttPublisher::PublishAvailability(const std::string& Id, bool Online) {
    Enqueue({SensorAvailabilityTopic(Options.TopicPrefix, Id),
             Online ? PayloadOnline : PayloadOffline, true});
}

void TMqttPublisher::SetSwitches(const std::vector<TSwitchState>& List) {
    std::map<std::string, std::string> Wanted;
    for (const TSwitchState& S : List)
        Wanted[S.Id] = S.Name;
    std::vector<std::string> Added, Removed;
    {
        std::lock_guard Lock(Mutex);
        for (const auto& [Id, Name] : Switches)
            if (!Wanted.count(Id))
                Removed.push_back(Id);
        for (const auto& [Id, Name] : Wanted)
            if (!Switches.count(Id))
                Added.push_back(Id);
        Switches = Wanted;
        if (Options.Discovery) {
            for (const std::string& Id : Removed) {
                Discovery.erase(Id);
                for (const TMqttMessage& M : SwitchDiscoveryMessages(
                         Options.TopicPrefix, Options.DiscoveryPrefix, {Id, "", false, {}}, true))
                    EnqueueLocked({M.Topic, "", true});
            }
            for (const TSwitchState& S : List) {
                auto& Known = Discovery[S.Id];
                if (Known.Key == S.Name)
                    continue;
                Known.Key = S.Name;
                Known.Messages = SwitchDiscoveryMessages(
                    Options.TopicPrefix, Options.DiscoveryPrefix, S, Options.SwitchCommands);
                if (IsConnected)
                    for (const TMqttMessage& M : Known.Messages)
                        EnqueueLocked(M);
            }
        }
    }
    Wake.notify_all();
    // While disconnected these fail; the connect subscribes to the whole list.
    if (!Options.SwitchCommands || !LoopRunning)
        return;
    for (const std::string& Id : Removed)
        mosquitto_unsubscribe(Mosq, nullptr, SwitchCommandTopic(Options.TopicPrefix, Id).c_str());
    for (const std::string& Id : Added)
        Subscribe(SwitchCommandTopic(Options.TopicPrefix, Id));
}

void TMqttPublisher::PublishAlarm(const TSensorReading& Reading) {
    Enqueue(AlarmMessage(Options.TopicPrefix, Reading, std::time(nullptr)));
}

void TMqttPublisher::PublishSwitch(const TSwitchState& Switch) {
    Enqueue(SwitchMessage(Options.TopicPrefix, Switch, Options.Retain));
}

void TMqttPublisher::PublishPortBit(const TPortBitState& Bit) {
    Enqueue(PortBitMessage(Options.TopicPrefix, Bit, Options.Retain));
}

TMqttStats TMqttPublisher::Stats() const {
    std::lock_guard Lock(Mutex);
    TMqttStats S = Counts;
    S.Connected = IsConnected;
    S.Queued = Queue.size();
    return S;
}

} // namespace vantrel::remote
