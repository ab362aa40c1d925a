// The web service beside a real monitor on a simulated network: what the API, the event stream
// and the metrics endpoint serve, what it refuses, and that monitoring keeps its pace while the
// server is crowded.
#include "web/WebService.h"
#include "HttpClient.h"
#include "cli/Cli.h"
#include "monitor/Monitor.h"
#include "platform/EventPump.h"
#include "platform/TimeStamp.h"
#include "support/TestSupport.h"
#include "web/History.h"
#include "web/WebJson.h"
#include "web/WebPassword.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>

using namespace vantrel;
using nlohmann::json;

namespace {

// Written into the simulated network as this device's rom, so the tests know the sensor's id
// beforehand.
const std::string Hot = "790000035D3BA228"; // 35 °C, above its high limit of 30

// Each test gets its own data folder and port. SetUp writes the network and the settings and runs
// a search; a test may then replace the settings, and Run starts the monitor with the service on
// top. From there the test talks HTTP to the port, while the subscribed callback collects cycles,
// states and journal texts under Lock for the Wait functions. Settings and password belong before
// Run, as the tests do it.
class WebService : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw string is closed and reopened around Hot to splice the id in. 21.5 lies between
        // the limits 10 and 30, 35 above them, so exactly one sensor is in alarm.
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "rom": ")" +
                                  Hot + R"(", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS2405", "output": false}]})");
        WriteSettings("[Web]\r\nEnabled=1\r\n");
        // The search works on the same data folder, before a monitor exists. If it fails, the
        // fatal assertion in SetUp keeps the test's body from running.
        platform::TVirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
    }
    void TearDown() override {
        // Monitor is still null when a test was skipped, or the setup failed, before Run.
        // Otherwise the thread must have ended before the members are destroyed: the callback uses
        // Lock, Changed and the lists, which are declared after Monitor and so go before it.
        if (Monitor) {
            Monitor->Quit();
            Monitor->Join();
        }
    }
    // Writes the whole settings file, so More replaces what an earlier call passed and must hold
    // the full [Web] section. The metrics' Listen address is the one the tests use for the API and
    // the page too.
    void WriteSettings(const std::string& More) {
        Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\n"
                                 "[Metrics]\r\nEnabled=1\r\nListen=127.0.0.1:" +
                                     std::to_string(Port) + "\r\n" + More);
    }
    // Starts monitoring and waits for Count cycles.
    void Run(int Count) {
        Monitor = std::make_unique<monitor::TMonitor>(monitor::TMonitorSetup{Dir.Path(), nullptr});
        // The service subscribes first, so a cycle this test sees is already served.
        Web = std::make_unique<web::TWebService>(*Monitor, [] { return std::string("m 1\n"); });
        // Subscribed before Start, so the first cycle and the journal entries of the start are not
        // missed. The callback copies what it needs, because the test reads the lists while
        // monitoring goes on.
        Monitor->Subscribe([this](const monitor::TMonitorEvent& E) {
            std::lock_guard Guard(Lock);
            if (const auto* C = std::get_if<monitor::TCycleEvent>(&E))
                CycleTimes.push_back(C->Time);
            if (const auto* S = std::get_if<monitor::TStateEvent>(&E))
                State = S->State;
            if (const auto* J = std::get_if<monitor::TJournalEvent>(&E))
                Journal.push_back(J->Extra);
            // Sent for every kind of event; each waiter checks its own condition again.
            Changed.notify_all();
        });
        Monitor->Start();
        Monitor->StartThread();
        WaitForCycles(Count);
    }
    // Count is the total since the start, not a number of further cycles: after Run(1),
    // WaitForCycles(4) waits for three more.
    void WaitForCycles(std::size_t Count) {
        std::unique_lock Guard(Lock);
        // The 30 seconds are only an upper bound: the wait ends as soon as the condition holds, at
        // once if it already does.
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30),
                                     [&] { return CycleTimes.size() >= Count; }));
    }
    // For requests that must succeed; tests that expect a refusal call HttpGet or Post and look at
    // the status themselves. A body that is no JSON makes the parser throw, which fails the test.
    json Get(const std::string& Target) {
        const auto Reply = test::HttpGet(Port, Target);
        EXPECT_EQ(Reply.Status, 200) << Target << ": " << Reply.Body;
        EXPECT_NE(Reply.Headers.find("content-type: application/json"), std::string::npos);
        return json::parse(Reply.Body);
    }

    // Control on, with a password set.
    void WithControl() {
        // Both parts are needed, the setting and the stored hash: with Control=1 alone the service
        // keeps control off. This replaces the settings from SetUp, so call it before Run.
        WriteSettings("[Web]\r\nEnabled=1\r\nControl=1\r\n");
        std::string Error;
        const std::string Hash = web::HashPassword("s3cret", Error);
        ASSERT_TRUE(web::WritePasswordHash(Dir.Path(), Hash, Error)) << Error;
    }
    test::THttpReply Post(const std::string& Target, const json& Body,
                          const std::string& Headers = {}) {
        // Headers go in as ready lines, each with its own line end.
        return test::HttpGet(Port, Target, "POST", Headers, Body.dump());
    }
    // Logs in: the headers that a logged-in page sends with a change.
    std::string LogIn() {
        const auto Reply = Post("/api/v1/login", {{"password", "s3cret"}});
        EXPECT_EQ(Reply.Status, 200) << Reply.Body;
        const auto At = Reply.Headers.find("set-cookie: vantrel_session=");
        EXPECT_NE(At, std::string::npos) << Reply.Headers;
        // Without this return, npos + 12 would wrap round to 11 and cut the cookie out of an
        // unrelated place.
        if (At == std::string::npos)
            return {};
        // "set-cookie: " has 12 characters, "vantrel_session=" has 16 and the session id 64, so
        // the cut ends just before the cookie's attributes.
        const std::string Cookie = Reply.Headers.substr(At + 12, 16 + 64);
        // Two header lines, the cookie first. Tests that want the cookie without the token cut
        // after the first line end, so keep this order.
        return "Cookie: " + Cookie +
               "\r\nX-CSRF-Token: " + json::parse(Reply.Body)["csrf"].get<std::string>() + "\r\n";
    }
    // Waits for a journal entry whose extra text begins with Text; how many there are then.
    int WaitForJournal(const std::string& Text) {
        // Reads Journal without locking, so it may only run while Guard holds Lock, as it does in
        // the wait's condition and in the return.
        const auto Count = [&] {
            return std::count_if(Journal.begin(), Journal.end(),
                                 [&](const std::string& E) { return E.rfind(Text, 0) == 0; });
        };
        std::unique_lock Guard(Lock);
        // A timeout is not reported here: the count is then 0 and the caller's comparison fails.
        Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Count() > 0; });
        return static_cast<int>(Count());
    }

    // Declared first and so destroyed last, after the service and the monitor that were set up on
    // this folder.
    test::TTempDir Dir;
    const int Port = test::FreeLoopbackPort();
    std::unique_ptr<monitor::TMonitor> Monitor;
    // Declared after Monitor, so the service goes before the monitor it was built on.
    std::unique_ptr<web::TWebService> Web;
    // Guards CycleTimes, State and Journal, which the callback fills.
    std::mutex Lock;
    std::condition_variable Changed;
    // In days, as the event gives them; multiply by 86400 for seconds.
    std::vector<double> CycleTimes;
    monitor::TMonitorState State = monitor::TMonitorState::Offline;
    std::vector<std::string> Journal; // the extra texts of the entries added
};

} // namespace

TEST_F(WebService, ServesTheSensorsAlarmsSwitchesAndHealth) {
    Run(2);
    const json S = Get("/api/v1/sensors");
    EXPECT_EQ(S["state"], "running");
    EXPECT_EQ(S["scale"], "C");
    ASSERT_EQ(S["sensors"].size(), 2u);
    // Told apart by id, so the test does not depend on the order of the list.
    for (const json& Sensor : S["sensors"]) {
        const bool IsHot = Sensor["id"] == Hot;
        EXPECT_EQ(Sensor["value"], IsHot ? 35.0 : 21.5);
        EXPECT_EQ(Sensor["alarm"], IsHot ? "high" : "normal");
        EXPECT_EQ(Sensor["high"], 30.0);
        EXPECT_EQ(Sensor["low"], 10.0);
        EXPECT_EQ(Sensor["status"], "OK");
        EXPECT_TRUE(Sensor["last_good"].is_string());
        EXPECT_LE(Sensor["age_s"].get<double>(), 5);
        EXPECT_EQ(Sensor["failure_rate_hour"], 0.0);
    }
    ASSERT_EQ(S["alarms"].size(), 1u);
    EXPECT_EQ(S["alarms"][0]["id"], Hot);
    // The DS2405 is listed as a switch and not among the two sensors.
    ASSERT_EQ(S["switches"].size(), 1u);

    const json H = Get("/api/v1/health");
    // At least 2, not exactly: monitoring goes on while the test asks.
    EXPECT_GE(H["bus"]["cycles"].get<int>(), 2);
    EXPECT_EQ(H["sensors"].size(), 2u);
}

TEST_F(WebService, ServesTheJournalNewestFirstInPages) {
    Run(1);
    const json All = Get("/api/v1/journal?size=500");
    const int Total = All["total"];
    // Fatal because the entries 0 and 1 are read below.
    ASSERT_GE(Total, 2);
    const json First = Get("/api/v1/journal?page=0&size=1");
    const json Second = Get("/api/v1/journal?page=1&size=1");
    // Pages count from 0, so with a size of 1 page 0 holds the newest entry and page 1 the one
    // before it.
    EXPECT_EQ(First["entries"][0], All["entries"][0]);
    EXPECT_EQ(Second["entries"][0], All["entries"][1]);
    EXPECT_TRUE(First["entries"][0]["time"].is_string()) << First;
    // 500, used above, is the largest size accepted. Wrong values are answered with 400 and not
    // pulled into the range.
    for (const char* Bad : {"size=0", "size=501", "page=-1", "page=x"})
        EXPECT_EQ(test::HttpGet(Port, std::string("/api/v1/journal?") + Bad).Status, 400) << Bad;
}

TEST_F(WebService, ServesHistoryFromTheDataLogsReducedToPoints) {
    Run(2);
    const json H = Get("/api/v1/history?range=hour&points=60");
    EXPECT_EQ(H["points"], 60);
    // One hour is 3600 seconds; in 60 points that makes slices of 60 seconds.
    EXPECT_EQ(H["step_s"], 60.0);
    ASSERT_EQ(H["series"].size(), 2u) << H;
    for (const json& S : H["series"]) {
        ASSERT_EQ(S["min"].size(), 60u);
        const double Expected = S["id"] == Hot ? 35.0 : 21.5;
        EXPECT_EQ(S["high"], 30.0);
        // The readings of the last seconds fill the last slices; the rest of the hour is a gap.
        int Filled = 0;
        // A slice without readings is null. The few readings lie seconds apart, so they share one
        // slice, or two when a slice's border falls between them. The simulated temperature is
        // constant, hence minimum and maximum are equal.
        for (std::size_t I = 0; I < 60; ++I) {
            if (S["max"][I].is_null())
                continue;
            ++Filled;
            EXPECT_EQ(S["max"][I], Expected);
            EXPECT_EQ(S["min"][I], Expected);
        }
        EXPECT_GE(Filled, 1);
        EXPECT_LE(Filled, 2);
    }
    const json One = Get("/api/v1/history?range=day&id=" + Hot);
    ASSERT_EQ(One["series"].size(), 1u);
    EXPECT_EQ(One["series"][0]["id"], Hot);
    // An unknown range, points just outside both ends of 1 to 5000, times that cannot be parsed,
    // and an end before the start.
    for (const char* Bad : {"range=year", "range=hour&points=0", "range=hour&points=5001",
                            "from=x&to=y", "from=2026-01-02T00:00:00Z&to=2026-01-01T00:00:00Z"})
        EXPECT_EQ(test::HttpGet(Port, std::string("/api/v1/history?") + Bad).Status, 400) << Bad;
}

TEST_F(WebService, PushesEachCycleToTheEventStream) {
    Run(1);
    test::THttpClient Stream(Port);
    // The empty line completes the request; the connection then stays open and the events are read
    // from it as they come.
    Stream.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string Got;
    ASSERT_TRUE(Stream.ReadUntil("event: sensors\ndata: ", Got));
    Got.clear();
    // The next cycle comes without asking.
    ASSERT_TRUE(Stream.ReadUntil("event: sensors\ndata: ", Got));
    // An empty line ends an event in the event stream format, so this shows that the event arrived
    // whole.
    ASSERT_TRUE(Stream.ReadUntil("\n\n", Got));
}

TEST_F(WebService, ServesMetricsAndRefusesChanges) {
    Run(1);
    const auto Metrics = test::HttpGet(Port, "/metrics");
    EXPECT_EQ(Metrics.Status, 200);
    // Exactly the text of the function given to the service in Run: the endpoint passes it on
    // unchanged.
    EXPECT_EQ(Metrics.Body, "m 1\n");
    EXPECT_NE(Metrics.Headers.find("content-type: text/plain; version=0.0.4; charset=utf-8"),
              std::string::npos);
    // Control is off: every change is refused, logins too.
    for (const char* Method : {"POST", "PUT", "DELETE"})
        EXPECT_EQ(test::HttpGet(Port, "/api/v1/sensors", Method).Status, 403) << Method;
    // 403 and not 401: with control off, no password is of any use.
    EXPECT_EQ(test::HttpGet(Port, "/api/v1/login", "POST", {}, R"({"password": ""})").Status, 403);
    EXPECT_EQ(test::HttpGet(Port, "/nothing").Status, 404);
    // The page's language follows the browser's: caches must keep one copy per language.
    EXPECT_NE(test::HttpGet(Port, "/").Headers.find("vary: accept-language"), std::string::npos);
}

TEST_F(WebService, WithoutTheDashboardOnlyMetricsAreServed) {
    // Drops the [Web] section; the [Metrics] section is in the fixed part and stays.
    WriteSettings("");
    Run(1);
    EXPECT_EQ(test::HttpGet(Port, "/metrics").Status, 200);
    EXPECT_EQ(test::HttpGet(Port, "/api/v1/sensors").Status, 404);
    EXPECT_EQ(test::HttpGet(Port, "/").Status, 404);
}

TEST_F(WebService, MonitoringKeepsItsPaceWhileTheServerIsCrowded) {
    rlimit L{};
    getrlimit(RLIMIT_NOFILE, &L);
    // Client and server live in this one process, so each connection takes two descriptors: 550
    // connections need 1100, and 1400 leaves room for the rest. The soft limit is therefore raised
    // to the hard one first.
    L.rlim_cur = L.rlim_max;
    setrlimit(RLIMIT_NOFILE, &L);
    if (L.rlim_cur < 1400)
        GTEST_SKIP() << "the file descriptor limit (" << L.rlim_cur << ") is too low";
    Run(1);
    // Owns the clients, so their connections stay open until the test ends.
    std::vector<std::unique_ptr<test::THttpClient>> Held;
    for (int I = 0; I < 550; ++I) {
        Held.push_back(std::make_unique<test::THttpClient>(Port));
        // The first 500 connections send nothing. The last 50 send a request without the closing
        // empty line, so the server keeps waiting for the rest of its headers.
        if (I >= 500)
            Held.back()->Send("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    }
    WaitForCycles(4);
    EXPECT_EQ(test::HttpGet(Port, "/metrics").Status, 200);
    // Monitoring is still running and may add to the list during the loop.
    std::lock_guard Guard(Lock);
    // The times are in days, so the factor makes seconds of them. Each cycle is compared with the
    // one before it, hence the start at 1.
    for (std::size_t I = 1; I < CycleTimes.size(); ++I)
        EXPECT_LT((CycleTimes[I] - CycleTimes[I - 1]) * 86400, 3.0) << "cycle " << I;
}

TEST_F(WebService, LogsInWithThePasswordAndLocksOutAfterRepeatedFailures) {
    WithControl();
    Run(1);
    EXPECT_EQ(Get("/api/v1/session")["logged_in"], false);
    const auto Good = Post("/api/v1/login", {{"password", "s3cret"}});
    ASSERT_EQ(Good.Status, 200) << Good.Body;
    for (const char* Attribute : {"; path=/", "; httponly", "; samesite=strict"})
        EXPECT_NE(Good.Headers.find(Attribute), std::string::npos) << Attribute;
    // Over plain HTTP the cookie must lack this attribute, or a browser would not send it back.
    // The HTTPS test checks the opposite.
    EXPECT_EQ(Good.Headers.find("; secure"), std::string::npos);
    const std::string Session = LogIn();
    // Sends the cookie line alone. The answer holds the same token as the login did, so a page
    // that was loaded again can get it back from its session.
    const json Known = json::parse(
        test::HttpGet(Port, "/api/v1/session", "GET", Session.substr(0, Session.find("\r\n") + 2))
            .Body);
    EXPECT_EQ(Known["logged_in"], true);
    EXPECT_EQ("X-CSRF-Token: " + Known["csrf"].get<std::string>() + "\r\n",
              Session.substr(Session.find("\r\n") + 2));

    // The fifth failure is itself still answered with 401; the lock shows from the next request
    // on.
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(Post("/api/v1/login", {{"password", "wrong"}}).Status, 401) << I;
    // Locked out now, the right password too.
    const auto Locked = Post("/api/v1/login", {{"password", "s3cret"}});
    EXPECT_EQ(Locked.Status, 429);
    EXPECT_NE(Locked.Headers.find("retry-after: "), std::string::npos);
    // One more attempt during the lock; it must not add a second journal entry.
    EXPECT_EQ(Post("/api/v1/login", {{"password", "wrong"}}).Status, 429);
    // Said once in the journal, and the password never.
    EXPECT_EQ(WaitForJournal("logins from 127.0.0.1 refused"), 1);
    // Taken only now: WaitForJournal locks the same mutex, which is not recursive, so calling it
    // with Guard held would deadlock.
    std::lock_guard Guard(Lock);
    for (const std::string& Extra : Journal)
        EXPECT_EQ(Extra.find("s3cret"), std::string::npos) << Extra;
}

TEST_F(WebService, RefusesChangesWithoutControlLoginOrToken) {
    WithControl();
    Run(1);
    // Asks to stop, so a request that slipped through would show in the state, which is checked to
    // be "running" further down.
    const json Start = {{"action", "stop"}};
    // No session gives 401. With a session, a missing token, a wrong token or a foreign Origin
    // gives 403, the last even though cookie and token are right.
    EXPECT_EQ(Post("/api/v1/monitor", Start).Status, 401);
    const std::string Session = LogIn();
    const std::string CookieOnly = Session.substr(0, Session.find("\r\n") + 2);
    EXPECT_EQ(Post("/api/v1/monitor", Start, CookieOnly).Status, 403);
    EXPECT_EQ(Post("/api/v1/monitor", Start, CookieOnly + "X-CSRF-Token: 00\r\n").Status, 403);
    EXPECT_EQ(Post("/api/v1/monitor", Start, Session + "Origin: http://evil.example\r\n").Status,
              403);
    // The Origin counts for the login too: the right password does not help.
    EXPECT_EQ(
        Post("/api/v1/login", {{"password", "s3cret"}}, "Origin: http://evil.example\r\n").Status,
        403);
    EXPECT_EQ(Get("/api/v1/sensors")["state"], "running");
    // Logged out, the same session is refused.
    EXPECT_EQ(Post("/api/v1/logout", json::object(), Session).Status, 200);
    EXPECT_EQ(Post("/api/v1/monitor", Start, Session).Status, 401);
}

TEST_F(WebService, ControlStaysOffWithoutAPasswordHash) {
    // Control is asked for, but no hash is written, so the service must leave it off.
    WriteSettings("[Web]\r\nEnabled=1\r\nControl=1\r\n");
    Run(1);
    EXPECT_EQ(Get("/api/v1/session")["control"], false);
    EXPECT_EQ(Post("/api/v1/login", {{"password", ""}}).Status, 403);
    EXPECT_EQ(WaitForJournal("web control stays off: no password"), 1);
}

TEST_F(WebService, EditsASensorsLimitsAndNameThroughTheMonitor) {
    WithControl();
    Run(1);
    const std::string Session = LogIn();
    // A change with cookie, token and an Origin that is accepted, unlike the foreign one in the
    // test above.
    const auto Edit =
        Post("/api/v1/sensor", {{"id", Hot}, {"name", "Boiler"}, {"high", 40}, {"low", 5}},
             Session + "Origin: http://localhost\r\n");
    ASSERT_EQ(Edit.Status, 200) << Edit.Body;
    const json Answer = json::parse(Edit.Body);
    EXPECT_EQ(Answer["name"], "Boiler");
    EXPECT_EQ(Answer["high"], 40.0);
    EXPECT_EQ(Answer["low"], 5.0);
    EXPECT_EQ(Answer["rounded"], false);
    // The next cycle reads the limits back from the sensor: 35 °C is no alarm below 40.
    WaitForCycles(CycleTimes.size() + 1);
    // Without it the loop would pass silently if the sensor were missing from the list.
    bool Seen = false;
    const json Sensors = Get("/api/v1/sensors");
    for (const json& S : Sensors["sensors"]) {
        if (S["id"] != Hot)
            continue;
        Seen = true;
        EXPECT_EQ(S["name"], "Boiler");
        EXPECT_EQ(S["high"], 40.0);
        EXPECT_EQ(S["alarm"], "normal");
    }
    EXPECT_TRUE(Seen) << Sensors;
    // The entry names the client's address, the new name and the id. Exactly one is expected; the
    // refused edits come only after this.
    EXPECT_EQ(WaitForJournal("from 127.0.0.1: limits of Boiler " + Hot), 1);

    struct TCase {
        json Body;
        int Status;
    };
    // In order: a limit that is no whole degree, one beyond what the sensor can hold, high below
    // low, one limit without the other, and an id that does not exist.
    for (const TCase& C : {TCase{{{"id", Hot}, {"high", 40.5}, {"low", 5}}, 400},
                           TCase{{{"id", Hot}, {"high", 200}, {"low", 5}}, 400},
                           TCase{{{"id", Hot}, {"high", 5}, {"low", 40}}, 400},
                           TCase{{{"id", Hot}, {"high", 5}}, 400},
                           TCase{{{"id", "0000000000000000"}, {"name", "X"}}, 404}})
        EXPECT_EQ(Post("/api/v1/sensor", C.Body, Session).Status, C.Status) << C.Body;
}

TEST_F(WebService, StopsMonitoringAndTurnsASwitchWithinItsRate) {
    // Written out instead of calling WithControl, because the rate limit needs its own section. It
    // stands under [MQTT] but holds for switching over the web as well.
    WriteSettings("[Web]\r\nEnabled=1\r\nControl=1\r\n[MQTT]\r\nSwitchRateLimit=2\r\n");
    std::string Error;
    ASSERT_TRUE(web::WritePasswordHash(Dir.Path(), web::HashPassword("s3cret", Error), Error));
    Run(1);
    const std::string Session = LogIn();
    const std::string Switch = Get("/api/v1/sensors")["switches"][0]["id"];
    EXPECT_EQ(Post("/api/v1/switch", {{"id", Switch}, {"on", true}}, Session).Status, 200);
    EXPECT_EQ(Post("/api/v1/switch", {{"id", Switch}, {"on", false}}, Session).Status, 200);
    // On and off each count as one change, so with a limit of 2 the third is refused. Stopping the
    // monitor afterwards is not held back by this.
    EXPECT_EQ(Post("/api/v1/switch", {{"id", Switch}, {"on", true}}, Session).Status, 429);
    // 202 means accepted, not done: the stop shows later as a state event, which is waited for
    // below.
    EXPECT_EQ(Post("/api/v1/monitor", {{"action", "stop"}}, Session).Status, 202);
    std::unique_lock Guard(Lock);
    EXPECT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(10),
                                 [&] { return State == monitor::TMonitorState::Stopped; }));
}

namespace {

// The output of a shell command.
std::string Shell(const std::string& Command) {
    std::string Out;
    // If the shell cannot be started, the output is just empty. The command's exit status is not
    // passed on, so callers judge by the text.
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buffer[4096];
        // Appends N bytes at a time, since the buffer is not terminated; a count of 0 means the
        // end or an error.
        for (std::size_t N; (N = fread(Buffer, 1, sizeof Buffer, P)) > 0;)
            Out.append(Buffer, N);
        pclose(P);
    }
    return Out;
}

} // namespace

TEST_F(WebService, ServesHttpsWithACertificatePairAndNeverPlainText) {
    if (std::system("command -v openssl >/dev/null && command -v curl >/dev/null") != 0)
        GTEST_SKIP() << "openssl or curl is not installed";
    // Two self-signed pairs: "web" is served, and "other" lends its key for the mismatch at the
    // end.
    for (const char* Name : {"web", "other"})
        ASSERT_EQ(
            std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                         " -keyout " +
                         Dir.File(std::string(Name) + ".key") + " -out " +
                         Dir.File(std::string(Name) + ".crt") + " 2>/dev/null")
                            .c_str()),
            0);
    WithControl();
    // Replaces the settings that WithControl has just written, so Control=1 is repeated; the
    // password hash has its own file and stays.
    WriteSettings("[Web]\r\nEnabled=1\r\nControl=1\r\nCertFile=" + Dir.File("web.crt") +
                  "\r\nKeyFile=" + Dir.File("web.key") + "\r\n");
    Run(1);
    const std::string Url = "://127.0.0.1:" + std::to_string(Port) + "/api/v1/sensors";
    // The self-signed certificate is its own root for curl. It is made out to localhost, so the
    // request uses that name and --resolve leads it to the loopback address.
    const std::string Curl = "curl -s --max-time 10 --cacert " + Dir.File("web.crt") +
                             " --resolve localhost:" + std::to_string(Port) +
                             ":127.0.0.1 https://localhost:" + std::to_string(Port);
    // With exceptions switched off, an empty or broken answer gives a discarded value, which the
    // next assertion catches.
    const json S = json::parse(Shell(Curl + "/api/v1/sensors"), nullptr, false);
    ASSERT_TRUE(S.is_object());
    EXPECT_EQ(S["sensors"].size(), 2u);
    // Under TLS the session cookie is sent back only over TLS.
    const std::string Login = Shell(Curl + "/api/v1/login -i -H 'Content-Type: application/json'"
                                           " --data '{\"password\": \"s3cret\"}'");
    const auto Cookie = Login.find("vantrel_session=");
    ASSERT_NE(Cookie, std::string::npos) << Login;
    // Searched from the cookie onwards, in the spelling the server sends, as curl prints the
    // headers unchanged.
    EXPECT_NE(Login.find("; Secure", Cookie), std::string::npos) << Login;
    // curl prints 000 when it got no HTTP answer: plain text gets neither a page nor a redirect.
    EXPECT_EQ(Shell("curl -s --max-time 5 -o /dev/null -w '%{http_code}' http" + Url), "000");

    // A key that does not belong to the certificate: nothing is served.
    web::THttpServer Server([](const web::THttpRequest&) { return web::THttpResponse{}; });
    std::string Error;
    // The certificate of one pair with the key of the other: each is valid by itself, only
    // together they do not fit.
    web::TTlsPair Pair{Dir.Read("web.crt"), Dir.Read("other.key")};
    EXPECT_FALSE(Server.Start("127.0.0.1:0", Error, &Pair));
    EXPECT_NE(Error.find("not a PEM pair"), std::string::npos) << Error;
    // Port 0 in the address asks for any free port, so a server that had started would report
    // another number here.
    EXPECT_EQ(Server.Port(), 0);
}

TEST(WebJson, TimesAndLanguages) {
    const platform::TDateTime Moment = platform::EncodeDateTime({2026, 6, 1, 12, 30, 15, 0});
    const auto Back = web::ParseRfc3339(platform::Rfc3339Text(Moment));
    ASSERT_TRUE(Back);
    // The times are in days: 1e-8 of a day is a little under a millisecond.
    EXPECT_NEAR(*Back, Moment, 1e-8);
    // 12:30:15.5 at two hours ahead of UTC is 10:30:15.5 in UTC, so both texts mean the same
    // moment.
    const auto Utc = web::ParseRfc3339("2026-06-01T10:30:15.5Z");
    const auto Plus = web::ParseRfc3339("2026-06-01T12:30:15.5+02:00");
    ASSERT_TRUE(Utc && Plus);
    EXPECT_NEAR(*Utc, *Plus, 1e-8);
    // Empty, no time of day, a month 13, no zone, and an offset cut short.
    for (const char* Bad :
         {"", "2026-06-01", "2026-13-01T00:00:00Z", "2026-06-01T10:30:15", "2026-06-01T10:30:15+2"})
        EXPECT_FALSE(web::ParseRfc3339(Bad)) << Bad;
    // The first 19 characters are date and time; the zone behind them depends on the machine and
    // is left out.
    EXPECT_EQ(
        platform::Rfc3339Text(platform::EncodeDateTime({2026, 12, 17, 22, 40, 5, 0})).substr(0, 19),
        "2026-12-17T22:40:05");
    // Journal times carry the month's name in the language they were written in, here Russian.
    const auto T = web::JournalTime("17-Декабрь-2026 22:40:05");
    ASSERT_TRUE(T);
    EXPECT_EQ(platform::Rfc3339Text(*T).substr(0, 19), "2026-12-17T22:40:05");
    EXPECT_FALSE(web::JournalTime("17-Nomonth-2026 22:40:05"));
    EXPECT_FALSE(web::JournalTime("garbage"));
    struct TCase {
        const char *Interface, *Accept, *Page;
    };
    // A known interface language wins over the browser's. Without one, the header decides by
    // weight among the languages the page has: German is not one of them, so Russian with 0.8
    // comes before English with 0.5. If nothing fits, the page is English.
    for (const TCase& C :
         {TCase{"English", "ru-RU,ru;q=0.9", "en"}, TCase{"Русский", "en-GB", "ru"},
          TCase{"", "de-DE, ru;q=0.8, en;q=0.5", "ru"}, TCase{"", "", "en"},
          TCase{"Deutsch", "fr", "en"}})
        EXPECT_EQ(web::PageLanguage(C.Interface, C.Accept), C.Page) << C.Interface << C.Accept;
}
