/*
 * Draws a stored segment between two points with whatever pen the painter already carries.
 */
#include "view/viewers/line.h"

#include <QPainter>

Line::Line(QImage *image, int x1, int y1, int x2, int y2, PaintSettings *settings)
    : DrawCommand(image, LineKind, settings), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
}

void Line::paint(QPainter &painter)
{
    painter.drawLine(m_x1, m_y1, m_x2, m_y2);
}
