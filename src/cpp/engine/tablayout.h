/*
 * A Qt tab widget that is also a node in the window layout, so outside code can handle it through
 * the widget, layout, drag, focus and render interfaces it implements. Windows come in as pages
 * tied to a numeric id, and both ids and tab indexes are used to address them later. Mouse and
 * drag events arrive in the protected handlers, while the drag rectangles and area values kept
 * here are readable through the inline getters. Changes are reported outwards by signals. One
 * frame flag answers the frame and border queries alike.
 */
#pragma once

#include "engine/layoutbase.h"
#include "engine/zwrenderinterface.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/focusinterface.h"
#include "view/windows/movablewidgetinterface.h"
#include "view/windows/tabwidget.h"

#include <QPoint>
#include <QRect>

// Only a pointer is stored and returned here, so the forward declaration is enough; code that
// calls through overlay() must include the full class itself.
class OverlayWidget;

/// The tab node of the window area: every page is a server window (or, in a program tab, an
/// application view), one tab each. In arrangement mode the whole layout can be lifted and
/// dragged, single tabs can be dragged out, and drops show their zones and preview. It writes
/// itself and its tabs back as arrangement records. Created, parented and owned by the layout
/// manager (or as the base of a program tab); pages survive it.
class TabLayout : public TabWidget,
                  public LayoutBase,
                  public MovableWidgetInterface,
                  public virtual FocusInterface,
                  public ZWRenderInterface
{
    Q_OBJECT
    Q_INTERFACES(WidgetInterface LayoutInterface MovableWidgetInterface FocusInterface)
    Q_PROPERTY(uint widgetId READ widgetId)

public:
    static constexpr int DropMargin = 15;

    // The two flags stand side by side and are both bool, so swapped arguments compile without
    // complaint. FocusInterface is a virtual base, so when a subclass is built it is that
    // subclass's constructor, not this one, that initialises it.
    TabLayout(uint id, int appId, GlobalContext *context, bool shown, bool dissolveWhenEmpty,
              QWidget *parent = nullptr);
    // Qt deletes the remaining children of a widget when it is destroyed, so a page that is to
    // outlive the layout must have been given another parent before the base destructors run.
    ~TabLayout() override;

    /// Inserts an embeddable window as a tab and registers it.
    int insertTab(int index, QWidget *page, const QIcon &icon, const QString &title,
                  const QString &tooltip, uint widgetId);
    // The extra id sets this overload apart from the inherited ones. Declaring it hides every base
    // function of the same name, which is why the using lines below are needed.
    int addTab(QWidget *page, const QIcon &icon, const QString &title, uint widgetId);
    using TabWidget::insertTab;
    using TabWidget::addTab;

    virtual bool showCloseButtonWhenEmpty() const { return true; }
    // Answers with the constructor's choice unless a subclass overrides it. During construction
    // and destruction of this class such an override is not reached.
    virtual bool dissolvesWhenEmpty() const { return m_dissolveWhenEmpty; }
    void setFrameShown(bool shown);
    bool isFrameShown() const { return m_frameShown; }
    bool isClosing() const { return m_closing; }
    /// The drop area of a point in viewport coordinates (origin at the viewport's corner).
    int dropAreaAt(const QPoint &point) const;
    int hoveredArea() const { return m_hoveredArea; }
    int dropAreas() const { return m_dropAreas; }
    QRect dragHandleRect() const { return m_dragHandle; }
    QRect centreRect() const { return m_centreBox; }
    QRect innerRect() const { return m_innerRect; }
    QRect viewportRect() const { return m_viewport; }
    // Starts out as null, so callers must be ready for a null result.
    OverlayWidget *overlay() const { return m_overlay; }
    /// Height of the preview bar of a centre drop for a layout of that height.
    static int centreBarHeight(int layoutHeight);

    // WidgetInterface
    QObject *object() override { return this; }
    // Without the using line below, this version without parameters would hide the lookup of pages
    // by index.
    QWidget *widget() override { return this; }
    using TabWidget::widget;
    // isDragging() answers with isBlocked(), so a blocked layout also counts as being dragged for
    // callers of the drag interface.
    void setBlocked(bool blocked) override;
    double frameWidth() const override;
    bool hasFrame() const override { return m_frameShown; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // LayoutInterface
    bool takeAwayWidget(WidgetInterface *widget, int windowMinCount = 1) override;
    void takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType) override;
    // The qualifier is required: inside this class the bare name TabLayout means the class, not
    // the enumerator.
    int layoutType() const override { return krsGlobals::TabLayout; }
    WidgetInterface *widgetAt(int index) const override;
    int widgetCount() const override { return count(); }
    QList<WidgetInterface *> childWidgets() const override;
    void layoutReferences(QList<ZWQwlayout *> &references) override;
    void updatePalette() override;
    void registerChild(uint id, int index, krsGlobals::WidgetType type) override;
    int reindexChildren(int fromIndex) override;

    // MovableWidgetInterface
    bool isDragging() const override { return isBlocked(); }
    void setDropPreviewVisible(bool visible) override;
    bool isDropPreviewVisible() const override { return dropPreviewsActive(); }
    // Replaces the whole value instead of merging into it: after calls with 1 and then 4,
    // dropAreas() returns 4. No repaint is requested here.
    void setDropArea(int areas) override { m_dropAreas = areas; }
    void paintDragOverlay(QPainter *painter) override;
    void paintDropAreas(QPainter *painter) override;
    void paintDropPreview(QPainter *painter) override;
    int outerEdges() const override { return m_outerEdges; }
    int excludedDropAreas() const override { return m_allowedDropAreas; }

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    // Qt also reports a widget as not visible when one of its ancestors is hidden, so this can be
    // true without hide() having been called on the layout.
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override;
    void installFocusFilter(QObject *filter) override;
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint) override { return false; }

    // ZWRenderInterface
    int renderElementKind() const override { return windowKind(); }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return m_frameShown; }
    // Overwrites whatever the caller passed in, with or without a frame; whether there is a border
    // at all is answered by renderBorder().
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return false; }
    bool renderHasFocus() const override { return hasFocus(); }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &, ZWQobject &) const override {}

signals:
    void notifyWidgetChanges(uint childId, krsGlobals::WidgetType widgetType,
                             krsGlobals::ChangeType changeType, uint parentId);
    void layoutIsUnnecessary(uint layoutId);
    void notifyWidgetDragged();
    void notifyWidgetDropped(QWidget *source, QWidget *target, krsGlobals::DropArea area,
                             bool outside);
    void notifyShowOutsideDropPreview(uint layoutId, krsGlobals::DropArea area);
    void notifyHideOutsideDropPreview(uint layoutId, krsGlobals::DropArea area);
    void addedWindow(FocusInterface *element);
    void removedWindow(FocusInterface *element);
    void sizeChanged();
    void movedTab();
    void showIssue(InteractionModel issue);
    void sendEvent(bcallTyp event);
    void notifyResizeChildWidgets();

public slots:
    // Default arguments are picked by the static type at the call, so a call through a base
    // pointer uses the default declared there, not this one.
    void introduceWidget(WidgetInterface *wiWindow, double factor, int toIndex = -1) override;
    void processRefreshOutsideAreas() override;
    void processDragEnterOutsideArea(krsGlobals::DropArea area) override;
    void processDragLeaveOutsideArea(krsGlobals::DropArea area) override;
    void processResizeChildWidgets(bool recusive, bool inclusiveMinsizes) override;
    void processShowChildWidget(int widgetId);
    void selectChild(uint widgetId);
    // With two arguments the tooltip arrives as a null string, which lets signals without a
    // tooltip be connected as well.
    void updateTabTitel(uint widgetId, QString titelText, QString tooltip = QString());
    // The index is unsigned, so a "not found" result of -1 would arrive as 4294967295 with a
    // 32-bit uint; rule it out before calling.
    void processBeginnDragByChildIndex(uint index);
    void processShortCut() override;
    void processCurrentChanged(int index) override;
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType, const QString &dataName);
    void processIconUpdate(QString iconName);
    void notifyChildWindowToClose(QVariant index);
    virtual void closeButtonClicked();
    bool moveTab(int fromIndex, int toIndex) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Takes its arguments in the order of notifyWidgetChanges, child first and parent last. Both
    // ids are uint, so the compiler does not notice a swap.
    void emitWidgetChanges(uint childId, krsGlobals::WidgetType type, krsGlobals::ChangeType change,
                           uint parentId) override;
    void emitLayoutIsUnnecessary(uint layoutId) override;

    int m_allowedDropAreas = 0;
    int m_outerEdges = 0;
    bool m_itemDragMarkers = true;

private:
    QObject *announcer();
    void afterTakeAway();
    void forgetWindow(QWidget *page, uint widgetId, krsGlobals::WidgetType type);
    void refreshTabTexts(uint widgetId, QWidget *page);
    void startLayoutDrag();
    int labelWidth(int textNumber, const QString &fallback, int fallbackWidth, QString *text) const;
    void paintZones(QPainter *painter) const;
    void applyFont();

    bool m_dragPending = false;
    // A default QPoint is (0, 0), itself a valid position, so the value alone cannot tell whether
    // a press has happened.
    QPoint m_pressPos;
    QPoint m_dragPos;
    OverlayWidget *m_overlay = nullptr;
    // This and the three rectangles below start as null rectangles, which contain no point, so hit
    // tests fail until they are filled.
    QRect m_dragHandle;
    QRect m_centreBox;
    QRect m_innerRect;
    QRect m_viewport;
    int m_dropAreas = 0;
    int m_sourceExcludedAreas = 0;
    int m_hoveredArea = 0;
    int m_outsideArea = 0;
    bool m_closing = false;
    // Has no initialiser here, unlike the flags around it, so every constructor must set it before
    // it is read.
    bool m_dissolveWhenEmpty;
    bool m_frameShown = false;
};
