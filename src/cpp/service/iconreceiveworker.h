#pragma once

#include "service/datatransferworkerbase.h"

#include <QByteArray>

#include <memory>

class IconCacheEntry;
class IconContainer;
class QTimer;

// Receives the server's icons for every application: an icon header s/6 followed by the image
// file in d/1 chunks. A finished icon goes into the icon cache; once a second a timer lets the
// cache write received icons to disk and sends a pending icon check c/7. One per client, run
// by a DataTransferService in the thread "DataTransfer"; the dispatchers of all applications
// feed it through its listener queue.
class IconReceiveWorker : public DataTransferWorkerBase
{
    Q_OBJECT

public:
    // The largest image the receiver collects; a longer one is abandoned.
    static constexpr int MaxIconBytes = 32 * 1024 * 1024;

    IconReceiveWorker(IconContainer *container, QObject *parent = nullptr);
    ~IconReceiveWorker() override;

    // 2 for d/1 and s/6, 0 for everything else.
    ProcessReturnCode canProcessData(ZWQobject *package) override;

    bool isIconInProgress() const { return m_current != nullptr; }
    bool isSaveTimerActive() const;
    bool isSavingEnabled() const { return m_savingEnabled; }

public slots:
    // Runs first in the worker's thread: empties the cache and creates the save timer.
    void init() override;
    void processPackage(ZWQobject *packages) override;
    void processSaveIconsEnabled(bool value);
    void processSaveIconsToCache();

protected:
    void startNextTask() override;
    void abortTransfer(bool keepData) override;

private:
    void processHeader(ZWQobject *header);
    void processChunk(ZWQobject *chunk);
    void abandonIcon();
    void report(const InteractionModel &issue);

    IconContainer *m_container;
    QByteArray m_data;
    std::unique_ptr<IconCacheEntry> m_current;
    // Chunks of an icon whose name was refused are dropped without further issues.
    bool m_refusing = false;
    QTimer *m_saveTimer = nullptr;
    bool m_savingEnabled = false;
};
