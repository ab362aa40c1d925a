#include "app/Sound.h"

#include <QSoundEffect>
#include <QUrl>

namespace vantrel::app {

namespace {

class TQtWavePlayer : public TWavePlayer {
public:
    void Play(const std::string& File, bool Loop) override {
        if (File.empty())
            return; // a missing sound file was forgotten with the settings: nothing to play
        // Made on first use, so a program that never sounds never opens the audio system.
        if (!Effect)
            Effect = std::make_unique<QSoundEffect>();
        Effect->setSource(QUrl::fromLocalFile(QString::fromStdString(File)));
        Effect->setLoopCount(Loop ? QSoundEffect::Infinite : 1);
        Effect->play();
    }
    bool Playing() const override {
        return Effect && (Effect->isPlaying() || Effect->status() == QSoundEffect::Loading);
    }
    void StopAll() override {
        if (Effect)
            Effect->stop();
    }

private:
    std::unique_ptr<QSoundEffect> Effect;
};

} // namespace

std::unique_ptr<TWavePlayer> MakeQtWavePlayer() {
    return std::make_unique<TQtWavePlayer>();
}

} // namespace vantrel::app
