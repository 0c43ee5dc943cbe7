/*
 * Holds the state and cached geometry of a single tab and reports user actions through signals
 * that carry the item or its index. Text, icon, current state and neighbour flags come in through
 * setters, while the widths, rectangles and outline go out again through plain getters. Keyboard
 * focus arrives through two interfaces answered by the same widget, and setFocus of one simply
 * forwards to takeFocus of the other. Q_INTERFACES lists FocusInterface alone, so qobject_cast
 * does not find FrameFocusInterface on a tab.
 */
#pragma once

#include "records/zwqrecords.h"
#include "view/windows/focusinterface.h"
#include "view/windows/framefocusinterface.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class FocusManager;
class GlobalContext;

/// One tab of a tab bar: optional icon, title and close symbol inside a rounded outline whose
/// feet give way to a current neighbour. It reorders itself by drag and drop and, in the
/// arrangement mode of the window area, asks for the drag-out of its page from its marker.
class TabBarItem : public QWidget, public FocusInterface, public FrameFocusInterface
{
    Q_OBJECT
    Q_INTERFACES(FocusInterface)

public:
    static const QString MimeItemIndex;

    /// The angle in degrees of a foot next to the current tab: asin(gap / 2R), held within 90.
    static double footAngle(double gapWidth, double radius);

    TabBarItem(GlobalContext *context, const QString &text, const QString &tooltip,
               const QIcon &icon, bool closable, QWidget *parent);
    TabBarItem(GlobalContext *context, const QString &text, const QString &tooltip, bool closable,
               QWidget *parent);
    ~TabBarItem() override;

    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // The tab keeps two flags and no pointers to its neighbours, so the tabs beside both the old
    // and the new current one must be told of a switch. When the current tab goes from 1 to 3, tab
    // 0 loses its right flag, tab 2 swaps left for right and tab 4 gains its left flag.
    void setLeftNeighbourCurrent(bool current);
    void setRightNeighbourCurrent(bool current);
    void moveToX(int x);
    /// Where the next tab starts: neighbours overlap by their rounded corners.
    int nextX() const;
    // Stores the number only; the tab is neither moved nor repainted here, so a reorder needs
    // moveToX as well.
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setText(const QString &text);
    QString text() const { return m_text; }
    QString shortText() const { return m_shortText; }
    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }
    bool hasIcon() const { return m_hasIcon; }
    void setBlocked(bool blocked);
    // Just records the flag, without an update of the widget.
    void setLocked(bool locked) { m_locked = locked; }
    void requestDragMarker();
    void addPageFocus(FocusInterface *pageFocus);
    int fullWidth() const { return m_fullWidth; }
    int shortWidth() const { return m_shortWidth; }
    QRect iconRect() const { return m_iconRect; }
    QRect closeRect() const { return m_closeRect; }
    QRect dragMarkerRect() const { return m_dragMarkerRect; }
    QPainterPath outline() const { return m_outline; }
    bool isClosable() const { return m_closable; }
    // Cuts off the fraction, so a radius of 4.75 is reported as 4 while m_radius keeps the exact
    // value.
    int cornerRadius() const { return int(m_radius); }
    int gapWidth() const { return m_gap.width(); }
    int rowHeight() const { return m_rowHeight; }
    int focusPart() const { return m_focusPart; }

    void applyFont();
    void applyDesign();
    void applyColors();
    void applyTexts();

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    // True also while a parent is hidden, since isVisible() needs the whole chain of parents to be
    // shown.
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    // Null until a manager has been set, so callers have to check it.
    FocusManager *focusManager() const override { return m_focusManager; }
    void installFocusFilter(QObject *filter) override;
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint) override { return false; }

    // FrameFocusInterface
    bool canTakeFocus() const override { return true; }
    quint8 elementType() const override { return 9; }
    bc_gpos positionBlock() const override;
    /// The form layout that answers for this tab in a focus manager; -1 for none.
    void setLayoutNumber(qint32 layevnr) { m_layoutNumber = layevnr; }
    // Hides QWidget::isHidden(), which would answer false for a tab that is out of sight only
    // because its parent is hidden; this one answers true then.
    bool isHidden() const override { return !isVisible(); }
    void setFocusIndex(int index) override { m_focusIndex = index; }
    // Separate from index(): this number starts at -1 and is set by setFocusIndex, the tab's own
    // index starts at 0.
    int focusIndex() const override { return m_focusIndex; }
    // Hides the QWidget::setFocus overloads, so a call on a TabBarItem lands here unless it is
    // qualified. The number is cast unchecked and must be a Qt::FocusReason value.
    bool setFocus(int reason) override { return takeFocus(Qt::FocusReason(reason)); }
    void clearFocus() override;
    void commitInput() override {}
    void setFocusManager(QObject *manager) override;
    bool focusIntoChildren(int direction) override;
    bool processKeyFunction(int function, bool *sendClick) override;
    // Like pixelPos(), given in the parent widget's coordinates and not in those of the tab or the
    // screen.
    QRect pixelRect() const override { return geometry(); }
    QPoint pixelPos() const override { return pos(); }
    bool isKeyCatcher() const override { return false; }
    void keyPress(QKeyEvent *) override {}
    // False even for the current tab; isCurrent() is what tells that.
    bool isActive() const override { return false; }
    bool moveFocusPart(int flag) override;
    bool setFocusPartAt(double) override { return false; }
    double focusPartX() const override { return 0.0; }

signals:
    // The event lives only as long as the mouse handler that received it, so a receiver needs a
    // direct connection and must not keep the pointer.
    void notifyStartDrag(QMouseEvent *event, TabBarItem *item);
    void itemClicked(TabBarItem *item);
    void itemFocused(TabBarItem *item);
    void closeButtonClicked(TabBarItem *item);
    void itemMoved(int fromIndex, int toIndex);
    void itemIsMoving(int fromIndex, int toIndex);
    void itemMoveCanceled(int index);

public slots:
    void processShortCut() override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // This is the Qt 5 signature; Qt 6 passes a QEnterEvent, and the override would no longer
    // compile there.
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setUp(const QString &tooltip);
    void updateGeometryAndOutline();
    void placeRenderRecords(int contentTop, int contentHeight);
    void buildOutline();
    int dropTargetIndex(const QPoint &pos) const;
    // Drag enter and drag move events derive from QDropEvent, so one check can serve all three
    // drag handlers.
    bool acceptsItemDrag(const QDropEvent *event) const;

    GlobalContext *m_context;
    bool m_focused = false;
    bool m_current = false;
    bool m_hovered = false;
    bool m_leftNeighbourCurrent = false;
    bool m_rightNeighbourCurrent = false;
    QFont m_font;
    QSize m_gap{0, 0};
    int m_narrowWidth = 6;
    int m_rowHeight = 16;
    double m_radius = 4.0;
    double m_frameWidth = 1.0;
    quint8 m_frameStyle = 1;
    QPainterPath m_outline;
    bool m_geometryReady = false;
    QString m_text;
    QRect m_textRect;
    int m_textWidth = 0;
    QString m_shortText;
    int m_shortTextWidth = 0;
    int m_maxChars = 6;
    int m_fullWidth = 0;
    int m_shortWidth = 0;
    QIcon m_icon;
    bool m_hasIcon = false;
    QRect m_iconRect;
    int m_iconSize = 16;
    bool m_closable = false;
    // A default QRect is null and contains no point, so a hit test against it fails until a place
    // has been assigned.
    QRect m_closeRect;
    int m_closeSize = 0;
    QString m_closeTooltip;
    QColor m_bodyNormal;
    QColor m_bodyHover;
    QColor m_bodyCurrent;
    QColor m_textNormal;
    QColor m_textCurrent;
    QColor m_textHover;
    QColor m_borderColor;
    quint8 m_patternCurrent = 1;
    quint8 m_patternOther = 1;
    // What the renderer paints: the body, the outline's focus frame, the close symbol and its
    // focus frame; lengths in millimetres.
    ZWQbcgrect m_pattern;
    ZWQbcgrahm m_frame;
    ZWQbcgsym m_closeSymbol;
    ZWQbcgrahm m_closeFrame;
    bool m_locked = false;
    bool m_blocked = false;
    bool m_dragMarkerRequested = false;
    QRect m_dragMarkerRect;
    FocusManager *m_focusManager = nullptr;
    int m_index = 0;
    int m_focusPart = -1;
    bool m_moveDrag = false;
    // Starts as (0, 0), which is also a valid position, so the value alone does not tell whether a
    // press took place.
    QPoint m_pressPos;
    int m_focusIndex = -1;
    qint32 m_layoutNumber = -1;
};
