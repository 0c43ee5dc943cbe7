#pragma once

#include "view/viewers/drawcommand.h"

/// A rectangle (kind 5) or the ellipse inside it (kind 6), outlined with the settings' pen and
/// filled with their brush.
class Rect : public DrawCommand
{
public:
    Rect(QImage *image, int x1, int y1, int x2, int y2, int kind, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
};
