#pragma once

#include <QMutex>

#include <atomic>

class QObject;
class ZWQobject;

// A listener of a Dispatcher. The dispatcher asks canProcessData first and hands the record
// over through processIncomingData with the listener mutex held; it may keep that mutex from
// one record of a burst to the next, so canProcessData must not take it. Both run in the
// dispatcher's (connection) thread, so processIncomingData must only enqueue and return. The implementing QObject declares the signal aboutToRemove and emits it from its
// destructor, so that every dispatcher drops it at once.
class ThreadSafeDataInterface
{
public:
    enum ProcessReturnCode {
        NotTaken = 0,
        TakenSharedOffer = 1,  // taken, and the offer goes on to the remaining listeners
        TakenEndOffer = 2      // taken and owned; the offer ends
    };

    ThreadSafeDataInterface() = default;
    ThreadSafeDataInterface(const ThreadSafeDataInterface &) = delete;
    ThreadSafeDataInterface &operator=(const ThreadSafeDataInterface &) = delete;
    // Marks the listener disabled before its mutex goes, so a dispatcher holding an old copy of
    // a listener list skips it.
    virtual ~ThreadSafeDataInterface();

    virtual QObject *object() = 0;
    // A signal of the implementing class.
    virtual void aboutToRemove(ThreadSafeDataInterface *listener) = 0;
    // Called with the listener mutex held.
    virtual void processIncomingData(ZWQobject *package) = 0;
    virtual ProcessReturnCode canProcessData(ZWQobject *package) = 0;

    QMutex &listenerMutex() { return m_listenerMutex; }
    bool isDisabled() const { return m_disabled.load(); }

    // Held while a listener announces its end and while a dispatcher that is ending drops its
    // connections, so that the announcement, made in the listener's thread, never reaches a
    // dispatcher half destroyed in another.
    static QMutex &removalMutex();

protected:
    void setDisabled(bool disabled) { m_disabled.store(disabled); }
    // Emits aboutToRemove under the removal mutex; for the implementing class's destructor.
    void announceRemoval();

private:
    QMutex m_listenerMutex;
    std::atomic<bool> m_disabled{false};
};
