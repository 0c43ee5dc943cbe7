#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "listdialogcontentrows.h"
#include "testrecords.h"

#include "model/multicoltreemodel.h"
#include "records/recordcatalogue.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/lists/customtreeitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/treeview.h"
#include "model/zwfontmetrics.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint32 List = 90;
const QList<quint16> Widths = {8, 10};
constexpr quint8 FoldOut = 0x04;
constexpr quint8 Marking = 0x20;

using ClientRecords::make;

QByteArray listRecord(quint8 flagsB, double firstWidthMm = 0.0)
{
    ZWQbcflist record;
    record.setValue<double>(1808, firstWidthMm);
    record.setValue<quint8>(11, flagsB);
    record.setValue<qint8>(12, -1);
    record.setValue<quint8>(13, quint8(Widths.size()));
    for (int i = 0; i < Widths.size(); ++i) {
        record.setValue<quint16>(2192 + 2 * i, Widths.at(i));
        record.setText(3, i, i == 0 ? QStringLiteral("Name") : QStringLiteral("Wert"));
    }
    record.setValue<qint32>(28, -1);
    record.setValue<quint32>(10160, List);
    record.setValue<quint8>(10164, 7);
    record.setValue<quint8>(10165, 1);
    return QByteArray(record.getPackage(), record.recordSize());
}

QByteArray listRow(quint8 function, qint32 ind, const QByteArray &name, quint8 level = 0, bool marked = false)
{
    const RecordCatalogue::RecordType *type = RecordCatalogue::find('f', 9);
    QByteArray record = TestRecords::record('f', 9, type ? type->size : 2076);
    setField<quint32>(record, 8, List);
    record[13] = char(function);
    setField<qint32>(record, 16, ind);
    record[22] = char(marked ? 1 : 0);
    record[23] = char(level);
    TestRecords::setTextField(record, 28, 8, name.leftJustified(8, ' '));
    TestRecords::setTextField(record, 36, 10, QByteArray::number(ind).leftJustified(10, ' '));
    return record;
}

QList<QByteArray> plainRows(int count)
{
    QList<QByteArray> rows;
    for (int i = 0; i < count; ++i)
        rows.append(listRow(1, 100 + i, "Zeile" + QByteArray::number(i)));
    return rows;
}

// The marks report a fold-out list sends: first-record byte, count and the inds.
QByteArray markRecord(bool first, const QList<int> &inds)
{
    QByteArray expected = TestRecords::record('e', 6, 16020);
    setField<quint32>(expected, 8, List);
    expected[12] = char(first ? 1 : 0);
    setField<qint32>(expected, 16, inds.size());
    for (int i = 0; i < inds.size(); ++i)
        setField<quint32>(expected, 20 + 4 * i, quint32(inds.at(i)));
    return expected;
}

QList<QByteArray> sentOf(const QSignalSpy &spy, quint8 number)
{
    QList<QByteArray> records;
    for (const QList<QVariant> &call : spy) {
        const bcallTyp record = call.at(0).value<bcallTyp>();
        if (record.bytes[4] == 'e' && quint8(record.bytes[5]) == number)
            records.append(QByteArray(record.bytes, int(record.lenc())));
    }
    return records;
}

} // namespace

class TstMultiColTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shiftClicksMarkTheRangeInEitherOrder();
    void shiftReleaseOffTheRowsEndsTheRange();
    void ctrlClickTogglesOneRow();
    void rowCountZeroKeepsMarksNotYetReported();
    void rowEventCarriesTheFirstModifierThatApplies_data();
    void rowEventCarriesTheFirstModifierThatApplies();
    void doubleClickMarksAsAReleaseDoes();
    void rowEventCarriesTheRowsFields();
    void doubleClickGoesToTheTreeFirstWithoutListFlags();
    void markingDragRestoresRowsItGivesBack();
    void unmarkingDragUnmarksThePassedRows();
    void marksReportedInRecordsOfFourThousand();
    void listFunctionsMarkRanges();
    void columnWidthsAfterResize();
    void columnWidthsFromTheListRecord();
    void automaticWidthsShowWholeTextsAndTitles();
    void headerClickBecomesAnEvent_data();
    void headerClickBecomesAnEvent();
    void iconSizeAndRowHeightFromTheListRecord();
    void dialogContentFromTheRecords_data();
    void dialogContentFromTheRecords();
    void treeMarkedAsDialog();
    void arrowKeysMoveAndKeypadFolds();
    void sizeHintHoldsEveryRowAndColumn();

private:
    void build(quint8 flagsB, const QList<QByteArray> &rows, double firstWidthMm = 0.0);
    QPoint rowPoint(int ind) const;
    // A real press, moves and release as the window system sends them to the rows.
    void send(QEvent::Type type, int ind, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    bool marked(int ind) const { return m_view->treeModel()->markedInds().contains(ind); }

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<MultiColTreeView> m_view;
    std::unique_ptr<QSignalSpy> m_sent;
};

void TstMultiColTreeView::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstMultiColTreeView::cleanup()
{
    m_sent.reset();
    m_view.reset();
    m_fixture.reset();
}

void TstMultiColTreeView::build(quint8 flagsB, const QList<QByteArray> &rows, double firstWidthMm)
{
    GlobalContext *context = m_fixture->context();
    auto definition = make(context, listRecord(flagsB, firstWidthMm));
    m_view = std::make_unique<MultiColTreeView>(List, 1, definition.get(), context, nullptr, 1);
    QString message;
    QVERIFY2(m_view->processIncomingData(definition.get(), message), qPrintable(message));
    for (const QByteArray &row : rows) {
        auto record = make(context, row);
        m_view->processIncomingData(record.get(), message);
    }
    m_view->resize(400, 600);
    m_view->showContent();
    m_view->expandAll();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_sent = std::make_unique<QSignalSpy>(m_view.get(), &MultiColTreeView::sendEvent);
}

QPoint TstMultiColTreeView::rowPoint(int ind) const
{
    const QModelIndex index = m_view->treeModel()->findIndex(ind, 1);
    return m_view->visualRect(index).center();
}

void TstMultiColTreeView::send(QEvent::Type type, int ind, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = rowPoint(ind);
    QWidget *viewport = m_view->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

// Shift on row 5, then Shift on row 2 marks rows 2 to 5; the marks go out in row order at the
// next plain click, before that click's own row event.
void TstMultiColTreeView::shiftClicksMarkTheRangeInEitherOrder()
{
    build(FoldOut | Marking, plainRows(8));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(105));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(102));
    for (int ind = 100; ind < 108; ++ind)
        QCOMPARE(marked(ind), ind >= 102 && ind <= 105);
    QCOMPARE(m_sent->count(), 0);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(107));
    const QList<QByteArray> marks = sentOf(*m_sent, 6);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.at(0).toHex(), markRecord(true, {102, 103, 104, 105}).toHex());
    QCOMPARE(sentOf(*m_sent, 2).size(), 1);
    QCOMPARE(field<qint32>(sentOf(*m_sent, 2).at(0), 12), 107);
    // The click marked its row: the next plain click reports five rows.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(100));
    QCOMPARE(sentOf(*m_sent, 6).size(), 2);
    QCOMPARE(sentOf(*m_sent, 6).at(1).toHex(), markRecord(true, {102, 103, 104, 105, 107}).toHex());
}

// A Shift release off the rows ends the range: the next Shift click starts a new one.
void TstMultiColTreeView::shiftReleaseOffTheRowsEndsTheRange()
{
    build(FoldOut | Marking, plainRows(4));
    QWidget *viewport = m_view->viewport();
    const QPoint below(10, viewport->height() - 2);
    QVERIFY(!m_view->indexAt(below).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(103));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, below);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(100));
    for (int ind = 100; ind < 104; ++ind)
        QCOMPARE(marked(ind), ind == 100 || ind == 103);
}

void TstMultiColTreeView::ctrlClickTogglesOneRow()
{
    build(FoldOut | Marking, plainRows(4));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(101));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(103));
    QVERIFY(marked(101) && marked(103) && !marked(100) && !marked(102));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(101));
    QVERIFY(!marked(101) && marked(103));
    // Without the marking mode Ctrl is a plain click.
    build(FoldOut, plainRows(4));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(102));
    QCOMPARE(sentOf(*m_sent, 2).size(), 1);
    QCOMPARE(quint8(sentOf(*m_sent, 2).at(0).at(40)), quint8(1));
}

// A list record with row count 0 takes the rows out as removals do: the row the person marked
// and has not yet reported still goes to the server at the next key release.
void TstMultiColTreeView::rowCountZeroKeepsMarksNotYetReported()
{
    build(FoldOut | Marking, plainRows(4));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(102));
    QCOMPARE(m_sent->count(), 0);
    auto again = make(m_fixture->context(), listRecord(FoldOut | Marking));
    QString message;
    QVERIFY2(m_view->processIncomingData(again.get(), message), qPrintable(message));
    QCOMPARE(m_view->treeModel()->rowCount(), 0);
    QTest::keyRelease(m_view.get(), Qt::Key_Control);
    const QList<QByteArray> marks = sentOf(*m_sent, 6);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.at(0).toHex(), markRecord(true, {102}).toHex());
    // New rows take the places of the old ones: none of them shows the old mark.
    for (const QByteArray &row : plainRows(2)) {
        auto record = make(m_fixture->context(), row);
        m_view->processIncomingData(record.get(), message);
    }
    QCOMPARE(m_view->treeModel()->rowCount(), 2);
}

// One modifier code only, the first of Alt, Ctrl, Meta and Shift that is held.
void TstMultiColTreeView::rowEventCarriesTheFirstModifierThatApplies_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint8>("code");
    QTest::newRow("none") << Qt::KeyboardModifiers() << quint8(0);
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << quint8(2);
    QTest::newRow("ctrl+shift") << (Qt::ControlModifier | Qt::ShiftModifier) << quint8(1);
    QTest::newRow("alt+ctrl") << (Qt::AltModifier | Qt::ControlModifier) << quint8(4);
    QTest::newRow("meta+shift") << (Qt::MetaModifier | Qt::ShiftModifier) << quint8(16);
    QTest::newRow("alt+meta+shift") << (Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier) << quint8(4);
}

void TstMultiColTreeView::rowEventCarriesTheFirstModifierThatApplies()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint8, code);
    build(FoldOut, plainRows(4));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, rowPoint(102));
    QCOMPARE(sentOf(*m_sent, 2).size(), 1);
    QCOMPARE(quint8(sentOf(*m_sent, 2).at(0).at(40)), code);
}

// A Ctrl or Shift double click in the marking mode marks as its release would and sends no row
// event; a plain double click first reports the marks, then the row with click code 6.
void TstMultiColTreeView::doubleClickMarksAsAReleaseDoes()
{
    build(FoldOut | Marking, plainRows(6));
    send(QEvent::MouseButtonDblClick, 101, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(marked(101));
    send(QEvent::MouseButtonDblClick, 101, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(!marked(101));
    send(QEvent::MouseButtonDblClick, 102, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonDblClick, 104, Qt::LeftButton, Qt::ShiftModifier);
    for (int ind = 100; ind < 106; ++ind)
        QCOMPARE(marked(ind), ind >= 102 && ind <= 104);
    QCOMPARE(m_sent->count(), 0);
    send(QEvent::MouseButtonDblClick, 105, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(m_sent->count(), 2);
    QCOMPARE(quint8(m_sent->at(0).at(0).value<bcallTyp>().bytes[5]), quint8(6)); // the marks first
    QCOMPARE(sentOf(*m_sent, 6).at(0).toHex(), markRecord(true, {102, 103, 104}).toHex());
    QCOMPARE(sentOf(*m_sent, 2).size(), 1);
    QCOMPARE(quint8(sentOf(*m_sent, 2).at(0).at(38)), quint8(6));
    QCOMPARE(field<qint32>(sentOf(*m_sent, 2).at(0), 12), 105);
}

// With no click column the row event carries the row's cells as blank-padded fields of the
// column widths; the text area beyond them stays zero, as every unused byte of the event.
void TstMultiColTreeView::rowEventCarriesTheRowsFields()
{
    build(FoldOut, plainRows(3));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(101));
    const QList<QByteArray> rowEvents = sentOf(*m_sent, 2);
    QCOMPARE(rowEvents.size(), 1);
    QCOMPARE(rowEvents.at(0).size(), 368);
    QCOMPARE(rowEvents.at(0).mid(112, 18), QByteArray("Zeile1  101       "));
    QCOMPARE(rowEvents.at(0).mid(130), QByteArray(368 - 130, '\0'));
}

// A list record that leaves layout flags B empty hands a double click to the tree window first.
// Left of a nested row's branch sign the toolkit's part presses again: the row the press folded
// unfolds, and the server hears of both.
void TstMultiColTreeView::doubleClickGoesToTheTreeFirstWithoutListFlags()
{
    build(FoldOut, {listRow(1, 1, "A"), listRow(1, 2, "A1", 1), listRow(1, 3, "A1a", 2)});
    QByteArray plain = listRecord(0);
    plain[10165] = char(8);
    setField<qint32>(plain, 24, 3); // the rows stay
    auto refresh = make(m_fixture->context(), plain);
    QString message;
    QVERIFY2(m_view->processIncomingData(refresh.get(), message), qPrintable(message));
    const QModelIndex nested = m_view->treeModel()->findIndex(2, 0);
    QVERIFY(m_view->isExpanded(nested));
    const QPoint at(m_view->indentation() / 2, m_view->visualRect(nested).center().y());
    QWidget *viewport = m_view->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    const QList<QByteArray> events = sentOf(*m_sent, 2);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).size(), 112);
    QCOMPARE(quint8(events.at(0).at(18)), quint8(3));
    QCOMPARE(quint8(events.at(1).at(18)), quint8(4));
    QVERIFY(m_view->isExpanded(nested));
}

// A marking drag from row 2 down to row 6 and back up to row 4 leaves rows 2 to 4 marked and
// rows 5 and 6 as they were at the press; the release keeps the marks.
void TstMultiColTreeView::markingDragRestoresRowsItGivesBack()
{
    QList<QByteArray> rows = plainRows(8);
    rows[6] = listRow(1, 106, "Zeile6", 0, true);
    build(FoldOut | Marking, rows);
    QVERIFY(marked(106));
    send(QEvent::MouseButtonPress, 102, Qt::LeftButton, Qt::ControlModifier);
    for (int ind : {102, 103, 104, 105, 106, 105, 104})
        send(QEvent::MouseMove, ind, Qt::LeftButton, Qt::ControlModifier);
    for (int ind = 100; ind < 108; ++ind)
        QCOMPARE(marked(ind), (ind >= 102 && ind <= 104) || ind == 106);
    send(QEvent::MouseButtonRelease, 104, Qt::NoButton, Qt::ControlModifier);
    for (int ind = 100; ind < 108; ++ind)
        QCOMPARE(marked(ind), (ind >= 102 && ind <= 104) || ind == 106);
    QCOMPARE(m_sent->count(), 0);
    // Letting go of the key reports the marks.
    QTest::keyRelease(m_view.get(), Qt::Key_Control);
    QCOMPARE(sentOf(*m_sent, 6).size(), 1);
    QCOMPARE(sentOf(*m_sent, 6).at(0).toHex(), markRecord(true, {102, 103, 104, 106}).toHex());
}

// A drag that starts on a marked row unmarks the rows it passes; rows it gives back return to
// their marks at the press.
void TstMultiColTreeView::unmarkingDragUnmarksThePassedRows()
{
    QList<QByteArray> rows;
    for (int i = 0; i < 6; ++i)
        rows.append(listRow(1, 100 + i, "Zeile" + QByteArray::number(i), 0, i != 4));
    build(FoldOut | Marking, rows);
    send(QEvent::MouseButtonPress, 101, Qt::LeftButton, Qt::ShiftModifier);
    for (int ind : {101, 102, 103, 104, 105, 103})
        send(QEvent::MouseMove, ind, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, 103, Qt::NoButton, Qt::ShiftModifier);
    QVERIFY(marked(100));
    QVERIFY(!marked(101) && !marked(102) && !marked(103));
    QVERIFY(!marked(104));
    QVERIFY(marked(105));
}

// 4,001 marked rows go out as two records: 4,000 with the first-record byte, then one. After
// unmarking every row nothing is reported until a row is marked again.
void TstMultiColTreeView::marksReportedInRecordsOfFourThousand()
{
    QList<QByteArray> rows;
    for (int i = 0; i < 4001; ++i)
        rows.append(listRow(1, i + 1, "Z"));
    build(FoldOut | Marking, rows);
    MultiColTreeModel *model = m_view->treeModel();
    model->markAll(true);
    QTest::keyRelease(m_view.get(), Qt::Key_Shift);
    QList<QByteArray> marks = sentOf(*m_sent, 6);
    QCOMPARE(marks.size(), 2);
    QCOMPARE(quint8(marks.at(0).at(12)), quint8(1));
    QCOMPARE(field<qint32>(marks.at(0), 16), 4000);
    QCOMPARE(field<quint32>(marks.at(0), 20 + 4 * 3999), 4000u);
    QCOMPARE(marks.at(1).toHex(), markRecord(false, {4001}).toHex());

    model->markAll(false);
    QTest::keyRelease(m_view.get(), Qt::Key_Shift);
    QTest::keyRelease(m_view.get(), Qt::Key_Shift);
    QCOMPARE(sentOf(*m_sent, 6).size(), 2);
    model->setRowMarked(model->findIndex(7, 0), true);
    QTest::keyRelease(m_view.get(), Qt::Key_Shift);
    QCOMPARE(sentOf(*m_sent, 6).size(), 3);
    QCOMPARE(sentOf(*m_sent, 6).at(2).toHex(), markRecord(true, {7}).toHex());
}

// List functions 9, 10 and 11 mark through the nested rows: 9 inverts every row, children of
// the last top-level row included; 10 marks from the top, 11 down to the end.
void TstMultiColTreeView::listFunctionsMarkRanges()
{
    build(FoldOut | Marking, {listRow(1, 1, "A"), listRow(1, 2, "A1", 1, true), listRow(1, 3, "B"),
                              listRow(1, 4, "B1", 1), listRow(1, 5, "B2", 1)});
    QSignalSpy issues(m_view.get(), &MultiColTreeView::showIssue);
    GlobalContext *context = m_fixture->context();
    QString message;
    auto invert = make(context, listRow(9, 0, QByteArray()));
    QVERIFY(m_view->processIncomingData(invert.get(), message));
    QVERIFY(marked(1) && !marked(2) && marked(3) && marked(4) && marked(5));
    QCOMPARE(issues.count(), 1);

    m_view->treeModel()->markAll(false);
    auto fromTop = make(context, listRow(10, 4, QByteArray()));
    QVERIFY(m_view->processIncomingData(fromTop.get(), message));
    QVERIFY(marked(1) && marked(2) && marked(3) && marked(4) && marked(5));

    m_view->treeModel()->markAll(false);
    auto toEnd = make(context, listRow(11, 2, QByteArray()));
    QVERIFY(m_view->processIncomingData(toEnd.get(), message));
    QVERIFY(!marked(1) && marked(2) && marked(3) && marked(4) && marked(5));
}

// Half a second after the user last dragged a column edge, the widths go to the server in
// millimetres.
void TstMultiColTreeView::columnWidthsAfterResize()
{
    build(FoldOut, plainRows(3));
    QHeaderView *header = m_view->QTreeView::header();
    header->resizeSection(0, 90);
    header->resizeSection(1, 100);
    // The window's own sizing is no report.
    auto *report = m_view->findChild<QTimer *>(QStringLiteral("column width report"));
    QVERIFY(report);
    QVERIFY(!report->isActive());
    QWidget *viewport = header->viewport();
    const int y = viewport->height() / 2;
    const QPoint edge(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, y);
    const auto mouse = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + QPoint(20, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + QPoint(40, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + QPoint(40, 0), Qt::NoButton);
    QCOMPARE(header->sectionSize(1), 140);
    QTRY_COMPARE_WITH_TIMEOUT(sentOf(*m_sent, 7).size(), 1, 30000);
    const QByteArray widths = sentOf(*m_sent, 7).at(0);
    GlobalContext *context = m_fixture->context();
    QByteArray expected = TestRecords::record('e', 7, 272);
    setField<quint32>(expected, 8, List);
    expected[12] = 2;
    setField<double>(expected, 16, context->pixelToMmX(90));
    setField<double>(expected, 24, context->pixelToMmX(140));
    QCOMPARE(widths.toHex(), expected.toHex());
}

// The list record's width of a column (whole millimetres) sizes it; a column without one takes
// its content's width. Neither is reported back as the user's resizing.
void TstMultiColTreeView::columnWidthsFromTheListRecord()
{
    build(FoldOut, plainRows(3), 60.7);
    GlobalContext *context = m_fixture->context();
    QHeaderView *header = m_view->QTreeView::header();
    QCOMPARE(header->sectionSize(0), context->mmToPixelX(60.0));
    QVERIFY(header->sectionSize(1) > 0 && header->sectionSize(1) < context->mmToPixelX(20.0));
    auto *report = m_view->findChild<QTimer *>(QStringLiteral("column width report"));
    QVERIFY(report);
    QVERIFY(!report->isActive());
}

// Columns without a width in the list record are wide enough for every title and for every
// cell's text inside the blanks the cells keep at either side.
void TstMultiColTreeView::automaticWidthsShowWholeTextsAndTitles()
{
    build(FoldOut, {listRow(1, 1, "Kunden"), listRow(1, 2, "Schulz", 1), listRow(1, 3, "Meier", 1),
                    listRow(1, 4, "Lieferer")});
    const ZWFontMetrics *design = m_fixture->context()->fontMetrics(-12);
    QVERIFY(design);
    const int blank = design->narrowWidth();
    QHeaderView *header = m_view->QTreeView::header();
    MultiColTreeModel *model = m_view->treeModel();
    const auto showsWholeTexts = [&]() {
        for (int column = 0; column < 2; ++column)
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
        for (QModelIndex row = model->index(0, 0); row.isValid(); row = model->nextInDisplayOrder(row)) {
            for (int column = 0; column < 2; ++column) {
                const QModelIndex cell = row.sibling(row.row(), column);
                const QString text = cell.data().toString();
                QVERIFY2(m_view->visualRect(cell).width() - 2 * blank >= m_view->fontMetrics().horizontalAdvance(text),
                         qPrintable(text));
            }
        }
    };
    // The room is exactly a narrow width at either side of what the toolkit measures for the
    // widest cell of a column outside the tree's indentation.
    int widest = 0;
    for (QModelIndex row = model->index(0, 0); row.isValid(); row = model->nextInDisplayOrder(row))
        widest = qMax(widest, m_view->sizeHintForIndex(row.sibling(row.row(), 1)).width());
    QCOMPARE(m_view->sizeHintForColumn(1), widest + 2 * blank);
    showsWholeTexts();
    if (QTest::currentTestFailed())
        return;
    // Folding and unfolding fits the first column to its rows again.
    const QModelIndex kunden = model->findIndex(1, 0);
    m_view->collapse(kunden);
    QCoreApplication::processEvents();
    m_view->expand(kunden);
    QCoreApplication::processEvents();
    showsWholeTexts();
}

void TstMultiColTreeView::headerClickBecomesAnEvent_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<quint8>("code");
    QTest::newRow("left") << int(Qt::LeftButton) << quint8(1);
    QTest::newRow("right") << int(Qt::RightButton) << quint8(2);
}

// A click on a column title goes to the server as an e/2 of the list with the column, kind 2
// and the position on the header.
void TstMultiColTreeView::headerClickBecomesAnEvent()
{
    QFETCH(int, button);
    QFETCH(quint8, code);
    build(FoldOut, plainRows(3));
    QHeaderView *header = m_view->QTreeView::header();
    QVERIFY(qobject_cast<HeaderView *>(header));
    QVERIFY(header->isVisible());
    const QPoint at(header->sectionViewportPosition(1) + 5, header->viewport()->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::MouseButton(button), Qt::NoModifier, at);
    const QList<QByteArray> events = sentOf(*m_sent, 2);
    QCOMPARE(events.size(), 1);
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, List);
    setField<qint32>(expected, 12, 1);
    expected[16] = 7;
    expected[17] = 3;
    expected[18] = 2;
    setField<quint32>(expected, 32, List);
    expected[36] = char(code);
    setField<qint32>(expected, 64, 1);
    setField<double>(expected, 80, at.x());
    setField<double>(expected, 88, at.y());
    setField<double>(expected, 96, at.x());
    setField<double>(expected, 104, at.y());
    QCOMPARE(events.at(0).toHex(' '), expected.toHex(' '));
}

// Layout flags A bit 0 makes the list's icon size (times the client's icon scale) the view's;
// the rows are as high as the larger of it and a text line, plus the frames.
void TstMultiColTreeView::iconSizeAndRowHeightFromTheListRecord()
{
    GlobalContext *context = m_fixture->context();
    QByteArray bytes = listRecord(FoldOut);
    bytes[10] = char(0x01);
    setField<double>(bytes, 40, 9.0);
    auto definition = make(context, bytes);
    m_view = std::make_unique<MultiColTreeView>(List, 1, definition.get(), context, nullptr, 1);
    QString message;
    QVERIFY2(m_view->processIncomingData(definition.get(), message), qPrintable(message));
    const int pixels = context->mmToPixelX(9.0 * context->krsCon().symbolScaleFactor());
    QCOMPARE(m_view->iconSize(), QSize(pixels, pixels));
    const ZWFontMetrics *metrics = context->fontMetrics(-12);
    QVERIFY(metrics);
    const int text = metrics->horizontalAdvance(QLatin1Char('i')) + metrics->lineSpacing();
    QCOMPARE(m_view->treeDelegate()->rowHeight(), std::max(text, pixels) + 2 * m_view->rowFrameWidth());
    // Without bit 0 the icons take no room.
    bytes[10] = 0;
    definition = make(context, bytes);
    QVERIFY(m_view->processIncomingData(definition.get(), message));
    QCOMPARE(m_view->iconSize(), QSize(0, 0));
}

// Display mode 1 or the window part's dialog bit makes the list a dialog's content, from the
// creating record on (the view places such content in a dialog) or from a later build or refresh.
void TstMultiColTreeView::dialogContentFromTheRecords_data()
{
    ListDialogContentRows::addColumnsAndCommonRows();
    QTest::newRow("header only in mode 1") << quint8(0) << quint8(0) << quint8(6) << quint8(1) << false << false;
}

void TstMultiColTreeView::dialogContentFromTheRecords()
{
    QFETCH(quint8, displayMode);
    QFETCH(quint8, windowFlags);
    QFETCH(quint8, laterFunction);
    QFETCH(quint8, laterDisplayMode);
    QFETCH(bool, dialogAtOnce);
    QFETCH(bool, dialogAfter);
    GlobalContext *context = m_fixture->context();
    QByteArray bytes = listRecord(FoldOut);
    bytes[8] = char(displayMode);
    bytes[10160 + 8] = char(windowFlags);
    auto definition = make(context, bytes);
    m_view = std::make_unique<MultiColTreeView>(List, 1, definition.get(), context, nullptr, 1);
    QCOMPARE(m_view->isDialog(), dialogAtOnce);
    QString message;
    QVERIFY2(m_view->processIncomingData(definition.get(), message), qPrintable(message));
    QCOMPARE(m_view->isDialog(), dialogAtOnce);
    QByteArray later = listRecord(FoldOut);
    later[8] = char(laterDisplayMode);
    later[10165] = char(laterFunction);
    auto refresh = make(context, later);
    m_view->processIncomingData(refresh.get(), message);
    QCOMPARE(m_view->isDialog(), dialogAfter);
}

// A tree whose window part carries the dialog bit is a dialog's content from its creation; a
// fold-out list's bytes at the tree's window part offsets do not count.
void TstMultiColTreeView::treeMarkedAsDialog()
{
    GlobalContext *context = m_fixture->context();
    for (const quint8 flags : {quint8(0x20), quint8(0)}) {
        QByteArray bytes = TestRecords::record('f', 5, 3424);
        bytes[9] = '|';
        setField<quint32>(bytes, 344, 77);
        bytes[344 + 5] = 1;
        bytes[344 + 8] = char(flags);
        auto record = make(context, bytes);
        TreeView tree(77, 1, record.get(), context, nullptr, 1);
        QCOMPARE(tree.isDialog(), flags != 0);
        QString message;
        QVERIFY2(tree.processIncomingData(record.get(), message), qPrintable(message));
        QCOMPARE(tree.isDialog(), flags != 0);
    }
    QByteArray list = listRecord(FoldOut);
    list[352] = char(0x20);
    auto definition = make(context, list);
    m_view = std::make_unique<MultiColTreeView>(List, 1, definition.get(), context, nullptr, 1);
    QVERIFY(!m_view->isDialog());
}

// The arrows move as the focus manager's key functions say: Down and Up through the visible rows
// (into an unfolded row's children, past a folded row's), Right and Left between the cells of a
// row and never out of it. Keypad minus and plus fold and unfold the current row, and tell the
// server nothing: only a press in the branch area does.
void TstMultiColTreeView::arrowKeysMoveAndKeypadFolds()
{
    build(FoldOut, {listRow(1, 100, "Umsatz"), listRow(1, 101, "Inland", 1), listRow(1, 102, "Ausland", 1),
                    listRow(1, 103, "Kosten")});
    MultiColTreeModel *model = m_view->treeModel();
    const auto at = [&](int ind, int column) { return model->findIndex(ind, column); };
    m_view->setCurrentIndex(at(100, 0));
    const auto key = [&](Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_view.get(), code, modifiers);
        return m_view->currentIndex();
    };
    QCOMPARE(key(Qt::Key_Down), at(101, 0));
    QCOMPARE(key(Qt::Key_Down), at(102, 0));
    QCOMPARE(key(Qt::Key_Down), at(103, 0));
    QCOMPARE(key(Qt::Key_Down), at(103, 0));
    // Up goes to the last visible row before, in its last column.
    QCOMPARE(key(Qt::Key_Up), at(102, 1));
    QCOMPARE(key(Qt::Key_Right), at(102, 1));
    QCOMPARE(key(Qt::Key_Left), at(102, 0));
    QCOMPARE(key(Qt::Key_Left), at(102, 0));
    QCOMPARE(key(Qt::Key_Right), at(102, 1));
    QCOMPARE(key(Qt::Key_Up), at(101, 1));
    QCOMPARE(key(Qt::Key_Right), at(101, 1));
    QCOMPARE(key(Qt::Key_Left), at(101, 0));
    // The first child's Up is its parent's row.
    QCOMPARE(key(Qt::Key_Up), at(100, 0));
    QCOMPARE(key(Qt::Key_Up), at(100, 0));
    QVERIFY(m_view->isExpanded(at(100, 0)));
    key(Qt::Key_Minus, Qt::KeypadModifier);
    QVERIFY(!m_view->isExpanded(at(100, 0)));
    QCOMPARE(key(Qt::Key_Down), at(103, 0));
    QCOMPARE(key(Qt::Key_Up), at(100, 1));
    QCOMPARE(key(Qt::Key_Left), at(100, 0));
    key(Qt::Key_Plus, Qt::KeypadModifier);
    QVERIFY(m_view->isExpanded(at(100, 0)));
    QCOMPARE(key(Qt::Key_Down), at(101, 0));
    QCOMPARE(m_sent->count(), 0);
}

// A layout or a dialog taking the list's size hint shows every column and every row unfolded,
// under the titles, without scrolling.
void TstMultiColTreeView::sizeHintHoldsEveryRowAndColumn()
{
    build(FoldOut, {listRow(1, 100, "Umsatz"), listRow(1, 101, "Inland", 1), listRow(1, 102, "Ausland", 1),
                    listRow(1, 103, "Kosten"), listRow(1, 104, "Sonstig", 1)});
    const QSize hint = m_view->sizeHint();
    int columns = 0;
    for (int column = 0; column < m_view->treeModel()->columnCount(); ++column)
        columns += m_view->columnWidth(column);
    QVERIFY(hint.width() >= columns);
    const int rows = m_view->treeDelegate()->rowHeight() * 5;
    QVERIFY2(hint.height() >= rows + m_view->QTreeView::header()->sizeHint().height(), qPrintable(QString::number(hint.height())));
    QVERIFY(hint.height() < rows + m_view->QTreeView::header()->sizeHint().height() + 2 * m_view->treeDelegate()->rowHeight());
    // A row more makes the hint a row higher.
    QString message;
    auto more = make(m_fixture->context(), listRow(1, 105, "Zins", 1));
    m_view->processIncomingData(more.get(), message);
    auto refresh = listRecord(FoldOut);
    refresh[10165] = 5;
    setField<qint32>(refresh, 24, 6);
    auto record = make(m_fixture->context(), refresh);
    QVERIFY2(m_view->processIncomingData(record.get(), message), qPrintable(message));
    QCOMPARE(m_view->sizeHint().height(), hint.height() + m_view->treeDelegate()->rowHeight());
}

KRS_TEST_MAIN(TstMultiColTreeView)
#include "tst_multicoltreeview.moc"
