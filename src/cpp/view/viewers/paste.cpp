/*
 * Settles the target corners once at construction and scales the held image between them when the
 * command paints.
 */
#include "view/viewers/paste.h"

#include <QPainter>

Paste::Paste(QImage *image, const QImage &pasted, int x1, int y1, int x2, int y2, PaintSettings *settings)
    : DrawCommand(image, PasteKind, settings), m_pasted(pasted), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
    if (m_x2 == 0 && m_y2 == 0 && image) {
        m_x2 = image->width();
        m_y2 = image->height();
    }
}

void Paste::paint(QPainter &painter)
{
    // A null image paints nothing.
    if (m_pasted.isNull())
        return;
    painter.drawImage(QRect(QPoint(m_x1, m_y1), QPoint(m_x2, m_y2)), m_pasted);
}
