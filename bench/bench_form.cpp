// Forms as they grow, 1,000 to 16,000 elements (or only the count given as --elements=N),
// beside the same number of stock Qt widgets in the same run: the form built from its records
// through the form window's dispatch until the first paint into an image, against plain
// QFrames in nested QVBoxLayouts in a scroll area shown the same way; then the built form,
// shown, laid out again for 20 window widths, against the shown widgets' content resized to the
// same widths (each resize runs their nested layouts), each side handling the events its resize
// posted before the next, as the event loop does between two resizes of a window. Stock widgets in stock layouts are the
// fair side: the toolkit's own way to hold and place the same rectangles. Each side also
// reports the heap it holds once built; a table at the end gives, per count, the time per
// element of a build and of a relayout and the heap per element of both sides with their
// ratios, so that growth beyond linear shows.
#include "benchratio.h"
#include "contextfixture.h"

#include "records/zwqglayout.h"
#include "records/zwqrecords.h"
#include "view/forms/framewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Window = 7;
constexpr int PerLayout = 20;
constexpr int Widths = 20;
const QSize Viewport(800, 600);

std::unique_ptr<ContextFixture> g_fixture;

// Heap per element of each side's last build, by element count.
std::map<int, double> g_oursBytes;
std::map<int, double> g_qtBytes;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// The records of a form: a vertical root layout holding vertical layouts of PerLayout
// rectangles each (2 mm margins, 40 x 5 mm), in the order the server sends them.
std::vector<std::unique_ptr<ZWQobject>> formRecords(int elements)
{
    std::vector<std::unique_ptr<ZWQobject>> records;
    const auto layout = [&records](qint32 layevnr, qint32 parent) {
        auto record = std::make_unique<ZWQglayout>();
        record->setValue<quint8>(9, 3);
        record->setValue<quint8>(12, 1);
        record->setValue<qint32>(32, layevnr);
        record->setValue<qint32>(40 + 8, layevnr);
        record->setValue<qint32>(40 + 12, Window);
        record->setValue<qint32>(40 + 16, parent);
        records.push_back(std::move(record));
    };
    layout(1, 0);
    for (int i = 0; i < elements; ++i) {
        const qint32 group = 2 + i / PerLayout;
        if (i % PerLayout == 0)
            layout(group, 1);
        auto rect = std::make_unique<ZWQbcgrect>();
        rect->setValue<quint8>(8, 1);
        rect->setValue<float>(16, 0.2f);
        rect->setValue<qint32>(40 + 8, 1000 + i);
        rect->setValue<qint32>(40 + 12, Window);
        rect->setValue<qint32>(40 + 16, group);
        rect->setValue<double>(40 + 40, 40.0);
        rect->setValue<double>(40 + 48, 5.0);
        records.push_back(std::move(rect));
    }
    return records;
}

std::unique_ptr<FrameWidget> buildForm(const std::vector<std::unique_ptr<ZWQobject>> &records)
{
    auto form = std::make_unique<FrameWidget>(Window, 1, g_fixture->context(), 1);
    form->resize(Viewport);
    QString message;
    for (const auto &record : records) {
        if (!form->processIncomingData(record.get(), message))
            qFatal("record refused: %s", qPrintable(message));
    }
    form->checkContentFits(Viewport, true);
    return form;
}

// A root layout holding the given number of layouts of one rectangle each.
std::vector<std::unique_ptr<ZWQobject>> layoutRecords(int layouts)
{
    std::vector<std::unique_ptr<ZWQobject>> records;
    records.reserve(size_t(2 * layouts + 1));
    for (qint32 layevnr = 1; layevnr <= layouts + 1; ++layevnr) {
        auto layout = std::make_unique<ZWQglayout>();
        layout->setValue<quint8>(9, 3);
        layout->setValue<qint32>(32, layevnr);
        layout->setValue<qint32>(40 + 8, layevnr);
        layout->setValue<qint32>(40 + 12, Window);
        layout->setValue<qint32>(40 + 16, layevnr == 1 ? 0 : 1);
        records.push_back(std::move(layout));
        if (layevnr == 1)
            continue;
        auto rect = std::make_unique<ZWQbcgrect>();
        rect->setValue<quint8>(8, 1);
        rect->setValue<qint32>(40 + 8, layevnr);
        rect->setValue<qint32>(40 + 12, Window);
        rect->setValue<qint32>(40 + 16, layevnr);
        rect->setValue<double>(40 + 40, 40.0);
        rect->setValue<double>(40 + 48, 5.0);
        records.push_back(std::move(rect));
    }
    return records;
}

// The same shape from stock widgets: a scroll area over nested QVBoxLayouts of fixed-size
// frames of the rectangles' pixel size.
std::unique_ptr<QScrollArea> buildWidgets(int elements)
{
    auto area = std::make_unique<QScrollArea>();
    area->resize(Viewport);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    QWidget *group = nullptr;
    QVBoxLayout *groupRows = nullptr;
    for (int i = 0; i < elements; ++i) {
        if (i % PerLayout == 0) {
            group = new QWidget(content);
            groupRows = new QVBoxLayout(group);
            rows->addWidget(group);
        }
        auto *frame = new QFrame(group);
        frame->setFixedSize(160, 20);
        frame->setAutoFillBackground(true);
        groupRows->addWidget(frame);
    }
    area->setWidget(content);
    area->setWidgetResizable(true);
    return area;
}

void paint(QWidget *widget)
{
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_FormBuild_Records(benchmark::State &state)
{
    const int elements = int(state.range(0));
    const auto records = formRecords(elements);
    KrsBench::IterationTimes times;
    double heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        auto form = buildForm(records);
        paint(form.get());
        times.add(timer.nsecsElapsed() / 1e9);
        heap = double(heapInUse() - before);
        if (!form->hasElement(2 + (elements - 1) / PerLayout, 4, 1000 + elements - 1))
            state.SkipWithError("the last element is missing");
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["heap_kb"] = heap / 1024.0;
    state.counters["bytes/element"] = heap / elements;
    g_oursBytes[elements] = heap / elements;
}

void BM_FormBuild_QWidgets(benchmark::State &state)
{
    const int elements = int(state.range(0));
    KrsBench::IterationTimes times;
    double heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        auto area = buildWidgets(elements);
        area->widget()->layout()->activate();
        paint(area.get());
        times.add(timer.nsecsElapsed() / 1e9);
        heap = double(heapInUse() - before);
        state.PauseTiming();
        area.reset();
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["heap_kb"] = heap / 1024.0;
    state.counters["bytes/element"] = heap / elements;
    g_qtBytes[elements] = heap / elements;
}

QSize widthAt(int step)
{
    return QSize(Viewport.width() - 10 * (step % Widths), Viewport.height());
}

void BM_FormResize_Records(benchmark::State &state)
{
    const auto records = formRecords(int(state.range(0)));
    auto form = buildForm(records);
    form->show();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; step <= Widths; ++step) {
            form->checkContentFits(widthAt(step), false);
            QApplication::sendPostedEvents();
        }
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

void BM_FormResize_QWidgets(benchmark::State &state)
{
    auto area = buildWidgets(int(state.range(0)));
    // Shown, so that every resize reaches the nested layouts at once as it does on screen.
    area->show();
    QWidget *content = area->widget();
    content->layout()->activate();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; step <= Widths; ++step) {
            content->resize(widthAt(step).width(), content->height());
            QApplication::sendPostedEvents();
        }
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

// Longest stretch without a return to the event loop, by clearing and layout count, for the
// table: the command itself and the slices after it.
struct ClearStretches
{
    double command = 0;
    double slices = 0;
};
std::map<std::pair<std::string, int>, ClearStretches> g_clearLongest;

// A shown form of that many layouts under its root cleared by the server with the given g/1
// function on the given layout, timed until the form has released all it drew, the event loop
// running between the slices as it does in the client, and the form painted again half way;
// the longest stretch is the longest time the window could not answer.
void clearFormBy(benchmark::State &state, const std::string &name, quint64 function, qint32 layevnr)
{
    const int layouts = int(state.range(0));
    const auto records = layoutRecords(layouts);
    ZWQbcgcmd clear;
    clear.setValue<quint64>(8, function);
    clear.setValue<qint32>(16, layevnr);
    KrsBench::IterationTimes times;
    ClearStretches longest;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = buildForm(records);
        form->show();
        // The window's activation reaches every widget in it; it is no part of the clearing.
        QElapsedTimer shown;
        shown.start();
        while (!form->isActiveWindow() && !shown.hasExpired(5000))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer stretch;
        stretch.start();
        QString message;
        form->processIncomingData(&clear, message);
        longest.command = std::max(longest.command, stretch.nsecsElapsed() / 1e6);
        // Half way, the window's updates come on again, as the form's repaint timer does one
        // second after the command while a large or loaded form is still being released.
        const int half = form->pendingReleases() / 2;
        bool repainted = false;
        while (form->pendingReleases() > 0) {
            stretch.restart();
            if (!repainted && form->pendingReleases() <= half) {
                form->reactiveRepaint();
                repainted = true;
            }
            QApplication::processEvents();
            longest.slices = std::max(longest.slices, stretch.nsecsElapsed() / 1e6);
        }
        times.add(timer.nsecsElapsed() / 1e9);
        if (form->hasLayout(2))
            state.SkipWithError("the form was not cleared");
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["longest_ms"] = std::max(longest.command, longest.slices);
    state.counters["record_ms"] = longest.command;
    state.counters["slice_ms"] = longest.slices;
    g_clearLongest[{name, layouts}] = longest;
}

// The whole form cleared (g/1 0x8).
void BM_FormClear_Records(benchmark::State &state)
{
    clearFormBy(state, "form", FrameWidget::WindowDelete, 0);
}

// The root layout's elements cleared, its sub-layouts with them (g/1 0x100 on the root).
void BM_FormClearRoot_Records(benchmark::State &state)
{
    clearFormBy(state, "root", FrameWidget::LayoutDeleteElements, 1);
}

// The same count of stock widgets, one frame in a box layout each under a scroll area's content,
// deleted with their content widget.
void BM_FormClear_QWidgets(benchmark::State &state)
{
    const int layouts = int(state.range(0));
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        QScrollArea area;
        area.resize(Viewport);
        auto *content = new QWidget; // owned by the area until taken back below
        auto *rows = new QVBoxLayout(content);
        for (int i = 0; i < layouts; ++i) {
            auto *group = new QWidget(content);
            auto *groupRows = new QVBoxLayout(group);
            auto *frame = new QFrame(group);
            frame->setFixedSize(160, 20);
            groupRows->addWidget(frame);
            rows->addWidget(group);
        }
        area.setWidget(content);
        area.show();
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        delete area.takeWidget();
        QApplication::processEvents();
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

// The layout counts to clear: --layouts=N (taken out of the arguments) or 2,500 to 10,000.
std::vector<int> layoutCounts(int &argc, char **argv)
{
    std::vector<int> counts;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--layouts=", 10) == 0)
            counts.push_back(std::max(1, std::atoi(argv[i] + 10)));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (counts.empty())
        counts = {2500, 5000, 10000};
    return counts;
}

// The element counts to run: --elements=N (taken out of the arguments) or 1,000 to 16,000.
std::vector<int> elementCounts(int &argc, char **argv)
{
    std::vector<int> counts;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--elements=", 11) == 0)
            counts.push_back(std::max(PerLayout, std::atoi(argv[i] + 11)));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (counts.empty())
        counts = {1000, 2000, 4000, 8000, 16000};
    return counts;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    const std::vector<int> counts = elementCounts(argc, argv);
    const std::vector<int> clearCounts = layoutCounts(argc, argv);
    QApplication app(argc, argv);
    g_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(g_fixture->context(), 0.25, 0.25);
    std::vector<KrsBench::Pair> pairs;
    const auto add = [&pairs](const char *ours, const char *baseline,
                              void (*oursFunction)(benchmark::State &),
                              void (*baselineFunction)(benchmark::State &), int elements,
                              int iterations, const std::string &what) {
        benchmark::RegisterBenchmark(ours, oursFunction)
            ->Arg(elements)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
        benchmark::RegisterBenchmark(baseline, baselineFunction)
            ->Arg(elements)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
        const std::string suffix =
            "/" + std::to_string(elements) + "/iterations:" + std::to_string(iterations);
        pairs.push_back({ours + suffix, baseline + suffix, what});
        return suffix;
    };
    struct Row
    {
        int elements;
        std::string build;
        std::string resize;
    };
    std::vector<Row> rows;
    for (const int elements : counts) {
        // Fewer iterations for large forms keep the run short; the median still holds.
        const int iterations = elements <= 2000 ? 5 : 3;
        const std::string count = std::to_string(elements);
        rows.push_back({elements,
                        add("BM_FormBuild/Records", "BM_FormBuild/QWidgets", BM_FormBuild_Records,
                            BM_FormBuild_QWidgets, elements, iterations, count + " elements built and painted"),
                        add("BM_FormResize/Records", "BM_FormResize/QWidgets", BM_FormResize_Records,
                            BM_FormResize_QWidgets, elements, iterations,
                            count + " elements laid out for 20 widths")});
    }
    struct Clear
    {
        std::string kind;
        int layouts;
        std::string ours;
        std::string suffix;
    };
    std::vector<Clear> clears;
    for (const int layouts : clearCounts) {
        const std::string count = std::to_string(layouts);
        clears.push_back({"form", layouts, "BM_FormClear/Records",
                          add("BM_FormClear/Records", "BM_FormClear/QWidgets", BM_FormClear_Records,
                              BM_FormClear_QWidgets, layouts, 3, count + " layouts cleared")});
        // Against the same stock widgets, run once for both.
        benchmark::RegisterBenchmark("BM_FormClearRoot/Records", BM_FormClearRoot_Records)
            ->Arg(layouts)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        const std::string suffix = clears.back().suffix;
        pairs.push_back({"BM_FormClearRoot/Records" + suffix, "BM_FormClear/QWidgets" + suffix,
                         count + " layouts of the root cleared"});
        clears.push_back({"root", layouts, "BM_FormClearRoot/Records", suffix});
    }
    // Fonts, styles and caches loaded once before any timing, so that the first count measured
    // does not carry them.
    paint(buildForm(formRecords(PerLayout)).get());
    {
        const auto widgets = buildWidgets(PerLayout);
        paint(widgets.get());
    }
    KrsBench::RatioReporter reporter;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    KrsBench::printRatios(reporter, pairs);
    std::printf("\n%9s %12s %12s %7s %14s %14s %7s %10s %10s %7s\n", "elements", "build us/el", "Qt us/el",
                "speed", "relayout us/el", "Qt us/el", "speed", "heap B/el", "Qt B/el", "ratio");
    for (const Row &row : rows) {
        const double build = reporter.seconds("BM_FormBuild/Records" + row.build);
        const double qtBuild = reporter.seconds("BM_FormBuild/QWidgets" + row.build);
        const double resize = reporter.seconds("BM_FormResize/Records" + row.resize);
        const double qtResize = reporter.seconds("BM_FormResize/QWidgets" + row.resize);
        if (build <= 0 || qtBuild <= 0 || resize <= 0 || qtResize <= 0)
            continue;
        const double perElement = 1e6 / row.elements;
        const double relayouts = Widths;
        std::printf("%9d %12.2f %12.2f %6.2fx %14.2f %14.2f %6.2fx %10.0f %10.0f %6.2fx\n", row.elements,
                    build * perElement, qtBuild * perElement, qtBuild / build, resize * perElement / relayouts,
                    qtResize * perElement / relayouts, qtResize / resize, g_oursBytes[row.elements],
                    g_qtBytes[row.elements], g_oursBytes[row.elements] / g_qtBytes[row.elements]);
    }
    std::printf("\n%6s %9s %14s %12s %12s %14s %7s\n", "clear", "layouts", "clear us/lay",
                "command ms", "slices ms", "Qt us/lay", "speed");
    for (const Clear &clear : clears) {
        const double ours = reporter.seconds(clear.ours + clear.suffix);
        const double qt = reporter.seconds("BM_FormClear/QWidgets" + clear.suffix);
        if (ours <= 0 || qt <= 0)
            continue;
        const double perLayout = 1e6 / clear.layouts;
        const ClearStretches &longest = g_clearLongest[{clear.kind, clear.layouts}];
        std::printf("%6s %9d %14.2f %12.1f %12.1f %14.2f %6.2fx\n", clear.kind.c_str(), clear.layouts,
                    ours * perLayout, longest.command, longest.slices, qt * perLayout, qt / ours);
    }
    g_fixture.reset();
    return 0;
}
