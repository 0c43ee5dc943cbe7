/*
 * Checks that image bytes and image files become a QImage only within fixed limits, and that a
 * refusal gives a null image plus a reason text. Byte arrays built in memory go through fromData
 * row by row, while fromFile gets real files in a temporary directory. The last test decodes in a
 * second thread whose interruption has already been requested.
 */
#include "krstest.h"

#include "craftedimages.h"
#include "model/iconimagereader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

namespace {

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 140, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TstIconImageReader : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void fileAboveCapNotRead();
    void endingThreadStopsDecoding();
};

void TstIconImageReader::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("error");

    const QByteArray icon = pngOf(48, 48);
    QTest::newRow("icon") << icon << QSize(48, 48) << QString();
    // This size has to decode in full while 4096 x 4097 below is refused, so the two rows pin the
    // limit from both sides.
    QTest::newRow("at the cap") << CraftedImages::pngBomb(4096, 4096) << QSize(4096, 4096)
                                << QString();
    // 1 MB of file would have been 994 MiB of pixels.
    QTest::newRow("bomb 8192 x 8192") << CraftedImages::pngBomb(8192, 8192) << QSize()
                                      << QStringLiteral("8192 x 8192");
    QTest::newRow("one line too many") << CraftedImages::pngBomb(4096, 4097) << QSize()
                                       << QStringLiteral("4096 x 4097");
    QTest::newRow("garbage") << QByteArray("kein Bild, nur Text") << QSize()
                             << QStringLiteral("kein lesbares Bild");
    // Half of a valid PNG must give a null image, not the lines decoded so far. The row asks for
    // some reason but fixes no wording.
    QTest::newRow("cut short") << icon.left(icon.size() / 2) << QSize() << QString();
    QTest::newRow("empty") << QByteArray() << QSize() << QStringLiteral("kein lesbares Bild");
}

void TstIconImageReader::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);
    QFETCH(QString, error);

    QString reason;
    const QImage image = IconImageReader::fromData(data, &reason);
    // A default QSize() is -1 x -1 and thus invalid, which is how a row marks an expected refusal.
    // Its error column then holds a part of the reason.
    if (size.isValid()) {
        QCOMPARE(image.size(), size);
        QVERIFY(reason.isEmpty());
    } else {
        QVERIFY(image.isNull());
        QVERIFY2(!reason.isEmpty(), "a refusal says why");
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
}

void TstIconImageReader::fileAboveCapNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/gross.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Resizing gives the file a length of one byte over the cap without writing content; the
    // reason must quote the cap.
    QVERIFY(file.resize(IconImageReader::MaxFileBytes + 1));
    file.close();
    QString reason;
    QVERIFY(IconImageReader::fromFile(path, &reason).isNull());
    QVERIFY2(reason.contains(QString::number(IconImageReader::MaxFileBytes)), qPrintable(reason));

    const QString small = dir.path() + QStringLiteral("/klein.png");
    QFile smallFile(small);
    QVERIFY(smallFile.open(QIODevice::WriteOnly));
    smallFile.write(pngOf(16, 8));
    smallFile.close();
    QCOMPARE(IconImageReader::fromFile(small).size(), QSize(16, 8));
    QVERIFY(IconImageReader::fromFile(dir.path() + QStringLiteral("/fehlt.png")).isNull());
}

void TstIconImageReader::endingThreadStopsDecoding()
{
    const QByteArray data = CraftedImages::pngBomb(4096, 4096);
    QImage decoded;
    QString reason;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Requested inside the thread because QThread ignores the request while the thread is not
        // running. Coming before fromData, it is pending when decoding begins. The same image
        // decodes in full in the cap row, so a null result here comes from the interruption.
        QThread::currentThread()->requestInterruption();
        decoded = IconImageReader::fromData(data, &reason);
    }));
    thread->start();
    QVERIFY2(KrsTest::endsInTime(thread.get()), "the decoding went on after its thread was asked to end");
    QVERIFY(decoded.isNull());
    QVERIFY2(reason.contains(QStringLiteral("Abgebrochen")), qPrintable(reason));
}

KRS_TEST_MAIN(TstIconImageReader)
#include "tst_iconimagereader.moc"
