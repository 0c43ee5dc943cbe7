#include "krstest.h"
#include "renderrecords.h"

#include "engine/zwrenderer.h"

#include <QImage>
#include <QPainter>

#include <limits>

using namespace RenderRecords;

namespace {

// The frame of every test: 60 x 40 pixels at (10, 10), 8 pixels wide.
const QRect Outer(10, 10, 60, 40);
constexpr int Width = 8;

QImage drawn(const ZWQobject &record, int sides = 15, const QColor &background = QColor(),
             int *result = nullptr)
{
    QImage image = transparentImage(80, 60);
    QPainter painter(&image);
    const ZWRenderer renderer(Mm, Mm);
    const int code = renderer.drawBorder(record, &painter, sides, &background);
    if (result)
        *result = code;
    return image;
}

bool isEmpty(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

class TstZWRendererBorders : public QObject
{
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void everyStyle_data();
    void everyStyle();
    void flatRing();
    void sideMasks();
    void backgroundPart();
    void roundedFrames();
    void shadow();
    void focusFrameOfZeroWidth();
    void painterState();
    void hostileValues_data();
    void hostileValues();
};

void TstZWRendererBorders::checks_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("sides");
    QTest::addColumn<bool>("validBackground");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("painted");

    QTest::newRow("style 0 paints nothing") << 0 << Width << 15 << false << 0 << false;
    QTest::newRow("style 32 is not drawable") << 32 << Width << 31 << true << -1 << false;
    QTest::newRow("width 0 paints nothing") << 3 << 0 << 15 << false << 0 << false;
    QTest::newRow("background without colour") << 3 << Width << 31 << false << -5 << false;
    // Unknown styles fail only after the background part is painted.
    QTest::newRow("style 11 after the background") << 11 << Width << 31 << true << -1 << true;
    QTest::newRow("style 11 without background") << 11 << Width << 15 << false << -1 << false;
}

void TstZWRendererBorders::checks()
{
    QFETCH(int, style);
    QFETCH(int, widthPx);
    QFETCH(int, sides);
    QFETCH(bool, validBackground);
    QFETCH(int, result);
    QFETCH(bool, painted);

    int code = 0;
    const QImage image = drawn(frame(style, Outer, widthPx, 0), sides,
                               validBackground ? QColor(Qt::yellow) : QColor(), &code);
    QCOMPARE(code, result);
    QCOMPARE(!paintedArea(image).isEmpty(), painted);
}

void TstZWRendererBorders::everyStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("radiusPx");
    for (int style = 1; style <= 10; ++style) {
        QTest::newRow(qPrintable(QStringLiteral("style %1 square").arg(style))) << style << 0;
        QTest::newRow(qPrintable(QStringLiteral("style %1 rounded").arg(style))) << style << 6;
    }
}

// Each style paints inside its rectangle and leaves the inner rectangle free. The bevelled
// styles run from their outer colour at the outer edge to the inner colour at the inner edge:
// probed at the middle of the left side (colours A to B) and of the right side (C to D).
void TstZWRendererBorders::everyStyle()
{
    QFETCH(int, style);
    QFETCH(int, radiusPx);

    const ZWQbcgrahm record = frame(style, Outer, Width, radiusPx);
    int code = -9;
    const QImage image = drawn(record, 15, QColor(), &code);
    QCOMPARE(code, 0);
    // The wedges of rounded corners may touch the pixel beside the rectangle.
    QVERIFY(Outer.adjusted(-1, -1, 1, 1).contains(paintedArea(image)));
    QVERIFY(isEmpty(image, Outer.center().x(), Outer.center().y()));
    QVERIFY(isEmpty(image, Outer.left() + Width + 1, Outer.center().y()));

    QColor a, b, c, d;
    ZWRenderer::frameColors(record, a, b, d, c);
    const int midY = Outer.center().y();
    const int left = Outer.left();
    const int right = Outer.left() + Outer.width() - 1;
    if (style == 7) {
        // The shadow lies right of and below the inner rectangle only.
        QVERIFY(isEmpty(image, left + 1, midY));
        QVERIFY(!isEmpty(image, right - Width + 1, midY));
        return;
    }
    if (style == 1 || style == 2) {
        const QColor ring = style == 1 ? c : a;
        QVERIFY(near(image.pixelColor(left, midY), ring, 2));
        QVERIFY(near(image.pixelColor(right, midY), ring, 2));
        return;
    }
    // One pixel of eight from the edge the gradient has moved an eighth of the way at most.
    const auto check = [&](int x, const QColor &expected) {
        const QColor actual = image.pixelColor(x, midY);
        QVERIFY2(near(actual, expected, 40),
                 qPrintable(QStringLiteral("x %1: %2, expected %3")
                                .arg(x)
                                .arg(describe(actual), describe(expected))));
    };
    check(left, a);
    check(left + Width - 1, b);
    check(right, c);
    check(right - Width + 1, d);
}

// Styles 1 and 2 fill the whole ring whatever side bits are set; with none nothing is drawn.
void TstZWRendererBorders::flatRing()
{
    const QImage leftOnly = drawn(frame(1, Outer, Width, 0), 1);
    QCOMPARE(leftOnly.pixelColor(40, 10), QColor(Qt::blue));
    QCOMPARE(leftOnly.pixelColor(69, 30), QColor(Qt::blue));
    QCOMPARE(leftOnly.pixelColor(10, 10), QColor(Qt::blue));
    QVERIFY(paintedArea(drawn(frame(1, Outer, Width, 0), 0)).isEmpty());

    // The ring replaces what lies below it instead of blending.
    QImage image = transparentImage(80, 60);
    image.fill(Qt::white);
    QPainter painter(&image);
    const ZWRenderer renderer(Mm, Mm);
    const QColor none;
    QCOMPARE(renderer.drawBorder(frame(2, Outer, Width, 0, Qt::red, Qt::blue, 0.5f), &painter, 15,
                                 &none),
             0);
    painter.end();
    QCOMPARE(image.pixelColor(10, 30).alpha(), 128);
}

// A bevel paints only the sides in the mask; square corners only where both their sides are.
void TstZWRendererBorders::sideMasks()
{
    const QImage leftRight = drawn(frame(3, Outer, Width, 0), 1 | 4);
    QVERIFY(!isEmpty(leftRight, 10, 30));
    QVERIFY(!isEmpty(leftRight, 69, 30));
    QVERIFY(isEmpty(leftRight, 40, 10));   // top side
    QVERIFY(isEmpty(leftRight, 40, 49));   // bottom side
    QVERIFY(isEmpty(leftRight, 10, 10));   // no corner squares
    QVERIFY(isEmpty(leftRight, 69, 49));

    const QImage leftTop = drawn(frame(3, Outer, Width, 0), 1 | 2);
    QVERIFY(!isEmpty(leftTop, 10, 10));    // the corner joining the two
    QVERIFY(isEmpty(leftTop, 69, 10));
    QVERIFY(isEmpty(leftTop, 10, 49));
    // The top-left corner square runs from B at the corner point to A outside.
    QVERIFY(near(leftTop.pixelColor(10, 10), QColor(Qt::blue), 60));
}

// Bit 4 paints the background part inside the frame: a band of one millimetre for every style,
// and for the bevels the ring beneath their frame.
void TstZWRendererBorders::backgroundPart()
{
    int code = -9;
    const QImage flat = drawn(frame(1, Outer, Width, 0), 16, Qt::yellow, &code);
    QCOMPARE(code, 0);
    // One millimetre (4 pixels) inside the frame's inner edge.
    QCOMPARE(flat.pixelColor(10 + Width + 1, 30), QColor(Qt::yellow));
    QVERIFY(isEmpty(flat, 10 + Width + 5, 30));
    QVERIFY(isEmpty(flat, 10, 30));  // no side bit: no ring

    const QImage bevel = drawn(frame(5, Outer, Width, 0), 16, Qt::yellow, &code);
    QCOMPARE(code, 0);
    QCOMPARE(bevel.pixelColor(14, 30), QColor(Qt::yellow));
    QVERIFY(isEmpty(bevel, 40, 30));
}

void TstZWRendererBorders::roundedFrames()
{
    // The outer corner pixel lies outside the rounding; square corners cover it.
    const QImage rounded = drawn(frame(3, Outer, Width, 6));
    QVERIFY(qAlpha(rounded.pixel(10, 10)) < 64);
    QVERIFY(qAlpha(rounded.pixel(69, 49)) < 64);
    QVERIFY(!isEmpty(rounded, 16, 16));
    const QImage square = drawn(frame(3, Outer, Width, 0));
    QCOMPARE(qAlpha(square.pixel(10, 10)), 255);

    // Rounded corners are painted whatever the mask says.
    const QImage leftOnly = drawn(frame(3, Outer, Width, 6), 1);
    QVERIFY(!isEmpty(leftOnly, 66, 13));

    // A radius beyond half the width counts as none.
    const QImage tooRound = drawn(frame(3, Outer, Width, 31));
    QCOMPARE(qAlpha(tooRound.pixel(10, 10)), 255);

    // A radius beyond the frame width rounds the inner edge of a flat ring with R - N.
    // Both edges are arcs about (22, 22), of radius 12 and 10.
    const QImage flat = drawn(frame(1, Outer, 2, 12));
    QVERIFY(near(flat.pixelColor(14, 14), QColor(Qt::blue), 4));
    QVERIFY(qAlpha(flat.pixel(10, 10)) < 64);
    const QImage flatSquare = drawn(frame(1, Outer, 2, 0));
    QVERIFY(isEmpty(flatSquare, 14, 14));
}

// The shadow ignores the mask and the record's colours and fades outward.
void TstZWRendererBorders::shadow()
{
    const QImage image = drawn(frame(7, Outer, Width, 0, Qt::red, Qt::red), 0);
    const QColor inner = image.pixelColor(62, 30);
    const QColor outer = image.pixelColor(69, 30);
    QVERIFY(inner.alpha() > outer.alpha());
    QVERIFY(near(QColor(inner.red(), inner.green(), inner.blue()), QColor(153, 153, 153), 3));
    QVERIFY(!isEmpty(image, 40, 49));
    QVERIFY(isEmpty(image, 40, 10));
    QVERIFY(isEmpty(image, 10, 30));
}

// Style 10 is at least three pixels wide, even with no width at all.
void TstZWRendererBorders::focusFrameOfZeroWidth()
{
    const QImage image = drawn(frame(10, Outer, 0, 0));
    QVERIFY(!isEmpty(image, 10, 30));
    QVERIFY(isEmpty(image, 13, 30));
    QCOMPARE(paintedArea(image), Outer);
}

void TstZWRendererBorders::painterState()
{
    const ZWRenderer renderer(Mm, Mm);
    const QColor none;
    QCOMPARE(renderer.drawBorder(frame(3, Outer, Width, 0), nullptr, 15, &none), -3);
    QPainter inactive;
    QCOMPARE(renderer.drawBorder(frame(3, Outer, Width, 0), &inactive, 15, &none), -2);
    QImage image = transparentImage(80, 60);
    QPainter painter(&image);
    painter.setViewport(0, 0, 10, 0);
    QCOMPARE(renderer.drawBorder(frame(3, Outer, Width, 0), &painter, 15, &none), -2);
    painter.setViewport(0, 0, 80, 60);

    const QTransform moved = QTransform::fromTranslate(3, 2);
    painter.setTransform(moved);
    painter.setBrush(Qt::green);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QCOMPARE(renderer.drawBorder(frame(4, Outer, Width, 6), &painter, 31, &none), -5);
    QCOMPARE(renderer.drawBorder(frame(4, Outer, Width, 6), &painter, 15, &none), 0);
    QCOMPARE(painter.transform(), moved);
    QCOMPARE(painter.brush(), QBrush(Qt::green));
    QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_Multiply);
    // Left so, as every caller of the renderer expects.
    QVERIFY(painter.renderHints() & QPainter::Antialiasing);
    QCOMPARE(painter.pen().style(), Qt::NoPen);
}

void TstZWRendererBorders::hostileValues_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *name;
        int offset;
    } fields[] = {{"radius", 40}, {"width", 48}, {"x", 80}, {"y", 88}, {"w", 96}, {"h", 104}};
    for (const auto &field : fields) {
        for (const double value : {nan, inf, -inf, 1e300, -1e300, 6e8}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(field.name)).arg(value)))
                << field.offset << value;
        }
    }
}

// Values a broken record may hold: every style answers, the painter stays usable, and
// whatever is painted lies on the image.
void TstZWRendererBorders::hostileValues()
{
    QFETCH(int, offset);
    QFETCH(double, value);
    const ZWRenderer renderer(Mm, Mm);
    const QColor background(Qt::yellow);
    for (int style = 0; style <= 12; ++style) {
        ZWQbcgrahm record = frame(style, Outer, Width, 6);
        record.setValue<double>(offset, value);
        record.setValue<float>(12, std::numeric_limits<float>::quiet_NaN());
        QImage image = transparentImage(80, 60);
        QPainter painter(&image);
        const int code = renderer.drawBorder(record, &painter, 31, &background);
        QVERIFY(code == 0 || code == -1);
        QVERIFY(painter.isActive());
    }
}

KRS_TEST_MAIN(TstZWRendererBorders)
#include "tst_zwrendererborders.moc"
