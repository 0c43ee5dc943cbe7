#pragma once

#include "model/iconcacheentry.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>

class Logger;
class QSettings;
class ZWQbcsmodico;
class ZWQobject;

// The one icon cache of the client. Icons are asked for by name and answered at once; a
// missing one is answered with a replacement picture and requested from the server
// (notifyNeedIcon), and announced with notifyIconUpdate when it has arrived. Received icons
// are kept on disk below the icon folder, one folder per icon model and size, so that they
// survive a restart.
//
// Lives in the GUI thread; the icon receiver calls it from the thread "DataTransfer". The
// hash, the save queue and the check time are guarded by a recursive read-write lock.
// Icon names and the icon model's name come from the server: a name that would leave its
// folder, is no single file name or has nothing before its first "." never becomes a file or
// folder name, and is never asked for; an icon of such a name that arrives all the same is kept
// in memory only. Pictures are kept as images: the icons themselves are built in the GUI thread
// on first lookup.
class IconContainer : public QObject
{
    Q_OBJECT

public:
    enum IconState { NoState = 0, Requested = 1, Present = 2, NotAvailable = 3 };
    Q_ENUM(IconState)

    // The icon model is read in place and not owned; basePath is the icon folder. settings
    // (not owned) holds CACHE/CacheAllowed; without it nothing is written to disk.
    IconContainer(const ZWQbcsmodico *iconModel, const QString &basePath, Logger *logger,
                  QSettings *settings, QObject *parent = nullptr);
    ~IconContainer() override;

    // A new model with another name renews every icon; an equal name only replaces the pointer.
    void setIconModel(const ZWQbcsmodico *iconModel);
    QString iconModelName() const;
    // The 16 bytes of the model's name field as the record holds them.
    QByteArray iconModelNameField() const;
    // basePath + "/" + the icon model's name; empty when that name is not usable as a folder.
    QString iconDir() const;

    // Lookups (GUI thread).
    QIcon icon(const QString &name);
    QIcon iconOrMissing(const QString &name, const QString &context, bool *found = nullptr);
    QIcon iconWithContext(const QString &name, const QString &context);
    QIcon elementIcon(const QString &name, const ZWQobject *record, int elementNumber,
                      bool *found = nullptr);
    QIcon overlapedIcon(const QString &background, const QString &foreground, QSize size);
    bool hasIcon(const QString &name, QSize size = QSize()) const;
    IconState iconState(const QString &name) const;

    // Requests and updates.
    bool requestIcon(const QString &name, const QString &context, QSize size = QSize());
    // Takes the entry.
    bool insertIcon(IconCacheEntry *entry);
    bool markIconUpdated(const QString &name, QSize size, const QString &context);
    // Empties the cache, reloads it from disk and puts the missing-icon entry back.
    void clearIcons();

    // The disk cache.
    bool isSavingEnabled() const;
    void emitSaveIconsEnabled();
    // Writes up to n queued icons; answers whether the queue is then empty.
    bool saveIconsToCache(int n);
    void saveIconToCache(const IconCacheEntry &entry);
    bool deleteCachedIconFile(int width, const QString &fileName);
    int saveQueueCount() const;

    // The oldest modification time of the icon files read from disk (minutes of the library
    // clock): the time of the pending icon check, 0 when none is pending.
    quint32 oldestIconTime() const;
    void setOldestIconTime(quint32 minutes);

    // Whether a name from the server may become a file or folder name: not empty, not beginning
    // with "." (the icon's name is the part before the first ".", and "." and ".." are folders),
    // without a path separator or a control character.
    static bool isSafeFileName(const QString &name);

    // The file of the picture built in under a name (":/icons/" + name holds it too). It ends in
    // the format's suffix: a file without one makes the toolkit guess the format from the content
    // through the MIME database, which costs more than the rest of an icon's loading.
    static QString builtInPath(const QString &name);
    // The picture built in under a name; for a name without one an icon that draws nothing but,
    // unlike a null icon, keeps its place in menus, as the toolkit's icon of a missing file does.
    static QIcon builtInIcon(const QString &name);

public slots:
    // Asks the server for every cached name again, at pixelSize (below 1: 256).
    void updateAllIcons(int pixelSize);
    void updateAllIcons() { updateAllIcons(0); }

signals:
    void notifyIconUpdate(QString iconName);
    void notifyNeedIcon(QString iconName, QSize iconSize);
    void notifyNeedIcons(QStringList iconNames, QSize iconSize);
    void notifySaveIconsEnabled(bool enabled);

private:
    // A received icon replaces the cached files of its name and is queued for the disk cache.
    bool keepIcon(IconCacheEntry *entry, bool received);
    struct CacheItem
    {
        IconState state = NoState;
        QSharedPointer<IconCacheEntry> entry;
    };

    // Reads the disk cache without the lock; false when the thread is ending meanwhile.
    bool readIconsFromDisk(QHash<QString, QSharedPointer<IconCacheEntry>> *loaded,
                           quint32 *oldest) const;
    // The entry of a name in state Present, or null.
    QSharedPointer<IconCacheEntry> presentEntry(const QString &name) const;
    bool writeIconFile(const QImage &image, const QString &path) const;
    void renewAllIcons();
    QString modelNameUnlocked() const;
    QString iconDirUnlocked() const;
    QPixmap replacementPixmap(const QString &name, const QString &replacement,
                              const QString &context, QSize size);
    void log(int textNumber, int type, const QString &text) const;
    void logText(const QString &text, int type) const;

    const ZWQbcsmodico *m_iconModel = nullptr;
    QString m_modelName;
    QByteArray m_modelNameField;
    const QString m_basePath;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QString, CacheItem> m_cache;
    QStringList m_saveQueue;
    quint32 m_oldestIconTime = 0;
    Logger *m_logger;
    QSettings *m_settings;
    // The last value read from the settings in the GUI thread; other threads read this, since
    // the settings object must not be used from two threads at once.
    mutable std::atomic<bool> m_savingEnabled{false};
    // The last resort of the GUI thread's lookups; the cache holds entries of its own.
    const IconCacheEntry m_missingIcon;
    // The built-in pictures icon() has answered, by name (GUI thread only).
    QHash<QString, QIcon> m_builtInIcons;
};

Q_DECLARE_METATYPE(IconContainer::IconState)
