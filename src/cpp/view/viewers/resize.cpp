/*
 * Supplies the size-change step, whose apply leaves the target's pixels alone.
 */
#include "view/viewers/resize.h"

Resize::Resize(QImage *image, PaintSettings *settings) : DrawCommand(image, ResizeKind, settings) {}

void Resize::apply(QImage &) {}
