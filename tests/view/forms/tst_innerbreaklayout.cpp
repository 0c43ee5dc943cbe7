/*
 * Checks how the flow layouts break elements into lines (InnerHOZLayout) or columns
 * (InnerVEZLayout), and what they derive from that: line widths, separators, column statistics and
 * caption widths. Most tests build a layout from a record, add elements of known size, call
 * placeElements with a room in pixels and compare the positions written to each element's gpos()
 * in millimetres. The fixture's scale works out at 4 pixels per millimetre, so a room of 400
 * pixels is 100 mm. The last test goes through GLayout instead and also looks at the painted
 * pixels.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerhozlayout.h"
#include "view/forms/innervezlayout.h"
#include "view/windows/layoutrecord.h"

#include <QCoreApplication>
#include <QImage>
#include <QScopeGuard>

#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

using Elements = std::vector<std::unique_ptr<GRect>>;

} // namespace

// Qt Test runs initTestCase first, then the other private slots in the order declared, and calls a
// test once for each row of the slot with the same name plus _data.
class TstInnerBreakLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void horizontalFlow_data();
    void horizontalFlow();
    void verticalColumnsTouch();
    void verticalStepCount_data();
    void verticalStepCount();
    void lineAlignment();
    void separatorTakesLongerLine();
    void statisticsFollowRemoval();
    void captionWidths();
    void captionWidthFromParentStands();
    void inputColumnFollowsCaptionWidth();
    void flowReplacesOnResize();

private:
    template <typename Layout>
    std::unique_ptr<Layout> makeLayout(LayoutFields fields, int spalten, int zeilen,
                                       quint8 eigen = 0x43);
    std::unique_ptr<ContextFixture> m_fixture;
    // Borrowed from m_fixture, which owns it; the layouts and elements of all tests are built on
    // this one context.
    GlobalContext *m_context = nullptr;
};

void TstInnerBreakLayout::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

// Layout has to match fields.typ, which nothing here checks: the tests pair 2 with InnerHOZLayout
// and 4 with InnerVEZLayout. The eigen argument overwrites fields.eigen, so a value set in fields
// beforehand has no effect. With 0 for spalten or zeilen the room alone decides where a line or
// column breaks.
template <typename Layout>
std::unique_ptr<Layout> TstInnerBreakLayout::makeLayout(LayoutFields fields, int spalten,
                                                        int zeilen, quint8 eigen)
{
    fields.eigen = eigen;
    const auto record = FormRecords::layout(fields);
    record->setValue<quint16>(LayoutRecord::Spalten, quint16(spalten));
    record->setValue<quint16>(LayoutRecord::Zeilen, quint16(zeilen));
    return std::make_unique<Layout>(m_context, 1, record->getPackage(), nullptr);
}

void TstInnerBreakLayout::horizontalFlow_data()
{
    QTest::addColumn<int>("spalten");
    QTest::addColumn<int>("eigen");
    QTest::addColumn<QVector<double>>("widths");
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<QVector<double>>("ys");
    QTest::addColumn<QVector<double>>("lineWidths");

    // W = 100 mm, abst left 2 and top 1 mm, elements 4 mm high.
    QTest::newRow("the fourth does not fit")
        << 0 << 0x43 << QVector<double> {30, 30, 30, 30} << QVector<double> {0, 32, 64, 0}
        << QVector<double> {0, 0, 0, 5} << QVector<double> {94, 30};
    // The fourth starts at 96 and ends at 102, yet it stays: without its left distance of 2 it
    // ends at exactly 100, which still fits. The reported line width keeps the full 102.
    QTest::newRow("the overflow test leaves out the left distance")
        << 0 << 0x43 << QVector<double> {30, 30, 30, 6} << QVector<double> {0, 32, 64, 96}
        << QVector<double> {0, 0, 0, 0} << QVector<double> {102};
    // A spalten of 3 without the 0x10 bit is a fixed count. Three elements need only 7 + 7 + 5 =
    // 19 mm, and the line still breaks there.
    QTest::newRow("three per line whatever the width")
        << 3 << 0x43 << QVector<double> {5, 5, 5, 5, 5, 5, 5} << QVector<double> {0, 7, 14, 0, 7, 14, 0}
        << QVector<double> {0, 0, 0, 5, 5, 5, 10} << QVector<double> {19, 19, 5};
    // With the 0x10 bit spalten is a step. Five elements end at 80 + 18 = 98 and fit, the sixth
    // does not, and five is cut back to the next lower multiple of 2, which is four. A full line
    // is 60 + 18 = 78 wide.
    QTest::newRow("a step of 2 with room for five gives four per line")
        << 2 << (0x43 | 0x10) << QVector<double>(10, 18.0)
        << QVector<double> {0, 20, 40, 60, 0, 20, 40, 60, 0, 20}
        << QVector<double> {0, 0, 0, 0, 5, 5, 5, 5, 10, 10} << QVector<double> {78, 78, 38};
    // Four end at 75 + 23 = 98 and the fifth would end at 123. Four is already a multiple of 2, so
    // nothing is moved back.
    QTest::newRow("a step of 2 whose fifth element overflows opens the next line with it")
        << 2 << (0x43 | 0x10) << QVector<double>(10, 23.0)
        << QVector<double> {0, 25, 50, 75, 0, 25, 50, 75, 0, 25}
        << QVector<double> {0, 0, 0, 0, 5, 5, 5, 5, 10, 10} << QVector<double> {98, 98, 48};
}

void TstInnerBreakLayout::horizontalFlow()
{
    QFETCH(int, spalten);
    QFETCH(int, eigen);
    QFETCH(QVector<double>, widths);
    QFETCH(QVector<double>, xs);
    QFETCH(QVector<double>, ys);
    QFETCH(QVector<double>, lineWidths);

    LayoutFields fields;
    fields.typ = 2;
    fields.layevnr = 3;
    fields.abst[0] = 2;
    fields.abst[1] = 1;
    auto layout = makeLayout<InnerHOZLayout>(fields, spalten, 0, quint8(eigen));
    QCOMPARE(layout->objectName(), QStringLiteral("HOZ layout 3"));
    Elements elements;
    for (int i = 0; i < widths.size(); ++i) {
        // The numbers given to the elements count up from 10, so the element at index i can be
        // found as 10 + i.
        elements.push_back(FormRecords::rect(m_context, 10 + i, widths.at(i), 4));
        layout->addElement(elements.back().get());
    }
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    for (int i = 0; i < widths.size(); ++i) {
        QCOMPARE(elements.at(size_t(i))->gpos()->x, xs.at(i));
        QCOMPARE(elements.at(size_t(i))->gpos()->y, ys.at(i));
    }
    QCOMPARE(layout->lineWidths().toVector(), lineWidths);
}

void TstInnerBreakLayout::verticalColumnsTouch()
{
    LayoutFields fields;
    fields.typ = 4;
    fields.abst[0] = 2;
    fields.abst[2] = 3;
    auto layout = makeLayout<InnerVEZLayout>(fields, 0, 0);
    QCOMPARE(layout->objectName(), QStringLiteral("VEZ layout 1"));
    Elements elements;
    for (int i = 0; i < 4; ++i) {
        elements.push_back(FormRecords::rect(m_context, 10 + i, 30, 10));
        layout->addElement(elements.back().get());
    }
    // 25 mm high: two elements per column.
    QVERIFY(layout->placeElements(QSize(400, 100), 0, false));
    // The left distance of 2 counts once, before the first column. The second starts at 2 + 30 =
    // 32, directly at the edge of the first.
    QCOMPARE(elements.at(0)->gpos()->x, 2.0);
    QCOMPARE(elements.at(1)->gpos()->x, 2.0);
    QCOMPARE(elements.at(1)->gpos()->y, 10.0);
    QCOMPARE(elements.at(2)->gpos()->x, 32.0);
    QCOMPARE(elements.at(2)->gpos()->y, 0.0);
    QCOMPARE(elements.at(3)->gpos()->y, 10.0);
    // Two columns of 30 mm and the 3 mm of abst[2] make 63 mm, or 252 pixels; two rows of 10 mm
    // make 80 pixels.
    QCOMPARE(layout->sizeHint(), QSize((60 + 3) * 4, 20 * 4));
    // A taller room: one column.
    QVERIFY(layout->placeElements(QSize(400, 200), 0, false));
    QCOMPARE(elements.at(3)->gpos()->x, 2.0);
    QCOMPARE(elements.at(3)->gpos()->y, 30.0);
}

// The vertical twin of the horizontal step: the first overflow goes back to the last multiple
// of the step that fitted, and that element opens the next column.
void TstInnerBreakLayout::verticalStepCount_data()
{
    QTest::addColumn<double>("height");
    // 100 mm high, 1 mm between rows: five rows of 18 mm fit, a step of 2 makes four.
    QTest::newRow("room for five") << 18.0;
    // The fifth row of 23 mm overflows: it opens the next column itself.
    QTest::newRow("the fifth overflows") << 23.0;
}

void TstInnerBreakLayout::verticalStepCount()
{
    QFETCH(double, height);
    LayoutFields fields;
    fields.typ = 4;
    fields.abst[0] = 2;
    fields.abst[1] = 1;
    auto layout = makeLayout<InnerVEZLayout>(fields, 0, 2, 0x43 | 0x10);
    Elements elements;
    for (int i = 0; i < 10; ++i) {
        elements.push_back(FormRecords::rect(m_context, 10 + i, 10, height));
        layout->addElement(elements.back().get());
    }
    // The second round places the same elements again in a room 1 mm higher. That is too little
    // for another row, so the positions must come out the same and nothing left from the first
    // round may shift them.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(layout->placeElements(QSize(400, round == 0 ? 400 : 404), 0, false));
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(elements.at(size_t(i))->gpos()->x, 2.0 + 10 * (i / 4));
            // i / 4 is the column and i % 4 the row, both in whole numbers. Columns are 10 mm
            // apart, rows the height plus 1 mm.
            QCOMPARE(elements.at(size_t(i))->gpos()->y, (height + 1.0) * (i % 4));
        }
    }
}

void TstInnerBreakLayout::lineAlignment()
{
    LayoutFields fields;
    fields.typ = 2;
    fields.abst[0] = 2;
    fields.xanchor = 1;
    auto layout = makeLayout<InnerHOZLayout>(fields, 0, 0);
    auto first = FormRecords::rect(m_context, 10, 30, 4);
    auto second = FormRecords::rect(m_context, 11, 46, 4);
    layout->addElement(first.get());
    layout->addElement(second.get());
    QVERIFY(layout->placeElements(QSize(480, 100), 0x0001, false));
    QCOMPARE(first->gpos()->x, 2.0);
    // The line counts 2 + 30 + 2 + 46 = 80 mm, left distances included.
    QCOMPARE(layout->lineWidths().first(), 80.0);
    // Placing leaves the line at the left; calculateSize() aligns it within the widget's current
    // width, so the resize has to come first. 480 pixels are 120 mm, and half of the free 120 - 80
    // is 20. The first element moves to 20, the second to 20 + 30 + 2 = 52.
    layout->resize(480, 100);
    layout->calculateSize();
    QCOMPARE(first->gpos()->x, 20.0);
    QCOMPARE(second->gpos()->x, 52.0);
    // Aligning again keeps the line where it is.
    layout->calculateSize();
    QCOMPARE(first->gpos()->x, 20.0);
}

void TstInnerBreakLayout::separatorTakesLongerLine()
{
    LayoutFields fields;
    fields.typ = 2;
    // One element per line, so the two elements form lines of 20 and 30 mm with one separator
    // between them.
    auto layout = makeLayout<InnerHOZLayout>(fields, 1, 0, 0x43 | 0x20);
    layout->setSeparatorLineWidth(0.5);
    layout->setSeparatorColor(Qt::black);
    QCOMPARE(layout->separatorWidthMm(), 0.5);
    auto shorter = FormRecords::rect(m_context, 10, 20, 5, Qt::green);
    auto longer = FormRecords::rect(m_context, 11, 30, 5, Qt::blue);
    layout->addElement(shorter.get());
    layout->addElement(longer.get());
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    QCOMPARE(layout->separators().size(), 1);
    // Separators are kept in pixels: the position is the lower edge of the first line, 5 mm * 4 =
    // 20, and the length is that of the longer line, 30 mm * 4 = 120.
    QCOMPARE(layout->separators().first().first, 20.0);
    QCOMPARE(layout->separators().first().second, 120.0);
    // The second line stands below the separator.
    QCOMPARE(longer->gpos()->y, 5.5);
    layout->resize(layout->sizeHint());
    QImage image(layout->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    layout->render(&image);
    QVERIFY(image.save(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/tst_innerbreaklayout_separator.png")));
    // At x = 100 the shorter element, 80 pixels wide, has already ended, so black here proves that
    // the separator spans the longer line. It is 0.5 mm or 2 pixels thick, which puts row 24
    // inside the blue element.
    QCOMPARE(QColor(image.pixel(100, 20)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(100, 24)), QColor(Qt::blue));
}

void TstInnerBreakLayout::statisticsFollowRemoval()
{
    LayoutFields fields;
    fields.typ = 2;
    fields.flag1 = LayoutRecord::Flag1CaptionColumn;
    fields.grox = 1;
    auto layout = makeLayout<InnerHOZLayout>(fields, 0, 0);
    Elements elements;
    for (int i = 0; i < 4; ++i) {
        elements.push_back(FormRecords::rect(m_context, 10 + i, 30, 4));
        layout->addElement(elements.back().get());
    }
    QVERIFY(layout->statisticsWanted());
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    // Three elements of 30 mm fit into 100 mm and the fourth wraps below the first, so the first
    // column holds two.
    QCOMPARE(layout->columnCounts(), (QList<int> {2, 1, 1}));
    QCOMPARE(layout->columnCount(), 3);
    QCOMPARE(layout->rowCount(), 2);
    QVERIFY(!layout->statisticsWanted());

    QString log;
    // 13 is the fourth element, 10 + 3. The statistics hold plain element pointers, so removal has
    // to empty them at once; they stay empty until the next placement counts again.
    QVERIFY(layout->removeElement(4, 13, &log));
    // Nothing in the statistics still points at the removed element.
    QVERIFY(layout->columnElements().isEmpty());
    QCOMPARE(layout->rowCount(), 0);
    // Destroys the element only after the layout has let go of it.
    elements.pop_back();
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    QCOMPARE(layout->columnCounts(), (QList<int> {1, 1, 1}));
    for (const auto &column : layout->columnElements()) {
        for (GElement *element : column)
            QVERIFY(element->gpos()->evsub != 13);
    }
    QVERIFY(layout->removeEvsub(12));
    QVERIFY(layout->columnElements().isEmpty());
}

void TstInnerBreakLayout::captionWidths()
{
    LayoutFields fields;
    fields.typ = 4;
    auto layout = makeLayout<InnerVEZLayout>(fields, 0, 0);
    auto rect = FormRecords::rect(m_context, 10, 30, 4);
    layout->addElement(rect.get());
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    QVERIFY(!layout->sizesDirty());
    const int average = m_context->charWidth(-1, 1, -1);
    // The 12 in the second byte of the options is a width in characters. With 0 as the given width
    // the layout works it out itself, as 12 times the average character width in pixels, and keeps
    // it in millimetres.
    layout->applyLayoutOptions(quint32(12) << 8, 0);
    QCOMPARE(layout->captionColumnWidth(), m_context->pixelToMmX(average * 12));
    QVERIFY(layout->sizesDirty());
    // Placing clears the dirty flag, so the following checks show what setCaptionWidth() alone
    // does: an equal width leaves the sizes valid, and 4 pixels more make them dirty.
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    layout->setCaptionWidth(average * 12);
    QVERIFY(!layout->sizesDirty());
    layout->setCaptionWidth(average * 12 + 4);
    QVERIFY(layout->sizesDirty());
}

void TstInnerBreakLayout::captionWidthFromParentStands()
{
    LayoutFields fields;
    fields.typ = 2;
    auto record = FormRecords::layout(fields);
    record->setValue<quint8>(LayoutRecord::Option1, 12);
    InnerHOZLayout layout(m_context, 1, record->getPackage(), nullptr);
    auto field = FormRecords::field(m_context, 10, QStringLiteral("Ort"));
    layout.addElement(field.get());
    const int average = m_context->charWidth(-1, 1, -1);
    // 30 pixels more than the layout's own 12 characters would give, so a width recalculated from
    // the option could not pass for the given one.
    const int given = average * 12 + 30;
    layout.applyLayoutOptions(layout.layoutOptions(), given);
    QCOMPARE(layout.captionColumnWidth(), m_context->pixelToMmX(given));

    // The layout's own next placement keeps the width its parent gave.
    layout.updateLayoutOptions();
    QCOMPARE(layout.captionColumnWidth(), m_context->pixelToMmX(given));
    // The field is declared after the layout and is destroyed before it, so the layout has to drop
    // its pointer first.
    layout.clearElements();
}

// The input column, where a header title over the fields stands, follows from the caption
// column width; asking for it changes nothing.
void TstInnerBreakLayout::inputColumnFollowsCaptionWidth()
{
    LayoutFields fields;
    fields.typ = 2;
    fields.flag1 = LayoutRecord::Flag1CaptionColumn;
    auto layout = makeLayout<InnerHOZLayout>(fields, 0, 0);
    auto field = FormRecords::field(m_context, 10, QStringLiteral("Ort"));
    layout->addElement(field.get());
    layout->applyLayoutOptions(layout->layoutOptions(), 84);
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    // Starts at an impossible value, so a call that returned true without writing a position would
    // fail the comparison.
    double x = -1.0;
    QVERIFY(layout->elementPosition(11, 0, &x));
    QCOMPARE(x, m_context->pixelToMmX(84));
    QVERIFY(!layout->sizesDirty());
    layout->clearElements();
}

void TstInnerBreakLayout::flowReplacesOnResize()
{
    Elements rects;
    for (int i = 0; i < 6; ++i)
        rects.push_back(FormRecords::rect(m_context, 10 + i, 25, 10,
                                          QColor::fromHsv(i * 50, 200, 220)));
    // Declared before the layout, which gets a pointer to it, so the form outlives the layout. In
    // return form.layouts holds only a plain pointer and does not own the layout.
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields fields;
    fields.typ = 2;
    fields.layevnr = 1;
    fields.abst[0] = 1;
    fields.abst[1] = 1;
    auto layout = std::make_unique<GLayout>(FormRecords::layout(fields), m_context, 1);
    layout->checkSizeModes(nullptr);
    layout->applyLayoutPosition();
    form.layouts.insert(1, layout.get());
    layout->setFormContext(&form);
    for (const auto &rect : rects)
        QVERIFY(layout->addElement(rect.get()));
    // A failed check returns from the test at once, and the guard still empties the layout in that
    // case. Being declared last, it runs while the layout and the elements still exist.
    const auto forget = qScopeGuard([&layout] { layout->clearElements(); });
    QVERIFY(dynamic_cast<InnerHOZLayout *>(layout->innerLayout()));

    int previousRows = 0;
    // In millimetres the widths are 110, 60 and 140, which take 4, 2 and 5 elements per line and
    // so give 2, 3 and 2 rows. Neighbouring widths have to differ in rows, otherwise a layout that
    // kept its old flow could pass.
    for (const int width : {440, 240, 560}) {
        layout->reorderElements(QSize(width, 200), 0, false);
        QImage image(width, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        layout->render(&image);
        QVERIFY(image.save(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/tst_innerbreaklayout_flow_%1.png").arg(width)));
        // Per line as many 25 mm elements (plus 1 mm distance) as the width takes.
        const int perLine = std::max(1, (width / 4 + 1) / 26);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(rects.at(size_t(i))->gpos()->y, (i / perLine) * 11.0);
        // Rounds up, so a partly filled last line counts: (6 + 4 - 1) / 4 = 2.
        const int rows = (6 + perLine - 1) / perLine;
        QVERIFY(rows != previousRows);
        previousRows = rows;
        // The first element of the last line is painted where it stands.
        const QPoint at = rects.at(size_t((rows - 1) * perLine))->pixelRect().center();
        // The hue is the element's index times 50, so the colour tells which element was painted
        // there: index 4 at the first two widths, index 5 at the last.
        QCOMPARE(image.pixel(at), QColor::fromHsv((rows - 1) * perLine * 50, 200, 220).rgb());
    }
}

KRS_TEST_MAIN(TstInnerBreakLayout)
#include "tst_innerbreaklayout.moc"
