// What the window program costs while its monitor works, run off-screen:
// - WindowAtOneSecond: 16 simulated sensors read every second for ten seconds of wall-clock
//   time; the process's CPU time over the run, in percent of one core.
// - GuiThreadOnASlowBus: 255 simulated sensors behind a slow bus (every bit slot takes 20 µs of
//   real time, so a cycle takes seconds); the longest time the window's thread was busy, measured
//   as the lateness of a 1 ms timer, over several cycles.

#include "app/MainWindow.h"
#include "app/QtEventPump.h"
#include "support/ProcessCpu.h"
#include "support/QtMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vantrel;
using bench::ProcessCpuSeconds;

// Runs the event loop for Ms, or until Done holds (looked at every 50 ms).
void Spin(int Ms, const std::function<bool()>& Done = {}) {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    QTimer Check;
    if (Done) {
        QObject::connect(&Check, &QTimer::timeout, [&] {
            if (Done())
                Loop.quit();
        });
        Check.start(50);
    }
    if (!Done || !Done())
        Loop.exec();
}

// A data folder with Sensors thermometers on a simulated bus whose bit slots take SlotUs.
std::string MakeFolder(int Sensors, int SlotUs) {
    char Template[] = "/tmp/vantrel-bench-XXXXXX";
    const std::string Dir = mkdtemp(Template);
    std::ofstream Net(Dir + "/net.json");
    Net << R"({"bus": {"slot_us": )" << SlotUs << R"(}, "devices": [)";
    for (int I = 0; I < Sensors; ++I)
        Net << (I ? "," : "") << R"({"type": "DS18B20", "celsius": {"base": )" << 20 + I % 30
            << R"(, "amplitude": 2, "period_s": 30}})";
    Net << "]}";
    std::ofstream Ini(Dir + "/Vantrel.INI");
    Ini << "[Measurement]\r\nIntervalT=1\r\n[Startup]\r\nStartupMin=0\r\n"
           "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n";
    return Dir;
}

// The window on the folder, its sensors found, monitoring.
std::unique_ptr<app::TMainWindow> Monitoring(const std::string& Dir, app::TQtEventPump& Pump) {
    app::TMainWindowSetup Setup;
    Setup.DataDir = Dir;
    Setup.Pump = &Pump;
    Setup.AutostartEntry = Dir + "/autostart.desktop";
    Setup.Dialogs.Warn = [](const QString&) {};
    Setup.Dialogs.AskRetry = [](const QString&) { return app::TRetryAnswer::Cancel; };
    auto Window = std::make_unique<app::TMainWindow>(Setup);
    Window->FormCreate();
    Spin(60000, [&] { return Window->State == app::TMonitorState::Stopped; });
    monitor::TListLoan Loan = Window->Monitor().Lend();
    int Total = 0;
    Window->Monitor().Sensors().Search(Total);
    for (int I = 0; I < Window->Monitor().Sensors().Count(); ++I)
        Window->Monitor().Lists().PrepareNewSensor(*Window->Monitor().Sensors().Items(I));
    const int Count = Window->Monitor().Sensors().Count();
    Loan.End();
    Spin(60000, [&] { return Window->Sensors().Count() == Count; });
    Window->StartActionExecute();
    return Window;
}

void WindowAtOneSecond(benchmark::State& State) {
    const std::string Dir = MakeFolder(16, 0);
    app::TQtEventPump Pump;
    for (auto _ : State) {
        auto Window = Monitoring(Dir, Pump);
        Spin(3000); // the first cycles, the chart's first drawing
        const int Cycles = Window->CyclesShown();
        const double Cpu0 = ProcessCpuSeconds();
        const auto Wall0 = std::chrono::steady_clock::now();
        Spin(static_cast<int>(State.range(0)) * 1000);
        const double Wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();
        State.SetIterationTime(Wall);
        State.counters["cpu_percent_of_core"] = 100.0 * (ProcessCpuSeconds() - Cpu0) / Wall;
        State.counters["cycles"] = Window->CyclesShown() - Cycles;
        Window->close();
    }
    std::filesystem::remove_all(Dir);
}
BENCHMARK(WindowAtOneSecond)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void GuiThreadOnASlowBus(benchmark::State& State) {
    const std::string Dir = MakeFolder(255, 20);
    app::TQtEventPump Pump;
    for (auto _ : State) {
        auto Window = Monitoring(Dir, Pump);
        Spin(60000, [&] { return Window->CyclesShown() >= 1; }); // the chart's series exist
        const int Cycles = Window->CyclesShown();
        QElapsedTimer Since;
        Since.start();
        qint64 Longest = 0;
        QTimer Tick;
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            Longest = std::max(Longest, Since.nsecsElapsed());
            Since.restart();
        });
        Tick.start(1);
        Spin(600000,
             [&] { return Window->CyclesShown() >= Cycles + static_cast<int>(State.range(0)); });
        Tick.stop();
        State.counters["gui_busy_max_ms"] = static_cast<double>(Longest) / 1e6 - 1.0;
        State.counters["cycles"] = Window->CyclesShown() - Cycles;
        Window->close();
    }
    std::filesystem::remove_all(Dir);
}
BENCHMARK(GuiThreadOnASlowBus)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

VANTREL_BENCH_QT_MAIN
