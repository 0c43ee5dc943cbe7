/*
 * Picks the log file to write to and limits how many are kept. Only the folder's path is stored;
 * sizes and modification times are read afresh on each call. Both ways to a new file call makeRoom
 * before newFileName.
 */
#include "service/logfolder.h"

#include "zwzeit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

LogFolder::LogFolder(const QString &folder)
    : m_folder(folder)
{
}

QFileInfoList LogFolder::ownFiles() const
{
    return QDir(m_folder).entryInfoList(QStringList(QStringLiteral("krs_*.log")), QDir::Files, QDir::Unsorted);
}

QString LogFolder::chooseFile(qint64 maxBytes) const
{
    const QFileInfoList files = ownFiles();
    int newest = -1;
    for (int i = 0; i < files.size(); ++i) {
        if (newest < 0 || files.at(i).lastModified() > files.at(newest).lastModified())
            newest = i;
    }
    // A file of exactly maxBytes counts as full.
    if (newest >= 0 && files.at(newest).size() < maxBytes)
        return m_folder + QLatin1Char('/') + files.at(newest).fileName();
    makeRoom(files, QString());
    return m_folder + QLatin1Char('/') + newFileName();
}

QString LogFolder::nextFile(const QString &current) const
{
    makeRoom(ownFiles(), QFileInfo(current).fileName());
    return m_folder + QLatin1Char('/') + newFileName();
}

// Deletes at most one file per call: 3 files become 2 and the new one makes 3 again, while 5 are
// only brought back to 5.
void LogFolder::makeRoom(const QFileInfoList &files, const QString &keep) const
{
    if (files.size() < KeptFiles)
        return;
    int oldest = -1;
    for (int i = 0; i < files.size(); ++i) {
        // The file just filled is spared even if its modification time is the oldest.
        if (files.at(i).fileName() == keep)
            continue;
        if (oldest < 0 || files.at(i).lastModified() < files.at(oldest).lastModified())
            oldest = i;
    }
    if (oldest >= 0)
        QFile::remove(files.at(oldest).absoluteFilePath());
}

QString LogFolder::newFileName() const
{
    char now[ZWZEIT_TEXT_SIZE];
    zwzeitNowFormatted(ZWZEIT_YYYYMMDDHHMM, now);
    // Twelve digits such as 202403071405 give krs_20240307_1405.log, then krs_20240307_1405_1.log
    // if that exists.
    const QString stem = QStringLiteral("krs_") + QString::fromLatin1(now, 8) + QLatin1Char('_')
        + QString::fromLatin1(now + 8, 4);
    QString name = stem + QStringLiteral(".log");
    for (int counter = 1; QFile::exists(m_folder + QLatin1Char('/') + name); ++counter)
        name = stem + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".log");
    return name;
}
