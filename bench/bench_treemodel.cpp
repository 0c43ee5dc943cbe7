// A server tree of 101,110 nodes in five levels (10 at the top, 10 children below each node of
// the next three levels, 9 files below each node of the fourth), loaded and opened level by
// level as a tree window gets it: each level arrives as node records (s/7) ending in an
// end-of-batch record, then every node of that level is opened and the shown view laid out.
// Ours is the tree window itself (its model places each node under its parent by path, keeps its
// maps, sorts by display text at the end of every batch). The baseline is a QTreeView on a
// QStandardItemModel doing the same necessary work the plain way: it reads the same records,
// splits each text at the separator into display text, key and parent path, finds the parent
// through a hash of full paths, appends one item with its tooltip, sorts column 0 at the end of
// each batch (the tree record asks for sorting by display text) and opens the same nodes of the
// same size of view. Each side is built, measured and released before the other; memory is the
// heap in use afterwards, per node. KRS_BENCH_TREE_FANOUT sets the fan-out below the top.
#include "benchratio.h"

#include "model/treemodel.h"
#include "records/zwqrecords.h"
#include "view/lists/treeview.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr quint32 BenchTree = 9;
constexpr int Levels = 5;

int fanOut()
{
    const int n = qEnvironmentVariableIntValue("KRS_BENCH_TREE_FANOUT");
    return n > 1 ? n : 10;
}

QByteArray nodeRecord(const QByteArray &text, bool leaf, bool endOfBatch = false)
{
    QByteArray record(816, '\0');
    const quint32 size = 816;
    std::memcpy(record.data(), &size, 4);
    record[4] = 's';
    record[5] = 7;
    std::memcpy(record.data() + 8, &BenchTree, 4);
    record[12] = char((leaf ? 0x01 : 0) | (endOfBatch ? 0x02 : 0));
    std::memcpy(record.data() + 48, text.constData(), size_t(std::min(256, int(text.size()))));
    const QByteArray extra = "Hinweis " + text;
    std::memcpy(record.data() + 304, extra.constData(), size_t(std::min(512, int(extra.size()))));
    return record;
}

QByteArray treeRecord()
{
    QByteArray record(3424, '\0');
    const quint32 size = 3424;
    std::memcpy(record.data(), &size, 4);
    record[4] = 'f';
    record[5] = 5;
    record[9] = '|';
    std::memcpy(record.data() + 344, &BenchTree, 4);
    record[344 + 4] = 6;
    record[344 + 5] = 1;
    return record;
}

// The records of each level, the last one of a level ending its batch. A node's text is the keys
// of its ancestors, its own key and its name: "K3|K3.7|Name".
const std::vector<std::vector<QByteArray>> &levels()
{
    static const std::vector<std::vector<QByteArray>> result = [] {
        std::vector<std::vector<QByteArray>> all(Levels);
        std::vector<QByteArray> paths = {QByteArray()};
        for (int level = 0; level < Levels; ++level) {
            std::vector<QByteArray> next;
            const int children = level == 0 ? 10 : level == Levels - 1 ? fanOut() - 1 : fanOut();
            for (const QByteArray &path : paths) {
                for (int i = 0; i < children; ++i) {
                    const QByteArray key = (path.isEmpty() ? QByteArray("K") : path.mid(path.lastIndexOf('|') + 1) + '.')
                                           + QByteArray::number(i);
                    const QByteArray own = path.isEmpty() ? key : path + '|' + key;
                    all[size_t(level)].push_back(nodeRecord(own + "|Knoten " + key, level == Levels - 1));
                    next.push_back(own);
                }
            }
            all[size_t(level)].push_back(nodeRecord(QByteArray(), false, true));
            paths = next;
        }
        return all;
    }();
    return result;
}

size_t nodeCount()
{
    size_t n = 0;
    for (const auto &level : levels())
        n += level.size() - 1;
    return n;
}

size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void openLevel(QTreeView *view, QAbstractItemModel *model, int depth)
{
    // Every node of that depth, found by walking the open rows above it.
    std::vector<QModelIndex> at = {QModelIndex()};
    for (int d = 0; d <= depth; ++d) {
        std::vector<QModelIndex> below;
        for (const QModelIndex &parent : at)
            for (int r = 0; r < model->rowCount(parent); ++r)
                below.push_back(model->index(r, 0, parent));
        at.swap(below);
    }
    for (const QModelIndex &index : at)
        view->expand(index);
    view->doItemsLayout();
    QApplication::processEvents();
}

void BM_OursTree(benchmark::State &state)
{
    levels();
    size_t before = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        before = heapInUse();
        ZWQbcftree record(treeRecord().constData());
        auto view = std::make_unique<TreeView>(BenchTree, 1, &record, nullptr, nullptr, 1);
        view->resize(600, 800);
        view->show();
        QString problem;
        view->processIncomingData(&record, problem);
        for (int level = 0; level < Levels; ++level) {
            for (const QByteArray &bytes : levels()[size_t(level)]) {
                ZWQbcstree node(bytes.constData());
                view->processIncomingData(&node, problem);
            }
            if (level < Levels - 1)
                openLevel(view.get(), view->model(), level);
        }
        nodes = size_t(view->treeModel()->nodeCount());
        state.counters["heap_B_per_node"] = double(heapInUse() - before) / double(nodes);
    }
    state.counters["nodes"] = double(nodes);
}

void BM_PlainTree(benchmark::State &state)
{
    levels();
    size_t before = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        before = heapInUse();
        auto model = std::make_unique<QStandardItemModel>();
        auto view = std::make_unique<QTreeView>();
        view->setModel(model.get());
        view->setUniformRowHeights(true);
        view->header()->hide();
        view->resize(600, 800);
        view->show();
        QHash<QString, QStandardItem *> byPath;
        nodes = 0;
        for (int level = 0; level < Levels; ++level) {
            for (const QByteArray &bytes : levels()[size_t(level)]) {
                ZWQbcstree node(bytes.constData());
                if (quint8(node.getPackage()[12]) & 0x02) {
                    model->sort(0);
                    continue;
                }
                const QStringList parts = node.text(1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
                if (parts.size() < 2)
                    continue;
                const QString key = parts.at(parts.size() - 2);
                const QString parentPath = parts.mid(0, parts.size() - 2).join(QLatin1Char('|'));
                auto *item = new QStandardItem(parts.last()); // owned by the model
                item->setEditable(false);
                item->setToolTip(node.text(2));
                QStandardItem *parent = parentPath.isEmpty() ? model->invisibleRootItem() : byPath.value(parentPath);
                if (!parent)
                    continue;
                parent->appendRow(item);
                byPath.insert(parentPath.isEmpty() ? key : parentPath + QLatin1Char('|') + key, item);
                ++nodes;
            }
            if (level < Levels - 1)
                openLevel(view.get(), model.get(), level);
        }
        state.counters["heap_B_per_node"] = double(heapInUse() - before) / double(nodes);
    }
    state.counters["nodes"] = double(nodes);
}

} // namespace

BENCHMARK(BM_OursTree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTree)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("nodes: %zu in %d levels\n", nodeCount(), Levels);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_OursTree/iterations:1", "BM_PlainTree/iterations:1",
                                     "load and open level by level"}});
}
