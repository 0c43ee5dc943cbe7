/*
 * Keeps a mutex-guarded list of resolved paths and answers whether a given path equals one of them
 * or lies below it.
 */
#include "service/pickedpaths.h"

#include "utilitys/localpath.h"

#include <QMutexLocker>

void PickedPaths::remember(const QString &path)
{
    // Kept resolved: a link the person picked stands for its target.
    const QString resolved = LocalPath::resolved(path);
    if (resolved.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    if (!m_paths.contains(resolved))
        m_paths.append(resolved);
}

// The caller must pass a resolved path: the list holds resolved ones and nothing is resolved here.
bool PickedPaths::allows(const QString &resolvedPath) const
{
    QMutexLocker locker(&m_mutex);
    for (const QString &path : m_paths) {
        if (LocalPath::isSameOrBelow(resolvedPath, path))
            return true;
    }
    return false;
}

QStringList PickedPaths::paths() const
{
    QMutexLocker locker(&m_mutex);
    return m_paths;
}
