/*
 * Gives screen elements their shared default behaviour, which subclasses such as the chart
 * override where they differ. The position block that gpos() returns is the source of data:
 * applyPosition() copies it into the element and refreshes the design, while placeBlock(),
 * sizeFromGpos() and applyAssignedSize() carry new positions and sizes between the block and the
 * pixel rectangle. Hit tests and tool tips then work on that rectangle, and a shared counter goes
 * up when these helpers change it. Since gpos() is virtual, these methods need a fully constructed
 * subclass. Containers pass layout, disabling and tool tip requests on to their children.
 */
#include "view/elements/gelement.h"

#include "service/globalcontext.h"
#include "service/logger.h"

namespace {

// Design colours of selections and search hits (global table).
constexpr int SelectionTextColor = -53;
constexpr int SelectionBackgroundColor = -54;
constexpr int SearchHitColor = -41;

} // namespace

GElement::GElement(GlobalContext *context, int appId) : m_context(context), m_appId(appId) {}

GElement::~GElement() = default;

// Suspended or unfocusable elements refuse first, so the context's switch that makes all elements
// focusable cannot override them; it only spares the check for an active element.
bool GElement::canTakeFocus() const
{
    if (m_focusSuspended || !m_focusable)
        return false;
    if (m_context && m_context->krsCon().allElementsFocusable())
        return true;
    return isElementActive();
}

bool GElement::setFocus(int reason)
{
    Q_UNUSED(reason)
    // Each focus step passes here, a row-down key once per field it passes: the line is built
    // only for a log that keeps it.
    if (m_context && m_context->getLogger() && m_context->getLogger()->wants(krsGlobals::Debug))
        m_context->getLogger()->log(m_context->logPrefix(m_appId)
                                        + QStringLiteral(" gelement set focus: ") + describe(),
                                    krsGlobals::Debug, QString(), -1, krsGlobals::NoCode);
    m_hasFocus = true;
    // False is returned although m_hasFocus is now set, so the result does not tell whether the
    // element has the focus.
    return false;
}

bool GElement::focusIntoChildren(int direction)
{
    Q_UNUSED(direction)
    return false;
}

// The click flag is set for whatever function arrives, even when the result is false, so it means
// something only together with the return value.
bool GElement::processKeyFunction(int function, bool *sendClick)
{
    // Activating an active element is reported like a click.
    if (sendClick)
        *sendClick = true;
    return function == ActivateKeyFunction && isElementActive();
}

bool GElement::moveFocusPart(int flag)
{
    Q_UNUSED(flag)
    return false;
}

bool GElement::setFocusPartAt(double x)
{
    Q_UNUSED(x)
    return false;
}

void GElement::setLayoutCell(int line, int index)
{
    Q_UNUSED(line)
    Q_UNUSED(index)
}

void GElement::setLogicalWidth(double mm)
{
    m_assignedSize.setWidth(mm);
}

void GElement::setLogicalHeight(double mm)
{
    m_assignedSize.setHeight(mm);
}

// Both measures are stored before the single geometry update, so an override never computes with a
// new width and an old height.
bool GElement::setLogicalSize(double width, double height)
{
    setLogicalWidth(width);
    setLogicalHeight(height);
    return updateGeometry();
}

void GElement::logicalSize(double *width, double *height, int mode) const
{
    Q_UNUSED(mode)
    const bc_gpos *block = gpos();
    // A direction that sizes itself reports 0 instead of the block's value; pixelSize() goes
    // through here and so converts 0 mm for it.
    if (width)
        *width = isAutoSize(true) ? 0.0 : block->width;
    if (height)
        *height = isAutoSize(false) ? 0.0 : block->height;
}

QSize GElement::pixelSize() const
{
    double width = 0.0;
    double height = 0.0;
    logicalSize(&width, &height, 1);
    if (!m_context)
        return QSize();
    return m_context->mmToPixelSize(width, height);
}

// The outputs are written only for an active element; on false they keep what the caller put in.
bool GElement::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!isElementActive())
        return false;
    const bc_gpos *block = gpos();
    if (evsub)
        *evsub = block->evsub;
    if (evtyp)
        *evtyp = DefaultSourceType;
    if (evfkt)
        *evfkt = ClickKind;
    if (parlayevnr)
        *parlayevnr = block->parlayevnr;
    return true;
}

void GElement::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                     int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(painter)
    Q_UNUSED(renderer)
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
}

void GElement::applyPosition()
{
    const bc_gpos *block = gpos();
    m_x = block->x;
    m_y = block->y;
    // The anchor codes differ by axis: 2 means the right edge horizontally but the centre
    // vertically, where the bottom edge is 3. Other values add no flag.
    m_size = QSizeF(block->width, block->height);
    // Flags are only ever added.
    if (block->xanchor == 1)
        m_flags |= HorizontalCentre;
    else if (block->xanchor == 2)
        m_flags |= RightEdge;
    if (block->yanchor == 2)
        m_flags |= VerticalCentre;
    else if (block->yanchor == 3)
        m_flags |= BottomEdge;
    refreshDesign();
}

// Geometry comes last because an override may measure text, which needs the fonts set just before.
void GElement::refreshDesign()
{
    updateDesign();
    updateFrameStyle();
    updateColors();
    updateFonts();
    updateOther();
    updateGeometry();
}

void GElement::updateColors()
{
    if (!m_context)
        return;
    ColorModel &colors = m_context->colorModel();
    m_selectionText = colors.color(SelectionTextColor, -1);
    m_selectionBackground = colors.color(SelectionBackgroundColor, -1);
    m_searchHitBackground = colors.color(SearchHitColor, -1);
}

void GElement::position(double *x, double *y) const
{
    if (x)
        *x = m_x;
    if (y)
        *y = m_y;
}

void GElement::size(double *width, double *height) const
{
    if (width)
        *width = m_size.width();
    if (height)
        *height = m_size.height();
}

bool GElement::findText(int *x, const QString &pattern, int caseSensitivity, int direction)
{
    Q_UNUSED(x)
    Q_UNUSED(pattern)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(direction)
    return false;
}

void GElement::startSelection(int x, int y)
{
    Q_UNUSED(y)
    m_selectionRange.setLeft(x);
}

// The selection becomes active only here, not in startSelection(). Moving left of the start leaves
// the right edge smaller than the left one, so readers of the range cannot assume an order.
void GElement::extendSelection(int x, int y)
{
    Q_UNUSED(y)
    m_selectionActive = true;
    m_selectionRange.setRight(x);
}

bool GElement::isElementActive() const
{
    return (gpos()->flags & bc_gpos::ActiveFlag) && !isElementHidden();
}

int GElement::hitTest(int x, int y, GElement **hit)
{
    if (!m_pixelRect.contains(x, y))
        return 0;
    if (hit)
        *hit = this;
    return 1;
}

bool GElement::hoverAt(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    return false;
}

// The first child that reports a hit wins. Otherwise the element's own text is written even if the
// point lies outside, replacing anything a child left there, so callers must go by the return
// value.
bool GElement::toolTipAt(const QPoint &point, QString *text) const
{
    for (const GElement *child : m_children) {
        if (child->toolTipAt(point, text))
            return true;
    }
    if (text)
        *text = toolTipText();
    return m_pixelRect.contains(point);
}

void GElement::applyLayoutOptions(quint32 options, int width)
{
    for (GElement *child : qAsConst(m_children))
        child->applyLayoutOptions(options, width);
}

bool GElement::addChild(GElement *child)
{
    if (!child || child == this)
        return false;
    m_children.append(child);
    child->attachToParent(gpos()->height);
    // The flows pass attached elements by: unless its parent leads it in a row, the child stands
    // where its own block puts it.
    const bc_gpos *block = child->gpos();
    // Local copies are passed because updatePosition() takes writable pointers, and placeBlock(),
    // for one, writes snapped values back through such pointers.
    double x = block->x;
    double y = block->y;
    child->updatePosition(&x, &y);
    return updateGeometry();
}

void GElement::attachToParent(double parentHeight)
{
    Q_UNUSED(parentHeight)
    m_isChild = true;
}

bool GElement::setIndent(double mm)
{
    m_indent = mm;
    m_indentPixels = m_context ? m_context->mmToPixelX(mm) : 0;
    return m_children.isEmpty() ? true : updateGeometry();
}

bool GElement::setDisabled(bool disabled)
{
    bool any = false;
    // The call stands left of the ||, so each child is reached even after an earlier one returned
    // true.
    for (GElement *child : qAsConst(m_children))
        any = child->setDisabled(disabled) || any;
    return any;
}

bool GElement::isAutoSize(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return false;
}

bool GElement::isStretchable(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return false;
}

bool GElement::applyColumnWidths(QVector<int> &widths)
{
    Q_UNUSED(widths)
    return true;
}

void GElement::setFindMarker(bool active, quint8 hitType, const QString &text, int caseSensitivity)
{
    m_findActive = active;
    // Switching off keeps the last text and options, and findMarker() still hands them out; its
    // return value tells whether they apply.
    if (!active)
        return;
    m_findHitType = hitType;
    m_findText = text;
    m_findCaseSensitivity = caseSensitivity;
}

bool GElement::findMarker(quint8 *hitType, QString *text, int *caseSensitivity) const
{
    if (hitType)
        *hitType = m_findHitType;
    if (text)
        *text = m_findText;
    if (caseSensitivity)
        *caseSensitivity = m_findCaseSensitivity;
    return m_findActive;
}

// A null coordinate keeps the block's value. The caller gets back the snapped position, which can
// differ slightly from the one it asked for.
void GElement::placeBlock(double *x, double *y)
{
    bc_gpos *block = gpos();
    if (x)
        block->x = *x;
    if (y)
        block->y = *y;
    snapPosition(block);
    if (x)
        *x = block->x;
    if (y)
        *y = block->y;
}

// Rounds the block to whole pixels: if x falls on pixel 38, block->x becomes the millimetre value
// of pixel 38, so block and rectangle agree. Without a context both stay as they were.
void GElement::snapPosition(bc_gpos *block)
{
    if (!block || !m_context)
        return;
    const int left = m_context->mmToPixelX(block->x);
    const int top = m_context->mmToPixelY(block->y);
    // The generation counter moves only on a real change, so placing an element again at the same
    // spot does not count as movement.
    if (m_pixelRect.topLeft() != QPoint(left, top)) {
        m_pixelRect.moveTo(left, top);
        ++s_rectGeneration;
    }
    block->x = m_context->pixelToMmX(left);
    block->y = m_context->pixelToMmY(top);
}

void GElement::sizeFromGpos()
{
    if (!m_context)
        return;
    const bc_gpos *block = gpos();
    const QRect before = m_pixelRect;
    // Setting width and height keeps the top left corner, so the position from snapPosition()
    // survives.
    m_pixelRect.setWidth(m_context->mmToPixelX(block->width));
    m_pixelRect.setHeight(m_context->mmToPixelY(block->height));
    if (m_pixelRect != before)
        ++s_rectGeneration;
}

// Zero or less means no size was assigned: with 80 by 0 the block becomes 80 wide and keeps its
// height.
void GElement::applyAssignedSize()
{
    bc_gpos *block = gpos();
    if (m_assignedSize.width() > 0.0)
        block->width = m_assignedSize.width();
    if (m_assignedSize.height() > 0.0)
        block->height = m_assignedSize.height();
}

// This and the two checks below accept null and answer false for it.
bool elementHasToolTip(const GElement *element)
{
    return element && element->hasToolTip();
}

bool elementIsRect(const GElement *element)
{
    return element && element->recordType() == 4;
}

bool elementIsActive(const GElement *element)
{
    return element && element->isElementActive();
}
