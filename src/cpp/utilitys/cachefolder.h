#pragma once

#include <QString>

class QSettings;

// A folder of the client's cache, named as the settings name it: the base folder and a folder
// relative to it. Decides whether the folder may be emptied, which protects the base folder, the
// home folder and the configuration folder from a damaged or hostile setting, and empties it.
class CacheFolder
{
public:
    CacheFolder(const QString &baseFolder, const QString &subFolder);
    // The folder that the group "PATHS" names by BasePath and subKey ("FilePath", "IconPath",
    // "ModelPath", "CachePath", "LogPath"), with the defaults of a fresh settings file.
    static CacheFolder fromSettings(const QSettings &settings, const QString &subKey);

    QString baseFolder() const { return m_base; }
    QString subFolder() const { return m_sub; }
    // The folder as composed (base, a "/" and the sub-folder), cleaned.
    QString path() const;
    // The folder with ".." and symbolic links resolved.
    QString resolvedPath() const;

    // Only a strict sub-folder of the base folder may be emptied, never the home or the
    // configuration folder, nor anything when the base folder is the root or holds the home
    // folder; reason (for the log) says why not.
    bool mayClear(QString *reason = nullptr) const;
    // Deletes the folder with everything in it and creates it again, empty. Answers false when
    // the folder may not be cleared (reason says why) or cannot be created again.
    bool clear(QString *reason = nullptr) const;

private:
    QString m_base;
    QString m_sub;
};
