/*
 * Supplies a listener's default batch delivery and the locking around its end, with one removal
 * mutex for the whole process.
 */
#include "utilitys/threadsafedatainterface.h"

#include <QMutexLocker>

ThreadSafeDataInterface::~ThreadSafeDataInterface()
{
    m_disabled.store(true);
}

void ThreadSafeDataInterface::processIncomingBatch(ZWQobject *const *packages, int count)
{
    QMutexLocker lock(&m_listenerMutex);
    for (int i = 0; i < count; ++i)
        processIncomingData(packages[i]);
}

QMutex &ThreadSafeDataInterface::removalMutex()
{
    static QMutex mutex;
    return mutex;
}

void ThreadSafeDataInterface::announceRemoval()
{
    QMutexLocker lock(&removalMutex());
    // A virtual call, so it must run while the implementing object is still whole.
    aboutToRemove(this);
}
