#pragma once

#include "view/viewers/drawcommand.h"

/// Clears the area from (x1, y1) to (x2, y2), both ends included, to full transparency.
class Cut : public DrawCommand
{
public:
    /// The value a cut leaves: alpha 0.
    static constexpr QRgb Cleared = 0x00000013;

    Cut(QImage *image, int x1, int y1, int x2, int y2, PaintSettings *settings);

protected:
    void apply(QImage &target) override;

private:
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
};
