#pragma once
// The main function of the benchmarks of windows: they run in an off-screen application.

#include <QApplication>

#include <benchmark/benchmark.h>

namespace vantrel::bench {

// Runs the benchmarks inside an application (off-screen unless a platform is chosen).
inline int RunInApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vantrel::bench

#define VANTREL_BENCH_QT_MAIN                                                                      \
    int main(int argc, char** argv) {                                                              \
        return vantrel::bench::RunInApplication(argc, argv);                                       \
    }
