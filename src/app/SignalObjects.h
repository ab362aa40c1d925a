#pragma once
// The sound player and the tray holder as the monitoring cycle sees them. The cycle hands them
// its decision once per evaluation; playing wave files, the speaker and the tray pictures are
// completed by the signalling module.

#include <QString>

#include <functional>

namespace vantrel::app {

class TSoundObject {
public:
    // Sound type: 0 none, 1 error, 2 high alarm, 3 low alarm, 4 muted.
    int SoundType() const { return Type; }
    bool Loop = false;
    void Play(int NewType) {
        Type = NewType;
        ++Plays;
        if (OnPlay)
            OnPlay(NewType);
    }
    void Reset() { Type = 0; }
    void Stop() {}
    int PlayCount() const { return Plays; }
    std::function<void(int)> OnPlay;

private:
    int Type = 0;
    int Plays = 0;
};

class TTrayObject {
public:
    int SensorIndex = -1;
    // Tray picture: 0 no sensors, 1 error, 2 stopped, 3 running, 4 paused.
    int IconIndex = 0;
    QString Hint;
    bool Shown = false;
    // The sensor and alarm type the last evaluation chose.
    int LastSensor = -1;
    int LastType = 0;
    void Update(int Sensor, int Type) {
        LastSensor = Sensor;
        LastType = Type;
    }
};

} // namespace vantrel::app
