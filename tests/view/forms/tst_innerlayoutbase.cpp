/*
 * Exercises what layouts share whatever their arrangement, using a linear layout: adding,
 * replacing and removing elements, attaching children to parents, placement, mouse events, hit
 * testing, focus order and text search. Most tests create elements, hand bare pointers to a layout
 * from makeLayout, call placeElements where geometry matters, and compare lists, rectangles or
 * captured signals. Where clicks or focus matter, a FormContext links the layout to the pressed
 * element and the focus manager. The rectangle index behind hit testing is also checked on its own
 * against a plain walk. All tests use the context made in initTestCase.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formfieldrecords.h"
#include "formrecords.h"

#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "view/elements/gfeld.h"
#include "view/elements/lineedit.h"
#include "view/elements/textarea.h"
#include "view/elements/grect.h"
#include "view/elements/gtext.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlinearlayout.h"
#include "view/forms/rectindex.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextCursor>

#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

// Copies the event out of the front of the byte buffer in the signal's first argument. The record
// must start at byte 0, and memcpy avoids reading the buffer through a pointer of another type.
bceeventTyp eventOf(const QList<QVariant> &arguments)
{
    const bcallTyp buffer = arguments.at(0).value<bcallTyp>();
    bceeventTyp event;
    std::memcpy(&event, buffer.bytes, sizeof event);
    return event;
}

// Fills just the two values the delete commands need: the function code as 64 bits at 8 and the
// argument as 32 bits at 24. Widths and places must agree with what processDeleteCommand reads.
ZWQbcgcmd command(quint64 fkt, qint32 argument)
{
    ZWQbcgcmd record;
    record.setValue<quint64>(8, fkt);
    record.setValue<qint32>(24, argument);
    return record;
}

// Lists the numbers in the order the layout holds its elements, in which a later one lies on top
// of an earlier one. Comparing this list therefore checks both which elements are left and how
// they are stacked.
QList<qint32> evsubs(const InnerLayoutBase &layout)
{
    QList<qint32> numbers;
    for (const GElement *element : layout.elements())
        numbers.append(element->gpos()->evsub);
    return numbers;
}

} // namespace

class TstInnerLayoutBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replacingElementComesLast();
    void removalOfMissingElementNamesIt();
    void deleteRange_data();
    void deleteRange();
    void removedElementLeavesEveryRole();
    void drawnElementPaintedAfterItsSubLayoutLeft();
    void missingParentIsReported();
    void joinedFieldFollowsTheFieldBefore();
    void childrenInFocusOrder_data();
    void childrenInFocusOrder();
    void attachedElementsPlacedByLayind_data();
    void attachedElementsPlacedByLayind();
    void elementsAttachedToADrawnElementKeepTheirPlace();
    void sizeChangedRules_data();
    void sizeChangedRules();
    void clicksByMouseMode_data();
    void clicksByMouseMode();
    void clickOnABoxTogglesItOnce_data();
    void clickOnABoxTogglesItOnce();
    void releaseKeepsAPartialSelection_data();
    void releaseKeepsAPartialSelection();
    void hitTestFromTheTop();
    void elementAtFollowsTheRectangles_data();
    void elementAtFollowsTheRectangles();
    void rectIndexAnswersAsAWalk_data();
    void rectIndexAnswersAsAWalk();
    void rectIndexVisitorDecides();
    void clearedRectIndexFindsNothing();
    void firstFocusElementMustTakeFocus();
    void searchWrapsOnce_data();
    void searchWrapsOnce();

private:
    std::unique_ptr<InnerLinearLayout> makeLayout(const LayoutFields &fields);
    std::unique_ptr<GText> text(qint32 evsub, const QString &content);
    std::unique_ptr<GFeld> field(qint32 evsub, const QString &caption);

    // Keeps the context alive for the whole run; m_context is borrowed from it. Layouts and
    // elements are local to their tests and so are gone before the fixture is.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstInnerLayoutBase::initTestCase()
{
    // The spies in the tests record these types inside QVariant, which requires them to be
    // registered before the first spy exists.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

// Takes typ from the caller's fields unchanged, so a test can choose it. The layout gets no parent
// widget, which makes the returned pointer its sole owner until a test sets a parent.
std::unique_ptr<InnerLinearLayout> TstInnerLayoutBase::makeLayout(const LayoutFields &fields)
{
    const auto record = FormRecords::layout(fields);
    return std::make_unique<InnerLinearLayout>(m_context, 1, record->getPackage(), nullptr);
}

std::unique_ptr<GText> TstInnerLayoutBase::text(qint32 evsub, const QString &content)
{
    auto element = std::make_unique<GText>(m_context, 1);
    bc_gpos *block = element->gpos();
    block->evsub = evsub;
    block->parevnr = FormRecords::Window;
    block->width = 30;
    block->height = 5;
    element->setTextContent(content);
    // The block and the content are filled in before these calls, which carry the record's values
    // over into the element.
    element->applyRecord();
    element->applyPosition();
    return element;
}

std::unique_ptr<GFeld> TstInnerLayoutBase::field(qint32 evsub, const QString &caption)
{
    return FormRecords::field(m_context, evsub, caption);
}

void TstInnerLayoutBase::replacingElementComesLast()
{
    auto first = FormRecords::rect(m_context, 5, 10, 5);
    auto other = FormRecords::rect(m_context, 6, 10, 5);
    auto replacement = FormRecords::rect(m_context, 5, 12, 5);
    // With replace set, an element of the same number is removed when the new one is added. The
    // new one does not take over the old place but goes to the end, which turns 5, 6 into 6, 5.
    replacement->gpos()->replace = 1;
    auto layout = makeLayout(LayoutFields());
    layout->addElement(first.get());
    layout->addElement(other.get());
    layout->addElement(replacement.get());
    QCOMPARE(evsubs(*layout), (QList<qint32> {6, 5}));
    // Both the old and the new element have number 5, so the pointer has to show that the new one
    // stayed.
    QCOMPARE(layout->elements().last(), replacement.get());
}

void TstInnerLayoutBase::removalOfMissingElementNamesIt()
{
    LayoutFields fields;
    fields.layevnr = 42;
    auto layout = makeLayout(fields);
    QString log;
    QVERIFY(!layout->removeElement(11, 5, &log));
    QVERIFY2(log.endsWith(QStringLiteral(" cmd = 11, evsub = 5, glayout.layevnr = 42, wwin.evnr = 500")),
             qPrintable(log));
    // The tail compared above is 59 characters long, so a log of more than 60 must begin with a
    // message of its own.
    QVERIFY(log.size() > 60);
}

void TstInnerLayoutBase::deleteRange_data()
{
    QTest::addColumn<qint32>("from");
    QTest::addColumn<qint32>("to");
    QTest::addColumn<QList<qint32>>("left");

    // Both ends are included and count list places, not evsub numbers: places 2 to 4 hold 12, 13
    // and 14.
    QTest::newRow("2 to 4") << 2 << 4 << QList<qint32> {10, 11};
    QTest::newRow("end before start") << 2 << 1 << QList<qint32> {10, 11, 12, 13, 14};
    // The last place is 4. An end of 5 is not cut back to it; the whole command is dropped and all
    // five elements stay.
    QTest::newRow("end beyond the list") << 2 << 5 << QList<qint32> {10, 11, 12, 13, 14};
    QTest::newRow("one element") << 0 << 0 << QList<qint32> {11, 12, 13, 14};
}

void TstInnerLayoutBase::deleteRange()
{
    QFETCH(qint32, from);
    QFETCH(qint32, to);
    QFETCH(QList<qint32>, left);

    std::vector<std::unique_ptr<GRect>> rects;
    auto layout = makeLayout(LayoutFields());
    for (int i = 0; i < 5; ++i) {
        rects.push_back(FormRecords::rect(m_context, 10 + i, 5, 5));
        layout->addElement(rects.back().get());
    }
    // Deleting a range takes two commands: the first one just remembers the start and leaves all
    // five elements in place, the second brings the end and deletes.
    layout->processDeleteCommand(command(krsGlobals::BCG_CMD_FKT_DZF, from));
    QCOMPARE(layout->elementCount(false), 5);
    layout->processDeleteCommand(command(krsGlobals::BCG_CMD_FKT_DZL, to));
    QCOMPARE(evsubs(*layout), left);
}

void TstInnerLayoutBase::removedElementLeavesEveryRole()
{
    // The last argument makes the rectangle active, which is what puts it among the focus elements
    // checked below.
    auto pressed = FormRecords::rect(m_context, 7, 10, 5, Qt::red, true);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    form.buttons.insert(7, 1);
    auto layout = makeLayout(LayoutFields());
    layout->setFormContext(&form);
    layout->addElement(pressed.get());
    layout->setCurrentElement(pressed.get());
    form.pressedElement = pressed.get();
    QCOMPARE(layout->focusElements().size(), 1);
    // The layout and the form hold bare pointers to the element, so removal has to clear each role
    // it plays: list entry, focus entry, current element and pressed element. One left behind
    // would dangle once the element is destroyed.
    QVERIFY(layout->removeEvsub(7));
    QVERIFY(layout->elements().isEmpty());
    QVERIFY(layout->focusElements().isEmpty());
    QVERIFY(!layout->currentElement());
    QVERIFY(!form.pressedElement);
    // Sizes worked out with the removed element no longer hold, so the layout marks them for a new
    // calculation. A second removal of the same number finds nothing and returns false.
    QVERIFY(layout->sizesDirty());
    QVERIFY(!layout->removeEvsub(7));
}

void TstInnerLayoutBase::drawnElementPaintedAfterItsSubLayoutLeft()
{
    LayoutFields subFields;
    subFields.layevnr = 5;
    subFields.parlayevnr = 1;
    auto subLayout = std::make_unique<GLayout>(FormRecords::layout(subFields), m_context, 1);
    subLayout->checkSizeModes(nullptr);
    subLayout->applyLayoutPosition();
    auto box = FormRecords::rect(m_context, 7, 20, 10, Qt::red);
    auto layout = makeLayout(LayoutFields());
    layout->addElement(subLayout.get());
    layout->addElement(box.get());
    // Takes out the sub layout that stood ahead of the box, which moves the box from place 1 to
    // place 0. Painting has to go by the new place, or the box would be missing from the picture.
    QVERIFY(layout->removeElement(9, 5, nullptr));
    subLayout->setParentWidget(nullptr);
    QCOMPARE(layout->elements().size(), 1);
    layout->placeElements(QSize(300, 200), 0, false);
    layout->resize(300, 200);

    // grab renders the widget into a pixmap without showing it, so no window has to be exposed
    // first.
    const QImage picture = layout->grab().toImage();
    const QPoint centre = box->pixelRect().center();
    // Makes sure that the centre lies inside a real rectangle before its colour is compared; an
    // unplaced box could have no area at all.
    QVERIFY(box->pixelRect().width() > 4);
    QCOMPARE(QColor(picture.pixel(centre)), QColor(Qt::red));
}

void TstInnerLayoutBase::missingParentIsReported()
{
    auto child = FormRecords::rect(m_context, 8, 5, 5);
    bc_gpos *block = child->gpos();
    // Asks for attachment to a parent of type 4 with number 99, which this layout does not hold.
    block->pos = 2;
    block->cmd = 4;
    block->layind = 1;
    block->parevsub = 99;
    block->parlayevnr = 3;
    auto layout = makeLayout(LayoutFields());
    QSignalSpy issues(layout.get(), &InnerLayoutBase::showIssue);
    // A missing parent does not reject the element: the call still succeeds, one warning goes out,
    // and the element stays in the list as an ordinary one that is no child.
    QVERIFY(layout->addElement(child.get()));
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.takeFirst().at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    const QString text = issue.getText();
    // The warning quotes the values of the position block that took part in the search for the
    // parent, so each of them is looked for separately, whatever the text around them.
    for (const char *part : {" gelement.evsub = 8 ('", ", bc_gpos.pos = 2", ", bc_gpos.parevnr = 500",
                             ", bc_gpos.parlayevnr = 3", ", bc_gpos.layind = 1",
                             ", bc_gpos.parevsub = 99", ", bc_gpos.cmd = 4"})
        QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
    QVERIFY(!child->isChild());
    QCOMPARE(layout->elements().size(), 1);
}

void TstInnerLayoutBase::joinedFieldFollowsTheFieldBefore()
{
    // Builds a field of 30 × 5 mm. Bit 0x04 in the first flag byte is what makes it join the field
    // before it.
    auto makeField = [this](qint32 evsub, bool joins) {
        auto field = std::make_unique<GFeld>(m_context, 1);
        bc_gpos *block = field->gpos();
        block->evsub = evsub;
        block->parevnr = FormRecords::Window;
        block->width = 30;
        block->height = 5;
        if (joins)
            field->setValue<quint8>(GFeld::Flags1Byte, 0x04);
        return field;
    };
    auto lonely = makeField(1, true);
    auto field = makeField(2, false);
    auto caption = text(3, QStringLiteral("bis"));
    auto joined = makeField(4, true);

    // A layout of its own, so that the joining field has no field ahead of it. It then gives a
    // warning, keeps position 0 and still counts as a field.
    auto first = makeLayout(LayoutFields());
    QSignalSpy issues(first.get(), &InnerLayoutBase::showIssue);
    first->addElement(lonely.get());
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.takeFirst().at(0).value<InteractionModel>();
    QVERIFY(issue.getText().contains(QStringLiteral(" gelement.evsub = 1 (")));
    QCOMPARE(int(lonely->gpos()->pos), 0);
    QCOMPARE(first->fieldCount(), 1);

    // The joined field's longer caption counts towards the widest caption as any field's does.
    field->setText(GFeld::Description, 0, QStringLiteral("Ort"));
    joined->setText(GFeld::Description, 0, QStringLiteral("Postleitzahl des Empfängers"));
    // The captions were changed after the fields had been built, so the record has to be applied
    // and the geometry updated before captionWidth reflects the new texts.
    for (GFeld *measured : {field.get(), joined.get()}) {
        measured->applyRecord();
        measured->updateGeometry();
    }
    // Makes the check on the widest caption meaningful: if the joined caption were not the wider
    // one, leaving it out would go unnoticed.
    QVERIFY(joined->captionWidth() > field->captionWidth());
    auto layout = makeLayout(LayoutFields());
    layout->addElement(field.get());
    layout->addElement(caption.get());
    layout->addElement(joined.get());
    QCOMPARE(layout->maxCaptionWidth(false), joined->captionWidth());
    const bc_gpos *block = joined->gpos();
    // addElement rewrote the position block itself: the record only carried the flag, and now
    // names a parent of type 11 with number 2. The text between them, number 3, was passed over in
    // the search for the field before.
    QCOMPARE(int(block->pos), 2);
    QCOMPARE(int(block->cmd), 11);
    QCOMPARE(int(block->layind), 99);
    QCOMPARE(block->parevsub, 2);
    QVERIFY(joined->isChild());
    // An attached field still counts, but the first field remains the one it is attached to.
    QCOMPARE(layout->fieldCount(), 2);
    QCOMPARE(layout->firstField(), field.get());
}

void TstInnerLayoutBase::childrenInFocusOrder_data()
{
    QTest::addColumn<int>("layind");
    QTest::addColumn<QList<qint32>>("order");

    // The child is added last and attached to element 2. With layind 0 or 1 it is moved ahead of
    // that parent in the focus order; with 99 it follows.
    QTest::newRow("layind 0 precedes its parent") << 0 << QList<qint32> {1, 3, 2};
    QTest::newRow("layind 1 precedes its parent") << 1 << QList<qint32> {1, 3, 2};
    QTest::newRow("a joined child comes last") << 99 << QList<qint32> {1, 2, 3};
}

void TstInnerLayoutBase::childrenInFocusOrder()
{
    QFETCH(int, layind);
    QFETCH(QList<qint32>, order);

    auto first = FormRecords::rect(m_context, 1, 5, 5, Qt::red, true);
    auto parent = FormRecords::rect(m_context, 2, 5, 5, Qt::red, true);
    auto child = FormRecords::rect(m_context, 3, 5, 5, Qt::red, true);
    // The parent's type and number must be in the block before addElement, which looks the parent
    // up. Element 2 is therefore added before element 3.
    bc_gpos *block = child->gpos();
    block->pos = 2;
    block->cmd = 4;
    block->layind = quint8(layind);
    block->parevsub = 2;
    auto layout = makeLayout(LayoutFields());
    layout->addElement(first.get());
    layout->addElement(parent.get());
    layout->addElement(child.get());
    QVERIFY(child->isChild());
    QList<qint32> focus;
    for (const GElement *element : layout->focusElements())
        focus.append(element->gpos()->evsub);
    QCOMPARE(focus, order);
}

void TstInnerLayoutBase::attachedElementsPlacedByLayind_data()
{
    QTest::addColumn<int>("layind");
    QTest::addColumn<bool>("fieldChild");
    QTest::addColumn<bool>("inRow");

    // Of the values tried, 0 and 99 put the child in the parent's row, for a field and, with 0,
    // for a rectangle too. 98 and 255 on either side of 99 show that it is a single value and not
    // the start or end of a range.
    QTest::newRow("0 follows in the row") << 0 << false << true;
    QTest::newRow("0, a field, follows in the row") << 0 << true << true;
    QTest::newRow("99, a joined field, follows in the row") << 99 << true << true;
    QTest::newRow("1 keeps its own place") << 1 << false << false;
    QTest::newRow("1, a field, keeps its own place") << 1 << true << false;
    QTest::newRow("2 keeps its own place") << 2 << false << false;
    QTest::newRow("98 keeps its own place") << 98 << false << false;
    QTest::newRow("255 keeps its own place") << 255 << true << false;
}

// An element attached to a field either follows the field's own parts in its row, which then
// grows by it, or stays where its own position block puts it in the layout.
void TstInnerLayoutBase::attachedElementsPlacedByLayind()
{
    QFETCH(int, layind);
    QFETCH(bool, fieldChild);
    QFETCH(bool, inRow);

    // Declared first so that it is destroyed last. The layout becomes its child below and must be
    // gone, and so off the host's list of children, before the host deletes what it still owns.
    QWidget host;
    host.resize(800, 600);
    auto parent = field(1, QStringLiteral("Ort"));
    std::unique_ptr<GElement> child;
    if (fieldChild)
        child = field(2, QStringLiteral("Postleitzahl"));
    else
        child = FormRecords::rect(m_context, 2, 12, 4);
    bc_gpos *block = child->gpos();
    block->pos = 2;
    block->cmd = 11;
    block->layind = quint8(layind);
    block->parevsub = 1;
    // A place of its own well away from the parent, so the two outcomes cannot fall on the same
    // spot. It counts when the child does not follow in the row.
    block->x = 40.0;
    block->y = 30.0;
    LayoutFields fields;
    fields.abst[0] = 2.0;
    fields.abst[1] = 3.0;
    auto layout = makeLayout(fields);
    layout->setParent(&host);
    layout->resize(host.size());
    layout->addElement(parent.get());
    layout->addElement(child.get());
    QVERIFY(child->isChild());
    QCOMPARE(parent->childElements(), QList<GElement *> {child.get()});
    QVERIFY(layout->placeElements(QSize(800, 600), 0x0101, true));

    const QRect field = parent->pixelRect();
    // Width of the field's own parts, without any attached element. QRect::right() is the last
    // pixel inside, so adding 1 gives the first pixel after the input.
    const int own = parent->inputRect().right() + 1 - field.left();
    QVERIFY(own > 0);
    const QRect placed = child->pixelRect();
    QVERIFY(!placed.isEmpty());
    if (inRow) {
        // The gap is the 2 mm of abst[0]. The child starts after the field's own parts and the
        // gap, level with the field's top, and the field grows to cover it. With own parts of 100
        // pixels, a gap of 8 and a child 48 wide, the child starts at 100 and the field is 156
        // wide.
        const int gap = m_context->mmToPixelX(2.0);
        QCOMPARE(placed.topLeft(), QPoint(field.left() + own + gap, field.top()));
        QCOMPARE(field.width(), own + gap + placed.width());
    } else {
        // The block's millimetres count from the layout's corner and not from the parent: at 4
        // pixels a millimetre, 40 and 30 mm become 160 and 120. The parent keeps its own width,
        // and the block is not rewritten.
        QCOMPARE(placed.topLeft(), QPoint(m_context->mmToPixelX(40.0), m_context->mmToPixelY(30.0)));
        QCOMPARE(field.width(), own);
        QCOMPARE(block->x, 40.0);
        QCOMPARE(block->y, 30.0);
    }
    if (fieldChild) {
        auto *attached = static_cast<GFeld *>(child.get());
        // The input widget is a child of the layout widget, not of the parent field's input, so
        // its geometry and inputRect use the same coordinates and can be compared directly.
        QCOMPARE(attached->inputWidget()->parentWidget(), layout.get());
        QCOMPARE(attached->inputWidget()->geometry(), attached->inputRect());
        QVERIFY(placed.contains(attached->inputRect()));
    }
    // The layout finds the attached element where it is drawn.
    QCOMPARE(layout->elementAt(placed.center(), layout->elements(), nullptr), child.get());
}

// Only fields and buttons lead a row of attached elements: a field attached to a text, or a
// rectangle attached to a rectangle, stands where its own position block puts it.
void TstInnerLayoutBase::elementsAttachedToADrawnElementKeepTheirPlace()
{
    // Outlives the layout that becomes its child, since locals are destroyed in reverse order;
    // otherwise the host would delete an object a unique_ptr owns.
    QWidget host;
    host.resize(800, 600);
    auto caption = text(1, QStringLiteral("Zeitraum"));
    auto frame = FormRecords::rect(m_context, 2, 50, 20);
    auto attachedField = field(3, QStringLiteral("von"));
    auto attachedRect = FormRecords::rect(m_context, 4, 10, 5);
    // Writes the parent's type and number and the child's own place into the block. It must run
    // before addElement, where the parent is looked up.
    const auto attach = [](GElement *child, quint8 parentType, qint32 parent, double x, double y) {
        bc_gpos *block = child->gpos();
        block->pos = 2;
        block->cmd = parentType;
        block->parevsub = parent;
        block->x = x;
        block->y = y;
    };
    attach(attachedField.get(), 10, 1, 35.0, 12.0);
    attach(attachedRect.get(), 4, 2, 20.0, 50.0);
    auto layout = makeLayout(LayoutFields());
    layout->setParent(&host);
    // The parents come first in the list so that each child finds its parent already in the
    // layout.
    for (GElement *element : {static_cast<GElement *>(caption.get()), static_cast<GElement *>(frame.get()),
                              static_cast<GElement *>(attachedField.get()), static_cast<GElement *>(attachedRect.get())})
        layout->addElement(element);
    QVERIFY(attachedField->isChild() && attachedRect->isChild());
    QVERIFY(layout->placeElements(QSize(800, 600), 0, true));
    // 35 and 12 mm are 140 and 48 pixels from the layout's corner. The caption is 30 mm wide, but
    // its position and width do not enter into the result.
    QCOMPARE(attachedField->pixelRect().topLeft(), QPoint(m_context->mmToPixelX(35.0), m_context->mmToPixelY(12.0)));
    QCOMPARE(attachedField->inputWidget()->geometry(), attachedField->inputRect());
    QVERIFY(attachedField->pixelRect().contains(attachedField->inputRect()));
    QCOMPARE(attachedRect->pixelRect().topLeft(), QPoint(m_context->mmToPixelX(20.0), m_context->mmToPixelY(50.0)));
    // The place where the rectangle is drawn has to move along with the place where it is found,
    // so both corners are compared.
    QCOMPARE(attachedRect->paintRect().topLeft(), attachedRect->pixelRect().topLeft());
}

void TstInnerLayoutBase::sizeChangedRules_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<int>("grox");
    QTest::addColumn<int>("groy");
    QTest::addColumn<QSize>("next");
    QTest::addColumn<bool>("changed");

    // Each row changes a layout placed at 200 × 200. A change counts in a direction whose mode is
    // not 0: width needs grox, height needs groy, and both 1 and 3 do for the height. An unchanged
    // size does not count even with both modes set.
    QTest::newRow("HOR, width only") << 1 << 0 << 0 << QSize(300, 200) << false;
    QTest::newRow("HOR, height only") << 1 << 0 << 0 << QSize(200, 300) << false;
    QTest::newRow("HOR, height only, fitting height") << 1 << 0 << 1 << QSize(200, 300) << true;
    QTest::newRow("HOR, height only, larger height") << 1 << 0 << 3 << QSize(200, 300) << true;
    QTest::newRow("HOR, width only, fitting width") << 1 << 1 << 0 << QSize(300, 200) << true;
    QTest::newRow("same size") << 1 << 1 << 1 << QSize(200, 200) << false;
}

void TstInnerLayoutBase::sizeChangedRules()
{
    QFETCH(int, typ);
    QFETCH(int, grox);
    QFETCH(int, groy);
    QFETCH(QSize, next);
    QFETCH(bool, changed);

    LayoutFields fields;
    fields.typ = quint8(typ);
    fields.grox = quint8(grox);
    fields.groy = quint8(groy);
    auto layout = makeLayout(fields);
    // An empty layout that was never placed reports no change, although it has no earlier size to
    // compare with.
    QVERIFY(!layout->sizeChanged(QSize(200, 200), false));
    auto element = FormRecords::rect(m_context, 1, 5, 5);
    layout->addElement(element.get());
    // Sets the size that the next call compares against, so it has to come before it.
    QVERIFY(layout->placeElements(QSize(200, 200), 0, false));
    QCOMPARE(layout->sizeChanged(next, false), changed);
}

void TstInnerLayoutBase::clicksByMouseMode_data()
{
    QTest::addColumn<int>("maus");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("events");
    QTest::addColumn<qint32>("evsub");
    QTest::addColumn<int>("mstat");

    // The element covers 10 × 10 mm, or 40 × 40 pixels, so (150, 150) hits the bare layout and (5,
    // 5) the element. On the bare layout the event carries the layout's own number 77.
    QTest::newRow("empty layout, press mode") << 0x04 << QPoint(150, 150) << 1 << 77 << 1;
    QTest::newRow("empty layout, no mode") << 0 << QPoint(150, 150) << 0 << 0 << 0;
    // Without a mouse mode the element reports on release, with mstat 0; with 0x04 it reports on
    // the press, with mstat 1.
    QTest::newRow("element, no mode: on release") << 0 << QPoint(5, 5) << 1 << 20 << 0;
    QTest::newRow("element, press mode") << 0x04 << QPoint(5, 5) << 1 << 20 << 1;
    // With 0x24 both press and release send an event. The expected mstat of 1 belongs to the
    // press, which comes first.
    QTest::newRow("element, press and release") << 0x24 << QPoint(5, 5) << 2 << 20 << 1;
}

void TstInnerLayoutBase::clicksByMouseMode()
{
    QFETCH(int, maus);
    QFETCH(QPoint, at);
    QFETCH(int, events);
    QFETCH(qint32, evsub);
    QFETCH(int, mstat);

    auto element = FormRecords::rect(m_context, 20, 10, 10, Qt::red, true);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields fields;
    fields.layevnr = 77;
    fields.parlayevnr = 3;
    fields.maus = quint8(maus);
    auto layout = makeLayout(fields);
    layout->setFormContext(&form);
    layout->addElement(element.get());
    QVERIFY(layout->placeElements(QSize(200, 200), 0, false));
    layout->resize(200, 200);
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));

    QSignalSpy sent(layout.get(), &InnerLayoutBase::sendEvent);
    // A press followed by a release at the same point, so one call can produce none, one or two
    // events depending on the mode.
    QTest::mouseClick(layout.get(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(sent.count(), events);
    if (events == 0)
        return;
    // Later events are counted but not examined, so the expected values describe the first one.
    const bceeventTyp event = eventOf(sent.first());
    QCOMPARE(event.evnr, FormRecords::Window);
    QCOMPARE(event.evsub, evsub);
    QCOMPARE(int(event.evtext), 3);
    QCOMPARE(int(event.mbutton), 1);
    QCOMPARE(int(event.mstat), mstat);
    QCOMPARE(int(event.evfkt), 11);
    // The event carries the point scaled by the same constant initTestCase installs, not in bare
    // pixels.
    QCOMPARE(event.x1, at.x() * RenderRecords::Mm);
    QCOMPARE(event.y1, at.y() * RenderRecords::Mm);
    // A click on the bare layout identifies itself by evtyp 13 and names the parent layout; a
    // click on an element makes that element the current one instead.
    if (evsub == 77) {
        QCOMPARE(int(event.evtyp), 13);
        QCOMPARE(event.parlayevnr, 3);
    } else {
        QCOMPARE(layout->currentElement(), element.get());
    }
}

void TstInnerLayoutBase::clickOnABoxTogglesItOnce_data()
{
    QTest::addColumn<quint8>("kind");
    QTest::newRow("check box") << quint8(GFeld::CheckKind);
    QTest::newRow("radio button") << quint8(GFeld::RadioKind);
}

// A click on the box itself makes its field current (which toggles a box clicked with the
// mouse) and is then handled by the box: together they tick it once, untick it on the next.
void TstInnerLayoutBase::clickOnABoxTogglesItOnce()
{
    QFETCH(quint8, kind);
    // The form keeps a pointer to this manager, so it is declared first and outlives the form and
    // the layout.
    FrameFocusManager focus(m_context, nullptr);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    form.elementFocusManager = &focus;
    auto field = std::make_unique<GFeld>(m_context, 1);
    LayoutFields fields;
    fields.layevnr = 3;
    auto layout = makeLayout(fields);
    layout->setFormContext(&form);
    // The manager knows the layout under number 3, which has to agree with layevnr in the layout's
    // fields and parlayevnr in the field's block.
    focus.addLayout(3, layout.get());
    // Kind, flags and value description have to be in the record before applyRecord, so that the
    // input widget is made for a box and not for text.
    field->setValue<quint8>(GFeld::KindByte, kind);
    field->setValue<quint8>(GFeld::Flags2Byte, 0x01);
    field->setValue<qint32>(GFeld::ValueDescriptor + 8, 'W');
    bc_gpos *block = field->gpos();
    block->evsub = 9;
    block->parevnr = FormRecords::Window;
    block->parlayevnr = 3;
    block->flags = bc_gpos::ActiveFlag;
    field->setText(GFeld::Description, 0, QStringLiteral("Aktiv"));
    field->applyRecord();
    field->applyPosition();
    layout->addElement(field.get());
    QVERIFY(layout->placeElements(QSize(200, 100), 0, false));
    layout->resize(200, 100);
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
    QWidget *box = field->inputWidget();
    QVERIFY(box && box->isVisible());
    const QPoint centre = box->rect().center();
    // Two handlers see this one click. If both switched the box, the changes would cancel out and
    // the text would be "n" here; if neither did, the second click would not bring "n" after "j".
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(field->inputText(), QStringLiteral("j"));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(field->inputText(), QStringLiteral("n"));
}

void TstInnerLayoutBase::releaseKeepsAPartialSelection_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("line edit") << 0;
    QTest::newRow("text area") << 3;
}

// A release in a field makes it current; what the person selected there stays selected.
void TstInnerLayoutBase::releaseKeepsAPartialSelection()
{
    QFETCH(int, lines);
    FrameFocusManager focus(m_context, nullptr);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    form.elementFocusManager = &focus;
    // The field is built from a pointer into these bytes, so the array is a named local declared
    // before the field and stays valid for as long as the field exists.
    const QByteArray bytes = FormFieldRecords::field(FormRecords::Window, 3, 9, "W40", "W40",
                                                     "Bemerkung", 0, 0, quint8(lines));
    auto field = std::make_unique<GFeld>(bytes.constData(), m_context, 1);
    LayoutFields fields;
    fields.layevnr = 3;
    auto layout = makeLayout(fields);
    layout->setFormContext(&form);
    focus.addLayout(3, layout.get());
    field->applyRecord();
    field->applyPosition();
    layout->addElement(field.get());
    QVERIFY(layout->placeElements(QSize(400, 200), 0, false));
    layout->resize(400, 200);
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
    // inputWidget returns a plain QWidget, so the selection interface has to be reached by a
    // dynamic_cast. Its result is checked because the cast gives null if the widget does not
    // implement it.
    auto *input = dynamic_cast<MainElementInterface *>(field->inputWidget());
    QVERIFY(input);
    // The number of lines decides the widget: 0 gives a line edit, 3 a text area. The code below
    // branches on textArea() and relies on this.
    QCOMPARE(bool(field->textArea()), lines > 1);
    // The press that starts the selection gave the field's widget the keyboard.
    layout->activateWindow();
    field->inputWidget()->setFocus(Qt::MouseFocusReason);
    // Focus depends on window activation, which may arrive later through the event loop, so the
    // check is repeated for a while instead of being made once.
    QTRY_VERIFY(field->inputWidget()->hasFocus());
    QWidget *target = field->inputWidget();
    if (TextArea *area = field->textArea()) {
        area->setPlainText(QStringLiteral("Hallo Welt"));
        QTextCursor cursor = area->textCursor();
        // Sets the anchor at 6; moving to 10 with KeepAnchor then selects the four characters of
        // "Welt". The line edit below takes a start and a length instead, so 6 and 4 select the
        // same word.
        cursor.setPosition(6);
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
        // A text area receives its mouse events on the viewport, not on the widget itself.
        target = area->viewport();
    } else {
        field->lineEdit()->setText(QStringLiteral("Hallo Welt"));
        field->lineEdit()->setSelection(6, 4);
    }
    QVERIFY(input->hasSelectedText());
    // Sends a release on its own: a press at this point would place the cursor there and drop the
    // selection before the code under test ran. No button is held any more once it is released,
    // hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QCOMPARE(focus.currentElement(), static_cast<FrameFocusInterface *>(field.get()));
    const QString selected = field->textArea() ? field->textArea()->textCursor().selectedText()
                                               : field->lineEdit()->selectedText();
    QCOMPARE(selected, QStringLiteral("Welt"));
    layout->clearElements();
}

void TstInnerLayoutBase::hitTestFromTheTop()
{
    auto below = FormRecords::rect(m_context, 1, 20, 20, Qt::red, true);
    auto above = FormRecords::rect(m_context, 2, 10, 10, Qt::blue, true);
    auto passive = FormRecords::rect(m_context, 3, 10, 10, Qt::green, false);
    auto layout = makeLayout(LayoutFields());
    layout->addElement(below.get());
    layout->addElement(above.get());
    layout->addElement(passive.get());
    double x = 0;
    double y = 0;
    // All three are put at the corner, so they overlap: the first covers 80 × 80 pixels, the other
    // two 40 × 40.
    below->updatePosition(&x, &y);
    above->updatePosition(&x, &y);
    passive->updatePosition(&x, &y);
    const QList<GElement *> all = layout->elements();
    // The search starts at the end of the list, so the last added wins when no filter is given.
    // With elementIsActive the passive one is passed over and the next below it is returned.
    QCOMPARE(layout->elementAt(QPoint(5, 5), all, nullptr), passive.get());
    QCOMPARE(layout->elementAt(QPoint(5, 5), all, elementIsActive), above.get());
    // (60, 60) lies beyond the two small rectangles but within the large one; (90, 90) lies
    // outside all three and gives null.
    QCOMPARE(layout->elementAt(QPoint(60, 60), all, nullptr), below.get());
    QCOMPARE(layout->elementAt(QPoint(90, 90), all, nullptr), nullptr);
}

void TstInnerLayoutBase::elementAtFollowsTheRectangles_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("as placed") << "none";
    QTest::newRow("moved") << "move";
    QTest::newRow("resized") << "resize";
    QTest::newRow("added") << "add";
    QTest::newRow("removed") << "remove";
    QTest::newRow("placed again") << "place";
}

// Finding the element under the pointer (hover, clicks) among many focus elements goes through
// an index of their rectangles; it must answer as walking the list from the top would, after
// every kind of change.
void TstInnerLayoutBase::elementAtFollowsTheRectangles()
{
    QFETCH(QString, change);
    auto layout = makeLayout(LayoutFields());
    std::vector<std::unique_ptr<GRect>> rects;
    // updatePosition takes pointers to the coordinates; x and y are copies here, so nothing it
    // writes to them reaches the caller.
    const auto place = [](GElement *element, double x, double y) { element->updatePosition(&x, &y); };
    // Overlapping rectangles of several sizes, and one passive one that is no focus element.
    for (int i = 0; i < 60; ++i) {
        // Rectangles 6 to 8 mm wide and 4 to 7 mm high stand 5 mm and 3 mm apart, so each overlaps
        // its neighbours and the answer depends on the order. Number 17 in the loop is passive,
        // which leaves 59 focus elements.
        rects.push_back(FormRecords::rect(m_context, i + 1, 6 + i % 3, 4 + i % 4, Qt::red, i != 17));
        layout->addElement(rects.back().get());
        place(rects.back().get(), (i % 10) * 5.0, (i / 10) * 3.0);
    }
    // A reference to the layout's own list, so the helpers below see elements that are added or
    // removed later.
    const QList<GElement *> &focus = layout->focusElements();
    // Below this size elementAt would not use the index, and the test would compare one walk with
    // another.
    QVERIFY(focus.size() >= InnerLayoutBase::IndexedFrom);
    // The expected answer: the last element in the list that is not hidden and contains the point,
    // or null.
    const auto walked = [&focus](const QPoint &point) -> GElement * {
        for (int i = focus.size() - 1; i >= 0; --i) {
            if (focus.at(i)->pixelRect().contains(point) && !focus.at(i)->isHidden())
                return focus.at(i);
        }
        return nullptr;
    };
    const auto compareEverywhere = [&]() -> bool {
        // The probed area is worked out anew for each call, since a change may move the outer
        // edge. The 3 pixels around it also cover points that hit nothing, and steps of 2 keep the
        // number of probes down.
        QRect bounds;
        for (const GElement *element : focus)
            bounds |= element->pixelRect();
        for (int y = bounds.top() - 3; y <= bounds.bottom() + 3; y += 2) {
            for (int x = bounds.left() - 3; x <= bounds.right() + 3; x += 2) {
                if (layout->elementAt(QPoint(x, y), focus, nullptr) != walked(QPoint(x, y))) {
                    qWarning("differs at %d, %d", x, y);
                    return false;
                }
            }
        }
        return true;
    };
    // Also makes the index exist before the change, so that one left out of date afterwards would
    // show up.
    QVERIFY(compareEverywhere());
    GElement *expected = nullptr;
    QPoint at;
    if (change == QLatin1String("move")) {
        // The others end at 53 mm across and 22 mm down, so at 70 and 40 mm this one stands alone.
        place(rects[5].get(), 70.0, 40.0);
        at = rects[5]->pixelRect().center();
        expected = rects[5].get();
    } else if (change == QLatin1String("resize")) {
        bc_gpos *block = rects[58]->gpos();
        block->width = 80;
        block->height = 50;
        // Writing the block changes nothing on screen until the size is taken over from it. The
        // corner then lies at 120 and 65 mm, where no other rectangle reaches.
        rects[58]->sizeFromGpos();
        at = rects[58]->pixelRect().bottomRight();
        expected = rects[58].get();
    } else if (change == QLatin1String("add")) {
        rects.push_back(FormRecords::rect(m_context, 100, 20, 20, Qt::blue, true));
        layout->addElement(rects.back().get());
        // The element enters the layout first and gets its place afterwards, so the index has to
        // notice both the addition and the move. As the last in the list it covers all others at
        // its centre.
        place(rects.back().get(), 10.0, 5.0);
        at = rects.back()->pixelRect().center();
        expected = rects.back().get();
    } else if (change == QLatin1String("remove")) {
        // Rectangle 59 is 8 × 7 mm at 45 and 15 mm, and no other reaches its bottom right corner.
        // After the removal nothing is left there, so expected stays null. Its evsub is 60, one
        // more than its index.
        at = rects[59]->pixelRect().bottomRight();
        QCOMPARE(layout->elementAt(at, focus, nullptr), rects[59].get());
        QVERIFY(layout->removeElement(rects[59]->recordType(), 60, nullptr));
    } else if (change == QLatin1String("place")) {
        // A narrow, tall room moves the elements all at once. Their new places are not known here,
        // so the expected element comes from the walk.
        QVERIFY(layout->placeElements(QSize(120, 2000), 0, true));
        at = rects[30]->pixelRect().center();
        expected = walked(at);
        QVERIFY(expected);
    }
    // The point stays null just for the unchanged case, which has no single spot to check and
    // relies on the full comparison alone.
    if (!at.isNull())
        QCOMPARE(layout->elementAt(at, focus, nullptr), expected);
    QVERIFY(compareEverywhere());
    // The passive element is found among all elements, never among the focus elements.
    const QPoint passive = rects[17]->pixelRect().center();
    // The index is built over the focus list, so an element outside that list must not be returned
    // even at its own centre.
    QVERIFY(!focus.contains(rects[17].get()));
    QVERIFY(layout->elementAt(passive, focus, nullptr) != rects[17].get());
}

// The index behind elementAt on its own: every point against a walk of the rectangles.
void TstInnerLayoutBase::rectIndexAnswersAsAWalk_data()
{
    QTest::addColumn<QVector<QRect>>("rects");
    QTest::addColumn<QRect>("probe");

    QVector<QRect> grid;
    for (int i = 0; i < 400; ++i)
        grid.append(QRect((i % 20) * 16, (i / 20) * 12, 16, 12));
    // The grid covers 320 × 240 pixels, and the probe reaches a few pixels past it on each side to
    // include misses. The rectangles touch without overlapping, so the edges between them are what
    // is tested.
    QTest::newRow("uniform grid") << grid << QRect(-4, -4, 330, 250);

    // The fixed seed gives the same rectangles in each run, so a reported difference can be
    // reproduced.
    QRandomGenerator random(4711);
    QVector<QRect> overlapping;
    for (int i = 0; i < 300; ++i)
        overlapping.append(QRect(random.bounded(400), random.bounded(300), 1 + random.bounded(60),
                                 1 + random.bounded(40)));
    // Some across everything, listed apart from the buckets.
    overlapping.insert(50, QRect(0, 0, 460, 340));
    // Inserted in the middle and not appended, so the large rectangles have smaller ones both
    // before and after them. Their places must be merged in the right order with those from the
    // buckets.
    overlapping.insert(200, QRect(-10, 100, 500, 30));
    QTest::newRow("overlapping, some across all") << overlapping << QRect(-12, -4, 480, 350);

    // QRect::contains takes a negative size as its normalized form; empty ones hold nothing.
    QVector<QRect> odd = grid.mid(0, 40);
    // The second corner lies up and to the left of the first, which gives a width of -29 and a
    // height of -19. An index that used left and width as they stand would miss it.
    odd.append(QRect(QPoint(50, 30), QPoint(20, 10)));
    odd.append(QRect(10, 10, 0, 5));
    odd.append(QRect());
    QTest::newRow("negative and empty sizes") << odd << QRect(-4, -4, 340, 60);

    // One rectangle far away from the rest: still one bucket per rectangle at most.
    QVector<QRect> far = grid.mid(0, 60);
    // With the one added below, the span is about 4,000,000,000 pixels, more than a 32-bit int can
    // hold, so the extent cannot be computed as a plain int difference.
    far.append(QRect(2000000000, 2000000000, 10, 10));
    far.append(QRect(-2000000000, 5, 10, 10));
    QTest::newRow("far apart") << far << QRect(-4, -4, 340, 60);
}

void TstInnerLayoutBase::rectIndexAnswersAsAWalk()
{
    QFETCH(QVector<QRect>, rects);
    QFETCH(QRect, probe);
    RectIndex index;
    index.build(rects);
    QVERIFY(index.isBuilt());
    const auto any = [](int) { return true; };
    for (int y = probe.top(); y <= probe.bottom(); ++y) {
        for (int x = probe.left(); x <= probe.right(); ++x) {
            const QPoint point(x, y);
            // The expected places come from a full walk, with -1 for none. Both ends are kept so
            // that one pass serves findLast and findFirst.
            int last = -1;
            int first = -1;
            for (int i = 0; i < rects.size(); ++i) {
                if (rects.at(i).contains(point)) {
                    last = i;
                    if (first < 0)
                        first = i;
                }
            }
            if (index.findLast(point, any) != last || index.findFirst(point, any) != first)
                QFAIL(qPrintable(QStringLiteral("differs at %1, %2").arg(x).arg(y)));
        }
    }
    // The probe does not reach the distant rectangles, so the last one is asked for at its own
    // centre. The condition holds just for the data row that has one.
    const QRect &farAway = rects.last();
    if (farAway.left() < -1000000)
        QCOMPARE(index.findLast(farAway.center(), any), rects.size() - 1);
}

void TstInnerLayoutBase::rectIndexVisitorDecides()
{
    // Three nested rectangles that all contain (5, 5); the smallest covers pixels 4 and 5 in each
    // direction.
    const QVector<QRect> rects {QRect(0, 0, 10, 10), QRect(2, 2, 6, 6), QRect(4, 4, 2, 2)};
    RectIndex index;
    index.build(rects);
    QVector<int> visited;
    // Rejects each candidate and notes the order. Returning false makes the search go on, so all
    // three places are visited, downwards for findLast and upwards for findFirst, and the result
    // is -1.
    const auto none = [&visited](int place) {
        visited.append(place);
        return false;
    };
    QCOMPARE(index.findLast(QPoint(5, 5), none), -1);
    QCOMPARE(visited, (QVector<int> {2, 1, 0}));
    visited.clear();
    QCOMPARE(index.findFirst(QPoint(5, 5), none), -1);
    QCOMPARE(visited, (QVector<int> {0, 1, 2}));
    // Place 2 is offered first and refused, so the search ends at 1, the first place the visitor
    // accepts.
    QCOMPARE(index.findLast(QPoint(5, 5), [](int place) { return place != 2; }), 1);
}

void TstInnerLayoutBase::clearedRectIndexFindsNothing()
{
    RectIndex index;
    index.build({QRect(0, 0, 10, 10)});
    QCOMPARE(index.findLast(QPoint(1, 1), [](int) { return true; }), 0);
    index.clear();
    // A cleared index counts as not built, while one built from an empty list does count as built.
    // Both find nothing, but a caller can tell a missing index from an empty one.
    QVERIFY(!index.isBuilt());
    QCOMPARE(index.findLast(QPoint(1, 1), [](int) { return true; }), -1);
    index.build({});
    QVERIFY(index.isBuilt());
    QCOMPARE(index.findFirst(QPoint(1, 1), [](int) { return true; }), -1);
}

void TstInnerLayoutBase::firstFocusElementMustTakeFocus()
{
    auto passive = FormRecords::rect(m_context, 1, 5, 5, Qt::red, false);
    auto active = FormRecords::rect(m_context, 2, 5, 5, Qt::red, true);
    auto layout = makeLayout(LayoutFields());
    layout->addElement(passive.get());
    layout->addElement(active.get());
    // The passive element is first in the layout but cannot take focus, so it is not the first
    // focus element. The active one is both first and last.
    QVERIFY(!layout->isFirstFocusElement(passive.get()));
    QVERIFY(layout->isFirstFocusElement(active.get()));
    QVERIFY(layout->isLastFocusElement(active.get()));
}

void TstInnerLayoutBase::searchWrapsOnce_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("overlays");
    QTest::addColumn<qint32>("hit");

    // The start is a list place: from "gamma" at 2, "delta" lies ahead and "alpha" behind.
    // Reaching "alpha" means passing the end once, which shows one overlay.
    QTest::newRow("ahead of the start") << 2 << QStringLiteral("delta") << true << 0 << 13;
    QTest::newRow("before the start, wrapped") << 2 << QStringLiteral("alpha") << true << 1 << 10;
    // The search goes round a single time and then gives up. The hit of 0 is a filler, since the
    // test returns before reading it.
    QTest::newRow("nowhere, wrapped once") << 2 << QStringLiteral("omega") << false << 1 << 0;
    // From the first element the whole list lies ahead, so there is nothing to go back for and no
    // overlay appears.
    QTest::newRow("nowhere from the first") << 0 << QStringLiteral("omega") << false << 0 << 0;
}

void TstInnerLayoutBase::searchWrapsOnce()
{
    QFETCH(int, start);
    QFETCH(QString, pattern);
    QFETCH(bool, found);
    QFETCH(int, overlays);
    QFETCH(qint32, hit);

    std::vector<std::unique_ptr<GText>> texts;
    const QStringList contents = {QStringLiteral("alpha"), QStringLiteral("beta"),
                                  QStringLiteral("gamma"), QStringLiteral("delta"),
                                  QStringLiteral("epsilon")};
    auto layout = makeLayout(LayoutFields());
    for (int i = 0; i < contents.size(); ++i) {
        texts.push_back(text(10 + i, contents.at(i)));
        layout->addElement(texts.back().get());
    }
    // The search begins at the current element, so this call is what makes the start value take
    // effect.
    layout->setCurrentElement(texts.at(size_t(start)).get());
    QSignalSpy overlay(layout.get(), &InnerLayoutBase::notifyShowOverlayPicture);
    QCOMPARE(layout->findText(0, 0, pattern, 1), found);
    QCOMPARE(overlay.count(), overlays);
    if (overlays)
        QCOMPARE(overlay.first().at(0).toString(), QStringLiteral("refresh_col"));
    // Holds after a failed search as well: finding nothing does not end the search.
    QVERIFY(layout->isSearchActive());
    if (!found)
        return;
    QCOMPARE(layout->searchHitElement()->gpos()->evsub, hit);
    quint8 type = 1;
    QString marked;
    int caseSensitivity = 1;
    // The three variables are filled by the call. A match is recorded on the element itself, and
    // the marked text has to be the pattern.
    QVERIFY(layout->searchHitElement()->findMarker(&type, &marked, &caseSensitivity));
    QCOMPARE(marked, pattern);
    // Ending the search takes the mark away.
    GElement *element = layout->searchHitElement();
    // The element was fetched beforehand, since it is needed after the search has ended. Null
    // pointers are passed to findMarker because only its answer matters here: false means the mark
    // is gone.
    QVERIFY(layout->findAgain(0));
    QVERIFY(!element->findMarker(nullptr, nullptr, nullptr));
    QVERIFY(!layout->isSearchActive());
}

KRS_TEST_MAIN(TstInnerLayoutBase)

#include "tst_innerlayoutbase.moc"
