// The "Настройка" command: the options dialog edits the window's settings, and OK applies them.

#include "FormFixture.h"

#include "dialogs/OptionWidgets.h"
#include "dialogs/OptionsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

using namespace vantrel;
using app::TMonitorState;
using dialogs::TOptionsDialog;

namespace {

class Options : public test::TFormTest {
protected:
    int Runs = 0;
    // Each run of the dialog shows it, lets Edit change it and closes it with OK or Cancel.
    void Answer(app::TMainWindow& F, std::function<void(TOptionsDialog&)> Edit, bool Ok = true) {
        F.SetRunOptions([this, Edit, Ok](TOptionsDialog& D) {
            ++Runs;
            D.show();
            Edit(D);
            if (Ok)
                D.accept();
            else
                D.reject();
            return D.result();
        });
    }
};

} // namespace

TEST_F(Options, OkAppliesTheSettingsAndCancelChangesNothing) {
    app::TMainWindow& F = Open();
    ASSERT_EQ(F.State(), TMonitorState::Stopped);
    ASSERT_TRUE(F.OptionAction->isEnabled());
    auto Edit = [](TOptionsDialog& D) {
        D.TempFormatGroup->SetItemIndex(1);
        D.TConvEdit->setValue(500);
        D.HRChk->setChecked(false);
        D.OverDriveChk->setChecked(false);
        D.SndLoop->setChecked(true);
        D.ChartList->Right()->item(0)->setSelected(true);
        D.ChartList->MoveLeft(false);
    };

    Answer(F, Edit, false);
    const config::TSettings Before = F.Settings;
    F.OptionAction->trigger();
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(F.Settings, Before);
    EXPECT_EQ(F.Sensors().Items(0)->Settings[devices::swSeriesIndex], -1);

    Answer(F, Edit);
    F.OptionAction->trigger();
    ASSERT_TRUE(WaitUntil([&] {
        return F.Sensors().Scale == devices::tfFarenheit &&
               F.Sensors().Items(0)->Settings[devices::swSeriesIndex] == -2;
    }));
    EXPECT_EQ(JournalCount("Настройки изменены"), 1);
    EXPECT_EQ(F.Sensors().TimeConv, 500u);
    EXPECT_TRUE(F.SoundObject.Loop);
    EXPECT_EQ(F.Sensors().Items(1)->Settings[devices::swSeriesIndex], -1);
    EXPECT_EQ(F.State(), TMonitorState::Stopped); // the port stayed: the session was not reopened
    bool HighRes = true, SkipFamily = true;
    OnMonitor([&](monitor::TMonitor& M) {
        HighRes = M.Sensors().GetHighResolution();
        SkipFamily = M.Sensors().GetSkipFamily();
    });
    EXPECT_FALSE(HighRes);
    EXPECT_FALSE(SkipFamily);
}

TEST_F(Options, ANewAdapterReopensTheSessionWithItsDriver) {
    app::TMainWindow& F = Open();
    Answer(F, [](TOptionsDialog& D) {
        D.PTypeCombo->setCurrentIndex(3); // DS1490
        D.PNumCombo->setCurrentIndex(0);  // USB1
    });
    F.OptionAction->trigger();
    EXPECT_EQ(F.Settings.PortType, 6);
    EXPECT_EQ(F.Settings.PortNum, 1);
    // No such adapter here: offline, with the offer to retry, and the options still at hand.
    ASSERT_TRUE(WaitUntil([&] { return Questions.size() == 1; }));
    EXPECT_EQ(F.State(), TMonitorState::Offline);
    EXPECT_TRUE(F.OptionAction->isEnabled());
    devices::TDriver Driver{};
    OnMonitor([&](monitor::TMonitor& M) { Driver = M.Session().GetPortType(); });
    EXPECT_EQ(Driver, devices::drvDS1490);
}

TEST_F(Options, ANewIntervalWhileRunningKeepsMonitoring) {
    app::TMainWindow& F = Open();
    Answer(F, [](TOptionsDialog& D) {
        EXPECT_FALSE(D.PTypeCombo->isEnabled());
        D.IntervalTEdit->setValue(5);
    });
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
    F.OptionActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return JournalCount("Настройки изменены") == 1; }));
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(F.State(), TMonitorState::Running);
    EXPECT_DOUBLE_EQ(F.Settings.IntervalT, 5);
}

// OK hands on the keys the user changed: a key the monitor changed while the dialog was open,
// whether the dialog shows it or not, keeps the monitor's value.
TEST_F(Options, AChangeTheMonitorMadeMeanwhileSurvivesOk) {
    app::TMainWindow& F = Open();
    Answer(F, [&](TOptionsDialog& D) {
        D.IntervalTEdit->setValue(5);
        F.Monitor().SetTrayIndex(1);
        F.Monitor().ChangeSettings([](config::TSettings& S) { S.MqttHost = "broker.lan"; });
        OnMonitor([](monitor::TMonitor&) {}); // both taken before OK
    });
    F.OptionAction->trigger();
    config::TSettings Monitor;
    ASSERT_TRUE(WaitUntil([&] {
        OnMonitor([&](monitor::TMonitor& M) { Monitor = M.Settings(); });
        return Monitor.IntervalT == 5;
    }));
    EXPECT_EQ(Monitor.TrayIndex, 1);
    EXPECT_EQ(Monitor.MqttHost, "broker.lan");
    EXPECT_DOUBLE_EQ(F.Settings.IntervalT, 5);
}
