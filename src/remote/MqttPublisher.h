#pragma once
// Publishes readings, states and alarms to an MQTT broker, and receives the commands that are
// enabled. The caller only formats a payload and puts it on a bounded queue: the broker's
// connection lives on the client library's own network thread and a sender thread hands queued
// messages over while connected. A broker that is away never slows the caller; when the queue
// is full the oldest message is dropped and counted.

#include "remote/MqttMessages.h"
#include "remote/RemoteTypes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace vantrel::config {
struct TSettings;
}

namespace vantrel::remote {

struct TMqttOptions {
    std::string Host = "localhost";
    int Port = 1883;
    bool Tls = false;
    std::string CaFile; // empty: the system's certificate folder
    std::string User;
    std::string Password;
    std::string ClientId;
    std::string TopicPrefix;
    int QoS = 0;
    bool Retain = true;
    bool Discovery = false;
    std::string DiscoveryPrefix = "homeassistant";
    bool SwitchCommands = false;
    bool MonitorCommands = false;
    int ExpireAfter = 60;           // seconds without a reading before the hub expires a value
    int KeepAlive = 30;             // seconds
    int ReconnectDelayMax = 60;     // seconds; the delay grows from 1 s up to this
    std::size_t QueueLimit = 4096;  // messages
    std::size_t InFlightLimit = 64; // messages handed to the connection and not yet written
    bool operator==(const TMqttOptions&) const = default;
};

// The environment variable that gives the password to a service when no password file is set.
inline constexpr const char* PasswordVariable = "VANTREL_MQTT_PASSWORD";

// The name of the password among systemd's credentials (LoadCredential=mqtt-password:...).
inline constexpr const char* PasswordCredential = "mqtt-password";

// Where the password may come from besides the settings; either may be null.
struct TPasswordSources {
    const char* CredentialsDirectory = nullptr; // $CREDENTIALS_DIRECTORY
    const char* Environment = nullptr;          // the value of PasswordVariable
};

// The options of the settings' [MQTT] section. An empty client id becomes "vantrel-<host>", an
// empty topic prefix "vantrel/<host>". The password is the first line of the credential
// PasswordCredential when the credentials directory holds it; else of MqttPasswordFile, which is
// refused unless only its owner may read it; else the environment's. A CA file must be a
// regular file. Error never holds the password.
std::optional<TMqttOptions> MqttOptionsFrom(const config::TSettings& Settings,
                                            const std::string& HostName,
                                            const TPasswordSources& Sources, std::string& Error);
std::string HostName();

struct TMqttStats {
    bool Connected = false;
    uint64_t Queued = 0;  // waiting now
    uint64_t Sent = 0;    // handed to the connection
    uint64_t Dropped = 0; // lost: queue full, or unwritten when the connection broke
    uint64_t Connects = 0;
};

class TMqttPublisher {
public:
    explicit TMqttPublisher(TMqttOptions Options);
    // Says "offline" on the availability topic when connected, then disconnects.
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // Starts connecting in the background and returns at once; false with Error when the
    // options cannot work (a missing CA file, ...). An unreachable broker is not an error: it
    // is tried again with a growing delay, and OnConnectionChange tells.
    bool Start(std::string& Error);

    void PublishReading(const TSensorReading& Reading);
    void PublishState(TMonitorState State, bool Stale, const std::string& Reason);
    // Whether the sensor's readings are live (retained).
    void PublishAvailability(const std::string& Id, bool Online);
    // The listed switches: each one's command topic is subscribed to (when switch commands are
    // on) and its discovery configuration published; those no longer listed lose both.
    void SetSwitches(const std::vector<TSwitchState>& Switches);
    void PublishAlarm(const TSensorReading& Reading);
    void PublishSwitch(const TSwitchState& Switch);
    void PublishPortBit(const TPortBitState& Bit);

    TMqttStats Stats() const;
    const std::string& TopicPrefix() const { return Options.TopicPrefix; }

    // Called on the network thread: an enabled command that arrived.
    std::function<void(const TRemoteCommand& Command)> OnCommand;
    // Called on the network thread: a message on a command topic that is not understood.
    std::function<void(const std::string& Text)> OnRefused;
    // Called on one of the publisher's threads when the connection comes, goes or fails, with
    // the reason (never the password).
    std::function<void(bool Connected, const std::string& Text)> OnConnectionChange;

private:
    static void ConnectCallback(mosquitto*, void* Self, int Rc);
    static void DisconnectCallback(mosquitto*, void* Self, int Rc);
    static void PublishCallback(mosquitto*, void* Self, int Mid);
    static void LogCallback(mosquitto*, void* Self, int Level, const char* Text);
    static void MessageCallback(mosquitto*, void* Self, const mosquitto_message* Message);
    void Connected(int Rc);
    void Disconnected(int Rc);
    void Enqueue(TMqttMessage Message);
    void Subscribe(const std::string& Topic);
    void EnqueueLocked(TMqttMessage Message);
    bool FirstConnect(std::unique_lock<std::mutex>& Lock);
    void SendLoop();

    TMqttOptions Options;
    mosquitto* Mosq = nullptr;
    bool LoopRunning = false;

    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<TMqttMessage> Queue;
    // Discovery payloads by ROM, sent again on every connect so a restarted broker has them.
    struct TDiscovery {
        std::string Key; // what the payloads were made from
        std::vector<TMqttMessage> Messages;
    };
    std::map<std::string, TDiscovery> Discovery;
    std::map<std::string, std::string> Switches; // the listed switches' names by ROM
    bool IsConnected = false;
    bool Stopping = false;
    bool SenderAsleep = false; // the sender waits for work
    std::size_t InFlight = 0;
    TMqttStats Counts;
    std::thread Sender;
};

} // namespace vantrel::remote
