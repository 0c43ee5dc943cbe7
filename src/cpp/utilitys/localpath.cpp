#include "utilitys/localpath.h"

#include <QDir>
#include <QFileInfo>

QString LocalPath::configFolder()
{
    return QDir::homePath() + QStringLiteral("/krs/config");
}

QString LocalPath::resolved(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // A dangling link is followed by hand (canonicalFilePath answers only for existing
    // targets), as a write through it would create its target; 40 hops end a link loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
        }
        if (info.isSymLink()) {
            existing = QDir::cleanPath(info.symLinkTarget());
            continue;
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(existing + rest);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    return QString();
}

bool LocalPath::isSameOrBelow(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}
