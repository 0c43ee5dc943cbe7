#pragma once

#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QObject>

// Re-emits every record as packageReceived in the caller's thread; no queue, no listeners.
// The receivers (connected queued) own what they receive.
class EmitDispatcher : public QObject, public DispatcherInterface
{
    Q_OBJECT

public:
    explicit EmitDispatcher(QObject *parent = nullptr);

    bool dispatch(ZWQobject *package) override;

signals:
    void packageReceived(ZWQobject *package);
    void error(InteractionModel issue) override;
};
