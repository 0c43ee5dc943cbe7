#pragma once

#include <QString>

// Local paths as the file system resolves them, for decisions on where the client may read,
// write or delete.
class LocalPath
{
public:
    // The configuration folder: the settings and the stored-password secret.
    static QString configFolder();
    // The absolute path with "." and ".." removed and every symbolic link of its existing part
    // resolved, a dangling link included; a part that does not exist yet is appended as written.
    // Empty for an empty path or a link loop.
    static QString resolved(const QString &path);
    // Whether path is folder itself or lies below it; both taken as resolved paths.
    static bool isSameOrBelow(const QString &path, const QString &folder);
};
