#include "app/AlarmOutputs.h"

#include "config/Settings.h"
#include "lang/Format.h"

#include <cmath>

namespace vantrel::app {

std::string TSoundObject::FileOf(int SoundType) const {
    if (!Settings)
        return {};
    switch (SoundType) {
    case 1:
        return Settings->ErrorSound;
    case 2:
        return Settings->AlarmHSound;
    case 3:
        return Settings->AlarmLSound;
    default:
        return {};
    }
}

void TSoundObject::Play(int NewType) {
    ++Plays;
    if (OnPlay)
        OnPlay(NewType);
    if (NewType != Type) {
        Type = NewType;
        // A looping alarm can be silenced; an enabled mute command stays enabled.
        if (MuteEnabled && SetMuteEnabled && !MuteEnabled())
            SetMuteEnabled(Loop && NewType != 0);
        if (NewType >= 1 && NewType <= 3) {
            // A sound still playing keeps playing; the new one is dropped.
            if (Player && !Player->Playing())
                Player->Play(FileOf(NewType), Loop);
        }
    }
    if (NewType == 4) {
        Stop();
        if (SetMuteEnabled)
            SetMuteEnabled(false);
    }
}

void TSoundObject::Stop() {
    if (Player)
        Player->StopAll();
}

void TTrayObject::Update(int Index, int Type) {
    LastSensor = Index;
    LastType = Type;
    const int Count = Sensors ? Sensors->Count() : 0;
    const auto Scale = Sensors ? Sensors->Scale : devices::tfCelsius;
    const double Offset = Scale == devices::tfFarenheit ? 32
                          : Scale == devices::tfKelvin  ? 273.15
                                                        : 0;
    const double V = Index >= 0 && Reading ? Reading(Index) : 0;
    if (SensorIndex >= Count)
        SensorIndex = -1;
    // A chosen sensor that is switched on and calls for nothing shows its temperature.
    if (Index == SensorIndex && Type == 0 && SensorIndex >= 0 && V != devices::tempSensorOff.Raw())
        Type = 4;
    auto Mes = [this](lang::TMes Id) { return Message ? Message(Id) : QString(); };
    switch (Type) {
    case 1:
        Hint = Mes(lang::TMes::SensorOrBusError);
        IconIndex = dialogs::picSensorError;
        break;
    case 2:
        Hint = Mes(lang::TMes::HighAlarm);
        IconIndex = dialogs::picHighAlarm;
        break;
    case 3:
        Hint = Mes(lang::TMes::LowAlarm);
        IconIndex = dialogs::picLowAlarm;
        break;
    case 4: {
        IconIndex = ReadingIcon;
        LIcon.LedColor = V == Offset  ? QColor(0, 255, 255) // aqua at 0 °C
                         : V > Offset ? QColor(255, 0, 0)
                                      : QColor(0, 0, 255);
        if (LIcon.Count() > 0)
            LIcon.ReplaceValue(0, V);
        else
            LIcon.AddValue(V);
        const std::string Name =
            Sensors && Sensors->Items(Index) ? Sensors->Items(Index)->Name : std::string();
        Hint = Mes(lang::TMes::Sensor) + " \"" + QString::fromStdString(Name) +
               "\": " + (Format ? Format(V) : QString::number(V, 'f', 3));
        break;
    }
    default:
        Hint = QString::fromStdString(lang::FormatMessage(
            Mes(lang::TMes::MonitoringSensors).toStdString(), {static_cast<long long>(Count)}));
        IconIndex = dialogs::picStart;
        break;
    }
}

} // namespace vantrel::app
