#pragma once

#include <QMutex>

#include <atomic>

class QObject;
class ZWQobject;

// A listener of a Dispatcher. The dispatcher asks canProcessData first and hands the record
// over through processIncomingData with the listener mutex held, or, for several records the
// listener took one after another, through processIncomingBatch, which takes the mutex itself.
// Both run in the dispatcher's (connection) thread, so they must only enqueue and return. The
// implementing QObject declares the signal aboutToRemove and emits it from its destructor, so
// that every dispatcher drops it at once.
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
    // Records this listener took one after another (answer 2), in the order offered; the
    // listener owns each of them from here on. Called without the listener mutex: the default
    // holds it once and passes the records to processIncomingData one by one. A listener that
    // wakes its own thread does so after releasing the mutex, so the woken thread finds it free.
    virtual void processIncomingBatch(ZWQobject *const *packages, int count);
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
