#pragma once
// The readings chart: one line per charted sensor, a title, a legend at the bottom listing the
// series in reverse order, time labels on the bottom axis, zoom by dragging a rectangle and
// double-click to undo it. The range of values is kept as points arrive. A failed reading is a
// gap in its line with a mark in the line's colour along the bottom edge, and one sensor's alarm
// limits can be drawn as dashed lines in its colour. A click (a press and release without a
// drag) on a legend entry or a point is reported; a drag zooms.

#include "app/ChartMath.h"

#include <qcustomplot.h>

#include <memory>
#include <vector>

namespace vantrel::app {

class TSensorChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TSensorChart(QWidget* Parent = nullptr);
    ~TSensorChart() override;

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

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void RebuildLegend();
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
