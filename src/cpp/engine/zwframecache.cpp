/*
 * Replays a drawing from stored pixels as long as nothing that shaped it has changed. paint first
 * sorts out the cases it cannot keep, which end in a direct call of draw, then cuts the bounds to
 * what the clips let through. The inputs, that rectangle and the painter's state form a byte key;
 * a hit over a matching background is copied, otherwise draw runs between two snapshots that
 * become the new entry. The pixel helpers rely on paint having checked the depth and the
 * rectangle.
 */
#include "engine/zwframecache.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A frame larger than this is drawn directly: copying it costs about as much as drawing it.
constexpr int MaxCachedPixels = 512 * 512;

bool integralTranslation(const QTransform &transform)
{
    // Under a scale, a rotation or a fractional offset the result would be more than a whole-pixel
    // shift: dx 12.0 passes, 12.5 does not.
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
           && transform.dy() == std::floor(transform.dy());
}

// Copies the raw bytes of the value, so T must be trivially copyable and free of padding, whose
// stray bytes would make equal keys differ.
template <typename T>
void appendKey(QByteArray &bytes, const T &value)
{
    bytes.append(reinterpret_cast<const char *>(&value), int(sizeof(T)));
}

// The pixels of rect, row after row. The engine paints through the image's data pointer, so
// it is read and written through that pointer: a detach would leave the painter elsewhere.
QByteArray imagePixels(const QImage &image, const QRect &rect)
{
    const int rowBytes = rect.width() * 4;
    // The copy is packed, without the image's line padding: 10 by 3 pixels take 120 bytes whatever
    // bytesPerLine is.
    QByteArray bytes(rowBytes * rect.height(), Qt::Uninitialized);
    for (int row = 0; row < rect.height(); ++row)
        std::memcpy(bytes.data() + row * rowBytes,
                    image.constBits() + (rect.y() + row) * image.bytesPerLine() + rect.x() * 4, rowBytes);
    return bytes;
}

bool samePixels(const QImage &image, const QRect &rect, const QByteArray &bytes)
{
    const int rowBytes = rect.width() * 4;
    for (int row = 0; row < rect.height(); ++row) {
        if (std::memcmp(bytes.constData() + row * rowBytes,
                        image.constBits() + (rect.y() + row) * image.bytesPerLine() + rect.x() * 4, rowBytes))
            return false;
    }
    return true;
}

void putPixels(const QImage &image, const QRect &rect, const QByteArray &bytes)
{
    const int rowBytes = rect.width() * 4;
    uchar *bits = const_cast<uchar *>(image.constBits());
    for (int row = 0; row < rect.height(); ++row)
        std::memcpy(bits + (rect.y() + row) * image.bytesPerLine() + rect.x() * 4,
                    bytes.constData() + row * rowBytes, rowBytes);
}

} // namespace

ZWFrameCache::ZWFrameCache(int limitBytes)
{
    m_cache.setMaxCost(std::max(0, limitBytes));
}

void ZWFrameCache::setLimit(int bytes)
{
    m_cache.setMaxCost(std::max(0, bytes));
}

void ZWFrameCache::paint(QPainter *painter, const QRect &bounds, const QByteArray &inputs,
                         const std::function<void()> &draw)
{
    QPaintEngine *engine = painter->paintEngine();
    const qint64 pixelCount = qint64(bounds.width()) * bounds.height();
    if (m_cache.maxCost() == 0 || bounds.isEmpty() || pixelCount > MaxCachedPixels || !engine
        || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image) {
        draw();
        return;
    }
    const QImage &image = *static_cast<const QImage *>(engine->paintDevice());
    const QTransform device = painter->deviceTransform();
    const QTransform logical = painter->transform();
    if (image.depth() != 32 || !integralTranslation(device) || !integralTranslation(logical)) {
        draw();
        return;
    }
    // Nothing outside the clips is touched, so the kept pixels are those of the bounds inside
    // them; a clip of several rectangles that cuts the bounds leaves the frame uncached.
    QRect area = bounds;
    const QPoint offset(int(device.dx()), int(device.dy()));
    // The system clip is in device pixels, hence the shift by -offset before it meets the logical
    // area; the painter's clipRegion is logical already.
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty())
        area &= systemClip.boundingRect().translated(-offset);
    QRegion clip;
    if (painter->hasClipping()) {
        clip = painter->clipRegion();
        area &= clip.boundingRect();
    }
    const QRect target = area.translated(offset);
    if (area.isEmpty() || !image.rect().contains(target)
        || (painter->hasClipping() && !QRegion(area).subtracted(clip).isEmpty())
        || (!systemClip.isEmpty() && !QRegion(target).subtracted(systemClip).isEmpty())) {
        draw();
        return;
    }

    QByteArray key = inputs;
    // The appended part has a fixed length, so inputs of different lengths cannot give the same
    // key. With target in the key, the rows of a hit have the size that samePixels and putPixels
    // expect.
    appendKey(key, bounds);
    appendKey(key, target);
    appendKey(key, int(image.format()));
    appendKey(key, int(painter->compositionMode()));
    appendKey(key, int(painter->renderHints()));
    appendKey(key, painter->opacity());
    appendKey(key, painter->brushOrigin());
    if (const Entry *entry = m_cache.object(key)) {
        if (samePixels(image, target, entry->before)) {
            putPixels(image, target, entry->after);
            return;
        }
    }
    // A changed background under an unchanged key also arrives here; the insert below then
    // replaces the old entry.
    auto *entry = new Entry{imagePixels(image, target), {}};
    draw();
    entry->after = imagePixels(image, target);
    // The cache takes ownership and deletes the entry at once if its cost exceeds the limit, so
    // entry must not be used afterwards.
    m_cache.insert(key, entry, entry->before.size() + entry->after.size());
}
