#include "service/updateservice.h"

#include "zwzeit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace {

QString minutesText(qint64 minutes)
{
    char text[16];
    zwzeitMinutesToDate(minutes, text, int(sizeof text), ZWZEIT_DDMMYYYY);
    return QString::fromLatin1(text, int(sizeof text)).trimmed();
}

} // namespace

bool UpdateService::isUpdateRequired(quint32 serverTimestamp, QString &text)
{
    return isUpdateRequired(QCoreApplication::applicationFilePath(), serverTimestamp, text);
}

bool UpdateService::isUpdateRequired(const QString &executable, quint32 serverTimestamp, QString &text)
{
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    const qint64 local = zwzeitToMinutes(modified.toSecsSinceEpoch(), nullptr);
    text = QStringLiteral("Zeitstempel krs lokal:") + minutesText(local) + QStringLiteral(" Server:")
        + minutesText(serverTimestamp);
    return qint64(serverTimestamp) - local > 1;
}
