#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/multicoltreemodel.h"
#include "records/recordcatalogue.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/lists/customtreeitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/lists/multicoltreeview.h"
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
    void ctrlClickTogglesOneRow();
    void markingDragRestoresRowsItGivesBack();
    void unmarkingDragUnmarksThePassedRows();
    void marksReportedInRecordsOfFourThousand();
    void listFunctionsMarkRanges();
    void columnWidthsAfterResize();
    void columnWidthsFromTheListRecord();
    void headerClickBecomesAnEvent_data();
    void headerClickBecomesAnEvent();
    void iconSizeAndRowHeightFromTheListRecord();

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

KRS_TEST_MAIN(TstMultiColTreeView)
#include "tst_multicoltreeview.moc"
