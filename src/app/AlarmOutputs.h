#pragma once
// The sound player and the tray holder. The monitor hands them its decision: the sound type when
// it changes, and the tray state of the whole sensor list once per evaluated cycle. The sound
// object plays the wave file of a type (the monitor sounds the speaker); the tray object chooses
// the tray picture and hint, or one sensor's temperature as LED digits.

#include "app/LedIcon.h"
#include "app/SensorView.h"
#include "app/Sound.h"
#include "dialogs/Pictures.h"
#include "lang/Messages.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::config {
struct TSettings;
}

namespace vantrel::app {

class TSoundObject {
public:
    // Sound type: 0 none, 1 error, 2 high alarm, 3 low alarm, 4 muted.
    int SoundType() const { return Type; }
    bool Loop = false;

    // What the object works with; the main window sets them. Unset ones are skipped.
    const config::TSettings* Settings = nullptr; // the sound files
    std::function<bool()> MuteEnabled;           // the mute command's state
    std::function<void(bool)> SetMuteEnabled;
    void SetPlayer(std::unique_ptr<TWavePlayer> P) { Player = std::move(P); }
    TWavePlayer* GetPlayer() const { return Player.get(); }

    // Starts the sound of a new type; 4 silences everything and disables the mute command.
    void Play(int NewType);
    // Forgets the last type, so the next alarm sounds again (and a mute ends).
    void Reset() { Type = 0; }
    // Stops the wave sound.
    void Stop();

    int PlayCount() const { return Plays; }
    std::function<void(int)> OnPlay;

private:
    std::string FileOf(int SoundType) const;

    std::unique_ptr<TWavePlayer> Player;
    int Type = 0;
    int Plays = 0;
};

class TTrayObject {
public:
    // The sensor whose temperature the tray shows; -1 none.
    int SensorIndex = -1;
    // The tray's picture (dialogs::TMainPicture), or the LED digits of LIcon.
    static constexpr int ReadingIcon = -1;
    int IconIndex = dialogs::picSensorFine;
    QString Hint;
    bool Shown = false;
    // The sensor and type the last evaluation handed over.
    int LastSensor = -1;
    int LastType = 0;
    TLedIcon LIcon;

    // What Update reads; the main window sets them.
    const TSensorView* Sensors = nullptr;
    std::function<double(int)> Reading;         // the current reading of a sensor
    std::function<QString(lang::TMes)> Message; // a numbered message text
    std::function<QString(double)> Format;      // a reading with 3 decimals and its unit

    // Index: the tray sensor found in this cycle, or -1; Type: the tray type of the cycle.
    void Update(int Index, int Type);
};

} // namespace vantrel::app
