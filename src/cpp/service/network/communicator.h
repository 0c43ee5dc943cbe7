#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/host.h"
#include "utilitys/interactionmodel.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <memory>

class CrypterInterface;
class DispatcherInterface;
class GlobalContext;
class PackageGroupProcessor;
class QTcpSocket;
class TimeoutTimer;

// One TCP connection to the host server, living in a thread of its own: reads package groups
// from the stream, turns their commands into records for its dispatcher, and sends commands as
// package groups, keeping them while it is not connected and sending them as one group on the
// next connect. Other threads reach it through queued signals; the few members they set or
// read by direct call (options, time-outs, dispatcher, attach count, state, host, session) are
// safe to touch from any thread.
class Communicator : public QObject
{
    Q_OBJECT

public:
    enum State {
        Created = 1,
        Initialized = 2,
        SessionReady = 3,
        Disconnected = 4,
        Closing = 5,
        Connecting = 7,
        Reconnecting = 8,
        Connected = 9
    };
    Q_ENUM(State)

    enum Options { Encrypt = 1, Compress = 2, LoggedIn = 4 };
    Q_ENUM(Options)

    static constexpr int DefaultTimeout = 10000;
    static constexpr int CloseWaitTimeout = 30000;
    static constexpr int GroupWriteWaitTimeout = 5000;
    // Bytes of commands kept while not connected; more are dropped with one issue.
    static constexpr qint64 MaxWaitingBytes = 16 * 1024 * 1024;
    // Records one reading pass makes before it lets the thread's events run: the dispatcher in
    // the same thread hands them on meanwhile, so the program works on the first records while
    // the rest of a flood is opened.
    static constexpr quint64 RecordsPerPass = 1024;

    Communicator(int applicationNumber, DispatcherInterface *dispatcher, GlobalContext *context);
    ~Communicator() override;

    // Replaces the host; a connected socket is closed first. Call in the connection's thread or
    // before it runs.
    void setHost(const Host &host);
    Host host() const;
    QByteArray session() const;
    // The socket's local address as text, from the last connect; empty before.
    QString localAddress() const;
    State state() const { return State(m_state.load()); }
    int options() const { return m_options.load(); }
    int sendTimeoutInterval() const { return m_sendTimeout.load(); }
    int receiveTimeoutInterval() const { return m_receiveTimeout.load(); }
    int activityTimeoutInterval() const { return m_activityTimeout.load(); }
    int attachCount() const { return m_attachCount.load(); }
    int applicationNumber() const { return m_applicationNumber; }
    void setDispatcher(DispatcherInterface *dispatcher);
    DispatcherInterface *dispatcher() const;

public slots:
    virtual void init();
    void openConnection(bool closeOldConnection);
    void openConnection() { openConnection(false); }
    void processReconnect() { openConnection(true); }
    void closeConnection();
    void reaktivateConnection(QByteArray cryptKey, QByteArray session);
    void setCryptKey(QByteArray key);
    void setSession(QByteArray session);
    void setOptions(int options);
    void setOption(Communicator::Options option);
    void unsetOption(Communicator::Options option);
    void setSendTimeoutInterval(int value);
    void setReceiveTimeoutInterval(int value);
    void setActivityTimeoutInterval(int value);
    // options -1: the connection's options.
    virtual void sendPackage(bcallTyp package, int options);
    void sendPackage(bcallTyp package) { sendPackage(package, -1); }
    virtual void sendPackages(NetworkPackageGroupe packagesContainer);
    // Installs the socket (the connection owns it from then on).
    virtual void setSocket(QTcpSocket *socket);
    // May be called from any thread; reading always happens in the connection's thread.
    void attach();
    void detach();
    void communicatorSetNewContext(GlobalContext *context);

protected slots:
    void processReceivePackage();
    void processSocketStateChanged(QAbstractSocket::SocketState socketState);
    void receivedSocketError(QAbstractSocket::SocketError errorNum);
    void processSocketDisconnected();
    void processTimeout(QVariant id);
    void processSocketConnected();
    void processNotifyDataSend(qlonglong bytes);
    void processSendPing();

signals:
    void statusChanged(Communicator::State state);
    void connectionClosed();
    void errorOccurred(QAbstractSocket::SocketError error, QString errorMessage);
    void showIssue(InteractionModel issue);
    void aboutToInvalidate(int applicationNumber);
    void notyfiyProgress(qlonglong bytes);
    void socketConnectionSuccess();
    // Declared for the owners' wiring; never emitted.
    void packageReceived(ZWQobject *package);
    void reconnectFailure(int reason);
    void notifyDataSended();
    void processPackeages();

private:
    void setState(State state);
    void applySocketOptions();
    void checkSessionReady();
    void gatherGroup(const NetworkPackageGroupe &group, QByteArray &payload);
    bool writeToSocket(QByteArray &payload);
    // The receive time-out counts from the last bytes that came: bytes beyond those seen when it
    // was last started start it anew, so only a group that stops arriving is given up.
    void watchIncompleteGroup(qint64 available);
    // The stream can no longer be trusted (a header claims impossible lengths, or a group could
    // only be written in part): report it and drop the connection.
    void breakConnection(QAbstractSocket::SocketError error, const QString &text);
    bool canSend() const;
    // Whether the waiting group takes bytes more while not connected.
    bool keepsWhileDisconnected(qint64 bytes);

    QTcpSocket *m_socket = nullptr;
    std::unique_ptr<CrypterInterface> m_cipher;
    // Builds and opens package groups (compression, cipher, record factory, dispatch); a child,
    // so it moves with the connection into its thread.
    PackageGroupProcessor *m_groups;
    TimeoutTimer *m_receiveTimer = nullptr;
    TimeoutTimer *m_sendTimer = nullptr;
    // Bytes waiting in the socket when the receive timer was last started.
    qint64 m_awaitedFrom = 0;
    std::atomic<int> m_state{Created};
    std::atomic<int> m_options{0};
    std::atomic<int> m_sendTimeout{0};
    std::atomic<int> m_receiveTimeout{0};
    std::atomic<int> m_activityTimeout{0};
    std::atomic<int> m_attachCount{0};
    // Guards host, key and session, which getters copy from other threads.
    mutable QMutex m_valuesMutex;
    Host m_host;
    QByteArray m_key;
    QByteArray m_session;
    QString m_localAddress;
    const int m_applicationNumber;
    NetworkPackageGroupe m_waitingGroup;
    int m_waitingDropped = 0;
    std::atomic<GlobalContext *> m_context;
};
