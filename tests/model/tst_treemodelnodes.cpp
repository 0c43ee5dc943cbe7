#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/treemodel.h"
#include "records/zwqobject.h"

#include <QElapsedTimer>

#include <memory>

namespace {

using ClientRecords::blank;
using ClientRecords::make;

constexpr quint32 NodesTree = 60;

// A server tree (f/5) whose paths part at '|'.
QByteArray serverTree()
{
    QByteArray record = blank('f', 5);
    record[9] = '|';
    TestRecords::setField<quint32>(record, 344, NodesTree);
    record[344 + 4] = 6;
    record[344 + 5] = 1;
    return record;
}

// A node (s/7): the keys of its ancestors and its own, then its text, parted by '|'.
QByteArray treeNode(const QByteArray &text)
{
    QByteArray record = blank('s', 7);
    TestRecords::setField<quint32>(record, 8, NodesTree);
    TestRecords::setTextField(record, 48, 256, text);
    return record;
}

} // namespace

// The nodes a server sends into a tree: a node whose text already stands anywhere below its
// parent is not added again, however many nodes the tree holds.
class TstTreeModelNodes : public QObject
{
    Q_OBJECT

private slots:
    void textBelowTheParentIsNotAddedTwice();
};

// Twenty thousand children of one parent come one after the other, then nodes whose text stands
// below the parent already (as a child, or as a grandchild) and one whose text stands only
// elsewhere.
void TstTreeModelNodes::textBelowTheParentIsNotAddedTwice()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) {
        auto record = make(fixture.context(), bytes);
        QString error;
        return record && model.processIncomingData(record.get(), error);
    };
    QVERIFY(feed(serverTree()));
    QVERIFY(feed(treeNode("R|Wurzel")));
    constexpr int Children = 20000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Children; ++i) {
        if (!feed(treeNode(QByteArray("R|C") + QByteArray::number(i) + "|Kind " + QByteArray::number(i))))
            QFAIL(qPrintable(QStringLiteral("child %1 refused").arg(i)));
    }
    qInfo("%d children placed in %lld ms", Children, clock.elapsed());
    QCOMPARE(model.nodeCount(), Children + 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.rowCount(root), Children);
    QVERIFY(feed(treeNode("R|C5|G|Tief")));
    QCOMPARE(model.nodeCount(), Children + 2);

    // Below the parent already: taken, not added.
    QVERIFY(feed(treeNode("R|Z|Kind 3")));
    QVERIFY(feed(treeNode("R|Y|Tief")));
    QCOMPARE(model.nodeCount(), Children + 2);
    QCOMPARE(model.rowCount(root), Children);
    // Below another node only: added.
    QVERIFY(feed(treeNode("R|C7|X|Tief")));
    QCOMPARE(model.nodeCount(), Children + 3);
    // After the tree is cleared nothing of it counts.
    model.cleanUp();
    QVERIFY(feed(treeNode("R|Wurzel")));
    QVERIFY(feed(treeNode("R|Y|Tief")));
    QCOMPARE(model.rowCount(model.index(0, 0)), 1);
}

KRS_TEST_MAIN(TstTreeModelNodes)
#include "tst_treemodelnodes.moc"
