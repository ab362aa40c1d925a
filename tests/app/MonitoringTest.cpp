// The monitoring cycle on a virtual clock: states, commands, the cycle's state tests, session
// errors, table cells, the statistics line, logging and the chart title.

#include "FormFixture.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "log/DateFormat.h"

#include <QAction>

using namespace vantrel;
using app::msOffline;
using app::msPaused;
using app::msRunning;
using app::msStopped;

namespace {

// These tests run on one thread with a virtual clock, so commands act at once and times are exact.
// With the default interval a cycle is a 750 ms conversion and a 2000 ms wait; evaluations fall at
// 750, 3500 and 6250 ms. RunFor starts monitoring and stops it after the given time, and scheduled
// functions run in between.
class Monitoring : public test::FormTest {
protected:
    int Conversions = 0;
    // Counts conversions; the window's own handler still runs.
    void CountConversions() {
        // The old handler is captured by value because the local variable is gone when a
        // conversion begins. Call this after Open and once for each window: a second call would
        // chain the counters and count each conversion twice.
        auto Old = Form->TempLst().OnBeginConvert;
        Form->TempLst().OnBeginConvert = [this, Old](devices::TComponent* S) {
            ++Conversions;
            Old(S);
        };
    }
    // The sound object is asked to play once in each evaluation, even when the result is silence,
    // so its count tells how many cycles were evaluated.
    int Evaluations() const { return Form->SoundObject.PlayCount(); }
};

// It reports itself open so that the window writes to it, and counts the records without keeping
// them.
struct FakeLog : devices::TSensorLog {
    int Records = 0;
    void SetSession_Handle(int32_t) override {}
    bool GetOpen() const override { return true; }
    void WriteRecord(const devices::TSensorInfo&) override { ++Records; }
};

} // namespace

TEST_F(Monitoring, CommandsFollowTheState) {
    app::TMainWindow& F = Open();
    struct Expect {
        bool Start, Pause, Stop, Chart, Manager;
    };
    auto Check = [&](const Expect& E, const char* When) {
        EXPECT_EQ(F.StartAction->isEnabled(), E.Start) << When;
        EXPECT_EQ(F.PauseAction->isEnabled(), E.Pause) << When;
        EXPECT_EQ(F.StopAction->isEnabled(), E.Stop) << When;
        EXPECT_EQ(F.SavePicChart->isEnabled(), E.Chart) << When;
        EXPECT_EQ(F.PrintChart->isEnabled(), E.Chart) << When;
        EXPECT_FALSE(F.NoSoundAction->isEnabled()) << When;
        EXPECT_TRUE(F.EventAction->isEnabled()) << When;
        EXPECT_EQ(F.SensorOnAction->isEnabled(), true) << When;
        (void)E.Manager;
    };
    Check({true, false, false, false, false}, "stopped");
    EXPECT_FALSE(F.StatusPanels().GaugeMode());
    // At 1000 ms the first evaluation is done and the wait to 2750 ms is under way, so pause and
    // resume both fall inside one wait, while the loop is still alive.
    Pump->Schedule(1000, [&] {
        EXPECT_EQ(F.State, msRunning);
        Check({false, true, true, true, false}, "running");
        EXPECT_TRUE(F.StatusPanels().GaugeMode());
        F.PauseActionExecute();
        EXPECT_EQ(F.State, msPaused);
        Check({true, true, true, true, false}, "paused");
        EXPECT_EQ(F.TrayObject.IconIndex, 4);
        F.StartActionExecute(); // resume: no second loop
        EXPECT_EQ(F.State, msRunning);
    });
    RunFor(6000);
    EXPECT_EQ(F.State, msStopped);
    Check({true, false, false, false, true}, "stopped again");
    // The resume found the first loop still running and only changed the state back. A second loop
    // would read the bus twice in each cycle.
    EXPECT_EQ(F.CycleLoopsStarted(), 1);
    EXPECT_FALSE(F.CycleRunning());
    // The first entry comes from the start in RunFor, the second from the resume, which is
    // journalled in the same way.
    EXPECT_EQ(JournalCount("Начато наблюдение"), 2);
    EXPECT_EQ(JournalCount("Пауза в наблюдении"), 1);
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
    bool DetailFound = false;
    for (int I = 0; I < F.EventLog().Count(); ++I)
        DetailFound |= F.EventLog().Entry(I).Extra ==
                       "Тип адаптера:DS9097E Порт:COM1 Кол-во датчиков:2 Время опроса:2.00";
    EXPECT_TRUE(DetailFound);
    // Stop removes the series and forgets the shown readings.
    EXPECT_EQ(F.Chart().SeriesCount(), 0);
    EXPECT_EQ(F.Chart().Title(), QStringLiteral("График"));
    EXPECT_EQ(F.Table().Cell(3, 0), QString());
    // -1 means no series, so the next start gives out new ones and nothing points into the emptied
    // chart.
    EXPECT_EQ(F.TempLst().Items(0)->Settings[devices::swSeriesIndex], -1);
    EXPECT_EQ(F.TrayObject.IconIndex, 2);
}

TEST_F(Monitoring, PauseDuringTheIntervalLetsTheConversionFinishAndReadsNothing) {
    app::TMainWindow& F = Open();
    CountConversions();
    // Conversion 0..750 ms, evaluation, then the 2 s interval: pause in the middle of it.
    Pump->Schedule(1500, [&] { F.PauseActionExecute(); });
    F.StartActionExecute(); // returns when the loop ends
    // The pause at 1500 ms lets the wait run to 2750 ms. The loop then begins a second conversion,
    // which ends at 3500 ms, finds the state paused and leaves without reading. That makes two
    // conversions and one evaluation.
    EXPECT_EQ(F.State, msPaused);
    EXPECT_EQ(Conversions, 2);
    EXPECT_EQ(Evaluations(), 1);
    EXPECT_FALSE(F.CycleRunning());
    // The chart keeps its series for the resume.
    EXPECT_EQ(F.Chart().SeriesCount(), 2);
    // One point for one evaluation: the second conversion left no trace on the chart.
    EXPECT_EQ(F.Chart().PointCount(0), 1);
}

TEST_F(Monitoring, StartDuringTheConversionAfterAPauseKeepsOneLoop) {
    app::TMainWindow& F = Open();
    CountConversions();
    // The pause falls into the first wait and the start into the second conversion, before the
    // loop has noticed the pause and ended. So the start has a loop to take over and must not
    // begin another.
    Pump->Schedule(1500, [&] { F.PauseActionExecute(); });
    Pump->Schedule(3000, [&] { F.StartActionExecute(); }); // the conversion runs 2750..3500
    RunFor(7000);
    EXPECT_EQ(F.CycleLoopsStarted(), 1);
    EXPECT_GE(Evaluations(), 2); // the conversion that was under way was read after all
}

TEST_F(Monitoring, BusShortWhileRunningStopsGoesOfflineAndARetryEndsStopped) {
    app::TMainWindow& F = Open();
    // The short comes during the wait, after a good first cycle, so it is met by a running loop
    // and not by the opening of the session.
    Pump->Schedule(1500, [&] { Network().Shorted = true; });
    // Called while the question is being asked, when the window must already be offline. The bus
    // is mended before the yes, so the one retry succeeds and no second question follows.
    RetryAnswer = [&] {
        EXPECT_EQ(F.State, msOffline);
        EXPECT_EQ(F.TrayObject.IconIndex, 1);
        EXPECT_TRUE(F.StatusPanels().Simple());
        Network().Shorted = false;
        return true;
    };
    F.StartActionExecute(); // the loop ends with the error
    // An assertion, because the next line indexes the list.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("Повторить?")));
    EXPECT_EQ(F.State, msStopped); // reopened, not restarted
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
    ASSERT_EQ(JournalCount("Ошибка инициализации сети"), 1);
    // The entry is found by its event text, as the journal also holds the start and the stop. Its
    // detail must name the short and not a general failure.
    for (int I = 0; I < F.EventLog().Count(); ++I)
        if (F.EventLog().Entry(I).Event == "Ошибка инициализации сети") {
            EXPECT_EQ(F.EventLog().Entry(I).Extra, devices::ErrorText(devices::errShorted));
        }
    EXPECT_FALSE(F.CycleRunning());
    // Reopening the session brings the status line back from the plain error text to its panels.
    EXPECT_FALSE(F.StatusPanels().Simple());
    EXPECT_TRUE(F.StartAction->isEnabled());
}

TEST_F(Monitoring, CellsAndStatisticsAfterACycle) {
    app::TMainWindow& F = Open(R"({"devices": [
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 5, "th": 30, "tl": 10, "faults": {"crc_every": 1}},
        {"type": "DS18B20", "celsius": -3, "th": 30, "tl": -40}]})");
    // Sensors are found by temperature, so the checks don't depend on the order of the search.
    const int Normal = SensorAt(21.5), Hot = SensorAt(35), Bad = SensorAt(5), Off = SensorAt(-3);
    // Set straight in the list before the start, so that the first conversion and evaluation
    // already leave this sensor out.
    F.TempLst().Items(Off)->Enabled = false;
    // The checks run between the evaluation at 750 ms and the stop at 1500 ms, as a stop would
    // clear the cells and the chart. Just one cycle has passed, so each series has its reading at
    // point 0.
    Pump->Schedule(1000, [&] {
        const auto Fmt = [](int Digits, double V) {
            return QString::fromStdString(devices::FormatTemp(devices::tfCelsius, Digits, V));
        };
        EXPECT_EQ(F.Table().Cell(3, Normal), Fmt(3, 21.5));
        EXPECT_EQ(F.Table().Cell(4, Normal), Fmt(0, 30));
        EXPECT_EQ(F.Table().Cell(5, Normal), Fmt(0, 10));
        EXPECT_EQ(F.LastAlarm[static_cast<size_t>(Hot)], devices::atHigh);
        EXPECT_EQ(F.LastAlarm[static_cast<size_t>(Bad)], devices::atError);
        // A failed reading keeps a value in LastTemp that FormatTemp turns into a text without a
        // degree sign, so the cell needs no separate path for errors.
        EXPECT_EQ(F.Table().Cell(3, Bad), Fmt(3, F.LastTemp[static_cast<size_t>(Bad)]));
        EXPECT_FALSE(F.Table().Cell(3, Bad).contains(QStringLiteral("°")));
        EXPECT_EQ(F.Table().Cell(3, Off), QStringLiteral("Выкл."));
        // Failed and switched-off readings stay out of the statistics.
        EXPECT_EQ(F.StatusPanels().Text(6), QStringLiteral("Макс.t %1 Мин.t %2 Сред.t %3")
                                                .arg(Fmt(3, 35), Fmt(3, 21.5), Fmt(3, 28.25)));
        // The error wins the sound and the tray over the high alarm.
        EXPECT_EQ(F.SoundObject.SoundType(), 1);
        EXPECT_EQ(F.TrayObject.LastType, 1);
        // A gap in the failed sensor's series, points in the others.
        const auto Series = [&](int I) {
            // A series is found through the sensor's settings and not by the sensor's own index,
            // which may differ.
            return F.TempLst().Items(I)->Settings[devices::swSeriesIndex];
        };
        EXPECT_TRUE(std::isnan(F.Chart().PointValue(Series(Bad), 0)));
        EXPECT_EQ(F.Chart().PointValue(Series(Hot), 0), 35);
        EXPECT_EQ(F.Chart().PointStyle(Series(Hot)), devices::atHigh);
        EXPECT_EQ(F.Chart().PointStyle(Series(Bad)), devices::atError);
        EXPECT_EQ(F.Chart().PointStyle(Series(Off)), devices::atOff);
    });
    RunFor(1500);
}

TEST_F(Monitoring, StatusLineOfASensorAndAlarmWithSignallingOff) {
    app::TMainWindow& F = Open();
    const int Normal = SensorAt(21.5), Hot = SensorAt(35);
    // Both values are written before the start, so the one evaluated cycle works with them.
    F.TempLst().Items(Normal)->Settings[devices::swDisplay] = 1;
    F.TempLst().Items(Hot)->Settings[devices::swOptions] = 6; // alarm signalling off
    Pump->Schedule(1000, [&] {
        // The chosen sensor's text is appended to the statistics, so only the end is compared.
        EXPECT_TRUE(F.StatusPanels().Text(6).endsWith(
            QStringLiteral(" Датчик \"") + QString::fromStdString(F.TempLst().Items(Normal)->Name) +
            QStringLiteral("\" : ") +
            QString::fromStdString(devices::FormatTemp(devices::tfCelsius, 3, 21.5))));
        EXPECT_EQ(F.SoundObject.SoundType(), 0);
        EXPECT_EQ(F.TrayObject.LastType, 0);
        // The alarm is still recorded as high. Switching its signalling off silences the sound and
        // the tray and leaves the chart's point in the normal style.
        EXPECT_EQ(F.LastAlarm[static_cast<size_t>(Hot)], devices::atHigh);
        EXPECT_EQ(F.Chart().PointStyle(F.TempLst().Items(Hot)->Settings[devices::swSeriesIndex]),
                  devices::atNormal);
    });
    RunFor(1500);
}

TEST_F(Monitoring, OnlyChangedReadingsAreLoggedUnlessAlwaysRb) {
    // Both settings run over the same two sensors: 3 cycles of 2 readings give 6 records with
    // AlwaysRb; without it, 2 first readings and 2 changes of the moving sensor give 4.
    for (bool Always : {false, true}) {
        SCOPED_TRACE(Always);
        // The window of the previous pass is destroyed before a new one opens, so the counts and
        // the last logged readings start afresh.
        Form.reset();
        // One steady sensor, one whose temperature moves every cycle.
        app::TMainWindow& F = Open(R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5},
            {"type": "DS18B20", "celsius": {"base": 20, "amplitude": 5, "period_s": 60}}]})");
        FakeLog Log;
        F.SetSensorLog(&Log);
        F.Settings.AlwaysRb = Always;
        // Three full cycles would take 8250 ms. Stopping at 8150 ms ends the run in the third
        // wait, after the evaluation at 6250 ms and before a fourth conversion.
        RunFor(3 * 2750 - 100); // three cycles
        EXPECT_EQ(Evaluations(), 3);
        // Without AlwaysRb: both first readings after the start, then only the moving sensor's.
        EXPECT_EQ(Log.Records, Always ? 6 : 4);
        // The window outlives the log, which is local to this pass, so the pointer has to be taken
        // back before the log goes out of scope.
        F.SetSensorLog(nullptr);
    }
}

TEST_F(Monitoring, ChartTitleTakesTheNewDateAfterMidnightAndKeepsThePoints) {
    // The clock starts three seconds before midnight. The pump must be replaced before Open, so
    // that the window is created with it.
    Pump = std::make_unique<platform::VirtualEventPump>(platform::EncodeDate(2025, 3, 10) +
                                                        platform::EncodeTime(23, 59, 57));
    // With a 1 s interval a cycle takes 1750 ms: evaluations at 750 and 2500 ms fall before
    // midnight, the one at 4250 ms after it. The title is checked on both sides of the change.
    WriteSettings("IntervalT=1\r\n");
    app::TMainWindow& F = Open();
    const QString Before = QStringLiteral("Температура на ") +
                           QString::fromStdString(log::FormatDateTime(
                               "dd mmmm yyyy", platform::EncodeDate(2025, 3, 10))) +
                           QStringLiteral(" (По Цельсию)");
    Pump->Schedule(500, [&] { EXPECT_EQ(F.Chart().Title(), Before); });
    Pump->Schedule(6000, [&] {
        EXPECT_TRUE(F.Chart().Title().contains(QString::fromStdString(
            log::FormatDateTime("dd mmmm yyyy", platform::EncodeDate(2025, 3, 11)))));
        // The new date changes just the title. If the series were emptied at midnight, there would
        // be fewer points than evaluations.
        EXPECT_EQ(F.Chart().PointCount(0), Evaluations());
    });
    RunFor(6500);
}

TEST_F(Monitoring, SwitchingASensorOffAndOnFromThePopup) {
    app::TMainWindow& F = Open();
    F.SensorOn(0); // off while stopped
    EXPECT_FALSE(F.TempLst().Items(0)->Enabled);
    EXPECT_EQ(F.Table().Cell(3, 0), QStringLiteral("Выкл."));
    F.SensorOn(0); // on again: an empty cell while stopped, even after a good read
    // The old reading isn't shown again, since without monitoring it is no longer current.
    EXPECT_EQ(F.Table().Cell(3, 0), QString());
    F.OptionsForAll(1, 2); // invert alarm signalling
    EXPECT_EQ(F.TempLst().Items(0)->Settings[devices::swOptions], 6);
    // The status line has room for one sensor: choosing the second and then the first leaves the
    // flag on the first and clears it on the other.
    F.ShowSensStatus(1);
    F.ShowSensStatus(0);
    EXPECT_EQ(F.TempLst().Items(0)->Settings[devices::swDisplay], 1);
    EXPECT_EQ(F.TempLst().Items(1)->Settings[devices::swDisplay], 0);
    // The second call undoes the first, and -1 means that the tray follows no single sensor.
    F.TrayOn(1);
    F.TrayOn(1);
    EXPECT_EQ(F.TrayObject.SensorIndex, -1);
}

TEST_F(Monitoring, ChangedSettingsApplyWithoutARestartUnlessThePortChanged) {
    app::TMainWindow& F = Open();
    const int Hot = SensorAt(35);
    int EvaluationsAtChange = 0;
    // The change comes in the middle of a wait. The count is taken at this moment so that the
    // check at 6000 ms sees just the cycles that followed.
    Pump->Schedule(1000, [&] {
        F.Settings.IntervalT = 0.25; // any value the dialog's field allows
        F.ApplyOptions(false);
        EvaluationsAtChange = Evaluations();
    });
    Pump->Schedule(1100, [&] {
        F.Settings.TempFormat = devices::tfFarenheit;
        F.ApplyOptions(false);
        // Points in Celsius and Fahrenheit can't share one axis, so the series are emptied and the
        // title and unit change at once. The table's limits are converted without waiting for a
        // reading: 30 °C becomes 86 °F.
        EXPECT_EQ(F.Chart().PointCount(0), 0); // emptied for the new scale
        EXPECT_TRUE(F.Chart().Title().endsWith(QStringLiteral("(По Фаренгейту)")));
        EXPECT_EQ(F.Chart().ValueUnit(), QStringLiteral("°F"));
        EXPECT_EQ(F.Table().Cell(4, Hot),
                  QString::fromStdString(devices::FormatTemp(devices::tfFarenheit, 0, 86)));
    });
    // Evaluations since the change fall at 3500, 4500 and 5500 ms; the next would come at 6500 ms.
    // That is where the 3 below comes from.
    Pump->Schedule(6000, [&] {
        EXPECT_EQ(F.State, msRunning);
        // The wait under way keeps its 2 s (to 2750 ms); then a cycle takes 750 + 250 ms.
        EXPECT_EQ(Evaluations() - EvaluationsAtChange, 3);
        EXPECT_EQ(F.Table().Cell(3, Hot),
                  QString::fromStdString(devices::FormatTemp(devices::tfFarenheit, 3, 95)));
        F.Settings.PortType = 5;
        // True tells the window that the port has changed. The session must be reopened for that,
        // so monitoring stops, and the session is active again on the new adapter without a new
        // start.
        F.ApplyOptions(true);
        EXPECT_EQ(F.State, msStopped);
        EXPECT_EQ(F.Session().GetPortType(), devices::drvDS9097U);
        EXPECT_TRUE(F.Session().GetActive());
    });
    // This call returns only when the loop ends, here through the stop at 6000 ms, so the journal
    // is complete when it is counted.
    F.StartActionExecute();
    EXPECT_EQ(JournalCount("Настройки изменены"), 3);
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
}

TEST_F(Monitoring, ChartSavedAsPicturesIsJournalled) {
    app::TMainWindow& F = Open();
    // The chart is saved during the run, because a stop disables the command and removes the
    // series.
    Pump->Schedule(1000, [&] {
        ASSERT_TRUE(F.SavePicChart->isEnabled());
        for (const char* Name : {"c.svg", "c.png", "c.bmp"})
            EXPECT_TRUE(F.SaveChartPicture(QString::fromStdString(Dir.File(Name)))) << Name;
    });
    // The names are saved in order, so the bitmap is the latest of the three. The stop follows and
    // takes entry 0, which puts the bitmap at entry 1.
    RunFor(1500);
    // The tag is searched for and not expected at the start, as an SVG file may open with an XML
    // declaration.
    EXPECT_NE(Dir.Read("c.svg").find("<svg"), std::string::npos);
    EXPECT_EQ(Dir.Read("c.bmp").substr(0, 2), "BM");
    EXPECT_EQ(JournalCount("График сохранен"), 3);
    EXPECT_EQ(F.EventLog().Entry(1).Event, "График сохранен"); // newest first, after the stop
    EXPECT_EQ(F.EventLog().Entry(1).Extra, Dir.File("c.bmp"));
}

TEST_F(Monitoring, MuteSilencesTheCycleUntilTheNextStart) {
    app::TMainWindow& F = Open();
    Pump->Schedule(1000, [&] {
        EXPECT_EQ(F.SoundObject.SoundType(), devices::atHigh);
        F.NoSoundActionExecute();
        EXPECT_EQ(F.SoundObject.SoundType(), 4);
    });
    // By 4000 ms the evaluation at 3500 ms has met the same high alarm again, and the mute has to
    // survive it.
    Pump->Schedule(4000, [&] { EXPECT_EQ(F.SoundObject.SoundType(), 4); });
    RunFor(4500);
    Pump->Schedule(1000, [&] { EXPECT_EQ(F.SoundObject.SoundType(), devices::atHigh); });
    // The second run is a new start, which lifts the mute; the evaluation 750 ms into it sounds
    // the alarm again.
    RunFor(1500);
}

TEST_F(Monitoring, PointClickWhilePausedShowsTheSensorsBalloon) {
    app::TMainWindow& F = Open();
    F.TempLst().Items(0)->Name = "Boiler";
    Pump->Schedule(1000, [&] {
        // The pause comes first because the balloon is checked for a paused window. The stop at
        // 1500 ms would remove the series that is clicked.
        F.PauseActionExecute();
        // The fixed width decides the arrow: a click at 10 of 600 lies in the left half, one at
        // 500 in the right half, and the arrow changes sides accordingly.
        F.Chart().resize(600, 300);
        emit F.Chart().SeriesClicked(0, 0, QPoint(10, 10));
        EXPECT_EQ(F.BHint.Title, QStringLiteral("Датчик \"Boiler\""));
        EXPECT_EQ(F.BHint.Text, QStringList{QStringLiteral("Температура: 35.000°C")});
        EXPECT_EQ(F.BHint.Position, app::blnArrowTopRight);
        EXPECT_EQ(F.BHint.Duration, 1500);
        emit F.Chart().SeriesClicked(0, 0, QPoint(500, 10));
        EXPECT_EQ(F.BHint.Position, app::blnArrowTopLeft);
    });
    RunFor(1500);
}

TEST_F(Monitoring, LegendClickOpensTheSensorMenuForTheFirstSensorOfThatName) {
    app::TMainWindow& F = Open();
    // The two names differ only in case and a trailing space, and the menu's lookup treats them as
    // equal. The click is on sensor 1, whose name goes into the title as written, but the lookup
    // takes the first match, so the tag is 0.
    F.TempLst().Items(0)->Name = "Boiler";
    F.TempLst().Items(1)->Name = "boiler ";
    Pump->Schedule(1000, [&] {
        // The legend lists the series in reverse: entry 0 is the last series, sensor 1's.
        emit F.Chart().LegendClicked(0, QPoint(10, 10));
        EXPECT_EQ(F.windowTitle(), QStringLiteral("boiler "));
        EXPECT_EQ(F.LegendPopupTag, 0);
        EXPECT_TRUE(F.AlarmOnAction->isChecked());
        // The menu is closed so that it isn't left open when the run is stopped.
        F.LegendPopup->hide();
    });
    RunFor(1500);
}
