// Costs users feel with a large data log: 1,000,000 DS18B20 readings (103 MB), made here once
// and then read from the page cache.

#include "log/DataLog.h"
#include "log/LogViewerLogic.h"
#include "platform/EventPump.h"
#include "support/BigLog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

using namespace vantrel;
using namespace vantrel::log;

constexpr int RecordCount = 1000000;

class TBigLog {
public:
    // Writes the log under a folder named by process id, so that runs going on at the same time
    // don't share files.
    TBigLog() {
        Dir =
            (std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(Dir);
        Path = Dir + "/big.log";
        bench::WriteBigLog(Path, RecordCount, 38412.0 /* 2005-03-02 */, 1 / 86400.0);
    }
    ~TBigLog() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::string Dir, Path;
};

// The file is written on the first call and shared by the benchmarks after that; the folder goes
// at process exit.
TBigLog& TheLog() {
    static TBigLog Log;
    return Log;
}

// A log object bound to the shared file. Pump is declared before Log because Log is constructed
// from it. Pass false to leave the log closed and set it up or time the load yourself.
struct TOpened {
    platform::TSystemEventPump Pump;
    TDataLog Log{Pump};
    explicit TOpened(bool Load = true) {
        const std::string Path = TheLog().Path;
        // Set before SetOpen, since the log gets its path through this callback. The lambda holds
        // its own copy of the path.
        Log.OnFilenameQuery = [Path](TComponent*, TLogType, std::string& Name) { Name = Path; };
        Log.SetOpenMode(TLogParam::Read);
        if (Load)
            Log.SetOpen(true);
    }
};

void BM_LoadUnfiltered(benchmark::State& State) {
    TOpened L(false);
    size_t Heap = 0;
    for (auto _ : State) {
        // Closing first lets Before be sampled without the previous load's items, so Heap is the
        // growth from one load. The close itself is inside the timed region.
        L.Log.SetOpen(false);
        const size_t Before = mallinfo2().uordblks;
        L.Log.SetOpen(true);
        Heap = mallinfo2().uordblks - Before;
        benchmark::DoNotOptimize(L.Log.Count());
    }
    State.counters["items"] = L.Log.Count();
    // Heap is overwritten on each pass, so this reports the last load.
    State.counters["heap_bytes_per_item"] = static_cast<double>(Heap) / L.Log.Count();
}
BENCHMARK(BM_LoadUnfiltered)->Unit(benchmark::kMillisecond);

void BM_LoadNameFilter(benchmark::State& State) {
    TOpened L(false);
    // The filter is in place before the log is first opened, which is why TOpened is built with
    // false.
    L.Log.Filter().SetSensorName("kitchen");
    L.Log.Filter().SetOption(lfoSensorName);
    L.Log.SetFiltered(true);
    for (auto _ : State) {
        L.Log.SetOpen(true);
        benchmark::DoNotOptimize(L.Log.Count());
    }
    State.counters["items"] = L.Log.Count();
}
BENCHMARK(BM_LoadNameFilter)->Unit(benchmark::kMillisecond);

// Times one sort order, Kind, from the same starting order in each iteration. OnSortKey reduces an
// item's values to one number through TempSortKey.
void SortBench(benchmark::State& State, int Kind, bool Ascending) {
    TOpened L;
    L.Log.OnSortKey = [](TComponent*, int Family, std::span<const int16_t> V, bool Asc,
                         double& Key) { Key = TempSortKey(Family, V, Asc); };
    for (auto _ : State) {
        // Without this untimed reset, the second and later iterations would sort data already in
        // the requested order.
        State.PauseTiming();
        L.Log.Sort(0, true); // newest first, as after a load
        State.ResumeTiming();
        L.Log.Sort(Kind, Ascending);
    }
}
void BM_SortByDate(benchmark::State& S) {
    SortBench(S, 1, true);
}
void BM_SortByName(benchmark::State& S) {
    SortBench(S, 5, true);
}
void BM_SortByTemperature(benchmark::State& S) {
    SortBench(S, 7, true);
}
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByTemperature)->Unit(benchmark::kMillisecond);

// The same order through the comparison callback, which reads both items' values per call.
void BM_SortByTemperatureComparator(benchmark::State& State) {
    TOpened L;
    L.Log.OnCustomSort = [&L](TComponent*, const TLogItem& A, const TLogItem& B, bool Asc, int& R) {
        // The first item's values become a plain number before the second item's are read, so
        // nothing from the first read is needed afterwards.
        const double T1 =
            TempSortKey(A.Sensor.Family(), L.Log.ReadValues(A.Pos, A.ValueCount), Asc);
        const double T2 =
            TempSortKey(B.Sensor.Family(), L.Log.ReadValues(B.Pos, B.ValueCount), Asc);
        // Keys 21.5 and 20 give 1, the reverse gives -1, and equal keys give 0. Asc goes into the
        // keys only; the result is not negated here.
        R = T1 > T2 ? 1 : T1 < T2 ? -1 : 0;
    };
    for (auto _ : State) {
        State.PauseTiming();
        L.Log.Sort(0, true);
        State.ResumeTiming();
        L.Log.Sort(7, true);
    }
}
// Fixed at one iteration, so the figure is a single sort and not an average.
BENCHMARK(BM_SortByTemperatureComparator)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportCsv(benchmark::State& State) {
    TOpened L;
    const TViewerOptions Options{};
    // Each exported item is formatted by the viewer's own routine, in Celsius with default
    // options.
    L.Log.OnExportItem = [&](TComponent*, const TLogItem* Item, TExportItemType Type,
                             std::string& S) {
        ViewerExportItem(L.Log, devices::tfCelsius, Options, Item, Type, S);
    };
    TLogExport& E = L.Log.LogExport();
    E.ExportType = etCSV;
    // Placed in the shared log's folder, so it is removed along with it.
    E.FileName = TheLog().Dir + "/out.csv";
    for (auto _ : State) {
        if (!E.Execute())
            State.SkipWithError(E.Error().c_str());
    }
    // Size of the file as it stands after the last iteration, not a sum over iterations.
    State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(E.FileName));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

} // namespace
