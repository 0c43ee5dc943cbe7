/*
 * Moves a worker into a private thread and wires its signals to a connection object and a progress
 * view. Records flow from the worker to the communicator, progress and results to the view, and
 * cancellation comes back from the view. The thread starts during construction, so both partners
 * are attached while it already runs. Destruction goes the other way: the view is dropped first,
 * then the thread is joined.
 */
#include "service/datatransferservice.h"

#include "service/datatransferdialog.h"
#include "service/datatransferprogressviewinterface.h"
#include "service/datatransferworkerbase.h"
#include "service/globalcontext.h"
#include "service/logger.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

DataTransferService::DataTransferService(DataTransferWorkerBase *worker, QObject *parent)
    : QObject(parent), m_thread(std::make_unique<QThread>()), m_worker(worker)
{
    m_thread->setObjectName(QStringLiteral("DataTransfer"));
    if (m_worker) {
        m_worker->moveToThread(m_thread.get());
        // In the new thread before its event loop runs: records and tasks posted to the worker
        // while the thread was starting are handled after init, which would otherwise clear them.
        connect(m_thread.get(), &QThread::started, m_worker, &DataTransferWorkerBase::init,
                Qt::DirectConnection);
        // The worker lives in the finishing thread, which still carries out deferred deletions
        // after this signal. It is therefore gone when wait() in the destructor returns.
        connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
        // The worker is the context object, so the lambda runs in the worker's thread. It holds
        // its own copy of the pointer and keeps working after disconnectCommunicator() has cleared
        // m_worker.
        connect(this, &DataTransferService::stopTransfer, m_worker,
                [worker = m_worker] { worker->cancelTransfer(); }, Qt::QueuedConnection);
        connect(m_worker, &DataTransferWorkerBase::transferCanceled, this,
                &DataTransferService::processTransferStopped, Qt::QueuedConnection);
    }
    // Last, because a thread started before the connections are made could emit started with
    // nobody listening, and init would not run.
    m_thread->start(QThread::InheritPriority);
}

DataTransferService::DataTransferService(DataTransferWorkerBase *worker, GlobalContext *context,
                                         QObject *parent)
    : DataTransferService(worker, parent)
{
    if (context && context->allModelsReady()) {
        // The progress window is first needed by a transfer, which the server starts: it is
        // built after the program's start, not during it.
        QPointer<GlobalContext> guarded(context);
        // With this as context, the call is dropped if the service dies first; the guarded pointer
        // covers a context that dies first.
        QTimer::singleShot(0, this, [this, guarded] {
            if (guarded)
                createProgressView(guarded);
        });
    } else if (context && context->getLogger())
        context->getLogger()->log(QStringLiteral("GlobalContext not yet initialized!"),
                                  krsGlobals::Error);
}

DataTransferService::~DataTransferService()
{
    // Passing true also removes a message connection; where none was made, the disconnect does
    // nothing.
    if (m_progressView)
        disconnectView(m_progressView, true);
    delete m_ownView.data();
    // The worker stops at its next interruption check (between two groups of an upload, in
    // the middle of decoding an icon). Until its thread has ended it may still use what its
    // owner holds (the icon cache, the logger), so the owner must not go on before.
    m_thread->requestInterruption();
    // quit() takes effect only when control is back in the worker's event loop, so the
    // interruption request has to come first to shorten a running job. wait() has no time limit.
    m_thread->quit();
    m_thread->wait();
}

void DataTransferService::connectCommunicator(QObject *communicator)
{
    if (!m_worker || !communicator)
        return;
    // Connected by name because the communicator is a plain QObject here: a changed signature
    // still compiles and fails only at run time.
    connect(m_worker, SIGNAL(sendPackage(bcallTyp, int)), communicator,
            SLOT(sendPackage(bcallTyp, int)), Qt::UniqueConnection);
    connect(m_worker, SIGNAL(sendPackageGroup(NetworkPackageGroupe)), communicator,
            SLOT(sendPackages(NetworkPackageGroupe)), Qt::UniqueConnection);
}

void DataTransferService::disconnectCommunicator(QObject *communicator)
{
    if (!m_worker || !communicator)
        return;
    disconnect(m_worker, SIGNAL(sendPackage(bcallTyp, int)), communicator,
               SLOT(sendPackage(bcallTyp, int)));
    disconnect(m_worker, SIGNAL(sendPackageGroup(NetworkPackageGroupe)), communicator,
               SLOT(sendPackages(NetworkPackageGroupe)));
    // From here on connectView() does nothing, but the thread keeps running the worker and still
    // deletes it at its end.
    m_worker = nullptr;
}

void DataTransferService::connectView(DataTransferProgressViewInterface *view, bool showMessages)
{
    if (!m_worker || !view)
        return;
    QObject *object = view->object();
    m_progressView = view;
    m_viewObject = object;
    connect(object, SIGNAL(notifyCancelTransfer(bool)), m_worker, SLOT(cancelTransfer(bool)),
            Qt::UniqueConnection);
    // Not a unique connection, yet a repeated call does no harm: the first viewDestroyd() clears
    // m_viewObject, and a second one then matches nothing.
    connect(object, &QObject::destroyed, this, &DataTransferService::viewDestroyd);
    connect(m_worker, SIGNAL(transferStarted(krsGlobals::TransferDirection, uint, uint)), object,
            SLOT(processStartTransfer(krsGlobals::TransferDirection, uint, uint)),
            Qt::UniqueConnection);
    connect(m_worker, SIGNAL(updateValue(uint, bool)), object,
            SLOT(processValueChanged(uint, bool)), Qt::UniqueConnection);
    // The worker's closing signals carry no text, so they go to the short slot overloads. A view
    // must declare these as slots besides the interface's QString versions.
    connect(m_worker, SIGNAL(transferCanceled()), object, SLOT(processTransferCanceled()),
            Qt::UniqueConnection);
    connect(m_worker, SIGNAL(transferFailed(int)), object, SLOT(processTransferFailed(int)),
            Qt::UniqueConnection);
    connect(m_worker, SIGNAL(transferSuccessed()), object, SLOT(processTransferSuccess()),
            Qt::UniqueConnection);
    if (showMessages)
        connect(m_worker, SIGNAL(sendMessage(QString, krsGlobals::MessageType)), object,
                SLOT(showMessage(QString, krsGlobals::MessageType)), Qt::UniqueConnection);
}

void DataTransferService::disconnectView(DataTransferProgressViewInterface *view, bool showMessages)
{
    if (!view)
        return;
    // Asks the view itself for its object, so the view must still be alive; a destroyed one is
    // handled by viewDestroyd() instead.
    QObject *object = view->object();
    disconnect(object, &QObject::destroyed, this, &DataTransferService::viewDestroyd);
    if (m_worker) {
        disconnect(object, SIGNAL(notifyCancelTransfer(bool)), m_worker,
                   SLOT(cancelTransfer(bool)));
        disconnect(m_worker, SIGNAL(transferStarted(krsGlobals::TransferDirection, uint, uint)),
                   object, SLOT(processStartTransfer(krsGlobals::TransferDirection, uint, uint)));
        disconnect(m_worker, SIGNAL(updateValue(uint, bool)), object,
                   SLOT(processValueChanged(uint, bool)));
        disconnect(m_worker, SIGNAL(transferCanceled()), object, SLOT(processTransferCanceled()));
        disconnect(m_worker, SIGNAL(transferFailed(int)), object, SLOT(processTransferFailed(int)));
        disconnect(m_worker, SIGNAL(transferSuccessed()), object, SLOT(processTransferSuccess()));
        if (showMessages)
            disconnect(m_worker, SIGNAL(sendMessage(QString, krsGlobals::MessageType)), object,
                       SLOT(showMessage(QString, krsGlobals::MessageType)));
    }
    // Detaching a view other than the remembered one leaves the remembered one in place.
    if (m_progressView == view) {
        m_progressView = nullptr;
        m_viewObject = nullptr;
    }
}

void DataTransferService::showProgressView(bool show, GlobalContext *context)
{
    // The context matters only when the dialog is first built. Switching off just cuts the
    // connections: the service's own dialog is kept and its visibility is not touched.
    if (show)
        createProgressView(context);
    else if (m_progressView)
        disconnectView(m_progressView, false);
}

void DataTransferService::createProgressView(GlobalContext *context)
{
    if (!m_ownView) {
        auto *dialog = new DataTransferDialog(context, nullptr); // owned through m_ownView
        m_ownView = dialog;
        connectView(dialog, false);
    } else if (!m_progressView) {
        // The dialog exists but was detached, so it is connected again instead of built anew. The
        // cast is needed because m_ownView knows it only as a QObject, which does not lead to the
        // view interface.
        connectView(qobject_cast<DataTransferDialog *>(m_ownView.data()), false);
    }
}

void DataTransferService::viewDestroyd(QObject *obj)
{
    // Compares addresses only: destroyed comes from the QObject destructor, when the derived parts
    // are already gone and no view method may be called.
    if (obj && obj == m_viewObject) {
        m_progressView = nullptr;
        m_viewObject = nullptr;
    }
}

// Nothing to do here: an attached view learns of the cancellation through its own connection.
void DataTransferService::processTransferStopped() {}
