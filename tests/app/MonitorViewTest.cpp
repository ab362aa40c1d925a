// The main window as a view of the monitor: the commands and what the window shows for each
// state, a cycle's cells, statistics, chart and tray, a session error and its question, the
// sensor option commands, the log viewer beside the writing monitor, and monitoring that goes on
// while a modal dialog holds the window's thread.

#include "FormFixture.h"

#include "dialogs/Pictures.h"

#include "app/Balloon.h"
#include "app/MonitorSnapshot.h"
#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/TrayIcon.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <filesystem>

using namespace vantrel;
using app::TMonitorState;

namespace {

// A command reaches the monitor as a request, and its effect comes back to the window's own lists
// and state later. That is why these tests wait with WaitUntil for the state or list entry they
// need before they check it or give the next command. Fast goes through Form, so a test calls Open
// before it.
class MonitorView : public test::TFormTest {
protected:
    // A cycle right after the other: a conversion and 50 ms, as the options dialog allows.
    void Fast() {
        // The change is given as a function that edits the settings, so the fields it doesn't
        // touch keep their values.
        Form->ApplyOptions([](config::TSettings& S) { S.IntervalT = 0.05; });
    }
    // The expected text comes from FormatTemp itself, so a test checks which value, scale and
    // number of digits reach a cell and not the formatting. V must already be in the given scale:
    // 35 °C is passed as 95 for Fahrenheit.
    QString Temp(int Digits, double V, devices::TTempFormat Scale = devices::tfCelsius) const {
        return QString::fromStdString(devices::FormatTemp(Scale, Digits, V));
    }
    // The sum over the folder is enough to see that something was written, whichever file it went
    // to. The folder must exist by then, since the iterator throws when it doesn't; callers run at
    // least one cycle first.
    std::uintmax_t LogSize() const {
        std::uintmax_t Size = 0;
        for (const auto& F : std::filesystem::directory_iterator(Dir.File("LOG")))
            Size += F.file_size();
        return Size;
    }
};

} // namespace

TEST_F(MonitorView, CommandsFollowTheStateAndAStopClearsTheView) {
    app::TMainWindow& F = Open();
    // One flag stands for both chart commands, saving and printing, as they are expected to change
    // together. The journal command takes no flag because it has to stay enabled in each state
    // checked.
    auto Check = [&](bool Start, bool Pause, bool Stop, bool Chart, bool Manager,
                     const char* When) {
        EXPECT_EQ(F.StartAction->isEnabled(), Start) << When;
        EXPECT_EQ(F.PauseAction->isEnabled(), Pause) << When;
        EXPECT_EQ(F.StopAction->isEnabled(), Stop) << When;
        EXPECT_EQ(F.SavePicChart->isEnabled(), Chart) << When;
        EXPECT_EQ(F.PrintChart->isEnabled(), Chart) << When;
        EXPECT_EQ(F.ManagerAction->isEnabled(), Manager) << When;
        EXPECT_TRUE(F.EventAction->isEnabled()) << When;
    };
    Check(true, false, false, false, true, "stopped");
    EXPECT_FALSE(F.StatusPanels().GaugeMode());

    F.StartActionExecute();
    // The first shown cycle is awaited, and not just the running state, because the tray icon
    // checked below depends on an evaluated reading.
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    Check(false, true, true, true, false, "running");
    EXPECT_TRUE(F.StatusPanels().GaugeMode());
    EXPECT_EQ(F.Tray().Object.IconIndex, dialogs::picHighAlarm); // the hot sensor's alarm
    F.PauseActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == TMonitorState::Paused; }));
    Check(true, true, true, true, false, "paused");
    EXPECT_EQ(F.Tray().Object.IconIndex, dialogs::picPause);
    // The count is taken before the resume, so only a cycle shown after it can satisfy the wait. A
    // fixed number would not do, as several cycles may have been shown by now.
    const int Cycles = F.CyclesShown();
    F.StartActionExecute(); // resume
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() > Cycles; }));
    EXPECT_EQ(F.Chart().SeriesCount(), 2); // the chart kept its series over the pause
    F.StopActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == TMonitorState::Stopped; }));
    Check(true, false, false, false, true, "stopped again");

    // A resume is journalled like a start, which makes two entries for the start and the resume,
    // against one for the pause and one for the stop.
    EXPECT_EQ(JournalCount("Начато наблюдение"), 2);
    EXPECT_EQ(JournalCount("Пауза в наблюдении"), 1);
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
    // The whole journal is searched, so the test doesn't depend on how many entries come before or
    // after the one with the session's details.
    bool DetailFound = false;
    for (int I = 0; I < F.EventLog().Count(); ++I)
        DetailFound |= F.EventLog().Entry(I).Extra ==
                       "Тип адаптера:DS9097E Порт:COM1 Кол-во датчиков:2 Время опроса:1.00";
    EXPECT_TRUE(DetailFound);
    // A stop removes the series and forgets the shown readings.
    EXPECT_EQ(F.Chart().SeriesCount(), 0);
    EXPECT_EQ(F.Chart().Title(), QStringLiteral("График"));
    EXPECT_EQ(F.Table().Cell(3, 0), QString());
    // After the stop -1 marks a sensor without a series, so an index from the ended run can't
    // point into the now empty chart.
    EXPECT_EQ(F.Sensors().Items(0)->Settings[devices::swSeriesIndex], -1);
    EXPECT_EQ(F.Tray().Object.IconIndex, dialogs::picStop);
}

TEST_F(MonitorView, CellsStatisticsChartAndTrayOfACycle) {
    // The four sensors cover one case each: within limits, above the upper limit, a read that
    // fails its CRC, and one switched off. The statistics may use only the first two: (21.5 + 35)
    // / 2 = 28.25. If the -3 got in, it would become the minimum and pull the mean down to about
    // 17.8.
    app::TMainWindow& F = Open(R"({"devices": [
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 5, "th": 30, "tl": 10, "faults": {"crc_every": 1}},
        {"type": "DS18B20", "celsius": -3, "th": 30, "tl": -40}]})");
    // Sensors are looked up by their temperature, so no check relies on the order in which the
    // search put them in the list.
    const int Normal = SensorAt(21.5), Hot = SensorAt(35), Bad = SensorAt(5), Off = SensorAt(-3);
    F.SensorOn(Off);
    // The switch must be back in the window's list before the start; otherwise the first cycle
    // might still read this sensor and the cell and statistics below would differ.
    ASSERT_TRUE(WaitUntil([&] { return !F.Sensors().Items(Off)->Enabled; }));
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));

    // Column 3 holds the reading with three decimals, columns 4 and 5 the upper and lower limits
    // with none.
    EXPECT_EQ(F.Table().Cell(3, Normal), Temp(3, 21.5));
    EXPECT_EQ(F.Table().Cell(4, Normal), Temp(0, 30));
    EXPECT_EQ(F.Table().Cell(5, Normal), Temp(0, 10));
    EXPECT_EQ(F.Snapshot().LastAlarm[static_cast<size_t>(Hot)], devices::atHigh);
    EXPECT_EQ(F.Snapshot().LastAlarm[static_cast<size_t>(Bad)], devices::atError);
    // No degree sign means that the cell shows a failure text and not a number that could pass for
    // a temperature.
    EXPECT_FALSE(F.Table().Cell(3, Bad).contains(QStringLiteral("°")));
    // Its scratchpad never read whole: its limits are unknown, not 0 °C.
    EXPECT_EQ(F.Table().Cell(4, Bad), QStringLiteral("—"));
    EXPECT_EQ(F.Table().Cell(5, Bad), QStringLiteral("—"));
    EXPECT_EQ(F.Table().Cell(3, Off), QStringLiteral("Выкл."));
    // Failed and switched-off readings stay out of the statistics.
    EXPECT_EQ(F.StatusPanels().Text(6), QStringLiteral("Макс.t %1 Мин.t %2 Сред.t %3")
                                            .arg(Temp(3, 35), Temp(3, 21.5), Temp(3, 28.25)));
    // The error wins the sound and the tray over the high alarm.
    EXPECT_EQ(F.SoundObject.SoundType(), 1);
    EXPECT_EQ(F.Tray().Object.LastType, 1);
    // A gap in the failed sensor's series, points in the others.
    const auto Series = [&](int I) {
        // The chart is addressed by series, and a sensor's series number is kept in its settings.
        // It need not equal the sensor's place in the list.
        return F.Sensors().Items(I)->Settings[devices::swSeriesIndex];
    };
    // The gap is stored as NaN, which compares unequal even to itself, so isnan is needed here and
    // an equality check would fail.
    EXPECT_TRUE(std::isnan(F.Chart().PointValue(Series(Bad), 0)));
    EXPECT_EQ(F.Chart().PointValue(Series(Hot), 0), 35);
    EXPECT_EQ(F.Chart().PointStyle(Series(Hot)), devices::atHigh);
    EXPECT_EQ(F.Chart().PointStyle(Series(Bad)), devices::atError);
    // The switched-off sensor has a series too, with a style of its own, and so its index can be
    // looked up like the others.
    EXPECT_EQ(F.Chart().PointStyle(Series(Off)), devices::atOff);
    EXPECT_TRUE(F.Chart().Title().endsWith(QStringLiteral(" (По Цельсию)")));
    // Hovering a sensor tells its health: the failing one's CRC errors and retries.
    ASSERT_TRUE(WaitUntil([&] {
        // The counts belong to one read that fails throughout: the first attempt and two retries
        // make three CRC errors. The streamed message shows the last tip if the wait runs out.
        return F.Table()
            .data(F.Table().index(Bad, 1), Qt::ToolTipRole)
            .toString()
            .contains(QStringLiteral("ошибок CRC 3, повторов 2"));
    })) << F.Table().data(F.Table().index(Bad, 1), Qt::ToolTipRole).toString().toStdString();
    EXPECT_TRUE(F.Table()
                    .data(F.Table().index(Normal, 0), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("ошибок CRC 0, повторов 0")));

    // The middle click on the tray lists the sensors in the tray's alarm.
    F.Tray().Click(Qt::MiddleButton, {600, 500});
    // The balloon is a top-level widget, so it is looked for among all of the application's.
    // Hidden balloons are passed over, since one may exist without having been shown by this
    // click.
    app::TBalloon* Balloon = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* B = qobject_cast<app::TBalloon*>(W); B && B->isVisible())
            Balloon = B;
    ASSERT_NE(Balloon, nullptr);
    EXPECT_TRUE(Balloon->TitleText().endsWith(QStringLiteral(":")));
    Balloon->close();
}

TEST_F(MonitorView, TheStatusLineShowsTheChosenSensorAndAnAlarmWithSignallingOffIsQuiet) {
    app::TMainWindow& F = Open();
    const int Normal = SensorAt(21.5), Hot = SensorAt(35);
    F.ShowSensStatus(Normal);
    F.AlarmOn(Hot); // alarm signalling off
    // Both option changes are awaited before the start, so that the first evaluated cycle already
    // works with them and one cycle is enough for the checks.
    ASSERT_TRUE(WaitUntil([&] {
        return (F.Sensors().Items(Normal)->Settings[devices::swDisplay] & devices::dispStatusBar) &&
               !(F.Sensors().Items(Hot)->Settings[devices::swOptions] & devices::optAlarm);
    }));
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    // Only the end of the panel is compared, because the chosen sensor's reading follows the
    // statistics in the same text.
    EXPECT_TRUE(F.StatusPanels().Text(6).endsWith(
        QStringLiteral(" Датчик \"") + QString::fromStdString(F.Sensors().Items(Normal)->Name) +
        QStringLiteral("\" : ") + Temp(3, 21.5)));
    EXPECT_EQ(F.SoundObject.SoundType(), 0);
    EXPECT_EQ(F.Tray().Object.LastType, 0);
    // The alarm is still recognized and kept as high; what the option takes away is the
    // signalling, meaning the sound, the tray and the marked point on the chart.
    EXPECT_EQ(F.Snapshot().LastAlarm[static_cast<size_t>(Hot)], devices::atHigh);
    EXPECT_EQ(F.Chart().PointStyle(F.Sensors().Items(Hot)->Settings[devices::swSeriesIndex]),
              devices::atNormal);
}

TEST_F(MonitorView, SensorOptionCommandsReachTheMonitorAndComeBackInTheTable) {
    app::TMainWindow& F = Open();
    F.SensorOn(0); // off while stopped
    ASSERT_TRUE(WaitUntil([&] { return F.Table().Cell(3, 0) == QStringLiteral("Выкл."); }));
    EXPECT_FALSE(F.Sensors().Items(0)->Enabled);
    F.SensorOn(0); // on again: an empty cell while stopped, even after a good read
    ASSERT_TRUE(WaitUntil([&] { return F.Sensors().Items(0)->Enabled; }));
    // The earlier reading must not come back with the sensor: while stopped there is no current
    // value, so the cell is empty until a cycle fills it.
    EXPECT_EQ(F.Table().Cell(3, 0), QString());
    // The sensors start with alarm, log and sound set, so inverting the alarm bit leaves log and
    // sound. The command applies to both sensors, and the wait watches the last one before the
    // first is checked.
    F.OptionsForAll(1, 2); // invert alarm signalling
    ASSERT_TRUE(WaitUntil([&] {
        return F.Sensors().Items(1)->Settings[devices::swOptions] ==
               (devices::optLog | devices::optSound);
    }));
    EXPECT_EQ(F.Sensors().Items(0)->Settings[devices::swOptions],
              devices::optLog | devices::optSound);
    // The command is a toggle: the first call picks the sensor for the tray and the second takes
    // it back, which leaves -1, no sensor.
    F.TrayOn(1);
    F.TrayOn(1);
    EXPECT_EQ(F.Tray().Object.SensorIndex, -1);
    // The lists the monitor saves at the end hold what the commands changed.
    F.close();
    // The first window has to be gone before another is created on the same files. F refers to a
    // destroyed object from here on; only G may be used.
    Form.reset();
    app::TMainWindow& G = Create();
    ASSERT_TRUE(WaitUntil([&] { return G.Sensors().Count() == 2; }));
    // The new window has only what was saved to go by, so the cleared alarm bit shows that the
    // change outlived the first one.
    EXPECT_EQ(G.Sensors().Items(0)->Settings[devices::swOptions],
              devices::optLog | devices::optSound);
}

TEST_F(MonitorView, AnOptionChangedWhileRunningKeepsSteadyReadingsInTheTable) {
    app::TMainWindow& F = Open();
    Fast();
    F.StartActionExecute();
    // By the second cycle the sensor has given the same value twice, so its reading counts as
    // unchanged when the rows are made anew.
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 2; }));
    const int Steady = SensorAt(21.5);
    ASSERT_EQ(F.Table().Cell(3, Steady), Temp(3, 21.5));
    // The monitor sends the changed lists back and the table's rows are made anew.
    F.LogOn(Steady);
    ASSERT_TRUE(WaitUntil([&] {
        return !(F.Sensors().Items(Steady)->Settings[devices::swOptions] & devices::optLog);
    }));
    // Checked as soon as the changed list is back: the new row must take over the known reading
    // and not wait for the sensor to change, which a steady one doesn't do.
    EXPECT_EQ(F.Table().Cell(3, Steady), Temp(3, 21.5));
    // A further cycle with the same value must leave the cell alone as well, so the check is
    // repeated after one more has been shown.
    const int Shown = F.CyclesShown();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() > Shown; }));
    EXPECT_EQ(F.Table().Cell(3, Steady), Temp(3, 21.5));
}

TEST_F(MonitorView, ABusShortWhileRunningGoesOfflineAndARetryReopens) {
    app::TMainWindow& F = Open();
    Fast();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    // The fixture calls this while the question is being asked, so the checks inside see the
    // window at that moment: already offline, with the error icon and the plain status line.
    // Returning true asks for a retry.
    RetryAnswer = [&] {
        EXPECT_EQ(F.State(), TMonitorState::Offline);
        EXPECT_EQ(F.Tray().Object.IconIndex, dialogs::picSensorError);
        EXPECT_TRUE(F.StatusPanels().Simple());
        return true;
    };
    // The simulated network belongs to the monitor, so the short is set through OnMonitor and not
    // from the test directly. The name must be that of the network in use, as the result is
    // dereferenced at once.
    OnMonitor([](monitor::TMonitor& M) {
        std::string Error;
        M.Adapters().Network("net.json", Error)->Shorted = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return !Questions.empty(); }));
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("Повторить?")));
    // The retry meets the short again: a second question; then the bus is mended.
    ASSERT_TRUE(WaitUntil([&] { return Questions.size() >= 2; }));
    // The short is still set, so another yes would only lead to the next question. Answering no
    // from here on ends the retries and leaves the window offline.
    RetryAnswer = [] { return false; };
    EXPECT_EQ(F.State(), TMonitorState::Offline);
    // The number of failed openings depends on how many retries have run by now, so only a lower
    // bound is checked. The stop is exact: monitoring ended once, and failed retries don't end it
    // again.
    EXPECT_GE(JournalCount("Ошибка инициализации сети"), 1);
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
    EXPECT_FALSE(F.StartAction->isEnabled());
}

TEST_F(MonitorView, TheLegendOpensTheSensorMenuAndTheChartIsSavedAsPictures) {
    app::TMainWindow& F = Open();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    // The legend lists the series in reverse: entry 0 is the last series, sensor 1's.
    emit F.Chart().LegendClicked(0, QPoint(10, 10));
    // The click leaves its mark in two places: the window's title takes the sensor's name, and the
    // menu's tag takes the sensor's index, which its commands then work on.
    EXPECT_EQ(F.windowTitle(), QString::fromStdString(F.Sensors().Items(1)->Name));
    EXPECT_EQ(F.LegendPopupTag, 1);
    EXPECT_TRUE(F.AlarmOnAction->isChecked());
    // The popup is hidden again so that it doesn't stay open over the rest of the test.
    F.LegendPopup->hide();

    // Each extension gets its own format, told by the file's first bytes.
    const std::pair<const char*, std::string> Pictures[] = {
        {"c.svg", "<?xml"}, {"c.PNG", "\x89PNG"}, {"c.pdf", "%PDF"}, {"c.bmp", "BM"}};
    // The upper-case extension in the list shows that case doesn't matter when the format is
    // chosen.
    for (const auto& [Name, Magic] : Pictures) {
        EXPECT_TRUE(F.SaveChartPicture(QString::fromStdString(Dir.File(Name)))) << Name;
        // Just the first bytes are compared. A file shorter than the expected start gives a
        // shorter string and fails, so an empty file can't pass.
        EXPECT_EQ(Dir.Read(Name).substr(0, Magic.size()), Magic) << Name;
    }
    // An extension without a format is refused before a file is created, and it adds nothing to
    // the four journal entries awaited below.
    EXPECT_FALSE(F.SaveChartPicture(QString::fromStdString(Dir.File("c.txt"))));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("c.txt")));
    ASSERT_TRUE(WaitUntil([&] { return JournalCount("График сохранен") == 4; }));
}

TEST_F(MonitorView, AChartWithNoSensorOnItSaysWhereToChooseThem) {
    app::TMainWindow& F = Open();
    // Freshly found sensors start off the chart.
    {
        // The loan gives the test access to the monitor's own list, which is a different one from
        // the window's F.Sensors(). The braces end it before the wait, so the monitor can go on
        // and send the changed list to the window.
        const monitor::TListLoan Loan = F.Monitor().Lend();
        ASSERT_TRUE(Loan);
        for (int I = 0; I < F.Monitor().Sensors().Count(); ++I)
            F.Monitor().Sensors().Items(I)->Settings[devices::swSeriesIndex] =
                devices::seriesOffChart;
    }
    ASSERT_TRUE(WaitUntil([&] {
        return F.Sensors().Items(0)->Settings[devices::swSeriesIndex] == devices::seriesOffChart;
    }));
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    EXPECT_EQ(F.Chart().SeriesCount(), 0);
    EXPECT_TRUE(F.Chart().Hint().contains(QStringLiteral("«График»")))
        << F.Chart().Hint().toStdString();
    // One flag for each sensor in list order: the first goes on the chart, the second stays off,
    // which is why one series is expected.
    F.Monitor().SetChartChoice({true, false}); // the options put one on
    ASSERT_TRUE(WaitUntil([&] { return F.Chart().Hint().isEmpty(); }));
    ASSERT_TRUE(WaitUntil([&] { return F.Chart().SeriesCount() == 1; }));
    F.StopActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == TMonitorState::Stopped; }));
    // The stop empties the chart again, but the hint must not return with it: it speaks of the
    // choice of sensors, and one is still chosen.
    EXPECT_TRUE(F.Chart().Hint().isEmpty());
}

TEST_F(MonitorView, PointClickWhilePausedShowsTheSensorsBalloon) {
    app::TMainWindow& F = Open();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    F.PauseActionExecute();
    // The width is fixed because the balloon's side depends on where the click falls: 10 is in the
    // left half of 600 and 500 in the right half, so the arrow changes from right to left.
    F.Chart().resize(600, 300);
    emit F.Chart().SeriesClicked(0, 0, QPoint(10, 10));
    EXPECT_EQ(F.Chart().Balloon.Title, QStringLiteral("Датчик \"") +
                                           QString::fromStdString(F.Sensors().Items(0)->Name) +
                                           QStringLiteral("\""));
    // The size is asserted first, since the next line indexes the list.
    ASSERT_EQ(F.Chart().Balloon.Text.size(), 1);
    EXPECT_TRUE(F.Chart().Balloon.Text[0].startsWith(QStringLiteral("Температура: ")));
    EXPECT_EQ(F.Chart().Balloon.Position, app::TBalloonPosition::ArrowTopRight);
    EXPECT_EQ(F.Chart().Balloon.Duration, 1500);
    emit F.Chart().SeriesClicked(0, 0, QPoint(500, 10));
    EXPECT_EQ(F.Chart().Balloon.Position, app::TBalloonPosition::ArrowTopLeft);
}

TEST_F(MonitorView, MuteSilencesTheAlarmUntilTheNextStart) {
    app::TMainWindow& F = Open();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.SoundObject.SoundType() == devices::atHigh; }));
    F.NoSoundActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.SoundObject.SoundType() == 4; }));
    // The alarm is still there, so another evaluated cycle would set the sound again if the mute
    // held for one cycle only. The type must still be 4 after it.
    const int Cycles = F.CyclesShown();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() > Cycles; }));
    EXPECT_EQ(F.SoundObject.SoundType(), 4);
    F.StopActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == TMonitorState::Stopped; }));
    // A new start lifts the mute, so the unchanged hot sensor is heard again.
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.SoundObject.SoundType() == devices::atHigh; }));
}

TEST_F(MonitorView, MonitoringGoesOnWhileAModalDialogOrABusyWindowHoldsItsThread) {
    // With AlwaysRb each cycle writes its readings even when they haven't changed, so the log's
    // growth can serve as proof that cycles go on. The settings are written before Open, which
    // reads them.
    WriteSettings("IntervalT=1\r\n[LogFile]\r\nAlwaysRb=1\r\n");
    app::TMainWindow& F = Open();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));

    // The options dialog stays open while the monitor goes from wait to wait: the log grows
    // meanwhile.
    std::uintmax_t AtOpen = 0, AtClose = 0;
    // This function takes the place of the usual way of running the options dialog, which lets the
    // test act while the dialog is open. It still returns the dialog's result to the caller.
    F.SetRunOptions([&](dialogs::TOptionsDialog& Dialog) {
        AtOpen = LogSize();
        QTimer Step;
        int Steps = 0;
        // The timer fires inside the dialog's own event loop. Each tick takes the monitor past a
        // wait, and the dialog closes once the log has grown. The step limit turns a halted
        // monitor into a failed check below and not an endless test.
        QObject::connect(&Step, &QTimer::timeout, &Dialog, [&] {
            MonitorClock.SkipWait();
            if (LogSize() > AtOpen || ++Steps > 5000)
                Dialog.reject();
        });
        Step.start(1);
        const int Result = Dialog.exec();
        AtClose = LogSize();
        return Result;
    });
    // The trigger returns only after the dialog has closed, so both sizes are set when they are
    // compared.
    F.OptionAction->trigger();
    EXPECT_GT(AtClose, AtOpen);

    // Even a window whose thread does not answer at all holds nothing up.
    const std::uintmax_t Before = LogSize();
    // This loop runs no event loop, so the window's thread handles nothing the monitor sends.
    // Several waits may be needed before a record is written, hence the loop; 100 of them is the
    // bound.
    for (int Waits = 0; Waits < 100 && LogSize() == Before; ++Waits)
        ASSERT_TRUE(MonitorClock.SkipWait(std::chrono::seconds(20)));
    EXPECT_GT(LogSize(), Before);
}

TEST_F(MonitorView, ARequestWakesTheMonitorWithoutItsClockMoving) {
    app::TMainWindow& F = Open();
    const uint64_t Before = MonitorClock.ElapsedMs();
    F.SensorOn(0);
    // The window's event loop alone, without moving the monitor's clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !F.Sensors().Items(0)->Enabled; }, 20000));
    // The unchanged clock shows that the request itself woke the monitor, and not a wait that
    // happened to run out.
    EXPECT_EQ(MonitorClock.ElapsedMs(), Before);
}

TEST_F(MonitorView, TheLogViewerReadsWhatTheMonitorWrites) {
    WriteSettings("IntervalT=1\r\n[LogFile]\r\nAlwaysRb=1\r\n");
    app::TMainWindow& F = Open();
    F.FormStart();
    Fast();
    RunCycles(2);
    ASSERT_TRUE(F.LogObjAction->isEnabled());
    dialogs::TLogViewer& Viewer = F.LogObjForm();
    // The size is taken once and used for the expected row count, so it must not change before the
    // viewer has read the log. The check against 32 also keeps the unsigned subtraction below from
    // wrapping round.
    const std::uintmax_t Written = LogSize();
    ASSERT_GT(Written, 32u);
    // If the timer's function didn't run, -1 would become a huge unsigned number in the comparison
    // and fail it.
    int Rows = -1;
    // It is queued before the trigger because the trigger holds this thread until the viewer
    // closes. The function runs inside the viewer's event loop, where it reads the row count and
    // closes the window.
    QTimer::singleShot(0, &Viewer, [&] {
        Rows = Viewer.Model().rowCount();
        Viewer.close();
    });
    F.LogObjAction->trigger();
    // The rows follow from the size alone: 32 bytes come off and each 103 of the rest make a row,
    // so 444 bytes give (444 - 32) / 103 = 4.
    EXPECT_EQ(static_cast<std::uintmax_t>(Rows), (Written - 32) / 103);
    EXPECT_FALSE(Viewer.DataLog().GetOpen()); // hidden, the viewer holds no file
    ASSERT_TRUE(WaitUntil([&] { return JournalCount("Завершен просмотр лог-файла") == 1; }));
    EXPECT_EQ(JournalCount("Начат просмотр лог-файла"), 1);
}

TEST_F(MonitorView, ScaleAppliedWhileRunningRedrawsTheTable) {
    app::TMainWindow& F = Open();
    const int Hot = SensorAt(35);
    Fast();
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    F.ApplyOptions([](config::TSettings& S) { S.TempFormat = devices::tfFarenheit; });
    // The sensor's value is constant, so the new text can only come from the scale: 35 °C is 95
    // °F, and the limit of 30 °C becomes 86 °F.
    ASSERT_TRUE(
        WaitUntil([&] { return F.Table().Cell(3, Hot) == Temp(3, 95, devices::tfFarenheit); }));
    EXPECT_EQ(F.Table().Cell(4, Hot), Temp(0, 86, devices::tfFarenheit));
    EXPECT_EQ(F.State(), TMonitorState::Running);
}
