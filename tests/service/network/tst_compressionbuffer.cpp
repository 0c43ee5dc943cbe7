/*
 * Checks that CompressionBuffer turns a QByteArray into a zlib stream and back in place, and that
 * a failed call leaves the array as it was. The expected streams come from calling zlib directly
 * at level 6, so sent data is compared byte for byte. Input comes from seeded generators, so a
 * failure repeats with the same bytes. The _data slots fill the rows for the slot of the same
 * name, and each row starts with a fresh CompressionBuffer.
 */
#include "krstest.h"

#include "service/network/compressionbuffer.h"
#include "service/network/packagegroupheader.h"

#include <QRandomGenerator>

#include <zlib.h>

class TstCompressionBuffer : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void incompressibleStaysUnchanged();
    void paddingAfterStreamIgnored();
    void uncompressErrors_data();
    void uncompressErrors();
    void largeGroupGivesTheBufferBack();
};

namespace {

// Six bytes are taken from each entry whatever the word's length: "Feld " brings its terminating
// NUL along, "Betrag " loses its blank, and the last entry gives six NULs. The result compresses
// well but still holds NUL bytes, so code that treated it as a C string would fail. Equal size and
// seed give equal bytes; size 0 gives an empty array.
QByteArray textLike(int size, quint32 seed)
{
    static const char words[][8] = {"Feld ", "Kunde ", "Betrag ", "0815 ", "Datum ", "\0\0\0\0"};
    QRandomGenerator random(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes.append(words[random.bounded(6)], 6);
    bytes.truncate(size);
    return bytes;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(seed);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray zlibCompressed(const QByteArray &plain)
{
    // compressBound is the worst case for this size. compress2 then overwrites length with the
    // bytes really written, so the array has to be cut to it afterwards.
    uLongf length = compressBound(uLong(plain.size()));
    QByteArray out(int(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(plain.constData()),
              uLong(plain.size()), 6);
    out.resize(int(length));
    return out;
}

} // namespace

void TstCompressionBuffer::roundTrip_data()
{
    QTest::addColumn<QList<int>>("sizes");
    // One buffer serves every call; a small call after a large one must not see stale bytes.
    QTest::newRow("one event") << QList<int>{368};
    QTest::newRow("empty") << QList<int>{0};
    // Tiny input grows: zlib needs 8 bytes for an empty stream and 9 for this single byte, so
    // compress must cope with output longer than its input.
    QTest::newRow("one byte") << QList<int>{1};
    QTest::newRow("growing") << QList<int>{368, 16384, 200000};
    QTest::newRow("shrinking") << QList<int>{1 << 20, 16384, 368, 8};
}

void TstCompressionBuffer::roundTrip()
{
    QFETCH(QList<int>, sizes);
    CompressionBuffer buffer;
    quint32 seed = 1;
    for (int size : sizes) {
        // A new seed per call makes the contents differ, so bytes left over from the previous size
        // would show up in the comparison.
        const QByteArray plain = textLike(size, seed++);
        QByteArray data = plain;
        QCOMPARE(buffer.compress(data, data.size()), Z_OK);
        // What we send must be plain zlib for the server.
        QCOMPARE(data, zlibCompressed(plain));
        // data.size() is the compressed length by now, while plain.size() tells uncompress how
        // much output to expect.
        QCOMPARE(buffer.uncompress(data, data.size(), plain.size()), Z_OK);
        QCOMPARE(data, plain);
        QCOMPARE(buffer.lastError(), Z_OK);
    }
}

void TstCompressionBuffer::incompressibleStaysUnchanged()
{
    CompressionBuffer buffer;
    // Stored blocks cost 5 bytes each; many of them do not fit into the 16 spare bytes.
    const QByteArray plain = randomBytes(200000, 7);
    QByteArray data = plain;
    // A stored block holds at most 65535 bytes, so 200000 bytes need at least four. That is 4 * 5
    // bytes plus 2 for the zlib header and 4 for the checksum, at least 26 bytes of overhead
    // against 16 spare ones.
    QCOMPARE(buffer.compress(data, data.size()), Z_BUF_ERROR);
    QCOMPARE(data, plain);
    QCOMPARE(buffer.lastError(), Z_BUF_ERROR);

    // Only the first length bytes are taken.
    QByteArray prefix = textLike(1000, 3) + randomBytes(500, 4);
    QCOMPARE(buffer.compress(prefix, 1000), Z_OK);
    // The 500 bytes of noise are neither compressed nor kept behind the stream; the array ends
    // with the stream.
    QCOMPARE(prefix, zlibCompressed(textLike(1000, 3)));
}

void TstCompressionBuffer::paddingAfterStreamIgnored()
{
    CompressionBuffer buffer;
    const QByteArray plain = textLike(5000, 9);
    // Fifteen bytes are the most that filling up to a 16-byte cipher block can add. They count in
    // the sent length, so uncompress has to stop at the end of the stream and not at the end of
    // its input.
    QByteArray data = zlibCompressed(plain) + QByteArray(15, '\0');
    QCOMPARE(buffer.uncompress(data, data.size(), plain.size()), Z_OK);
    QCOMPARE(data, plain);
}

void TstCompressionBuffer::uncompressErrors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("sentLength");
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("error");

    const QByteArray plain = textLike(5000, 11);
    const QByteArray packed = zlibCompressed(plain);
    QByteArray corrupt = packed;
    // The first two bytes, read as a big-endian number, must be a multiple of 31. Flipping the
    // lowest bit changes the number by one and breaks that, while the compressed data stays
    // intact.
    corrupt[1] = char(corrupt[1] ^ 1);  // header check bits
    QTest::newRow("not zlib") << corrupt << corrupt.size() << plain.size() << Z_DATA_ERROR;
    QTest::newRow("garbage") << randomBytes(300, 5) << 300 << 1000 << Z_DATA_ERROR;
    // Here the input runs out although there is room for output; in the next row the room runs out
    // although there is input left. The two cases must stay distinguishable by their error codes.
    QTest::newRow("truncated stream") << packed.left(packed.size() / 2) << packed.size() / 2 << plain.size()
                                      << Z_DATA_ERROR;
    QTest::newRow("plain length too small") << packed << packed.size() << 100 << Z_BUF_ERROR;
    QTest::newRow("sent length beyond data") << packed << packed.size() + 1 << plain.size() << Z_STREAM_ERROR;
    QTest::newRow("negative plain length") << packed << packed.size() << -1 << Z_STREAM_ERROR;
    QTest::newRow("plain length beyond the cap")
        << packed << packed.size() << int(PackageGroupHeader::MaxLength) + 1 << Z_MEM_ERROR;
}

void TstCompressionBuffer::uncompressErrors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, sentLength);
    QFETCH(int, plainLength);
    QFETCH(int, error);

    CompressionBuffer buffer;
    // The copy shows that data keeps its bytes and its size when the call fails.
    const QByteArray before = data;
    QCOMPARE(buffer.uncompress(data, sentLength, plainLength), error);
    QCOMPARE(buffer.lastError(), error);
    QCOMPARE(data, before);
}

// An 8 MiB group needs a work buffer of its size once; afterwards the connection goes back to
// a small one, in both directions and after a failed call too.
void TstCompressionBuffer::largeGroupGivesTheBufferBack()
{
    CompressionBuffer buffer;
    const QByteArray plain = textLike(8 * 1024 * 1024, 7);
    QByteArray data = plain;
    QCOMPARE(buffer.compress(data, data.size()), 0);
    QVERIFY(buffer.workCapacity() <= CompressionBuffer::KeptCapacity);
    const QByteArray packed = data;
    QCOMPARE(buffer.uncompress(data, data.size(), plain.size()), 0);
    QCOMPARE(data, plain);
    QVERIFY(buffer.workCapacity() <= CompressionBuffer::KeptCapacity);
    // A header that claims a large plain length for a broken stream.
    QByteArray broken = packed.left(100);
    QVERIFY(buffer.uncompress(broken, broken.size(), plain.size()) != 0);
    QVERIFY(buffer.workCapacity() <= CompressionBuffer::KeptCapacity);
    // Small groups keep their buffer.
    QByteArray small = textLike(1000, 3);
    QCOMPARE(buffer.compress(small, small.size()), 0);
    // The lower bound rules out giving the buffer back after each call, which would also pass the
    // upper limits above.
    QVERIFY(buffer.workCapacity() >= 1000);
}

KRS_TEST_CORE_MAIN(TstCompressionBuffer)
#include "tst_compressionbuffer.moc"
