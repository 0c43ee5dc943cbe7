/*
 * Places a layout's elements along one axis, side by side for types 1 and 7 and stacked otherwise,
 * and for type 6 fits the cells of its text lists into common table columns. placeElements drives
 * a placement: it sizes the sub-layouts, settles the table columns, walks the list in placeLinear
 * and, where stretchable sub-layouts share the leftover space, hands out shares and walks again.
 * calculateSize then corrects the positions found by that walk, so it has to come after it. Text
 * lists raise the shared column widths and fill the table font record as they are added, and a
 * received record overwrites the latter. Positions and record values are millimetres, column
 * widths and available sizes pixels.
 */
#include "view/forms/innerlinearlayout.h"

#include "model/specialappmodel.h"
#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "records/eventrecord.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/elements/gelement.h"
#include "view/elements/gtlist.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/windows/layoutrecord.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace LayoutRecord;

namespace {

constexpr quint8 TextListType = 13;
constexpr int DecimalAlignment = 3;
// The value of pos by which an element takes its x from another element, named by cmd and parevsub
// of its position block.
constexpr quint8 PositionAligned = 4;
constexpr int MissingReferenceText = 276;
constexpr quint8 FitCountKind = 16;

// Offsets of the table font record g/16 (kept) and of the reply r/6.
constexpr int LaybrEvnr = 8;
constexpr int LaybrLayevnr = 12;
constexpr int LaybrColumns = 16;
constexpr int LaybrFontIndex = 17;
constexpr int LaybrFontSize = 24;
constexpr int LaybrLineHeight = 32;
// Column widths in millimetres, one double per column; the code reads and writes at most 64 of
// them.
constexpr int LaybrWidths = 48;

bool isNestedLayout(const GElement *element)
{
    return element->recordType() == LayoutElementType;
}

// Null for an element of another record type as well as for a failed cast, so callers can test the
// result instead of the type.
GLayout *asNestedLayout(GElement *element)
{
    return isNestedLayout(element) ? dynamic_cast<GLayout *>(element) : nullptr;
}

// Sides count 0 left, 1 top, 2 right, 3 bottom, as in abst(). The value comes from the
// sub-layout's own record, not from this layout's; any other element gives 0.
double layoutRand(GElement *element, int side)
{
    GLayout *layout = asNestedLayout(element);
    return layout ? layout->record().value<double>(Rand + 8 * side) : 0.0;
}

// Every button but left and right, the middle one included, is reported as 3.
quint8 mouseButton(const QMouseEvent *event)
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

} // namespace

InnerLinearLayout::InnerLinearLayout(GlobalContext *context, int appId, const char *record,
                                     QWidget *parent)
    : InnerLayoutBase(context, appId, record, parent)
{
    // The kept g/16 record gets a valid header and the numbers of window and layout at once, since
    // its fields are read and filled before any such record has been received.
    bchcmd header;
    header.lenc = LaybrSize;
    header.cmgr = 'g';
    header.cmd = 16;
    header.toBytes(m_laybr);
    setLaybrValue<qint32>(LaybrEvnr, layoutGpos()->parevnr);
    setLaybrValue<qint32>(LaybrLayevnr, layoutRecord().value<qint32>(Layevnr));

    const QString number = QString::number(layoutRecord().value<qint32>(Layevnr));
    switch (recordByte(Typ)) {
    case 1:
        setObjectName(QStringLiteral("HOR layout ") + number);
        break;
    case 3:
        setObjectName(QStringLiteral("VER layout ") + number);
        break;
    case 6:
        setObjectName(QStringLiteral("LIH layout ") + number);
        break;
    case 7:
        setObjectName(QStringLiteral("LIV layout ") + number);
        break;
    default:
        break;
    }
}

InnerLinearLayout::~InnerLinearLayout() = default;

// Copying the bytes instead of casting the pointer keeps the access valid for any alignment. The
// offset is not checked; callers pass the Laybr constants.
template <typename T>
T InnerLinearLayout::laybrValue(int offset) const
{
    T result{};
    std::memcpy(&result, m_laybr + offset, sizeof(T));
    return result;
}

template <typename T>
void InnerLinearLayout::setLaybrValue(int offset, T value)
{
    std::memcpy(m_laybr + offset, &value, sizeof(T));
}

bool InnerLinearLayout::isHorizontal() const
{
    // LIV lines its elements up side by side, like HOR.
    const quint8 typ = recordByte(Typ);
    return typ == 1 || typ == 7;
}

// The base class takes the element first because addTextList looks up its index in the element
// list. The result is true whatever the base class returns.
bool InnerLinearLayout::addElement(GElement *element)
{
    InnerLayoutBase::addElement(element);
    const quint8 typ = recordByte(Typ);
    if (element->recordType() == TextListType) {
        if (auto *list = dynamic_cast<Gtlist *>(element))
            addTextList(list);
        return true;
    }
    // isAutoSize(false) asks about the height and isAutoSize(true) about the width, so the flag
    // records an element that fills the cross axis. It merely spares calculateSize a walk;
    // clearElements resets it.
    if ((typ == 1 && element->isAutoSize(false)) || (typ == 3 && element->isAutoSize(true)))
        m_hasAutoSizeElement = true;
    return true;
}

// Returns false without touching anything when sizeChanged sees no need. The low byte of leadFlags
// says that a left distance leads the first element, the high byte the same for the top.
bool InnerLinearLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    if (!sizeChanged(available, deep))
        return false;
    clearSizesDirty();
    const bool horizontal = isHorizontal();
    // Value 1 makes the sub-layouts share the main extent; with other values each is offered the
    // full size.
    const quint8 sizeMode = horizontal ? recordByte(Grox) : recordByte(Groy);
    const quint16 leadByte = horizontal ? 0x0001 : 0x0100;
    const quint16 leadMask = horizontal ? 0xFF00 : 0x00FF;

    // A sub-layout that follows something else needs its leading distance on the main axis, while
    // the other byte is handed down unchanged. In a horizontal layout 0x0100 becomes 0x0101 this
    // way.
    quint16 childFlags = leadFlags;
    if (!elements().isEmpty() && !isNestedLayout(elements().first()))
        childFlags = quint16((childFlags & leadMask) | leadByte);

    // The sub-layouts are sized here and again for their shares; their widgets follow the last
    // result once.
    const GLayout::DeferredWidgets deferred;
    int stretchable = 0;
    int stretchTotal = 0;
    for (qint32 number : subLayoutNumbers()) {
        GLayout *layout = subLayout(number);
        if (!layout)
            continue;
        layout->reorderElements(available, childFlags, deep);
        childFlags = quint16((childFlags & leadMask) | leadByte);
        if (sizeMode != 1)
            continue;
        // What a sub-layout took is subtracted, so the next one is offered just the remainder: of
        // 500 pixels, after one of 200, it gets 300.
        const QSize logical = layout->logicalSizePixels();
        const int s = horizontal ? logical.width() : logical.height();
        if (horizontal)
            available.setWidth(available.width() - s);
        else
            available.setHeight(available.height() - s);
        if (layout->isStretchable(horizontal)) {
            ++stretchable;
            stretchTotal += s;
        }
    }

    // Rows must have their final column widths before the walk below measures them.
    if (recordByte(Typ) == 6 && !m_columnWidths.isEmpty())
        alignTable();

    double fixedMm = placeLinear(leadFlags);

    GlobalContext *ctx = context();
    // A single element needs no sharing, as the loop above has already offered it the whole size.
    if (ctx && sizeMode == 1 && stretchable >= 1 && elements().size() > 1) {
        const int fixed = ctx->mmToPixel(fixedMm, horizontal);
        // Shares are cut from the full size, not from available, which the loop above has reduced.
        QSize last = lastAvailableSize();
        int mainExtent = horizontal ? last.width() : last.height();
        const int gap = ctx->fiveMillimetrePixels();
        const int minShare = ctx->scrollBarExtent(false) + 2 * gap;
        const int minRest = ctx->mmToPixel(8.0, horizontal);
        // Pixels left beside the elements that do not stretch. When these fill the extent already,
        // the gap stands in, so that rest stays positive.
        int rest = mainExtent > fixed ? mainExtent - fixed : gap;
        // Sub-layouts without any extent give no proportion to divide by, so each gets an equal
        // part: 600 pixels for three make 200 each.
        if (stretchTotal == 0)
            mainExtent /= stretchable;
        auto placeShare = [&](GLayout *layout, int share) {
            QSize size = last;
            if (horizontal)
                size.setWidth(share);
            else
                size.setHeight(share);
            layout->reorderElements(size, leadFlags, deep);
        };
        auto extentOf = [&](GLayout *layout) {
            const QSize logical = layout->logicalSizePixels();
            return horizontal ? logical.width() : logical.height();
        };
        // Each sub-layout with the extent it had before any share was given.
        QList<QPair<GLayout *, int>> working;
        bool secondPass = false;
        int remaining = stretchable;
        for (qint32 number : subLayoutNumbers()) {
            GLayout *layout = subLayout(number);
            if (!layout || !layout->isStretchable(horizontal))
                continue;
            const int c = extentOf(layout);
            working.append(qMakePair(layout, c));
            int share = mainExtent;
            if (stretchTotal != 0) {
                // A share follows the extent the sub-layout has now: for the first one, 300 pixels
                // out of a total of 400 with 200 left give 150.
                share = int(std::floor(double(c) * rest / stretchTotal));
                // With several stretchable sub-layouts a share is turned down if it is too narrow
                // for a scroll bar and two gaps, or if it would shrink the sub-layout by less than
                // 8 mm. The sub-layout then keeps its extent for now.
                if (stretchable > 1 && (c - share < minRest || share < minShare)) {
                    if (remaining > 1) {
                        --remaining;
                    } else {
                        // The last candidate was turned down as well: it keeps its extent, and the
                        // others are gone through once more.
                        working.removeLast();
                        secondPass = true;
                    }
                    continue;
                }
            }
            rest -= share;
            placeShare(layout, share);
            --remaining;
        }
        // Goes from the back to the front with the extents noted before sharing. The frontmost
        // entry takes its share even below the minimum, unless the space ran out earlier.
        if (secondPass) {
            while (!working.isEmpty()) {
                const QPair<GLayout *, int> entry = working.takeLast();
                const int share = int(std::floor(double(entry.second) * rest / stretchTotal));
                if (working.isEmpty() || share >= minShare) {
                    rest -= share;
                    placeShare(entry.first, share);
                }
                if (rest < 1)
                    break;
            }
        }
        // The shares changed the extents of the sub-layouts, so positions and content size from
        // the first walk no longer hold.
        fixedMm = placeLinear(leadFlags);
    }
    Q_UNUSED(fixedMm)
    finishPlacement();
    return true;
}

// Walks the list once, sets every visible element's position and the content size, and returns the
// millimetres taken on the main axis by elements that do not stretch. placeElements may call it
// twice, so it starts from zero each time.
double InnerLinearLayout::placeLinear(quint16 leadFlags)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return 0.0;
    const bool leadLeft = leadFlags & 0x00FF;
    const bool leadTop = leadFlags & 0xFF00;
    const bool horizontal = isHorizontal();
    double x = 0.0;
    double y = 0.0;
    double cross = 0.0;
    double fixed = 0.0;
    double lastAfterBottom = 0.0;
    // Stacked elements are indented by the caption offset just in the layout of index 0.
    const double offset = layoutIndex() == 0 ? captionOffset() : 0.0;
    bool first = true;
    const QList<GElement *> list = elements();
    for (GElement *element : list) {
        // Children and hidden elements take no room, and first stays set until an element is
        // really placed.
        if (element->isChild() || element->isElementHidden())
            continue;
        // In a row the input width is applied to the first element alone, in a stack to each one.
        // It has to happen before logicalSize, which measures the result.
        if (!(horizontal && !first))
            applyInputWidth(element);
        double w = 0.0;
        double h = 0.0;
        element->logicalSize(&w, &h, 1);
        const bool sub = isNestedLayout(element);
        // A sub-layout is set off by the rand of its own record, other elements by this layout's
        // abst. Behind a sub-layout nothing is added.
        const double beforeLeft = sub ? layoutRand(element, 0) : abst(0);
        const double beforeTop = sub ? layoutRand(element, 1) : abst(1);
        const double afterRight = sub ? 0.0 : abst(2);
        const double afterBottom = sub ? 0.0 : abst(3);
        GLayout *layout = asNestedLayout(element);
        if (horizontal) {
            if (!sub) {
                // The first element starts at the caption offset, with the left distance added if
                // asked for; later ones continue from the end of their predecessor.
                x = first ? captionOffset() + (leadLeft ? abst(0) : 0.0) : x + abst(0);
            } else if (!first || leadLeft) {
                x += beforeLeft;
            }
            if (leadTop)
                y = beforeTop;
            // A stretchable sub-layout counts with no more than its content needs, so the next
            // element moves up to it.
            if (layout && layout->isStretchable(true))
                w = std::min(w, ctx->pixelToMmX(layout->sizeHint().width()));
        } else {
            // In a stack x is computed afresh for each element while y accumulates. With top
            // distance 2, bottom distance 1, a leading top and fields 5 and 6 mm high, y becomes 2
            // and 9, and the content height 9 + 6 + 1 = 16.
            x = (sub ? 0.0 : offset) + (leadLeft ? beforeLeft : 0.0);
            if (!first || leadTop)
                y += beforeTop;
            if (layout && layout->isStretchable(false))
                h = std::min(h, ctx->pixelToMmY(layout->sizeHint().height()));
        }
        const bc_gpos *block = element->gpos();
        // The x of the referenced element replaces the computed one; in a row the following
        // elements continue from there. When the reference is not found the computed x stands and
        // an issue is reported.
        if (block->pos == PositionAligned) {
            double aligned = 0.0;
            if (elementPosition(block->cmd, block->parevsub, &aligned))
                x = aligned;
            else
                reportIssue(MissingReferenceText, referenceDetails(element));
        }
        // The position is passed by pointer, and the walk goes on from the values as they are
        // after the call.
        element->updatePosition(&x, &y);
        if (horizontal) {
            x += w;
            cross = std::max(cross, y + h + afterBottom);
            if (!element->isStretchable(true))
                fixed += abst(0) + w;
        } else {
            y += h;
            cross = std::max(cross, x + w + afterRight);
            if (!element->isStretchable(false))
                fixed += abst(3) + h;
        }
        lastAfterBottom = afterBottom;
        first = false;
    }
    // The main axis ends with the last element, to which a stack adds the bottom distance; the
    // cross axis is the farthest edge of any element, with its trailing distance.
    if (horizontal)
        setContentSize(QSize(ctx->mmToPixelX(x), ctx->mmToPixelY(cross)));
    else
        setContentSize(QSize(ctx->mmToPixelX(cross), ctx->mmToPixelY(y + lastAfterBottom)));
    return fixed;
}

// Corrects a finished placement for the size the widget has or is about to take: the last element
// goes to the far edge, a row is centred, auto-size elements fill the cross axis. Types other than
// 1 and 3 are left as placed.
void InnerLinearLayout::calculateSize()
{
    GlobalContext *ctx = context();
    const QList<GElement *> list = elements();
    if (!ctx || list.isEmpty())
        return;
    double wa = ctx->pixelToMmX(placedSize().width());
    double ha = ctx->pixelToMmY(placedSize().height());
    // Room reserved for a scroll bar must not be filled by elements.
    if (reserveWidth())
        wa -= ctx->scrollBarExtentMm();
    if (reserveHeight())
        ha -= ctx->scrollBarExtentMm();
    const quint8 typ = recordByte(Typ);
    const quint8 rahmen = recordByte(Rahmen);
    const bool firstIsSub = isNestedLayout(list.first());
    if (typ == 1) {
        if (!(rahmen & RahmenLastRight)) {
            const double d = wa - ctx->pixelToMmX(sizeHint().width());
            // Centres the row if there is space left. Subtracting the old x of the first element
            // makes the result repeatable: with d = 20 and elements at 3 and 13 they move to 10
            // and 20, and a second call leaves them there.
            if (layoutGpos()->xanchor == 1 && d > 0) {
                const double firstX = list.first()->gpos()->x;
                for (GElement *element : list) {
                    double x = element->gpos()->x + d / 2 - firstX;
                    double y = element->gpos()->y;
                    element->updatePosition(&x, &y);
                }
            }
        } else {
            // The last element is set against the right edge and the one before it is widened up
            // to it. With 100 mm, a last width of 20 and a right distance of 2, x is 78; a
            // predecessor at 10 with a left distance of 3 becomes 78 - 3 - 10 = 65 wide.
            GElement *last = list.last();
            const double right = isNestedLayout(last) ? layoutRand(last, 2) : abst(2);
            const double before = last->gpos()->x;
            double x = wa - last->gpos()->width - right;
            double y = last->gpos()->y;
            last->updatePosition(&x, &y);
            if (list.size() >= 2) {
                GElement *previous = list.at(list.size() - 2);
                const double left = isNestedLayout(last) ? layoutRand(last, 0) : abst(0);
                previous->setLogicalWidth(x - left - previous->gpos()->x);
                previous->updateGeometry();
            }
            // A repaint is asked for only when the last element really moved.
            if (x != before)
                updatePlaced();
        }
        if (m_hasAutoSizeElement) {
            for (GElement *element : list) {
                if (!element->isAutoSize(false))
                    continue;
                // A sub-layout receives the height as its available size and arranges its own
                // content; a plain element takes the height directly. Each is reduced by its own
                // kind of distance, rand or abst.
                if (GLayout *layout = asNestedLayout(element))
                    layout->setAvailableHeight(ha - layoutRand(element, 1) - layoutRand(element, 3),
                                               firstIsSub ? 0 : 1);
                else {
                    element->setLogicalHeight(ha - abst(1) - abst(3));
                    element->updateGeometry();
                }
            }
        }
    } else if (typ == 3) {
        // The same as for a row, turned to the vertical: the last element goes to the bottom edge
        // and its predecessor grows down to it.
        if (rahmen & RahmenLastBottom) {
            GElement *last = list.last();
            const double bottom = isNestedLayout(last) ? layoutRand(last, 3) : abst(3);
            const double before = last->gpos()->y;
            double x = last->gpos()->x;
            double y = ha - last->gpos()->height - bottom;
            last->updatePosition(&x, &y);
            if (list.size() >= 2) {
                GElement *previous = list.at(list.size() - 2);
                const double top = isNestedLayout(last) ? layoutRand(last, 1) : abst(1);
                previous->setLogicalHeight(y - top - previous->gpos()->y);
                previous->updateGeometry();
            }
            if (y != before)
                updatePlaced();
        }
        if (m_hasAutoSizeElement) {
            for (GElement *element : list) {
                if (!element->isAutoSize(true))
                    continue;
                if (GLayout *layout = asNestedLayout(element))
                    layout->setAvailableWidth(wa - layoutRand(element, 0) - layoutRand(element, 2),
                                              firstIsSub ? 0 : 1);
                else {
                    // The caption offset indents stacked elements, so it is taken off the width
                    // they may fill.
                    element->setLogicalWidth(wa - abst(0) - abst(2) - captionOffset());
                    element->updateGeometry();
                }
            }
        }
    }
}

// Counts the whole list, hidden elements and children included. Types 6 and 7 report the element
// count here and in columnCount() alike.
int InnerLinearLayout::rowCount() const
{
    if (elements().isEmpty())
        return 0;
    return recordByte(Typ) == 1 ? 1 : elements().size();
}

int InnerLinearLayout::columnCount() const
{
    if (elements().isEmpty())
        return 0;
    return recordByte(Typ) == 3 ? 1 : elements().size();
}

// In a row just the first element stands in the caption column, and it takes the width only if it
// is a field or a sub-layout. In the other types every element that is not a child takes it. Sizes
// are then dirty, as captions change the elements' widths.
void InnerLinearLayout::setCaptionWidth(int pixels)
{
    const QList<GElement *> list = elements();
    if (list.isEmpty())
        return;
    if (recordByte(Typ) == 1) {
        GElement *first = list.first();
        if (first->recordType() == FieldElementType || isNestedLayout(first))
            first->setCaptionWidth(pixels);
    } else {
        for (GElement *element : list) {
            if (!element->isChild())
                element->setCaptionWidth(pixels);
        }
    }
    setDirty();
}

// Keeps the received record and derives the shared font from it. Rows already present are not
// touched here; addTextList gives the font to those added later.
void InnerLinearLayout::processLaybr(const ZWQobject &laybr)
{
    // A shorter record overwrites the front part alone, and the remaining bytes keep their earlier
    // values.
    std::memcpy(m_laybr, laybr.getPackage(), std::min(LaybrSize, laybr.recordSize()));
    const double lineHeight = laybrValue<double>(LaybrLineHeight);
    // Without a line height the record brings no font, but its column widths are stored and count
    // in alignTable.
    if (lineHeight <= 0)
        return;
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const double fontSize = laybrValue<double>(LaybrFontSize);
    if (ctx->getLogger() && ctx->getLogger()->wants(krsGlobals::Information))
        ctx->getLogger()->log(QStringLiteral("Layout empfangen glaybr: bcglayout.layevnr = ")
                                  + QString::number(layoutRecord().value<qint32>(Layevnr))
                                  + QStringLiteral(" glaybr.layevnr =")
                                  + QString::number(laybrValue<qint32>(LaybrLayevnr))
                                  + QStringLiteral(" fa = ") + QString::number(fontSize, 'g', 6)
                                  + QStringLiteral("mm fh = ") + QString::number(lineHeight, 'g', 6)
                                  + QStringLiteral("mm."),
                              krsGlobals::Information, QString(), -1, krsGlobals::NoCode);
    SpecialAppModel *model = ctx->programFontModel(appId());
    if (!model)
        return;
    m_sharedFont = model->font(laybrValue<qint8>(LaybrFontIndex));
    // Rounding a tiny font may give 0 pixels, which QFont does not accept as a size.
    m_sharedFont.setPixelSize(std::max(1, ctx->mmToPixelY(fontSize)));
    m_sharedFontValid = true;
}

// Reports how often the first element fits into the available extent, as a fraction and not
// rounded: 420 pixels for an element of 50 give 8.4.
void InnerLinearLayout::processLinearOption()
{
    const QList<GElement *> list = elements();
    GlobalContext *ctx = context();
    if (list.isEmpty() || !ctx)
        return;
    bceeventTyp &event = templateEvent();
    if (isHorizontal()) {
        const int width = ctx->mmToPixelX(list.first()->gpos()->width);
        // Without a width there is no count to report.
        if (width == 0)
            return;
        event.fitAcross = double(lastAvailableSize().width()) / width;
    } else {
        const int height = ctx->mmToPixelY(list.first()->gpos()->height);
        if (height == 0)
            return;
        event.fitDown = double(lastAvailableSize().height()) / height;
    }
    event.evfkt = FitCountKind;
    emitTemplate();
}

// The columns belong to the rows and go with them. The table font and its record stay, so rows
// added afterwards still take the font.
void InnerLinearLayout::clearElements()
{
    m_columnWidths.clear();
    m_columnDecimals.clear();
    m_hasAutoSizeElement = false;
    InnerLayoutBase::clearElements();
}

// Releasing on the pressed element itself counts as a click in drag mode. Otherwise the two
// elements are reported as a range, and without a pressed element nothing is sent.
void InnerLinearLayout::dropOnElement(GElement *target, QMouseEvent *event)
{
    FormContext *form = formContext();
    GElement *pressed = form ? form->pressedElement : nullptr;
    if (target == pressed && (recordByte(Maus) & MouseDrag)) {
        handleClick(event, false);
    } else if (pressed) {
        // The range is sent in list order whatever the direction of the drag: pressed at 5 and
        // released at 2 gives the element at 2 as the first.
        const int a = elementIndex(pressed);
        const int b = elementIndex(target);
        GElement *first = b < a ? target : pressed;
        GElement *second = b < a ? pressed : target;
        bceeventTyp &record = templateEvent();
        record.evnr = form->windowNumber;
        record.evtext = EventRecord::MouseEventMode;
        record.mbutton = mouseButton(event);
        // mstat ends as 0 when the second element supplies a source and as 1 when the first alone
        // does. Both calls write to the same evtyp and evfkt, so what the second one puts there
        // stands.
        if (first->eventSource(&record.evsub, &record.evtyp, &record.evfkt, &record.parlayevnr))
            record.mstat = 1;
        if (second->eventSource(&record.evsub2, &record.evtyp, &record.evfkt, &record.parlayevnr2))
            record.mstat = 0;
        emitTemplate();
    }
    // The drag is over in every case; a pressed element left here would be taken as the start of a
    // later one.
    if (form)
        form->pressedElement = nullptr;
}

// Widens the common columns to the cells of one row and notes in m_columnOwners which element set
// each width; reduceTableFont builds its sample row from these owners. On equal widths the earlier
// owner stays. takeMetrics also collects font values and decimals.
void InnerLinearLayout::raiseColumns(Gtlist *list, int index, bool takeMetrics)
{
    const QVector<int> widths = list->columnWidths();
    const int cells = list->cellCount();
    bool joined = false;
    for (int i = 0; i < cells && i < widths.size(); ++i) {
        // The cells of a joined run do not set their columns.
        const bool inRun = joined || (list->cellFlags(i) & Gtlist::JoinsNext);
        joined = list->cellFlags(i) & Gtlist::JoinsNext;
        const int width = inRun ? 0 : widths.at(i);
        if (i >= m_columnWidths.size()) {
            m_columnWidths.append(width);
            m_columnOwners.append(index);
        } else if (width > m_columnWidths.at(i)) {
            m_columnWidths[i] = width;
            if (i < m_columnOwners.size())
                m_columnOwners[i] = index;
            else
                m_columnOwners.append(index);
        }
        if (!takeMetrics)
            continue;
        // The first row with cells supplies column count and font; a count other than 0 marks them
        // as taken, also when a received record brought it.
        if (laybrValue<quint8>(LaybrColumns) == 0) {
            setLaybrValue<quint8>(LaybrColumns, quint8(cells));
            setLaybrValue<qint8>(LaybrFontIndex, list->value<qint8>(Gtlist::FontIndexByte));
            setLaybrValue<double>(LaybrFontSize, list->fontPixelSizeMm());
            setLaybrValue<double>(LaybrLineHeight, list->lineHeightMm());
        }
        // Decimal cells of a column line up on the largest number of decimals. Columns before it
        // are padded with 0: a first decimal cell in column 2 with 3 decimals gives 0, 0, 3.
        if (list->cellAlignment(i) == DecimalAlignment) {
            while (m_columnDecimals.size() < i)
                m_columnDecimals.append(0);
            const int decimals = list->decimalsOfCell(i);
            if (m_columnDecimals.size() == i)
                m_columnDecimals.append(decimals);
            else
                m_columnDecimals[i] = std::max(m_columnDecimals.at(i), decimals);
        }
    }
}

// The shared font is applied before the columns are raised, because the cell widths depend on it.
void InnerLinearLayout::addTextList(Gtlist *list)
{
    list->setLayoutValue(recordByte(Typ));
    if (m_sharedFontValid) {
        list->applyLayoutFont(m_sharedFont, laybrValue<double>(LaybrFontSize),
                              laybrValue<double>(LaybrLineHeight));
        list->updateGeometry();
    }
    raiseColumns(list, elementIndex(list), true);
}

int InnerLinearLayout::columnSum() const
{
    int sum = 0;
    for (int width : m_columnWidths)
        sum += width;
    return sum;
}

// Brings all rows to the smallest font among them, fits the column widths to the available width,
// by adding space or reducing the font, and hands widths and decimals to the elements.
void InnerLinearLayout::alignTable()
{
    GlobalContext *ctx = context();
    const QList<GElement *> list = elements();
    if (list.isEmpty() || !ctx)
        return;
    QList<Gtlist *> rows;
    for (GElement *element : list) {
        if (element->recordType() == TextListType)
            if (auto *row = dynamic_cast<Gtlist *>(element))
                rows.append(row);
    }

    Gtlist *smallest = nullptr;
    for (Gtlist *row : qAsConst(rows)) {
        // Rows with a font height of 0 have no say in the choice, though they are given the chosen
        // height below.
        if (row->fontHeightMm() != 0.0 && (!smallest || row->fontHeightMm() < smallest->fontHeightMm()))
            smallest = row;
    }
    if (smallest) {
        m_sharedFontValid = true;
        m_sharedFont = smallest->font();
        setLaybrValue<double>(LaybrFontSize, smallest->fontPixelSizeMm());
        setLaybrValue<double>(LaybrLineHeight, smallest->lineHeightMm());
        // The widths measured so far belong to the old fonts. They go back to the stored widths,
        // or 0 beyond the 64 stored ones, and are raised again by each row in the common font.
        for (int i = 0; i < m_columnWidths.size(); ++i)
            m_columnWidths[i] = i < 64 ? ctx->mmToPixelX(laybrValue<double>(LaybrWidths + 8 * i)) : 0;
        const double fontHeight = smallest->fontHeightMm();
        for (Gtlist *row : qAsConst(rows)) {
            row->setFontHeightMm(fontHeight);
            row->applyLayoutFont(m_sharedFont, laybrValue<double>(LaybrFontSize),
                                 laybrValue<double>(LaybrLineHeight));
            raiseColumns(row, elementIndex(row), false);
        }
    }

    bool fontChanged = false;
    int available = lastAvailableSize().width();
    if (available >= 1) {
        const int columns = laybrValue<quint8>(LaybrColumns);
        int total = 0;
        for (int i = 0; i < columns && i < m_columnWidths.size(); ++i) {
            const double stored = laybrValue<double>(LaybrWidths + 8 * i);
            const int v = stored > 0 ? ctx->mmToPixelX(stored) : 0;
            // A stored width is a minimum: 80 pixels measured and 100 stored give 100.
            m_columnWidths[i] = std::max(m_columnWidths.at(i), v);
            total += m_columnWidths.at(i);
        }
        // Too little content is spread over the columns, too much calls for a smaller font; a
        // table that fits exactly stays as it is.
        if (total < available && columns <= m_columnWidths.size()) {
            distributeSurplus(m_columnWidths, available - total);
        } else if (total > available) {
            fontChanged = reduceTableFont(available);
        }
    }

    // Repeats until every element accepts the widths in one and the same round, so that no row is
    // left with widths from an earlier one. Before another round, space that has become free is
    // distributed again.
    for (bool again = true; again;) {
        again = false;
        for (GElement *element : list) {
            if (element->recordType() == TextListType) {
                auto *row = dynamic_cast<Gtlist *>(element);
                if (row && fontChanged && m_sharedFontValid)
                    row->applyLayoutFont(m_sharedFont, laybrValue<double>(LaybrFontSize),
                                         laybrValue<double>(LaybrLineHeight));
                if (row && !m_columnDecimals.isEmpty())
                    row->setColumnDecimals(m_columnDecimals);
            }
            if (!element->applyColumnWidths(m_columnWidths))
                again = true;
        }
        // The rows have taken the reduced font in the first round and need it no more in the later
        // ones.
        fontChanged = false;
        if (again) {
            available = lastAvailableSize().width();
            const int sum = columnSum();
            if (sum < available)
                distributeSurplus(m_columnWidths, available - sum);
        }
    }
}

// Finds the smaller font with a sample row that holds, for each column, the cell of the row that
// set its width. On success it updates the widths, font and record and reports them by sendLaybr;
// when false is returned, nothing in the layout has changed. The element list must not be empty.
bool InnerLinearLayout::reduceTableFont(int available)
{
    GlobalContext *ctx = context();
    const QList<GElement *> list = elements();
    const int columns = laybrValue<quint8>(LaybrColumns);
    // A column without a valid owner falls back on the first element; the result is null if the
    // element is not a text list.
    auto ownerOf = [&](int column) -> Gtlist * {
        const int index = column < m_columnOwners.size() ? m_columnOwners.at(column) : -1;
        GElement *owner = index >= 0 && index < list.size() ? list.at(index) : list.first();
        return dynamic_cast<Gtlist *>(owner);
    };
    Gtlist *firstOwner = ownerOf(0);
    if (!firstOwner)
        return false;

    // The sample record starts zeroed, so a column whose owner is no text list stays an empty
    // cell. Line flags and the reducible byte come from the owner of column 0.
    QByteArray bytes(Gtlist::RecordSize, '\0');
    bchcmd header;
    header.lenc = Gtlist::RecordSize;
    header.cmgr = 'g';
    header.cmd = TextListType;
    header.toBytes(bytes.data());
    bytes[Gtlist::CellCountByte] = char(columns);
    bytes[Gtlist::FontIndexByte] = char(laybrValue<qint8>(LaybrFontIndex));
    bytes[Gtlist::LineFlagsByte] = char(firstOwner->value<quint8>(Gtlist::LineFlagsByte));
    bytes[Gtlist::ReducibleByte] = char(firstOwner->value<quint8>(Gtlist::ReducibleByte));
    for (int i = 0; i < columns && i < Gtlist::MaxCells; ++i) {
        Gtlist *owner = ownerOf(i);
        if (!owner)
            continue;
        const int offset = Gtlist::FirstCell + Gtlist::CellSize * i;
        std::memcpy(bytes.data() + offset, owner->getPackage() + offset, Gtlist::CellSize);
    }
    // The sample row lives only in this call and is not added to the elements. It starts with the
    // shared font, so the fitting works from the size the rows have.
    Gtlist probe(bytes.constData(), ctx, appId());
    probe.applyRecord();
    probe.refreshDesign();
    if (m_sharedFontValid)
        probe.applyLayoutFont(m_sharedFont, laybrValue<double>(LaybrFontSize),
                              laybrValue<double>(LaybrLineHeight));
    if (!probe.fitFontToWidth(ctx, appId(), available))
        return false;

    const QVector<int> probeWidths = probe.columnWidths();
    // With an unchanged font size the wider value of each column holds. With another size the old
    // widths no longer apply and are replaced as a whole.
    if (probe.fontPixelSizeMm() == laybrValue<double>(LaybrFontSize)) {
        for (int i = 0; i < columns && i < m_columnWidths.size() && i < probeWidths.size(); ++i)
            m_columnWidths[i] = std::max(m_columnWidths.at(i), probeWidths.at(i));
    } else {
        m_columnWidths = probeWidths;
    }
    // alignTable reads these two values when it applies the font to the rows, so they must be
    // stored before returning.
    setLaybrValue<double>(LaybrFontSize, probe.fontPixelSizeMm());
    setLaybrValue<double>(LaybrLineHeight, probe.lineHeightMm());

    // The reply r/6 has the length of the font record but its own layout: window at 8, then layout
    // number, column count and element count in one byte each, font size at 16, line height at 24,
    // widths from 48.
    bcrlaybrTyp reply;
    header.lenc = LaybrSize;
    header.cmgr = 'r';
    header.cmd = 6;
    header.toBytes(reply.bytes);
    const qint32 window = formContext() ? formContext()->windowNumber : layoutGpos()->parevnr;
    const quint8 number = quint8(laybrValue<qint32>(LaybrLayevnr));
    const double fontSize = probe.fontPixelSizeMm();
    const double lineHeight = probe.lineHeightMm();
    std::memcpy(reply.bytes + 8, &window, sizeof window);
    reply.bytes[12] = char(number);
    reply.bytes[13] = char(columns);
    reply.bytes[14] = char(list.size());
    std::memcpy(reply.bytes + 16, &fontSize, sizeof fontSize);
    std::memcpy(reply.bytes + 24, &lineHeight, sizeof lineHeight);
    // The widths go out in millimetres and as fitted, before the surplus below is added to the
    // columns.
    for (int i = 0; i < columns && i < m_columnWidths.size() && i < 64; ++i) {
        const double width = ctx->pixelToMmX(m_columnWidths.at(i));
        std::memcpy(reply.bytes + 48 + 8 * i, &width, sizeof width);
    }
    emit sendLaybr(reply);
    if (ctx->getLogger() && ctx->getLogger()->wants(krsGlobals::Information))
        ctx->getLogger()->log(QStringLiteral("Layout sende verkleinerte Font: rlaybr.layevnr =")
                                  + QString::number(number) + QStringLiteral(" fa = ")
                                  + QString::number(fontSize, 'g', 6) + QStringLiteral("mm fh = ")
                                  + QString::number(lineHeight, 'g', 6) + QStringLiteral("mm."),
                              krsGlobals::Information, QString(), -1, krsGlobals::NoCode);
    m_sharedFontValid = true;
    m_sharedFont = probe.font();
    const int sum = columnSum();
    if (sum < available)
        distributeSurplus(m_columnWidths, available - sum);
    return true;
}

// Adds a pixels to the columns evenly, the last one taking what the division leaves: 10 over three
// columns adds 3, 3 and 4. Callers pass a positive surplus.
void InnerLinearLayout::distributeSurplus(QVector<int> &widths, int a)
{
    const int k = widths.size();
    if (k == 0)
        return;
    // With fewer pixels than columns the share is 1 and the loop stops when they are used up: 2
    // over five columns adds 1 to the first two and 0 to the last.
    const int share = std::max(a / k, 1);
    int given = 0;
    for (int i = 0; i < k - 1; ++i) {
        if ((i + 1) * share > a)
            break;
        widths[i] += share;
        given += share;
    }
    widths[k - 1] += std::max(a - given, 0);
}
