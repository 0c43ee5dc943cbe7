/*
 * Checks that a renderer which keeps drawn frames paints exactly what one that keeps nothing
 * paints. Every data row describes one frame record; the test draws it through two ZWRenderer
 * objects onto copies of the same coloured underlay and compares images and return codes. The
 * keeping renderer lives for a whole row, so whatever it holds from one underlay or painter state
 * is still there for the next.
 */
#include "krstest.h"
#include "renderrecords.h"

#include "engine/zwrenderer.h"

#include <QImage>
#include <QPainter>

using namespace RenderRecords;

namespace {

// Pixels of every colour and opacity under the frames, so that what a frame blends with shows.
QImage underlay(int seed)
{
    QImage image(240, 140, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha wraps through the whole range: with y = 0 and seed 0, x = 36 gives 252 and x =
            // 37 gives 259 % 256 = 3. The value is premultiplied before it is stored because the
            // image format expects that.
            const int alpha = (x * 7 + y * 3 + seed) % 256;
            image.setPixel(x, y, qPremultiply(qRgba((x * 13 + seed) % 256, (y * 11) % 256,
                                                    (x + y + seed * 5) % 256, alpha)));
        }
    }
    return image;
}

enum Painting { Plain, Translated, Clipped, Halved, Translucent };

// The image is taken by value, so painting detaches the copy and the caller's underlay stays
// unchanged for the next round.
QImage painted(const ZWRenderer &renderer, const ZWQobject &record, int sides, QImage image,
               Painting painting, int *result)
{
    QPainter painter(&image);
    const QColor background(40, 160, 90, 200);
    switch (painting) {
    case Plain:
        break;
    case Translated:
        painter.translate(7, 5);
        break;
    case Clipped:
        painter.setClipRect(QRect(20, 15, 45, 38));
        break;
    case Halved:
        // Two separate rectangles, so this clip cannot be treated as a single one: columns 0 to 29
        // in full height, and columns 45 to 239 in rows 0 to 24.
        painter.setClipRegion(QRegion(0, 0, 30, 140) + QRegion(45, 0, 195, 25));
        break;
    case Translucent:
        painter.setOpacity(0.5);
        break;
    }
    *result = renderer.drawBorder(record, &painter, sides, &background);
    return image;
}

} // namespace

class TstZWFrameCache : public QObject
{
    Q_OBJECT

private slots:
    void sameAsDrawn_data();
    void sameAsDrawn();
};

void TstZWFrameCache::sameAsDrawn_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("radiusPx");
    QTest::addColumn<int>("sides");

    const struct
    {
        const char *name;
        QRect rect;
        int width;
        int radius;
    } shapes[] = {
        {"60x40 rounded", QRect(10, 10, 60, 40), 8, 6},
        {"60x30 thin", QRect(10, 10, 60, 30), 2, 4},
        {"20x20 square", QRect(3, 3, 20, 20), 2, 0},
        {"200x100 rounded", QRect(20, 20, 200, 100), 10, 20},
        {"30x30 round", QRect(12, 9, 30, 30), 3, 15},
        {"at the edge", QRect(0, 0, 40, 30), 4, 5},
    };
    // 31 is 15 with one more bit; 5 and 10 split 15 into two masks without a common bit. With 10
    // styles and 6 shapes this makes 240 rows.
    const int sideMasks[] = {15, 31, 5, 10};
    for (int style = 1; style <= 10; ++style) {
        for (const auto &shape : shapes) {
            for (int sides : sideMasks) {
                QTest::addRow("style %d %s sides %d", style, shape.name, sides)
                    << style << shape.rect << shape.width << shape.radius << sides;
            }
        }
    }
}

// A frame drawn again over the same pixels, kept or not, and over other pixels, ends the same to
// the bit as one drawn without anything kept, under each way of painting.
void TstZWFrameCache::sameAsDrawn()
{
    QFETCH(int, style);
    QFETCH(QRect, rect);
    QFETCH(int, widthPx);
    QFETCH(int, radiusPx);
    QFETCH(int, sides);
    const ZWQbcgrahm record = frame(style, rect, widthPx, radiusPx, QColor(200, 60, 30),
                                    QColor(30, 90, 220, 180));
    ZWRenderer uncached(Mm, Mm);
    uncached.setFrameCacheLimit(0);
    const ZWRenderer cached(Mm, Mm);
    for (Painting painting : {Plain, Translated, Clipped, Halved, Translucent}) {
        // Seed 0 comes back after seed 1, so a frame kept together with the pixels of another
        // underlay would show.
        for (int seed : {0, 1, 0}) {
            const QImage under = underlay(seed);
            int expectedResult = 0;
            const QImage expected = painted(uncached, record, sides, under, painting, &expectedResult);
            if (painting == Plain)
                QVERIFY(expected != under);
            for (int round = 0; round < 2; ++round) {
                int result = -100;
                const QImage image = painted(cached, record, sides, under, painting, &result);
                QCOMPARE(result, expectedResult);
                if (image != expected) {
                    QFAIL(qPrintable(QStringLiteral("way of painting %1, underlay %2, round %3 differs")
                                         .arg(int(painting))
                                         .arg(seed)
                                         .arg(round)));
                }
            }
        }
    }
}

KRS_TEST_MAIN(TstZWFrameCache)
#include "tst_zwframecache.moc"
