/*
 * Holds icons drawn by SvgIconEngine against those Qt itself makes of the same file, by answered
 * size and by pixels. Further tests cover files that give no picture, and drawing after the file
 * is gone. Files the tests write live in a temporary folder local to each test, which removes them
 * when it ends.
 */
#include "krstest.h"

#include "model/iconcontainer.h"
#include "model/svgiconengine.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

// The same picture from either engine, with the size each answers.
void compareDrawings(const QIcon &ours, const QIcon &toolkits, const QSize &size, QIcon::Mode mode,
                     QIcon::State state)
{
    // A failing check here returns from this helper only, so the caller has to ask whether the
    // test has failed.
    QCOMPARE(ours.actualSize(size, mode, state), toolkits.actualSize(size, mode, state));
    const QImage expected = toolkits.pixmap(size, mode, state).toImage();
    const QImage drawn = ours.pixmap(size, mode, state).toImage();
    QCOMPARE(drawn.size(), expected.size());
    QVERIFY(drawn == expected);
}

// Twice as wide as high, so fitting it into a square size shows whether the aspect ratio is
// handled alike.
const char svgText[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                       "<rect x=\"2\" y=\"1\" width=\"15\" height=\"7\" fill=\"#3060c0\"/></svg>";

} // namespace

class TstSvgIconEngine : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsTheToolkitsEngine_data();
    void drawsAsTheToolkitsEngine();
    void noPictureIsAnEmptyIcon_data();
    void noPictureIsAnEmptyIcon();
    void fileIsReadOnce();
};

void TstSvgIconEngine::drawsAsTheToolkitsEngine_data()
{
    QTest::addColumn<QString>("name");
    // Every built-in picture, and one of another aspect ratio than its drawing sizes.
    for (const char *name : {"abbruch", "blank_b00", "fehlt", "icon_fehlt", "krs", "login", "pass_edit",
                             "pass_vergessen"})
        QTest::newRow(name) << IconContainer::builtInPath(QString::fromLatin1(name));
    // Not a path but a marker: the test writes the picture itself, into a folder that lives as
    // long as the test.
    QTest::newRow("wide picture") << QStringLiteral("wide");
}

void TstSvgIconEngine::drawsAsTheToolkitsEngine()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString path = name;
    if (name == QLatin1String("wide")) {
        path = folder.filePath(QStringLiteral("wide.svg"));
        // The file is closed at the end of this block, so its content is flushed before either
        // icon reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(svgText);
    }
    QVERIFY(QFile::exists(path));
    const QIcon ours(new SvgIconEngine(path)); // the engine is owned by the icon
    // QIcon picks its engine by the file suffix, which is why the written picture is named .svg.
    const QIcon toolkits(path);
    QVERIFY(!ours.isNull());
    QVERIFY(!toolkits.isNull());
    for (const QSize &size : {QSize(16, 16), QSize(22, 22), QSize(64, 64), QSize(256, 256), QSize(64, 20)}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                compareDrawings(ours, toolkits, size, mode, state);
                // Without this the loops would go on after a mismatch and report up to 40
                // combinations for one picture.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
    // Painted into a rectangle, and from a copy of the icon.
    QImage ourPaint(40, 30, QImage::Format_ARGB32_Premultiplied);
    QImage toolkitPaint(ourPaint.size(), ourPaint.format());
    // A new QImage has undefined pixels; both need the same background for the comparison to mean
    // anything.
    ourPaint.fill(Qt::white);
    toolkitPaint.fill(Qt::white);
    {
        QPainter painter(&ourPaint);
        // The rectangle leaves a margin on every side of the 40 by 30 image, so paint outside it
        // would show up as a difference.
        QIcon(ours).paint(&painter, QRect(3, 2, 32, 24));
    }
    {
        QPainter painter(&toolkitPaint);
        toolkits.paint(&painter, QRect(3, 2, 32, 24));
    }
    QVERIFY(ourPaint == toolkitPaint);
}

void TstSvgIconEngine::noPictureIsAnEmptyIcon_data()
{
    QTest::addColumn<QByteArray>("content");
    // Tells a missing file from an empty one, as the content is empty in both rows.
    QTest::addColumn<bool>("written");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("no SVG") << QByteArray("PNG? no, plain text") << true;
    // The first 40 bytes stop inside the opening svg tag, so no element is complete.
    QTest::newRow("cut short") << QByteArray(svgText, 40) << true;
}

void TstSvgIconEngine::noPictureIsAnEmptyIcon()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("picture.svg"));
    if (written) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QIcon ours(new SvgIconEngine(path)); // the engine is owned by the icon
    QCOMPARE(ours.isNull(), QIcon(path).isNull());
    // Agreeing with Qt is not enough: both could wrongly claim a picture, so null is demanded
    // outright.
    QVERIFY(ours.isNull());
    QVERIFY(ours.pixmap(32, 32).isNull());
    // QSize() is the invalid size, -1 by -1, not 0 by 0.
    QCOMPARE(ours.actualSize(QSize(32, 32)), QSize());
}

// What was read stays: a picture removed after its first drawing is still drawn in new sizes,
// also by copies of the icon.
void TstSvgIconEngine::fileIsReadOnce()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("once.svg"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(svgText);
    }
    const QIcon toolkits(path);
    // Has to be drawn while the file still exists, since it is the reference for the later
    // drawing.
    const QImage expected = toolkits.pixmap(40, 40).toImage();
    const QIcon ours(new SvgIconEngine(path)); // the engine is owned by the icon
    // This first drawing must come before the removal. It uses another size than the later one, so
    // a kept 16 by 16 pixmap could not pass for the 40 by 40 picture.
    QVERIFY(!ours.pixmap(16, 16).isNull());
    QVERIFY(QFile::remove(path));
    QIcon copy = ours;
    QCOMPARE(copy.pixmap(40, 40).toImage(), expected);
    QVERIFY(!copy.isNull());
}

KRS_TEST_MAIN(TstSvgIconEngine)
#include "tst_svgiconengine.moc"
