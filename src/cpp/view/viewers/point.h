#pragma once

#include "view/viewers/drawcommand.h"

/// One pen dot: an opaque colour paints a dot of the pen's width, any other sets exactly the
/// one pixel to the colour, alpha included, without blending.
class Point : public DrawCommand
{
public:
    Point(QImage *image, int x, int y, PaintSettings *settings);

    bool mergeWith(const QUndoCommand *other) override;

protected:
    void apply(QImage &target) override;
    void paint(QPainter &painter) override;

private:
    int m_x;
    int m_y;
};
