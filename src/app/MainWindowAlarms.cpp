// The main window's alarm side: the actuators, the sound and tray objects' links, the I/O port
// access, the thermometer window and the tray's balloon.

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
    IoPort = std::make_unique<platform::PortIo>();
    // A beep's wait keeps the window live and costs no CPU.
    IoPort->Sleep = [this](uint32_t Ms) { platform::Wait(Pump, Ms); };
    Actuators = std::make_unique<TActuators>(*SwitchList, *IoPort);

    SoundObject.Settings = &Settings;
    SoundObject.Port = IoPort.get();
    SoundObject.MuteEnabled = [this] { return NoSoundAction->isEnabled(); };
    SoundObject.SetMuteEnabled = [this](bool On) { NoSoundAction->setEnabled(On); };
    SoundObject.SetPlayer(MakeQtWavePlayer());

    TrayObject.Sensors = TempList.get();
    TrayObject.Reading = [this](int I) {
        return I >= 0 && I < MaxSensors ? LastTemp[static_cast<size_t>(I)] : 0.0;
    };
    TrayObject.Message = [this](int N) { return Mes(N); };
    TrayObject.Format = [this](double V) {
        return QString::fromStdString(devices::FormatTemp(TempList->GetTempFormat(), 3, V));
    };
}

void TMainWindow::OpenPort() {
    platform::IniFile Ini(DataPath(config::SettingsFileName));
    Ini.Load();
    const std::string Target = platform::PortIoTarget(Ini, Setup.DataDir);
    // Without the port access, port bits and the speaker stay silent; monitoring goes on.
    if (!IoPort->Open(Target))
        std::fprintf(stderr, "vantrel: I/O ports not available: %s\n", IoPort->Reason().c_str());
}

void TMainWindow::DoAlarm(TSensorInfo* Sensor, int AlarmState) {
    Actuators->DoAlarm(Sensor, AlarmState);
}

void TMainWindow::DoSwitch(TSensorInfo* Sensor, int AlarmState) {
    Actuators->DoSwitch(Sensor, AlarmState);
}

void TMainWindow::DoPort(int32_t Code, bool On) {
    Actuators->DoPort(Code, On);
}

// ---------------------------------------------------------------------------------------------
// Thermometer window

TThermometerWindow& TMainWindow::ThermoForm() {
    if (!ThermoWindow) {
        TThermometerSetup T;
        T.SettingsFile = DataPath(config::SettingsFileName);
        T.Scale = [this] { return TempList->GetTempFormat(); };
        T.Message = [this](int N) { return Mes(N); };
        T.Warn = [this](const QString& Text) { Setup.Dialogs.Warn(Text); };
        T.Listed = [this](const TSensorInfo* S) { return TempList->IndexOf(S) >= 0; };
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

void TMainWindow::ShowThermo(int I) {
    TSensorInfo* Sensor = TempList->Items(I);
    if (!Sensor || I >= MaxSensors)
        return;
    for (int J = 0; J < TempList->Count(); ++J)
        if (J != I)
            TempList->Items(J)->Settings[devices::swDisplay] &= ~2;
    int32_t& Display = Sensor->Settings[devices::swDisplay];
    if (Display & 2) {
        if (ThermoVisible())
            ThermoWindow->close();
        Display &= ~2; // closed: the choice is cleared whatever the window showed
        return;
    }
    TThermometerWindow& Thermo = ThermoForm();
    if (!Thermo.isVisible() || Thermo.Sensor != Sensor) {
        Thermo.Sensor = Sensor;
        if (State == msRunning)
            Thermo.show();
    }
    const size_t U = static_cast<size_t>(I);
    Thermo.ShowTemperature(LastAlarm[U], LastTemp[U]);
    Display |= 2;
}

// ---------------------------------------------------------------------------------------------
// Tray balloon

void TMainWindow::TrIconClick(Qt::MouseButton Button, QPoint Pos) {
    if (Button != Qt::MiddleButton || State != msRunning)
        return;
    BHint.Position = blnArrowTopLeft;
    int Kind = 0, Message = 29;
    switch (TrayObject.IconIndex) {
    case 1:
        Kind = 1, Message = 2;
        break;
    case 23:
        Kind = 2, Message = 3;
        break;
    case 24:
        Kind = 3, Message = 4;
        break;
    default:
        break;
    }
    BHint.Title = QString::fromStdString(log::FormatDateTime("dd mmmm yyyy hh:nn:ss", Pump.Now())) +
                  "\n" + Mes(Message) + ":";
    const auto Format = TempList->GetTempFormat();
    const auto Text = [Format](double V) {
        return QString::fromStdString(devices::FormatTemp(Format, 3, V));
    };
    BHint.Text.clear();
    for (int J = 0; J < std::min(TempList->Count(), MaxSensors); ++J) {
        const size_t U = static_cast<size_t>(J);
        if (LastAlarm[U] != Kind)
            continue;
        QString Line =
            "\"" + QString::fromStdString(TempList->Items(J)->Name) + "\" : " + Text(LastTemp[U]);
        const auto [High, Low] = TempList->GetLimits(J);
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
