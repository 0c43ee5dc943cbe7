/*
 * Keeps the elements of one inner layout, paints them on a single widget and turns mouse and key
 * input on them into event records. Elements are not widgets of their own here: elementAt finds
 * the one under a point, and handleClick, finishDrag and the selection code build a record from it
 * and send it by signal. Adding, removing or restyling elements marks the sizes dirty, which
 * sizeChanged reads to decide whether a derived layout must place them again. The form context,
 * which may be missing, supplies the maps of buttons, pictures and sub-layouts and the focus
 * manager shared across the form. Whoever changes m_focusElements must call focusElementsChanged,
 * and whoever removes an element must go through forgetElement or clearElements, so that no stale
 * pointer stays behind.
 */
#include "view/forms/innerlayoutbase.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/keymodel.h"
#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gchart.h"
#include "view/elements/gelement.h"
#include "view/elements/gfeld.h"
#include "view/elements/gicon.h"
#include "view/elements/lineedit.h"
#include "view/elements/regler.h"
#include "view/elements/textarea.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/mainelementinterface.h"
#include "view/windows/zwqeevent.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace {

using LayoutRecord::FieldElementType;

constexpr quint8 ButtonElementType = 2;
constexpr quint8 ChartType = 17;
constexpr quint8 SvgType = 21;
constexpr quint8 IconType = 23;
constexpr quint8 InnerLayoutSourceType = 13;
constexpr quint8 InnerLayoutClickKind = 11;
constexpr quint8 SelectionKind = 12;
constexpr quint8 FieldJoinBit = 0x04;   // the field joins the field before it
constexpr quint8 InputWidthOwnBit = 0x40; // the field keeps its own input width
constexpr int KeyRequestFunction = 27;
constexpr int RequestKind = 4;
constexpr int TextMissingReference = 276;
constexpr int TextJoinWithoutField = 282;
constexpr int TextElementNotFound = 263;
constexpr int TextNoCursor = 288;
// The two flags may come in one command or in two: the first stores the start index, the second
// gives the end index and carries out the deletion.
constexpr quint64 DeleteFromFlag = 0x800;
constexpr quint64 DeleteToFlag = 0x1000;
constexpr int InnerCommandFkt = 8;
constexpr int InnerCommandArgument = 24;
constexpr int DragLineColor = -91;
constexpr int DragFillColor = -79;
constexpr int ActivateFieldFunction = 21;
constexpr int FieldKeyFunction = 31;

// A plain function, so that paintElementList can also pass it to std::all_of.
bool isInnerSubLayout(const GElement *element)
{
    return element->recordType() == LayoutRecord::LayoutElementType;
}

// Null for other elements and for one whose class is not GLayout, so callers test the result.
GLayout *asInnerLayout(GElement *element)
{
    return isInnerSubLayout(element) ? dynamic_cast<GLayout *>(element) : nullptr;
}

} // namespace

// Copies LayoutRecord::Size bytes, so the record passed in must be at least that long. The copy
// comes first because the options and the event template are read from it.
InnerLayoutBase::InnerLayoutBase(GlobalContext *context, int appId, const char *record,
                                 QWidget *parent)
    : QWidget(parent), m_appId(appId), m_context(context)
{
    std::memcpy(m_record.getPackage(), record, LayoutRecord::Size);
    copyLayoutOptions();
    prepareTemplate();
    // Without tracking, Qt reports moves only while a button is held, and the hover handling in
    // mouseMoveEvent would get nothing.
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

InnerLayoutBase::~InnerLayoutBase()
{
    // In a destructor this calls the version of this class, not an override, since the derived
    // part is already gone. The form context must still exist here or be null.
    clearElements();
}

// Points straight into m_record, so a write through it changes the record itself.
bc_gpos *InnerLayoutBase::layoutGpos()
{
    return reinterpret_cast<bc_gpos *>(m_record.getPackage() + LayoutRecord::Gpos);
}

const bc_gpos *InnerLayoutBase::layoutGpos() const
{
    return reinterpret_cast<const bc_gpos *>(m_record.getPackage() + LayoutRecord::Gpos);
}

// The four distances are doubles lying one after the other, so side must be 0 to 3; side 2 is read
// 16 bytes behind the first.
double InnerLayoutBase::abst(int side) const
{
    return m_record.value<double>(LayoutRecord::Abst + 8 * side);
}

double InnerLayoutBase::rand(int side) const
{
    return m_record.value<double>(LayoutRecord::Rand + 8 * side);
}

// Packs four record bytes into one number with Flag1 lowest: Flag1 0x02 and Option1 0x01 give
// 0x0102. It is a copy, so it has to be taken again after the record bytes change.
void InnerLayoutBase::copyLayoutOptions()
{
    m_layoutOptions = quint32(recordByte(LayoutRecord::Flag1))
        | quint32(recordByte(LayoutRecord::Option1)) << 8
        | quint32(recordByte(LayoutRecord::Option2)) << 16
        | quint32(recordByte(LayoutRecord::Option3)) << 24;
}

// Prepares the event that emitTemplate sends. The numbers taken from the record are repeated in
// setLayoutRecord, so a further field derived from the record has to be set in both places.
void InnerLayoutBase::prepareTemplate()
{
    bceeventTyp &event = templateEvent();
    event.hdr.lenc = bceeventTyp::Size;
    event.hdr.cmgr = 'e';
    event.hdr.cmd = 2;
    event.hdr.toBytes(m_template);
    event.evnr = layoutGpos()->parevnr;
    event.evsub = m_record.value<qint32>(LayoutRecord::Layevnr);
    event.evtyp = InnerLayoutSourceType;
    event.parlayevnr = layoutGpos()->parlayevnr;
}

// A view onto the bytes of m_template, not a copy; assignments go directly into the next event
// sent.
bceeventTyp &InnerLayoutBase::templateEvent()
{
    return *reinterpret_cast<bceeventTyp *>(m_template);
}

void InnerLayoutBase::emitTemplate()
{
    bcallTyp event;
    std::memcpy(event.bytes, m_template, sizeof m_template);
    emit sendEvent(event);
}

// Takes over a new record and refreshes the numbers in the event template; its header and source
// type stay as prepared. The elements are neither indented anew nor marked for placement here.
void InnerLayoutBase::setLayoutRecord(const ZWQobject &record)
{
    std::memcpy(m_record.getPackage(), record.getPackage(), LayoutRecord::Size);
    copyLayoutOptions();
    bceeventTyp &event = templateEvent();
    event.evnr = layoutGpos()->parevnr;
    event.evsub = m_record.value<qint32>(LayoutRecord::Layevnr);
    event.parlayevnr = layoutGpos()->parlayevnr;
}

// Takes the first element that has a valid size, not the largest one, and falls back to the
// content size when there is none.
QSize InnerLayoutBase::minimumSizeHint() const
{
    for (GElement *element : m_elements) {
        QSize size;
        if (GLayout *layout = asInnerLayout(element))
            size = layout->minimumSizeHint();
        else
            size = element->pixelSize();
        if (size.isValid())
            return size;
    }
    return m_contentSize;
}

int InnerLayoutBase::elementCount(bool withoutSubLayouts) const
{
    return withoutSubLayouts ? m_elements.size() - m_subLayouts.size() : m_elements.size();
}

// The numbers are printed unsigned, so an evsub of -1 appears as 4294967295.
QString InnerLayoutBase::positionDetails(const GElement *element) const
{
    const bc_gpos *block = element->gpos();
    return QStringLiteral(" gelement.evsub = ") + QString::number(quint32(block->evsub))
        + QStringLiteral(" ('") + element->describe() + QStringLiteral("')")
        + QStringLiteral(", bc_gpos.pos = ") + QString::number(block->pos)
        + QStringLiteral(", bc_gpos.parevnr = ") + QString::number(quint32(block->parevnr))
        + QStringLiteral(", bc_gpos.parlayevnr = ") + QString::number(quint32(block->parlayevnr));
}

QString InnerLayoutBase::referenceDetails(const GElement *element) const
{
    const bc_gpos *block = element->gpos();
    return positionDetails(element) + QStringLiteral(", bc_gpos.layind = ")
        + QString::number(block->layind) + QStringLiteral(", bc_gpos.parevsub = ")
        + QString::number(quint32(block->parevsub)) + QStringLiteral(", bc_gpos.cmd = ")
        + QString::number(block->cmd);
}

void InnerLayoutBase::reportIssue(int textNumber, const QString &message)
{
    emit showIssue(InteractionModel(textNumber, krsGlobals::Warning, message));
}

// Attaches the field to the nearest field before it, or to the first element if there is no field
// at all. addElement calls this before appending the new field, so the last element in the list is
// still its predecessor. After field A, field B and an icon, the new field joins B.
void InnerLayoutBase::joinField(GFeld *field)
{
    if (m_elements.isEmpty()) {
        reportIssue(TextJoinWithoutField, positionDetails(field));
        return;
    }
    GElement *reference = nullptr;
    if (m_elements.last()->recordType() == FieldElementType) {
        reference = m_elements.last();
    } else {
        // Starts one before the last element, which has just been checked.
        for (int i = m_elements.size() - 2; i >= 0 && !reference; --i) {
            if (m_elements.at(i)->recordType() == FieldElementType)
                reference = m_elements.at(i);
        }
        if (!reference)
            reference = m_elements.first();
    }
    field->attachToElement(reference->gpos()->evsub, reference->recordType());
}

// Decides in one place which inputs share a common width, so that measuring and widening deal with
// the same fields: the record must ask for it, the field must have an input widget and must not
// keep its own width.
bool InnerLayoutBase::measuresInput(const GFeld *field) const
{
    return (recordByte(LayoutRecord::Feldopt) & 0x01) && field->inputWidget()
        && !(field->value<quint8>(GFeld::Flags2Byte) & InputWidthOwnBit);
}

// The widths only grow here. Removing a field does not shrink them; updateFonts sets them to zero
// and measures every field again.
void InnerLayoutBase::measureField(GFeld *field)
{
    ++m_fieldCount;
    m_widestCaption = std::max(m_widestCaption, field->captionWidth());
    if (measuresInput(field))
        m_widestInput = std::max(m_widestInput, field->inputWidget()->width());
}

// Widens the field to the widest input measured so far. It has to run before the element's size is
// read for placement, or the flow would reckon with the old width.
void InnerLayoutBase::applyInputWidth(GElement *element)
{
    auto *field = element->recordType() == FieldElementType ? dynamic_cast<GFeld *>(element) : nullptr;
    if (field && recordByte(LayoutRecord::Typ) != 1 && measuresInput(field))
        field->setMinimumInputWidth(m_widestInput);
}

// Registers an element in the lists it belongs to and marks the layout for a new placement. The
// element is appended only after the join and the parent lookup, so both see just the elements
// added before it.
bool InnerLayoutBase::addElement(GElement *element)
{
    bc_gpos *block = element->gpos();
    // A replacing element first drops every element with the same evsub, whatever its record type.
    if (block->replace == 1)
        removeEvsub(block->evsub);

    const quint8 type = element->recordType();
    if (type == LayoutRecord::LayoutElementType) {
        // Both are kept: the number finds the sub-layout through the form context, the guarded
        // pointer reaches it in clearElements even when the form no longer lists it.
        m_subLayouts.append(block->evsub);
        if (GLayout *layout = asInnerLayout(element))
            m_subLayoutWidgets.append(layout);
    }
    if (type == FieldElementType) {
        if (auto *field = dynamic_cast<GFeld *>(element)) {
            if (field->value<quint8>(GFeld::Flags1Byte) & FieldJoinBit)
                joinField(field);
            measureField(field);
            field->installEventFilters(this);
            if (QWidget *input = field->inputWidget()) {
                // Qt::UniqueConnection keeps an input that is added again from being connected
                // twice.
                if (measuresInput(field))
                    connect(input, SIGNAL(cursorChanged(QPoint)), this,
                            SIGNAL(makeEnsureVisible(QPoint)), Qt::UniqueConnection);
            }
        }
    }

    GElement *parentElement = nullptr;
    if (block->pos == bc_gpos::ChildPosition) {
        // The parent must already be in this layout. If it is not, the problem is reported and the
        // element is still added, but without a parent.
        parentElement = findElement(block->cmd, block->parevsub);
        if (parentElement) {
            parentElement->addChild(element);
        } else {
            reportIssue(TextMissingReference, referenceDetails(element));
        }
    }

    element->setParentWidget(this);
    element->setLayoutElement(m_ownerLayout);
    element->setIndent(abst(0));
    setDirty();
    m_captionUpdateNeeded = true;
    m_elements.append(element);

    if (element->isElementActive()) {
        if (block->pos == bc_gpos::ChildPosition && block->layind <= 1 && parentElement) {
            // A child comes directly before its parent in the focus order: with P, Q in the list,
            // a child of Q gives P, child, Q. If the parent is not a focus element, indexOf gives
            // -1 and the child goes to the front.
            const int at = m_focusElements.indexOf(parentElement);
            m_focusElements.insert(std::max(at, 0), element);
        } else {
            m_focusElements.append(element);
        }
        focusElementsChanged();
    }
    if (element->isSelectable())
        m_selectableElements.append(element);
    // What such an element wants redrawn goes through this widget, as the element is painted on
    // it.
    if (element->hasRepainter() && element->repainter()
        && (type == 19 || type == SvgType || type == 5))
        connect(element->repainter(), SIGNAL(update(QRect)), this, SLOT(updateRect(QRect)));
    return true;
}

// Enters an element that became active only after it was added. Elements that are not in this
// layout, or are in the focus list already, are ignored.
void InnerLayoutBase::joinFocusElements(GElement *element)
{
    if (!element || !element->isElementActive() || isFocusElement(element))
        return;
    const int at = m_elements.indexOf(element);
    if (at < 0)
        return;
    // The place it would have had, had it been shown when it was added.
    int place = m_focusElements.size();
    const bc_gpos *block = element->gpos();
    GElement *parentElement = block && block->pos == bc_gpos::ChildPosition && block->layind <= 1
        ? findElement(block->cmd, block->parevsub)
        : nullptr;
    if (parentElement && isFocusElement(parentElement)) {
        place = m_focusElements.indexOf(parentElement);
    } else {
        // Without a parent in the focus list, the element goes before the next focus element that
        // follows it in the layout: for A, B, C with A and C in the list, B lands at place 1.
        for (int next = at + 1; next < m_elements.size(); ++next) {
            if (isFocusElement(m_elements.at(next))) {
                place = m_focusElements.indexOf(m_elements.at(next));
                break;
            }
        }
    }
    m_focusElements.insert(place, element);
    focusElementsChanged();
}

// Removes every reference this layout and its form hold to the element, but does not delete it.
// dropLayout also takes a sub-layout out of the form's map and the focus manager; replacing and
// range deletion pass false and leave those entries. Callers mark the layout dirty themselves.
void InnerLayoutBase::forgetElement(GElement *element, bool dropLayout)
{
    if (GLayout *layout = asInnerLayout(element))
        m_subLayoutWidgets.removeAll(QPointer<GLayout>(layout));
    m_elements.removeOne(element);
    // The element may have been given to another layout in the meantime, whose entry must stay.
    if (element->layoutElement() == m_ownerLayout)
        element->setLayoutElement(nullptr);
    if (m_focusElements.removeOne(element))
        focusElementsChanged();
    m_selectableElements.removeOne(element);
    // Pointers to the element must not outlive its place in the list, as the next mouse move or
    // search would use them.
    if (m_selectionElement == element) {
        m_selectionElement = nullptr;
        m_selectionReported = false;
    }
    if (m_hoveredElement == element)
        m_hoveredElement = nullptr;
    if (m_currentElement == element)
        m_currentElement = nullptr;
    if (m_searchHit == element)
        m_searchHit = nullptr;
    if (!m_formContext)
        return;
    if (m_formContext->pressedElement == element)
        m_formContext->pressedElement = nullptr;
    const qint32 evsub = element->gpos()->evsub;
    if (FrameFocusManager *focus = m_formContext->elementFocusManager) {
        focus->removeElement(element);
        if (dropLayout && isInnerSubLayout(element))
            focus->removeLayout(evsub);
    }
    if (element->recordType() == ButtonElementType)
        m_formContext->buttons.remove(evsub);
    else if (element->recordType() == SvgType && m_formContext->hasSvgMap)
        m_formContext->svgs.remove(evsub);
    else if (dropLayout && isInnerSubLayout(element))
        m_formContext->layouts.remove(evsub);
}

// Removes the one element that matches both type and evsub. The message is written only on
// failure, and log may be null.
bool InnerLayoutBase::removeElement(quint8 recordType, qint32 evsub, QString *log)
{
    GElement *element = findElement(recordType, evsub);
    if (!element) {
        if (log)
            *log = (m_context ? m_context->trl(TextElementNotFound) : QString())
                + QStringLiteral(" cmd = ") + QString::number(recordType)
                + QStringLiteral(", evsub = ") + QString::number(evsub)
                + QStringLiteral(", glayout.layevnr = ")
                + QString::number(m_record.value<qint32>(LayoutRecord::Layevnr))
                + QStringLiteral(", wwin.evnr = ") + QString::number(layoutGpos()->parevnr);
        return false;
    }
    forgetElement(element, true);
    setDirty();
    m_captionUpdateNeeded = true;
    return true;
}

bool InnerLayoutBase::removeEvsub(qint32 evsub)
{
    bool removed = false;
    // forgetElement changes m_elements, so the loop runs over a copy.
    const QList<GElement *> elements = m_elements;
    for (GElement *element : elements) {
        if (element->gpos()->evsub != evsub)
            continue;
        forgetElement(element, false);
        removed = true;
    }
    if (removed) {
        setDirty();
        m_captionUpdateNeeded = true;
    }
    return removed;
}

// Deletes a range of elements by index, both ends included. The start is kept in a member, so it
// may come from an earlier command.
void InnerLayoutBase::processDeleteCommand(const ZWQobject &command)
{
    const quint64 fkt = command.value<quint64>(InnerCommandFkt);
    const qint32 argument = command.value<qint32>(InnerCommandArgument);
    if (fkt & DeleteFromFlag)
        m_deleteStart = argument;
    if (!(fkt & DeleteToFlag))
        return;
    const int count = m_elements.size();
    // An end before the start or an index outside the list drops the whole command, not just the
    // part that does not fit.
    if (m_deleteStart < 0 || m_deleteStart >= count || argument < 0 || argument >= count
        || argument < m_deleteStart)
        return;
    // Going backwards keeps the remaining indexes valid: for 2 to 4 the elements 4, 3 and 2 go in
    // that order.
    for (int index = argument; index >= m_deleteStart; --index)
        forgetElement(m_elements.at(index), false);
    setDirty();
    m_captionUpdateNeeded = true;
}

// Both values have to match; on a duplicate the element added first is returned.
GElement *InnerLayoutBase::findElement(quint8 recordType, qint32 evsub) const
{
    for (GElement *element : m_elements) {
        if (element->gpos()->evsub == evsub && element->recordType() == recordType)
            return element;
    }
    return nullptr;
}

// This version takes no cursor: it returns false and, given a log, names the layout type in it.
bool InnerLayoutBase::processCursor(const ZWQobject &cursor, QString *log)
{
    Q_UNUSED(cursor)
    if (log)
        *log = (m_context ? m_context->trl(TextNoCursor) : QString())
            + QStringLiteral(" glayout.typ = ")
            + krsGlobals::layoutTypeName(recordByte(LayoutRecord::Typ)) + QLatin1Char(',');
    return false;
}

// Leaves out numbers the form does not know and sub-layouts without an inner layout, so callers
// need no null check.
QList<InnerLayoutInterface *> InnerLayoutBase::subInnerLayouts() const
{
    QList<InnerLayoutInterface *> inner;
    for (qint32 number : m_subLayouts) {
        GLayout *layout = subLayout(number);
        if (layout && layout->innerLayout())
            inner.append(layout->innerLayout());
    }
    return inner;
}

// Null without a form context and for a number the form does not list.
GLayout *InnerLayoutBase::subLayout(qint32 evsub) const
{
    return m_formContext ? m_formContext->layouts.value(evsub) : nullptr;
}

// Brings the caption column to one width across the sub-layouts and the layout numbered 1. Without
// the caption column flag the options are applied with width 0.
void InnerLayoutBase::updateLayoutOptions()
{
    if (!childNeedsRelayout())
        return;
    if (!(recordByte(LayoutRecord::Flag1) & LayoutRecord::Flag1CaptionColumn)) {
        applyLayoutOptions(m_layoutOptions, 0);
    } else {
        int width = maxCaptionWidth(true);
        GLayout *root = subLayout(1);
        InnerLayoutBase *rootInner =
            root ? dynamic_cast<InnerLayoutBase *>(root->innerLayout()) : nullptr;
        if (rootInner)
            width = std::max(width, rootInner->maxCaptionWidth(false));
        if (width > 0) {
            applyLayoutOptions(m_layoutOptions, width);
            // Writing the result back lets the next layout start from it: if this one needs 120
            // and the root 100, both get 120, and a later one that needs 90 gets 120 as well.
            if (rootInner)
                rootInner->m_widestCaption = width;
        }
    }
    // Must come last: applyLayoutOptions ends in updateFrameStyle, which raises the flag again,
    // and the next call would start the whole work anew.
    m_captionUpdateNeeded = false;
}

// The options in use are those packed from this layout's own record; the argument is not read.
void InnerLayoutBase::applyLayoutOptions(quint32 options, int captionPixels)
{
    Q_UNUSED(options)
    m_captionUpdateNeeded = false;
    const double column = m_context ? m_context->pixelToMmX(captionPixels) : 0.0;
    // The column only grows. After 100 pixels, a call with 80 leaves the column and the elements'
    // captions as they are.
    if (column > m_captionColumnWidth) {
        m_captionColumnWidth = column;
        for (GElement *element : qAsConst(m_elements)) {
            if (!element->isChild())
                element->applyLayoutOptions(m_layoutOptions, captionPixels);
        }
    }
    updateFrameStyle();
}

void InnerLayoutBase::setLayoutCell(int line, int index)
{
    m_layoutLine = line;
    m_layoutIndex = index;
}

// Leaves all three values untouched here, so a caller has to initialise them.
void InnerLayoutBase::lineCounts(int *lines, int *perLine, int *last) const
{
    Q_UNUSED(lines)
    Q_UNUSED(perLine)
    Q_UNUSED(last)
}

// Finds the first element, in the order of adding, whose lower edge reaches the given bottom,
// going down into sub-layouts on the way. The result pointers may be null; if every element ends
// above the bottom, they stay unwritten and the result is false.
bool InnerLayoutBase::findLastVisibleElement(double top, double bottom, quint8 *recordType,
                                             qint32 *evsub, qint32 *parlayevnr)
{
    const QList<GElement *> elements = m_elements;
    for (GElement *element : elements) {
        if (GLayout *layout = asInnerLayout(element)) {
            if (layout->findLastVisibleElement(top, bottom, recordType, evsub, parlayevnr))
                return true;
            continue;
        }
        const bc_gpos *block = element->gpos();
        // An element that ends exactly at the edge counts: with top 0 and bottom 100, one at 80
        // with height 20 is a hit.
        if (bottom <= top + block->y + block->height) {
            if (recordType)
                *recordType = element->recordType();
            if (evsub)
                *evsub = block->evsub;
            if (parlayevnr)
                *parlayevnr = block->parlayevnr;
            if (m_context && m_context->getLogger()
                && m_context->getLogger()->wants(krsGlobals::Debug))
                m_context->getLogger()->log(QStringLiteral(" letztes sichtbares element gefunden: ")
                                                + element->describe(),
                                            krsGlobals::Debug, QString(), -1, krsGlobals::NoCode);
            return true;
        }
    }
    return false;
}

void InnerLayoutBase::setCaptionOffset(double mm)
{
    m_captionOffset = mm;
    for (InnerLayoutInterface *inner : subInnerLayouts())
        inner->setCaptionOffset(mm);
}

// Two flags, because they are cleared at different times: finishPlacement takes back the first,
// reading isRecalculationPending the second.
void InnerLayoutBase::setDirty()
{
    m_sizesDirty = true;
    m_geometryChanged = true;
}

void InnerLayoutBase::markSizesDirty()
{
    setDirty();
}

void InnerLayoutBase::finishPlacement()
{
    m_sizesDirty = false;
    ++m_placementCount;
}

// The width is the one measured so far in pixels; with sub-layouts the whole tree below is
// searched.
int InnerLayoutBase::maxCaptionWidth(bool withSubLayouts) const
{
    int width = m_widestCaption;
    if (withSubLayouts) {
        for (InnerLayoutInterface *inner : subInnerLayouts())
            width = std::max(width, inner->maxCaptionWidth(true));
    }
    return width;
}

int InnerLayoutBase::captionColumnPixels() const
{
    return m_context ? m_context->mmToPixelX(m_captionColumnWidth) : 0;
}

// Passes the state to the elements that are not children of another element. The result tells
// whether a placement is due, which may also stem from an earlier change.
bool InnerLayoutBase::setDisabled(bool disabled)
{
    m_disabled = disabled;
    for (GElement *element : qAsConst(m_elements)) {
        if (!element->isChild() && element->setDisabled(disabled))
            setDirty();
    }
    emit notifyGeometryUpdated();
    return m_sizesDirty;
}

void InnerLayoutBase::processSubLayouts(bool closed)
{
    for (GElement *element : qAsConst(m_elements)) {
        if (GLayout *layout = asInnerLayout(element))
            layout->setSubLayoutsCollapsed(closed, false);
    }
}

// Gives the x at which an element's content begins, in millimetres.
bool InnerLayoutBase::elementPosition(quint8 recordType, qint32 evsub, double *x)
{
    // With a caption column all fields share one position, so the field is not looked up and the
    // answer is true even if no such field exists.
    if (recordType == FieldElementType && (recordByte(LayoutRecord::Flag1) & LayoutRecord::Flag1CaptionColumn)) {
        double position = m_captionColumnWidth;
        // A width of zero means that no caption column has been applied yet, so a new caption pass
        // and placement are requested.
        if (m_captionColumnWidth == 0.0) {
            setDirty();
            m_captionUpdateNeeded = true;
        }
        if (m_captionOffset > 0.0)
            position = 2 * abst(0) + m_captionOffset + m_captionColumnWidth;
        if (x)
            *x = position;
        return true;
    }
    GElement *element = findElement(recordType, evsub);
    if (!element)
        return false;
    if (x) {
        if (element->recordType() == FieldElementType && m_context)
            *x = element->gpos()->x + m_context->pixelToMmX(element->captionWidth());
        else
            *x = element->gpos()->x;
    }
    return true;
}

// Takes over just the distances and margins from the other record and gives the elements the new
// indent, as addElement does for a new one. It does not mark the layout for placement.
void InnerLayoutBase::setMargins(const ZWQobject &layoutRecord)
{
    for (int side = 0; side < 4; ++side) {
        m_record.setValue<double>(LayoutRecord::Abst + 8 * side,
                                  layoutRecord.value<double>(LayoutRecord::Abst + 8 * side));
        m_record.setValue<double>(LayoutRecord::Rand + 8 * side,
                                  layoutRecord.value<double>(LayoutRecord::Rand + 8 * side));
    }
    for (GElement *element : qAsConst(m_elements))
        element->setIndent(abst(0));
}

// Overwrites the option bytes here and in all sub-layouts below. The caption column flag is only
// added: a layout that has it keeps it even if the given record does not.
void InnerLayoutBase::inheritOptions(const ZWQobject &layoutRecord)
{
    // Relies on Option1 to Option4 being consecutive byte offsets.
    for (int offset = LayoutRecord::Option1; offset <= LayoutRecord::Option4; ++offset)
        m_record.setValue<quint8>(offset, layoutRecord.value<quint8>(offset));
    if (layoutRecord.value<quint8>(LayoutRecord::Flag1) & LayoutRecord::Flag1CaptionColumn)
        m_record.setValue<quint8>(LayoutRecord::Flag1,
                                  recordByte(LayoutRecord::Flag1) | LayoutRecord::Flag1CaptionColumn);
    for (InnerLayoutInterface *inner : subInnerLayouts())
        inner->inheritOptions(layoutRecord);
}

// Reloads each icon of that name and repaints just its rectangle.
void InnerLayoutBase::processIconUpdate(const QString &name)
{
    for (GElement *element : qAsConst(m_elements)) {
        auto *icon = element->recordType() == IconType ? dynamic_cast<GIcon *>(element) : nullptr;
        if (icon && icon->iconName() == name) {
            icon->loadImage();
            update(icon->pixelRect());
        }
    }
}

// The value is the height of the first element, or 0.0 without elements.
double InnerLayoutBase::firstElementValue() const
{
    return m_elements.isEmpty() ? 0.0 : m_elements.first()->gpos()->height;
}

// The flag stops presses and releases in this widget, while moves are stopped by the focus flag
// alone. The elements are told as well.
void InnerLayoutBase::setMouseSuspended(bool suspended)
{
    m_mouseSuspended = suspended;
    for (GElement *element : qAsConst(m_elements))
        element->setBlocked(suspended);
}

void InnerLayoutBase::setFocusSuspended(bool suspended)
{
    m_focusSuspended = suspended;
    for (GElement *element : qAsConst(m_elements))
        element->setFocusSuspended(suspended);
}

// A frame is drawn while dragging if the layout reports drags, or if it reports both press and
// release.
bool InnerLayoutBase::mouseModeFrame() const
{
    const quint8 mouse = recordByte(LayoutRecord::Maus);
    return (mouse & LayoutRecord::MouseDrag)
        || ((mouse & LayoutRecord::MousePress) && (mouse & LayoutRecord::MouseRelease));
}

void InnerLayoutBase::updateColors()
{
    for (GElement *element : qAsConst(m_elements))
        element->updateColors();
    if (mouseModeFrame() && m_context) {
        m_dragLine = m_context->colorModel().color(DragLineColor, -1);
        m_dragFill = m_context->colorModel().color(DragFillColor, -1);
        // Each assignment from the colour model replaces the alpha value, so it has to be set
        // after it.
        m_dragFill.setAlphaF(0.7);
    }
}

// The inputs may have changed their width with the style, so the widest one is measured anew; the
// widest caption is left to updateFonts. The caption flag is raised again here, which
// updateLayoutOptions has to allow for.
void InnerLayoutBase::updateFrameStyle()
{
    m_widestInput = 0;
    for (GElement *element : qAsConst(m_elements)) {
        element->updateFrameStyle();
        element->updateGeometry();
        auto *field = element->recordType() == FieldElementType ? dynamic_cast<GFeld *>(element) : nullptr;
        if (field && measuresInput(field))
            m_widestInput = std::max(m_widestInput, field->inputWidget()->width());
    }
    copyLayoutOptions();
    m_captionUpdateNeeded = true;
    setDirty();
}

// Starts the measures from zero, so that a smaller font can also make the common widths smaller.
void InnerLayoutBase::updateFonts()
{
    m_fieldCount = 0;
    m_widestCaption = 0;
    m_widestInput = 0;
    for (GElement *element : qAsConst(m_elements)) {
        if (element->recordType() != FieldElementType)
            continue;
        element->updateFonts();
        element->updateGeometry();
        if (auto *field = dynamic_cast<GFeld *>(element))
            measureField(field);
    }
    m_captionUpdateNeeded = true;
    setDirty();
}

void InnerLayoutBase::updateDesign()
{
    for (GElement *element : qAsConst(m_elements)) {
        element->updateDesign();
        element->updateGeometry();
    }
    setDirty();
}

void InnerLayoutBase::updateTranslations()
{
    for (GElement *element : qAsConst(m_elements))
        element->updateTranslations();
}

void InnerLayoutBase::saveScrollPositions()
{
    for (qint32 number : qAsConst(m_subLayouts)) {
        if (GLayout *layout = subLayout(number))
            layout->saveScrollPositions();
    }
}

// With deep set, one dirty layout anywhere below is enough.
bool InnerLayoutBase::needsRecalculation(bool deep) const
{
    if (m_sizesDirty)
        return true;
    if (!deep)
        return false;
    for (InnerLayoutInterface *inner : subInnerLayouts()) {
        if (inner->needsRecalculation(deep))
            return true;
    }
    return false;
}

// Reading clears the flag, so a change is reported once and a second call returns false until the
// next change.
bool InnerLayoutBase::isRecalculationPending()
{
    const bool pending = m_geometryChanged;
    m_geometryChanged = false;
    return pending;
}

// Unlike needsRecalculation, this looks into the sub-layouts every time, because the caption
// column is shared with them.
bool InnerLayoutBase::childNeedsRelayout() const
{
    if (m_captionUpdateNeeded)
        return true;
    for (InnerLayoutInterface *inner : subInnerLayouts()) {
        if (inner->childNeedsRelayout())
            return true;
    }
    return false;
}

// Offers the last available size again to the sub-layouts that have Grox 2 and are centred. If
// this layout has Grox 2 itself, they get the width it was really placed with instead.
void InnerLayoutBase::resizeSubLayouts()
{
    QSize size = m_lastAvailable;
    if (recordByte(LayoutRecord::Grox) == 2)
        size.setWidth(placedSize().width());
    for (qint32 number : qAsConst(m_subLayouts)) {
        GLayout *layout = subLayout(number);
        if (!layout)
            continue;
        if (layout->record().value<quint8>(LayoutRecord::Grox) == 2 && layout->gpos()->xanchor == 1)
            layout->reorderElements(size, 0, false);
    }
}

// Couples the width, the height or both with another layout, in both directions.
void InnerLayoutBase::connectSizeSignals(InnerLayoutInterface *partner)
{
    QWidget *partnerWidget = partner ? partner->layoutWidget() : nullptr;
    if (!partnerWidget)
        return;
    const quint8 scroll = recordByte(LayoutRecord::Scroll);
    if (scroll & LayoutRecord::CoupledWidth) {
        connect(partnerWidget, SIGNAL(changedWidth(int)), this, SLOT(processChangeWidth(int)),
                Qt::DirectConnection);
        connect(this, SIGNAL(changedWidth(int)), partnerWidget, SLOT(processChangeWidth(int)),
                Qt::DirectConnection);
        // The signals report later changes only, so the present values are exchanged once by hand,
        // after both connections stand.
        emit changedWidth(m_contentSize.width());
        processChangeWidth(partner->sizeHint().width());
    }
    if (scroll & LayoutRecord::CoupledHeight) {
        connect(partnerWidget, SIGNAL(changedHeight(int)), this, SLOT(processChangeHeight(int)),
                Qt::DirectConnection);
        connect(this, SIGNAL(changedHeight(int)), partnerWidget, SLOT(processChangeHeight(int)),
                Qt::DirectConnection);
        emit changedHeight(m_contentSize.height());
        processChangeHeight(partner->sizeHint().height());
    }
}

void InnerLayoutBase::setElementOption(bool reserveWidth, bool reserveHeight)
{
    m_reserveWidth = reserveWidth;
    m_reserveHeight = reserveHeight;
}

// Detaches everything from the layout and the form without deleting any element. The form's maps
// and focus managers are cleaned while m_elements and m_subLayouts are still filled, since those
// lists say what to take out.
void InnerLayoutBase::clearElements()
{
    for (const QPointer<GLayout> &layout : qAsConst(m_subLayoutWidgets)) {
        // The guarded pointer is null for a sub-layout that has been destroyed already.
        if (layout)
            layout->setParentLayout(nullptr);
    }
    m_subLayoutWidgets.clear();
    if (m_formContext) {
        for (qint32 number : qAsConst(m_subLayouts)) {
            // remove returns how many entries went; at zero the form no longer knew the number and
            // the focus managers are left alone.
            if (!m_formContext->layouts.remove(number))
                continue;
            for (FrameFocusManager *focus :
                 {m_formContext->elementFocusManager, m_formContext->headerFocusManager}) {
                if (focus)
                    focus->removeLayout(number);
            }
        }
        for (GElement *element : qAsConst(m_elements)) {
            const qint32 evsub = element->gpos()->evsub;
            if (element->recordType() == ButtonElementType)
                m_formContext->buttons.remove(evsub);
            else if (element->recordType() == SvgType && m_formContext->hasSvgMap)
                m_formContext->svgs.remove(evsub);
            if (m_formContext->pressedElement == element)
                m_formContext->pressedElement = nullptr;
            // A sub-layout the form has taken out already goes with what the form releases.
            GLayout *layout = asInnerLayout(element);
            if (layout && layout->formContext() == m_formContext) {
                layout->setParentWidget(nullptr);
                // The sub-layout is cleared while it still has its form context, because a cleanup
                // like this one skips the form's maps without it.
                layout->clearElements();
                layout->setFormContext(nullptr);
            }
        }
        if (FrameFocusManager *focus = m_formContext->elementFocusManager) {
            QList<FrameFocusInterface *> elements;
            for (GElement *element : qAsConst(m_elements))
                elements.append(element);
            focus->removeElements(elements);
        }
    }
    m_elements.clear();
    m_subLayouts.clear();
    m_focusElements.clear();
    focusElementsChanged();
    m_selectableElements.clear();
    m_selectionElement = nullptr;
    m_selectionReported = false;
    m_hoveredElement = nullptr;
    m_currentElement = nullptr;
    m_searchHit = nullptr;
    // The measures belong to the removed fields; kept, they would widen fields added later.
    m_fieldCount = 0;
    m_widestCaption = 0;
    m_widestInput = 0;
}

void InnerLayoutBase::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
}

void InnerLayoutBase::setFocusToWidget()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

// Null, or an object that is not a GElement, leaves the layout without a current element. The old
// one loses its focus mark first, and the view is asked to scroll to the new one.
void InnerLayoutBase::setCurrentElement(FrameFocusInterface *element)
{
    auto *next = dynamic_cast<GElement *>(element);
    if (m_currentElement && m_currentElement != next)
        m_currentElement->clearFocus();
    m_currentElement = next;
    if (next)
        emit makeEnsureVisible(next->pixelPos());
}

void InnerLayoutBase::updateElementRect(const QRect &rect)
{
    update(rect);
}

// Compares with the first element that can take the focus, in the order of adding rather than in
// the order of m_focusElements.
bool InnerLayoutBase::isFirstFocusElement(FrameFocusInterface *element) const
{
    for (GElement *candidate : m_elements) {
        if (candidate->canTakeFocus())
            return candidate == element;
    }
    return false;
}

bool InnerLayoutBase::isLastFocusElement(FrameFocusInterface *element) const
{
    for (int i = m_elements.size() - 1; i >= 0; --i) {
        if (m_elements.at(i)->canTakeFocus())
            return m_elements.at(i) == element;
    }
    return false;
}

// Tells whether a placement is needed for this size and remembers the size, even when the answer
// is false. An empty layout remembers nothing, so its first elements are placed in any case.
bool InnerLayoutBase::sizeChanged(QSize available, bool deep)
{
    if (m_elements.isEmpty())
        return false;
    // On the first call, or with dirty sizes, the placement runs even if the size is the same.
    if (!m_lastAvailable.isValid() || needsRecalculation(deep)) {
        m_lastAvailable = available;
        return true;
    }
    if (available == m_lastAvailable)
        return false;
    const bool widthChanged = available.width() != m_lastAvailable.width();
    const bool heightChanged = available.height() != m_lastAvailable.height();
    m_lastAvailable = available;
    const quint8 grox = recordByte(LayoutRecord::Grox);
    const quint8 groy = recordByte(LayoutRecord::Groy);
    const quint8 typ = recordByte(LayoutRecord::Typ);
    // A new width matters only for these settings. With Groy 2, Typ 3 and a change from 400 x 300
    // to 400 x 350, neither test holds and the old placement stays.
    if (widthChanged && (grox == 1 || grox == 3 || layoutGpos()->xanchor == 1 || typ == 2))
        return true;
    return heightChanged && (groy == 1 || groy == 3 || typ == 4);
}

// Searches depth first: a field inside an earlier sub-layout comes before a field that follows
// that sub-layout.
GFeld *InnerLayoutBase::firstField() const
{
    for (GElement *element : m_elements) {
        if (element->recordType() == FieldElementType) {
            if (auto *field = dynamic_cast<GFeld *>(element))
                return field;
        }
        if (GLayout *layout = asInnerLayout(element)) {
            auto *inner = dynamic_cast<InnerLayoutBase *>(layout->innerLayout());
            if (GFeld *field = inner ? inner->firstField() : nullptr)
                return field;
        }
    }
    return nullptr;
}

// The order gives the layers: the pattern at the bottom, the elements over it, the drag frame on
// top.
void InnerLayoutBase::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    if ((recordByte(LayoutRecord::Art) & LayoutRecord::ArtPattern) && m_background && renderer)
        renderer->drawMuster(*m_background, &painter);
    paintElements(&painter, event->region());
    if (m_dragFrameActive) {
        painter.save();
        painter.setPen(m_dragLine);
        painter.setBrush(QBrush(m_dragFill, Qt::SolidPattern));
        // Dragging up or to the left gives the rectangle a negative width or height, which
        // normalized turns round.
        painter.drawRect(m_dragFrame.normalized());
        painter.restore();
    }
}

void InnerLayoutBase::paintElements(QPainter *painter, const QRegion &region)
{
    paintElementList(painter, region);
}

void InnerLayoutBase::paintElementList(QPainter *painter, const QRegion &region)
{
    // Sub-layouts paint themselves as widgets. A removed one stays among the sub-layout numbers,
    // so only the elements themselves tell.
    if (std::all_of(m_elements.cbegin(), m_elements.cend(), isInnerSubLayout))
        return;
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    quint8 hitType = 0;
    QString hitText;
    int caseSensitivity = 0;
    // The marker is read once from the hit and handed to every painted element, so they all
    // highlight the text searched for.
    const bool marking =
        m_searchActive && m_searchHit && m_searchHit->findMarker(&hitType, &hitText, &caseSensitivity);
    const QList<GElement *> elements = m_elements;
    for (GElement *element : elements) {
        // Elements outside the region to repaint are skipped.
        if (isInnerSubLayout(element) || !region.intersects(element->pixelRect()))
            continue;
        if (marking)
            element->paint(painter, renderer, true, hitType, caseSensitivity, hitText);
        else
            element->paint(painter, renderer, false, 0, 0, QString());
    }
}

// Returns the visible element under the point that passes the predicate, if one is given. Where
// elements overlap, the one later in the list wins.
GElement *InnerLayoutBase::elementAt(const QPoint &point, const QList<GElement *> &elements,
                                     const ElementPredicate &predicate) const
{
    // Compares addresses: the index serves only a caller that passes m_focusElements itself. A
    // copy of the list would give the same answer through the slow loop below.
    if (&elements == &m_focusElements && m_focusElements.size() >= IndexedFrom) {
        const quint64 generation = GElement::rectGeneration();
        // The index holds rectangles, so it is built anew after the list has changed or the
        // rectangle generation has moved on.
        if (!m_focusIndex.isBuilt() || m_focusIndexGeneration != generation) {
            QVector<QRect> rects;
            rects.reserve(m_focusElements.size());
            for (const GElement *element : m_focusElements)
                rects.append(element->pixelRect());
            m_focusIndex.build(rects);
            m_focusIndexGeneration = generation;
        }
        // findLast gives the highest matching place, which keeps the rule of the loop below.
        const int place = m_focusIndex.findLast(point, [&](int at) {
            GElement *element = m_focusElements.at(at);
            return (!predicate || predicate(element)) && !element->isHidden();
        });
        return place >= 0 ? m_focusElements.at(place) : nullptr;
    }
    for (int i = elements.size() - 1; i >= 0; --i) {
        GElement *element = elements.at(i);
        if ((!predicate || predicate(element)) && element->pixelRect().contains(point)
            && !element->isHidden())
            return element;
    }
    return nullptr;
}

void InnerLayoutBase::updateRect(const QRect &rect)
{
    update(rect);
}

void InnerLayoutBase::updateRect()
{
    update();
}

void InnerLayoutBase::processZwqObject(ZWQobject *package)
{
    emit sendZwqObject(package);
}

bool InnerLayoutBase::allElementsCandidates() const
{
    return m_disabled || (m_context && m_context->krsCon().allElementsFocusable());
}

// Returns a reference on purpose, because elementAt recognises the focus list by its address.
const QList<GElement *> &InnerLayoutBase::clickCandidates() const
{
    return allElementsCandidates() ? m_elements : m_focusElements;
}

// To be called after every change to m_focusElements. The index stores places in that list and the
// set its pointers, and both would be wrong afterwards.
void InnerLayoutBase::focusElementsChanged()
{
    m_focusIndex.clear();
    m_focusSet.clear();
    m_focusSetBuilt = false;
}

// Short lists are searched directly; from IndexedFrom elements on, a set is built at the first
// question and kept until focusElementsChanged drops it.
bool InnerLayoutBase::isFocusElement(const GElement *element) const
{
    if (m_focusElements.size() < IndexedFrom)
        return m_focusElements.contains(const_cast<GElement *>(element));
    if (!m_focusSetBuilt) {
        m_focusSet.reserve(m_focusElements.size());
        for (const GElement *focusElement : m_focusElements)
            m_focusSet.insert(focusElement);
        m_focusSetBuilt = true;
    }
    return m_focusSet.contains(element);
}

// Left is 1, right is 2 and any other button is 3.
quint8 InnerLayoutBase::buttonNumber(const QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    default:
        return 3;
    }
}

void InnerLayoutBase::sendMouseEvent(bceeventTyp &event)
{
    bcallTyp buffer;
    // Copies the event byte by byte, so its type has to stay plain data and fit into the buffer.
    std::memcpy(buffer.bytes, &event, sizeof event);
    emit sendEvent(buffer);
}

// Handles a press or a release at one point. False means that no element was there, and the mouse
// event is then left unaccepted; any element under the point gives true, even if no record is
// sent.
bool InnerLayoutBase::handleClick(QMouseEvent *event, bool pressed)
{
    const QPoint position = event->pos();
    GElement *element = elementAt(position, clickCandidates(), nullptr);
    const quint8 mouse = recordByte(LayoutRecord::Maus);
    bceeventTyp record;
    record.evnr = m_formContext ? m_formContext->windowNumber : 0;
    record.evtext = ZWQeevent::MouseEvent;
    record.mbutton = buttonNumber(event);
    record.mstat = pressed ? ZWQeevent::Pressed : ZWQeevent::Released;
    FrameFocusManager *focus = m_formContext ? m_formContext->elementFocusManager : nullptr;
    if (!element) {
        if (focus)
            focus->currentElementAction();
        // Beside the elements the click belongs to the layout itself and is reported only if the
        // record asks for presses.
        if (mouse & LayoutRecord::MousePress) {
            record.evsub = layoutGpos()->evsub;
            record.parlayevnr = layoutGpos()->parlayevnr;
            record.evtyp = InnerLayoutSourceType;
            record.evfkt = InnerLayoutClickKind;
            if (m_context) {
                record.x1 = m_context->pixelToMmX(position.x());
                record.y1 = m_context->pixelToMmY(position.y());
            }
            sendMouseEvent(record);
        }
        return false;
    }
    // hitTest may replace the element with another one, so it is tested again for null before use.
    const int hit = element->hitTest(position.x(), position.y(), &element);
    if (hit == 1 && element) {
        const bool source =
            element->eventSource(&record.evsub, &record.evtyp, &record.evfkt, &record.parlayevnr);
        const bool committedField = element->recordType() == FieldElementType && record.evfkt == 1;
        // For such a field the input is committed and the field does not become the current
        // element.
        if (committedField)
            element->commitInput();
        else if (m_formContext)
            makeCurrent(element);
        if (source) {
            auto *chart = element->recordType() == ChartType ? dynamic_cast<GChart *>(element) : nullptr;
            if (chart) {
                // A chart reports the values at the point in its own scale, other elements the
                // position in millimetres.
                const QPointF values = chart->valueAt(position);
                record.x1 = values.x();
                record.y1 = values.y();
            } else if (m_context) {
                record.x1 = m_context->pixelToMmX(position.x());
                record.y1 = m_context->pixelToMmY(position.y());
            }
            if (record.mstat == ZWQeevent::Released) {
                // A plain release has no separate target, so the second set of fields repeats the
                // first.
                record.winevnr = record.evnr;
                record.evsub2 = record.evsub;
                record.parlayevnr2 = record.parlayevnr;
                record.x2 = record.x1;
                record.y2 = record.y1;
            }
            sendMouseEvent(record);
        }
        if (record.evtyp == InnerLayoutSourceType)
            update(element->pixelRect());
    } else if (hit == 2 && element && m_formContext) {
        // Result 2 makes the element current without sending an event.
        makeCurrent(element);
    } else if (hit == 0 && m_formContext) {
        if (allElementsCandidates())
            makeCurrent(element);
        else if (focus)
            focus->currentElementAction();
    }
    return true;
}

// Goes through the focus manager where there is one, so that it knows the current element too;
// otherwise the layout sets it alone.
void InnerLayoutBase::makeCurrent(GElement *element)
{
    FrameFocusManager *focus = m_formContext ? m_formContext->elementFocusManager : nullptr;
    if (focus)
        focus->setCurrentElement(element, 1, true);
    else
        setCurrentElement(element);
}

// Ends a drag. With a pressed element it goes to the active element under the pointer through
// dropOnElement; without one, the layout reports the release for itself.
void InnerLayoutBase::finishDrag(QMouseEvent *event)
{
    GElement *pressed = m_formContext ? m_formContext->pressedElement : nullptr;
    if (!pressed) {
        // The record is created on the heap and not deleted here, so the receiver has to take it
        // over. Without a receiver none is created.
        if ((recordByte(LayoutRecord::Maus) & LayoutRecord::MouseRelease)
            && receivers(SIGNAL(sendZwqObject(ZWQobject*))) > 0) {
            auto *record = new ZWQeevent;
            record->setMouseRelease(layoutGpos()->parevnr, event);
            bceeventTyp &fields = record->fields();
            fields.evsub = layoutGpos()->evsub;
            fields.evtyp = InnerLayoutSourceType;
            fields.evfkt = InnerLayoutClickKind;
            fields.parlayevnr = layoutGpos()->parlayevnr;
            fields.evnr = fields.winevnr;
            if (m_context) {
                fields.x1 = m_context->pixelToMmX(event->pos().x());
                fields.y1 = m_context->pixelToMmY(event->pos().y());
            }
            emit sendZwqObject(record);
            event->accept();
        }
        return;
    }
    GElement *target = elementAt(event->pos(), clickCandidates(), elementIsActive);
    if (target && target->hitTest(event->pos().x(), event->pos().y(), nullptr) == 1)
        dropOnElement(target, event);
    else
        m_formContext->pressedElement = nullptr;
}

// Without a button the move updates the hovered element; with one it draws the drag frame or
// extends a text selection, and the frame goes first.
void InnerLayoutBase::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (m_focusSuspended)
        return;
    const QPoint position = event->pos();
    if (event->buttons() == Qt::NoButton) {
        GElement *element = elementAt(position, m_focusElements, nullptr);
        if (element && element->isHoverable() && element->hoverAt(position.x(), position.y())) {
            if (m_hoveredElement && m_hoveredElement != element) {
                // The old element is given the new pointer position, which lets it notice that the
                // pointer has left it.
                m_hoveredElement->hoverAt(position.x(), position.y());
                update(m_hoveredElement->pixelRect());
            }
            m_hoveredElement = element;
            update(element->pixelRect());
            return;
        }
        if (m_hoveredElement) {
            m_hoveredElement->hoverAt(position.x(), position.y());
            update(m_hoveredElement->pixelRect());
            m_hoveredElement = nullptr;
        }
        return;
    }
    if (mouseModeFrame() && m_dragFrameActive) {
        m_dragFrame.setBottomRight(position);
        update();
        return;
    }
    if (m_selectableElements.isEmpty())
        return;
    // A selection that was already reported is finished, so the next drag starts a new one.
    if (m_selectionReported && m_selectionElement) {
        m_selectionElement->clearSelection();
        m_selectionElement = nullptr;
        m_selectionReported = false;
    }
    // The search marking gives way once the user selects text.
    if (m_searchHit)
        m_searchHit->setFindMarker(false, 0, QString(), 0);
    if (m_selectionElement) {
        m_selectionElement->extendSelection(position.x(), position.y());
    } else {
        for (GElement *element : qAsConst(m_selectableElements)) {
            if (element->pixelRect().contains(position)) {
                m_selectionElement = element;
                element->startSelection(position.x(), position.y());
            }
        }
    }
    update();
}

void InnerLayoutBase::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (m_mouseSuspended || m_focusSuspended)
        return;
    const quint8 mouse = recordByte(LayoutRecord::Maus);
    // A drag starts only on an active element that answers the hit test with 1. It is remembered
    // in the form context, where finishDrag picks it up.
    if (mouse & LayoutRecord::MouseDrag) {
        setCursor(Qt::PointingHandCursor);
        GElement *element = elementAt(event->pos(), clickCandidates(), elementIsActive);
        if (element && element->hitTest(event->pos().x(), event->pos().y(), nullptr) == 1) {
            if (m_formContext)
                m_formContext->pressedElement = element;
            m_dragFrame = QRect(event->pos(), event->pos());
            m_dragFrameActive = true;
        }
    }
    if (mouse & LayoutRecord::MousePress) {
        // With both press and release reported, the frame starts at any point, even beside the
        // elements.
        if (mouse & LayoutRecord::MouseRelease) {
            setCursor(Qt::PointingHandCursor);
            m_dragFrame = QRect(event->pos(), event->pos());
            m_dragFrameActive = true;
        }
        if (handleClick(event, true))
            event->accept();
    }
}

void InnerLayoutBase::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_mouseSuspended || m_focusSuspended)
        return;
    unsetCursor();
    const quint8 mouse = recordByte(LayoutRecord::Maus);
    if (!(mouse & LayoutRecord::MouseDrag)) {
        // A layout with no mouse setting at all still handles the release, so a plain click works
        // without one.
        if (((mouse & LayoutRecord::MouseRelease) || mouse == 0) && handleClick(event, false))
            event->accept();
    } else {
        finishDrag(event);
    }
    if (m_dragFrameActive) {
        m_dragFrameActive = false;
        update();
    }
    if (m_selectionElement) {
        // The first release reports the selection and leaves it visible; a further release without
        // a drag in between takes it away.
        if (!m_selectionReported) {
            m_selectionElement->extendSelection(event->pos().x(), event->pos().y());
            reportSelection();
            m_selectionReported = true;
        } else {
            m_selectionElement->clearSelection();
            m_selectionElement = nullptr;
            m_selectionReported = false;
        }
    }
}

// Sends the selected text like a release of the left button. m_selectionElement must be set.
void InnerLayoutBase::reportSelection()
{
    bceeventTyp record;
    record.evnr = m_formContext ? m_formContext->windowNumber : 0;
    record.evtext = ZWQeevent::MouseEvent;
    record.mbutton = 1;
    record.mstat = ZWQeevent::Released;
    m_selectionElement->eventSource(&record.evsub, &record.evtyp, &record.evfkt,
                                    &record.parlayevnr);
    krsGlobals::writeTextField(m_selectionElement->selectedText(), record.text,
                               bceeventTyp::TextSize);
    // Has to follow eventSource, which fills the same field with the element's own value.
    record.evfkt = SelectionKind;
    sendMouseEvent(record);
}

// Handles tooltips itself, because the elements are not widgets that Qt could ask. All elements
// are searched, not just those that take the focus.
bool InnerLayoutBase::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    GElement *element = elementAt(help->pos(), m_elements, nullptr);
    QString text;
    if (element && element->hasToolTip() && element->toolTipAt(help->pos(), &text)) {
        QToolTip::showText(help->globalPos(), text, this);
    } else {
        QToolTip::hideText();
        // An ignored tooltip event is offered by Qt to the parent widget, which may have a text of
        // its own.
        event->ignore();
    }
    return true;
}

// Watches the input widgets of the fields. Keys that are used up here return true; the mouse
// branches only set the current field and let the widget handle the event as usual.
bool InnerLayoutBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_context) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (auto *lineEdit = qobject_cast<LineEdit *>(watched)) {
            // The request key is tested before the shortcuts, so a key that is both sends the
            // request.
            if (m_context->isKeyFunction(KeyRequestFunction, key)) {
                lineEdit->sendRequestEvent(RequestKind);
                return true;
            }
            if (lineEdit->sendsShortcuts() && m_context->keyModel().isShortcutKey(key)) {
                lineEdit->sendFunktionEvent(m_context->keyCode(key));
                return true;
            }
        } else if (auto *textArea = qobject_cast<TextArea *>(watched)) {
            if (TextArea::filterKey(textArea, key))
                return true;
        }
        FrameFocusManager *focus = m_formContext ? m_formContext->elementFocusManager : nullptr;
        const bool input = dynamic_cast<MainElementInterface *>(watched) || qobject_cast<QSlider *>(watched);
        // The manager moves the focus among the layout's elements, so it must see the layout
        // that owns the field, not the field's own input widget.
        if (focus && input && focus->eventFilter(this, event))
            return true;
    } else if (event->type() == QEvent::MouseButtonPress
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
               && qobject_cast<QSlider *>(watched)) {
        // The slider hands the keyboard to its field's line edit: the field becomes current
        // before the slider moves, so that a value typed there is sent when the field is left.
        for (GElement *element : qAsConst(m_elements)) {
            auto *field = element->recordType() == FieldElementType ? dynamic_cast<GFeld *>(element) : nullptr;
            if (!field || field->slider() != watched)
                continue;
            setCurrentElement(field);
            if (FrameFocusManager *focus = m_formContext ? m_formContext->elementFocusManager : nullptr)
                focus->setCurrentElement(field, 0, true);
            break;
        }
    } else if (event->type() == QEvent::MouseButtonRelease
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The release may come from a widget nested inside the input, so the parents are searched
        // up to this layout for the one that knows its evsub.
        for (QObject *object = watched; object && object != this; object = object->parent()) {
            auto *input = dynamic_cast<MainElementInterface *>(object);
            if (!input)
                continue;
            GElement *field = findElement(FieldElementType, input->evsub());
            if (!field)
                break;
            setCurrentElement(field);
            FrameFocusManager *focus = m_formContext ? m_formContext->elementFocusManager : nullptr;
            if (focus)
                focus->setCurrentElement(field, 0, !input->hasSelectedText());
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key function is used up. An object that is not a GElement, or another
// function, gives false.
bool InnerLayoutBase::processKeyFunction(int function, FrameFocusInterface *element)
{
    auto *target = dynamic_cast<GElement *>(element);
    if (!target)
        return false;
    if (function == ActivateFieldFunction) {
        bool send = false;
        if (!target->processKeyFunction(ActivateFieldFunction, &send))
            return false;
        // The key is reported like a click: the record looks the same as one for a released left
        // button, but without a position.
        if (send) {
            bceeventTyp record;
            record.evnr = m_formContext ? m_formContext->windowNumber : 0;
            record.evtext = ZWQeevent::MouseEvent;
            record.mbutton = 1;
            record.mstat = ZWQeevent::Released;
            target->eventSource(&record.evsub, &record.evtyp, &record.evfkt, &record.parlayevnr);
            if (record.evtyp == InnerLayoutSourceType)
                update(target->pixelRect());
            sendMouseEvent(record);
        }
        return true;
    }
    if (function == FieldKeyFunction && target->recordType() == FieldElementType) {
        bool send = false;
        target->processKeyFunction(FieldKeyFunction, &send);
        return true;
    }
    return false;
}

void InnerLayoutBase::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_hoveredElement) {
        // A point outside every element ends the hover state, though the mouse may not have moved.
        m_hoveredElement->hoverAt(-1, -1);
        update(m_hoveredElement->pixelRect());
        m_hoveredElement = nullptr;
    }
    if (m_currentElement) {
        // The element loses its focus mark but stays the current one, so the layout still knows
        // where the user was.
        m_currentElement->clearFocus();
        update(m_currentElement->pixelRect());
    }
}

// Searches from the last hit, else from the selection, else from the current element, and wraps
// round once. The starting element is searched again, so further hits inside it can be found. With
// ten elements and start 4, a forward search covers 4 to 9, announces the wrap and then covers 0
// to 9.
bool InnerLayoutBase::findText(quint8 typeFilter, int caseSensitivity, const QString &text,
                               int direction)
{
    m_searchActive = true;
    int start = 0;
    if (m_searchHit) {
        start = m_searchHitIndex;
    } else if (m_selectionElement) {
        m_selectionElement->clearSelection();
        m_searchHit = m_selectionElement;
        m_selectionElement = nullptr;
        m_selectionReported = false;
        start = elementIndex(m_searchHit);
    } else if (m_currentElement) {
        start = std::max(elementIndex(m_currentElement), 0);
    }
    const int count = m_elements.size();
    if (direction >= 0) {
        // Also ends the search in an empty layout, where start and count are both zero.
        if (start < 0 || start >= count)
            return false;
        for (int index = start; index < count; ++index) {
            if (searchElement(index, typeFilter, caseSensitivity, text, direction))
                return true;
        }
        // Starting at the first element, the whole list has been searched already, so there is
        // nothing to wrap to.
        if (start == 0)
            return false;
        emit notifyShowOverlayPicture(QStringLiteral("refresh_col"), true, 400);
        for (int index = 0; index < count; ++index) {
            if (searchElement(index, typeFilter, caseSensitivity, text, direction))
                return true;
        }
        return false;
    }
    // A start behind the end is drawn back to the last element; in an empty list it becomes -1 and
    // no loop runs.
    start = std::min(start, count - 1);
    for (int index = start; index >= 0; --index) {
        if (searchElement(index, typeFilter, caseSensitivity, text, direction))
            return true;
    }
    if (start == count - 1)
        return false;
    emit notifyShowOverlayPicture(QStringLiteral("refresh_col"), true, 400);
    for (int index = count - 1; index >= 0; --index) {
        if (searchElement(index, typeFilter, caseSensitivity, text, direction))
            return true;
    }
    return false;
}

// Looks into one element and, on a hit, moves the marker there. A type filter of 0 accepts every
// type.
bool InnerLayoutBase::searchElement(int index, quint8 typeFilter, int caseSensitivity,
                                    const QString &text, int direction)
{
    if (index < 0 || index >= m_elements.size())
        return false;
    GElement *element = m_elements.at(index);
    if (typeFilter != 0 && element->recordType() != typeFilter)
        return false;
    int offset = 0;
    if (!element->findText(&offset, text, caseSensitivity, direction))
        return false;
    // The old marker goes before the new one is set: both may be the same element, and the other
    // order would wipe out the new marker.
    if (m_searchHit)
        m_searchHit->setFindMarker(false, 0, QString(), 0);
    m_searchHitIndex = index;
    m_searchHit = element;
    element->setFindMarker(true, typeFilter, text, caseSensitivity);
    // The offset moves the visible point to the place of the hit inside the element, which matters
    // for long texts.
    emit makeEnsureVisible(element->pixelPos() + QPoint(offset, 0));
    return true;
}

// Repeats the last search in the given direction, or ends it with direction 0. The search data is
// read back from the marked element. True means that a search was active, not that another hit was
// found.
bool InnerLayoutBase::findAgain(int direction)
{
    if (!m_searchHit)
        return false;
    if (direction != 0) {
        quint8 type = 0;
        QString text;
        int caseSensitivity = 0;
        m_searchHit->findMarker(&type, &text, &caseSensitivity);
        findText(type, caseSensitivity, text, direction);
        update();
        return true;
    }
    m_searchHit->setFindMarker(false, 0, QString(), 0);
    m_searchHit = nullptr;
    m_searchActive = false;
    update();
    return true;
}
