/*
 * Lists a directory tree on a worker thread and reports it through a signal. start moves the
 * object into the new thread, where run calls walk and emits finished unless cancelled. The object
 * deletes itself afterwards, so it must be created with new and started once. The shared flag lets
 * the asker stop the walk between two entries.
 */
#include "model/locallisting.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <utility>
#include <vector>

LocalListing::LocalListing(const QString &path, std::shared_ptr<std::atomic<bool>> cancelled)
    : m_path(path), m_cancelled(std::move(cancelled))
{
    // finished is emitted on the worker thread, so a receiver elsewhere gets its list queued,
    // which needs the type registered.
    qRegisterMetaType<QList<LocalListingEntry>>();
}

void LocalListing::start()
{
    QThread *thread = QThread::create([this] { run(); }); // deleted once it has finished
    moveToThread(thread);
    // A finishing thread still carries out the deferred deletions of its objects, so this one goes
    // although no event loop runs.
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LocalListing::run()
{
    bool complete = true;
    const QList<LocalListingEntry> entries = walk(m_path, *m_cancelled, &complete);
    if (!m_cancelled->load())
        emit finished(entries, complete);
}

QList<LocalListingEntry> LocalListing::walk(const QString &path, const std::atomic<bool> &cancelled, bool *complete)
{
    QList<LocalListingEntry> entries;
    *complete = true;
    const QFileInfo info(path);
    if (!info.isDir()) {
        if (info.exists())
            entries.append({info.absoluteFilePath(), false});
        return entries;
    }
    entries.append({info.absoluteFilePath(), true});
    // Depth first without recursion: each level keeps what it has still to list.
    const auto listed = [](const QString &folder) {
        return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot
                                              | QDir::NoSymLinks,
                                          QDir::Name | QDir::IgnoreCase);
    };
    std::vector<std::pair<QFileInfoList, int>> levels;
    levels.emplace_back(listed(info.absoluteFilePath()), 0);
    while (!levels.empty()) {
        if (cancelled.load())
            return entries;
        auto &level = levels.back();
        if (level.second >= level.first.size()) {
            levels.pop_back();
            continue;
        }
        // Copied, because emplace_back below may move the levels and leave the reference dangling.
        const QFileInfo entry = level.first.at(level.second++);
        if (entries.size() >= MaxEntries) {
            *complete = false;
            return entries;
        }
        entries.append({entry.absoluteFilePath(), entry.isDir()});
        if (entry.isDir())
            levels.emplace_back(listed(entry.absoluteFilePath()), 0);
    }
    return entries;
}
