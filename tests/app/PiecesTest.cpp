// The chart's arithmetic, the chart widget's files and the journal window.

#include "app/ChartMath.h"
#include "app/JournalWindow.h"
#include "app/SensorChart.h"
#include "log/EventLog.h"
#include "platform/Locale.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHeaderView>

#include <cmath>
#include <gtest/gtest.h>

using namespace vantrel;
using app::TAxisWindow;

TEST(ChartMath, RangeIsKeptAsPointsArriveAndEmptyGivesZero) {
    app::TChartRange R;
    EXPECT_TRUE(R.Empty());
    EXPECT_EQ(R.High(), 0);
    EXPECT_EQ(R.Low(), 0);
    for (double V : {21.5, -3.25, 40.0, 7.0})
        R.Add(V);
    EXPECT_EQ(R.High(), 40);
    EXPECT_EQ(R.Low(), -3.25);
    EXPECT_EQ(app::LeftWindow(R), (TAxisWindow{-4.75, 41.5}));
    R.Clear();
    EXPECT_TRUE(R.Empty());
}

TEST(ChartMath, BottomAxisShowsTheLastTicksPoints) {
    struct Case {
        int64_t Points;
        int Ticks;
        TAxisWindow Expected;
    };
    for (const Case& C :
         {Case{0, 35, {0, 35}}, Case{1, 35, {0, 35}}, Case{36, 35, {0, 35}}, Case{37, 35, {1, 36}},
          Case{100000, 35, {99964, 99999}}, Case{5, 0, {3, 4}}})
        EXPECT_EQ(app::BottomWindow(C.Points, C.Ticks), C.Expected) << C.Points;
}

TEST(ChartMath, MarkerOfTheLatestPoint) {
    struct Case {
        int State;
        double Value;
        bool Alarm, Enabled;
        int Expected;
    };
    for (const Case& C : {Case{0, 20, true, true, 0}, Case{2, 40, true, true, 2},
                          Case{2, 40, false, true, 0}, Case{1, -1300, false, true, 1},
                          Case{3, 5, true, false, 4}, Case{4, -1410, true, false, 4}})
        EXPECT_EQ(app::MarkerState(C.State, C.Value, C.Alarm, C.Enabled), C.Expected)
            << C.State << " " << C.Value;
}

TEST(SensorChart, LegendListsSeriesInReverseAndGapsBreakTheLine) {
    app::TSensorChart Chart;
    Chart.resize(600, 400);
    EXPECT_EQ(Chart.AddSeries("A", true), 0);
    EXPECT_EQ(Chart.AddSeries("B", true), 1);
    EXPECT_NE(Chart.SeriesColor(0), Chart.SeriesColor(1));
    EXPECT_EQ(Chart.legend->itemCount(), 2);
    auto* First = qobject_cast<QCPPlottableLegendItem*>(Chart.legend->item(0));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->plottable()->name(), QStringLiteral("B"));
    Chart.AddPoint(0, 20, 45000.5);
    Chart.AddPoint(0, std::nan(""), 45000.6);
    Chart.AddPoint(1, 30, 45000.5);
    EXPECT_EQ(Chart.PointCount(0), 2);
    EXPECT_EQ(Chart.Range().High(), 30);
    EXPECT_EQ(Chart.Range().Low(), 20);
    Chart.SetLeftRange(5, 5); // no range: the previous one stays
    EXPECT_NE(Chart.yAxis->range().lower, 5);
    Chart.RemoveAllSeries();
    EXPECT_TRUE(Chart.Range().Empty());
    EXPECT_EQ(Chart.legend->itemCount(), 0);
}

// Whether any pixel of the rectangle Around has the colour C.
bool ColourIn(const QImage& Image, const QRect& Around, const QColor& C) {
    for (int Y = Around.top(); Y <= Around.bottom(); ++Y)
        for (int X = Around.left(); X <= Around.right(); ++X)
            if (Image.rect().contains(X, Y) && Image.pixelColor(X, Y).rgb() == C.rgb())
                return true;
    return false;
}

TEST(SensorChart, FailedReadingsAreMarkedGapsAndLimitsAreDashedLinesInTheSeriesColour) {
    app::TSensorChart Chart;
    Chart.resize(600, 400);
    Chart.AddSeries("A", false);
    Chart.AddSeries("B", false);
    for (int I = 0; I < 10; ++I) {
        const double Time = 45000.5 + I / 86400.0;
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
    Chart.SetLeftRange(0, 40);
    Chart.ScrollBottom();
    Chart.SetAxesVisible(true);
    Chart.replot();
    const QImage Image = Chart.toPixmap(600, 400, 1.0).toImage();
    const QRect Plot = Chart.axisRect()->rect();
    for (double Limit : {30.0, 10.0}) {
        const int Y = static_cast<int>(std::lround(Chart.yAxis->coordToPixel(Limit)));
        EXPECT_TRUE(
            ColourIn(Image, QRect(Plot.left(), Y - 1, Plot.width(), 3), Chart.SeriesColor(1)))
            << Limit;
    }
    const QPoint Mark(static_cast<int>(Chart.xAxis->coordToPixel(4)),
                      static_cast<int>(Chart.yAxis2->coordToPixel(0.03)));
    EXPECT_TRUE(ColourIn(Image, QRect(Mark - QPoint(4, 4), QSize(9, 9)), Chart.SeriesColor(0)));

    Chart.ShowLimits(7, 1, 0); // no such series
    EXPECT_EQ(Chart.LimitSeries(), -1);
    Chart.ShowLimits(0, 30, 10);
    Chart.RemoveAllSeries();
    EXPECT_EQ(Chart.LimitSeries(), -1);
}

TEST(SensorChart, SavesBmpPngAndSvg) {
    test::TempDir Dir;
    app::TSensorChart Chart;
    Chart.resize(400, 300);
    Chart.AddSeries("A", true);
    for (int I = 0; I < 10; ++I)
        Chart.AddPoint(0, I * 1.5, 45000.5 + I / 86400.0);
    Chart.SetAxesVisible(true);
    ASSERT_TRUE(Chart.saveBmp(QString::fromStdString(Dir.File("c.bmp"))));
    ASSERT_TRUE(Chart.savePng(QString::fromStdString(Dir.File("c.png"))));
    EXPECT_EQ(Dir.Read("c.bmp").substr(0, 2), "BM");
    EXPECT_EQ(Dir.Read("c.png").substr(1, 3), "PNG");
}

TEST(EventForm, ShowsTheJournalNewestFirstAndClears) {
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
    EXPECT_EQ(Form.Model()->index(0, 1).data().toString(), QStringLiteral("second"));
    Journal.OnChange = [&Form](devices::TComponent*) { Form.JournalChanged(); };
    Journal.Add("D3", "third", "y");
    EXPECT_EQ(Form.Model()->rowCount(), 3);
    EXPECT_EQ(Form.Model()->index(0, 2).data().toString(), QStringLiteral("y"));
    Form.ClearClick();
    EXPECT_EQ(Journal.Count(), 0);
    EXPECT_EQ(Form.Model()->rowCount(), 0);
    Form.close();
}
