// The main window's alarm side: the sound and tray objects' links, the thermometer window and the
// tray's balloon. The actuators and the speaker belong to the monitor.

#include "app/ThermometerWindow.h"
#include "app/MainWindow.h"

#include "config/Settings.h"
#include "log/DateFormat.h"
#include "platform/Ini.h"

#include <QAction>
#include <QHideEvent>

#include <cstdio>

namespace vantrel::app {

using devices::TSensorInfo;

void TMainWindow::ConnectSignals() {
    SoundObject.Settings = &Settings;
    SoundObject.MuteEnabled = [this] { return NoSoundAction->isEnabled(); };
    SoundObject.SetMuteEnabled = [this](bool On) { NoSoundAction->setEnabled(On); };
    SoundObject.SetPlayer(MakeQtWavePlayer());

    TrayObject.Sensors = &View;
    TrayObject.Reading = [this](int I) {
        return I >= 0 && I < MaxSensors ? LastTemp[static_cast<size_t>(I)] : 0.0;
    };
    TrayObject.Message = [this](int N) { return Mes(N); };
    TrayObject.Format = [this](double V) {
        return QString::fromStdString(devices::FormatTemp(View.Scale, 3, V));
    };
}

// ---------------------------------------------------------------------------------------------
// Thermometer window

TThermometerWindow& TMainWindow::ThermoForm() {
    if (!ThermoWindow) {
        TThermometerSetup T;
        T.SavedScale = [this] { return Settings.Thermo; };
        T.SaveScale = [this](const config::TThermoScale& Scale) {
            ChangeSettings([Scale](config::TSettings& S) { S.Thermo = Scale; });
        };
        T.Scale = [this] { return View.Scale; };
        T.Message = [this](int N) { return Mes(N); };
        T.Warn = [this](const QString& Text) { Setup.Dialogs.Warn(Text); };
        T.Sensor = [this](int Index) { return View.Items(Index); };
        // Closed by hand: the sensor's choice for the thermometer is cleared.
        T.Closed = [this](int Index) {
            Watcher->SetSensorOption(Index, monitor::TSensorOption::Thermometer,
                                     monitor::TOptionChange::Clear);
        };
        ThermoWindow = new TThermometerWindow(std::move(T), this);
        TranslateWindow(ThermoWindow);
    }
    return *ThermoWindow;
}

bool TMainWindow::ThermoVisible() const {
    return ThermoWindow && ThermoWindow->isVisible();
}

void TMainWindow::HideThermo() {
    if (ThermoVisible())
        ThermoWindow->hide();
}

void TMainWindow::hideEvent(QHideEvent* Event) {
    QMainWindow::hideEvent(Event);
    // Hidden by the program (to the tray): the thermometer goes too. A minimised window takes
    // its tool windows along by itself.
    if (!Destroying && !Event->spontaneous())
        HideThermo();
}

// The thermometer shows one sensor: choosing one clears the others' choice.
void TMainWindow::ShowThermo(int I) {
    const TSensorInfo* Sensor = View.Items(I);
    if (!Sensor || I >= MaxSensors)
        return;
    for (int J = 0; J < View.Count(); ++J)
        if (J != I && (View.Items(J)->Settings[devices::swDisplay] & devices::dispThermometer))
            Watcher->SetSensorOption(J, monitor::TSensorOption::Thermometer,
                                     monitor::TOptionChange::Clear);
    if (Sensor->Settings[devices::swDisplay] & devices::dispThermometer) {
        HideThermo();
        Watcher->SetSensorOption(I, monitor::TSensorOption::Thermometer,
                                 monitor::TOptionChange::Clear);
        return;
    }
    TThermometerWindow& Thermo = ThermoForm();
    Thermo.SensorIndex = I;
    if (State == msRunning)
        Thermo.show();
    const size_t U = static_cast<size_t>(I);
    Thermo.ShowTemperature(LastAlarm[U], LastTemp[U]);
    Watcher->SetSensorOption(I, monitor::TSensorOption::Thermometer, monitor::TOptionChange::Set);
}

// ---------------------------------------------------------------------------------------------
// Tray balloon

void TMainWindow::TrIconClick(Qt::MouseButton Button, QPoint Pos) {
    if (Button != Qt::MiddleButton || State != msRunning)
        return;
    BHint.Position = blnArrowTopLeft;
    int Kind = 0, Message = 29;
    switch (TrayObject.IconIndex) {
    case dialogs::picSensorError:
        Kind = 1, Message = 2;
        break;
    case dialogs::picHighAlarm:
        Kind = 2, Message = 3;
        break;
    case dialogs::picLowAlarm:
        Kind = 3, Message = 4;
        break;
    default:
        break;
    }
    BHint.Title = QString::fromStdString(log::FormatDateTime("dd mmmm yyyy hh:nn:ss", Pump.Now())) +
                  "\n" + Mes(Message) + ":";
    const auto Format = View.Scale;
    const auto Text = [Format](double V) {
        return QString::fromStdString(devices::FormatTemp(Format, 3, V));
    };
    BHint.Text.clear();
    for (int J = 0; J < std::min(View.Count(), MaxSensors); ++J) {
        const size_t U = static_cast<size_t>(J);
        if (LastAlarm[U] != Kind)
            continue;
        QString Line =
            "\"" + QString::fromStdString(View.Items(J)->Name) + "\" : " + Text(LastTemp[U]);
        const auto [High, Low] = View.GetLimits(J);
        if (Kind == 2)
            Line += ">" + Text(High);
        else if (Kind == 3)
            Line += "<" + Text(Low);
        BHint.Text << Line;
    }
    BHint.PixelCoordinateX = Pos.x();
    BHint.PixelCoordinateY = Pos.y();
    BHint.Duration = 5000;
    BHint.Show();
}

} // namespace vantrel::app
