// Drawn form elements against the 16.7 ms of one frame at 60 Hz, each beside the bare QPainter
// (or QSvgRenderer) calls that draw the same picture: a row chart of 32 series of 200 bars with
// its grid of 400 ticks, a composite graphic of 5,000 sub-elements, and an SVG element of three
// animated overlays.
#include "benchratio.h"
#include "contextfixture.h"
#include "renderrecords.h"

#include "records/bchcmd.h"
#include "records/zwqrecords.h"
#include "view/elements/gchart.h"
#include "view/elements/graf.h"
#include "view/elements/gsvg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QVector>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Record geometry is written as pixels times Mm, and main installs the same factor for both axes,
// so 1200 * Mm in a record stands for the 1200 pixels of Canvas.
constexpr double Mm = RenderRecords::Mm;
// About 16.67 ms. It is only printed beside the measured times, and no run fails for exceeding it.
constexpr double FrameBudgetMs = 1000.0 / 60.0;
constexpr int Series = 32;
constexpr int Bars = 200;
// Brushes and rectangles both count as parts, so this is 2,500 pairs and has to stay even.
constexpr int GraphicParts = 5000;
const QSize Canvas(1200, 800);

// Borrowed from main, which sets it before a benchmark runs. The builders below dereference it
// without a check.
ContextFixture *g_fixture = nullptr;

// Builds a record of size bytes with its header at the front. Everything the caller does not write
// afterwards stays zero, so the builders set only the fields that differ from zero. The size must
// at least hold the header, and lenc takes the whole length, header included.
QByteArray command(char group, int number, int size)
{
    QByteArray bytes(size, '\0');
    bchcmd header;
    header.lenc = quint32(size);
    header.cmgr = group;
    header.cmd = quint8(number);
    header.toBytes(bytes.data());
    return bytes;
}

// Copies the value in host byte order, which also works at unaligned offsets. Callers name T
// explicitly because it decides how many bytes are written: put<quint16> writes two even when
// handed an int. Nothing checks that offset plus that width stays inside the array.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Brings an element to the state in which it can be painted, so each builder calls it last, after
// all parts are added. The position is read only after the two apply steps, and goes into locals
// because updatePosition takes pointers.
void place(GElement &element)
{
    element.applyRecord();
    element.applyPosition();
    double x = element.gpos()->x;
    double y = element.gpos()->y;
    element.updatePosition(&x, &y);
}

std::unique_ptr<GChart> bigChart()
{
    QByteArray bytes = command('g', 17, 1760);
    bytes[9] = 1;
    put<qint16>(bytes, 30, 3);
    bytes[48] = 0x41;
    put<qint16>(bytes, 48 + 6, Series);
    // The bars need a length of 400: the last one starts at 2 * 199 = 398 and ends at 399.5.
    // BM_PlainChart divides the canvas width by the same 400.
    put<double>(bytes, 48 + 32, double(Bars * 2));
    put<double>(bytes, 168 + 40, Canvas.width() * Mm);
    put<double>(bytes, 168 + 48, Canvas.height() * Mm);
    // Writes 1.0 at offsets 224 and 272.
    for (int n = 1; n <= 2; ++n)
        put<float>(bytes, 176 + 48 * n, 1.0f);
    auto chart = std::make_unique<GChart>(bytes.constData(), g_fixture->context(), 1);
    for (int s = 0; s < Series; ++s) {
        // 32 bytes of head and 200 bars of 32 bytes make 6432. Raising Bars without this size
        // would make the loop below write past the end.
        QByteArray series = command('g', 18, 6432);
        series[29] = char(s);
        put<quint16>(series, 30, Bars);
        for (int i = 0; i < Bars; ++i) {
            // Alternates 1 and 2 by the parity of i, as the painter version alternates blue and
            // red.
            series[32 + 32 * i] = char(1 + i % 2);
            // Bar i runs from 2i to 2i + 1.5, so bar 10 covers 20 to 21.5 and leaves a gap of 0.5
            // before the next.
            put<double>(series, 32 + 32 * i + 8, 2.0 * i);
            put<double>(series, 32 + 32 * i + 16, 2.0 * i + 1.5);
        }
        chart->addChartw(ZWQbcgchartw(series.constData()));
    }
    place(*chart);
    return chart;
}

std::unique_ptr<Graf> bigGraphic()
{
    QByteArray bytes = command('g', 27, 72);
    auto graf = std::make_unique<Graf>(bytes.constData(), g_fixture->context(), 1);
    // Each turn adds a brush and then the rectangle it is meant for, so the order of the two
    // addGrafel calls matters. BM_PlainGraphic likewise sets a brush before every rectangle.
    for (int i = 0; i < GraphicParts / 2; ++i) {
        QByteArray brush = command('g', 28, 72);
        brush[9] = 2;
        put<quint16>(brush, 10, 1);
        // Cycles through seven shades, from 0 to 6/7. The painter version uses the same fraction
        // as its red component.
        put<float>(brush, 20, float(i % 7) / 7.0f);
        put<float>(brush, 32, 1.0f);
        graf->addGrafel(std::make_unique<ZWQbcgrafel>(brush.constData()));
        QByteArray rect = command('g', 28, 72);
        rect[9] = 5;
        put<quint16>(rect, 10, 257);
        // 50 columns, 24 pixels apart, and rows 16 pixels apart; i / 50 is meant as an integer
        // division. The last rectangle, i = 2499, is in column 49 and row 49, so it starts at
        // 1176, 784 and ends at 1196, 796, just inside the canvas.
        put<float>(rect, 16, float((i % 50) * 24 * Mm));
        put<float>(rect, 20, float((i / 50) * 16 * Mm));
        put<float>(rect, 24, float(20 * Mm));
        put<float>(rect, 28, float(12 * Mm));
        graf->addGrafel(std::make_unique<ZWQbcgrafel>(rect.constData()));
    }
    place(*graf);
    return graf;
}

// Index 0 gives red, 1 green and anything else blue. The rotation repeats without end, so the
// animation never finishes during a run, and a circle turned about its own centre keeps its shape,
// so the moment of a paint hardly changes the picture.
QByteArray animatedDocument(int index)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                          "<circle cx=\"50\" cy=\"50\" r=\"40\" fill=\"#%1\">"
                          "<animateTransform attributeName=\"transform\" type=\"rotate\" from=\"0 50 50\" to=\"360 50 50\" dur=\"2s\" repeatCount=\"indefinite\"/>"
                          "</circle></svg>")
        .arg(index == 0 ? "ff0000" : index == 1 ? "00ff00" : "0000ff")
        .toUtf8();
}

// Builds one element from three records: the first constructs it and the other two are merged in
// as updates. The documents follow once all three overlays are there, each addressed by its
// overlay number.
std::unique_ptr<GSvg> animatedSvg()
{
    std::unique_ptr<GSvg> svg;
    for (int overlay = 0; overlay < 3; ++overlay) {
        QByteArray bytes = command('g', 21, 104);
        bytes[12] = char(overlay);
        // The overlays start at 0, 100 and 200 pixels and are 380 wide, so they overlap.
        // BM_PlainSvg renders into the same rectangles.
        put<double>(bytes, 24 + 24, overlay * 100 * Mm);
        put<double>(bytes, 24 + 40, 380 * Mm);
        put<double>(bytes, 24 + 48, 380 * Mm);
        if (!svg) {
            svg = std::make_unique<GSvg>(bytes.constData(), g_fixture->context(), 1);
            svg->applyRecord();
        } else {
            bytes[8] = 1;
            // A temporary that lives for this turn only; it carries the new record into the
            // element that is kept.
            GSvg newer(bytes.constData(), g_fixture->context(), 1);
            QString log;
            svg->updateFromElement(&newer, &log);
        }
    }
    for (int overlay = 0; overlay < 3; ++overlay) {
        const QByteArray document = animatedDocument(overlay);
        // The document starts at byte 20 and fills the block exactly, with no terminating zero, so
        // its length is known only from the record length.
        QByteArray block = command('s', 8, 20 + document.size());
        put<quint16>(block, 16, quint16(overlay));
        block[18] = 8;
        block[19] = 0x05;
        std::memcpy(block.data() + 20, document.constData(), size_t(document.size()));
        QString log;
        svg->processSdata(ZWQbcsdata(block.constData()), &log);
    }
    place(*svg);
    return svg;
}

// Times whole paints of an element that make builds once, outside the loop. Filling the image,
// opening the painter and ending it are inside the timed stretch, as they are in the painter
// versions, so these costs fall on both sides of the ratio.
template <typename Make>
void BM_Element(benchmark::State &state, Make make)
{
    auto element = make();
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    ZWRenderer *renderer = g_fixture->context()->getRenderer();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        element->paint(&painter, renderer, false, 0, 0, QString());
        painter.end();
        times.add(double(timer.nsecsElapsed()) / 1e9);
    }
    times.report(state);
}

void BM_PlainChart(benchmark::State &state)
{
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    // A row is 800 / 32 = 25 pixels high and one unit is 1200 / 400 = 3 pixels wide, so bar 10
    // starts at x = 60 and is 4.5 pixels wide.
    const double rowHeight = double(Canvas.height()) / Series;
    const double scale = double(Canvas.width()) / (Bars * 2);
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int s = 0; s < Series; ++s) {
            for (int i = 0; i < Bars; ++i) {
                const QRectF bar(2.0 * i * scale, s * rowHeight, 1.5 * scale, rowHeight);
                painter.fillRect(bar, i % 2 ? Qt::red : Qt::blue);
                // Only the left and right edges are drawn.
                painter.drawLine(bar.topLeft(), bar.bottomLeft());
                painter.drawLine(bar.topRight(), bar.bottomRight());
            }
        }
        // The same grid: a line per tick and row, and a line closing each row.
        QVector<QLineF> grid;
        for (int s = 0; s < Series; ++s) {
            // Ticks 1 to 399 and the closing line give 400 lines a row, 12,800 in all. They are
            // collected inside the timed stretch and drawn in one call.
            for (int j = 1; j < Bars * 2; ++j)
                grid.append(QLineF(j * scale, s * rowHeight, j * scale, (s + 1) * rowHeight));
            grid.append(QLineF(0, (s + 1) * rowHeight, Canvas.width(), (s + 1) * rowHeight));
        }
        painter.drawLines(grid);
        painter.end();
        times.add(double(timer.nsecsElapsed()) / 1e9);
    }
    times.report(state);
}

void BM_PlainGraphic(benchmark::State &state)
{
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would outline every rectangle as well.
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < GraphicParts / 2; ++i) {
            painter.setBrush(QColor::fromRgbF(double(i % 7) / 7.0, 0, 0));
            painter.drawRect(QRectF((i % 50) * 24, (i / 50) * 16, 20, 12));
        }
        painter.end();
        times.add(double(timer.nsecsElapsed()) / 1e9);
    }
    times.report(state);
}

void BM_PlainSvg(benchmark::State &state)
{
    // The documents are parsed here, before the loop, so only rendering is timed. The pointers are
    // needed because a QSvgRenderer, being a QObject, cannot be copied or moved into the vector.
    std::vector<std::unique_ptr<QSvgRenderer>> renderers;
    for (int i = 0; i < 3; ++i)
        renderers.push_back(std::make_unique<QSvgRenderer>(animatedDocument(i)));
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < 3; ++i) {
            painter.save();
            renderers[size_t(i)]->render(&painter, QRectF(i * 100, 0, 380, 380));
            painter.restore();
        }
        painter.end();
        times.add(double(timer.nsecsElapsed()) / 1e9);
    }
    times.report(state);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ContextFixture fixture;
    g_fixture = &fixture;
    // The builders use this context, so the pixel size and the models are set up before any
    // element is made.
    ContextFixture::installHardwareInfo(fixture.context(), Mm, Mm);
    fixture.context()->loadModels();

    // A fixed iteration count becomes part of the reported name, as in
    // "BM_Chart/element/iterations:30". The pairs below look the results up by that name, so
    // changing a count means changing its pair too.
    benchmark::RegisterBenchmark("BM_Chart/element", BM_Element<decltype(&bigChart)>, &bigChart)
        ->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_Chart/painter", BM_PlainChart)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_Graphic/element", BM_Element<decltype(&bigGraphic)>, &bigGraphic)
        ->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_Graphic/painter", BM_PlainGraphic)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_Svg/element", BM_Element<decltype(&animatedSvg)>, &animatedSvg)
        ->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_Svg/renderer", BM_PlainSvg)->Unit(benchmark::kMillisecond)->Iterations(30);
    const std::vector<KrsBench::Pair> pairs = {
        {"BM_Chart/element/iterations:30", "BM_Chart/painter/iterations:30", "row chart, 32 series x 200 bars"},
        {"BM_Graphic/element/iterations:30", "BM_Graphic/painter/iterations:30", "composite graphic, 5,000 parts"},
        {"BM_Svg/element/iterations:30", "BM_Svg/renderer/iterations:30", "three animated SVG overlays"},
    };
    const int result = KrsBench::runWithRatios(argc, argv, pairs);

    // Each element once more against one frame at 60 Hz.
    std::printf("\n%-36s %10s %10s\n", "one paint against a 60 Hz frame", "ms", "budget");
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    // Times a single paint without clearing the image first, so the three elements are painted
    // over one another and the figures are one sample each, not averages.
    const auto frame = [&](const char *what, GElement &element) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        element.paint(&painter, fixture.context()->getRenderer(), false, 0, 0, QString());
        painter.end();
        std::printf("%-36s %10.2f %10.2f\n", what, double(timer.nsecsElapsed()) / 1e6, FrameBudgetMs);
    };
    // New elements, so the figures below show a first paint. They are built before any timing
    // starts and are destroyed before the fixture they use.
    auto chart = bigChart();
    auto graphic = bigGraphic();
    auto svg = animatedSvg();
    frame("row chart 32 x 200", *chart);
    frame("composite graphic 5,000", *graphic);
    frame("three animated SVGs", *svg);
    return result;
}
