/*
 * Draws an ellipse or a rectangle from two corner points; a kind other than EllipseKind gives the
 * rectangle.
 */
#include "view/viewers/rect.h"

#include <QPainter>

Rect::Rect(QImage *image, int x1, int y1, int x2, int y2, int kind, PaintSettings *settings)
    : DrawCommand(image, kind, settings), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
}

void Rect::paint(QPainter &painter)
{
    const QRect area(m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1);
    if (kind() == EllipseKind)
        painter.drawEllipse(area);
    else
        painter.drawRect(area);
}
