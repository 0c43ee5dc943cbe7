#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "service/network/sessionkeyexchange.h"
#include "utilitys/emitdispatcher.h"
#include "utilitys/host.h"
#include "utilitys/interactionmodel.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>

class Communicator;
class GlobalContext;
class ProcessServices;
class QThread;
class SmartWindowStack;
class UpdateService;
class User;
class ZWQobject;

// The session service: logs the user in over the first connection (key agreement, then the
// login records of group a, guarded by a 7 s login timer), keeps the session and the session
// key of the login for the whole process, hands the first connection with a program-start
// record to the application manager, and makes the connections of later applications from
// the first one. Lives in the GUI thread; every failure of the login becomes an issue.
class ServerCommunicatonService : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, KeyExchange = 1, Authenticating = 2, LoggedIn = 3 };
    Q_ENUM(State)

    static constexpr int LoginTimeout = 7000;
    // How long the GUI thread waits for the first connection's thread to end.
    static constexpr int EndConnectionWait = 5000;

    ServerCommunicatonService(GlobalContext *context, SmartWindowStack *windowStack, QByteArray session,
                              QObject *parent = nullptr);
    ~ServerCommunicatonService() override;

    QByteArray &session() { return m_session; }
    State state() const { return m_state; }
    // The update service while an update runs, else null.
    UpdateService *updateService() const;
    // What an update replaces and how it starts programs; the running executable and the
    // Linux process layer unless set (the services are not owned).
    void setUpdateEnvironment(ProcessServices *services, const QString &executable);

public slots:
    void login(Host host, User &user);
    void logout();
    void init();
    void generateConnection(int netAppId);
    void updateReady(bool success);

private slots:
    void removeConnection(int netAppId);
    void processErrorOccured(QAbstractSocket::SocketError error, QString errorMessage);
    void processCommunicatorError(InteractionModel issue);
    void dispatchPackage(std::shared_ptr<ZWQobject> package);
    void processLoginTimeout();
    void tryUserLogin();
    void deInitFirstConnection();
    void processTcpServerError();

signals:
    void closeMainApplication();
    void closeAllNetworkApplications();
    void userLoggedOut();
    void stateChanged(ServerCommunicatonService::State state);
    void recordReceived(std::shared_ptr<ZWQobject> record);
    void sendPackage(bcallTyp package);
    void sendPackages(NetworkPackageGroupe paket);
    void showIssue(InteractionModel issue);
    void log(InteractionModel issue);
    void connectionGenerated(Communicator *connection, int netAppId);
    void connectionGenerateTimeout(int netAppId);
    void sessionChanged(QByteArray session);
    void encryptKeyChanged(QByteArray key);
    void runFirstApplication(ZWQobject *program, QThread *threadHandle = nullptr, Communicator *com = nullptr);
    void connectToServer();
    void closeConnectionToServer();

private:
    void setState(State state);
    void startFirstConnection();
    void wireConnection(Communicator *connection);
    void endFirstConnection();
    // Quits the first thread and waits for it, bounded.
    void stopFirstThread();
    void processLoginRecord(const ZWQobject &package);
    void processInitAnswer(const ZWQobject &package);
    void processLoginAnswer(const ZWQobject &package);
    enum UpdateOutcome { NoUpdate, UpdateRunning, UpdateDeclined };
    // Offers the update the login answer announces when updates are on and it is newer;
    // comparison takes the timestamps compared, empty when no check ran.
    UpdateOutcome offerUpdate(const ZWQobject &package, QString &comparison);
    void showMessage(const ZWQobject &package);
    void emitLog(const QString &text, int type, int line);
    // Hands a record on with recordReceived; nobody listening releases it.
    void passOn(std::shared_ptr<ZWQobject> package);
    // Records the login connection receives after the login, until its program instance has
    // installed its own dispatcher: the server's first program may already be talking.
    void keepForFirstApplication(std::shared_ptr<ZWQobject> package);
    void handOverFirstRecords();
    void deliverToFirstApplication(ZWQobject &package);
    QString hostAddressText() const;

    std::unique_ptr<SessionKeyExchange> m_keyExchange;
    // Its thread deletes it: the pointer empties itself then.
    QPointer<Communicator> m_firstConnection;
    QTimer m_loginTimer;
    State m_state = Idle;
    QMap<int, Communicator *> m_connections;
    // Connections made for a later application that were not yet handed out.
    QSet<int> m_pendingConnections;
    QByteArray m_session;
    Host m_host;
    GlobalContext *m_context;
    User *m_user = nullptr;
    QPointer<QThread> m_firstThread;
    EmitDispatcher *m_emitDispatcher = nullptr;
    SmartWindowStack *m_windowStack;
    // True while the login exchange reads the first connection's records.
    bool m_loginListening = false;
    // The application number of the login connection's program once logged in, else 0.
    int m_firstApplication = 0;
    bool m_handingOver = false;
    std::deque<std::shared_ptr<ZWQobject>> m_firstRecords;
    QPointer<UpdateService> m_updateService;
    ProcessServices *m_updateProcesses = nullptr;
    QString m_updateExecutable;
};
