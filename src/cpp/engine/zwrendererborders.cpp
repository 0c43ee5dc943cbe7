// The frames of frame records (g/6): flat rings, the drop shadow and the bevelled styles with
// square or rounded corners.
#include "engine/zwrenderer.h"

#include "engine/zwframecache.h"

#include "records/shaperecords.h"
#include "records/zwqobject.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Turned away before the line width is looked at, so this style reports UnknownKind even where a
// zero width would give Ok.
constexpr int NotDrawableStyle = 32;
constexpr int ShadowStyle = 7;
// Pixels around a kept frame's rectangle, and the longest side of a kept frame.
constexpr int CacheMargin = 4;
// The limit itself is excluded: a side of 511 pixels can be kept, one of 512 is drawn directly.
constexpr int MaxCachedSide = 512;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (radius > 0.0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

// The area between an outer and an inner rounded rectangle.
QPainterPath ring(const QRectF &outer, double outerRadius, const QRectF &inner, double innerRadius)
{
    // Under the odd-even rule the inner shape, lying inside the outer one, is covered twice and so
    // stays open. A radius of 0 on either edge gives that edge square corners.
    QPainterPath path = roundedRect(outer, outerRadius);
    path.addPath(roundedRect(inner, innerRadius));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPolygonF quad(QPointF a, QPointF b, QPointF c, QPointF d)
{
    QPolygonF polygon;
    polygon << a << b << c << d;
    return polygon;
}

// One corner of a bevel: where it sits, how its piece is turned, and its two fillers in device
// coordinates.
struct Corner
{
    QPointF point;
    double rotation;
    QTransform transform;
    QPolygonF horizontalFiller;
    QPolygonF verticalFiller;
};

// A colour per channel as integers, for the twelfths of the turning corners.
struct Channels
{
    int v[4];
    explicit Channels(const QColor &c) : v{c.red(), c.green(), c.blue(), c.alpha()} {}
};

// Colour number i on the way from start to end, in steps of a twelfth. The integer division drops
// the remainder: from 200 to 100 each step is 8, so i = 11 gives 112 rather than 100, and a
// channel that differs by less than 12 keeps its start value.
QColor stepped(const QColor &start, const QColor &end, int i)
{
    const Channels from(start);
    const Channels to(end);
    int out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = qBound(0, from.v[k] - i * ((from.v[k] - to.v[k]) / 12), 255);
    return QColor(out[0], out[1], out[2], out[3]);
}

} // namespace

// Picks the four bevel colours: a is the outer and b the inner edge of the left and top sides, c
// the outer and d the inner edge of the right and bottom sides. The out parameters come in the
// order a, b, d, c, and since all are QColor the compiler would not notice a caller that swaps the
// last two.
void ZWRenderer::frameColors(const ZWQobject &frame, QColor &a, QColor &b, QColor &d, QColor &c)
{
    const float alpha = frame.value<float>(FrameRecord::Opacity);
    const QColor one = recordColor(frame, FrameRecord::Color1, alpha);
    const QColor two = recordColor(frame, FrameRecord::Color2, alpha);
    switch (frame.value<quint8>(FrameRecord::Style)) {
    case 1:
        a = b = c = d = two;
        break;
    case 2:
        a = b = c = d = one;
        break;
    case 3:
        a = two;
        b = darkerSecondColor(frame);
        c = one;
        d = lighterFirstColor(frame);
        break;
    case 4:
        a = lighterFirstColor(frame);
        b = one;
        c = two;
        d = darkerSecondColor(frame);
        break;
    case 5:
        a = two;
        b = one;
        c = one;
        d = two;
        break;
    case 6:
        a = one;
        b = two;
        c = two;
        d = one;
        break;
    case ShadowStyle:
        // paintBorder runs the shadow's gradients from c to a, so the grey starts at 0.6 alpha
        // beside the inner rectangle and fades to nothing at the outer edge.
        a = QColor::fromRgbF(0.6, 0.6, 0.6, 0.0);
        b = c = d = QColor::fromRgbF(0.6, 0.6, 0.6, 0.6);
        break;
    case 8:
        // withAlpha replaces the alpha the colour already has, so the record's opacity does not
        // scale the 0.2 and 0.6 of these styles.
        a = c = withAlpha(one, 0.2);
        b = d = withAlpha(one, 0.6);
        break;
    case 9:
        a = c = withAlpha(two, 0.2);
        b = d = withAlpha(two, 0.6);
        break;
    case FrameRecord::FocusStyle:
        a = c = two;
        b = d = withAlpha(two, 0.0);
        break;
    default:
        // Invalid colours are harmless for styles outside the list, because paintBorder returns
        // UnknownKind before it uses them.
        a = b = c = d = QColor();
        break;
    }
}

// Settles the cases that draw nothing, then lets the frame cache either run paintBorder or reuse
// an earlier result. The order of the checks decides the answer: a zero width returns Ok before a
// missing background colour can return InvalidColor.
int ZWRenderer::drawBorder(const ZWQobject &frame, QPainter *painter, int sides,
                           const QColor *background) const
{
    if (!painter)
        return NoPainter;
    // A painter that is not painting has an empty viewport.
    const QRect viewport = painter->viewport();
    if (viewport.width() < 1 || viewport.height() < 1)
        return EmptyViewport;
    const int style = frame.value<quint8>(FrameRecord::Style);
    if (style == NotDrawableStyle)
        return UnknownKind;
    if (style == 0)
        return Ok;
    const double widthMm = frame.value<double>(FrameRecord::LineWidth);
    // The focus style goes on even at zero width, since its frame is raised to at least 3 pixels
    // further down.
    if (widthMm == 0.0 && style != FrameRecord::FocusStyle)
        return Ok;
    const QColor backgroundColor = background ? *background : QColor();
    const bool withBackground = sides & BackgroundPart;
    if (withBackground && !backgroundColor.isValid())
        return InvalidColor;
    // These styles bypass the cache: paintBorder fills at most their background part and then
    // reports UnknownKind, an answer that would be lost if a kept picture were used instead.
    if (style > FrameRecord::FocusStyle)
        return paintBorder(frame, painter, sides, backgroundColor);

    // The frame keeps inside its rectangle, antialiasing and the slight overshoot of the
    // rounded corners' wedges aside; frames wider than half their rectangle are drawn directly.
    const int x = mmToPixels(frame.value<double>(FrameRecord::X), true);
    const int y = mmToPixels(frame.value<double>(FrameRecord::Y), false);
    const int w = mmToPixels(frame.value<double>(FrameRecord::Width), true);
    const int h = mmToPixels(frame.value<double>(FrameRecord::Height), false);
    int n = mmToPixels(widthMm, true);
    if (style == FrameRecord::FocusStyle)
        n = std::max(n, 3);
    // Stays a null rectangle unless the frame qualifies for keeping. For a frame of 100 by 40
    // pixels the line may be up to 20 pixels wide.
    QRect bounds;
    // A record's position may be the largest pixel value: the kept area's sums must not overflow.
    constexpr int FarthestCached = std::numeric_limits<int>::max() - MaxCachedSide - CacheMargin;
    if (n > 0 && w > 0 && h > 0 && n <= std::min(w, h) / 2 && w < MaxCachedSide && h < MaxCachedSide
        && x < FarthestCached && y < FarthestCached)
        bounds = QRect(x, y, w, h).adjusted(-CacheMargin, -CacheMargin, CacheMargin, CacheMargin);

    // The key of a kept frame: the raw bytes of the values that decide its look. Whatever else
    // paintBorder, frameColors or their colour helpers come to read must be added here, or a frame
    // kept for other values would be shown.
    QByteArray inputs;
    inputs.reserve(160);
    // Copies the object's own bytes, so it suits plain numbers and QRgba64 but not types that hold
    // pointers, whose bytes say nothing about the content.
    const auto add = [&inputs](const auto &value) {
        inputs.append(reinterpret_cast<const char *>(&value), int(sizeof(value)));
    };
    add(style);
    add(sides);
    // An invalid colour gets here only without BackgroundPart, and paintBorder then does not use
    // the background, so the substitute cannot stand for a visible colour.
    add(backgroundColor.isValid() ? backgroundColor.rgba64() : QRgba64());
    add(m_mmPerPixelX);
    add(m_mmPerPixelY);
    add(m_lightnessDelta);
    add(m_edgeFactor);
    add(frame.value<float>(FrameRecord::Opacity));
    // Walks the record in steps of one float, from the first colour up to the radius. A field of
    // another size placed in that span would break the walk.
    for (int offset = FrameRecord::Color1; offset < FrameRecord::Radius; offset += 4)
        add(frame.value<float>(offset));
    for (int offset : {FrameRecord::Radius, FrameRecord::LineWidth, FrameRecord::X, FrameRecord::Y,
                       FrameRecord::Width, FrameRecord::Height})
        add(frame.value<double>(offset));
    // Keeps Ok when the cache does not call the function below. That is correct because
    // paintBorder returns nothing but Ok for the styles that get this far, 1 to FocusStyle.
    int result = Ok;
    m_frameCache->paint(painter, bounds, inputs,
                        [&] { result = paintBorder(frame, painter, sides, backgroundColor); });
    // What painting leaves set on the painter, kept or not.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    return result;
}

// Works out the pixel geometry and the four colours, fills the background part and then branches
// by style: the flat ring and the shadow finish early, the others are put together from four
// corner pieces and four sides. It leaves antialiasing on and the pen off, which drawBorder
// repeats for the case that this method did not run.
int ZWRenderer::paintBorder(const ZWQobject &frame, QPainter *painter, int sides,
                            const QColor &backgroundColor) const
{
    const int style = frame.value<quint8>(FrameRecord::Style);
    const double widthMm = frame.value<double>(FrameRecord::LineWidth);
    const bool withBackground = sides & BackgroundPart;
    // Whole pixels, kept as doubles: sums of lengths near the int range must not overflow.
    const double x = mmToPixels(frame.value<double>(FrameRecord::X), true);
    const double y = mmToPixels(frame.value<double>(FrameRecord::Y), false);
    const double w = mmToPixels(frame.value<double>(FrameRecord::Width), true);
    const double h = mmToPixels(frame.value<double>(FrameRecord::Height), false);
    const double one = mmToPixels(1.0, true);
    double radius = mmToPixels(frame.value<double>(FrameRecord::Radius), true);
    // A corner radius over half the width is dropped rather than reduced: at a width of 30 pixels
    // a radius of 15 stays, while 16 gives square corners.
    if (radius < 0 || w < 2 * radius)
        radius = 0;
    double n = mmToPixels(widthMm, true);
    if (style == FrameRecord::FocusStyle)
        n = std::max(n, 3.0);
    // p is the depth of a corner piece, d the radius of the inner edge and s the part of the line
    // width that the corner piece does not reach. With n = 4 and radius 10 they are 4, 6 and 0;
    // with n = 10 and radius 4 they are 4, 0 and 6, and fillers have to close those 6 pixels.
    const double p = radius == 0 || radius > n ? n : radius;
    const double d = std::max(0.0, radius - n);
    const double s = std::floor(n - p + 0.5);

    const QRectF outer(x, y, w, h);
    const QRectF inner = outer.adjusted(n, n, -n, -n);
    // The background part is a strip one millimetre wide along the inside of the frame.
    const QRectF band = inner.adjusted(one, one, -one, -one);
    // One pixel in from the outline, so that the background laid under a bevel does not show along
    // its outer edge.
    const QRectF outer1(x + 1, y + 1, w - 2, h - 2);
    QColor colorA, colorB, colorC, colorD;
    frameColors(frame, colorA, colorB, colorD, colorC);

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // Comes before the style test, so a style that ends in UnknownKind still gets its background
    // strip.
    if (withBackground)
        fillPath(painter, ring(inner, d, band, d), backgroundColor);
    if (style < 1 || style > FrameRecord::FocusStyle)
        return UnknownKind;

    // All four colours are equal for these styles. One requested side is enough to draw the
    // complete ring.
    if (style == 1 || style == 2) {
        if (sides & AllSides) {
            painter->save();
            // Source mode writes the colour with its own alpha in place of what is there, so a
            // translucent ring does not mix with the background below it.
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->setBrush(style == 1 ? colorA : colorC);
            painter->drawPath(ring(outer, radius, inner, d));
            painter->restore();
        }
        return Ok;
    }

    if (style == ShadowStyle) {
        painter->save();
        const double ir = inner.right();
        const double it = inner.top();
        const double ib = inner.bottom();
        const double il = inner.left();
        QLinearGradient right(ir, ib, ir + n, ib);
        right.setColorAt(0, colorC);
        right.setColorAt(1, colorA);
        painter->setBrush(right);
        // Both shadow bands are shifted down and right by n and meet on the diagonal from (ir, ib)
        // to (ir + n, ib + n). Along it both gradients have come equally far, so the join does not
        // show. With an outer rectangle of 100 by 50 at the origin and n = 5, the right band
        // starts at y = 5 on its inner edge and at y = 10 on its outer one.
        painter->drawPolygon(quad({ir, it}, {ir + n, it + n}, {ir + n, ib + n}, {ir, ib}));
        QLinearGradient bottom(ir, ib, ir, ib + n);
        bottom.setColorAt(0, colorC);
        bottom.setColorAt(1, colorA);
        painter->setBrush(bottom);
        painter->drawPolygon(quad({il, ib}, {il + n, ib + n}, {ir + n, ib + n}, {ir, ib}));
        painter->restore();
        return Ok;
    }

    if (style != 8 && style != 9) {
        // Styles 8 and 9 are translucent by design and get neither the dot nor a background
        // underneath.
        if (n == 0.0) {
            // A negative frame width: only a dot marks the element.
            const QPointF centre(inner.right() - 6 * one, inner.bottom() - 6 * one);
            QPainterPath dot;
            dot.addEllipse(centre, one / 2, one / 2);
            fillPath(painter, dot, colorC);
        } else if (withBackground) {
            fillPath(painter, ring(outer1, p, inner, d), backgroundColor);
        }
    }

    // Corners: top-left, top-right, bottom-left, bottom-right, each with the two sides it joins.
    const int joins[4] = {LeftSide | TopSide, TopSide | RightSide, LeftSide | BottomSide,
                          RightSide | BottomSide};
    Corner corners[4] = {
        {{x + p, y + p}, 0.0, {}, {}, {}},
        {{x + w - p, y + p}, 90.0, {}, {}, {}},
        {{x + p, y + h - p}, -90.0, {}, {}, {}},
        {{x + w - p, y + h - p}, 180.0, {}, {}, {}},
    };
    const bool rounded = radius != 0;
    for (int i = 0; i < 4; ++i) {
        Corner &corner = corners[i];
        // QTransform applies the call made last first: a piece is turned about its own origin and
        // then moved to the corner. Every piece can therefore be described as if it belonged to
        // the top-left corner.
        corner.transform.translate(corner.point.x(), corner.point.y());
        corner.transform.rotate(corner.rotation);
        // Fillers are needed only where the line is wider than the corner radius. The two quads
        // split the gap along the diagonal from the pivot to (s, s), which is the inner corner of
        // the frame, and each is later painted with the side it continues.
        if (rounded && s > 0 && (sides & joins[i]) == joins[i]) {
            corner.horizontalFiller =
                corner.transform.map(quad({0, 0}, {s, s}, {-p, s}, {-p, 0}));
            corner.verticalFiller = corner.transform.map(quad({0, 0}, {s, s}, {s, -p}, {0, -p}));
        }
    }

    if (!rounded) {
        const QColor innerColors[4] = {colorB, colorB, colorD, colorD};
        const QColor outerColors[4] = {colorA, colorC, colorA, colorC};
        for (int i = 0; i < 4; ++i) {
            // A square corner appears only when both of its sides are drawn.
            if ((sides & joins[i]) != joins[i])
                continue;
            const QPointF centre(std::trunc(corners[i].point.x()), std::trunc(corners[i].point.y()));
            QRadialGradient gradient(centre, p, centre);
            // With square corners d is 0, so the inner colour sits at the pivot itself; the test
            // avoids 0 / 0 when the line has no width. Beyond distance p, towards the tip of the
            // square, the gradient holds the outer colour.
            gradient.setColorAt(p > 0 ? d / p : 0.0, innerColors[i]);
            gradient.setColorAt(1, outerColors[i]);
            QPainterPath square;
            square.addRect(corners[i].transform.mapRect(QRectF(-p, -p, p, p)));
            painter->save();
            painter->setBrush(gradient);
            painter->drawPath(square);
            painter->restore();
        }
    } else {
        // How far the pivot lies from the inner edge, as a share of the line width: n = 10 and
        // radius 4 give 0.6. The wedges start from colours mixed by that share, because the
        // fillers and sides take over from there to the inner edge.
        const double t = n > 0 ? s / n : 0.0;
        const QColor bMix = blendColor(colorB, colorA, t);
        const QColor dMix = blendColor(colorD, colorC, t);
        // The wedge opens about 7.5 degrees to either side of its axis while the axes are 7
        // degrees apart, so neighbours overlap and leave no gaps. Its outer corners lie less than
        // one percent beyond p.
        const double halfWidth = p * M_PI / 24.0;
        QPainterPath wedge;
        wedge.moveTo(0, 0);
        wedge.lineTo(halfWidth, p);
        wedge.lineTo(-halfWidth, p);
        wedge.closeSubpath();
        const QPointF wedgeEnd(std::trunc(halfWidth), std::trunc(p));
        const QTransform base = painter->transform();
        // The first wedge's angle and the step direction of each corner.
        const double startAngles[4] = {-(180 + 3.5), -(90 + 3.5), 3.5, -3.5};
        const double steps[4] = {-7, -7, 7, -7};
        for (int c = 0; c < 4; ++c) {
            const QColor &innerFirst = c == 0 ? bMix : dMix;
            const QColor &outerFirst = c == 0 ? colorA : colorC;
            painter->save();
            // Overlapping wedges that fade outwards, as in style 8 with 0.6 inside and 0.2
            // outside, would add up to darker streaks if blended. Source mode lets the later wedge
            // replace the earlier one, and without antialiasing no half-covered edges remain
            // between them.
            if (innerFirst.alpha() > outerFirst.alpha()) {
                painter->setCompositionMode(QPainter::CompositionMode_Source);
                painter->setRenderHint(QPainter::Antialiasing, false);
            }
            for (int i = 0; i < 12; ++i) {
                QColor innerColor = innerFirst;
                QColor outerColor = outerFirst;
                // Only these two corners join a side in colorC to one in colorA. Their sweep
                // starts at the colorC side, so the steps run from C to A; turning the sweep round
                // would need the colours swapped as well.
                if (c == 1 || c == 2) {
                    outerColor = stepped(colorC, colorA, i);
                    innerColor = stepped(dMix, bMix, i);
                }
                QLinearGradient gradient(QPointF(0, 0), wedgeEnd);
                gradient.setColorAt(0, innerColor);
                gradient.setColorAt(1, outerColor);
                QTransform turn;
                turn.translate(corners[c].point.x(), corners[c].point.y());
                turn.rotate(startAngles[c] + steps[c] * i);
                // The turn acts first and the caller's transform after it, so the wedge also lands
                // correctly on a scaled or moved painter.
                painter->setTransform(turn * base);
                painter->setBrush(gradient);
                painter->drawPath(wedge);
            }
            painter->restore();
        }
    }

    // Sides, each with the fillers of its two corners.
    struct Side
    {
        int bit;
        QLinearGradient gradient;
        QRectF band;
        // Points into the corners array above, which has to outlive the list of sides. A filler is
        // empty where its corner needs none.
        const QPolygonF *fillers[2];
    };
    const auto gradient = [](QPointF from, QPointF to, const QColor &start, const QColor &end) {
        QLinearGradient g(from, to);
        g.setColorAt(0, start);
        g.setColorAt(1, end);
        return g;
    };
    // Each gradient starts at the outer edge and ends n pixels inside. The bands span only the
    // inner rectangle's length or height, leaving the corner squares to the pieces already drawn.
    const Side sideList[4] = {
        {LeftSide, gradient({x, y}, {x + n, y}, colorA, colorB),
         QRectF(QPointF(inner.left() - n, inner.top()), QPointF(inner.left(), inner.bottom())),
         {&corners[0].horizontalFiller, &corners[2].verticalFiller}},
        {TopSide, gradient({x, y}, {x, y + n}, colorA, colorB),
         QRectF(QPointF(inner.left(), inner.top() - n), QPointF(inner.right(), inner.top())),
         {&corners[0].verticalFiller, &corners[1].horizontalFiller}},
        {RightSide,
         gradient({x + w, y + h}, {x + w - n, y + h}, colorC, colorD),
         QRectF(QPointF(inner.right(), inner.top()), QPointF(inner.right() + n, inner.bottom())),
         {&corners[1].verticalFiller, &corners[3].horizontalFiller}},
        {BottomSide,
         gradient({x, y + h}, {x, y + h - n}, colorC, colorD),
         QRectF(QPointF(inner.left(), inner.bottom()), QPointF(inner.right(), inner.bottom() + n)),
         {&corners[2].horizontalFiller, &corners[3].verticalFiller}},
    };
    for (const Side &side : sideList) {
        if (!(sides & side.bit))
            continue;
        // Band and fillers go into one path and are painted once with the side's gradient. Drawn
        // one by one, their antialiased common edges could show as fine lines.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRect(side.band);
        for (const QPolygonF *filler : side.fillers) {
            if (!filler->isEmpty()) {
                path.addPolygon(*filler);
                path.closeSubpath();
            }
        }
        painter->save();
        painter->setBrush(side.gradient);
        painter->drawPath(path);
        painter->restore();
    }
    return Ok;
}
