#pragma once

#include <QString>

#include <functional>
#include <memory>

class GlobalContext;

// The short sounds the server asks for: WAV files of the client's file folder, loaded once
// for the whole process and played by name. GUI thread only.

// One loaded sound. The program plays through the sound module (libkrs_sound beside the
// program, loaded on the first play; without it sounds stay silent and the log says why);
// tests put a silent one in its place.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    virtual QString filePath() const = 0;
    virtual void play() = 0;
};

using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>(const QString &filePath)>;

// Loads every "*.wav" of the file folder once; true when sounds are loaded. Fewer than two
// files count as none: they are discarded and the answer is false.
bool loadSounds(GlobalContext *context);
// Adds one file, also before the first load; true.
bool addSound(const QString &filePath);
// Plays the loaded file folder + "/" + name + ".wav". false when it was played or sounds are
// off; true when it is not loaded, with error naming the path looked for.
bool playSound(const QString &name, QString &error);
bool playSound(const QString &name);

// Where the sound module is looked for; empty: beside the program.
void setSoundModulePath(const QString &path);
// The player every later sound is made with; an empty factory restores the toolkit's player.
void setSoundPlayerFactory(SoundPlayerFactory factory);
// Forgets every sound and the state of the first load.
void unloadSounds();
