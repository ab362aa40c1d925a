/*
 * Plots sensor readings against their position in the line, not against time: the bottom axis
 * counts points, and a list of times filled alongside supplies the labels. Each series is a pair
 * of graphs, the line and its failure marks, and one index selects the pair, its marker state and
 * the entry kept in the sensor's settings, so these have to change together. Monitor events drive
 * the chart: a start prepares the axes, a finished cycle appends readings and moves the ranges,
 * and the end removes the series and their indexes from the sensors. While the user is zoomed in,
 * the automatic range changes are held back.
 */
#include "app/SensorChart.h"

#include "app/MainWindowShared.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatePresentation.h"
#include "dialogs/ColorList.h"
#include "log/DateFormat.h"
#include "platform/DateTime.h"
#include "platform/EventPump.h"

#include <QApplication>
#include <QFileInfo>
#include <QSvgGenerator>

#include <cmath>

namespace vantrel::app {

namespace {

// Colours for new series: distinct on the chart's grey and white backgrounds.
const QColor SeriesPalette[] = {QColor(220, 20, 60), QColor(0, 90, 200),   QColor(0, 150, 60),
                                QColor(230, 120, 0), QColor(140, 40, 170), QColor(0, 150, 160),
                                QColor(160, 90, 40), QColor(220, 40, 160), QColor(90, 90, 90),
                                QColor(120, 160, 0), QColor(30, 30, 130),  QColor(200, 160, 0),
                                QColor(110, 0, 0),   QColor(0, 100, 100),  QColor(70, 130, 220)};

} // namespace

// Turns point positions into clock times. It reads the chart's list of times whenever labels are
// generated, so newly added points need no call to the ticker, but the chart must outlive it.
class TSensorChart::TimeTicker : public QCPAxisTicker {
public:
    explicit TimeTicker(const TSensorChart& Owner) : Chart(Owner) {}

protected:
    QString getTickLabel(double Tick, const QLocale&, QChar, int) override {
        const double Index = std::round(Tick);
        // Position 3 is labelled with the fourth stored time. A tick between two points, such as
        // 2.5, or one past the last recorded point gets an empty label.
        if (std::abs(Tick - Index) > 1e-6 || Index < 0 ||
            Index >= static_cast<double>(Chart.Times.size()))
            return {};
        const auto P = platform::DecodeDateTime(Chart.Times[static_cast<size_t>(Index)]);
        return QString::asprintf("%02d:%02d:%02d", P.Hour, P.Minute, P.Second);
    }
    // The full range of 35 points gives ceil(35 / 6) = 6, so labels stand at 0, 6, 12 and so on.
    // Zoomed to 3 points the step is 1; the lower bound matters for a range of size zero, where
    // the step would otherwise be 0.
    double getTickStep(const QCPRange& Range) override {
        // Whole points only, about six labels across.
        return std::max(1.0, std::ceil(Range.size() / 6.0));
    }

private:
    const TSensorChart& Chart;
};

TSensorChart::TSensorChart(QWidget* Parent) : QCustomPlot(Parent) {
    setObjectName(QStringLiteral("Chart1"));
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phCacheLabels, true);
    // The new row 0 pushes the plot area down to row 1, which leaves row 0 for the title and row 2
    // for the legend.
    plotLayout()->insertRow(0);
    TitleElement = new QCPTextElement(this, QStringLiteral("График"),
                                      QFont(QStringLiteral("DejaVu Sans"), 10));
    plotLayout()->addElement(0, 0, TitleElement);

    // The legend below the plot, filling across.
    LegendRow = new QCPLayoutGrid;
    plotLayout()->addElement(2, 0, LegendRow);
    LegendRow->setMargins(QMargins(5, 0, 5, 5));
    // Adding the legend here takes it out of the plot area's inset layout, where QCustomPlot
    // places it by default.
    LegendRow->addElement(0, 0, legend);
    // A stretch factor must be above zero; this tiny one leaves nearly all spare height to the
    // plot.
    plotLayout()->setRowStretchFactor(2, 0.001);
    // Filling columns first with a wrap of 6 puts up to six entries in a row; 15 series take three
    // rows.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(6);
    legend->setIconSize(30, 18); // as tall as the text, so descenders are not cut
    QFont LegendFont(QStringLiteral("DejaVu Sans"), 9);
    LegendFont.setBold(true);
    legend->setFont(LegendFont);
    legend->setBorderPen(QPen(QColor(150, 150, 150)));
    RebuildLegend(); // no series yet: no empty legend box

    Ticker = QSharedPointer<QCPAxisTicker>(new TimeTicker(*this));
    xAxis->setTicker(Ticker);
    xAxis->setRange(0, BottomTicks);
    yAxis->setNumberFormat(QStringLiteral("f"));
    yAxis->setNumberPrecision(1);
    yAxis->grid()->setPen(QPen(QColor(0, 0, 0, 70), 1, Qt::SolidLine));
    xAxis->grid()->setPen(QPen(QColor(0, 0, 0, 70), 1, Qt::SolidLine));
    SetAxesVisible(false);

    setSelectionRectMode(QCP::srmZoom);
    selectionRect()->setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 90, 200, 40));
    // From here until UndoZoom or RemoveAllSeries, SetLeftRange and ScrollBottom leave the ranges
    // alone, so arriving readings do not pull the view away from the user.
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { IsZoomed = true; });

    // Failure marks sit at a fixed height of the hidden right axis: zooming leaves them at the
    // bottom edge.
    yAxis2->setRange(0, 1);
    // The loop goes over the addresses of the two members because it creates the items as well.
    // The plot owns them, and they live as long as it does, hidden until ShowLimits places them.
    for (QCPItemStraightLine** Line : {&HighLine, &LowLine}) {
        *Line = new QCPItemStraightLine(this);
        (*Line)->setVisible(false);
        (*Line)->setSelectable(false);
    }
    HintText = new QCPItemText(this);
    // The text is centred in the whole widget rather than in the plot area, so it must not be
    // clipped to that area.
    HintText->setClipToAxisRect(false);
    HintText->setSelectable(false);
    // A viewport ratio keeps the hint in the middle at any size, zoom or axis range.
    HintText->position->setType(QCPItemPosition::ptViewportRatio);
    HintText->position->setCoords(0.5, 0.5);
    HintText->setPositionAlignment(Qt::AlignCenter);
    HintText->setTextAlignment(Qt::AlignCenter);
    HintText->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    HintText->setColor(palette().color(QPalette::PlaceholderText));
    HintText->setVisible(false);
}

TSensorChart::~TSensorChart() = default;

// The chart's own click signals stay silent while a drag can zoom, so clicks are told apart here.
void TSensorChart::mousePressEvent(QMouseEvent* Event) {
    PressPos = Event->pos();
    QCustomPlot::mousePressEvent(Event);
}

// The base class goes first so that it can finish a zoom rectangle. A release as far from the
// press as Qt's drag distance, or farther, was a drag and reports nothing. The legend is tried
// before the lines and answers to any button, while points answer to the left one only.
void TSensorChart::mouseReleaseEvent(QMouseEvent* Event) {
    QCustomPlot::mouseReleaseEvent(Event);
    if ((Event->pos() - PressPos).manhattanLength() >= QApplication::startDragDistance())
        return;
    if (const int Entry = LegendEntryAt(Event->pos()); Entry >= 0) {
        // Entry is a place in the legend, which runs backwards: with three series, entry 0 is
        // series 2.
        emit LegendClicked(Entry, Event->pos());
        return;
    }
    if (Event->button() != Qt::LeftButton)
        return; // the right button opens the chart's menu
    int Index = -1;
    QCPAbstractPlottable* Hit = plottableAt(Event->pos(), false, &Index);
    // Failure marks are plottables too but are not in Lines, so a click that hits a mark emits
    // nothing.
    for (int I = 0; Hit && I < SeriesCount(); ++I)
        if (Lines[static_cast<size_t>(I)] == Hit)
            emit SeriesClicked(I, Index, Event->pos());
}

// A hidden chart (the View menu, a splitter pushed to the edge) is given no area at all; its
// drawing buffers keep their last size, so points added meanwhile draw without complaint.
void TSensorChart::resizeEvent(QResizeEvent* Event) {
    if (!Event->size().isEmpty())
        QCustomPlot::resizeEvent(Event);
}

int TSensorChart::AddSeries(const QString& Title, bool PointsVisible) {
    QCPGraph* G = addGraph();
    // Read before the line is pushed, so the count is the index the new series will have.
    const int Index = SeriesCount();
    // The palette has 15 colours; a series with index 15 would start again with the first.
    const QColor C = SeriesPalette[static_cast<size_t>(Index) % std::size(SeriesPalette)];
    G->setName(Title);
    G->setPen(QPen(C, 3));
    G->setLineStyle(QCPGraph::lsLine);
    G->setAdaptiveSampling(true);
    Lines.push_back(G);
    // The marks hang on the right axis with its fixed range, but share the bottom axis with the
    // line so that both stay aligned when it scrolls.
    QCPGraph* Marks = addGraph(xAxis, yAxis2);
    Marks->setLineStyle(QCPGraph::lsNone);
    Marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, C, C, 9));
    Marks->removeFromLegend();
    Marks->setSelectable(QCP::stNone);
    Failures.push_back(Marks);
    // The entry must exist before SetPointStyle, which writes to it by index.
    Styles.push_back(0);
    SetPointStyle(Index, PointsVisible ? 0 : 4);
    RebuildLegend();
    return Index;
}

// An index without a series gives an invalid colour, so callers may pass a sensor's stored index
// unchecked.
QColor TSensorChart::SeriesColor(int Series) const {
    return Series >= 0 && Series < SeriesCount() ? Lines[static_cast<size_t>(Series)]->pen().color()
                                                 : QColor();
}

QString TSensorChart::SeriesTitle(int Series) const {
    return Series >= 0 && Series < SeriesCount() ? Lines[static_cast<size_t>(Series)]->name()
                                                 : QString();
}

void TSensorChart::SetPointStyle(int Series, int State) {
    if (Series < 0 || Series >= SeriesCount())
        return;
    QCPGraph* G = Lines[static_cast<size_t>(Series)];
    // Starts from the current style because the hiding case changes only the shape and keeps the
    // rest.
    QCPScatterStyle S = G->scatterStyle();
    const QColor Line = G->pen().color();
    switch (State) {
    case 0:
        S = QCPScatterStyle(QCPScatterStyle::ssDisc, Line, QColor(0, 255, 0), 5);
        break;
    case 1:
        S = QCPScatterStyle(QCPScatterStyle::ssSquare, Line, Qt::black, 5);
        break;
    case 2:
        S = QCPScatterStyle(QCPScatterStyle::ssTriangle, Line, Qt::red, 6);
        break;
    case 3:
        S = QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, Line, Qt::blue, 6);
        break;
    default: // hidden markers, shape and colour kept
        S.setShape(QCPScatterStyle::ssNone);
        break;
    }
    // A graph has one style for all its points, so a change of state alters the markers of older
    // readings as well, not just the newest.
    G->setScatterStyle(S);
    Styles[static_cast<size_t>(Series)] = State;
}

// Unlike SeriesColor, this throws std::out_of_range for an index without a series, as do
// PointCount, PointValue and FailurePositions.
int TSensorChart::PointStyle(int Series) const {
    return Styles.at(static_cast<size_t>(Series));
}

// The position is the number of points the line already holds, gaps included, so it has to be
// taken before the point is added. The first series to reach a position sets its label: with two
// lines of 4 points, the first gets position 4 and stores the time, the second also gets 4 and
// finds the label there. The caller has checked the index.
double TSensorChart::NextPosition(int Series, double Time) {
    const int64_t X = Lines[static_cast<size_t>(Series)]->dataCount();
    if (X >= static_cast<int64_t>(Times.size()))
        Times.push_back(Time);
    return static_cast<double>(X);
}

void TSensorChart::AddPoint(int Series, double Value, double Time) {
    if (Series < 0 || Series >= SeriesCount())
        return;
    Lines[static_cast<size_t>(Series)]->addData(NextPosition(Series, Time), Value);
    // A gap has no value and must stay out of the range that scales the left axis.
    if (!std::isnan(Value))
        ValueRange.Add(Value);
}

void TSensorChart::AddFailure(int Series, double Time) {
    if (Series < 0 || Series >= SeriesCount())
        return;
    // Taken once for both graphs: after the first addData the count has grown, and a second call
    // would put the mark one position too far right.
    const double X = NextPosition(Series, Time);
    // QCustomPlot breaks a line at NaN. The point still counts, which keeps this series in step
    // with the others of the same cycle.
    Lines[static_cast<size_t>(Series)]->addData(X, std::nan(""));
    // The right axis runs from 0 to 1, so 0.03 is three percent above the bottom edge.
    Failures[static_cast<size_t>(Series)]->addData(X, 0.03);
}

std::vector<double> TSensorChart::FailurePositions(int Series) const {
    std::vector<double> X;
    for (const QCPGraphData& D : *Failures.at(static_cast<size_t>(Series))->data())
        X.push_back(D.key);
    return X;
}

int TSensorChart::PointCount(int Series) const {
    return Lines.at(static_cast<size_t>(Series))->dataCount();
}

// Index must be below PointCount; ShowReading checks that before it calls.
double TSensorChart::PointValue(int Series, int Index) const {
    return Lines.at(static_cast<size_t>(Series))->data()->at(Index)->value;
}

void TSensorChart::ShowLimits(int Series, double TH, double TL) {
    // An index that names no line clears the limits, so those of a previously shown sensor do not
    // linger.
    if (Series < 0 || Series >= SeriesCount()) {
        HideLimits();
        return;
    }
    LimitOwner = Series;
    const QPen Pen(SeriesColor(Series), 1.5, Qt::DashLine);
    // A straight line item runs through its two points without end. With TH at 30 they are (0, 30)
    // and (1, 30), which gives a level line across the plot at any scroll position.
    for (auto [Line, Value] : {std::pair{HighLine, TH}, std::pair{LowLine, TL}}) {
        Line->setPen(Pen);
        Line->point1->setCoords(0, Value);
        Line->point2->setCoords(1, Value);
        Line->setVisible(true);
    }
}

void TSensorChart::HideLimits() {
    LimitOwner = -1;
    HighLine->setVisible(false);
    LowLine->setVisible(false);
}

// Hiding the lines does not move them, so the last values are still returned then; LimitSeries
// tells whether they are current.
std::pair<double, double> TSensorChart::LimitValues() const {
    return {HighLine->point1->coords().y(), LowLine->point1->coords().y()};
}

// The limits go first, as their owner's index is about to lose its meaning. clearGraphs deletes
// the graphs, so the pointers in Lines and Failures must be dropped with it, and the legend is
// rebuilt last because it walks Lines. Sensors keep their stored indexes until the caller resets
// them, as Reset does.
void TSensorChart::RemoveAllSeries() {
    HideLimits();
    clearGraphs();
    Lines.clear();
    Failures.clear();
    Styles.clear();
    Times.clear();
    ValueRange.Clear();
    IsZoomed = false;
    RebuildLegend();
}

// Keeps the series with their colours and indexes and removes only their points. Positions then
// start at 0 again, which is why the label times have to go too.
void TSensorChart::EmptyAllSeries() {
    for (int I = 0; I < graphCount(); ++I)
        graph(I)->data()->clear(); // lines and failure marks
    Times.clear();
    ValueRange.Clear();
}

void TSensorChart::SetHint(const QString& Text) {
    // Called after each cycle, mostly with the same text; an unchanged hint costs no redraw.
    if (Text == HintText->text() && HintText->visible() == !Text.isEmpty())
        return;
    HintText->setText(Text);
    HintText->setVisible(!Text.isEmpty());
    replot(QCustomPlot::rpQueuedReplot);
}

QString TSensorChart::Hint() const {
    return HintText->visible() ? HintText->text() : QString();
}

void TSensorChart::SetTitle(const QString& Text) {
    TitleElement->setText(Text);
    TitleElement->setVisible(true);
    replot(QCustomPlot::rpQueuedReplot);
}

void TSensorChart::SetValueUnit(const QString& Unit) {
    yAxis->setLabel(Unit);
    replot(QCustomPlot::rpQueuedReplot);
}

QString TSensorChart::ValueUnit() const {
    return yAxis->label();
}

QString TSensorChart::Title() const {
    return TitleElement->text();
}

void TSensorChart::SetLeftRange(double Min, double Max) {
    // Written as a negation so that a NaN bound is refused as well.
    if (IsZoomed || !(Max > Min))
        return; // equal bounds are no range: the previous one stays
    yAxis->setRange(Min, Max);
}

void TSensorChart::SetBottomTicks(int Ticks, int Minor) {
    // At least one tick, so that the axis range is never empty. Minor works as a switch here: any
    // number above zero turns the small ticks on.
    BottomTicks = std::max(1, Ticks);
    xAxis->setSubTicks(Minor > 0);
    xAxis->setRange(0, BottomTicks);
}

void TSensorChart::SetAxesVisible(bool Visible) {
    HaveAxes = Visible;
    xAxis->setVisible(Visible);
    yAxis->setVisible(Visible);
    // A grid shows only with its axis. The wish for it is kept as a property on the grid, so it
    // survives while the axes are hidden; before the first SetGrids the property is unset and
    // counts as false.
    xAxis->grid()->setVisible(Visible && xAxis->grid()->property("wanted").toBool());
    yAxis->grid()->setVisible(Visible && yAxis->grid()->property("wanted").toBool());
}

bool TSensorChart::AxesVisible() const {
    return HaveAxes;
}

void TSensorChart::SetLegendShown(bool Visible) {
    LegendWanted = Visible;
    RebuildLegend();
}

void TSensorChart::SetGrids(bool Left, bool Bottom) {
    yAxis->grid()->setProperty("wanted", Left);
    xAxis->grid()->setProperty("wanted", Bottom);
    xAxis->grid()->setSubGridVisible(Bottom);
    // Applies the stored wishes at once without changing whether the axes show.
    SetAxesVisible(HaveAxes);
}

void TSensorChart::SetColours(QColor Background, QColor Font, QColor Grid) {
    setBackground(Background);
    axisRect()->setBackground(Background);
    TitleElement->setTextColor(Font);
    QColor Faint = Font;
    Faint.setAlphaF(0.6);
    HintText->setColor(Faint);
    for (QCPAxis* A : {xAxis, yAxis}) {
        A->setTickLabelColor(Font);
        A->setLabelColor(Font);
        A->setBasePen(QPen(Font));
        A->setTickPen(QPen(Font));
        A->setSubTickPen(QPen(Grid));
        // The grid colour is made translucent, more so for the small lines, so that neither
        // competes with the readings.
        QColor G = Grid;
        G.setAlpha(110);
        A->grid()->setPen(QPen(G, 1, Qt::SolidLine));
        G.setAlpha(45);
        A->grid()->setSubGridPen(QPen(G, 1, Qt::DotLine));
    }
    legend->setBrush(Background.lighter(108));
    legend->setTextColor(Font);
}

void TSensorChart::ScrollBottom() {
    if (IsZoomed)
        return;
    // The longest line decides the window, so a series with fewer points does not hold the
    // scrolling back.
    int64_t Count = 0;
    for (const QCPGraph* G : Lines)
        Count = std::max<int64_t>(Count, G->dataCount());
    const TAxisWindow W = BottomWindow(Count, BottomTicks);
    xAxis->setRange(W.Min, W.Max);
}

void TSensorChart::UndoZoom() {
    // Must be cleared before ScrollBottom, which does nothing while the flag is set.
    IsZoomed = false;
    ScrollBottom();
    // Fits the left axis to the values seen, whether or not automatic scaling is on. Without a
    // value there is nothing to fit, and the axis stays as it is.
    if (!ValueRange.Empty()) {
        const TAxisWindow W = LeftWindow(ValueRange);
        yAxis->setRange(W.Min, W.Max);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

int TSensorChart::LegendEntryAt(const QPoint& Pos) const {
    // A hidden legend may still hold entries with positions, which must not catch clicks meant for
    // the plot.
    if (!legend->visible())
        return -1;
    for (int I = 0; I < legend->itemCount(); ++I)
        if (legend->item(I)->outerRect().contains(Pos))
            return I;
    return -1;
}

// Starts from nothing each time, which also drops the entries QCustomPlot adds by itself for new
// graphs, then lists the lines with the newest first. Call it after every change to Lines.
void TSensorChart::RebuildLegend() {
    legend->clearItems();
    for (auto It = Lines.rbegin(); It != Lines.rend(); ++It)
        legend->addItem(new QCPPlottableLegendItem(legend, *It));
    const bool Show = LegendWanted && !Lines.empty();
    legend->setVisible(Show);
    LegendRow->setVisible(Show);
    // A hidden row still takes its margins: give the space back to the plot.
    LegendRow->setMinimumSize(0, 0);
    LegendRow->setMaximumSize(QWIDGETSIZE_MAX, Show ? QWIDGETSIZE_MAX : 0);
}

// ---------------------------------------------------------------------------------------------
// The monitor's readings

void TSensorChart::Follow(const TViewContext& C) {
    // Stored before the connections because the handlers use it. Call Follow once: a second call
    // would connect the handlers again, and each reading would be added twice.
    Context = &C;
    connect(&C.Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState, const std::string& Error) {
                const TMonitorSnapshot& M = Context->Snapshot;
                const TStatePresentation P = PresentState(M.Previous, M.State, !Error.empty());
                if (P.NewChart)
                    Prepare();
                if (P.Ended)
                    Reset();
            });
    // A changed sensor list can leave the chart with nothing to draw, or end that, without a cycle
    // in between.
    connect(&C.Events, &TMonitorBridge::ListsChanged, this, [this] {
        if (Context->Snapshot.Monitoring())
            ShowEmptyHint();
    });
    connect(&C.Events, &TMonitorBridge::CycleDone, this, &TSensorChart::CycleDone);
    connect(this, &TSensorChart::SeriesClicked, this, &TSensorChart::ShowReading);
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { UndoZoom(); });
}

void TSensorChart::ShowDate() {
    // Remembered so that CycleDone can tell when the date in the title is out of date.
    TitleDate = Context->Pump.Now();
    const int Format = Context->Settings.TempFormat;
    const lang::TMes Scale = Format == 1   ? lang::TMes::Fahrenheit
                             : Format == 2 ? lang::TMes::Kelvin
                                           : lang::TMes::Celsius;
    SetTitle(Context->Mes(lang::TMes::TemperatureOn) +
             QString::fromStdString(log::FormatDateTime("dd mmmm yyyy", TitleDate)) + " (" +
             Context->Mes(Scale) + ")");
    SetValueUnit(QString::fromStdString(
        std::string(devices::TempUnit(static_cast<devices::TTempFormat>(Format)))));
}

void TSensorChart::Prepare() {
    const config::TSettings& S = Context->Settings;
    ShowDate();
    SetLegendShown(S.LegendVisible);
    // Swapped settings are put in order: 30 and 10 give 9.5 to 30.5. The half degree on each side
    // keeps the range open even for equal bounds, 20 and 20 giving 19.5 to 20.5.
    const auto [Low, High] = std::minmax(S.LeftAxisMin, S.LeftAxisMax);
    yAxis->setRange(Low - 0.5, High + 0.5);
    SetGrids(S.LeftAxisGrid, S.BottomAxisGrid);
    SetBottomTicks(S.BottomAxisTicks, S.BottomAxisMinor);
    // The axes stay hidden until AddReading has put the first point on the chart.
    SetAxesVisible(false);
    replot(rpQueuedReplot);
}

void TSensorChart::Reset() {
    SetHint(QString());
    SetAxesVisible(false);
    RemoveAllSeries();
    SetTitle(Context->Mes(lang::TMes::Chart));
    TSensorView& View = Context->Snapshot.Sensors;
    for (int I = 0; I < View.Count(); ++I) {
        int& Series = View.Items(I)->Settings[devices::swSeriesIndex];
        // The lines are gone, so an old index would point at nothing or at another sensor's line
        // next time. Sensors taken off the chart keep that mark, and the choice holds for the next
        // monitoring.
        if (Series != devices::seriesOffChart)
            Series = devices::seriesNone;
    }
    // Sent after the indexes are reset, so that receivers read the new state.
    emit SeriesChanged();
    replot(rpQueuedReplot);
}

// Uses Context without a check, so Follow has to come first.
void TSensorChart::Retranslate() {
    if (Context->Snapshot.Monitoring())
        ShowDate();
    else
        SetTitle(Context->Mes(lang::TMes::Chart));
}

void TSensorChart::SettingsApplied(bool ScaleChanged) {
    if (!ScaleChanged || !Context)
        return;
    SetAxesVisible(false);
    // The points hold values in the old scale and are not converted; mixing both scales in one
    // line would draw false jumps. The series themselves remain and go on with the next cycle.
    EmptyAllSeries();
    if (Context->Snapshot.Monitoring())
        ShowDate(); // the scale's name
    replot(rpQueuedReplot);
}

void TSensorChart::CycleDone(const monitor::TCycleEvent& E) {
    TMonitorSnapshot& M = Context->Snapshot;
    // A cycle reported outside the running state adds nothing, so it cannot create series on a
    // chart that has been reset.
    if (M.State != monitor::TMonitorState::Running)
        return;
    // The first cycle after midnight renews the date in the title.
    if (devices::DayDiff(E.Time, TitleDate) != 0)
        ShowDate();
    // This asks about the chart itself: one taken out of view collects no points, while one whose
    // window is merely minimised goes on collecting.
    if (!isHidden())
        for (const monitor::TReading& R : E.Readings)
            if (devices::TSensorInfo* Sensor = M.Sensors.Items(R.Index))
                AddReading(*Sensor, R.Alarm, R.Temperature.Raw(), E.Time);
    // Comes after the readings, since the chosen sensor may have got its series only in this
    // cycle.
    ShowLimitsOf(LimitRow);
    ShowEmptyHint();
    replot(rpQueuedReplot);
}

void TSensorChart::AddReading(devices::TSensorInfo& Sensor, int AlarmState, double Value,
                              double Time) {
    // A reference into the sensor's settings: assigning to it below stores the new index in the
    // sensor. On an empty chart a sensor's first reading creates series 0 and stores 0, and later
    // readings go straight to that line.
    int& Series = Sensor.Settings[devices::swSeriesIndex];
    if (Series == devices::seriesOffChart)
        return;
    if (Series < 0 || Series >= SeriesCount()) {
        // A sensor turned away here keeps its index without a line and is tried again with its
        // next reading.
        if (SeriesCount() >= 15)
            return; // at most 15 lines on the chart
        Series = AddSeries(QString::fromStdString(Sensor.Name), Sensor.Enabled);
        // The colour is stored with the sensor before the signal goes out, so receivers find index
        // and colour both set.
        Sensor.Settings[devices::swSeriesColor] =
            static_cast<int32_t>(window::ToTColor(SeriesColor(Series)));
        emit SeriesChanged();
    }
    SetPointStyle(Series, MarkerState(AlarmState, Value,
                                      Sensor.Settings[devices::swOptions] & devices::optAlarm,
                                      Sensor.Enabled));
    // A failed reading is a marked gap; a switched-off sensor's is a plain one.
    if (!devices::IsTemperature(Value) && Sensor.Enabled)
        AddFailure(Series, Time);
    else
        AddPoint(Series, devices::IsTemperature(Value) ? Value : std::nan(""), Time);
    ScrollBottom();
    // A failed reading does not change the range, so it need not rescale the axis. The range
    // covers the points of all series since the last clearing, not just this line or the visible
    // part.
    if (devices::IsTemperature(Value) && Context->Settings.LeftAxisAuto) {
        const TAxisWindow W = LeftWindow(Range());
        SetLeftRange(W.Min, W.Max);
    }
    SetAxesVisible(true);
}

void TSensorChart::ShowLimitsOf(int Row) {
    // Kept even before Follow, and used again after each cycle to redraw the same sensor's limits.
    LimitRow = Row;
    if (!Context)
        return;
    const TSensorView& View = Context->Snapshot.Sensors;
    const devices::TSensorInfo* Sensor = View.Items(Row);
    const std::pair<double, double> L =
        Sensor ? View.GetLimits(Row)
               : std::pair{devices::FailedTemperature(0), devices::FailedTemperature(0)};
    // Limits the last reading did not show are not drawn.
    if (Sensor && Sensor->LimitsKnown && devices::IsTemperature(L.first))
        ShowLimits(Sensor->Settings[devices::swSeriesIndex], L.first, L.second);
    else
        HideLimits();
}

void TSensorChart::ShowEmptyHint() {
    const TSensorView& View = Context->Snapshot.Sensors;
    // A sensor that has no line yet but is not taken off the chart counts as charted, since its
    // next reading gives it one. The hint therefore appears only when there are sensors and all of
    // them are off the chart.
    bool AnyCharted = false;
    for (int I = 0; I < View.Count(); ++I)
        AnyCharted = AnyCharted ||
                     View.Items(I)->Settings[devices::swSeriesIndex] != devices::seriesOffChart;
    SetHint(Context->Snapshot.Monitoring() && View.Count() > 0 && !AnyCharted
                ? Context->WindowText("ChartEmpty")
                : QString());
}

void TSensorChart::ShowReading(int Series, int PointIndex, QPoint Pos) {
    const TSensorView& View = Context->Snapshot.Sensors;
    int Found = -1;
    for (int I = 0; I < View.Count(); ++I)
        if (View.Items(I)->Settings[devices::swSeriesIndex] == Series)
            Found = I;
    // The sensor or the point may be gone from the lists by now; nothing is shown then. This check
    // also protects the unchecked index in PointValue.
    if (Found < 0 || PointIndex < 0 || PointIndex >= PointCount(Series))
        return;
    const double Value = PointValue(Series, PointIndex);
    // The arrow depends on the clicked half: in a chart 300 pixels wide, 150 still belongs to the
    // left half and 151 to the right.
    Balloon.Position =
        Pos.x() <= width() / 2 ? TBalloonPosition::ArrowTopRight : TBalloonPosition::ArrowTopLeft;
    Balloon.Title = Context->Mes(lang::TMes::Sensor) + " \"" +
                    QString::fromStdString(View.Items(Found)->Name) + "\"";
    // A gap is stored as NaN, while the formatting takes the devices' own failure value, so one is
    // exchanged for the other.
    Balloon.Text = QStringList{
        Context->Mes(lang::TMes::Temperature) + ": " +
        Context->Temperature(3, std::isnan(Value) ? devices::FailedTemperature(0) : Value)};
    const QPoint At = mapToGlobal(Pos);
    Balloon.PixelCoordinateX = At.x();
    Balloon.PixelCoordinateY = At.y();
    Balloon.Duration = 1500;
    Balloon.Show();
}

bool TSensorChart::SavePicture(const QString& FileName) {
    // The name's extension decides the format; a name without one of these is refused rather
    // than written in a format it does not name.
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    const int W = width(), H = height();
    // QCustomPlot has its own writers for the other three formats; SVG is drawn through Qt's
    // generator instead. The view box equals the widget's size, so one unit in the picture is one
    // pixel of the chart.
    if (Ext == QLatin1String("svg")) {
        QSvgGenerator Svg;
        Svg.setFileName(FileName);
        Svg.setSize(size());
        Svg.setViewBox(QRect(QPoint(0, 0), size()));
        Svg.setTitle(Title());
        QCPPainter Painter;
        // Fails when the file cannot be opened for writing.
        if (!Painter.begin(&Svg))
            return false;
        toPainter(&Painter, W, H);
        Painter.end();
        return true;
    }
    if (Ext == QLatin1String("png"))
        return savePng(FileName, W, H);
    if (Ext == QLatin1String("pdf"))
        return savePdf(FileName, W, H, QCP::epAllowCosmetic, QCoreApplication::applicationName(),
                       Title());
    if (Ext == QLatin1String("bmp"))
        return saveBmp(FileName, W, H);
    return false;
}

} // namespace vantrel::app
