/*
 * Checks a discovery service that sends the request "Echo" over UDP, collects answers for a
 * limited time and then delivers the hosts found in one signal. Parsing is tested on its own with
 * prepared datagrams. The other tests run the service against responders on loopback addresses,
 * where each test sets the answers first, connects its spies, sends, and then lets the event loop
 * run until broadcastReady arrives.
 */
#include "krstest.h"

#include "discoveryresponder.h"
#include "service/broadcastservice.h"
#include "utilitys/host.h"

#include <QHostAddress>

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// Nothing a test sends may leave this machine.
const QList<QHostAddress> loopbackOnly{QHostAddress(QHostAddress::LocalHost)};

} // namespace

class TstBroadcastService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseAnswer_data();
    void parseAnswer();
    void discoveryAgainstLocalResponder();
    void noAnswerDeliversEmptyList();
    void restartDuringWindowDeliversOnce();
    void portZeroStillEndsWindow();
    void sendsOnlyToItsTargets();
};

// Runs once before the tests. The spies store signal arguments as QVariant, which needs these
// types registered before a spy is set up on a signal that carries them.
void TstBroadcastService::initTestCase()
{
    qRegisterMetaType<QList<Host>>();
    qRegisterMetaType<BroadcastService::State>();
}

// An answer holds name, address, port and flags, and optionally a second port. The four expected
// lists run in parallel, with one entry for each host that should come out.
void TstBroadcastService::parseAnswer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<int>>("flags");

    QTest::newRow("four fields give one host")
        << DiscoveryResponder::answer({"alpha", "10.1.2.3", "8800", "3"})
        << QStringList{"alpha"} << QList<int>{8800} << QStringList{"10.1.2.3"} << QList<int>{3};
    // The fifth field is a second port: it yields another host with the same name, address and
    // flags.
    QTest::newRow("five fields give two hosts")
        << DiscoveryResponder::answer({"beta", "192.168.0.9", "8800", "1", "8801"})
        << QStringList{"beta", "beta"} << QList<int>{8800, 8801}
        << QStringList{"192.168.0.9", "192.168.0.9"} << QList<int>{1, 1};
    QTest::newRow("three fields are ignored")
        << DiscoveryResponder::answer({"gamma", "10.0.0.1", "8800"})
        << QStringList{} << QList<int>{} << QStringList{} << QList<int>{};
    QTest::newRow("own request is ignored") << QByteArray("Echo") << QStringList{} << QList<int>{}
                                            << QStringList{} << QList<int>{};
    QTest::newRow("empty datagram") << QByteArray() << QStringList{} << QList<int>{}
                                    << QStringList{} << QList<int>{};
    // Empty fields are dropped before counting, so the later fields move forward.
    QTest::newRow("empty field shifts the rest")
        << DiscoveryResponder::answer({"delta", "", "10.0.0.2", "9000", "7"})
        << QStringList{"delta"} << QList<int>{9000} << QStringList{"10.0.0.2"} << QList<int>{7};
    // Text that is no number becomes 0, and so does 70000, which exceeds the 16-bit port range; it
    // must not wrap round to 4464. The hosts are still delivered.
    QTest::newRow("fields that are no numbers give 0")
        << DiscoveryResponder::answer({"eps", "10.0.0.3", "port", "x", "70000"})
        << QStringList{"eps", "eps"} << QList<int>{0, 0} << QStringList{"10.0.0.3", "10.0.0.3"}
        << QList<int>{0, 0};
    // The explicit length of 22 is needed because the data contains zero bytes, at which a plain
    // string constructor would stop. The literal is split after each \0 since "\0127" would be
    // read as the octal escape \012 followed by 7.
    QTest::newRow("name in UTF-8 without terminator")
        << QByteArray("Gr\xc3\xbc" "n\0" "127.0.0.1\0" "4711\0" "0", 22)
        << QStringList{QStringLiteral("Gr\u00fcn")} << QList<int>{4711} << QStringList{"127.0.0.1"}
        << QList<int>{0};
}

void TstBroadcastService::parseAnswer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, ports);
    QFETCH(QStringList, addresses);
    QFETCH(QList<int>, flags);

    const QList<Host> hosts = BroadcastService::parseAnswer(datagram);
    // A wrong count ends the test here, before the loop could index past the end of a shorter
    // expected list.
    QCOMPARE(hosts.size(), names.size());
    for (int i = 0; i < hosts.size(); ++i) {
        QCOMPARE(hosts.at(i).name(), names.at(i));
        QCOMPARE(int(hosts.at(i).getPort()), ports.at(i));
        QCOMPARE(hosts.at(i).getAddress(), QHostAddress(addresses.at(i)));
        QCOMPARE(hosts.at(i).flags(), flags.at(i));
        QCOMPARE(hosts.at(i).timeout(), 0);
    }
}

void TstBroadcastService::discoveryAgainstLocalResponder()
{
    DiscoveryResponder responder;
    QVERIFY(responder.listen());
    // The middle answer has three fields and must vanish, while the last one carries two ports.
    // Three datagrams therefore give three hosts: one, two and two.
    responder.setAnswers({DiscoveryResponder::answer({"one", "127.0.0.1", "8800", "1"}),
                          DiscoveryResponder::answer({"short", "127.0.0.1", "8800"}),
                          DiscoveryResponder::answer({"two", "127.0.0.1", "8810", "2", "8811"})});

    BroadcastService service(loopbackOnly);
    // The spies must exist before sendBroadcast(), which changes the state twice before it
    // returns.
    QSignalSpy ready(&service, &BroadcastService::broadcastReady);
    QSignalSpy states(&service, &BroadcastService::stateChanged);
    QSignalSpy debug(&service, &BroadcastService::debugMessage);
    service.sendBroadcast(responder.port());

    // No event loop has run since the call, so these two changes come from sendBroadcast() itself
    // and no answer can have been handled yet.
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).at(0).value<BroadcastService::State>(), BroadcastService::Sending);
    QCOMPARE(states.at(1).at(0).value<BroadcastService::State>(), BroadcastService::Waiting);
    QVERIFY(debug.contains({QStringLiteral("Send Broadcast: Echo")}));
    QVERIFY(debug.contains({QStringLiteral("Status changed to 1")}));

    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(responder.requestCount(), 1);
    QCOMPARE(service.state(), BroadcastService::Finished);
    QCOMPARE(states.last().at(0).value<BroadcastService::State>(), BroadcastService::Finished);

    const QList<Host> hosts = ready.at(0).at(0).value<QList<Host>>();
    QCOMPARE(hosts.size(), 3);
    QCOMPARE(hosts.at(0).name(), QStringLiteral("one"));
    QCOMPARE(hosts.at(0).getPort(), quint16(8800));
    QCOMPARE(hosts.at(1).name(), QStringLiteral("two"));
    QCOMPARE(hosts.at(1).getPort(), quint16(8810));
    QCOMPARE(hosts.at(2).name(), QStringLiteral("two"));
    QCOMPARE(hosts.at(2).getPort(), quint16(8811));
    QCOMPARE(hosts.at(2).flags(), 2);

    // Every datagram read passes through reading, handling and back to waiting.
    QList<int> sequence;
    for (const QList<QVariant> &change : qAsConst(states))
        sequence.append(int(change.at(0).value<BroadcastService::State>()));
    // At least three, because the datagram that yields no host is read and handled like the
    // others.
    QVERIFY2(sequence.count(3) >= 3, qPrintable(QTest::toString(sequence)));
    for (int i = 0; i < sequence.size(); ++i) {
        if (sequence.at(i) == 3)
            QCOMPARE(sequence.value(i + 1), 1);
    }
}

void TstBroadcastService::noAnswerDeliversEmptyList()
{
    DiscoveryResponder responder;
    QVERIFY(responder.listen());

    BroadcastService service(loopbackOnly);
    QSignalSpy ready(&service, &BroadcastService::broadcastReady);
    service.sendBroadcast(responder.port());
    QTRY_COMPARE(ready.count(), 1);
    // Shows that the request did reach the responder, so the empty list comes from the missing
    // answer and not from a failed send.
    QCOMPARE(responder.requestCount(), 1);
    QVERIFY(ready.at(0).at(0).value<QList<Host>>().isEmpty());
    QCOMPARE(service.state(), BroadcastService::Finished);
}

void TstBroadcastService::restartDuringWindowDeliversOnce()
{
    DiscoveryResponder responder;
    QVERIFY(responder.listen());
    responder.setAnswers({DiscoveryResponder::answer({"one", "127.0.0.1", "8800", "1"})});

    BroadcastService service(loopbackOnly);
    QSignalSpy ready(&service, &BroadcastService::broadcastReady);
    service.sendBroadcast(responder.port());
    QTRY_COMPARE(responder.requestCount(), 1);
    // Waits until the first answer is stored; otherwise the check for an emptied list after the
    // second send would prove nothing.
    QTRY_COMPARE(service.hosts().size(), 1);

    service.sendBroadcast(responder.port());
    // The list is cleared within the call, before any new answer can arrive.
    QVERIFY(service.hosts().isEmpty());
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(responder.requestCount(), 2);
    // Both requests were answered, yet one host is delivered: the answer from before the restart
    // is not carried over.
    QCOMPARE(ready.at(0).at(0).value<QList<Host>>().size(), 1);
}

// No responder can be reached on port 0, but a caller waiting for broadcastReady must still get
// its signal, with an empty list.
void TstBroadcastService::portZeroStillEndsWindow()
{
    BroadcastService service(loopbackOnly);
    QSignalSpy ready(&service, &BroadcastService::broadcastReady);
    service.sendBroadcast(0);
    QTRY_COMPARE(ready.count(), 1);
    QVERIFY(ready.at(0).at(0).value<QList<Host>>().isEmpty());
    QCOMPARE(service.state(), BroadcastService::Finished);
}

void TstBroadcastService::sendsOnlyToItsTargets()
{
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    DiscoveryResponder target;
    QVERIFY(target.listen(second));
    target.setAnswers({DiscoveryResponder::answer({"zwei", "127.0.0.2", "8800", "1"})});
    DiscoveryResponder localHost;
    QVERIFY(localHost.listen(QHostAddress(QHostAddress::LocalHost), target.port()));

    BroadcastService service({second});
    QSignalSpy ready(&service, &BroadcastService::broadcastReady);
    service.sendBroadcast(target.port());
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(target.requestCount(), 1);
    // Checked after the window has ended, which gives a stray request time to arrive.
    QCOMPARE(localHost.requestCount(), 0);
    const QList<Host> hosts = ready.at(0).at(0).value<QList<Host>>();
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(hosts.at(0).name(), QStringLiteral("zwei"));
}

KRS_TEST_CORE_MAIN(TstBroadcastService)
#include "tst_broadcastservice.moc"
