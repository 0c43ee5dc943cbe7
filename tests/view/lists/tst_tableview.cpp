/*
 * Drives a TableView from both sides: list and row records go in through processIncomingData as a
 * server would send them, and mouse and key events go in as a user would cause them. What comes
 * back out is caught by signal spies on sendEvent and compared byte by byte at fixed offsets, or
 * read from the models behind the view. Many tests get their list from makeList, which numbers the
 * rows from 2, so the view's row 0 is ind 2 as long as nothing is sorted. The tests share one
 * ContextFixture, which initTestCase has to create before a list can be built. Its scale of 0.25
 * mm per pixel is what the expected positions and widths are calculated with.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "listdialogcontentrows.h"
#include "listtestrecords.h"
#include "testrecords.h"

#include "model/colormodel.h"
#include "records/zwqflist.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "utilitys/readablecolor.h"
#include "view/lists/customitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/lists/listfields.h"
#include "view/lists/listrow.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/lists/zwqtablemodel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using ListTestRecords::Column;
namespace LF = ListFields;

namespace {

// The window number written into each definition and row sent in, and expected back at offset 8 of
// the events, so the two sides have to agree on it.
constexpr quint32 ListWindow = 60;
// Installed for both axes in initTestCase. It turns 12 mm into 48 pixels and a click at pixel 100
// into 25.0 mm; changing it changes the literal pixel widths expected below.
constexpr double MmPerPixel = 0.25;

// Copies as many bytes as the record's own lenc() states, so records of different sizes (368 for a
// click, 272 for widths, 16020 for marks) all come out whole, and the result stays valid after the
// local record is gone.
QByteArray eventBytes(const QVariant &argument)
{
    const bcallTyp record = argument.value<bcallTyp>();
    return QByteArray(record.bytes, int(record.lenc()));
}

// Copies the bytes rather than casting the pointer, so an offset need not be aligned for T. The
// callers name T because it decides how many bytes are written: a plain 368 goes in as four bytes
// for quint32 but would take eight as a double. The array must already reach to offset +
// sizeof(T).
template <typename T>
void setAt(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The counterpart of setAt, with the same need for an exact T and for an array that is long
// enough.
template <typename T>
T at(const QByteArray &bytes, int offset)
{
    T value {};
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// The row event a list sends for a click at `pos` on the row of `ind`.
QByteArray rowEvent(qint32 ind, quint8 column, QPoint pos, quint8 button, quint8 code, const QByteArray &text)
{
    // Starting from zeros means that each byte not set below is checked as well: a comparison with
    // this record fails if the list fills in a field it should have left empty.
    QByteArray expected(368, '\0');
    setAt<quint32>(expected, 0, 368);
    expected[4] = 'e';
    expected[5] = 2;
    setAt<quint32>(expected, 8, ListWindow);
    setAt<qint32>(expected, 12, ind);
    expected[16] = 7;
    expected[18] = 1;
    setAt<quint32>(expected, 32, ListWindow);
    // The button is 1 for left and 2 for right. The code two bytes on is 0 for a plain click and 6
    // for a double click.
    expected[36] = char(button);
    expected[38] = char(code);
    // Counted from 1, so column 0 goes out as 1 and a zero byte is left to mean that no column is
    // named.
    expected[41] = char(column + 1);
    setAt<qint32>(expected, 64, ind);
    // The position is in millimetres and stands in the record twice, x at 80 and 96, y at 88 and
    // 104. Pixel 40 becomes 10.0.
    setAt<double>(expected, 80, pos.x() * MmPerPixel);
    setAt<double>(expected, 96, pos.x() * MmPerPixel);
    setAt<double>(expected, 88, pos.y() * MmPerPixel);
    setAt<double>(expected, 104, pos.y() * MmPerPixel);
    // The text field runs from 112 to the end of the record, 368 - 112 = 256 bytes, so a longer
    // text would write past the array. A shorter one keeps the zeros behind it.
    std::memcpy(expected.data() + 112, text.constData(), size_t(text.size()));
    return expected;
}

// Delivers one event synchronously, so its effects can be checked on return. The button that
// caused the event and the buttons held during it are separate: a move has no causing button but
// may have one held, and a release names its button while that is no longer held.
void mouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// Notes the rows whose cells a view asks to measure.
class MeasuringDelegate : public QStyledItemDelegate
{
public:
    // Called by the view through a const interface, which is why the set is mutable. The rows are
    // positions in the model the view shows, and a row measured in several columns counts once.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        measured.insert(index.row());
        return QStyledItemDelegate::sizeHint(option, index);
    }

    mutable QSet<int> measured;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and a
// slot ending in _data supplies the rows its namesake runs with. Each test builds its own list, so
// marks, sorts and search settings do not carry over from one to the next.
class TstTableView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickSendsTheRow_data();
    void clickSendsTheRow();
    void clickCarriesOneModifier_data();
    void clickCarriesOneModifier();
    void doubleClickSendsThreeEvents();
    void returnAndMenuKey();
    void headerClickIsCompleted();
    void widthsInWholeMillimetres();
    void resizeWindowInBothForms();
    void hiddenHeaderKeepsItsHeightInTheStoredSizes();
    void automaticWidthsFitEveryRowAndTheTitle();
    void draggedBorderSendsWidths();
    void clickColumnBeyondTheColumns();
    void windowFunctionAnswers_data();
    void windowFunctionAnswers();
    void dragMarksRows();
    void ctrlClicksMarkAndControlReleaseReports();
    void shiftClickAfterAShiftDragMarksItsRow();
    void searchColumnAndSettings();
    void searchTextOfTheListRecord_data();
    void searchTextOfTheListRecord();
    void pointerEnteringResetsTheWindowCursor();
    void listFunctionsScrollAndShow();
    void badListDefinitionsAreClamped();
    void searchHitOfAMarkedRowIsNoMarkedCell();
    void titlesAndRowsStandOutFromTheirBackgrounds_data();
    void titlesAndRowsStandOutFromTheirBackgrounds();
    void dialogFromTheListRecords_data();
    void dialogFromTheListRecords();
    void sortingBuildsOnlyTheRowsShown();
    void sortingMeasuresOnlyTheRowsShown();
    void serverOrderedSortsWhileRowsArrive();

private:
    // By default a click reports the whole row (click -1) and no extra flags are set. A click of 0
    // or more names the column whose text is reported, whichever column the pointer hits.
    std::unique_ptr<TableView> makeList(const QList<Column> &columns, const QList<QStringList> &rows,
                                        quint8 flagsB = 0, qint8 click = -1, quint8 flagsA = 0);

    // Owns the context that the lists are given as a plain pointer. It is a member, while the
    // lists live within a single test, so it outlasts them.
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstTableView::initTestCase()
{
    // A signal spy keeps the arguments as QVariants, so the type must be registered before the
    // first spy on sendEvent is made.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), MmPerPixel, MmPerPixel);
}

std::unique_ptr<TableView> TstTableView::makeList(const QList<Column> &columns, const QList<QStringList> &rows,
                                                  quint8 flagsB, qint8 click, quint8 flagsA)
{
    // The third argument is the window function, 1 here; other tests pass 22 to sort or 5 to set
    // the search text. The fifth sets the list's second group of flags.
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, columns, 1, 0, flagsB);
    definition[12] = char(click);
    // Combined with the byte already there, so that flags listDefinition sets itself are kept.
    definition[LF::FlagsA] = char(quint8(definition.at(LF::FlagsA)) | flagsA);
    const ZWQflist list(definition.constData());
    // The same definition goes in twice, first to construct the view and then as the first
    // incoming record, before the rows follow.
    auto view = std::make_unique<TableView>(ListWindow, 1, &list, m_fixture->context(), nullptr, 1);
    QString problem;
    ZWQflist first(definition.constData());
    view->processIncomingData(&first, problem);
    QList<quint16> widths;
    for (const Column &c : columns)
        widths.append(c.bytes);
    for (int i = 0; i < rows.size(); ++i) {
        // The ind is 2 + i, so it differs from the row's position: the second row, at position 1,
        // is ind 3. A test that mixes up the two numbers therefore fails. The widths must be the
        // columns' byte widths, as they decide where each text lies in the row's data.
        ZWQbcflistfktItem row(ListTestRecords::listRow(ListWindow, 1, 2 + i, rows.at(i), widths).constData());
        view->processIncomingData(&row, problem);
    }
    // The tests need the list shown and laid out, because they take click positions from
    // visualRect. The height of 300 also matters: a few rows leave free space at the bottom that a
    // click can hit.
    view->resize(600, 300);
    view->showContent();
    view->show();
    return view;
}

void TstTableView::clickSendsTheRow_data()
{
    QTest::addColumn<int>("click");
    QTest::addColumn<quint8>("flagsB");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<qint32>>("marked");

    // The whole row goes out as its raw data: "Meier" filled to 10 bytes and "12" filled to 4, 14
    // bytes of text and blanks, then 242 zero bytes up to the field's 256.
    QByteArray raw = QByteArray("Meier     12  ").leftJustified(256, ' ');
    raw.replace(14, 256 - 14, QByteArray(256 - 14, '\0'));
    // Each row clicks column 1 of ind 3, while the first value, the list's click column, decides
    // the text: -1 gives the whole row, 1 gives "12", 0 gives "Meier" although the pointer is on
    // the number, and -2 gives nothing.
    QTest::newRow("the whole row") << -1 << quint8(0) << raw << QList<qint32>{3};
    QTest::newRow("the clicked column") << 1 << quint8(0) << QByteArray("12") << QList<qint32>{3};
    QTest::newRow("another column") << 0 << quint8(0) << QByteArray("Meier") << QList<qint32>{3};
    QTest::newRow("a column below the whole row") << -2 << quint8(0) << QByteArray() << QList<qint32>{3};
    // With this flag the event is the same as for the other rows, but the mark stays on ind 2,
    // where the test put it before the click.
    QTest::newRow("marks stay") << 0 << quint8(ListFields::ClickKeepsMarks) << QByteArray("Meier")
                                << QList<qint32>{2};
}

// A click sends the row with every field filled; a left click moves the mark to the row unless
// the list keeps its marks.
void TstTableView::clickSendsTheRow()
{
    QFETCH(int, click);
    QFETCH(quint8, flagsB);
    QFETCH(QByteArray, text);
    QFETCH(QList<qint32>, marked);
    auto list = makeList({{"Name", 'X', 10}, {"Nr", 'E', 4}}, {{"Kuhn", "7"}, {"Meier", "12"}}, flagsB, qint8(click));
    // markRow takes the ind, not the position. Ind 2 is the first row, so the click on the second
    // shows whether the mark moved to 3 or stayed.
    list->listModel()->markRow(2);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    const QModelIndex cell = list->filterModel()->index(1, 1);
    const QPoint pos = list->visualRect(cell).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(sent.count(), 1);
    // Compared as hex so that a failure prints readable bytes, the zeros included.
    QCOMPARE(eventBytes(sent.at(0).at(0)).toHex(), rowEvent(3, 1, pos, 1, 0, text).toHex());
    QCOMPARE(list->listModel()->markedInds(), marked);
}

void TstTableView::clickCarriesOneModifier_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    // Each code is a bit of its own, yet the list does not add them up: Ctrl with Alt gives 1 and
    // not 5, Meta with Ctrl gives 0x10 and not 0x11.
    QTest::newRow("none") << int(Qt::NoModifier) << 0;
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << 1;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << 2;
    QTest::newRow("Alt") << int(Qt::AltModifier) << 4;
    QTest::newRow("Meta") << int(Qt::MetaModifier) << 0x10;
    // Held together, one code stands: Shift over Meta over Ctrl over Alt.
    QTest::newRow("Ctrl+Alt") << int(Qt::ControlModifier | Qt::AltModifier) << 1;
    QTest::newRow("Meta+Ctrl") << int(Qt::MetaModifier | Qt::ControlModifier) << 0x10;
    QTest::newRow("Shift+Meta") << int(Qt::ShiftModifier | Qt::MetaModifier) << 2;
}

// A row click names the key held with it in byte 40.
void TstTableView::clickCarriesOneModifier()
{
    QFETCH(int, modifiers);
    QFETCH(int, code);
    auto list = makeList({{"Name", 'X', 10}, {"Nr", 'E', 4}}, {{"Kuhn", "7"}, {"Meier", "12"}});
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    const QPoint pos = list->visualRect(list->filterModel()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), pos);
    // The number of events is left open and only the last one is read. The check of byte 5 makes
    // sure that this is a row event and not, say, a report of marks, whose byte 5 is 6.
    QVERIFY(!sent.isEmpty());
    const QByteArray event = eventBytes(sent.last().at(0));
    QCOMPARE(event.at(5), char(2));
    QCOMPARE(at<qint32>(event, 12), 3);
    QCOMPARE(int(quint8(event.at(40))), code);
}

void TstTableView::doubleClickSendsThreeEvents()
{
    auto list = makeList({{"Name", 'X', 10}}, {{"Kuhn"}, {"Meier"}}, 0, 0);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    const QPoint pos = list->visualRect(list->filterModel()->index(0, 0)).center();
    // As the window system delivers it: press, release, press, double click, release.
    const auto doubleClick = [&](QPoint at) {
        // Sent one by one because the view has to see the whole sequence, including the second
        // press before the double click. On a release the left button is already up, so no button
        // is passed as held.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            mouse(list->viewport(), type, at, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    };
    doubleClick(pos);
    QList<int> codes;
    for (const QList<QVariant> &arguments : sent)
        codes.append(eventBytes(arguments.at(0)).at(38));
    // The five events lead to three records: a plain click, the double click with code 6, and
    // another plain click.
    QCOMPARE(codes, (QList<int>{0, 6, 0}));
    QCOMPARE(eventBytes(sent.at(1).at(0)).toHex(), rowEvent(2, 0, pos, 1, 6, "Kuhn").toHex());
    // Off the rows nothing goes out.
    sent.clear();
    // Two rows do not reach down to y = 290 in a list 300 pixels high, so this lands on the empty
    // area below them.
    doubleClick(QPoint(5, 290));
    QCOMPARE(sent.count(), 0);
}

// The two keys take their text from different places. Return sends the text of the current cell,
// "Köln" in column 1. The menu key sends what a right click would, so its text comes from the
// click column 0, "Meier", while its column byte still names column 1.
void TstTableView::returnAndMenuKey()
{
    auto list = makeList({{"Name", 'X', 10}, {"Ort", 'X', 10}}, {{"Kuhn", "Bonn"}, {"Meier", "Köln"}}, 0, 0);
    list->setFocus();
    // NoUpdate moves the current cell without selecting anything, so the keys have nothing but the
    // current index to go by.
    list->selectionModel()->setCurrentIndex(list->filterModel()->index(1, 1), QItemSelectionModel::NoUpdate);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    QTest::keyClick(list.get(), Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QByteArray expected(368, '\0');
    setAt<quint32>(expected, 0, 368);
    expected[4] = 'e';
    expected[5] = 2;
    setAt<quint32>(expected, 8, ListWindow);
    setAt<qint32>(expected, 12, 3);
    expected[16] = 7;
    // Byte 17 is 4 for a key, where a row click has 0 and a header click 3, and the key's code
    // stands at offset 20. The position, the button, the column and the second ind at 64 stay
    // zero.
    expected[17] = 4;
    expected[18] = 1;
    setAt<qint32>(expected, 20, Qt::Key_Return);
    // The text goes out with one byte per character, ö as 0xF6, which makes four bytes. The escape
    // ends by itself before the l, which is not a hex digit.
    std::memcpy(expected.data() + 112, "K\xf6ln", 4);
    QCOMPARE(eventBytes(sent.at(0).at(0)).toHex(), expected.toHex());
    QTest::keyClick(list.get(), Qt::Key_Menu);
    QCOMPARE(sent.count(), 2);
    // No pointer is involved, so the position is 0, 0; the button is 2, as for a right click.
    QCOMPARE(eventBytes(sent.at(1).at(0)).toHex(), rowEvent(3, 1, QPoint(0, 0), 2, 0, "Meier").toHex());
}

// A click on a header section goes out as the list's header event with the section and the
// position in header pixels.
void TstTableView::headerClickIsCompleted()
{
    auto list = makeList({{"Name", 'X', 10}, {"Nr", 'E', 4}}, {{"Kuhn", "7"}});
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    HeaderView *header = list->headerView();
    // The middle of the second section, far from its borders, where a press would start a resize
    // instead of a click.
    const QPoint pos(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, pos);
    QCOMPARE(sent.count(), 1);
    QByteArray expected(368, '\0');
    setAt<quint32>(expected, 0, 368);
    expected[4] = 'e';
    expected[5] = 2;
    setAt<quint32>(expected, 8, ListWindow);
    // Here offset 12 holds the section, counted from 0, in place of a row's ind, and 64 repeats
    // it. The column byte at 41 stays zero, unlike in a row event.
    setAt<qint32>(expected, 12, 1);
    expected[16] = 7;
    expected[17] = 3;
    expected[18] = 2;
    setAt<quint32>(expected, 32, ListWindow);
    expected[36] = 2;
    setAt<qint32>(expected, 64, 1);
    for (int offset : {80, 96})
        setAt<double>(expected, offset, pos.x());
    for (int offset : {88, 104})
        setAt<double>(expected, offset, pos.y());
    QCOMPARE(eventBytes(sent.at(0).at(0)).toHex(), expected.toHex());
}

// Widths come from the millimetre field, cut to whole millimetres; a date column without a
// width is as wide as its text.
// The window frame listens to the form without an argument: a change of the list's size reaches it.
void TstTableView::resizeWindowInBothForms()
{
    auto list = makeList({{"Name", 'X', 10}}, {{"Kuhn"}, {"Meier"}});
    // The string form looks up each signature at run time, so a form that does not exist shows up
    // only as an invalid spy, which the check below catches.
    QSignalSpy plain(list.get(), SIGNAL(resizeWindow()));
    QVERIFY(plain.isValid());
    QSignalSpy withPosition(list.get(), SIGNAL(resizeWindow(bool)));
    list->processDataModelChanged();
    QCOMPARE(plain.count(), 1);
    QCOMPARE(withPosition.count(), 1);
}

// The stored heights count the header's height also where the list hides its header: the
// height it has before it is measured, 20 pixels.
void TstTableView::hiddenHeaderKeepsItsHeightInTheStoredSizes()
{
    auto shown = makeList({{"Name", 'X', 10}}, {{"Kuhn"}, {"Meier"}});
    auto hidden = makeList({{"Name", 'X', 10}}, {{"Kuhn"}, {"Meier"}}, 0, -1, LF::NoHeader);
    QVERIFY(hidden->horizontalHeader()->isHidden());
    const int header = shown->listModel()->headerHeight();
    // Guards the comparisons that follow: if the measured header happened to be 20 pixels high,
    // they would hold without proving anything.
    QVERIFY(header != 20);
    QCOMPARE(hidden->listModel()->headerHeight(), 20);
    // The two lists differ in their header only, so taking out the measured height and adding 20
    // must give the hidden list's height. With a header of 26 pixels and a shown hint of 200, 194
    // is expected.
    QCOMPARE(hidden->storedMinimumSizeHint().height(), shown->storedMinimumSizeHint().height() - header + 20);
    QCOMPARE(hidden->storedSizeHint().height(), shown->storedSizeHint().height() - header + 20);
}

void TstTableView::widthsInWholeMillimetres()
{
    auto list = makeList({{"A", 'X', 10, 12.9}, {"B", 'X', 10, 12.0}, {"Datum", 'D', 10}},
                         {{"a", "b", "04.01.2024"}});
    // 12.9 mm is cut to 12, and 12 / 0.25 = 48 pixels, the same as for the second column. Without
    // the cut the first would be about 51 pixels wide.
    QCOMPARE(list->columnWidth(0), 48);
    QCOMPARE(list->columnWidth(1), 48);
    const QFontMetrics metrics(list->font());
    QVERIFY2(list->columnWidth(2) > metrics.horizontalAdvance(QStringLiteral("04.01.2024")),
             qPrintable(QString::number(list->columnWidth(2))));
}

// An automatic width fits the widest text of all rows, not only of the rows in view when the
// columns are laid out (a sort brings others into view), and the column's title as drawn.
void TstTableView::automaticWidthsFitEveryRowAndTheTitle()
{
    QList<QStringList> rows;
    // The toolkit measures at most a thousand rows around those in view.
    for (int i = 0; i < 2000; ++i)
        rows.append({i == 1500 ? QStringLiteral("-123456789") : QString::number(i % 10), QStringLiteral("1")});
    // The longest number is in row 1500, further from the first rows than the toolkit measures.
    // The second column holds only "1" under a long title, so its width has to come from the
    // title.
    auto list = makeList({{"Nr", 'E', 10}, {"Betragssumme insgesamt", 'E', 4}}, rows);
    // Laid out again while shown, with a header font larger than the cells'.
    QFont headerFont = list->font();
    // With a larger header font, a title measured in the font of the cells would come out too
    // narrow, and the last check would notice.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.5);
    list->headerView()->setFont(headerFont);
    QVERIFY(list->isVisible());
    list->applyColumnLayout(2, -1, -1);
    QAbstractItemModel *shown = list->model();
    // Makes sure the long number is not just in view: with the last visible row below 500, a
    // thousand rows more do not reach it.
    QVERIFY(list->rowAt(list->viewport()->height() - 1) < 500);
    QModelIndex widest;
    // Looked up in the model the view shows, because the row's place there depends on the sorting
    // and need not be 1500.
    for (int r = 0; r < shown->rowCount() && !widest.isValid(); ++r)
        if (shown->index(r, 0).data().toString() == QStringLiteral("-123456789"))
            widest = shown->index(r, 0);
    QVERIFY(widest.isValid());
    const int needed = list->itemDelegate()->sizeHint(QStyleOptionViewItem(), widest).width();
    QVERIFY2(list->columnWidth(0) >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(list->columnWidth(0)).arg(needed)));
    const int title = list->headerView()->fontMetrics().horizontalAdvance(QStringLiteral("Betragssumme insgesamt"));
    QVERIFY2(list->columnWidth(1) > title, qPrintable(QStringLiteral("%1 <= %2").arg(list->columnWidth(1)).arg(title)));
}

// A border dragged wider sends e/7 with every column's width in millimetres, the first 32 of
// 40 in the record, and no header click.
void TstTableView::draggedBorderSendsWidths()
{
    QList<Column> columns;
    for (int i = 0; i < 40; ++i)
        columns.append({QStringLiteral("S%1").arg(i), 'X', 4, 10.0});
    auto list = makeList(columns, {});
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    HeaderView *header = list->headerView();
    QWidget *viewport = header->viewport();
    // One pixel inside the right edge of the first section, close enough for the header to take
    // the press as a grab of the border.
    const QPoint border(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    mouse(viewport, QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton);
    mouse(viewport, QEvent::MouseMove, border + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    mouse(viewport, QEvent::MouseMove, border + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    mouse(viewport, QEvent::MouseButtonRelease, border + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
    // The section starts with 10 mm, 40 pixels, and the drag adds 20. The 60 pixels are the 15.0
    // mm expected in the records below.
    QCOMPARE(header->sectionSize(0), 60);
    // Two moves and a release lead to one record, so widths are not sent for each step of the
    // drag.
    QCOMPARE(sent.count(), 1);
    const QByteArray widths = eventBytes(sent.at(0).at(0));
    // The head of 16 bytes and 32 widths of 8 bytes: 16 + 32 * 8 = 272.
    QCOMPARE(widths.size(), 272);
    QCOMPARE(widths.at(4), 'e');
    QCOMPARE(int(widths.at(5)), 7);
    QCOMPARE(at<quint32>(widths, 8), ListWindow);
    // The count names all 40 columns although only 32 widths fit, so whoever reads the record must
    // not take the count as the number of widths in it.
    QCOMPARE(int(widths.at(12)), 40);
    QCOMPARE(at<double>(widths, 16), 15.0);
    QCOMPARE(at<double>(widths, 16 + 8 * 31), 10.0);
    // The list's own record has a double for each of the 40 columns from offset 1808 on, so the
    // last one, at index 39, can be read here although it was not sent.
    QCOMPARE(list->listRecord().value<double>(1808), 15.0);
    QCOMPARE(list->listRecord().value<double>(1808 + 8 * 39), 10.0);
}

void TstTableView::clickColumnBeyondTheColumns()
{
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
    definition[12] = 7;
    const ZWQflist list(definition.constData());
    // Built here instead of in makeList so that the spy is in place before the first record is
    // processed; the issue would otherwise be missed.
    TableView view(ListWindow, 1, &list, m_fixture->context(), nullptr, 1);
    QSignalSpy issues(&view, &TableView::showIssue);
    QString problem;
    QVERIFY(view.processIncomingData(const_cast<ZWQflist *>(&list), problem));
    // Five columns allow 0 to 4, so 7 is replaced by -1, the value for the whole row, and the
    // record is still accepted.
    QCOMPARE(view.listRecord().value<qint8>(12), qint8(-1));
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.at(0).at(0).value<InteractionModel>();
    // The message gives the value after the correction, -1, and not the 7 that was sent.
    QVERIFY2(issue.getText().contains(QStringLiteral("flist.klickfind = -1 flist.anzfeld = 5")),
             qPrintable(issue.getText()));
}

void TstTableView::windowFunctionAnswers_data()
{
    QTest::addColumn<quint8>("function");
    QTest::addColumn<bool>("answer");

    QTest::newRow("1") << quint8(1) << true;
    QTest::newRow("5") << quint8(5) << true;
    QTest::newRow("8") << quint8(8) << true;
    QTest::newRow("6") << quint8(6) << false;
    QTest::newRow("3") << quint8(3) << false;
    QTest::newRow("99") << quint8(99) << false;
}

void TstTableView::windowFunctionAnswers()
{
    QFETCH(quint8, function);
    QFETCH(bool, answer);
    // The record goes to a list that is already set up and filled, so it is handled as a later
    // record and not as the creating one.
    auto list = makeList({{"A", 'X', 4}}, {{"a"}});
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, {{"A", 'X', 4}}, function);
    setAt<qint32>(definition, 24, 1);
    ZWQflist record(definition.constData());
    QString problem;
    // The answer is processIncomingData's return value. A false answer need not come with an error
    // text; the text is checked for the unknown function 99, which it has to name.
    QCOMPARE(list->processIncomingData(&record, problem), answer);
    if (function == 99)
        QVERIFY2(problem.contains(QStringLiteral("flist.wwin.fkt = 99")), qPrintable(problem));
}

// In a list of several marks, dragging from the row of ind 2 over 3 and 4 to 5 marks the four
// rows and reports them at the release in one e/6, without a click event.
void TstTableView::dragMarksRows()
{
    auto list = makeList({{"A", 'X', 4}}, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, ListFields::MultiMark);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    QWidget *viewport = list->viewport();
    const auto centre = [&](int row) { return list->visualRect(list->filterModel()->index(row, 0)).center(); };
    mouse(viewport, QEvent::MouseButtonPress, centre(0), Qt::LeftButton, Qt::LeftButton);
    // One move for each row on the way, with the left button held, so that the drag passes over
    // ind 3 and 4 before it reaches 5.
    for (int row = 1; row <= 3; ++row)
        mouse(viewport, QEvent::MouseMove, centre(row), Qt::NoButton, Qt::LeftButton);
    mouse(viewport, QEvent::MouseButtonRelease, centre(3), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(list->listModel()->markedInds(), (QList<qint32>{2, 3, 4, 5}));
    QCOMPARE(sent.count(), 1);
    const QByteArray marks = eventBytes(sent.at(0).at(0));
    // The record keeps its full size however few rows are marked: 20 bytes of head leave 16000,
    // room for 4000 numbers of four bytes.
    QCOMPARE(marks.size(), 16020);
    QCOMPARE(int(marks.at(5)), 6);
    QCOMPARE(int(marks.at(12)), 1);
    // The number of marks; the inds follow from offset 20 on. A fifth value is read as well, to
    // show that zeros come after the fourth.
    QCOMPARE(at<qint32>(marks, 16), 4);
    QCOMPARE((QList<quint32>{at<quint32>(marks, 20), at<quint32>(marks, 24), at<quint32>(marks, 28),
                             at<quint32>(marks, 32), at<quint32>(marks, 36)}),
             (QList<quint32>{2, 3, 4, 5, 0}));
}

void TstTableView::ctrlClicksMarkAndControlReleaseReports()
{
    auto list = makeList({{"A", 'X', 4}}, {{"a"}, {"b"}, {"c"}}, ListFields::MultiMark);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    // The view hears of every change of marks, so it paints them.
    QSignalSpy shown(list->filterModel(), &QAbstractItemModel::dataChanged);
    const auto centre = [&](int row) { return list->visualRect(list->filterModel()->index(row, 0)).center(); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0));
    QCOMPARE(shown.count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2));
    QCOMPARE(list->listModel()->markedInds(), (QList<qint32>{2, 4}));
    // While Ctrl is held the marks only change in the list. Nothing goes out before the key is
    // released, so several clicks make one report.
    QCOMPARE(sent.count(), 0);
    // Sent by hand because the clicks above carry Ctrl as a modifier without any key event of
    // their own. At the release the modifier is already gone, hence NoModifier.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(list.get(), &release);
    QCOMPARE(sent.count(), 1);
    const QByteArray marks = eventBytes(sent.at(0).at(0));
    // The count comes first, then the marked inds 2 and 4; the row between them, ind 3, was not
    // clicked and is not in the report.
    QCOMPARE(at<qint32>(marks, 16), 2);
    QCOMPARE(at<quint32>(marks, 20), 2u);
    QCOMPARE(at<quint32>(marks, 24), 4u);
    // Ctrl and A marks nothing.
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->listModel()->markedInds(), (QList<qint32>{2, 4}));
}

// A Shift drag ends with its release; the next press starts a gesture of its own, so a Shift
// click that follows marks its row as a first Shift click does.
void TstTableView::shiftClickAfterAShiftDragMarksItsRow()
{
    auto list = makeList({{"A", 'X', 4}}, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, ListFields::MultiMark);
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    QWidget *viewport = list->viewport();
    const auto centre = [&](int row) { return list->visualRect(list->filterModel()->index(row, 0)).center(); };
    mouse(viewport, QEvent::MouseButtonPress, centre(0), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(viewport, QEvent::MouseMove, centre(1), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(viewport, QEvent::MouseMove, centre(2), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(viewport, QEvent::MouseButtonRelease, centre(2), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    // The drag from position 0 to 2 marks ind 2, 3 and 4. The release of the key that follows is
    // what sends the single report.
    QCOMPARE(list->listModel()->markedInds(), (QList<qint32>{2, 3, 4}));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(list.get(), &release);
    QCOMPARE(sent.count(), 1);
    // Takes the marks of the drag away so that the next check sees those of the click alone.
    list->listModel()->unmarkAllRows();
    mouse(viewport, QEvent::MouseButtonPress, centre(4), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(viewport, QEvent::MouseButtonRelease, centre(4), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    // Just the clicked row, ind 6. Had the drag's starting point been kept, the rows from there to
    // the click would be marked too.
    QCOMPARE(list->listModel()->markedInds(), (QList<qint32>{6}));
    // Still the one report of the drag: Shift has not been released after this click.
    QCOMPARE(sent.count(), 1);
}

void TstTableView::searchColumnAndSettings()
{
    auto list = makeList({{"A", 'X', 8}, {"B", 'X', 8}, {"C", 'X', 8}}, {{"Meier", "x", "y"}, {"Kuhn", "mei", "z"}});
    QSignalSpy sent(list.get(), &TableView::sendEvent);
    // Actions from 5 on choose a search column, so 5 + 2 stands for the column at index 2. The
    // record and the event hold it counted from 1, as 3.
    list->processSearchActionTriggered(5 + 2);
    QCOMPARE(list->listRecord().value<quint8>(19), quint8(3));
    QCOMPARE(int(eventBytes(sent.last().at(0)).at(41)), 3);
    // Unselecting the column stores 0, which means no particular column: the search below finds
    // matches in A as well as in B.
    list->processHeaderSelectSearchColumn(2, false);
    QCOMPARE(list->listRecord().value<quint8>(19), quint8(0));
    QCOMPARE(int(eventBytes(sent.last().at(0)).at(41)), 0);
    // Filter mode, case-sensitive, search active: 7.
    list->processSearchStateChanged(SearchInterface::SearchOn);
    list->processSearchModeChanged(SearchInterface::Filter);
    list->processSearchActionTriggered(1);
    QCOMPARE(at<qint32>(eventBytes(sent.at(sent.count() - 1).at(0)), 12), 7);
    // The same action again turns case sensitivity off. Only then does "mei" find "Meier" in the
    // first row next to "mei" in the second, so that both rows pass the filter.
    list->processSearchActionTriggered(1);
    list->processSearchPatternChanged(QStringLiteral("mei"));
    QCOMPARE(list->rowIds(), (QList<qint32>{2, 3}));
    QCOMPARE(TestRecords::textField(eventBytes(sent.last().at(0)), 112, 256), QByteArray("mei"));

    // Ctrl and a click right of the last column, with no search column chosen: one report.
    auto fresh = makeList({{"A", 'X', 8}, {"B", 'X', 8}}, {{"Meier", "x"}});
    fresh->resize(800, 200);
    fresh->show();
    HeaderView *header = fresh->headerView();
    QVERIFY(header->isVisible());
    // The click goes 10 pixels past the last column; without at least that much room it would hit
    // a section or miss the header.
    QVERIFY(header->length() + 20 < header->width());
    QSignalSpy chosen(header, &HeaderView::notifySectionSelectedForSearch);
    QSignalSpy reported(fresh.get(), &TableView::sendEvent);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(header->length() + 10, header->height() / 2));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(reported.count(), 1);
    QCOMPARE(fresh->listRecord().value<quint8>(19), quint8(0));

    // A search column beyond the list's columns is the server's: it finds nothing and the
    // settings name it as given.
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, {{"A", 'X', 8}, {"B", 'X', 8}}, 1, 0, 0);
    // Counted from 1 like the other search columns, so 9 is far beyond the two columns of this
    // list.
    definition[LF::SearchColumn] = char(9);
    const ZWQflist beyond(definition.constData());
    TableView far(ListWindow, 1, &beyond, m_fixture->context(), nullptr, 1);
    QString problem;
    ZWQflist first(definition.constData());
    far.processIncomingData(&first, problem);
    ZWQbcflistfktItem row(ListTestRecords::listRow(ListWindow, 1, 2, {"Meier", "x"}, {8, 8}).constData());
    far.processIncomingData(&row, problem);
    QSignalSpy settings(&far, &TableView::sendEvent);
    far.processSearchStateChanged(SearchInterface::SearchOn);
    far.processSearchModeChanged(SearchInterface::Filter);
    far.processSearchPatternChanged(QStringLiteral("mei"));
    QVERIFY(!settings.isEmpty());
    QCOMPARE(int(eventBytes(settings.last().at(0)).at(41)), 9);
    // "Meier" in the first column would match if the list fell back to searching all columns; with
    // column 9 kept, no row passes the filter.
    QCOMPARE(far.rowIds(), QList<qint32>());
}

void TstTableView::searchTextOfTheListRecord_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8 like the titles") << QByteArray("M\xc3\xbcller") << QStringLiteral("M\u00fcller");
    // Blanks at the end are taken as the filling of a fixed field and dropped, while those in
    // front belong to the text searched for.
    QTest::newRow("trailing blanks dropped") << QByteArray("ab      ") << QStringLiteral("ab");
    QTest::newRow("a leading blank kept") << QByteArray(" ab") << QStringLiteral(" ab");
}

// The search text the server sets is the one the search bar shows and the list searches for.
void TstTableView::searchTextOfTheListRecord()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, shown);
    auto list = makeList({{"Name", 'X', 8}}, {{"a"}});
    QSignalSpy settings(list.get(), &TableView::sendSearchSettings);
    QSignalSpy pattern(list.get(), &TableView::searchPatternChanged);
    // Window function 5 carries the search settings to a list that already exists; its search text
    // starts at offset 1584.
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, {{"Name", 'X', 8}}, 5);
    std::memcpy(definition.data() + 1584, field.constData(), size_t(field.size()));
    ZWQflist record(definition.constData());
    QString problem;
    QVERIFY(list->processIncomingData(&record, problem));
    // One record gives one signal each for the settings, whose fourth argument is the text, and
    // for the pattern. Both must carry the same decoded text.
    QCOMPARE(settings.count(), 1);
    QCOMPARE(settings.at(0).at(3).toString(), shown);
    QCOMPARE(pattern.count(), 1);
    QCOMPARE(pattern.at(0).at(0).toString(), shown);
}

// A cursor the window kept from elsewhere goes at the first move over the list, also when that
// move drags (the view sees moves without a button only while it tracks the mouse).
void TstTableView::pointerEnteringResetsTheWindowCursor()
{
    auto list = makeList({{"Name", 'X', 8}}, {{"a"}, {"b"}});
    list->window()->setCursor(Qt::WaitCursor);
    // Puts the list in the state of a pointer that has left it, so that the next move counts as
    // entering. The leaving alone must not touch the window's cursor, as the check after it shows.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list.get(), &leave);
    QCOMPARE(list->window()->cursor().shape(), Qt::WaitCursor);
    const QPoint onRow = list->visualRect(list->filterModel()->index(1, 0)).center();
    // A move with the left button held. It is sent straight to the viewport, so it does not depend
    // on mouse tracking.
    mouse(list->viewport(), QEvent::MouseMove, onRow, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(list->window()->cursor().shape(), Qt::ArrowCursor);
}

// The faults seen before: a list function 4 shows its row, a number column sorts by value,
// bulk rows fill the list.
void TstTableView::listFunctionsScrollAndShow()
{
    auto list = makeList({{"Nr", 'E', 6}, {"Name", 'X', 8}}, {{"-1011", "a"}, {"-102", "b"}, {"-1034", "c"}});
    QString problem;
    QByteArray sortRecord = ListTestRecords::listDefinition(ListWindow, {{"Nr", 'E', 6}, {"Name", 'X', 8}}, 22, 0, 0, 0);
    ZWQflist sort(sortRecord.constData());
    QVERIFY(list->processIncomingData(&sort, problem));
    // By value -1034 < -1011 < -102, which is ind 4, 2, 3. Sorted as text the order would stay 2,
    // 3, 4, so the check tells the two apart.
    QCOMPARE(list->rowIds(), (QList<qint32>{4, 2, 3}));
    // Bulk rows are added to those already there: three and two make five.
    ZWQbcsdata bulk(ListTestRecords::bulkRows(ListWindow, {{"5", "d"}, {"-5", "e"}}).constData());
    QVERIFY(list->processIncomingData(&bulk, problem));
    QCOMPARE(list->listModel()->rowCount(), 5);
    // Function 4 leaves only its own row in the list, so the five rows before it are gone and ind
    // 40 stands at position 0.
    ZWQbcflistfktItem replaced(ListTestRecords::listRow(ListWindow, 4, 40, {"1", "neu"}, {6, 8}).constData());
    QVERIFY(list->processIncomingData(&replaced, problem));
    QCOMPARE(list->rowIds(), QList<qint32>{40});
    QCOMPARE(list->filterModel()->index(0, 1).data().toString(), QStringLiteral("neu"));
    // Function 12 names a row by its ind and carries no texts. currentRow answers with the ind as
    // well, 40 and not the position 0.
    ZWQbcflistfktItem mark(ListTestRecords::listRow(ListWindow, 12, 40, {}, {}).constData());
    QVERIFY(list->processIncomingData(&mark, problem));
    QCOMPARE(list->currentRow(), 40);
}

// Counts, widths and columns beyond their bounds are held within them; fields wider than a
// row's data area are cut and said once in the log.
void TstTableView::badListDefinitionsAreClamped()
{
    // Sixty columns of 100 bytes ask for more than a list holds in number and more than a row's
    // data area holds in bytes; both limits are checked below.
    QList<Column> columns;
    for (int i = 0; i < 60; ++i)
        columns.append({QStringLiteral("S%1").arg(i), 'X', 100});
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, columns);
    definition[13] = char(200);
    definition[19] = char(150);
    setAt<qint32>(definition, 24, 1000000000);
    // The first three column widths, one double each from 1808 on: not a number, negative and far
    // too large. The first two must still end up with a visible width, the third is held at 10000
    // mm, which is 40000 pixels.
    setAt<double>(definition, 1808, std::nan(""));
    setAt<double>(definition, 1816, -5.0);
    setAt<double>(definition, 1824, 1e300);
    const ZWQflist list(definition.constData());
    TableView view(ListWindow, 1, &list, m_fixture->context(), nullptr, 1);
    QString problem;
    ZWQflist again(definition.constData());
    QVERIFY(view.processIncomingData(&again, problem));
    QCOMPARE(view.listModel()->columnCount(), 48);
    // The billion at offset 24 must not create rows; the list stays empty until row records
    // arrive.
    QCOMPARE(view.listModel()->rowCount(), 0);
    QCOMPARE(view.searchColumn(), -1);
    QVERIFY(view.columnWidth(0) > 0);
    QVERIFY(view.columnWidth(1) > 0);
    QCOMPARE(view.columnWidth(2), m_fixture->context()->mmToPixelX(10000.0));
    QStringList texts;
    // Each column is filled with a letter of its own, t for column 19 and u for column 20, so a
    // text cut or shifted by one column is recognised at once.
    for (int i = 0; i < 48; ++i)
        texts.append(QString(100, QLatin1Char('a' + i % 26)));
    QList<quint16> widths;
    for (int i = 0; i < 48; ++i)
        widths.append(100);
    for (qint32 ind : {7, 8}) {
        ZWQbcflistfktItem row(ListTestRecords::listRow(ListWindow, 1, ind, texts, widths).constData());
        QVERIFY(view.processIncomingData(&row, problem));
    }
    // Twenty columns of 100 bytes fill 2000 bytes. Column 19 is therefore still whole, column 20
    // gets the 48 bytes left of 2048, and from column 21 on the texts are empty.
    QCOMPARE(view.listModel()->index(0, 19).data().toString(), QString(100, QLatin1Char('t')));
    QCOMPARE(view.listModel()->index(0, 20).data().toString(), QString(48, QLatin1Char('u')));
    QCOMPARE(view.listModel()->index(1, 21).data().toString(), QString());
    const QString log = m_fixture->log();
    QVERIFY2(log.contains(QStringLiteral("Liste 60, Zeile 7: die Felder ab Spalte 20")), qPrintable(log.right(500)));
    // Row 8 is cut in the same way but not logged: the first row speaks for the list, so many rows
    // of this kind do not fill the log.
    QVERIFY(!log.contains(QStringLiteral("Liste 60, Zeile 8:")));
}

// A search hit takes its colours before the mark does: in a marked row it is painted as any
// other hit, its text in the plain text colour rather than the marked one.
void TstTableView::searchHitOfAMarkedRowIsNoMarkedCell()
{
    m_fixture->context()->loadModels();
    CustomItemDelegate delegate(m_fixture->context(), 1);
    // A plain model stands in for the list's. The delegate takes a cell's state from the Marked
    // and SearchMatch roles, so the three combinations can be set directly.
    QStandardItemModel cells(1, 3);
    const auto cell = [&cells](int column, bool marked, bool hit) {
        const QModelIndex index = cells.index(0, column);
        cells.setData(index, QStringLiteral("Kuhn"));
        cells.setData(index, marked ? 1 : 0, ListRole::Marked);
        cells.setData(index, hit, ListRole::SearchMatch);
        return index;
    };
    const QPalette palette;
    const CustomItemDelegate::CellColours markedHit = delegate.cellColours(cell(0, true, true), palette);
    const CustomItemDelegate::CellColours hit = delegate.cellColours(cell(1, false, true), palette);
    const CustomItemDelegate::CellColours marked = delegate.cellColours(cell(2, true, false), palette);
    // Without this difference the last comparison would also hold if the mark's colour had won.
    QVERIFY(marked.text != hit.text);
    QCOMPARE(markedHit.fill, hit.fill);
    QCOMPARE(markedHit.text, hit.text);
}

void TstTableView::titlesAndRowsStandOutFromTheirBackgrounds_data()
{
    // What is painted, and the design's own background and text colour numbers for it.
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("designFill");
    QTest::addColumn<int>("designText");
    // The server sends a design whose text colour hardly differs from its fill.
    QTest::addColumn<bool>("serverDesign");

    QTest::newRow("title") << QStringLiteral("title") << -84 << -86 << false;
    QTest::newRow("sort column's title") << QStringLiteral("sorted title") << -83 << -87 << false;
    QTest::newRow("highlighted title") << QStringLiteral("highlighted title") << -84 << -88 << false;
    QTest::newRow("row") << QStringLiteral("row") << -76 << -95 << false;
    QTest::newRow("marked row") << QStringLiteral("marked row") << -79 << -98 << false;
    QTest::newRow("search match") << QStringLiteral("match") << -41 << -95 << false;
    QTest::newRow("current search match") << QStringLiteral("current match") << -54 << -53 << false;
    QTest::newRow("sort column's title, server's design") << QStringLiteral("sorted title") << -83 << -87 << true;
    QTest::newRow("current search match, server's design") << QStringLiteral("current match") << -54 << -53 << true;
}

// Titles and cells are painted in the design's own colours, and in the built-in design those
// read: at least 4.5:1. A server's design is drawn as it was sent, however little its pair
// differs.
void TstTableView::titlesAndRowsStandOutFromTheirBackgrounds()
{
    QFETCH(QString, part);
    QFETCH(int, designFill);
    QFETCH(int, designText);
    QFETCH(bool, serverDesign);
    GlobalContext *context = m_fixture->context();
    context->loadModels();
    if (serverDesign) {
        // Works on a copy of the current design's record, so that just the one text colour differs
        // in the design sent.
        QByteArray record(context->getColorModel().getPackage(), 1628);
        const QColor pale = context->colorModel().color(designFill).lighter(110);
        const float rgb[3] = {float(pale.redF()), float(pale.greenF()), float(pale.blueF())};
        // Colours have negative numbers and take three floats, 12 bytes, each, with -1 at offset
        // 104. For -87 this gives 104 + 12 * 86 = 1136.
        std::memcpy(record.data() + 104 + 12 * (-designText - 1), rgb, sizeof rgb);
        ColorModel sent(record.constData(), nullptr);
        context->setModel(GlobalContext::Colors, &sent, false);
    }
    QList<Column> columns = {{"Name", 'X', 10}, {"Nr", 'E', 4}, {"Ort", 'X', 10}};
    columns[2].flags = ListFields::HighlightedTitle;
    // The last argument sorts by column 1. Together with the flag on column 2 each title has its
    // own state: 0 plain, 1 sorted, 2 highlighted, which is the numbering used for section below.
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, columns, 1, 0, ListFields::MultiMark, 1);
    definition[18] = ListFields::SearchActive;
    const ZWQflist list(definition.constData());
    TableView view(ListWindow, 1, &list, context, nullptr, 1);
    QString problem;
    const QList<QStringList> rows = {{"Kuhn", "7", "Bonn"}, {"Meier", "12", "Ulm"}, {"Kunze", "3", "Kiel"}};
    for (int i = 0; i < rows.size(); ++i) {
        ZWQbcflistfktItem row(ListTestRecords::listRow(ListWindow, 1, 2 + i, rows.at(i), {10, 4, 10}).constData());
        QVERIFY(view.processIncomingData(&row, problem));
    }
    QColor fill;
    QColor text;
    if (part.endsWith(QLatin1String("title"))) {
        const int section = part == QLatin1String("title") ? 0 : part == QLatin1String("sorted title") ? 1 : 2;
        fill = view.listModel()->headerData(section, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color();
        text = view.listModel()->headerData(section, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color();
    } else {
        SortFilterModel *shown = view.filterModel();
        if (part == QLatin1String("marked row"))
            view.listModel()->markRow(2);
        if (part.endsWith(QLatin1String("match"))) {
            shown->setSearchState(SortFilterModel::SearchOn);
            shown->setMatchMode(SortFilterModel::MarkMatches);
            shown->setFilterPattern(QStringLiteral("ku"));
            // "Kuhn" and "Kunze" contain "ku" regardless of case, "Meier" does not. Two hits are
            // needed so that one can be the current match.
            QCOMPARE(shown->matchCount(), 2);
            if (part == QLatin1String("current match"))
                QVERIFY(shown->nextMatch().isValid());
        }
        QModelIndex cell;
        // Takes the first row whose roles fit the part wanted. The roles decide and not the
        // position, because the list is sorted by the number column.
        for (int row = 0; row < shown->rowCount() && !cell.isValid(); ++row) {
            const QModelIndex candidate = shown->index(row, 0);
            const bool marked = candidate.data(ListRole::Marked).toInt() == 1;
            const bool match = candidate.data(ListRole::SearchMatch).toBool();
            const bool current = candidate.data(ListRole::CurrentMatch).toInt() == 1;
            // The current match is a match as well, so a plain match has to be looked for among
            // those that are not current.
            if ((part == QLatin1String("row") && !marked && !match) || (part == QLatin1String("marked row") && marked)
                || (part == QLatin1String("match") && match && !current)
                || (part == QLatin1String("current match") && current))
                cell = candidate;
        }
        QVERIFY(cell.isValid());
        // cellColours belongs to CustomItemDelegate and not to the base class, so the view has to
        // have installed a delegate of that type.
        auto *delegate = dynamic_cast<CustomItemDelegate *>(view.itemDelegate());
        QVERIFY(delegate);
        const CustomItemDelegate::CellColours colours = delegate->cellColours(cell, view.palette());
        fill = colours.fill;
        text = colours.text;
    }
    ColorModel &design = context->colorModel();
    QCOMPARE(fill, design.color(designFill));
    QCOMPARE(text, design.color(designText));
    // Only the built-in design has to be readable. For the server's design the equality above is
    // the whole point: its pale pair must come through unchanged.
    if (serverDesign)
        return;
    const double ratio = ReadableColor::contrast(text, fill);
    QVERIFY2(ratio >= ReadableColor::TextContrast,
             qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), fill.name()).arg(ratio)));
}

// Display mode 1 or the window part's dialog bit makes the list a dialog's content, from the
// creating record on (the view places such content in a dialog) or from a later record that
// applies the list's settings; a later record without them does not take it back.
void TstTableView::dialogFromTheListRecords_data()
{
    // Each list record's window block and display mode decide again.
    ListDialogContentRows::addColumnsAndCommonRows(true);
    // Both later records ask for mode 1, but only function 6 applies the list's settings; the
    // sort, 22, leaves the list as it was.
    QTest::newRow("title only in mode 1") << quint8(0) << quint8(0) << quint8(6) << quint8(1) << false << true;
    QTest::newRow("sort in mode 1") << quint8(0) << quint8(0) << quint8(22) << quint8(1) << false << false;
}

void TstTableView::dialogFromTheListRecords()
{
    QFETCH(quint8, displayMode);
    QFETCH(quint8, windowFlags);
    QFETCH(quint8, laterFunction);
    QFETCH(quint8, laterDisplayMode);
    QFETCH(bool, dialogAtOnce);
    QFETCH(bool, dialogAfter);
    QByteArray definition = ListTestRecords::listDefinition(ListWindow, {{"A", 'X', 4}});
    definition[8] = char(displayMode);
    // The window part of the definition starts at offset 10160, and its flags are 8 bytes into it.
    // The display mode is a byte of the list's own part.
    definition[10160 + 8] = char(windowFlags);
    const ZWQflist list(definition.constData());
    TableView view(ListWindow, 1, &list, m_fixture->context(), nullptr, 1);
    QCOMPARE(view.isDialog(), dialogAtOnce);
    QString problem;
    ZWQflist first(definition.constData());
    QVERIFY2(view.processIncomingData(&first, problem), qPrintable(problem));
    // Checked again because the same record now goes through processing; it must not change what
    // the constructor decided.
    QCOMPARE(view.isDialog(), dialogAtOnce);
    QByteArray later = ListTestRecords::listDefinition(ListWindow, {{"A", 'X', 4}}, laterFunction);
    later[8] = char(laterDisplayMode);
    ZWQflist refresh(later.constData());
    // The answer is not checked, since function 6 is answered with false although its record still
    // takes effect.
    view.processIncomingData(&refresh, problem);
    QCOMPARE(view.isDialog(), dialogAfter);
}

// A long list lays out its columns and sorts (window function 22, as the server answers a header
// click) with the values read from the rows' records: only the rows on screen build their cells.
void TstTableView::sortingBuildsOnlyTheRowsShown()
{
    const QList<Column> columns = {{"Nr", 'E', 6}, {"Name", 'X', 12}, {"Datum", 'D', 10}};
    // 7 and 3000 share no factor, so (i * 7) % 3000 gives each name once, in another order than
    // the numbers. The zeros in front make the order of the texts that of the numbers. The days
    // run from 1 to 28 and repeat.
    QList<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QString::number(i), QStringLiteral("Name %1").arg((i * 7) % 3000, 4, 10, QLatin1Char('0')),
                     QStringLiteral("%1.01.2024").arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
    auto list = makeList(columns, rows);
    QApplication::processEvents();
    ZWQTableModel *model = list->listModel();
    // Counts the rows of the unsorted model that have built their cells. It only asks needsCells
    // and reads no cell data.
    const auto built = [model] {
        int count = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            count += model->row(r)->needsCells() ? 0 : 1;
        return count;
    };
    // A list 300 pixels high shows far fewer than 100 of the 3000 rows, so the limit leaves room
    // for the rows around them but not for a pass over all.
    QVERIFY2(built() <= 100, qPrintable(QString::number(built())));
    QString problem;
    // Each sort is descending, and column 0 comes last so that the final order is known for the
    // checks below.
    for (const qint8 sortColumn : {qint8(1), qint8(2), qint8(0)}) {
        ZWQflist sort(ListTestRecords::listDefinition(ListWindow, columns, 22, 0, 0, sortColumn, 1).constData());
        QVERIFY(list->processIncomingData(&sort, problem));
        QApplication::processEvents();
        QVERIFY2(built() <= 100, qPrintable(QString::number(built())));
    }
    // Descending by value puts 2999 first; descending as text would start with "999".
    QCOMPARE(list->filterModel()->index(0, 0).data().toString(), QStringLiteral("2999"));
    QCOMPARE(list->filterModel()->index(2999, 0).data().toString(), QStringLiteral("0"));
}

// The server orders sorts (window function 22, as it answers clicks on the titles) while rows
// keep arriving in bulk: each sort shows every row, those arrived since the last one included, in
// the order ordered, rows with equal keys in the order they were shown in before.
void TstTableView::serverOrderedSortsWhileRowsArrive()
{
    const QList<Column> columns = {{"Nr", 'E', 6}, {"Name", 'X', 12}, {"Betrag", 'E', 8}};
    // Names and amounts repeat, so that equal keys are many.
    const auto row = [](int i) {
        // The texts follow from i alone, so the expected keys can be worked out again without
        // asking the list. There are 101 names and the amounts run from -25 to 24: row 1 is N037
        // with -6, and row 101 has the same name as row 0.
        return QStringList{QString::number(i), QStringLiteral("N%1").arg((i * 37) % 101, 3, 10, QLatin1Char('0')),
                           QString::number((i * 7919) % 50 - 25)};
    };
    auto list = makeList(columns, {});
    SortFilterModel *shown = list->filterModel();
    // Gives the rows in the order shown, as positions in the unsorted model. Rows arrive in the
    // order of i in a list that starts empty, so such a position is also the i that row() takes.
    const auto shownRows = [shown] {
        QList<int> rows;
        for (int r = 0; r < shown->rowCount(); ++r)
            rows.append(shown->mapToSource(shown->index(r, 0)).row());
        return rows;
    };
    QString problem;
    int arrived = 0;
    const auto arrive = [&](int count) {
        QList<QStringList> rows;
        for (int i = arrived; i < arrived + count; ++i)
            rows.append(row(i));
        ZWQbcsdata bulk(ListTestRecords::bulkRows(ListWindow, rows).constData());
        QVERIFY(list->processIncomingData(&bulk, problem));
        QApplication::processEvents();
        arrived += count;
    };
    arrive(300);
    // Column 2 ascending comes twice in a row, so that a sort asked for again with the same order
    // still has to place the 120 rows that came in between.
    const struct
    {
        qint8 column;
        quint8 descending;
    } orders[] = {{1, 0}, {2, 1}, {1, 1}, {2, 0}, {2, 0}, {0, 1}};
    for (const auto &order : orders) {
        arrive(120);
        // Taken after the new rows arrived and before the sort, because this is the order in which
        // rows with equal keys have to stay.
        QList<int> expected = shownRows();
        QCOMPARE(expected.size(), arrived);
        // Descending swaps the two rows instead of negating the result. Equal keys then compare as
        // not less either way, which std::stable_sort needs, and they keep their order in both
        // directions.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const QString x = row(order.descending ? b : a).at(order.column);
            const QString y = row(order.descending ? a : b).at(order.column);
            // Names compare as text, the other two columns by value; as text "10" would come
            // before "9".
            return order.column == 1 ? x < y : x.toInt() < y.toInt();
        });
        ZWQflist sort(ListTestRecords::listDefinition(ListWindow, columns, 22, 0, 0, order.column, order.descending)
                          .constData());
        QVERIFY(list->processIncomingData(&sort, problem));
        QApplication::processEvents();
        QCOMPARE(shownRows(), expected);
    }
}

KRS_TEST_MAIN(TstTableView)
// A sort lays the columns out again by the rows a screen holds and the row with the longest
// text, not by a thousand rows of every column that nobody sees.
void TstTableView::sortingMeasuresOnlyTheRowsShown()
{
    const QList<Column> columns = {{"Nr", 'E', 6}, {"Name", 'X', 12}, {"Datum", 'D', 10}};
    QList<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QString::number(i), QStringLiteral("Name %1").arg((i * 7) % 3000, 4, 10, QLatin1Char('0')),
                     QStringLiteral("%1.01.2024").arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
    auto list = makeList(columns, rows);
    QApplication::processEvents();
    // Kept so that it can be put back: the view does not own a delegate set on it, and the
    // measuring one lives only as long as this function.
    QAbstractItemDelegate *own = list->itemDelegate();
    MeasuringDelegate measuring;
    list->setItemDelegate(&measuring);
    QString problem;
    // The set is emptied before each sort, so each one is judged by its own measuring and not by
    // what the first layout needed.
    for (const qint8 sortColumn : {qint8(1), qint8(2), qint8(0)}) {
        measuring.measured.clear();
        ZWQflist sort(ListTestRecords::listDefinition(ListWindow, columns, 22, 0, 0, sortColumn, 1).constData());
        QVERIFY(list->processIncomingData(&sort, problem));
        QApplication::processEvents();
        // A sort that measured nothing would pass the upper limit below, so the layout has to be
        // seen to happen first.
        QVERIFY2(!measuring.measured.isEmpty(), "the columns were not laid out again");
        // The set holds rows, not cells, so three columns of one row count once. At most 100 of
        // 3000 rows may be touched by a sort.
        QVERIFY2(measuring.measured.size() <= 100, qPrintable(QString::number(measuring.measured.size())));
    }
    // Needed before the function ends: measuring is destroyed before the list, which would
    // otherwise be left with a delegate that is gone.
    list->setItemDelegate(own);
}

#include "tst_tableview.moc"
