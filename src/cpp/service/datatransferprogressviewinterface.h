#pragma once

#include "utilitys/krsglobals.h"

#include <QString>

class QObject;

// The view side of a transfer worker: shows a transfer's progress and lets the user stop it.
// The implementing widget declares the signal notifyCancelTransfer(bool keepData) and the
// slots below; a DataTransferService connects them to its worker by name.
class DataTransferProgressViewInterface
{
public:
    virtual QObject *object() = 0;
    virtual ~DataTransferProgressViewInterface();

    virtual void processStartTransfer(krsGlobals::TransferDirection direction, uint endValue,
                                      uint startValue) = 0;
    virtual void processValueChanged(uint value, bool lastpacket) = 0;
    virtual void showMessage(QString message, krsGlobals::MessageType type) = 0;
    virtual void processTransferFailed(int workerError, QString message) = 0;
    virtual void processTransferSuccess(QString message) = 0;
    virtual void processTransferCanceled(QString message) = 0;
    // A signal of the implementation: the user stops the transfer.
    virtual void notifyCancelTransfer(bool keepData) = 0;
};
