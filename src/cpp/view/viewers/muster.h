#pragma once

#include "view/viewers/drawcommand.h"

#include <QByteArray>

class ZWRenderer;

/// The form renderer's pattern (g/4) drawn into the icon from the canvas's record, whose
/// position and size the canvas has filled. A result code of the renderer is not reported.
class Muster : public DrawCommand
{
public:
    Muster(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    QByteArray m_record;
    ZWRenderer *m_renderer; // the context's
};
