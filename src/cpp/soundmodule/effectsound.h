#pragma once

#include <QSoundEffect>
#include <QString>

/// One WAV file played through the toolkit's sound effect. Lives in the sound module, which the
/// program loads when it plays its first sound, so that the multimedia libraries stay out of
/// its start.
class EffectSound
{
public:
    explicit EffectSound(const QString &filePath);
    void play();

private:
    QSoundEffect m_effect;
};
