/*
 * Turns or flips a copy of an image area and paints it back in place.
 */
#include "view/viewers/transform.h"

#include <QPainter>
#include <QTransform>

Transform::Transform(QImage *image, int kind, int angle, PaintSettings *settings, int x1, int y1, int x2, int y2)
    : DrawCommand(image, kind, settings), m_angle(angle), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
    if (m_x2 == 0 && m_y2 == 0 && image) {
        m_x2 = image->width();
        m_y2 = image->height();
    }
}

void Transform::paint(QPainter &painter)
{
    const QImage *device = dynamic_cast<QImage *>(painter.device());
    // Pixels come from the painter's own target, so a painter on anything but a QImage draws
    // nothing.
    if (!device || m_x2 <= m_x1 || m_y2 <= m_y1)
        return;
    // x2 and y2 are exclusive: x from 2 to 10 copies 8 columns.
    QImage area = device->copy(m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1);
    if (kind() == RotateKind)
        area = area.transformed(QTransform().rotate(m_angle), Qt::FastTransformation);
    else if (m_angle == 0 || m_angle == 90)
        area = area.mirrored(m_angle == 0, m_angle == 90);
    painter.drawImage(m_x1, m_y1, area);
}
