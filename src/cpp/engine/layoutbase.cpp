/*
 * Does the bookkeeping of a layout node: a list of size factors in child order and two maps from
 * child numbers to positions, which must stay in step with the real child order. Insertion ends in
 * rebuildChildren, which registers the child, renumbers those behind it, stores its factor and
 * then announces the change. Removal runs the other way, looking up the position before the map
 * entry goes and announcing last. Export and size queries walk the children and read the factors
 * by the same positions.
 */
#include "engine/layoutbase.h"

#include "records/zwqwlayout.h"
#include "view/windows/embeddablewindowinterface.h"
#include "view/windows/movablewidgetinterface.h"
#include "view/windows/windowinterface.h"

#include <QSplitter>
#include <QWidget>

LayoutBase::LayoutBase(uint id, int appId, GlobalContext *context, bool shown)
    : m_id(id), m_appId(appId), m_context(context), m_shown(shown)
{
}

LayoutBase::~LayoutBase() = default;

// The flag is kept as well as passed on, because rebuildChildren hands it to windows that are
// inserted later.
void LayoutBase::setBlocked(bool blocked)
{
    m_blocked = blocked;
    const QList<WidgetInterface *> children = childWidgets();
    for (WidgetInterface *child : children) {
        if (child && (child->widgetType() == krsGlobals::WindowWidget
                      || child->widgetType() == krsGlobals::ApplicationViewWidget))
            child->setBlocked(blocked);
    }
    updatePalette();
    if (QWidget *self = widget())
        self->update();
}

// Expects the child to be in place at index already. The factor is read and may be changed through
// the pointer, so it must not be null.
void LayoutBase::rebuildChildren(WidgetInterface *child, double *factor, int index)
{
    const auto type = krsGlobals::WidgetType(child->widgetType());
    registerChild(child->widgetId(), index, type);
    // The children behind the new one have moved up by one, so their map entries are renewed
    // before anyone is told of the change.
    reindexChildren(index);
    if (type == krsGlobals::WindowWidget) {
        if (auto *window = dynamic_cast<WindowInterface *>(child)) {
            window->setLayoutIds(int(m_id), krsGlobals::LayoutType(layoutType()));
            window->setBlocked(m_blocked);
            if (auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(child))
                embeddable->setEmbedded(false);
            if (m_shown)
                window->makeVisible();
        }
    } else if (type == krsGlobals::LayoutWidget && *factor == -1.0) {
        *factor = -2.0;
    } else if (m_shown && child->widget()) {
        child->widget()->show();
    }
    setSizeFactor(index, *factor);
    emitWidgetChanges(child->widgetId(), type, krsGlobals::WidgetAdded, m_id);
}

bool LayoutBase::takeAwayWidget(WidgetInterface *widget, int windowMinCount)
{
    // Returns true only when fewer than windowMinCount children remain: with a minimum of 2, going
    // from two children to one reports this layout as unnecessary, going from three to two does
    // not.
    if (!widget)
        return false;
    const uint childId = widget->widgetId();
    const auto type = krsGlobals::WidgetType(widget->widgetType());
    if (QWidget *childWidget = widget->widget()) {
        childWidget->hide();
        if (QWidget *self = this->widget())
            QObject::disconnect(childWidget, nullptr, self, nullptr);
        // Clearing the parent takes the widget out of its Qt container without deleting it, so the
        // caller can insert it elsewhere.
        childWidget->setParent(nullptr);
    }
    // Must come before unregisterChild, which erases the entry. An unknown child gives -1, which
    // removeSizeFactor ignores and which skips the renumbering.
    const int position = indexOfChild(childId, type);
    removeSizeFactor(position);
    unregisterChild(childId, type);
    if (position >= 0)
        reindexChildren(position);
    emitWidgetChanges(childId, type, krsGlobals::WidgetTakenAway, m_id);
    if (widgetCount() < windowMinCount) {
        emitLayoutIsUnnecessary(m_id);
        return true;
    }
    return false;
}

// Bookkeeping only: the widget itself is not touched, the change is announced as WidgetRemoved
// instead of WidgetTakenAway, and the remaining count is not checked.
void LayoutBase::takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType)
{
    const int position = indexOfChild(widgetId, widgetType);
    removeSizeFactor(position);
    unregisterChild(widgetId, widgetType);
    if (position >= 0)
        reindexChildren(position);
    emitWidgetChanges(widgetId, widgetType, krsGlobals::WidgetRemoved, m_id);
}

double LayoutBase::sizeFactor(int index) const
{
    if (index < 0 || index >= m_factors.size())
        return 1.0;
    return m_factors.at(index);
}

// Inserts and shifts later factors back; replaceFactor is the one that overwrites. Out-of-range
// positions are clamped: with two factors, index 5 appends and index -1 prepends.
void LayoutBase::setSizeFactor(int index, double factor)
{
    if (index <= 0)
        m_factors.prepend(factor);
    else if (index >= m_factors.size())
        m_factors.append(factor);
    else
        m_factors.insert(index, factor);
}

void LayoutBase::removeSizeFactor(int index)
{
    if (index >= 0 && index < m_factors.size())
        m_factors.removeAt(index);
}

void LayoutBase::replaceFactor(int index, double factor)
{
    if (index >= 0 && index < m_factors.size())
        m_factors[index] = factor;
}

// Parents come before their contents. Layout 1 with window 5 and layout 2, which holds window 6,
// yields create 1/5, update 1/2, create 2/6. Only a layout's first record carries its type, and a
// null child does not use up that role.
void LayoutBase::layoutReferences(QList<ZWQwlayout *> &references)
{
    bool first = true;
    const int count = widgetCount();
    for (int i = 0; i < count; ++i) {
        WidgetInterface *child = widgetAt(i);
        if (!child)
            continue;
        auto *record = new ZWQwlayout(first ? ZWQwlayout::CreateModus : ZWQwlayout::UpdateModus,
                                      quint8(m_id & 0xff), first ? quint8(layoutType()) : 0,
                                      quint8(child->widgetType()), child->widgetId(),
                                      sizeFactor(i)); // owned by the caller's list
        first = false;
        references.append(record);
        if (child->widgetType() == krsGlobals::LayoutWidget) {
            if (auto *layout = dynamic_cast<LayoutInterface *>(child))
                layout->layoutReferences(references);
        }
    }
}

void LayoutBase::setSplitterHandlesActive(bool active)
{
    m_dropPreviewsActive = active;
    const QList<WidgetInterface *> children = childWidgets();
    for (WidgetInterface *child : children) {
        if (!child || child->widgetType() == krsGlobals::ApplicationViewWidget)
            continue;
        if (auto *movable = dynamic_cast<MovableWidgetInterface *>(child))
            movable->setDropPreviewVisible(active);
    }
    // Needed only when the previews appear, and run after the children have switched.
    if (active)
        processRefreshOutsideAreas();
}

// Gives the current shares on screen rather than the stored factors: in a splitter 800 pixels
// wide, a child of 200 yields 0.25. Handles take space too, so the shares can add up to less than
// 1.
QList<double> LayoutBase::sizeFactors() const
{
    QList<double> result;
    if (m_factors.isEmpty())
        return result;
    if (layoutType() == krsGlobals::TabLayout) {
        for (int i = 0; i < widgetCount(); ++i)
            result.append(1.0);
        return result;
    }
    auto *splitter = dynamic_cast<const QSplitter *>(const_cast<LayoutBase *>(this)->widget());
    if (!splitter)
        return m_factors;
    const int extent = layoutType() == krsGlobals::VerticalLayout ? splitter->height()
                                                                   : splitter->width();
    const QList<int> sizes = splitter->sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        const double factor = sizeFactor(i);
        // Negative factors are markers, not shares, and pass through unchanged; a splitter without
        // extent yet falls back to the stored value, which also avoids dividing by zero.
        if (factor < 0 || extent <= 0)
            result.append(factor);
        else
            result.append(double(sizes.at(i)) / double(extent));
    }
    return result;
}

int LayoutBase::indexOfChild(uint id, krsGlobals::WidgetType type) const
{
    const QMap<uint, int> &map = type == krsGlobals::LayoutWidget ? m_layoutIndex : m_windowIndex;
    return map.value(id, -1);
}

WidgetInterface *LayoutBase::removeUnnecessaryLayouts(bool *, int)
{
    return nullptr;
}

// Inserting an existing number overwrites its position, so a child can be registered again after
// it has moved.
void LayoutBase::registerChild(uint id, int index, krsGlobals::WidgetType type)
{
    if (type == krsGlobals::LayoutWidget)
        m_layoutIndex.insert(id, index);
    else
        m_windowIndex.insert(id, index);
}

void LayoutBase::unregisterChild(uint id, krsGlobals::WidgetType type)
{
    if (type == krsGlobals::LayoutWidget)
        m_layoutIndex.remove(id);
    else
        m_windowIndex.remove(id);
}

void LayoutBase::clearMaps()
{
    m_windowIndex.clear();
    m_layoutIndex.clear();
}

void LayoutBase::detachFromFormerLayout(WidgetInterface *child)
{
    QWidget *childWidget = child ? child->widget() : nullptr;
    if (!childWidget)
        return;
    // A tab layout keeps its pages in a stack below itself.
    QWidget *holder = childWidget->parentWidget();
    auto *former = dynamic_cast<LayoutInterface *>(holder);
    if (!former && holder)
        former = dynamic_cast<LayoutInterface *>(holder->parentWidget());
    // Being found by parentage is not enough: the former layout must also have the child
    // registered, otherwise nothing is taken away there.
    if (!former || former == static_cast<LayoutInterface *>(this)
        || former->indexOfChild(child->widgetId(), krsGlobals::WidgetType(child->widgetType())) < 0) {
        if (former == static_cast<LayoutInterface *>(this)
            && indexOfChild(child->widgetId(), krsGlobals::WidgetType(child->widgetType())) >= 0)
            takeAwayWidget(child, 0);
        return;
    }
    former->takeAwayWidget(child, 2);
}
