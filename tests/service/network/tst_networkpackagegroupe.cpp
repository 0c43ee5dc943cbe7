/*
 * Checks NetworkPackageGroupe, a list of shared command buffers with a running total of their
 * lengths. Commands come in either as raw bytes, which are copied into a new buffer, or as an
 * already filled buffer, which is shared. Copying, assigning and appending groups share the
 * buffers too, so a buffer lives until its last holder lets go. The last two slots use groups from
 * several threads at once and check that the count and total stay consistent and that no two
 * threads block each other.
 */
#include "krstest.h"

#include "service/network/networkpackagegroupe.h"

#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

class TstNetworkPackageGroupe : public QObject
{
    Q_OBJECT

private slots:
    void addCopiesOneCommand_data();
    void addCopiesOneCommand();
    void addSharesAFilledBuffer();
    void copiesShareBuffers();
    void buffersReleasedWithLastHolder();
    void appendSharesBuffers();
    void concurrentFillAndCopy();
    void crossAssignmentFromTwoThreads();
};

namespace {

// A command of the given lenc in a buffer of exactly its own size (no 16 KiB behind it).
std::vector<char> command(quint32 lenc, int storage, char fill)
{
    std::vector<char> bytes(size_t(storage), fill);
    bchcmd header;
    header.lenc = lenc;
    header.cmgr = 'e';
    header.cmd = 2;
    header.toBytes(bytes.data());
    return bytes;
}

} // namespace

void TstNetworkPackageGroupe::addCopiesOneCommand_data()
{
    QTest::addColumn<quint32>("lenc");
    QTest::addColumn<int>("storage");
    QTest::addColumn<int>("copied");

    QTest::newRow("event record") << 368u << 368 << 368;
    QTest::newRow("full buffer") << 16384u << 16384 << 16384;
    // Only 16384 of the 20000 bytes fit into a buffer, and both the copy and the counted length
    // stop there.
    QTest::newRow("lenc beyond a buffer") << 20000u << 20000 << 16384;
    // The 8 header bytes are copied even though lenc says 3, but the group counts the 3.
    QTest::newRow("lenc below the header") << 3u << 8 << 8;
}

void TstNetworkPackageGroupe::addCopiesOneCommand()
{
    QFETCH(quint32, lenc);
    QFETCH(int, storage);
    QFETCH(int, copied);

    const std::vector<char> bytes = command(lenc, storage, '\x5a');
    NetworkPackageGroupe group(bytes.data());
    QCOMPARE(group.count(), 1);
    QCOMPARE(group.totalLength(), lenc < 8 ? int(lenc) : copied);
    const auto package = group.packages().first();
    QCOMPARE(QByteArray(package->bytes, copied), QByteArray(bytes.data(), copied));
    // The rest of the buffer must be zero, so nothing from earlier memory use follows the command;
    // for a full buffer this compares zero bytes.
    QCOMPARE(QByteArray(package->bytes + copied, bcallTyp::Size - copied),
             QByteArray(bcallTyp::Size - copied, '\0'));
    QCOMPARE(NetworkPackageGroupe::commandLength(*package), int(qMin<quint32>(lenc, 16384)));
}

// A buffer filled in place goes in as it is: the group holds the same buffer, counts its lenc
// (limited to a buffer) and lets it go with its last holder; a null one adds nothing.
void TstNetworkPackageGroupe::addSharesAFilledBuffer()
{
    const auto event = command(368, 368, 'e');
    // The header claims 20000 bytes but the storage is just one buffer, so the memcpy below stays
    // inside bytes and only the counting has to be limited.
    const auto oversized = command(20000, 16384, 'd');
    QSharedPointer<bcallTyp> first(new bcallTyp);
    std::memcpy(first->bytes, event.data(), event.size());
    QSharedPointer<bcallTyp> second(new bcallTyp);
    std::memcpy(second->bytes, oversized.data(), oversized.size());
    // A weak pointer sees the buffer without keeping it alive, so it turns null exactly when the
    // last holder is gone.
    QWeakPointer<const bcallTyp> watched = first;
    {
        NetworkPackageGroupe group;
        group.addPackage(first);
        group.addPackage(NetworkPackageGroupe::Package());
        group.addPackage(second);
        QCOMPARE(group.count(), 2);
        QCOMPARE(group.totalLength(), 368 + 16384);
        QCOMPARE(group.packages().first().data(), first.data());
        QCOMPARE(group.packages().last().data(), second.data());
        first.reset();
        QVERIFY(!watched.isNull()); // the group still holds it
    }
    QVERIFY(watched.isNull());
}

void TstNetworkPackageGroupe::copiesShareBuffers()
{
    const auto bytes = command(368, 368, 'a');
    auto original = std::make_unique<NetworkPackageGroupe>(bytes.data());
    original->addPackage(bytes.data());
    const NetworkPackageGroupe copy(*original);
    NetworkPackageGroupe assigned;
    assigned = *original;
    // The lists hold shared pointers, and those compare by address. Equality therefore proves that
    // the buffers themselves are shared, not merely that their contents match.
    QCOMPARE(copy.packages(), original->packages());
    QCOMPARE(assigned.packages(), original->packages());
    QCOMPARE(copy.totalLength(), 736);

    // Sending one copy and dropping the other must leave no copy pointing at freed memory.
    original->clear();
    original.reset();
    for (const auto &package : copy.packages())
        QCOMPARE(package->lenc(), 368u);
}

void TstNetworkPackageGroupe::buffersReleasedWithLastHolder()
{
    const auto bytes = command(368, 368, 'a');
    QWeakPointer<const bcallTyp> watched;
    {
        NetworkPackageGroupe group(bytes.data());
        watched = group.packages().first();
        // From here the buffer has two holders, so clearing group alone must not free it.
        NetworkPackageGroupe copy = group;
        group.clear();
        QCOMPARE(group.count(), 0);
        QCOMPARE(group.totalLength(), 0);
        QVERIFY(!watched.isNull());  // the copy still holds it
        copy.clear();
        QVERIFY(watched.isNull());   // a cleared group frees what nobody else holds
    }
}

void TstNetworkPackageGroupe::appendSharesBuffers()
{
    const auto event = command(368, 368, 'e');
    const auto chunk = command(16384, 16384, 'd');
    NetworkPackageGroupe group(event.data());
    NetworkPackageGroupe other(chunk.data());
    group.append(other);
    QCOMPARE(group.count(), 2);
    QCOMPARE(group.totalLength(), 368 + 16384);
    QCOMPARE(group.packages().last(), other.packages().first());

    // Source and target are the same object here. Locking it twice would block the thread on a
    // plain mutex, and appending while walking the same list must not pick up the new entries: 2
    // buffers become 4, not more.
    group.append(group);  // one lock, taken once
    QCOMPARE(group.count(), 4);
    QCOMPARE(group.totalLength(), 2 * (368 + 16384));
}

void TstNetworkPackageGroupe::concurrentFillAndCopy()
{
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    NetworkPackageGroupe group;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each thread builds its own command, so the group is the only thing they share.
        threads.emplace_back(QThread::create([&group] {
            const auto bytes = command(368, 368, 'x');
            for (int i = 0; i < PerThread; ++i)
                group.addPackage(bytes.data());
        }));
        threads.back()->start();
    }
    // Readers see a consistent snapshot: the total always matches the buffers.
    for (int i = 0; i < 200; ++i) {
        // The copy has to take the list and the total under one lock. If it took them separately,
        // a thread could add a buffer in between and the total would be off by 368. The snapshot
        // is local, so reading it afterwards needs no care.
        const NetworkPackageGroupe snapshot = group;
        QCOMPARE(snapshot.totalLength(), snapshot.count() * 368);
    }
    // The wait is limited so that a blocked thread ends in a failed check instead of an endless
    // wait.
    for (auto &thread : threads)
        QVERIFY2(thread->wait(KrsTest::stretchedWait(20000)), "a filling thread never got the group");
    QCOMPARE(group.count(), Threads * PerThread);
    QCOMPARE(group.totalLength(), Threads * PerThread * 368);
}

void TstNetworkPackageGroupe::crossAssignmentFromTwoThreads()
{
    const auto bytes = command(368, 368, 'x');
    NetworkPackageGroupe first(bytes.data());
    NetworkPackageGroupe second(bytes.data());
    second.addPackage(bytes.data());
    // The two threads run this with the groups swapped. If an assignment held the lock of one
    // group while waiting for the other, one thread could own first and want second while the
    // other owns second and wants first.
    auto run = [](NetworkPackageGroupe *to, NetworkPackageGroupe *from) {
        for (int i = 0; i < 2000; ++i) {
            *to = *from;
            to->append(*from);
            to->clear();
            // The other thread may clear from at any moment, so the list is fetched once and may
            // be empty; addPackage must then cope with a null pointer. The local list also keeps
            // the buffer alive while its bytes are copied.
            const auto packages = from->packages();
            to->addPackage(packages.isEmpty() ? nullptr : packages.first()->bytes);
        }
    };
    std::unique_ptr<QThread> a(QThread::create(run, &first, &second));
    std::unique_ptr<QThread> b(QThread::create(run, &second, &first));
    a->start();
    b->start();
    const int limit = KrsTest::stretchedWait(20000);
    // The contents depend on how the threads interleave, so only their finishing is checked.
    QVERIFY2(a->wait(limit) && b->wait(limit), "the two groups' threads wait for each other");
}

KRS_TEST_CORE_MAIN(TstNetworkPackageGroupe)
#include "tst_networkpackagegroupe.moc"
