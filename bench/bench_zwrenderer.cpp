// Frames of the element renderer, each style beside the QPainter calls that draw the same frame
// plainly: 10,000 frames of every style at 200 x 100 and 20 x 20 pixels per iteration; and a
// form of 300 framed elements repainted through the widget style, beside the same form whose
// elements paint their gradient background and their frame with those plain calls, against the
// 16.7 ms of one frame at 60 Hz. The plain frame is what one would write by hand for each style:
// a ring filled with one colour for the flat styles, two gradient quads for the shadow, and for
// the bevels four sides with a gradient across their width, mitred at square corners and joined
// at rounded ones by two eighth rings per corner with a radial gradient. One rounded rectangle
// would draw less than any bevel needs.
#include "benchratio.h"
#include "renderrecords.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "engine/zwrenderinterface.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStyleOption>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int FramesPerIteration = 10000;
constexpr int FormElements = 300;
constexpr double FrameBudgetMs = 1000.0 / 60.0;

using RenderRecords::Mm;

// The colours of a frame: outer and inner of the left and top sides, of the right and bottom.
struct FrameColours
{
    QColor a, b, c, d;
};

QLinearGradient across(QPointF from, QPointF to, const QColor &start, const QColor &end)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

// An eighth of the ring around centre between the radii, from angle (degrees, counter-clockwise
// from three o'clock) on, with a radial gradient from the inner to the outer colour.
void eighthRing(QPainter &painter, QPointF centre, double outer, double inner, double angle,
                const QColor &innerColour, const QColor &outerColour)
{
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    QPainterPath path;
    path.arcMoveTo(outerRect, angle);
    path.arcTo(outerRect, angle, 45);
    if (inner > 0)
        path.arcTo(innerRect, angle + 45, -45);
    else
        path.lineTo(centre);
    path.closeSubpath();
    QRadialGradient gradient(centre, outer);
    gradient.setColorAt(inner / outer, innerColour);
    gradient.setColorAt(1, outerColour);
    painter.setBrush(gradient);
    painter.drawPath(path);
}

void plainFrame(QPainter &painter, int style, const QRectF &outer, double n, double radius, const FrameColours &colours)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (style == 10)
        n = std::max(n, 3.0);
    if (radius < 0 || outer.width() < 2 * radius)
        radius = 0;
    const QRectF inner = outer.adjusted(n, n, -n, -n);
    const double x = outer.x(), y = outer.y(), w = outer.width(), h = outer.height();
    if (style == 1 || style == 2) {
        QPainterPath ring;
        ring.addRoundedRect(outer, radius, radius);
        ring.addRoundedRect(inner, std::max(0.0, radius - n), std::max(0.0, radius - n));
        ring.setFillRule(Qt::OddEvenFill);
        painter.setBrush(style == 1 ? colours.a : colours.c);
        painter.drawPath(ring);
        return;
    }
    if (style == 7) {
        const double ir = inner.right(), it = inner.top(), ib = inner.bottom(), il = inner.left();
        painter.setBrush(across({ir, ib}, {ir + n, ib}, colours.c, colours.a));
        painter.drawPolygon(QPolygonF({{ir, it}, {ir + n, it + n}, {ir + n, ib + n}, {ir, ib}}));
        painter.setBrush(across({ir, ib}, {ir, ib + n}, colours.c, colours.a));
        painter.drawPolygon(QPolygonF({{il, ib}, {il + n, ib + n}, {ir + n, ib + n}, {ir, ib}}));
        return;
    }
    const QLinearGradient left = across({x, y}, {x + n, y}, colours.a, colours.b);
    const QLinearGradient top = across({x, y}, {x, y + n}, colours.a, colours.b);
    const QLinearGradient right = across({x + w, y}, {x + w - n, y}, colours.c, colours.d);
    const QLinearGradient bottom = across({x, y + h}, {x, y + h - n}, colours.c, colours.d);
    if (radius == 0) {
        painter.setBrush(left);
        painter.drawPolygon(QPolygonF({{x, y}, {x + n, y + n}, {x + n, y + h - n}, {x, y + h}}));
        painter.setBrush(top);
        painter.drawPolygon(QPolygonF({{x, y}, {x + w, y}, {x + w - n, y + n}, {x + n, y + n}}));
        painter.setBrush(right);
        painter.drawPolygon(QPolygonF({{x + w, y}, {x + w, y + h}, {x + w - n, y + h - n}, {x + w - n, y + n}}));
        painter.setBrush(bottom);
        painter.drawPolygon(QPolygonF({{x, y + h}, {x + n, y + h - n}, {x + w - n, y + h - n}, {x + w, y + h}}));
        return;
    }
    const double r = radius;
    const double ri = std::max(0.0, r - n);
    painter.setBrush(left);
    painter.drawRect(QRectF(x, y + r, n, h - 2 * r));
    painter.setBrush(top);
    painter.drawRect(QRectF(x + r, y, w - 2 * r, n));
    painter.setBrush(right);
    painter.drawRect(QRectF(x + w - n, y + r, n, h - 2 * r));
    painter.setBrush(bottom);
    painter.drawRect(QRectF(x + r, y + h - n, w - 2 * r, n));
    eighthRing(painter, {x + r, y + r}, r, ri, 90, colours.b, colours.a);
    eighthRing(painter, {x + r, y + r}, r, ri, 135, colours.b, colours.a);
    eighthRing(painter, {x + w - r, y + r}, r, ri, 0, colours.d, colours.c);
    eighthRing(painter, {x + w - r, y + r}, r, ri, 45, colours.b, colours.a);
    eighthRing(painter, {x + r, y + h - r}, r, ri, 180, colours.b, colours.a);
    eighthRing(painter, {x + r, y + h - r}, r, ri, 225, colours.d, colours.c);
    eighthRing(painter, {x + w - r, y + h - r}, r, ri, 270, colours.d, colours.c);
    eighthRing(painter, {x + w - r, y + h - r}, r, ri, 315, colours.d, colours.c);
}

FrameColours coloursOf(const ZWQobject &record)
{
    FrameColours colours;
    ZWRenderer::frameColors(record, colours.a, colours.b, colours.d, colours.c);
    return colours;
}

void BM_PlainFrame(benchmark::State &state, int style, QSize size)
{
    QImage image(size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    const QRect rect(QPoint(2, 2), size);
    const int radius = std::min(size.width(), size.height()) / 5;
    const int width = std::max(2, std::min(size.width(), size.height()) / 10);
    const FrameColours colours = coloursOf(RenderRecords::frame(style, rect, width, radius));
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int i = 0; i < FramesPerIteration; ++i)
            plainFrame(painter, style, rect, width, radius, colours);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * FramesPerIteration,
                                                    benchmark::Counter::kIsRate);
}

void BM_Border(benchmark::State &state, int style, QSize size)
{
    QImage image(size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    const ZWRenderer renderer(Mm, Mm);
    const QRect rect(QPoint(2, 2), size);
    const int radius = std::min(size.width(), size.height()) / 5;
    const int width = std::max(2, std::min(size.width(), size.height()) / 10);
    const ZWQbcgrahm record = RenderRecords::frame(style, rect, width, radius);
    const QColor background(Qt::white);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int i = 0; i < FramesPerIteration; ++i)
            benchmark::DoNotOptimize(renderer.drawBorder(record, &painter, 15, &background));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * FramesPerIteration,
                                                    benchmark::Counter::kIsRate);
}

// The design of the form: input fields with a bevelled, rounded frame over a gradient.
struct Design
{
    Design() : renderer(Mm, Mm)
    {
        for (int entry = 0; entry < ColorModel::ColorCount; ++entry)
            RenderRecords::setRgb(colors, 104 + 12 * entry,
                                  QColor((entry * 37) % 200 + 20, (entry * 91) % 200 + 20,
                                         (entry * 53) % 200 + 20));
        colors.rebuildColors();
        design.setValue<quint8>(122, 'e');   // kind 5 pattern: gradient
        design.setValue<double>(144, 1.0);   // rounded by 1 mm
        design.setValue<quint8>(132, 3);     // bevelled frame
        design.setValue<double>(224, 0.5);   // of 0.5 mm
        style.setRenderer(&renderer);
        style.setDesignModel(&design);
        style.setColorModel(&colors);
        style.setButtonModel(&buttons);
    }

    ZWRenderer renderer;
    DesignModel design;
    ColorModel colors;
    ButtonModel buttons;
    DynamicZWStyle style;
};

// An element whose frame and background the style paints from the design.
class FramedElement : public QFrame, public ZWRenderInterface
{
public:
    using QFrame::QFrame;
    int renderElementKind() const override { return 5; }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return true; }
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override { return false; }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &, ZWQobject &) const override {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
    }
};

// The same element painted with the plain calls: its gradient background and the bevelled,
// rounded frame of the design's width and radius in the design's colours.
class PlainElement : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const int width = std::max(1, int(0.5 / Mm + 0.5));
        static const int radius = int(1.0 / Mm + 0.5);
        static const FrameColours colours =
            coloursOf(RenderRecords::frame(3, QRect(0, 0, 60, 30), width, radius, QColor(60, 80, 120),
                                           QColor(170, 190, 210)));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        const QRectF r(rect());
        painter.setBrush(across(r.topLeft(), r.bottomLeft(), QColor(230, 240, 250), QColor(170, 190, 210)));
        painter.drawRoundedRect(r.adjusted(width, width, -width, -width), radius, radius);
        plainFrame(painter, 3, r, width, radius, colours);
    }
};

template <typename Element>
void BM_Form(benchmark::State &state)
{
    Design design;
    QWidget form;
    form.resize(20 * 64, 15 * 34);
    for (int i = 0; i < FormElements; ++i) {
        auto *element = new Element(&form);  // owned by the form
        element->setStyle(&design.style);
        element->setGeometry((i % 20) * 64 + 2, (i / 20) * 34 + 2, 60, 30);
    }
    QImage image(form.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        form.render(&image);
    }
}

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<KrsBench::Pair> pairs;
    for (const QSize size : {QSize(200, 100), QSize(20, 20)}) {
        for (int style = 1; style <= 10; ++style) {
            const std::string suffix = "/style" + std::to_string(style) + "/" + sizeName(size);
            const std::string name = "BM_Border" + suffix;
            const std::string baseline = "BM_PlainFrame" + suffix;
            benchmark::RegisterBenchmark(name.c_str(), BM_Border, style, size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark(baseline.c_str(), BM_PlainFrame, style, size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            pairs.push_back({name + "/iterations:3", baseline + "/iterations:3",
                             "10,000 frames style " + std::to_string(style) + " " + sizeName(size)});
        }
    }
    benchmark::RegisterBenchmark("BM_Form/framed", BM_Form<FramedElement>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("BM_Form/plain", BM_Form<PlainElement>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    pairs.push_back({"BM_Form/framed/iterations:20", "BM_Form/plain/iterations:20",
                     "form of 300 framed elements repainted"});

    // The form's repaint against one frame at 60 Hz, measured once more outside the library.
    Design design;
    QWidget form;
    form.resize(20 * 64, 15 * 34);
    for (int i = 0; i < FormElements; ++i) {
        auto *element = new FramedElement(&form);  // owned by the form
        element->setStyle(&design.style);
        element->setGeometry((i % 20) * 64 + 2, (i / 20) * 34 + 2, 60, 30);
    }
    QImage image(form.size(), QImage::Format_ARGB32_Premultiplied);
    form.render(&image);
    QElapsedTimer timer;
    timer.start();
    constexpr int Repaints = 20;
    for (int i = 0; i < Repaints; ++i)
        form.render(&image);
    const double ms = double(timer.nsecsElapsed()) / 1e6 / Repaints;
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    std::printf("\nform of %d framed elements: %.2f ms per repaint, %.0f%% of the %.1f ms frame budget\n",
                FormElements, ms, ms / FrameBudgetMs * 100.0, FrameBudgetMs);
    return result;
}
