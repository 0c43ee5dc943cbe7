/*
 * Exercises InnerLinearLayout through Qt Test: placing elements in a row or a column, shifting and
 * right-aligning them, sharing out free width, counting how many elements fit, and turning mouse
 * actions into events. A typical case fills a LayoutFields, has makeLayout build the layout from
 * it, adds rectangles made by FormRecords, calls placeElements and then reads positions back from
 * the elements. Positions are in millimetres and widget sizes in pixels, and the expected figures
 * correspond to 4 px per mm. Events are caught with a QSignalSpy on sendEvent and unpacked by
 * eventOf. The context made in initTestCase is shared by the test functions, while layouts and
 * elements are local to a case.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlinearlayout.h"
#include "view/windows/layoutrecord.h"

#include <QMouseEvent>
#include <QScopeGuard>

#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

using Elements = std::vector<std::unique_ptr<GRect>>;

// Copies the leading bytes of the buffer in the signal's first argument into an event record. A
// memcpy sidesteps the alignment and aliasing problems of casting the byte buffer. The caller must
// pass a recorded emission, because at(0) requires the list to hold an argument.
bceeventTyp eventOf(const QList<QVariant> &arguments)
{
    const bcallTyp buffer = arguments.at(0).value<bcallTyp>();
    bceeventTyp event;
    std::memcpy(&event, buffer.bytes, sizeof event);
    return event;
}

} // namespace

class TstInnerLinearLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs before the tests, and a slot ending in
    // _data supplies the rows for the slot of the same name without that ending. Renaming one of a
    // pair without the other leaves QFETCH with no data.
    void initTestCase();
    void placesInLine_data();
    void placesInLine();
    void captionOffsetDependsOnCell_data();
    void captionOffsetDependsOnCell();
    void lastElementRightAligned();
    void stretchSharesFreeRoom();
    void fitCount_data();
    void fitCount();
    void distributesSurplus_data();
    void distributesSurplus();
    void dropReportsBothElements();
    void receivedTableFontWithoutLineHeightIsKept();

private:
    std::unique_ptr<InnerLinearLayout> makeLayout(const LayoutFields &fields);

    std::unique_ptr<ContextFixture> m_fixture;
    // Borrowed from m_fixture, which must therefore live as long as anything built with this
    // pointer.
    GlobalContext *m_context = nullptr;
};

void TstInnerLinearLayout::initTestCase()
{
    // QSignalSpy can record a custom argument type only if it is registered before the spy is
    // created; eventOf relies on this to get its bcallTyp back out of the QVariant.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<bcrlaybrTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

// Turns the fields of a case into a record and builds a fresh layout from the record's package. It
// passes m_context on, so initTestCase must have run.
std::unique_ptr<InnerLinearLayout> TstInnerLinearLayout::makeLayout(const LayoutFields &fields)
{
    const auto record = FormRecords::layout(fields);
    return std::make_unique<InnerLinearLayout>(m_context, 1, record->getPackage(), nullptr);
}

// The rows show which distances count where. With 2 mm on the left, widths 10, 20 and 30 start at
// 0, 0+10+2=12 and 12+20+2=34, and the content ends at 64 mm, or 256 px. The first element gets
// its own left distance only with flag 0x0001, which moves everything by 2 mm and gives 264 px.
void TstInnerLinearLayout::placesInLine_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<QVector<double>>("abst");
    QTest::addColumn<int>("leadFlags");
    QTest::addColumn<QVector<double>>("extents");
    QTest::addColumn<QVector<double>>("positions");
    QTest::addColumn<QSize>("content");

    // Widths for HOR, heights for VER; the other side is 4 mm.
    QTest::newRow("HOR after a left distance") << 1 << QVector<double> {2, 0, 0, 0} << 0
                                               << QVector<double> {10, 20, 30}
                                               << QVector<double> {0, 12, 34} << QSize(256, 16);
    QTest::newRow("HOR leading left distance") << 1 << QVector<double> {2, 0, 0, 0} << 0x0001
                                               << QVector<double> {10, 20, 30}
                                               << QVector<double> {2, 14, 36} << QSize(264, 16);
    // The top distance of 1 separates the elements, 0+5+1=6, while the bottom distance of 2 counts
    // once, at the end: 6+7+2=15 mm, or 60 px. Flag 0x0100 puts the top distance before the first
    // element too, hence 16 mm and 64 px.
    QTest::newRow("VER") << 3 << QVector<double> {0, 1, 0, 2} << 0 << QVector<double> {5, 7}
                         << QVector<double> {0, 6} << QSize(16, 60);
    QTest::newRow("VER leading top distance") << 3 << QVector<double> {0, 1, 0, 2} << 0x0100
                                              << QVector<double> {5, 7}
                                              << QVector<double> {1, 7} << QSize(16, 64);
    QTest::newRow("LIV lines up like HOR") << 7 << QVector<double> {1, 0, 0, 0} << 0
                                           << QVector<double> {3, 5} << QVector<double> {0, 4}
                                           << QSize(36, 16);
}

void TstInnerLinearLayout::placesInLine()
{
    QFETCH(int, typ);
    QFETCH(QVector<double>, abst);
    QFETCH(int, leadFlags);
    QFETCH(QVector<double>, extents);
    QFETCH(QVector<double>, positions);
    QFETCH(QSize, content);

    LayoutFields fields;
    fields.typ = quint8(typ);
    for (int i = 0; i < 4; ++i)
        fields.abst[i] = abst.at(i);
    auto layout = makeLayout(fields);
    // Of the types in the data only 3 runs downwards; 1 and 7 are both checked along x.
    const bool horizontal = typ != 3;
    Elements elements;
    for (int i = 0; i < extents.size(); ++i) {
        // The layout receives a raw pointer while the vector keeps ownership. Growth of the vector
        // moves the unique_ptrs but not the rectangles, so pointers handed over earlier stay
        // valid.
        elements.push_back(horizontal ? FormRecords::rect(m_context, 10 + i, extents.at(i), 4)
                                      : FormRecords::rect(m_context, 10 + i, 4, extents.at(i)));
        QVERIFY(layout->addElement(elements.back().get()));
    }
    // The return value tells whether a placement took place; placementCount counts those, so the
    // repeated call further down must return false and leave it at 1.
    QVERIFY(layout->placeElements(QSize(400, 400), quint16(leadFlags), false));
    for (int i = 0; i < positions.size(); ++i) {
        const bc_gpos *block = elements.at(size_t(i))->gpos();
        QCOMPARE(horizontal ? block->x : block->y, positions.at(i));
    }
    QCOMPARE(layout->sizeHint(), content);
    QCOMPARE(layout->placementCount(), 1);
    // The same size again places nothing.
    QVERIFY(!layout->placeElements(QSize(400, 400), quint16(leadFlags), false));
    QCOMPARE(layout->placementCount(), 1);
}

// A row shifts its content by the caption offset whatever its cell index, whereas a column does so
// only at index 0. The 3 mm offset thus becomes x = 3 in three cases and x = 0 for the column at
// index 1.
void TstInnerLinearLayout::captionOffsetDependsOnCell_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<int>("cellIndex");
    QTest::addColumn<double>("x");

    QTest::newRow("HOR first in its line") << 1 << 0 << 3.0;
    QTest::newRow("HOR later in its line") << 1 << 1 << 3.0;
    QTest::newRow("VER first in its line") << 3 << 0 << 3.0;
    QTest::newRow("VER later in its line") << 3 << 1 << 0.0;
}

void TstInnerLinearLayout::captionOffsetDependsOnCell()
{
    QFETCH(int, typ);
    QFETCH(int, cellIndex);
    QFETCH(double, x);

    LayoutFields fields;
    fields.typ = quint8(typ);
    auto layout = makeLayout(fields);
    layout->setCaptionOffset(3.0);
    layout->setLayoutCell(0, cellIndex);
    auto element = FormRecords::rect(m_context, 10, 10, 5);
    layout->addElement(element.get());
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    QCOMPARE(element->gpos()->x, x);
}

// The last element is measured from the right edge: 100 mm less its width of 10 and the right
// distance of 2 puts it at 88. The left distance of 1 then has to remain between the two, so the
// first element ends at 87.
void TstInnerLinearLayout::lastElementRightAligned()
{
    LayoutFields fields;
    fields.typ = 1;
    fields.rahmen = LayoutRecord::RahmenLastRight;
    fields.abst[0] = 1;
    fields.abst[2] = 2;
    auto layout = makeLayout(fields);
    auto first = FormRecords::rect(m_context, 10, 10, 5);
    auto last = FormRecords::rect(m_context, 11, 10, 5);
    layout->addElement(first.get());
    layout->addElement(last.get());
    QVERIFY(layout->placeElements(QSize(400, 100), 0, false));
    layout->resize(400, 100); // 100 mm wide
    layout->calculateSize();
    QCOMPARE(last->gpos()->x, 100.0 - 10.0 - 2.0);
    // The element before the last one meets it, less the left distance.
    QCOMPARE(first->gpos()->x + first->gpos()->width, 88.0 - 1.0);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to compare with the
    // edge at 87 mm, or 348 px.
    QCOMPARE(first->pixelRect().right() + 1, 87 * 4);
}

void TstInnerLinearLayout::stretchSharesFreeRoom()
{
    // A HOR layout that fills its width holds a fixed element and two scrollable sub-layouts
    // 50 mm wide; the 320 px the fixed element leaves are handed out in turn, each share the
    // sub-layout's part of what is still free.
    Elements contents;
    auto fixed = FormRecords::rect(m_context, 10, 20, 10);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields rootFields;
    rootFields.typ = 1;
    // This number is the root's key in form.layouts and the parlayevnr that both sub-layouts name
    // as their parent, so the three places have to agree.
    rootFields.layevnr = 1;
    rootFields.grox = 1;
    GLayout root(FormRecords::layout(rootFields), m_context, 1);
    root.checkSizeModes(nullptr);
    root.applyLayoutPosition();
    form.layouts.insert(1, &root);
    root.setFormContext(&form);
    root.addElement(fixed.get());

    std::vector<std::unique_ptr<GLayout>> subs;
    for (int i = 0; i < 2; ++i) {
        LayoutFields subFields;
        subFields.typ = 3;
        subFields.layevnr = 2 + i;
        subFields.parlayevnr = 1;
        subFields.scroll = LayoutRecord::ScrollHorizontal;
        auto sub = std::make_unique<GLayout>(FormRecords::layout(subFields), m_context, 1);
        sub->checkSizeModes(nullptr);
        sub->applyLayoutPosition();
        form.layouts.insert(2 + i, sub.get());
        sub->setFormContext(&form);
        // A narrow first element lets the layout be narrower than its content.
        contents.push_back(FormRecords::rect(m_context, 20 + i, 5, 4));
        sub->addElement(contents.back().get());
        // At 4 px per mm these 50 mm are the 200 px that enter each share below; two of them ask
        // for 400 px where only 320 are free.
        contents.push_back(FormRecords::rect(m_context, 30 + i, 50, 8));
        sub->addElement(contents.back().get());
        QVERIFY(root.addElement(sub.get()));
        // Only horizontal scrolling is set, so the layout may stretch in the direction asked for
        // with true and not in the other.
        QVERIFY(sub->isStretchable(true));
        QVERIFY(!sub->isStretchable(false));
        subs.push_back(std::move(sub));
    }
    // The elements outlive the layouts: the layouts forget them first.
    const auto forget = qScopeGuard([&root] { root.clearElements(); });
    root.reorderElements(QSize(400, 200), 0, false);

    // The divisor stays at the 400 px both sub-layouts want, while the free room drops from 320 to
    // 160 after the first share. The second therefore gets 80 px, and 80 of the root's 400 px stay
    // empty. The positions follow in millimetres: 20 after the fixed element, then 20 + 160/4 =
    // 60.
    QCOMPARE(subs.at(0)->pixelRect().width(), 160); // 200 x 320 / 400
    QCOMPARE(subs.at(1)->pixelRect().width(), 80);  // 200 x 160 / 400
    QCOMPARE(fixed->gpos()->x, 0.0);
    QCOMPARE(subs.at(0)->gpos()->x, 20.0);
    QCOMPARE(subs.at(1)->gpos()->x, 60.0);
    QCOMPARE(root.pixelRect().width(), 400);
}

void TstInnerLinearLayout::fitCount_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<double>("extent");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("across");
    QTest::addColumn<double>("down");

    // 400 px are 100 mm, so 100/20 gives 5 rows, reported in fitDown, and 100/25 gives 4 columns,
    // reported in fitAcross; the other direction stays 0. A first element with no extent gives
    // nothing to divide by, and no event is expected.
    QTest::newRow("VER 400 px high, 20 mm rows") << 3 << 20.0 << true << 0.0 << 5.0;
    QTest::newRow("HOR 400 px wide, 25 mm columns") << 1 << 25.0 << true << 4.0 << 0.0;
    QTest::newRow("a first element without height") << 3 << 0.0 << false << 0.0 << 0.0;
    QTest::newRow("a first element without width") << 1 << 0.0 << false << 0.0 << 0.0;
}

void TstInnerLinearLayout::fitCount()
{
    QFETCH(int, typ);
    QFETCH(double, extent);
    QFETCH(bool, sent);
    QFETCH(double, across);
    QFETCH(double, down);

    LayoutFields fields;
    fields.typ = quint8(typ);
    fields.layevnr = 7;
    auto layout = makeLayout(fields);
    auto element = typ == 1 ? FormRecords::rect(m_context, 10, extent, 5)
                            : FormRecords::rect(m_context, 10, 5, extent);
    layout->addElement(element.get());
    QVERIFY(layout->placeElements(QSize(400, 400), 0, false));
    QSignalSpy events(layout.get(), &InnerLayoutBase::sendEvent);
    layout->processLinearOption();
    QCOMPARE(events.count(), sent ? 1 : 0);
    // Without an event the list is empty, and takeFirst below needs an entry.
    if (!sent)
        return;
    const bceeventTyp event = eventOf(events.takeFirst());
    QCOMPARE(int(event.evfkt), 16);
    QCOMPARE(event.fitAcross, across);
    QCOMPARE(event.fitDown, down);
    // The event identifies its sender by window number and by the layout's own layevnr, set to 7
    // above.
    QCOMPARE(event.evnr, FormRecords::Window);
    QCOMPARE(event.evsub, 7);
    QCOMPARE(int(event.evtyp), 13);
}

void TstInnerLinearLayout::distributesSurplus_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("surplus");
    QTest::addColumn<QVector<int>>("added");

    // With at least as many pixels as columns, each column gets the whole quotient and the last
    // also takes the remainder: 10/4 is 2, and the last gets 2+2=4. With fewer pixels than columns
    // the quotient is 0, so single pixels go to the columns from the front, rather than all 10 to
    // the last.
    QTest::newRow("10 over 4") << 4 << 10 << QVector<int> {2, 2, 2, 4};
    QVector<int> twenty(20, 0);
    for (int i = 0; i < 10; ++i)
        twenty[i] = 1;
    QTest::newRow("10 over 20") << 20 << 10 << twenty;
    QTest::newRow("one column") << 1 << 7 << QVector<int> {7};
}

void TstInnerLinearLayout::distributesSurplus()
{
    QFETCH(int, columns);
    QFETCH(int, surplus);
    QFETCH(QVector<int>, added);

    // distributeSurplus changes the widths in place; the common start of 30 is subtracted again to
    // leave just what was added.
    QVector<int> widths(columns, 30);
    InnerLinearLayout::distributeSurplus(widths, surplus);
    for (int i = 0; i < columns; ++i)
        QCOMPARE(widths.at(i) - 30, added.at(i));
}

// Two elements 5 mm high are stacked, so the upper one covers y 0 to 19 and the lower one starts
// at y 20; a press at y 25 and a release at y 5 therefore hit different elements. The form context
// carries the pressed element from press to release, and must be empty again afterwards.
void TstInnerLinearLayout::dropReportsBothElements()
{
    auto top = FormRecords::rect(m_context, 10, 20, 5, Qt::red, true);
    auto bottom = FormRecords::rect(m_context, 11, 20, 5, Qt::blue, true);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields fields;
    fields.typ = 3;
    fields.layevnr = 4;
    fields.maus = LayoutRecord::MouseDrag;
    auto layout = makeLayout(fields);
    layout->setFormContext(&form);
    layout->addElement(top.get());
    layout->addElement(bottom.get());
    QVERIFY(layout->placeElements(QSize(200, 200), 0, false));
    layout->resize(200, 200);
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));

    // Created once the window is exposed, so the counts cover only the mouse actions below.
    QSignalSpy events(layout.get(), &InnerLayoutBase::sendEvent);
    // Dragged from the lower element onto the upper one: the upper one comes first.
    QTest::mousePress(layout.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 25));
    QCOMPARE(form.pressedElement, bottom.get());
    QTest::mouseRelease(layout.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QCOMPARE(events.count(), 1);
    // takeFirst also removes the event from the spy, which is why the click further down expects a
    // count of 1 again.
    const bceeventTyp drop = eventOf(events.takeFirst());
    QCOMPARE(drop.evsub, 10);
    QCOMPARE(drop.evsub2, 11);
    QCOMPARE(int(drop.evtext), 3);
    QCOMPARE(int(drop.mbutton), 1);
    QVERIFY(!form.pressedElement);

    // Press and release on the same element: an ordinary click release.
    QTest::mousePress(layout.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseRelease(layout.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QCOMPARE(events.count(), 1);
    const bceeventTyp click = eventOf(events.takeFirst());
    QCOMPARE(click.evsub, 10);
    QCOMPARE(int(click.mstat), 0);
    QCOMPARE(int(click.evtyp), 24);
    QCOMPARE(click.winevnr, FormRecords::Window);
    // A plain click names the same element in both fields, whereas the drop above names two
    // different ones.
    QCOMPARE(click.evsub2, 10);
    QVERIFY(!form.pressedElement);
}

// A record with 0.0 at offset 32 must not produce a shared font, yet the layout still has to store
// it unchanged, which the byte comparison over 560 bytes checks. The 9 at offset 12 matches the
// layout's layevnr.
void TstInnerLinearLayout::receivedTableFontWithoutLineHeightIsKept()
{
    LayoutFields fields;
    fields.typ = 6;
    fields.layevnr = 9;
    auto layout = makeLayout(fields);
    ZWQbcglaybr laybr;
    laybr.setValue<qint32>(12, 9);
    laybr.setValue<quint8>(16, 3);
    laybr.setValue<double>(24, 2.5);
    laybr.setValue<double>(32, 0.0);
    layout->processLaybr(laybr);
    QVERIFY(!layout->hasSharedFont());
    QCOMPARE(std::memcmp(layout->laybrRecord(), laybr.getPackage(), 560), 0);
}

// The class with Q_OBJECT is defined in this source file rather than a header, so its generated
// moc code has to be included after it.
KRS_TEST_MAIN(TstInnerLinearLayout)

#include "tst_innerlinearlayout.moc"
