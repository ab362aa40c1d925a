#pragma once
// The arithmetic of the chart, apart from any drawing: the value range kept as points arrive
// (no rescan of every point per append), the window of the bottom axis and the marker of a
// reading.

#include "devices/Temperature.h"

#include <algorithm>
#include <cstdint>

namespace vantrel::app {

// Highest and lowest of every non-empty point of every series so far.
class TChartRange {
public:
    void Add(double Value) {
        Highest = std::max(Highest, Value);
        Lowest = std::min(Lowest, Value);
    }
    void Clear() { *this = TChartRange(); }
    // An empty chart gives 0 for both.
    double High() const { return Highest == -10000 ? 0 : Highest; }
    double Low() const { return Lowest == 10000 ? 0 : Lowest; }
    bool Empty() const { return Highest == -10000 && Lowest == 10000; }

private:
    double Highest = -10000;
    double Lowest = 10000;
};

struct TAxisWindow {
    double Min, Max;
    bool operator==(const TAxisWindow&) const = default;
};

// The bottom axis shows the last Ticks points: 0..Ticks until the chart holds more, then it
// scrolls one point per added reading.
inline TAxisWindow BottomWindow(int64_t PointCount, int Ticks) {
    if (Ticks < 1)
        Ticks = 1;
    const int64_t Last = PointCount > 0 ? PointCount - 1 : 0;
    const int64_t Min = std::max<int64_t>(0, Last - Ticks);
    return {static_cast<double>(Min), static_cast<double>(std::max<int64_t>(Min + Ticks, Ticks))};
}

// The left axis with automatic range: the values seen, with 1.5 degrees of air.
inline TAxisWindow LeftWindow(const TChartRange& Range) {
    return {Range.Low() - 1.5, Range.High() + 1.5};
}

// Marker of a sensor's latest point: error for a failed reading, normal when the sensor's alarm
// signalling is off, off for a switched-off sensor, else the alarm state.
// States are the TAlarmType numbers (0 normal, 1 error, 2 high, 3 low, 4 off).
inline int MarkerState(int State, double Value, bool AlarmOption, bool Enabled) {
    int M = State;
    if (!devices::IsTemperature(Value))
        M = 1;
    else if (!AlarmOption)
        M = 0;
    if (!Enabled)
        M = 4;
    return M;
}

} // namespace vantrel::app
