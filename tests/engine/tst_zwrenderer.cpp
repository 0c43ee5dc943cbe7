/*
 * Tests ZWRenderer on records built field by field and checks painted pixels, return codes and
 * derived colours. symbol() writes pixel sizes as millimetres, a renderer with 0.25 mm per pixel
 * turns them back into pixels, and the result is read from a transparent image, often through
 * paintedArea(). Further tests cover the unit conversion, the values taken from a design record
 * and the colour functions. Fields are addressed by byte offset, so the offsets here must agree
 * with those the renderer reads.
 */
#include "krstest.h"

#include "engine/zwrenderer.h"
#include "records/zwqobject.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

// A record of a given size, zero-filled: symbol records (104 bytes) and design records (648).
template <int Size>
class TestRecord : public ZWQobject
{
public:
    // The member initializer has zeroed the bytes before this body runs, so a field that a test
    // does not set reads as 0. The header then goes over the start of the buffer with Size as its
    // length.
    TestRecord()
    {
        bchcmd header;
        header.lenc = Size;
        header.toBytes(m_bytes);
    }
    // Points into the object itself, so the pointer is valid only as long as the record lives.
    char *getPackage() override { return m_bytes; }
    int recordSize() const override { return Size; }

private:
    // Aligned to 8 so that the double fields, at offsets such as 72, 88 and 352, are aligned too.
    alignas(8) char m_bytes[Size] = {};
};

using SymbolRecord = TestRecord<104>;
using DesignRecord = TestRecord<648>;

// 0.25 mm per pixel on both axes: whole pixels are easy to write as millimetres.
constexpr double Mm = 0.25;

// Builds a symbol record from lengths in pixels. Flag 1 asks for the fill, 2 for the outline, 3
// for both. The record holds millimetres: a width of 41 pixels is stored as 10.25.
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
    // Starts as a null rectangle, and uniting that with another gives the other one, so the first
    // painted pixel does not pull in the corner (0, 0). If nothing is painted, the result is
    // empty.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data: it calls that first and then
// runs the test once per row. The QFETCH names and types in a test must therefore match the
// columns its _data slot adds.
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
    void filledAndHollowParts_data();
    void filledAndHollowParts();
    void rotation();
    void colorsOutOfRangeAreClamped();
    void emblem();
    void failures();
    void shortRecordReadsNothingOutside();
    void emblemLeavesThePainterAsItWas();

    void errorText_data();
    void errorText();
    void lightnessPair_data();
    void lightnessPair();
    void frameColorShifts();
    void blendColor();
    void fillPath();
    void frameColors_data();
    void frameColors();
    void factorsChangeInPlace();
};

void TstZWRenderer::factors_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("expectedX");
    QTest::addColumn<double>("expectedY");

    // The fallback is the pixel size at 96 dpi: 25.4 mm per inch over 96, about 0.2646 mm. Each
    // axis falls back on its own, so an infinite x leaves a valid y at 0.3.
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
    // No design record has been applied yet, so these are the starting values; 25.5 is 0.1 of the
    // lightness range 255.
    QCOMPARE(renderer.lightnessDelta(), 25.5);
    QCOMPARE(renderer.edgeFactor(), 0.1);
    // Half a pixel is added before rounding down: 25.4 / 0.25 = 101.6 gives 102, and the fallback
    // factor gives 96.
    QCOMPARE(renderer.mmToPixels(25.4, true), int(std::floor(25.4 / expectedX + 0.5)));
}

void TstZWRenderer::mmToPixels_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("pixels");

    QTest::newRow("0 mm") << 0.0 << true << 0;
    QTest::newRow("negative") << -2.0 << true << 0;
    // 0.01 / 0.2646 is about 0.04 and would round to 0; a positive length is raised to one pixel
    // so that a thin line does not vanish.
    QTest::newRow("tiny length is one pixel") << 0.01 << true << 1;
    QTest::newRow("1 mm") << 1.0 << true << 4;
    QTest::newRow("half rounds up") << 0.2646 * 2.5 << true << 3;
    // The only row that uses the vertical factor: 1 / 0.5 = 2.
    QTest::newRow("vertical factor") << 1.0 << false << 2;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << true << 0;
    // Casting a double beyond the range of int is undefined in C++, so the value has to be capped
    // before the cast.
    QTest::newRow("beyond int") << 1e300 << true << std::numeric_limits<int>::max();
}

void TstZWRenderer::mmToPixels()
{
    QFETCH(double, mm);
    QFETCH(bool, horizontal);
    QFETCH(int, pixels);

    const ZWRenderer renderer(0.2646, 0.5);
    QCOMPARE(renderer.mmToPixels(mm, horizontal), pixels);
    // The way back involves no rounding: 4 pixels at 0.5 mm are 2.0 mm.
    QCOMPARE(renderer.pixelsToMm(4, horizontal), horizontal ? 4 * 0.2646 : 2.0);
}

void TstZWRenderer::setDesignValues_data()
{
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("edge");
    QTest::addColumn<double>("expectedDelta");
    QTest::addColumn<double>("expectedEdge");

    // The lightness share is held between 0.03 and 0.3: 0.5 gives 0.3 * 255 = 76.5, and 0 gives
    // 0.03 * 255 = 7.65. The edge works differently: 0.06 is kept, but 0.04 is replaced by the
    // default 0.1, not by the nearest permitted value.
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
    // 0.1 as a float times 255 is about 25.5000004. QCOMPARE on doubles tolerates only about one
    // part in 10^12 and would reject that, hence the wider margin for the lightness.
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
    // The rectangle covers x 20 to 60 and y 15 to 55; the permitted area is one pixel wider on
    // each side, 19 to 61 and 14 to 56. A symbol that ignored its position would land near the
    // image's corner and fail.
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
    // 0 and 27 lie directly beside the known kinds 1 to 26, and 255 is the largest value the kind
    // byte can hold.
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

    // The four spare columns and rows at the right and bottom let paint beyond the rectangle show;
    // the 1 x 1 bar needs them for its second row.
    QImage image = transparentImage(widthPx + 4, heightPx + 4);
    const ZWRenderer renderer(Mm, Mm);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(kind, 1, widthPx, heightPx), &image), 0);
    // Where an edge falls exactly on pixel centres, the expected areas leave out the left or top
    // pixel and include the right or bottom one. The 10 x 10 bar spans x 3.5 to 5.5: column 3,
    // with its centre at 3.5, stays empty, and columns 4 and 5 are filled.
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
    // The disc's top is at 19.5 - 11.25 = 8.25, so row 3 lies well outside it.
    QCOMPARE(qAlpha(filled.pixel(19, 3)), 0);

    // Outline only: a red circle of that radius, the inside stays empty.
    QImage outlined = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(12, 2, 40, 40), &outlined), 0);
    QCOMPARE(qAlpha(outlined.pixel(19, 19)), 0);
    const QColor edge = outlined.pixelColor(19, 8);  // 19.5 - 11.25 = 8.25
    // The outline is antialiased, so this pixel may be partly transparent and its exact colour is
    // not fixed; what must hold is some red and no green.
    QVERIFY(edge.alpha() > 0);
    QCOMPARE(edge.green(), 0);
    QVERIFY(edge.red() > 0);
    // An intersection equals its second operand only if that one lies inside the first, so this
    // requires the outline to reach at most one pixel beyond the fill on each side.
    QCOMPARE(paintedArea(outlined), paintedArea(filled).adjusted(-1, -1, 1, 1) & paintedArea(outlined));
}

void TstZWRenderer::filledAndHollowParts_data()
{
    // Each row names one pixel that must be filled and one that must stay empty, which tells a
    // shape with a hole or gap from a solid one.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("filled");
    QTest::addColumn<QPoint>("hollow");

    // 40 x 40: u = 15, h = 7.5, q = 3.75, centre (19.5, 19.5).
    QTest::newRow("3 square") << 3 << QPoint(19, 19) << QPoint(5, 5);
    // (8, 8) lies in the open corner between two arms of the plus.
    QTest::newRow("11 plus") << 11 << QPoint(19, 19) << QPoint(8, 8);
    // The centre of pixel (6, 6) is 13 away from the disc's centre on both axes, about 18.4 in
    // all, beyond the radius 11.25.
    QTest::newRow("12 disc") << 12 << QPoint(19, 19) << QPoint(6, 6);
    // Ring from 7.5 to 15 with the bar above the centre; below the centre lies the hole.
    QTest::newRow("13 power sign") << 13 << QPoint(30, 19) << QPoint(19, 23);
    // Inner triangle (13.6, 28.9) (19.5, 17.1) (25.4, 28.9) cut out of the outer one.
    QTest::newRow("14 warning triangle") << 14 << QPoint(19, 31) << QPoint(19, 25);
    // Ring about (19.5, 12) from 7.5 to 11.25.
    QTest::newRow("15 pin") << 15 << QPoint(28, 12) << QPoint(19, 12);
    // Hole of radius 4.7 in the centre, body up to 10.3.
    QTest::newRow("16 gear") << 16 << QPoint(27, 19) << QPoint(19, 19);
    // Half discs of radius 9 cut left and right of the bar of width 7.5.
    QTest::newRow("19 ring with bar") << 19 << QPoint(19, 19) << QPoint(25, 19);
    // The pixel centre (19.5, 8.5) lies 11 above the middle, in the filled body; the middle itself
    // belongs to the part cut out.
    QTest::newRow("20 no entry") << 20 << QPoint(19, 8) << QPoint(19, 19);
    // Kinds 25 and 26 share their points: 12 below the centre the band is filled, and the middle
    // is open.
    QTest::newRow("25 circular arrow") << 25 << QPoint(19, 31) << QPoint(19, 19);
    QTest::newRow("26 circular arrow") << 26 << QPoint(19, 31) << QPoint(19, 19);
}

// Fills without antialiasing: a filled part has the fill colour, a hole nothing.
void TstZWRenderer::filledAndHollowParts()
{
    QFETCH(int, kind);
    QFETCH(QPoint, filled);
    QFETCH(QPoint, hollow);

    QImage image = transparentImage(40, 40);
    const ZWRenderer renderer(Mm, Mm);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(kind, 1, 40, 40), &image), 0);
    // Exact equality works because flag 1 draws no red outline and an unblurred fill leaves no
    // blended pixels.
    QCOMPARE(image.pixelColor(filled), QColor(0, 255, 0));
    QCOMPARE(qAlpha(image.pixel(hollow)), 0);
}

// The bar of kind 2 turned by 90 degrees lies across.
void TstZWRenderer::rotation()
{
    const ZWRenderer renderer(Mm, Mm);
    SymbolRecord record = symbol(2, 1, 10, 10);
    // Offset 20 is the rotation in degrees. Turning by 90 about the centre (4.5, 4.5) swaps the
    // axes, so the filled area at (4, 1), 2 wide and 8 high, moves to (1, 4), 8 wide and 2 high.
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
    // Offsets 36, 40 and 44 are red, green and blue of colour 2. 7 is cut to 1, -3 and NaN become
    // 0, and the 2 at offset 16 does not spoil the result, which is opaque red.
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
    // With flags 0 a kind such as 12 paints nothing, and 45 degrees would turn the square's corner
    // away from pixel (0, 0): that pixel is about 27 from the centre, a turned side only 20. A
    // blue corner therefore shows that both fields are ignored.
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
    // rgb() sets the alpha to 255, so only fully opaque blue and white count, not blended shades.
    QVERIFY(colors.contains(blue.rgb()) && colors.contains(QColor(Qt::white).rgb()));

    QImage bare = transparentImage(40, 40);
    QCOMPARE(renderer.drawSymbolOnDevice(symbol(22, 0, 40, 40), &bare), 0);
    // Kind 22 has no square behind it, so its corner stays transparent.
    QCOMPARE(qAlpha(bare.pixel(0, 0)), 0);
    QVERIFY(!paintedArea(bare).isEmpty());
}

void TstZWRenderer::failures()
{
    const ZWRenderer renderer(Mm, Mm);
    const SymbolRecord record = symbol(3, 3, 10, 10);
    QCOMPARE(renderer.drawSymbol(record, nullptr), -3);
    // A device that cannot be painted on gives an inactive painter, whose viewport is empty.
    QCOMPARE(renderer.drawSymbolOnDevice(record, nullptr), -2);
    QImage nullImage;
    QCOMPARE(renderer.drawSymbolOnDevice(record, &nullImage), -2);

    QImage image = transparentImage(10, 10);
    QPainter painter(&image);
    QPainter inactive;
    QCOMPARE(renderer.drawSymbol(record, &inactive), -2);
    // A width of 0 is enough, even with a height of 5. Once the viewport is set back, the same
    // painter and record give 0, so the failure came from the viewport alone.
    painter.setViewport(0, 0, 0, 5);
    QCOMPARE(renderer.drawSymbol(record, &painter), -2);
    painter.setViewport(0, 0, 10, 10);
    QCOMPARE(renderer.drawSymbol(record, &painter), 0);
}

// A record shorter than a symbol record reads as zeros past its end.
void TstZWRenderer::shortRecordReadsNothingOutside()
{
    // Nine bytes end with the kind at offset 8. The flags at offset 9 then read as 0, which asks
    // for neither fill nor outline, so the call succeeds and the image stays empty.
    TestRecord<9> shortRecord;
    shortRecord.setValue<quint8>(8, 3);
    QImage image = transparentImage(10, 10);
    const ZWRenderer renderer(Mm, Mm);
    // Kind 3 of zero size: u is 1, a = 1; painted at the origin without reading past byte 8.
    QCOMPARE(renderer.drawSymbolOnDevice(shortRecord, &image), 0);
    QVERIFY(paintedArea(image).isEmpty());
}

// The emblem sets its own pen and brush; the caller's painter must come back unchanged.
void TstZWRenderer::emblemLeavesThePainterAsItWas()
{
    const ZWRenderer renderer(Mm, Mm);
    for (int kind : {21, 22}) {
        QImage image = transparentImage(40, 40);
        QPainter painter(&image);
        // Pen and brush differ from those of a fresh painter, so going back to the defaults
        // instead of the caller's state would fail too.
        const QPen pen(Qt::green, 3.0);
        painter.setPen(pen);
        painter.setBrush(Qt::yellow);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QCOMPARE(renderer.drawSymbol(symbol(kind, 0, 40, 40), &painter), 0);
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.brush(), QBrush(Qt::yellow));
        QVERIFY(!(painter.renderHints() & QPainter::Antialiasing));
    }
}

void TstZWRenderer::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Codes 0 to -5 have their own text; -6 and 1, just outside on either side, share the common
    // one. The comparison is character for character, including the blank at the start of the text
    // for -3.
    QTest::newRow("0") << 0 << QStringLiteral("Alles ist ok.");
    QTest::newRow("-1") << -1 << QStringLiteral("Zu zeichnendes Symbol/Muster wurde nicht erkannt.");
    QTest::newRow("-2") << -2 << QStringLiteral("Der Viewpost hat eine negative Größe.");
    QTest::newRow("-3") << -3 << QStringLiteral(" painter/ image ist NULL.");
    QTest::newRow("-4") << -4 << QStringLiteral("jpg als Hintergrund, nicht selbstgezeichnetes Muster.");
    QTest::newRow("-5") << -5
                        << QStringLiteral("Es soll der BackgrundPart gezeichnet werden, jedoch ist "
                                          "die Farbe nicht definiert.");
    QTest::newRow("-6") << -6 << QStringLiteral("Fehlercode nicht erkannt.");
    QTest::newRow("1") << 1 << QStringLiteral("Fehlercode nicht erkannt.");
}

void TstZWRenderer::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ZWRenderer::errorText(code), text);
}

void TstZWRenderer::lightnessPair_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<double>("lightness");
    QTest::addColumn<int>("light");
    QTest::addColumn<int>("dark");
    // Light and dark lie two steps apart. Grey moves 25.5 each way, to 153.5 and 102.5, cut to 153
    // and 102. For white the light one stops at 246 and the dark one takes the whole distance: 246
    // - 51 = 195, or 246 - 153 = 93 at the capped step of 76.5. Black mirrors this: 7 + 51 = 58.
    QTest::newRow("white") << QColor(Qt::white) << 0.1 << 246 << 195;
    QTest::newRow("black") << QColor(Qt::black) << 0.1 << 58 << 7;
    QTest::newRow("middle grey") << QColor(128, 128, 128) << 0.1 << 153 << 102;
    QTest::newRow("white, strongest step") << QColor(Qt::white) << 0.5 << 246 << 93;
}

// The companions stay inside the lightness range; hue, saturation and alpha are kept.
void TstZWRenderer::lightnessPair()
{
    QFETCH(QColor, base);
    QFETCH(double, lightness);
    QFETCH(int, light);
    QFETCH(int, dark);

    DesignRecord design;
    design.setValue<double>(352, lightness);
    ZWRenderer renderer(Mm, Mm);
    renderer.setDesignValues(design);
    QColor lightColor, darkColor;
    renderer.lightnessPair(base, lightColor, darkColor);
    QCOMPARE(lightColor.lightness(), light);
    QCOMPARE(darkColor.lightness(), dark);

    // White, black and grey have no hue, so hue and saturation need a saturated colour. Middle
    // lightness leaves room for a step both ways, and the alpha of 100 differs from the opaque
    // default, so losing it would show.
    const QColor red = QColor::fromHsl(0, 255, 127, 100);
    renderer.lightnessPair(red, lightColor, darkColor);
    QCOMPARE(lightColor.hslHue(), 0);
    QCOMPARE(darkColor.hslSaturation(), 255);
    QCOMPARE(lightColor.alpha(), 100);
}

void TstZWRenderer::frameColorShifts()
{
    TestRecord<112> frame;
    // Offset 12 is the opacity, which the last check of this test reads back through colour 2.
    frame.setValue<float>(12, 1.0f);
    for (int offset : {16, 20, 24})
        frame.setValue<float>(offset, 1.0f);  // colour 1 white
    // Compared through rgba() because QColor's own == also compares the colour model: the same
    // white built from HSL would count as different. White cannot get lighter nor black darker, so
    // both come back as they went in.
    QCOMPARE(ZWRenderer::lighterFirstColor(frame).rgba(), QColor(Qt::white).rgba());
    QCOMPARE(ZWRenderer::darkerSecondColor(frame).rgba(), QColor(Qt::black).rgba());  // colour 2 black

    // Blue one quarter of the range darker and lighter, truncated.
    frame.setValue<float>(16, 0.0f);
    frame.setValue<float>(20, 0.0f);
    // Colour 1 still has its blue from the loop above, and this sets the blue of colour 2, so both
    // shifts start from pure blue.
    frame.setValue<float>(36, 1.0f);
    const int blue = QColor(Qt::blue).lightness();
    // 63.75 is a quarter of 255; the cast drops the fraction, as the function under test does.
    QCOMPARE(ZWRenderer::darkerSecondColor(frame).lightness(), int(blue - 63.75));
    QCOMPARE(ZWRenderer::lighterFirstColor(frame).lightness(), int(blue + 63.75));
    QCOMPARE(ZWRenderer::lighterFirstColor(frame).hslHue(), 240);
    frame.setValue<float>(12, 0.5f);
    // 0.5 * 255 = 127.5 rounds up to 128.
    QCOMPARE(ZWRenderer::darkerSecondColor(frame).alpha(), 128);
}

void TstZWRenderer::blendColor()
{
    // Red and blue rise towards the second colour while green and alpha fall, so both directions
    // are covered. At 0.33 the alpha is 255 - 84.15 = 170.85, cut to 170.
    const QColor from(10, 200, 0, 255);
    const QColor to(20, 100, 255, 0);
    QCOMPARE(ZWRenderer::blendColor(from, to, 0.0), from);
    QCOMPARE(ZWRenderer::blendColor(from, to, 1.0), to);
    // Truncated toward zero: 200 - 100 * 0.33 = 167, 255 * 0.33 = 84.15.
    QCOMPARE(ZWRenderer::blendColor(from, to, 0.33), QColor(13, 167, 84, 170));
}

void TstZWRenderer::fillPath()
{
    QPainterPath path;
    path.addRect(2, 2, 4, 4);
    QCOMPARE(ZWRenderer::fillPath(nullptr, path, Qt::red), -3);
    QImage image = transparentImage(10, 10);
    QPainter painter(&image);
    // Without a pen the painted area is the fill alone: the path spans 2 to 6 on both axes and
    // covers pixels 2 to 5.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    // A default-constructed QColor is invalid; that is reported as -5.
    QCOMPARE(ZWRenderer::fillPath(&painter, path, QColor()), -5);
    QCOMPARE(ZWRenderer::fillPath(&painter, path, Qt::red), 0);
    // The red comes from the argument, and the caller's green brush must be in place again
    // afterwards.
    QCOMPARE(painter.brush(), QBrush(Qt::green));
    painter.end();
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::red));
    QCOMPARE(paintedArea(image), QRect(2, 2, 4, 4));
}

void TstZWRenderer::frameColors_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<QColor>("c");
    QTest::addColumn<QColor>("d");

    // Colour 1 red, colour 2 blue, alpha 1.
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const QColor darkBlue = QColor::fromHsl(240, 255, int(blue.lightness() - 63.75));
    const QColor lightRed = QColor::fromHsl(0, 255, int(red.lightness() + 63.75));
    // Changes the alpha only. Even at alpha 0 the colour keeps its red, green and blue, and the
    // rgba() comparison includes them.
    const auto faded = [](QColor color, double alpha) {
        color.setAlphaF(alpha);
        return color;
    };
    const QColor shadow = QColor::fromRgbF(0.6, 0.6, 0.6, 0.6);
    // The numbers are crossed: style 1 takes the record's second colour and style 2 its first.
    QTest::newRow("1 flat in colour 2") << 1 << blue << blue << blue << blue;
    QTest::newRow("2 flat in colour 1") << 2 << red << red << red << red;
    // darkBlue and lightRed are the quarter-range shifts that frameColorShifts() checks. Style 4
    // uses the same four colours with the two pairs in swapped order, each beginning with its
    // lighter colour.
    QTest::newRow("3") << 3 << blue << darkBlue << red << lightRed;
    QTest::newRow("4") << 4 << lightRed << red << blue << darkBlue;
    QTest::newRow("5") << 5 << blue << red << red << blue;
    QTest::newRow("6") << 6 << red << blue << blue << red;
    // The shadow is a fixed grey that takes nothing from the record's red and blue.
    QTest::newRow("7 shadow") << 7 << QColor::fromRgbF(0.6, 0.6, 0.6, 0.0) << shadow << shadow
                              << shadow;
    QTest::newRow("8") << 8 << faded(red, 0.2) << faded(red, 0.6) << faded(red, 0.2)
                       << faded(red, 0.6);
    QTest::newRow("9") << 9 << faded(blue, 0.2) << faded(blue, 0.6) << faded(blue, 0.2)
                       << faded(blue, 0.6);
    QTest::newRow("10 focus") << 10 << blue << faded(blue, 0.0) << blue << faded(blue, 0.0);
}

void TstZWRenderer::frameColors()
{
    QFETCH(int, style);
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(QColor, c);
    QFETCH(QColor, d);

    // Style at offset 8, opacity at 12, red of colour 1 at 16 and blue of colour 2 at 36; the
    // other channels stay 0, which gives the pure red and blue of the table.
    TestRecord<112> frame;
    frame.setValue<quint8>(8, quint8(style));
    frame.setValue<float>(12, 1.0f);
    frame.setValue<float>(16, 1.0f);
    frame.setValue<float>(36, 1.0f);
    QColor outA, outB, outC, outD;
    // Mind the order: the third argument receives what the table calls d, the fourth what it calls
    // c. Styles 1, 2 and 7 would not reveal a mix-up, because c and d are equal there.
    ZWRenderer::frameColors(frame, outA, outB, outD, outC);
    QCOMPARE(outA.rgba(), a.rgba());
    QCOMPARE(outB.rgba(), b.rgba());
    QCOMPARE(outC.rgba(), c.rgba());
    QCOMPARE(outD.rgba(), d.rgba());
}

// A new screen resolution keeps what the design record set.
void TstZWRenderer::factorsChangeInPlace()
{
    DesignRecord design;
    design.setValue<double>(352, 0.2);
    design.setValue<double>(360, 0.3);
    ZWRenderer renderer(Mm, Mm);
    renderer.setDesignValues(design);
    // Not a number for y leads to the same fallback as in the constructor, while x is taken as
    // given. The edge 0.3 and the lightness step 0.2 * 255 = 51 must survive, so a change of
    // resolution does not require the design record again.
    renderer.setFactors(0.5, std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(renderer.mmPerPixelX(), 0.5);
    QCOMPARE(renderer.mmPerPixelY(), 25.4 / 96.0);
    QCOMPARE(renderer.edgeFactor(), 0.3);
    QVERIFY(std::abs(renderer.lightnessDelta() - 0.2 * 255) < 1e-4);
}

// The test class is declared in a .cpp, so the moc file has to be included here, after the class,
// to supply its meta-object code.
KRS_TEST_MAIN(TstZWRenderer)
#include "tst_zwrenderer.moc"
