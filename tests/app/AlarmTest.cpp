// The alarm side of the main window on a simulated network: switches and port bits following
// the alarms, the tray picture and LED digits, the tray's balloon and the mute command.

#include "FormFixture.h"

#include "app/Balloon.h"
#include "devices/SwitchList.h"
#include "dialogs/OptionsDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>

using namespace vantrel;

namespace {

// The two thermometers of the fixture and a DS2405 switch.
const char* WithSwitch = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
    {"type": "DS2405", "output": false, "level": true}]})";

struct FakePlayer : app::TWavePlayer {
    int Plays = 0, Stops = 0;
    void Play(const std::string&, bool) override { ++Plays; }
    bool Playing() const override { return false; }
    void StopAll() override { ++Stops; }
};

class Alarm : public test::FormTest {
protected:
    devices::TSensorInfo* Switch = nullptr;

    app::TMainWindow& OpenWithSwitch() {
        app::TMainWindow& F = Open(WithSwitch);
        int Total = 0;
        F.SwLst().Search(Total);
        EXPECT_EQ(F.SwLst().Count(), 1);
        Switch = F.SwLst().Items(0);
        return F;
    }

    template <class Chip> Chip* ChipOf(const devices::TSensorInfo* Item) {
        onewire::RomCode Rom{};
        for (size_t B = 0; B < Rom.size(); ++B)
            Rom[B] = static_cast<uint8_t>(Item->ROM[B]);
        return dynamic_cast<Chip*>(Network().Find(Rom));
    }
    bool SwitchOn() { return ChipOf<onewire::SimSwitch>(Switch)->Output; }
    void SetCelsius(int Sensor, double C) {
        ChipOf<onewire::SimThermometer>(Form->TempLst().Items(Sensor))->Celsius.Base = C;
    }
    uint8_t PortByte() { return Form->Port().ReadByte(888); }
};

} // namespace

TEST_F(Alarm, TheSwitchFollowsTheHighAlarmWithoutLatchingAndStopReleasesIt) {
    app::TMainWindow& F = OpenWithSwitch();
    const int Hot = SensorAt(35);
    devices::TSensorInfo* Sensor = F.TempLst().Items(Hot);
    Sensor->MaxActuator = Switch;
    Sensor->Settings[devices::swMaxAction] = 1;
    Pump->Schedule(1000, [&] {
        EXPECT_TRUE(SwitchOn());
        SetCelsius(Hot, 29); // one degree inside the high limit
    });
    Pump->Schedule(4000, [&] {
        EXPECT_EQ(F.LastAlarm[static_cast<size_t>(Hot)], devices::atNormal);
        EXPECT_FALSE(SwitchOn());
        SetCelsius(Hot, 30); // exactly the limit is an alarm
    });
    Pump->Schedule(7000, [&] { EXPECT_TRUE(SwitchOn()); });
    RunFor(7500);
    EXPECT_FALSE(SwitchOn());
}

TEST_F(Alarm, OneSwitchForBothLimitsAndASwitchHeldByHand) {
    app::TMainWindow& F = OpenWithSwitch();
    devices::TSensorInfo* Sensor = F.TempLst().Items(SensorAt(35));
    Sensor->MaxActuator = Sensor->MinActuator = Switch;
    Sensor->Settings[devices::swMaxAction] = Sensor->Settings[devices::swMinAction] = 1;
    F.DoAlarm(Sensor, devices::atLow);
    EXPECT_TRUE(SwitchOn());
    F.DoAlarm(Sensor, devices::atHigh);
    EXPECT_TRUE(SwitchOn());
    F.DoAlarm(Sensor, devices::atError);
    EXPECT_FALSE(SwitchOn());

    // Switched on in the sensor manager: alarms and Stop leave it alone.
    F.SwLst().SetState(0, true);
    Switch->Settings[devices::swManualState] = 1;
    Pump->Schedule(1000, [&] { SetCelsius(SensorAt(35), 20); });
    RunFor(4000);
    EXPECT_TRUE(SwitchOn());
}

TEST_F(Alarm, PortBitsAreActiveLowAndFollowTheirLimit) {
    app::TMainWindow& F = Open();
    const int Hot = SensorAt(35);
    devices::TSensorInfo* Sensor = F.TempLst().Items(Hot);
    Sensor->Settings[devices::swMaxAction] = 888 * 1000 + 5;
    Sensor->Settings[devices::swMinAction] = 888 * 1000 + 6;
    F.Port().WriteByte(888, 0xFF);
    Pump->Schedule(1000, [&] { EXPECT_EQ(PortByte(), 0xFF & ~(1 << 5)); });
    RunFor(1500);
    EXPECT_EQ(PortByte(), 0xFF);

    F.DoAlarm(Sensor, devices::atLow);
    EXPECT_EQ(PortByte(), 0xFF & ~(1 << 6));
    F.DoAlarm(Sensor, devices::atHigh);
    EXPECT_EQ(PortByte(), 0xFF & ~(1 << 5));
    F.DoAlarm(Sensor, 0);
    EXPECT_EQ(PortByte(), 0xFF);

    // Codes that name no port: nothing is written.
    for (int32_t Code : {-1, -2, 0, 1, 999}) {
        F.DoPort(Code, true);
        EXPECT_EQ(PortByte(), 0xFF) << Code;
    }
}

TEST_F(Alarm, AnAlarmWithSignallingOffDrivesNothingAndReleases) {
    app::TMainWindow& F = OpenWithSwitch();
    devices::TSensorInfo* Sensor = F.TempLst().Items(SensorAt(35));
    Sensor->MaxActuator = Switch;
    Sensor->Settings[devices::swMaxAction] = 1;
    Sensor->Settings[devices::swMinAction] = 888 * 1000 + 1;
    Sensor->Settings[devices::swOptions] = 6;
    F.Port().WriteByte(888, 0);
    F.SwLst().SetState(0, true);
    Pump->Schedule(1000, [&] {
        EXPECT_FALSE(SwitchOn());
        EXPECT_EQ(PortByte(), 1 << 1); // released: the bit is set
    });
    RunFor(1500);
}

TEST_F(Alarm, TrayShowsTheChosenSensorsTemperatureUnlessItCallsForMore) {
    struct Case {
        double Celsius;
        devices::TTempFormat Scale;
        bool Enabled;
        int Icon;
        QColor Led;
    };
    const Case Cases[] = {
        {21.5, devices::tfCelsius, true, -1, QColor(255, 0, 0)},
        {-4, devices::tfCelsius, true, -1, QColor(0, 0, 255)},
        {0, devices::tfFarenheit, true, -1, QColor(0, 255, 255)},
        {0, devices::tfKelvin, true, -1, QColor(0, 255, 255)},
        {35, devices::tfCelsius, true, 23, {}},
        {-20, devices::tfCelsius, true, 24, {}},
        {21.5, devices::tfCelsius, false, 3, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Celsius);
        Form.reset();
        std::filesystem::remove(Dir.File("Vantrel.INI"));
        WriteSettings("IntervalT=2\r\nTempFormat=" + std::to_string(C.Scale) + "\r\n");
        app::TMainWindow& F =
            Open((R"({"devices": [{"type": "DS18B20", "th": 30, "tl": -10, "celsius": )" +
                  std::to_string(C.Celsius) + "}]}")
                     .c_str());
        F.TempLst().Items(0)->Enabled = C.Enabled;
        F.TrayOn(0);
        Pump->Schedule(1000, [&] {
            EXPECT_EQ(F.TrayObject.IconIndex, C.Icon);
            if (C.Icon == -1) {
                EXPECT_EQ(F.TrayObject.LIcon.LedColor, C.Led);
                EXPECT_EQ(F.TrayObject.LIcon.Count(), 1);
                EXPECT_EQ(
                    F.TrayObject.Hint,
                    "Датчик \"" + QString::fromStdString(F.TempLst().Items(0)->Name) + "\": " +
                        QString::fromStdString(devices::FormatTemp(C.Scale, 3, F.LastTemp[0])));
            } else if (C.Icon == 3) {
                EXPECT_EQ(F.TrayObject.Hint, QStringLiteral("Наблюдение-1 датчиков"));
            }
        });
        RunFor(1500);
    }
}

TEST_F(Alarm, ATraySensorBeyondTheListIsForgotten) {
    app::TMainWindow& F = Open();
    F.TrayObject.SensorIndex = 5;
    RunFor(1500);
    EXPECT_EQ(F.TrayObject.SensorIndex, -1);
}

TEST_F(Alarm, MiddleClickOnTheTrayListsTheSensorsInTheTraysAlarm) {
    app::TMainWindow& F = Open(R"({"devices": [
        {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 33, "th": 31, "tl": 10}]})");
    auto Balloons = [] {
        std::vector<app::TBalloon*> Found;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* B = qobject_cast<app::TBalloon*>(W); B && B->isVisible())
                Found.push_back(B);
        return Found;
    };
    F.TrIconClick(Qt::MiddleButton, {600, 500}); // stopped: nothing
    EXPECT_TRUE(Balloons().empty());
    Pump->Schedule(1000, [&] {
        F.TrIconClick(Qt::LeftButton, {600, 500});
        EXPECT_TRUE(Balloons().empty());
        F.TrIconClick(Qt::MiddleButton, {600, 500});
    });
    RunFor(1500);
    const auto Open = Balloons();
    ASSERT_EQ(Open.size(), 1u);
    EXPECT_TRUE(Open[0]->TitleText().endsWith(QStringLiteral("\nТревога макс.:")));
    const QStringList Lines = Open[0]->BodyText().split('\n');
    ASSERT_EQ(Lines.size(), 2);
    const auto T = [](double V) {
        return QString::fromStdString(devices::FormatTemp(devices::tfCelsius, 3, V));
    };
    EXPECT_TRUE(Lines.contains("\"" +
                               QString::fromStdString(F.TempLst().Items(SensorAt(35))->Name) +
                               "\" : " + T(35) + ">" + T(30)));
    EXPECT_TRUE(Lines[0].endsWith(">" + T(31)) || Lines[1].endsWith(">" + T(31)));
    EXPECT_EQ(F.BHint.Duration, 5000);
    Open[0]->close();
}

TEST_F(Alarm, WithLoopTheMuteCommandSilencesAndStaysOffUntilTheNextStart) {
    WriteSettings("IntervalT=2\r\n[Sound]\r\nLoop=1\r\n");
    app::TMainWindow& F = Open();
    auto Player = std::make_unique<FakePlayer>();
    FakePlayer* P = Player.get();
    F.SoundObject.SetPlayer(std::move(Player));
    Pump->Schedule(1000, [&] {
        EXPECT_TRUE(F.NoSoundAction->isEnabled());
        EXPECT_NEAR(F.Port().SpeakerHz(), 2000, 5);
        F.NoSoundAction->trigger();
        EXPECT_FALSE(F.NoSoundAction->isEnabled());
        EXPECT_EQ(F.Port().SpeakerHz(), 0u);
    });
    Pump->Schedule(4000, [&] { EXPECT_EQ(F.Port().SpeakerHz(), 0u); });
    RunFor(4500);
    EXPECT_EQ(P->Plays, 1);
    Pump->Schedule(1000, [&] { EXPECT_NEAR(F.Port().SpeakerHz(), 2000, 5); });
    RunFor(1500);
    EXPECT_EQ(P->Plays, 2);
    EXPECT_EQ(F.Port().SpeakerHz(), 0u); // Stop silenced it
}

TEST_F(Alarm, TheSpeakerClicksAtEveryConversionWhenSoSet) {
    WriteSettings("IntervalT=2\r\n[Sound]\r\nTakt=1\r\nEnabled=0\r\n");
    app::TMainWindow& F = Open();
    std::vector<uint32_t> Tones;
    F.Port().Sleep = [&](uint32_t Ms) { Tones.push_back(F.Port().SpeakerHz() * 1000 + Ms); };
    RunFor(4000); // two conversions
    ASSERT_EQ(Tones.size(), 2u);
    for (uint32_t T : Tones)
        EXPECT_NEAR(T, 500 * 1000 + 20, 1000);
}

TEST_F(Alarm, ClosingTheWindowReleasesEveryActuator) {
    app::TMainWindow& F = OpenWithSwitch();
    devices::TSensorInfo* Sensor = F.TempLst().Items(SensorAt(35));
    Sensor->MaxActuator = Switch;
    Sensor->Settings[devices::swMaxAction] = 1;
    Sensor->Settings[devices::swMinAction] = 888 * 1000 + 7;
    F.Port().WriteByte(888, 0);
    Pump->Schedule(1000, [&] {
        EXPECT_TRUE(SwitchOn());
        F.close();
    });
    F.StartActionExecute(); // returns when the closing ends the cycle
    EXPECT_FALSE(SwitchOn());
    EXPECT_EQ(PortByte(), 1 << 7);
}

TEST_F(Alarm, ClosingTheOptionsDialogSilencesALoopingAlarm) {
    WriteSettings("IntervalT=2\r\n[Sound]\r\nLoop=1\r\n");
    app::TMainWindow& F = Open();
    auto Player = std::make_unique<FakePlayer>();
    FakePlayer* P = Player.get();
    F.SoundObject.SetPlayer(std::move(Player));
    F.SetRunOptions([](dialogs::TOptionsDialog&) { return int(QDialog::Rejected); });
    Pump->Schedule(1000, [&] {
        ASSERT_EQ(P->Plays, 1);
        F.OptionAction->trigger();
        EXPECT_EQ(P->Stops, 1);
    });
    RunFor(1500);
}
