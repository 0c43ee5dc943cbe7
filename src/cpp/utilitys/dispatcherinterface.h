#pragma once

#include <QMutex>

class InteractionModel;
class ZWQobject;

// The receiver of the records one connection builds. The connection holds queueMutex()
// around every call of dispatch.
class DispatcherInterface
{
public:
    DispatcherInterface() = default;
    DispatcherInterface(const DispatcherInterface &) = delete;
    DispatcherInterface &operator=(const DispatcherInterface &) = delete;
    virtual ~DispatcherInterface();

    // A signal of the implementing class, for the dispatcher's own warnings.
    virtual void error(InteractionModel issue) = 0;
    // Hands one record over; false only for a null record.
    virtual bool dispatch(ZWQobject *package) = 0;

    QMutex &queueMutex() { return m_queueMutex; }

private:
    QMutex m_queueMutex;
};
