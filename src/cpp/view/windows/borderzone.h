#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

/// Moving and resizing of the client's frameless windows by their border band: which edge or
/// corner a pointer position names, the resize mode that cursor shape stands for, and the new
/// geometry a drag gives.
class BorderZone
{
public:
    static constexpr int cornerReach = 10;

    enum Mode { None = 0, Vertical = 1, Horizontal = 2, RisingDiagonal = 3, FallingDiagonal = 4 };

    /// The cursor shape at pos (window coordinates) inside the band of a window of rect: the
    /// two diagonals split the rectangle into a top, right, bottom and left zone, and within
    /// cornerReach pixels of a corner the diagonal shape shows.
    static Qt::CursorShape cursorAt(const QRect &rect, const QPoint &pos);
    /// The resize mode a cursor shape stands for.
    static Mode modeFor(Qt::CursorShape shape);
    /// The geometry after the pointer went from lastGlobal to global while resizing in mode:
    /// the edge nearer the press (above or below, left or right of the frame's centre) follows
    /// the pointer; the size stays within minimum and maximum.
    static QRect resized(const QRect &frame, Mode mode, const QPoint &lastGlobal, const QPoint &global,
                         const QSize &minimum, const QSize &maximum);
};
