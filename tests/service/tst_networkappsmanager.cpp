/*
 * Drives a NetworkAppsManager through its calls and signals and checks how it numbers, announces,
 * refuses and ends programs. A raw start record is built byte by byte, handed to a rig that joins
 * a context, the manager and a replaceable login session, and the outcome is read from signal
 * spies and from the manager's list of numbers. Spies have to be attached before the call they
 * watch, because the signals are counted right after it. Where the end of a program may need the
 * event loop, the check polls; elsewhere the result has to be there when the call returns.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "engine/networkapp.h"
#include "model/networkappmeta.h"
#include "records/zwqrecords.h"
#include "service/networkappsmanager.h"

#include <QSignalSpy>

#include <cstring>

namespace {

// 48 bytes, exactly what programStart() copies into a record, so the session check compares equal
// lengths.
const QByteArray loginSession(48, 'S');

// A program-start record b/1 with a session, a program name and the flag byte 62.
ZWQbcbprog programStart(const QByteArray &session, const QByteArray &name, quint8 flags = 0)
{
    // Zero filled, so text shorter than its field ends in zero bytes and the bytes not set below
    // stay 0.
    QByteArray command(ZWQbcbprog::RecordSize, '\0');
    const quint32 length = ZWQbcbprog::RecordSize;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'b';
    command[5] = 1;
    // qMin keeps a long session or name inside its field: the session takes bytes 8 to 55, the
    // name bytes 64 to 95. "FIBU" fills bytes 64 to 67.
    std::memcpy(command.data() + 8, session.constData(), size_t(qMin(session.size(), 48)));
    std::memcpy(command.data() + 64, name.constData(), size_t(qMin(name.size(), 32)));
    // 19 is the length of the title without its terminator; the zero fill behind it ends the text.
    std::memcpy(command.data() + 96, "Titel des Programms", 19);
    command[61] = 7;
    command[62] = char(flags);
    return ZWQbcbprog(command.constData());
}

// The manager as the controller makes it, with the login session of these tests.
struct ManagerRig
{
    // Declared before the manager, whose initializer needs the context. Members are destroyed in
    // reverse order, so the manager goes before the context it was given.
    ContextFixture fixture;
    NetworkAppsManager manager{fixture.context()};
    // What the check compares against. start() keeps sending loginSession, so changing this member
    // makes the manager refuse.
    QByteArray session = loginSession;

    ManagerRig()
    {
        // The lambda captures the rig itself and reads session at the time of the call. A test can
        // therefore set rig.session after construction, and the rig has to stay at its address.
        manager.setSessionCheck([this](const char *bytes, int size) {
            // With no session held, nothing passes, not even an empty one. The size is compared
            // before memcmp, which would otherwise read past the shorter buffer.
            return !session.isEmpty() && size == session.size() && std::memcmp(bytes, session.constData(), size_t(size)) == 0;
        });
    }

    // Returns the number the manager gave the program. The record lives just for this call.
    int start(const QByteArray &name = QByteArrayLiteral("FIBU"), quint8 flags = 0)
    {
        ZWQbcbprog record = programStart(loginSession, name, flags);
        return manager.createNewNetApplication(&record);
    }
};

// Delivers the pending deferred deletions without running an event loop. Tests call it as their
// last step, while the rig still exists, so objects released with deleteLater() go before the
// manager and context do.
void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs a slot ending in _data first and then its partner once per row. Each test of the
// manager builds its own rig, so numbering starts at 1 again and no program is left from the row
// before.
class TstNetworkAppsManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void smallestFreeNumber_data();
    void smallestFreeNumber();
    void newProgramAsksForItsConnection_data();
    void newProgramAsksForItsConnection();
    void startDataTakenWhenFlagged_data();
    void startDataTakenWhenFlagged();
    void wrongSessionIsRefused_data();
    void wrongSessionIsRefused();
    void refusalGoesBackOnTheAskingProgramsConnection();
    void closingPaths();
    void closeAllWithoutProgramsReportsAtOnce();
    void closingAProgramEndsIt();
    void activityTimeout_data();
    void activityTimeout();
    void dispatchTakesOnlyProgramStarts();
};

void TstNetworkAppsManager::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, which needs these types known to the
    // meta-type system. Done once, before the first test; without it the value<T>() calls below
    // would have nothing to read.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    qRegisterMetaType<QSharedPointer<NetworkAppMeta>>();
    qRegisterMetaType<krsGlobals::NetworkAppState>();
}

void TstNetworkAppsManager::smallestFreeNumber_data()
{
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<int>("expected");
    // 1 to 4 are taken, so the next number is 5.
    QTest::newRow("none closed") << QList<int>() << 5;
    QTest::newRow("3 of 1, 2, 3, 4") << QList<int>{3} << 3;
    // Two gaps, and the lower one wins: 1, not 3.
    QTest::newRow("1 and 3") << QList<int>{1, 3} << 1;
    // The number after the highest one in use is 4 again. A counter that just ran on would give 5.
    QTest::newRow("the last one") << QList<int>{4} << 4;
}

void TstNetworkAppsManager::smallestFreeNumber()
{
    QFETCH(QList<int>, closed);
    QFETCH(int, expected);
    ManagerRig rig;
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(rig.start(), i);
    // No event loop runs between closing and the next start, so closeNetApp() has to free the
    // number at once, not when the program object is finally deleted.
    for (int number : closed)
        rig.manager.closeNetApp(number);
    QCOMPARE(rig.start(), expected);
    QVERIFY(rig.manager.getNetApplication(expected));
    flushDeletions();
}

void TstNetworkAppsManager::newProgramAsksForItsConnection_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QByteArray("LAGER") << "LAGER";
    // The text field drops its trailing blanks only.
    QTest::newRow("blanks") << QByteArray(" LAGER  ") << " LAGER";
}

// Starts with flag byte 0: the name reaches the announced meta data and the context even when the
// start data are not flagged.
void TstNetworkAppsManager::newProgramAsksForItsConnection()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, name);
    ManagerRig rig;
    // Both signals are emitted inside start(), so the spies have to be listening before it.
    QSignalSpy needed(&rig.manager, &NetworkAppsManager::needConnection);
    QSignalSpy added(&rig.manager, &NetworkAppsManager::notifyApplicationAdded);
    QCOMPARE(rig.start(field), 1);
    QCOMPARE(needed.count(), 1);
    QCOMPARE(needed.at(0).at(0).toInt(), 1);
    QCOMPARE(added.count(), 1);
    const auto meta = added.at(0).at(0).value<QSharedPointer<NetworkAppMeta>>();
    QCOMPARE(meta->appId, 1);
    QCOMPARE(meta->name, name);
    QCOMPARE(rig.fixture.context()->getAppName(1), name);
    NetworkApp *app = rig.manager.getNetApplication(1);
    // The manager has asked for a connection but nobody answered, so the program exists without a
    // communicator.
    QVERIFY(app && !app->hasCommunicator());
    // Shared pointers compare by address: listeners get the very object the program holds, not an
    // equal copy.
    QCOMPARE(app->appMeta(), meta);
}

void TstNetworkAppsManager::startDataTakenWhenFlagged_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("bit 1 set") << QByteArray("FIBU") << 0x02 << int(krsGlobals::Connecting) << "FIBU"
                               << "Titel des Programms";
    // The flag byte is not 0, but 0x01 sets bit 0 only. The title in the record is then ignored
    // and the state stays NotInitialized, while the name is still taken.
    QTest::newRow("bit 1 clear") << QByteArray("FIBU") << 0x01 << int(krsGlobals::NotInitialized) << "FIBU" << "";
    // The start data are UTF-8 text fields that drop their trailing blanks only.
    QTest::newRow("bit 1 set, leading blank and umlaut")
        << QByteArray(" B\xc3\xbcRO  ") << 0x02 << int(krsGlobals::Connecting) << QString::fromUtf8(" B\xc3\xbcRO")
        << "Titel des Programms";
}

void TstNetworkAppsManager::startDataTakenWhenFlagged()
{
    QFETCH(QByteArray, field);
    QFETCH(int, flags);
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(QString, title);
    ManagerRig rig;
    const int number = rig.start(field, quint8(flags));
    NetworkApp *app = rig.manager.getNetApplication(number);
    QVERIFY(app);
    QCOMPARE(int(app->state()), state);
    QCOMPARE(app->appMeta()->title, title);
    QCOMPARE(app->appMeta()->name, name);
}

void TstNetworkAppsManager::wrongSessionIsRefused_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("sent");
    // Same length as the held session, so the contents decide and not the size.
    QTest::newRow("other session") << loginSession << QByteArray(48, 'X');
    // The record carries the usual login session, yet it is refused because there is nothing to
    // compare it with.
    QTest::newRow("no session held") << QByteArray() << loginSession;
}

// A refusal has two outputs, a reply record for the asking side and an issue for the person at the
// screen, and it leaves no program behind. The record comes straight from the test, not from a
// running program, so the reply leaves through the manager's own signal.
void TstNetworkAppsManager::wrongSessionIsRefused()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, sent);
    ManagerRig rig;
    rig.session = held;
    QSignalSpy packages(&rig.manager, &NetworkAppsManager::sendPackage);
    QSignalSpy issues(&rig.manager, &NetworkAppsManager::showIssue);
    QSignalSpy added(&rig.manager, &NetworkAppsManager::notifyApplicationAdded);
    ZWQbcbprog record = programStart(sent, "FIBU");
    rig.manager.createNewNetApplication(&record);

    QCOMPARE(packages.count(), 1);
    const bcallTyp reply = packages.at(0).at(0).value<bcallTyp>();
    // 268 is the 12 bytes before the text plus the text field of 256 bytes.
    QCOMPARE(reply.lenc(), 268u);
    QCOMPARE(reply.header().cmgr, 'r');
    QCOMPARE(int(reply.header().cmd), 2);
    // Both sides are quint8, so a signed char holding 0xFF does not compare as -1.
    QCOMPARE(quint8(reply.bytes[8]), quint8(0xFF));
    QCOMPARE(krsGlobals::readTextField(reply.bytes + 12, 256),
             QStringLiteral("BProg: Programmstart nicht möglich Session falsch!"));
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Status));
    QCOMPARE(issue.opCode(), int(krsGlobals::StartApplicationFailure));
    QCOMPARE(issue.getText(), QStringLiteral("Verbindung wurde zurückgesetzt. Versuchen Sie es bitte nochmal."));
    QCOMPARE(added.count(), 0);
    QVERIFY(rig.manager.applicationIds().isEmpty());
}

// The reply to a refused start has to leave on the connection the request came in on. One spy on
// the program and one on the manager tell the two ways apart.
void TstNetworkAppsManager::refusalGoesBackOnTheAskingProgramsConnection()
{
    ManagerRig rig;
    QCOMPARE(rig.start(), 1);
    NetworkApp *asking = rig.manager.getNetApplication(1);
    QSignalSpy managerPackages(&rig.manager, &NetworkAppsManager::sendPackage);
    QSignalSpy appPackages(asking, &NetworkApp::sendPackage);
    ZWQbcbprog foreign = programStart(QByteArray(48, 'X'), "LAGER");
    // Emitting the program's signal stands for a start record that arrived on its connection. The
    // manager handles it within the emit, so the counts can be checked on the next line.
    emit asking->sendAppStartToManager(&foreign);
    QCOMPARE(appPackages.count(), 1);
    QCOMPARE(quint8(appPackages.at(0).at(0).value<bcallTyp>().bytes[8]), quint8(0xFF));
    QCOMPARE(managerPackages.count(), 0);
    QCOMPARE(rig.manager.applicationIds(), QList<int>{1});

    // The same program asking with the right session gets the next number.
    ZWQbcbprog child = programStart(loginSession, "LAGER");
    emit asking->sendAppStartToManager(&child);
    QCOMPARE(rig.manager.applicationIds(), (QList<int>{1, 2}));
}

// closeNetApp() reports allApplicationsClosed when the last program goes or when its second
// argument forces it. Programs 1, 2 and 3 run here; closing 2 reports nothing, forcing 1 raises
// the count to 1, and closing 3 raises it to 2.
void TstNetworkAppsManager::closingPaths()
{
    ManagerRig rig;
    for (int i = 0; i < 3; ++i)
        rig.start();
    QSignalSpy allClosed(&rig.manager, &NetworkAppsManager::allApplicationsClosed);
    rig.manager.closeNetApp(2);
    QCOMPARE(allClosed.count(), 0);
    // The context has to forget the name too, since number 2 may go to another program next.
    QCOMPARE(rig.fixture.context()->getAppName(2), QString());
    // Even the forcing argument does not make an unknown number report.
    rig.manager.closeNetApp(7, true); // unknown: ignored
    QCOMPARE(allClosed.count(), 0);
    rig.manager.closeNetApp(1, true); // forced: reported although 3 remains
    QCOMPARE(allClosed.count(), 1);
    rig.manager.closeNetApp(3);
    QCOMPARE(allClosed.count(), 2);
    QVERIFY(rig.manager.applicationIds().isEmpty());
    flushDeletions();
}

// With no program left to wait for, the signal has to come within the call. A caller waiting for
// it would otherwise wait forever.
void TstNetworkAppsManager::closeAllWithoutProgramsReportsAtOnce()
{
    ManagerRig rig;
    QSignalSpy allClosed(&rig.manager, &NetworkAppsManager::allApplicationsClosed);
    rig.manager.closeAllNetApps();
    QCOMPARE(allClosed.count(), 1);
}

// Goes through the orderly way of ending, where the removal is announced at once but the number
// may leave the list later.
void TstNetworkAppsManager::closingAProgramEndsIt()
{
    ManagerRig rig;
    rig.start();
    rig.start();
    QSignalSpy removed(&rig.manager, &NetworkAppsManager::notifyApplicationRemoved);
    QSignalSpy allClosed(&rig.manager, &NetworkAppsManager::allApplicationsClosed);
    rig.manager.processInitiateClosingApp(9); // unknown: ignored
    rig.manager.processInitiateClosingApp(2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 2);
    // Polls while events are processed, because the program may need the event loop to finish.
    QTRY_COMPARE(rig.manager.applicationIds(), QList<int>{1});
    QCOMPARE(allClosed.count(), 0);

    // Closing everything: programs that never ran on the server end at once.
    rig.manager.closeAllNetApps();
    QTRY_COMPARE(allClosed.count(), 1);
    QVERIFY(rig.manager.applicationIds().isEmpty());
    flushDeletions();
}

void TstNetworkAppsManager::activityTimeout_data()
{
    QTest::addColumn<int>("programs");
    QTest::addColumn<bool>("sessionEnds");
    // The lone program is number 1, so its timeout is reported as an invalid session, with no
    // issue shown and no removal announced.
    QTest::newRow("one program: the session ends") << 1 << true;
    QTest::newRow("two programs: only that one ends") << 2 << false;
}

// Program 1 times out in both rows. The two outcomes exclude each other: either sessionInvalid is
// emitted, or the issue is shown and that one program is removed.
void TstNetworkAppsManager::activityTimeout()
{
    QFETCH(int, programs);
    QFETCH(bool, sessionEnds);
    ManagerRig rig;
    for (int i = 0; i < programs; ++i)
        rig.start();
    QSignalSpy invalid(&rig.manager, &NetworkAppsManager::sessionInvalid);
    QSignalSpy issues(&rig.manager, &NetworkAppsManager::showIssue);
    QSignalSpy removed(&rig.manager, &NetworkAppsManager::notifyApplicationRemoved);
    const InteractionModel message(QStringLiteral("Timeout"), QStringLiteral("Keine Aktivität"), krsGlobals::Warning);
    rig.manager.processActivityTimeoutOccured(1, message);
    QCOMPARE(invalid.count(), sessionEnds ? 1 : 0);
    QCOMPARE(issues.count(), sessionEnds ? 0 : 1);
    // A timer ended the program: the message waits beside a window the person types in.
    if (!sessionEnds)
        QVERIFY(issues.first().first().value<InteractionModel>().isUnasked());
    QCOMPARE(removed.count(), sessionEnds ? 0 : 1);
    // Program 2 has to survive the timeout of its neighbour.
    if (!sessionEnds)
        QTRY_COMPARE(rig.manager.applicationIds(), QList<int>{2});
    flushDeletions();
}

// The result of dispatchPackage() says whether the manager took the record. A record of another
// type has to be left alone: false, and no program created.
void TstNetworkAppsManager::dispatchTakesOnlyProgramStarts()
{
    ManagerRig rig;
    ZWQbcfmelde message;
    QVERIFY(!rig.manager.dispatchPackage(&message));
    QVERIFY(rig.manager.applicationIds().isEmpty());
    ZWQbcbprog start = programStart(loginSession, "FIBU");
    QVERIFY(rig.manager.dispatchPackage(&start));
    QCOMPARE(rig.manager.applicationIds(), QList<int>{1});
}

KRS_TEST_MAIN(TstNetworkAppsManager)
#include "tst_networkappsmanager.moc"
