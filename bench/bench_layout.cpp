// The window area under load beside Qt's own containers of the same shape, in the same run:
// ten nested splitters of five windows each through a storm of 40 resizes (time per relayout),
// against QSplitters holding the same windows; and 200 windows inserted as tabs (time per
// insert), against QTabWidget::addTab of the same windows. QSplitter is the fair side because
// it does the same job in the toolkit: share a size among nested panes by their stretch. Both
// sides sit as child widgets in a shown top-level window and are resized as children: a
// top-level window is held at its minimum size (here far above the storm's sizes), so its
// resizes would be clamped and lay nothing out.
#include "benchratio.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "engine/liniarlayout.h"
#include "engine/tablayout.h"
#include "records/zwqrecords.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivewindow.h"

#include <QApplication>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <list>
#include <memory>
#include <vector>

namespace {

constexpr int Levels = 10;
constexpr int WindowsPerLevel = 5;
constexpr int Resizes = 40;
constexpr int Tabs = 200;

// Made after the application object and released before it.
std::unique_ptr<ContextFixture> g_fixture;

ContextFixture *fixture()
{
    return g_fixture.get();
}

// Server windows around empty forms, as the view makes them.
struct Windows
{
    explicit Windows(int count)
    {
        for (int i = 0; i < count; ++i) {
            records.emplace_back(TestRecords::window(quint32(100 + i), 9, 0x03, 0x04,
                                                     "Fenster " + QByteArray::number(i), {}));
            ZWQbcwwin package(records.back().constData());
            auto *content = new FrameWidget(quint32(100 + i), 1, fixture()->context(), 1); // owned by the window
            windows.push_back(std::make_unique<InteractiveWindow>(content, &package, nullptr, nullptr));
        }
    }
    // Takes the windows back from a container that would delete them with itself.
    void detach()
    {
        for (auto &window : windows)
            window->setParent(nullptr);
    }
    std::list<QByteArray> records;
    std::vector<std::unique_ptr<InteractiveWindow>> windows;
};

QSize stormSize(int step)
{
    return QSize(900 + (step * 37) % 500, 600 + (step * 53) % 300);
}

void BM_SplitterStorm_LiniarLayout(benchmark::State &state)
{
    Windows windows(Levels * WindowsPerLevel);
    GlobalContext *context = fixture()->context();
    QWidget host;
    host.resize(stormSize(0));
    auto top = std::make_unique<LiniarLayout>(1, 1, context, Qt::Horizontal, false);
    top->setParent(&host);
    LiniarLayout *level = top.get();
    for (int l = 0; l < Levels; ++l) {
        for (int w = 0; w < WindowsPerLevel; ++w)
            level->introduceWidget(windows.windows.at(size_t(l * WindowsPerLevel + w)).get(), 1.0, -1);
        if (l + 1 < Levels) {
            auto *nested = new LiniarLayout(uint(l + 2), 1, context,
                                            l % 2 ? Qt::Horizontal : Qt::Vertical, false); // owned by its parent
            level->introduceWidget(nested, 2.0, -1);
            level = nested;
        }
    }
    top->resize(stormSize(0));
    host.show();
    top->processResizeChildWidgets(true, true);
    QApplication::processEvents();
    const QSize before = top->size();
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < Resizes; ++i) {
            top->resize(stormSize(++step));
            top->processResizeChildWidgets(true, false);
            QApplication::sendPostedEvents();
        }
    }
    if (top->size() == before)
        state.SkipWithError("the resizes did not reach the layout");
    state.counters["relayouts/s"] = benchmark::Counter(double(state.iterations()) * Resizes,
                                                       benchmark::Counter::kIsRate);
    top.reset();
}

void BM_SplitterStorm_QSplitter(benchmark::State &state)
{
    Windows windows(Levels * WindowsPerLevel);
    QWidget host;
    host.resize(stormSize(0));
    auto top = std::make_unique<QSplitter>(Qt::Horizontal, &host);
    QSplitter *level = top.get();
    for (int l = 0; l < Levels; ++l) {
        for (int w = 0; w < WindowsPerLevel; ++w)
            level->addWidget(windows.windows.at(size_t(l * WindowsPerLevel + w)).get());
        if (l + 1 < Levels) {
            auto *nested = new QSplitter(l % 2 ? Qt::Horizontal : Qt::Vertical); // owned by its parent
            level->addWidget(nested);
            level->setStretchFactor(level->count() - 1, 2);
            level = nested;
        }
    }
    top->resize(stormSize(0));
    host.show();
    QApplication::processEvents();
    const QSize before = top->size();
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < Resizes; ++i) {
            top->resize(stormSize(++step));
            QApplication::sendPostedEvents();
        }
    }
    if (top->size() == before)
        state.SkipWithError("the resizes did not reach the splitters");
    state.counters["relayouts/s"] = benchmark::Counter(double(state.iterations()) * Resizes,
                                                       benchmark::Counter::kIsRate);
    windows.detach();
    top.reset();
}

void BM_TabInserts_TabLayout(benchmark::State &state)
{
    Windows windows(Tabs);
    for (auto _ : state) {
        state.PauseTiming();
        auto tabs = std::make_unique<TabLayout>(1, 1, fixture()->context(), true, false);
        tabs->resize(900, 600);
        tabs->show();
        state.ResumeTiming();
        for (auto &window : windows.windows)
            tabs->introduceWidget(window.get(), 1.0, -1);
        QApplication::sendPostedEvents();
        state.PauseTiming();
        for (int i = tabs->count() - 1; i >= 0; --i)
            tabs->takeAwayWidget(tabs->widgetAt(i), 1);
        tabs.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["inserts/s"] = benchmark::Counter(double(state.iterations()) * Tabs,
                                                     benchmark::Counter::kIsRate);
}

void BM_TabInserts_QTabWidget(benchmark::State &state)
{
    Windows windows(Tabs);
    for (auto _ : state) {
        state.PauseTiming();
        auto tabs = std::make_unique<QTabWidget>();
        tabs->resize(900, 600);
        tabs->show();
        state.ResumeTiming();
        for (auto &window : windows.windows)
            tabs->addTab(window.get(), window->windowTitle());
        QApplication::sendPostedEvents();
        state.PauseTiming();
        while (tabs->count() > 0) {
            QWidget *page = tabs->widget(0);
            tabs->removeTab(0);
            page->setParent(nullptr);
        }
        tabs.reset();
        state.ResumeTiming();
    }
    state.counters["inserts/s"] = benchmark::Counter(double(state.iterations()) * Tabs,
                                                     benchmark::Counter::kIsRate);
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
    ContextFixture::installHardwareInfo(g_fixture->context(), 0.25, 0.25);
    g_fixture->context()->loadModels();
    benchmark::RegisterBenchmark("BM_SplitterStorm/LiniarLayout", BM_SplitterStorm_LiniarLayout)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_SplitterStorm/QSplitter", BM_SplitterStorm_QSplitter)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_TabInserts/TabLayout", BM_TabInserts_TabLayout)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_TabInserts/QTabWidget", BM_TabInserts_QTabWidget)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    const int result = KrsBench::runWithRatios(
        argc, argv,
        {{"BM_SplitterStorm/LiniarLayout/iterations:10", "BM_SplitterStorm/QSplitter/iterations:10",
          "40 resizes, 10 nested splitters x 5 windows"},
         {"BM_TabInserts/TabLayout/iterations:5", "BM_TabInserts/QTabWidget/iterations:5",
          "200 windows inserted as tabs"}});
    g_fixture.reset();
    return result;
}
