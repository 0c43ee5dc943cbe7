/*
 * Runs ParallelRanges::run() over several counts and piece sizes and checks how it cuts the range.
 * The callback may be entered by several threads at once, so visits are counted in atomics, while
 * the thread set and the misplaced count share one mutex. They are read without it only after
 * run() has returned.
 */
#include "krstest.h"

#include "utilitys/parallelranges.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class TstParallelRanges : public QObject
{
    Q_OBJECT

private slots:
    void everyItemOnceInItsPiece_data();
    void everyItemOnceInItsPiece();
};

void TstParallelRanges::everyItemOnceInItsPiece_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("piece");

    QTest::newRow("nothing") << 0 << 10;
    QTest::newRow("less than a piece") << 7 << 10;
    QTest::newRow("whole pieces") << 40 << 10;
    QTest::newRow("a short last piece") << 10001 << 100;
    QTest::newRow("pieces of one") << 500 << 1;
    QTest::newRow("pieces of none count as one") << 50 << 0;
}

// Each item is worked on exactly once, pieces start at multiples of the piece and end at the
// next one or the count, and the call returns only when all are done.
void TstParallelRanges::everyItemOnceInItsPiece()
{
    QFETCH(int, count);
    QFETCH(int, piece);
    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    std::mutex lock;
    std::set<std::thread::id> threads;
    int misplaced = 0;
    ParallelRanges::run(size_t(count), size_t(piece), [&](size_t begin, size_t end) {
        const size_t length = size_t(std::max(piece, 1));
        {
            const std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
            // With 10001 items in pieces of 100 the last piece is 10000 to 10001: its end is no
            // multiple of 100 but equals the count. An empty range counts as misplaced, so with 0
            // items the callback must not be called.
            if (begin % length != 0 || end <= begin || (end != begin + length && end != size_t(count)))
                ++misplaced;
        }
        for (size_t i = begin; i < end; ++i)
            visits[i].fetch_add(1);
    });
    QCOMPARE(misplaced, 0);
    int wrong = 0;
    for (const auto &v : visits)
        wrong += v.load() == 1 ? 0 : 1;
    QCOMPARE(wrong, 0);
    // hardware_concurrency() may return 0 when the number is unknown; one thread is still allowed
    // then.
    QVERIFY(threads.size() <= size_t(std::max(1u, std::thread::hardware_concurrency())));
}

KRS_TEST_CORE_MAIN(TstParallelRanges)
#include "tst_parallelranges.moc"
