#pragma once

#include "view/viewers/drawcommand.h"

#include <QByteArray>

class ZWRenderer;

/// The form renderer's symbol (g/8) drawn into the icon from the canvas's record, whose
/// position and size the canvas has filled. A result code of the renderer is not reported.
class Symbol : public DrawCommand
{
public:
    Symbol(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    QByteArray m_record;
    ZWRenderer *m_renderer; // the context's
};
