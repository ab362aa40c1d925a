// The chart during a long monitoring run: 15 series growing by one point per cycle. Appending a
// cycle's points (with the range kept as points arrive and the bottom axis scrolled) and
// repainting must not grow with the number of points already charted.

#include "app/ChartMath.h"
#include "app/SensorChart.h"
#include "support/QtMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <cmath>

using vantrel::app::TSensorChart;

namespace {

constexpr int Series = 15;

void Fill(TSensorChart& Chart, int Points) {
    for (int S = 0; S < Series; ++S)
        Chart.AddSeries(QStringLiteral("Sensor %1").arg(S), true);
    for (int I = 0; I < Points; ++I)
        for (int S = 0; S < Series; ++S)
            Chart.AddPoint(S, 20 + S + 5 * std::sin(I / 50.0 + S), 45000 + I / 86400.0);
    Chart.SetAxesVisible(true);
    Chart.ScrollBottom();
}

// One monitoring cycle's work on the chart: a point per series, the left range, the scroll.
void AppendCycle(TSensorChart& Chart, int64_t& I) {
    for (int S = 0; S < Series; ++S) {
        Chart.SetPointStyle(S, 0);
        Chart.AddPoint(S, 20 + S + 5 * std::sin(static_cast<double>(I) / 50.0 + S),
                       45000 + static_cast<double>(I) / 86400.0);
        Chart.ScrollBottom();
        const auto W = vantrel::app::LeftWindow(Chart.Range());
        Chart.SetLeftRange(W.Min, W.Max);
    }
    ++I;
}

void BM_AppendCycle(benchmark::State& State) {
    TSensorChart Chart;
    Chart.resize(800, 400);
    const int Points = static_cast<int>(State.range(0));
    Fill(Chart, Points);
    int64_t I = Points;
    for (auto _ : State)
        AppendCycle(Chart, I);
    State.counters["points"] = Points * Series;
}
BENCHMARK(BM_AppendCycle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_AppendCycleAndRepaint(benchmark::State& State) {
    TSensorChart Chart;
    Chart.resize(800, 400);
    Chart.show();
    const int Points = static_cast<int>(State.range(0));
    Fill(Chart, Points);
    int64_t I = Points;
    for (auto _ : State) {
        AppendCycle(Chart, I);
        Chart.replot(QCustomPlot::rpImmediateRefresh);
    }
    State.counters["points"] = Points * Series;
}
BENCHMARK(BM_AppendCycleAndRepaint)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// After zooming out to the whole run: every point is in view (adaptive sampling keeps it
// bounded by the pixels, not the points).
void BM_RepaintWholeRun(benchmark::State& State) {
    TSensorChart Chart;
    Chart.resize(800, 400);
    Chart.show();
    const int Points = static_cast<int>(State.range(0));
    Fill(Chart, Points);
    Chart.xAxis->setRange(0, Points);
    for (auto _ : State)
        Chart.replot(QCustomPlot::rpImmediateRefresh);
    State.counters["points"] = Points * Series;
}
BENCHMARK(BM_RepaintWholeRun)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

VANTREL_BENCH_QT_MAIN
