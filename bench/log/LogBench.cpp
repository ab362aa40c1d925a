// Costs users feel with a large data log: 1,000,000 DS18B20 readings (103 MB), made here once
// and then read from the page cache.

#include "log/DSLog.h"
#include "log/LogViewerLogic.h"
#include "platform/EventPump.h"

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

void Put(std::string& Out, const void* Data, size_t Size) {
    Out.append(static_cast<const char*>(Data), Size);
}

class BigLog {
public:
    BigLog() {
        Dir =
            (std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(Dir);
        Path = Dir + "/big.log";
        const double Start = 38412.0; // 2005-03-02
        std::string Out("\x08"
                        "DSLOG1.0",
                        9);
        Out.append(7, '\0');
        Put(Out, &Start, 8);
        Put(Out, &Start, 8);
        const char* Names[] = {"Boiler",      "Kitchen", "\xCA\xEE\xF2\xEB\xEE",
                               "Server room", "Cellar",  "\xD2\xE5\xEF\xEB\xE8\xF6\xE0",
                               "Attic",       "Garage"};
        Out.reserve(32 + 103ull * RecordCount);
        uint32_t Seed = 12345;
        for (int i = 0; i < RecordCount; ++i) {
            TLogRecord Head;
            Head.DateTime = Start + i / 86400.0;
            const int Sensor = i % 16;
            Head.ROM = {0x28, static_cast<uint16_t>(Sensor),    0x22, 0x33, 0x44, 0x55,
                        0x66, static_cast<uint16_t>(Sensor * 7)};
            const std::string Name = std::string(Names[Sensor % 8]) + (Sensor >= 8 ? " 2" : "");
            Head.NameLength = static_cast<uint8_t>(Name.size());
            std::memcpy(Head.Name.data(), Name.data(), Name.size());
            Head.ValueCount = 13;
            Put(Out, &Head, sizeof Head);
            Out.append("\x04"
                       "data",
                       5);
            Seed = Seed * 1664525 + 1013904223;
            const int Raw = static_cast<int>(Seed >> 20) % 1600 - 400; // -25 .. 75 °C
            const int16_t Values[13] = {static_cast<int16_t>(Raw & 0xFF),
                                        static_cast<int16_t>((Raw >> 8) & 0xFF),
                                        30,
                                        10,
                                        0x7F,
                                        0xFF,
                                        0x0C,
                                        0x10,
                                        0,
                                        0,
                                        0,
                                        0,
                                        static_cast<int16_t>(Seed % 50 == 0 ? -300 : 1)};
            Put(Out, Values, sizeof Values);
        }
        std::ofstream(Path, std::ios::binary)
            .write(Out.data(), static_cast<std::streamsize>(Out.size()));
    }
    ~BigLog() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::string Dir, Path;
};

BigLog& TheLog() {
    static BigLog Log;
    return Log;
}

struct Opened {
    platform::SystemEventPump Pump;
    TDSLog Log{Pump};
    explicit Opened(bool Load = true) {
        const std::string Path = TheLog().Path;
        Log.OnFilenameQuery = [Path](TComponent*, TLogType, std::string& Name) { Name = Path; };
        Log.SetOpenMode(logRead);
        if (Load)
            Log.SetOpen(true);
    }
};

void BM_LoadUnfiltered(benchmark::State& State) {
    Opened L(false);
    size_t Heap = 0;
    for (auto _ : State) {
        L.Log.SetOpen(false);
        const size_t Before = mallinfo2().uordblks;
        L.Log.SetOpen(true);
        Heap = mallinfo2().uordblks - Before;
        benchmark::DoNotOptimize(L.Log.Count());
    }
    State.counters["items"] = L.Log.Count();
    State.counters["heap_bytes_per_item"] = static_cast<double>(Heap) / L.Log.Count();
}
BENCHMARK(BM_LoadUnfiltered)->Unit(benchmark::kMillisecond);

void BM_LoadNameFilter(benchmark::State& State) {
    Opened L(false);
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

void SortBench(benchmark::State& State, int Kind, bool Ascending) {
    Opened L;
    L.Log.OnSortKey = [](TComponent*, int Family, std::span<const int16_t> V, bool Asc,
                         double& Key) { Key = TempSortKey(Family, V, Asc); };
    for (auto _ : State) {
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
    Opened L;
    L.Log.OnCustomSort = [&L](TComponent*, const TLogItem& A, const TLogItem& B, bool Asc, int& R) {
        const double T1 =
            TempSortKey(A.Sensor.Family(), L.Log.ReadValues(A.Pos, A.ValueCount), Asc);
        const double T2 =
            TempSortKey(B.Sensor.Family(), L.Log.ReadValues(B.Pos, B.ValueCount), Asc);
        R = T1 > T2 ? 1 : T1 < T2 ? -1 : 0;
    };
    for (auto _ : State) {
        State.PauseTiming();
        L.Log.Sort(0, true);
        State.ResumeTiming();
        L.Log.Sort(7, true);
    }
}
BENCHMARK(BM_SortByTemperatureComparator)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportCsv(benchmark::State& State) {
    Opened L;
    const TViewerOptions Options{};
    L.Log.OnExportItem = [&](TComponent*, const TLogItem* Item, TExportItemType Type,
                             std::string& S) {
        ViewerExportItem(L.Log, devices::tfCelsius, Options, Item, Type, S);
    };
    TLogExport& E = L.Log.LogExport();
    E.ExportType = etCSV;
    E.FileName = TheLog().Dir + "/out.csv";
    for (auto _ : State) {
        if (!E.Execute())
            State.SkipWithError(E.Error().c_str());
    }
    State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(E.FileName));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

} // namespace
