/*
 * Keeps a process-wide list of sound players and plays one by matching its full file path.
 * loadSounds fills the list from the WAV files of the file folder and stores the folder, context
 * and mute setting that playSound and the log use later. Making a player does not touch the sound
 * module: the first play loads it and creates the native sound. The module's state is held apart
 * from the sound list, so unloadSounds drops the players but leaves the module loaded.
 */
#include "service/sounds.h"

#include "service/globalcontext.h"
#include "service/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QSettings>

#include <vector>

namespace {

constexpr int TextSoundAvailable = 205;
constexpr int TextSoundNotFound = 351;
constexpr int MinimumSounds = 2;

// The sound module's entry points, resolved once when the first sound is played.
struct SoundModule
{
    using Create = void *(*)(const ushort *path, int length);
    using Play = void (*)(void *sound);
    using Destroy = void (*)(void *sound);
    // Set before the load is attempted, so a failed load is neither repeated nor logged again on
    // each play.
    bool tried = false;
    Create create = nullptr;
    Play play = nullptr;
    Destroy destroy = nullptr;
    QString path;
};

SoundModule &soundModule()
{
    static SoundModule module;
    return module;
}

void log(const QString &text, krsGlobals::MessageType type);

// A non-null create stands for a usable module, in the early return here as well as in
// setSoundModulePath.
bool loadSoundModule()
{
    SoundModule &module = soundModule();
    if (module.tried)
        return module.create;
    module.tried = true;
    const QString path = module.path.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/libkrs_sound.so")
        : module.path;
    // Never unloaded: players made by it may live until the application object goes.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (library.load()) {
        module.create = reinterpret_cast<SoundModule::Create>(library.resolve("krsSoundCreate"));
        module.play = reinterpret_cast<SoundModule::Play>(library.resolve("krsSoundPlay"));
        module.destroy = reinterpret_cast<SoundModule::Destroy>(library.resolve("krsSoundDestroy"));
    }
    // All three entry points are needed. If one is missing, create is reset to null, so later
    // calls report failure without trying again.
    if (!module.create || !module.play || !module.destroy) {
        module.create = nullptr;
        log(QStringLiteral("Sound-Modul nicht geladen, Töne bleiben stumm: ") + path + QStringLiteral(" (")
                + library.errorString() + QStringLiteral(")"),
            krsGlobals::Error);
        return false;
    }
    log(QStringLiteral("Sound-Modul geladen: ") + path, krsGlobals::Information);
    return true;
}

// Plays through the sound module, which is loaded on the first play.
class EffectPlayer : public SoundPlayer
{
public:
    explicit EffectPlayer(const QString &filePath) : m_filePath(filePath) {}
    // A sound exists only after a successful load, so destroy is resolved whenever it is called
    // here.
    ~EffectPlayer() override
    {
        if (m_sound)
            soundModule().destroy(m_sound);
    }
    QString filePath() const override { return m_filePath; }
    // If the module is missing or create returns null, the call does nothing. A null from create
    // is tried again on the next play. The length passed counts UTF-16 units, not bytes.
    void play() override
    {
        if (!m_sound && loadSoundModule())
            m_sound = soundModule().create(m_filePath.utf16(), m_filePath.size());
        if (m_sound)
            soundModule().play(m_sound);
    }

private:
    QString m_filePath;
    void *m_sound = nullptr;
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

// The static initialiser registers the cleanup once, at the first player made without a factory.
// Otherwise the players would live in a static object until process exit, after the application
// object has gone.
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

// Messages are dropped while no context is set, that is before loadSounds has stored one and after
// unloadSounds.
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
        folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        sounds.sounds.push_back(makeSound(folder.filePath(file)));
        log(context->tr(TextSoundAvailable) + QLatin1Char(':') + sounds.sounds.back()->filePath(),
            krsGlobals::Information);
    }
    // With a single file the list is emptied again and the answer is false, so the next call
    // searches the folder anew. The folder and context stay set, which lets playSound still name
    // the path it looked for.
    if (sounds.sounds.size() < MinimumSounds) {
        sounds.sounds.clear();
        return false;
    }
    return true;
}

// The file is not checked for existence or duplicates. playSound finds it only if the path equals
// the sound folder plus name and ending.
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
    // The comparison is on the exact text, case included: folder /a and name ding match only a
    // player whose path is /a/ding.wav. The first match wins.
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

// Passing the same path again does not bring a new attempt after a failed load; a different path
// does.
void setSoundModulePath(const QString &path)
{
    SoundModule &module = soundModule();
    if (module.path == path)
        return;
    // Only a module not yet loaded can be replaced; its players keep their entry points.
    if (!module.create)
        module.tried = false;
    module.path = path;
}

void setSoundPlayerFactory(SoundPlayerFactory factory)
{
    state().factory = std::move(factory);
}

// The factory and the module path are kept, so sounds loaded afterwards are made the same way as
// before.
void unloadSounds()
{
    SoundState &sounds = state();
    sounds.sounds.clear();
    sounds.soundFolder.clear();
    sounds.context = nullptr;
    sounds.noSound = false;
}
