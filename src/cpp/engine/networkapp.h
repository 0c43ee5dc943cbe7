#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/threadsafedatainterface.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class AppTabWindow;
class Communicator;
class CustomSplashScreen;
class DataTransferDialog;
class DataTransferWorker;
class Dispatcher;
class IssueManager;
class NetworkAppMeta;
class NetworkAppViewBase;
class QRunnable;
class QThread;
class QWidget;
class SmartWindowStack;
class TransferPathGuard;
class ZWQbcbprog;
class ZWQobject;

/// One server program running in this client. Lives in the GUI thread; its connection and
/// dispatcher run in a thread the instance owns. It starts the program on the server (c/1),
/// takes every record of the program, handles program, session, message, design, sound and
/// transfer records itself and hands the rest to its views, and closes the program in order.
///
/// Ownership of received records: the connection's dispatcher is the only road in. It hands a
/// record to processIncomingData, after which the instance owns it; processPackages takes it
/// out of the incoming list in the GUI thread and routes it as a unique pointer. Whoever the
/// routing hands the pointer to (a view, the issue manager) owns it from then on; everything
/// the instance keeps nowhere is released when its unique pointer goes.
class NetworkApp : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    static constexpr int defaultAppStartTimeoutMs = 10000;
    static constexpr int appCloseTimeoutMs = 3500;
    static constexpr int splashDelayMs = 3000;
    static constexpr int childAppsDelayMs = 1500;
    static constexpr int waitCursorDelayMs = 500;
    static constexpr int soundRequestDelayMs = 5000;
    // Records handled between two looks at the event loop during a flood, and the longest
    // stretch of routing before the event loop gets its turn: records that each take long (a
    // list's bulk rows, a form's layout) must not hold the window for seconds.
    static constexpr int recordsBetweenEvents = 10000;
    // The turn before a stretch counts towards it; minRoutingMs of routing are kept whatever
    // the turn took. A stretch and the turn after it must stay within 100 ms, and the turn in
    // which a list of a million rows tells its views of the next rows can take 60 ms (the
    // toolkit's per-row storage doubling), so the stretch leaves room for that.
    static constexpr qint64 recordSliceMs = 40;
    static constexpr qint64 minRoutingMs = 20;
    // A run that finds the connection thread handing records over comes back through the event
    // loop at once; after this many such finds in a row the connection thread is likely held up
    // and the run comes back after busyRetryMs instead of spinning against it.
    static constexpr int busyFindsBeforePause = 16;
    static constexpr int busyRetryMs = 1;
    // How long the end of the instance waits for its connection thread, before and after
    // stopping it hard.
    static constexpr int connectionEndWaitMs = 5000;
    // Records waiting for the GUI thread at most; beyond either bound they are dropped with
    // one issue per flood.
    static constexpr int maxIncomingRecords = 100000;
    static constexpr qint64 maxIncomingBytes = 256 * 1024 * 1024;
    // Entries a handed-over list keeps for the next flood at most.
    static constexpr int keptBatchCapacity = 65536;

    /// Makes a view: for a window record, or the default view without one (record null).
    /// The view belongs to the instance; parent is the main view for views opened over it.
    using ViewFactory = std::function<NetworkAppViewBase *(NetworkApp *app, ZWQobject *windowRecord, QWidget *parent)>;
    /// The views every instance makes from now on.
    static void setViewFactory(ViewFactory factory);

    /// A program whose connection does not exist yet: it asks for one later.
    NetworkApp(int appId, GlobalContext *context, QObject *parent);
    /// The first program of a login: adopts the running connection thread and its connection
    /// and sends the program start at once.
    NetworkApp(int appId, GlobalContext *context, QThread *thread, Communicator *connection, QObject *parent);
    ~NetworkApp() override;

    int appId() const { return m_appId; }
    QSharedPointer<NetworkAppMeta> meta() const { return m_meta; }
    QSharedPointer<NetworkAppMeta> appMeta() const { return m_meta; }
    QString name() const;
    krsGlobals::NetworkAppState state() const;
    bool hasCommunicator() const { return m_communicator != nullptr; }
    Communicator *communicator() const { return m_communicator; }
    GlobalContext *globalContext() const { return m_context; }
    /// Installs a private context copy that the instance owns from now on.
    void setGlobalContext(GlobalContext *context);
    SmartWindowStack *windowStack() const { return m_windowStack; }
    IssueManager *issueManager() const { return m_issueManager; }
    QThread *connectionThread() const { return m_connectionThread; }
    // The worker of the file transfers the server orders; null until the first one.
    DataTransferWorker *fileTransferWorker() const { return m_fileWorker; }
    // How long the transfers the server orders wait for the server before they are given up;
    // the program keeps DataTransferWorker::ServerTimeoutMs, tests shorten it.
    void setTransferTimeout(int milliseconds);
    QTimer *appStartTimer() { return &m_appStartTimeout; }
    QTimer *appCloseTimer() { return &m_appCloseTimeout; }
    QTimer *multiPurposeTimer() { return &m_multiPurposeTimeout; }
    CustomSplashScreen *splash() const { return m_splash.get(); }
    QList<int> childAppIds() const { return m_childAppIds; }
    /// The program tab windows of the main view; empty for a view that holds none.
    QList<AppTabWindow *> appTabWindows() const;
    int mainViewId() const { return m_mainViewId; }
    int currentViewId() const { return m_currentViewId; }
    QList<NetworkAppViewBase *> views() const { return m_views.values(); }

    /// Gives an instance created without a connection its connection, which moves into the
    /// instance's thread; the program start is then awaited for up to appStartTimeout ms.
    void setCommunicator(Communicator *connection, int appStartTimeout);
    /// The program name as shown in the overview.
    void setName(const QString &name);
    void setAppTitle(const QString &title) { setName(title); }
    /// Takes the start data of a program started from inside another one.
    void setProgramRecord(const ZWQobject &record);

    /// The view of a widget id (-1: the current view), or null after an issue that says so.
    NetworkAppViewBase *targetWindow(int widgetId);
    bool hasView(int widgetId) const;

    /// Routes one record in the GUI thread; the instance owns it from here on.
    void processPackage(std::unique_ptr<ZWQobject> package);

    // ThreadSafeDataInterface, called in the connection thread.
    QObject *object() override { return this; }
    ProcessReturnCode canProcessData(ZWQobject *package) override;
    // Called with the listener mutex held; the instance owns the record from here on.
    void processIncomingData(ZWQobject *package) override;
    // Takes the listener mutex itself and wakes the GUI thread after releasing it.
    void processIncomingBatch(ZWQobject *const *packages, int count) override;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;
    void applicationClosed(int appId);
    void unbindApplication(int appId);
    void showIssue(const InteractionModel &issue);
    void stateChanged(int appId, krsGlobals::NetworkAppState state);
    void aboutToCloseMe();
    void packagesEnqueued();
    void sendAppStartToManager(ZWQobject *package);
    void closeAllApplications();
    void activityTimeoutOccured(int appId, const InteractionModel &message);
    void requestNewConnection(int appId);
    void sendPackages(NetworkPackageGroupe packages);
    void sendPackage(const bcallTyp &package, int options = -1);
    void sendPackageGroup(NetworkPackageGroupe packages);
    void tryConnectToHost();
    void reconnectToHost();
    void disconnectFromRemoteApp();
    void notifyUserIsActive();
    void stopCloseTimer();
    void communicatorSetNewContext(GlobalContext *context);

public slots:
    /// Sends the program start c/1 in the mode the state asks for.
    void processStartAppConnection();
    void processAppStartTimeout();
    void processAppStartWWinTimeout();
    /// Begins the end of the program: the end event goes out and the close time-out starts;
    /// a program that never ran on the server ends at once.
    void processClosingApplication(bool forceClose = false);
    void processCloseTimeout();
    /// Ends the program: views, connection and names go, and applicationClosed follows.
    void processApplicationClose(bool forceClosing = false);
    void processAllIssuesClosed();
    void processEmergencyClose();
    void processStateChanged(krsGlobals::NetworkAppState state);
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name = QString());
    void initApplicationStartSplash(const QString &text = QString());
    void showApplicationStartSplash();
    void hideApplicationStartSplash();
    void processSoundInit();

    void processPackages();
    void createView(ZWQobject *windowRecord);
    void createDefaultView();
    void processClosingView(uint viewId);
    void processShowIssue(const InteractionModel &issue);
    /// Takes the message record (f/1, f/3, f/7).
    void processShowIssue(ZWQobject *record);
    void processSetWaitCursor();
    void taskSuccessed(TransferTask task);
    void taskFailed(TransferTask task);
    void soundRequestSuccessed(TransferTask task);
    void soundRequestFailed(TransferTask task);
    /// The user stopped a file transfer in its progress dialog.
    void processNotifyCancelTransfer(bool keepData);

    /// An error of the connection: the program asks the user how to go on.
    void receivedSocketErrors(QAbstractSocket::SocketError error, const QString &errorMessage);
    void processConnectionLost();
    void sendActivityPing();
    void forceSendActivityPing();

    void showView(uint widgetId);
    void processShowView(bool atLeftEdge);
    void moveViewExternal();
    void moveViewInternalTab(AppTabWindow *appTabWindow);
    void processEmbeddedApps(int preSetAction = 0);
    void processAppTabClosed();
    void removeChildAppId(int childId);
    void processRunInThreadPool(QRunnable *runnable);
    /// The person pressed a key or a mouse button in one of the program's editors; the
    /// program takes no action on it.
    void processUserActive() {}

private:
    void initialise();
    // Tells the person of what the program met on its own (the server, the connection, a timer),
    // not in answer to their key or click.
    void showUnaskedIssue(InteractionModel issue);
    void connectCommunicator(Communicator *connection, int appStartTimeout);
    void reconnect();
    // A connection error with nobody to ask (no view, no design models) ends the program: true.
    bool closeWithNobodyToAsk(const QString &errorMessage);
    // Asks the person how to go on after a connection error and does it.
    void askAfterConnectionError(const QString &errorMessage);
    void renderInView(std::unique_ptr<ZWQobject> package);
    void processingError(const ZWQobject &package, const QString &message);
    void processingError(char group, quint8 number, const QString &message);
    // What a refusal's text says without the numbers that name the record.
    static QString refusalCause(const QString &detail);
    QString mainWindowMessage() const;
    bool checkPackage(ZWQobject *package);
    void processProgramRecord(const ZWQobject &record);
    void processStartReply(const ZWQobject &reply);
    void processEndRecord(const ZWQobject &record);
    void processWindowRecord(std::unique_ptr<ZWQobject> record);
    // The window of a print or PDF run closed: its view prints no more.
    void processPrintWindowClosed(qint32 windowId);
    void processSoundRecord(std::unique_ptr<ZWQobject> record);
    void requestSound(const ZWQobject &record, const QString &fileName);
    void processClientConfiguration();
    void sendHardwareInfo();
    void sendProgramReply(bool withEcho);
    void sendIconCheck();
    void processFileCommand(const ZWQobject &command);
    void createFileTransferWorker();
    DataTransferWorker *createTransferWorker();
    DataTransferWorker *workerFor(const ZWQobject &package) const;
    // Where the server may have files read or written: the file folder and the picker's choices.
    TransferPathGuard transferPathGuard() const;
    // Answers a file command whose local path is refused with e/1, and tells the person.
    void refuseFileCommand(const QString &reason);
    // kind: the record's byte 12, 12 for a transfer and 0 for a folder that could not be made.
    void sendTransferError(const QString &text, quint8 kind = 12);
    void sendCompletionEvent(int evsub, int source, int kind);
    void setViewsCursor(Qt::CursorShape shape);
    void unsetViewsCursor();
    void releaseView(NetworkAppViewBase *view);
    NetworkAppViewBase *currentView() const;
    NetworkAppViewBase *mainView() const;
    void activateFreeView(NetworkAppViewBase *view);
    // unasked: the connection or a timer raised it, not the person's key or click.
    int askQuestion(const InteractionModel &question, bool unasked = false);
    void log(const QString &text, krsGlobals::MessageType type = krsGlobals::Debug) const;
    QString prefix() const;
    QString text(int number) const;
    QString longText(int number) const;
    // Appends to the incoming list; called with the listener mutex held. True when the GUI
    // thread must be woken.
    bool enqueueIncoming(ZWQobject *const *packages, int count);
    // Drops what waits in the incoming list; the caller holds no lock.
    void dropIncoming();

    const int m_appId;
    Dispatcher *m_dispatcher = nullptr;
    DataTransferWorker *m_fileWorker = nullptr;  // child of the instance
    DataTransferWorker *m_soundWorker = nullptr; // child of the instance
    int m_transferTimeoutMs;
    // Child of the main view; of the instance, which deletes it, while there is none.
    QPointer<DataTransferDialog> m_fileDialog;
    QSharedPointer<NetworkAppMeta> m_meta;
    int m_mainViewId = -1;
    int m_currentViewId = -1;
    QMap<uint, NetworkAppViewBase *> m_views; // owned by the instance, released with deleteLater
    IssueManager *m_issueManager = nullptr;   // child of the instance
    SmartWindowStack *m_windowStack = nullptr; // child of the instance
    bool m_ownsContext = false;
    GlobalContext *m_context = nullptr;
    std::unique_ptr<CustomSplashScreen> m_splash;
    QString m_splashText;
    QList<int> m_childAppIds;
    QThread *m_connectionThread = nullptr;
    QTimer m_appStartTimeout;
    QTimer m_appCloseTimeout;
    QTimer m_multiPurposeTimeout;
    // Guarded by the listener mutex: records waiting for the GUI thread, their bytes, records
    // dropped since the list was last empty, and whether the GUI thread is woken already.
    std::vector<ZWQobject *> m_incoming;
    qint64 m_incomingBytes = 0;
    int m_incomingDropped = 0;
    // A packagesEnqueued is on its way or a run is working through the list.
    bool m_wakePending = false;
    // The GUI thread's list of the run before, kept empty with its capacity.
    std::vector<ZWQobject *> m_spareBatch;
    // Whether a record class checks itself, by its type.
    QHash<const std::type_info *, bool> m_selfCheckingTypes;
    QTimer m_changeMouseTimer;
    // Brings a run back that found the listener mutex busy too often in a row.
    QTimer m_busyRetry;
    int m_busyFinds = 0;
    bool m_waitCursorShown = false;
    bool m_forcePing = false;
    bool m_soundRequested = false;
    bool m_processing = false;
    // A close that waits until every message is confirmed.
    bool m_closeWaitsForIssues = false;
    // Windows of running print and PDF runs: window number -> the view that renders the run.
    QHash<qint32, uint> m_printWindows;
    // Causes of refused records with a message waiting or shown; see processingError.
    QSet<QString> m_refusalCauses;
    // A connection error that came while a view was printing, handled when the run's window goes.
    QString m_errorDuringPrint;
    bool m_hasErrorDuringPrint = false;
    // Whether the close wait runs, for the connection thread's look at it.
    std::atomic<bool> m_closeTimerRunning{false};
    QTimer *m_soundInitTimer = nullptr; // child of the instance
    Communicator *m_communicator = nullptr;
    QMetaObject::Connection m_startConnection;
    QMetaObject::Connection m_errorConnection;
    QMetaObject::Connection m_childAppsConnection;
};
