#include "utilitys/threadsafedatainterface.h"

#include <QMutexLocker>

ThreadSafeDataInterface::~ThreadSafeDataInterface()
{
    m_disabled.store(true);
}

QMutex &ThreadSafeDataInterface::removalMutex()
{
    static QMutex mutex;
    return mutex;
}

void ThreadSafeDataInterface::announceRemoval()
{
    QMutexLocker lock(&removalMutex());
    aboutToRemove(this);
}
