// The web server's costs: a week of readings served as a downsampled chart, and a scrape of
// /metrics while hundreds of idle and slow clients hold connections open.

#include "log/LogViewerLogic.h"
#include "support/BigLog.h"
#include "web/History.h"
#include "web/HttpClient.h" // the tests' raw client
#include "web/HttpServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

constexpr double Start = 46000.0; // 2025-12-09
// A week at one cycle every 10 s, 16 sensors a cycle (the big log's sensors): 0.5 s a record.
constexpr int RecordCount = 7 * 86400 * 2;

class TWeekOfLogs {
public:
    TWeekOfLogs() {
        Dir = (std::filesystem::temp_directory_path() /
               ("vantrel-web-bench-" + std::to_string(getpid())))
                  .string();
        const std::string Folder = log::LogFolder(Dir);
        std::filesystem::create_directories(Folder);
        bench::WriteBigLog(Folder + "temperature.log", RecordCount, Start, 0.5 / 86400);
    }
    ~TWeekOfLogs() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::string Dir;
};

void BM_WeekHistoryDownsampled(benchmark::State& State) {
    static TWeekOfLogs Logs;
    web::THistoryQuery Query;
    Query.From = Start;
    Query.To = Start + 7;
    Query.Points = static_cast<int>(State.range(0));
    for (auto _ : State) {
        auto Series = web::ReadHistory(Logs.Dir, Query, devices::tfCelsius);
        benchmark::DoNotOptimize(Series);
    }
    State.counters["records"] = RecordCount;
}
BENCHMARK(BM_WeekHistoryDownsampled)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MetricsWithIdleClients(benchmark::State& State) {
    rlimit L{};
    getrlimit(RLIMIT_NOFILE, &L);
    L.rlim_cur = L.rlim_max;
    setrlimit(RLIMIT_NOFILE, &L);
    const std::string Body(20000, 'm'); // about the size of 20 sensors' metrics
    web::THttpServer Server([&Body](const web::THttpRequest&) {
        return web::THttpResponse{200, "text/plain", Body, {}, false};
    });
    std::string Error;
    if (!Server.Start("127.0.0.1:0", Error)) {
        State.SkipWithError(Error.c_str());
        return;
    }
    std::vector<std::unique_ptr<test::THttpClient>> Held;
    for (int I = 0; I < State.range(0); ++I) {
        Held.push_back(std::make_unique<test::THttpClient>(Server.Port()));
        if (I % 10 == 0)
            Held.back()->Send("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    }
    for (auto _ : State) {
        const auto Reply = test::HttpGet(Server.Port(), "/metrics");
        if (Reply.Status != 200)
            State.SkipWithError("no answer");
    }
}
BENCHMARK(BM_MetricsWithIdleClients)->Arg(0)->Arg(550)->Unit(benchmark::kMicrosecond);

} // namespace
