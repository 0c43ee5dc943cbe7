#pragma once

#include <QByteArray>
#include <QCache>

#include <functional>

class QPainter;
class QRect;

// Drawn frames kept as the device pixels before and after the drawing, so that a repaint over
// the same pixels copies the result instead of rasterising again. A kept result is used only
// when the caller's inputs, the painter's state and position and every pixel under the frame
// are the same as when it was drawn, so what ends on the device is the same to the bit. Only
// raster images of 32 bits per pixel under an integral translation, with the frame wholly
// inside the device and its clip, are kept; anything else is drawn directly. GUI thread only.
class ZWFrameCache
{
public:
    explicit ZWFrameCache(int limitBytes);

    // Bytes of pixels kept at most, the least recently used dropped first; 0 keeps none.
    void setLimit(int bytes);
    int limit() const { return m_cache.maxCost(); }

    // Paints with draw, or copies its kept result. bounds holds every pixel draw may touch, in
    // the painter's logical coordinates; inputs holds every value draw reads besides the painter.
    void paint(QPainter *painter, const QRect &bounds, const QByteArray &inputs,
               const std::function<void()> &draw);

private:
    struct Entry
    {
        QByteArray before;
        QByteArray after;
    };

    QCache<QByteArray, Entry> m_cache;
};
