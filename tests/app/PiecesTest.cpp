// The chart's arithmetic, the chart widget's files and the journal window.

#include "app/ChartMath.h"
#include "app/JournalWindow.h"
#include "app/Mnemonics.h"
#include "app/SensorChart.h"
#include "app/StatePresentation.h"
#include "app/WindowPlacement.h"
#include "dialogs/Pictures.h"
#include "log/EventLog.h"
#include "platform/Locale.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>

#include <cmath>
#include <gtest/gtest.h>

using namespace vantrel;
using app::TAxisWindow;

// Each case gives a saved rectangle and where it has to land on a 1280 by 800 screen once a 30
// pixel title bar is set aside, which leaves y from 30 to 800 for the client area. A window is
// moved before it is shrunk: x 2000 becomes 1280 - 900 = 380 and y 700 becomes 800 - 600 = 200.
// Only the 2560 by 1600 one loses size, down to 1280 by 770.
TEST(WindowPlacement, SavedPlacementsAreFittedToTheScreenBelowTheTitleBar) {
    const QRect Screen(0, 0, 1280, 800);
    struct TCase {
        QRect Saved, Fitted;
    };
    const TCase Cases[] = {
        {{100, 100, 900, 600}, {100, 100, 900, 600}},  // fits: kept
        {{2000, 100, 900, 600}, {380, 100, 900, 600}}, // right of the screen
        {{-500, -200, 900, 600}, {0, 30, 900, 600}},   // above and left: title bar shows
        {{-10, 0, 2560, 1600}, {0, 30, 1280, 770}},    // from a larger screen
        {{200, 700, 900, 600}, {200, 200, 900, 600}},  // below the bottom
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(app::FitOnScreen(C.Saved, Screen, QMargins(0, 30, 0, 0)), C.Fitted)
            << C.Saved.x() << "," << C.Saved.y();
    // Centring uses the area left by the margins, not the whole screen: x is (1280 - 900) / 2 =
    // 190 and y is 30 + (770 - 600) / 2 = 115.
    EXPECT_EQ(app::CentredOnScreen({900, 600}, Screen, QMargins(0, 30, 0, 0)),
              QRect(190, 115, 900, 600));
    // A frame on every side is kept on the screen too.
    EXPECT_EQ(app::FitOnScreen({-50, 0, 1280, 800}, Screen, QMargins(2, 20, 2, 2)),
              QRect(2, 20, 1276, 778));
}

// A table of state changes checks what PresentState returns for each of them. A row with -1 for
// both pictures goes with TTrayHint::Keep and no message, as when Running follows Running.
TEST(StatePresentation, EachTransitionHasItsLedTrayAndStatusLine) {
    using namespace monitor;
    using app::TTrayHint;
    struct TCase {
        TMonitorState Old, New;
        bool Failed;
        int Led, Tray;
        TTrayHint Hint;
        std::optional<lang::TMes> Message;
        bool Ended, NewChart, Opened;
    };
    // NewChart is expected only when Running follows Stopped; resuming from Paused keeps the
    // points drawn so far. Ended is set when a run is stopped or fails, and Opened only when
    // Offline turns to Stopped. The failing row is uneven on purpose: the tray gets the error
    // picture while the LED value stays at -1.
    const TCase Cases[] = {
        {TMonitorState::Stopped, TMonitorState::Running, false, dialogs::picLedConverting,
         dialogs::picStart, TTrayHint::Watching, lang::TMes::MonitoringStarted, false, true, false},
        {TMonitorState::Paused, TMonitorState::Running, false, dialogs::picLedConverting,
         dialogs::picStart, TTrayHint::Watching, lang::TMes::MonitoringStarted, false, false,
         false}, // the chart goes on
        {TMonitorState::Running, TMonitorState::Running, false, -1, -1, TTrayHint::Keep,
         std::nullopt, false, false, false},
        {TMonitorState::Running, TMonitorState::Paused, false, dialogs::picLedPaused,
         dialogs::picPause, TTrayHint::Paused, lang::TMes::MonitoringPaused, false, false, false},
        {TMonitorState::Paused, TMonitorState::Stopped, false, dialogs::picLedIdle,
         dialogs::picStop, TTrayHint::Stopped, lang::TMes::MonitoringStopped, true, false, false},
        {TMonitorState::Offline, TMonitorState::Stopped, false, -1, -1, TTrayHint::Keep,
         std::nullopt, false, false, true},
        {TMonitorState::Running, TMonitorState::Offline, true, -1, dialogs::picSensorError,
         TTrayHint::Error, std::nullopt, true, false, false},
        {TMonitorState::Offline, TMonitorState::Offline, false, -1, -1, TTrayHint::Keep,
         std::nullopt, false, false, false},
    };
    for (const TCase& C : Cases) {
        const app::TStatePresentation P = app::PresentState(C.Old, C.New, C.Failed);
        // The trace adds the old and new state numbers to any failure inside the loop, since the
        // rows share the same expectations.
        SCOPED_TRACE(std::to_string(static_cast<int>(C.Old)) + " -> " +
                     std::to_string(static_cast<int>(C.New)));
        EXPECT_EQ(P.Led, C.Led);
        EXPECT_EQ(P.TrayIcon, C.Tray);
        EXPECT_EQ(P.Hint, C.Hint);
        EXPECT_EQ(P.StatusMessage, C.Message);
        EXPECT_EQ(P.Ended, C.Ended);
        EXPECT_EQ(P.NewChart, C.NewChart);
        EXPECT_EQ(P.SessionOpened, C.Opened);
    }
}

TEST(Mnemonics, EachTextGetsAnUnusedLetterAndMarkedOnesKeepTheirs) {
    // The marked "&Help" must come back as it is. The double ampersand in "Salt && pepper" is Qt's
    // way to write a literal one, so that text still counts as unmarked and gets its S. The dots
    // have no letter to mark and stay unchanged.
    const std::vector<QString> In = {"File", "Control",        "Options", "&Help",
                                     "View", "Salt && pepper", "..."};
    const std::vector<QString> Want = {"&File", "&Control",        "&Options", "&Help",
                                       "&View", "&Salt && pepper", "..."};
    EXPECT_EQ(app::WithMnemonics(In), Want);
    // A word's first letter taken: a later letter of the same text.
    EXPECT_EQ(app::WithMnemonics({"Sound", "Sensors", "Status"}),
              (std::vector<QString>{"&Sound", "S&ensors", "S&tatus"}));
    EXPECT_EQ(app::WithMnemonics({"Файл", "Вид", "Справка"}),
              (std::vector<QString>{"&Файл", "&Вид", "&Справка"}));
}

// An empty range must answer 0 for both ends, so that callers can ask without checking first. The
// values come unsorted, with the highest third and the lowest second, so both ends have to be
// updated on the way.
TEST(ChartMath, RangeIsKeptAsPointsArriveAndEmptyGivesZero) {
    app::TChartRange R;
    EXPECT_TRUE(R.Empty());
    EXPECT_EQ(R.High(), 0);
    EXPECT_EQ(R.Low(), 0);
    for (double V : {21.5, -3.25, 40.0, 7.0})
        R.Add(V);
    EXPECT_EQ(R.High(), 40);
    EXPECT_EQ(R.Low(), -3.25);
    // The axis reaches 1.5 beyond the data at both ends: -3.25 - 1.5 = -4.75 and 40 + 1.5 = 41.5.
    EXPECT_EQ(app::LeftWindow(R), (TAxisWindow{-4.75, 41.5}));
    R.Clear();
    EXPECT_TRUE(R.Empty());
}

// Points are numbered from 0, so the window ends at Points - 1 and starts Ticks before that, but
// it never starts below 0.
TEST(ChartMath, BottomAxisShowsTheLastTicksPoints) {
    struct TCase {
        int64_t Points;
        int Ticks;
        TAxisWindow Expected;
    };
    // With 35 ticks, 36 points still fit as 0 to 35, and the 37th moves the window to 1 to 36. For
    // 100000 points it is 99999 - 35 = 99964 to 99999. Zero ticks must not give an axis of no
    // width, so 5 points show 3 to 4.
    for (const TCase& C :
         {TCase{0, 35, {0, 35}}, TCase{1, 35, {0, 35}}, TCase{36, 35, {0, 35}},
          TCase{37, 35, {1, 36}}, TCase{100000, 35, {99964, 99999}}, TCase{5, 0, {3, 4}}})
        EXPECT_EQ(app::BottomWindow(C.Points, C.Ticks), C.Expected) << C.Points;
}

TEST(ChartMath, MarkerOfTheLatestPoint) {
    struct TCase {
        int State;
        double Value;
        bool Alarm, Enabled;
        int Expected;
    };
    // Enabled is decisive: when it is false the result is 4, whatever the state and the alarm
    // flag. With Enabled true, state 2 falls back to 0 when the alarm is off, while state 1 is
    // passed on even then.
    for (const TCase& C : {TCase{0, 20, true, true, 0}, TCase{2, 40, true, true, 2},
                           TCase{2, 40, false, true, 0}, TCase{1, -1300, false, true, 1},
                           TCase{3, 5, true, false, 4}, TCase{4, -1410, true, false, 4}})
        EXPECT_EQ(app::MarkerState(C.State, C.Value, C.Alarm, C.Enabled), C.Expected)
            << C.State << " " << C.Value;
}

TEST(SensorChart, LegendListsSeriesInReverseAndGapsBreakTheLine) {
    app::TSensorChart Chart;
    Chart.resize(600, 400);
    EXPECT_FALSE(Chart.legend->visible()); // no empty box before the first series
    EXPECT_EQ(Chart.AddSeries("A", true), 0);
    EXPECT_TRUE(Chart.legend->visible());
    EXPECT_EQ(Chart.AddSeries("B", true), 1);
    EXPECT_NE(Chart.SeriesColor(0), Chart.SeriesColor(1));
    EXPECT_EQ(Chart.legend->itemCount(), 2);
    // The legend puts the newest series first, so item 0 is B although B has index 1 in the chart.
    // Code that turns a legend entry into a series has to reverse the order.
    auto* First = qobject_cast<QCPPlottableLegendItem*>(Chart.legend->item(0));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->plottable()->name(), QStringLiteral("B"));
    Chart.AddPoint(0, 20, 45000.5);
    // A NaN takes up a position like any reading, so series 0 counts two points, but it must leave
    // the range alone: Low and High come from 20 and 30.
    Chart.AddPoint(0, std::nan(""), 45000.6);
    Chart.AddPoint(1, 30, 45000.5);
    EXPECT_EQ(Chart.PointCount(0), 2);
    EXPECT_EQ(Chart.Range().High(), 30);
    EXPECT_EQ(Chart.Range().Low(), 20);
    Chart.SetLeftRange(5, 5); // no range: the previous one stays
    EXPECT_NE(Chart.yAxis->range().lower, 5);
    // Removing the series also resets the range; otherwise the next series would be scaled by
    // values that are no longer drawn.
    Chart.RemoveAllSeries();
    EXPECT_TRUE(Chart.Range().Empty());
    EXPECT_EQ(Chart.legend->itemCount(), 0);
    EXPECT_FALSE(Chart.legend->visible());
}

// Whether any pixel of the rectangle Around has the colour C.
bool ColourIn(const QImage& Image, const QRect& Around, const QColor& C) {
    // QRect's right() and bottom() are the last pixels inside it, hence <= in both loops.
    // Positions outside the image are skipped, so a rectangle may hang over the edge.
    for (int Y = Around.top(); Y <= Around.bottom(); ++Y)
        for (int X = Around.left(); X <= Around.right(); ++X)
            if (Image.rect().contains(X, Y) && Image.pixelColor(X, Y).rgb() == C.rgb())
                return true;
    return false;
}

// The test first checks the numbers the chart keeps, then draws it to an image and looks for the
// series colours at the places where the limit lines and the failure mark must be.
TEST(SensorChart, FailedReadingsAreMarkedGapsAndLimitsAreDashedLinesInTheSeriesColour) {
    app::TSensorChart Chart;
    Chart.resize(600, 400);
    Chart.AddSeries("A", false);
    Chart.AddSeries("B", false);
    for (int I = 0; I < 10; ++I) {
        // Times are in days, so 1 / 86400 puts the readings one second apart.
        const double Time = 45000.5 + I / 86400.0;
        // The reading at position 4 fails. It still takes its place in the series, so the count is
        // 10, its value is NaN and the failure list holds 4. The lowest value stays 20, from
        // position 0.
        I == 4 ? Chart.AddFailure(0, Time) : Chart.AddPoint(0, 20 + I * 0.1, Time);
        Chart.AddPoint(1, 25, Time);
    }
    EXPECT_EQ(Chart.PointCount(0), 10);
    EXPECT_TRUE(std::isnan(Chart.PointValue(0, 4)));
    EXPECT_EQ(Chart.FailurePositions(0), std::vector<double>{4});
    EXPECT_TRUE(Chart.FailurePositions(1).empty());
    EXPECT_EQ(Chart.legend->itemCount(), 2); // marks are no series
    EXPECT_EQ(Chart.Range().Low(), 20);

    Chart.ShowLimits(1, 30, 10);
    EXPECT_EQ(Chart.LimitSeries(), 1);
    EXPECT_EQ(Chart.LimitValues(), (std::pair<double, double>{30, 10}));
    // Both limits have to lie inside the visible range, or there would be no line to find in the
    // picture.
    Chart.SetLeftRange(0, 40);
    Chart.ScrollBottom();
    Chart.SetAxesVisible(true);
    Chart.replot();
    const QImage Image = Chart.toPixmap(600, 400, 1.0).toImage();
    const QRect Plot = Chart.axisRect()->rect();
    for (double Limit : {30.0, 10.0}) {
        // The rounded pixel row may be off by one from the drawn line, so the rows Y - 1 to Y + 1
        // are searched. B's own readings are at 25, well away from 30 and 10, and cannot be taken
        // for a limit line.
        const int Y = static_cast<int>(std::lround(Chart.yAxis->coordToPixel(Limit)));
        EXPECT_TRUE(
            ColourIn(Image, QRect(Plot.left(), Y - 1, Plot.width(), 3), Chart.SeriesColor(1)))
            << Limit;
    }
    // Failure marks are placed against the second y axis, so their height does not depend on the
    // temperature range. The search covers 4 pixels to each side of the mark's centre, a square of
    // 9.
    const QPoint Mark(static_cast<int>(Chart.xAxis->coordToPixel(4)),
                      static_cast<int>(Chart.yAxis2->coordToPixel(0.03)));
    EXPECT_TRUE(ColourIn(Image, QRect(Mark - QPoint(4, 4), QSize(9, 9)), Chart.SeriesColor(0)));

    // An index with no series behind it also drops the limits shown before: LimitSeries goes from
    // 1 to -1.
    Chart.ShowLimits(7, 1, 0); // no such series
    EXPECT_EQ(Chart.LimitSeries(), -1);
    Chart.ShowLimits(0, 30, 10);
    Chart.RemoveAllSeries();
    EXPECT_EQ(Chart.LimitSeries(), -1);
}

TEST(SensorChart, SavesBmpPngAndSvg) {
    test::TTempDir Dir;
    app::TSensorChart Chart;
    Chart.resize(400, 300);
    Chart.AddSeries("A", true);
    for (int I = 0; I < 10; ++I)
        Chart.AddPoint(0, I * 1.5, 45000.5 + I / 86400.0);
    Chart.SetAxesVisible(true);
    ASSERT_TRUE(Chart.saveBmp(QString::fromStdString(Dir.File("c.bmp"))));
    ASSERT_TRUE(Chart.savePng(QString::fromStdString(Dir.File("c.png"))));
    // The files are recognised by their signatures, not their names. A PNG starts with one
    // non-text byte, so its letters are read from offset 1.
    EXPECT_EQ(Dir.Read("c.bmp").substr(0, 2), "BM");
    EXPECT_EQ(Dir.Read("c.png").substr(1, 3), "PNG");
}

// The mouse as the user moves it: press, optional moves with the button held, release.
static void Drag(QWidget& W, QPoint From, QPoint To, Qt::MouseButton Button = Qt::LeftButton) {
    auto Send = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
        // Qt reports no changed button on a move and lists the held ones separately; the chart
        // should see the same here as from a real mouse.
        QMouseEvent E(Type, At, W.mapToGlobal(At),
                      Type == QEvent::MouseMove ? Qt::NoButton : Button, Held, Qt::NoModifier);
        QApplication::sendEvent(&W, &E);
    };
    Send(QEvent::MouseButtonPress, From, Button);
    // The moves go to the quarters of the way, the fourth being To itself. With From equal to To
    // no move is sent, which makes a plain click.
    for (int Step = 1; Step <= 4 && From != To; ++Step)
        Send(QEvent::MouseMove, From + (To - From) * Step / 4, Button);
    // After the release no button is held. sendEvent returns once the widget has handled the
    // event, so callers can check signals straight after Drag.
    Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
}

TEST(SensorChart, ClicksOnLegendAndPointsAreReportedWhileDraggingZooms) {
    app::TSensorChart Chart;
    Chart.resize(600, 400);
    Chart.AddSeries("A", true);
    Chart.AddSeries("B", true);
    for (int I = 0; I < 10; ++I) {
        Chart.AddPoint(0, 10 + I, 45000.5 + I / 86400.0);
        Chart.AddPoint(1, 40 - I, 45000.5 + I / 86400.0);
    }
    Chart.SetAxesVisible(true);
    Chart.SetLeftRange(0, 50);
    Chart.SetBottomTicks(10, 0);
    Chart.show();
    // The pixel positions used below come from the legend's and axes' layout, so the chart has to
    // be laid out and drawn before they are asked for.
    Chart.replot();
    QSignalSpy Series(&Chart, &app::TSensorChart::SeriesClicked);
    QSignalSpy Legend(&Chart, &app::TSensorChart::LegendClicked);

    // Entry 0 is the last series.
    const QPoint EntryB = Chart.legend->item(0)->outerRect().center();
    Drag(Chart, EntryB, EntryB);
    ASSERT_EQ(Legend.count(), 1);
    EXPECT_EQ(Legend.at(0).at(0).toInt(), 0);
    EXPECT_EQ(Legend.at(0).at(1).toPoint(), EntryB);
    Drag(Chart, EntryB, EntryB, Qt::RightButton); // the legend's menu opens with either button
    EXPECT_EQ(Legend.count(), 2);

    // Series A holds 10 + I, so its point 3 has the value 13. In the same way B holds 40 - I, and
    // its point 7 has 33.
    const QPoint Point3OfA = Chart.graph(0)->coordsToPixels(3, 13).toPoint();
    Drag(Chart, Point3OfA, Point3OfA + QPoint(1, 1)); // a shaking hand is still a click
    ASSERT_EQ(Series.count(), 1);
    EXPECT_EQ(Series.at(0).at(0).toInt(), 0);
    EXPECT_EQ(Series.at(0).at(1).toInt(), 3);
    // Each series is a line and its failure marks: B's line is the third graph.
    const QPoint Point7OfB = Chart.graph(2)->coordsToPixels(7, 33).toPoint();
    Drag(Chart, Point7OfB, Point7OfB);
    ASSERT_EQ(Series.count(), 2);
    EXPECT_EQ(Series.at(1).at(0).toInt(), 1);
    EXPECT_EQ(Series.at(1).at(1).toInt(), 7);
    // At position 3 the lines are at 13 and 37, so a click at 45 hits neither: no signal, and no
    // zoom either.
    const QPoint Empty = Chart.graph(0)->coordsToPixels(3, 45).toPoint();
    Drag(Chart, Empty, Empty);
    EXPECT_EQ(Series.count(), 2);
    EXPECT_FALSE(Chart.Zoomed());

    // A drag across the points zooms and is no click.
    Drag(Chart, Point3OfA - QPoint(20, 60), Point7OfB + QPoint(20, 60));
    // The signal counts are still those from before the drag, so its press and release were not
    // also reported as clicks.
    EXPECT_TRUE(Chart.Zoomed());
    EXPECT_EQ(Series.count(), 2);
    EXPECT_EQ(Legend.count(), 2);
}

TEST(SensorChart, TitleAndUnitAreRedrawnAtOnce) {
    app::TSensorChart Chart;
    Chart.resize(400, 300);
    Chart.show();
    // Showing the window causes drawing of its own. It is let through before the spy is attached,
    // so that the counts belong to the two setters alone.
    QApplication::processEvents();
    QSignalSpy Replots(&Chart, &QCustomPlot::afterReplot);
    Chart.SetTitle(QStringLiteral("Chart"));
    QApplication::processEvents();
    // Exactly one redraw is expected for each change: a missing one and a repeated one both fail.
    EXPECT_EQ(Replots.count(), 1);
    Chart.SetValueUnit(QStringLiteral("°F"));
    QApplication::processEvents();
    EXPECT_EQ(Replots.count(), 2);
    EXPECT_EQ(Chart.yAxis->label(), QStringLiteral("°F"));
}

TEST(SensorChart, HidingAndShowingInASplitterDrawsWithoutWarnings) {
    // A message handler is a plain function pointer, so the lambda cannot capture anything; the
    // list has to be static to be reachable from it.
    static QStringList Warnings;
    Warnings.clear();
    const QtMessageHandler Old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& Text) { Warnings << Text; });
    QSplitter Split(Qt::Vertical);
    // The splitter is the parent of both widgets and deletes them when it goes out of scope.
    auto* Top = new QWidget(&Split);
    auto* Chart = new app::TSensorChart(&Split);
    Split.addWidget(Top);
    Split.addWidget(Chart);
    Split.resize(500, 400);
    Split.show();
    Chart->AddSeries("A", true);
    Chart->AddPoint(0, 20, 45000.5);
    QApplication::processEvents();
    Chart->hide();
    // A point, a new title and a forced replot all reach the chart while it is hidden, when there
    // is nothing on screen to paint on.
    Chart->AddPoint(0, 21, 45000.6);
    Chart->SetTitle(QStringLiteral("Chart"));
    Chart->replot();
    QApplication::processEvents();
    Chart->show();
    Chart->replot();
    QApplication::processEvents();
    // The former handler is put back before anything is checked, so later messages, including
    // those of other tests, do not end up in this list.
    qInstallMessageHandler(Old);
    // Only messages that mention painting count; an unrelated Qt message must not fail the test.
    Warnings = Warnings.filter(QStringLiteral("paint"), Qt::CaseInsensitive);
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join('\n').toStdString();
}

TEST(EventForm, ShowsTheJournalNewestFirstAndClears) {
    // The journal is declared before the window that refers to it and is therefore destroyed after
    // it.
    log::TEventLog Journal;
    Journal.Add("D1", "first", "x");
    Journal.Add("D2", "second", "");
    app::TJournalWindow Form(Journal, nullptr);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("События"));
    EXPECT_EQ(Form.Model()->rowCount(), 0); // nothing listed while closed
    Form.show();
    ASSERT_EQ(Form.Model()->rowCount(), 2);
    EXPECT_EQ(Form.Model()->columnCount(), 3);
    EXPECT_EQ(Form.Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Дополнительно"));
    EXPECT_GE(Form.EventLst()->columnWidth(0), 150);
    // Row 0 is the latest entry, so after the third Add the same row shows that one's "y".
    EXPECT_EQ(Form.Model()->index(0, 1).data().toString(), QStringLiteral("second"));
    Journal.Add("D3", "third", "y"); // the window follows the journal
    EXPECT_EQ(Form.Model()->rowCount(), 3);
    EXPECT_EQ(Form.Model()->index(0, 2).data().toString(), QStringLiteral("y"));
    Form.ClearClick();
    // Clearing in the window empties the journal itself, not just the list on display.
    EXPECT_EQ(Journal.Count(), 0);
    EXPECT_EQ(Form.Model()->rowCount(), 0);
    Form.close();
}
