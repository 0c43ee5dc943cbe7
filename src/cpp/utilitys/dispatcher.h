#pragma once

#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/threadsafedatainterface.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QVector>

#include <vector>

// Queues the records of one connection and offers each, in the dispatcher's thread, to its
// listeners in four priority lists (3, 2, 1, 0; within a list in the order added). A listener
// that answers 2 owns the record and ends the offer. A record nobody took is released.
class Dispatcher : public QObject, public DispatcherInterface
{
    Q_OBJECT

public:
    // Fixed to int: an unknown number from a caller counts as priority 1, never as undefined.
    enum ObserverPriority : int { Priority0 = 0, Priority1 = 1, Priority2 = 2, Priority3 = 3 };
    Q_ENUM(ObserverPriority)

    // Records waiting at most; more are dropped with one issue.
    static constexpr int MaxQueued = 100000;
    // Records offered under one hold of the listener-list mutex.
    static constexpr int OfferSlice = 256;
    // Entries a drained queue keeps for the next burst at most.
    static constexpr int KeptCapacity = 65536;

    explicit Dispatcher(int number, QObject *parent = nullptr);
    // Releases records still waiting in the queue: they can no longer reach a listener.
    ~Dispatcher() override;

    // Called with queueMutex() held by the caller.
    bool dispatch(ZWQobject *package) override;

public slots:
    void initDispatcher();
    // Every priority other than 0, 2 and 3 files the listener with priority 1.
    void addListener(ThreadSafeDataInterface *observer, Dispatcher::ObserverPriority prio = Priority1);
    void removeListener(ThreadSafeDataInterface *observer);

signals:
    void error(InteractionModel issue) override;
    void startProcessing();

private slots:
    void processPackages();

private:
    using ListenerList = QList<ThreadSafeDataInterface *>;

    ListenerList &listForPriority(int prio);
    // Called with the listener-list mutex held, whenever a list or the list order changes.
    void rebuildOfferOrder();
    // Offers a burst of records to the listeners; called without any lock held.
    void offer(const std::vector<ZWQobject *> &batch);
    // Called with the listener-list mutex held.
    void offerOne(ZWQobject *package, QVector<QPair<char, quint8>> &unclaimed, QList<ZWQobject *> &orphans);
    // Hands the records of the current run to their owner; called with the listener-list mutex held.
    void handOverRun();

    const int m_number;
    QVector<ListenerList *> m_listOrder;
    ListenerList m_priority3;
    ListenerList m_priority2;
    ListenerList m_priority1;
    ListenerList m_priority0;
    // The four lists in the list order, flattened: what one offer walks. Guarded by the
    // listener-list mutex like the lists it is made of.
    QVector<ThreadSafeDataInterface *> m_offerOrder;
    // Records one listener took in a row, not yet handed over; only touched during an offer.
    ThreadSafeDataInterface *m_runOwner = nullptr;
    std::vector<ZWQobject *> m_run;
    std::vector<ZWQobject *> m_queue;
    // The burst being offered, only touched in the dispatcher's thread.
    std::vector<ZWQobject *> m_offering;
    // Each listener's aboutToRemove connection, dropped when this dispatcher ends.
    QHash<ThreadSafeDataInterface *, QMetaObject::Connection> m_removalConnections;
    // Records dropped since the queue was last empty; guarded by queueMutex().
    int m_dropped = 0;
    bool m_initialised = false;
    QMutex m_listenerListMutex;
};
