/*
 * Forms the part of a window around its content: it passes questions and orders on to content,
 * header and overlay, sizes and places the window, and paints the drag and drop hints. Content,
 * header and overlay may each be absent; the methods then answer with 0, false or an empty value,
 * or skip that step. Visibility hangs on the layout number: setLayoutIds has to give one of at
 * least 1 before makeVisible shows the window. Painting has an order as well: paintDropAreas
 * computes the rectangles that paintEdgeZones, hitTest and paintDropPreview read.
 */
#include "view/windows/abstractwindowbase.h"

#include "service/globalcontext.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/focusmanager.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/overlaywidget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QScreen>

// The three formats under which dragData stores its numbers; whoever reads a drop has to ask for
// the same strings.
const QString AbstractWindowBase::MimeAppId = QStringLiteral("application/appid");
const QString AbstractWindowBase::MimeWidgetType = QStringLiteral("application/widgettype");
const QString AbstractWindowBase::MimeWidgetId = QStringLiteral("application/widgetid");

// Both pointers may be null. The container is the area adjustWindowSize fits the window into;
// without one, the window's parent serves.
AbstractWindowBase::AbstractWindowBase(ContentWindowBase *content, QWidget *container)
    : m_content(content), m_container(container)
{
}

AbstractWindowBase::~AbstractWindowBase() = default;

GlobalContext *AbstractWindowBase::context() const
{
    return m_content ? m_content->context() : nullptr;
}

// Shrinks a picture larger than the screen and keeps its proportions: 2400 x 600 on a 1200 x 800
// screen becomes 1200 x 300. Smaller pictures are not enlarged, and an invalid screen size leaves
// the picture as it is.
QPixmap AbstractWindowBase::dragPicture(const QPixmap &picture, const QSize &screen)
{
    if (screen.isValid() && picture.width() > screen.width())
        return picture.scaledToWidth(screen.width(), Qt::SmoothTransformation);
    if (screen.isValid() && picture.height() > screen.height())
        return picture.scaledToHeight(screen.height(), Qt::SmoothTransformation);
    return picture;
}

// Writes each number as decimal text, so 42 is stored as the two characters 4 and 2 and has to be
// parsed back from text.
QMimeData *AbstractWindowBase::dragData(int appId, int widgetType, uint widgetId)
{
    auto *data = new QMimeData; // handed to the drag, which owns it
    data->setData(MimeAppId, QByteArray::number(appId));
    data->setData(MimeWidgetType, QByteArray::number(widgetType));
    data->setData(MimeWidgetId, QByteArray::number(widgetId));
    return data;
}

const char *AbstractWindowBase::windowRecord() const
{
    return m_content ? m_content->windowRecord() : nullptr;
}

// Qt hides a widget whose parent changes, so a window that makeVisible had shown must be made
// visible again. One that is not meant to be seen stays hidden.
void AbstractWindowBase::setParentWidget(QWidget *parent)
{
    m_container = parent;
    QWidget *window = windowWidget();
    window->setParent(parent);
    if (m_shown)
        window->setVisible(true);
}

// Dialogs stay windows of their own; all other windows can be placed in a layout.
bool AbstractWindowBase::isEmbeddable() const
{
    return !isDialog();
}

bool AbstractWindowBase::isDialog() const
{
    return m_content && m_content->isDialog();
}

// Returns 0 without content, so 0 has to be read as no window.
uint AbstractWindowBase::widgetId() const
{
    return m_content ? m_content->widgetId() : 0;
}

int AbstractWindowBase::appId() const
{
    return m_content ? m_content->appId() : 0;
}

int AbstractWindowBase::windowKind() const
{
    return m_content ? m_content->windowKind() : 0;
}

bool AbstractWindowBase::hasFrame() const
{
    return m_content && m_content->hasFrame();
}

// The width is in millimetres; adjustWindowSize converts it to pixels. An embedded window has none
// unless its content asks to keep the frame.
double AbstractWindowBase::frameWidth() const
{
    if (m_embedded && !hasFrameWhenEmbedded())
        return 0.0;
    return m_content ? m_content->frameWidth() : 0.0;
}

QSize AbstractWindowBase::minimumSizeHint() const
{
    if (isUsable(storedMinimumSizeHint()))
        return storedMinimumSizeHint();
    // windowWidget() is not const, though only the size is read here.
    return const_cast<AbstractWindowBase *>(this)->windowWidget()->size();
}

QSize AbstractWindowBase::sizeHint() const
{
    if (isUsable(storedSizeHint()))
        return storedSizeHint();
    return const_cast<AbstractWindowBase *>(this)->windowWidget()->size();
}

// Passes the state to the content and lays the overlay over a free-standing window. In an embedded
// window the overlay is left alone, as setEmbedded governs it there.
void AbstractWindowBase::setBlocked(bool blocked)
{
    // Remembered so that setEmbedded can apply the state again when the window leaves its layout.
    m_blocked = blocked;
    if (m_content)
        m_content->setBlocked(blocked);
    QWidget *window = windowWidget();
    if (m_overlay && !m_embedded) {
        m_overlay->setMouseTrackingFlag(blocked);
        if (blocked) {
            // The overlay does not follow the window by itself here, so it gets the present size
            // before it is raised and shown.
            m_overlay->resize(window->size());
            m_overlay->raise();
            m_overlay->show();
        } else {
            m_overlay->hide();
        }
    }
    // repaint() draws at once instead of waiting for the event loop, so the new state is visible
    // when this returns.
    if (m_content && m_content->widget())
        m_content->widget()->repaint();
    if (m_header)
        m_header->repaint();
    window->repaint();
}

// A number above 0 places the window in a layout, and the content is told. Any other number takes
// it out: the window is hidden and the content is not informed.
void AbstractWindowBase::setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType)
{
    m_layoutId = layoutId;
    if (layoutId > 0) {
        if (m_content)
            m_content->setLayoutId(layoutId, layoutType);
    } else {
        // Cleared together with hiding; otherwise setParentWidget would show the window again at
        // the next change of parent.
        m_shown = false;
        windowWidget()->hide();
    }
    // NoLayout leaves the parent's layout type as it was.
    if (layoutType != krsGlobals::NoLayout)
        setParentLayoutType(layoutType);
}

void AbstractWindowBase::windowState(int state)
{
    Q_UNUSED(state)
}

// The content is prepared on the first call even if the window has no layout number yet. The
// window itself appears only with a number of at least 1, and m_shown then records that for later
// changes of parent.
void AbstractWindowBase::makeVisible()
{
    if (m_content && !m_content->wasShownOnce())
        m_content->showContent();
    if (m_layoutId >= 1) {
        m_shown = true;
        windowWidget()->setVisible(true);
    }
}

// -1.0 marks a direction in which the content has a fixed size, so it must not be used as a share
// of the space. The content decides for each direction separately.
double AbstractWindowBase::sizeFactor(Qt::Orientation orientation) const
{
    if (m_content && m_content->isFixedSize(orientation))
        return -1.0;
    return m_sizeFactor;
}

void AbstractWindowBase::setKeyHandlingDisabled(bool disabled)
{
    if (m_content)
        m_content->setKeyHandlingDisabled(disabled);
}

uchar AbstractWindowBase::layoutPlacementFlags() const
{
    return m_content ? m_content->placementFlags() : 0;
}

// m_embedded has to change first, because setBlocked and updateHeaderVisibility below both read
// it.
void AbstractWindowBase::setEmbedded(bool embedded)
{
    m_embedded = embedded;
    if (m_overlay) {
        m_overlay->setVisible(true);
        if (embedded) {
            m_overlay->raise();
        } else {
            m_overlay->resize(windowWidget()->size());
            // Showing the overlay above was only provisional for a free window: with m_embedded
            // now false, setBlocked hides it again unless the window is blocked.
            setBlocked(m_blocked);
        }
    }
    updateHeaderVisibility();
}

// The header has one flag for each situation, so this must run whenever m_embedded changes.
void AbstractWindowBase::updateHeaderVisibility()
{
    if (m_header)
        m_header->setVisible(m_embedded ? isHeaderShownEmbedded() : isHeaderShown());
}

bool AbstractWindowBase::isHeaderShown() const
{
    return m_header && (m_header->headerFlags() & CustomHeaderBarInterface::ShownOutsideTabs);
}

bool AbstractWindowBase::isHeaderShownEmbedded() const
{
    return m_header && (m_header->headerFlags() & CustomHeaderBarInterface::ShownInsideTabs);
}

bool AbstractWindowBase::isClosable() const
{
    return m_content && m_content->isClosable();
}

bool AbstractWindowBase::hasFrameWhenEmbedded() const
{
    return m_content && m_content->hasFrameWhenEmbedded();
}

bool AbstractWindowBase::hasTabIcon() const
{
    return m_content && m_content->hasTabIcon();
}

void AbstractWindowBase::focusContent()
{
    if (m_content)
        m_content->setContentFocus();
}

ContentWindowInterface *AbstractWindowBase::contentInterface() const
{
    return m_content;
}

// Overlay, header, content and window are each redrawn at once, so no trace of the preview stays
// behind on one of them.
void AbstractWindowBase::setDropPreviewVisible(bool visible)
{
    m_dropPreviewVisible = visible;
    if (m_overlay)
        m_overlay->repaint();
    if (m_header && m_header->isVisible())
        m_header->repaint();
    if (m_content && m_content->widget())
        m_content->widget()->repaint();
    windowWidget()->repaint();
}

// A set of drop area bits that the painting methods combine with m_excludedAreas; 0 excludes
// nothing.
int AbstractWindowBase::outerEdges() const
{
    return m_content ? m_content->outerEdges() : 0;
}

int AbstractWindowBase::excludedDropAreas() const
{
    return m_content ? m_content->excludedDropAreas() : 0;
}

void AbstractWindowBase::updateTitelTexts(QString text, QString tooltip)
{
    if (m_header)
        m_header->setTitelTexts(text, tooltip);
}

QString AbstractWindowBase::titelText() const
{
    return m_header ? m_header->titelText() : QString();
}

QString AbstractWindowBase::titelTooltip() const
{
    return m_header ? m_header->titelTooltip() : QString();
}

bool AbstractWindowBase::renderHasFocus() const
{
    return m_content && m_content->widget() && m_content->widget()->hasFocus();
}

void AbstractWindowBase::adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const
{
    Q_UNUSED(frame)
    Q_UNUSED(pattern)
}

void AbstractWindowBase::setFocusSuspended(bool suspended)
{
    if (m_content)
        m_content->setFocusSuspended(suspended);
    if (m_header)
        m_header->setFocusSuspended(suspended);
}

void AbstractWindowBase::repaintContentIfNeeded(QList<QObject *> *objects)
{
    if (m_content && m_content->needsRepaint())
        m_content->repaintContent(objects);
}

void AbstractWindowBase::reorderContent(QObject *object)
{
    if (m_content)
        m_content->reorderContent(object);
}

void AbstractWindowBase::focusFirstChild()
{
    focusInside(FocusInterface::SearchRestore);
}

// Without a header the window keeps its present title, rather than getting the empty text
// titelText() would return.
void AbstractWindowBase::processUpdateWindowText()
{
    if (m_header)
        windowWidget()->setWindowTitle(m_header->titelText());
}

void AbstractWindowBase::processUpdateWindowIcon()
{
    if (!m_header)
        return;
    windowWidget()->setWindowIcon(m_header->headerIcon());
}

// Starts from the content's wish, adds header and frame, then limits the result to the surrounding
// area. For example, content of 400 x 900 in an area of 1000 x 700 with margin 10 has 980 x 680
// available: the height drops to 680, a scroll bar of 16 makes the width 416, and the final 6
// pixels give 422 x 686.
void AbstractWindowBase::adjustWindowSize(bool place)
{
    GlobalContext *ctx = context();
    QWidget *window = windowWidget();
    QSize size = m_content ? m_content->sizeHint() : QSize();
    // A content without a size hint is taken at the size it has now.
    if (!size.isValid() && m_content && m_content->widget())
        size = m_content->widget()->frameSize();
    QWidget *area = m_container ? m_container : window->parentWidget();
    const int margin = ctx ? ctx->windowMarginPixels() : 0;
    const QSize available = area ? area->frameSize() - QSize(2 * margin, 2 * margin) : QSize();
    const int extent = ctx ? ctx->scrollBarExtent(true) : 0;
    if (isHeaderShown() && m_header)
        size.rheight() += m_header->height();
    if (renderBorder() && ctx) {
        // The frame lies on both sides, hence twice its width in each direction.
        const int f = 2 * ctx->mmToPixel(frameWidth(), true);
        size += QSize(f, f);
    }
    if (area) {
        // The height comes first: cutting it calls for a vertical scroll bar, whose width must be
        // counted before the width is compared. An area with 200 pixels or less available does not
        // limit the height.
        if (available.height() < size.height() && available.height() > 200) {
            size.setHeight(available.height());
            size.rwidth() += extent;
        }
        if (available.width() < size.width() && available.width() > 300) {
            size.setWidth(available.width());
            // The horizontal scroll bar adds to the height only where the area still has room for
            // it.
            if (extent + size.height() < available.height())
                size.rheight() += extent;
        }
    }
    size += QSize(6, 6);
    window->resize(size);
    // Placing comes last because centring and right alignment both use the window's new size.
    if (place)
        placeWindow();
}

// Applies to dialogs only; the position of other windows is not touched. A dialog is centred on
// its parent's top-level window if the content wants that, otherwise it goes to the context's
// offset, or to an upper corner of the area if the offset lies outside.
void AbstractWindowBase::placeWindow()
{
    if (!isDialog())
        return;
    QWidget *window = windowWidget();
    QWidget *parent = window->parentWidget();
    if (m_content && m_content->centredOnParent() && parent) {
        const QWidget *top = parent->window();
        const QRect p = top->geometry();
        // Half of the width left over goes to each side: a parent at x 100 and 800 wide puts a
        // window 300 wide at 100 + 250 = 350.
        window->move(int(p.x() + (p.width() - window->width()) * 0.5),
                     int(p.y() + (p.height() - window->height()) * 0.5));
        return;
    }
    GlobalContext *ctx = context();
    const QPoint offset = ctx ? ctx->getWindowOffset() : QPoint();
    QRect area;
    if (parent) {
        area = parent->window()->frameGeometry();
    } else {
        // Without a parent, the screen under the offset is the area. An offset on no screen, as
        // after a monitor was unplugged, falls back to the primary one.
        QScreen *screen = QGuiApplication::screenAt(offset);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->geometry();
    }
    if (area.contains(offset)) {
        window->move(offset);
        return;
    }
    const int margin = ctx ? ctx->windowMarginPixels() : 0;
    // Takes the side nearer to the offset. On a screen from 0 to 1919 with margin 10, an offset at
    // x 2500 puts a window 400 wide at 1919 - 400 - 10 = 1509.
    const int x = offset.x() < area.center().x() ? area.left() + margin
                                                  : area.right() - window->width() - margin;
    window->move(x, area.top() + margin);
}

void AbstractWindowBase::processShowOverlayPicture(QString icoName, bool defaultIcon, uint delay)
{
    if (m_overlay)
        m_overlay->showIconPicture(icoName, defaultIcon, int(widgetId()), delay);
}

void AbstractWindowBase::processHideOverlayPicture()
{
    if (m_overlay)
        m_overlay->hideOverlayPicture();
}

void AbstractWindowBase::processModelChange()
{
}

// Returns the width in pixels and writes the text to draw through the pointer, which must not be
// null. Until the context and its models are ready, the fallback text and width are used, so
// painting works from the start.
int AbstractWindowBase::labelWidth(int textNumber, const QString &fallback, int fallbackWidth,
                                   QString *text) const
{
    GlobalContext *ctx = context();
    if (!ctx || !ctx->allModelsReady()) {
        *text = fallback;
        return fallbackWidth;
    }
    *text = ctx->tr(textNumber);
    int width = text->length() * ctx->charWidth(-14, 1, -1) + 8;
    // A text of several words is drawn with word wrap, so about half the length is enough: 7
    // characters of 9 pixels plus 8 make 71, and halved 35.
    if (text->split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 1)
        width /= 2;
    return width;
}

// A square around the centre, not just a line of text, so wrapped words fit. Both corners belong
// to the rectangle, so a width of 40 gives a half of 20 and a side of 41.
QRect AbstractWindowBase::labelBox(const QRect &viewport, int width)
{
    const QPoint centre = viewport.center();
    const int half = width / 2;
    return QRect(QPoint(centre.x() - half, centre.y() - half),
                 QPoint(centre.x() + half, centre.y() + half));
}

// Covers a free window with a tint and a labelled ellipse in its middle. The rectangles are
// computed anew at each painting, so they follow the window's size.
void AbstractWindowBase::paintDragOverlay(QPainter *painter)
{
    if (m_embedded)
        return;
    m_viewportRect = painter->viewport();
    painter->setRenderHint(QPainter::Antialiasing);
    QString text;
    const int width = labelWidth(124, QStringLiteral("Drag"), 40, &text);
    m_liftRect = labelBox(m_viewportRect, width);
    painter->fillRect(m_viewportRect, QColor(80, 120, 80, 50));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(80, 200, 80, 100), Qt::Dense4Pattern));
    painter->drawEllipse(m_liftRect);
    painter->setPen(QPen(QBrush(Qt::white), 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The text is drawn by the pen alone; the brush is cleared so the ellipse's pattern is not
    // carried further.
    painter->setBrush(Qt::NoBrush);
    painter->drawText(m_liftRect, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// Draws one four-sided zone per allowed edge between the viewport and m_innerRect, which must
// match m_dropAreas as paintDropAreas leaves them. With top and left allowed, depth 40 and a
// viewport of 400 x 300, the top zone runs (0,0), (400,0), (400,40), (40,40): square on the right,
// slanted where it meets the left zone.
void AbstractWindowBase::paintEdgeZones(QPainter *painter) const
{
    const QRect &v = m_viewportRect;
    const QRect &in = m_innerRect;
    const QPoint vTopLeft(v.left(), v.top());
    const QPoint vTopRight(v.left() + v.width(), v.top());
    const QPoint vBottomLeft(v.left(), v.top() + v.height());
    const QPoint vBottomRight(v.left() + v.width(), v.top() + v.height());
    const int inLeft = in.left();
    const int inTop = in.top();
    // Left plus width is the edge just past the last pixel: for 400 pixels from 0 it is 400, while
    // right() gives 399. The polygons need the outer edge to leave no gap.
    const int inRight = in.left() + in.width();
    const int inBottom = in.top() + in.height();
    const bool top = m_dropAreas & krsGlobals::TopDropArea;
    const bool bottom = m_dropAreas & krsGlobals::BottomDropArea;
    const bool right = m_dropAreas & krsGlobals::RightDropArea;
    const bool left = m_dropAreas & krsGlobals::LeftDropArea;
    // Pen and brush are restored at the end, since both callers have their own painter settings.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(50, 50, 50, 200), Qt::Dense4Pattern));
    // Where two zones meet they share a diagonal seam; elsewhere a zone ends square.
    if (top) {
        painter->drawPolygon(QPolygon({vTopLeft, vTopRight,
                                       right ? QPoint(inRight, inTop) : QPoint(vTopRight.x(), inTop),
                                       left ? QPoint(inLeft, inTop) : QPoint(vTopLeft.x(), inTop)}));
    }
    if (bottom) {
        painter->drawPolygon(QPolygon({vBottomLeft, vBottomRight,
                                       right ? QPoint(inRight, inBottom) : QPoint(vBottomRight.x(), inBottom),
                                       left ? QPoint(inLeft, inBottom) : QPoint(vBottomLeft.x(), inBottom)}));
    }
    if (right) {
        painter->drawPolygon(QPolygon({vTopRight, vBottomRight,
                                       bottom ? QPoint(inRight, inBottom) : QPoint(inRight, vBottomRight.y()),
                                       top ? QPoint(inRight, inTop) : QPoint(inRight, vTopRight.y())}));
    }
    if (left) {
        painter->drawPolygon(QPolygon({vTopLeft, vBottomLeft,
                                       bottom ? QPoint(inLeft, inBottom) : QPoint(inLeft, vBottomLeft.y()),
                                       top ? QPoint(inLeft, inTop) : QPoint(inLeft, vTopLeft.y())}));
    }
    painter->restore();
}

// Computes the viewport, inner and centre rectangles, then paints the allowed areas. It has to run
// before hitTest and paintDropPreview, and again after a resize, because they work on the stored
// rectangles.
void AbstractWindowBase::paintDropAreas(QPainter *painter)
{
    if (m_embedded)
        return;
    m_viewportRect = painter->viewport();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect &v = m_viewportRect;
    // Only allowed edges take depth away: with the left zone alone and depth 40, a viewport of 400
    // x 300 leaves 360 x 300 starting at x 40.
    m_innerRect = v.adjusted((m_dropAreas & krsGlobals::LeftDropArea) ? m_zoneDepth : 0,
                             (m_dropAreas & krsGlobals::TopDropArea) ? m_zoneDepth : 0,
                             (m_dropAreas & krsGlobals::RightDropArea) ? -m_zoneDepth : 0,
                             (m_dropAreas & krsGlobals::BottomDropArea) ? -m_zoneDepth : 0);
    painter->setPen(QPen(QBrush(QColor(55, 55, 55, 150)), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The two diagonals show the borders that dropAreaIn uses to tell the four sides apart.
    painter->drawLine(v.topLeft(), QPoint(v.left() + v.width(), v.top() + v.height()));
    painter->drawLine(QPoint(v.left(), v.top() + v.height()), QPoint(v.left() + v.width(), v.top()));
    QString text;
    const int width = labelWidth(125, QStringLiteral("New Tab"), 60, &text);
    m_centreRect = labelBox(v, width);
    // An excluded centre is not painted, but m_centreRect stays set and hitTest still reports it;
    // paintDropPreview filters it out.
    if (!((m_excludedAreas | outerEdges()) & krsGlobals::CentreDropArea)) {
        painter->setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_centreRect);
        painter->fillRect(m_centreRect, QBrush(QColor(50, 50, 50, 180), Qt::Dense4Pattern));
        painter->drawText(m_centreRect, Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    paintEdgeZones(painter);
}

// Judges by the rectangles of the last painting. While the viewport rectangle is still empty, the
// result is NoDropArea.
int AbstractWindowBase::hitTest(const QPoint &point) const
{
    return dropAreaIn(m_viewportRect, m_centreRect, point);
}

// The centre box wins over the sides; beyond it, the two diagonals cut the viewport into four
// triangles. The lines are taken from the origin, so the viewport has to start at (0,0). In one of
// 401 x 301, q is 0.75: the point (200,20) lies above both diagonals and is top, while (380,150)
// lies above the main one only and is right.
int AbstractWindowBase::dropAreaIn(const QRect &viewport, const QRect &centre, const QPoint &point)
{
    const QRect &v = viewport;
    if (!v.contains(point))
        return krsGlobals::NoDropArea;
    if (centre.contains(point))
        return krsGlobals::CentreDropArea;
    const double left = v.left();
    const double top = v.top();
    // The corners are the viewport's last pixels, so a diagonal runs from pixel to pixel.
    const double right = v.right();
    const double bottom = v.bottom();
    // q is the slope of the falling diagonal and r the same with the opposite sign. Since y grows
    // downwards, a smaller y means above.
    const double q = (top - bottom) / (left - right);
    const double r = (top - bottom) / (right - left);
    const double h = v.height();
    const double x = point.x();
    const double y = point.y();
    const bool aboveMain = x * q > y;
    const bool aboveCross = y < h + x * r;
    if (aboveMain)
        return aboveCross ? krsGlobals::TopDropArea : krsGlobals::RightDropArea;
    return aboveCross ? krsGlobals::LeftDropArea : krsGlobals::BottomDropArea;
}

// Takes 7 percent of the height if that lies between 25 and 50, otherwise 25: a window of 620
// gives 43, one of 300 gives 21 and so 25, and one of 1000 gives 70 and so 25 as well.
int AbstractWindowBase::centreBandHeight(int windowHeight)
{
    const int h = int(0.07 * windowHeight);
    if (h < 25 || h > 50)
        return 25;
    return h;
}

// Shows where the dragged window would land. Nothing is drawn if the pointer is outside the
// viewport or over an excluded area or outer edge.
void AbstractWindowBase::paintDropPreview(QPainter *painter)
{
    if (!m_viewportRect.contains(m_dragPos))
        return;
    // Stored before the checks below, so m_hoveredArea can name an area that is excluded and must
    // be tested against the exclusions before use.
    m_hoveredArea = hitTest(m_dragPos);
    if (m_hoveredArea == 0 || (m_hoveredArea & (m_excludedAreas | outerEdges())))
        return;
    // Over an edge zone, the half-transparent zones are painted once more, which makes them stand
    // out darker, and no half is marked.
    if (!m_innerRect.contains(m_dragPos)) {
        paintEdgeZones(painter);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(QColor(20, 100, 20, 255)), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QRect &v = m_viewportRect;
    const QRect &in = m_innerRect;
    const QPoint centre = v.center();
    QRect area;
    // Each side marks its half of the inner rectangle, measured from the viewport's centre, so a
    // zone on one edge makes the halves unequal. With the inner rectangle from x 40 to 399 and the
    // centre at 199, left covers 40 to 199 and right 199 to 399.
    switch (m_hoveredArea) {
    case krsGlobals::TopDropArea:
        area = QRect(in.topLeft(), QPoint(in.right(), centre.y()));
        break;
    case krsGlobals::BottomDropArea:
        area = QRect(QPoint(in.left(), centre.y()), in.bottomRight());
        break;
    case krsGlobals::RightDropArea:
        area = QRect(QPoint(centre.x(), in.top()), in.bottomRight());
        break;
    case krsGlobals::LeftDropArea:
        area = QRect(in.topLeft(), QPoint(centre.x(), in.bottom()));
        break;
    // The centre remains: a band along the top is outlined with a thicker pen, and then the whole
    // viewport is marked.
    default: {
        pen.setWidth(4);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(v.topLeft(), QSize(v.width(), centreBandHeight(windowWidget()->height()))));
        area = v;
        break;
    }
    }
    // Set after the switch because the centre case changes the pen's width.
    painter->setPen(pen);
    painter->setBrush(QColor(60, 230, 60, 80));
    painter->drawRect(area);
}
