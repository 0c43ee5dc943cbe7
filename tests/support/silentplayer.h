#pragma once

#include "service/sounds.h"

#include <QStringList>

// A sound player that records what would be played and makes no noise.
class SilentPlayer : public SoundPlayer
{
public:
    SilentPlayer(const QString &filePath, QStringList *played) : m_filePath(filePath), m_played(played) {}
    QString filePath() const override { return m_filePath; }
    void play() override { m_played->append(m_filePath); }

private:
    QString m_filePath;
    QStringList *m_played;
};
