/*
 * Checks how ZWRenderer::drawMuster fills a rectangle for the pattern kinds, by painting on a
 * small transparent image and reading pixels back. A test builds a record with pattern(), renders
 * it mostly through drawn(), then compares the result code, the painted area and probed colours.
 * Expected colours come from fixed values, from lightnessPair() or from a second image drawn with
 * a related kind. The later tests look at the painter instead: what state it is left in, and
 * whether extreme field values still give code 0.
 */
#include "krstest.h"
#include "renderrecords.h"

#include "engine/zwrenderer.h"
#include "records/zwqrecords.h"

#include <QImage>
#include <QPainter>

#include <limits>

using namespace RenderRecords;

namespace {

// Covers x 10 to 109 and y 10 to 49. The 120 x 60 image leaves 10 free pixels on each side, so
// paint that spills over the rectangle shows up in the painted area.
const QRect Area(10, 10, 100, 40);

// Without a renderer a fresh one is used that has had no design record set; pillow() passes its
// own to try other design values.
QImage drawn(const ZWQobject &record, int *result = nullptr, const ZWRenderer *renderer = nullptr)
{
    // Starting fully transparent means that alpha found later can only come from drawMuster.
    QImage image = transparentImage(120, 60);
    QPainter painter(&image);
    const ZWRenderer own(Mm, Mm);
    const int code = (renderer ? renderer : &own)->drawMuster(record, &painter);
    if (result)
        *result = code;
    return image;
}

int lightnessAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).lightness();
}

// Pixels of two images of the same size that differ by more than the tolerance in a channel.
int differingPixels(const QImage &one, const QImage &two, int tolerance)
{
    int count = 0;
    // The bounds come from the first image alone, so a smaller second one would be read beyond its
    // edges. A pixel counts once, however many channels differ.
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (!near(one.pixelColor(x, y), two.pixelColor(x, y), tolerance))
                ++count;
    return count;
}

} // namespace

// Qt Test runs the slot with the suffix _data first to fill the table, then the test once per row,
// so the two names must keep matching.
class TstZWRendererPatterns : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void solid();
    void cornerRadius();
    void gradients_data();
    void gradients();
    void pillow();
    void glossAtTheTop_data();
    void glossAtTheTop();
    void turnedKindsMirrorTheirPartners_data();
    void turnedKindsMirrorTheirPartners();
    void painterIsRestored();
    void hostileValues_data();
    void hostileValues();
};

void TstZWRendererPatterns::results_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    // The rows sit at the borders of the ranges: 31 is unknown but 32 a picture, 100 is the last
    // code before 'e' (101), and 117 follows 't' (116).
    QTest::newRow("0 nothing") << 0 << 0;
    QTest::newRow("2 unknown") << 2 << -1;
    QTest::newRow("31 unknown") << 31 << -1;
    QTest::newRow("32 picture") << 32 << -4;
    QTest::newRow("64 picture") << 64 << -4;
    QTest::newRow("100 picture") << 100 << -4;
    QTest::newRow("117 unknown") << 117 << -1;
    QTest::newRow("200 unknown") << 200 << -1;
}

void TstZWRendererPatterns::results()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    // No row expects -9, so a code that was never written cannot pass for a result.
    int code = -9;
    const QImage image = drawn(pattern(kind, Area, Qt::red), &code);
    QCOMPARE(code, result);
    QVERIFY(paintedArea(image).isEmpty());

    const ZWRenderer renderer(Mm, Mm);
    // The painter is judged before the kind: an unknown kind such as 2 gives -3 here and -2 for
    // the inactive painter below, not its own -1.
    QCOMPARE(renderer.drawMuster(pattern(kind, Area, Qt::red), nullptr), -3);
    QImage target = transparentImage(10, 10);
    QPainter painter(&target);
    // The painter is active, so only the viewport of zero width can cause the -2; kind 1 would
    // otherwise draw and return 0.
    painter.setViewport(0, 0, 0, 10);
    QCOMPARE(renderer.drawMuster(pattern(1, Area, Qt::red), &painter), -2);
    QPainter inactive;
    QCOMPARE(renderer.drawMuster(pattern(kind, Area, Qt::red), &inactive), -2);
}

void TstZWRendererPatterns::solid()
{
    int code = -9;
    const QImage image = drawn(pattern(1, Area, Qt::red), &code);
    QCOMPARE(code, 0);
    QCOMPARE(paintedArea(image), Area);
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(image.pixelColor(109, 49), QColor(Qt::red));

    const QImage faint = drawn(pattern(1, Area, Qt::red, 0, 0.5f));
    // Half of 255 is 127.5, rounded to 128; the transparent ground adds no alpha of its own.
    QCOMPARE(faint.pixelColor(50, 30).alpha(), 128);
}

// The radius is held below half the height: a rectangle 16 pixels high with a radius of 10 mm
// (40 pixels) gets r = 7, which leaves the middle of its left edge filled.
void TstZWRendererPatterns::cornerRadius()
{
    const QRect flat(10, 10, 100, 16);
    const QImage image = drawn(pattern(1, flat, Qt::red, 40));
    QVERIFY(qAlpha(image.pixel(10, 10)) < 40);
    // With r = 7 the left edge is straight only between y 17 and 19, so row 18 is fully covered. A
    // radius of 8 or more would leave no straight part.
    QCOMPARE(qAlpha(image.pixel(10, 18)), 255);
    QCOMPARE(qAlpha(image.pixel(18, 10)), 255);
    // r = 7: the point 2 pixels in along the diagonal lies outside the rounding.
    QVERIFY(qAlpha(image.pixel(11, 11)) < 128);
    // The arc's centre is (17, 17). This pixel's farthest corner, (12, 13), is about 6.4 away and
    // so inside, while the nearest corner of pixel (11, 11) is about 7.07 away and outside.
    QCOMPARE(qAlpha(image.pixel(12, 13)), 255);
}

void TstZWRendererPatterns::gradients_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("lightEnd");
    QTest::addColumn<QPoint>("darkEnd");
    // The cast matters: the column is declared as int, and Qt Test rejects a char streamed into
    // it.
    QTest::newRow("e top to bottom") << int('e') << QPoint(60, 10) << QPoint(60, 49);
    QTest::newRow("f bottom to top") << int('f') << QPoint(60, 49) << QPoint(60, 10);
    QTest::newRow("g right to left") << int('g') << QPoint(109, 30) << QPoint(10, 30);
    QTest::newRow("h left to right") << int('h') << QPoint(10, 30) << QPoint(109, 30);
    QTest::newRow("i top-left to bottom-right") << int('i') << QPoint(10, 10) << QPoint(109, 49);
    QTest::newRow("j bottom-right to top-left") << int('j') << QPoint(109, 49) << QPoint(10, 10);
}

// On white the gradients run from lightness 246 to 195 with the default step.
void TstZWRendererPatterns::gradients()
{
    QFETCH(int, kind);
    QFETCH(QPoint, lightEnd);
    QFETCH(QPoint, darkEnd);
    int code = -9;
    const QImage image = drawn(pattern(kind, Area, Qt::white), &code);
    QCOMPARE(code, 0);
    QCOMPARE(paintedArea(image), Area);
    const int light = lightnessAt(image, lightEnd.x(), lightEnd.y());
    const int dark = lightnessAt(image, darkEnd.x(), darkEnd.y());
    // The probes lie half a pixel inside the ends. Over 40 rows and a range of 51 that is a shift
    // of about 0.6, which the tolerance of 2 absorbs.
    QVERIFY2(qAbs(light - 246) <= 2 && qAbs(dark - 195) <= 2,
             qPrintable(QStringLiteral("light %1 dark %2").arg(light).arg(dark)));
}

// W = 100, H = 20 with edge factor 0.1: the edges are 2 pixels deep around a centre of
// 96 x 16 pixels in the dark colour ('k') or the light one ('l').
void TstZWRendererPatterns::pillow()
{
    const QRect area(10, 10, 100, 20);
    const QColor grey(128, 128, 128);
    const ZWRenderer renderer(Mm, Mm);
    QColor light, dark;
    // Asking the renderer for the pair keeps the test about where the two colours land, not about
    // their values.
    renderer.lightnessPair(grey, light, dark);

    const QImage sunk = drawn(pattern('k', area, grey));
    // The first and last pixels of the centre, two in from each edge: 10 + 2, and 109 - 2 by 29 -
    // 2.
    QCOMPARE(sunk.pixelColor(12, 12).rgba(), dark.rgba());
    QCOMPARE(sunk.pixelColor(107, 27).rgba(), dark.rgba());
    QCOMPARE(sunk.pixelColor(60, 20).rgba(), dark.rgba());
    // An edge is only two pixels deep, so the middle of its outermost pixel is already a quarter
    // of the way in; hence the wide tolerance.
    QVERIFY(near(sunk.pixelColor(60, 10), light, 20));
    QVERIFY(near(sunk.pixelColor(10, 20), light, 20));
    QVERIFY(near(sunk.pixelColor(109, 20), light, 20));
    QVERIFY(near(sunk.pixelColor(60, 29), light, 20));

    const QImage raised = drawn(pattern('l', area, grey));
    QCOMPARE(raised.pixelColor(60, 20).rgba(), light.rgba());
    QVERIFY(near(raised.pixelColor(60, 10), dark, 20));
    QVERIFY(near(raised.pixelColor(10, 20), dark, 20));

    // A deeper edge from the design record: 0.3 of 20 pixels.
    ZWQbcsmoddes design;
    // Set explicitly so that the light and dark computed above also hold for the second renderer.
    design.setValue<double>(352, 0.1);  // the default lightness step
    design.setValue<double>(360, 0.3);
    ZWRenderer deep(Mm, Mm);
    deep.setDesignValues(design);
    const QImage wide = drawn(pattern('k', area, grey), nullptr, &deep);
    // The edge is now 6 pixels deep and covers x 10 to 15. Column 12 belonged to the centre before
    // and now lies in the edge; (16, 16) is the first centre pixel.
    QVERIFY(!near(wide.pixelColor(12, 20), dark, 5));
    QCOMPARE(wide.pixelColor(16, 16).rgba(), dark.rgba());
}

void TstZWRendererPatterns::glossAtTheTop_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("m arched gloss") << int('m');
    QTest::newRow("o swoosh") << int('o');
    QTest::newRow("q radial highlight") << int('q');
    QTest::newRow("s sagging gloss") << int('s');
}

// The highlight brightens the top beyond the gradient's light colour; the bottom keeps the
// dark end.
void TstZWRendererPatterns::glossAtTheTop()
{
    QFETCH(int, kind);
    const QColor blue(40, 60, 160);
    const ZWRenderer renderer(Mm, Mm);
    QColor light, dark;
    renderer.lightnessPair(blue, light, dark);

    int code = -9;
    const QImage image = drawn(pattern(kind, Area, blue), &code);
    QCOMPARE(code, 0);
    QVERIFY(Area.contains(paintedArea(image)));
    const QPoint top = kind == 'o' ? QPoint(40, 12) : QPoint(60, 11);
    // The plain gradient stays between dark and light, so a pixel clearly lighter than light
    // proves that a highlight was added.
    QVERIFY2(lightnessAt(image, top.x(), top.y()) > light.lightness() + 20,
             qPrintable(describe(image.pixelColor(top))));
    QVERIFY(near(image.pixelColor(60, 49), dark, 12));

    // The plain gradient of the same colour for comparison: the highlight covers only the top.
    const QImage plain = drawn(pattern('e', Area, blue));
    QVERIFY(near(image.pixelColor(60, 45), plain.pixelColor(60, 45), 12));
}

void TstZWRendererPatterns::turnedKindsMirrorTheirPartners_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("turned");
    QTest::newRow("e and f") << int('e') << int('f');
    QTest::newRow("i and j") << int('i') << int('j');
    QTest::newRow("m and n") << int('m') << int('n');
    QTest::newRow("o and p") << int('o') << int('p');
    QTest::newRow("q and r") << int('q') << int('r');
    QTest::newRow("s and t") << int('s') << int('t');
}

// 'n', 'p', 't' (and the reversed gradients) are their partner point-mirrored through the
// centre of the rectangle.
void TstZWRendererPatterns::turnedKindsMirrorTheirPartners()
{
    QFETCH(int, kind);
    QFETCH(int, turned);
    const QColor green(30, 150, 60);
    // The rectangle in the middle of the image, so that mirroring the image mirrors it.
    const QRect area(10, 10, 100, 40);
    const QImage upright = drawn(pattern(kind, area, green, 8));
    // Flipping both axes is a half turn: x becomes 119 - x and y becomes 59 - y, so the rectangle
    // lands on itself.
    const QImage mirrored = drawn(pattern(turned, area, green, 8)).mirrored(true, true);
    const int differing = differingPixels(upright, mirrored, 24);
    // One percent of 100 x 40 allows fewer than 40 stray pixels.
    QVERIFY2(differing < area.width() * area.height() / 100,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

void TstZWRendererPatterns::painterIsRestored()
{
    const ZWRenderer renderer(Mm, Mm);
    // Kind 2 is unknown and returns -1, so the state must also survive the failing path; that is
    // why the result is only required to be at most 0.
    for (int kind : {1, int('k'), int('m'), int('s'), 2}) {
        QImage image = transparentImage(120, 60);
        QPainter painter(&image);
        painter.setPen(Qt::green);
        painter.setBrush(Qt::yellow);
        QVERIFY(renderer.drawMuster(pattern(kind, Area, Qt::red, 6), &painter) <= 0);
        QVERIFY(!painter.hasClipping());
        QCOMPARE(painter.pen().color(), QColor(Qt::green));
        QCOMPARE(painter.brush(), QBrush(Qt::yellow));
        // This differs from drawBorder, which leaves antialiasing switched on and the pen off.
        QVERIFY(!(painter.renderHints() & QPainter::Antialiasing));
    }
}

void TstZWRendererPatterns::hostileValues_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Byte offsets of doubles in the pattern record. They differ from those of the border record
    // and must follow the record's layout.
    const struct {
        const char *name;
        int offset;
    } fields[] = {{"radius", 32}, {"x", 64}, {"y", 72}, {"w", 80}, {"h", 88}};
    for (const auto &field : fields) {
        // At 4 pixels per millimetre, 6e8 fits an int but its 2.4e9 pixels do not; 0.01 is a size
        // far below one pixel.
        for (const double value : {nan, inf, -inf, 1e300, -1e300, 6e8, 0.01}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(field.name)).arg(value)))
                << field.offset << value;
        }
    }
}

// Values a broken record may hold: every drawn kind answers 0 and leaves the painter as it was.
void TstZWRendererPatterns::hostileValues()
{
    QFETCH(int, offset);
    QFETCH(double, value);
    const ZWRenderer renderer(Mm, Mm);
    for (int kind : {1, int('e'), int('j'), int('k'), int('l'), int('m'), int('n'), int('o'),
                     int('p'), int('q'), int('r'), int('s'), int('t')}) {
        ZWQbcgrect record = pattern(kind, Area, Qt::red, 6);
        // Only one field is spoilt per row, after a valid record is built, so a failure points to
        // that field.
        record.setValue<double>(offset, value);
        QImage image = transparentImage(120, 60);
        QPainter painter(&image);
        QCOMPARE(renderer.drawMuster(record, &painter), 0);
        QVERIFY(!painter.hasClipping());
    }
}

// The class is declared in a .cpp file, so its moc output has to be included below it for the
// meta-object to be linked.
KRS_TEST_MAIN(TstZWRendererPatterns)
#include "tst_zwrendererpatterns.moc"
