#pragma once

#include <QString>

class PickedPaths;

// Decides whether a transfer the server orders may read or write a local path: only below the
// client's file folder or a path the person picked in this run, never in the configuration
// folder (settings and the stored-password secret), with ".." and symbolic links resolved first.
class TransferPathGuard
{
public:
    TransferPathGuard(const QString &fileFolder, const PickedPaths *picked);

    // On success resolved holds the path to use; otherwise reason says why it is refused.
    bool allows(const QString &localPath, QString *resolved, QString *reason) const;

private:
    QString m_fileFolder;
    const PickedPaths *m_picked;
};
