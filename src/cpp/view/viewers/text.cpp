/*
 * Draws a string into a rectangle with the pen, colour and font of the shared settings, and
 * nothing without settings.
 */
#include "view/viewers/text.h"

#include "view/viewers/paintsettings.h"

#include <QPainter>

Text::Text(QImage *image, const QString &text, int x1, int y1, int x2, int y2, PaintSettings *settings)
    : DrawCommand(image, TextKind, settings), m_text(text), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
}

void Text::paint(QPainter &painter)
{
    if (!settings())
        return;
    // Recolouring a copy leaves the settings' own pen unchanged.
    QPen pen = settings()->pen();
    pen.setColor(QColor::fromRgba(settings()->color()));
    painter.setPen(pen);
    painter.setFont(settings()->font());
    painter.drawText(QRect(m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1), m_text);
}
