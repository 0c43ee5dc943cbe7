#include "krstest.h"
#include "sanitizerbuild.h"
#include "testrecords.h"

#include "records/recordpool.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"

#include <sanitizer/asan_interface.h>

#include <QSet>
#include <QtEndian>

#include <memory>
#include <thread>
#include <vector>

// Records are made in a connection thread and released in the GUI thread; their memory goes
// round through the record pool.
class TstRecordPool : public QObject
{
    Q_OBJECT

private slots:
    void releasedElsewhereIsMadeAgain();
    void endingThreadHandsItsBlocksOn();
    void releasedRecordIsPoisoned();
    // Last: it leaves the store full.
    void storeStaysBounded();
};

namespace {

constexpr int Records = 2000;

// Runs work in a thread of its own until the thread has ended, its thread-local objects too.
template <typename Work>
void runInEndedThread(Work work)
{
    std::thread thread(work);
    thread.join();
}

// b/5 records numbered from `first`, made in a thread of their own.
std::vector<ZWQobject *> makeElsewhere(quint32 first, int count, char group = 'b', quint8 number = 5, int size = 16)
{
    std::vector<ZWQobject *> made;
    runInEndedThread([&] {
        for (int i = 0; i < count; ++i) {
            QByteArray bytes = TestRecords::record(group, number, size);
            qToLittleEndian<quint32>(first + quint32(i), bytes.data() + 8);
            made.push_back(RecordCatalogue::createRecord(bytes.constData()).release());
        }
    });
    return made;
}

QSet<const void *> addresses(const std::vector<ZWQobject *> &records)
{
    QSet<const void *> result;
    for (const ZWQobject *record : records)
        result.insert(record);
    return result;
}

} // namespace

void TstRecordPool::releasedElsewhereIsMadeAgain()
{
    if (RecordPool::Bypassed)
        QSKIP("the sanitizer build gives records to the sanitizer's allocator");
    const std::vector<ZWQobject *> first = makeElsewhere(0, Records);
    const QSet<const void *> firstBlocks = addresses(first);
    QCOMPARE(firstBlocks.size(), Records);
    const size_t storedBefore = RecordPool::storedBytes();
    for (ZWQobject *record : first)
        delete record;
    // The blocks travel to the store in batches; the releasing thread keeps fewer than two.
    const size_t stored = RecordPool::storedBytes() - storedBefore;
    QVERIFY2(stored >= size_t(Records - 128) * sizeof(ZWQbcbwsize), qPrintable(QString::number(stored)));

    const std::vector<ZWQobject *> second = makeElsewhere(100000, Records);
    QVERIFY(RecordPool::storedBytes() < storedBefore + stored);
    const QSet<const void *> secondBlocks = addresses(second);
    QCOMPARE(secondBlocks.size(), Records); // no block handed out twice
    QVERIFY(QSet<const void *>(secondBlocks).intersect(firstBlocks).size() >= Records - 128);
    // A block made again holds its new record whole.
    for (int i = 0; i < Records; ++i) {
        QCOMPARE(second[size_t(i)]->cmgr(), 'b');
        QCOMPARE(second[size_t(i)]->value<quint32>(8), quint32(100000 + i));
        QCOMPARE(second[size_t(i)]->parevnr(), 0);
    }
    runInEndedThread([&] {
        for (ZWQobject *record : second)
            delete record;
    });
}

void TstRecordPool::storeStaysBounded()
{
    if (RecordPool::Bypassed)
        QSKIP("the sanitizer build gives records to the sanitizer's allocator");
    // A flood of the largest records: 2,000 blocks of 16 KiB are far more than the store keeps.
    std::vector<ZWQobject *> chunks = makeElsewhere(0, Records, 'd', 1, 16384);
    QVERIFY(chunks.front()->recordSize() == 16384);
    for (ZWQobject *record : chunks)
        delete record;
    QVERIFY(RecordPool::storedBytes() <= RecordPool::StoreCapacity);
    QVERIFY(RecordPool::storedBytes() > RecordPool::StoreCapacity / 2);
    // The store gives them out again and the records are whole.
    chunks = makeElsewhere(7, 64, 'd', 1, 16384);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(chunks[size_t(i)]->value<quint32>(8), quint32(7 + i));
    qDeleteAll(chunks);
}

void TstRecordPool::endingThreadHandsItsBlocksOn()
{
    if (RecordPool::Bypassed)
        QSKIP("the sanitizer build gives records to the sanitizer's allocator");
    // A few releases stay in the releasing thread's own lists; they must not be lost with it.
    const std::vector<ZWQobject *> made = makeElsewhere(0, 10, 'f', 3, 1104);
    const size_t before = RecordPool::storedBytes();
    runInEndedThread([&] {
        for (ZWQobject *record : made)
            delete record;
    });
    QVERIFY(RecordPool::storedBytes() >= before + 10 * sizeof(ZWQbcfmelde));
}

void TstRecordPool::releasedRecordIsPoisoned()
{
#ifdef KRS_TEST_ASAN
    QVERIFY(RecordPool::Bypassed);
    std::vector<ZWQobject *> made = makeElsewhere(0, 3);
    ZWQobject *record = made[1];
    char *bytes = record->getPackage();
    // In use: the object is open, what follows it is not.
    QVERIFY(!__asan_address_is_poisoned(bytes + 15));
    QVERIFY(__asan_address_is_poisoned(reinterpret_cast<char *>(record) + sizeof(ZWQbcbwsize)));
    // Released in another thread than it was made in: a use after that is reported.
    qDeleteAll(made);
    QVERIFY(__asan_address_is_poisoned(record));
    QVERIFY(__asan_address_is_poisoned(bytes + 8));
#else
    QVERIFY(!RecordPool::Bypassed);
    QSKIP("needs the AddressSanitizer build");
#endif
}

KRS_TEST_CORE_MAIN(TstRecordPool)
#include "tst_recordpool.moc"
