#include "krstest.h"

#include "clientrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "model/keymodel.h"
#include "model/multicoltreemodel.h"
#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/action.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/treeview.h"
#include "view/lists/windowmenu.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/windows/interactivewindow.h"

#include <QCursor>
#include <QPointer>
#include <QDir>
#include <QSignalSpy>

#include <cstring>
#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

using ClientRecords::make;
using ClientRecords::blank;

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

QByteArray showAll()
{
    QByteArray command = blank('f', 10);
    command[8] = 0x01;
    return command;
}

// A context-menu record (f/4 kind 1).
QByteArray menuRecord(quint32 evnr, quint8 function, quint32 evsub = 0, const QByteArray &text = QByteArray(),
                      quint16 entryKind = 1, quint8 keyFunction = 0)
{
    QByteArray record = blank('f', 4);
    record[8] = char(function);
    record[9] = 1;
    record[16] = char(keyFunction);
    setField<quint32>(record, 20, evnr);
    setField<quint32>(record, 24, evsub);
    setField<quint16>(record, 30, entryKind);
    TestRecords::setTextField(record, 80, 32, text);
    TestRecords::setTextField(record, 112, 512, "Hilfe zu " + text);
    return record;
}

// A tree record (f/5) with the window part's function.
QByteArray treeRecord(quint32 evnr, quint8 function, char separator, quint8 viewFlags = 0,
                      const QByteArray &path = QByteArray())
{
    QByteArray record = blank('f', 5);
    record[9] = separator;
    record[11] = char(viewFlags);
    TestRecords::setTextField(record, 24, 32, "ast_zu");
    TestRecords::setTextField(record, 56, 32, "ast_auf");
    TestRecords::setTextField(record, 88, 256, path);
    setField<quint32>(record, 344, evnr);
    record[344 + 4] = 6;
    record[344 + 5] = char(function);
    TestRecords::setTextField(record, 344 + 72, 128, "Kundenbaum");
    return record;
}

// A node record (s/7).
QByteArray node(quint32 evnr, const QByteArray &text, quint8 flags = 0, quint8 expand = 0)
{
    QByteArray record = blank('s', 7);
    setField<quint32>(record, 8, evnr);
    record[12] = char(flags);
    record[13] = char(expand);
    TestRecords::setTextField(record, 48, 256, text);
    TestRecords::setTextField(record, 304, 512, "Info " + text);
    return record;
}

QByteArray listRecord(quint32 evnr, const QList<quint16> &widths, const QStringList &titles)
{
    ZWQbcflist record;
    record.setValue<quint8>(13, quint8(widths.size()));
    for (int i = 0; i < widths.size(); ++i) {
        record.setValue<quint16>(2192 + 2 * i, widths.at(i));
        record.setText(3, i, titles.value(i));
    }
    record.setValue<quint32>(10160, evnr);
    record.setValue<quint8>(10164, 7);
    record.setValue<quint8>(10165, 1);
    return QByteArray(record.getPackage(), record.recordSize());
}

QByteArray listRow(quint32 evnr, quint8 kind, qint32 id, const QStringList &texts, const QList<quint16> &widths)
{
    QByteArray record = blank('f', 9);
    setField<quint32>(record, 8, evnr);
    record[13] = char(kind);
    setField<qint32>(record, 16, id);
    int offset = 28;
    for (int i = 0; i < texts.size(); ++i) {
        TestRecords::setTextField(record, offset, widths.at(i), texts.at(i).toLatin1().leftJustified(widths.at(i), ' '));
        offset += widths.at(i);
    }
    return record;
}

QByteArray listEnd(quint32 evnr)
{
    QByteArray record = blank('f', 9);
    setField<quint32>(record, 8, evnr);
    record[12] = 5;
    return record;
}

// The e/2 a tree sends for a node: everything zero but the fields the event names.
QByteArray treeEvent(quint32 evnr, quint8 button, quint8 kind, double x, double y, const QByteArray &text)
{
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, evnr);
    expected[16] = 6;
    expected[17] = 3;
    setField<quint32>(expected, 32, evnr);
    expected[36] = char(button);
    expected[38] = char(kind);
    setField<double>(expected, 80, x);
    setField<double>(expected, 88, y);
    setField<double>(expected, 96, x);
    setField<double>(expected, 104, y);
    std::memcpy(expected.data() + 112, text.constData(), size_t(text.size()));
    return expected;
}

void pressKeyFunction(GlobalContext *context, QWidget *widget, int code)
{
    const KeyModel &keys = context->keyModel();
    QVERIFY2(keys.key(code) != 0, "key function without a key");
    QTest::keyClick(widget, Qt::Key(keys.key(code)), Qt::KeyboardModifiers(keys.modifiers(code)));
}

} // namespace

class TstListWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contextMenuFromServerRecords();
    void treeWindowFromServerRecords();
    void treeRecordsThatAreRefused_data();
    void treeRecordsThatAreRefused();
    void listWindowKeysAndSearch();
    void foldOutListFromServerRecords();

private:
    // The program's view, as it was when the program started (later the target window may be
    // a dialog or menu on the program's window stack).
    NetworkAppViewDefault *view() const { return m_view; }
    template <typename T>
    T *content(quint32 evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        if (auto *own = qobject_cast<T *>(window))
            return own;
        return window ? window->findChild<T *>() : nullptr;
    }
    QString issueTexts() const
    {
        QStringList texts;
        for (const InteractionModel &issue : m_login->issues)
            texts.append(issue.title() + QLatin1Char(' ') + issue.getText());
        return texts.join(QLatin1Char('|'));
    }
    // The e/2 records of one event source the server received since `from` (the program also
    // reports its file folder with an e/2 of its own once its start has settled).
    QList<QByteArray> eventsFrom(int from, quint8 source) const
    {
        QList<QByteArray> events;
        for (const QByteArray &event : m_login->session->receivedOf('e', 2).mid(from))
            if (event.size() > 16 && quint8(event.at(16)) == source)
                events.append(event);
        return events;
    }

    std::unique_ptr<TestServerLogin> m_login;
    QPointer<NetworkAppViewDefault> m_view;
};

void TstListWindows::initTestCase()
{
    m_login = std::make_unique<TestServerLogin>();
    // The key model's bindings drive the row keys below.
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    m_view = m_login->view();
    QTRY_VERIFY(view()->isVisible());
}

void TstListWindows::cleanupTestCase()
{
    m_login.reset();
}

// A server context menu is built entry by entry, pops up at the cursor and reports the chosen
// entry once; closing it without a choice reports element 0.
void TstListWindows::contextMenuFromServerRecords()
{
    constexpr quint32 Menu = 40;
    TestServerSession *server = m_login->session;
    server->sendRecords({menuRecord(Menu, 1), menuRecord(Menu, 3, 0, "Kunden", 0),
                         menuRecord(Menu, 3, 11, "Neu"), menuRecord(Menu, 3, 12, "Öffnen", 1, 21),
                         menuRecord(Menu, 3, 13, "Löschen"), menuRecord(Menu, 4, 1, "Bearbeiten")});
    QTRY_VERIFY(content<WindowMenu>(Menu));
    WindowMenu *menu = content<WindowMenu>(Menu);
    QTRY_COMPARE(menu->entries().size(), 3);
    QVERIFY(view()->isDialogOpen());
    QCOMPARE(menu->title(), QStringLiteral("Kunden"));
    QCOMPARE(menu->entries().at(0)->text(), QStringLiteral("Neu"));
    QCOMPARE(menu->entries().at(1)->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Bearbeiten"));
    QCOMPARE(menu->entries().at(1)->toolTip(), QStringLiteral("Hilfe zu Bearbeiten"));
    // The key column counts entries, not the heading.
    QVERIFY(menu->hasShortcutIndex(1));
    QVERIFY(!menu->hasShortcutIndex(menu->actions().indexOf(menu->entries().at(1))));
    QCOMPARE(menu->entries().at(1)->data().toStringList(), QStringList({"40", "12", "4"}));

    // Update outside the entries: the view reports the element the menu does not know.
    QString message;
    QVERIFY(!view()->renderModel(make(m_login->context(), menuRecord(Menu, 4, 3, "Weg")), message));
    QVERIFY2(message.contains(QStringLiteral("Menüpunkt")), qPrintable(message));

    const int before = server->receivedOf('e', 2).size();
    server->sendRecord(menuRecord(Menu, 5));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->grab().save(artefactFolder() + QStringLiteral("/context_menu.png")));
    // The person goes down to the second entry and chooses it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(before, 4).size() >= 1, 30000);
    QTRY_VERIFY(!menu->isVisible());
    // Shown again and closed with Escape: the close report follows the choice, nothing between.
    server->sendRecord(menuRecord(Menu, 5));
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(before, 4).size() >= 2, 30000);
    const QList<QByteArray> events = eventsFrom(before, 4);
    QCOMPARE(events.size(), 2);
    const auto expect = [](quint32 evnr, qint32 evsub, const QByteArray &sent) {
        QByteArray expected = TestRecords::record('e', 2, 368);
        setField<quint32>(expected, 8, evnr);
        setField<qint32>(expected, 12, evsub);
        expected[16] = 4;
        expected[17] = 3;
        setField<quint32>(expected, 32, evnr);
        setField<qint32>(expected, 64, evsub);
        // The cursor position as the menu read it.
        std::memcpy(expected.data() + 80, sent.constData() + 80, 32);
        return expected;
    };
    QCOMPARE(events.at(0).left(368).toHex(), expect(Menu, 12, events.at(0)).toHex());
    QCOMPARE(events.at(1).left(368).toHex(), expect(Menu, 0, events.at(1)).toHex());
    QCOMPARE(field<double>(events.at(0), 80), field<double>(events.at(0), 96));
}

// A tree arrives as a tree record and node records, sends presses on leaves, loads a branch
// when it is opened and moves with the key model's row keys.
void TstListWindows::treeWindowFromServerRecords()
{
    constexpr quint32 Tree = 41;
    TestServerSession *server = m_login->session;
    server->sendRecords({treeRecord(Tree, 1, '|'), node(Tree, "K1|Kunden", 0, 1), node(Tree, "K1|K2|Meier", 0x01),
                         node(Tree, "K1|K3|Schulz"), node(Tree, "", 0x02), showAll()});
    QTRY_VERIFY2(content<TreeView>(Tree), qPrintable(issueTexts()));
    TreeView *tree = content<TreeView>(Tree);
    TreeModel *model = tree->treeModel();
    QTRY_COMPARE(model->nodeCount(), 3);
    QTRY_VERIFY(tree->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(tree->window()));
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex kunden = model->index(0, 0);
    QCOMPARE(kunden.data().toString(), QStringLiteral("Kunden"));
    QCOMPARE(model->rowCount(kunden), 2);
    QTRY_VERIFY(tree->isExpanded(kunden));
    QCOMPARE(tree->closedBranchIconName(), QStringLiteral("ast_zu"));
    QCOMPARE(tree->openBranchIconName(), QStringLiteral("ast_auf"));
    TreeModelItemProxy *kundenNode = tree->itemFromIndex(kunden);
    QVERIFY(kundenNode->isExpandedNode());
    QCOMPARE(kundenNode->nodeFlags() & 0x01, 0);
    const QModelIndex meier = model->index(0, 0, kunden);
    const QModelIndex schulz = model->index(1, 0, kunden);
    QCOMPARE(meier.data(TreeModelItemProxy::FullPathRole).toString(), QStringLiteral("K1|K2"));
    QCOMPARE(meier.data(Qt::ToolTipRole).toString(), QStringLiteral("Info K1|K2|Meier"));

    // A press on the leaf goes to the server as the node's event, at the text's start.
    int from = server->receivedOf('e', 2).size();
    const QRect meierRect = tree->visualRect(meier);
    QCOMPARE(tree->itemAt(meierRect.center()), tree->itemFromIndex(meier));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, meierRect.center());
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, 6).size() >= 1, 30000);
    QCOMPARE(eventsFrom(from, 6).at(0).left(368).toHex(),
             treeEvent(Tree, 1, 1, tree->indentation(), meierRect.center().y(), "K1|K2|Meier").toHex());

    // A press on an unloaded branch asks for its children; it opens when they come.
    const int requests = server->receivedOf('c', 4).size();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(schulz).center());
    QVERIFY(server->waitForRecord('c', 4, requests + 1));
    const QByteArray request = server->receivedOf('c', 4).at(requests);
    QCOMPARE(field<quint32>(request, 0), 524u);
    QCOMPARE(field<quint32>(request, 8), Tree);
    QCOMPARE(TestRecords::textField(request, 12, 256), QByteArray("K1|K3|Schulz"));
    QCOMPARE(TestRecords::textField(request, 268, 256), QByteArray("K1|K3|Schulz"));
    server->sendRecords({node(Tree, "K1|K3|K4|Akte", 0x01), node(Tree, "", 0x02)});
    QTRY_VERIFY(tree->isExpanded(schulz));
    const QModelIndex akte = model->index(0, 0, schulz);
    QCOMPARE(akte.data().toString(), QStringLiteral("Akte"));
    QVERIFY(tree->grab().save(artefactFolder() + QStringLiteral("/tree_window.png")));

    // Row keys walk the visible nodes; at the end nothing moves.
    tree->setFocus();
    tree->setCurrentIndex(kunden);
    const QList<QModelIndex> down = {meier, schulz, akte, akte};
    for (const QModelIndex &expected : down) {
        pressKeyFunction(m_login->context(), tree, 5);
        QCOMPARE(tree->currentIndex(), expected);
    }
    pressKeyFunction(m_login->context(), tree, 6);
    QCOMPARE(tree->currentIndex(), schulz);
    // Activation on a leaf sends a left press at 0, 0.
    tree->setCurrentIndex(meier);
    from = server->receivedOf('e', 2).size();
    pressKeyFunction(m_login->context(), tree, 38);
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, 6).size() >= 1, 30000);
    QCOMPARE(eventsFrom(from, 6).at(0).left(368).toHex(), treeEvent(Tree, 1, 1, 0, 0, "K1|K2|Meier").toHex());
}

void TstListWindows::treeRecordsThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");

    QTest::newRow("node without any known ancestor") << node(50, "Z9|Z8|X") << false
                                                     << QStringLiteral("Rootelement nicht vorhanden");
    QTest::newRow("node whose parent has not come") << node(50, "A|B|C|X") << false
                                                    << QStringLiteral("Elternelement nicht vorhanden");
    QTest::newRow("node of one part") << node(50, "Einzeln") << true << QString();
    QTest::newRow("node of separators only") << node(50, "||||") << true << QString();
    QTest::newRow("duplicate display text") << node(50, "A|C|Wurzel") << true << QString();
    QTest::newRow("window function 3") << treeRecord(50, 3, '|') << false << QStringLiteral("ftree.wwin.fkt = 3");
    QTest::newRow("tree without separator") << treeRecord(50, 8, '\0') << true << QString();
    QByteArray truncated = node(50, "A|D|Kurz");
    setField<quint32>(truncated, 0, 20);
    QTest::newRow("node cut after its header") << truncated << true << QString();
    QTest::newRow("list record for a tree") << blank('f', 8) << false << QStringLiteral("fTree");
}

// Records the tree cannot place are refused with a reason and leave the tree as it was.
void TstListWindows::treeRecordsThatAreRefused()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    auto created = make(m_login->context(), treeRecord(50, 1, '|'));
    TreeView tree(50, 1, created.get(), m_login->context(), nullptr, 1);
    QString text;
    QVERIFY(tree.processIncomingData(created.get(), text));
    for (const QByteArray &start : {node(50, "A|Wurzel"), node(50, "A|C|Kind")}) {
        auto object = make(m_login->context(), start);
        QVERIFY(tree.processIncomingData(object.get(), text));
    }
    const int count = tree.treeModel()->nodeCount();
    auto object = make(m_login->context(), record);
    QVERIFY(object);
    text.clear();
    const bool result = tree.processIncomingData(object.get(), text);
    QCOMPARE(result, accepted);
    if (!message.isEmpty())
        QVERIFY2(text.contains(message), qPrintable(text));
    if (!accepted)
        QCOMPARE(tree.treeModel()->nodeCount(), count);
}

// A list window moves its current row with the key model's keys, chooses it with Return and
// finds or filters rows for the header's search, telling the server its settings.
void TstListWindows::listWindowKeysAndSearch()
{
    constexpr quint32 List = 42;
    const QList<quint16> widths = {6, 12};
    TestServerSession *server = m_login->session;
    QList<QByteArray> records = {listRecord(List, widths, {"Nr", "Name"})};
    const QStringList names = {"Meier", "Schulz", "Meister", "Kuhn"};
    for (int i = 0; i < names.size(); ++i)
        records.append(listRow(List, 1, 100 + i, {QString::number(i), names.at(i)}, widths));
    records.append(listEnd(List));
    records.append(showAll());
    server->sendRecords(records);
    QTRY_VERIFY(content<TableView>(List));
    TableView *list = content<TableView>(List);
    QTRY_COMPARE(list->rowIds().size(), 4);
    QTRY_VERIFY(list->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    list->setFocus();
    list->setCurrentIndex(list->filterModel()->index(1, 1));
    QCOMPARE(list->currentRowId(), 101);
    // A list is marked by the pointer: no row key moves its current row, and Return (key function
    // 38) sends no row of it.
    QSignalSpy sent(list, &TableView::sendEvent);
    for (int code : {5, 6, 9, 10, 11, 12, 21, 38}) {
        pressKeyFunction(m_login->context(), list, code);
        QCOMPARE(list->currentRowId(), 101);
    }
    QCOMPARE(sent.count(), 0);

    // Filtering "mei" in every column leaves Meier and Meister.
    int from = server->receivedOf('e', 2).size();
    list->processSearchStateChanged(SearchInterface::SearchOn);
    list->processSearchModeChanged(SearchInterface::Filter);
    list->processSearchPatternChanged(QStringLiteral("mei"));
    QCOMPARE(list->rowIds(), (QList<qint32>{100, 102}));
    QVERIFY(list->grab().save(artefactFolder() + QStringLiteral("/list_filtered.png")));
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, 7).size() >= 2, 30000);
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, List);
    setField<quint32>(expected, 12, 1 | 4);
    expected[16] = 7;
    expected[18] = 5;
    std::memcpy(expected.data() + 112, "mei", 3);
    QCOMPARE(eventsFrom(from, 7).last().left(368).toHex(), expected.toHex());

    // The search menu's column entry (5 + column) picks the second column.
    QSignalSpy picked(list, &TableView::notifySectionSelectedForSearch);
    from = server->receivedOf('e', 2).size();
    list->processSearchActionTriggered(5 + 1);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toInt(), 1);
    QCOMPARE(list->searchColumn(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, 7).size() >= 1, 30000);
    QCOMPARE(quint8(eventsFrom(from, 7).last()[41]), quint8(2));

    list->processSearchStateChanged(SearchInterface::SearchOff);
    QCOMPARE(list->rowIds().size(), 4);
}

// A list record with layout flags B bit 2 makes a fold-out list whose rows nest by level; a
// click sends the row's event, a press in a row's branch area folds it and says so.
void TstListWindows::foldOutListFromServerRecords()
{
    constexpr quint32 List = 43;
    const QList<quint16> widths = {8, 10};
    TestServerSession *server = m_login->session;
    // A fold is reported with kind 3, which the test server's program would take for the end of
    // the program and close it, list window and all.
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QByteArray definition = listRecord(List, widths, {"Gruppe", "Wert"});
    definition[11] = 0x04;
    QList<QByteArray> records = {definition};
    const QList<QPair<int, QStringList>> rows = {{0, {"Kunden", "3"}}, {1, {"Meier", "1"}}, {1, {"Schulz", "2"}},
                                                 {0, {"Lieferer", "0"}}};
    for (int i = 0; i < rows.size(); ++i) {
        QByteArray row = listRow(List, 1, 200 + i, rows.at(i).second, widths);
        row[23] = char(rows.at(i).first);
        records.append(row);
    }
    records.append(listEnd(List));
    records.append(showAll());
    server->sendRecords(records);
    QTRY_VERIFY2(content<MultiColTreeView>(List), qPrintable(issueTexts()));
    MultiColTreeView *list = content<MultiColTreeView>(List);
    MultiColTreeModel *model = list->treeModel();
    QTRY_COMPARE(model->rowCount(), 2);
    QTRY_VERIFY(list->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QPersistentModelIndex kunden = model->index(0, 0);
    QCOMPARE(model->rowCount(kunden), 2);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Wert"));
    QCOMPARE(model->packRowData(201).left(18), QByteArray("Meier\0\0\0" "1\0\0\0\0\0\0\0\0\0", 18));
    list->expandAll();
    const QPersistentModelIndex meier = model->index(0, 1, kunden);
    // The fold-out list's own events: source 7 and its window number.
    const auto ownEvents = [&](int from, quint32 size) {
        QList<QByteArray> own;
        for (const QByteArray &event : eventsFrom(from, 7))
            if (field<quint32>(event, 8) == List && field<quint32>(event, 0) == size)
                own.append(event);
        return own;
    };
    QVERIFY(list->grab().save(artefactFolder() + QStringLiteral("/fold_out_list.png")));

    int from = server->receivedOf('e', 2).size();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(meier).center());
    QTRY_VERIFY_WITH_TIMEOUT(ownEvents(from, 368).size() >= 1, 30000);
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, List);
    setField<qint32>(expected, 12, 201);
    expected[16] = 7;
    expected[18] = 1;
    setField<quint32>(expected, 32, List);
    expected[36] = 1;
    expected[41] = 2;
    setField<qint32>(expected, 64, 201);
    expected.replace(112, 1, "1");
    QCOMPARE(ownEvents(from, 368).at(0).left(368).toHex(), expected.toHex());
    QVERIFY(model->markedInds().contains(201));

    // A press in the branch area of an open row folds it and tells the server so.
    from = server->receivedOf('e', 2).size();
    const QRect kundenRect = list->visualRect(kunden);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(list->indentation() / 2, kundenRect.center().y()));
    QTRY_VERIFY_WITH_TIMEOUT(ownEvents(from, 112).size() >= 1, 30000);
    QVERIFY(!list->isExpanded(kunden));
    const QByteArray fold = ownEvents(from, 112).at(0);
    QByteArray expectedFold = TestRecords::record('e', 2, 112);
    setField<quint32>(expectedFold, 8, List);
    setField<qint32>(expectedFold, 12, 200);
    expectedFold[16] = 7;
    expectedFold[18] = 3;
    expectedFold[41] = 1;
    QCOMPARE(fold.left(112).toHex(), expectedFold.toHex());

    // Removing a row and an unknown list function.
    QString message;
    auto removal = make(m_login->context(), listRow(List, 3, 202, {}, widths));
    QVERIFY(list->processIncomingData(removal.get(), message));
    QCOMPARE(model->rowCount(kunden), 1);
    auto unknown = make(m_login->context(), listRow(List, 99, 0, {}, widths));
    QVERIFY(!list->processIncomingData(unknown.get(), message));
    QVERIFY2(message.contains(QStringLiteral("flistfkt.fkte = 99")), qPrintable(message));
}

KRS_TEST_MAIN(TstListWindows)
#include "tst_listwindows.moc"
