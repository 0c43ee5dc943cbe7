/*
 * Runs a Communicator against a test server and checks how it cuts the received stream into groups
 * and records, when it gives a connection up, and what it sends, holds back or drops. Most tests
 * start a ConnectionRig, wait for the server's session and the Connected state, then act on the
 * session or, through rig.run and rig.post, on the connection in its own thread. Received records
 * end up in a RecordingDispatcher, while errors, issues and states collect in the rig through
 * queued signals. That queueing sets an order: a test that asserts silence first waits for a later
 * effect, then calls takeReports, then looks at the lists.
 */
#include "krstest.h"

#include "connectionrig.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/bcalltyp.h"
#include "utilitys/krsglobals.h"
#include "utilitys/timeouttimer.h"

#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

using namespace TestRecords;

namespace {

// Numbers the records consecutively, so markerGroup(5, 2) holds markers 5 and 6. Lost, doubled or
// swapped records then show up as a difference from sequence() with the same arguments.
QList<QByteArray> markerGroup(quint32 first, int count)
{
    QList<QByteArray> commands;
    for (int i = 0; i < count; ++i)
        commands.append(marker(first + quint32(i)));
    return commands;
}

QList<quint32> sequence(quint32 first, int count)
{
    QList<quint32> values;
    for (int i = 0; i < count; ++i)
        values.append(first + quint32(i));
    return values;
}

// Serves the failure messages: it turns the markers 2 and 3 into "2, 3".
QString listed(const QList<quint32> &values)
{
    QStringList texts;
    for (quint32 value : values)
        texts.append(QString::number(value));
    return texts.join(QStringLiteral(", "));
}

// sendPackage takes the fixed-size buffer, not a byte array. The record must fit into bytes, and
// only its own length is filled in here.
bcallTyp command(const QByteArray &record)
{
    bcallTyp buffer;
    std::memcpy(buffer.bytes, record.constData(), size_t(record.size()));
    return buffer;
}

// Reports travel queued into this thread; everything the connection emitted before the state
// a test waited for is delivered by one turn of the event loop.
void takeReports()
{
    QCoreApplication::processEvents();
}

// Looks in text, title and details alike, so a test need not know which of them carries the
// wording.
bool anyIssueContains(const QList<InteractionModel> &issues, const QString &text)
{
    for (const InteractionModel &issue : issues) {
        if (issue.getText().contains(text) || issue.title().contains(text) || issue.details().contains(text))
            return true;
    }
    return false;
}

bool anyErrorContains(const QList<QPair<QAbstractSocket::SocketError, QString>> &errors, const QString &text)
{
    for (const auto &error : errors) {
        if (error.second.contains(text))
            return true;
    }
    return false;
}

// A socket that takes only `accepted` bytes in all (or everything when negative) after
// `zeroWrites` writes that took nothing.
class StubbornSocket : public QTcpSocket
{
public:
    StubbornSocket(int zeroWrites, qint64 accepted) : m_zeroWrites(zeroWrites), m_accepted(accepted) {}

protected:
    // QIODevice::write ends up here. Returning 0 means "nothing taken" and is no error, which
    // would be -1, so the sender has to notice the lack of progress itself. The zero writes are
    // used up first, then the byte budget applies.
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_zeroWrites > 0) {
            --m_zeroWrites;
            return 0;
        }
        if (m_accepted < 0)
            return QTcpSocket::writeData(data, size);
        // With 20 bytes accepted, a write of 100 takes 20 and leaves a budget of 0; each later
        // write then takes nothing.
        const qint64 taken = qMin(size, m_accepted);
        m_accepted -= taken;
        return taken > 0 ? QTcpSocket::writeData(data, taken) : 0;
    }

private:
    int m_zeroWrites;
    qint64 m_accepted;
};

// Puts the next dispatcher in the connection's place when its first record reaches it, as an
// application instance takes over the login connection while a group is handed over.
class HandingOverDispatcher : public RecordingDispatcher
{
public:
    explicit HandingOverDispatcher(DispatcherInterface *next) : m_next(next) {}

    bool dispatch(ZWQobject *package) override
    {
        // Records the package before the swap, so the record that triggers the handover still
        // counts as this dispatcher's own.
        const bool taken = RecordingDispatcher::dispatch(package);
        // Clearing m_next makes the handover happen once. The swap runs inside dispatch, while the
        // connection is still working through the group.
        if (connection && m_next) {
            connection->setDispatcher(m_next);
            m_next = nullptr;
        }
        return taken;
    }

    // Set after construction, because the rig that provides the connection needs this dispatcher
    // first. Neither pointer is owned.
    Communicator *connection = nullptr;

private:
    DispatcherInterface *m_next;
};

} // namespace

class TstCommunicator : public QObject
{
    Q_OBJECT

private slots:
    void receivesEveryGroupWhateverTheDelivery_data();
    void receivesEveryGroupWhateverTheDelivery();
    void lastHeaderOnlyGroupIsTakenAtOnce();
    void malformedGroupsAreReportedAndTheStreamGoesOn_data();
    void malformedGroupsAreReportedAndTheStreamGoesOn();
    void impossibleGroupLengthDropsTheConnection();
    void stalledGroupIsReportedByTheReceiveTimer_data();
    void stalledGroupIsReportedByTheReceiveTimer();
    void groupIsGivenUpOnlyWhenItStopsArriving_data();
    void groupIsGivenUpOnlyWhenItStopsArriving();
    void dispatcherPutInPlaceMidGroupTakesTheRest();
    void sendsWithTheConnectionsOptions_data();
    void sendsWithTheConnectionsOptions();
    void commandsWaitUntilConnectedAndGoOutAsOneGroup();
    void reconnectionSendsWaitingCommandsAsOneGroupInOrder();
    void waitingCommandsAreBoundedWhileDisconnected();
    void groupIsNeverSentInPart_data();
    void groupIsNeverSentInPart();
    void detachedConnectionReadsOnAttach();
    void socketRunsWithLowDelayAndKeepAlive();
    void socketErrorsAttachedAndUnattached();
    void optionsAndCloseBeforeInit();
    void newContextSendsItsHardwareInfo();
};

// Four flag values times three deliveries give twelve rows. In the group flags 1 stands for
// compressed and 2 for ciphered, so 3 is both and 0 neither.
void TstCommunicator::receivesEveryGroupWhateverTheDelivery_data()
{
    QTest::addColumn<int>("delivery");  // 0 whole writes, 1 one byte at a time, 2 all groups in one write
    QTest::addColumn<quint32>("flags");
    for (quint32 flags : {0u, 1u, 2u, 3u}) {
        const QByteArray f = QByteArray::number(flags);
        QTest::newRow("whole writes, flags " + f) << 0 << flags;
        QTest::newRow("one byte at a time, flags " + f) << 1 << flags;
        QTest::newRow("one write, flags " + f) << 2 << flags;
    }
}

void TstCommunicator::receivesEveryGroupWhateverTheDelivery()
{
    QFETCH(int, delivery);
    QFETCH(quint32, flags);
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    if (delivery == 1)
        session->setDelivery(TestServerSession::OneByteAtATime);
    if (delivery == 2)
        session->hold();
    // Five groups of one to three records; before a key is agreed both sides cipher with the
    // all-zero key.
    session->sendRecords(markerGroup(1, 1), int(flags));
    session->sendRecords(markerGroup(2, 3), int(flags));
    // This group holds no record: 1 + 3 + 0 + 2 + 1 makes the seven markers awaited below, and the
    // reader must step over the empty group to reach markers 5 to 7.
    session->sendRecords(QList<QByteArray>{}, int(flags));
    session->sendRecords(markerGroup(5, 2), int(flags));
    session->sendRecords(markerGroup(7, 1), int(flags));
    if (delivery == 2)
        session->release();
    QTRY_COMPARE_WITH_TIMEOUT(rig.dispatcher.count(), 7, 20000);
    QCOMPARE(rig.dispatcher.markers(), sequence(1, 7));
    // An error still waiting in this thread's queue would leave the list empty and let the check
    // below pass wrongly.
    takeReports();
    QVERIFY(rig.errors.isEmpty());
}

void TstCommunicator::lastHeaderOnlyGroupIsTakenAtOnce()
{
    // A complete group followed, in the same write, by a group of just its 12 header bytes: the
    // second must be opened without waiting for more data. It claims zlib data of 0 bytes, so
    // opening it shows up as the inflate error.
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    // From hold to release the session collects what it is told to send, which puts the whole
    // group and the bare header into one write.
    session->hold();
    session->sendRecords(markerGroup(1, 1), 0);
    session->sendRaw(groupHeader(0, 5, 1));
    session->release();
    QTRY_VERIFY(anyIssueContains(rig.issues, QStringLiteral("Empfangene Nachricht kann nicht entpackt werden.")));
    // The failed second group must add no record and must not cause the first to be dispatched
    // again.
    QCOMPARE(rig.dispatcher.markers(), sequence(1, 1));
}

// Each row names a piece of the expected report. Besides the empty text there is one special
// value, "*", which accepts any issue.
void TstCommunicator::malformedGroupsAreReportedAndTheStreamGoesOn_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QString>("report");  // empty: nothing is reported
    QTest::newRow("empty group") << malformedGroup("empty group") << QString();
    QTest::newRow("short command header") << malformedGroup("short command header")
                                          << QStringLiteral("Paket zu kurz für den Header");
    QTest::newRow("lenc below header") << malformedGroup("lenc below header")
                                       << QStringLiteral("Ungültige Kommandolänge empfangen");
    QTest::newRow("command cut short") << malformedGroup("command cut short") << QStringLiteral("Paket zu kurz:");
    // The two unknown cases have separate reports: here the group letter e is unknown, in the next
    // row the letter f is accepted and its number 2 is what has no implementation.
    QTest::newRow("unknown group") << malformedGroup("unknown group")
                                   << QStringLiteral("Das Packet hat eine unbekannte Packetgruppe. cmgr = e cmd = 1.");
    QTest::newRow("unknown number") << malformedGroup("unknown number")
                                    << QStringLiteral("Das Kommando wurde noch nicht implementiert. cmgr = f cmd = 2.");
    QTest::newRow("compressed garbage") << malformedGroup("compressed garbage")
                                        << QStringLiteral("Empfangene Nachricht kann nicht entpackt werden.");
    QTest::newRow("ciphered odd length") << malformedGroup("ciphered odd length")
                                         << QStringLiteral("Paket zu kurz für den Header");
    QTest::newRow("lenc beyond payload") << malformedGroup("lenc beyond payload") << QStringLiteral("Paket zu kurz:");
    // Deciphers to noise: some report about its commands, whichever the noise gives.
    QTest::newRow("ciphered garbage") << malformedGroup("ciphered garbage") << QStringLiteral("*");
}

// The malformed group travels between two good ones. Markers 2 and 3 can arrive only if the reader
// found the exact end of the bad group, and once they have, whatever that group caused has been
// emitted too.
void TstCommunicator::malformedGroupsAreReportedAndTheStreamGoesOn()
{
    QFETCH(QByteArray, group);
    QFETCH(QString, report);
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    session->sendRecords(markerGroup(1, 1), 0);
    session->sendRaw(group);
    session->sendRecords(markerGroup(2, 2), 0);
    QTRY_COMPARE(rig.dispatcher.markers(), sequence(1, 3));
    takeReports();
    QCOMPARE(rig.connection->state(), Communicator::Connected);
    if (report.isEmpty())
        QVERIFY(rig.issues.isEmpty());
    else if (report == QLatin1String("*"))
        QVERIFY(!rig.issues.isEmpty());
    else
        QVERIFY2(anyIssueContains(rig.issues, report), qPrintable(report));
}

void TstCommunicator::impossibleGroupLengthDropsTheConnection()
{
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    session->sendRecords(markerGroup(1, 1), 0);
    // With an impossible length the start of the next group can't be known. The 64 filler bytes
    // and the valid group behind them must therefore be thrown away, so marker 2 never reaches the
    // dispatcher.
    session->sendRaw(oversizedGroupHeader() + QByteArray(64, 'x'));
    session->sendRecords(markerGroup(2, 1), 0);
    QTRY_VERIFY(!session->isConnected());
    QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);
    QCOMPARE(rig.dispatcher.markers(), sequence(1, 1));
    // The dispatcher and the state are read directly, but the error and the issue still have to be
    // delivered to this thread.
    takeReports();
    QVERIFY(!rig.errors.isEmpty());
    QVERIFY(anyIssueContains(rig.issues, QStringLiteral("Ungültige Länge der Paketgruppe")));
}

void TstCommunicator::stalledGroupIsReportedByTheReceiveTimer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("later");  // sent once the receive timer runs
    QTest::addColumn<QString>("message");
    QTest::newRow("fewer than 12 bytes") << groupHeader(16, 16, 0).left(5) << QByteArray()
                                         << QStringLiteral("( 5 bytes erhalten. Zu wenig Daten um Header zu öffnen. )");
    // A header that stays short keeps the message the timer was started with.
    QTest::newRow("more, still fewer than 12") << groupHeader(16, 16, 0).left(5) << groupHeader(16, 16, 0).mid(5, 3)
                                               << QStringLiteral("( 5 bytes erhalten. Zu wenig Daten um Header zu öffnen. )");
    // The counts include the 12 header bytes: 22 received are the header and 10 of the 100 bytes
    // that follow it.
    QTest::newRow("half a group") << incompleteGroup() << QByteArray()
                                  << QStringLiteral("( 22 von 112 bytes erhalten. Paketgruppe ist nicht vollständig. )");
    // The whole group in front is taken normally and must not enter the count, which stays at 22
    // of 112.
    QTest::newRow("half a group after a whole one") << plainGroup(marker(9)) + incompleteGroup() << QByteArray()
                                                    << QStringLiteral("( 22 von 112 bytes erhalten.");
}

void TstCommunicator::stalledGroupIsReportedByTheReceiveTimer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, later);
    QFETCH(QString, message);
    ConnectionRig rig;
    // Whole seconds are truncated in the text: 1,999 ms read as 1.
    rig.connection->setReceiveTimeoutInterval(1999);
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    session->sendRaw(bytes);
    if (!later.isEmpty()) {
        // The timer belongs to the connection's thread, so it is looked up and read there. The
        // object name passed to findChild has to match the one the connection gives its timer.
        auto timerRuns = [&rig] {
            bool active = false;
            rig.run([&active](Communicator &c) {
                active = c.findChild<TimeoutTimer *>(QStringLiteral("Communicator::receiveTimeoutTimer"))->isActive();
            });
            return active;
        };
        // Without this wait the 3 later bytes could join the first 5 before the timer starts, and
        // the message would speak of 8 bytes instead of 5.
        QTRY_VERIFY(timerRuns());
        session->sendRaw(later);
    }
    // The limit must lie well above the receive time-out of about two seconds set above.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.errors.isEmpty(), 15000);
    QCOMPARE(rig.errors.first().first, QAbstractSocket::SocketTimeoutError);
    const QString text = rig.errors.first().second;
    QVERIFY2(text.startsWith(QStringLiteral("Receive timeout ( 1 Sec ) reached. Can't receive Data. ")), qPrintable(text));
    QVERIFY2(text.contains(message), qPrintable(text));
    // The issue comes by its own queued signal, which may arrive after the error's.
    QTRY_VERIFY(anyIssueContains(rig.issues, text));
    // The stream is at an unknown place: the connection ends rather than wait for ever.
    QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);
    QTRY_VERIFY(!session->isConnected());
}

// The pace divides the time-out: with 1,000 ms and a pace of 7, a write goes out every 142 ms, so
// several fall within one time-out.
void TstCommunicator::groupIsGivenUpOnlyWhenItStopsArriving_data()
{
    QTest::addColumn<int>("records");   // markers in the group
    QTest::addColumn<int>("withheld");  // bytes at the group's end that never come
    QTest::addColumn<int>("piece");     // bytes per write
    QTest::addColumn<int>("pace");      // writes per receive time-out
    QTest::newRow("keeps arriving") << 20 << 0 << 10 << 7;
    // At 5 single bytes per time-out the 12 header bytes alone need more than two time-outs, so
    // bytes of an unfinished header have to restart the timer as well.
    QTest::newRow("keeps arriving, the header byte by byte") << 1 << 0 << 1 << 5;
    // The last 16 bytes never come, which leaves the group incomplete however long the test waits.
    QTest::newRow("stops arriving") << 20 << 16 << 10 << 7;
}

// A slow link: the group's bytes come steadily over several receive time-outs. The time-out
// runs from the last bytes received, so the group arrives whole; one that stops is given up.
void TstCommunicator::groupIsGivenUpOnlyWhenItStopsArriving()
{
    QFETCH(int, records);
    QFETCH(int, withheld);
    QFETCH(int, piece);
    QFETCH(int, pace);
    // The writing interval is derived from this same value, so stretching it keeps the ratio
    // between pieces and time-out.
    const int timeout = KrsTest::stretchedWait(1000);
    ConnectionRig rig;
    rig.connection->setReceiveTimeoutInterval(timeout);
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    QByteArray commands;
    for (const QByteArray &command : markerGroup(1, records))
        commands += command;
    const QByteArray group = plainGroup(commands);
    const QByteArray sent = group.left(group.size() - withheld);
    // Makes sure the transfer outlasts the time-out by far. Pieces of 10 bytes at pace 7 need at
    // least 28 writes, which is 280 bytes; at 142 ms each they take 3,976 ms against a time-out of
    // 1,000.
    QVERIFY(sent.size() / piece >= 4 * pace);
    session->setTrickle(piece, timeout / pace);
    session->sendRaw(sent);
    // Ends as soon as the group is through or the connection gives up: a group given up while
    // it still arrives fails at once with the time-out's text.
    const bool ended = QTest::qWaitFor(
        [&] {
            return rig.dispatcher.count() >= records || !rig.errors.isEmpty()
                || rig.connection->state() == Communicator::Disconnected;
        },
        KrsTest::stretchedWait(30000));
    // The wait may end on the record count while an error is still queued.
    takeReports();
    if (withheld == 0) {
        // Checked before the count, so that a group given up too early fails with the time-out's
        // own text. value(0) yields an empty pair on an empty list, where first() would not be
        // allowed.
        QVERIFY2(rig.errors.isEmpty(),
                 qPrintable(QStringLiteral("given up while still arriving: ") + rig.errors.value(0).second));
        QVERIFY2(ended, qPrintable(QString::number(rig.dispatcher.count()) + QStringLiteral(" of ")
                                   + QString::number(records) + QStringLiteral(" records arrived")));
        QCOMPARE(rig.dispatcher.markers(), sequence(1, records));
        QCOMPARE(rig.connection->state(), Communicator::Connected);
        QVERIFY(session->isConnected());
        return;
    }
    // A group is dispatched as a whole or not at all: even the records that had arrived completely
    // must not be handed on.
    QVERIFY2(rig.dispatcher.markers().isEmpty(), "the group was taken without its last bytes");
    QVERIFY2(!rig.errors.isEmpty(), rig.connection->state() == Communicator::Disconnected
                                        ? "the connection closed without a time-out"
                                        : "the stalled group was never given up");
    QCOMPARE(rig.errors.first().first, QAbstractSocket::SocketTimeoutError);
    // The byte counts prove when the time-out struck. Had it fired during the transfer, the first
    // number would be smaller than sent.size().
    const QString text = rig.errors.first().second;
    // Given up once all that came had come, not while it was still coming.
    const QString message = QStringLiteral("( ") + QString::number(sent.size()) + QStringLiteral(" von ")
        + QString::number(group.size()) + QStringLiteral(" bytes erhalten. Paketgruppe ist nicht vollständig. )");
    QVERIFY2(text.contains(message), qPrintable(text));
    QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);
    QTRY_VERIFY(!session->isConnected());
}

void TstCommunicator::dispatcherPutInPlaceMidGroupTakesTheRest()
{
    // Locals are destroyed in reverse order, so the rig goes first, while both dispatchers its
    // connection may call still exist.
    RecordingDispatcher next;
    HandingOverDispatcher first(&next);
    ConnectionRig rig(&first);
    // Set before start, so the first record can't arrive while the pointer is still null and miss
    // the handover.
    first.connection = rig.connection;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    session->sendRecords(markerGroup(1, 3), 0);
    // Waits for all three, whichever dispatcher took them.
    const bool arrived =
        QTest::qWaitFor([&] { return first.count() + next.count() >= 3; }, KrsTest::stretchedWait(20000));
    const QString taken = QStringLiteral("the first dispatcher took [") + listed(first.markers())
        + QStringLiteral("], the next [") + listed(next.markers()) + QLatin1Char(']');
    QVERIFY2(arrived, qPrintable(taken));
    // All three records came in one group. The split after marker 1 shows that the connection
    // looks up its dispatcher anew for each record rather than once per group.
    QVERIFY2(first.markers() == sequence(1, 1) && next.markers() == sequence(2, 2), qPrintable(taken));
}

// The option bits and the group flags are numbered the other way round: option 1 ciphers and
// appears as flag 2, option 2 compresses and appears as flag 1. Mixing them up stays hidden in the
// rows with 0 and 3.
void TstCommunicator::sendsWithTheConnectionsOptions_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("perCall");  // -1: the connection's
    QTest::addColumn<quint32>("flags");
    QTest::newRow("plain") << 0 << -1 << 0u;
    QTest::newRow("cipher") << 1 << -1 << 2u;
    QTest::newRow("compress") << 2 << -1 << 1u;
    QTest::newRow("both") << 3 << -1 << 3u;
    QTest::newRow("logged-in bit is no group option") << 4 << -1 << 0u;
    // A per-call value of 0 is a real choice, plain, and wins over the connection's 3. Only -1
    // falls back to the connection.
    QTest::newRow("per call overrides") << 3 << 0 << 0u;
}

void TstCommunicator::sendsWithTheConnectionsOptions()
{
    QFETCH(int, options);
    QFETCH(int, perCall);
    QFETCH(quint32, flags);
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    QByteArray record = TestRecords::record('r', 3, 112);
    // Replaces 30 bytes by 30 others, so the size stays at the 112 stated in the record.
    record.replace(8, 30, QByteArray(30, 'z'));
    // Both calls share one run, so the options are in force before the record is sent.
    rig.run([&](Communicator &c) {
        c.setOptions(options);
        c.sendPackage(command(record), perCall);
    });
    QVERIFY(session->waitForRecord('r', 3));
    const auto received = session->received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().groupFlags, flags);
    // The session returns the record as it was before ciphering and compression, which makes this
    // comparison the same for each row.
    QCOMPARE(received.first().bytes, record);
    QVERIFY(session->errors().isEmpty());
}

void TstCommunicator::commandsWaitUntilConnectedAndGoOutAsOneGroup()
{
    ConnectionRig rig;
    // Before the thread runs the connection has no socket: the commands wait.
    for (quint32 i = 1; i <= 3; ++i)
        rig.connection->sendPackage(command(marker(i)));
    // The commands above were queued before this call; starting the rig is what lets the
    // connection open and pass them on.
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(session->waitForRecord('b', 5, 3));
    // Three sendPackage calls must arrive as a single group, which is what separates a queue sent
    // together from three separate sends.
    QCOMPARE(session->groupsReceived(), 1);
    QList<quint32> order;
    for (const QByteArray &record : session->receivedOf('b', 5))
        order.append(markerOf(record));
    QCOMPARE(order, sequence(1, 3));
    QTRY_COMPARE(rig.connectedCount, 1);
}

void TstCommunicator::reconnectionSendsWaitingCommandsAsOneGroupInOrder()
{
    ConnectionRig rig;
    rig.start();
    TestServerSession *first = rig.waitForSession(0);
    QVERIFY(first);
    QVERIFY(rig.waitForState(Communicator::Connected));
    first->abort();
    // Sending before the connection has noticed the loss would test writing to a dying socket
    // rather than waiting.
    QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);

    // Mixes single commands with a ready-made group. The queue has to flatten them: 1, then 2 and
    // 3 from the group, then 4, all in one group on the new connection.
    rig.run([](Communicator &c) {
        c.sendPackage(command(marker(1)));
        NetworkPackageGroupe group;
        group.addPackage(marker(2).constData());
        group.addPackage(marker(3).constData());
        c.sendPackages(group);
        c.sendPackage(command(marker(4)));
    });
    QCOMPARE(first->groupsReceived(), 0);
    rig.post([](Communicator &c) { c.processReconnect(); });
    // Sessions are numbered from 0 in the order they connect, so 1 is the one opened by the
    // reconnection.
    TestServerSession *second = rig.waitForSession(1);
    QVERIFY(second);
    QVERIFY(second->waitForRecord('b', 5, 4));
    QCOMPARE(second->groupsReceived(), 1);
    QList<quint32> order;
    for (const QByteArray &record : second->receivedOf('b', 5))
        order.append(markerOf(record));
    QCOMPARE(order, sequence(1, 4));
    QTRY_COMPARE(rig.connection->state(), Communicator::Connected);
}

void TstCommunicator::waitingCommandsAreBoundedWhileDisconnected()
{
    ConnectionRig rig;
    rig.start();
    TestServerSession *first = rig.waitForSession(0);
    QVERIFY(first);
    QVERIFY(rig.waitForState(Communicator::Connected));
    first->abort();
    QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);

    // 1,100 commands of 16,000 bytes: those past the bound are dropped with one issue, and a
    // small command that still fits is kept.
    constexpr int Large = 16000;
    constexpr quint32 Sent = 1100;
    // Integer division gives the number of whole large commands below the bound. With a bound of
    // 100,000, for example, 6 would be kept and 4,000 bytes would remain for the small one. The
    // test needs Sent to be greater than this and the remainder to hold one marker.
    constexpr quint32 Kept = quint32(Communicator::MaxWaitingBytes / Large);
    rig.run([](Communicator &c) {
        for (quint32 i = 1; i <= Sent; ++i) {
            QByteArray big = record('b', 5, Large);
            // Offset 8 is where markerOf reads the number, so large commands and plain markers can
            // be checked in one list.
            setField<quint32>(big, 8, i);
            c.sendPackage(command(big));
        }
        // 5000 lies above Sent and can't be mistaken for a large command. It comes after the first
        // drops, so it shows that a drop does not close the queue.
        c.sendPackage(command(marker(5000)));
    });
    takeReports();
    int dropIssues = 0;
    for (const InteractionModel &issue : qAsConst(rig.issues))
        dropIssues += issue.getText().contains(QStringLiteral("weitere Kommandos werden verworfen")) ? 1 : 0;
    // Many commands are dropped, but the issue is raised once for the whole disconnection.
    QCOMPARE(dropIssues, 1);

    rig.post([](Communicator &c) { c.processReconnect(); });
    TestServerSession *second = rig.waitForSession(1);
    QVERIFY(second);
    QVERIFY(second->waitForRecord('b', 5, int(Kept) + 1, 30000));
    QList<quint32> order;
    for (const QByteArray &received : second->receivedOf('b', 5))
        order.append(markerOf(received));
    // The small command is expected directly behind the last large one kept: the dropped ones
    // leave no gap and no reordering.
    QCOMPARE(order, sequence(1, int(Kept)) << 5000);
    // The total is known only when the connection is back, so it comes as a second issue, with
    // Sent - Kept as the number.
    QTRY_VERIFY(anyIssueContains(rig.issues, QString::number(Sent - Kept)
                                                 + QStringLiteral(" Kommandos wurden während der Trennung verworfen")));
}

// The rows separate a delay from a failure: after 2 empty writes the rest goes through, 100 empty
// writes with a budget of 0 never send anything, and a budget of 20 leaves a group begun but
// unfinished.
void TstCommunicator::groupIsNeverSentInPart_data()
{
    QTest::addColumn<int>("zeroWrites");
    QTest::addColumn<qint64>("accepted");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("a few zero writes, then all") << 2 << qint64(-1) << true;
    QTest::newRow("nothing ever taken") << 100 << qint64(0) << false;
    QTest::newRow("a part taken, then nothing") << 0 << qint64(20) << false;
}

void TstCommunicator::groupIsNeverSentInPart()
{
    QFETCH(int, zeroWrites);
    QFETCH(qint64, accepted);
    QFETCH(bool, delivered);
    ConnectionRig rig;
    rig.start();
    // The first session belongs to the ordinary socket and serves just to bring the connection up
    // before the exchange.
    QVERIFY(rig.waitForSession(0));
    QVERIFY(rig.waitForState(Communicator::Connected));
    // The stubborn socket replaces the first one and connects anew.
    rig.run([&](Communicator &c) {
        c.setSocket(new StubbornSocket(zeroWrites, accepted));  // owned by the connection
        c.openConnection();
    });
    TestServerSession *session = rig.waitForSession(1);
    QVERIFY(session);
    // The state could still read Connected from the first socket; a count of 2 proves that the new
    // one is connected.
    QTRY_COMPARE(rig.connectedCount, 2);
    rig.run([](Communicator &c) {
        c.sendPackage(command(marker(1)));
        c.sendPackage(command(marker(2)));
    });
    if (delivered) {
        QVERIFY(session->waitForRecord('b', 5, 2));
        takeReports();
        QVERIFY(rig.errors.isEmpty());
    } else {
        QTRY_VERIFY(anyErrorContains(rig.errors, QStringLiteral("Paket kann nicht gesendet werden!")));
        // Once part of a group is out, anything sent later would be read as its remainder. Ending
        // the connection is what keeps the server from misreading the stream.
        QTRY_VERIFY(!session->isConnected());
        QCOMPARE(session->receivedOf('b', 5).size(), 0);
        QVERIFY(session->errors().isEmpty());
    }
}

void TstCommunicator::detachedConnectionReadsOnAttach()
{
    ConnectionRig rig;
    // Started without attaching, so the count is 0 while the connection itself is up.
    rig.start(false);
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    // detach at 0 stays at 0.
    rig.run([](Communicator &c) { c.detach(); });
    QCOMPARE(rig.connection->attachCount(), 0);
    session->sendRecords(markerGroup(1, 2), 0);
    // Called from this thread, as the first application instance does; the read still happens
    // in the connection's thread.
    rig.connection->attach();
    QCOMPARE(rig.connection->attachCount(), 1);
    // The records were sent before attach and no further data follows, so attach itself has to
    // trigger the read.
    QTRY_COMPARE(rig.dispatcher.markers(), sequence(1, 2));
}

void TstCommunicator::socketRunsWithLowDelayAndKeepAlive()
{
    ConnectionRig rig;
    rig.start();
    QVERIFY(rig.waitForSession());
    QVERIFY(rig.waitForState(Communicator::Connected));
    QVariant lowDelay;
    QVariant keepAlive;
    // The socket lives in the connection's thread; the options are read there and carried out in
    // plain variables.
    rig.run([&](Communicator &c) {
        auto *socket = c.findChild<QTcpSocket *>();
        // On failure this returns from the lambda alone. The variants then stay empty and read as
        // 0, so the comparisons below fail too.
        QVERIFY(socket);
        lowDelay = socket->socketOption(QAbstractSocket::LowDelayOption);
        keepAlive = socket->socketOption(QAbstractSocket::KeepAliveOption);
    });
    QCOMPARE(lowDelay.toInt(), 1);
    QCOMPARE(keepAlive.toInt(), 1);
}

void TstCommunicator::socketErrorsAttachedAndUnattached()
{
    {
        // Attached: the error is reported as an issue of type 9, nothing else happens.
        ConnectionRig rig;
        rig.start();
        TestServerSession *session = rig.waitForSession();
        QVERIFY(session);
        QVERIFY(rig.waitForState(Communicator::Connected));
        // An orderly close by the server reaches the client as RemoteHostClosedError, which makes
        // the error code predictable.
        session->close();
        QTRY_VERIFY(!rig.errors.isEmpty());
        QCOMPARE(rig.errors.first().first, QAbstractSocket::RemoteHostClosedError);
        QTRY_VERIFY(!rig.issues.isEmpty());
        QCOMPARE(rig.issues.first().type(), int(krsGlobals::SocketError));
        // The number in the prefix is that of the connection, which lets a reader tell several
        // connections apart.
        QVERIFY(rig.issues.first().getText().startsWith(QStringLiteral("Communicator 1 : ")));
        QTRY_COMPARE(rig.connection->state(), Communicator::Disconnected);
    }
    {
        // Not attached (as during the login): a refused connection is closed without an issue.
        ConnectionRig rig;
        // The port is read while the server still listens. Afterwards nobody answers on it, so the
        // attempt is refused rather than left hanging.
        const quint16 port = rig.server.port();
        rig.server.stopListening();
        rig.connection->setHost(Host(QStringLiteral("localhost"), port, 10000, QStringLiteral("127.0.0.1")));
        rig.start(false);
        // Searches the recorded history, so the check holds even if the state has moved on by the
        // time it is looked at.
        QTRY_VERIFY(rig.states.contains(Communicator::Disconnected));
        takeReports();
        QVERIFY(rig.issues.isEmpty());
        QVERIFY(rig.errors.isEmpty());
    }
}

// Uses a bare Communicator without rig, thread or server, so each call takes effect before the
// next line and the signal spies need no waiting.
void TstCommunicator::optionsAndCloseBeforeInit()
{
    Communicator connection(3, nullptr, nullptr);
    QCOMPARE(connection.objectName(), QStringLiteral("Communicator Nr.: 3"));
    QCOMPARE(connection.state(), Communicator::Created);
    // Before init setOption changes nothing, while setOptions and unsetOption do work: 0 stays 0,
    // then 1 | 2 gives 3, and taking 1 away leaves 2.
    connection.setOption(Communicator::Compress);
    QCOMPARE(connection.options(), 0);
    connection.setOptions(Communicator::Encrypt | Communicator::Compress);
    QCOMPARE(connection.options(), 3);
    connection.unsetOption(Communicator::Encrypt);
    QCOMPARE(connection.options(), 2);
    QSignalSpy closed(&connection, &Communicator::connectionClosed);
    QSignalSpy states(&connection, &Communicator::statusChanged);
    // Without a socket, closing and opening must both pass silently, with neither a state change
    // nor a closed signal.
    connection.closeConnection();
    connection.openConnection(true);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(states.count(), 0);
    connection.init();
    QCOMPARE(connection.state(), Communicator::Initialized);
    // The same call that had no effect before init now adds bit 1 to the remaining 2.
    connection.setOption(Communicator::Encrypt);
    QCOMPARE(connection.options(), 3);
    // A session alone does not do while the cipher refused its key (longer than 32 bytes);
    // a usable key then makes the connection session-ready.
    connection.setCryptKey(QByteArray(33, 'k'));
    connection.setSession(QByteArray(48, 's'));
    QCOMPARE(connection.state(), Communicator::Initialized);
    // The session set above is kept while the key is missing, so the order of key and session does
    // not matter: whichever completes the pair changes the state.
    connection.setCryptKey(QByteArray(16, 'k'));
    QCOMPARE(connection.state(), Communicator::SessionReady);
    QCOMPARE(connection.session(), QByteArray(48, 's'));
}

void TstCommunicator::newContextSendsItsHardwareInfo()
{
    // Declared before the rig and so destroyed after it, which keeps the context alive as long as
    // the connection can use it.
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ConnectionRig rig;
    rig.start();
    TestServerSession *session = rig.waitForSession();
    QVERIFY(session);
    QVERIFY(rig.waitForState(Communicator::Connected));
    // Without an installed record nothing goes out; with one, the record itself.
    rig.run([context](Communicator &c) { c.communicatorSetNewContext(context); });
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, 500.0);
    rig.run([context](Communicator &c) { c.communicatorSetNewContext(context); });
    QVERIFY(session->waitForRecord('r', 3));
    // Exactly one record proves that the first call sent nothing, since anything it had sent would
    // have arrived ahead of this one.
    QCOMPARE(session->received().size(), 1);
    const QByteArray sent = session->receivedOf('r', 3).first();
    QCOMPARE(sent.size(), 112);
    // Compared with the context's own package over its full 112 bytes, so the record must go out
    // unchanged.
    QCOMPARE(sent, QByteArray(context->getHardwareInfo().getPackage(), 112));
}

KRS_TEST_CORE_MAIN(TstCommunicator)
#include "tst_communicator.moc"
