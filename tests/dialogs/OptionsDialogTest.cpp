// The options dialog: loading and storing the settings, the adapter and port lists, the pages
// open in each monitoring state, the sensors on the chart, bounds, sounds and colours.

#include "dialogs/OptionsDialog.h"
#include "dialogs/ColorList.h"
#include "dialogs/OptionWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

#include <memory>
#include <string>
#include <vector>

using namespace vantrel;
using dialogs::TOptionsDialog;

namespace {

// Writes every Play and Stop into one shared list, in call order, so a test can check the sequence
// as well as the files. A looping play of "/s/high.wav" is logged as "play /s/high.wav loop".
struct TFakeSound : dialogs::TSoundPreview {
    // Not owned: it points at the fixture's Sounds, which has to outlive the dialog holding this
    // object.
    std::vector<std::string>* Log;
    explicit TFakeSound(std::vector<std::string>* L) : Log(L) {}
    void Play(const std::string& File, bool Loop) override {
        Log->push_back("play " + File + (Loop ? " loop" : ""));
    }
    void Stop() override { Log->push_back("stop"); }
};

// Plays the owner of the dialog. It holds the settings, sensors and monitoring state, and answers
// the dialog's callbacks from its own fields. A test sets the fields, calls Show(), works the
// controls directly and then ends with accept() or reject().
class OptionForm : public ::testing::Test {
protected:
    // The owner's settings. The tests change these before Show() and compare them afterwards,
    // since OK delivers its result through WorkingCopy() and not here.
    config::TSettings Settings = config::DefaultSettings("/data/");
    monitor::TMonitorState State = monitor::TMonitorState::Stopped;
    std::vector<std::unique_ptr<devices::TSensorInfo>> Sensors;
    std::vector<QString> Warnings;
    std::vector<std::string> Sounds;
    // The answer given to a browse for a sound file; empty stands for a cancelled choice.
    QString BrowseAnswer;
    bool ModalWarnings = false;
    // The answer given to a request for a free colour; no value stands for a cancelled choice.
    std::optional<uint32_t> PickAnswer;
    // Declared last, so it is destroyed first: its callbacks capture this fixture and use the
    // fields above.
    std::unique_ptr<TOptionsDialog> Dialog;

    // Sensors "T1".."Tn", the first OnChart of them on the chart.
    void AddSensors(int Count, int OnChart) {
        for (int I = 0; I < Count; ++I) {
            devices::TRom Rom{};
            Rom[0] = 0x28;
            // The only ROM element that differs between the sensors, so that each has a ROM of its
            // own: T1 gets 1, T2 gets 2.
            Rom[1] = static_cast<int16_t>(I + 1);
            auto S = std::make_unique<devices::TSensorInfo>(Rom);
            S->Name = "T" + std::to_string(I + 1);
            // -1 puts a sensor on the chart without a series yet, -2 keeps it off. Numbers from 0
            // up are used by the tests for a sensor that already has its line.
            S->Settings[devices::swSeriesIndex] = I < OnChart ? -1 : -2;
            Sensors.push_back(std::move(S));
        }
    }

    // Builds the dialog on the first call and only shows it again on later ones. A reference from
    // an earlier call therefore stays valid, and a second Show() tests how the same object reloads
    // itself. show() returns at once, so the test can go on to work the controls.
    TOptionsDialog& Show() {
        if (!Dialog) {
            dialogs::TOptionsSetup Setup;
            // Passed by address, so a change to the fixture's Settings between two showings
            // reaches the dialog.
            Setup.Settings = &Settings;
            // Makes a new list at each call, so a sensor taken out of Sensors is missing from the
            // next answer.
            Setup.Sensors = [this] {
                std::vector<devices::TSensorInfo*> List;
                for (auto& S : Sensors)
                    List.push_back(S.get());
                return List;
            };
            // Read at the time of the call, which lets a test change the state while the dialog is
            // open.
            Setup.State = [this] { return State; };
            Setup.Warn = [this](const QString& T) {
                Warnings.push_back(T);
                if (!ModalWarnings)
                    return;
                // As a message box does: another window takes the focus while events run.
                QDialog Box(Dialog.get());
                // Has to be queued before exec(), which blocks: the timer fires inside the box's
                // own event loop and closes it.
                QTimer::singleShot(0, &Box, &QDialog::accept);
                Box.exec();
            };
            Setup.BrowseSound = [this](const QString&) { return BrowseAnswer; };
            Setup.PickColor = [this](uint32_t) { return PickAnswer; };
            // Type 6 has no device path and gets an empty string. For other types the port number
            // goes into the path, so port 2 becomes "/dev/port2".
            Setup.PortTarget = [](int Type, int Num) {
                return Type == 6 ? std::string() : "/dev/port" + std::to_string(Num);
            };
            Setup.Sound = std::make_unique<TFakeSound>(&Sounds);
            Dialog = std::make_unique<TOptionsDialog>(std::move(Setup));
        }
        Dialog->show();
        return *Dialog;
    }

    static QStringList Items(const QComboBox* C) {
        QStringList L;
        for (int I = 0; I < C->count(); ++I)
            L << C->itemText(I);
        return L;
    }
    static QStringList Items(const QListWidget* L) {
        QStringList R;
        for (int I = 0; I < L->count(); ++I)
            R << L->item(I)->text();
        return R;
    }
    // Puts text straight into the line edit inside the spin box. setValue() would pull the number
    // into the range first, so a value out of bounds could not be entered that way.
    static void Type(QAbstractSpinBox* Edit, const QString& Text) {
        Edit->findChild<QLineEdit*>()->setText(Text);
    }
    // Slot 1 has to be the one AddSensors fills as devices::swSeriesIndex, because the tests write
    // by that name and read back here.
    int SeriesIndex(int I) const { return Sensors[static_cast<size_t>(I)]->Settings[1]; }
};

TEST_F(OptionForm, AdapterChoiceOffersItsPortsAndKeepsTheStoredPosition) {
    Settings.PortType = 5;
    // Port numbers count from 1 and list positions from 0, so 2 selects the second item, "COM2".
    // The later switches of adapter keep that position: "LPT2", then the second USB port.
    Settings.PortNum = 2;
    TOptionsDialog& D = Show();
    EXPECT_EQ(D.PTypeCombo->currentText(), "DS9097U");
    EXPECT_EQ(Items(D.PNumCombo), QStringList({"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(D.PNumCombo->currentText(), "COM2");
    EXPECT_EQ(D.PNumCombo->itemData(1, Qt::ToolTipRole).toString(), "/dev/port2");

    D.PTypeCombo->setCurrentIndex(2); // DS1410E
    EXPECT_EQ(Items(D.PNumCombo), QStringList({"LPT1", "LPT2"}));
    EXPECT_EQ(D.PNumCombo->currentText(), "LPT2");
    D.PTypeCombo->setCurrentIndex(3); // DS1490
    EXPECT_EQ(Items(D.PNumCombo), QStringList({"USB1", "USB2", "USB3", "USB4"}));
    EXPECT_EQ(D.PNumCombo->currentIndex(), 1);
    D.PTypeCombo->setCurrentIndex(4); // the kernel's 1-Wire masters
    EXPECT_EQ(Items(D.PNumCombo), QStringList({"W11", "W12", "W13", "W14"}));
}

TEST_F(OptionForm, OkStoresAdapterAndPortAndTellsWhetherTheyChanged) {
    struct TCase {
        // Type and Num below are list positions, while the stored and wanted values are the
        // numbers kept in the settings. Item 3 with port item 0 is stored as type 6, port 1.
        int StoredType, StoredNum;
        int Type, Num; // chosen items; Num -1: left as the list offers it
        int WantType, WantNum;
        bool Changed;
    };
    for (const TCase& C : {TCase{1, 3, 3, 0, 6, 1, true},   // DS1490, USB1
                           TCase{1, 3, 2, -1, 2, 0, true},  // DS1410E has no LPT3: none chosen
                           TCase{2, 0, 2, -1, 2, 0, false}, // the same again
                           TCase{5, 2, 0, -1, 1, 2, true},  // the other serial adapter
                           TCase{6, 4, 3, -1, 6, 4, false},
                           TCase{7, 2, 4, -1, 7, 2, false}, // a kernel master stays one
                           TCase{1, 1, 4, 2, 7, 3, true}}) {
        // Set before Show(), because the controls are loaded on showing. accept() closes the
        // dialog, so the next round loads its own pair.
        Settings.PortType = C.StoredType;
        Settings.PortNum = C.StoredNum;
        TOptionsDialog& D = Show();
        D.PTypeCombo->setCurrentIndex(C.Type);
        if (C.Num >= 0)
            D.PNumCombo->setCurrentIndex(C.Num);
        D.accept();
        EXPECT_EQ(D.WorkingCopy().PortType, C.WantType);
        // A stored port the new adapter lacks becomes 0: port 3 has no place among the two LPT
        // ports. A stored 0 that is left alone comes back as 0 and does not count as a change.
        EXPECT_EQ(D.WorkingCopy().PortNum, C.WantNum);
        EXPECT_EQ(D.PortChanged(), C.Changed);
    }
}

// Offline leaves the adapter open to change just as Stopped does; Running and Paused lock both
// lists. The dialog is closed after each state so that the next showing judges the new one.
TEST_F(OptionForm, AdapterCannotBeChangedWhileWatching) {
    for (monitor::TMonitorState M :
         {monitor::TMonitorState::Running, monitor::TMonitorState::Paused,
          monitor::TMonitorState::Offline, monitor::TMonitorState::Stopped}) {
        State = M;
        TOptionsDialog& D = Show();
        const bool Open =
            M == monitor::TMonitorState::Offline || M == monitor::TMonitorState::Stopped;
        EXPECT_EQ(D.PTypeCombo->isEnabled(), Open);
        EXPECT_EQ(D.PNumCombo->isEnabled(), Open);
        D.reject();
    }
}

TEST_F(OptionForm, ControlsShowTheSettingsAndOkStoresThem) {
    Settings.IntervalT = 12.5;
    Settings.TConvert = 375;
    Settings.OverDrive = false;
    Settings.TempFormat = 2;
    Settings.AlwaysRb = true;
    Settings.MaxSize1 = 77;
    Settings.NewNameGroup = 4;
    Settings.StartupMin = true;
    Settings.ErrorSound = "/s/e.wav";
    Settings.Takt = true;
    TOptionsDialog& D = Show();
    EXPECT_DOUBLE_EQ(D.IntervalTEdit->value(), 12.5);
    EXPECT_EQ(D.TConvEdit->value(), 375);
    EXPECT_FALSE(D.OverDriveChk->isChecked());
    // Not set above, so this and the alarm sound below come from DefaultSettings, which puts the
    // given "/data/" in front of its sound files.
    EXPECT_TRUE(D.HRChk->isChecked());
    EXPECT_EQ(D.TempFormatGroup->ItemIndex(), 2);
    EXPECT_TRUE(D.AlwaysRb->isChecked());
    EXPECT_FALSE(D.ChangeRb->isChecked());
    EXPECT_EQ(D.MaxSizeEdit->value(), 77);
    EXPECT_EQ(D.NewNameGroup->ItemIndex(), 4);
    EXPECT_TRUE(D.StartupMinChk->isChecked());
    EXPECT_EQ(D.ErrorSndEdit->text(), "/s/e.wav");
    EXPECT_EQ(D.AlarmHSndEdit->text(), "/data/Sound/alarmH.wav");
    EXPECT_TRUE(D.SndTakt->isChecked());

    // Cancel leaves every field as it was.
    const config::TSettings Before = Settings;
    D.IntervalTEdit->setValue(3);
    D.SaveLogChk->setChecked(false);
    D.LegendChk->setChecked(false);
    D.reject();
    EXPECT_EQ(Settings, Before);

    // The result can be dropped: D still refers to the same dialog, now loaded afresh from
    // Settings.
    Show();
    EXPECT_DOUBLE_EQ(D.IntervalTEdit->value(), 12.5); // the dialog forgot the cancelled edits
    D.IntervalTEdit->setValue(0.25);
    D.TConvEdit->setValue(1000);
    D.HRChk->setChecked(false);
    D.TempFormatGroup->SetItemIndex(1);
    D.StartupWinChk->setChecked(true);
    D.StartupStartChk->setChecked(true);
    D.SaveLogChk->setChecked(false);
    D.MaxSizeChk1->setChecked(false);
    D.ArchiveChk->setChecked(false);
    D.MaxSizeEdit->setValue(2048);
    // The two radio buttons exclude each other, so checking this one clears AlwaysRb, which was on
    // in the loaded settings.
    D.ChangeRb->setChecked(true);
    D.NewNameGroup->SetItemIndex(0);
    D.AlarmLSndEdit->setText("/s/low.wav");
    D.SndEnabled->setChecked(false);
    D.SndLoop->setChecked(true);
    D.SndSpeaker->setChecked(false);
    D.accept();
    EXPECT_DOUBLE_EQ(D.WorkingCopy().IntervalT, 0.25);
    EXPECT_EQ(D.WorkingCopy().TConvert, 1000);
    EXPECT_FALSE(D.WorkingCopy().HighRes);
    EXPECT_EQ(D.WorkingCopy().TempFormat, 1);
    EXPECT_TRUE(D.WorkingCopy().StartupWin);
    EXPECT_TRUE(D.WorkingCopy().StartupStart);
    EXPECT_FALSE(D.WorkingCopy().SaveLog);
    EXPECT_FALSE(D.WorkingCopy().MaxSizeChk1);
    EXPECT_FALSE(D.WorkingCopy().Archive);
    // The size is stored although its check box was cleared above, so switching the limit off does
    // not lose the number.
    EXPECT_EQ(D.WorkingCopy().MaxSize1, 2048);
    EXPECT_FALSE(D.WorkingCopy().AlwaysRb);
    EXPECT_EQ(D.WorkingCopy().NewNameGroup, 0);
    EXPECT_EQ(D.WorkingCopy().AlarmLSound, "/s/low.wav");
    EXPECT_FALSE(D.WorkingCopy().SoundEnabled);
    EXPECT_TRUE(D.WorkingCopy().Loop);
    EXPECT_FALSE(D.WorkingCopy().Speaker);
    EXPECT_FALSE(D.PortChanged());
}

TEST_F(OptionForm, ChartControlsEditAWorkingCopyThatOkHandsOver) {
    Settings.LeftAxisAuto = false;
    TOptionsDialog& D = Show();
    EXPECT_TRUE(D.MaxLeft->isEnabled());
    // Automatic scaling takes the limits of the left axis out of use, so both edits are disabled
    // until it is switched off again.
    D.AutoChk->setChecked(true);
    EXPECT_FALSE(D.MaxLeft->isEnabled());
    EXPECT_FALSE(D.MinLeft->isEnabled());
    D.AutoChk->setChecked(false);
    D.MaxLeft->setValue(40);
    D.MinLeft->setValue(-10.5);
    D.Ticks->setValue(12);
    D.MinorTicks->setValue(3);
    D.VertGridChk->setChecked(false);
    D.LegendChk->setChecked(false);
    // The copy changes at once and is handed back on OK; the owner's fields stay as they were.
    EXPECT_EQ(D.WorkingCopy().BottomAxisTicks, 12);
    EXPECT_FALSE(D.WorkingCopy().BottomAxisGrid);
    // 35 is the default tick count. It must survive both the edit and OK, since applying the copy
    // is the owner's task.
    EXPECT_EQ(Settings.BottomAxisTicks, 35);
    D.accept();
    EXPECT_DOUBLE_EQ(D.WorkingCopy().LeftAxisMax, 40);
    EXPECT_DOUBLE_EQ(D.WorkingCopy().LeftAxisMin, -10.5);
    EXPECT_EQ(D.WorkingCopy().BottomAxisTicks, 12);
    EXPECT_EQ(D.WorkingCopy().BottomAxisMinor, 3);
    EXPECT_FALSE(D.WorkingCopy().BottomAxisGrid);
    // Vertical grid lines belong to the bottom axis, so clearing VertGridChk must leave the grid
    // of the left axis on.
    EXPECT_TRUE(D.WorkingCopy().LeftAxisGrid);
    EXPECT_FALSE(D.WorkingCopy().LegendVisible);
    EXPECT_FALSE(D.WorkingCopy().LeftAxisAuto);
    EXPECT_EQ(Settings.BottomAxisTicks, 35);
}

TEST_F(OptionForm, PagesOtherThanTheFirstOpenOnlyWhileStopped) {
    State = monitor::TMonitorState::Running;
    TOptionsDialog& D = Show();
    // The switch is undone at once while monitoring runs, so the first page and its help number 13
    // remain. Once stopped, page 3 opens and gives 16.
    D.PageControl1->setCurrentIndex(2);
    EXPECT_EQ(D.PageControl1->currentIndex(), 0);
    EXPECT_EQ(D.HelpContext(), 13);
    D.reject();

    State = monitor::TMonitorState::Stopped;
    Show();
    D.PageControl1->setCurrentIndex(3);
    EXPECT_EQ(D.PageControl1->currentIndex(), 3);
    EXPECT_EQ(D.HelpContext(), 16);
    // A state change while the dialog is open is respected too.
    D.PageControl1->setCurrentIndex(0);
    // Offline closes the other pages although the adapter lists stay enabled in that state.
    State = monitor::TMonitorState::Offline;
    D.PageControl1->setCurrentIndex(4);
    EXPECT_EQ(D.PageControl1->currentIndex(), 0);
    D.reject();
    Show();
    EXPECT_EQ(D.PageControl1->currentIndex(), 0); // shown again: back on the first page
}

TEST_F(OptionForm, AtMostFifteenSensorsGoOnTheChart) {
    // Five of seventeen are on the chart, which leaves twelve in the left list and room for ten.
    AddSensors(17, 5);
    TOptionsDialog& D = Show();
    QListWidget* Left = D.ChartList->Left();
    QListWidget* Right = D.ChartList->Right();
    EXPECT_EQ(Items(Right), QStringList({"T1", "T2", "T3", "T4", "T5"}));
    ASSERT_EQ(Left->count(), 12);

    // 5 + 12 = 17 is over the limit. The whole move is refused, rather than the first ten being
    // taken.
    D.ChartList->MoveRight(true); // all twelve
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Максимальное количество\nдатчиков на графике \nне более 15");
    EXPECT_EQ(Right->count(), 5);

    // One too many: 5 + 11 = 16 is refused as well.
    for (int I = 0; I < 11; ++I)
        Left->item(I)->setSelected(true);
    D.ChartList->MoveRight(false);
    EXPECT_EQ(Warnings.size(), 2u);
    EXPECT_EQ(Right->count(), 5);

    // The refused move has kept the selection, so dropping T16 leaves exactly ten selected, T6 to
    // T15.
    Left->item(10)->setSelected(false);
    D.ChartList->MoveRight(false); // ten: fifteen on the chart
    EXPECT_EQ(Warnings.size(), 2u);
    EXPECT_EQ(Right->count(), 15);
    EXPECT_EQ(Items(Left), QStringList({"T16", "T17"}));

    // Clears whatever is still selected after the move, so that only T1 goes back.
    Right->clearSelection();
    Right->item(0)->setSelected(true);
    D.ChartList->MoveLeft(false); // moving back is always allowed
    EXPECT_EQ(Right->count(), 14);

    D.accept();
    // T1 was on the chart at the start and is now written as off it; T2 to T15 are on, T16 and T17
    // were not moved.
    EXPECT_EQ(SeriesIndex(0), -2);
    for (int I = 1; I < 15; ++I)
        EXPECT_EQ(SeriesIndex(I), -1) << I;
    EXPECT_EQ(SeriesIndex(15), -2);
    EXPECT_EQ(SeriesIndex(16), -2);
}

TEST_F(OptionForm, ChartListIsLeftAloneWhileTheChartShowsLines) {
    AddSensors(3, 1);
    TOptionsDialog& D = Show();
    // This first showing, while stopped, fills the list with T1 on the right. The showings below
    // must leave that content alone.
    D.reject();
    // Running or paused, the sensors carry their series; neither show nor OK touches them.
    for (monitor::TMonitorState M :
         {monitor::TMonitorState::Running, monitor::TMonitorState::Paused}) {
        State = M;
        Sensors[0]->Settings[devices::swSeriesIndex] = 0;
        Sensors[2]->Settings[devices::swSeriesIndex] = 1;
        Show();
        EXPECT_EQ(Items(D.ChartList->Right()), QStringList({"T1"}));
        D.accept();
        EXPECT_EQ(SeriesIndex(0), 0);
        EXPECT_EQ(SeriesIndex(1), -2);
        EXPECT_EQ(SeriesIndex(2), 1);
    }
    // A sensor removed while the list showed it is not written.
    State = monitor::TMonitorState::Stopped;
    for (auto& S : Sensors)
        S->Settings[devices::swSeriesIndex] = -2;
    Show();
    D.ChartList->MoveRight(true);
    // Destroys T3 while the list still shows it. A pointer kept from the filling of the list would
    // dangle when OK stores the choice; T1 and T2 must still be written.
    Sensors.pop_back();
    D.accept();
    EXPECT_EQ(SeriesIndex(0), -1);
    EXPECT_EQ(SeriesIndex(1), -1);
}

TEST_F(OptionForm, OutOfBoundsValuesAreRefusedWithTheirMessage) {
    struct TCase {
        // The object name of the edit. The search goes by the common base class because the table
        // mixes whole-number and decimal spin boxes.
        const char* Edit;
        QString Typed;
        QString Message;
    };
    const TCase Cases[] = {
        {"TConvEdit", "99", "Время преобразования 99(µS) выходит из диапазона 100-5000(µS)"},
        {"TConvEdit", "5001", "Время преобразования 5001(µS) выходит из диапазона 100-5000(µS)"},
        {"IntervalTEdit", "0",
         "Время интервала опроса 0(сек.) выходит из диапазона 0.01-1300000.00(сек.)"},
        {"MaxSizeEdit", "0", "Макс. размер лог-файла от 1Кб и более"},
        {"MqttPortEdit", "0", "Порт брокера 0 выходит из диапазона 1-65535"},
        {"MqttPortEdit", "65536", "Порт брокера 65536 выходит из диапазона 1-65535"},
    };
    for (const TCase& C : Cases) {
        // Each round counts its own warnings, and exactly one is expected.
        Warnings.clear();
        TOptionsDialog& D = Show();
        auto* Edit = D.findChild<QAbstractSpinBox*>(C.Edit);
        ASSERT_TRUE(Edit);
        Type(Edit, C.Typed);
        const config::TSettings Before = Settings;
        D.accept(); // refused: the dialog stays open
        EXPECT_TRUE(D.isVisible()) << C.Edit;
        ASSERT_EQ(Warnings.size(), 1u) << C.Edit;
        EXPECT_EQ(Warnings[0], C.Message);
        // Only the start is compared, which leaves room for a suffix after the number.
        EXPECT_TRUE(Edit->text().startsWith(C.Typed)); // the value stays in the edit
        EXPECT_EQ(Settings, Before);
        // Drops the bad value, so the next round starts from valid settings and sees only the
        // warning for its own edit.
        D.reject();
    }
}

TEST_F(OptionForm, MqttPageEditsTheCopyAndOkHandsItBack) {
    Settings.MqttHost = "broker.lan";
    Settings.MqttPort = 8883;
    Settings.MqttQoS = 1;
    Settings.MqttPasswordFile = "/etc/vantrel/mqtt-password";
    TOptionsDialog& D = Show();
    EXPECT_FALSE(D.MqttEnabledChk->isChecked());
    EXPECT_EQ(D.MqttHostEdit->text(), "broker.lan");
    EXPECT_EQ(D.MqttPortEdit->value(), 8883);
    EXPECT_EQ(D.MqttQoSCombo->currentIndex(), 1);
    EXPECT_EQ(D.MqttPasswordFileEdit->text(), "/etc/vantrel/mqtt-password");
    EXPECT_EQ(D.MetricsListenEdit->text(), "127.0.0.1:9671");

    D.MqttEnabledChk->setChecked(true);
    // The blanks around the host are there to be trimmed: "mqtt.example" is stored.
    D.MqttHostEdit->setText(" mqtt.example ");
    // Entered as text, so OK has to read the number from the edit.
    Type(D.MqttPortEdit, "1884");
    D.MqttTLSChk->setChecked(true);
    D.MqttCAFileEdit->setText("/etc/ssl/ca.pem");
    D.MqttUserEdit->setText("vantrel");
    D.MqttClientIdEdit->setText("boiler");
    D.MqttTopicPrefixEdit->setText("home/boiler");
    D.MqttQoSCombo->setCurrentIndex(2);
    D.MqttRetainChk->setChecked(false);
    D.MqttDiscoveryChk->setChecked(true);
    D.MqttMonitorCommandsChk->setChecked(true);
    D.MetricsEnabledChk->setChecked(true);
    D.MetricsListenEdit->setText("[::1]:9100");
    const config::TSettings Before = Settings;
    D.accept();
    EXPECT_FALSE(D.isVisible());
    EXPECT_EQ(Settings, Before); // the owner applies the copy
    const config::TSettings& W = D.WorkingCopy();
    EXPECT_TRUE(W.MqttEnabled);
    EXPECT_EQ(W.MqttHost, "mqtt.example");
    EXPECT_EQ(W.MqttPort, 1884);
    EXPECT_TRUE(W.MqttTLS);
    EXPECT_EQ(W.MqttCAFile, "/etc/ssl/ca.pem");
    EXPECT_EQ(W.MqttUser, "vantrel");
    // Not edited here, so the loaded path must pass through unchanged.
    EXPECT_EQ(W.MqttPasswordFile, "/etc/vantrel/mqtt-password");
    EXPECT_EQ(W.MqttClientId, "boiler");
    EXPECT_EQ(W.MqttTopicPrefix, "home/boiler");
    EXPECT_EQ(W.MqttQoS, 2);
    EXPECT_FALSE(W.MqttRetain);
    EXPECT_TRUE(W.MqttDiscovery);
    // The two command options are separate: allowing monitor commands must not allow switch
    // commands too.
    EXPECT_FALSE(W.MqttSwitchCommands);
    EXPECT_TRUE(W.MqttMonitorCommands);
    EXPECT_TRUE(W.MetricsEnabled);
    EXPECT_EQ(W.MetricsListen, "[::1]:9100");
}

TEST_F(OptionForm, AMetricsAddressThatIsNotHostAndPortIsRefused) {
    // In turn: no host, no port after the colon, an IPv6 address without brackets, and port 0.
    // With brackets, "[::1]:9100" is accepted by the MQTT page test above.
    for (const QString Typed : {"9671", "localhost:", "::1:9671", "127.0.0.1:0"}) {
        Warnings.clear();
        TOptionsDialog& D = Show();
        D.MetricsListenEdit->setText(Typed);
        D.accept();
        EXPECT_TRUE(D.isVisible()) << Typed.toStdString();
        // A refusal also opens the page that holds the edit, so the user sees what to correct.
        EXPECT_EQ(D.PageControl1->currentWidget(), D.MqttSheet);
        ASSERT_EQ(Warnings.size(), 1u);
        EXPECT_EQ(Warnings[0], "Адрес метрик \"" + Typed +
                                   "\" должен иметь вид АДРЕС:ПОРТ, например 127.0.0.1:9671");
        D.reject();
    }
}

TEST_F(OptionForm, LeavingAnEditOutOfBoundsWarnsAndKeepsTheFocus) {
    TOptionsDialog& D = Show();
    // Focus changes reach the edits only in the active window, and the check on leaving an edit
    // depends on them.
    QApplication::setActiveWindow(&D);
    D.TConvEdit->setFocus();
    Type(D.TConvEdit, "99");
    D.OverDriveChk->setFocus(Qt::TabFocusReason);
    // Lets queued events run before the focus is checked, in case it is handed back from the event
    // loop.
    QApplication::processEvents();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(Warnings[0].startsWith("Время преобразования 99(µS)"));
    EXPECT_EQ(QApplication::focusWidget(), D.TConvEdit);
    EXPECT_EQ(D.TConvEdit->text(), "99");

    // Within bounds nothing is said.
    Type(D.TConvEdit, "100");
    D.OverDriveChk->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Warnings.size(), 1u);
    // The arrows stop at the bounds.
    D.TConvEdit->setValue(4990);
    // No whole step fits exactly three times into the 10 left above 4990, so 5000 can only be
    // reached by stopping at the bound.
    D.TConvEdit->stepBy(3);
    EXPECT_EQ(D.TConvEdit->value(), 5000);
    D.reject();
}

TEST_F(OptionForm, OkWithAnEditOutOfBoundsWarnsOnce) {
    // The warning opens a real box this time. It takes the focus from the edit while the first
    // check is still under way, which could set off a second one.
    ModalWarnings = true;
    TOptionsDialog& D = Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&D));
    D.TConvEdit->setFocus();
    Type(D.TConvEdit, "99");
    // A click rather than a call of accept(): it can take the focus off the edit before OK is
    // handled, so there are two occasions to warn and only one may be used.
    QTest::mouseClick(D.OkBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(D.isVisible());
    D.reject();
}

TEST_F(OptionForm, MaxSizeOnAClosedPageDoesNotBlockOk) {
    // Below the lower bound of 1, yet it must not hold up OK while running, when the user could
    // not open the log page to correct it.
    Settings.MaxSize1 = 0; // the file may hold anything
    State = monitor::TMonitorState::Running;
    TOptionsDialog& D = Show();
    D.accept();
    EXPECT_FALSE(D.isVisible());
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(Settings.MaxSize1, 0);

    State =
        monitor::TMonitorState::Stopped; // the page can be opened: it is, and the value is refused
    Show();
    D.accept();
    EXPECT_TRUE(D.isVisible());
    EXPECT_EQ(D.PageControl1->currentWidget(), D.LogSheet);
    EXPECT_EQ(Warnings.size(), 1u);
    D.reject();
}

TEST_F(OptionForm, SoundButtonsPlayAndStop) {
    Settings.ErrorSound = "/s/error.wav";
    Settings.AlarmHSound = "/s/high.wav";
    TOptionsDialog& D = Show();
    D.ErrorSndPlay->click();
    D.SndLoop->click(); // on, and stops
    D.AlarmHSndPlay->click();
    D.AlarmLSndStop->click();
    // Set before the click, as the callback reads the answer at that moment.
    BrowseAnswer = "/s/chosen.wav";
    D.AlarmLSndBrowse->click(); // the chosen file plays at once
    EXPECT_EQ(D.AlarmLSndEdit->text(), "/s/chosen.wav");
    BrowseAnswer.clear();
    D.ErrorSndBrowse->click(); // cancelled: nothing
    EXPECT_EQ(D.ErrorSndEdit->text(), "/s/error.wav");
    D.reject();
    // A play is preceded by a stop, so two sounds do not overlap. The first pair is the error
    // sound, before looping is on. Then come the loop box, the looping high alarm, the stop button
    // and the chosen file. The last stop comes from closing the dialog; the cancelled browse adds
    // nothing.
    EXPECT_EQ(Sounds, (std::vector<std::string>{"stop", "play /s/error.wav", "stop", "stop",
                                                "play /s/high.wav loop", "stop", "stop",
                                                "play /s/chosen.wav loop", "stop"}));
}

TEST_F(OptionForm, ColourSelectorsEditTheirColours) {
    Settings.TableFixColor = 0x123456;
    TOptionsDialog& D = Show();
    // The page opens because the state is Stopped. ColorBox1 follows the ChartColor selector,
    // ColorBox2 follows TableColor and ColorBox3 follows StatusColor.
    D.PageControl1->setCurrentWidget(D.ColorSheet);
    EXPECT_EQ(D.ColorBox1->currentText(), "Серебристый");
    EXPECT_EQ(D.ColorBox2->currentText(), "Белый");
    EXPECT_EQ(D.ColorBox3->currentText(), "Серебристый");

    D.TableColor->setCurrentIndex(2); // "Колонки": a colour the list does not name
    EXPECT_EQ(D.ColorBox2->currentText(), "$00123456");
    const int Red = D.ColorBox2->findText("Красный");
    // Emits the signal a user's choice would send; setting the index from code does not send
    // activated.
    D.ColorBox2->activated(Red);
    // Red is in the lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(D.WorkingCopy().TableFixColor, 0x0000FFu);

    D.TableColor->setCurrentIndex(4); // the empty item edits nothing
    D.ColorBox2->activated(D.ColorBox2->findText("Салатовый"));
    D.StatusColor->setCurrentIndex(1);
    EXPECT_EQ(D.ColorBox3->currentText(), "Чёрный");
    D.ColorBox3->activated(D.ColorBox3->findText("Выделение (тема)"));
    PickAnswer = 0xABCDEF;
    // The last item asks PickColor. The answer becomes the colour of the selected chart item, and
    // the box shows its number because the list has no name for it.
    D.ColorBox1->activated(D.ColorBox1->findText("(Другой...)"));
    EXPECT_EQ(D.ColorBox1->currentText(), "$00ABCDEF");
    PickAnswer.reset();
    D.ChartColor->setCurrentIndex(2);
    D.ColorBox1->activated(D.ColorBox1->findText("(Другой...)")); // cancelled
    // After a cancelled choice the box returns to the stored colour and does not stay on
    // "(Другой...)".
    EXPECT_EQ(D.ColorBox1->currentText(), "Чёрный");

    D.accept();
    config::TSettings Want = config::DefaultSettings("/data/");
    Want.ChartBGColor = 0xABCDEF;
    Want.TableFixColor = 0x0000FF;
    // A theme colour is stored as the flag with its index, not as a fixed RGB value, so it can
    // follow the palette.
    Want.StatusFontColor = dialogs::SystemColorFlag | 13;
    // Comparing the whole structure also catches stray writes, such as one made while the empty
    // table item was selected.
    EXPECT_EQ(D.WorkingCopy(), Want);
    Settings = D.WorkingCopy(); // what the owner does with it

    // Opening the page again starts from the first item of each selector.
    Show();
    D.PageControl1->setCurrentWidget(D.ColorSheet);
    // It was left on item 4, so 0 shows that the selectors are reset.
    EXPECT_EQ(D.TableColor->currentIndex(), 0);
    EXPECT_EQ(D.ColorBox1->currentText(), "$00ABCDEF");
    D.reject();
}

TEST(ColorList, NamesAndColoursOfColourNumbers) {
    // The bytes run blue, green, red: 0x808000 has blue and green at half and no red.
    EXPECT_EQ(dialogs::ColorDisplayName(0x808000), "Сине-зелёный");
    EXPECT_EQ(dialogs::ColorDisplayName(0xF0CAA6), "Небесно-голубой");
    EXPECT_EQ(dialogs::ColorDisplayName(0xFF000005), "Окно (тема)");
    EXPECT_EQ(dialogs::ColorDisplayName(0xFF000002), "$FF000002"); // another desktop's caption
    EXPECT_EQ(dialogs::ColorDisplayName(0x20000000), "По умолчанию");
    EXPECT_EQ(dialogs::ColorDisplayName(0x00C0FFEE), "$00C0FFEE");
    // 0x8000FF splits into red 255, green 0 and blue 128; ColorNumber below must give the same
    // number back.
    EXPECT_EQ(dialogs::ColorOf(0x8000FF), QColor(255, 0, 128));
    EXPECT_EQ(dialogs::ColorNumber(QColor(255, 0, 128)), 0x8000FFu);
    // Compared with the running palette, since a theme colour has no fixed RGB value.
    EXPECT_EQ(dialogs::ColorOf(0xFF00000D), QApplication::palette().color(QPalette::Highlight));
}

TEST(ColorList, EveryNamedColourIsListedOnceUnderItsOwnName) {
    dialogs::TColorBox Box;
    const auto Named = dialogs::NamedColors();
    // insert() reports false in its second field for a value already present, which is how a
    // colour named twice is found.
    std::set<uint32_t> Values;
    for (const dialogs::TNamedColor& C : Named)
        EXPECT_TRUE(Values.insert(C.Value).second) << std::hex << C.Value << " named twice";
    // One more than the named colours, for the item that asks for a free one. This must hold
    // before the loop below reads the items by position.
    ASSERT_EQ(Box.count(), static_cast<int>(Named.size()) + 1);
    for (int I = 0; I < static_cast<int>(Named.size()); ++I) {
        // The box has to keep the order of the table, as names and values are compared position by
        // position.
        EXPECT_EQ(Box.itemText(I), QString::fromUtf8(Named[static_cast<size_t>(I)].Name));
        EXPECT_EQ(Box.itemData(I).value<uint32_t>(), Named[static_cast<size_t>(I)].Value);
    }
    EXPECT_EQ(Box.itemText(Box.count() - 1), "(Другой...)");
}

} // namespace
