/*
 * Decides whether one local path may be used for a transfer. The path is resolved first, then the
 * configuration folder is ruled out before either permission is tried, so neither the file folder
 * nor a picked path can open it.
 */
#include "service/transferpathguard.h"

#include "service/pickedpaths.h"
#include "utilitys/localpath.h"

TransferPathGuard::TransferPathGuard(const QString &fileFolder, const PickedPaths *picked)
    : m_fileFolder(LocalPath::resolved(fileFolder))
    , m_picked(picked)
{
}

bool TransferPathGuard::allows(const QString &localPath, QString *resolved, QString *reason) const
{
    const auto refuse = [&](const QString &why) {
        if (reason)
            *reason = QStringLiteral("Der lokale Pfad \"%1\" ist für Übertragungen des Servers gesperrt: %2")
                          .arg(localPath, why);
        return false;
    };
    if (localPath.isEmpty())
        return refuse(QStringLiteral("er ist leer."));
    const QString path = LocalPath::resolved(localPath);
    if (path.isEmpty())
        return refuse(QStringLiteral("er lässt sich nicht auflösen."));
    // Written before the permission checks, so a refused path can also leave a value here; callers
    // must go by the return value.
    if (resolved)
        *resolved = path;
    if (LocalPath::isSameOrBelow(path, LocalPath::resolved(LocalPath::configFolder())))
        return refuse(QStringLiteral("er liegt im Konfigurationsordner (") + path + QLatin1Char(')'));
    // Strictly below: the file folder itself gets no permission here, and an empty file folder
    // permits nothing.
    if (!m_fileFolder.isEmpty() && path != m_fileFolder && LocalPath::isSameOrBelow(path, m_fileFolder))
        return true;
    if (m_picked && m_picked->allows(path))
        return true;
    return refuse(QStringLiteral("er liegt außerhalb des Dateiordners ") + m_fileFolder
                  + QStringLiteral(" und wurde nicht in der Dateiauswahl gewählt (") + path + QLatin1Char(')'));
}
