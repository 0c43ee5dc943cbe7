/*
 * Arranges windows and nested layouts in one row or column and divides its length by one size
 * factor per child. A positive factor is a share of the free length, a negative one keeps the
 * child at its size hint, and zero adds no share. LayoutBase keeps the factors and registered
 * positions while QSplitter keeps the child widgets, so inserting, removing and reindexing must
 * change both sides alike. Factors flow out to pixels when children are resized, and pixels flow
 * back into factors after a handle was dragged. Minimum sizes are tracked only once the children
 * have been shown.
 */
#include "engine/liniarlayout.h"

#include "engine/zwsplitterhandle.h"
#include "service/logger.h"
#include "view/windows/movablewidgetinterface.h"
#include "view/windows/windowinterface.h"

#include <QBrush>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

LiniarLayout::LiniarLayout(uint id, int appId, GlobalContext *context, Qt::Orientation orientation,
                           bool shown, QWidget *parent)
    : QSplitter(orientation, parent), LayoutBase(id, appId, context, shown)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setChildrenCollapsible(false);
    setAutoFillBackground(true);
    setStoredMinimumSizeHint(QSize(0, 0));
    applyHandleWidth();
    // The queued connection delays the resizing until control returns to the event loop.
    // introduceWidget emits the signal before it has finished, and children inserted one after
    // another are then all present at the first run.
    connect(this, &LiniarLayout::notifyResizeChildWidgets, this,
            &LiniarLayout::resizeChildWidgetsBySizeFactors, Qt::QueuedConnection);
    // Without a context the splitter still works, but handle width and palette stay at the
    // toolkit's values, since applyHandleWidth and updatePalette return early as well.
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this,
                &LiniarLayout::processModelUpdate, Qt::UniqueConnection);
}

LiniarLayout::~LiniarLayout()
{
    // Windows belong to the view: they leave before the splitter takes its children along.
    QList<WindowInterface *> windows;
    // The windows are collected before any is released, because setParent(nullptr) takes a child
    // out of the splitter and shifts the indexes this loop runs over.
    for (int i = 0; i < count(); ++i) {
        if (auto *window = dynamic_cast<WindowInterface *>(QSplitter::widget(i));
            window && window->widgetType() == krsGlobals::WindowWidget)
            windows.append(window);
    }
    for (WindowInterface *window : windows) {
        const uint windowId = window->widgetId();
        window->setLayoutIds(0, krsGlobals::NoLayout);
        if (QWidget *windowWidget = window->widget()) {
            windowWidget->setParent(nullptr);
            windowWidget->hide();
        }
        emit notifyWidgetChanges(windowId, krsGlobals::WindowWidget, krsGlobals::WidgetTakenAway,
                                 widgetId());
    }
    emit notifyWidgetChanges(widgetId(), krsGlobals::LayoutWidget, krsGlobals::WidgetRemoved, 0);
}

QSize LiniarLayout::minimumSizeHint() const
{
    // A stored hint wins when usable; otherwise QSplitter works one out from the children.
    const QSize stored = storedMinimumSizeHint();
    return isUsable(stored) ? stored : QSplitter::minimumSizeHint();
}

QSize LiniarLayout::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return isUsable(stored) ? stored : QSplitter::sizeHint();
}

void LiniarLayout::setBlocked(bool blocked)
{
    // The new state is stored before the handles are refreshed, because updateHandleStates decides
    // by isBlocked().
    m_blocked = blocked;
    updateHandleStates();
    LayoutBase::setBlocked(blocked);
}

void LiniarLayout::takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType)
{
    // The child leaves the splitter too, so that positions and factors keep matching while its
    // owner decides what becomes of it.
    const int position = indexOfChild(widgetId, widgetType);
    // For an unregistered child the position is negative and QSplitter::widget returns null. The
    // comparison of id and type also keeps a stale position from removing the wrong widget.
    if (auto *child = dynamic_cast<WidgetInterface *>(QSplitter::widget(position));
        child && child->widgetId() == widgetId && child->widgetType() == widgetType) {
        child->widget()->hide();
        child->widget()->setParent(nullptr);
    }
    LayoutBase::takeAwayWidget(widgetId, widgetType);
    // The sum is taken anew because a minimum grown by adding cannot be shrunk for one child:
    // across the splitter it is a maximum, and the next largest child is not remembered.
    if (childrenShown() && recomputeMinimumSize())
        updateGeometry();
}

int LiniarLayout::layoutType() const
{
    return orientation() == Qt::Vertical ? krsGlobals::VerticalLayout : krsGlobals::HorizontalLayout;
}

WidgetInterface *LiniarLayout::widgetAt(int index) const
{
    // Null both for an index out of range and for a child that is no WidgetInterface, so callers
    // have to check.
    return dynamic_cast<WidgetInterface *>(QSplitter::widget(index));
}

QList<WidgetInterface *> LiniarLayout::childWidgets() const
{
    QList<WidgetInterface *> children;
    for (int i = 0; i < count(); ++i) {
        WidgetInterface *child = widgetAt(i);
        // A widget can sit in the splitter without being registered in LayoutBase; such a child is
        // left out here, though count() still includes it.
        if (child
            && indexOfChild(child->widgetId(), krsGlobals::WidgetType(child->widgetType())) >= 0)
            children.append(child);
    }
    return children;
}

// Copies the splitter's order into LayoutBase from the given position on; positions before it are
// not touched and a negative start means 0. Insertions and removals shift the later children,
// which makes this necessary. The result is the splitter's child count, not the number of children
// registered.
int LiniarLayout::reindexChildren(int fromIndex)
{
    for (int i = std::max(0, fromIndex); i < count(); ++i) {
        if (WidgetInterface *child = widgetAt(i))
            registerChild(child->widgetId(), i, krsGlobals::WidgetType(child->widgetType()));
    }
    return count();
}

void LiniarLayout::updatePalette()
{
    if (!context())
        return;
    const QColor colour = context()->colorModel().color(isBlocked() ? -110 : -109, -1);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour, Qt::SolidPattern));
    setPalette(palette);
}

void LiniarLayout::introduceWidget(WidgetInterface *wiWindow, double factor, int toIndex)
{
    if (!wiWindow || !wiWindow->widget())
        return;
    if (wiWindow->widgetType() == krsGlobals::WindowWidget) {
        auto *window = dynamic_cast<WindowInterface *>(wiWindow);
        // Dialogs are refused before anything is detached, so they keep their present place.
        if (!window || window->isDialog())
            return;
        const uchar flags = window->layoutPlacementFlags();
        // A window whose placement flags carry bit 8 in a vertical or bit 16 in a horizontal
        // splitter starts at its hinted size whatever factor the caller passed. The value -2.0,
        // unlike -1.0, leaves the handle behind it movable, and dragging that handle turns it into
        // a share.
        if ((orientation() == Qt::Vertical && (flags & 8))
            || (orientation() == Qt::Horizontal && (flags & 16))) {
            if (context() && context()->getLogger())
                context()->getLogger()->log(
                    QStringLiteral("Window (") + QString::number(window->widgetId())
                        + QStringLiteral(") ersetzt den Faktor im Layout ")
                        + QString::number(widgetId()) + QStringLiteral(" von ")
                        + QString::number(factor, 'g', 6) + QStringLiteral(" in ")
                        + QString::number(-2.0, 'g', 6) + QStringLiteral("!"),
                    krsGlobals::Debug, QString(), -1);
            factor = -2.0;
        }
    }
    detachFromFormerLayout(wiWindow);
    // The range is checked after the detaching, which can change count() if the child came from
    // this same splitter. An index out of range appends.
    if (toIndex < 0 || toIndex > count())
        toIndex = count();
    QWidget *child = wiWindow->widget();
    // insertWidget reparents the child and may alter whether it is shown, so its state is read
    // before and restored after.
    const bool visible = !child->isHidden();
    insertWidget(toIndex, child);
    child->setVisible(visible);
    rebuildChildren(wiWindow, &factor, toIndex);
    if (childrenShown()) {
        growMinimumSize(child->minimumSizeHint());
        emit notifyResizeChildWidgets(false);
    }
    if (auto *window = dynamic_cast<WindowInterface *>(wiWindow);
        window && wiWindow->widgetType() == krsGlobals::WindowWidget)
        window->windowState(orientation());
    updateHandleStates();
}

// Adds one child to the stored minimum: summed along the splitter, the maximum across it. A handle
// width is counted with each child, the first included. Horizontal children of 100x40 and 50x60
// with a handle of 4 give 104x40, then 158x60. Calling it twice for the same child counts that
// child twice.
void LiniarLayout::growMinimumSize(const QSize &child)
{
    QSize minimum = storedMinimumSizeHint();
    if (!minimum.isValid())
        minimum = QSize(0, 0);
    if (orientation() == Qt::Horizontal) {
        minimum.setHeight(std::max(minimum.height(), child.height()));
        minimum.setWidth(minimum.width() + handleWidth() + child.width());
    } else {
        minimum.setHeight(minimum.height() + handleWidth() + child.height());
        minimum.setWidth(std::max(minimum.width(), child.width()));
    }
    setStoredMinimumSizeHint(minimum);
}

bool LiniarLayout::recomputeMinimumSize()
{
    const QSize before = storedMinimumSizeHint();
    m_childMinimumSizes.clear();
    // growMinimumSize only adds, so the sum has to start from zero. Hidden children are counted
    // too.
    setStoredMinimumSizeHint(QSize(0, 0));
    for (int i = 0; i < count(); ++i) {
        const QSize minimum = QSplitter::widget(i)->minimumSizeHint();
        m_childMinimumSizes.insert(i, minimum);
        growMinimumSize(minimum);
    }
    return storedMinimumSizeHint() != before;
}

// A child whose minimum changed asks its parent for a layout: the sum is taken again, so that
// a child asking for less (or one that left) lowers this layout's minimum as well, and the
// windows above follow.
bool LiniarLayout::event(QEvent *event)
{
    // updateGeometry runs only on a real change. It posts a request to the parent in turn, so the
    // upward chain ends at the first layout whose minimum stays the same.
    if (event->type() == QEvent::LayoutRequest && childrenShown() && recomputeMinimumSize())
        updateGeometry();
    return QSplitter::event(event);
}

// Finds the smallest room in which dividing by factors leaves no child below its least size. The
// child needing most length per unit of factor sets the scale. Least lengths 100 and 150 with
// factors 0.25 and 0.75 need 400 and 200 per unit; 400 times the factor sum 1.0 gives 400, split
// into 100 and 300, and a handle of 4 makes it 404.
QSize LiniarLayout::sharingSize() const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int children = count();
    // With fewer factors than children the sizes are shared equally, so each child counts as
    // factor 1.0 here, matching resizeChildWidgetsBySizeFactors.
    const bool everyFactor = storedFactors().size() >= children;
    int fixed = 0;
    int across = 0;
    double shareSum = 0.0;
    double perShare = 0.0;
    for (int i = 0; i < children; ++i) {
        QWidget *child = QSplitter::widget(i);
        QSize least = child->minimumSizeHint();
        // A nested splitter divides by its own factors, so its plain minimum could be too small;
        // the calculation descends into it.
        if (const auto *nested = qobject_cast<const LiniarLayout *>(child))
            least = nested->sharingSize();
        least = least.expandedTo(QSize(0, 0));
        across = std::max(across, horizontal ? least.height() : least.width());
        const int length = horizontal ? least.width() : least.height();
        const double factor = everyFactor ? sizeFactor(i) : 1.0;
        if (factor > 0.0) {
            shareSum += factor;
            perShare = std::max(perShare, double(length) / factor);
        } else if (factor < 0.0) {
            const QSize hint = child->sizeHint();
            fixed += std::max(length, horizontal ? hint.width() : hint.height());
        } else {
            fixed += length;
        }
    }
    // Rounding up keeps the child that set the scale from losing a pixel. Handles lie only between
    // children, hence one fewer than their number.
    const int along = fixed + int(std::ceil(perShare * shareSum)) + handleWidth() * std::max(0, children - 1);
    return horizontal ? QSize(along, across) : QSize(across, along);
}

void LiniarLayout::updateHandleStates()
{
    const QList<double> &factors = storedFactors();
    for (int i = 0; i < factors.size(); ++i) {
        const double factor = factors.at(i);
        // Children with a factor above -2.0 and up to -1.0 keep a fixed size, so the handle behind
        // them can be moved only while the layout is blocked. Exactly -2.0 falls outside the range
        // and its handle is left alone. The last child has no handle behind it.
        if (factor > -2.0 && factor <= -1.0) {
            if (QSplitterHandle *behind = handle(i + 1); behind && i + 1 < count())
                behind->setEnabled(isBlocked());
        }
    }
}

// Turns factors into pixel sizes: fixed children take their hint first, the rest is divided in
// proportion. With an extent of 1000, factors -1, 1 and 3 and a hint of 200, 800 remain and the
// sizes become 200, 200 and 600. The factors need not add up to 1. A lone child needs no division,
// but the recursion still runs.
void LiniarLayout::resizeChildWidgetsBySizeFactors(bool recusive)
{
    const int children = count();
    if (children >= 2) {
        const bool horizontal = orientation() == Qt::Horizontal;
        const QWidget *reference = parentWidget() ? parentWidget() : this;
        int extent = horizontal ? reference->width() : reference->height();
        QList<int> sizes;
        QList<int> open;
        if (storedFactors().size() >= children) {
            double shareSum = 0.0;
            bool allFixed = true;
            for (int i = 0; i < children; ++i) {
                QWidget *child = QSplitter::widget(i);
                const double factor = sizeFactor(i);
                if (factor < 0) {
                    // Stretch 0 against 1000 makes QSplitter give later size changes to the
                    // sharing children, while fixed ones hold their size.
                    setStretchFactor(i, 0);
                    QSize hint = child->sizeHint();
                    if (!hint.isValid()) {
                        child->adjustSize();
                        hint = child->size();
                    }
                    const int size = horizontal ? hint.width() : hint.height();
                    extent -= size;
                    sizes.append(size);
                } else {
                    allFixed = false;
                    setStretchFactor(i, 1000);
                    shareSum += factor;
                    // Holds the place until the whole row has been read; only then are the
                    // remaining extent and the factor sum known.
                    sizes.append(0);
                    open.append(i);
                }
            }
            // If all children are fixed, the last one takes up the surplus, as otherwise none
            // would have a stretch.
            if (allFixed)
                setStretchFactor(children - 1, 1);
            // Guards against dividing by zero when the only sharing children have factor 0; their
            // sizes then stay 0.
            const double scale = shareSum > 0.0 ? 1.0 / shareSum : 1.0;
            for (int i : open)
                sizes[i] = int(double(extent) * sizeFactor(i) * scale);
        } else {
            // Without a factor for every child they share the extent equally.
            for (int i = 0; i < children; ++i)
                sizes.append(extent / children);
        }
        setSizes(sizes);
    }
    if (recusive) {
        for (int i = 0; i < count(); ++i) {
            WidgetInterface *child = widgetAt(i);
            if (child && child->widgetType() == krsGlobals::LayoutWidget) {
                // Nested layouts are called without the minimum sizes, so they show their children
                // only if they have not done so before.
                if (auto *layout = dynamic_cast<LayoutInterface *>(child))
                    layout->processResizeChildWidgets(recusive, false);
            }
        }
    }
}

void LiniarLayout::processResizeChildWidgets(bool recusive, bool inclusiveMinsizes)
{
    resizeChildWidgetsBySizeFactors(recusive);
    // The first call shows the children and starts the tracking of minimum sizes; later calls only
    // resize unless inclusiveMinsizes asks for the whole step again.
    if (!childrenShown() || inclusiveMinsizes) {
        setShown(true);
        recomputeMinimumSize();
        for (int i = 0; i < count(); ++i) {
            QWidget *child = QSplitter::widget(i);
            WidgetInterface *node = widgetAt(i);
            if (!node)
                continue;
            if (node->widgetType() == krsGlobals::WindowWidget) {
                if (auto *window = dynamic_cast<WindowInterface *>(node))
                    window->makeVisible();
            } else if (node->widgetType() == krsGlobals::LayoutWidget) {
                child->show();
            }
        }
    }
    updateGeometry();
}

// Writes the dragged sizes back as factors, so that the next resizing reproduces them. The first
// pass removes fixed children from the extent, the second divides each sharing child's length by
// what is left. At a width of 1000 with factors -2 and 1, dragging handle 1 to widths 300 and 700
// stores 0.3 and 0.7.
void LiniarLayout::processSplitterHandleMoved(int index)
{
    const bool horizontal = orientation() == Qt::Horizontal;
    int extent = horizontal ? width() : height();
    const int limit = std::min(count(), int(storedFactors().size()));
    for (int i = 0; i < limit; ++i) {
        const double factor = sizeFactor(i);
        QWidget *child = QSplitter::widget(i);
        if (factor >= 0 || !child)
            continue;
        const int size = horizontal ? child->width() : child->height();
        // Handle n lies between children n-1 and n. A -2.0 child beside the moved handle becomes a
        // sharing one; the 1.0 merely makes it positive, so that the second pass measures it, and
        // its size stays in the extent.
        if (factor == -2.0 && index > 0 && (i == index - 1 || i == index))
            replaceFactor(i, 1.0);
        else
            extent -= size;
    }
    for (int i = 0; i < limit; ++i) {
        QWidget *child = QSplitter::widget(i);
        if (sizeFactor(i) < 0 || !child || extent <= 0)
            continue;
        replaceFactor(i, double(horizontal ? child->width() : child->height()) / double(extent));
    }
    if (!isBlocked())
        emit splitterMoveFinished();
}

void LiniarLayout::processModelUpdate(GlobalContext::ContextModelType modelType,
                                      GlobalContext::ContextChangeType, const QString &)
{
    if (modelType == GlobalContext::ElementDesign)
        applyHandleWidth();
    else if (modelType == GlobalContext::Colors)
        updatePalette();
}

void LiniarLayout::processIconUpdate(QString) {}

void LiniarLayout::applyHandleWidth()
{
    if (!context())
        return;
    // A handle of no width still leaves the toolkit's few pixels to take it by.
    setHandleWidth(context()->mmToPixel(context()->designModel().value<double>(448), true));
}

QList<int> LiniarLayout::visiblePositions() const
{
    QList<int> positions;
    for (int i = 0; i < count(); ++i) {
        // isHidden reports only a child's own hidden state, so children still count while the
        // splitter or a window above it is not on screen.
        if (!QSplitter::widget(i)->isHidden())
            positions.append(i);
    }
    return positions;
}

void LiniarLayout::processRefreshOutsideAreas()
{
    const QList<int> visible = visiblePositions();
    int inner = 0;
    // A layout with one visible child lends its place in the parent to that child, so edges facing
    // the parent's other visible children are not outer ones. As the first of two in a horizontal
    // parent, the child loses its right edge and keeps left, top and bottom.
    if (auto *parent = qobject_cast<LiniarLayout *>(parentWidget()); parent && visible.size() == 1) {
        const QList<int> siblings = parent->visiblePositions();
        const int own = parent->indexOf(this);
        const bool first = !siblings.isEmpty() && siblings.first() == own;
        const bool last = !siblings.isEmpty() && siblings.last() == own;
        const bool vertical = parent->orientation() == Qt::Vertical;
        if (first && !last)
            inner = vertical ? krsGlobals::BottomDropArea : krsGlobals::RightDropArea;
        else if (last && !first)
            inner = vertical ? krsGlobals::TopDropArea : krsGlobals::LeftDropArea;
        else if (!first && !last)
            inner = vertical ? krsGlobals::TopDropArea | krsGlobals::BottomDropArea
                             : krsGlobals::RightDropArea | krsGlobals::LeftDropArea;
    }
    // Edges across the splitter belong to each visible child, those along it only to the first and
    // the last, since between neighbours there is no outside.
    for (int j = 0; j < visible.size(); ++j) {
        int edges;
        if (orientation() == Qt::Vertical) {
            edges = krsGlobals::LeftDropArea | krsGlobals::RightDropArea;
            if (j == 0)
                edges |= krsGlobals::TopDropArea;
            if (j == visible.size() - 1)
                edges |= krsGlobals::BottomDropArea;
        } else {
            edges = krsGlobals::TopDropArea | krsGlobals::BottomDropArea;
            if (j == 0)
                edges |= krsGlobals::LeftDropArea;
            if (j == visible.size() - 1)
                edges |= krsGlobals::RightDropArea;
        }
        if (auto *movable = dynamic_cast<MovableWidgetInterface *>(QSplitter::widget(visible.at(j))))
            movable->setDropArea(edges & ~inner);
    }
}

void LiniarLayout::processDragEnterOutsideArea(krsGlobals::DropArea area)
{
    // The preview is asked for on the layout that really divides the area: with a single visible
    // child, a layout passes the target to its parent, and a parent with no more than one visible
    // child passes it to the grandparent.
    uint target = widgetId();
    auto *parent = qobject_cast<LiniarLayout *>(parentWidget());
    auto *grandparent = parent ? qobject_cast<LiniarLayout *>(parent->parentWidget()) : nullptr;
    if (parent && grandparent && parent->visiblePositions().size() <= 1)
        target = grandparent->widgetId();
    else if (visiblePositions().size() < 2 && parent)
        target = parent->widgetId();
    emit notifyShowOutsideDropPreview(target, area);
}

void LiniarLayout::processDragLeaveOutsideArea(krsGlobals::DropArea area)
{
    emit notifyHideOutsideDropPreview(widgetId(), area);
}

// Dissolves nested layouts from the bottom up. A nested layout that falls below minCount hands its
// single remaining child to this one, which puts it in the same place with the same factor. The
// result is this layout's own last child if it dissolves too; null with removed set means that
// nothing was left.
WidgetInterface *LiniarLayout::removeUnnecessaryLayouts(bool *removed, int minCount)
{
    const int children = count();
    for (int i = 0; i < children && i < count(); ++i) {
        WidgetInterface *child = widgetAt(i);
        if (!child || child->widgetType() != krsGlobals::LayoutWidget)
            continue;
        auto *layout = dynamic_cast<LayoutInterface *>(child);
        if (!layout)
            continue;
        if (layout->layoutType() == krsGlobals::TabLayout) {
            // A tab layout among the children ends the pass, and this layout stays however few
            // children it has.
            if (removed)
                *removed = false;
            return nullptr;
        }
        // Must start as false, because the nested call writes the flag only on some of its paths.
        bool childRemoved = false;
        WidgetInterface *single = layout->removeUnnecessaryLayouts(&childRemoved, minCount);
        if (!childRemoved)
            continue;
        const double factor = sizeFactor(i);
        child->widget()->hide();
        // The emptied layout leaves the splitter only as it is taken away: the single child
        // comes in before it, and the factor taken away is still the emptied layout's own.
        if (single)
            introduceWidget(single, factor, i);
        LayoutBase::takeAwayWidget(child, 2);
        emit layoutIsUnnecessary(child->widgetId());
        // Deletion waits for the event loop, so receivers of layoutIsUnnecessary still find the
        // object alive.
        child->widget()->deleteLater();
    }
    WidgetInterface *result = nullptr;
    if (count() < minCount) {
        if (removed)
            *removed = true;
        if (count() == 1) {
            result = widgetAt(0);
            if (result) {
                result->widget()->hide();
                // The child leaves both splitter and registration, so that it does not go down
                // with this layout; the caller has to give it a new parent.
                result->widget()->setParent(nullptr);
                unregisterChild(result->widgetId(), krsGlobals::WidgetType(result->widgetType()));
            }
        }
    }
    return result;
}

QSplitterHandle *LiniarLayout::createHandle()
{
    auto *handle = new ZwSplitterHandle(orientation(), count(), this); // owned by the splitter
    // Factors are rewritten once a drag has finished, not during it.
    connect(handle, &ZwSplitterHandle::splitterHandleMoveFinished, this,
            &LiniarLayout::processSplitterHandleMoved);
    return handle;
}

void LiniarLayout::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    // Only the first sizing has an invalid old size. It applies the factors; afterwards QSplitter
    // spreads changes by the stretch values set then, which keeps dragged positions in proportion.
    if (!event->oldSize().isValid())
        resizeChildWidgetsBySizeFactors(false);
}

// Turns a plain call into the Qt signal; LayoutBase stands beside QSplitter as a second base and
// so cannot be a QObject with signals of its own.
void LiniarLayout::emitWidgetChanges(uint childId, krsGlobals::WidgetType type,
                                     krsGlobals::ChangeType change, uint parentId)
{
    emit notifyWidgetChanges(childId, type, change, parentId);
}

void LiniarLayout::emitLayoutIsUnnecessary(uint layoutId)
{
    emit layoutIsUnnecessary(layoutId);
}
