#pragma once

#include "records/bcalltyp.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/threadsafedatainterface.h"

#include <QAbstractSocket>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include <memory>

class Communicator;
class DataTransferDialog;
class DataTransferWorker;
class Dispatcher;
class GlobalContext;
class NetworkAppMeta;
class QThread;
class SmartWindowStack;
class TransferPathGuard;
class ZWQbcbprog;
class ZWQobject;

/// One server program running in this client. Lives in the GUI thread; its connection and
/// dispatcher run in a thread the instance owns. Received records are queued by the
/// dispatcher's thread and handled in the GUI thread.
class NetworkApp : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    static constexpr int defaultAppStartTimeoutMs = 10000;
    static constexpr int appCloseTimeoutMs = 3500;
    // How long the end of the instance waits for its connection thread.
    static constexpr int connectionEndWaitMs = 5000;
    // Records waiting for the GUI thread at most; beyond either bound they are dropped with
    // one issue per flood.
    static constexpr int maxIncomingRecords = 100000;
    static constexpr qint64 maxIncomingBytes = 256 * 1024 * 1024;

    /// A program whose connection does not exist yet: it asks for one later.
    NetworkApp(int appId, GlobalContext *context, QObject *parent);
    /// The first program of a login: adopts the running connection thread and its connection.
    NetworkApp(int appId, GlobalContext *context, QThread *thread, Communicator *connection, QObject *parent);
    ~NetworkApp() override;

    int appId() const { return m_appId; }
    QSharedPointer<NetworkAppMeta> appMeta() const { return m_meta; }
    krsGlobals::NetworkAppState state() const;
    bool hasCommunicator() const { return m_communicator != nullptr; }
    Communicator *communicator() const { return m_communicator; }
    GlobalContext *globalContext() const { return m_context; }
    SmartWindowStack *windowStack() const { return m_windowStack; }
    QThread *connectionThread() const { return m_connectionThread; }
    // The worker of the file transfers the server orders; null until the first one.
    DataTransferWorker *fileTransferWorker() const { return m_fileWorker; }

    /// Gives an instance created without a connection its connection, which moves into the
    /// instance's thread; the program start is then awaited for up to appStartTimeout ms.
    void setCommunicator(Communicator *connection, int appStartTimeout);
    /// The program name as shown in the overview.
    void setAppTitle(const QString &title);
    /// Takes the start data of a program started from inside another one.
    void takeProgramStart(const ZWQbcbprog &record);

    // ThreadSafeDataInterface, called in the connection thread.
    QObject *object() override { return this; }
    ProcessReturnCode canProcessData(ZWQobject *package) override;
    void processIncomingData(ZWQobject *package) override;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;
    void applicationClosed(int appId);
    void showIssue(const InteractionModel &issue);
    void stateChanged(int appId, krsGlobals::NetworkAppState state);
    void packagesEnqueued();
    void sendAppStartToManager(ZWQobject *package);
    void closeAllApplications();
    void activityTimeoutOccured(int appId, const InteractionModel &message);
    void requestNewConnection(int appId);
    void sendPackage(const bcallTyp &package, int options = -1);
    void disconnectFromRemoteApp();
    void stopCloseTimer();

public slots:
    /// Begins the end of the program: the end event goes out and the close time-out starts;
    /// a program that never ran on the server ends at once.
    void processClosingApplication(bool forceClose = false);
    /// Ends the instance at once and emits applicationClosed.
    void processApplicationClose(bool forceClosing = false);
    void processCloseTimeout();
    void processStateChanged(krsGlobals::NetworkAppState state);
    void processPackages();
    /// Handles one received record in the GUI thread.
    void processPackage(ZWQobject *package);
    void taskSuccessed(TransferTask task);
    void taskFailed(TransferTask task);
    /// The user stopped a file transfer in its progress dialog.
    void processNotifyCancelTransfer(bool keepData);
    /// An error of the connection: the program reports the lost connection.
    void receivedSocketErrors(QAbstractSocket::SocketError error, const QString &errorMessage);

private:
    void initialise();
    void connectCommunicator(Communicator *connection, int appStartTimeout);
    void sendHardwareInfo();
    bool checkPackage(ZWQobject *package);
    void processFileCommand(const ZWQobject &command);
    void createFileTransferWorker();
    // Where the server may have files read or written: the file folder and the picker's choices.
    TransferPathGuard transferPathGuard() const;
    // Answers a file command whose local path is refused with e/1, and tells the person.
    void refuseFileCommand(const QString &reason);
    bool isForFileTransferWorker(const ZWQobject &package) const;
    void log(const QString &text, krsGlobals::MessageType type = krsGlobals::Debug) const;
    QString prefix() const;

    const int m_appId;
    GlobalContext *m_context = nullptr;
    Dispatcher *m_dispatcher = nullptr;
    QSharedPointer<NetworkAppMeta> m_meta;
    SmartWindowStack *m_windowStack = nullptr;
    QThread *m_connectionThread = nullptr;
    QTimer m_appStartTimeout;
    QTimer m_appCloseTimeout;
    QMutex m_incomingMutex;
    QList<ZWQobject *> m_incoming;
    // Guarded by m_incomingMutex: the record bytes waiting, and records dropped since the list
    // was last empty.
    qint64 m_incomingBytes = 0;
    int m_incomingDropped = 0;
    Communicator *m_communicator = nullptr;
    DataTransferWorker *m_fileWorker = nullptr; // child of the instance
    std::unique_ptr<DataTransferDialog> m_fileDialog;
};
