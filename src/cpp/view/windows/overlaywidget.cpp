/*
 * Paints temporary layers above a parent widget: a veil, drag previews, a timed picture and a
 * focus sign. The show and hide methods only set flags, geometry and the picture timer, then
 * request a repaint; paintEvent reads the flags and decides what appears. The veil excludes all
 * other layers, while the picture and the focus sign may appear together on top of a drag preview.
 * For the previews the parent does the drawing with the overlay's painter.
 */
#include "view/windows/overlaywidget.h"

#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/movablewidgetinterface.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

OverlayWidget::OverlayWidget(GlobalContext *context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setUp();
}

OverlayWidget::OverlayWidget(QWidget *parent) : QWidget(parent)
{
    setUp();
}

void OverlayWidget::setUp()
{
    m_pictureTimer = new QTimer(this); // owned by the overlay
    m_pictureTimer->setSingleShot(true);
    connect(m_pictureTimer, &QTimer::timeout, this, &OverlayWidget::hideOverlayPicture);
    setMouseTracking(true);
    // Clicks go to the widgets underneath, so even the veil does not block input by itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette transparent = palette();
    // Every colour role is made transparent so that the overlay's own background cannot cover the
    // parent.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        transparent.setColor(QPalette::ColorRole(role), Qt::transparent);
    setPalette(transparent);
    hide();
}

bool OverlayWidget::processIncomingData(ZWQobject *package, QString &errMessage)
{
    Q_UNUSED(package)
    Q_UNUSED(errMessage)
    return true;
}

void OverlayWidget::showVeil()
{
    m_veil = true;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Siblings created after the overlay would otherwise lie above the veil.
    raise();
    show();
    update();
}

void OverlayWidget::hideVeil()
{
    m_veil = false;
    // A picture timer left running would fire later and hide a veil shown in the meantime.
    m_pictureTimer->stop();
    m_pictureShown = false;
    hide();
    update();
}

void OverlayWidget::setMouseTrackingFlag(bool on)
{
    m_mouseTrackingFlag = on;
    setMouseTracking(on);
}

void OverlayWidget::showOverlayPicture(uint time)
{
    m_pictureShown = true;
    // QTimer takes a signed int, so larger values are capped: 3000000000 becomes 2147483647
    // instead of turning negative. Starting a running timer restarts it, which gives a new picture
    // its full time.
    m_pictureTimer->start(int(qMin<uint>(time, uint(std::numeric_limits<int>::max()))));
    show();
    update();
}

void OverlayWidget::showOverlayPicture(QPixmap picture, uint time)
{
    m_picture = picture;
    showOverlayPicture(time);
}

void OverlayWidget::showIconPicture(const QString &iconName, bool defaultIcon, int windowId, uint time)
{
    if (iconName.isEmpty())
        return;
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    QPixmap shown;
    if (!defaultIcon) {
        // Leaving here keeps the overlay as it was, including a picture still on show.
        if (!icons || !icons->hasIcon(iconName))
            return;
        shown = icons->elementIcon(iconName, nullptr, windowId).pixmap(256, 256);
    } else if (icons) {
        shown = icons->icon(iconName).pixmap(256, 256);
    } else {
        shown = QPixmap(IconContainer::builtInPath(iconName));
    }
    if (parentWidget())
        resize(parentWidget()->size());
    showOverlayPicture(shown, time);
}

void OverlayWidget::hideOverlayPicture()
{
    // This slot can also be called before the time is up; the pending timeout must then not hide
    // whatever is shown next.
    m_pictureTimer->stop();
    m_pictureShown = false;
    hide();
    update();
}

void OverlayWidget::showFocusSign(bool show)
{
    m_focusSign = show;
    update();
}

void OverlayWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_veil) {
        // The parent may have grown since the veil was shown.
        if (parentWidget() && geometry() != parentWidget()->rect())
            setGeometry(parentWidget()->rect());
        // An alpha of 100 out of 255 leaves the content below visible through the grey.
        painter.fillRect(rect(), QColor(100, 100, 100, 100));
        return;
    }
    QWidget *below = parentWidget();
    if (m_splitterOverlayMode) {
        // The parent's method is called by name, so its type need not be known here. The
        // connection must be direct, because the painter exists only during this paint event.
        if (below)
            QMetaObject::invokeMethod(below, "renderSplitterOverlay", Qt::DirectConnection,
                                      Q_ARG(QPainter *, &painter));
    } else if (auto *movable = dynamic_cast<MovableWidgetInterface *>(below)) {
        // A parent that is not being dragged adds nothing, even if its drop preview flag is set.
        if (movable->isDragging()) {
            if (movable->isDropPreviewVisible()) {
                movable->paintDropAreas(&painter);
                movable->paintDropPreview(&painter);
            } else {
                movable->paintDragOverlay(&painter);
            }
        }
    }
    if (m_pictureShown && !m_picture.isNull()) {
        // Saving and restoring the painter keeps the reduced opacity from reaching the focus sign.
        painter.save();
        painter.setOpacity(0.4);
        // The picture is centred without scaling: on an overlay of 800 × 600 a 256 × 256 picture
        // starts at (272, 172).
        const QPoint centre(width() / 2, height() / 2);
        painter.drawPixmap(centre.x() - m_picture.width() / 2, centre.y() - m_picture.height() / 2,
                           m_picture);
        painter.restore();
    }
    if (m_focusSign && m_context) {
        const int a = m_context->mmToPixel(1.0, true);
        const QPoint corner = event->rect().bottomRight() - QPoint(6 * a, 6 * a);
        painter.setBrush(m_context->colorModel().color(-121, -1));
        painter.drawEllipse(QRect(corner, QSize(a, a)));
    }
}

void OverlayWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton && window())
        window()->unsetCursor();
    QWidget::mouseMoveEvent(event);
}
