// A list window's rows: 100,000 and 1,000,000 rows of 20 columns arriving as bulk records (s/8),
// sorted by a date column (a first sort and a later one), by a number column and by a text column
// whose values arrive in no order, then filtered by
// a text, in our table model with its sort and filter model, beside the plain way with the
// toolkit's standard item model and sort-filter proxy. The first sort is also measured in a shown
// list window as a list record with window function 22 asks for it (with the column layout that
// follows), beside the toolkit's table view sorting the plain model. The baseline does the same necessary work:
// it splits the same bulk records into cell texts, keeps one item per cell, sorts dates and
// numbers by value (a date or number kept in a sort role of its items) and filters
// case-insensitively on every column. Each side is built, measured and released before the other,
// so their memory does not add up; memory per row is the heap in use after loading and after
// sorting, per row, printed beside the bytes a row takes in the bulk records (record_B_per_row).
// Rows arriving into a shown list window sorted by date are measured beside the same rows arriving
// into the unsorted window.
// A size runs only when its peak fits in half the machine's available memory;
// KRS_BENCH_LIST_ROWS sets one size of its own.
#include "benchratio.h"
#include "listbenchrows.h"

#include "contextfixture.h"
#include "listtestrecords.h"

#include "records/zwqflist.h"
#include "records/zwqrecords.h"
#include "utilitys/residentmemory.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr quint32 BenchWindow = 5;
using ListBenchRows::BenchColumns;
using ListBenchRows::DateColumn;
using ListBenchRows::NumberColumn;
using ListBenchRows::TextColumn;
using ListBenchRows::columns;
using ListBenchRows::row;
const QString FilterText = QStringLiteral("sonder");

// What a row needs of both sides together: the peak resident memory per row of each side alone
// (with the bulk records both read) at 100,000 and 1,000,000 rows, ours below 0.5 KB, the
// baseline's 5.8-6.0 KB, linear in the rows. Added, as memory one side gave back may not have
// left the process when the other loads.
constexpr double PeakBytesPerRow = 6500.0;

// The memory the kernel could still give without swapping, in bytes; 0 when unknown.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        return parts.size() >= 2 ? parts.at(1).toLongLong() * 1024 : 0;
    }
    return 0;
}

// The benchmark must never exhaust a shared machine: unless KRS_BENCH_LIST_ROWS asks for a count,
// it runs those of its sizes whose peak fits in half the available memory.
std::vector<int> chooseRowCounts()
{
    const int asked = qEnvironmentVariableIntValue("KRS_BENCH_LIST_ROWS");
    if (asked > 0) {
        std::printf("rows: %d, as KRS_BENCH_LIST_ROWS asks\n", asked);
        return {asked};
    }
    const qint64 available = availableMemory();
    if (available <= 0) {
        std::printf("rows: 100000: the available memory is unknown (no MemAvailable in /proc/meminfo)\n");
        return {100000};
    }
    const double room = double(available) / 2;
    std::vector<int> counts;
    for (const int rows : {100000, 1000000}) {
        if (rows * PeakBytesPerRow <= room) {
            std::printf("rows: %d: they need about %.1f GB at the peak, %.1f GB available\n", rows,
                        rows * PeakBytesPerRow / 1e9, available / 1e9);
            counts.push_back(rows);
        } else {
            std::printf("rows: not %d: they need about %.1f GB at the peak, only %.1f GB available\n", rows,
                        rows * PeakBytesPerRow / 1e9, available / 1e9);
        }
    }
    if (counts.empty()) {
        // Less than the smallest size fits: as many rows as fit, in tens of thousands.
        counts.push_back(std::max(10000, int(room / PeakBytesPerRow) / 10000 * 10000));
        std::printf("rows: %d: only %.1f GB available\n", counts.back(), available / 1e9);
    }
    return counts;
}

// The size the benchmarks running now measure.
int g_rows = 0;

int rowCount()
{
    return g_rows;
}

// What the process may hold: what it held at the start and half of what was available then. A
// side that outgrows it is stopped, so a need larger than the measured one cannot exhaust the
// machine either. 0: no limit known.
qint64 g_memoryLimit = 0;

bool overMemoryLimit(benchmark::State &state)
{
    if (g_memoryLimit <= 0 || ResidentMemory::bytes() <= g_memoryLimit)
        return false;
    const std::string reason = "stopped at " + std::to_string(ResidentMemory::bytes() >> 20) + " MiB, beyond half the memory available at the start";
    state.SkipWithError(reason.c_str());
    return true;
}

// A side whose loading was stopped is not measured further.
bool skippedWithout(benchmark::State &state, bool loaded)
{
    if (loaded)
        return false;
    state.SkipWithError("its loading was stopped");
    return true;
}

// The bulk records both sides read, made again when the size changes.
const std::vector<QByteArray> &bulkRecords()
{
    static int madeFor = -1;
    static std::vector<QByteArray> records;
    if (madeFor != rowCount()) {
        madeFor = rowCount();
        records = ListTestRecords::bulkRecordsOf(BenchWindow, rowCount(), 16300, row);
    }
    return records;
}

// The bytes a row takes in the bulk records: its texts with their NULs.
double recordBytesPerRow()
{
    double bytes = 0;
    for (const QByteArray &record : bulkRecords())
        bytes += record.size() - ListFields::BulkPayload;
    return bytes / rowCount();
}

size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Ours
{
    std::unique_ptr<ZWQflist> list;
    std::unique_ptr<ZWQTableModel> model;
    std::unique_ptr<SortFilterModel> sorted;
};

struct Plain
{
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QSortFilterProxyModel> sorted;
};

std::unique_ptr<Ours> g_ours;
std::unique_ptr<Plain> g_plain;
size_t g_heapBefore = 0;

void perRow(benchmark::State &state, const char *name, size_t bytes)
{
    state.counters[name] = benchmark::Counter(double(bytes) / rowCount());
}

void BM_OursLoad(benchmark::State &state)
{
    bulkRecords();
    for (auto _ : state) {
        g_heapBefore = heapInUse();
        g_ours = std::make_unique<Ours>();
        g_ours->list = std::make_unique<ZWQflist>(ListTestRecords::listDefinition(BenchWindow, columns()).constData());
        g_ours->model = std::make_unique<ZWQTableModel>(1, nullptr, g_ours->list.get());
        g_ours->sorted = std::make_unique<SortFilterModel>();
        g_ours->sorted->setSourceModel(g_ours->model.get());
        QString problem;
        size_t read = 0;
        for (const QByteArray &bytes : bulkRecords()) {
            ZWQbcsdata record(bytes.constData());
            g_ours->model->processIncomingData(&record, problem);
            if (++read % 64 == 0 && overMemoryLimit(state)) {
                g_ours.reset();
                return;
            }
        }
        // As when the event loop turns after the records.
        g_ours->model->announceRows();
        benchmark::DoNotOptimize(g_ours->sorted->rowCount());
    }
    perRow(state, "heap_B_per_row", heapInUse() - g_heapBefore);
    state.counters["record_B_per_row"] = recordBytesPerRow();
    state.counters["rows"] = g_ours->model->rowCount();
}

void BM_PlainLoad(benchmark::State &state)
{
    bulkRecords();
    for (auto _ : state) {
        g_heapBefore = heapInUse();
        g_plain = std::make_unique<Plain>();
        g_plain->model = std::make_unique<QStandardItemModel>(0, BenchColumns);
        g_plain->sorted = std::make_unique<QSortFilterProxyModel>();
        g_plain->sorted->setSourceModel(g_plain->model.get());
        g_plain->sorted->setSortRole(Qt::UserRole);
        const QList<ListTestRecords::Column> definition = columns();
        size_t read = 0;
        for (const QByteArray &bytes : bulkRecords()) {
            const ZWQbcsdata record(bytes.constData());
            const int count = record.value<quint16>(ListFields::BulkCount);
            const char *payload = record.getPackage() + ListFields::BulkPayload;
            const char *end = record.getPackage() + record.packageLength();
            QList<QList<QStandardItem *>> rows;
            for (int r = 0; r < count && payload < end; ++r) {
                QList<QStandardItem *> items;
                for (int c = 0; c < BenchColumns; ++c) {
                    const int length = int(qstrnlen(payload, size_t(end - payload)));
                    // Cut to the column's width as the list does.
                    const QString text = QString::fromLatin1(payload, std::min<int>(length, definition.at(c).bytes));
                    payload += length + 1;
                    auto *item = new QStandardItem(text); // owned by the model once appended
                    if (c == DateColumn)
                        item->setData(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")), Qt::UserRole);
                    else if (definition.at(c).kind == 'E')
                        item->setData(text.toInt(), Qt::UserRole);
                    else
                        item->setData(text, Qt::UserRole);
                    items.append(item);
                }
                rows.append(items);
            }
            for (const QList<QStandardItem *> &items : rows)
                g_plain->model->appendRow(items);
            if (++read % 64 == 0 && overMemoryLimit(state)) {
                g_plain.reset();
                return;
            }
        }
        benchmark::DoNotOptimize(g_plain->sorted->rowCount());
    }
    perRow(state, "heap_B_per_row", heapInUse() - g_heapBefore);
    state.counters["record_B_per_row"] = recordBytesPerRow();
    state.counters["rows"] = g_plain->model->rowCount();
}

template <typename Proxy>
void sortBy(benchmark::State &state, Proxy *proxy, int column)
{
    for (auto _ : state) {
        proxy->sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(proxy->index(0, column).data());
    }
}

void BM_OursSortByDate(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_ours)))
        return;
    sortBy(state, g_ours->sorted.get(), DateColumn);
    perRow(state, "heap_B_per_row", heapInUse() - g_heapBefore);
}

void BM_PlainSortByDate(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    sortBy(state, g_plain->sorted.get(), DateColumn);
    perRow(state, "heap_B_per_row", heapInUse() - g_heapBefore);
}

// The same sort once more: the first sort may not cost more than a later one.
void BM_OursSortByDateAgain(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_ours)))
        return;
    g_ours->sorted->sort(-1);
    sortBy(state, g_ours->sorted.get(), DateColumn);
    perRow(state, "heap_B_per_row", heapInUse() - g_heapBefore);
}

void BM_PlainSortByDateAgain(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    g_plain->sorted->sort(-1);
    sortBy(state, g_plain->sorted.get(), DateColumn);
}

void BM_OursSortByNumber(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_ours)))
        return;
    sortBy(state, g_ours->sorted.get(), NumberColumn);
}

void BM_PlainSortByNumber(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    sortBy(state, g_plain->sorted.get(), NumberColumn);
}

void BM_OursSortByText(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_ours)))
        return;
    sortBy(state, g_ours->sorted.get(), TextColumn);
}

void BM_PlainSortByText(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    sortBy(state, g_plain->sorted.get(), TextColumn);
}

// The window's own rows are loaded while the clock stands; the sort and the layout after it are
// measured, as the window takes the list record.
void BM_OursWindowSort(benchmark::State &state)
{
    std::unique_ptr<ContextFixture> fixture;
    std::unique_ptr<TableView> view;
    for (auto _ : state) {
        state.PauseTiming();
        fixture = std::make_unique<ContextFixture>();
        ContextFixture::installHardwareInfo(fixture->context(), 0.25, 0.25);
        const QByteArray definition = ListTestRecords::listDefinition(BenchWindow, columns());
        const ZWQflist list(definition.constData());
        view = std::make_unique<TableView>(BenchWindow, 1, &list, fixture->context(), nullptr, 1);
        QString problem;
        ZWQflist first(definition.constData());
        view->processIncomingData(&first, problem);
        for (const QByteArray &bytes : bulkRecords()) {
            ZWQbcsdata record(bytes.constData());
            view->processIncomingData(&record, problem);
        }
        view->resize(800, 600);
        view->showContent();
        view->show();
        QApplication::processEvents();
        ZWQflist sort(ListTestRecords::listDefinition(BenchWindow, columns(), 22, 0, 0, DateColumn).constData());
        state.ResumeTiming();
        view->processIncomingData(&sort, problem);
        QApplication::processEvents();
    }
    state.counters["rows"] = view->filterModel()->rowCount();
    view.reset();
    fixture.reset();
}

void BM_PlainWindowSort(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    std::unique_ptr<QTableView> view;
    for (auto _ : state) {
        state.PauseTiming();
        g_plain->sorted->sort(-1);
        view = std::make_unique<QTableView>();
        view->setModel(g_plain->sorted.get());
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        view->sortByColumn(DateColumn, Qt::AscendingOrder);
        view->resizeColumnsToContents();
        QApplication::processEvents();
    }
    view.reset();
}

// Rows arriving in bulk records into a shown list window, the event loop turning after every few
// records as it does between records from the server: once after the list record's window function
// 22 sorted the list by date, once unsorted. Every row must arrive, and the sorted list may cost
// about what the unsorted one does.
constexpr size_t RecordsPerTurn = 8;

void arrive(benchmark::State &state, bool sorted)
{
    std::unique_ptr<ContextFixture> fixture;
    std::unique_ptr<TableView> view;
    for (auto _ : state) {
        state.PauseTiming();
        view.reset();
        fixture = std::make_unique<ContextFixture>();
        ContextFixture::installHardwareInfo(fixture->context(), 0.25, 0.25);
        const QByteArray definition = ListTestRecords::listDefinition(BenchWindow, columns());
        const ZWQflist list(definition.constData());
        view = std::make_unique<TableView>(BenchWindow, 1, &list, fixture->context(), nullptr, 1);
        QString problem;
        ZWQflist first(definition.constData());
        view->processIncomingData(&first, problem);
        view->resize(800, 600);
        view->showContent();
        view->show();
        if (sorted) {
            ZWQflist sort(ListTestRecords::listDefinition(BenchWindow, columns(), 22, 0, 0, DateColumn).constData());
            view->processIncomingData(&sort, problem);
        }
        QApplication::processEvents();
        state.ResumeTiming();
        size_t read = 0;
        for (const QByteArray &bytes : bulkRecords()) {
            ZWQbcsdata record(bytes.constData());
            view->processIncomingData(&record, problem);
            // The event loop turns after a few records, as between the packages of records the
            // connection hands over.
            if (++read % RecordsPerTurn == 0)
                QApplication::processEvents();
            if (read % 64 == 0 && overMemoryLimit(state))
                return;
        }
        QApplication::processEvents();
    }
    state.counters["rows"] = view->filterModel()->rowCount();
    state.counters["lost_rows"] = rowCount() - view->filterModel()->rowCount();
    view.reset();
    fixture.reset();
}

void BM_OursArrivalSorted(benchmark::State &state)
{
    arrive(state, true);
}

void BM_OursArrivalUnsorted(benchmark::State &state)
{
    arrive(state, false);
}

void BM_OursFilter(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_ours)))
        return;
    for (auto _ : state) {
        g_ours->sorted->setSearchState(SortFilterModel::SearchOn);
        g_ours->sorted->setMatchMode(SortFilterModel::FilterRows);
        g_ours->sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
        g_ours->sorted->setFilterPattern(FilterText);
        state.counters["shown"] = g_ours->sorted->rowCount();
    }
    g_ours.reset();
}

void BM_PlainFilter(benchmark::State &state)
{
    if (skippedWithout(state, bool(g_plain)))
        return;
    for (auto _ : state) {
        g_plain->sorted->setFilterKeyColumn(-1);
        g_plain->sorted->setFilterRole(Qt::DisplayRole);
        g_plain->sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
        g_plain->sorted->setFilterFixedString(FilterText);
        state.counters["shown"] = g_plain->sorted->rowCount();
    }
    g_plain.reset();
}

} // namespace

// Runs a benchmark at the size given, first making the size current.
void registerAt(const std::string &name, void (*function)(benchmark::State &), int rows)
{
    benchmark::RegisterBenchmark(name.c_str(), [function, rows](benchmark::State &state) {
        g_rows = rows;
        function(state);
    })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 available = availableMemory();
    if (available > 0)
        g_memoryLimit = ResidentMemory::bytes() + available / 2;
    const struct
    {
        const char *ours;
        void (*oursFunction)(benchmark::State &);
        const char *plain;
        void (*plainFunction)(benchmark::State &);
        const char *what;
    } steps[] = {{"OursLoad", BM_OursLoad, "PlainLoad", BM_PlainLoad, "load from s/8"},
                 {"OursSortByDate", BM_OursSortByDate, "PlainSortByDate", BM_PlainSortByDate, "first sort, by date"},
                 {"OursSortByDateAgain", BM_OursSortByDateAgain, "PlainSortByDateAgain", BM_PlainSortByDateAgain,
                  "later sort, by date"},
                 {"OursSortByNumber", BM_OursSortByNumber, "PlainSortByNumber", BM_PlainSortByNumber, "sort by number"},
                 {"OursSortByText", BM_OursSortByText, "PlainSortByText", BM_PlainSortByText,
                  "sort by a text in no order"},
                 {"OursWindowSort", BM_OursWindowSort, "PlainWindowSort", BM_PlainWindowSort,
                  "first sort in a shown window, by date"},
                 {"OursFilter", BM_OursFilter, "PlainFilter", BM_PlainFilter, "filter by text"}};
    std::vector<KrsBench::Pair> pairs;
    for (const int rows : chooseRowCounts()) {
        const std::string size = "/" + std::to_string(rows);
        // Each side loads, sorts and filters before the other starts.
        for (const auto &step : steps)
            registerAt(std::string("BM_") + step.ours + size, step.oursFunction, rows);
        for (const auto &step : steps)
            registerAt(std::string("BM_") + step.plain + size, step.plainFunction, rows);
        for (const auto &step : steps)
            pairs.push_back({std::string("BM_") + step.ours + size + "/iterations:1",
                             std::string("BM_") + step.plain + size + "/iterations:1",
                             step.what + std::string(", ") + std::to_string(rows) + " rows"});
        // Here the baseline is our own unsorted list.
        registerAt("BM_OursArrivalSorted" + size, BM_OursArrivalSorted, rows);
        registerAt("BM_OursArrivalUnsorted" + size, BM_OursArrivalUnsorted, rows);
        pairs.push_back({"BM_OursArrivalSorted" + size + "/iterations:1", "BM_OursArrivalUnsorted" + size + "/iterations:1",
                         "rows arriving into a window sorted by date, against unsorted, " + std::to_string(rows) + " rows"});
    }
    std::printf("list: %d columns in bulk records of up to 16,300 bytes of rows\n", BenchColumns);
    return KrsBench::runWithRatios(argc, argv, pairs);
}
