// Frame (g/6), pattern (g/4) and symbol (g/8) records for renderer tests and benchmarks,
// placed in whole pixels of a renderer with RenderRecords::Mm millimetres per pixel.
#pragma once

#include "records/zwqrecords.h"

#include <QColor>
#include <QImage>
#include <QRect>

namespace RenderRecords {

// 0.25 mm per pixel on both axes: whole pixels are easy to write as millimetres.
constexpr double Mm = 0.25;

inline void setRgb(ZWQobject &record, int offset, const QColor &color)
{
    record.setValue<float>(offset, float(color.redF()));
    record.setValue<float>(offset + 4, float(color.greenF()));
    record.setValue<float>(offset + 8, float(color.blueF()));
}

inline void setPixelRect(ZWQobject &record, int offset, const QRect &rect)
{
    record.setValue<double>(offset, rect.x() * Mm);
    record.setValue<double>(offset + 8, rect.y() * Mm);
    record.setValue<double>(offset + 16, rect.width() * Mm);
    record.setValue<double>(offset + 24, rect.height() * Mm);
}

// A frame of the style around rect, widthPx wide with corner radius radiusPx; colour 1 and 2.
inline ZWQbcgrahm frame(int style, const QRect &rect, int widthPx, int radiusPx,
                        const QColor &color1 = Qt::red, const QColor &color2 = Qt::blue,
                        float alpha = 1.0f)
{
    ZWQbcgrahm record;
    record.setValue<quint8>(8, quint8(style));
    record.setValue<float>(12, alpha);
    setRgb(record, 16, color1);
    setRgb(record, 28, color2);
    record.setValue<double>(40, radiusPx * Mm);
    record.setValue<double>(48, widthPx * Mm);
    setPixelRect(record, 80, rect);
    return record;
}

inline ZWQbcgrect pattern(int kind, const QRect &rect, const QColor &color, int radiusPx = 0,
                          float alpha = 1.0f)
{
    ZWQbcgrect record;
    record.setValue<quint8>(8, quint8(kind));
    record.setValue<float>(16, alpha);
    setRgb(record, 20, color);
    record.setValue<double>(32, radiusPx * Mm);
    setPixelRect(record, 64, rect);
    return record;
}

// Colour 1 (outline) red, colour 2 (fill) green unless given.
inline ZWQbcgsym symbol(int kind, int flags, const QRect &rect, float rotation = 0.0f,
                        const QColor &outline = Qt::red, const QColor &fill = Qt::green)
{
    ZWQbcgsym record;
    record.setValue<quint8>(8, quint8(kind));
    record.setValue<quint8>(9, quint8(flags));
    record.setValue<float>(16, 1.0f);
    record.setValue<float>(20, rotation);
    setRgb(record, 24, outline);
    setRgb(record, 36, fill);
    setPixelRect(record, 72, rect);
    return record;
}

inline QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The smallest rectangle holding every pixel that is not fully transparent.
inline QRect paintedArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Whether two colours (alpha included, compared premultiplied) lie within tolerance per channel.
inline bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    const QRgb a = qPremultiply(actual.rgba());
    const QRgb e = qPremultiply(expected.rgba());
    return qAbs(qRed(a) - qRed(e)) <= tolerance && qAbs(qGreen(a) - qGreen(e)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(e)) <= tolerance && qAbs(qAlpha(a) - qAlpha(e)) <= tolerance;
}

inline QString describe(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace RenderRecords
