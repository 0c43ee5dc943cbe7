#pragma once

#include "utilitys/krsglobals.h"
#include "view/windows/widgetinterface.h"

#include <QList>

class ZWQwlayout;

/// What every layout node of the window area offers (splitters and tab layouts). The
/// implementing QObject declares the Qt signals notifyWidgetChanges(uint, krsGlobals::WidgetType,
/// krsGlobals::ChangeType, uint), layoutIsUnnecessary(uint), notifyWidgetDragged(),
/// notifyWidgetDropped(QWidget*, QWidget*, krsGlobals::DropArea, bool),
/// notifyShowOutsideDropPreview(uint, krsGlobals::DropArea) and
/// notifyHideOutsideDropPreview(uint, krsGlobals::DropArea).
class LayoutInterface : public virtual WidgetInterface
{
public:
    ~LayoutInterface() override;
    /// Inserts a child at a position (negative: at the end).
    virtual void introduceWidget(WidgetInterface *wiWindow, double factor, int toIndex) = 0;
    virtual bool takeAwayWidget(WidgetInterface *widget, int windowMinCount) = 0;
    virtual void takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType) = 0;
    virtual void processRefreshOutsideAreas() = 0;
    virtual void processDragEnterOutsideArea(krsGlobals::DropArea area) = 0;
    virtual void processDragLeaveOutsideArea(krsGlobals::DropArea area) = 0;
    virtual int layoutType() const = 0;
    virtual WidgetInterface *widgetAt(int index) const = 0;
    /// The stored factor, 1.0 beyond the stored ones.
    virtual double sizeFactor(int index) const = 0;
    virtual void setSizeFactor(int index, double factor) = 0;
    virtual void removeSizeFactor(int index) = 0;
    virtual int widgetCount() const = 0;
    virtual QList<WidgetInterface *> childWidgets() const = 0;
    virtual void layoutReferences(QList<ZWQwlayout *> &references) = 0;
    virtual void setSplitterHandlesActive(bool active) = 0;
    virtual QList<double> sizeFactors() const = 0;
    virtual void updatePalette() = 0;
    virtual void processResizeChildWidgets(bool recusive, bool inclusiveMinsizes) = 0;
    /// Position of a child, -1 when absent.
    virtual int indexOfChild(uint id, krsGlobals::WidgetType type) const = 0;
    virtual WidgetInterface *removeUnnecessaryLayouts(bool *removed, int minCount) = 0;
};

Q_DECLARE_INTERFACE(LayoutInterface, "krs.LayoutInterface")
