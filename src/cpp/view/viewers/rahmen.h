#pragma once

#include "view/viewers/drawcommand.h"

#include <QByteArray>

class ZWRenderer;

/// The form renderer's frame (g/6), all four sides, drawn into the icon from the canvas's record, whose
/// position and size the canvas has filled. A result code of the renderer is not reported.
class Rahmen : public DrawCommand
{
public:
    Rahmen(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    QByteArray m_record;
    ZWRenderer *m_renderer; // the context's
};
