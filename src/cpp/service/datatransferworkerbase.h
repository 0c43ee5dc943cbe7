#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/threadsafedatainterface.h"

#include <QList>
#include <QObject>
#include <QString>

class ZWQobject;

// The common base of the transfer workers: a dispatcher listener with its own record queue, a
// working state, and the signals through which a worker reports and sends its records. A
// worker lives in one thread; records reach it there through its queue or directly from its
// owner, everything else through queued signals.
class DataTransferWorkerBase : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    // A worker only takes records while Idle or Busy and only starts a task from Idle.
    enum WorkingState { Idle = 0, Busy = 1, Canceled = 2, Failed = 3 };
    Q_ENUM(WorkingState)

    explicit DataTransferWorkerBase(QObject *parent = nullptr);
    // Leaves every dispatcher (aboutToRemove) and releases records still queued.
    ~DataTransferWorkerBase() override;

    WorkingState workingState() const { return m_state; }

    QObject *object() override { return this; }
    // Called by a dispatcher with the listener mutex held: queues and returns at once.
    void processIncomingData(ZWQobject *package) override;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;
    void sendPackage(bcallTyp package, int option = -1);
    void sendPackageGroup(NetworkPackageGroupe packagegroupe);
    void transferStarted(krsGlobals::TransferDirection direction, uint endValue = 0,
                         uint startValue = 0);
    void transferFailed(int error);
    void transferSuccessed();
    void transferCanceled();
    void sendMessage(QString message, krsGlobals::MessageType type);
    void sendMessage(InteractionModel message);
    void showIssue(InteractionModel issue);
    void updateValue(uint value, bool lastpacket = false);
    void notifyChangeWorkingState(DataTransferWorkerBase::WorkingState state,
                                  QString message = QString());
    void triggerProcessPackages();

public slots:
    // Blocks or unblocks every signal of the worker.
    void disableNotifikation(bool value);
    void beginnTransfer();
    void cancelTransfer(bool keepData = true);
    virtual void init();
    virtual void processPackage(ZWQobject *packages) = 0;

protected slots:
    virtual void processPackages();

protected:
    virtual void startNextTask() = 0;
    virtual void abortTransfer(bool keepData) = 0;

    // Sets the state and reports it through notifyChangeWorkingState.
    void setWorkingState(WorkingState state);
    // Whether the worker takes records in its current state.
    bool isAccepting() const { return m_state == Idle || m_state == Busy; }

private:
    WorkingState m_state = Idle;
    QList<ZWQobject *> m_queue; // guarded by the listener mutex
    bool m_processing = false;
};

Q_DECLARE_METATYPE(DataTransferWorkerBase::WorkingState)
