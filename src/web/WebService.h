#pragma once
// The monitor's HTTP face: one server (see HttpServer) that serves the metrics endpoint when it is
// on, and the web dashboard with its JSON API when the dashboard is on. It follows the monitor's
// settings (started, moved and stopped as they are read and applied), keeps a copy of what the
// monitor last told (sensors, switches, port bits, bus health, journal) for the server's threads,
// and pushes each change to the dashboard's event streams.
//
// Create it beside the monitor before the monitor runs (it subscribes to the monitor's events)
// and destroy it after the monitor's thread has ended.
//
// Changes (start, stop, mute, switches, a sensor's limits and name) are taken only with
// [Web] Control=1 and a password hash set, from a logged-in session, with its CSRF token and a
// matching Origin; each becomes a request run on the monitor's thread, and is journalled with
// the address it came from. Nothing here touches the bus from the server's threads.

#include "monitor/Monitor.h"
#include "platform/Throttle.h"
#include "web/HttpServer.h"
#include "web/WebSessions.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

namespace vantrel::web {

// The event text of the server's journal entries.
inline constexpr const char* HttpJournalEvent = "HTTP";
// The session cookie's name.
inline constexpr const char* SessionCookie = "vantrel_session";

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
    THttpResponse Handle(const THttpRequest& Request);

private:
    // On the monitor's thread.
    void Event(const monitor::TMonitorEvent& Event);
    void Configure(const config::TSettings& S);
    void Snapshot(double Now);
    void Push(const std::string& Name, const std::string& Json);

    THttpResponse Sensors() const;
    THttpResponse Health() const;
    THttpResponse Journal(const THttpRequest& Request) const;
    THttpResponse History(const THttpRequest& Request) const;
    THttpResponse Page(const THttpRequest& Request) const;

    // Control: on the server's threads.
    THttpResponse Change(const THttpRequest& Request);
    THttpResponse Session(const THttpRequest& Request);
    THttpResponse Login(const THttpRequest& Request, const nlohmann::json& Body);
    THttpResponse MonitorCommand(const std::string& From, const nlohmann::json& Body);
    THttpResponse SwitchCommand(const std::string& From, const nlohmann::json& Body);
    THttpResponse SensorEdit(const std::string& From, const nlohmann::json& Body);
    // Work for the monitor's thread whose outcome is the answer.
    THttpResponse OnMonitor(std::function<THttpResponse(monitor::TMonitor&)> Work);
    // The session id of the request's cookie.
    static std::string SessionId(const THttpRequest& Request);
    // Whether the Origin header, when given, names this server.
    static bool SameOrigin(const THttpRequest& Request);
    // With Lock held: the settings' part of control (password hash, TLS); Error when it is off
    // for a reason the journal should tell.
    void ConfigureControl(const config::TSettings& S, std::string& Error);

    monitor::TMonitor& Monitor;
    std::function<std::string()> MetricsText;
    THttpLimits Limits;
    std::string DataDir;

    // Seen on the monitor's thread only: the monitor as its events tell it.
    monitor::TMonitorState State = monitor::TMonitorState::Offline;
    double IntervalT = 0;
    int Cycles = 0;
    devices::TTempFormat Shown = devices::tfCelsius;
    std::vector<devices::TSensorInfo> Listed;
    std::vector<monitor::TReading> Readings;
    std::vector<devices::TSensorInfo> Switches;
    std::shared_ptr<const devices::TBusHealth> BusHealth;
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
    std::deque<log::TEventEntry> Entries;                          // newest first
    std::size_t JournalMax = 1000;
    std::string Listening; // where the server was started, and with which TLS files
    std::unique_ptr<THttpServer> Server;
    bool Tls = false;

    // Control, for the server's threads under Lock.
    bool ControlOn = false;
    std::string PasswordHash;
    std::optional<std::string> CredentialsDirectory;
    TWebSessions Sessions;
    platform::TRateLimit SwitchLimit{6};
};

} // namespace vantrel::web
