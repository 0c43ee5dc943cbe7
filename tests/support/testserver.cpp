/*
 * Accepts connections, wraps each socket in a session and answers the records these sessions pass
 * to handleRecord(), which looks up a handler by record type. The constructor installs the
 * standard answers for key agreement and login, and tests may replace them. The agreement has to
 * come before the login answer if that is to travel under the agreed key: answerInit() sets the
 * session's key and send flags, and answerLogin() then sends with them. Login settings are read
 * when a request arrives, so changes affect later answers.
 */
#include "testserver.h"

#include "testrecords.h"

#include "service/network/sessionkeyexchange.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace TestRecords;

TestServer::TestServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestServer::acceptConnections);
    setHandler('a', 1, [this](TestServerSession &session, const QByteArray &record) { answerInit(session, record); });
    setHandler('a', 2, [this](TestServerSession &session, const QByteArray &record) { answerLogin(session, record); });
}

TestServer::~TestServer() = default;

bool TestServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 TestServer::port() const
{
    return m_server->serverPort();
}

void TestServer::stopListening()
{
    m_server->close();
}

void TestServer::setHandler(char group, quint8 number, Handler handler)
{
    // An empty std::function tests false, so it removes the entry instead of storing something
    // that can't be called.
    if (handler)
        m_handlers.insert(handlerKey(group, number), std::move(handler));
    else
        m_handlers.remove(handlerKey(group, number));
}

void TestServer::askHardwareInfoAfterLogin()
{
    // Takes the place of the constructor's a/2 handler, so the standard answer has to be called
    // here, ahead of the extra request.
    setHandler('a', 2, [this](TestServerSession &session, const QByteArray &request) {
        answerLogin(session, request);
        session.requestHardwareInfo();
    });
}

void TestServer::setCloseAfter(char group, quint8 number)
{
    // One type at a time: a second call replaces the first. The initial -1 matches no record,
    // since keys are never negative.
    m_closeAfter = handlerKey(group, number);
}

QList<TestServerSession *> TestServer::sessions() const
{
    QList<TestServerSession *> sessions;
    // The guarded pointers turn null when a session is deleted. The rest stay in the order of
    // acceptance, which lastSession() relies on.
    for (const auto &session : m_sessions) {
        if (session)
            sessions.append(session);
    }
    return sessions;
}

TestServerSession *TestServer::lastSession() const
{
    const auto all = sessions();
    return all.isEmpty() ? nullptr : all.last();
}

void TestServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting connections, so take them until none
    // is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *session = new TestServerSession(socket, this);  // owned by the server
        // Set before sessionStarted is emitted, so a listener can still change them for this one
        // session.
        session->setDelivery(m_delivery);
        session->setDelay(m_delay);
        m_sessions.append(session);
        emit sessionStarted(session);
    }
}

void TestServer::handleRecord(TestServerSession &session, const QByteArray &record)
{
    // Group in the high byte, number in the low one: 'a' is 0x61, so a/2 gives 0x6102.
    const int key = handlerKey(groupOf(record), numberOf(record));
    // Emitted ahead of the close check, so the record that ends the connection is still reported.
    emit recordReceived(groupOf(record), numberOf(record), record);
    if (key == m_closeAfter) {
        session.abort();
        return;
    }
    // A copy, so a handler may replace or remove its own table entry while it runs.
    const auto handler = m_handlers.value(key);
    if (handler)
        handler(session, record);
}

void TestServer::answerInit(TestServerSession &session, const QByteArray &request)
{
    // a/1: generator at 8, modulus at 16, the four public values at 24.
    const quint64 generator = field<quint64>(request, 8);
    const quint64 modulus = field<quint64>(request, 16);
    SessionKeyExchange responder;
    responder.init(false);
    // When no shared key can be computed, nothing is sent and the session keeps its former key and
    // flags.
    if (!responder.computeShared(request.mid(24, 32), generator, modulus))
        return;

    QByteArray reply = record('a', 3, 88);
    const QByteArray publicValues = responder.publicValues();
    std::memcpy(reply.data() + 8, publicValues.constData(), size_t(publicValues.size()));
    setTextField(reply, 40, 16, m_login.charset);
    reply[56] = char(m_login.flags);
    // The reply itself travels as the stream stood before the agreement.
    session.sendRecord(reply, 0);
    // The client needs the public values in the reply to reach the same key, so the switch comes
    // after sending it.
    session.setKey(responder.key());
    m_agreedKey = responder.key();
    // Only bits 0 and 1 reach the send flags: configured flags of 5 go to the client as 5 but give
    // send flags of 1.
    session.setSendFlags(((m_login.flags & 1) ? 1u : 0u) | ((m_login.flags & 2) ? 2u : 0u));
}

void TestServer::answerLogin(TestServerSession &session, const QByteArray &request)
{
    LoginRequest login;
    login.user = textField(request, 8, 30);
    login.password = textField(request, 38, 24);
    login.domain = textField(request, 62, 30);
    login.hostName = textField(request, 92, 64);
    login.address = textField(request, 156, 40);
    login.mode = quint8(request.at(226));
    login.versions = request.mid(227, 8);
    login.basePath = textField(request, 236, 264);
    login.pathOrNewPassword = textField(request, 500, 264);
    m_lastLogin = login;

    // Zero or more forces that result whatever the client sent; a negative value compares user and
    // password byte for byte.
    int result = m_login.result;
    if (result < 0)
        result = (login.user == m_login.user && login.password == m_login.password) ? 0 : 1;

    QByteArray reply = record('a', 4, 336);
    reply[8] = char(result);
    reply[9] = char(m_login.language);
    if (result != 0)
        setTextField(reply, 10, 128, m_login.errorText);
    setTextField(reply, 138, 40, m_login.serverText1);
    setTextField(reply, 178, 4, m_login.serverText2);
    setField<qint32>(reply, 240, m_login.receiveTimeout);
    setField<qint32>(reply, 244, m_login.sendTimeout);
    setField<qint32>(reply, 248, m_login.activityTimeout);
    setField<quint32>(reply, 260, m_login.programSize);
    // Only a successful login gets the session bytes. They fill at most 264 to 311, right up to
    // the build time at 312; shorter data leaves the record's zero bytes behind it.
    if (result == 0)
        std::memcpy(reply.data() + 264, m_login.session.constData(), size_t(qMin(48, m_login.session.size())));
    std::memcpy(reply.data() + 233, m_login.offeredVersion.constData(), size_t(qMin(3, m_login.offeredVersion.size())));
    setField<quint32>(reply, 312, m_login.buildTime);
    session.sendRecord(reply);
}
