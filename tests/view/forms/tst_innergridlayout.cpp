/*
 * Checks how a grid layout derives its cells, places elements, reports mouse drags and paints its
 * lines, against numbers worked out by hand. makeLayout builds a layout from a record with the
 * wanted columns and rows, addRects fills it with rectangles numbered from 10, and a test then
 * calls placeElements before it reads positions or pixels. Element sizes are in millimetres, while
 * available space and painting are in pixels. The tests share one context, which initTestCase has
 * to create before any of them runs. Signals are caught with spies, and their byte buffers are
 * turned back into event records.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "view/forms/formcontext.h"
#include "view/forms/innergridlayout.h"
#include "view/windows/layoutrecord.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

using Elements = std::vector<std::unique_ptr<GRect>>;

// Rebuilds the event record from the raw bytes that sendEvent carries. The copy with memcpy avoids
// reading the buffer through a pointer of another type; it needs the event to start at the first
// byte of the buffer.
bceeventTyp eventOf(const QList<QVariant> &arguments)
{
    const bcallTyp buffer = arguments.at(0).value<bcallTyp>();
    bceeventTyp event;
    std::memcpy(&event, buffer.bytes, sizeof event);
    return event;
}

} // namespace

class TstInnerGridLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placesCells_data();
    void placesCells();
    void fixedGridOverflowWarnsOnce();
    void removalKeepsCellOfRemainingElements();
    void hiddenAndAttachedTakeNoCell();
    void dragReportsBlock_data();
    void dragReportsBlock();
    void paintsGridLines();

private:
    std::unique_ptr<InnerGridLayout> makeLayout(LayoutFields fields, int columns, int rows);
    Elements addRects(InnerGridLayout *layout, int count, double width, double height,
                      bool active = false);

    // Owns the context; m_context below is a plain pointer into it and is valid only while the
    // fixture lives.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstInnerGridLayout::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so both argument types must be known to the
    // meta-type system before the first spy is created.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

std::unique_ptr<InnerGridLayout> TstInnerGridLayout::makeLayout(LayoutFields fields, int columns,
                                                                int rows)
{
    // Overwrites whatever typ the caller set, so every layout from here is of the same type. The
    // fields come in by value, which leaves the caller's copy alone.
    fields.typ = 13;
    const auto record = FormRecords::layout(fields);
    // A column or row count of 0 is passed on as it is and leaves that dimension for the layout to
    // derive from the elements.
    record->setValue<quint16>(LayoutRecord::Spalten, quint16(columns));
    record->setValue<quint16>(LayoutRecord::Zeilen, quint16(rows));
    return std::make_unique<InnerGridLayout>(m_context, 1, record->getPackage(), nullptr);
}

// The layout gets bare pointers while the returned vector owns the rectangles, so the caller has
// to hold on to the result for as long as it uses the layout. Element i gets evsub 10 + i, which
// the drag test relies on to turn an index into an event number.
Elements TstInnerGridLayout::addRects(InnerGridLayout *layout, int count, double width,
                                      double height, bool active)
{
    Elements elements;
    for (int i = 0; i < count; ++i) {
        elements.push_back(FormRecords::rect(m_context, 10 + i, width, height,
                                             QColor::fromHsv((i * 37) % 360, 200, 230), active));
        layout->addElement(elements.back().get());
    }
    return elements;
}

void TstInnerGridLayout::placesCells_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("count");
    // The available room is in pixels but the expected cell is in millimetres: 340 pixels are 85
    // mm, which holds 8 cells of 10 mm. Ten elements then need 2 rows of 5, and 85 / 5 gives 17 mm
    // a cell.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSizeF>("cell");
    QTest::addColumn<int>("columnCount");
    QTest::addColumn<int>("rowCount");

    // Elements 10 × 5 mm; 4 pixels a millimetre.
    QTest::newRow("derived: 10 in room for 8 give 2 rows of 5, widened to whole mm")
        << 0 << 0 << 10 << QSize(340, 400) << QSizeF(17, 5) << 5 << 2;
    // 85 mm shared by 3 columns is 28.33 mm, and the cell keeps the whole 28.
    QTest::newRow("derived: fewer than fit stay in one row")
        << 0 << 0 << 3 << QSize(340, 400) << QSizeF(28, 5) << 3 << 1;
    // 360 pixels are 90 mm, so each of 3 columns gets 30 mm. Seven elements fill 3 rows, and
    // without a fixed row count the height stays at the elements' 5 mm.
    QTest::newRow("three columns share the width") << 3 << 0 << 7 << QSize(360, 400)
                                                   << QSizeF(30, 5) << 3 << 3;
    // 200 pixels are 50 mm, so 2 rows get 25 mm each. Five elements in 2 rows need 3 columns,
    // which stay 10 mm wide although 90 mm are available.
    QTest::newRow("two rows share the height") << 0 << 2 << 5 << QSize(360, 200)
                                               << QSizeF(10, 25) << 3 << 2;
}

void TstInnerGridLayout::placesCells()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, count);
    QFETCH(QSize, available);
    QFETCH(QSizeF, cell);
    QFETCH(int, columnCount);
    QFETCH(int, rowCount);

    auto layout = makeLayout(LayoutFields(), columns, rows);
    const Elements elements = addRects(layout.get(), count, 10, 5);
    QVERIFY(layout->placeElements(available, 0, false));
    QCOMPARE(layout->columnCount(), columnCount);
    QCOMPARE(layout->rowCount(), rowCount);
    QCOMPARE(layout->cellSize(), cell);
    // Cells are filled row by row, even where only the row count is fixed. With 5 columns of 17 ×
    // 5 mm, element 7 stands in column 2 of row 1, at x = 34 and y = 5. Each element is also
    // assigned the whole cell, not its own 10 × 5 mm.
    for (int i = 0; i < count; ++i) {
        const bc_gpos *block = elements.at(size_t(i))->gpos();
        QCOMPARE(block->x, (i % columnCount) * cell.width());
        QCOMPARE(block->y, (i / columnCount) * cell.height());
        QCOMPARE(elements.at(size_t(i))->assignedSize(), cell);
    }
    // The hint covers the cells in use and not the room offered: 5 columns of 17 mm and 2 rows of
    // 5 mm give 340 × 40 pixels.
    QCOMPARE(layout->sizeHint(),
             QSize(qRound(columnCount * cell.width() * 4), qRound(rowCount * cell.height() * 4)));
    // No new size, nothing new added: no placement.
    QVERIFY(!layout->placeElements(available, 0, false));
}

void TstInnerGridLayout::fixedGridOverflowWarnsOnce()
{
    LayoutFields fields;
    fields.layevnr = 8;
    fields.grox = 1;
    // Three columns by two rows make 6 cells, one fewer than the 7 elements added below.
    auto layout = makeLayout(fields, 3, 2);
    QSignalSpy issues(layout.get(), &InnerLayoutBase::showIssue);
    const Elements elements = addRects(layout.get(), 7, 10, 5);
    QVERIFY(layout->placeElements(QSize(360, 400), 0, false));
    QCOMPARE(issues.count(), 1);
    // Taking the issue out empties the spy, so the count of 0 at the end speaks for the second
    // placement alone.
    const auto issue = issues.takeFirst().at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    QVERIFY(issue.getText().endsWith(QStringLiteral(
        " layevnr = 8, glayout.spalten = 3, glayout.zeilen = 2, anzElem = 7")));
    // The seventh element continues in a third row.
    QCOMPARE(elements.at(6)->gpos()->y, 10.0);
    // The row count follows the elements beyond the 2 rows of the record. The cell height stays 5
    // mm, which puts the third row at y = 10.
    QCOMPARE(layout->rowCount(), 3);
    // A new placement without new elements says nothing more.
    QVERIFY(layout->placeElements(QSize(300, 400), 0, true));
    QCOMPARE(issues.count(), 0);
}

void TstInnerGridLayout::removalKeepsCellOfRemainingElements()
{
    auto layout = makeLayout(LayoutFields(), 3, 0);
    Elements elements;
    elements.push_back(FormRecords::rect(m_context, 10, 10, 8));
    elements.push_back(FormRecords::rect(m_context, 11, 20, 6));
    elements.push_back(FormRecords::rect(m_context, 12, 5, 5));
    for (const auto &element : elements)
        layout->addElement(element.get());
    // Before any placement the cell is the largest width and the largest height, taken separately:
    // 20 mm from element 11 and 8 mm from element 10.
    QCOMPARE(layout->cellSize(), QSizeF(20, 8));
    QString log;
    QVERIFY(layout->removeElement(4, 11, &log));
    // The cell follows the elements that stay, not a 1 mm stand-in.
    QCOMPARE(layout->cellSize(), QSizeF(10, 8));
    // 240 pixels are 60 mm, or 20 mm for each of 3 columns. Element 12 has moved up from the third
    // cell to the second, hence x = 20 below, and one row of 8 mm makes a hint 32 pixels high.
    QVERIFY(layout->placeElements(QSize(240, 400), 0, false));
    QCOMPARE(layout->cellSize().height(), 8.0);
    QCOMPARE(elements.at(2)->gpos()->x, 20.0);
    QCOMPARE(layout->sizeHint().height(), 32);

    // The type 4 matches but the number does not, so nothing is removed, the call returns false
    // and the log names the missing number.
    QVERIFY(!layout->removeElement(4, 99, &log));
    QVERIFY(log.contains(QStringLiteral("evsub = 99")));
    // With no elements left there is nothing to measure: the cell falls back to 1 × 1 mm and there
    // are no rows.
    layout->clearElements();
    QCOMPARE(layout->cellSize(), QSizeF(1, 1));
    QCOMPARE(layout->rowCount(), 0);
}

void TstInnerGridLayout::hiddenAndAttachedTakeNoCell()
{
    auto layout = makeLayout(LayoutFields(), 2, 0);
    Elements elements = addRects(layout.get(), 3, 10, 5);
    auto child = FormRecords::rect(m_context, 30, 4, 4);
    // The position block has to name the parent, by type in cmd and by number in parevsub, before
    // addElement, because the attachment is made during that call.
    child->gpos()->pos = bc_gpos::ChildPosition;
    child->gpos()->cmd = 4;
    child->gpos()->parevsub = 10;
    layout->addElement(child.get());
    QVERIFY(child->isChild());
    QVERIFY(layout->placeElements(QSize(160, 400), 0, false));
    QCOMPARE(layout->rowCount(), 2);
    // Element 2 opens the second row of the two columns, at x = 0 and y = 5; the attached
    // rectangle leaves it there.
    QCOMPARE(elements.at(2)->gpos()->x, 0.0);
    QCOMPARE(elements.at(2)->gpos()->y, 5.0);
}

void TstInnerGridLayout::dragReportsBlock_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QVector<int>>("pairs");
    QTest::addColumn<QVector<int>>("states");

    // A 4-column grid of 12 elements, evsub 10 + index.
    QTest::newRow("within a row") << 2 << 3 << QVector<int> {12, 13} << QVector<int> {0};
    // Index 4 is the first cell of row 1. A release there gives one pair, 12 to 14, and is not
    // split into a block across two rows.
    QTest::newRow("up to the next row's first") << 2 << 4 << QVector<int> {12, 14}
                                               << QVector<int> {0};
    // Index 1 is row 0, column 1 and index 10 is row 2, column 2, so the block covers columns 1 to
    // 2 of three rows. One event goes out per row with its left and right element; the state is 5
    // while more rows follow and 0 on the last.
    QTest::newRow("block of three rows") << 1 << 10
                                         << QVector<int> {11, 12, 15, 16, 19, 20}
                                         << QVector<int> {5, 5, 0};
    QTest::newRow("dragged backwards") << 10 << 1 << QVector<int> {11, 12, 15, 16, 19, 20}
                                       << QVector<int> {5, 5, 0};
    // Index 3 is row 0, column 3 and index 5 is row 1, column 1. The columns are put in ascending
    // order, so the rows report 11 to 13 and 15 to 17.
    QTest::newRow("columns right to left") << 3 << 5 << QVector<int> {11, 13, 15, 17}
                                           << QVector<int> {5, 0};
}

void TstInnerGridLayout::dragReportsBlock()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QVector<int>, pairs);
    QFETCH(QVector<int>, states);

    // Declared ahead of the form and the layout so that it is destroyed after them: the layout
    // holds pointers to both the elements and the form.
    Elements elements;
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields fields;
    fields.maus = LayoutRecord::MouseDrag;
    auto layout = makeLayout(fields, 4, 0);
    layout->setFormContext(&form);
    elements = addRects(layout.get(), 12, 10, 5, true);
    QVERIFY(layout->placeElements(QSize(160, 200), 0, false));
    // Twelve elements in 4 columns make 3 rows, so the widget becomes 160 × 60 pixels and every
    // element centre used below lies inside it.
    layout->resize(layout->sizeHint());
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
    const auto centre = [&](int index) { return elements.at(size_t(index))->pixelRect().center(); };

    QSignalSpy events(layout.get(), &InnerLayoutBase::sendEvent);
    QTest::mousePress(layout.get(), Qt::LeftButton, Qt::NoModifier, centre(from));
    QCOMPARE(form.pressedElement, elements.at(size_t(from)).get());
    QTest::mouseRelease(layout.get(), Qt::LeftButton, Qt::NoModifier, centre(to));
    QCOMPARE(events.count(), states.size());
    for (int i = 0; i < states.size(); ++i) {
        const bceeventTyp event = eventOf(events.at(i));
        QCOMPARE(event.evnr, FormRecords::Window);
        QCOMPARE(int(event.evtext), 3);
        QCOMPARE(int(event.mbutton), 1);
        QCOMPARE(int(event.mstat), states.at(i));
        // pairs holds two numbers per event: event i reads places 2i and 2i + 1, the left and the
        // right end of its row.
        QCOMPARE(event.evsub, pairs.at(2 * i));
        QCOMPARE(event.evsub2, pairs.at(2 * i + 1));
    }
    QVERIFY(!form.pressedElement);

    // Released on the pressed element: an ordinary click.
    events.clear();
    QTest::mousePress(layout.get(), Qt::LeftButton, Qt::NoModifier, centre(from));
    QTest::mouseRelease(layout.get(), Qt::LeftButton, Qt::NoModifier, centre(from));
    QCOMPARE(events.count(), 1);
    const bceeventTyp click = eventOf(events.at(0));
    // Both ends name the same element, which is how a click differs from a drag in the event.
    QCOMPARE(click.evsub, 10 + from);
    QCOMPARE(click.evsub2, 10 + from);
}

void TstInnerGridLayout::paintsGridLines()
{
    LayoutFields fields;
    fields.eigen = 0x43 | 0x20;
    fields.abst[0] = 1;
    fields.abst[1] = 1;
    auto layout = makeLayout(fields, 3, 0);
    layout->setGridLineWidth(0.5);
    layout->setGridColor(Qt::black);
    // The width is given in millimetres and painted in pixels: 0.5 mm become a pen of 2.
    QCOMPARE(layout->gridPenWidth(), 2.0);
    const Elements elements = addRects(layout.get(), 6, 10, 5);
    QVERIFY(layout->placeElements(QSize(200, 200), 0x0101, false));
    // Vertical lines from the first row, horizontal ones from the first column, plus the
    // bottom and right borders; none at 0.
    int vertical = 0;
    int horizontal = 0;
    // A line is stored as a point with one coordinate at 0: x = 0 stands for a horizontal line at
    // y, anything else for a vertical one at x. A point of (0, 0) would fit neither.
    for (const QPoint &line : layout->gridLines()) {
        QVERIFY(line != QPoint(0, 0));
        (line.x() == 0 ? horizontal : vertical) += 1;
    }
    // Six elements in 3 columns give 2 rows: 2 inner vertical lines and the right border, 1 inner
    // horizontal line and the bottom border.
    QCOMPARE(vertical, 2 + 1);
    QCOMPARE(horizontal, 1 + 1);
    layout->resize(layout->sizeHint() + QSize(20, 20));
    QImage image(layout->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    layout->render(&image);
    // The picture is written beside the test program, so the test fails if that directory cannot
    // be written.
    QVERIFY(image.save(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/tst_innergridlayout_lines.png")));
    // A vertical grid line between the first two cells.
    const int x = layout->gridLines().first().x();
    // The image was filled with white and the rectangles are coloured, so black at this pixel
    // comes from the painted line.
    QCOMPARE(QColor(image.pixel(x, 2)), QColor(Qt::black));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for its meta-object to be compiled.
KRS_TEST_MAIN(TstInnerGridLayout)
#include "tst_innergridlayout.moc"
