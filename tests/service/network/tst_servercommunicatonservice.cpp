/*
 * Runs real logins of ServerCommunicatonService against a local TestServer and checks both ends:
 * what the service reports through its signals and what the server received. LoginRig joins the
 * two, records issues, log lines and states, and takes over the first application's record, thread
 * and connection. A test first adjusts the server's login settings or handlers, then calls login()
 * and waits with the QTRY macros, which keep the event loop running so that network traffic and
 * signals are processed. The cases cover success, refusal, messages in between, lost or silent
 * servers, later connections, a repeated login and the effect on the global settings.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "testrecords.h"
#include "testserver.h"

#include "records/zwqobject.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"

#include <QThread>

#include <memory>

using namespace TestRecords;

namespace {

// The same text serves as the server's expected password, as the user's input and as the pattern
// searched for in raw traffic and log lines, so it must be distinctive enough not to turn up there
// by chance.
const QByteArray Password = "Sehr-geheim-4711";

// A login of the session service against the test server, with what the service reports
// collected and the first application's start taken over as the application manager would.
struct LoginRig
{
    // Without a context the service runs without global settings; loginWithTheGlobalContext passes
    // a real one.
    explicit LoginRig(GlobalContext *context = nullptr)
    {
        // Listening comes first because the host below takes its port from server.port(). A rig
        // without a server cannot test anything, so failure ends the whole process.
        if (!server.listen())
            qFatal("the test server cannot listen on 127.0.0.1");
        // login() gives access to the server's settings, which tests may still change between
        // building the rig and calling rig.login().
        server.login().password = Password;
        user.setName(QStringLiteral("tester"));
        user.setPassword(QString::fromLatin1(Password));
        user.setDomain(QStringLiteral("TESTDOM"));
        host = Host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1"));
        host.setProgram(QStringLiteral("PROG1"), QString());
        service = std::make_unique<ServerCommunicatonService>(context, nullptr, QByteArray());
        // The signals are connected before a login can start, so no report is missed. The lambdas
        // hold this, which means the rig has to stay at its address while the service lives.
        QObject::connect(service.get(), &ServerCommunicatonService::showIssue,
                         [this](const InteractionModel &issue) { issues.append(issue); });
        QObject::connect(service.get(), &ServerCommunicatonService::log,
                         [this](const InteractionModel &line) { logs.append(line); });
        QObject::connect(service.get(), &ServerCommunicatonService::stateChanged,
                         [this](ServerCommunicatonService::State state) { states.append(state); });
        QObject::connect(service.get(), &ServerCommunicatonService::runFirstApplication,
                         [this](ZWQobject *record, QThread *thread, Communicator *connection) {
                             // The rig now owns the record, and the earlier one, if there was one,
                             // is deleted. Tests wait for program to become non-null; firstThread
                             // and first are set in the same call and are therefore ready too.
                             program.reset(record);
                             firstThread = thread;
                             first = connection;
                         });
    }
    ~LoginRig()
    {
        // After the handover the service no longer ends this thread, so it is stopped and waited
        // for here, before the service goes. If no login got that far, the pointer is null and the
        // service cleans up its own connection.
        if (firstThread) {
            firstThread->quit();
            firstThread->wait();
        }
        // Released by hand while the lists and the server still exist, because signals sent during
        // the service's end are still appended to those lists.
        service.reset();
    }

    void login() { service->login(host, user); }
    // The first issue carrying a login result (operation codes 1 to 5).
    const InteractionModel *loginResult() const
    {
        // The result points into issues and becomes invalid when the list grows or is cleared, so
        // callers use it before the event loop runs again. It is null as long as no login result
        // has come, which lets QTRY_VERIFY poll it.
        for (const InteractionModel &issue : issues) {
            // The range check relies on the codes from LoginTimeout to ServerUnreachable being
            // consecutive. Other issues, such as server messages, are skipped.
            if (issue.opCode() >= krsGlobals::LoginTimeout && issue.opCode() <= krsGlobals::ServerUnreachable)
                return &issue;
        }
        return nullptr;
    }

    TestServer server;
    User user;
    Host host;
    // Declared after server, user and host, which the service works with during a login.
    std::unique_ptr<ServerCommunicatonService> service;
    QList<InteractionModel> issues;
    QList<InteractionModel> logs;
    QList<ServerCommunicatonService::State> states;
    std::unique_ptr<ZWQobject> program;
    // Both pointers stay null until runFirstApplication is emitted. The connection is not deleted
    // by the rig.
    QThread *firstThread = nullptr;
    Communicator *first = nullptr;
};

} // namespace

class TstServerCommunicatonService : public QObject
{
    Q_OBJECT

private slots:
    void loginSucceeds_data();
    void loginSucceeds();
    void loginIsRefused_data();
    void loginIsRefused();
    void serverMessagesDuringLogin_data();
    void serverMessagesDuringLogin();
    void unreachableServer();
    void serverClosingMidLogin();
    void silentServerEndsInLoginTimeout();
    void laterConnectionsCopyTheFirst();
    void loginAgainAfterRefusalAndLogout();
    void loginWithTheGlobalContext_data();
    void loginWithTheGlobalContext();
};

void TstServerCommunicatonService::loginSucceeds_data()
{
    QTest::addColumn<quint8>("serverFlags");  // a/3: bit 0 compress, bit 1 cipher
    QTest::addColumn<int>("options");         // the connection's options afterwards
    QTest::addColumn<quint32>("groupFlags");  // flags of the group that carried a/2
    QTest::newRow("plain") << quint8(0) << 4 << 0u;
    // The two bits change places between server flags and options: compress is 1 in the flags but
    // 2 in the options, cipher is 2 in the flags but 1 in the options. The 4 is present in every
    // row. Flags 1 thus give 2 | 4 = 6, flags 2 give 1 | 4 = 5 and flags 3 give 7. The group flags
    // keep the server's numbering.
    QTest::newRow("compressed") << quint8(1) << (2 | 4) << 1u;
    QTest::newRow("ciphered") << quint8(2) << (1 | 4) << 2u;
    QTest::newRow("compressed and ciphered") << quint8(3) << (1 | 2 | 4) << 3u;
}

void TstServerCommunicatonService::loginSucceeds()
{
    QFETCH(quint8, serverFlags);
    QFETCH(int, options);
    QFETCH(quint32, groupFlags);
    LoginRig rig;
    // Must be set before the login, since the server announces these flags in its a/3 answer.
    rig.server.login().flags = serverFlags;
    rig.login();
    QTRY_VERIFY(rig.program);

    const InteractionModel *result = rig.loginResult();
    QVERIFY(result);
    QCOMPARE(result->opCode(), int(krsGlobals::LoginSuccess));
    QCOMPARE(result->type(), int(krsGlobals::Status));
    QCOMPARE(rig.service->state(), ServerCommunicatonService::LoggedIn);
    // The whole list is compared, so an extra, repeated or missing state change fails as well as a
    // wrong order.
    QCOMPARE(rig.states, (QList<ServerCommunicatonService::State>{
                             ServerCommunicatonService::KeyExchange,
                             ServerCommunicatonService::Authenticating, ServerCommunicatonService::LoggedIn}));

    // What the server read of a/2, and how it travelled.
    const TestServer::LoginRequest request = rig.server.lastLoginRequest();
    QCOMPARE(request.user, QByteArray("tester"));
    QCOMPARE(request.password, Password);
    QCOMPARE(request.domain, QByteArray("TESTDOM"));
    QCOMPARE(request.mode, quint8(0));
    // The length 8 is given because the bytes include zeros, at which a plain C string would end
    // after three bytes.
    QCOMPARE(request.versions, QByteArray("\x01\x01\x06\x00\x00\x01\x00\x01", 8));
    QCOMPARE(request.address, QByteArray("127.0.0.1"));
    // In this login with mode 0 the field that can also hold a new password carries the path of
    // the running program.
    QCOMPARE(krsGlobals::fromServerByteArray(request.pathOrNewPassword), QCoreApplication::applicationFilePath());
    TestServerSession *session = rig.server.lastSession();
    QVERIFY(session);
    const auto received = session->received();
    // Exactly a/1 and a/2 arrive. a/1 goes out before the server has announced its flags and so
    // travels with group flags 0; a/2 is the first to use the agreed ones.
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).groupFlags, 0u);
    QCOMPARE(received.at(1).groupFlags, groupFlags);
    QVERIFY(session->errors().isEmpty());
    // Ciphered, the password never shows on the wire; in a plain session it does, which
    // shows that the check looks at the right bytes.
    if (serverFlags & 2)
        QVERIFY(!session->rawReceived().contains(Password));
    // The row with compression alone is covered by neither check, since compressed data may or may
    // not contain the password literally.
    if (serverFlags == 0)
        QVERIFY(session->rawReceived().contains(Password));
    // Holds in all modes, also in the plain session where the password is readable on the wire.
    for (const InteractionModel &line : rig.logs)
        QVERIFY(!line.getText().contains(QString::fromLatin1(Password)));

    // The session, the program start and the connection's values of a/4.
    const QByteArray sessionBytes = rig.server.login().session;
    QCOMPARE(rig.service->session(), sessionBytes);
    QCOMPARE(int(rig.program->lenc()), 736);
    QCOMPARE(rig.program->cmgr(), 'b');
    QCOMPARE(int(rig.program->cmd()), 1);
    // The session fills the 48 bytes from offset 8 to 55 of the b/1 record. It may contain zeros,
    // so it is copied by length, unlike the program name at offset 64, which is read up to its
    // terminating zero.
    QCOMPARE(QByteArray(rig.program->getPackage() + 8, 48), sessionBytes);
    QCOMPARE(rig.program->value<quint8>(62), quint8(1));
    QCOMPARE(QByteArray(rig.program->getPackage() + 64), QByteArray("PROG1"));
    QVERIFY(rig.first);
    QVERIFY(rig.firstThread);
    QCOMPARE(rig.firstThread->objectName(), QStringLiteral("Communicator"));
    QCOMPARE(rig.first->options(), options);
    // These three intervals are the server's values from the login, not defaults of the
    // connection.
    QCOMPARE(rig.first->receiveTimeoutInterval(), rig.server.login().receiveTimeout);
    QCOMPARE(rig.first->sendTimeoutInterval(), rig.server.login().sendTimeout);
    QCOMPARE(rig.first->activityTimeoutInterval(), rig.server.login().activityTimeout);
    // The service writes the server's texts into the User object passed to login(), which is why
    // the rig's own user shows them.
    QCOMPARE(rig.user.serverText1(), QStringLiteral("Abteilung Test"));
    QCOMPARE(rig.user.serverText2(), QStringLiteral("T1"));
    // The session key reaches the connection: it is session-ready (and connected).
    QTRY_COMPARE(rig.first->session(), sessionBytes);
}

void TstServerCommunicatonService::loginIsRefused_data()
{
    QTest::addColumn<int>("serverResult");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("opCode");
    QTest::newRow("refused") << 1 << Password << int(krsGlobals::LoginFailure);
    QTest::newRow("new password required") << 2 << Password << int(krsGlobals::PasswordChangeRequired);
    // Result 2 alone leads to the password change; 3 is treated like 1.
    QTest::newRow("result 3") << 3 << Password << int(krsGlobals::LoginFailure);
    // With -1 the server decides by comparing passwords, so here the wrong password causes the
    // refusal. The other rows send the right password and force the result.
    QTest::newRow("wrong password") << -1 << QByteArray("falsch") << int(krsGlobals::LoginFailure);
}

void TstServerCommunicatonService::loginIsRefused()
{
    QFETCH(int, serverResult);
    QFETCH(QByteArray, password);
    QFETCH(int, opCode);
    LoginRig rig;
    rig.server.login().result = serverResult;
    rig.server.login().errorText = "Anmeldung abgelehnt.";
    // This changes the user's side and leaves the server's expected password as it is.
    rig.user.setPassword(QString::fromLatin1(password));
    rig.login();
    QTRY_VERIFY(rig.loginResult());
    const InteractionModel *result = rig.loginResult();
    QCOMPARE(result->opCode(), opCode);
    QCOMPARE(result->type(), int(krsGlobals::Error));
    // The text shown is the one sent by the server, without additions.
    QCOMPARE(result->getText(), QStringLiteral("Anmeldung abgelehnt."));
    // The first connection is ended: its thread is gone and the server sees the close.
    QTRY_COMPARE(rig.service->state(), ServerCommunicatonService::Idle);
    QTRY_VERIFY(!rig.server.lastSession()->isConnected());
    // Checked after the service is idle and the server has seen the close, so a late program start
    // would already have arrived.
    QVERIFY(!rig.program);
    QVERIFY(rig.service->session().isEmpty());
}

void TstServerCommunicatonService::serverMessagesDuringLogin_data()
{
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<quint8>("buttons");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("error, Ok") << quint8(0) << quint8(1) << int(krsGlobals::Error) << QStringList{"Ok"};
    // The count selects captions from the end of Wiederholen, Abbrechen, Ok, so Ok is present
    // whenever there are buttons. Counts of 0 or above 3 give no answers, and an unknown kind is
    // shown as information.
    QTest::newRow("warning, two") << quint8(1) << quint8(2) << int(krsGlobals::Warning)
                                  << QStringList{"Abbrechen", "Ok"};
    QTest::newRow("information, three") << quint8(2) << quint8(3) << int(krsGlobals::Information)
                                        << QStringList{"Wiederholen", "Abbrechen", "Ok"};
    QTest::newRow("unknown kind, no buttons") << quint8(7) << quint8(0) << int(krsGlobals::Information)
                                              << QStringList{};
    QTest::newRow("buttons beyond 3") << quint8(1) << quint8(4) << int(krsGlobals::Warning) << QStringList{};
}

void TstServerCommunicatonService::serverMessagesDuringLogin()
{
    QFETCH(quint8, kind);
    QFETCH(quint8, buttons);
    QFETCH(int, type);
    QFETCH(QStringList, answers);
    LoginRig rig;
    TestServer &server = rig.server;
    // This handler replaces the server's own reply to a/2, so it has to call answerLogin itself or
    // the login would get no answer. kind and buttons are copied, as the handler runs later from
    // the event loop.
    server.setHandler('a', 2, [&server, kind, buttons](TestServerSession &session, const QByteArray &record) {
        // A message and a record the login does not read, then the answer.
        session.sendRecords({message(kind, buttons, "Hinweis", "Wartung um 18 Uhr"), marker(5)});
        server.answerLogin(session, record);
    });
    rig.login();
    QTRY_VERIFY(rig.program);
    // The message is found by its title because the list also holds the login result. The pointer
    // stays valid, since the event loop does not run again in this test.
    const InteractionModel *shown = nullptr;
    for (const InteractionModel &issue : rig.issues) {
        if (issue.title() == QLatin1String("Hinweis"))
            shown = &issue;
    }
    QVERIFY(shown);
    QCOMPARE(shown->getText(), QStringLiteral("Wartung um 18 Uhr"));
    QCOMPARE(shown->type(), type);
    QCOMPARE(shown->origin(), 3);
    QStringList captions;
    QList<int> values;
    for (const auto &answer : shown->answers()) {
        captions.append(answer.first);
        values.append(answer.second);
    }
    QCOMPARE(captions, answers);
    // Values count down to 1 for Ok. With two answers mid(1) leaves {2, 1}, matching Abbrechen and
    // Ok; with none mid(3) leaves an empty list.
    const QList<int> expectedValues = QList<int>{3, 2, 1}.mid(3 - answers.size());
    QCOMPARE(values, expectedValues);
    // The message and the unread record must not disturb the login, and the message must not be
    // taken for its result.
    QCOMPARE(rig.loginResult()->opCode(), int(krsGlobals::LoginSuccess));
}

void TstServerCommunicatonService::unreachableServer()
{
    LoginRig rig;
    // Read while the server is still listening. The host got the same number in the rig's
    // constructor, so the login goes to a port where nobody listens any more.
    const quint16 port = rig.server.port();
    rig.server.stopListening();
    rig.login();
    QTRY_VERIFY(rig.loginResult());
    const InteractionModel *result = rig.loginResult();
    QCOMPARE(result->opCode(), int(krsGlobals::ServerUnreachable));
    QCOMPARE(result->type(), int(krsGlobals::Status));
    const QString details = QStringLiteral("SERVER NOT FOUND  [0]: Host 127.0.0.1:") + QString::number(port)
        + QStringLiteral(" (localhost) nicht gefunden. Details:");
    // Only the beginning is compared, because the text after "Details:" is left open by this test.
    QVERIFY2(result->details().startsWith(details), qPrintable(result->details()));
    QVERIFY(result->getText().startsWith(
        QStringLiteral("Server nicht gefunden. Adresse oder Port nicht richtig. Login nicht möglich. ") + details));
    QTRY_COMPARE(rig.service->state(), ServerCommunicatonService::Idle);
    QVERIFY(!rig.program);
}

void TstServerCommunicatonService::serverClosingMidLogin()
{
    LoginRig rig;
    // The server closes the connection on a/2, so the key exchange has succeeded and the login is
    // already authenticating.
    rig.server.setCloseAfter('a', 2);
    rig.login();
    // Waiting for Authenticating first makes sure that states is not empty when last() is called,
    // and that the Idle found afterwards is the end of this login.
    QTRY_VERIFY(rig.states.contains(ServerCommunicatonService::Authenticating));
    QTRY_COMPARE(rig.states.last(), ServerCommunicatonService::Idle);
    // Gives reports still queued a chance to arrive; without it the check for a missing login
    // result could pass too early.
    QCoreApplication::processEvents();
    // The closed connection ends the login without a login result of its own.
    QVERIFY(!rig.loginResult());
    QVERIFY(!rig.program);
}

void TstServerCommunicatonService::silentServerEndsInLoginTimeout()
{
    LoginRig rig;
    // An empty handler leaves a/1 unanswered while the connection stays open, so just the
    // service's own timer can end the login.
    rig.server.setHandler('a', 1, {});
    rig.login();
    // The service gives up after 7 seconds, which is longer than the 5 seconds QTRY_VERIFY waits
    // by default.
    QTRY_VERIFY_WITH_TIMEOUT(rig.loginResult(), 20000);
    const InteractionModel *result = rig.loginResult();
    QCOMPARE(result->opCode(), int(krsGlobals::LoginTimeout));
    QCOMPARE(result->type(), int(krsGlobals::Status));
    QCOMPARE(result->title(), QStringLiteral("Login fehlgeschlagen"));
    QCOMPARE(result->getText(), QStringLiteral("Server antwortet nicht. Login nicht möglich!"));
    QCOMPARE(result->details(), QStringLiteral("TIMEOUT: Host: localhost:") + QString::number(rig.server.port())
                                    + QStringLiteral(" hat nach 7 Sekunden nicht geantwortet."));
    // The service has to close the connection itself, since this server does not.
    QTRY_VERIFY(!rig.server.lastSession()->isConnected());
    QCOMPARE(rig.service->state(), ServerCommunicatonService::Idle);
}

void TstServerCommunicatonService::laterConnectionsCopyTheFirst()
{
    LoginRig rig;
    // Each entry pairs a connection with the application number it was requested for.
    QList<QPair<Communicator *, int>> generated;
    QObject::connect(rig.service.get(), &ServerCommunicatonService::connectionGenerated,
                     [&generated](Communicator *connection, int number) { generated.append({connection, number}); });

    // Before a login there is no keyed first connection: the request is answered with an issue.
    // Number 3 is never taken up: the service releases it at its end.
    rig.service->generateConnection(2);
    rig.service->generateConnection(3);
    QVERIFY(generated.isEmpty());
    // Each of the two early requests reports its own issue and hands out no connection.
    QCOMPARE(rig.issues.size(), 2);
    QCOMPARE(rig.issues.first().opCode(), int(krsGlobals::StartApplicationFailure));
    rig.issues.clear();

    // With both flags set, the options copied to the second connection differ from those of a
    // plain one, so a forgotten copy is noticed.
    rig.server.login().flags = 3;
    rig.login();
    QTRY_VERIFY(rig.program);
    // The program start may be reported before the first connection is fully connected, and the
    // later ones take their session from it.
    QTRY_COMPARE(rig.first->state(), Communicator::Connected);
    // The waiting request of number 2 is taken up now.
    rig.service->generateConnection(2);
    // The count is checked without waiting: connectionGenerated is emitted during the call itself.
    QCOMPARE(generated.size(), 1);
    // The receiver owns a connection once it has been handed out. Declared after the rig, it is
    // deleted before the service.
    std::unique_ptr<Communicator> second(generated.first().first);
    QCOMPARE(generated.first().second, 2);
    QCOMPARE(second->applicationNumber(), 2);
    QCOMPARE(second->session(), rig.server.login().session);
    QCOMPARE(second->host().getPort(), rig.server.port());
    QCOMPARE(second->options(), rig.first->options());
    QCOMPARE(second->sendTimeoutInterval(), rig.server.login().sendTimeout);
    QCOMPARE(second->receiveTimeoutInterval(), rig.server.login().receiveTimeout);
    QCOMPARE(second->activityTimeoutInterval(), rig.server.login().activityTimeout);
    // The new connection has all its values but is not opened yet; that is left to the receiver.
    QCOMPARE(second->state(), Communicator::Created);
}

void TstServerCommunicatonService::loginAgainAfterRefusalAndLogout()
{
    LoginRig rig;
    rig.server.login().result = 1;
    rig.login();
    QTRY_VERIFY(rig.loginResult());
    QCOMPARE(rig.loginResult()->opCode(), int(krsGlobals::LoginFailure));
    // The second login starts after the first connection has been wound up.
    QTRY_COMPARE(rig.service->state(), ServerCommunicatonService::Idle);

    // The second login runs on a new first connection and a new key agreement.
    rig.issues.clear();
    // Back to deciding by password, which is right this time.
    rig.server.login().result = -1;
    rig.login();
    QTRY_VERIFY(rig.program);
    QCOMPARE(rig.loginResult()->opCode(), int(krsGlobals::LoginSuccess));
    // A reused connection would leave the count at 1.
    QCOMPARE(rig.server.sessions().size(), 2);

    // Once the application manager has the thread, logout leaves the connection to it.
    rig.service->logout();
    // The thread was handed over with runFirstApplication, so ending it is now the rig's task,
    // done in its destructor.
    QVERIFY(rig.firstThread->isRunning());
    QTRY_COMPARE(rig.first->state(), Communicator::Connected);
}

void TstServerCommunicatonService::loginWithTheGlobalContext_data()
{
    QTest::addColumn<bool>("englishBefore");
    // An invalid QVariant and a stored false must be told apart: a missing key is turned to true
    // by the login, while a stored false is kept.
    QTest::addColumn<QVariant>("updatesBefore");  // invalid: the key is missing
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("englishAfter");
    QTest::addColumn<bool>("updatesAfter");
    // English users switch the texts to English; the first login turns the update check on.
    QTest::newRow("English user, first login") << false << QVariant() << 4 << true << true;
    // Language 1 does not switch back to German, so the user's earlier choice of English survives.
    QTest::newRow("German user keeps chosen English texts") << true << QVariant() << 1 << true << true;
    QTest::newRow("German user keeps German texts") << false << QVariant() << 1 << false << true;
    QTest::newRow("update check switched off stays off") << false << QVariant(false) << 4 << true << false;
}

void TstServerCommunicatonService::loginWithTheGlobalContext()
{
    QFETCH(bool, englishBefore);
    QFETCH(QVariant, updatesBefore);
    QFETCH(int, language);
    QFETCH(bool, englishAfter);
    QFETCH(bool, updatesAfter);
    // The key is removed first so that it is really missing in the rows with an invalid value,
    // whatever the fixture had stored.
    ContextFixture fixture([&](QSettings &settings) {
        settings.setValue(QStringLiteral("SYSTEM/english"), englishBefore);
        settings.remove(QStringLiteral("SYSTEM/UpdatesEnable"));
        if (updatesBefore.isValid())
            settings.setValue(QStringLiteral("SYSTEM/UpdatesEnable"), updatesBefore);
    });
    GlobalContext *context = fixture.context();
    // The fixture is declared before the rig and so outlives it, because the service works with
    // the fixture's context until it ends.
    LoginRig rig(context);
    rig.server.login().language = quint8(language);
    rig.login();
    QTRY_VERIFY(rig.program);
    // Addresses are compared: the context refers to the very User given to login(), not to a copy.
    QCOMPARE(context->getUser(), &rig.user);
    QCOMPARE(rig.user.serverText1(), QStringLiteral("Abteilung Test"));
    QString basePath;
    QString detail;
    QCOMPARE(context->path(basePath, GlobalContext::BaseFolder, detail), int(GlobalContext::PathOk));
    // With a context the login request also carries the client's base folder, encoded for the
    // server and decoded here for the comparison.
    QCOMPARE(krsGlobals::fromServerByteArray(rig.server.lastLoginRequest().basePath), basePath);
    // The settings are read back after the login to see what it stored.
    QCOMPARE(fixture.settings()->value(QStringLiteral("SYSTEM/english")).toBool(), englishAfter);
    QCOMPARE(fixture.settings()->value(QStringLiteral("SYSTEM/UpdatesEnable")).toBool(), updatesAfter);
}

KRS_TEST_CORE_MAIN(TstServerCommunicatonService)
#include "tst_servercommunicatonservice.moc"
