#pragma once

#include <QMutex>
#include <QStringList>

// The files and folders the person chose in the client's own file picker during this run. A
// transfer the server orders may use them besides the file folder; nothing is kept across runs.
// Read from every thread that checks a transfer, written from the GUI thread.
class PickedPaths
{
public:
    // A chosen file allows that file; a chosen folder allows everything below it.
    void remember(const QString &path);
    bool allows(const QString &resolvedPath) const;
    QStringList paths() const;

private:
    mutable QMutex m_mutex;
    QStringList m_paths;
};
