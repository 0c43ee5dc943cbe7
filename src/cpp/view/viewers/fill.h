#pragma once

#include "view/viewers/drawcommand.h"

#include <QRgb>

/// A flood fill of the 4-connected region of pixels that match the colour at (x, y) within the
/// settings' tolerance, in the settings' colour. Iterative, and every pixel of the region is
/// taken once, also when the fill colour itself matches the start colour.
class Fill : public DrawCommand
{
public:
    Fill(QImage *image, int x, int y, PaintSettings *settings);

    /// The fill on an ARGB32 image: tolerance in percent, alpha compared unless tolerateAlpha.
    static void fill(QImage &image, int x, int y, QRgb color, int tolerance, bool tolerateAlpha);

protected:
    void apply(QImage &target) override;

private:
    int m_x;
    int m_y;
};
