#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

/// One entry of a local listing: a path and whether it names a directory.
struct LocalListingEntry
{
    QString path;
    bool directory = false;
};
Q_DECLARE_METATYPE(LocalListingEntry)

/// Walks a local directory tree in a thread of its own, so that a listing the server asks for
/// (of "/", say) never freezes the windows: directories before their contents, hidden entries
/// included, symbolic links and "." and ".." left out, in name order ignoring case. It stops at
/// a bound of entries, or when the one who asked no longer waits.
class LocalListing : public QObject
{
    Q_OBJECT

public:
    // Every entry becomes a record of its own on its way to the server.
    static constexpr int MaxEntries = 10000;

    /// The walk of path (a directory or a single file); cancelled turns true when the one who
    /// asked goes.
    LocalListing(const QString &path, std::shared_ptr<std::atomic<bool>> cancelled);

    /// Runs the walk in a new thread that ends, and deletes it, once finished is out.
    void start();

    /// The walk itself, in the calling thread.
    static QList<LocalListingEntry> walk(const QString &path, const std::atomic<bool> &cancelled, bool *complete);

signals:
    /// The entries in order; complete is false when the bound cut the walk short.
    void finished(const QList<LocalListingEntry> &entries, bool complete);

private:
    void run();

    QString m_path;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
