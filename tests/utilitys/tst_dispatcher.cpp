/*
 * Drives a queueing Dispatcher and an EmitDispatcher with small counted records and checks who
 * receives a record, in which order, and who releases it. Records go in through dispatch with the
 * queue mutex held; the Dispatcher keeps them until initDispatcher has run and then offers them
 * from its thread's event loop, higher listener priorities first. A listener's answer decides what
 * follows: 0 passes the record on, 1 takes part without owning it, 2 takes ownership and ends the
 * offer. The listeners note what they got, and the tests compare these notes. The count of live
 * records must be back at zero after each test.
 */
#include "krstest.h"

#include "records/zwqobject.h"
#include "utilitys/dispatcher.h"
#include "utilitys/emitdispatcher.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/threadsafedatainterface.h"

#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Counts the TestRecords that exist now. It is atomic because records are made in sender threads
// and may be released in another one.
std::atomic<int> liveRecords{0};

// A record of its own so the test sees when the dispatcher releases one.
class TestRecord : public ZWQobject
{
public:
    // Writes a header with the group letter and command into the 16 bytes, whose full size is the
    // stated length. The id is not part of the bytes; it only lets the tests recognise the record.
    TestRecord(char cmgr, quint8 cmd, int id) : m_id(id)
    {
        bchcmd header;
        header.lenc = sizeof m_bytes;
        header.cmgr = cmgr;
        header.cmd = cmd;
        header.toBytes(m_bytes);
        ++liveRecords;
    }
    ~TestRecord() override { --liveRecords; }
    char *getPackage() override { return m_bytes; }
    int recordSize() const override { return int(sizeof m_bytes); }
    int id() const { return m_id; }

private:
    char m_bytes[16] = {};
    int m_id;
};

// Gives one fixed answer to every question, whatever the record, and writes its name into a
// journal that listeners may share, so that the order among them can be compared.
class TestListener : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    TestListener(const QString &name, int answer, QStringList *journal)
        : m_name(name), m_answer(answer), m_journal(journal)
    {
    }
    // Announced here, while the object is still a TestListener and its members still exist, so
    // that a dispatcher can drop it before they go. The other listeners do the same.
    ~TestListener() override { emit aboutToRemove(this); }

    QObject *object() override { return this; }
    ProcessReturnCode canProcessData(ZWQobject *) override
    {
        ++asked;
        // The cast lets the rows of offerOrder give answers outside the named values, such as -1
        // and 5.
        return ProcessReturnCode(m_answer);
    }
    void processIncomingData(ZWQobject *package) override
    {
        if (m_journal)
            m_journal->append(m_name);
        // The cast holds because the tests put nothing but TestRecords into a dispatcher.
        received.push_back(static_cast<TestRecord *>(package)->id());
        // Only a listener that ends the offer owns the record.
        if (m_answer == TakenEndOffer)
            owned.emplace_back(package);
    }
    void disable() { setDisabled(true); }

    std::atomic<int> asked{0};
    // Filled in the dispatcher's thread. While that thread runs, a test in another thread reads it
    // under listenerMutex; after the thread has ended no lock is needed.
    std::vector<int> received;
    std::vector<std::unique_ptr<ZWQobject>> owned;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;

private:
    QString m_name;
    int m_answer;
    QStringList *m_journal;
};

// Takes the records of one group letter and owns them; asks slowly if told to, and notes any
// question asked after its end was announced.
class KindListener : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    // The two pointers belong together: with ended given, askedAfterEnd must be given too, because
    // canProcessData counts through it without a check of its own.
    KindListener(char group, std::atomic<bool> *ended = nullptr, std::atomic<int> *askedAfterEnd = nullptr)
        : m_group(group), m_ended(ended), m_askedAfterEnd(askedAfterEnd)
    {
    }
    ~KindListener() override { emit aboutToRemove(this); }

    QObject *object() override { return this; }
    ProcessReturnCode canProcessData(ZWQobject *package) override
    {
        // The flag is set once the destructor has returned, so any count here is a question that
        // came too late.
        if (m_ended && m_ended->load())
            ++*m_askedAfterEnd;
        ++asked;
        // Stretches the offering of a burst, so that the listener's end falls into the middle of
        // it.
        if (slow)
            QThread::usleep(200);
        return package->cmgr() == m_group ? TakenEndOffer : NotTaken;
    }
    void processIncomingData(ZWQobject *package) override
    {
        received.push_back(static_cast<TestRecord *>(package)->id());
        owned.emplace_back(package);
    }

    std::atomic<int> asked{0};
    // Not atomic, so it is set before the dispatcher's thread starts.
    bool slow = false;
    std::vector<int> received;
    std::vector<std::unique_ptr<ZWQobject>> owned;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;

private:
    char m_group;
    std::atomic<bool> *m_ended;
    std::atomic<int> *m_askedAfterEnd;
};

// Takes the records of its groups with one answer and notes each arrival in a journal shared
// with other listeners, and how the records came: one by one, or in runs handed over while its
// mutex was free.
class GroupListener : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    GroupListener(const QString &name, const QByteArray &groups, int answer, QStringList *journal)
        : m_name(name), m_groups(groups), m_answer(answer), m_journal(journal)
    {
    }
    ~GroupListener() override { emit aboutToRemove(this); }

    QObject *object() override { return this; }
    ProcessReturnCode canProcessData(ZWQobject *package) override
    {
        // With groups "fx" the letters f and x get the listener's answer and any other letter gets
        // NotTaken.
        return m_groups.contains(package->cmgr()) ? ProcessReturnCode(m_answer) : NotTaken;
    }
    void processIncomingData(ZWQobject *package) override
    {
        // The journal entry joins name and id, so record 3 taken by "G" reads "G3".
        m_journal->append(m_name + QString::number(static_cast<TestRecord *>(package)->id()));
        if (m_answer == TakenEndOffer)
            owned.emplace_back(package);
    }
    void processIncomingBatch(ZWQobject *const *packages, int count) override
    {
        // tryLock fails if the mutex is still held when the run is handed over, which the tests
        // expect never to happen. The lock is then kept for the whole run.
        if (!listenerMutex().tryLock()) {
            ++batchesWithMutexHeld;
            listenerMutex().lock();
        }
        batches.push_back(count);
        for (int i = 0; i < count; ++i)
            processIncomingData(packages[i]);
        listenerMutex().unlock();
    }

    // The lengths of the runs in order of arrival. A record handed directly to processIncomingData
    // adds nothing here.
    std::vector<int> batches;
    int batchesWithMutexHeld = 0;
    std::vector<std::unique_ptr<ZWQobject>> owned;

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;

private:
    QString m_name;
    QByteArray m_groups;
    int m_answer;
    QStringList *m_journal;
};

// Takes the queue mutex for a single record, as dispatch is called with that mutex held throughout
// these tests. A test that queues a whole burst under one lock calls dispatch itself.
bool dispatchLocked(DispatcherInterface &dispatcher, ZWQobject *package)
{
    QMutexLocker lock(&dispatcher.queueMutex());
    return dispatcher.dispatch(package);
}

// Compared as a whole in offerOrder, which sends a record of group 'f' with command 3.
const QString unclaimedWarning = QStringLiteral("Das Kommando konnte von keinem verarbeitet werden: bcfmelde");

} // namespace

class TstDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void offerOrder_data();
    void offerOrder();
    void recordsBeforeInitialisation();
    void destructionReleasesQueue();
    void nullRecordRefused_data();
    void nullRecordRefused();
    void removedAndDisabledListeners();
    void emitDispatcherEmitsInCallersThread();
    void emitDispatcherRecordOutlivesNoReceiver();
    void recordsFromFourThreads();
    void floodIsBoundedWithOneIssue();
    void burstIsOfferedInSlices();
    void runsReachTheirOwnersInOfferOrder();
    void listenerChangesBetweenBurstsAreFollowed();
};

void TstDispatcher::initTestCase()
{
    // QSignalSpy can store the argument of the error signal only if its type is known to the
    // meta-object system.
    qRegisterMetaType<InteractionModel>();
}

// Runs after each test and each data row, when the test's local listeners have already released
// what they own. The exchange reads and resets in one step: two leaked records are reported as 2
// and the next test starts from 0.
void TstDispatcher::cleanup()
{
    // Every record was released by its owner, and a leak fails only the test that caused it.
    QCOMPARE(liveRecords.exchange(0), 0);
}

// The three lists run in parallel: the listener in names[i] is added with priorities[i] and gives
// answers[i]. Unclaimed means that nobody answered 2, so a warning is due even if some listeners
// answered 1.
void TstDispatcher::offerOrder_data()
{
    QTest::addColumn<QStringList>("names");  // a repeated name adds the same listener again
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("unclaimed");

    QTest::newRow("priority 3 answering 2 hides the record from priority 1")
        << QStringList{"app", "icons"} << QList<int>{1, 3} << QList<int>{2, 2} << QStringList{"icons"} << false;
    // "icons" has priority 3, is asked first and gets the record, but its 1 keeps the offer going;
    // "app" then ends it with 2, so no warning follows.
    QTest::newRow("priority 3 answering 1 lets priority 1 take it too")
        << QStringList{"app", "icons"} << QList<int>{1, 3} << QList<int>{2, 1} << QStringList{"icons", "app"}
        << false;
    QTest::newRow("priority 3 is asked first and may end the offer")
        << QStringList{"p0", "p1", "p2", "p3"} << QList<int>{0, 1, 2, 3} << QList<int>{1, 1, 1, 2}
        << QStringList{"p3"} << false;
    QTest::newRow("answer 1 everywhere still leaves it unclaimed")
        << QStringList{"p0", "p1", "p2", "p3"} << QList<int>{0, 1, 2, 3} << QList<int>{1, 1, 1, 1}
        << QStringList{"p3", "p2", "p1", "p0"} << true;
    // The list for priority 1 holds "one" and then "seven", and the list for priority 0 comes
    // after it, which gives one, seven, zero.
    QTest::newRow("priority 7 files with priority 1, after those added before")
        << QStringList{"one", "zero", "seven"} << QList<int>{1, 0, 7} << QList<int>{1, 1, 1}
        << QStringList{"one", "seven", "zero"} << true;
    // "a" takes part, "b" ends the offer, and "c" is not reached although it has the same
    // priority.
    QTest::newRow("within a list in adding order; answer 2 ends the list")
        << QStringList{"a", "b", "c"} << QList<int>{1, 1, 1} << QList<int>{1, 2, 2} << QStringList{"a", "b"}
        << false;
    QTest::newRow("same listener twice answering 1 receives it twice")
        << QStringList{"dup", "dup"} << QList<int>{1, 1} << QList<int>{1, 1} << QStringList{"dup", "dup"} << true;
    QTest::newRow("same listener twice answering 2 receives it once")
        << QStringList{"dup", "dup"} << QList<int>{1, 1} << QList<int>{2, 2} << QStringList{"dup"} << false;
    QTest::newRow("negative answer counts as not taken")
        << QStringList{"neg", "last"} << QList<int>{1, 0} << QList<int>{-1, 2} << QStringList{"last"} << false;
    // The 5 hands the record to "five" without making it the owner, and "last" is still asked and
    // ends the offer.
    QTest::newRow("answer above 2 counts as 1")
        << QStringList{"five", "last"} << QList<int>{1, 0} << QList<int>{5, 2} << QStringList{"five", "last"}
        << false;
    QTest::newRow("nobody takes it") << QStringList{"app"} << QList<int>{1} << QList<int>{0} << QStringList{}
                                     << true;
}

void TstDispatcher::offerOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, priorities);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expected);
    QFETCH(bool, unclaimed);

    // Locals are destroyed in reverse order: the dispatcher goes first, then the listeners, and
    // last the journal that they write to.
    QStringList journal;
    std::map<QString, std::unique_ptr<TestListener>> listeners;
    Dispatcher dispatcher(3);
    QSignalSpy errors(&dispatcher, &Dispatcher::error);
    for (int i = 0; i < names.size(); ++i) {
        // A repeated name finds the existing entry, so the same object is added again and the
        // answer given at its first place counts.
        auto &listener = listeners[names[i]];
        if (!listener)
            listener = std::make_unique<TestListener>(names[i], answers[i], &journal);
        dispatcher.addListener(listener.get(), Dispatcher::ObserverPriority(priorities[i]));
    }
    dispatcher.initDispatcher();

    const bool anyShared = std::any_of(answers.begin(), answers.end(), [](int a) { return a > 0; });
    // Kept as a plain pointer because the owner differs by row: a listener, the dispatcher or, at
    // the end, this test.
    auto *record = new TestRecord('f', 3, 1);  // owned by the listener that ends the offer
    QVERIFY(dispatchLocked(dispatcher, record));
    // Dispatching only queues the record; it is offered while this wait runs the event loop.
    QTRY_COMPARE(journal, expected);
    QTRY_COMPARE(errors.count(), unclaimed ? 1 : 0);
    if (unclaimed) {
        const auto issue = errors.first().first().value<InteractionModel>();
        QCOMPARE(issue.getText(), unclaimedWarning);
        QCOMPARE(issue.type(), int(krsGlobals::Warning));
        QVERIFY(!issue.fileName().isEmpty());
        // A record that no listener took at all is released; one taken with answer 1 is left
        // to those that took it.
        QCOMPARE(liveRecords.load(), anyShared ? 1 : 0);
    }
    // Listeners that answered 1 do not own the record and the dispatcher leaves it alone, so the
    // test has to release it or cleanup would count 1.
    if (unclaimed && anyShared)
        delete record;
}

void TstDispatcher::recordsBeforeInitialisation()
{
    QStringList journal;
    TestListener app("app", 2, &journal);
    Dispatcher dispatcher(1);
    dispatcher.addListener(&app);
    QVERIFY(dispatchLocked(dispatcher, new TestRecord('f', 3, 1)));
    QVERIFY(dispatchLocked(dispatcher, new TestRecord('f', 3, 2)));
    // Gives the dispatcher the chance to offer; nothing may arrive, since initDispatcher has not
    // been called yet.
    QCoreApplication::processEvents();
    QVERIFY(journal.isEmpty());

    dispatcher.initDispatcher();
    // No further record needs to arrive for the waiting ones to be offered.
    QTRY_COMPARE(app.received.size(), size_t(2));
    QCOMPARE(app.received, (std::vector<int>{1, 2}));
}

// The dispatcher is never initialised, so both records are still queued when it is destroyed and
// its destructor has to release them.
void TstDispatcher::destructionReleasesQueue()
{
    {
        Dispatcher dispatcher(1);
        dispatchLocked(dispatcher, new TestRecord('f', 3, 1));
        dispatchLocked(dispatcher, new TestRecord('f', 3, 2));
        QCOMPARE(liveRecords.load(), 2);
    }
    QCOMPARE(liveRecords.load(), 0);
}

void TstDispatcher::nullRecordRefused_data()
{
    QTest::addColumn<bool>("emitting");
    QTest::addColumn<QString>("text");
    QTest::newRow("Dispatcher") << false << QStringLiteral("Dispatcher 7: Hat ein leeres Paket zurückgewiesen.");
    QTest::newRow("EmitDispatcher") << true << QStringLiteral("EmitDispatcher: Hat ein leeres Paket zurückgewiesen.");
}

void TstDispatcher::nullRecordRefused()
{
    QFETCH(bool, emitting);
    QFETCH(QString, text);

    // Both dispatchers exist in either row, and the flag picks the one that gets the null record.
    // The listener is on the queueing one and the packageReceived spy on the direct one.
    Dispatcher queueing(7);
    EmitDispatcher direct;
    // Two views of the same object: the spy needs a QObject, dispatch needs the interface. As the
    // static type is plain QObject, the signal has to be named by its text.
    QObject *object = emitting ? static_cast<QObject *>(&direct) : &queueing;
    DispatcherInterface &dispatcher = emitting ? static_cast<DispatcherInterface &>(direct) : queueing;
    QSignalSpy errors(object, SIGNAL(error(InteractionModel)));
    QSignalSpy received(&direct, &EmitDispatcher::packageReceived);
    TestListener app("app", 2, nullptr);
    queueing.addListener(&app);
    queueing.initDispatcher();

    QVERIFY(!dispatchLocked(dispatcher, nullptr));
    // No waiting here: the warning has to be out by the time dispatch returns.
    QCOMPARE(errors.count(), 1);
    const auto issue = errors.first().first().value<InteractionModel>();
    QCOMPARE(issue.getText(), text);
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    QVERIFY(!issue.fileName().isEmpty());
    // Had the null been queued, it would be offered now and the listener would be asked.
    QCoreApplication::processEvents();
    QCOMPARE(app.asked.load(), 0);
    QCOMPARE(received.count(), 0);
}

// Three listeners that would take the record stand before "fallback", which has the lowest
// priority. It gets the record only if the disabled, the removed and the destroyed one are all
// passed over.
void TstDispatcher::removedAndDisabledListeners()
{
    QStringList journal;
    Dispatcher dispatcher(1);
    QSignalSpy errors(&dispatcher, &Dispatcher::error);
    TestListener disabled("disabled", 2, &journal);
    TestListener removed("removed", 2, &journal);
    auto destroyed = std::make_unique<TestListener>("destroyed", 2, &journal);
    TestListener fallback("fallback", 2, &journal);
    dispatcher.addListener(&disabled, Dispatcher::Priority3);
    dispatcher.addListener(&removed, Dispatcher::Priority2);
    dispatcher.addListener(&removed, Dispatcher::Priority3);
    dispatcher.addListener(destroyed.get(), Dispatcher::Priority2);
    dispatcher.addListener(&fallback, Dispatcher::Priority0);
    // A null listener must be ignored, both when it is added here and when it is removed below.
    dispatcher.addListener(nullptr, Dispatcher::Priority3);
    dispatcher.initDispatcher();

    disabled.disable();
    dispatcher.removeListener(&removed);  // every occurrence goes
    destroyed.reset();                    // leaves through aboutToRemove
    dispatcher.removeListener(nullptr);

    QVERIFY(dispatchLocked(dispatcher, new TestRecord('f', 3, 1)));
    QTRY_COMPARE(journal, QStringList{"fallback"});
    // A disabled listener is still in its list but must not even be asked.
    QCOMPARE(disabled.asked.load(), 0);
    QCOMPARE(removed.asked.load(), 0);
    QCOMPARE(errors.count(), 0);
}

// A record queued to a receiver that goes away before the call runs is released, not leaked.
void TstDispatcher::emitDispatcherRecordOutlivesNoReceiver()
{
    const int before = liveRecords.load();
    EmitDispatcher dispatcher;
    auto receiver = std::make_unique<QObject>();
    int received = 0;
    // The queued call holds its own copy of the shared pointer. That copy keeps the record alive
    // after dispatch has returned, and with the call it is dropped.
    connect(&dispatcher, &EmitDispatcher::recordReceived, receiver.get(),
            [&received](std::shared_ptr<ZWQobject>) { ++received; }, Qt::QueuedConnection);
    std::unique_ptr<QThread> caller(
        QThread::create([&] { dispatchLocked(dispatcher, new TestRecord('b', 2, 1)); }));
    caller->start();
    QVERIFY2(KrsTest::endsInTime(caller.get()), "the record offered from another thread never came back");
    // This thread has not run its event loop since, so the call is still waiting and holds the one
    // extra record.
    QCOMPARE(liveRecords.load(), before + 1);
    // Destroying a QObject discards the calls posted to it, and with this one goes the last
    // reference to the record.
    receiver.reset();
    QCoreApplication::processEvents();
    QCOMPARE(received, 0);
    QCOMPARE(liveRecords.load(), before);
}

void TstDispatcher::emitDispatcherEmitsInCallersThread()
{
    EmitDispatcher dispatcher;
    QThread *emittedIn = nullptr;
    ZWQobject *emitted = nullptr;
    // The direct connection makes the lambda run in the emitting thread. An automatic one would
    // queue it to this object's thread and the comparison below would say nothing about where the
    // signal was emitted.
    connect(&dispatcher, &EmitDispatcher::packageReceived, this, [&](ZWQobject *package) {
        emittedIn = QThread::currentThread();
        emitted = package;
    }, Qt::DirectConnection);
    // The test stays the owner: packageReceived passes a bare pointer, and nothing else may
    // release the record.
    auto record = std::make_unique<TestRecord>('f', 3, 1);

    bool answer = false;
    std::unique_ptr<QThread> caller(QThread::create([&] { answer = dispatchLocked(dispatcher, record.get()); }));
    caller->start();
    QVERIFY2(KrsTest::endsInTime(caller.get()), "the record offered from another thread never came back");
    // These variables were written in the other thread; they can be read without a lock because
    // that thread has ended.
    QVERIFY(answer);
    QCOMPARE(emitted, record.get());
    QCOMPARE(emittedIn, caller.get());
}

// Four senders queue 500 records each while the dispatcher offers them in a thread of its own. The
// ids are t * 500 + i, so sender 2 uses 1000 to 1499 and id / 500 gives the sender back.
void TstDispatcher::recordsFromFourThreads()
{
    constexpr int Threads = 4;
    constexpr int PerThread = 500;

    QThread dispatcherThread;
    auto *dispatcher = new Dispatcher(1);  // released with deferred deletion when the thread ends
    TestListener app("app", 2, nullptr);
    TestListener bystander("bystander", 0, nullptr);
    dispatcher->addListener(&app);
    // Done before the thread starts, while the dispatcher still belongs to this thread, as
    // moveToThread requires.
    dispatcher->moveToThread(&dispatcherThread);
    connect(&dispatcherThread, &QThread::finished, dispatcher, &QObject::deleteLater);
    dispatcherThread.start();
    // Queued, so that the initialisation runs in the dispatcher's own thread once its event loop
    // is up.
    QMetaObject::invokeMethod(dispatcher, "initDispatcher", Qt::QueuedConnection);

    std::vector<std::unique_ptr<QThread>> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back(QThread::create([dispatcher, t] {
            for (int i = 0; i < PerThread; ++i)
                dispatchLocked(*dispatcher, new TestRecord('f', 3, t * PerThread + i));
        }));
        senders.back()->start();
    }
    // Listener lists change while records are offered.
    for (int i = 0; i < 200; ++i) {
        // The bystander is asked before "app" but answers 0, so it can come and go without
        // changing who gets the records.
        dispatcher->addListener(&bystander, Dispatcher::Priority3);
        dispatcher->removeListener(&bystander);
    }
    for (auto &sender : senders)
        QVERIFY2(KrsTest::endsInTime(sender.get()), "a sender's records were never all taken");

    // The dispatcher's thread is still appending, so the size is read under the listener's mutex.
    QTRY_COMPARE_WITH_TIMEOUT([&] { QMutexLocker lock(&app.listenerMutex()); return app.received.size(); }(),
                              size_t(Threads * PerThread), 30000);
    dispatcherThread.quit();
    QVERIFY(dispatcherThread.wait());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Sorted, the ids must be exactly 0 to 1999: a lost record leaves a gap and one delivered
    // twice shows as a repeated number.
    std::vector<int> ids = app.received;
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < Threads * PerThread; ++i)
        QCOMPARE(ids[size_t(i)], i);
    // Each thread's records arrive in the order it sent them.
    std::vector<int> last(Threads, -1);
    // The last id seen is kept per sender, starting at -1 so that id 0 passes. 1005 followed by
    // 1003 would fail, while ids of different senders may mix freely.
    for (int id : app.received) {
        QVERIFY(id > last[size_t(id / PerThread)]);
        last[size_t(id / PerThread)] = id;
    }
    app.owned.clear();
}

// A server that sends faster than the listeners take: the queue stops at its bound, the rest
// is released, one issue says so when it starts and one with the count when it has passed.
void TstDispatcher::floodIsBoundedWithOneIssue()
{
    // Not initialised at first, so nothing leaves the queue while it is filled and the bound is
    // reached after exactly MaxQueued records.
    Dispatcher dispatcher(5);
    TestListener app(QStringLiteral("app"), ThreadSafeDataInterface::TakenEndOffer, nullptr);
    dispatcher.addListener(&app, Dispatcher::Priority1);
    QSignalSpy errors(&dispatcher, &Dispatcher::error);
    const int extra = 25;
    for (int i = 0; i < Dispatcher::MaxQueued + extra; ++i)
        QVERIFY(dispatchLocked(dispatcher, new TestRecord('f', 3, i)));
    // The 25 records too many were answered with true like the others, yet they are already
    // released here.
    QCOMPARE(liveRecords.load(), Dispatcher::MaxQueued);
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.first().first().value<InteractionModel>().getText().contains(QString::number(Dispatcher::MaxQueued)));

    dispatcher.initDispatcher();
    QTRY_COMPARE(int(app.received.size()), Dispatcher::MaxQueued);
    QTRY_COMPARE(errors.count(), 2);
    // The 25 in the text is the value of extra, so the two have to be changed together.
    QVERIFY(errors.last().first().value<InteractionModel>().getText().startsWith(QStringLiteral("Dispatcher 5: 25 ")));
    // After the flood the queue takes records again.
    QVERIFY(dispatchLocked(dispatcher, new TestRecord('f', 3, -1)));
    QTRY_COMPARE(app.received.back(), -1);
    QCOMPARE(errors.count(), 2);
    app.owned.clear();
}

// A burst larger than several slices, offered in the dispatcher's thread: the taken records
// arrive in order, each unclaimed one is reported and released, and a listener that ends in
// another thread while the burst is offered is never asked again once its end has returned.
void TstDispatcher::burstIsOfferedInSlices()
{
    // Three full slices and a rest of 7, so the last slice is a partial one.
    constexpr int Records = 3 * Dispatcher::OfferSlice + 7;
    std::atomic<bool> ended{false};
    std::atomic<int> askedAfterEnd{0};
    QThread dispatcherThread;
    auto *dispatcher = new Dispatcher(2); // released with deferred deletion when the thread ends
    std::atomic<int> errors{0};
    // Counts in the thread that emits, which is why the counter is atomic and why no event loop is
    // needed to deliver the call.
    connect(dispatcher, &Dispatcher::error, dispatcher, [&errors] { ++errors; }, Qt::DirectConnection);
    KindListener app('f');
    // No record of group 'x' is sent, so this listener is asked but never takes one, and its end
    // does not change what "app" receives.
    auto leaver = std::make_unique<KindListener>('x', &ended, &askedAfterEnd);
    leaver->slow = true;
    dispatcher->addListener(leaver.get(), Dispatcher::Priority3);
    dispatcher->addListener(&app, Dispatcher::Priority1);
    // Every third record is of a group nobody takes.
    for (int i = 0; i < Records; ++i)
        QVERIFY(dispatchLocked(*dispatcher, new TestRecord(i % 3 == 2 ? 'g' : 'f', 3, i)));
    // The whole burst is already queued at this point; initDispatcher then finds all of it
    // waiting.
    dispatcher->moveToThread(&dispatcherThread);
    connect(&dispatcherThread, &QThread::finished, dispatcher, &QObject::deleteLater);
    dispatcherThread.start();
    QMetaObject::invokeMethod(dispatcher, "initDispatcher", Qt::QueuedConnection);

    // Waits until the offering has begun, so that the listener ends during the burst and not
    // before it.
    QTRY_VERIFY(leaver->asked.load() > 0);
    // The order matters: questions are allowed until the destructor returns, so the flag may be
    // set only after that.
    leaver.reset();
    ended = true;

    // Of 10 records the ids 2, 5 and 8 would go unclaimed, which is 10 / 3 = 3, and 7 would be
    // taken. The same sum gives both expected counts here.
    QTRY_COMPARE_WITH_TIMEOUT([&] { QMutexLocker lock(&app.listenerMutex()); return app.received.size(); }(),
                              size_t(Records - Records / 3), 30000);
    QTRY_COMPARE(errors.load(), Records / 3);
    dispatcherThread.quit();
    QVERIFY(dispatcherThread.wait());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(askedAfterEnd.load(), 0);
    // Counts up and leaves out the unclaimed ids: 0, 1, 3, 4, 6, 7 and so on.
    int expected = 0;
    for (int id : app.received) {
        if (expected % 3 == 2)
            ++expected;
        QCOMPARE(id, expected++);
    }
    // What is still alive belongs to "app", so each unclaimed record has been released.
    QCOMPARE(liveRecords.load(), int(app.owned.size()));
    app.owned.clear();
}

// Records one listener owns one after another reach it as one run, with its mutex free when the
// run is handed over; records for other listeners, and a record a listener takes part in with
// answer 1, first send the pending run on, so every listener sees the records in offer order.
void TstDispatcher::runsReachTheirOwnersInOfferOrder()
{
    QStringList journal;
    Dispatcher dispatcher(1);
    GroupListener forms("F", "fx", ThreadSafeDataInterface::TakenEndOffer, &journal);
    GroupListener graphs("G", "g", ThreadSafeDataInterface::TakenEndOffer, &journal);
    // The watcher answers 1 to 'x' and is asked before "F", which then ends the offer, so both see
    // that record.
    GroupListener watcher("S", "x", ThreadSafeDataInterface::TakenSharedOffer, &journal);
    dispatcher.addListener(&forms, Dispatcher::Priority1);
    dispatcher.addListener(&graphs, Dispatcher::Priority3);
    dispatcher.addListener(&watcher, Dispatcher::Priority2);
    dispatcher.initDispatcher();

    const QByteArray groups = "ffgfffggfx";
    {
        // Held over the whole burst, so dispatch is called directly; dispatchLocked would take the
        // mutex a second time.
        QMutexLocker lock(&dispatcher.queueMutex());
        for (int i = 0; i < groups.size(); ++i)
            QVERIFY(dispatcher.dispatch(new TestRecord(groups.at(i), 3, i + 1)));
    }
    // Ten records give eleven entries, because record 10 is noted by "S" and by "F".
    QTRY_COMPARE(journal.size(), groups.size() + 1);
    QCOMPARE(journal, (QStringList{"F1", "F2", "G3", "F4", "F5", "F6", "G7", "G8", "F9", "S10", "F10"}));
    // The runs are F1 F2, then F4 F5 F6, then F9 and F10 apart: record 10 is shared with "S", so
    // F9 is sent on before it and cannot join it in one run.
    QCOMPARE(forms.batches, (std::vector<int>{2, 3, 1, 1}));
    QCOMPARE(graphs.batches, (std::vector<int>{1, 2}));
    // A record taken with answer 1 arrives through processIncomingData and forms no run.
    QCOMPARE(watcher.batches, std::vector<int>{});
    QCOMPARE(forms.batchesWithMutexHeld + graphs.batchesWithMutexHeld, 0);
    forms.owned.clear();
    graphs.owned.clear();
}

// The listeners asked follow every change made between two bursts: one added in front takes the
// records, removing it (every occurrence) gives them back, and one that ends leaves no trace.
void TstDispatcher::listenerChangesBetweenBurstsAreFollowed()
{
    QStringList journal;
    Dispatcher dispatcher(1);
    GroupListener app("A", "f", ThreadSafeDataInterface::TakenEndOffer, &journal);
    GroupListener front("H", "f", ThreadSafeDataInterface::TakenEndOffer, &journal);
    dispatcher.addListener(&app, Dispatcher::Priority1);
    dispatcher.initDispatcher();
    int id = 0;
    // Queues the given number of records and waits until the journal has grown by as many, so the
    // listeners are changed only between bursts.
    const auto burst = [&dispatcher, &id, &journal](int records) {
        const int expected = journal.size() + records;
        QMutexLocker lock(&dispatcher.queueMutex());
        for (int i = 0; i < records; ++i)
            dispatcher.dispatch(new TestRecord('f', 3, ++id));
        // The mutex has to be free before the wait, which runs the event loop in which this
        // dispatcher takes the records out of the queue.
        lock.unlock();
        QTRY_COMPARE(journal.size(), expected);
    };

    burst(2);
    dispatcher.addListener(&front, Dispatcher::Priority3);
    // Listed a second time at the lowest priority, but its answer 2 at priority 3 ends the offer,
    // so H3 and H4 appear once each.
    dispatcher.addListener(&front, Dispatcher::Priority0);
    burst(2);
    // One call has to clear both entries, after which record 5 goes to "A" again.
    dispatcher.removeListener(&front);
    burst(1);
    {
        // Ends with the block and leaves through aboutToRemove, without a removeListener call. It
        // stands before "A" while it lives, so it gets record 6.
        GroupListener brief("B", "f", ThreadSafeDataInterface::TakenEndOffer, &journal);
        dispatcher.addListener(&brief, Dispatcher::Priority2);
        burst(1);
        brief.owned.clear();
    }
    // Record 7 must reach "A"; an entry left over from the ended listener would be asked before
    // it.
    burst(1);
    QCOMPARE(journal, (QStringList{"A1", "A2", "H3", "H4", "A5", "B6", "A7"}));
    app.owned.clear();
    front.owned.clear();
}

KRS_TEST_CORE_MAIN(TstDispatcher)
#include "tst_dispatcher.moc"
