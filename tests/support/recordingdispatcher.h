// A dispatcher for tests and benchmarks: takes every record a connection hands over and keeps
// its bytes, so the test thread can look at what arrived, in order.
#pragma once

#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>

class RecordingDispatcher : public QObject, public DispatcherInterface
{
    Q_OBJECT

public:
    explicit RecordingDispatcher(QObject *parent = nullptr);

    // Keeps a copy of the record's bytes and releases the record.
    bool dispatch(ZWQobject *package) override;

    QList<QByteArray> records() const;
    int count() const { return m_count.load(); }
    // The markers (TestRecords::marker) of the records that carry one, in order.
    QList<quint32> markers() const;
    void clear();

signals:
    void error(InteractionModel issue) override;
    void recordArrived();

private:
    mutable QMutex m_mutex;
    QList<QByteArray> m_records;
    std::atomic<int> m_count{0};
};
