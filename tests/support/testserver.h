// The project's own host server for tests: listens on 127.0.0.1 on a port the system chooses
// and speaks the server side of the protocol: the key agreement (a/1 -> a/3), the login
// (a/2 -> a/4), messages (f/3) and whatever a test scripts. Records are answered through a
// handler table keyed by group and number, so later features add their records without
// touching the rest. Used in-process by tests and by the krs_testserver program.
#pragma once

#include "testserversession.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;

class TestServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(TestServerSession &session, const QByteArray &record)>;

    // What the server answers at login.
    struct LoginConfig
    {
        QByteArray user = "tester";
        QByteArray password = "geheim";
        // a/4 result: -1 checks user and password (0 when both match, else 1).
        int result = -1;
        QByteArray errorText = "Benutzer oder Passwort falsch.";
        quint8 language = 1;
        // a/3 flags: bit 0 the server compresses, bit 1 it ciphers.
        quint8 flags = 3;
        QByteArray charset = "ISO8859-15";
        qint32 receiveTimeout = 20000;
        qint32 sendTimeout = 15000;
        qint32 activityTimeout = 600000;
        QByteArray session = QByteArray("test-session-").leftJustified(48, 'S');
        QByteArray serverText1 = "Abteilung Test";
        QByteArray serverText2 = "T1";
        quint32 buildTime = 0;
        quint32 programSize = 0;
        // The client version the server holds, a/4 +233..+235.
        QByteArray offeredVersion = QByteArray(3, '\0');
    };

    // What the last a/2 carried, as the server read it.
    struct LoginRequest
    {
        QByteArray user;
        QByteArray password;
        QByteArray domain;
        QByteArray hostName;
        QByteArray address;
        quint8 mode = 0;
        QByteArray versions;   // the eight bytes at offset 227
        QByteArray basePath;
        QByteArray pathOrNewPassword;
    };

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    // 127.0.0.1, port 0 unless given.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // Stops accepting; sessions stay.
    void stopListening();

    LoginConfig &login() { return m_login; }
    // The key of the last key agreement: further connections of that login use it too.
    QByteArray agreedKey() const { return m_agreedKey; }
    LoginRequest lastLoginRequest() const { return m_lastLogin; }

    // Replaces the handler of a record type; an empty handler removes it (the record is then
    // only journaled).
    void setHandler(char group, quint8 number, Handler handler);
    // The server's program asks for the hardware data (b/2) in the same write as the login
    // answer, as a program that starts at once does.
    void askHardwareInfoAfterLogin();
    // After receiving a record of this type the server drops the connection at once.
    void setCloseAfter(char group, quint8 number);
    // Settings new sessions start with.
    void setDelivery(TestServerSession::Delivery delivery) { m_delivery = delivery; }
    void setDelay(int milliseconds) { m_delay = milliseconds; }

    QList<TestServerSession *> sessions() const;
    TestServerSession *lastSession() const;

    // The standard answers, for handlers that add to them.
    void answerInit(TestServerSession &session, const QByteArray &request);
    void answerLogin(TestServerSession &session, const QByteArray &request);

    // Called by a session for each record it received.
    void handleRecord(TestServerSession &session, const QByteArray &record);

signals:
    void sessionStarted(TestServerSession *session);
    void recordReceived(char group, int number, const QByteArray &record);

private:
    void acceptConnections();
    static int handlerKey(char group, quint8 number) { return (quint8(group) << 8) | number; }

    QTcpServer *m_server;
    LoginConfig m_login;
    LoginRequest m_lastLogin;
    QByteArray m_agreedKey;
    QHash<int, Handler> m_handlers;
    int m_closeAfter = -1;
    TestServerSession::Delivery m_delivery = TestServerSession::WholeWrites;
    int m_delay = 0;
    QList<QPointer<TestServerSession>> m_sessions;
};
