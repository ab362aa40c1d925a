// Trial playing of wave files for the sound settings.

#include "dialogs/OptionsDialog.h"

#include <QSoundEffect>
#include <QUrl>

namespace vantrel::dialogs {

namespace {

class TWavePreview : public TSoundPreview {
public:
    void Play(const std::string& File, bool Loop) override {
        // A fresh effect per file: changing the source of a playing effect is not reliable.
        Effect = std::make_unique<QSoundEffect>();
        Effect->setSource(QUrl::fromLocalFile(QString::fromStdString(File)));
        Effect->setLoopCount(Loop ? QSoundEffect::Infinite : 1);
        Effect->play();
    }
    void Stop() override {
        if (Effect)
            Effect->stop();
        Effect.reset();
    }

private:
    std::unique_ptr<QSoundEffect> Effect;
};

} // namespace

std::unique_ptr<TSoundPreview> MakeWavePreview() {
    return std::make_unique<TWavePreview>();
}

} // namespace vantrel::dialogs
