#pragma once
// The monitor's HTTP face: one server (see HttpServer) that serves the metrics endpoint when it is
// on, and the web dashboard with its JSON API when the dashboard is on. It follows the monitor's
// settings (started, moved and stopped as they are read and applied), keeps a copy of what the
// monitor last told (sensors, switches, port bits, bus health, journal) for the server's threads,
// and pushes each change to the dashboard's event streams.
//
// Create it beside the monitor before the monitor runs (it subscribes to the monitor's events)
// and destroy it after the monitor's thread has ended.

#include "monitor/Monitor.h"
#include "web/HttpServer.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>

namespace vantrel::web {

// The event text of the server's journal entries.
inline constexpr const char* HttpJournalEvent = "HTTP";

class TWebService {
public:
    // MetricsText renders the metrics endpoint's body (any thread).
    TWebService(monitor::TMonitor& Monitor, std::function<std::string()> MetricsText,
                THttpLimits Limits = {});
    TWebService(const TWebService&) = delete;
    TWebService& operator=(const TWebService&) = delete;
    ~TWebService();

    // The port of the server's first address; 0 while it is off. Any thread.
    int Port() const;
    // Answers a request as the server does (the server's threads, tests, benchmarks).
    THttpResponse Handle(const THttpRequest& Request) const;

private:
    // On the monitor's thread.
    void Event(const monitor::TMonitorEvent& E);
    void Configure(const config::TSettings& S);
    void Snapshot(double Now);
    void Push(const std::string& Name, const std::string& Json);

    THttpResponse Sensors() const;
    THttpResponse Health() const;
    THttpResponse Journal(const THttpRequest& Request) const;
    THttpResponse History(const THttpRequest& Request) const;
    THttpResponse Page(const THttpRequest& Request) const;

    monitor::TMonitor& Monitor;
    std::function<std::string()> MetricsText;
    THttpLimits Limits;
    std::string DataDir;

    // Seen on the monitor's thread only.
    std::map<std::string, double> LastGood; // by ROM: the time of the last good reading
    std::map<std::string, bool> SwitchOn;   // by ROM, as last turned
    std::map<std::string, bool> PortBits;   // "PORT/BIT", as last changed
    bool JournalCopied = false;

    // For the server's threads.
    mutable std::mutex Lock;
    bool MetricsOn = false, WebOn = false;
    std::string Lang;
    std::string SensorsJson = "{}";
    std::string HealthJson = "{}";
    devices::TTempFormat Scale = devices::tfCelsius;
    std::map<std::string, std::pair<double, double>> SensorLimits; // by ROM: high, low
    std::deque<log::TEventEntry> Entries; // newest first
    std::size_t JournalMax = 1000;
    std::string Listening; // where the server was started
    std::unique_ptr<THttpServer> Server;
};

} // namespace vantrel::web
