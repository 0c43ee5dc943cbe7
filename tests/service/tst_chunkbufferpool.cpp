#include "krstest.h"

#include "service/chunkbufferpool.h"

#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

class TstChunkBufferPool : public QObject
{
    Q_OBJECT

private slots:
    void returnedBuffersComeBack_data();
    void returnedBuffersComeBack();
    void bufferOutlivesItsUpload();
    void bufferReturnedInAnotherThreadComesBack();
};

void TstChunkBufferPool::returnedBuffersComeBack_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("shared");
    QTest::addColumn<int>("reused");

    QTest::newRow("all kept") << 4 << 3 << 3;
    QTest::newRow("more than kept") << 2 << 5 << 2;
    QTest::newRow("none kept") << 0 << 2 << 0;
}

// Buffers come back when their last holder lets them go: up to the kept count for reuse, with
// their bytes as their record left them; a new buffer is zeroed.
void TstChunkBufferPool::returnedBuffersComeBack()
{
    QFETCH(int, kept);
    QFETCH(int, shared);
    QFETCH(int, reused);

    const std::shared_ptr<ChunkBufferPool> pool = ChunkBufferPool::create(kept);
    {
        QList<ChunkBufferPool::Buffer> held;
        for (int i = 0; i < shared; ++i) {
            std::unique_ptr<bcallTyp> buffer = pool->acquire();
            QCOMPARE(QByteArray(buffer->bytes, bcallTyp::Size), QByteArray(bcallTyp::Size, '\0'));
            std::memset(buffer->bytes, 'a' + i, bcallTyp::Size);
            held.append(pool->share(std::move(buffer)));
        }
        const QList<ChunkBufferPool::Buffer> copy = held;
        held.clear();
        // The copy still holds them.
        QCOMPARE(pool->acquire()->bytes[0], '\0');
    }
    // A kept buffer comes back whole with its former bytes; any other is new and zeroed.
    int again = 0;
    std::vector<std::unique_ptr<bcallTyp>> taken;
    for (int i = 0; i < shared; ++i) {
        taken.push_back(pool->acquire());
        const char fill = taken.back()->bytes[0];
        if (fill != '\0') {
            ++again;
            QVERIFY(fill >= 'a' && fill < 'a' + shared);
        }
        QCOMPARE(QByteArray(taken.back()->bytes, bcallTyp::Size), QByteArray(bcallTyp::Size, fill));
    }
    QCOMPARE(again, reused);
}

void TstChunkBufferPool::bufferOutlivesItsUpload()
{
    ChunkBufferPool::Buffer kept;
    {
        std::shared_ptr<ChunkBufferPool> pool = ChunkBufferPool::create(2);
        std::unique_ptr<bcallTyp> buffer = pool->acquire();
        buffer->bytes[0] = 'z';
        kept = pool->share(std::move(buffer));
    }
    // The pool is gone with its maker but for the buffer, which still reads and is freed last.
    QCOMPARE(kept->bytes[0], 'z');
    kept.reset();
}

// The connection lets buffers go in its own thread: they come back all the same.
void TstChunkBufferPool::bufferReturnedInAnotherThreadComesBack()
{
    const std::shared_ptr<ChunkBufferPool> pool = ChunkBufferPool::create(1);
    std::unique_ptr<bcallTyp> buffer = pool->acquire();
    buffer->bytes[0] = 'c';
    std::unique_ptr<QThread> connection(
        QThread::create([taken = pool->share(std::move(buffer))]() mutable { taken.reset(); }));
    connection->start();
    QVERIFY(connection->wait(10000));
    QCOMPARE(pool->acquire()->bytes[0], 'c');
}

KRS_TEST_CORE_MAIN(TstChunkBufferPool)
#include "tst_chunkbufferpool.moc"
