#include "krstest.h"

#include "clientrecords.h"
#include "editrecords.h"
#include "listtestrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "testrecords.h"
#include "testservericons.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "model/iconcontainer.h"
#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "engine/dynamiczwstyle.h"
#include "service/network/communicator.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/treeview.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <memory>

using TestRecords::field;
using TestRecords::setField;

namespace {

constexpr quint32 ScreenTree = 81;
constexpr quint32 ScreenList = 82;
constexpr quint32 DialogList = 83;
constexpr quint32 MenuTree = 85;
constexpr int TreeDepth = 5;

QByteArray pngOf(QColor color, bool ring = false)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(ring ? QColor(Qt::transparent) : color);
    if (ring) {
        QPainter painter(&image);
        painter.setPen(QPen(color, 5));
        painter.drawEllipse(4, 4, 24, 24);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray screenTreeRecord(quint32 window = ScreenTree, double widthMm = 120.0)
{
    QByteArray record = ClientRecords::blank('f', 5);
    record[8] = 0x02;
    record[9] = '|';
    setField<double>(record, 16, 5.0);
    setField<quint32>(record, 344, window);
    record[344 + 4] = 6;
    record[344 + 5] = 1;
    record[344 + 7] = 0x01;
    setField<double>(record, 344 + 40, widthMm);
    setField<double>(record, 344 + 48, 110.0);
    TestRecords::setTextField(record, 344 + 72, 128, "Ablage");
    return record;
}

QByteArray screenNode(const QByteArray &text, bool leaf, quint8 flags = 0, quint32 window = ScreenTree)
{
    QByteArray record = ClientRecords::blank('s', 7);
    setField<quint32>(record, 8, window);
    record[12] = char(flags | (leaf ? 0x01 : 0));
    TestRecords::setTextField(record, 16, 32, leaf ? "datei" : "ordner");
    TestRecords::setTextField(record, 48, 256, text);
    TestRecords::setTextField(record, 304, 512, "Hinweis zu " + text);
    return record;
}

QByteArray endOfBatch()
{
    return screenNode(QByteArray(), false, 0x02);
}

QByteArray showAll()
{
    QByteArray command = ClientRecords::blank('f', 10);
    command[8] = 0x01;
    return command;
}

// The children of the node whose text field a request names: two folders below levels 1 to 3,
// two files on the last level.
QList<QByteArray> childrenOf(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split('|');
    if (parts.size() < 2)
        return {};
    QList<QByteArray> path = parts.mid(0, parts.size() - 1);
    const int level = path.size();
    QList<QByteArray> children;
    for (int i = 1; i <= 2; ++i) {
        const bool leaf = level + 1 >= TreeDepth;
        const QByteArray key = "E" + QByteArray::number(level) + QByteArray::number(i);
        const QByteArray name = (leaf ? "Datei " : "Ordner ") + QByteArray::number(level) + "." + QByteArray::number(i);
        children.append(screenNode(path.join('|') + '|' + key + '|' + name, leaf));
    }
    children.append(endOfBatch());
    return children;
}

const QList<quint16> FoldWidths = {2, 24, 10};

QByteArray foldDefinition(quint8 function, quint32 window = ScreenList, quint8 displayMode = 0)
{
    QByteArray record = ListTestRecords::listDefinition(
        window, {{"", 'X', 2, 9.0}, {"Posten", 'X', 24, 60.0}, {"Betrag", 'E', 10, 30.0, 3}}, function,
        0x01, 0x04 | 0x20);
    record[14] = 3;
    for (int i = 0; i < 3; ++i)
        TestRecords::setTextField(record, 48 + 32 * i, 32, QByteArray("stufe") + QByteArray::number(i + 1));
    setField<double>(record, 32, 0.5);
    setField<double>(record, 40, 5.0);
    setField<qint32>(record, 24, 6);
    record[10160 + 7] = 0x01;
    setField<double>(record, 10160 + 40, 120.0);
    setField<double>(record, 10160 + 48, 70.0);
    TestRecords::setTextField(record, 10160 + 72, 128, "Buchungen");
    record[8] = char(displayMode);
    return record;
}

QByteArray foldRow(qint32 ind, quint8 level, const QString &name, const QString &amount, quint32 window = ScreenList)
{
    QByteArray record = ListTestRecords::listRow(window, 1, ind, {QString(), name, amount}, FoldWidths);
    record[23] = char(level);
    record[25] = char(level + 1);
    return record;
}

QByteArray foldEnd(quint32 window = ScreenList, quint8 function = 5)
{
    QByteArray record = ClientRecords::blank('f', 9);
    setField<quint32>(record, 8, window);
    record[12] = char(function);
    return record;
}

} // namespace

class TstTreeScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void treeOpenedLevelByLevel();
    void foldOutListWithIcons();
    void foldOutListAsDialog();
    void longNodeScrollsInTheWidthTheWindowIsGiven();
    void closedFolderShowsTheTreesBranchPicture();
    void rightClickOnAFolderNotLoadedAsksForItsMenu();

private:
    template <typename T> T *content(quint32 window) const;

    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerIcons> m_icons;
    QPointer<NetworkAppViewDefault> m_view;
    ScreenInput m_screen;
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    bool m_input = false;
    QString m_reason;
};

void TstTreeScreen::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    m_login = std::make_unique<TestServerLogin>();
    m_icons = std::make_unique<TestServerIcons>(m_login->server);
    m_icons->setIcon("ordner", pngOf(QColor(0xe0, 0xa0, 0x20)));
    m_icons->setIcon("datei", pngOf(QColor(0x30, 0x60, 0xc0)));
    m_icons->setIcon("blank_bE", pngOf(Qt::transparent, true));
    m_icons->setIcon("ast_zu", pngOf(Qt::darkGreen, true));
    for (int i = 1; i <= 3; ++i)
        m_icons->setIcon("stufe" + QByteArray::number(i), pngOf(QColor::fromHsv(120 * (i - 1), 200, 220)));
    GlobalContext *context = m_login->context();
    context->loadModels();
    ContextFixture::useIconSet(context);
    QVERIFY(m_login->startProgramInView());
    context->setServiceCommunicator(m_login->connection);
    context->processFirstConnectionReady();
    m_view = m_login->view();
    QTRY_VERIFY(m_view->isVisible());
    m_input = m_screen.open(ScreenInput::PointerAndKeyboard, &m_reason);
    // Row events are only recorded: the program's own answer to kinds 2 and 3 would end it.
    m_login->server.setHandler('e', 2, [](TestServerSession &, const QByteArray &) {});
    m_login->server.setHandler('c', 4, [](TestServerSession &session, const QByteArray &record) {
        if (record.size() < 268 || field<quint32>(record, 8) != ScreenTree)
            return;
        QByteArray text = record.mid(12, 256);
        text.truncate(text.indexOf('\0') < 0 ? 256 : text.indexOf('\0'));
        session.sendRecords(childrenOf(text.trimmed()));
    });
}

void TstTreeScreen::cleanupTestCase()
{
    m_icons.reset();
    m_login.reset();
}

template <typename T> T *TstTreeScreen::content(quint32 window) const
{
    QWidget *shown = m_view ? m_view->windows().value(window) : nullptr;
    if (auto *own = qobject_cast<T *>(shown))
        return own;
    return shown ? shown->findChild<T *>() : nullptr;
}

// A tree of five levels: each folder's children come from the server when the person opens it,
// by a click on its expander or by Return; a click on an expander folds an open folder again.
void TstTreeScreen::treeOpenedLevelByLevel()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    TestServerSession *server = m_login->session;
    server->sendRecords({screenTreeRecord(), screenNode("E|Ablage", false), endOfBatch(), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(content<TreeView>(ScreenTree), 30000);
    TreeView *tree = content<TreeView>(ScreenTree);
    TreeModel *model = tree->treeModel();
    QTRY_VERIFY(tree->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(tree->window()));
    QTRY_COMPARE_WITH_TIMEOUT(m_login->context()->getIconContainer()->iconState(QStringLiteral("ordner")),
                              IconContainer::Present, 30000);
    const auto expander = [&](const QModelIndex &index) {
        const QRect rect = tree->visualRect(index);
        return tree->viewport()->mapToGlobal(QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
    };
    const QModelIndex top = model->index(0, 0);
    QVERIFY(!tree->isExpanded(top));
    QVERIFY(Screenshots::keep(tree->window(), QStringLiteral("tree_closed")));

    // Level by level: the first folder of each level opened with a click on its expander.
    QModelIndex at = top;
    int requests = 0;
    for (int level = 1; level < TreeDepth; ++level) {
        // The rows just opened are laid out before the person aims at them.
        QTest::qWait(200);
        m_screen.click(expander(at), 60);
        QVERIFY(server->waitForRecord('c', 4, ++requests, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(at) == 2 && tree->isExpanded(at), 30000);
        at = model->index(0, 0, at);
    }
    QCOMPARE(model->nodeCount(), 1 + 2 * (TreeDepth - 1));
    TreeModelItemProxy *leaf = tree->itemFromIndex(at);
    QVERIFY(leaf && leaf->isLeaf());
    // A click on the second folder of level 2 loads and opens it; Return folds it and opens it
    // again, without asking the server.
    const QModelIndex second = model->index(1, 0, model->index(0, 0, top));
    QTest::qWait(200);
    m_screen.click(tree->viewport()->mapToGlobal(tree->visualRect(second).center()), 60);
    QVERIFY(server->waitForRecord('c', 4, ++requests, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(second) == 2 && tree->isExpanded(second), 30000);
    QTRY_COMPARE(tree->currentIndex(), second);
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_VERIFY(!tree->isExpanded(second));
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_VERIFY(tree->isExpanded(second));
    QCOMPARE(server->receivedOf('c', 4).size(), requests);
    // Every folder shows its icon once the server sent it.
    QTRY_VERIFY_WITH_TIMEOUT(m_login->context()->getIconContainer()->iconState(QStringLiteral("datei"))
                                 == IconContainer::Present,
                             30000);
    QTRY_VERIFY(tree->itemFromIndex(at)->receivedKinds() >= ModelWithIconsBase::BackgroundIcon);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(tree->window(), QStringLiteral("tree_five_levels")));
    const QRect leafRect = tree->visualRect(at);
    QVERIFY(tree->viewport()->rect().contains(leafRect));

    // A click on the top folder's expander folds the tree; nothing is asked again.
    m_screen.click(expander(top), 60);
    QTRY_VERIFY(!tree->isExpanded(top));
    QTest::qWait(200);
    QCOMPARE(server->receivedOf('c', 4).size(), requests);
    QVERIFY(Screenshots::keep(tree->window(), QStringLiteral("tree_folded_again")));
    // Opened again it shows what it had, without a request (a moment later: no double click).
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    m_screen.click(expander(top), 60);
    QTRY_VERIFY(tree->isExpanded(top));
    QTest::qWait(200);
    QCOMPARE(server->receivedOf('c', 4).size(), requests);
}

// A fold-out list with an icon column: rows of three levels, folded and unfolded by a click in
// the branch area and by the keys, marks reported when Control is let go.
void TstTreeScreen::foldOutListWithIcons()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    TestServerSession *server = m_login->session;
    server->sendRecords({foldDefinition(1), foldRow(1, 0, QStringLiteral("Umsatz"), QStringLiteral("1200")),
                         foldRow(2, 1, QStringLiteral("Inland"), QStringLiteral("700")),
                         foldRow(3, 2, QStringLiteral("Nord"), QStringLiteral("300-")),
                         foldRow(4, 2, QStringLiteral("Süd"), QStringLiteral("400")),
                         foldRow(5, 1, QStringLiteral("Ausland"), QStringLiteral("500")),
                         foldRow(6, 0, QStringLiteral("Kosten"), QStringLiteral("800+")), foldDefinition(5),
                         foldEnd(), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(content<MultiColTreeView>(ScreenList), 30000);
    QPointer<MultiColTreeView> list = content<MultiColTreeView>(ScreenList);
    MultiColTreeModel *model = list->treeModel();
    QTRY_VERIFY(list->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_login->context()->getIconContainer()->iconState(QStringLiteral("stufe3")),
                              IconContainer::Present, 30000);
    const QModelIndex umsatz = model->findIndex(1, 0);
    const QModelIndex inland = model->findIndex(2, 0);
    QTRY_VERIFY(list->isExpanded(umsatz) && list->isExpanded(inland));
    auto *icon = dynamic_cast<TableModelItem *>(model->itemFromIndex(model->findIndex(3, 0)));
    QVERIFY(icon && icon->showsIcon());
    QTRY_COMPARE(icon->receivedKinds(), int(ModelWithIconsBase::BackgroundIcon));
    QCOMPARE(model->findIndex(1, 2).data().toString(), QStringLiteral("1200 "));
    // The end of the group and the f/10 behind the rows may still move them under the pointer.
    QVERIFY(server->waitUntilHandled());
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_open")));

    // A click in Inland's branch area folds it and tells the server (kind 3).
    const int eventsBefore = server->receivedOf('e', 2).size();
    const QRect inlandRect = list->visualRect(inland);
    m_screen.click(
        list->viewport()->mapToGlobal(QPoint(inlandRect.left() - list->indentation() / 2, inlandRect.center().y())), 60);
    QTRY_VERIFY(!list->isExpanded(inland));
    // On a loaded machine another event of the list (a 368-byte one) can come first.
    const auto foldEvent = [&server, eventsBefore]() {
        const QList<QByteArray> events = server->receivedOf('e', 2);
        for (int i = eventsBefore; i < events.size(); ++i) {
            if (field<quint32>(events.at(i), 0) == 112u)
                return events.at(i);
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!foldEvent().isEmpty(), 30000);
    QVERIFY2(list, "the fold-out list went");
    const QByteArray fold = foldEvent();
    QCOMPARE(field<qint32>(fold, 12), 2);
    QCOMPARE(int(fold.at(18)), 3);
    QTest::qWait(150);
    // The columns keep the widths the list record gave them.
    QCOMPARE(list->columnWidth(1), m_login->context()->mmToPixelX(60.0));
    QCOMPARE(list->columnWidth(2), m_login->context()->mmToPixelX(30.0));
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_inland_folded")));
    // The keys: on Umsatz, minus folds it and plus unfolds it (the arrows move between cells).
    m_screen.click(list->viewport()->mapToGlobal(list->visualRect(model->findIndex(1, 0)).center()), 60);
    QTRY_COMPARE(list->currentIndex(), umsatz);
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(m_keyboard.tap("KP_Subtract"));
    QTRY_VERIFY(!list->isExpanded(umsatz));
    QTest::qWait(150);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_folded_by_key")));
    QVERIFY(m_keyboard.tap("KP_Add"));
    QTRY_VERIFY(list->isExpanded(umsatz));

    // Ctrl and a click marks Kosten and Ausland; letting Control go reports them in row order.
    const int marksBefore = server->receivedOf('e', 6).size();
    QVERIFY(m_keyboard.hold("Control_L", true));
    m_screen.click(list->viewport()->mapToGlobal(list->visualRect(model->findIndex(5, 1)).center()), 60);
    m_screen.click(list->viewport()->mapToGlobal(list->visualRect(model->findIndex(6, 1)).center()), 60);
    QTest::qWait(100);
    QVERIFY(m_keyboard.hold("Control_L", false));
    QVERIFY(server->waitForRecord('e', 6, marksBefore + 1, 30000));
    const QByteArray marks = server->receivedOf('e', 6).last();
    QCOMPARE(field<quint32>(marks, 8), ScreenList);
    QVERIFY(field<qint32>(marks, 16) >= 2);
    QList<qint32> inds;
    for (int i = 0; i < field<qint32>(marks, 16); ++i)
        inds.append(field<qint32>(marks, 20 + 4 * i));
    QVERIFY(inds.contains(5) && inds.contains(6));
    QTest::qWait(150);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_marked")));
}

// A fold-out list in display mode 1 is a dialog's content: it opens in a dialog of its own,
// takes the keyboard there, folds by a click in the branch area and by the keys, and a row
// chosen with the keys goes to the server. Closed by the server at the end.
void TstTreeScreen::foldOutListAsDialog()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    TestServerSession *server = m_login->session;
    server->sendRecords({foldDefinition(1, DialogList, 1),
                         foldRow(11, 0, QStringLiteral("Umsatz"), QStringLiteral("1200"), DialogList),
                         foldRow(12, 1, QStringLiteral("Inland"), QStringLiteral("700"), DialogList),
                         foldRow(13, 1, QStringLiteral("Ausland"), QStringLiteral("500"), DialogList),
                         foldRow(14, 0, QStringLiteral("Kosten"), QStringLiteral("800+"), DialogList),
                         foldDefinition(5, DialogList, 1), foldEnd(DialogList), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(content<MultiColTreeView>(DialogList), 30000);
    QPointer<MultiColTreeView> list = content<MultiColTreeView>(DialogList);
    QVERIFY(list->isDialog());
    QTRY_VERIFY(list->isVisible());
    QVERIFY(qobject_cast<QDialog *>(list->window()));
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    MultiColTreeModel *model = list->treeModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 30000);
    const QModelIndex umsatz = model->findIndex(11, 0);
    QTRY_VERIFY(list->isExpanded(umsatz));
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_dialog_open")));

    // A click in Umsatz's branch area folds it and tells the server; a second one unfolds it.
    const int eventsBefore = server->receivedOf('e', 2).size();
    const auto branch = [&](const QModelIndex &index) {
        const QRect rect = list->visualRect(index);
        return list->viewport()->mapToGlobal(QPoint(rect.left() - list->indentation() / 2, rect.center().y()));
    };
    m_screen.click(branch(umsatz), 60);
    QTRY_VERIFY(!list->isExpanded(umsatz));
    const auto foldKinds = [&server, eventsBefore]() {
        QList<int> kinds;
        const QList<QByteArray> events = server->receivedOf('e', 2);
        for (int i = eventsBefore; i < events.size(); ++i) {
            if (field<quint32>(events.at(i), 0) == 112u && field<quint32>(events.at(i), 8) == DialogList)
                kinds.append(events.at(i).at(18));
        }
        return kinds;
    };
    QTRY_COMPARE_WITH_TIMEOUT(foldKinds(), QList<int>({3}), 30000);
    QTest::qWait(150);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_dialog_folded")));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    m_screen.click(branch(umsatz), 60);
    QTRY_VERIFY(list->isExpanded(umsatz));
    QTRY_COMPARE_WITH_TIMEOUT(foldKinds(), QList<int>({3, 4}), 30000);

    // The keys, in the dialog: a click on Kosten, Up to Ausland's row, keypad minus and plus on
    // Umsatz, Return chooses the current row.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    m_screen.click(list->viewport()->mapToGlobal(list->visualRect(model->findIndex(14, 0)).center()), 60);
    QTRY_COMPARE(list->currentIndex().sibling(list->currentIndex().row(), 0), model->findIndex(14, 0));
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(m_keyboard.tap("Up"));
    QTRY_COMPARE(list->currentIndex().sibling(list->currentIndex().row(), 0), model->findIndex(13, 0));
    QVERIFY(m_keyboard.tap("Up"));
    QVERIFY(m_keyboard.tap("Up"));
    QTRY_COMPARE(list->currentIndex().sibling(list->currentIndex().row(), 0), umsatz);
    QVERIFY(m_keyboard.tap("KP_Subtract"));
    QTRY_VERIFY(!list->isExpanded(umsatz));
    QVERIFY(m_keyboard.tap("Down"));
    QTRY_COMPARE(list->currentIndex().sibling(list->currentIndex().row(), 0), model->findIndex(14, 0));
    QTest::qWait(150);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("foldout_dialog_by_keys")));
    QVERIFY(m_keyboard.tap("Up"));
    QVERIFY(m_keyboard.tap("Left"));
    QVERIFY(m_keyboard.tap("Left"));
    QTRY_COMPARE(list->currentIndex(), umsatz);
    QVERIFY(m_keyboard.tap("KP_Add"));
    QTRY_VERIFY(list->isExpanded(umsatz));
    const int chosenBefore = server->receivedOf('e', 2).size();
    QVERIFY(m_keyboard.tap("Down"));
    QTRY_COMPARE(list->currentIndex().sibling(list->currentIndex().row(), 0), model->findIndex(12, 0));
    QVERIFY(m_keyboard.tap("Return"));
    const auto chosen = [&server, chosenBefore]() {
        const QList<QByteArray> events = server->receivedOf('e', 2);
        for (int i = chosenBefore; i < events.size(); ++i) {
            if (field<quint32>(events.at(i), 0) == 368u && field<quint32>(events.at(i), 8) == DialogList)
                return events.at(i);
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!chosen().isEmpty(), 30000);
    QCOMPARE(field<qint32>(chosen(), 12), 12);
    QCOMPARE(int(chosen().at(18)), 1);

    // The server closes the dialog.
    server->sendRecords({foldEnd(DialogList, 2)});
    QTRY_VERIFY_WITH_TIMEOUT(!list || !list->isVisible(), 30000);
}

// A tree beside another window in the window area, with a node far wider than the screen: the
// tree keeps the width its share of the area gives it and the long node scrolls, the view does
// not grow to the screen's width.
void TstTreeScreen::longNodeScrollsInTheWidthTheWindowIsGiven()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    constexpr quint32 Beside = 85;
    constexpr quint32 WideTree = 86;
    // A program of its own: its view holds nothing but these two windows.
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    NetworkAppViewDefault *view = login.view();
    QTRY_VERIFY(view->isVisible());
    TestServerSession *server = login.session;
    const auto shown = [view](quint32 window) {
        QWidget *content = view->windows().value(window);
        auto *tree = qobject_cast<TreeView *>(content);
        tree = tree ? tree : (content ? content->findChild<TreeView *>() : nullptr);
        return tree && tree->isVisible() ? tree : nullptr;
    };
    server->sendRecords({screenTreeRecord(Beside, 60.0), screenNode("E|Links", true, 0, Beside),
                         screenNode(QByteArray(), false, 0x02, Beside), EditRecords::arrangement(1, 1, 1, 1, Beside),
                         EditRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(shown(Beside), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    QTest::qWait(300);
    server->sendRecords({screenTreeRecord(WideTree, 60.0), screenNode("E|" + QByteArray(300, 'W'), true, 0, WideTree),
                         screenNode(QByteArray(), false, 0x02, WideTree), EditRecords::arrangement(0, 1, 0, 1, WideTree),
                         EditRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(shown(WideTree), 30000);
    TreeView *tree = shown(WideTree);
    QTest::qWait(500);
    QVERIFY(Screenshots::keep(view->window(), QStringLiteral("tree_long_node_beside")));
    const int available = view->window()->screen()->availableGeometry().width();
    QVERIFY2(view->window()->width() < available, qPrintable(QString::number(view->window()->width())));
    QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
}

// The tree names its own picture of a closed branch: the program's style draws it at the
// expander of a folder not opened yet, as the person sees it.
void TstTreeScreen::closedFolderShowsTheTreesBranchPicture()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    constexpr quint32 PictureTree = 87;
    QByteArray record = screenTreeRecord(PictureTree, 60.0);
    TestRecords::setTextField(record, 24, 32, "ast_zu");
    TestRecords::setTextField(record, 56, 32, "blank_bE");
    m_login->session->sendRecords({record, screenNode("E|Zweig", false, 0, PictureTree),
                                   screenNode(QByteArray(), false, 0x02, PictureTree), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(content<TreeView>(PictureTree) && content<TreeView>(PictureTree)->isVisible(), 30000);
    TreeView *tree = content<TreeView>(PictureTree);
    QVERIFY(QTest::qWaitForWindowExposed(tree->window()));
    const auto *style = qobject_cast<DynamicZWStyle *>(tree->style());
    QVERIFY(style);
    QVERIFY2(style->renderer(), "the tree is painted without the program's renderer");
    QTRY_COMPARE_WITH_TIMEOUT(m_login->context()->getIconContainer()->iconState(QStringLiteral("ast_zu")),
                              IconContainer::Present, 30000);
    tree->viewport()->update();
    QTest::qWait(300);
    QVERIFY(Screenshots::keep(tree->window(), QStringLiteral("tree_branch_picture")));
    const QRect row = tree->visualRect(tree->treeModel()->index(0, 0));
    const QRect branch(row.left() - tree->indentation(), row.top(), tree->indentation(), row.height());
    const QImage image = tree->viewport()->grab().toImage();
    int green = 0;
    for (int y = branch.top(); y <= branch.bottom(); ++y)
        for (int x = std::max(0, branch.left()); x <= branch.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            green += pixel.green() > 90 && pixel.red() < 60 && pixel.blue() < 60;
        }
    QVERIFY2(green >= 10, qPrintable(QString::number(green)));
}

// A right-click on a closed folder whose children were never loaded is the person asking for
// its context menu: the server hears the right button on that folder, and the folder is neither
// loaded nor opened.
void TstTreeScreen::rightClickOnAFolderNotLoadedAsksForItsMenu()
{
    if (!m_input)
        QSKIP(qPrintable(m_reason));
    TestServerSession *server = m_login->session;
    server->sendRecords({screenTreeRecord(MenuTree), screenNode("E|Ablage", false, 0, MenuTree),
                         screenNode("F|Archiv", false, 0, MenuTree), screenNode(QByteArray(), false, 0x02, MenuTree),
                         showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(content<TreeView>(MenuTree), 30000);
    TreeView *tree = content<TreeView>(MenuTree);
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible() && tree->treeModel()->rowCount() == 2, 30000);
    QVERIFY(QTest::qWaitForWindowExposed(tree->window()));
    QVERIFY(ScreenInput::showActive(tree->window()));
    QTest::qWait(200);
    const auto eventsOfTree = [server] {
        QList<QByteArray> events;
        for (const QByteArray &event : server->receivedOf('e', 2))
            if (field<quint32>(event, EventRecord::Window) == MenuTree)
                events.append(event);
        return events;
    };
    const auto requestsOfTree = [server] {
        int requests = 0;
        for (const QByteArray &request : server->receivedOf('c', 4))
            requests += field<quint32>(request, 8) == MenuTree ? 1 : 0;
        return requests;
    };
    const QModelIndex folder = tree->treeModel()->index(1, 0);
    const QPoint at = tree->viewport()->mapToGlobal(tree->visualRect(folder).center());
    XTestPointer &pointer = m_screen.pointer();
    pointer.moveTo(at);
    QTRY_COMPARE(QCursor::pos(), at);
    QTest::qWait(60);
    pointer.press(3);
    pointer.release(3);
    QTRY_COMPARE_WITH_TIMEOUT(eventsOfTree().size(), 1, 30000);
    const QByteArray event = eventsOfTree().first();
    QCOMPARE(quint8(event.at(EventRecord::Button)), quint8(2));
    QVERIFY(event.mid(EventRecord::Text, 256).startsWith("F|Archiv"));
    QTest::qWait(300);
    QCOMPARE(requestsOfTree(), 0);
    QVERIFY(!tree->isExpanded(folder));
}

KRS_TEST_MAIN_XVFB(TstTreeScreen)
#include "tst_treescreen.moc"
