/*
 * Checks how a grid layout sorts elements into numbered cells, gives the cells pixel rectangles,
 * finds the element under a point, and handles the cursor mode and the selection area. Tests build
 * grid and elements from records, add the elements by cell number and call placeElements before
 * they read cell rectangles. Cursor and selection functions go in as a ZWQwcur through
 * processCursor; the outcome is read from the grid's state, a log string or signals. All tests
 * share the context made by initTestCase, and their pixel figures take 4 pixels per millimetre.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "model/buttonmodel.h"
#include "model/designmodel.h"
#include "model/krscon.h"
#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "records/zwqwcur.h"
#include "view/forms/formcontext.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/forms/selectionarea.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/zwqeevent.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Lets a ZWQobject pointer travel in a QVariant, as selectionConfirmedByReturn needs when it takes
// the pointer out of the arguments recorded by QSignalSpy.
Q_DECLARE_METATYPE(ZWQobject *)

using FormRecords::LayoutFields;

namespace {

using Elements = std::vector<std::unique_ptr<GRect>>;

// Counts the mouse presses that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

// Input for cursorRecord. With zeros as defaults a test sets just the fields it is about. In the
// paired arrays index 0 belongs to the first corner block and index 1 to the second.
struct CursorFields
{
    quint8 curfkt = 0;
    quint8 shape = 0;
    quint8 selfkt = 0;
    quint8 handles = 0;
    quint8 selectionOptions = 0;
    quint8 labelOptions = 0;
    double labelStart = 0;
    double labelEnd = 0;
    quint32 cursorCells[2] = {0, 0};
    double cursorX[2] = {0, 0};
    quint32 selectionCells[2] = {0, 0};
    double selectionPoints[4] = {0, 0, 0, 0}; // x1, y1, x2, y2
};

ZWQwcur cursorRecord(const CursorFields &fields)
{
    ZWQwcur record;
    record.setValue<qint32>(8, FormRecords::Window);
    record.setValue<qint32>(12, 7);
    record.setValue<quint8>(16, fields.curfkt);
    record.setValue<quint8>(17, fields.shape);
    record.setValue<quint8>(19, fields.selfkt);
    record.setValue<quint8>(21, fields.handles);
    record.setValue<quint8>(22, fields.selectionOptions);
    record.setValue<quint8>(25, fields.labelOptions);
    record.setValue<double>(32, fields.labelStart);
    record.setValue<double>(40, fields.labelEnd);
    // The corner blocks follow each other every 24 bytes. For i = 1 the cursor cell lands at 80
    // and its x at 88, the selection cell at 128 and its point, selectionPoints[2] and [3], at 136
    // and 144.
    for (int i = 0; i < 2; ++i) {
        record.setValue<quint32>(56 + 24 * i, fields.cursorCells[i]);
        record.setValue<double>(64 + 24 * i, fields.cursorX[i]);
        record.setValue<quint32>(104 + 24 * i, fields.selectionCells[i]);
        record.setValue<double>(112 + 24 * i, fields.selectionPoints[2 * i]);
        record.setValue<double>(120 + 24 * i, fields.selectionPoints[2 * i + 1]);
    }
    return record;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, initTestCase first, and a
// slot ending in _data supplies the rows for its namesake. Grids are made anew in each test, but
// the context is shared, so what one test installs there is still present for the next.
class TstInnerAbsGridLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixedGridStartsWithItsCells();
    void cellIndex_data();
    void cellIndex();
    void fixedGridIsCapped();
    void placesInCells_data();
    void placesInCells();
    void spanIsKeptInOneRow();
    void overflowingSpanAddsRows();
    void dynamicGridFollowsWidth();
    void elementAtFollowsTheCells_data();
    void elementAtFollowsTheCells();
    void removalLeavesCell();
    void deleteFromTo_data();
    void deleteFromTo();
    void cursorKeysOutliveTheMode();
    void labelWithoutRange();
    void selectionFunctions();
    void selectionDragSnapsToCells_data();
    void selectionDragSnapsToCells();
    void selectionConfirmedByReturn();
    void areaWithoutMoveBitStays();
    void paintsClippedCells();
    // Last: installs design models into the shared context.
    void iconUnitIsTheDesignSymbolSize();

private:
    std::unique_ptr<InnerAbsGridLayout> makeGrid(int columns, int rows, quint8 eigen = 0x43,
                                                 quint8 feldopt = 0);
    std::unique_ptr<GRect> element(qint32 evsub, qint32 cell, double x, double y, double width,
                                   double height, const QColor &color = Qt::red);

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

// QSignalSpy can record an argument only if its type is registered, as here the InteractionModel
// of showIssue and the ZWQobject pointer of sendZwqObject.
void TstInnerAbsGridLayout::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    qRegisterMetaType<ZWQobject *>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

// Makes a grid without a parent, owned by the caller. 0 columns let the width decide how many fit,
// and 0 rows let the rows grow with the cells. The counts are stored as quint16, so a number above
// 65535 would wrap.
std::unique_ptr<InnerAbsGridLayout> TstInnerAbsGridLayout::makeGrid(int columns, int rows,
                                                                    quint8 eigen, quint8 feldopt)
{
    LayoutFields fields;
    fields.typ = 14;
    fields.layevnr = 7;
    fields.eigen = eigen;
    const auto record = FormRecords::layout(fields);
    record->setValue<quint16>(LayoutRecord::Spalten, quint16(columns));
    record->setValue<quint16>(LayoutRecord::Zeilen, quint16(rows));
    record->setValue<quint8>(LayoutRecord::Feldopt, feldopt);
    // Cells of 20 × 10 mm (80 × 40 pixels) as they stand.
    record->setValue<quint8>(LayoutRecord::Gpos + 1, 19);
    record->setValue<double>(LayoutRecord::Gpos + 40, 20.0);
    record->setValue<double>(LayoutRecord::Gpos + 48, 10.0);
    return std::make_unique<InnerAbsGridLayout>(m_context, 1, record->getPackage(), nullptr);
}

// Makes an element bound for one cell: the cell goes into parevsub, and x and y count in
// millimetres from the cell's corner. addElement is given a bare pointer, so the caller has to
// keep the returned owner while the grid uses the element.
std::unique_ptr<GRect> TstInnerAbsGridLayout::element(qint32 evsub, qint32 cell, double x,
                                                      double y, double width, double height,
                                                      const QColor &color)
{
    auto rect = FormRecords::rect(m_context, evsub, width, height, color, true);
    bc_gpos *block = rect->gpos();
    block->parevsub = cell;
    block->pos = 13;
    block->sizmod = 19;
    block->x = x;
    block->y = y;
    // The position was written straight into the block, so the element has to be told to take it
    // over; placesInCells calls this again after changing the anchors.
    rect->applyPosition();
    return rect;
}

// With both counts fixed, the 4 × 3 cells exist before any element is added, and each index equals
// the cell's place in the list.
void TstInnerAbsGridLayout::fixedGridStartsWithItsCells()
{
    auto grid = makeGrid(4, 3);
    QCOMPARE(grid->cells().size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(grid->cells().at(i).index, i);
    QCOMPARE(grid->elementCount(false), 1);
    QCOMPARE(grid->objectName(), QStringLiteral("GRA layout 7"));
}

// The column cell is where the element must end up, cellCount how many cells exist afterwards. A
// non-zero issue means that one warning is expected, 0 means none.
void TstInnerAbsGridLayout::cellIndex_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("parevsub");
    QTest::addColumn<int>("issue");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("cellCount");

    QTest::newRow("dynamic grid grows to the index") << 0 << 0 << 20 << 0 << 20 << 21;
    QTest::newRow("negative index goes to cell 0") << 0 << 0 << -3 << 279 << 0 << 1;
    QTest::newRow("beyond a fixed grid: last cell") << 4 << 3 << 50 << 269 << 11 << 12;
    // The index is above MaxCells, so the grid does not grow toward it but uses its last cell; a
    // grid that is still empty gets cell 0 for that.
    QTest::newRow("beyond the most cells: last cell, nothing allocated")
        << 0 << 0 << 5000000 << 269 << 0 << 1;
    QTest::newRow("just within the most cells") << 0 << 0 << InnerAbsGridLayout::MaxCells - 1
                                                << 0 << InnerAbsGridLayout::MaxCells - 1
                                                << InnerAbsGridLayout::MaxCells;
}

void TstInnerAbsGridLayout::cellIndex()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, parevsub);
    QFETCH(int, issue);
    QFETCH(int, cell);
    QFETCH(int, cellCount);

    auto rect = element(10, parevsub, 0, 0, 5, 5);
    auto grid = makeGrid(columns, rows);
    QSignalSpy issues(grid.get(), &InnerLayoutBase::showIssue);
    // An unusable index does not make the call fail: the element is kept in a substitute cell and
    // the problem is reported by showIssue.
    QVERIFY(grid->addElement(rect.get()));
    QCOMPARE(grid->cells().size(), cellCount);
    QVERIFY(grid->cells().at(cell).elements.contains(rect.get()));
    QCOMPARE(issues.count(), issue ? 1 : 0);
    if (issue) {
        const auto model = issues.at(0).at(0).value<InteractionModel>();
        QCOMPARE(model.type(), int(krsGlobals::Warning));
        QVERIFY(model.getText().contains(QStringLiteral("element.gpos.parevsub = ")
                                         + QString::number(parevsub)));
    }
}

// 65535 × 65535 is 4294836225, more than an int can hold. The grid is expected to stop at MaxCells
// and to say so in the log.
void TstInnerAbsGridLayout::fixedGridIsCapped()
{
    auto grid = makeGrid(65535, 65535);
    QCOMPARE(grid->cells().size(), InnerAbsGridLayout::MaxCells);
    QVERIFY(m_fixture->log().contains(QStringLiteral("only 100000 cells are kept")));
}

// The anchor says which point of the element lies at (6, 4) in the cell, that is at (26, 14) in
// the grid. Centring takes off half the size: 26 - 4 / 2 = 24 and 14 - 2 / 2 = 13. Right and
// bottom take off all of it: 22 and 12. The codes differ by axis: the centre is 1 for x but 2 for
// y, the far edge 2 for x but 3 for y.
void TstInnerAbsGridLayout::placesInCells_data()
{
    QTest::addColumn<int>("xanchor");
    QTest::addColumn<int>("yanchor");
    QTest::addColumn<QPointF>("position");

    // Cell 5 of a 4-column grid starts at (20, 10) mm; the element is 4 × 2 mm at (6, 4).
    QTest::newRow("top left anchor") << 0 << 0 << QPointF(26, 14);
    QTest::newRow("centred") << 1 << 2 << QPointF(24, 13);
    QTest::newRow("right and bottom") << 2 << 3 << QPointF(22, 12);
}

// Before placement x and y count from the cell, afterwards from the grid, because placement writes
// its result back into the element's block.
void TstInnerAbsGridLayout::placesInCells()
{
    QFETCH(int, xanchor);
    QFETCH(int, yanchor);
    QFETCH(QPointF, position);

    auto rect = element(10, 5, 6, 4, 4, 2);
    rect->gpos()->xanchor = quint8(xanchor);
    rect->gpos()->yanchor = quint8(yanchor);
    rect->applyPosition();
    auto grid = makeGrid(4, 3);
    grid->addElement(rect.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    QCOMPARE(grid->cellPixels(), QSize(80, 40));
    QCOMPARE(grid->cells().at(5).rect, QRect(80, 40, 80, 40));
    QCOMPARE(QPointF(rect->gpos()->x, rect->gpos()->y), position);
    QCOMPARE(grid->sizeHint(), QSize(320, 120));
    // Times 4 turns millimetres into pixels, and the added pixel puts the point inside the element
    // instead of on its corner: (26, 14) becomes (105, 57).
    QCOMPARE(grid->elementAt(QPoint(qRound(position.x() * 4) + 1, qRound(position.y() * 4) + 1),
                             grid->elements(), nullptr),
             rect.get());
}

// Cells are placed in index order, and one that does not fit into the rest of its row starts the
// next. Cell 1 fills row 0 behind cell 0, cells 2 and 3 open row 1, and cell 4, cut down to a full
// row, goes to row 2 and leaves two columns of row 1 empty.
void TstInnerAbsGridLayout::spanIsKeptInOneRow()
{
    auto wide = element(10, 1, 0, 0, 5, 5);
    // With flag 0x02 the block's evsub counts the further cells covered, so 2 means three columns
    // in all.
    wide->gpos()->flags |= 0x02;
    wide->gpos()->evsub = 2;
    auto huge = element(11, 4, 0, 0, 5, 5);
    huge->gpos()->flags |= 0x02;
    huge->gpos()->evsub = 1000;
    auto grid = makeGrid(4, 0);
    grid->addElement(wide.get());
    grid->addElement(huge.get());
    QCOMPARE(grid->cells().at(1).span, 2);
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    // Cell 1 covers columns 1 to 3; cell 2 no longer fits into row 0.
    QCOMPARE(grid->cells().at(2).rect.topLeft(), QPoint(0, 40));
    QCOMPARE(grid->cells().at(3).rect.topLeft(), QPoint(80, 40));
    // A span beyond the grid covers one row, not more.
    QCOMPARE(grid->cells().at(4).rect.topLeft(), QPoint(0, 80));
}

// In 3 columns cell 0 stands alone in row 0, cell 1 takes row 1, cells 2 to 4 take row 2 and cell
// 5 starts row 3, at y = 3 × 40.
void TstInnerAbsGridLayout::overflowingSpanAddsRows()
{
    auto wide = element(10, 1, 0, 0, 5, 5);
    wide->gpos()->flags |= 0x02;
    wide->gpos()->evsub = 2;
    auto grid = makeGrid(3, 2);
    grid->addElement(wide.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    // Cell 1 fills row 1 alone, so the six cells need four rows.
    QCOMPARE(grid->cells().at(5).rect.topLeft(), QPoint(0, 120));
    QCOMPARE(grid->gridRows(), 4);
    QCOMPARE(grid->sizeHint().height(), 160);
    // A coupled height is shared among the rows actually placed.
    grid->processChangeHeight(320);
    // 320 pixels over the 4 placed rows give 80; over the 2 rows of the record they would give
    // 160.
    QCOMPARE(grid->cellPixels().height(), 80);
}

// The column count is the width divided by the cell width, rounded down: 400 / 80 gives 5, while
// 250 / 80 and 260 / 80 both give 3. placeElements returns whether it had to place anything, so
// going from 250 to 260 returns false.
void TstInnerAbsGridLayout::dynamicGridFollowsWidth()
{
    Elements elements;
    for (int i = 0; i < 10; ++i)
        elements.push_back(element(10 + i, i, 1, 1, 5, 5));
    auto grid = makeGrid(0, 0);
    for (const auto &e : elements)
        grid->addElement(e.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    QCOMPARE(grid->gridColumns(), 5);
    QCOMPARE(grid->gridRows(), 2);
    QCOMPARE(grid->cells().at(5).rect.topLeft(), QPoint(0, 40));
    // Narrower: three columns, four rows.
    QVERIFY(grid->placeElements(QSize(250, 400), 0, false));
    QCOMPARE(grid->gridColumns(), 3);
    QCOMPARE(grid->cells().at(9).rect.topLeft(), QPoint(0, 120));
    QCOMPARE(grid->sizeHint(), QSize(240, 160));
    // A new width that keeps the columns needs no placement.
    QVERIFY(!grid->placeElements(QSize(260, 400), 0, false));
    grid->clearElements();
    QCOMPARE(grid->cells().size(), 0);
    QCOMPARE(grid->sizeHint(), QSize(0, 0));
}

// The text picks a branch of the test. "none" matches no branch, so that row compares the same
// placement twice.
void TstInnerAbsGridLayout::elementAtFollowsTheCells_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("as placed") << "none";
    QTest::newRow("narrower") << "narrower";
    QTest::newRow("cells added") << "add";
    QTest::newRow("element removed") << "remove";
    QTest::newRow("wider cells") << "widen";
    QTest::newRow("cleared") << "clear";
}

// The pointer's cell and element in a grid of many cells come from indexes of the cells and of
// the focus elements; they must answer as walking the cells and the elements would, after
// every change of the cells or the elements.
void TstInnerAbsGridLayout::elementAtFollowsTheCells()
{
    QFETCH(QString, change);
    Elements elements;
    auto grid = makeGrid(0, 0);
    // Two elements in every cell, the second smaller, on top of the first.
    for (int i = 0; i < 60; ++i) {
        elements.push_back(element(100 + 2 * i, i, 1, 1, 15, 8));
        grid->addElement(elements.back().get());
        elements.push_back(element(101 + 2 * i, i, 4, 2, 5, 4, Qt::blue));
        grid->addElement(elements.back().get());
    }
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    // The indexes come into play from IndexedFrom cells on; with fewer, the comparison would say
    // nothing about them.
    QVERIFY(grid->cells().size() >= InnerAbsGridLayout::IndexedFrom);
    const QList<GElement *> &focus = grid->focusElements();
    // The plain answer to compare with. The first cell that holds the point decides, and its
    // elements are tried from last to first, because later ones lie on top. If none matches, the
    // search ends there without trying another cell.
    const auto walked = [&grid, &focus](const QPoint &point) -> GElement * {
        for (const InnerAbsGridLayout::Cell &cell : grid->cells()) {
            if (!cell.rect.contains(point))
                continue;
            for (int i = cell.elements.size() - 1; i >= 0; --i) {
                GElement *element = cell.elements.at(i);
                if (!element->isHidden() && element->pixelRect().contains(point)
                    && focus.contains(element))
                    return element;
            }
            return nullptr;
        }
        return nullptr;
    };
    // Reads the size anew on each call, so it covers the grid as it then stands. The points begin
    // 3 pixels outside and may run past the far edges, which also tests places that belong to no
    // cell.
    const auto compareEverywhere = [&]() -> bool {
        const QSize size = grid->sizeHint();
        for (int y = -3; y <= size.height() + 3; y += 3) {
            for (int x = -3; x <= size.width() + 3; x += 3) {
                if (grid->elementAt(QPoint(x, y), focus, nullptr) != walked(QPoint(x, y))) {
                    qWarning("differs at %d, %d", x, y);
                    return false;
                }
            }
        }
        return true;
    };
    QVERIFY(compareEverywhere());
    // 5 mm right and 3 mm down in cell 1 is covered by both of its elements; the upper one,
    // elements[2 * 1 + 1], has to win.
    QCOMPARE(grid->elementAt(QPoint(80 + 4 * 5, 4 * 3), focus, nullptr), elements[3].get());
    if (change == QLatin1String("narrower")) {
        QVERIFY(grid->placeElements(QSize(250, 400), 0, false));
        QCOMPARE(grid->gridColumns(), 3);
        // Cell 3 now starts the second row.
        QCOMPARE(grid->elementAt(QPoint(4 * 5, 40 + 4 * 3), focus, nullptr), elements[7].get());
    } else if (change == QLatin1String("add")) {
        for (int i = 60; i < 70; ++i) {
            elements.push_back(element(100 + 2 * i, i, 1, 1, 15, 8, Qt::green));
            grid->addElement(elements.back().get());
        }
        QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
        const QPoint last = grid->cells().at(69).rect.topLeft() + QPoint(8, 8);
        QCOMPARE(grid->elementAt(last, focus, nullptr), elements.back().get());
    } else if (change == QLatin1String("remove")) {
        QString log;
        QVERIFY(grid->removeElement(4, 101 + 2 * 1, &log));
        // The first element of cell 1 shows again where the second was.
        QCOMPARE(grid->elementAt(QPoint(80 + 4 * 5, 4 * 3), focus, nullptr), elements[2].get());
    } else if (change == QLatin1String("widen")) {
        // The 5 columns go from 400 to 800 pixels, 160 each, so the rectangles change while the
        // number of cells does not.
        grid->processChangeWidth(grid->sizeHint().width() * 2);
        QCOMPARE(grid->cells().at(1).rect.width(), 160);
        QVERIFY(grid->placeElements(QSize(400, 400), 0, true));
    } else if (change == QLatin1String("clear")) {
        grid->clearElements();
        QCOMPARE(grid->elementAt(QPoint(10, 10), focus, nullptr), nullptr);
    }
    // For the cleared grid the size is 0 × 0, which leaves the points from -3 to 3, where both
    // answers must be null.
    QVERIFY(compareEverywhere());
}

void TstInnerAbsGridLayout::removalLeavesCell()
{
    auto first = element(10, 2, 0, 0, 5, 5);
    auto second = element(11, 2, 6, 0, 5, 5);
    auto grid = makeGrid(4, 3);
    grid->addElement(first.get());
    grid->addElement(second.get());
    QString log;
    // Removal takes the element out of the grid, but the test still owns it. A second try for the
    // same evsub finds nothing, returns false and logs the number.
    QVERIFY(grid->removeElement(4, 10, &log));
    QCOMPARE(grid->cells().at(2).elements, QList<GElement *> {second.get()});
    QVERIFY(!grid->removeElement(4, 10, &log));
    QVERIFY(log.contains(QStringLiteral("evsub = 10")));
    // Replacing the cell's content.
    auto third = element(12, 2, 0, 0, 5, 5);
    third->gpos()->replace = 2;
    grid->addElement(third.get());
    QCOMPARE(grid->cells().at(2).elements, QList<GElement *> {third.get()});
    QVERIFY(!grid->findElement(4, 11));
}

void TstInnerAbsGridLayout::deleteFromTo_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("emptied"); // cells
    QTest::newRow("a range") << 2 << 4 << QList<int>{2, 3, 4};
    QTest::newRow("one cell") << 3 << 3 << QList<int>{3};
    QTest::newRow("from the first cell") << 0 << 1 << QList<int>{0, 1};
}

// g/1 0x800 marks the first cell of a range, 0x1000 its last: exactly those cells are emptied,
// the first included.
void TstInnerAbsGridLayout::deleteFromTo()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, emptied);
    Elements elements;
    auto grid = makeGrid(4, 3);
    // Fills cells 0 to 6, so every range in the rows has filled neighbours that must survive.
    for (int cell = 0; cell < 7; ++cell) {
        elements.push_back(element(20 + cell, cell, 0, 0, 5, 5));
        grid->addElement(elements.back().get());
    }
    const auto command = [](quint64 fkt, qint32 cell) {
        ZWQbcgcmd record;
        record.setValue<quint64>(8, fkt);
        record.setValue<qint32>(24, cell);
        return record;
    };
    // The range takes both commands, in this order: the first names where it starts, the second
    // where it ends. When from equals to, both name the same cell.
    grid->processDeleteCommand(command(0x800, from));
    grid->processDeleteCommand(command(0x1000, to));
    for (int cell = 0; cell < 7; ++cell) {
        const bool gone = emptied.contains(cell);
        QCOMPARE(grid->cells().at(cell).elements.isEmpty(), gone);
        QCOMPARE(grid->findElement(4, 20 + cell) == nullptr, gone);
    }
}

// Steers the real pointer with keys sent to the window and counts the presses that Return produces
// in the grid. This needs an active window and a platform that lets a program move the pointer,
// hence the check of QCursor::pos() before the first key.
void TstInnerAbsGridLayout::cursorKeysOutliveTheMode()
{
    QWidget window;
    window.resize(400, 300);
    auto rect = element(10, 0, 0, 0, 20, 10);
    auto grid = makeGrid(4, 3);
    // The grid now belongs to the window as a child and to its unique_ptr. Being declared after
    // the window, it is destroyed first and leaves the window's child list; in the other order the
    // window would delete it and the unique_ptr would do so again.
    grid->setParent(&window);
    grid->addElement(rect.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    grid->resize(grid->sizeHint());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    PressCounter presses;
    grid->installEventFilter(&presses);

    CursorFields on;
    on.curfkt = 1;
    on.shape = 1;
    on.cursorCells[1] = 5;
    QString log;
    QVERIFY(grid->processCursor(cursorRecord(on), &log));
    // The same record a second time: starting a mode that is already on must not double the steps,
    // as the 3 pixels for 3 key presses show below.
    QVERIFY(grid->processCursor(cursorRecord(on), &log));
    QVERIFY(grid->isCursorModeOn());
    QVERIFY(grid->isKeyFilterInstalled());
    QCOMPARE(grid->cursorShape(), Qt::CrossCursor);
    // The cursor blocks name cells 0 and 5. Cell 5 is column 1 of row 1, so the area spans two
    // columns and two rows.
    QCOMPARE(grid->cursorArea(), QRect(0, 0, 160, 80));

    const QPoint start = window.mapToGlobal(QPoint(100, 50));
    QCursor::setPos(start);
    QCOMPARE(QCursor::pos(), start);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&window, Qt::Key_Left);
    QCOMPARE(QCursor::pos(), start - QPoint(3, 0));
    QTest::keyClick(&window, Qt::Key_Down);
    QCOMPARE(QCursor::pos(), start + QPoint(-3, 1));
    QTest::keyClick(&window, Qt::Key_Return);
    // The press may come later through the event loop, so the test waits for it instead of
    // comparing at once.
    QTRY_COMPARE_WITH_TIMEOUT(presses.presses, 1, 30000);

    // Ended: the shape goes back, the keys that reach the parent still steer the pointer.
    CursorFields off;
    off.curfkt = 2;
    QVERIFY(grid->processCursor(cursorRecord(off), &log));
    QVERIFY(!grid->isCursorModeOn());
    QVERIFY(grid->isKeyFilterInstalled());
    QCOMPARE(grid->cursorShape(), Qt::ArrowCursor);
    QCursor::setPos(start);
    QTest::keyClick(&window, Qt::Key_Left);
    QCOMPARE(QCursor::pos(), start - QPoint(1, 0));
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(presses.presses, 2, 30000);
    grid->setParent(nullptr);
}

void TstInnerAbsGridLayout::labelWithoutRange()
{
    auto grid = makeGrid(4, 3);
    CursorFields on;
    on.curfkt = 1;
    on.labelOptions = 0x01 | 0x08;
    on.labelStart = 10;
    on.labelEnd = 110;
    on.cursorX[0] = 0;
    on.cursorX[1] = 100;
    QString log;
    QVERIFY(grid->processCursor(cursorRecord(on), &log));
    QVERIFY(grid->labelText(QPoint(50, 0)).contains(QStringLiteral("50")));
    // Both cursor blocks at one x: no division by zero, the start value.
    on.cursorX[1] = 0;
    QVERIFY(grid->processCursor(cursorRecord(on), &log));
    const QString text = grid->labelText(QPoint(50, 0));
    // A floating-point division by zero does not stop the program but shows up as inf or nan in
    // the text, so both are looked for. The text is printed if the check fails.
    QVERIFY2(!text.contains(QStringLiteral("inf")) && !text.contains(QStringLiteral("nan")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("10")), qPrintable(text));
}

// Takes one grid through a chain of records, each acting on the state the one before left: cells
// out of range, a refused rectangle, a fresh area, and its removal together with an unknown
// curfkt.
void TstInnerAbsGridLayout::selectionFunctions()
{
    QString log;
    {
        auto rect = element(10, 0, 0, 0, 5, 5);
        auto grid = makeGrid(5, 10);
        grid->addElement(rect.get());
        QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
        CursorFields select;
        select.selfkt = 1;
        select.selectionCells[0] = 100;
        select.selectionCells[1] = 120;
        QVERIFY(grid->processCursor(cursorRecord(select), &log));
        QVERIFY(grid->selectionArea());
        // The 5 × 10 cells end at 49, so 100 and 120 are both brought down to 49 and the area
        // covers just that cell.
        QCOMPARE(grid->selectionArea()->topLeft().cell, 49u);
        QCOMPARE(grid->selectionArea()->bottomRight().cell, 49u);
        QCOMPARE(grid->selectionArea()->geometry(), grid->cells().at(49).rect);

        // With option 0x02 the corners are given as points. Here x1 = 30 lies to the right of x2 =
        // 20, so the record is refused, and the earlier area goes as well.
        CursorFields badMm;
        badMm.selfkt = 1;
        badMm.selectionOptions = 0x02;
        badMm.selectionPoints[0] = 30;
        badMm.selectionPoints[1] = 10;
        badMm.selectionPoints[2] = 20;
        badMm.selectionPoints[3] = 40;
        log.clear();
        QVERIFY(!grid->processCursor(cursorRecord(badMm), &log));
        QVERIFY(!grid->selectionArea());
        QVERIFY(log.endsWith(QStringLiteral(
            " selberol.x = 30, selberol.y = 10, selberur.x = 20, selberur.y = 40")));

        CursorFields again = select;
        QVERIFY(grid->processCursor(cursorRecord(again), &log));
        // The unknown curfkt 7 is logged but does not stop the rest: selfkt 2 still removes the
        // area, and the call returns true.
        CursorFields strange;
        strange.curfkt = 7;
        strange.selfkt = 2;
        log.clear();
        QVERIFY(grid->processCursor(cursorRecord(strange), &log));
        QVERIFY(!grid->selectionArea());
        QVERIFY(log.endsWith(QStringLiteral(", wcur.curfkt = 7,")));
    }
}

// A pitch is one cell width of 80 pixels, and the move is rounded to the nearest whole cell: 112
// pixels give 1, 128 give 2 and -48 give -1.
void TstInnerAbsGridLayout::selectionDragSnapsToCells_data()
{
    QTest::addColumn<double>("pitches");
    QTest::addColumn<int>("cells");

    QTest::newRow("1.4 pitches: one cell") << 1.4 << 1;
    QTest::newRow("1.6 pitches: two cells") << 1.6 << 2;
    QTest::newRow("-0.6 pitches: one cell back") << -0.6 << -1;
}

// Calls moveSelection directly with the data a drag would carry, so no real drag has to run. Cells
// 6 and 7 are columns 1 and 2 of row 1, which leaves room for one cell to the left and two to the
// right.
void TstInnerAbsGridLayout::selectionDragSnapsToCells()
{
    QFETCH(double, pitches);
    QFETCH(int, cells);

    auto rect = element(10, 0, 0, 0, 5, 5);
    auto grid = makeGrid(5, 4);
    grid->addElement(rect.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    CursorFields select;
    select.selfkt = 1;
    select.handles = 0x01;
    select.selectionCells[0] = 6;
    select.selectionCells[1] = 7;
    QString log;
    QVERIFY(grid->processCursor(cursorRecord(select), &log));
    SelectionArea *area = grid->selectionArea();
    QVERIFY(area);
    const QPoint origin = area->pos();
    QCOMPARE(origin, QPoint(80, 40));
    QMimeData mime;
    // The numbers travel as decimal text: the two start cells, then the area's corner and the
    // pointer position when the drag began. The new pointer position is given relative to that
    // pressed point, so the distance moved counts and not the place where the area was held.
    mime.setData(QStringLiteral("application/startBerOL"), "6");
    mime.setData(QStringLiteral("application/startBerUR"), "7");
    mime.setData(QStringLiteral("application/absDragStartOLPos.x"), QByteArray::number(origin.x()));
    mime.setData(QStringLiteral("application/absDragStartOLPos.y"), QByteArray::number(origin.y()));
    const QPoint pressed = origin + QPoint(10, 10);
    mime.setData(QStringLiteral("application/absDragStartMausPos.x"),
                 QByteArray::number(pressed.x()));
    mime.setData(QStringLiteral("application/absDragStartMausPos.y"),
                 QByteArray::number(pressed.y()));
    QVERIFY(grid->moveSelection(&mime, pressed + QPoint(int(std::lround(pitches * 80)), 0)));
    QCOMPARE(area->pos(), origin + QPoint(cells * 80, 0));
    QCOMPARE(int(area->topLeft().cell), 6 + cells);
    QCOMPARE(int(area->bottomRight().cell), 7 + cells);
    // Outside every cell: refused.
    QVERIFY(!grid->moveSelection(&mime, pressed + QPoint(0, 2000)));

    // A drag that is not the grid's own selection area is not taken.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The data is the same that moveSelection accepted. The event is made by hand while no drag is
    // running, so it has no source widget, and that has to be enough for a refusal.
    QCoreApplication::sendEvent(grid.get(), &enter);
    QVERIFY(!enter.isAccepted());
}

// Return over the area acts as a click there, and a click sends a ZWQeevent. The event names the
// elements in the corner cells, evsub 10 from cell 1 and evsub2 11 from cell 2, and carries the
// record's points unchanged.
void TstInnerAbsGridLayout::selectionConfirmedByReturn()
{
    QWidget window;
    window.resize(400, 300);
    Elements elements;
    elements.push_back(element(10, 1, 0, 0, 20, 10));
    elements.push_back(element(11, 2, 0, 0, 20, 10));
    auto grid = makeGrid(4, 3);
    grid->setParent(&window);
    for (const auto &e : elements)
        grid->addElement(e.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    grid->resize(grid->sizeHint());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    CursorFields select;
    select.selfkt = 1;
    select.handles = 0x01 | 0x02;
    select.selectionCells[0] = 1;
    select.selectionCells[1] = 2;
    select.selectionPoints[0] = 1.5;
    select.selectionPoints[1] = 2.5;
    select.selectionPoints[2] = 3.5;
    select.selectionPoints[3] = 4.5;
    QString log;
    QVERIFY(grid->processCursor(cursorRecord(select), &log));
    SelectionArea *area = grid->selectionArea();
    QVERIFY(area);
    QSignalSpy sent(grid.get(), &InnerLayoutBase::sendZwqObject);
    QCursor::setPos(grid->mapToGlobal(area->geometry().center()));
    QTest::keyClick(grid.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    // The signal hands over a bare pointer and nothing else in this test receives it, so the test
    // deletes the object, here and again for the second signal.
    std::unique_ptr<ZWQobject> object(sent.at(0).at(0).value<ZWQobject *>());
    auto *event = dynamic_cast<ZWQeevent *>(object.get());
    QVERIFY(event);
    QCOMPARE(int(event->fields().evtyp), 26);
    QCOMPARE(event->fields().evnr, FormRecords::Window);
    QCOMPARE(event->fields().evsub, 10);
    QCOMPARE(event->fields().evsub2, 11);
    QCOMPARE(event->fields().x1, 1.5);
    QCOMPARE(event->fields().y2, 4.5);

    // Resized by the right handle and released: nothing sent; a click then confirms.
    area->update();
    // render() paints at once, while update() would wait for the event loop, so the area has been
    // painted before its handle is asked for.
    QImage image(area->size(), QImage::Format_ARGB32);
    area->render(&image);
    const QRectF handle = area->handleRect(SelectionArea::RightEdge);
    QVERIFY(!handle.isEmpty());
    const QPoint onHandle = handle.center().toPoint();
    // Hovering alone picks the mode: it is RightEdge before any button is down, and the press that
    // follows starts the resize.
    QTest::mouseMove(area, onHandle);
    QCOMPARE(area->mode(), int(SelectionArea::RightEdge));
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, onHandle);
    QMouseEvent drag(QEvent::MouseMove, onHandle + QPoint(30, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drag);
    // The right edge follows the pointer, so the width equals the pointer's x within the area.
    QCOMPARE(area->width(), onHandle.x() + 30);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, onHandle + QPoint(30, 0));
    QCOMPARE(sent.count(), 1);
    // Press and release at one point, with no resize between them, count as a confirmation; the
    // release that ended the resize did not.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(sent.count(), 2);
    delete sent.at(1).at(0).value<ZWQobject *>();
    grid->setParent(nullptr);
}

// handles stays 0, so the move bit 0x01, set in selectionDragSnapsToCells, is missing. A press
// inside still sets the mode to Move, so the mode alone does not tell whether the area can be
// dragged.
void TstInnerAbsGridLayout::areaWithoutMoveBitStays()
{
    auto rect = element(10, 0, 0, 0, 5, 5);
    auto grid = makeGrid(4, 3);
    grid->addElement(rect.get());
    QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
    CursorFields select;
    select.selfkt = 1;
    select.selectionCells[0] = 1;
    select.selectionCells[1] = 1;
    QString log;
    QVERIFY(grid->processCursor(cursorRecord(select), &log));
    SelectionArea *area = grid->selectionArea();
    QVERIFY(area);
    QVERIFY(!area->isMovable());
    const QRect before = area->geometry();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    // Far beyond the start-drag distance: an area without the move bit starts no drag.
    QMouseEvent move(QEvent::MouseMove, QPoint(70, 35), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(area, &move);
    QCOMPARE(area->geometry(), before);
    QCOMPARE(area->mode(), int(SelectionArea::Move));
}

void TstInnerAbsGridLayout::paintsClippedCells()
{
    // Placement rewrites the positions in the elements' blocks, so each run makes new elements
    // instead of placing the first ones again.
    for (const quint8 feldopt : {quint8(0), quint8(0x02)}) {
        Elements elements;
        // Wider than its cell: clipped at the cell's edge unless feldopt 0x02.
        elements.push_back(element(10, 0, 2, 2, 30, 6, Qt::blue));
        elements.push_back(element(11, 3, 2, 2, 10, 6, Qt::darkGreen));
        elements.push_back(element(12, 5, 10, 5, 8, 4, Qt::darkRed));
        auto grid = makeGrid(3, 2, 0x43 | 0x20, feldopt);
        grid->setGridLineWidth(0.25);
        grid->setGridColor(Qt::black);
        for (const auto &e : elements)
            grid->addElement(e.get());
        QVERIFY(grid->placeElements(QSize(400, 400), 0, false));
        grid->resize(grid->sizeHint());
        QImage image(grid->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        grid->render(&image);
        QVERIFY(image.save(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/tst_innerabsgridlayout_feldopt%1.png").arg(feldopt)));
        // 2 mm into cell 1 (x = 88 px) the blue element shows only without clipping.
        const QColor beyond(image.pixel(90, 20));
        // Pixel (90, 20) is 22.5 mm across and 5 mm down. The blue element spans 2 to 32 mm by 2
        // to 8 mm, but its cell ends at 20 mm.
        QCOMPARE(beyond == QColor(Qt::blue), feldopt == 0x02);
    }
}

// A cell at least three icon units wide: the unit is the design's symbol size times the
// symbol scale, whatever size the button design gives its symbols.
void TstInnerAbsGridLayout::iconUnitIsTheDesignSymbolSize()
{
    // Makes a zeroed record that starts with its own length in 4 bytes, followed by the group and
    // the number in bytes 4 and 5.
    auto bytes = [](int size, char group, quint8 number) {
        QByteArray record(size, '\0');
        const quint32 length = quint32(size);
        std::memcpy(record.data(), &length, sizeof length);
        record[4] = group;
        record[5] = char(number);
        return record;
    };
    // memcpy writes the double at any offset, whatever the alignment of the byte array's data.
    auto put = [](QByteArray &record, int offset, double value) {
        std::memcpy(record.data() + offset, &value, sizeof value);
    };
    QByteArray configuration = bytes(144, 'i', 1);
    put(configuration, 24, 2.0);
    KrsCon krsCon(configuration.constData());
    // The context is handed the address of a model that ends with this function, so new tests
    // belong above this one.
    m_context->setModel(GlobalContext::ClientConfiguration, &krsCon, true);
    QByteArray buttons = bytes(304, 's', 5);
    // Differs from the design's 5.0 on purpose: a unit taken from the buttons would give 3 × 8 × 2
    // = 48 instead of 30.
    put(buttons, 160, 8.0);
    ButtonModel buttonModel(buttons.constData(), m_context);
    m_context->setModel(GlobalContext::Buttons, &buttonModel, true);
    QByteArray design = bytes(648, 's', 2);
    put(design, 328, 5.0);
    DesignModel designModel(design.constData(), m_context);
    m_context->setModel(GlobalContext::ElementDesign, &designModel, true);

    LayoutFields fields;
    fields.typ = 14;
    fields.layevnr = 7;
    const auto record = FormRecords::layout(fields);
    record->setValue<quint16>(LayoutRecord::Spalten, 2);
    record->setValue<quint16>(LayoutRecord::Zeilen, 1);
    // The record is filled here and not by makeGrid, which fixes the cells at 20 × 10 mm. With
    // 0x10 set, the 3.0 at Gpos + 24 counts icon units.
    record->setValue<quint8>(LayoutRecord::Feldopt, 0x10);
    record->setValue<double>(LayoutRecord::Gpos + 24, 3.0);
    InnerAbsGridLayout grid(m_context, 1, record->getPackage(), nullptr);
    grid.updateFrameStyle();
    QCOMPARE(grid.cellSizeMm().width(), 3 * 5.0 * 2.0);
}

KRS_TEST_MAIN(TstInnerAbsGridLayout)
#include "tst_innerabsgridlayout.moc"
