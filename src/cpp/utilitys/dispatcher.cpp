#include "utilitys/dispatcher.h"

#include "records/zwqobject.h"
#include "utilitys/krsglobals.h"

#include <QMutexLocker>

Dispatcher::Dispatcher(int number, QObject *parent) : QObject(parent), m_number(number)
{
}

Dispatcher::~Dispatcher()
{
    {
        // A listener ending in its own thread now either has announced it already or never
        // reaches this dispatcher: its announcement holds the same mutex.
        QMutexLocker removalLock(&ThreadSafeDataInterface::removalMutex());
        QMutexLocker listLock(&m_listenerListMutex);
        for (const QMetaObject::Connection &connection : qAsConst(m_removalConnections))
            disconnect(connection);
        m_removalConnections.clear();
    }
    QMutexLocker queueLock(&queueMutex());
    QMutexLocker listLock(&m_listenerListMutex);
    m_listOrder.clear();
    m_offerOrder.clear();
    m_priority3.clear();
    m_priority2.clear();
    m_priority1.clear();
    m_priority0.clear();
    qDeleteAll(m_queue);
    m_queue.clear();
    qDeleteAll(m_offering);
    m_offering.clear();
}

bool Dispatcher::dispatch(ZWQobject *package)
{
    if (!package) {
        emit error(InteractionModel(QStringLiteral("Dispatcher ") + QString::number(m_number)
                                        + QStringLiteral(": Hat ein leeres Paket zurückgewiesen."),
                                    krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
        return false;
    }
    // A server that sends faster than the listeners take must not fill the memory: beyond the
    // bound records are dropped, reported once per flood.
    if (m_queue.size() >= size_t(MaxQueued)) {
        delete package;
        if (m_dropped++ == 0)
            emit error(InteractionModel(QStringLiteral("Dispatcher ") + QString::number(m_number)
                                            + QStringLiteral(": Der Server sendet mehr als ") + QString::number(MaxQueued)
                                            + QStringLiteral(" wartende Kommandos; weitere werden verworfen."),
                                        krsGlobals::Error, QStringLiteral(__FILE__), __LINE__));
        return true;
    }
    m_queue.push_back(package);
    // A queue that held records already has its run coming, which takes this one too: one
    // event per burst instead of one per record.
    if (m_queue.size() == 1)
        emit startProcessing();
    return true;
}

void Dispatcher::initDispatcher()
{
    connect(this, &Dispatcher::startProcessing, this, &Dispatcher::processPackages,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    {
        QMutexLocker listLock(&m_listenerListMutex);
        m_listOrder = {&m_priority3, &m_priority2, &m_priority1, &m_priority0};
        rebuildOfferOrder();
    }
    m_initialised = true;

    // Records dispatched before now would otherwise wait for the next one to arrive.
    QMutexLocker queueLock(&queueMutex());
    if (!m_queue.empty())
        emit startProcessing();
}

void Dispatcher::addListener(ThreadSafeDataInterface *observer, Dispatcher::ObserverPriority prio)
{
    QMutexLocker listLock(&m_listenerListMutex);
    if (!observer)
        return;
    // Direct: a listener being destroyed must be out of the lists before it is gone.
    const QMetaObject::Connection connection
        = connect(observer->object(), SIGNAL(aboutToRemove(ThreadSafeDataInterface*)), this,
                  SLOT(removeListener(ThreadSafeDataInterface*)),
                  static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    if (connection)
        m_removalConnections.insert(observer, connection);
    listForPriority(prio).append(observer);
    rebuildOfferOrder();
}

void Dispatcher::removeListener(ThreadSafeDataInterface *observer)
{
    QMutexLocker listLock(&m_listenerListMutex);
    if (!observer)
        return;
    m_priority3.removeAll(observer);
    m_priority2.removeAll(observer);
    m_priority1.removeAll(observer);
    m_priority0.removeAll(observer);
    rebuildOfferOrder();
    disconnect(m_removalConnections.take(observer));
}

void Dispatcher::rebuildOfferOrder()
{
    m_offerOrder.clear();
    for (const ListenerList *list : qAsConst(m_listOrder))
        for (ThreadSafeDataInterface *listener : *list)
            m_offerOrder.append(listener);
}

Dispatcher::ListenerList &Dispatcher::listForPriority(int prio)
{
    switch (prio) {
    case Priority3:
        return m_priority3;
    case Priority2:
        return m_priority2;
    case Priority0:
        return m_priority0;
    default:
        return m_priority1;
    }
}

void Dispatcher::processPackages()
{
    // Swapped with the queue: each keeps its capacity for the next burst.
    std::vector<ZWQobject *> &batch = m_offering;
    for (;;) {
        int dropped = 0;
        {
            // The whole queue at once: one lock per burst instead of one per record.
            QMutexLocker queueLock(&queueMutex());
            batch.swap(m_queue);
            if (batch.empty()) {
                dropped = m_dropped;
                m_dropped = 0;
            }
        }
        if (batch.empty()) {
            if (dropped > 0)
                emit error(InteractionModel(QStringLiteral("Dispatcher ") + QString::number(m_number) + QStringLiteral(": ")
                                                + QString::number(dropped)
                                                + QStringLiteral(" Kommandos des Servers wurden verworfen."),
                                            krsGlobals::Error, QStringLiteral(__FILE__), __LINE__));
            return;
        }
        offer(batch);
        batch.clear();
        if (batch.capacity() > size_t(KeptCapacity))
            std::vector<ZWQobject *>().swap(batch);
    }
}

void Dispatcher::offer(const std::vector<ZWQobject *> &batch)
{
    QVector<QPair<char, quint8>> unclaimed;
    QList<ZWQobject *> orphans;
    m_run.reserve(OfferSlice);
    const int count = int(batch.size());
    for (int start = 0; start < count; start += OfferSlice) {
        const int end = qMin(count, start + OfferSlice);
        {
            // Held while listeners are called, so none is removed in another thread meanwhile;
            // released between slices so a listener that ends waits for one slice at most.
            QMutexLocker listLock(&m_listenerListMutex);
            for (int i = start; i < end; ++i)
                offerOne(batch[size_t(i)], unclaimed, orphans);
            handOverRun();
        }
        for (const QPair<char, quint8> &kind : qAsConst(unclaimed))
            emit error(InteractionModel(QStringLiteral("Das Kommando konnte von keinem verarbeitet werden: ")
                                            + krsGlobals::commandName(uchar(kind.first), kind.second),
                                        krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
        unclaimed.clear();
        qDeleteAll(orphans);
        orphans.clear();
    }
}

void Dispatcher::handOverRun()
{
    if (m_run.empty())
        return;
    // The listener holds its mutex once for the whole run: the thread that empties the
    // listener's queue finds it free but for the moment of appending.
    m_runOwner->processIncomingBatch(m_run.data(), int(m_run.size()));
    m_run.clear();
    m_runOwner = nullptr;
}

void Dispatcher::offerOne(ZWQobject *package, QVector<QPair<char, quint8>> &unclaimed, QList<ZWQobject *> &orphans)
{
    bool sharedByAnyone = false;
    bchcmd header;
    for (ThreadSafeDataInterface *listener : qAsConst(m_offerOrder)) {
        if (listener->isDisabled())
            continue;
        const int answer = listener->canProcessData(package);
        if (answer <= 0)
            continue;
        if (answer == ThreadSafeDataInterface::TakenEndOffer) {
            // The owner gets it with the records it took before, in one hand-over; a record for
            // another listener first sends those on, so each listener sees the offer order.
            if (listener != m_runOwner)
                handOverRun();
            m_runOwner = listener;
            m_run.push_back(package);
            return;
        }
        handOverRun();
        // Read before the first hand-over: a listener that takes the record may release it.
        if (!sharedByAnyone)
            header = package->header();
        sharedByAnyone = true;
        QMutexLocker listenerLock(&listener->listenerMutex());
        listener->processIncomingData(package);
    }
    // A record that only answer-1 listeners took stays theirs; one nobody took at all has no
    // owner left.
    if (!sharedByAnyone) {
        header = package->header();
        orphans.append(package);
    }
    unclaimed.append(qMakePair(header.cmgr, header.cmd));
}
