#pragma once
// Wave sound playback as the alarm sounds need it: asynchronous, optionally looping, and never
// cutting off a sound that is still playing. The program plays through Qt Multimedia; tests put
// a player in its place that records what was asked.

#include <memory>
#include <string>

namespace vantrel::app {

class TWavePlayer {
public:
    virtual ~TWavePlayer() = default;
    // Starts File (a wave file) and returns at once; with Loop it repeats until StopAll.
    virtual void Play(const std::string& File, bool Loop) = 0;
    // A sound is still playing (or about to start).
    virtual bool Playing() const = 0;
    virtual void StopAll() = 0;
};

// The player of the window program. Without an audio device it stays silent.
std::unique_ptr<TWavePlayer> MakeQtWavePlayer();

} // namespace vantrel::app
