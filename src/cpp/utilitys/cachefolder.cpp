/*
 * Composes a cache folder from a base and a sub-folder and empties it only after a series of
 * checks. path() joins the two as text, and resolvedPath() is the form that is compared and
 * deleted. clear() asks mayClear() first and touches nothing if that refuses.
 */
#include "utilitys/cachefolder.h"

#include "utilitys/localpath.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

CacheFolder::CacheFolder(const QString &baseFolder, const QString &subFolder)
    : m_base(baseFolder)
    , m_sub(subFolder)
{
}

CacheFolder CacheFolder::fromSettings(const QSettings &settings, const QString &subKey)
{
    const QString base = settings.value(QStringLiteral("PATHS/BasePath"), QDir::homePath() + QStringLiteral("/krs/"))
                             .toString();
    // Read before the fallbacks because three of them lie below it: with CachePath "c2" the icons
    // default to "c2/ico".
    const QString cache = settings.value(QStringLiteral("PATHS/CachePath"), QStringLiteral("cache")).toString();
    // Stays empty for an unlisted subKey. If the settings hold no value either, the folder equals
    // the base folder, which mayClear() refuses.
    QString fallback;
    if (subKey == QLatin1String("CachePath"))
        fallback = cache;
    else if (subKey == QLatin1String("LogPath"))
        fallback = QStringLiteral("log");
    else if (subKey == QLatin1String("IconPath"))
        fallback = cache + QStringLiteral("/ico");
    else if (subKey == QLatin1String("FilePath"))
        fallback = cache + QStringLiteral("/files");
    else if (subKey == QLatin1String("ModelPath"))
        fallback = cache + QStringLiteral("/mod");
    return CacheFolder(base, settings.value(QStringLiteral("PATHS/") + subKey, fallback).toString());
}

QString CacheFolder::path() const
{
    // With an empty base, a sub-folder "files" would turn into "/files" below the root.
    if (m_base.isEmpty())
        return QString();
    // An absolute sub-folder still lies below the base folder.
    return QDir::cleanPath(m_base + QLatin1Char('/') + m_sub);
}

QString CacheFolder::resolvedPath() const
{
    return LocalPath::resolved(path());
}

bool CacheFolder::mayClear(QString *reason) const
{
    // Each refusal ends here, so the caller gets the paths along with the cause; reason may be
    // null.
    const auto refuse = [this, reason](const QString &why) {
        if (reason)
            *reason = QStringLiteral("The folder \"%1\" (base folder \"%2\", sub-folder \"%3\") is not cleared: %4")
                          .arg(resolvedPath(), m_base, m_sub, why);
        return false;
    };
    if (m_base.isEmpty())
        return refuse(QStringLiteral("no base folder is set."));
    // Both sides are compared in resolved form, so a ".." or a link in the setting cannot disguise
    // where the folder lies.
    const QString base = LocalPath::resolved(m_base);
    const QString folder = resolvedPath();
    if (base.isEmpty() || folder.isEmpty())
        return refuse(QStringLiteral("its path cannot be resolved."));
    if (folder == base)
        return refuse(QStringLiteral("it is the base folder itself."));
    // A base folder at or above home (the root, "/home") holds other programs' folders such as
    // /tmp or /etc: nothing below it is the client's own.
    const QString home = LocalPath::resolved(QDir::homePath());
    // A base equal to the home folder is accepted, since its strict sub-folders can still be told
    // apart from home itself.
    if (QDir(base).isRoot() || (base != home && LocalPath::isSameOrBelow(home, base)))
        return refuse(QStringLiteral("its base folder holds the home folder or is the root."));
    // Catches a sub-folder such as "../other", which leaves the base once resolved.
    if (!LocalPath::isSameOrBelow(folder, base))
        return refuse(QStringLiteral("it does not lie below the base folder."));
    if (folder == home)
        return refuse(QStringLiteral("it is the home folder."));
    if (folder == LocalPath::resolved(LocalPath::configFolder()))
        return refuse(QStringLiteral("it is the configuration folder."));
    return true;
}

bool CacheFolder::clear(QString *reason) const
{
    // On refusal mayClear() has already filled in the reason.
    if (!mayClear(reason))
        return false;
    // The icon cache keeps its pictures in sub-folders: they go too. Links inside are removed,
    // never followed.
    const QString folder = resolvedPath();
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        if (reason)
            *reason = QStringLiteral("The folder \"%1\" cannot be created again.").arg(folder);
        return false;
    }
    return true;
}
