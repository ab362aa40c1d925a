// The main window's alarm side: the sound object's links and the thermometer window. The
// actuators and the speaker belong to the monitor.

#include "app/MainWindow.h"
#include "app/MonitorSnapshot.h"
#include "app/ThermometerWindow.h"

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
        T.Scale = [this] { return SensorList().Scale; };
        T.Message = [this](lang::TMes Id) { return Mes(Id); };
        T.Warn = [this](const QString& Text) { Setup.Dialogs.Warn(Text); };
        T.Sensor = [this](int Index) { return SensorList().Items(Index); };
        // Closed by hand: the sensor's choice for the thermometer is cleared.
        T.Closed = [this](int Index) {
            Watcher->SetSensorOption(Index, monitor::TSensorOption::Thermometer,
                                     monitor::TOptionChange::Clear);
        };
        ThermoWindow = new TThermometerWindow(std::move(T), this);
        ThermoWindow->Follow(*Context);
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
    const TSensorInfo* Sensor = SensorList().Items(I);
    if (!Sensor || I >= MaxSensors)
        return;
    for (int J = 0; J < SensorList().Count(); ++J)
        if (J != I &&
            (SensorList().Items(J)->Settings[devices::swDisplay] & devices::dispThermometer))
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
    if (State() == TMonitorState::Running)
        Thermo.show();
    const size_t U = static_cast<size_t>(I);
    Thermo.ShowTemperature(Snap->LastAlarm[U], Snap->LastTemp[U]);
    Watcher->SetSensorOption(I, monitor::TSensorOption::Thermometer, monitor::TOptionChange::Set);
}

} // namespace vantrel::app
