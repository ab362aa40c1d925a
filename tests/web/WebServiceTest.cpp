// The web service beside a real monitor on a simulated network: what the API, the event stream
// and the metrics endpoint serve, what it refuses, and that monitoring keeps its pace while the
// server is crowded.
#include "HttpClient.h"
#include "cli/Cli.h"
#include "monitor/Monitor.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"
#include "web/History.h"
#include "platform/TimeStamp.h"
#include "web/WebJson.h"
#include "web/WebService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>

using namespace vantrel;
using nlohmann::json;
using Kind = monitor::TMonitorEventKind;

namespace {

const std::string Hot = "790000035D3BA228"; // 35 °C, above its high limit of 30

class WebService : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "rom": ")" + Hot + R"(", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS2405", "output": false}]})");
        WriteSettings("[Web]\r\nEnabled=1\r\n");
        platform::VirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
    }
    void TearDown() override {
        if (Monitor) {
            Monitor->Quit();
            Monitor->Join();
        }
    }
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
        Monitor->Subscribe([this](const monitor::TMonitorEvent& E) {
            std::lock_guard Guard(Lock);
            if (E.Kind == Kind::Cycle)
                CycleTimes.push_back(E.Time);
            Changed.notify_all();
        });
        Monitor->Start();
        Monitor->StartThread();
        WaitForCycles(Count);
    }
    void WaitForCycles(std::size_t Count) {
        std::unique_lock Guard(Lock);
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30),
                                     [&] { return CycleTimes.size() >= Count; }));
    }
    json Get(const std::string& Target) {
        const auto Reply = test::HttpGet(Port, Target);
        EXPECT_EQ(Reply.Status, 200) << Target << ": " << Reply.Body;
        EXPECT_NE(Reply.Headers.find("content-type: application/json"), std::string::npos);
        return json::parse(Reply.Body);
    }

    test::TempDir Dir;
    const int Port = test::FreeLoopbackPort();
    std::unique_ptr<monitor::TMonitor> Monitor;
    std::unique_ptr<web::TWebService> Web;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<double> CycleTimes;
};

} // namespace

TEST_F(WebService, ServesTheSensorsAlarmsSwitchesAndHealth) {
    Run(2);
    const json S = Get("/api/v1/sensors");
    EXPECT_EQ(S["state"], "running");
    EXPECT_EQ(S["scale"], "C");
    ASSERT_EQ(S["sensors"].size(), 2u);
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
    ASSERT_EQ(S["switches"].size(), 1u);

    const json H = Get("/api/v1/health");
    EXPECT_GE(H["bus"]["cycles"].get<int>(), 2);
    EXPECT_EQ(H["sensors"].size(), 2u);
}

TEST_F(WebService, ServesTheJournalNewestFirstInPages) {
    Run(1);
    const json All = Get("/api/v1/journal?size=500");
    const int Total = All["total"];
    ASSERT_GE(Total, 2);
    const json First = Get("/api/v1/journal?page=0&size=1");
    const json Second = Get("/api/v1/journal?page=1&size=1");
    EXPECT_EQ(First["entries"][0], All["entries"][0]);
    EXPECT_EQ(Second["entries"][0], All["entries"][1]);
    EXPECT_TRUE(First["entries"][0]["time"].is_string()) << First;
    for (const char* Bad : {"size=0", "size=501", "page=-1", "page=x"})
        EXPECT_EQ(test::HttpGet(Port, std::string("/api/v1/journal?") + Bad).Status, 400) << Bad;
}

TEST_F(WebService, ServesHistoryFromTheDataLogsReducedToPoints) {
    Run(2);
    const json H = Get("/api/v1/history?range=hour&points=60");
    EXPECT_EQ(H["points"], 60);
    EXPECT_EQ(H["step_s"], 60.0);
    ASSERT_EQ(H["series"].size(), 2u) << H;
    for (const json& S : H["series"]) {
        ASSERT_EQ(S["min"].size(), 60u);
        const double Expected = S["id"] == Hot ? 35.0 : 21.5;
        EXPECT_EQ(S["high"], 30.0);
        // The readings of the last seconds fill the last slices; the rest of the hour is a gap.
        int Filled = 0;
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
    for (const char* Bad : {"range=year", "range=hour&points=0", "range=hour&points=5001",
                            "from=x&to=y", "from=2026-01-02T00:00:00Z&to=2026-01-01T00:00:00Z"})
        EXPECT_EQ(test::HttpGet(Port, std::string("/api/v1/history?") + Bad).Status, 400) << Bad;
}

TEST_F(WebService, PushesEachCycleToTheEventStream) {
    Run(1);
    test::THttpClient Stream(Port);
    Stream.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string Got;
    ASSERT_TRUE(Stream.ReadUntil("event: sensors\ndata: ", Got));
    Got.clear();
    // The next cycle comes without asking.
    ASSERT_TRUE(Stream.ReadUntil("event: sensors\ndata: ", Got));
    ASSERT_TRUE(Stream.ReadUntil("\n\n", Got));
}

TEST_F(WebService, ServesMetricsAndRefusesChanges) {
    Run(1);
    const auto Metrics = test::HttpGet(Port, "/metrics");
    EXPECT_EQ(Metrics.Status, 200);
    EXPECT_EQ(Metrics.Body, "m 1\n");
    EXPECT_NE(Metrics.Headers.find("content-type: text/plain; version=0.0.4; charset=utf-8"),
              std::string::npos);
    for (const char* Method : {"POST", "PUT", "DELETE"})
        EXPECT_EQ(test::HttpGet(Port, "/api/v1/sensors", Method).Status, 403) << Method;
    EXPECT_EQ(test::HttpGet(Port, "/nothing").Status, 404);
}

TEST_F(WebService, WithoutTheDashboardOnlyMetricsAreServed) {
    WriteSettings("");
    Run(1);
    EXPECT_EQ(test::HttpGet(Port, "/metrics").Status, 200);
    EXPECT_EQ(test::HttpGet(Port, "/api/v1/sensors").Status, 404);
    EXPECT_EQ(test::HttpGet(Port, "/").Status, 404);
}

TEST_F(WebService, MonitoringKeepsItsPaceWhileTheServerIsCrowded) {
    rlimit L{};
    getrlimit(RLIMIT_NOFILE, &L);
    L.rlim_cur = L.rlim_max;
    setrlimit(RLIMIT_NOFILE, &L);
    if (L.rlim_cur < 1400)
        GTEST_SKIP() << "the file descriptor limit (" << L.rlim_cur << ") is too low";
    Run(1);
    std::vector<std::unique_ptr<test::THttpClient>> Held;
    for (int I = 0; I < 550; ++I) {
        Held.push_back(std::make_unique<test::THttpClient>(Port));
        if (I >= 500)
            Held.back()->Send("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    }
    WaitForCycles(4);
    EXPECT_EQ(test::HttpGet(Port, "/metrics").Status, 200);
    std::lock_guard Guard(Lock);
    for (std::size_t I = 1; I < CycleTimes.size(); ++I)
        EXPECT_LT((CycleTimes[I] - CycleTimes[I - 1]) * 86400, 3.0) << "cycle " << I;
}

TEST(WebJson, TimesAndLanguages) {
    const platform::TDateTime Moment = platform::EncodeDateTime({2026, 6, 1, 12, 30, 15, 0});
    const auto Back = web::ParseRfc3339(platform::Rfc3339Text(Moment));
    ASSERT_TRUE(Back);
    EXPECT_NEAR(*Back, Moment, 1e-8);
    const auto Utc = web::ParseRfc3339("2026-06-01T10:30:15.5Z");
    const auto Plus = web::ParseRfc3339("2026-06-01T12:30:15.5+02:00");
    ASSERT_TRUE(Utc && Plus);
    EXPECT_NEAR(*Utc, *Plus, 1e-8);
    for (const char* Bad : {"", "2026-06-01", "2026-13-01T00:00:00Z", "2026-06-01T10:30:15",
                            "2026-06-01T10:30:15+2"})
        EXPECT_FALSE(web::ParseRfc3339(Bad)) << Bad;
    EXPECT_EQ(platform::Rfc3339Text(platform::EncodeDateTime({2026, 12, 17, 22, 40, 5, 0})).substr(0, 19),
              "2026-12-17T22:40:05");
    const auto T = web::JournalTime("17-Декабрь-2026 22:40:05");
    ASSERT_TRUE(T);
    EXPECT_EQ(platform::Rfc3339Text(*T).substr(0, 19), "2026-12-17T22:40:05");
    EXPECT_FALSE(web::JournalTime("17-Nomonth-2026 22:40:05"));
    EXPECT_FALSE(web::JournalTime("garbage"));
    struct Case {
        const char *Interface, *Accept, *Page;
    };
    for (const Case& C : {Case{"English", "ru-RU,ru;q=0.9", "en"}, Case{"Русский", "en-GB", "ru"},
                          Case{"", "de-DE, ru;q=0.8, en;q=0.5", "ru"}, Case{"", "", "en"},
                          Case{"Deutsch", "fr", "en"}})
        EXPECT_EQ(web::PageLanguage(C.Interface, C.Accept), C.Page) << C.Interface << C.Accept;
}
