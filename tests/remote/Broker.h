#pragma once
// A real mosquitto broker on a free loopback port, and a subscriber that records what it gets.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace vantrel::test {

class TTempDir;

// Whether the mosquitto program is installed.
bool BrokerInstalled();

class TBroker {
public:
    // Extra is added to the broker's configuration (more listeners, ...).
    explicit TBroker(const TTempDir& Dir, const std::string& Extra = {});
    ~TBroker();
    TBroker(const TBroker&) = delete;
    TBroker& operator=(const TBroker&) = delete;
    // Starts on the same port every time; returns once the broker listens.
    void Start();
    void Stop();
    int Port() const { return PortNumber; }

private:
    std::string Config;
    int PortNumber = 0;
    pid_t Pid = -1;
    std::thread Reader;
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Running = false;
    bool Ended = false; // its log closed: it has exited
};

struct TReceived {
    std::string Topic;
    std::string Payload;
    bool Retained = false;
};

class TSubscriber {
public:
    // Connects and subscribes to everything; returns once the broker confirmed it.
    explicit TSubscriber(int Port);
    ~TSubscriber();
    TSubscriber(const TSubscriber&) = delete;
    TSubscriber& operator=(const TSubscriber&) = delete;

    void Publish(const std::string& Topic, const std::string& Payload);
    // Waits (at most ten seconds) until a message on Topic satisfies Test; the last such one.
    bool WaitFor(const std::string& Topic, const std::function<bool(const TReceived&)>& Test,
                 TReceived* Found = nullptr);
    bool WaitForPayload(const std::string& Topic, const std::string& Payload) {
        return WaitFor(Topic, [&](const TReceived& M) { return M.Payload == Payload; });
    }
    // Waits (at most ten seconds) until Count messages arrived on Topic.
    bool WaitForCount(const std::string& Topic, std::size_t Count);
    std::vector<TReceived> Messages(const std::string& Topic);

private:
    static void OnMessage(mosquitto*, void*, const mosquitto_message*);
    static void OnSubscribe(mosquitto*, void*, int, int, const int*);
    mosquitto* Mosq = nullptr;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TReceived> Received;
    bool Subscribed = false;
};

} // namespace vantrel::test
