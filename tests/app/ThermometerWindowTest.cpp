// The thermometer window: its scale in the display scale, the range check and the saved range,
// the shown reading, and how the sensor menu and the monitoring cycle open and close it.

#include "FormFixture.h"

#include "dialogs/Pictures.h"

#include "app/ThermometerWindow.h"
#include "lang/LangFile.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

using namespace vantrel;

namespace {

// Tests the window without a main form. It reaches its surroundings through the callbacks of
// TThermometerSetup, and these read the fixture's fields at the moment of each call. A test can
// therefore change Scale, Listed, Saved or Sensor between two calls, and the open window meets the
// new value.
class Thermo : public ::testing::Test {
protected:
    // No language file is loaded into it, so the warnings and captions expected below are the
    // built-in Russian ones.
    lang::TTranslator Texts;
    devices::TTempFormat Scale = devices::tfCelsius;
    std::vector<QString> Warnings;
    // False makes the Sensor callback return null, which is how the window learns that its sensor
    // has left the list.
    bool Listed = true;
    devices::TSensorInfo Sensor{devices::TRom{0x28, 1, 2, 3, 4, 5, 6, 7}};
    std::unique_ptr<app::TThermometerWindow> Form;
    // Empty until the window saves a range, so a test can tell "nothing saved" from any saved
    // pair.
    std::optional<config::TThermoScale> Saved;

    // Puts a fresh window in Form and gives the sensor its name and options again. A test that
    // wants another name or other options must set them after this call, or they are overwritten.
    app::TThermometerWindow& Make() {
        app::TThermometerSetup S;
        S.SavedScale = [this] { return Saved; };
        // The parameter hides the field Scale here: what is saved is the range, not the display
        // scale.
        S.SaveScale = [this](const config::TThermoScale& Scale) { Saved = Scale; };
        S.Scale = [this] { return Scale; };
        S.Message = [this](lang::TMes Id) { return QString::fromStdString(Texts.Message(Id)); };
        S.Warn = [this](const QString& T) { Warnings.push_back(T); };
        S.Sensor = [this](int Index) { return Listed && Index == 0 ? &Sensor : nullptr; };
        // Clears only the thermometer's bit, so other display choices of the sensor survive the
        // closing.
        S.Closed = [this](int) {
            Sensor.Settings[devices::swDisplay] &= ~devices::dispThermometer;
        };
        Form = std::make_unique<app::TThermometerWindow>(S);
        Sensor.Name = "Boiler";
        // The alarm test turns this into 6 to switch the signalling off, so bit 0 must be set here
        // for the alarm pictures to appear.
        Sensor.Settings[devices::swOptions] = 7;
        Form->SensorIndex = 0;
        return *Form;
    }
    // Builds the expected caption with the program's own formatter, in the scale set at the time
    // of the call.
    QString Temp(double V) const {
        return QString::fromStdString(devices::FormatTemp(Scale, 3, V));
    }
};

} // namespace

// With nothing saved the range is -50 to 50 °C: 50 * 1.8 + 32 = 122 and -50 * 1.8 + 32 = -58.
TEST_F(Thermo, FahrenheitScaleFromTheDefaultRange) {
    Scale = devices::tfFarenheit;
    app::TThermometerWindow& F = Make();
    F.FormShow();
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Boiler"));
    EXPECT_EQ(F.MaxTEdit->text(), QStringLiteral("122"));
    EXPECT_EQ(F.MinTEdit->text(), QStringLiteral("-58"));
    EXPECT_EQ(F.Thermo->Maximum, 122);
    EXPECT_EQ(F.Thermo->Minimum, -58);
    // The step comes from the Celsius span, 100 / 10 = 10; the span of 180 °F would have given 18.
    EXPECT_EQ(F.Thermo->Step, 10);
    // Readings are handed over in the display scale already, so 77 means 77 °F and is not
    // converted again.
    F.ShowTemperature(devices::atNormal, 77);
    EXPECT_EQ(F.Thermo->Caption, Temp(77));
    EXPECT_TRUE(F.Thermo->Caption.endsWith(QStringLiteral("°F")));
    EXPECT_EQ(F.Thermo->LevelColor, QColor(Qt::red));
    F.ShowTemperature(devices::atNormal, 31); // below 0 °C
    EXPECT_EQ(F.Thermo->LevelColor, QColor(Qt::blue));
}

// The permitted range is -55 to 125 °C, converted for the message: 125 °C is 257 °F, so 258 is one
// degree too many, and -55 °C is 218 °K. Both the typed number and the limits must carry the unit
// of the display scale.
TEST_F(Thermo, OutOfRangeEntriesAreRefusedWithTheRangeInTheDisplayScale) {
    struct TCase {
        devices::TTempFormat Scale;
        bool Max;
        const char* Typed;
        const char* Warning;
    };
    const TCase Cases[] = {
        {devices::tfCelsius, true, "130", "Макс. t 130°C вне пределов (-55°C .. 125°C)"},
        {devices::tfKelvin, false, "100", "Мин. t 100°K вне пределов (218°K .. 398°K)"},
        {devices::tfFarenheit, true, "258", "Макс. t 258°F вне пределов (-67°F .. 257°F)"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Scale = C.Scale;
        Warnings.clear();
        app::TThermometerWindow& F = Make();
        (C.Max ? F.MaxTEdit : F.MinTEdit)->setText(QString::fromUtf8(C.Typed));
        F.OkBtnClick();
        ASSERT_EQ(Warnings.size(), 1u);
        EXPECT_EQ(Warnings[0], QString::fromUtf8(C.Warning));
        EXPECT_FALSE(Saved); // nothing saved
    }
}

// Two rules in one window: what is typed is converted to Celsius before it is saved, and a saved
// range outside the limits is corrected only in the edits.
TEST_F(Thermo, OkSavesTheRangeInCelsiusAndBadSavedValuesAreReplacedWhenShown) {
    Scale = devices::tfFarenheit;
    app::TThermometerWindow& F = Make();
    F.MaxTEdit->setText("95"); // 35 °C
    F.MinTEdit->setText("14"); // -10 °C
    F.OkBtnClick();
    EXPECT_TRUE(Warnings.empty());
    // The maximum is the first member and the minimum the second, in the same order as the
    // arguments of ScaleChange below.
    EXPECT_EQ(Saved, (config::TThermoScale{35, -10}));
    // The exact quotient is 4.5 and must come out as 4, not 5.
    EXPECT_EQ(F.Thermo->Step, 4); // 45 / 10 rounded

    // Both values are beyond the limits, so the edits must show the nearest permitted ones, 125
    // and -55, while the stored pair stays as it was.
    Saved = config::TThermoScale{200, -60};
    Scale = devices::tfCelsius;
    F.FormShow();
    EXPECT_EQ(F.MaxTEdit->text(), QStringLiteral("125"));
    EXPECT_EQ(F.MinTEdit->text(), QStringLiteral("-55"));
    EXPECT_EQ(Saved, (config::TThermoScale{200, -60})); // kept until OK
}

// The range of 40 and -20 °C must become 104 and -4 °F at the next reading. If the scale stayed in
// Celsius, the reading of 67 °F, about 19 °C, would lie above the old maximum of 40.
TEST_F(Thermo, AChangeOfDisplayScaleRedrawsTheSameRange) {
    app::TThermometerWindow& F = Make();
    F.ScaleChange(40, -20);
    Scale = devices::tfFarenheit; // the options switch C -> F while the window is open
    F.ShowTemperature(devices::atNormal, 67);
    EXPECT_EQ(F.Thermo->Maximum, 104);
    EXPECT_EQ(F.Thermo->Minimum, -4);
    EXPECT_EQ(F.MaxTEdit->text(), QStringLiteral("104"));
    EXPECT_EQ(F.MinTEdit->text(), QStringLiteral("-4"));
    EXPECT_LT(F.Thermo->Value, F.Thermo->Maximum); // not pegged at the top
}

TEST_F(Thermo, TheTitleBarHasRoomForTheWholeName) {
    app::TThermometerWindow& F = Make();
    // Set after Make, which would put "Boiler" back.
    Sensor.Name = "DS18B20 boiler room return 2";
    F.FormShow();
    QFont Bold = QApplication::font();
    Bold.setBold(true);
    EXPECT_GT(F.width(),
              QFontMetrics(Bold).horizontalAdvance(QString::fromStdString(Sensor.Name)) + 60);
    const int Wide = F.width();
    // A rename reaches the open window with the next reading, without another FormShow, so
    // ShowTemperature has to refresh both title and width.
    Sensor.Name = "A much longer name that the cycle brings after a rename in the manager";
    F.ShowTemperature(devices::atNormal, 20);
    EXPECT_EQ(F.windowTitle(), QString::fromStdString(Sensor.Name));
    EXPECT_GT(F.width(), Wide);
}

// The marker picture depends on the alarm state and on the sensor's options together; 0 stands for
// the plain triangle. An error draws no alarm picture even though signalling is on.
TEST_F(Thermo, AlarmPictureErrorsAndASwitchedOffSensor) {
    app::TThermometerWindow& F = Make();
    F.ShowTemperature(devices::atHigh, 40);
    EXPECT_EQ(F.Thermo->MarkerPicture, dialogs::thermoHighAlarm);
    F.ShowTemperature(devices::atLow, -40);
    EXPECT_EQ(F.Thermo->MarkerPicture, dialogs::thermoLowAlarm);
    Sensor.Settings[devices::swOptions] = 6; // alarm signalling off: the triangle
    F.ShowTemperature(devices::atHigh, 40);
    EXPECT_EQ(F.Thermo->MarkerPicture, 0);
    Sensor.Settings[devices::swOptions] = 7;
    // An error arrives as a reading below -1000: -1007 must show the text of error -7.
    F.ShowTemperature(devices::atError, -1007);
    EXPECT_EQ(F.Thermo->LevelColor, QColor(Qt::black));
    EXPECT_EQ(F.Thermo->Caption, QString::fromStdString(devices::ErrorText(-7)));
    EXPECT_EQ(F.Thermo->MarkerPicture, 0);
    // The disabled sensor shows the word for "off", not an error text made from the number.
    Sensor.Enabled = false;
    F.ShowTemperature(devices::atOff, -1410);
    EXPECT_EQ(F.Thermo->Caption, QStringLiteral("Выкл."));
}

// Once the lookup returns null, a reading must not touch the caption, and closing must not change
// the settings of a sensor that is no longer listed.
TEST_F(Thermo, ASensorDeletedMeanwhileIsLeftAlone) {
    app::TThermometerWindow& F = Make();
    Sensor.Settings[devices::swDisplay] = 2;
    F.show();
    F.ShowTemperature(devices::atNormal, 20);
    Listed = false; // the sensor manager deleted it
    F.ShowTemperature(devices::atNormal, 25);
    EXPECT_EQ(F.Thermo->Caption, Temp(20));
    F.close();
    EXPECT_EQ(Sensor.Settings[devices::swDisplay], 2);
}

namespace {
// Uses the full main form with its monitor, because the menu, the cycle and the window have to act
// together here.
class ThermoMenu : public test::TFormTest {};
} // namespace

// The choice of a sensor lives in its display setting, apart from the window's visibility. The
// steps build on each other, so their order matters: each one starts from the choice the previous
// one left.
TEST_F(ThermoMenu, TheMenuOpensAndClosesTheWindowAndTheCycleKeepsItShown) {
    app::TMainWindow& F = Open();
    ASSERT_TRUE(F.ShowThermoItem->isEnabled());
    // Fetches the sensor anew at each call, so a waiting condition sees the current setting and
    // not an old copy.
    auto Display = [&](int I) { return F.Sensors().Items(I)->Settings[devices::swDisplay]; };
    F.ShowThermo(0); // stopped: chosen, not shown yet
    // The setting need not have changed when ShowThermo returns, so it is waited for; visibility
    // is checked directly where it changes at once.
    ASSERT_TRUE(WaitUntil([&] { return Display(0) == devices::dispThermometer; }));
    EXPECT_FALSE(F.ThermoVisible());
    F.StartActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.ThermoVisible(); })); // the cycle shows the sensor
    EXPECT_EQ(F.ThermoForm().SensorIndex, 0);
    F.ShowThermo(1); // moves to the other sensor
    ASSERT_TRUE(
        WaitUntil([&] { return Display(0) == 0 && Display(1) == devices::dispThermometer; }));
    EXPECT_EQ(F.ThermoForm().SensorIndex, 1);
    F.ShowThermo(1); // the same sensor again closes it
    EXPECT_FALSE(F.ThermoVisible());
    ASSERT_TRUE(WaitUntil([&] { return Display(1) == 0; }));
    F.ShowThermo(0);
    EXPECT_TRUE(F.ThermoVisible());
    ASSERT_TRUE(WaitUntil([&] { return Display(0) == devices::dispThermometer; }));
    // Closing the window itself gives up the choice, unlike hiding the main window further down,
    // which only takes the thermometer off the screen for a time.
    F.ThermoForm().close(); // closed by hand: the choice goes
    ASSERT_TRUE(WaitUntil([&] { return Display(0) == 0; }));
    F.ShowThermo(1);
    ASSERT_TRUE(WaitUntil([&] { return F.ThermoVisible(); }));
    F.hide(); // the main window goes to the tray: the thermometer too, the choice stays
    EXPECT_FALSE(F.ThermoVisible());
    F.show();
    ASSERT_TRUE(WaitUntil([&] { return F.ThermoVisible(); })); // the next cycle shows it
    EXPECT_EQ(Display(1), devices::dispThermometer);
    F.StopActionExecute();
    ASSERT_TRUE(WaitUntil([&] { return F.State() == app::TMonitorState::Stopped; }));
    EXPECT_FALSE(F.ThermoVisible()); // a stop hides it and keeps the choice
    EXPECT_EQ(Display(1), devices::dispThermometer);
}
