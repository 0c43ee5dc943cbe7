#pragma once

#include "utilitys/krsglobals.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class DataTransferProgressViewInterface;
class DataTransferWorkerBase;
class GlobalContext;
class QThread;

// Runs one transfer worker in a thread of its own named "DataTransfer" and can attach a
// progress view to it. The worker is deleted when the thread ends, which the destructor waits
// for after asking the worker to stop.
class DataTransferService : public QObject
{
    Q_OBJECT

public:
    // The worker must have no parent: it moves into the service's thread.
    DataTransferService(DataTransferWorkerBase *worker, QObject *parent = nullptr);
    // The same; with a context that has all its models, a progress dialog is attached.
    DataTransferService(DataTransferWorkerBase *worker, GlobalContext *context,
                        QObject *parent = nullptr);
    ~DataTransferService() override;

    DataTransferWorkerBase *worker() const { return m_worker; }
    DataTransferProgressViewInterface *progressView() const { return m_progressView; }
    QThread *thread() const { return m_thread.get(); }

    // The worker's records go out through the connection's sendPackage(bcallTyp,int) and
    // sendPackages(NetworkPackageGroupe).
    void connectCommunicator(QObject *communicator);
    // Removes both connections and forgets the worker.
    void disconnectCommunicator(QObject *communicator);
    void connectView(DataTransferProgressViewInterface *view, bool showMessages);
    void disconnectView(DataTransferProgressViewInterface *view, bool showMessages);
    void showProgressView(bool show, GlobalContext *context);

public slots:
    void viewDestroyd(QObject *obj);
    void processTransferStopped();

signals:
    void stopTransfer();
    void logMessage(QString message, krsGlobals::MessageType type);

private:
    void createProgressView(GlobalContext *context);

    DataTransferProgressViewInterface *m_progressView = nullptr;
    // The view as an object, compared when an object is destroyed: by then the view is no
    // longer one.
    QObject *m_viewObject = nullptr;
    // The dialog the service created itself; it goes with the service.
    QPointer<QObject> m_ownView;
    std::unique_ptr<QThread> m_thread;
    DataTransferWorkerBase *m_worker;
};
