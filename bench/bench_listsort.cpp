// A shown list window of 1,000,000 rows of 20 columns sorted again as the server orders it (a list
// record with window function 22, as the server answers a click on a column's title): how long
// the GUI thread goes without a turn of its event loop (the longest gap between the ticks of a
// 5 ms timer), which is the time a person waits.
// - Later sorts: after a first sort by a text column, by a number column descending, then by the
//   text column descending. The first sort's time and its longest wait are counters.
// - Sorts while rows arrive: 50 groups of bulk records (s/8) arrive, the event loop turning after
//   each group as between the groups a connection hands over, and every fifth group the server
//   orders a sort: the first one again (/1) or the later ones in turn (/2). Every row must be
//   shown, in the order ordered last.
// Ours: the list window taking the records. Baseline of the later sorts, the plain toolkit way
// (as in bench_liststream): the rows as lists of cell texts, numbers in a sort role, in a table
// model shown through the toolkit's sort-filter proxy in its table view, which sorts by a column
// as a click on its title would. Baseline of the sorts while rows arrive: the same rows arriving
// with no sort ordered (/0). A benchmark's time is its longest wait; the ratio compares those.
// KRS_BENCH_SORT_ROWS sets another row count.
#include "benchratio.h"
#include "listbenchrows.h"
#include "plainlistrows.h"
#include "turngauge.h"

#include "contextfixture.h"
#include "listtestrecords.h"

#include "model/listsortkey.h"
#include "records/zwqflist.h"
#include "records/zwqrecords.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ListBenchRows::BenchColumns;
using ListBenchRows::NumberColumn;
using ListBenchRows::TextColumn;

constexpr quint32 BenchWindow = 5;
constexpr size_t RecordsPerGroup = 8;
constexpr size_t ArrivingGroups = 50;
constexpr size_t GroupsPerSort = 5;
// How long either side may take for the last rows before they count as lost.
constexpr qint64 PatienceMs = 600000;

struct Sort
{
    int column;
    bool descending;
};
constexpr Sort FirstSort = {TextColumn, false};
constexpr Sort LaterSorts[] = {{NumberColumn, true}, {TextColumn, true}, {TextColumn, false}};

int rowCount()
{
    const int asked = qEnvironmentVariableIntValue("KRS_BENCH_SORT_ROWS");
    return asked > 0 ? asked : 1000000;
}

const std::vector<QByteArray> &bulkRecords()
{
    static const std::vector<QByteArray> records =
        ListTestRecords::bulkRecordsOf(BenchWindow, rowCount(), 16300, ListBenchRows::row);
    return records;
}

// The records that are there before the measured sorts while rows arrive.
size_t recordsBefore()
{
    return bulkRecords().size() - std::min(bulkRecords().size(), ArrivingGroups * RecordsPerGroup);
}

// Our list window, its rows taken while no clock runs.
class OursWindow
{
public:
    explicit OursWindow(size_t records)
    {
        ContextFixture::installHardwareInfo(m_fixture.context(), 0.25, 0.25);
        const QByteArray definition = ListTestRecords::listDefinition(BenchWindow, ListBenchRows::columns());
        const ZWQflist list(definition.constData());
        m_view = std::make_unique<TableView>(BenchWindow, 1, &list, m_fixture.context(), nullptr, 1);
        ZWQflist first(definition.constData());
        QString problem;
        m_view->processIncomingData(&first, problem);
        for (size_t i = 0; i < records; ++i)
            take(bulkRecords()[i]);
        m_view->resize(800, 600);
        m_view->showContent();
        m_view->show();
        QApplication::processEvents();
    }
    void take(const QByteArray &bytes)
    {
        ZWQbcsdata record(bytes.constData());
        QString problem;
        m_view->processIncomingData(&record, problem);
    }
    void order(const Sort &sort)
    {
        ZWQflist record(ListTestRecords::listDefinition(BenchWindow, ListBenchRows::columns(), 22, 0, 0,
                                                        qint8(sort.column), sort.descending)
                            .constData());
        QString problem;
        m_view->processIncomingData(&record, problem);
    }
    int shownRows() const { return m_view->filterModel()->rowCount(); }
    double keysTaken() const { return double(m_view->filterModel()->sortKeysTaken()); }
    // Whether the rows are shown in the order of the sort.
    bool shownIn(const Sort &sort) const
    {
        const SortFilterModel *shown = m_view->filterModel();
        const ZWQTableModel *rows = m_view->listModel();
        ListSortKey previous;
        for (int r = 0; r < shown->rowCount(); ++r) {
            const ListSortKey key = rows->sortKey(shown->mapToSource(shown->index(r, 0)).row(), sort.column);
            if (r > 0 && (sort.descending ? previous.lessThan(key) : key.lessThan(previous)))
                return false;
            previous = key;
        }
        return true;
    }

private:
    ContextFixture m_fixture;
    std::unique_ptr<TableView> m_view;
};

class PlainWindow
{
public:
    explicit PlainWindow(size_t records)
    {
        m_proxy.setSourceModel(&m_rows);
        m_proxy.setSortRole(Qt::UserRole);
        m_view.setModel(&m_proxy);
        for (size_t i = 0; i < records; ++i)
            take(bulkRecords()[i]);
        m_view.resize(800, 600);
        m_view.show();
        QApplication::processEvents();
    }
    void take(const QByteArray &bytes) { m_rows.take(bytes); }
    void order(const Sort &sort)
    {
        m_view.sortByColumn(sort.column, sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    int shownRows() const { return m_proxy.rowCount(); }
    bool shownIn(const Sort &) const { return true; }
    double keysTaken() const { return 0; }

private:
    PlainListRows m_rows{BenchColumns, NumberColumn};
    QSortFilterProxyModel m_proxy;
    QTableView m_view;
};

// The sort and what the event loop has queued after it, as before the next record.
template <typename Window>
void orderAndTurn(Window &window, const Sort &sort)
{
    window.order(sort);
    QApplication::processEvents();
}

template <typename Window>
void laterSorts(benchmark::State &state)
{
    for (auto _ : state) {
        Window window(bulkRecords().size());
        QElapsedTimer first;
        first.start();
        {
            KrsBench::TurnGauge gauge;
            orderAndTurn(window, FirstSort);
            state.counters["first_sort_ms"] = double(first.nsecsElapsed()) / 1e6;
            state.counters["first_sort_longest_turn_ms"] = gauge.longestMs();
        }
        QElapsedTimer later;
        later.start();
        KrsBench::TurnGauge gauge;
        int n = 0;
        for (const Sort &sort : LaterSorts) {
            // Each sort's own processor time in the GUI thread, which a loaded machine does not stretch.
            const qint64 cpu = KrsBench::threadCpuNs();
            orderAndTurn(window, sort);
            state.counters["sort" + std::to_string(++n) + "_cpu_ms"] = double(KrsBench::threadCpuNs() - cpu) / 1e6;
        }
        state.SetIterationTime(gauge.longestMs() / 1e3);
        state.counters["later_sorts_ms"] = double(later.nsecsElapsed()) / 1e6;
        gauge.report(state);
        if (!window.shownIn(LaterSorts[std::size(LaterSorts) - 1]))
            state.SkipWithError("the rows are not shown in the order of the last sort");
        state.counters["rows"] = window.shownRows();
        state.counters["keys_taken"] = window.keysTaken();
    }
}

// Range 0: no sort is ordered while the rows arrive; 1: the server orders the list's sort again;
// 2: it orders the later sorts in turn.
template <typename Window>
void sortsWhileArriving(benchmark::State &state)
{
    const int orders = int(state.range(0));
    const bool changing = orders == 2;
    const auto ordered = [changing](size_t n) { return changing ? LaterSorts[n % std::size(LaterSorts)] : FirstSort; };
    for (auto _ : state) {
        Window window(recordsBefore());
        orderAndTurn(window, FirstSort);
        KrsBench::TurnGauge gauge;
        size_t sorts = 0;
        size_t group = 0;
        for (size_t i = recordsBefore(); i < bulkRecords().size(); i += RecordsPerGroup, ++group) {
            for (size_t r = i; r < std::min(i + RecordsPerGroup, bulkRecords().size()); ++r)
                window.take(bulkRecords()[r]);
            if (orders > 0 && group % GroupsPerSort == GroupsPerSort - 1)
                window.order(ordered(sorts++));
            QApplication::processEvents();
        }
        const bool done = KrsBench::turnUntil([&window] { return window.shownRows() == rowCount(); }, PatienceMs);
        state.SetIterationTime(gauge.longestMs() / 1e3);
        gauge.report(state);
        state.counters["sorts"] = double(sorts);
        state.counters["lost_rows"] = rowCount() - window.shownRows();
        if (!done)
            state.SkipWithError("rows missing");
        else if (sorts > 0 && !window.shownIn(ordered(sorts - 1)))
            state.SkipWithError("the rows are not shown in the order of the last sort");
    }
}

void BM_OursLaterSorts(benchmark::State &state)
{
    laterSorts<OursWindow>(state);
}

void BM_PlainLaterSorts(benchmark::State &state)
{
    laterSorts<PlainWindow>(state);
}

void BM_OursSortsWhileArriving(benchmark::State &state)
{
    sortsWhileArriving<OursWindow>(state);
}

} // namespace

BENCHMARK(BM_OursLaterSorts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PlainLaterSorts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OursSortsWhileArriving)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("list sort: %d rows of %d columns in %zu bulk records; the times are the longest waits\n",
                rowCount(), BenchColumns, bulkRecords().size());
    return KrsBench::runWithRatios(
        argc, argv,
        {{"BM_OursLaterSorts/iterations:1/manual_time", "BM_PlainLaterSorts/iterations:1/manual_time",
          "longest wait, sorts after the first"},
          {"BM_OursSortsWhileArriving/1/iterations:1/manual_time",
          "BM_OursSortsWhileArriving/0/iterations:1/manual_time", "longest wait, the sort again while rows arrive"},
         {"BM_OursSortsWhileArriving/2/iterations:1/manual_time",
          "BM_OursSortsWhileArriving/0/iterations:1/manual_time", "longest wait, other sorts while rows arrive"}});
}
