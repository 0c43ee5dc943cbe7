#pragma once

#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QObject>

#include <memory>

// Re-emits every record in the caller's thread; no queue, no listeners. When recordReceived is
// connected the record travels in a shared pointer, so a queued call dropped because its receiver
// went away still releases it; otherwise packageReceived hands it on and the receiver owns it.
Q_DECLARE_METATYPE(std::shared_ptr<ZWQobject>)

class EmitDispatcher : public QObject, public DispatcherInterface
{
    Q_OBJECT

public:
    explicit EmitDispatcher(QObject *parent = nullptr);

    bool dispatch(ZWQobject *package) override;

signals:
    void packageReceived(ZWQobject *package);
    void recordReceived(std::shared_ptr<ZWQobject> record);
    void error(InteractionModel issue) override;
};
