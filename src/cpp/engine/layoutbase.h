#pragma once

#include "utilitys/krsglobals.h"
#include "view/windows/layoutinterface.h"

#include <QList>
#include <QMap>

class GlobalContext;

/// The shared part of every layout node of the window area: one size factor per child in child
/// order, the maps from window and layout numbers to child positions, blocking and the export
/// of the subtree as arrangement records. Windows and layouts are mapped apart, so a window and
/// a layout may carry the same number. The concrete layout puts the child widgets in place and
/// emits the signals.
class LayoutBase : public virtual LayoutInterface
{
public:
    LayoutBase(uint id, int appId, GlobalContext *context, bool shown);
    ~LayoutBase() override;

    // WidgetInterface
    int widgetType() const override { return krsGlobals::LayoutWidget; }
    uint widgetId() const override { return m_id; }
    int appId() const override { return m_appId; }
    int windowKind() const override { return m_kind; }
    void setBlocked(bool blocked) override;

    // LayoutInterface
    bool takeAwayWidget(WidgetInterface *widget, int windowMinCount) override;
    void takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType) override;
    double sizeFactor(int index) const override;
    void setSizeFactor(int index, double factor) override;
    void removeSizeFactor(int index) override;
    void layoutReferences(QList<ZWQwlayout *> &references) override;
    void setSplitterHandlesActive(bool active) override;
    QList<double> sizeFactors() const override;
    int indexOfChild(uint id, krsGlobals::WidgetType type) const override;
    WidgetInterface *removeUnnecessaryLayouts(bool *removed, int minCount) override;

    /// Completes the insertion of a child the concrete layout has just put at index.
    virtual void rebuildChildren(WidgetInterface *child, double *factor, int index);
    virtual void setLayoutOption(int option) { m_kind = option; }
    virtual void registerChild(uint id, int index, krsGlobals::WidgetType type);
    virtual void unregisterChild(uint id, krsGlobals::WidgetType type);
    /// Registers every child from fromIndex on under its current position; the child count.
    virtual int reindexChildren(int fromIndex) = 0;

    GlobalContext *context() const { return m_context; }
    bool isBlocked() const { return m_blocked; }
    bool childrenShown() const { return m_shown; }
    bool dropPreviewsActive() const { return m_dropPreviewsActive; }
    const QMap<uint, int> &windowIndex() const { return m_windowIndex; }
    const QMap<uint, int> &layoutIndex() const { return m_layoutIndex; }
    const QList<double> &storedFactors() const { return m_factors; }

    /// A window that still sits in a layout (another or this one) leaves it first, so that it is
    /// never registered twice; a child layout there is dissolved as after a drag.
    void detachFromFormerLayout(WidgetInterface *child);

protected:
    // The concrete layout emits its Qt signals of the same names.
    virtual void emitWidgetChanges(uint childId, krsGlobals::WidgetType type,
                                   krsGlobals::ChangeType change, uint parentId) = 0;
    virtual void emitLayoutIsUnnecessary(uint layoutId) = 0;

    void setShown(bool shown) { m_shown = shown; }
    void replaceFactor(int index, double factor);
    void clearMaps();

    bool m_blocked = false;
    bool m_dropPreviewsActive = false;

private:
    uint m_id;
    int m_appId;
    GlobalContext *m_context;
    QList<double> m_factors;
    QMap<uint, int> m_windowIndex;
    QMap<uint, int> m_layoutIndex;
    int m_kind = -1;
    bool m_shown;
};
