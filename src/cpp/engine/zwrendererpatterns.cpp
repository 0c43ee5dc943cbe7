// The background patterns of rectangle records (g/4): solid fills, gradients, the bevelled
// pillow and the gloss highlights, always inside a rounded rectangle.
#include "engine/zwrenderer.h"

#include "records/shaperecords.h"
#include "records/zwqobject.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Turned by 180 degrees about the centre of the rectangle.
QTransform halfTurn(const QRectF &rect)
{
    // Sends (px, py) to (2x + w - px, 2y + h - py): for a rectangle at (10, 20) of 100 by 40, the
    // corner (10, 20) lands on (110, 60).
    return QTransform(-1, 0, 0, -1, 2 * rect.x() + rect.width(), 2 * rect.y() + rect.height());
}

// Both ends share one x, so the colour changes only with the height; downward puts the start
// colour at the top.
QLinearGradient vertical(const QRectF &rect, bool downward, const QColor &start,
                         const QColor &end)
{
    QLinearGradient gradient(QPointF(rect.x(), downward ? rect.y() : rect.bottom()),
                             QPointF(rect.x(), downward ? rect.bottom() : rect.y()));
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

// The same gradient with the white highlight stops of the gloss kinds.
QLinearGradient highlight(QLinearGradient gradient, int alpha)
{
    // The copy keeps the end points of the base gradient, so the white fades over the rectangle's
    // full height and not over that of the gloss shape.
    gradient.setStops({{0.0, QColor(255, 255, 255, alpha)}, {1.0, QColor(255, 255, 255, 0)}});
    return gradient;
}

// Degrees of arccos, held to the function's domain: a narrow rectangle would leave it.
double arccosDegrees(double value)
{
    return std::acos(std::max(-1.0, std::min(1.0, value))) * 180.0 / M_PI;
}

// Puts the brush back afterwards, so the fills of one pattern do not affect each other.
void fillWith(QPainter *painter, const QPainterPath &path, const QBrush &brush)
{
    painter->save();
    painter->setBrush(brush);
    painter->drawPath(path);
    painter->restore();
}

} // namespace

// Checks the painter, turns the record into pixels, limits the radius and then paints by kind.
// Most kinds lay down a gradient between the light and dark variants of the record's colour; the
// gloss kinds add a white highlight on top. In the pairs of letters the second one is the first
// turned upside down or with its colours exchanged.
int ZWRenderer::drawMuster(const ZWQobject &rect, QPainter *painter) const
{
    if (!painter)
        return NoPainter;
    // A painter that is not painting has an empty viewport.
    const QRect viewport = painter->viewport();
    if (viewport.width() < 1 || viewport.height() < 1)
        return EmptyViewport;
    const int x = mmToPixels(rect.value<double>(PatternRecord::X), true);
    const int y = mmToPixels(rect.value<double>(PatternRecord::Y), false);
    const int w = mmToPixels(rect.value<double>(PatternRecord::Width), true);
    const int h = mmToPixels(rect.value<double>(PatternRecord::Height), false);
    const int kind = rect.value<quint8>(PatternRecord::Style);
    if (kind == 0)
        return Ok;
    // Nothing is painted for these; the return value leaves the picture to the caller.
    if (kind >= 32 && kind <= 100)
        return PictureBackground;

    // Keeps the corners from meeting: at a height of 20 pixels a radius of 10 stays and 12 becomes
    // 9. For a height of 1 the sum gives -1, which the final limit lifts to 0.
    int radius = mmToPixels(rect.value<double>(PatternRecord::Radius), true);
    if (radius > h / 2)
        radius = h / 2 - 1;
    if (radius > w / 2)
        radius = w / 2 - 1;
    radius = std::max(0, radius);

    // From here on every way out has to restore the painter first.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    const QRectF area(x, y, w, h);
    const QColor base = recordColor(rect, PatternRecord::Color, rect.value<float>(PatternRecord::Opacity));
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);

    // Nothing to paint, and the gloss arcs need a size to divide by.
    if (w < 1 || h < 1) {
        painter->restore();
        // An empty rectangle still tells known kinds from unknown ones, so this range must follow
        // the cases of the switch.
        return kind <= 1 || (kind >= 'e' && kind <= 't') ? Ok : UnknownKind;
    }
    if (kind == 1) {
        fillWith(painter, path, base);
        painter->restore();
        return Ok;
    }
    QColor light, dark;
    lightnessPair(base, light, dark);
    const double left = area.left();
    const double top = area.top();
    const double right = area.left() + w;
    const double bottom = area.top() + h;

    switch (kind) {
    case 'e':
    case 'f':
    case 'g':
    case 'h':
    case 'i':
    case 'j': {
        // One row per kind in the order of the letters, from the light end to the dark end: 'h' is
        // index 3 and runs from left to right. A new kind must keep the letters and rows in step.
        const QPointF ends[6][2] = {
            {{left, top}, {left, bottom}},  {{left, bottom}, {left, top}},
            {{right, top}, {left, top}},    {{left, top}, {right, top}},
            {{left, top}, {right, bottom}}, {{right, bottom}, {left, top}},
        };
        QLinearGradient gradient(ends[kind - 'e'][0], ends[kind - 'e'][1]);
        gradient.setColorAt(0, light);
        gradient.setColorAt(1, dark);
        fillWith(painter, path, gradient);
        break;
    }
    case 'k':
    case 'l': {
        const double factor = m_edgeFactor == 0.0 ? 0.15 : m_edgeFactor;
        // The bevel is at least as deep as the corner radius. A rectangle of 200 by 100 with
        // factor 0.15 and radius 10 gets a depth of 15.
        const double depth = std::max(std::min(w, h) * factor, double(radius));
        const QColor edge = kind == 'k' ? light : dark;
        const QColor centre = kind == 'k' ? dark : light;
        const auto edgeGradient = [&](QPointF from, QPointF to) {
            QLinearGradient gradient(from, to);
            gradient.setColorAt(0, edge);
            gradient.setColorAt(1, centre);
            return gradient;
        };
        // The arcs of the pieces have a radius of depth / 2. Where the outline is less round they
        // leave slivers at the corners, and these show the edge colour laid down here.
        if (depth > radius)
            fillWith(painter, path, edge);
        QPainterPath topPiece;
        topPiece.moveTo(left + depth, top);
        // Qt counts the angles anticlockwise from three o'clock. The arc stops at 135 degrees, on
        // the corner's diagonal, where the left piece begins or ends its own arc, so the two meet
        // in a mitre.
        topPiece.arcTo(QRectF(left, top, depth, depth), 90, 45);
        topPiece.lineTo(left + depth, top + depth);
        topPiece.lineTo(right - depth, top + depth);
        topPiece.arcTo(QRectF(right - depth, top, depth, depth), 45, 45);
        topPiece.closeSubpath();
        QPainterPath leftPiece;
        leftPiece.moveTo(left, top + depth);
        leftPiece.lineTo(left, bottom - depth);
        leftPiece.arcTo(QRectF(left, bottom - depth, depth, depth), 180, 45);
        leftPiece.lineTo(left + depth, bottom - depth);
        leftPiece.lineTo(left + depth, top + depth);
        leftPiece.arcTo(QRectF(left, top, depth, depth), 135, 45);
        leftPiece.closeSubpath();
        // Only the shapes are turned to get the bottom and right pieces. Their gradients are given
        // separately and again run from the outer edge inwards.
        const QTransform turn = halfTurn(area);
        fillWith(painter, topPiece, edgeGradient({left, top}, {left, top + depth}));
        fillWith(painter, turn.map(topPiece), edgeGradient({left, bottom}, {left, bottom - depth}));
        fillWith(painter, leftPiece, edgeGradient({left, top}, {left + depth, top}));
        fillWith(painter, turn.map(leftPiece), edgeGradient({right, top}, {right - depth, top}));
        // With a depth of half the shorter side or more, the four pieces leave no middle.
        if (w - 2 * depth > 0 && h - 2 * depth > 0) {
            QPainterPath middle;
            middle.addRect(QRectF(left + depth, top + depth, w - 2 * depth, h - 2 * depth));
            fillWith(painter, middle, centre);
        }
        break;
    }
    case 'm':
    case 'n': {
        const QLinearGradient gradient = vertical(area, kind == 'm', light, dark);
        fillWith(painter, path, gradient);
        // The lower edge of the gloss is an arch that rises by about k from s at both sides. At
        // 200 by 100, k is 15, s is 30, rg about 334 and a about 72.6 degrees, so the sweep is
        // about 35 degrees and the gloss is 30 pixels deep at the sides and 15 in the middle.
        const double k = std::min(w, h) * 0.15;
        const double s = h * 0.3;
        const double rg = (double(w) * w * 0.25 + k) / (2 * k);
        const double a = arccosDegrees((w / 2.0) / rg);
        QPainterPath gloss;
        gloss.moveTo(left, top);
        gloss.lineTo(right, top);
        gloss.lineTo(right, top + s);
        const QPointF centre(left + w / 2.0, top + s - k + rg);
        gloss.arcTo(QRectF(centre.x() - rg, centre.y() - rg, 2 * rg, 2 * rg), a, 2 * (90 - a));
        gloss.closeSubpath();
        if (kind == 'n')
            gloss = halfTurn(area).map(gloss);
        // The gloss has square corners and would stick out of a rounded outline. The clip lasts
        // until the restore at the end.
        painter->setClipPath(path, Qt::ReplaceClip);
        fillWith(painter, gloss, highlight(gradient, 229));
        break;
    }
    case 'o':
    case 'p': {
        const QLinearGradient gradient = vertical(area, kind == 'o', light, dark);
        fillWith(painter, path, gradient);
        const double m = std::min(w, h);
        // The highlight is a hook that follows the left and top edges at a distance of q. With a
        // shorter side of 100 it keeps 5 pixels away, ends at the right in a round tip 4 pixels
        // thick and tapers down the left side to 80 percent of the height.
        const double q = m * 0.05;
        QPainterPath swoosh;
        swoosh.moveTo(left + q, top + 0.8 * h);
        swoosh.lineTo(left + q, top + 2 * q);
        swoosh.arcTo(QRectF(left + q, top + q, q, q), 180, -90);
        swoosh.arcTo(QRectF(left + 0.95 * w - 0.04 * m, top + q, 0.04 * m, 0.04 * m), 90, -180);
        swoosh.lineTo(left + q + 0.16 * m, top + q + 0.08 * m);
        swoosh.arcTo(QRectF(left + 0.16 * m, top + q + 0.08 * m, q, q), 90, 70);
        swoosh.closeSubpath();
        if (kind == 'p')
            swoosh = halfTurn(area).map(swoosh);
        fillWith(painter, swoosh, highlight(gradient, 204));
        break;
    }
    case 'q':
    case 'r': {
        const bool high = kind == 'q';
        fillWith(painter, path, vertical(area, high, light, dark));
        const double cx = std::trunc(left + w / 2.0);
        // The glow is centred on the light edge, with its brightest point a tenth of the height
        // inside. White has faded out at 0.7 of the way and stays transparent beyond, so the base
        // gradient shows unchanged there.
        QRadialGradient glow(QPointF(cx, std::trunc(high ? top : bottom)),
                             std::min(w / 2.0, h / 2.0),
                             QPointF(cx, std::trunc(top + (high ? 0.1 : 0.9) * h)));
        glow.setColorAt(0, QColor(255, 255, 255, 229));
        glow.setColorAt(0.7, QColor(255, 255, 255, 0));
        fillWith(painter, path, glow);
        break;
    }
    case 's':
    case 't': {
        const QLinearGradient gradient = vertical(area, kind == 's', light, dark);
        fillWith(painter, path, gradient);
        const double k = std::min(w, h) * 0.15;
        const double rg = (double(w) * w * 0.25 + k) / (2 * k);
        const double a = arccosDegrees((w / 2.0) / rg);
        QPainterPath gloss;
        gloss.moveTo(left, top);
        gloss.lineTo(right, top);
        gloss.lineTo(right, top + k);
        // The circle lies above its lowest point at top + 2k, so this gloss hangs deepest in the
        // middle, unlike the arch of 'm' and 'n': at 200 by 100 it reaches 30 pixels down.
        const QPointF centre(left + w / 2.0, top + 2 * k - rg);
        gloss.arcTo(QRectF(centre.x() - rg, centre.y() - rg, 2 * rg, 2 * rg), -a, -2 * a);
        gloss.closeSubpath();
        if (kind == 't')
            gloss = halfTurn(area).map(gloss);
        painter->save();
        painter->setClipPath(path, Qt::ReplaceClip);
        fillWith(painter, gloss, highlight(gradient, 229));
        painter->restore();
        break;
    }
    // Reached by kinds 2 to 31 and by those above 't'.
    default:
        painter->restore();
        return UnknownKind;
    }
    painter->restore();
    return Ok;
}
