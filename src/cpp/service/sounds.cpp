#include "service/sounds.h"

#include "service/globalcontext.h"
#include "service/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSoundEffect>
#include <QUrl>

#include <vector>

namespace {

constexpr int TextSoundAvailable = 205;
constexpr int TextSoundNotFound = 351;
constexpr int MinimumSounds = 2;

class EffectPlayer : public SoundPlayer
{
public:
    explicit EffectPlayer(const QString &filePath) : m_filePath(filePath)
    {
        m_effect.setSource(QUrl::fromLocalFile(filePath));
    }
    QString filePath() const override { return m_filePath; }
    void play() override { m_effect.play(); }

private:
    QString m_filePath;
    QSoundEffect m_effect;
};

struct SoundState
{
    std::vector<std::unique_ptr<SoundPlayer>> sounds;
    QString soundFolder;
    GlobalContext *context = nullptr;
    bool noSound = false;
    SoundPlayerFactory factory;
};

SoundState &state()
{
    static SoundState soundState;
    return soundState;
}

std::unique_ptr<SoundPlayer> makeSound(const QString &filePath)
{
    if (state().factory)
        return state().factory(filePath);
    // The toolkit's players must go before the application object does.
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(unloadSounds);
        return true;
    }();
    Q_UNUSED(cleanupRegistered)
    return std::make_unique<EffectPlayer>(filePath);
}

void log(const QString &text, krsGlobals::MessageType type)
{
    GlobalContext *context = state().context;
    if (context && context->getLogger())
        context->getLogger()->log(text, type);
}

} // namespace

SoundPlayer::~SoundPlayer() = default;

bool loadSounds(GlobalContext *context)
{
    SoundState &sounds = state();
    if (!sounds.sounds.empty())
        return true;
    if (!context)
        return false;
    QString detail;
    context->path(sounds.soundFolder, GlobalContext::FileFolder, detail);
    sounds.context = context;
    sounds.noSound = context->getSettings()
        && context->getSettings()->value(QStringLiteral("SYSTEM/NoSound"), false).toBool();
    const QDir folder(sounds.soundFolder);
    const QStringList files =
        folder.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files) {
        sounds.sounds.push_back(makeSound(folder.filePath(file)));
        log(context->tr(TextSoundAvailable) + QLatin1Char(':') + sounds.sounds.back()->filePath(),
            krsGlobals::Information);
    }
    if (sounds.sounds.size() < MinimumSounds) {
        sounds.sounds.clear();
        return false;
    }
    return true;
}

bool addSound(const QString &filePath)
{
    state().sounds.push_back(makeSound(filePath));
    return true;
}

bool playSound(const QString &name, QString &error)
{
    SoundState &sounds = state();
    if (sounds.noSound)
        return false;
    const QString path = sounds.soundFolder + QLatin1Char('/') + name + QStringLiteral(".wav");
    for (const std::unique_ptr<SoundPlayer> &sound : sounds.sounds) {
        if (sound->filePath() == path) {
            sound->play();
            return false;
        }
    }
    if (sounds.context) {
        error = sounds.context->tr(TextSoundNotFound) + QLatin1Char(' ') + path;
        log(error, krsGlobals::Error);
    } else {
        error = QStringLiteral("No Sound fond");
    }
    return true;
}

bool playSound(const QString &name)
{
    QString error;
    return playSound(name, error);
}

void setSoundPlayerFactory(SoundPlayerFactory factory)
{
    state().factory = std::move(factory);
}

void unloadSounds()
{
    SoundState &sounds = state();
    sounds.sounds.clear();
    sounds.soundFolder.clear();
    sounds.context = nullptr;
    sounds.noSound = false;
}
