#pragma once

#include "view/windows/framefocusinterface.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVector>

class GlobalContext;
class QPainter;
class QWidget;
class ZWRenderer;

// The base of every drawn form element. An element class derives from its record class first
// and from GElement second; the element keeps its record's position block in place and turns
// its millimetres into pixel rectangles for painting, hit tests and the focus managers.
// Elements are made in a connection thread by the record factory: a constructor creates no
// QObject, widget, timer or renderer. From its hand-over on an element is used in the GUI
// thread only. Not a QObject.
class GElement : public FrameFocusInterface
{
public:
    // Flags from the anchors of the position block.
    enum AnchorFlag {
        HorizontalCentre = 0x01,
        RightEdge = 0x02,
        VerticalCentre = 0x10,
        BottomEdge = 0x20,
    };
    static constexpr int ActivateKeyFunction = 21;
    static constexpr quint8 DefaultSourceType = 1;
    static constexpr quint8 ClickKind = 11;

    GElement(GlobalContext *context, int appId);
    GElement(const GElement &) = delete;
    GElement &operator=(const GElement &) = delete;
    ~GElement() override;

    // FrameFocusInterface
    bool canTakeFocus() const override;
    quint8 elementType() const override { return recordType(); }
    bc_gpos positionBlock() const override { return *gpos(); }
    bool isHidden() const override { return isElementHidden(); }
    void setFocusIndex(int index) override { m_focusIndex = index; }
    int focusIndex() const override { return m_focusIndex; }
    bool setFocus(int reason) override;
    void clearFocus() override { m_hasFocus = false; }
    void commitInput() override {}
    void setFocusManager(QObject *manager) override { Q_UNUSED(manager) }
    bool focusIntoChildren(int direction) override;
    bool processKeyFunction(int function, bool *sendClick) override;
    QRect pixelRect() const override { return m_pixelRect; }
    // Grows with every change of any element's pixel rectangle: what was worked out from the
    // rectangles at one count still holds while the count stays the same. GUI thread.
    static quint64 rectGeneration() { return s_rectGeneration; }
    QPoint pixelPos() const override { return m_pixelRect.topLeft(); }
    bool isKeyCatcher() const override { return false; }
    void keyPress(QKeyEvent *event) override { Q_UNUSED(event) }
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool isActive() const override { return isElementActive(); }
    bool moveFocusPart(int flag) override;
    bool setFocusPartAt(double x) override;
    double focusPartX() const override { return 0.0; }

    // Prepares a freshly received record (normalised values, texts, widgets).
    virtual bool applyRecord() = 0;
    // The element for logs: its record name and evsub first.
    virtual QString describe() const = 0;
    // Pixel size from the millimetre size.
    virtual bool updateGeometry() = 0;
    // Pixel position from a millimetre position; both may be snapped to the pixel grid.
    virtual void updatePosition(double *x, double *y) = 0;
    virtual void setLayoutCell(int line, int index);
    virtual void setLogicalWidth(double mm);
    virtual void setLogicalHeight(double mm);
    virtual bool setLogicalSize(double width, double height);
    virtual void setParlayevnr(qint32 parlayevnr) = 0;
    // The size the layout plans with; 0 on an axis where the element sizes itself.
    virtual void logicalSize(double *width, double *height, int mode) const;
    virtual QSize pixelSize() const;
    virtual bool breaksLine() const { return false; }
    // The position block inside the record.
    virtual bc_gpos *gpos() = 0;
    virtual const bc_gpos *gpos() const = 0;
    virtual quint8 recordType() const = 0;
    // The fields of a click event; false for an inactive element, which sends nothing.
    virtual bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const;
    // Whether the record changes an element that exists already.
    virtual bool isChangeRecord() const = 0;
    virtual void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                       int caseSensitivity, const QString &searchText);
    virtual void applyPosition();
    // Design, frame style, colours, fonts, other settings, then the geometry.
    virtual void refreshDesign();
    virtual void updateColors();
    virtual void updateFrameStyle() {}
    virtual void updateFonts() {}
    virtual void updateDesign() {}
    virtual void updateOther() {}
    virtual void updateTranslations() {}
    virtual void position(double *x, double *y) const;
    virtual void size(double *width, double *height) const;
    virtual int flags() const { return m_flags; }
    // The next hit of the pattern in the element's text; *x its horizontal pixel offset.
    virtual bool findText(int *x, const QString &pattern, int caseSensitivity, int direction);
    // Takes over the record of a newer element with the same evsub.
    virtual bool updateFromElement(GElement *newer, QString *log) = 0;
    virtual bool isSelectable() const { return false; }
    virtual void startSelection(int x, int y);
    virtual void extendSelection(int x, int y);
    virtual QString selectedText() const { return QString(); }
    virtual void clearSelection() { m_selectionActive = false; }
    virtual bool isElementActive() const;
    virtual QRect paintRect() const { return m_paintRect; }
    // 0 miss, 1 hit, 2 hit on a sub-button; *hit names the element hit.
    virtual int hitTest(int x, int y, GElement **hit);
    virtual bool isHoverable() const { return false; }
    virtual bool hoverAt(int x, int y);
    virtual bool hasToolTip() const { return false; }
    virtual bool toolTipAt(const QPoint &point, QString *text) const;
    virtual void applyLayoutOptions(quint32 options, int width);
    virtual void setParentWidget(QWidget *parent) { Q_UNUSED(parent) }
    // Attaches a child element (not owned); it still belongs to the layout for painting.
    virtual bool addChild(GElement *child);
    virtual void attachToParent(double parentHeight);
    virtual bool setIndent(double mm);
    virtual bool setDisabled(bool disabled);
    virtual void setHidden(bool hidden) { Q_UNUSED(hidden) }
    virtual bool isElementHidden() const { return false; }
    virtual bool isAutoSize(bool horizontal) const;
    virtual bool isStretchable(bool horizontal) const;
    virtual int captionWidth() const { return 0; }
    virtual int inputWidth() const { return 0; }
    virtual void setCaptionWidth(int width) { Q_UNUSED(width) }
    virtual bool hasRepainter() const { return false; }
    // The object whose update(QRect) signal asks the layout to repaint; null for most elements.
    virtual QObject *repainter() const { return nullptr; }
    // Widens the given column widths in place where the element needs more; true when none
    // changed.
    virtual bool applyColumnWidths(QVector<int> &widths);
    virtual void setBlocked(bool blocked) { m_blocked = blocked; }
    virtual void setFocusSuspended(bool suspended) { m_focusSuspended = suspended; }
    virtual QString toolTipText() const { return QString(); }
    // For a layout element: the kind of its inner layout (9 horizontal tabs); 0 for others.
    virtual int innerLayoutType() const { return 0; }

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }
    bool hasElementFocus() const { return m_hasFocus; }
    bool isBlocked() const { return m_blocked; }
    bool isFocusSuspended() const { return m_focusSuspended; }
    void setFocusable(bool focusable) { m_focusable = focusable; }
    bool isFocusable() const { return m_focusable; }
    bool isChild() const { return m_isChild; }
    // The element of the layout that encloses this one (not owned), null at the top; the focus
    // order reads the enclosing layouts' positions and kinds through it.
    GElement *layoutElement() const { return m_layoutElement; }
    void setLayoutElement(GElement *layout) { m_layoutElement = layout; }
    const QList<GElement *> &childElements() const { return m_children; }
    QSizeF assignedSize() const { return m_assignedSize; }
    double indent() const { return m_indent; }
    int indentPixels() const { return m_indentPixels; }
    bool isSelectionActive() const { return m_selectionActive; }
    QRect selectionRange() const { return m_selectionRange; }
    QColor selectionBackground() const { return m_selectionBackground; }
    QColor selectionTextColor() const { return m_selectionText; }
    QColor searchHitBackground() const { return m_searchHitBackground; }
    // A false active flag leaves the other values as they were.
    void setFindMarker(bool active, quint8 hitType, const QString &text, int caseSensitivity);
    bool findMarker(quint8 *hitType, QString *text, int *caseSensitivity) const;

    // The pixel rectangle's top-left from x and y of the block, which are written back on the
    // pixel grid.
    void snapPosition(bc_gpos *block);
    // Writes the position asked for into the block, snaps it and hands back where it ended.
    void placeBlock(double *x, double *y);
    // The pixel rectangle's size from width and height of the block.
    void sizeFromGpos();
    // A positive side of the assigned size replaces the block's width or height.
    void applyAssignedSize();

protected:
    // Binds the element to another context and application.
    void rebind(GlobalContext *context, int appId)
    {
        m_context = context;
        m_appId = appId;
    }
    void setPixelRect(const QRect &rect)
    {
        if (rect != m_pixelRect) {
            m_pixelRect = rect;
            ++s_rectGeneration;
        }
    }
    void setPaintRect(const QRect &rect) { m_paintRect = rect; }
    // Counted as a change: the caller may write through it.
    QRect &pixelRectRef()
    {
        ++s_rectGeneration;
        return m_pixelRect;
    }
    QRect &paintRectRef() { return m_paintRect; }
    void setHasFocus(bool focus) { m_hasFocus = focus; }

    // For the element classes' own use.
    int m_currentHitIndex = 0;
    int m_elementValue = 0;
    void *m_elementData = nullptr;

private:
    static inline quint64 s_rectGeneration = 0;
    QRect m_pixelRect;
    QRect m_paintRect;
    QSizeF m_assignedSize {0.0, 0.0};
    double m_x = 0.0;
    double m_y = 0.0;
    QSizeF m_size {0.0, 0.0};
    int m_flags = 0;
    double m_indent = 0.0;
    int m_indentPixels = 0;
    bool m_findActive = false;
    quint8 m_findHitType = 0;
    QString m_findText;
    int m_findCaseSensitivity = 0;
    bool m_isChild = false;
    QList<GElement *> m_children;
    bool m_blocked = false;
    bool m_focusSuspended = false;
    bool m_focusable = true;
    bool m_hasFocus = false;
    bool m_selectionActive = false;
    QRect m_selectionRange {0, 0, 0, 0};
    QColor m_selectionBackground;
    QColor m_selectionText;
    QColor m_searchHitBackground;
    int m_focusIndex = -1;
    GElement *m_layoutElement = nullptr;
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};

// Predicates for the layouts' searches of the element under a point.
bool elementHasToolTip(const GElement *element);
bool elementIsRect(const GElement *element);
bool elementIsActive(const GElement *element);
