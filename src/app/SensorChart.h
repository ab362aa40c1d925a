#pragma once
// The readings chart: one line per charted sensor, a title, a legend at the bottom listing the
// series in reverse order, time labels on the bottom axis, zoom by dragging a rectangle and
// double-click to undo it. The range of values is kept as points arrive. A failed reading is a
// gap in its line with a mark in the line's colour along the bottom edge, and one sensor's alarm
// limits can be drawn as dashed lines in its colour. A click (a press and release without a
// drag) on a legend entry or a point is reported; a drag zooms. Following the monitor, it draws
// each cycle's readings of the charted sensors, at most 15 lines, from a start to the end of
// monitoring, and a click on a point shows its reading in a balloon.

#include "app/Balloon.h"
#include "app/ChartMath.h"

#include <qcustomplot.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::devices {
struct TSensorInfo;
}

namespace vantrel::monitor {
struct TCycleEvent;
}

namespace vantrel::app {

struct TViewContext;

class TSensorChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TSensorChart(QWidget* Parent = nullptr);
    ~TSensorChart() override;

    // Draws the monitor's readings from now on; Context outlives the chart.
    void Follow(const TViewContext& Context);
    // Titles the chart in the current language: the day and scale while monitoring, the empty
    // chart's title otherwise.
    void Retranslate();
    // The settings changed; a new display scale empties the lines.
    void SettingsApplied(bool ScaleChanged);
    // The alarm limits of the list's sensor at Row (-1: none) while it is charted.
    void ShowLimitsOf(int Row);
    // The day the title names (a TDateTime).
    double Date() const { return TitleDate; }
    // Saves the chart as PNG, SVG, PDF or BMP by the file name's extension; false for another
    // extension or a file that cannot be written.
    bool SavePicture(const QString& FileName);
    // The reading of a clicked point.
    TBalloonControl Balloon;

    int SeriesCount() const { return static_cast<int>(Lines.size()); }
    // A new line series; returns its index.
    int AddSeries(const QString& Title, bool PointsVisible);
    QColor SeriesColor(int Series) const;
    QString SeriesTitle(int Series) const;
    // Marker of the series' points by alarm state (0 normal, 1 error, 2 high, 3 low, 4 off).
    void SetPointStyle(int Series, int State);
    int PointStyle(int Series) const;
    // Appends a value (NaN: a gap) labelled with the time Time (a TDateTime).
    void AddPoint(int Series, double Value, double Time);
    // Appends a failed reading: a gap, marked at its time.
    void AddFailure(int Series, double Time);
    // Point positions of the series' failed readings.
    std::vector<double> FailurePositions(int Series) const;
    int PointCount(int Series) const;
    double PointValue(int Series, int Index) const;
    void RemoveAllSeries();
    void EmptyAllSeries();

    // The alarm limits TH and TL of one series as dashed lines in its colour (they are not
    // made to fit the value range); HideLimits() takes them away.
    void ShowLimits(int Series, double TH, double TL);
    void HideLimits();
    // The series whose limits are shown (-1: none) and the lines' values.
    int LimitSeries() const { return LimitOwner; }
    std::pair<double, double> LimitValues() const;

    // A line of text in the middle of the plot, for a chart with nothing to draw; empty hides it.
    void SetHint(const QString& Text);
    QString Hint() const;

    void SetTitle(const QString& Text);
    QString Title() const;
    // The unit of the values, shown beside the value axis.
    void SetValueUnit(const QString& Unit);
    QString ValueUnit() const;
    const TChartRange& Range() const { return ValueRange; }

    // Axis settings as the monitoring sets them.
    void SetLeftRange(double Min, double Max);
    void SetBottomTicks(int Ticks, int Minor);
    void SetAxesVisible(bool Visible);
    bool AxesVisible() const;
    void SetLegendShown(bool Visible);
    void SetGrids(bool Left, bool Bottom);
    void SetColours(QColor Background, QColor Font, QColor Grid);
    // Scrolls the bottom axis to show the last Ticks points (unless the user zoomed in).
    void ScrollBottom();
    bool Zoomed() const { return IsZoomed; }
    void UndoZoom();

    // The legend entry at a widget position, or -1. Entries list the series in reverse order.
    int LegendEntryAt(const QPoint& Pos) const;

signals:
    void SeriesClicked(int Series, int PointIndex, QPoint Pos);
    void LegendClicked(int Entry, QPoint Pos);
    // Sensors got a line (and its colour) or lost it.
    void SeriesChanged();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void RebuildLegend();
    // Titles the chart with today's date and the scale.
    void ShowDate();
    // A new chart at the start of monitoring, and none at its end.
    void Prepare();
    void Reset();
    void CycleDone(const monitor::TCycleEvent& Cycle);
    void AddReading(devices::TSensorInfo& Sensor, int AlarmState, double Value, double Time);
    // Sensors found by a search start off the chart: an empty chart says where to put them on.
    void ShowEmptyHint();
    void ShowReading(int Series, int PointIndex, QPoint Pos);
    const TViewContext* Context = nullptr;
    double TitleDate = 0;
    int LimitRow = -1;
    // The next point position of a series, labelled with Time.
    double NextPosition(int Series, double Time);
    double LabelTime(int64_t Index) const;
    class TimeTicker;

    QCPTextElement* TitleElement = nullptr;
    QCPItemText* HintText = nullptr;
    QCPLayoutGrid* LegendRow = nullptr;
    QSharedPointer<QCPAxisTicker> Ticker;
    QPoint PressPos;
    std::vector<QCPGraph*> Lines;    // one per series
    std::vector<QCPGraph*> Failures; // the failure marks of each series, on the hidden yAxis2
    QCPItemStraightLine* HighLine = nullptr;
    QCPItemStraightLine* LowLine = nullptr;
    int LimitOwner = -1;
    std::vector<double> Times; // label time of each point position
    std::vector<int> Styles;
    TChartRange ValueRange;
    int BottomTicks = 35;
    bool IsZoomed = false;
    bool LegendWanted = true;
    bool HaveAxes = false;
};

} // namespace vantrel::app
