/*
 * Keeps a text file of resolved paths and reads it afresh for each query or change, so no copy
 * stays in memory. Noting a file appends a line, while removing and pruning filter the whole list
 * and rewrite it only if an entry dropped out. One lock spans each read and the write that
 * follows, so threads cannot lose each other's entries. The helpers that read and write do not
 * take it themselves; their callers must hold it.
 */
#include "utilitys/transferredfiles.h"

#include "utilitys/localpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>

namespace {

QMutex &transferredListLock()
{
    static QMutex lock;
    return lock;
}

// A list far beyond any real use is a damaged file: it is not read.
constexpr qint64 TransferredListLimit = 16 * 1024 * 1024;

QStringList readTransferredList()
{
    QFile file(TransferredFiles::listFile());
    // A missing, unreadable or oversized list reads as empty; removeIn and prune then see no
    // change and leave the file alone.
    if (file.size() > TransferredListLimit || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line);
        // Skips the empty piece after the last line feed, and duplicates.
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

void writeTransferredList(const QStringList &paths)
{
    if (paths.isEmpty()) {
        QFile::remove(TransferredFiles::listFile());
        return;
    }
    QDir().mkpath(LocalPath::configFolder());
    // QSaveFile replaces the list only on commit, so a failed write leaves the old one in place.
    QSaveFile file(TransferredFiles::listFile());
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QString &path : paths)
        file.write(path.toUtf8() + '\n');
    file.commit();
}

// A symbolic link counts as gone: it is neither deleted nor followed.
bool isPlainFile(const QString &path)
{
    // isFile() follows links, so the link test has to stand beside it.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

} // namespace

QString TransferredFiles::listFile()
{
    return LocalPath::configFolder() + QStringLiteral("/transferred.lst");
}

void TransferredFiles::note(const QString &path)
{
    const QString resolved = LocalPath::resolved(path);
    // A line feed in a name would split it into two entries.
    if (resolved.isEmpty() || resolved.contains(QLatin1Char('\n')))
        return;
    const QMutexLocker locker(&transferredListLock());
    if (readTransferredList().contains(resolved))
        return;
    QDir().mkpath(LocalPath::configFolder());
    QFile file(listFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(resolved.toUtf8() + '\n');
}

bool TransferredFiles::isNoted(const QString &path)
{
    const QString resolved = LocalPath::resolved(path);
    const QMutexLocker locker(&transferredListLock());
    return !resolved.isEmpty() && readTransferredList().contains(resolved);
}

int TransferredFiles::removeIn(const QString &folder)
{
    const QString resolvedFolder = LocalPath::resolved(folder);
    const QMutexLocker locker(&transferredListLock());
    const QStringList paths = readTransferredList();
    QStringList kept;
    int removed = 0;
    for (const QString &path : paths) {
        // Entries that are gone drop off the list whatever folder they were in.
        if (!isPlainFile(path))
            continue;
        const QFileInfo info(path);
        // The folder the file lies in, resolved now: a folder swapped for a link since the
        // transfer leads elsewhere.
        const bool inFolder = !resolvedFolder.isEmpty() && LocalPath::resolved(info.absolutePath()) == resolvedFolder
            && LocalPath::resolved(path) == path;
        // On Linux deleting needs write permission for the folder, not the file, so isWritable()
        // is what spares a read-only file. Whatever is not deleted stays listed for a later call.
        if (inFolder && info.isWritable() && QFile::remove(path)) {
            ++removed;
            continue;
        }
        kept.append(path);
    }
    if (kept != paths)
        writeTransferredList(kept);
    return removed;
}

void TransferredFiles::prune()
{
    const QMutexLocker locker(&transferredListLock());
    const QStringList paths = readTransferredList();
    QStringList kept;
    for (const QString &path : paths) {
        if (isPlainFile(path))
            kept.append(path);
    }
    if (kept != paths)
        writeTransferredList(kept);
}
