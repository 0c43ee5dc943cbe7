/*
 * Checks two steps for pictures in forms: turning a picture name into a path below one folder, and
 * reading the file found there. A temporary root holds the folder "files" and, next to it,
 * "outside", which stands for everything a name must not reach. The path tests give a name and
 * expect either an exact path or an empty one with a reason. The read tests write bytes into the
 * folder and expect either an image or a null one with a reason.
 */
#include "krstest.h"

#include "craftedimages.h"

#include "view/forms/formpicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too, so a test never goes on with half a file. The file is
    // closed when it leaves scope, before the caller reads it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray encoded(const char *format)
{
    // read() compares the decoded size with 6 x 4, so a change here has to be made there as well.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

class TstFormPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localFile_data();
    void localFile();
    void noFolderNoFile();
    void linkOutOfTheFolderIsRefused();
    void read_data();
    void read();

private:
    QTemporaryDir m_root;
    QString m_folder;
};

void TstFormPicture::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_folder = m_root.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("outside"))));
}

void TstFormPicture::localFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // below the folder; empty: refused
    QTest::newRow("plain name") << "logo.png" << "logo.png";
    QTest::newRow("tildes are folders") << "bilder~kunde~logo.png" << "bilder/kunde/logo.png";
    QTest::newRow("a leading tilde stays inside") << "~etc~passwd" << "etc/passwd";
    QTest::newRow("absolute path") << "/etc/passwd" << "";
    QTest::newRow("drive letter") << "C:logo.png" << "";
    QTest::newRow("climbing with dots") << "..~outside~x.png" << "";
    QTest::newRow("climbing in the middle") << "a~..~..~b.png" << "";
    QTest::newRow("backslash") << "a\\b.png" << "";
    // The explicit length of 7 keeps the NUL and what follows it. Without it the string would end
    // at "a", an ordinary name.
    QTest::newRow("NUL") << QString::fromLatin1("a\0b.png", 7) << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only tildes") << "~~" << "";
}

void TstFormPicture::localFile()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QString reason;
    const QString file = FormPicture::localFile(m_folder, name, &reason);
    if (expected.isEmpty()) {
        QVERIFY(file.isEmpty());
        QVERIFY(!reason.isEmpty());
    } else {
        // None of the accepted names exists on disk, so a path is given without the file having to
        // be there.
        QCOMPARE(file, m_folder + QLatin1Char('/') + expected);
    }
}

void TstFormPicture::noFolderNoFile()
{
    // A failed folder lookup must not make the root the folder.
    QString reason;
    QVERIFY(FormPicture::localFile(QString(), QStringLiteral("etc~passwd"), &reason).isEmpty());
    QVERIFY(!reason.isEmpty());
}

void TstFormPicture::linkOutOfTheFolderIsRefused()
{
    const QString link = m_folder + QStringLiteral("/ausgang");
    // The name used below has no dots and no slash, so only following the link shows that it
    // leaves the folder.
    QVERIFY(QFile::link(m_root.filePath(QStringLiteral("outside")), link));
    QString reason;
    QVERIFY(FormPicture::localFile(m_folder, QStringLiteral("ausgang~bild.png"), &reason).isEmpty());
    QVERIFY(reason.contains(QStringLiteral("ausgang~bild.png")));
}

void TstFormPicture::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::newRow("PNG") << encoded("PNG") << true;
    QTest::newRow("JPEG") << encoded("JPEG") << true;
    QTest::newRow("BMP") << encoded("BMP") << true;
    QTest::newRow("PPM is no picture format of forms") << encoded("PPM") << false;
    QTest::newRow("SVG is no picture format of forms")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>") << false;
    QTest::newRow("PNG declaring 9,000 x 9,000 pixels") << CraftedImages::pngBomb(9000, 9000) << false;
    // 40 bytes hold the 8-byte signature and the 25-byte header chunk, then break off inside the
    // next chunk: the size is still declared, but the pixels are missing.
    QTest::newRow("broken PNG") << encoded("PNG").left(40) << false;
}

void TstFormPicture::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    // The name does not decide the format: every file is called .png.
    const QString file = m_folder + QStringLiteral("/bild.png");
    // Opening for writing empties the file, so no bytes of an earlier row remain under the shared
    // name.
    QVERIFY(writeFile(file, bytes));
    QString reason;
    const QImage image = FormPicture::read(file, &reason);
    QCOMPARE(!image.isNull(), readable);
    if (readable)
        QCOMPARE(image.size(), QSize(6, 4));
    else
        QVERIFY(!reason.isEmpty());
    QVERIFY(FormPicture::read(m_folder + QStringLiteral("/fehlt.png"), &reason).isNull());
}

KRS_TEST_MAIN(TstFormPicture)
#include "tst_formpicture.moc"
