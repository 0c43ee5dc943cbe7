#include "service/datatransferworkerbase.h"

#include "records/zwqobject.h"

#include <QMutexLocker>
#include <QThread>

DataTransferWorkerBase::DataTransferWorkerBase(QObject *parent) : QObject(parent)
{
    // Every signal of a worker crosses threads: its value types must be known wherever a
    // worker runs, not only in the program that registers them at start-up.
    static const bool registered = [] {
        qRegisterMetaType<bcallTyp>();
        qRegisterMetaType<NetworkPackageGroupe>();
        qRegisterMetaType<InteractionModel>();
        qRegisterMetaType<krsGlobals::MessageType>();
        qRegisterMetaType<krsGlobals::TransferDirection>();
        qRegisterMetaType<DataTransferWorkerBase::WorkingState>();
        return true;
    }();
    Q_UNUSED(registered)
    connect(this, &DataTransferWorkerBase::triggerProcessPackages, this,
            &DataTransferWorkerBase::processPackages, Qt::QueuedConnection);
}

DataTransferWorkerBase::~DataTransferWorkerBase()
{
    // Dispatchers must hear of the end even when the owner muted the worker.
    blockSignals(false);
    announceRemoval();
    QMutexLocker lock(&listenerMutex());
    qDeleteAll(m_queue);
    m_queue.clear();
}

void DataTransferWorkerBase::processIncomingData(ZWQobject *package)
{
    if (!package)
        return;
    m_queue.append(package);
    emit triggerProcessPackages();
}

void DataTransferWorkerBase::disableNotifikation(bool value)
{
    blockSignals(value);
}

void DataTransferWorkerBase::beginnTransfer()
{
    startNextTask();
}

void DataTransferWorkerBase::cancelTransfer(bool keepData)
{
    setWorkingState(Canceled);
    abortTransfer(keepData);
}

void DataTransferWorkerBase::init()
{
    setWorkingState(Idle);
}

void DataTransferWorkerBase::processPackages()
{
    // A record handler that lets events run must not come back in here: the listener mutex is
    // held. The outer loop takes what arrived meanwhile.
    if (m_processing)
        return;
    m_processing = true;
    for (;;) {
        QMutexLocker lock(&listenerMutex());
        // A thread asked to end leaves the rest to the destructor, which releases it.
        if (m_queue.isEmpty() || QThread::currentThread()->isInterruptionRequested()) {
            m_processing = false;
            return;
        }
        // Held while the record is handled, so records of other connections wait their turn.
        const std::unique_ptr<ZWQobject> package(m_queue.takeFirst());
        processPackage(package.get());
    }
}

void DataTransferWorkerBase::setWorkingState(WorkingState state)
{
    m_state = state;
    emit notifyChangeWorkingState(state);
}
