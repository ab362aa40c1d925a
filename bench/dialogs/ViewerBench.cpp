// The log viewer over a log of 1,000,000 DS18B20 readings (103 MB, made here once and then read
// from the page cache): showing the window (load, statistics, first screen of rows) and sorting
// by a column with the first screen drawn again.

#include "dialogs/LogObjUnit1.h"
#include "log/DSLog.h"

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

void Put(std::string& Out, const void* Data, size_t Size) {
    Out.append(static_cast<const char*>(Data), Size);
}

// The data folder with today's log holding the readings of 16 sensors, one a second.
struct BigFolder {
    std::string Dir;
    BigFolder() {
        Dir = (std::filesystem::temp_directory_path() /
               ("vantrel-viewer-" + std::to_string(getpid())))
                  .string();
        std::filesystem::create_directories(Dir + "/LOG");
        const double Start = 38413.0;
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
            log::TLogRecord Head;
            Head.DateTime = Start + i / 86400.0 / 12;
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
        std::ofstream(Dir + "/LOG/Day_02_03_2005.log", std::ios::binary)
            .write(Out.data(), static_cast<std::streamsize>(Out.size()));
    }
    ~BigFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
};

BigFolder& Folder() {
    static BigFolder F;
    return F;
}

struct Viewer {
    platform::VirtualEventPump Pump{Today};
    log::TEventLog Journal;
    lang::TTranslator Translator;
    std::unique_ptr<dialogs::TLogObjForm> Form;
    Viewer() {
        dialogs::TLogObjSetup S;
        S.DataDir = Folder().Dir;
        S.SettingsFile = Folder().Dir + "/Vantrel.INI";
        S.Pump = &Pump;
        S.Journal = &Journal;
        S.Translator = &Translator;
        S.LogSettings = [Dir = Folder().Dir] { return log::TLogFileSettings{Dir}; };
        S.Scale = [] { return devices::tfCelsius; };
        S.ThermoIcon = [](int) { return QIcon(); };
        Form = std::make_unique<dialogs::TLogObjForm>(std::move(S));
        Form->resize(700, 600);
    }
    // What the user waits for: the rows on the screen drawn.
    void Paint() { benchmark::DoNotOptimize(Form->LogLst()->viewport()->grab()); }
};

void BM_ShowViewer(benchmark::State& State) {
    Viewer V;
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
    Viewer V;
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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
