#include "view/windows/borderzone.h"

#include <QtGlobal>

Qt::CursorShape BorderZone::cursorAt(const QRect &rect, const QPoint &pos)
{
    const double width = qMax(1, rect.width() - 1);
    const double height = rect.height() - 1;
    const double slope = height / width;
    const double x = pos.x() - rect.left();
    const double y = pos.y() - rect.top();
    const bool aboveFalling = y < x * slope;
    const bool aboveRising = y < height - x * slope;
    const bool nearLeft = x < cornerReach;
    const bool nearRight = x > width - cornerReach;
    const bool nearTop = y < cornerReach;
    const bool nearBottom = y > height - cornerReach;
    if (aboveFalling && aboveRising) // top
        return nearLeft ? Qt::SizeFDiagCursor : nearRight ? Qt::SizeBDiagCursor : Qt::SizeVerCursor;
    if (aboveFalling) // right
        return nearTop ? Qt::SizeBDiagCursor : nearBottom ? Qt::SizeFDiagCursor : Qt::SizeHorCursor;
    if (!aboveRising) // bottom
        return nearLeft ? Qt::SizeBDiagCursor : nearRight ? Qt::SizeFDiagCursor : Qt::SizeVerCursor;
    // left
    return nearTop ? Qt::SizeFDiagCursor : nearBottom ? Qt::SizeBDiagCursor : Qt::SizeHorCursor;
}

BorderZone::Mode BorderZone::modeFor(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::SizeVerCursor:
        return Vertical;
    case Qt::SizeHorCursor:
        return Horizontal;
    case Qt::SizeBDiagCursor:
        return RisingDiagonal;
    case Qt::SizeFDiagCursor:
        return FallingDiagonal;
    default:
        return None;
    }
}

QRect BorderZone::resized(const QRect &frame, Mode mode, const QPoint &lastGlobal, const QPoint &global,
                          const QSize &minimum, const QSize &maximum)
{
    const int dx = lastGlobal.x() - global.x();
    const int dy = lastGlobal.y() - global.y();
    const bool upper = lastGlobal.y() < frame.center().y();
    const bool lefter = lastGlobal.x() < frame.center().x();
    int left = frame.left();
    int top = frame.top();
    int width = frame.width();
    int height = frame.height();
    const auto clampWidth = [&](int value) { return qBound(minimum.width(), value, maximum.width()); };
    const auto clampHeight = [&](int value) { return qBound(minimum.height(), value, maximum.height()); };
    // A side that follows the pointer keeps the opposite side in place, also at the size limits.
    const auto topFollows = [&](int newHeight) {
        const int bottom = top + height;
        height = clampHeight(newHeight);
        top = bottom - height;
    };
    const auto leftFollows = [&](int newWidth) {
        const int right = left + width;
        width = clampWidth(newWidth);
        left = right - width;
    };
    switch (mode) {
    case Vertical:
        if (upper)
            topFollows(height + dy);
        else
            height = clampHeight(height - dy);
        break;
    case Horizontal:
        if (lefter)
            leftFollows(width + dx);
        else
            width = clampWidth(width - dx);
        break;
    case RisingDiagonal:
        if (upper) {
            topFollows(height + dy);
            width = clampWidth(width - dx);
        } else {
            leftFollows(width + dx);
            height = clampHeight(height - dy);
        }
        break;
    case FallingDiagonal:
        if (upper) {
            topFollows(height + dy);
            leftFollows(width + dx);
        } else {
            width = clampWidth(width - dx);
            height = clampHeight(height - dy);
        }
        break;
    case None:
        break;
    }
    return QRect(left, top, width, height);
}
