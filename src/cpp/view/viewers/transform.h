#pragma once

#include "view/viewers/drawcommand.h"

/// Rotates (kind 12, by the angle in degrees) or mirrors (kind 13: angle 0 left to right, 90
/// top to bottom) the area from (x1, y1) to (x2, y2) and draws the result over it at (x1, y1).
/// Without an area (x2 and y2 zero) the whole image.
class Transform : public DrawCommand
{
public:
    Transform(QImage *image, int kind, int angle, PaintSettings *settings, int x1 = 0, int y1 = 0, int x2 = 0,
              int y2 = 0);

protected:
    void paint(QPainter &painter) override;

private:
    int m_angle;
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
    QImage m_area;
};
