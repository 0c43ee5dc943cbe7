/*
 * Chooses between the base class's painting route and a direct pixel write by the colour's alpha.
 */
#include "view/viewers/point.h"

#include "view/viewers/paintsettings.h"

#include <QPainter>

Point::Point(QImage *image, int x, int y, PaintSettings *settings)
    : DrawCommand(image, PointKind, settings), m_x(x), m_y(y)
{
}

bool Point::mergeWith(const QUndoCommand *)
{
    // Refusing every merge keeps each dot an undo step of its own.
    return false;
}

void Point::apply(QImage &target)
{
    const QRgb color = settings() ? settings()->color() : 0xFFFFFFFF;
    if (qAlpha(color) == 255) {
        DrawCommand::apply(target);
        return;
    }
    if (target.valid(m_x, m_y)) {
        // Converted first, since setPixel() expects a colour index in indexed formats and other
        // formats may not hold the alpha.
        if (target.format() != QImage::Format_ARGB32)
            target = target.convertToFormat(QImage::Format_ARGB32);
        target.setPixel(m_x, m_y, color);
    }
}

void Point::paint(QPainter &painter)
{
    painter.drawPoint(m_x, m_y);
}
