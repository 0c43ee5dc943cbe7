#pragma once

#include <QFileInfoList>
#include <QString>

// The client's own log files in the log folder: "krs_" + the start time + ".log". Only these
// are continued or deleted; other files of the folder, logs of other programs among them,
// are never touched.
class LogFolder
{
public:
    // The most own files kept: a new one replaces the least recently modified.
    static constexpr int KeptFiles = 3;

    explicit LogFolder(const QString &folder);

    QFileInfoList ownFiles() const;
    // The file for a start: the newest own file while it is smaller than maxBytes, else a new
    // one. Makes room first when a new file is started.
    QString chooseFile(qint64 maxBytes) const;
    // A new file after current, which has reached its size bound; makes room first.
    QString nextFile(const QString &current) const;

private:
    // Deletes the least recently modified own file but keep when KeptFiles or more exist.
    void makeRoom(const QFileInfoList &files, const QString &keep) const;
    // "krs_yyyyMMdd_HHmm.log", with a counter when a file of that minute exists already.
    QString newFileName() const;

    QString m_folder;
};
