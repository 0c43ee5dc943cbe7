#pragma once

#include "view/viewers/drawcommand.h"

/// A straight line between two pixels in the settings' pen.
class Line : public DrawCommand
{
public:
    Line(QImage *image, int x1, int y1, int x2, int y2, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
};
