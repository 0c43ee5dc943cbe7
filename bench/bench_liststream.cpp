// A list's 1,000,000 rows arriving as bulk records (s/8) from a connection's thread: how long the
// GUI thread is busy at a time while they arrive (the longest gap between the ticks of a 5 ms
// timer, and the 99th percentile of those gaps), and how long until every row is in.
// Ours: the records handed to a program instance a group at a time as its connection hands them
// over, routed by the instance to its list window, whose model takes the rows.
// Baseline, the plain toolkit way: each record handed to the GUI thread by a queued call of its
// own, parsed there into one text per cell and appended to a table model that keeps the rows as
// string lists, shown through the toolkit's sort-filter proxy in its table view. It does the work
// the rows need at the least (split the same bytes into cells, tell the views once per record).
// The toolkit's standard item model would be the plainest model, but at about 6 KB per row
// (bench_listmodel) a million rows need more memory than a shared machine can spare.
// Both sides show their list after the last row, as the server's records ask for it.
// KRS_BENCH_STREAM_ROWS sets another row count.
#include "benchratio.h"
#include "plainlistrows.h"
#include "turngauge.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "listtestrecords.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/listfields.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QApplication>
#include <QDate>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr quint32 ListWindow = 5;
constexpr int Columns = 20;
// Records handed over at once, as the connection hands over what one read brought.
constexpr size_t Group = 8;
// How long either side may take for every row before it counts as stuck.
constexpr qint64 PatienceMs = 600000;

int streamRows()
{
    const int asked = qEnvironmentVariableIntValue("KRS_BENCH_STREAM_ROWS");
    return asked > 0 ? asked : 1000000;
}

QList<ListTestRecords::Column> columns()
{
    QList<ListTestRecords::Column> result = {{"Nr", 'E', 8}, {"Datum", 'D', 10}, {"Name", 'X', 20}};
    for (int c = result.size(); c < Columns; ++c)
        result.append({QStringLiteral("Feld %1").arg(c), 'X', 8});
    return result;
}

QByteArray definition(quint8 function)
{
    QByteArray record = ListTestRecords::listDefinition(ListWindow, columns(), function);
    TestRecords::setField<qint32>(record, 24, streamRows());
    TestRecords::setTextField(record, 10160 + 72, 128, "Zeilen");
    record[10160 + 7] = 0x01;
    TestRecords::setField<double>(record, 10160 + 40, 200.0);
    TestRecords::setField<double>(record, 10160 + 48, 100.0);
    return record;
}

// The bulk records of the rows, about 16 KB each.
const std::vector<QByteArray> &bulkRecords()
{
    static std::vector<QByteArray> records;
    if (!records.empty())
        return records;
    records = ListTestRecords::bulkRecordsOf(ListWindow, streamRows(), 16000, [](int i) {
        // In 64 bits: a product past the int range would let the compiler end the loop never.
        QStringList cells = {QString::number(i),
                             QDate(2000, 1, 1).addDays(qint64(i) * 7919 % 9000).toString(QStringLiteral("dd.MM.yyyy")),
                             QStringLiteral("Kunde %1").arg(i)};
        for (int c = cells.size(); c < Columns; ++c)
            cells.append(QStringLiteral("F%1-%2").arg(c).arg(i % 97));
        return cells;
    });
    return records;
}

std::unique_ptr<ZWQobject> make(GlobalContext *context, char group, quint8 number, int size,
                                const std::function<void(QByteArray &)> &fill)
{
    QByteArray bytes = TestRecords::record(group, number, size);
    fill(bytes);
    return ClientRecords::make(context, bytes);
}

TableView *listWindow(NetworkApp &app)
{
    auto *view = qobject_cast<NetworkAppViewDefault *>(app.targetWindow(-1));
    QWidget *window = view ? view->windows().value(ListWindow) : nullptr;
    if (auto *own = qobject_cast<TableView *>(window))
        return own;
    return window ? window->findChild<TableView *>() : nullptr;
}

void BM_StreamInstance(benchmark::State &state)
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkAppViewDefault::install();
    const std::vector<QByteArray> &bytes = bulkRecords();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<NetworkApp>(1, fixture.context(), nullptr);
        app->processPackage(make(fixture.context(), 'w', 1, 3128, [](QByteArray &record) {
            record[53] = 1;
            record[56] = 0x01;
        }));
        // The records as the connection's thread makes them, before the clock runs.
        std::vector<ZWQobject *> records;
        records.push_back(ClientRecords::make(fixture.context(), definition(1)).release());
        for (const QByteArray &record : bytes)
            records.push_back(ClientRecords::make(fixture.context(), record).release());
        records.push_back(ClientRecords::make(fixture.context(), definition(5)).release());
        QByteArray showAll = ClientRecords::blank('f', 10);
        showAll[8] = 0x01;
        records.push_back(ClientRecords::make(fixture.context(), showAll).release());
        QCoreApplication::processEvents();
        state.ResumeTiming();

        KrsBench::TurnGauge gauge;
        std::atomic<bool> handedOver{false};
        std::thread producer([&app, &records, &handedOver] {
            for (size_t i = 0; i < records.size(); i += Group)
                app->processIncomingBatch(records.data() + i, int(std::min(Group, records.size() - i)));
            handedOver = true;
        });
        const bool done = KrsBench::turnUntil([&app, &handedOver] {
            TableView *list = listWindow(*app);
            return handedOver && list && list->isVisible() && list->listModel()->rowCount() == streamRows();
        }, PatienceMs);
        producer.join();
        TableView *list = listWindow(*app);
        rows = list ? list->listModel()->rowCount() : -1;
        gauge.report(state);
        if (!done) {
            state.SkipWithError("rows missing");
            break;
        }
        state.PauseTiming();
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void BM_StreamPlain(benchmark::State &state)
{
    const std::vector<QByteArray> &bytes = bulkRecords();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<PlainListRows>(Columns);
        auto proxy = std::make_unique<QSortFilterProxyModel>();
        proxy->setSourceModel(model.get());
        auto view = std::make_unique<QTableView>();
        view->setModel(proxy.get());
        view->resize(800, 400);
        PlainListRows *target = model.get();
        state.ResumeTiming();

        KrsBench::TurnGauge gauge;
        std::atomic<bool> handedOver{false};
        std::thread producer([target, &bytes, &handedOver] {
            for (const QByteArray &record : bytes)
                QMetaObject::invokeMethod(target, [target, record] { target->take(record); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(target, [&handedOver] { handedOver = true; }, Qt::QueuedConnection);
        });
        QTableView *shown = view.get();
        const bool done = KrsBench::turnUntil([shown, target, &handedOver] {
            if (handedOver && !shown->isVisible())
                shown->show();
            return shown->isVisible() && target->rowCount() == streamRows();
        }, PatienceMs);
        producer.join();
        QCoreApplication::processEvents();
        rows = model->rowCount();
        gauge.report(state);
        if (!done) {
            state.SkipWithError("rows missing");
            break;
        }
        state.PauseTiming();
        view.reset();
        proxy.reset();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_StreamInstance)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StreamPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("list stream: %d rows of %d columns in %zu bulk records\n", streamRows(), Columns,
                bulkRecords().size());
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_StreamInstance/iterations:1/real_time",
                                     "BM_StreamPlain/iterations:1/real_time",
                                     "list rows in bulk records, while they arrive"}});
}
