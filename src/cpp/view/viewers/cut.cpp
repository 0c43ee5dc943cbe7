#include "view/viewers/cut.h"

#include <algorithm>

Cut::Cut(QImage *image, int x1, int y1, int x2, int y2, PaintSettings *settings)
    : DrawCommand(image, CutKind, settings), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
}

void Cut::apply(QImage &target)
{
    if (target.isNull())
        return;
    if (target.format() != QImage::Format_ARGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);
    const int left = std::max(0, std::min(m_x1, m_x2));
    const int right = std::min(target.width() - 1, std::max(m_x1, m_x2));
    const int top = std::max(0, std::min(m_y1, m_y2));
    const int bottom = std::min(target.height() - 1, std::max(m_y1, m_y2));
    if (right < left)
        return;
    for (int y = top; y <= bottom; ++y) {
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        std::fill(line + left, line + right + 1, Cleared);
    }
}
