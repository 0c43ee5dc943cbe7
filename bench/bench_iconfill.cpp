// The icon editor's flood fill and its undo history. The fill: ours walks runs of a row on the
// image's lines and marks taken pixels in a bit set; the baseline is the same 4-connected fill
// with the same tolerance written plainly on QImage::pixel/setPixel with a queue of points and a
// visited set, the way one writes it first. Both must paint the same pixels before their speeds
// mean anything. The history: our steps keep the images before and after, so undo and redo of
// 1,000 pen dots only exchange images; the baseline keeps only the dots and undoes by painting
// the remaining ones again on a copy of the original, the plain way to get the same pixels
// back. Each reports the memory its history holds.
#include "benchratio.h"

#include "view/viewers/fill.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/point.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int FillSide = 1024;
constexpr int IconSide = 64;
constexpr int Steps = 1000;
constexpr QRgb FillColour = 0xFF2060C0;
constexpr int Tolerance = 10;

// A white square with black walls every 32 pixels, each open at one place: a fill from the
// corner winds through all of it. Light noise within the tolerance on every pixel.
QImage fillImage()
{
    QImage image(FillSide, FillSide, QImage::Format_ARGB32);
    for (int y = 0; y < FillSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < FillSide; ++x)
            line[x] = qRgb(250 - (x * 7 + y * 3) % 9, 250, 250);
    }
    for (int wall = 32; wall < FillSide; wall += 32) {
        const int gap = (wall / 32) % 2 ? FillSide - 2 : 1;
        for (int y = 0; y < FillSide; ++y) {
            if (y != gap)
                image.setPixel(wall, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

bool plainMatch(QRgb a, QRgb b, float t)
{
    const auto near = [t](int x, int y) { return !(float(y) > float(x) + t || float(y) < float(x) - t); };
    return near(qRed(a), qRed(b)) && near(qGreen(a), qGreen(b)) && near(qBlue(a), qBlue(b))
        && near(qAlpha(a), qAlpha(b));
}

void plainFill(QImage &image, int x, int y, QRgb colour, int tolerance)
{
    const QRgb start = image.pixel(x, y);
    if (start == colour)
        return;
    const float t = float(tolerance * 0.01 * 255.0);
    std::vector<bool> seen(size_t(image.width()) * size_t(image.height()), false);
    std::deque<QPoint> queue;
    queue.push_back(QPoint(x, y));
    seen[size_t(y) * size_t(image.width()) + size_t(x)] = true;
    while (!queue.empty()) {
        const QPoint p = queue.front();
        queue.pop_front();
        image.setPixel(p, colour);
        const QPoint around[] = {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}};
        for (const QPoint &n : around) {
            if (!image.valid(n))
                continue;
            const size_t index = size_t(n.y()) * size_t(image.width()) + size_t(n.x());
            if (seen[index] || !plainMatch(start, image.pixel(n), t))
                continue;
            seen[index] = true;
            queue.push_back(n);
        }
    }
}

void oursFill(QImage &image)
{
    Fill::fill(image, 0, 0, FillColour, Tolerance, false);
}

// The drawing settings of a run, on a settings file in a temporary folder.
PaintSettings &benchSettings()
{
    static QTemporaryDir folder;
    static QSettings file(folder.path() + QStringLiteral("/bench.ini"), QSettings::IniFormat);
    static PaintSettings settings(file);
    settings.setColor(qRgba(200, 30, 30, 128));
    return settings;
}

QPoint dot(int step)
{
    return QPoint((step * 37) % IconSide, (step * 11 + step / IconSide) % IconSide);
}

QImage blankIcon()
{
    QImage icon(IconSide, IconSide, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    return icon;
}

// Undo all and redo all; answers the history's bytes.
qint64 oursHistory(QImage *result = nullptr)
{
    QImage image = blankIcon();
    QUndoStack stack;
    for (int step = 0; step < Steps; ++step)
        stack.push(new Point(&image, dot(step).x(), dot(step).y(), &benchSettings()));
    stack.setIndex(0);
    stack.setIndex(Steps);
    if (result)
        *result = image;
    return qint64(Steps) * 2 * image.sizeInBytes();
}

qint64 plainHistory(QImage *result = nullptr)
{
    const QImage original = blankIcon();
    std::vector<QPoint> dots;
    QImage image = original;
    const auto paint = [](QImage &target, const QPoint &p) { target.setPixel(p, benchSettings().color()); };
    for (int step = 0; step < Steps; ++step) {
        dots.push_back(dot(step));
        paint(image, dots.back());
    }
    // Undo one by one: the original again with the remaining dots; redo likewise forward.
    for (int kept = Steps - 1; kept >= 0; --kept) {
        image = original;
        for (int i = 0; i < kept; ++i)
            paint(image, dots[size_t(i)]);
    }
    for (int kept = 1; kept <= Steps; ++kept) {
        image = original;
        for (int i = 0; i < kept; ++i)
            paint(image, dots[size_t(i)]);
    }
    if (result)
        *result = image;
    return qint64(original.sizeInBytes()) + qint64(dots.size() * sizeof(QPoint));
}

void BM_OursFill(benchmark::State &state)
{
    const QImage source = fillImage();
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = source.copy();
        state.ResumeTiming();
        oursFill(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
void BM_PlainFill(benchmark::State &state)
{
    const QImage source = fillImage();
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = source.copy();
        state.ResumeTiming();
        plainFill(image, 0, 0, FillColour, Tolerance);
        benchmark::DoNotOptimize(image.constBits());
    }
}
void BM_OursHistory(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = oursHistory();
    state.counters["KiB"] = double(bytes) / 1024.0;
}
void BM_PlainHistory(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = plainHistory();
    state.counters["KiB"] = double(bytes) / 1024.0;
}

} // namespace

BENCHMARK(BM_OursFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHistory)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage ours = fillImage();
    QImage plain = fillImage();
    oursFill(ours);
    plainFill(plain, 0, 0, FillColour, Tolerance);
    if (ours != plain) {
        std::fprintf(stderr, "the two fills painted different pixels\n");
        return 1;
    }
    QImage oursDots;
    QImage plainDots;
    const qint64 oursBytes = oursHistory(&oursDots);
    const qint64 plainBytes = plainHistory(&plainDots);
    if (oursDots != plainDots) {
        std::fprintf(stderr, "the two histories end on different pixels\n");
        return 1;
    }
    std::printf("fill %d x %d; history of %d dots on %d x %d: ours holds %.0f KiB, the replay %.0f KiB\n", FillSide,
                FillSide, Steps, IconSide, IconSide, oursBytes / 1024.0, plainBytes / 1024.0);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_OursFill", "BM_PlainFill", "flood fill 1024 x 1024, tolerance 10"},
                                    {"BM_OursHistory", "BM_PlainHistory", "undo and redo of 1,000 steps"}});
}
