// The views of the monitor on their own, without the main window: the bridge's signals, emitted
// by the test, are all they follow.

#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatusBar.h"
#include "app/TrayIcon.h"
#include "dialogs/Pictures.h"
#include "platform/DateTime.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

using monitor::TMonitorState;

class Views : public ::testing::Test {
protected:
    TTempDir Dir;
    platform::TVirtualEventPump Clock{platform::EncodeDate(2025, 3, 10) +
                                      platform::EncodeTime(12, 0, 0)};
    // Never started: the views only send it requests.
    monitor::TMonitor Monitor{monitor::TMonitorSetup{Dir.Path()}};
    lang::TTranslator Translator;
    config::TSettings Settings;
    app::TMonitorBridge Bridge{Monitor};
    app::TMonitorSnapshot Snapshot{Bridge};
    app::TViewContext Context{Bridge, Snapshot, Monitor, Settings, Translator, Clock};
    app::TStatusBar Status;
    app::TTrayIcon Tray{Context, nullptr};

    void SetUp() override { Status.Follow(Context); }

    // Two sensors on a DS9097E at COM1.
    void ReportList() {
        monitor::TListsEvent L;
        for (const char* Name : {"Boiler", "Attic"}) {
            L.Sensors.emplace_back(devices::TRom{});
            L.Sensors.back().Name = Name;
        }
        L.Adapter = "DS9097E";
        L.Port = "COM1";
        L.TimeConv = 750;
        L.Online = true;
        emit Bridge.ListsChanged(L);
    }
};

TEST_F(Views, StatusBarAndTrayFollowEachStateOnTheirOwn) {
    ReportList();
    emit Bridge.StateChanged(TMonitorState::Stopped, ""); // the session opened
    EXPECT_EQ(Status.Text(1), QStringLiteral("DS9097E"));
    EXPECT_EQ(Status.Text(2), QStringLiteral("COM1"));
    EXPECT_EQ(Status.Text(5), QStringLiteral("750µS"));
    EXPECT_EQ(Tray.Object.IconIndex, dialogs::picStop);
    EXPECT_TRUE(Tray.Object.Hint.contains(QStringLiteral("DS9097E")));
    EXPECT_TRUE(Tray.Object.Shown);

    struct Step {
        monitor::TMonitorState State;
        std::string Error;
        int TrayIcon;
        bool Gauge;
        bool Simple; // one text over the whole bar
    };
    const Step Steps[] = {
        {TMonitorState::Running, "", dialogs::picStart, true, false},
        {TMonitorState::Paused, "", dialogs::picPause, false, false},
        {TMonitorState::Running, "", dialogs::picStart, true, false},
        {TMonitorState::Stopped, "", dialogs::picStop, false, false},
        {TMonitorState::Offline, "port gone", dialogs::picSensorError, false, true},
    };
    for (const Step& S : Steps) {
        emit Bridge.StateChanged(S.State, S.Error);
        SCOPED_TRACE(static_cast<int>(S.State));
        EXPECT_EQ(Tray.Object.IconIndex, S.TrayIcon);
        EXPECT_EQ(Status.GaugeMode(), S.Gauge);
        EXPECT_EQ(Status.Simple(), S.Simple);
    }
    // The session's error shows in the tray's hint and across the status bar.
    EXPECT_EQ(Tray.Object.Hint, QStringLiteral("port gone"));
    EXPECT_EQ(Status.SimpleText(), QStringLiteral("port gone"));
}

TEST_F(Views, AListChangedWhileMonitoringLeavesTheTrayAndGaugeAlone) {
    ReportList();
    emit Bridge.StateChanged(TMonitorState::Stopped, "");
    emit Bridge.StateChanged(TMonitorState::Running, "");
    const QString Watching = Tray.Object.Hint;
    emit Bridge.Progress(40);
    ReportList();
    EXPECT_EQ(Tray.Object.Hint, Watching);
    EXPECT_EQ(Tray.Object.IconIndex, dialogs::picStart);
    EXPECT_TRUE(Status.GaugeMode());
    EXPECT_EQ(Status.GaugeValue(), 100); // ten sensors or fewer fill the gauge at once
}

} // namespace
} // namespace vantrel::test
