#include "krstest.h"

#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"
#include "service/network/communicator.h"

#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(":/connection/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int issuesContaining(const QList<InteractionModel> &issues, const QString &part)
{
    int count = 0;
    for (const InteractionModel &issue : issues) {
        if (issue.title().contains(part) || issue.getText().contains(part))
            ++count;
    }
    return count;
}

} // namespace

// A program's connection against a server that floods it, stalls in the middle of a group or
// stops reading: the client reports, stays bounded and never hangs.
class TstNetworkAppConnection : public QObject
{
    Q_OBJECT

private slots:
    void floodOfBadCommandsIsOneIssue();
    void stalledGroupEndsTheConnection();
    void incomingListIsBounded();
    void closingDoesNotWaitForAStuckConnection();
};

// 11.7 kB on the wire, a million unknown commands inside: one issue with the count.
void TstNetworkAppConnection::floodOfBadCommandsIsOneIssue()
{
    TestServerLogin login;
    QVERIFY(login.start());
    const QByteArray flood = fixture(QStringLiteral("floodgroup.bin"));
    QCOMPARE(flood.size(), 11682);
    login.session->sendRaw(flood);
    // A record behind the flood shows that the flood has been dealt with; a connection the
    // flood ended answers nothing.
    login.session->requestHardwareInfo();
    const bool answered = QTest::qWaitFor(
        [&login] { return !login.session->receivedOf('r', 3).isEmpty() || !login.session->isConnected(); },
        KrsTest::stretchedWait(30000));
    QVERIFY2(login.session->isConnected(), "the flood ended the connection");
    QVERIFY2(answered, "no answer to the record behind the flood");
    QTRY_COMPARE(issuesContaining(login.issues, QStringLiteral("1000000")), 1);
    QCOMPARE(login.issues.size(), 1);
    QVERIFY(login.issues.first().getText().contains(QStringLiteral("cmgr = w cmd = 9")));
    // The server's flood raised it, not the person: it waits beside a window the person types in.
    QVERIFY(login.issues.first().isUnasked());
}

// A header that announces 1000 bytes followed by 10: at the receive time-out the connection ends
// and the program reports the lost connection instead of waiting for ever.
void TstNetworkAppConnection::stalledGroupEndsTheConnection()
{
    TestServerLogin login;
    login.server.login().receiveTimeout = 300;
    QVERIFY(login.start());
    // Running, as after its start reply and first window.
    login.app->processStateChanged(krsGlobals::Visible);
    login.session->sendRaw(fixture(QStringLiteral("stalledgroup.bin")));
    QTRY_VERIFY_WITH_TIMEOUT(!login.session->isConnected(), 30000);
    QTRY_VERIFY(login.connection->state() == Communicator::Disconnected);
    QTRY_VERIFY(issuesContaining(login.issues, QStringLiteral("lost the connection")) == 1);
    QVERIFY(issuesContaining(login.issues, QStringLiteral("Receive timeout")) >= 1);
    QTRY_VERIFY(login.app->state() <= krsGlobals::Closed);
}

// Records reach the instance faster than its thread takes them: the list stops at its bound
// with one issue, and the log counts what was dropped once the list has been worked off.
void TstNetworkAppConnection::incomingListIsBounded()
{
    TestServerLogin login;
    QVERIFY(login.startProgram());
    const QByteArray event = TestRecords::record('e', 2, 368);
    const int extra = 10;
    {
        // As the dispatcher hands records over: with the listener's mutex held.
        QMutexLocker locker(&login.app->listenerMutex());
        for (int i = 0; i < NetworkApp::maxIncomingRecords + extra; ++i)
            login.app->processIncomingData(RecordCatalogue::createRecord(event.constData()).release());
    }
    QTRY_COMPARE(issuesContaining(login.issues, QStringLiteral("weitere Kommandos werden verworfen")), 1);
    QTRY_VERIFY(login.fixture.log().contains(QStringLiteral("]: %1 Kommandos des Servers wurden verworfen.").arg(extra)));
    QCOMPARE(login.issues.size(), 1);
}

// The connection thread sits in a long wait (as in a 30 s wait for a disconnection from a
// server that stopped reading): the end of the program does not wait for it, and the thread
// ends and releases itself later.
void TstNetworkAppConnection::closingDoesNotWaitForAStuckConnection()
{
    TestServerLogin login;
    QVERIFY(login.start());
    QSemaphore entered;
    QSemaphore hold;
    std::atomic<bool> heldOut{false};
    // Far longer than the end of the program waits for the connection: an end that waits
    // until the connection is done comes back only when this runs out.
    const int holdLimit = KrsTest::stretchedWait(20000);
    QMetaObject::invokeMethod(login.connection, [&] {
        entered.release();
        heldOut = !hold.tryAcquire(1, holdLimit);
    }, Qt::QueuedConnection);
    QVERIFY(entered.tryAcquire(1, 10000));
    QPointer<QThread> thread = login.app->connectionThread();
    login.app.reset();
    QVERIFY2(!heldOut, "the end of the program waited for the stuck connection");
    QVERIFY(thread);
    QVERIFY(thread->isRunning());
    hold.release();
    QTRY_VERIFY(thread.isNull());
}

KRS_TEST_MAIN(TstNetworkAppConnection)
#include "tst_networkappconnection.moc"
