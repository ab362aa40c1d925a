#pragma once
// The program's HTTP server: every connection of every listening address is multiplexed on a
// few event-loop threads (libmicrohttpd with epoll), so idle or slow clients cost a file
// descriptor each and never a thread. A connection must send its request head within the header
// time-out and may stay idle no longer than the idle time-out; the number of connections is
// capped, and a request line or header that does not fit the per-connection memory is refused
// (414, 431). Event streams (Server-Sent Events) are parked while they have nothing to send, and
// so is a request whose answer another thread gives later (work of the monitor's thread).
// With a certificate and key the server speaks HTTPS only.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace vantrel::web {

struct THttpRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Query;   // decoded
    std::map<std::string, std::string> Headers; // names in lower case
    std::string RemoteAddress;
    std::string Body; // of a request other than GET and HEAD, up to THttpLimits::MaxBody

    std::string Header(const std::string& LowerName) const;
    std::string Arg(const std::string& Name) const;
};

struct THttpResponse {
    int Status = 200;
    std::string ContentType = "text/plain; charset=utf-8";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // An event stream: Body is sent first, then whatever Broadcast() sends, until either end
    // closes it.
    bool EventStream = false;
    // An answer given later: Later is called once with the function that gives it (any thread,
    // at most once); the connection waits parked meanwhile. An answer never given becomes 503
    // when the server stops.
    std::function<void(std::function<void(THttpResponse)>)> Later = nullptr;
};

// A certificate (with its chain) and its private key, both PEM texts.
struct TTlsPair {
    std::string Certificate;
    std::string Key;
};

struct THttpLimits {
    unsigned MaxConnections = 1000;
    std::chrono::milliseconds HeaderTimeout{10000};
    unsigned IdleTimeoutSeconds = 60;
    // Memory per connection for the request line and headers.
    std::size_t RequestMemory = 32 * 1024;
    // What an event stream may hold for a client that does not read before it is dropped.
    std::size_t StreamBacklog = 1024 * 1024;
    unsigned ThreadsPerAddress = 2;
    // The largest request body taken; a larger one is answered 413.
    std::size_t MaxBody = 64 * 1024;
};

class THttpServer {
public:
    using THandler = std::function<THttpResponse(const THttpRequest&)>;

    explicit THttpServer(THandler Handler, THttpLimits Limits = {});
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Listens on every address of the list (port 0 takes a free one), with HTTPS when Tls is
    // given. False with Error when an address is not valid or cannot be bound, or the TLS pair
    // is refused; then nothing listens.
    bool Start(const std::string& Listen, std::string& Error, const TTlsPair* Tls = nullptr);
    // The port of the first address.
    int Port() const { return Ports.empty() ? 0 : Ports.front(); }
    const std::vector<int>& BoundPorts() const { return Ports; }

    // Sends Text to every open event stream. Any thread.
    void Broadcast(const std::string& Text);
    std::size_t StreamCount() const;

    struct TStream;
    struct TExchange;
    struct TParking;

private:
    void Stop();
    void Sweep();

    THandler Handler;
    THttpLimits Limits;
    std::vector<MHD_Daemon*> Daemons;
    std::vector<int> Ports;

    mutable std::mutex StreamLock;
    std::vector<std::shared_ptr<TStream>> Streams;
    // The requests parked until their answer comes; shared with the givers of the answers, who
    // may outlive the server.
    std::shared_ptr<TParking> Parked;

    // Connections whose request head has not arrived yet, with the time they began waiting.
    std::mutex PendingLock;
    std::condition_variable PendingChanged;
    std::map<MHD_Connection*, std::pair<int, std::chrono::steady_clock::time_point>> Pending;
    bool Stopping = false;
    std::thread Sweeper;

    friend struct TCallbacks;
};

} // namespace vantrel::web
