#pragma once

#include "records/bcalltyp.h"
#include "records/bcrlaybrtyp.h"
#include "records/zwqglayout.h"
#include "view/elements/gelement.h"
#include "view/windows/framefocusresponsibleinterface.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <memory>

class GKnopf;
class GlobalContext;
class InnerLayoutInterface;
class QMouseEvent;
class QScrollArea;
class QTimer;
class ZWQobject;
struct FormContext;

// The form element of a layout record (g/9): a widget holding one inner layout of the record's
// kind in a scroll area, with the size modes, frame, background, header line and the relay of
// the inner layout's events. It owns its record and its inner layout; the elements belong to
// whoever handed them in. GUI thread.
class GLayout : public QWidget, public GElement, public FrameFocusResponsibleInterface
{
    Q_OBJECT

public:
    static constexpr int TextUnknownKind = 252;
    static constexpr int TextSizeModes = 264;
    static constexpr int TextNoInnerLayout = 262;

    GLayout(std::unique_ptr<ZWQglayout> record, GlobalContext *context, int appId,
            QWidget *parent = nullptr);
    ~GLayout() override;

    ZWQglayout &record() { return *m_record; }
    const ZWQglayout &record() const { return *m_record; }
    // The rectangle (g/4) and frame (g/6) records the layout paints its background and frame from.
    const ZWQbcgrect &backgroundRecord() const { return m_rect; }
    const ZWQbcgrahm &frameRecord() const { return m_frame; }
    InnerLayoutInterface *innerLayout() const { return m_inner; }
    qint32 layevnr() const;
    quint8 kind() const;
    int innerLayoutType() const override { return kind(); }

    // applyRecord, then the correction of size modes that do not fit the kind: 264 with the
    // message when one was corrected, else 0.
    int checkSizeModes(QString *message);
    // Creates the inner layout and applies design and geometry: 252 when the kind was unknown
    // and a vertical linear layout was made instead, else 0.
    int applyLayoutPosition();
    bool addElement(GElement *element);
    // Tab kinds: announces a page for the page record (kind 11); false for other kinds.
    bool addTabPage(const ZWQglayout &page);
    /// Tab hosts: the tab of the page whose content layout is `contentNumber` joins the form's
    /// header-button focus order, after the previous page's tab or, for the first page, after
    /// the header buttons; this layout answers for it there.
    void registerTabItem(qint32 contentNumber);
    // The main entry for a new available size (pixels, frame included).
    void reorderElements(QSize available, quint16 leadFlags, bool force);
    void setAvailableWidth(double mm, quint16 leadFlags);
    void setAvailableHeight(double mm, quint16 leadFlags);
    void setFormContext(FormContext *context);
    FormContext *formContext() const { return m_formContext; }
    void setFixed(bool fixed) { m_fixed = fixed; }
    bool isFixed() const { return m_fixed; }
    void setParentLayout(GLayout *parent) { m_parentLayout = parent; }
    GLayout *parentLayout() const { return m_parentLayout; }
    int headerHeight() const;
    QRect titleRect() const { return m_titleRect; }
    bool findLastVisibleElement(double top, double bottom, quint8 *recordType, qint32 *evsub,
                                qint32 *parlayevnr);
    void saveScrollPositions();
    /// Only this layout's own bars, not its sub-layouts': for a layout about to lose them all.
    void saveOwnScrollPositions();
    bool isCollapsed() const { return m_collapsed; }
    // Opens or closes the layout down to its header and tells the server.
    void setCollapsed(bool closed);
    void setSubLayoutsCollapsed(bool closed, bool childrenOnly);
    void sendSearchEvent();
    bool isHideMode() const { return m_hideMode; }
    // Header buttons, null when the record asks for none.
    GKnopf *collapseButton() const { return m_collapseButton.get(); }
    GKnopf *searchButton() const { return m_searchButton.get(); }
    GKnopf *subLayoutsButton() const { return m_subLayoutsButton.get(); }
    GKnopf *hideModeButton() const { return m_hideModeButton.get(); }
    // The header buttons the record asks for.
    QList<GKnopf *> headerButtons() const;
    QList<int> closedSubLayouts() const { return m_closedSubLayouts; }
    void coupleScrolling(GLayout *partner);
    qint32 partnerLayevnr() const { return m_partnerLayevnr; }
    qint32 partnerWindow() const { return m_partnerWindow; }
    // The scroll functions 1 to 4 of an element command (g/25).
    void scrollByCommand(const ZWQobject &command);
    // ms 0 stops the server's layout timer; any other value (re)starts it.
    void setLayoutTimer(int ms);
    bool isLayoutTimerActive() const;
    // A scroll bar of a g/24 record; false when the record asks for none.
    bool createScrollBar(const ZWQbcgscroll &record);
    void markHasWidgets();
    bool hasWidgets() const { return m_hasWidgets; }
    QSizeF logicalSizeMm() const { return m_logicalSize; }
    QSize logicalSizePixels() const;
    FrameFocusResponsibleInterface *innerFocusResponsible() const;
    QSize availableSize() const { return m_available; }
    bool isHorizontallyScrollable() const;
    bool isVerticallyScrollable() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Places header, scroll area and content in the element's pixel rectangle.
    void relayout();

    // While a flow layout places its elements, the sub-layouts it sizes (and places again for
    // column widths and height shares) only compute sizes and positions; their widgets follow
    // once, with the last result, when the outermost such placement ends.
    class DeferredWidgets
    {
    public:
        DeferredWidgets();
        ~DeferredWidgets();
        // The geometry of a widget that an element keeps in a layout (a field's editor): set at
        // once outside a placement, else once, the last asked for, when the outermost ends.
        static void setGeometry(QWidget *widget, const QRect &geometry);
        DeferredWidgets(const DeferredWidgets &) = delete;
        DeferredWidgets &operator=(const DeferredWidgets &) = delete;
    };
    // Placements whose geometry reached the widgets, and placements that only computed it.
    int widgetPlacements() const { return m_widgetPlacements; }
    int sizingPasses() const { return m_sizingPasses; }

    // Forwarded to the inner layout.
    bool removeElement(quint8 recordType, qint32 evsub, QString *log);
    bool removeEvsub(qint32 evsub);
    void processDeleteCommand(const ZWQobject &command);
    GElement *findElement(quint8 recordType, qint32 evsub) const;
    bool processCursor(const ZWQobject &cursor, QString *log);
    void processLaybr(const ZWQobject &laybr);
    void processIconUpdate(const QString &name);
    void processLinearOption();
    using GElement::findText;
    bool findText(quint8 typeFilter, int mode, const QString &text);
    bool findAgain(int direction);
    int rowCount() const;
    int maxCaptionWidth(bool withSubLayouts) const;
    void setCaptionOffset(double mm);
    void inheritOptions(const ZWQobject &layoutRecord);
    void setLayoutOptionA(bool cursorMode);
    bool needsRecalculation(bool deep) const;
    bool childNeedsRelayout() const;

    // GElement
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setLayoutCell(int line, int index) override;
    void setLogicalWidth(double mm) override;
    void setLogicalHeight(double mm) override;
    bool setLogicalSize(double width, double height) override;
    void setParlayevnr(qint32 parlayevnr) override;
    void logicalSize(double *width, double *height, int mode) const override;
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 9; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override;
    void applyPosition() override;
    void refreshDesign() override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    void updateDesign() override;
    void updateTranslations() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void applyLayoutOptions(quint32 options, int width) override;
    void setParentWidget(QWidget *parent) override;
    bool setDisabled(bool disabled) override;
    bool isAutoSize(bool horizontal) const override;
    bool isStretchable(bool horizontal) const override;
    int captionWidth() const override;
    int inputWidth() const override;
    void setCaptionWidth(int width) override;
    void setBlocked(bool blocked) override;
    void setFocusSuspended(bool suspended) override;
    bool processKeyFunction(int function, bool *sendClick) override;

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override;
    void updateElementRect(const QRect &rect) override;
    bool processKeyFunction(int function, FrameFocusInterface *element) override;
    bool isCursorModeActive() const override;
    bool isFirstFocusElement(FrameFocusInterface *element) const override { Q_UNUSED(element) return false; }
    bool isLastFocusElement(FrameFocusInterface *element) const override { Q_UNUSED(element) return false; }

    void setVisible(bool visible) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sendZwqObject(ZWQobject *package);
    void sendEvent(const bcallTyp &event);
    void notifyGeometryUpdated();
    void makeEnsureVisible(QPoint pos, int layevnr);
    void saveMakeEnsureVisible(QPoint pos, int layevnr);
    void closed(int layevnr, bool closed);
    void horizontalScrollbarChanged(int newValue);
    void verticalScrollbarChanged(int newValue);
    void contentChangedSize(bool verticalScrollbarIsVisible, bool horizontalScrollbarIsVisible);

public slots:
    void processMakeEnsureVisible(QPoint pos, int layevnr);
    void processMakeEnsureVisible(QPoint pos);
    // A sub-layout or the inner layout changed its geometry; reported upwards once per turn of
    // the event loop however often it is asked.
    void processNotifyGeometryUpdated();
    void processSendLaybr(const bcrlaybrTyp &rlaybr);
    void processMakeEnsureVisibleTab(QPoint pos, uint myLayevnr);
    void processChangeHorizontalScrollbar(int newValue);
    void processChangeVerticalScrollbar(int newValue);
    void horizontalScrollbarRangeChanged(int min, int max);
    void verticalScrollbarRangeChanged(int min, int max);
    void horizontalScrollbarValueChanged(int value);
    void verticalScrollbarValueChanged(int value);
    void collectConnectedContentChangedSize(bool verticalScrollbarIsVisible,
                                            bool horizontalScrollbarIsVisible);
    void processConnectedContentChangedSize();
    void childLayoutClosed(int layevnr, bool closed);
    void sendLayoutTimeoutEvent();

protected:
    bool event(QEvent *event) override;
    // Drops the viewport's layout requests (see the definition).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void emitPendingGeometryUpdate();

private:
    // The widget geometry of the last placements made while deferred.
    struct WidgetPlan
    {
        bool pending = false;
        bool move = false;
        QPoint position;
        int maximumWidth = -1;
        int maximumHeight = -1;
        bool frame = false;
        bool content = false;
        bool areaVisible = false;
        QSize size;
        QPoint areaPosition;
        QSize view;
        bool restoreVertical = false;
        bool restoreHorizontal = false;
        int vertical = 0;
        int horizontal = 0;
        bool update = false;
        bool updateWhenPending = false;
        QSize logged;
    };

    bool defersWidgets() const;
    WidgetPlan &plan();
    void applyWidgetPlan();
    void applyScrollBarPolicies();
    // The inner layout's events go on as this layout's (on) or stop here.
    void relaySendEvent(bool on);
    void logPlacement(QSize size) const;
    void setInnerMaximumWidth(int width);
    void setInnerMaximumHeight(int height);
    quint8 byte(int offset) const;
    void setByte(int offset, quint8 value);
    quint16 leadFlags(quint16 callerFlags) const;
    void requestGeometryUpdate();
    void makeHeaderButtons();
    std::unique_ptr<GKnopf> headerButton(std::unique_ptr<GKnopf> present, quint8 symbol,
                                         float angle, int toolTipText);
    void turnButton(GKnopf *button, float angle);
    void sendLayoutEvent(quint8 evfkt);
    void alignTitleWithFields(bool placed);
    double buttonPartMm() const;

    std::unique_ptr<ZWQglayout> m_record;
    ZWQbcgrect m_rect;
    ZWQbcgrahm m_frame;
    qint32 m_partnerLayevnr = 0;
    qint32 m_partnerWindow = 0;
    bool m_coupledWidth = false;
    bool m_coupledHeight = false;
    GLayout *m_parentLayout = nullptr;
    qint32 m_windowEvnr = 0;
    bool m_fixed = false;
    double m_insetLeft = 0.0;
    double m_insetTop = 0.0;
    double m_insetRight = 0.0;
    double m_insetBottom = 0.0;
    QFont m_headerFont;
    int m_spacing = 0;
    double m_spacingMm = 0.0;
    QScrollArea *m_scrollArea = nullptr;
    QSize m_available;
    bool m_hasWidgets = false;
    QSizeF m_logicalSize {0.0, 0.0};
    bool m_reserveHeight = false;
    bool m_reserveWidth = false;
    int m_verticalPolicy = Qt::ScrollBarAsNeeded;
    int m_horizontalPolicy = Qt::ScrollBarAsNeeded;
    double m_captionOffset = 0.0;
    QRect m_headerRect;
    QColor m_headerBackground;
    QRect m_titleRect;
    int m_titleWidth = 0;
    QColor m_titleColor;
    int m_titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_collapsed = false;
    bool m_relayoutRunning = false;
    bool m_geometryUpdatePending = false;
    bool m_hasSavedVertical = false;
    bool m_hasSavedHorizontal = false;
    int m_savedVertical = 0;
    int m_savedHorizontal = 0;
    bool m_kindReplaced = false;
    std::unique_ptr<GKnopf> m_hideModeButton;
    std::unique_ptr<GKnopf> m_searchButton;
    std::unique_ptr<GKnopf> m_subLayoutsButton;
    std::unique_ptr<GKnopf> m_collapseButton;
    FrameFocusInterface *m_currentElement = nullptr;
    bool m_collapsedBeforeDisabling = false;
    bool m_hideMode = false;
    QList<int> m_closedSubLayouts;
    int m_collapsibleSubLayouts = 0;
    bool m_partnerVertical = false;
    bool m_partnerHorizontal = false;
    bool m_appliedVertical = false;
    bool m_appliedHorizontal = false;
    QTimer *m_couplingTimer = nullptr;
    QTimer *m_layoutTimer = nullptr;
    std::unique_ptr<bcallTyp> m_timeoutEvent;
    FormContext *m_formContext = nullptr;
    InnerLayoutInterface *m_inner = nullptr;
    QWidget *m_innerWidget = nullptr;
    WidgetPlan m_plan;
    int m_widgetPlacements = 0;
    int m_sizingPasses = 0;
};
