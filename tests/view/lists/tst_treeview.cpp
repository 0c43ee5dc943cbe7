#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "model/zwfontmetrics.h"
#include "records/zwqobject.h"
#include "view/lists/customtreeitemdelegate.h"
#include "view/lists/treeview.h"
#include "view/windows/interactivewindowheader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using ClientRecords::blank;
using ClientRecords::make;
using TestRecords::setField;

constexpr quint32 Tree = 78;

// A tree record (f/5) of a local file tree of the path, with the window function.
QByteArray localTree(const QByteArray &path, quint8 function)
{
    QByteArray record = blank('f', 5);
    record[8] = 0x08;
    record[9] = '/';
    TestRecords::setTextField(record, 88, 256, path);
    setField<quint32>(record, 344, Tree);
    record[344 + 5] = char(function);
    return record;
}

// Whether every node below the parent that holds nodes is open.
bool allOpen(const TreeView &view, const QModelIndex &parent = QModelIndex())
{
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (model->rowCount(child) > 0 && (!view.isExpanded(child) || !allOpen(view, child)))
            return false;
    }
    return true;
}

} // namespace

// The tree window over the client's own files and over header elements it has no bar for.
class TstTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void localTreeOpensEveryFolder_data();
    void localTreeOpensEveryFolder();
    void openedLocalFolderBecomesTheCurrentNode_data();
    void openedLocalFolderBecomesTheCurrentNode();
    void headerElementWithoutHeaderBarIsNamed();
    void refreshBuildsTheHeaderBarsButtons();
    void pointerEnteringResetsTheWindowCursor();
    void rowsTakeTheListsLineHeight();

private:
    void build(quint8 function);

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TreeView> m_view;
};

void TstTreeView::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QDir root(m_folder->path());
    QVERIFY(root.mkpath(QStringLiteral("Akten/Alt")));
    QVERIFY(root.mkpath(QStringLiteral("Post")));
    QVERIFY(root.mkpath(QStringLiteral("Leer")));
    for (const QString &name : {QStringLiteral("Akten/brief.txt"), QStringLiteral("Akten/Alt/a.txt"),
                                QStringLiteral("Post/karte.txt")}) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

void TstTreeView::cleanup()
{
    m_view.reset();
    m_folder.reset();
    m_fixture.reset();
}

void TstTreeView::build(quint8 function)
{
    const QByteArray path = m_folder->path().toUtf8() + "/Akten/brief.txt";
    auto record = make(m_fixture->context(), localTree(path, function));
    QVERIFY(record);
    m_view = std::make_unique<TreeView>(Tree, 1, record.get(), m_fixture->context(), nullptr, 1);
    QString message;
    QVERIFY2(m_view->processIncomingData(record.get(), message), qPrintable(message));
    QVERIFY(m_view->treeModel()->isLocalTree());
}

void TstTreeView::localTreeOpensEveryFolder_data()
{
    QTest::addColumn<quint8>("function");
    QTest::newRow("create") << quint8(1);
    QTest::newRow("show") << quint8(5);
    QTest::newRow("8") << quint8(8);
}

// Not only the folders on the way to the path: every folder listed is open.
void TstTreeView::localTreeOpensEveryFolder()
{
    QFETCH(quint8, function);
    build(1);
    if (function != 1) {
        m_view->collapseAll();
        auto again = make(m_fixture->context(), localTree(m_folder->path().toUtf8() + "/Akten/brief.txt", function));
        QString message;
        QVERIFY2(m_view->processIncomingData(again.get(), message), qPrintable(message));
    }
    QVERIFY(m_view->treeModel()->nodeCount() > 5);
    QVERIFY(allOpen(*m_view));
}

void TstTreeView::openedLocalFolderBecomesTheCurrentNode_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("entries");
    QTest::newRow("with a file") << QStringLiteral("Post") << 1;
    QTest::newRow("empty") << QStringLiteral("Leer") << 0;
}

// A folder of the local tree whose entries were never listed is listed when it is opened,
// shown open, an empty one too, and made the model's current node, which the view selects.
void TstTreeView::openedLocalFolderBecomesTheCurrentNode()
{
    QFETCH(QString, folder);
    QFETCH(int, entries);
    build(1);
    TreeModel *model = m_view->treeModel();
    QModelIndex opened;
    const QModelIndex akten = model->currentNode()->index().parent();
    const QModelIndex base = akten.parent();
    for (int row = 0; row < model->rowCount(base); ++row) {
        if (model->node(model->index(row, 0, base))->key() == folder)
            opened = model->index(row, 0, base);
    }
    QVERIFY(opened.isValid());
    QCOMPARE(model->rowCount(opened), 0);
    QSignalSpy selected(model, &TreeModel::setActualIndex);
    m_view->setCurrentIndex(opened);
    m_view->activateCurrent();
    QCOMPARE(model->rowCount(opened), entries);
    QCOMPARE(model->currentNode(), model->node(opened));
    QVERIFY(!selected.isEmpty());
    QCOMPARE(selected.last().at(0).value<QModelIndex>(), opened);
    QVERIFY(m_view->isExpanded(opened));
    QVERIFY(model->pathList().isEmpty() || model->pathList().last() == folder);
}

// A header element (g/11 marked for the header) for a window without a header bar is refused
// with text 283 and the element's description.
void TstTreeView::headerElementWithoutHeaderBarIsNamed()
{
    build(1);
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[15] = 0x01;
    setField<qint32>(bytes, 216, 33);
    auto field = make(m_fixture->context(), bytes);
    QVERIFY(field);
    QString message;
    QVERIFY(!m_view->processIncomingData(field.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(283)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("gfeld(evsub =33,")), qPrintable(message));
}

// A refresh (window function 5) hands the header bar the window part as a build does: a button
// the server added since is built.
void TstTreeView::refreshBuildsTheHeaderBarsButtons()
{
    build(1);
    InteractiveWindowHeader header(Tree, m_fixture->context(), false, nullptr);
    m_view->setHeaderBar(&header);
    const QList<int> before = header.rowIndexes();
    const QByteArray window =
        TestRecords::window(Tree, 6, 0x01, 0, "Akten", {{0x01, 0.0f, "neu", "", "Neu", 0}, {0, 0.0f, "weg", "", "Weg", 0}});
    QByteArray refresh = localTree(m_folder->path().toUtf8() + "/Akten/brief.txt", 5);
    QVERIFY(refresh.size() >= 344 + 3080);
    refresh.replace(344, 3080, window.mid(48, 3080));
    refresh[344 + 5] = 5;
    auto record = make(m_fixture->context(), refresh);
    QString message;
    QVERIFY2(m_view->processIncomingData(record.get(), message), qPrintable(message));
    InteractiveWindowHeader expected(Tree, m_fixture->context(), false, nullptr);
    expected.setWindowRecord(window.constData() + 48, window.constData() + 48 + 680);
    QVERIFY(expected.rowIndexes() != before);
    QCOMPARE(header.rowIndexes(), expected.rowIndexes());
    m_view->setHeaderBar(nullptr);
}

// A tree's viewport sees no move without a button: the first move that reaches it after the
// pointer came in resets the program window's cursor.
// A tree's rows are as high as a list's lines (ascent, descent and both margins), plus the narrow
// width, or as high as the icons.
void TstTreeView::rowsTakeTheListsLineHeight()
{
    build(1);
    m_view->showContent();
    const ZWFontMetrics *metrics = m_fixture->context()->fontMetrics(-12);
    QVERIFY(metrics);
    const int expected = std::max(metrics->rowHeight(), m_view->iconSize().height()) + metrics->narrowWidth();
    QCOMPARE(m_view->treeDelegate()->rowHeight(), expected);
}

void TstTreeView::pointerEnteringResetsTheWindowCursor()
{
    build(1);
    m_view->window()->setCursor(Qt::WaitCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_view.get(), &leave);
    QCOMPARE(m_view->window()->cursor().shape(), Qt::WaitCursor);
    const QPoint onRow = m_view->visualRect(m_view->model()->index(0, 0)).center();
    QMouseEvent move(QEvent::MouseMove, onRow, m_view->viewport()->mapToGlobal(onRow), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    QCOMPARE(m_view->window()->cursor().shape(), Qt::ArrowCursor);
}

KRS_TEST_MAIN(TstTreeView)
#include "tst_treeview.moc"
