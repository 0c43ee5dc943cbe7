// Frames of the element renderer beside QPainter::drawRoundedRect filled with one gradient:
// 10,000 frames of every style at 200 x 100 and 20 x 20 pixels per iteration; and a form of 300
// framed elements repainted through the widget style, beside the same form of plain rounded
// rectangles, against the 16.7 ms of one frame at 60 Hz.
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
#include <QStyleOption>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int FramesPerIteration = 10000;
constexpr int FormElements = 300;
constexpr double FrameBudgetMs = 1000.0 / 60.0;

using RenderRecords::Mm;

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

void BM_RoundedRectGradient(benchmark::State &state, QSize size)
{
    QImage image(size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    const QRectF rect(QPointF(2, 2), size);
    const double radius = std::min(size.width(), size.height()) / 5;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < FramesPerIteration; ++i) {
            QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
            gradient.setColorAt(0, Qt::red);
            gradient.setColorAt(1, Qt::blue);
            painter.setBrush(gradient);
            painter.drawRoundedRect(rect, radius, radius);
        }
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

// The same element painted with the toolkit alone.
class PlainElement : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, QColor(230, 240, 250));
        gradient.setColorAt(1, QColor(170, 190, 210));
        painter.setBrush(gradient);
        painter.setPen(QPen(QColor(60, 80, 120), 2.0));
        painter.drawRoundedRect(r, 4, 4);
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
        const std::string baseline = "BM_RoundedRectGradient/" + sizeName(size);
        benchmark::RegisterBenchmark(baseline.c_str(), BM_RoundedRectGradient, size)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        for (int style = 1; style <= 10; ++style) {
            const std::string name =
                "BM_Border/style" + std::to_string(style) + "/" + sizeName(size);
            benchmark::RegisterBenchmark(name.c_str(), BM_Border, style, size)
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
