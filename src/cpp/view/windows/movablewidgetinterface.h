#pragma once

#include <QObject>

class QPainter;

/// A node of the window area that can be dragged and can take drops (windows, tab layouts).
/// The widget style paints the overlays through it while the node is blocked.
class MovableWidgetInterface
{
public:
    virtual ~MovableWidgetInterface();
    /// The node is blocked, as every window is while the user rearranges them.
    virtual bool isDragging() const = 0;
    /// True paints the drop areas and the preview, false the lifting overlay.
    virtual void setDropPreviewVisible(bool visible) = 0;
    virtual bool isDropPreviewVisible() const = 0;
    /// The mask of edges (1 top, 2 bottom, 4 right, 8 left) at which edge drop zones are offered.
    virtual void setDropArea(int areas) = 0;
    virtual void paintDragOverlay(QPainter *painter) = 0;
    virtual void paintDropAreas(QPainter *painter) = 0;
    virtual void paintDropPreview(QPainter *painter) = 0;
    /// Drop areas at which this node takes no drop while it is the target.
    virtual int outerEdges() const = 0;
    /// Drop areas at which this node may not be dropped while it is being dragged.
    virtual int excludedDropAreas() const = 0;
};

Q_DECLARE_INTERFACE(MovableWidgetInterface, "krs.MovableWidgetInterface")
