// Form layouts under load, beside a baseline in the same run: the pointer swept across a dynamic
// absolute grid of 10,000 cells (time per move, against the 16.7 ms of a 60 Hz frame), beside a
// plain widget that takes the same mouse events and finds the cell by dividing by the grid's
// pitch (the fair side: the cells are uniform, so no search is needed); nested horizontal and
// vertical flow layouts of depth 1 to 4 placed once, and flows nested 4 deep with 6, 24 and 96
// elements per level (against the frame budget), each beside a plain flow layout written on
// QLayout with widgets of the same shape and sizes (the fair side: the toolkit's way to write a
// flow, placing each item once per placement of its level; it does less than our flows must,
// which gather caption-column statistics, align the columns and size each nested flow again
// for its column and for its share of the height, as the form's layout rules ask, so a nested
// flow is placed several times per level where the plain one is placed once); and horizontal
// flows nested 4 deep beside 4 flows of depth 1 side by side. Each placement reports its
// counts: the layouts'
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
#include <QLayout>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <climits>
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

// The plain hover of a uniform grid: a widget that takes the same mouse events and finds the
// cell under the pointer by dividing by the cell pitch, then checks that cell's rectangle.
class DivisionGrid : public QWidget
{
public:
    explicit DivisionGrid(const std::vector<QRect> &rects) : m_rects(rects)
    {
        int minLeft = INT_MAX, minTop = INT_MAX, maxLeft = INT_MIN, maxTop = INT_MIN;
        for (const QRect &rect : rects) {
            minLeft = std::min(minLeft, rect.left());
            minTop = std::min(minTop, rect.top());
            maxLeft = std::max(maxLeft, rect.left());
            maxTop = std::max(maxTop, rect.top());
        }
        m_origin = QPoint(minLeft, minTop);
        for (const QRect &rect : rects) {
            if (rect.left() > minLeft)
                m_pitch.setWidth(std::min(m_pitch.width(), rect.left() - minLeft));
            if (rect.top() > minTop)
                m_pitch.setHeight(std::min(m_pitch.height(), rect.top() - minTop));
        }
        m_pitch = m_pitch.expandedTo(QSize(1, 1));
        m_columns = (maxLeft - minLeft) / m_pitch.width() + 1;
        m_cells.assign(size_t(m_columns * ((maxTop - minTop) / m_pitch.height() + 1)), -1);
        for (size_t i = 0; i < rects.size(); ++i)
            m_cells[cellAt(rects[i].topLeft())] = int(i);
    }
    int found = 0;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint at = event->pos() - m_origin;
        if (at.x() < 0 || at.y() < 0)
            return;
        const size_t cell = cellAt(event->pos());
        if (at.x() / m_pitch.width() < m_columns && cell < m_cells.size() && m_cells[cell] >= 0
            && m_rects[size_t(m_cells[cell])].contains(event->pos()))
            ++found;
    }

private:
    size_t cellAt(QPoint point) const
    {
        const QPoint at = point - m_origin;
        return size_t(at.y() / m_pitch.height() * m_columns + at.x() / m_pitch.width());
    }

    std::vector<QRect> m_rects;
    std::vector<int> m_cells;
    QPoint m_origin;
    QSize m_pitch {INT_MAX, INT_MAX};
    int m_columns = 1;
};

void BM_GridHover_Division(benchmark::State &state)
{
    Grid grid;
    std::vector<QRect> rects;
    for (const auto &rect : grid.rects)
        rects.push_back(rect->pixelRect());
    DivisionGrid division(rects);
    division.resize(grid.grid->size());
    division.setMouseTracking(true);
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int m = 0; m < Moves; ++m) {
            const QPoint at = grid.point(m);
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&division, &move);
        }
        times.add(timer.nsecsElapsed() / 1e9);
    }
    benchmark::DoNotOptimize(division.found);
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

// The plain flow layout written on QLayout, the fair side for our flows: items in lines along
// the flow's direction, a new line where the next item does not fit, each item at its size
// hint; a nested flow starts a line of its own across the whole line length and takes the extent
// its own lines need there. No caching, no size modes, no captions: what any flow must do.
class PlainFlow : public QLayout
{
public:
    PlainFlow(QWidget *parent, Qt::Orientation orientation) : QLayout(parent), m_orientation(orientation)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    ~PlainFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    bool hasHeightForWidth() const override { return m_orientation == Qt::Horizontal; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    // The extent across the lines that the flow needs for a line length.
    int extent(int length) const
    {
        return place(m_orientation == Qt::Horizontal ? QRect(0, 0, length, 0) : QRect(0, 0, 0, length), false);
    }

private:
    int along(QSize size) const { return m_orientation == Qt::Horizontal ? size.width() : size.height(); }
    int across(QSize size) const { return m_orientation == Qt::Horizontal ? size.height() : size.width(); }
    QRect rectAt(QPoint origin, int a, int c, int length, int thickness) const
    {
        return m_orientation == Qt::Horizontal ? QRect(origin.x() + a, origin.y() + c, length, thickness)
                                               : QRect(origin.x() + c, origin.y() + a, thickness, length);
    }

    // Places the items (or only measures them); the extent across all lines.
    int place(const QRect &rect, bool apply) const
    {
        const int lineLength = along(rect.size());
        int a = 0;
        int c = 0;
        int lineThickness = 0;
        for (QLayoutItem *item : m_items) {
            auto *nested = item->widget() ? dynamic_cast<PlainFlow *>(item->widget()->layout()) : nullptr;
            if (nested) {
                c += lineThickness;
                const int thickness = nested->extent(lineLength);
                if (apply) {
                    const QRect place = rectAt(rect.topLeft(), 0, c, lineLength, thickness);
                    item->setGeometry(place);
                    nested->setGeometry(QRect(QPoint(0, 0), place.size()));
                }
                c += thickness;
                a = 0;
                lineThickness = 0;
                continue;
            }
            const QSize hint = item->sizeHint();
            if (a > 0 && a + along(hint) > lineLength) {
                c += lineThickness;
                a = 0;
                lineThickness = 0;
            }
            if (apply)
                item->setGeometry(rectAt(rect.topLeft(), a, c, along(hint), across(hint)));
            a += along(hint);
            lineThickness = std::max(lineThickness, across(hint));
        }
        return c + lineThickness;
    }

    Qt::Orientation m_orientation;
    QList<QLayoutItem *> m_items;
};

// The nested flows of Nested from plain widgets: per level perLayout fixed-size widgets of the
// rectangles' pixel sizes and, but for the last, the next level's widget.
struct PlainNested
{
    PlainNested(int depth, Qt::Orientation orientation, int perLayout, const std::vector<QSize> &sizes)
    {
        host.resize(1200, 900);
        QWidget *parent = &host;
        for (int level = 0; level < depth; ++level) {
            auto *widget = new QWidget(parent); // owned by its parent
            auto *flow = new PlainFlow(widget, orientation);
            if (level == 0)
                top = widget;
            else
                static_cast<PlainFlow *>(parent->layout())->addWidget(widget);
            for (int i = 0; i < perLayout; ++i) {
                auto *element = new QWidget(widget); // owned by its level
                element->setFixedSize(sizes[size_t(i % 3)]);
                flow->addWidget(element);
            }
            parent = widget;
        }
        // Laid out first at another size, so that the timed placement moves every item.
        top->resize(60, 60);
        host.show();
        top->layout()->activate();
        // From here on each level is placed by its parent's placement alone, once, whether or
        // not its size changes, as a fresh form is.
        for (QLayout *flow : host.findChildren<QLayout *>())
            flow->setEnabled(false);
    }
    QWidget host;
    QWidget *top = nullptr;
};

// The pixel sizes of the three rectangle widths Nested uses, as our layouts place them.
const std::vector<QSize> &rectangleSizes()
{
    static const std::vector<QSize> sizes = [] {
        Nested nested(1, 2, 3);
        nested.layouts.front()->reorderElements(QSize(1200, 900), 0, false);
        std::vector<QSize> result;
        for (const auto &rect : nested.rects)
            result.push_back(rect->pixelRect().size());
        return result;
    }();
    return sizes;
}

// The plain flows of the same shape, shown, placed once at the same size: every level places
// its items once.
void plainFlowPlacement(benchmark::State &state, Qt::Orientation orientation, int depth, int perLayout)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        PlainNested nested(depth, orientation, perLayout, rectangleSizes());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        nested.top->layout()->setGeometry(QRect(0, 0, 1200, 900));
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

void BM_PlainFlow_Horizontal(benchmark::State &state)
{
    plainFlowPlacement(state, Qt::Horizontal, int(state.range(0)), PerLayout);
}

void BM_PlainFlow_Vertical(benchmark::State &state)
{
    plainFlowPlacement(state, Qt::Vertical, int(state.range(0)), PerLayout);
}

void BM_PlainFlowElements_Horizontal(benchmark::State &state)
{
    plainFlowPlacement(state, Qt::Horizontal, 4, int(state.range(0)));
}

void BM_PlainFlowElements_Vertical(benchmark::State &state)
{
    plainFlowPlacement(state, Qt::Vertical, 4, int(state.range(0)));
}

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
    benchmark::RegisterBenchmark("BM_GridHover/Division", BM_GridHover_Division)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    std::vector<KrsBench::Pair> pairs {{"BM_GridHover/AbsGrid/iterations:10",
                                        "BM_GridHover/Division/iterations:10",
                                        "200 pointer moves over 10,000 grid cells"}};
    const auto add = [](const char *name, void (*function)(benchmark::State &), int arg) {
        benchmark::RegisterBenchmark(name, function)->Arg(arg)->Unit(benchmark::kMillisecond)->Iterations(20);
        return std::string(name) + "/" + std::to_string(arg) + "/iterations:20";
    };
    for (int depth = 1; depth <= 4; ++depth) {
        const std::string hoz = add("BM_NestedFlow/HOZ", BM_NestedFlow_HOZ, depth);
        const std::string vez = add("BM_NestedFlow/VEZ", BM_NestedFlow_VEZ, depth);
        const std::string plainH = add("BM_PlainFlow/Horizontal", BM_PlainFlow_Horizontal, depth);
        const std::string plainV = add("BM_PlainFlow/Vertical", BM_PlainFlow_Vertical, depth);
        pairs.push_back({hoz, plainH, "horizontal flows nested, depth " + std::to_string(depth)});
        pairs.push_back({vez, plainV, "vertical flows nested, depth " + std::to_string(depth)});
    }
    for (int perLayout : {6, 24, 96}) {
        const std::string hoz = add("BM_NestedFlowElements/HOZ", BM_NestedFlowElements_HOZ, perLayout);
        const std::string vez = add("BM_NestedFlowElements/VEZ", BM_NestedFlowElements_VEZ, perLayout);
        const std::string plainH = add("BM_PlainFlowElements/Horizontal", BM_PlainFlowElements_Horizontal, perLayout);
        const std::string plainV = add("BM_PlainFlowElements/Vertical", BM_PlainFlowElements_Vertical, perLayout);
        const std::string label = std::to_string(perLayout) + " elements per level, depth 4";
        pairs.push_back({hoz, plainH, "horizontal flows, " + label});
        pairs.push_back({vez, plainV, "vertical flows, " + label});
    }
    const std::string separate = add("BM_SeparateFlows/HOZ", BM_SeparateFlows_HOZ, 4);
    pairs.push_back({"BM_NestedFlow/HOZ/4/iterations:20", separate,
                     "horizontal flows nested 4 deep against 4 flows side by side"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    g_fixture.reset();
    return result;
}
