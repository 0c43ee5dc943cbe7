#pragma once

#include "view/viewers/drawcommand.h"

/// Draws an image scaled into the rectangle whose top-left pixel is (x1, y1) and bottom-right
/// pixel (x2, y2); (0, 0) as the far corner means the whole image.
class Paste : public DrawCommand
{
public:
    Paste(QImage *image, const QImage &pasted, int x1, int y1, int x2, int y2, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    QImage m_pasted;
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
};
