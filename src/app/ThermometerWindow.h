#pragma once
// The thermometer window: one sensor's reading on a large thermometer gauge that stays on top of
// the other windows, with an alarm picture while the sensor is beyond its limits. The user picks
// the scale range; it is kept in degrees Celsius in the settings file's section "Thermo".

#include "config/Settings.h"
#include "devices/DeviceRecord.h"
#include "lang/Messages.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel::monitor {
struct TCycleEvent;
}

namespace vantrel::app {

struct TViewContext;

// The scale the sensors measure, in degrees Celsius.
inline constexpr int ThermoLowest = -55;
inline constexpr int ThermoHighest = 125;

// A painted thermometer: a tube filled to the value, a scale beside it, the caption below and a
// marker beside the level (a triangle, or a picture while in alarm).
class TThermoGauge : public QWidget {
    Q_OBJECT
public:
    explicit TThermoGauge(QWidget* Parent = nullptr);
    double Maximum = 50;
    double Minimum = -50;
    int Step = 10;
    int SmallStep = 1;
    double Value = 0;
    QColor LevelColor = Qt::red;   // the tube below the level
    QColor ColorAbove = Qt::black; // the tube above the level
    QString Caption;
    int MarkerPicture = 0; // 0 the white triangle, else a dialogs::TThermoPicture
    QSize sizeHint() const override { return {160, 360}; }

    struct TScaleLabel {
        QString Text;
        QRectF Rect;
    };
    // The scale's labels where they are drawn: both ends of the scale, and the multiples of Step
    // between them that keep clear of the end labels.
    std::vector<TScaleLabel> ScaleLabels() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // The tube's scale runs from y = Top (Maximum) down to y = Bottom (Minimum).
    int Top() const;
    int Bottom() const;
    int TubeX() const { return width() / 2 + 6; }
    double YOf(double V) const;
};

struct TThermometerSetup {
    // The saved scale (none: the default one) and saving a new one.
    std::function<std::optional<config::TThermoScale>()> SavedScale;
    std::function<void(const config::TThermoScale&)> SaveScale;
    std::function<devices::TTempFormat()> Scale; // the display scale of the readings
    std::function<QString(lang::TMes)> Message;  // a numbered message text
    std::function<void(const QString&)> Warn;    // a warning with an OK button
    // The record of the sensor at an index (none when the list has no such sensor).
    std::function<const devices::TSensorInfo*(int Index)> Sensor;
    // The user closed the window: the sensor's choice for the thermometer ends.
    std::function<void(int Index)> Closed;
};

class TThermometerWindow : public QWidget {
    Q_OBJECT
public:
    explicit TThermometerWindow(TThermometerSetup Setup, QWidget* Parent = nullptr);
    ~TThermometerWindow() override;
    // From now on shows each cycle's reading of the sensor chosen for it and goes when
    // monitoring ends; Context outlives the window.
    void Follow(const TViewContext& Context);
    // Shows the cycle's reading of the sensor chosen for the thermometer (the last, if several
    // are), while monitoring and while the main window shows.
    void ShowCycle(const monitor::TCycleEvent& Cycle);

    // The list index of the sensor shown; none at first.
    int SensorIndex = -1;
    // A reading in the display scale (raw: a failed reading is its status code minus 1000) and its
    // alarm state.
    void ShowTemperature(int State, double Value);
    // Sets the scale from degrees Celsius; values beyond the sensors' range are replaced.
    void ScaleChange(int MaxCelsius, int MinCelsius);
    // The window's width for the sensor's name in the title bar, which the window manager draws
    // in its own, larger font beside the icon and the close button.
    int WidthForTitle(const QString& Name) const;
    // True when the edit's value lies in the sensors' range (a warning otherwise).
    bool MaxTEditCorrect();
    bool MinTEditCorrect();
    void OkBtnClick();
    void FormShow();

    TThermoGauge* Thermo;
    QLineEdit* MaxTEdit;
    QLineEdit* MinTEdit;
    QPushButton* OkBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // The record of the sensor shown, if it is still in the list.
    const devices::TSensorInfo* Shown() const;
    // Titles the window with the sensor's name, widened so that the name shows whole.
    void ShowTitle(const QString& Name);
    bool EditCorrect(QLineEdit* Edit, lang::TMes Message);
    int EditCelsius(const QLineEdit* Edit) const;
    devices::TTempFormat ScaleNow() const;
    QString Unit() const;

    TThermometerSetup Setup;
    const TViewContext* Context = nullptr;
    QGroupBox* ScaleBox;
    QLabel* MaxLabel;
    QLabel* MinLabel;
    // The range in degrees Celsius and the display scale it was drawn in: a new display scale
    // redraws the same range.
    int MaxCelsius = 50, MinCelsius = -50;
    devices::TTempFormat DrawnScale = devices::tfCelsius;
    bool Destroying = false;
    bool Placed = false;
};

} // namespace vantrel::app
