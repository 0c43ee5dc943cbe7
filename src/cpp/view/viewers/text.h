#pragma once

#include "view/viewers/drawcommand.h"

#include <QString>

/// A text in the settings' font and colour, drawn into the rectangle at (x1, y1) of width
/// x2 - x1 and height y2 - y1.
class Text : public DrawCommand
{
public:
    Text(QImage *image, const QString &text, int x1, int y1, int x2, int y2, PaintSettings *settings);

protected:
    void paint(QPainter &painter) override;

private:
    QString m_text;
    int m_x1;
    int m_y1;
    int m_x2;
    int m_y2;
};
