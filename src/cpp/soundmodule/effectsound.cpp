#include "soundmodule/effectsound.h"

#include <QUrl>

EffectSound::EffectSound(const QString &filePath)
{
    m_effect.setSource(QUrl::fromLocalFile(filePath));
}

void EffectSound::play()
{
    m_effect.play();
}

// The module's entry points, resolved by name: plain C so that no C++ name mangling or class
// layout has to match between the program and the module.
extern "C" {

Q_DECL_EXPORT void *krsSoundCreate(const ushort *path, int length)
{
    if (!path || length < 0)
        return nullptr;
    return new EffectSound(QString::fromUtf16(path, length)); // owned by the caller, see krsSoundDestroy
}

Q_DECL_EXPORT void krsSoundPlay(void *sound)
{
    if (sound)
        static_cast<EffectSound *>(sound)->play();
}

Q_DECL_EXPORT void krsSoundDestroy(void *sound)
{
    delete static_cast<EffectSound *>(sound);
}
}
