// The log viewer over a log of 1,000,000 DS18B20 readings (103 MB, made here once and then read
// from the page cache): showing the window (load, statistics, first screen of rows) and sorting
// by a column with the first screen drawn again.

#include "dialogs/LogViewer.h"
#include "log/DataLog.h"
#include "support/BigLog.h"
#include "support/QtMain.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

using namespace vantrel;

constexpr int RecordCount = 1000000;
constexpr double Today = 38413.5; // 2 March 2005, noon

// The data folder with today's log holding the readings of 16 sensors, one a second.
struct TBigFolder {
    std::string Dir;
    TBigFolder() {
        Dir = (std::filesystem::temp_directory_path() /
               ("vantrel-viewer-" + std::to_string(getpid())))
                  .string();
        std::filesystem::create_directories(Dir + "/LOG");
        bench::WriteBigLog(Dir + "/LOG/Day_02_03_2005.log", RecordCount, 38413.0, 1 / 86400.0 / 12);
    }
    ~TBigFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
};

TBigFolder& Folder() {
    static TBigFolder F;
    return F;
}

struct TViewer {
    platform::TVirtualEventPump Pump{Today};
    lang::TTranslator Translator;
    std::unique_ptr<dialogs::TLogViewer> Form;
    TViewer() {
        dialogs::TLogViewerSetup S;
        S.DataDir = Folder().Dir;
        S.FilterStore.Saved = [] { return std::nullopt; };
        S.Pump = &Pump;
        S.Translator = &Translator;
        S.LogSettings = [Dir = Folder().Dir] { return log::TLogFileSettings{Dir}; };
        S.Scale = [] { return devices::tfCelsius; };
        S.ThermoIcon = [](int) { return QIcon(); };
        Form = std::make_unique<dialogs::TLogViewer>(std::move(S));
        Form->resize(700, 600);
    }
    // What the user waits for: the rows on the screen drawn.
    void Paint() { benchmark::DoNotOptimize(Form->LogLst()->viewport()->grab()); }
};

void BM_ShowViewer(benchmark::State& State) {
    TViewer V;
    size_t Heap = 0;
    for (auto _ : State) {
        const size_t Before = mallinfo2().uordblks;
        V.Form->show();
        V.Paint();
        State.PauseTiming();
        Heap = mallinfo2().uordblks - Before;
        V.Form->close();
        State.ResumeTiming();
    }
    State.counters["rows"] = RecordCount;
    State.counters["heap_bytes_per_row"] = static_cast<double>(Heap) / RecordCount;
}
BENCHMARK(BM_ShowViewer)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: the column clicked (0 date, 1 time, 2 sensor, 3 serial number, 4 temperature, 5 high
// alarm).
void BM_SortByColumn(benchmark::State& State) {
    TViewer V;
    V.Form->show();
    V.Paint();
    const int Column = static_cast<int>(State.range(0));
    for (auto _ : State) {
        V.Form->LogLstColumnClick(Column);
        V.Paint();
    }
    State.counters["rows"] = V.Form->Model().rowCount();
}
BENCHMARK(BM_SortByColumn)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace

VANTREL_BENCH_QT_MAIN
