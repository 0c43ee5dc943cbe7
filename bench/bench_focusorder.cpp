// Keyboard focus in a form of 2,000 input fields, each beside the plain way to do the same step:
// the first Tab after loading (which puts the elements in position order) beside reading each
// field's position once into a key, std::sort of the keys and numbering the fields in that
// order; 1,000 further Tabs beside 1,000 steps of an index through the sorted fields; 1,000
// row-down keys beside 1,000 std::upper_bound searches of the sorted keys for the next row. A
// whole sort per key would be more work than a key needs, and a comparator that reads its keys
// anew on every comparison more than a sort needs. The plain steps do less than a form's step
// must, so their ratios show more than our overhead: a Tab also takes the focus off the field it
// leaves (which commits a changed value) and shows it on the one it reaches through that field's
// layout, and a row-down key passes every input field up to the next row as Tabs do, releasing
// each one (a refused value ends the walk there); the plain sides make none of these calls.
#include "benchratio.h"

#include "contextfixture.h"
#include "krstest.h"

#include "model/krscon.h"
#include "view/windows/framefocusinterface.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/framefocusresponsibleinterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 40;
constexpr int Columns = 50;
constexpr int ElementCount = Rows * Columns;

// An input field of the form as the focus manager sees it.
class Field : public FrameFocusInterface
{
public:
    Field(double x, double y)
    {
        m_block.x = x;
        m_block.y = y;
        m_block.parlayevnr = 1;
    }
    bool canTakeFocus() const override { return true; }
    quint8 elementType() const override { return FrameFocusManager::InputFieldType; }
    bc_gpos positionBlock() const override { return m_block; }
    bool isHidden() const override { return false; }
    void setFocusIndex(int index) override { m_index = index; }
    int focusIndex() const override { return m_index; }
    bool setFocus(int) override { return false; }
    void clearFocus() override {}
    void commitInput() override {}
    void setFocusManager(QObject *) override {}
    bool focusIntoChildren(int) override { return false; }
    bool processKeyFunction(int, bool *sendClick) override
    {
        *sendClick = false;
        return false;
    }
    QRect pixelRect() const override { return QRect(int(m_block.x), int(m_block.y), 20, 5); }
    QPoint pixelPos() const override { return pixelRect().topLeft(); }
    bool isKeyCatcher() const override { return false; }
    void keyPress(QKeyEvent *) override {}
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool isActive() const override { return true; }
    bool moveFocusPart(int) override { return false; }
    bool setFocusPartAt(double) override { return false; }
    double focusPartX() const override { return 0.0; }

private:
    bc_gpos m_block;
    int m_index = -1;
};

// The layout widget that owns the fields.
class Form : public QWidget, public FrameFocusResponsibleInterface
{
public:
    void clearElements() override {}
    void installFocusFilter(QObject *) override {}
    void setFocusToWidget() override {}
    void setCurrentElement(FrameFocusInterface *) override {}
    void updateElementRect(const QRect &) override {}
    void focusOutEvent(QFocusEvent *event) override { QWidget::focusOutEvent(event); }
    bool processKeyFunction(int, FrameFocusInterface *) override { return false; }
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *) const override { return false; }
    bool isLastFocusElement(FrameFocusInterface *) const override { return false; }
};

struct Bench
{
    Bench()
    {
        context = fixture.context();
        KrsCon configuration(context->krsCon());
        configuration.setValue<quint8>(10, FrameFocusManager::WrapAround);
        context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
        // A grid of fields, received in a shuffled order as records of nested layouts arrive.
        for (int row = 0; row < Rows; ++row) {
            for (int column = 0; column < Columns; ++column)
                fields.push_back(std::make_unique<Field>(column * 25.0, row * 6.0));
        }
        QRandomGenerator random(2026);
        for (size_t i = fields.size() - 1; i > 0; --i)
            std::swap(fields[i], fields[random.bounded(quint32(i + 1))]);
    }

    // A freshly loaded form: every field added, nothing sorted yet.
    std::unique_ptr<FrameFocusManager> loadedForm()
    {
        auto manager = std::make_unique<FrameFocusManager>(context, nullptr);
        manager->addLayout(1, &form);
        for (const auto &field : fields)
            manager->addElement(field.get(), -1);
        return manager;
    }

    ContextFixture fixture;
    GlobalContext *context = nullptr;
    Form form;
    std::vector<std::unique_ptr<Field>> fields;
};

Bench *bench = nullptr;

void BM_FirstTabSortsTheForm(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FrameFocusManager> manager = bench->loadedForm();
        manager->setCurrentElement(bench->fields.front().get(), 1, false);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        manager->focusNext(FocusInterface::SearchForward);
        times.add(timer.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(manager->currentElement());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

// A field's position as the plain order reads it once: rows, then columns.
struct PlainKey
{
    double y;
    double x;
    FrameFocusInterface *field;
    bool operator<(const PlainKey &other) const { return y != other.y ? y < other.y : x < other.x; }
};

std::vector<PlainKey> plainOrder(const std::vector<FrameFocusInterface *> &fields)
{
    std::vector<PlainKey> keys;
    keys.reserve(fields.size());
    for (FrameFocusInterface *field : fields) {
        const bc_gpos block = field->positionBlock();
        keys.push_back({block.y, block.x, field});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].field->setFocusIndex(int(i));
    return keys;
}

std::vector<FrameFocusInterface *> fieldPointers()
{
    std::vector<FrameFocusInterface *> pointers;
    for (const auto &field : bench->fields)
        pointers.push_back(field.get());
    return pointers;
}

void BM_SortPrecomputedKeys(benchmark::State &state)
{
    const std::vector<FrameFocusInterface *> pointers = fieldPointers();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<PlainKey> keys = plainOrder(pointers);
        times.add(timer.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(keys.data());
    }
    times.report(state);
}

// Many key presses per iteration, so the timer's own cost does not dominate.
constexpr int KeysPerIteration = 1000;

// The time of one key press.
benchmark::Counter perKey()
{
    return benchmark::Counter(double(KeysPerIteration),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FurtherTabs(benchmark::State &state)
{
    std::unique_ptr<FrameFocusManager> manager = bench->loadedForm();
    manager->focusFirst();
    for (auto _ : state) {
        for (int i = 0; i < KeysPerIteration; ++i)
            manager->handleKeyFunction(FocusManager::KeyNext, &bench->form);
        benchmark::DoNotOptimize(manager->currentElement());
    }
    state.counters["per_key"] = perKey();
}

void BM_FurtherRowDowns(benchmark::State &state)
{
    std::unique_ptr<FrameFocusManager> manager = bench->loadedForm();
    manager->focusFirst();
    for (auto _ : state) {
        for (int i = 0; i < KeysPerIteration; ++i) {
            manager->handleKeyFunction(FrameFocusManager::KeyRowDown, &bench->form);
            if (manager->currentElement() == manager->elements().last()
                || manager->currentElement()->positionBlock().y >= (Rows - 1) * 6.0) {
                manager->setCurrentElement(manager->elements().first(), 1, false);
            }
        }
        benchmark::DoNotOptimize(manager->currentElement());
    }
    state.counters["per_key"] = perKey();
}

void BM_IndexSteps(benchmark::State &state)
{
    const std::vector<PlainKey> keys = plainOrder(fieldPointers());
    size_t index = 0;
    for (auto _ : state) {
        for (int i = 0; i < KeysPerIteration; ++i) {
            do
                index = (index + 1) % keys.size();
            while (!keys[index].field->canTakeFocus());
        }
        benchmark::DoNotOptimize(keys[index].field);
    }
    state.counters["per_key"] = perKey();
}

void BM_UpperBoundRowDowns(benchmark::State &state)
{
    const std::vector<PlainKey> keys = plainOrder(fieldPointers());
    size_t index = 0;
    for (auto _ : state) {
        for (int i = 0; i < KeysPerIteration; ++i) {
            const PlainKey past {keys[index].y, std::numeric_limits<double>::infinity(), nullptr};
            index = size_t(std::upper_bound(keys.begin(), keys.end(), past) - keys.begin());
            if (index >= keys.size() - 1 || keys[index].y >= (Rows - 1) * 6.0)
                index = 0;
        }
        benchmark::DoNotOptimize(keys[index].field);
    }
    state.counters["per_key"] = perKey();
}

} // namespace

BENCHMARK(BM_FirstTabSortsTheForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortPrecomputedKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FurtherTabs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FurtherRowDowns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpperBoundRowDowns)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    const auto home = KrsTest::isolateHome();
    QApplication app(argc, argv);
    Bench state;
    bench = &state;
    const int result = KrsBench::runWithRatios(
        argc, argv,
        {{"BM_FirstTabSortsTheForm", "BM_SortPrecomputedKeys", "first Tab (sort) vs sorted keys"},
         {"BM_FurtherTabs", "BM_IndexSteps", "1000 further Tabs vs index steps"},
         {"BM_FurtherRowDowns", "BM_UpperBoundRowDowns", "1000 row-down keys vs upper_bound"}});
    bench = nullptr;
    return result;
}
