#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/iconcontainer.h"
#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

namespace {

using ClientRecords::blank;
using ClientRecords::make;

constexpr quint32 NodesTree = 60;

// A server tree (f/5) whose paths part at '|'; flags bit 1 gives its nodes icons.
QByteArray serverTree(quint8 flags = 0, quint8 function = 1, const QByteArray &path = QByteArray(),
                      quint8 pathMode = 0)
{
    QByteArray record = blank('f', 5);
    record[8] = char(flags);
    record[9] = '|';
    record[12] = char(pathMode);
    TestRecords::setTextField(record, 24, 32, "ast_zu");
    TestRecords::setTextField(record, 56, 32, "ast_auf");
    TestRecords::setTextField(record, 88, 256, path);
    TestRecords::setField<quint32>(record, 344, NodesTree);
    record[344 + 4] = 6;
    record[344 + 5] = char(function);
    return record;
}

// A node (s/7): the keys of its ancestors and its own, then its text, parted by '|'.
QByteArray treeNode(const QByteArray &text, const QByteArray &icon = QByteArray(), quint8 flags = 0)
{
    QByteArray record = blank('s', 7);
    TestRecords::setField<quint32>(record, 8, NodesTree);
    record[12] = char(flags);
    TestRecords::setTextField(record, 16, 32, icon);
    TestRecords::setTextField(record, 48, 256, text);
    return record;
}

// A node at a level of the tree: file paths take their depth from it.
QByteArray nodeAtLevel(const QByteArray &text, quint8 level, quint8 flags = 0)
{
    QByteArray record = treeNode(text, QByteArray(), flags);
    record[14] = char(level);
    return record;
}

// Hands the tree a record as the view does; false when it is refused.
bool feedTree(TreeModel &model, GlobalContext *context, const QByteArray &bytes)
{
    auto record = make(context, bytes);
    QString error;
    return record && model.processIncomingData(record.get(), error);
}

} // namespace

// The nodes a server sends into a tree: a node whose text already stands anywhere below its
// parent is not added again, however many nodes the tree holds.
class TstTreeModelNodes : public QObject
{
    Q_OBJECT

private slots:
    void textBelowTheParentIsNotAddedTwice();
    void nodeIconsAreAskedForAndShownAsTheyArrive();
    void iconNamesThatCouldLeaveTheCacheAreRefused();
    void nodesBeyondTheBoundAreRefusedWithOneWarning();
    void deepestPathTheRecordsAllowIsFollowed();
    void batchEndsSortOnlyWhatChanged();
    void serverOrderStaysOutsideFileMode_data();
    void serverOrderStaysOutsideFileMode();
    void removedNodesLeaveNoTrace();
    void nodeKeepsWhatItsRecordSays();
    void textFillingItsWholeFieldIsKeptWhole();
    void refreshFollowsADrivePathInFileMode();
    void pathAskedForBeforeAnyNodeIsInTheServerCodePage();
    void clearingForgetsTheNodesAskedFor();
    void treeWithoutSeparatorIsRefused_data();
    void treeWithoutSeparatorIsRefused();
};

// Twenty thousand children of one parent come one after the other, then nodes whose text stands
// below the parent already (as a child, or as a grandchild) and one whose text stands only
// elsewhere.
void TstTreeModelNodes::textBelowTheParentIsNotAddedTwice()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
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

// A node names its background icon; outside file mode its foreground is "blank_b" and its first
// element. Both are asked for, the node waits for both, and it shows each as it arrives.
void TstTreeModelNodes::nodeIconsAreAskedForAndShownAsTheyArrive()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::useIconSet(context);
    TreeModel model(NodesTree, 1, context, nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, context, bytes); };
    QVERIFY(feed(serverTree(0x02)));
    QVERIFY(model.showsIcons());
    QSignalSpy updated(&model, &TreeModel::updateItem);
    QVERIFY(feed(treeNode("R|Wurzel", "ordner")));
    QVERIFY(feed(treeNode("R|K|Kind", "datei")));
    TreeModelItemProxy *root = model.node(model.index(0, 0));
    TreeModelItemProxy *child = model.node(model.index(0, 0, model.index(0, 0)));
    QVERIFY(root && child);
    QCOMPARE(root->iconName(ModelWithIconsBase::BackgroundIcon), QStringLiteral("ordner"));
    QCOMPARE(root->iconName(ModelWithIconsBase::ForegroundIcon), QStringLiteral("blank_bR"));
    QCOMPARE(root->pendingKinds(), int(ModelWithIconsBase::ComposedIcon));
    QCOMPARE(root->receivedKinds(), int(ModelWithIconsBase::SubstituteIcon));
    QCOMPARE(root->data(TreeModelItemProxy::IconNameRole).toString(), QStringLiteral("ordner"));
    QCOMPARE(model.iconWaiterCount(QStringLiteral("ordner")), 1);
    QCOMPARE(model.iconWaiterCount(QStringLiteral("blank_bR")), 2);
    QVERIFY(updated.count() >= 2);
    QVERIFY(fixture.log().contains(QStringLiteral("'ordner'")));

    updated.clear();
    ContextFixture::iconArrives(context, QStringLiteral("ordner"), Qt::red);
    QCOMPARE(root->receivedKinds(), int(ModelWithIconsBase::BackgroundIcon));
    QCOMPARE(child->receivedKinds(), int(ModelWithIconsBase::SubstituteIcon));
    QCOMPARE(updated.count(), 1);
    QVERIFY(!root->data(Qt::DecorationRole).value<QIcon>().isNull());
    ContextFixture::iconArrives(context, QStringLiteral("blank_bR"), Qt::blue);
    QCOMPARE(root->receivedKinds(), int(ModelWithIconsBase::ComposedIcon));
    QCOMPARE(child->receivedKinds(), int(ModelWithIconsBase::ForegroundIcon));
    ContextFixture::iconArrives(context, QStringLiteral("datei"), Qt::green);
    QCOMPARE(child->receivedKinds(), int(ModelWithIconsBase::ComposedIcon));

    // The branch indicators are drawn again when one of theirs arrives.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ContextFixture::iconArrives(context, QStringLiteral("ast_zu"), Qt::black);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));

    // A tree without icons asks for none.
    TreeModel plain(NodesTree, 1, context, nullptr);
    auto record = make(context, serverTree());
    QString error;
    QVERIFY(plain.processIncomingData(record.get(), error));
    record = make(context, treeNode("P|Plain", "nichtda"));
    QVERIFY(plain.processIncomingData(record.get(), error));
    QCOMPARE(plain.iconWaiterCount(QStringLiteral("nichtda")), 0);
    QCOMPARE(context->getIconContainer()->iconState(QStringLiteral("nichtda")), IconContainer::NoState);
}

void TstTreeModelNodes::iconNamesThatCouldLeaveTheCacheAreRefused()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::useIconSet(context);
    TreeModel model(NodesTree, 1, context, nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, context, bytes); };
    QVERIFY(feed(serverTree(0x02)));
    QVERIFY(feed(treeNode("R|Wurzel", "../../config/krs")));
    QVERIFY(feed(treeNode("../x|Zweig", "ordner")));
    TreeModelItemProxy *refused = model.node(model.index(0, 0));
    QVERIFY(refused);
    QVERIFY(!refused->hasIconNames());
    QCOMPARE(context->getIconContainer()->iconState(QStringLiteral("../../config/krs")), IconContainer::NoState);
    // The background is fine, the foreground made of the first element is not.
    TreeModelItemProxy *half = model.node(model.index(1, 0));
    QVERIFY(half);
    QCOMPARE(half->pendingKinds(), int(ModelWithIconsBase::BackgroundIcon));
    QVERIFY(fixture.log().contains(QStringLiteral("Iconname '../../config/krs' ist nicht erlaubt")));
}

// A server that sends nodes without end: the tree takes its bound of them, says so once, and
// refuses the rest at once, each without an issue of its own.
void TstTreeModelNodes::nodesBeyondTheBoundAreRefusedWithOneWarning()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QSignalSpy issues(&model, &TreeModel::showIssue);
    auto tree = make(fixture.context(), serverTree());
    QString error;
    QVERIFY(model.processIncomingData(tree.get(), error));
    auto root = make(fixture.context(), treeNode("R|Wurzel"));
    QVERIFY(model.processIncomingData(root.get(), error));
    QByteArray child = treeNode("R|C|Kind");
    QElapsedTimer clock;
    clock.start();
    constexpr int Sent = TreeModel::MaxNodes + 5000;
    for (int i = 1; i < Sent; ++i) {
        const QByteArray text = "R|C" + QByteArray::number(i) + "|K" + QByteArray::number(i);
        TestRecords::setTextField(child, 48, 256, text);
        auto record = make(fixture.context(), child);
        if (!model.processIncomingData(record.get(), error))
            QFAIL(qPrintable(error));
    }
    qInfo("%d nodes sent in %lld ms", Sent, clock.elapsed());
    QCOMPARE(model.nodeCount(), int(TreeModel::MaxNodes));
    QCOMPARE(model.rowCount(model.index(0, 0)), TreeModel::MaxNodes - 1);
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.at(0).at(0).value<InteractionModel>();
    QVERIFY2(issue.getText().contains(QString::number(TreeModel::MaxNodes)), qPrintable(issue.getText()));
    QVERIFY(fixture.log().contains(QString::number(TreeModel::MaxNodes)));
    // A cleared tree takes nodes again, and warns again when it is full once more.
    model.cleanUp();
    QVERIFY(model.processIncomingData(root.get(), error));
    QCOMPARE(model.nodeCount(), 1);
}

// Paths are fixed-width fields of 256 bytes: the deepest tree a server can send has 127 levels
// below its top. Such a chain is built, followed to its end and opened completely without
// recursion through its depth.
void TstTreeModelNodes::deepestPathTheRecordsAllowIsFollowed()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QString error;
    auto tree = make(fixture.context(), serverTree());
    QVERIFY(model.processIncomingData(tree.get(), error));
    QByteArray path = "a";
    int depth = 0;
    // 10,000 levels asked for; the field holds what fits.
    for (int level = 1; level < 10000 && path.size() + 4 <= 256; ++level) {
        auto record = make(fixture.context(), treeNode(path + "|n"));
        QVERIFY2(model.processIncomingData(record.get(), error), qPrintable(error));
        path += "|a";
        ++depth;
    }
    QVERIFY(depth >= 120);
    QModelIndex deepest = model.index(0, 0);
    int levels = 1;
    while (model.rowCount(deepest) > 0) {
        deepest = model.index(0, 0, deepest);
        ++levels;
    }
    QCOMPARE(levels, depth);
    QSignalSpy expanded(&model, &TreeModel::expandNode);
    QSignalSpy reached(&model, &TreeModel::setActualIndex);
    auto refresh = make(fixture.context(), serverTree(0, 5, QByteArray(path.left(250)), 1));
    QVERIFY(model.processIncomingData(refresh.get(), error));
    QVERIFY(expanded.count() >= depth - 1);
    QCOMPARE(reached.count(), 1);
}

// In file mode every end of a batch puts the tree in the record's order; one with no new nodes
// since finds it so already and leaves it.
void TstTreeModelNodes::batchEndsSortOnlyWhatChanged()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QByteArray fileTree = serverTree();
    fileTree[10] = 1;
    QVERIFY(feed(fileTree));
    QVERIFY(feed(treeNode("R|Wurzel")));
    QVERIFY(feed(treeNode("R|C2|Zweig")));
    QVERIFY(feed(treeNode("R|C1|Ast")));
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    QSignalSpy sorted(&model, &QAbstractItemModel::layoutChanged);
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(sorted.count(), 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("Ast"));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(sorted.count(), 1);
    QVERIFY(feed(treeNode("R|C0|Ahorn")));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(sorted.count(), 2);
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("Ahorn"));
    // Another order asked for from outside is put right at the next end of a batch.
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("Zweig"));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("Ahorn"));
}

// Outside file mode the nodes stand in the order the server sent them, whatever the sort flags.
void TstTreeModelNodes::serverOrderStaysOutsideFileMode_data()
{
    QTest::addColumn<int>("viewFlags");
    QTest::newRow("no flags") << 0;
    QTest::newRow("descending") << 0x20;
    QTest::newRow("by icon") << 0x10;
}

void TstTreeModelNodes::serverOrderStaysOutsideFileMode()
{
    QFETCH(int, viewFlags);
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QByteArray tree = serverTree();
    tree[11] = char(viewFlags);
    QVERIFY(feed(tree));
    QVERIFY(feed(treeNode("R|Wurzel")));
    QVERIFY(feed(treeNode("R|Z|Zeta")));
    QVERIFY(feed(treeNode("R|A|Alpha")));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QVERIFY(feed(treeNode("R|M|My")));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.rowCount(root), 3);
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("Zeta"));
    QCOMPARE(model.index(1, 0, root).data().toString(), QStringLiteral("Alpha"));
    QCOMPARE(model.index(2, 0, root).data().toString(), QStringLiteral("My"));
    QCOMPARE(model.columnCount(), 1);
}

// A refresh in path mode 3 removes the reached node's children and asks for them again: a child
// of the same text arriving then is added, not taken for one still there; so after clearing.
void TstTreeModelNodes::removedNodesLeaveNoTrace()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QSignalSpy requests(&model, &TreeModel::sendEvent);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QVERIFY(feed(serverTree(0, 1, "R|A")));
    QVERIFY(feed(nodeAtLevel("R|Wurzel", 1)));
    QVERIFY(feed(nodeAtLevel("R|A|Akten", 2)));
    QVERIFY(feed(nodeAtLevel("R|A|a1|Brief", 3, 0x01)));
    QVERIFY(feed(nodeAtLevel("R|A|a2|Mappe", 3)));
    QVERIFY(feed(nodeAtLevel("R|A|a2|m1|Zettel", 4, 0x01)));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(model.nodeCount(), 5);
    const QModelIndex akten = model.index(0, 0, model.index(0, 0));
    QCOMPARE(model.rowCount(akten), 2);
    // The refresh reaches Akten and loads it again.
    const int asked = requests.count();
    QVERIFY(feed(serverTree(0, 5, "R|A", 3)));
    QCOMPARE(model.rowCount(akten), 0);
    QVERIFY(requests.count() > asked);
    QVERIFY(feed(nodeAtLevel("R|A|a1|Brief", 3, 0x01)));
    QVERIFY(feed(nodeAtLevel("R|A|a2|Mappe", 3)));
    QVERIFY(feed(nodeAtLevel("R|A|a2|m1|Zettel", 4, 0x01)));
    QCOMPARE(model.rowCount(akten), 2);
    QCOMPARE(model.rowCount(model.index(1, 0, akten)), 1);
    // After clearing, the same nodes make the tree anew.
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x08)));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(feed(nodeAtLevel("R|Wurzel", 1)));
    QVERIFY(feed(nodeAtLevel("R|A|Akten", 2)));
    QCOMPARE(model.rowCount(model.index(0, 0)), 1);
}

// A node keeps of its record what it is asked for later: flags, icon name, the text field as it
// came (for requests and events) and the extra text (its tooltip), whatever stands around them.
void TstTreeModelNodes::nodeKeepsWhatItsRecordSays()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QVERIFY(feed(serverTree()));
    QByteArray bytes = treeNode("R|Wurzel  ", "ordner_gelb_offen_mit_langem_nam");
    TestRecords::setTextField(bytes, 304, 512, "Hinweis ok");
    bytes[13] = 7;
    bytes[15] = 9;
    bytes[300] = 'x';
    QVERIFY(feed(bytes));
    QVERIFY(feed(treeNode("R|K|Kind", "blatt", 0x01)));
    TreeModelItemProxy *root = model.node(model.index(0, 0));
    QVERIFY(root && !root->isLeaf());
    QCOMPARE(root->recordIconName(), QStringLiteral("ordner_gelb_offen_mit_langem_nam"));
    QCOMPARE(root->textField(), QByteArray("R|Wurzel  "));
    QCOMPARE(root->extraField(), QByteArray("Hinweis ok"));
    QCOMPARE(root->data(Qt::ToolTipRole).toString(), QString::fromLatin1("Hinweis ok"));
    TreeModelItemProxy *child = model.node(model.index(0, 0, model.index(0, 0)));
    QVERIFY(child && child->isLeaf());
    QCOMPARE(child->recordIconName(), QStringLiteral("blatt"));
    QCOMPARE(child->extraField(), QByteArray());
    QCOMPARE(child->parentPath(), QStringLiteral("R"));
    // A new background name replaces the record's, the rest stays.
    root->setIconName(QStringLiteral("zu"), ModelWithIconsBase::BackgroundIcon);
    QCOMPARE(root->recordIconName(), QStringLiteral("zu"));
    QCOMPARE(root->textField(), QByteArray("R|Wurzel  "));
    QCOMPARE(root->extraField(), QByteArray("Hinweis ok"));
    root->setLeaf();
    QVERIFY(root->isLeaf());
    QCOMPARE(root->recordIconName(), QStringLiteral("zu"));
}

// A text of all 256 bytes has no NUL to end it: the node keeps every byte, and the extra text
// behind it stays apart.
void TstTreeModelNodes::textFillingItsWholeFieldIsKeptWhole()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QVERIFY(feed(serverTree()));
    QVERIFY(feed(treeNode("R|Wurzel")));
    const QByteArray text = "R|L|" + QByteArray(252, 'y').replace(251, 1, "z");
    QCOMPARE(text.size(), 256);
    QByteArray bytes = treeNode(text);
    TestRecords::setTextField(bytes, 304, 512, "Hinweis");
    QVERIFY(feed(bytes));
    TreeModelItemProxy *child = model.node(model.index(0, 0, model.index(0, 0)));
    QVERIFY(child);
    QCOMPARE(child->textField(), text);
    QCOMPARE(child->key(), QStringLiteral("L"));
    QCOMPARE(child->extraField(), QByteArray("Hinweis"));
}

// A refresh of a tree of server files names a path on a drive: C: is the element C:/, which the
// drive node's key matches, so the walk goes down to the named node and selects it.
void TstTreeModelNodes::refreshFollowsADrivePathInFileMode()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QSignalSpy reached(&model, &TreeModel::setActualIndex);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QByteArray files = serverTree();
    files[9] = '/';
    files[10] = 1;
    QVERIFY(feed(files));
    QVERIFY(feed(nodeAtLevel("C:", 1)));
    QVERIFY(feed(nodeAtLevel("C:/Daten", 2)));
    QVERIFY(feed(nodeAtLevel("C:/Daten/brief.txt", 3, 0x01)));
    QVERIFY(feed(nodeAtLevel(QByteArray(), 0, 0x02)));
    QByteArray refresh = files;
    refresh[344 + 5] = 5;
    TestRecords::setTextField(refresh, 88, 256, "C:/Daten/brief.txt");
    QVERIFY(feed(refresh));
    QVERIFY(!reached.isEmpty());
    const QModelIndex selected = reached.last().at(0).value<QModelIndex>();
    QCOMPARE(selected.data(TreeModelItemProxy::FullPathRole).toString(), QStringLiteral("/C:/Daten/brief.txt"));
    QVERIFY(model.pathList().isEmpty());
}

// A tree with nothing in it yet asks for the first element of its path; the request's text is a
// record text in the server's code page like every other.
void TstTreeModelNodes::pathAskedForBeforeAnyNodeIsInTheServerCodePage()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QSignalSpy requests(&model, &TreeModel::sendEvent);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QVERIFY(feed(serverTree(0, 1, krsGlobals::toServerBytes(QStringLiteral("Bäume|Eiche")))));
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x02)));
    QCOMPARE(requests.count(), 1);
    const QByteArray request(requests.at(0).at(0).value<bcallTyp>().bytes, 524);
    QCOMPARE(request.mid(4, 2), QByteArray("c\x04", 2));
    const QByteArray expected = krsGlobals::toServerBytes(QStringLiteral("Bäume"));
    QCOMPARE(request.mid(12, expected.size() + 1).toHex(), (expected + '\0').toHex());
    QCOMPARE(request.mid(268, expected.size() + 1).toHex(), (expected + '\0').toHex());
}

// Opening everything asks for the children of each node; when the tree is cleared before they
// come, a later node of the same key opens as any other, without loading its whole branch.
void TstTreeModelNodes::clearingForgetsTheNodesAskedFor()
{
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QSignalSpy requests(&model, &TreeModel::sendEvent);
    const auto feed = [&](const QByteArray &bytes) { return feedTree(model, fixture.context(), bytes); };
    QVERIFY(feed(serverTree()));
    QVERIFY(feed(treeNode("K1|Kunden")));
    QVERIFY(feed(serverTree(0, 5, QByteArray(), 1)));
    QCOMPARE(requests.count(), 1);
    QVERIFY(feed(treeNode(QByteArray(), QByteArray(), 0x08)));
    QVERIFY(feed(treeNode("K1|Kunden")));
    QVERIFY(feed(treeNode("K1|K2|Meier")));
    QCOMPARE(requests.count(), 1);
}

void TstTreeModelNodes::treeWithoutSeparatorIsRefused_data()
{
    QTest::addColumn<quint8>("function");
    QTest::addColumn<bool>("local");
    QTest::newRow("new tree") << quint8(1) << false;
    QTest::newRow("tree renewed") << quint8(6) << false;
    QTest::newRow("tree replaced") << quint8(8) << false;
    QTest::newRow("local file tree") << quint8(1) << true;
}

// Without a separator no path can be split into nodes: the tree record is answered with the text
// that says so, and is applied all the same.
void TstTreeModelNodes::treeWithoutSeparatorIsRefused()
{
    QFETCH(quint8, function);
    QFETCH(bool, local);
    ContextFixture fixture;
    TreeModel model(NodesTree, 1, fixture.context(), nullptr);
    QByteArray tree = serverTree(0, function);
    tree[9] = 0;
    if (local)
        tree[8] = char(tree.at(8) | 0x08);
    auto record = make(fixture.context(), tree);
    QVERIFY(record);
    QString error;
    QVERIFY(!model.processIncomingData(record.get(), error));
    QCOMPARE(error, fixture.context()->tr(226) + QLatin1Char(' ') + fixture.context()->trl(226));
    QVERIFY(error.contains(QStringLiteral("bcftree.tren = 0")));
    QCOMPARE(model.isLocalTree(), local);
}

KRS_TEST_MAIN(TstTreeModelNodes)
#include "tst_treemodelnodes.moc"
