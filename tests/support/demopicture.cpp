/*
 * Draws an icon as a PNG in memory, with its geometry given on a square of side 1 that the painter
 * scales to the wanted size. signNamed turns a script's word into a sign, and png paints the
 * background, sets the white pen and lets drawSign add the strokes. drawSign relies on that scale,
 * pen and empty brush being set beforehand.
 */
#include "demopicture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace {

constexpr int SmallestPicture = 8;
constexpr int LargestPicture = 256;

// The sign on a square of side 1, drawn in white with the pen of a stroke sign.
void drawSign(QPainter &painter, DemoPicture::Sign sign)
{
    switch (sign) {
    case DemoPicture::Sign::Check:
        painter.drawPolyline(QPolygonF({{0.27, 0.52}, {0.43, 0.68}, {0.74, 0.34}}));
        break;
    case DemoPicture::Sign::Cross:
        painter.drawLine(QPointF(0.32, 0.32), QPointF(0.68, 0.68));
        painter.drawLine(QPointF(0.68, 0.32), QPointF(0.32, 0.68));
        break;
    case DemoPicture::Sign::Again: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: the
        // arc starts at 60 degrees and runs 270, leaving a gap at the right. The arrow head's tip
        // lies close to the 60 degree end.
        const QRectF ring(0.28, 0.28, 0.44, 0.44);
        painter.drawArc(ring, 60 * 16, 270 * 16);
        // The arrow head at the ring's open end, pointing on around it.
        painter.drawPolyline(QPolygonF({{0.50, 0.19}, {0.62, 0.29}, {0.50, 0.39}}));
        break;
    }
    case DemoPicture::Sign::Page:
        painter.drawRect(QRectF(0.32, 0.24, 0.36, 0.52));
        painter.drawLine(QPointF(0.41, 0.40), QPointF(0.59, 0.40));
        painter.drawLine(QPointF(0.41, 0.55), QPointF(0.59, 0.55));
        break;
    case DemoPicture::Sign::Star: {
        QPolygonF star;
        // The ten corners lie 36 degrees apart and alternate between the outer and inner radius.
        // Point 0 has the angle -90 degrees, which is upwards because y grows downwards: (0.5,
        // 0.23).
        for (int point = 0; point < 10; ++point) {
            const double radius = point % 2 == 0 ? 0.30 : 0.13;
            const double angle = M_PI * (point / 5.0 - 0.5);
            star << QPointF(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
        }
        painter.setBrush(Qt::white);
        painter.drawPolygon(star);
        break;
    }
    case DemoPicture::Sign::Pen:
        painter.drawLine(QPointF(0.34, 0.66), QPointF(0.68, 0.32));
        painter.drawLine(QPointF(0.28, 0.72), QPointF(0.31, 0.69));
        break;
    case DemoPicture::Sign::Minus:
        painter.drawLine(QPointF(0.30, 0.50), QPointF(0.70, 0.50));
        break;
    }
}

} // namespace

std::optional<DemoPicture::Sign> DemoPicture::signNamed(const QByteArray &word)
{
    static const QList<QPair<QByteArray, Sign>> signs = {
        {"check", Sign::Check}, {"cross", Sign::Cross}, {"again", Sign::Again}, {"page", Sign::Page},
        {"star", Sign::Star},   {"pen", Sign::Pen},     {"minus", Sign::Minus},
    };
    // The comparison is exact, so "Check" with a capital gives nothing.
    for (const auto &sign : signs) {
        if (sign.first == word)
            return sign.second;
    }
    return std::nullopt;
}

QByteArray DemoPicture::png(Sign sign, QRgb colour, int pixels)
{
    // Sizes outside the limits are drawn at the nearest one: 0 gives 8 and 1000 gives 256.
    const int side = qBound(SmallestPicture, pixels, LargestPicture);
    QImage image(side, side, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and those outside the rounded corners are not painted
    // later.
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // save reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale applies to the pen too: its width of 0.10 becomes 6.4 pixels on a side of 64.
        painter.scale(side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(colour));
        painter.drawRoundedRect(QRectF(0.04, 0.04, 0.92, 0.92), 0.16, 0.16);
        QPen pen(Qt::white, 0.10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        drawSign(painter, sign);
    }
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return file;
}
