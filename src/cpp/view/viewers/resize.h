#pragma once

#include "view/viewers/drawcommand.h"

/// A change of the icon's size. The canvas makes the step before it scales the image and pushes
/// it afterwards, so the image before holds the old size and the step itself paints nothing.
class Resize : public DrawCommand
{
public:
    Resize(QImage *image, PaintSettings *settings);

protected:
    void apply(QImage &target) override;
};
