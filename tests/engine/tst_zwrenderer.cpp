#include "krstest.h"

#include "engine/zwrenderer.h"
#include "records/zwqobject.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

// A record of a given size, zero-filled: symbol records (104 bytes) and design records (648).
template <int Size>
class TestRecord : public ZWQobject
{
public:
    TestRecord()
    {
        bchcmd header;
        header.lenc = Size;
        header.toBytes(m_bytes);
    }
    char *getPackage() override { return m_bytes; }
    int recordSize() const override { return Size; }

private:
    alignas(8) char m_bytes[Size] = {};
};

using SymbolRecord = TestRecord<104>;
using DesignRecord = TestRecord<648>;

// 0.25 mm per pixel on both axes: whole pixels are easy to write as millimetres.
constexpr double Mm = 0.25;

SymbolRecord symbol(int kind, int flags, double widthPx, double heightPx, double xPx = 0,
                    double yPx = 0)
{
    SymbolRecord record;
    record.setValue<quint8>(8, quint8(kind));
    record.setValue<quint8>(9, quint8(flags));
    record.setValue<float>(16, 1.0f);
    // Colour 1 (outline) red, colour 2 (fill) green.
    record.setValue<float>(24, 1.0f);
    record.setValue<float>(40, 1.0f);
    record.setValue<double>(72, xPx * Mm);
    record.setValue<double>(80, yPx * Mm);
    record.setValue<double>(88, widthPx * Mm);
    record.setValue<double>(96, heightPx * Mm);
    return record;
}

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect paintedArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

class TstZWRenderer : public QObject
{
    Q_OBJECT

private slots:
    void factors_data();
    void factors();
    void mmToPixels_data();
    void mmToPixels();
    void setDesignValues_data();
    void setDesignValues();

    void everyKindPaintsInsideItsRectangle_data();
    void everyKindPaintsInsideItsRectangle();
    void unknownKind_data();
    void unknownKind();
    void geometry_data();
    void geometry();
    void flagsChooseFillAndOutline();
    void rotation();
    void colorsOutOfRangeAreClamped();
    void emblem();
    void failures();
    void shortRecordReadsNothingOutside();
};

void TstZWRenderer::factors_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("expectedX");
    QTest::addColumn<double>("expectedY");

    const double fallback = 25.4 / 96.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("as given") << 0.25 << 0.3 << 0.25 << 0.3;
    QTest::newRow("zero dpi screen: both zero") << 0.0 << 0.0 << fallback << fallback;
    QTest::newRow("negative and NaN") << -0.2 << nan << fallback << fallback;
    QTest::newRow("infinite from 0 dpi") << inf << 0.3 << fallback << 0.3;
}

// A device without a resolution must not make every length divide by zero.
void TstZWRenderer::factors()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, expectedX);
    QFETCH(double, expectedY);

    const ZWRenderer renderer(x, y);
    QCOMPARE(renderer.mmPerPixelX(), expectedX);
    QCOMPARE(renderer.mmPerPixelY(), expectedY);
    QCOMPARE(renderer.lightnessDelta(), 25.5);
    QCOMPARE(renderer.edgeFactor(), 0.1);
    QCOMPARE(renderer.mmToPixels(25.4, true), int(std::floor(25.4 / expectedX + 0.5)));
}

void TstZWRenderer::mmToPixels_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("pixels");

    QTest::newRow("0 mm") << 0.0 << true << 0;
    QTest::newRow("negative") << -2.0 << true << 0;
    QTest::newRow("tiny length is one pixel") << 0.01 << true << 1;
    QTest::newRow("1 mm") << 1.0 << true << 4;
    QTest::newRow("half rounds up") << 0.2646 * 2.5 << true << 3;
    QTest::newRow("vertical factor") << 1.0 << false << 2;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << true << 0;
    QTest::newRow("beyond int") << 1e300 << true << std::numeric_limits<int>::max();
}

void TstZWRenderer::mmToPixels()
{
    QFETCH(double, mm);
    QFETCH(bool, horizontal);
    QFETCH(int, pixels);

    const ZWRenderer renderer(0.2646, 0.5);
    QCOMPARE(renderer.mmToPixels(mm, horizontal), pixels);
    QCOMPARE(renderer.pixelsToMm(4, horizontal), horizontal ? 4 * 0.2646 : 2.0);
}

void TstZWRenderer::setDesignValues_data()
{
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("edge");
    QTest::addColumn<double>("expectedDelta");
    QTest::addColumn<double>("expectedEdge");

    QTest::newRow("strong shadow is capped") << 0.5 << 0.2 << 76.5 << 0.2;
    QTest::newRow("zero gives the least step") << 0.0 << 0.0 << 7.65 << 0.1;
    QTest::newRow("0.1") << 0.1 << 0.04 << 25.5 << 0.1;
    QTest::newRow("edge just above the limit") << 0.3 << 0.06 << 76.5 << 0.06;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN()
                         << std::numeric_limits<double>::quiet_NaN() << 7.65 << 0.1;
}

void TstZWRenderer::setDesignValues()
{
    QFETCH(double, lightness);
    QFETCH(double, edge);
    QFETCH(double, expectedDelta);
    QFETCH(double, expectedEdge);

    DesignRecord design;
    design.setValue<double>(352, lightness);
    design.setValue<double>(360, edge);
    ZWRenderer renderer(Mm, Mm);
    renderer.setDesignValues(design);
    // The lightness is taken to single precision first.
    QVERIFY2(std::abs(renderer.lightnessDelta() - expectedDelta) < 1e-4,
             qPrintable(QString::number(renderer.lightnessDelta())));
    QCOMPARE(renderer.edgeFactor(), expectedEdge);
}

void TstZWRenderer::everyKindPaintsInsideItsRectangle_data()
{
    QTest::addColumn<int>("kind");
    for (int kind = 1; kind <= 26; ++kind)
        QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(kind))) << kind;
}

// Each symbol fits the rectangle of its record (placed away from the image's corner), and
// paints something there.
void TstZWRenderer::everyKindPaintsInsideItsRectangle()
{
    QFETCH(int, kind);

    QImage image = transparentImage(80, 80);
    const ZWRenderer renderer(Mm, Mm);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(kind, 3, 41, 41, 20, 15), &image), 0);
    const QRect area = paintedArea(image);
    QVERIFY(!area.isEmpty());
    // Antialiased outlines may touch the pixel beside the rectangle.
    QVERIFY2(QRect(19, 14, 43, 43).contains(area),
             qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
}

void TstZWRenderer::unknownKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("0") << 0;
    QTest::newRow("27") << 27;
    QTest::newRow("255") << 255;
}

void TstZWRenderer::unknownKind()
{
    QFETCH(int, kind);

    QImage image = transparentImage(20, 20);
    const ZWRenderer renderer(Mm, Mm);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(kind, 3, 20, 20), &image), -1);
    QVERIFY(paintedArea(image).isEmpty());
}

void TstZWRenderer::geometry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<QRect>("filled");

    // 10 x 10: u = 4, h = 2, q = 1, centre (4.5, 4.5); the square has a = 3.
    QTest::newRow("square 10x10") << 3 << 10 << 10 << QRect(2, 2, 6, 6);
    // Bar: (cx - q, cy - u, 2q, 2u) = (3.5, 0.5, 2, 8).
    QTest::newRow("bar 10x10") << 2 << 10 << 10 << QRect(4, 1, 2, 8);
    // The smaller side decides u: 20 x 10 has u = 4 and centre (9.5, 4.5).
    QTest::newRow("bar 20x10") << 2 << 20 << 10 << QRect(9, 1, 2, 8);
    // 1 x 1 still has u = 1: the bar (cx - 0.25, cy - 1, 0.5, 2) around (0.5, 0.5) reaches
    // below its one pixel.
    QTest::newRow("bar 1x1") << 2 << 1 << 1 << QRect(0, 0, 1, 2);
}

// Fills without antialiasing cover the pixels whose centres lie inside the shape, so the
// filled area shows the unit and the centre.
void TstZWRenderer::geometry()
{
    QFETCH(int, kind);
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(QRect, filled);

    QImage image = transparentImage(widthPx + 4, heightPx + 4);
    const ZWRenderer renderer(Mm, Mm);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(kind, 1, widthPx, heightPx), &image), 0);
    QCOMPARE(paintedArea(image), filled);
}

void TstZWRenderer::flagsChooseFillAndOutline()
{
    const ZWRenderer renderer(Mm, Mm);
    // Flags 0: nothing painted, still success.
    QImage none = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(12, 0, 40, 40), &none), 0);
    QVERIFY(paintedArea(none).isEmpty());

    // Disc of radius u - q = 15 - 3.75 about (19.5, 19.5): fill is colour 2 (green).
    QImage filled = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(12, 1, 40, 40), &filled), 0);
    QCOMPARE(filled.pixelColor(19, 19), QColor(0, 255, 0));
    QCOMPARE(qAlpha(filled.pixel(19, 3)), 0);

    // Outline only: a red circle of that radius, the inside stays empty.
    QImage outlined = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(12, 2, 40, 40), &outlined), 0);
    QCOMPARE(qAlpha(outlined.pixel(19, 19)), 0);
    const QColor edge = outlined.pixelColor(19, 8);  // 19.5 - 11.25 = 8.25
    QVERIFY(edge.alpha() > 0);
    QCOMPARE(edge.green(), 0);
    QVERIFY(edge.red() > 0);
    QCOMPARE(paintedArea(outlined), paintedArea(filled).adjusted(-1, -1, 1, 1) & paintedArea(outlined));
}

// The bar of kind 2 turned by 90 degrees lies across.
void TstZWRenderer::rotation()
{
    const ZWRenderer renderer(Mm, Mm);
    SymbolRecord record = symbol(2, 1, 10, 10);
    record.setValue<float>(20, 90.0f);
    QImage image = transparentImage(10, 10);
    QCOMPARE(renderer.drawSymbolOnDevice(record, &image), 0);
    QCOMPARE(paintedArea(image), QRect(1, 4, 8, 2));

    // A rotation that is not a number paints as unturned.
    record.setValue<float>(20, std::numeric_limits<float>::quiet_NaN());
    QImage unturned = transparentImage(10, 10);
    QCOMPARE(renderer.drawSymbolOnDevice(record, &unturned), 0);
    QCOMPARE(paintedArea(unturned), QRect(4, 1, 2, 8));
}

void TstZWRenderer::colorsOutOfRangeAreClamped()
{
    const ZWRenderer renderer(Mm, Mm);
    SymbolRecord record = symbol(3, 1, 10, 10);
    record.setValue<float>(36, 7.0f);
    record.setValue<float>(40, -3.0f);
    record.setValue<float>(44, std::numeric_limits<float>::quiet_NaN());
    record.setValue<float>(16, 2.0f);
    QImage image = transparentImage(10, 10);
    QCOMPARE(renderer.drawSymbolOnDevice(record, &image), 0);
    QCOMPARE(image.pixelColor(4, 4), QColor(255, 0, 0));
}

// Kinds 21 and 22 ignore the record's colours, flags and rotation; 21 has the squares.
void TstZWRenderer::emblem()
{
    const ZWRenderer renderer(Mm, Mm);
    const QColor blue(30, 80, 175);
    SymbolRecord framed = symbol(21, 0, 40, 40);
    framed.setValue<float>(20, 45.0f);
    QImage image = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(framed, &image), 0);
    QCOMPARE(image.pixelColor(0, 0), blue);
    QCOMPARE(image.pixelColor(38, 38), blue);  // the square spans -0.5 .. 39.5
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::white));
    QSet<QRgb> colors;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            colors.insert(image.pixel(x, y));
    QVERIFY(colors.contains(blue.rgb()) && colors.contains(QColor(Qt::white).rgb()));

    QImage bare = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(22, 0, 40, 40), &bare), 0);
    QCOMPARE(qAlpha(bare.pixel(0, 0)), 0);
    QVERIFY(!paintedArea(bare).isEmpty());
}

void TstZWRenderer::failures()
{
    const ZWRenderer renderer(Mm, Mm);
    const SymbolRecord record = symbol(3, 3, 10, 10);
    QCOMPARE(renderer.drawSymbol(record, nullptr), -3);
    QCOMPARE(renderer.drawSymbolOnDevice(record, nullptr), -3);
    QImage nullImage;
    QCOMPARE(renderer.drawSymbolOnDevice(record, &nullImage), -3);

    QImage image = transparentImage(10, 10);
    QPainter painter(&image);
    QPainter inactive;
    QCOMPARE(renderer.drawSymbol(record, &inactive), -3);
    painter.setViewport(0, 0, 0, 5);
    QCOMPARE(renderer.drawSymbol(record, &painter), -2);
    painter.setViewport(0, 0, 10, 10);
    QCOMPARE(renderer.drawSymbol(record, &painter), 0);
}

// A record shorter than a symbol record reads as zeros past its end.
void TstZWRenderer::shortRecordReadsNothingOutside()
{
    TestRecord<9> shortRecord;
    shortRecord.setValue<quint8>(8, 3);
    QImage image = transparentImage(10, 10);
    const ZWRenderer renderer(Mm, Mm);
    // Kind 3 of zero size: u is 1, a = 1; painted at the origin without reading past byte 8.
    QCOMPARE(renderer.drawSymbolOnDevice(shortRecord, &image), 0);
    QVERIFY(paintedArea(image).isEmpty());
}

KRS_TEST_MAIN(TstZWRenderer)
#include "tst_zwrenderer.moc"
