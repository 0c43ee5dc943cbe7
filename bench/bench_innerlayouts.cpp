// Form layouts under load, beside a baseline in the same run: the pointer swept across a dynamic
// absolute grid of 10,000 cells (time per move, against the 16.7 ms of a 60 Hz frame), beside a
// bare search of the same cell rectangles; nested horizontal and vertical flow layouts of depth
// 1 to 4 placed once, beside vertical linear layouts of the same shape; flows nested 4 deep with
// 6, 24 and 96 elements per level (against the frame budget); and horizontal flows nested 4
// deep beside 4 flows of depth 1 side by side. Each placement reports its counts: the layouts'
// widget placements (one per layout and placement when nesting costs nothing extra), the
// sizing passes of sub-layouts that only compute geometry on the way (these still multiply with
// the depth, since every level sizes a sub-layout for the whole width, for its column and for
// its share of the height before it is placed), and the inner layouts' placement passes. Before
// the timings a table gives these counts for one placement per depth, with the factor by which
// the sizing passes grow from one depth to the next.
#include "benchratio.h"
#include "contextfixture.h"
#include "formrecords.h"

#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/forms/innerlayoutbase.h"
#include "view/windows/layoutrecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int Cells = 10000;
constexpr int Moves = 200;
constexpr int PerLayout = 6;
constexpr double FrameBudgetMs = 16.7;

std::unique_ptr<ContextFixture> g_fixture;

GlobalContext *context()
{
    return g_fixture->context();
}

struct Grid
{
    Grid()
    {
        FormRecords::LayoutFields fields;
        fields.typ = 14;
        const auto record = FormRecords::layout(fields);
        record->setValue<quint8>(LayoutRecord::Gpos + 1, 19);
        record->setValue<double>(LayoutRecord::Gpos + 40, 5.0);
        record->setValue<double>(LayoutRecord::Gpos + 48, 5.0);
        grid = std::make_unique<InnerAbsGridLayout>(context(), 1, record->getPackage(), nullptr);
        for (int i = 0; i < Cells; ++i) {
            rects.push_back(FormRecords::rect(context(), 10 + i, 4, 4, Qt::red, true));
            bc_gpos *block = rects.back()->gpos();
            block->parevsub = i;
            block->pos = 13;
            rects.back()->applyPosition();
            grid->addElement(rects.back().get());
        }
        grid->placeElements(QSize(2000, 2000), 0, false);
        grid->resize(grid->sizeHint());
    }
    ~Grid() { grid->clearElements(); }
    QPoint point(int move) const
    {
        const QSize size = grid->sizeHint();
        return QPoint((move * 97) % size.width(), (move * 61) % size.height());
    }
    std::vector<std::unique_ptr<GRect>> rects;
    std::unique_ptr<InnerAbsGridLayout> grid;
};

void BM_GridHover_AbsGrid(benchmark::State &state)
{
    Grid grid;
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int m = 0; m < Moves; ++m) {
            const QPoint at = grid.point(m);
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid.grid.get(), &move);
        }
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
    state.counters["ms/move"] = benchmark::Counter(state.counters[KrsBench::MedianCounter] / Moves);
    state.counters["frame_budget_ms"] = 16.7;
}

void BM_GridHover_RectSearch(benchmark::State &state)
{
    Grid grid;
    std::vector<QRect> rects;
    for (const auto &rect : grid.rects)
        rects.push_back(rect->pixelRect());
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (int m = 0; m < Moves; ++m) {
            const QPoint at = grid.point(m);
            for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
                if (it->contains(at)) {
                    ++found;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

// Nested layouts: each level holds perLayout rectangles and, but for the last, one sub-layout.
struct Nested
{
    Nested(int depth, quint8 typ, int perLayout = PerLayout)
    {
        form.windowNumber = FormRecords::Window;
        GLayout *parent = nullptr;
        for (int level = 0; level < depth; ++level) {
            FormRecords::LayoutFields fields;
            fields.typ = typ;
            fields.layevnr = level + 1;
            fields.parlayevnr = level;
            fields.grox = 1;
            fields.groy = 1;
            fields.flag1 = LayoutRecord::Flag1CaptionColumn;
            layouts.push_back(std::make_unique<GLayout>(FormRecords::layout(fields), context(), 1));
            GLayout *layout = layouts.back().get();
            layout->checkSizeModes(nullptr);
            layout->applyLayoutPosition();
            layout->setFormContext(&form);
            form.layouts.insert(level + 1, layout);
            if (parent)
                parent->addElement(layout);
            for (int i = 0; i < perLayout; ++i) {
                rects.push_back(FormRecords::rect(context(), 1000 * level + i, 20 + 3 * (i % 3), 5));
                layout->addElement(rects.back().get());
            }
            parent = layout;
        }
    }
    ~Nested() { layouts.front()->clearElements(); }
    struct Counts
    {
        int widgetPlacements = 0;
        int sizingPasses = 0;
        int placementPasses = 0;
    };
    Counts counts() const
    {
        Counts sum;
        for (const auto &layout : layouts) {
            sum.widgetPlacements += layout->widgetPlacements();
            sum.sizingPasses += layout->sizingPasses();
            if (auto *inner = dynamic_cast<InnerLayoutBase *>(layout->innerLayout()))
                sum.placementPasses += inner->placementCount();
        }
        return sum;
    }
    FormContext form;
    std::vector<std::unique_ptr<GRect>> rects;
    std::vector<std::unique_ptr<GLayout>> layouts;
};

void reportCounts(benchmark::State &state, const Nested::Counts &counts, int layouts, int elements)
{
    state.counters["placements"] = counts.widgetPlacements;
    state.counters["sizings"] = counts.sizingPasses;
    state.counters["passes"] = counts.placementPasses;
    state.counters["placements/layout"] = double(counts.widgetPlacements) / layouts;
    state.counters["elements"] = elements;
}

// Places a fresh nested form once per iteration at a realistic window size.
void nestedPlacement(benchmark::State &state, quint8 typ, int depth, int perLayout)
{
    KrsBench::IterationTimes times;
    Nested::Counts counts;
    for (auto _ : state) {
        state.PauseTiming();
        Nested nested(depth, typ, perLayout);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        nested.layouts.front()->reorderElements(QSize(1200, 900), 0, false);
        times.add(timer.nsecsElapsed() / 1e9);
        counts = nested.counts();
    }
    times.report(state);
    reportCounts(state, counts, depth, depth * perLayout);
}

void BM_NestedFlow_HOZ(benchmark::State &state)
{
    nestedPlacement(state, 2, int(state.range(0)), PerLayout);
}

void BM_NestedFlow_VEZ(benchmark::State &state)
{
    nestedPlacement(state, 4, int(state.range(0)), PerLayout);
}

void BM_NestedLinear_VER(benchmark::State &state)
{
    nestedPlacement(state, 3, int(state.range(0)), PerLayout);
}

// Depth 4 with more elements per level: the cost of one placement of the form against a frame.
void BM_NestedFlowElements_HOZ(benchmark::State &state)
{
    nestedPlacement(state, 2, 4, int(state.range(0)));
    state.counters["frame_budget_ms"] = FrameBudgetMs;
}

void BM_NestedFlowElements_VEZ(benchmark::State &state)
{
    nestedPlacement(state, 4, 4, int(state.range(0)));
    state.counters["frame_budget_ms"] = FrameBudgetMs;
}

void BM_NestedLinearElements_VER(benchmark::State &state)
{
    nestedPlacement(state, 3, 4, int(state.range(0)));
}

// The same layouts side by side instead of nested: as many separate flows of depth 1, each
// placed once. Nested placement that grew linearly would cost about as much.
void BM_SeparateFlows_HOZ(benchmark::State &state)
{
    const int count = int(state.range(0));
    KrsBench::IterationTimes times;
    Nested::Counts counts;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Nested>> flows;
        for (int i = 0; i < count; ++i)
            flows.push_back(std::make_unique<Nested>(1, 2));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (const auto &flow : flows)
            flow->layouts.front()->reorderElements(QSize(1200, 900), 0, false);
        times.add(timer.nsecsElapsed() / 1e9);
        counts = Nested::Counts();
        for (const auto &flow : flows) {
            const Nested::Counts one = flow->counts();
            counts.widgetPlacements += one.widgetPlacements;
            counts.sizingPasses += one.sizingPasses;
            counts.placementPasses += one.placementPasses;
        }
    }
    times.report(state);
    reportCounts(state, counts, count, count * PerLayout);
}

// The exact counts of one placement of a fresh nested form, per depth, before any timing: the
// widget placements of flows and linear layouts grow by one per level; the sizing passes show
// how the sub-layouts' sizing grows with the depth (the factor to the depth before).
void printCallCounts()
{
    std::printf("One placement at 1200x900, %d rectangles per level:\n", PerLayout);
    std::printf("%-12s %5s %11s %8s %7s %12s\n", "layouts", "depth", "placements", "sizings", "factor",
                "flow passes");
    const std::vector<std::pair<quint8, const char *>> kinds {
        {2, "horizontal"}, {4, "vertical"}, {3, "linear"}};
    for (const auto &kind : kinds) {
        int previous = 0;
        for (int depth = 1; depth <= 4; ++depth) {
            Nested nested(depth, kind.first);
            nested.layouts.front()->reorderElements(QSize(1200, 900), 0, false);
            const Nested::Counts counts = nested.counts();
            const double factor = previous > 0 ? double(counts.sizingPasses) / previous : 0.0;
            std::printf("%-12s %5d %11d %8d %7.2f %12d\n", kind.second, depth, counts.widgetPlacements,
                        counts.sizingPasses, factor, counts.placementPasses);
            previous = counts.sizingPasses;
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    QApplication app(argc, argv);
    g_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(context(), 0.25, 0.25);
    printCallCounts();
    benchmark::RegisterBenchmark("BM_GridHover/AbsGrid", BM_GridHover_AbsGrid)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_GridHover/RectSearch", BM_GridHover_RectSearch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    std::vector<KrsBench::Pair> pairs {{"BM_GridHover/AbsGrid/iterations:10",
                                        "BM_GridHover/RectSearch/iterations:10",
                                        "200 pointer moves over 10,000 grid cells"}};
    const auto add = [](const char *name, void (*function)(benchmark::State &), int arg) {
        benchmark::RegisterBenchmark(name, function)->Arg(arg)->Unit(benchmark::kMillisecond)->Iterations(20);
        return std::string(name) + "/" + std::to_string(arg) + "/iterations:20";
    };
    for (int depth = 1; depth <= 4; ++depth) {
        const std::string hoz = add("BM_NestedFlow/HOZ", BM_NestedFlow_HOZ, depth);
        const std::string vez = add("BM_NestedFlow/VEZ", BM_NestedFlow_VEZ, depth);
        const std::string ver = add("BM_NestedLinear/VER", BM_NestedLinear_VER, depth);
        pairs.push_back({hoz, ver, "horizontal flows nested, depth " + std::to_string(depth)});
        pairs.push_back({vez, ver, "vertical flows nested, depth " + std::to_string(depth)});
    }
    for (int perLayout : {6, 24, 96}) {
        const std::string hoz = add("BM_NestedFlowElements/HOZ", BM_NestedFlowElements_HOZ, perLayout);
        const std::string vez = add("BM_NestedFlowElements/VEZ", BM_NestedFlowElements_VEZ, perLayout);
        const std::string ver = add("BM_NestedLinearElements/VER", BM_NestedLinearElements_VER, perLayout);
        const std::string label = std::to_string(perLayout) + " elements per level, depth 4";
        pairs.push_back({hoz, ver, "horizontal flows, " + label});
        pairs.push_back({vez, ver, "vertical flows, " + label});
    }
    const std::string separate = add("BM_SeparateFlows/HOZ", BM_SeparateFlows_HOZ, 4);
    pairs.push_back({"BM_NestedFlow/HOZ/4/iterations:20", separate,
                     "horizontal flows nested 4 deep against 4 flows side by side"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    g_fixture.reset();
    return result;
}
