/*
 * Takes over the records handed in, copies their bytes under a mutex and announces each copy by a
 * counter and a signal, so one thread can deliver while another reads.
 */
#include "recordingdispatcher.h"

#include "testrecords.h"

#include "records/zwqobject.h"

#include <QMutexLocker>

#include <memory>

RecordingDispatcher::RecordingDispatcher(QObject *parent) : QObject(parent)
{
}

bool RecordingDispatcher::dispatch(ZWQobject *package)
{
    if (!package)
        return false;
    const std::unique_ptr<ZWQobject> owned(package);
    {
        QMutexLocker lock(&m_mutex);
        m_records.append(QByteArray(owned->getPackage(), owned->packageLength()));
    }
    m_count.fetch_add(1);
    // Emitted with the lock released: a directly connected slot may call records(), which would
    // deadlock on the non-recursive mutex otherwise.
    emit recordArrived();
    return true;
}

QList<QByteArray> RecordingDispatcher::records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

QList<quint32> RecordingDispatcher::markers() const
{
    QList<quint32> markers;
    for (const QByteArray &record : records()) {
        if (TestRecords::groupOf(record) == 'b' && TestRecords::numberOf(record) == 5)
            markers.append(TestRecords::markerOf(record));
    }
    return markers;
}

void RecordingDispatcher::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    m_count.store(0);
}
