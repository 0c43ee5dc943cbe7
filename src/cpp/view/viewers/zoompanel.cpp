#include "view/viewers/zoompanel.h"

#include "view/viewers/drawwidget.h"

#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

ZoomPanel::ZoomPanel(DrawWidget *canvas, QWidget *parent) : QScrollArea(parent), m_canvas(canvas)
{
    m_canvas->setMinimumSize(1, 1);
    m_canvas->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWidget(m_canvas);
    setWidgetResizable(true);
}

void ZoomPanel::sizeCanvas(int side)
{
    side = std::clamp(side, 1, MaxCanvasSide);
    m_canvas->setMinimumSize(side, side);
    m_canvas->resizeCanvas(side, side);
}

void ZoomPanel::zoom(bool zoomIn)
{
    m_fitting = false;
    m_factor = zoomIn ? 2.0f : 0.5f;
    m_canvas->startZooming();
    // Zooming out stops at one screen pixel per icon pixel: below it the icon would vanish.
    sizeCanvas(std::max(int(m_canvas->displaySize() * m_factor), m_canvas->iconSize()));
    m_factor = 1.0f;
}

void ZoomPanel::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        zoom(event->angleDelta().y() > 0);
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void ZoomPanel::resizeEvent(QResizeEvent *event)
{
    // A window that grows after it opened, as server windows do, would otherwise leave a small
    // icon as a dot in the corner of its area.
    if (m_canvas->displaySize() <= 1 || m_fitting) {
        const int side = int(std::min(event->size().width(), event->size().height()) * m_factor);
        // An icon larger than the area keeps one screen pixel per icon pixel and scrolls.
        sizeCanvas(std::max(side, m_canvas->iconSize()));
    }
    QScrollArea::resizeEvent(event);
}
