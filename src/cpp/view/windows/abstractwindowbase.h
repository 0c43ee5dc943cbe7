#pragma once

#include "view/windows/defaultwindowinterface.h"

#include <QPoint>
#include <QRect>
#include <QString>

class ContentWindowBase;
class GlobalContext;
class InteractiveWindowHeader;
class OverlayWidget;
class QMimeData;
class QPainter;
class QPixmap;
class QSize;

/// The part of an interactive window that is not a widget: its place in the window area
/// (layout, size factor, shown, embedded, blocked), the answers it takes from its content and
/// header, the three overlays shown while windows are rearranged by drag and drop (lifting,
/// drop areas, preview of the area under the pointer), the hit test of the drop areas, the
/// placement of dialogs and the sizing to the content. Header, content and overlay are owned
/// by the window widget.
class AbstractWindowBase : public DefaultWindowInterface
{
public:
    // Keys of the drag data every movable node of the window area carries.
    static const QString MimeAppId;
    static const QString MimeWidgetType;
    static const QString MimeWidgetId;
    static constexpr int DefaultZoneDepth = 15;

    AbstractWindowBase(ContentWindowBase *content, QWidget *container);
    ~AbstractWindowBase() override;

    GlobalContext *context() const;
    /// The drag data of a node: program, widget type and number as decimal texts.
    static QMimeData *dragData(int appId, int widgetType, uint widgetId);
    /// The picture a drag shows: scaled down to the screen when it is wider or higher.
    static QPixmap dragPicture(const QPixmap &picture, const QSize &screen);

    // WindowBaseInterface
    uint windowId() const override { return widgetId(); }
    const char *windowRecord() const override;
    void setParentWidget(QWidget *parent) override;
    bool isEmbeddable() const override;
    bool isDialog() const override;

    // WidgetInterface
    int widgetType() const override { return krsGlobals::WindowWidget; }
    uint widgetId() const override;
    int appId() const override;
    void setBlocked(bool blocked) override;
    int windowKind() const override;
    double frameWidth() const override;
    bool hasFrame() const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // WindowInterface
    void setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType) override;
    void setParentLayoutType(krsGlobals::LayoutType layoutType) override { m_parentLayoutType = layoutType; }
    int layoutId() const override { return m_layoutId; }
    krsGlobals::LayoutType parentLayoutType() const override { return m_parentLayoutType; }
    void windowState(int state) override;
    bool isShown() const override { return m_shown; }
    void makeVisible() override;
    void setSizeFactor(double factor) override { m_sizeFactor = factor; }
    double sizeFactor(Qt::Orientation orientation) const override;
    void setKeyHandlingDisabled(bool disabled) override;
    uchar layoutPlacementFlags() const override;

    // EmbeddableWindowInterface
    void setAppViewFlag(bool flag) override { m_appViewFlag = flag; }
    bool appViewFlag() const override { return m_appViewFlag; }
    void setEmbedded(bool embedded) override;
    bool isEmbedded() const override { return m_embedded; }
    bool isHeaderShown() const override;
    bool isClosable() const override;
    bool isHeaderShownEmbedded() const override;
    bool hasFrameWhenEmbedded() const override;
    bool hasTabIcon() const override;
    void focusContent() override;

    // DefaultWindowInterface
    ContentWindowBase *contentWindow() const override { return m_content; }
    ContentWindowInterface *contentInterface() const override;
    void setNormalSize(const QSize &size) override { m_normalSize = size; }
    QSize normalSize() const override { return m_normalSize; }
    void setMinimalSize(const QSize &size) override { m_minimalSize = size; }
    QSize minimalSize() const override { return m_minimalSize; }

    // MovableWidgetInterface
    bool isDragging() const override { return m_blocked; }
    void setDropPreviewVisible(bool visible) override;
    bool isDropPreviewVisible() const override { return m_dropPreviewVisible; }
    void setDropArea(int areas) override { m_dropAreas = areas; }
    void paintDragOverlay(QPainter *painter) override;
    void paintDropAreas(QPainter *painter) override;
    void paintDropPreview(QPainter *painter) override;
    int outerEdges() const override;
    int excludedDropAreas() const override;

    // WindowWithHeaderBarInterface
    void updateTitelTexts(QString text, QString tooltip) override;
    QString titelText() const override;
    QString titelTooltip() const override;

    // ZWRenderInterface
    int renderElementKind() const override { return windowKind(); }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return hasFrame(); }
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override;
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override;

    // Own operations.
    virtual void setFocusSuspended(bool suspended);
    virtual void repaintContentIfNeeded(QList<QObject *> *objects);
    virtual void reorderContent(QObject *object);
    virtual void focusFirstChild();
    virtual void processUpdateWindowText();
    virtual void processUpdateWindowIcon();
    virtual void adjustWindowSize(bool place);
    virtual void placeWindow();
    virtual void processShowOverlayPicture(QString icoName, bool defaultIcon, uint delay);
    virtual void processHideOverlayPicture();
    virtual void processModelChange();

    /// The drop area of a point in window coordinates, by the last painted viewport.
    int hitTest(const QPoint &point) const;
    /// The drop area of a point in a viewport with its centre box: the diagonals part the four sides.
    static int dropAreaIn(const QRect &viewport, const QRect &centre, const QPoint &point);
    /// The height of the band of the centre preview for a window of that height.
    static int centreBandHeight(int windowHeight);
    int hoveredArea() const { return m_hoveredArea; }
    int dropAreas() const { return m_dropAreas; }
    QRect liftRect() const { return m_liftRect; }
    QRect centreRect() const { return m_centreRect; }
    QRect innerRect() const { return m_innerRect; }
    QRect viewportRect() const { return m_viewportRect; }
    QPoint dragPosition() const { return m_dragPos; }
    InteractiveWindowHeader *header() const { return m_header; }
    OverlayWidget *overlay() const { return m_overlay; }
    QWidget *container() const { return m_container; }

protected:
    /// The width of a label box for a text number, or the fixed width of the English fallback.
    int labelWidth(int textNumber, const QString &fallback, int fallbackWidth, QString *text) const;
    void paintEdgeZones(QPainter *painter) const;
    /// The header follows its flags and the window's embedding.
    void updateHeaderVisibility();
    static QRect labelBox(const QRect &viewport, int width);

    int m_layoutId = 0;
    krsGlobals::LayoutType m_parentLayoutType = krsGlobals::NoLayout;
    QSize m_normalSize{0, 0};
    QSize m_minimalSize{65535, 65535};
    bool m_shown = false;
    bool m_blocked = false;
    bool m_dropPreviewVisible = false;
    bool m_embedded = false;
    bool m_appViewFlag = false;
    double m_sizeFactor = 0.0;
    int m_hoveredArea = 0;
    int m_excludedAreas = 0;
    int m_dropAreas = 0;
    InteractiveWindowHeader *m_header = nullptr;
    ContentWindowBase *m_content = nullptr;
    bool m_dragArmed = false;
    QPoint m_pressPos;
    QPoint m_dragPos{-1, -1};
    int m_zoneDepth = DefaultZoneDepth;
    QRect m_liftRect;
    QRect m_centreRect;
    QRect m_innerRect;
    QRect m_viewportRect;
    OverlayWidget *m_overlay = nullptr;
    QWidget *m_container = nullptr;
};
