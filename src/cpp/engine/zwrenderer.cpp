/*
 * Paints symbol records and supplies the length and colour arithmetic around them. drawSymbol
 * turns the record's millimetres into pixels, derives a centre and a half size u, lets symbolPath
 * build an upright path, rotates it, then fills and strokes it in the record's colours; two kinds
 * go to drawEmblem instead. drawSymbolOnDevice wraps this in a painter of its own. The resolution
 * factors and design values are set beforehand and are only read while drawing.
 */
#include "engine/zwrenderer.h"

#include "engine/zwframecache.h"

#include "records/shaperecords.h"
#include "records/zwqobject.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// Enough for the frames of a few screens of form elements.
constexpr int DefaultFrameCacheBytes = 16 * 1024 * 1024;
constexpr quint8 FlagFill = 0x1;
constexpr quint8 FlagOutline = 0x2;

// Offsets of the element-design record (s/2).
constexpr int DesignLightness = 352;
constexpr int DesignEdge = 360;

double sanitizedFactor(double factor)
{
    return std::isfinite(factor) && factor > 0.0 ? factor : ZWRenderer::FallbackMmPerPixel;
}

// Colour components of a received record may be anything; out of range they would make
// the toolkit's colour invalid (and warn on every paint).
qreal unitComponent(float value)
{
    // Written as a negated test so that NaN, for which value > 0 is false, gives 0 as well.
    if (!(value > 0.0f))
        return 0.0;
    return value < 1.0f ? qreal(value) : 1.0;
}

// HSL lightness moved by delta, truncated and held within 0..255.
QColor shiftedLightness(const QColor &color, double delta)
{
    // With delta -63.75, lightness 200 becomes 136 and 40 becomes 0. A grey has hue -1, which
    // fromHsl accepts, so it stays grey.
    const int lightness = qBound(0, int(color.lightness() + delta), 255);
    return QColor::fromHsl(color.hslHue(), color.hslSaturation(), lightness, color.alpha());
}

// Angles run counter-clockwise from three o'clock, as in QPainterPath::arcTo; y grows downwards,
// so the sine is subtracted and 90 degrees gives (cx, cy - radius).
QPointF polar(double cx, double cy, double radius, double degrees)
{
    const double radians = degrees * M_PI / 180.0;
    return QPointF(cx + radius * std::cos(radians), cy - radius * std::sin(radians));
}

QRectF circle(double cx, double cy, double radius)
{
    return QRectF(cx - radius, cy - radius, 2.0 * radius, 2.0 * radius);
}

void addPolygon(QPainterPath &path, std::initializer_list<QPointF> points)
{
    path.addPolygon(QPolygonF(QVector<QPointF>(points)));
    path.closeSubpath();
}

void addCorners(QPainterPath &path, double left, double top, double right, double bottom)
{
    path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

// A bracket open to the right, the frame of the two door symbols.
void addDoorBracket(QPainterPath &path, double cx, double cy, double u, double h)
{
    addPolygon(path, {{cx, cy - u}, {cx - u, cy - u}, {cx - u, cy + u}, {cx, cy + u},
                      {cx, cy + u - h}, {cx - u + h, cy + u - h}, {cx - u + h, cy - u + h},
                      {cx, cy - u + h}});
}

// A horizontal arrow: tip at (tipX, cy), direction +1 right or -1 left.
void addDoorArrow(QPainterPath &path, double tipX, double cy, double u, double h, double q,
                  double direction)
{
    const double headBase = tipX - direction * 1.5 * h;
    const double shaftEnd = headBase - direction * (u - q);
    addPolygon(path, {{tipX, cy}, {headBase, cy - h}, {headBase, cy - q}, {shaftEnd, cy - q},
                      {shaftEnd, cy + q}, {headBase, cy + q}, {headBase, cy + h}});
}

// The path of symbol kinds 1-20 and 23-26 around (cx, cy); empty for any other kind.
QPainterPath symbolPath(int kind, double cx, double cy, double u, double bottom)
{
    const double h = u / 2.0;
    const double q = u / 4.0;
    QPainterPath path;
    // Shapes laid inside another become holes: cases 14, 15, 16, 19 and 20 depend on this. Parts
    // that overlap by accident would cancel out in the same way.
    path.setFillRule(Qt::OddEvenFill);
    switch (kind) {
    case 1:
        addPolygon(path, {{cx - u, cy + h}, {cx, cy - h}, {cx + u, cy + h}});
        break;
    case 2:
        path.addRect(QRectF(cx - q, cy - u, 2 * q, 2 * u));
        break;
    case 3: {
        const double a = std::floor(2 * u * 0.33 + 0.5);
        path.addRect(QRectF(cx - a, cy - a, 2 * a, 2 * a));
        break;
    }
    case 4: {
        // The upper triangle ends at cy - 1 and the lower one begins at cy, so a gap of one pixel
        // separates them.
        const double up = -(h + 1);
        addPolygon(path, {{cx - u, cy + h + up}, {cx, cy - h + up}, {cx + u, cy + h + up}});
        addPolygon(path, {{cx - u, cy + h + h}, {cx, cy - h + h}, {cx + u, cy + h + h}});
        break;
    }
    case 5:
        path.addRect(QRectF(cx - h - q, cy - u, 2 * q, 2 * u));
        path.addRect(QRectF(cx + h - q, cy - u, 2 * q, 2 * u));
        break;
    case 6:
        addPolygon(path, {{cx - u, cy - q + u}, {cx, cy - q}, {cx + u, cy - q + u}});
        addCorners(path, cx - u, cy - q - h, cx + u, cy - q);
        break;
    case 7:
        addPolygon(path, {{cx + h, cy + u}, {cx - h - q, cy + u}, {cx - h - q, cy + h},
                          {cx, cy + h}, {cx, cy - u}, {cx + h, cy - u}});
        break;
    case 8:
        addCorners(path, cx - q, cy + h, cx + q, cy + u);
        addCorners(path, cx - q, cy - u, cx + q, cy + h - 1.5 * q);
        break;
    case 9: {
        addCorners(path, cx - q, cy + h, cx + q, cy + u);
        const double hookY = cy - h - q / 2;
        // The hook follows the small circle clockwise from 180 to -45 degrees, runs down the stem,
        // and returns along the larger circle from -45 to 210. The circles share a centre; their
        // radii q and 2.5 q set the thickness.
        path.moveTo(cx - q, hookY);
        path.arcTo(circle(cx, hookY, q), 180, -225);
        path.quadTo(QPointF(cx - q, cy), QPointF(cx - q, cy + q));
        path.lineTo(cx + q, cy + q);
        path.arcTo(circle(cx, hookY, h + q / 2), -45, 255);
        path.closeSubpath();
        break;
    }
    case 10:
        addPolygon(path, {{cx - q, cy + u}, {cx - q, cy - q}, {cx - q - h, cy - q}, {cx, cy - u},
                          {cx + q + h, cy - q}, {cx + q, cy - q}, {cx + q, cy + u}});
        break;
    case 11:
        addPolygon(path, {{cx - q, cy - u}, {cx + q, cy - u}, {cx + q, cy - q}, {cx + u, cy - q},
                          {cx + u, cy + q}, {cx + q, cy + q}, {cx + q, cy + u}, {cx - q, cy + u},
                          {cx - q, cy + q}, {cx - u, cy + q}, {cx - u, cy - q}, {cx - q, cy - q}});
        break;
    case 12:
        path.addEllipse(QPointF(cx, cy), u - q, u - q);
        break;
    case 13:
        // The ring stays open between 60 and 120 degrees: the outer arc runs clockwise from 60 to
        // -240, which is 120, and the inner arc returns from there. At the inner radius h the gap
        // reaches q to either side, so the bar, 0.75 q to either side, does not cut into the ring.
        path.arcMoveTo(circle(cx, cy, u), 60);
        path.arcTo(circle(cx, cy, u), 60, -300);
        path.arcTo(circle(cx, cy, u - h), 120, 300);
        path.closeSubpath();
        path.addRect(QRectF(cx - 0.75 * q, cy - u, 1.5 * q, u));
        break;
    case 14: {
        addPolygon(path, {{cx - u, cy + u}, {cx, cy - u}, {cx + u, cy + u}});
        const double k = 0.75 * h;
        const double y = cy + u - k;
        // Both triangles have sides of slope 2. Raising the base by k costs k / 2 of half width,
        // and a border k thick across the slanted side costs k / sin(atan 2); u = 8 gives k = 3
        // and a half width of about 3.15.
        const double halfWidth = u - k / std::sin(std::atan(2.0)) - k / 2;
        addPolygon(path, {{cx - halfWidth, y}, {cx, y - 2 * halfWidth}, {cx + halfWidth, y}});
        break;
    }
    case 15: {
        const double ringY = cy - h;
        path.addEllipse(QPointF(cx, ringY), u - q, u - q);
        path.addEllipse(QPointF(cx, ringY), u - 2 * q, u - 2 * q);
        // The handle starts at the lowest point of the outer circle and runs to the bottom of the
        // record's rectangle, so its length does not depend on u alone.
        addCorners(path, cx - q, ringY + u - q, cx + q, bottom);
        break;
    }
    case 16: {
        const double inner = u - 1.25 * q;
        QPolygonF teeth;
        for (int i = 0; i < 8; ++i) {
            // Each tooth takes 45 degrees: up over 9, across for 18, down over 9, then 9 along the
            // inner radius to the next.
            const double a = i * 45.0;
            teeth << polar(cx, cy, inner, a) << polar(cx, cy, u, a + 9)
                  << polar(cx, cy, u, a + 27) << polar(cx, cy, inner, a + 36);
        }
        path.addPolygon(teeth);
        path.closeSubpath();
        path.addEllipse(QPointF(cx, cy), 1.25 * q, 1.25 * q);
        break;
    }
    case 17:
        addDoorBracket(path, cx, cy, u, h);
        addDoorArrow(path, cx + 3 * h - q, cy, u, h, q, 1.0);
        break;
    case 18:
        addDoorBracket(path, cx, cy, u, h);
        // Tip and tail swap places with case 17: for u = 8 both arrows span cx - 2 to cx + 10.
        addDoorArrow(path, cx - u + 1.5 * h, cy, u, h, q, -1.0);
        break;
    case 19: {
        path.addEllipse(QPointF(cx, cy), u, u);
        const double radius = 1.2 * h;
        // t is the angle from the vertical axis at which the circle is q away from it, so the two
        // cut-out segments leave an upright bar 2 q wide. The radius is 2.4 q, which gives about
        // 24.6 degrees.
        const double t = std::asin(std::min(1.0, q / radius)) * 180.0 / M_PI;
        path.arcMoveTo(circle(cx, cy, radius), t - 90);
        path.arcTo(circle(cx, cy, radius), t - 90, 180 - 2 * t);
        path.closeSubpath();
        path.arcMoveTo(circle(cx, cy, radius), t + 90);
        path.arcTo(circle(cx, cy, radius), t + 90, 180 - 2 * t);
        path.closeSubpath();
        break;
    }
    case 20:
        path.addEllipse(QPointF(cx, cy), u, u);
        path.addRect(QRectF(cx - h, cy - 0.8 * q, u, 1.6 * q));
        break;
    case 23:
        addPolygon(path, {{cx - u, cy + u}, {cx + h, cy + u}, {cx + h, cy - q}, {cx + u, cy - q},
                          {cx + q, cy - u}, {cx - h, cy - q}, {cx, cy - q}, {cx, cy + h},
                          {cx - u, cy + h}});
        break;
    case 24:
        // Case 23 mirrored top to bottom: the x values are the same and the cy offsets change
        // sign, so a change to one belongs in the other.
        addPolygon(path, {{cx - u, cy - u}, {cx + h, cy - u}, {cx + h, cy + q}, {cx + u, cy + q},
                          {cx + q, cy + u}, {cx - h, cy + q}, {cx, cy + q}, {cx, cy - h},
                          {cx - u, cy - h}});
        break;
    case 25:
    case 26: {
        // side mirrors the figure left to right. The arrow head sits at the top, from cy - 5 q to
        // cy - q with its tip at cy - 3 q. The outer arc sweeps 300 degrees away from it; the
        // inner one starts where that ends, at 90 + 300 = 390 or 90 - 300 = -210, and comes back
        // to 90.
        const double side = kind == 25 ? 1.0 : -1.0;
        path.moveTo(cx + side * (h + q), cy - h - q);
        path.lineTo(cx, cy - u - q);
        path.arcTo(circle(cx, cy, u), 90, side * 300);
        path.arcTo(circle(cx, cy, u - 1.5 * q), kind == 25 ? 390 : -210, -side * 300);
        path.lineTo(cx, cy - q);
        path.closeSubpath();
        break;
    }
    default:
        break;
    }
    return path;
}

} // namespace

ZWRenderer::ZWRenderer(double mmPerPixelX, double mmPerPixelY)
    : m_mmPerPixelX(sanitizedFactor(mmPerPixelX)), m_mmPerPixelY(sanitizedFactor(mmPerPixelY)),
      m_frameCache(std::make_shared<ZWFrameCache>(DefaultFrameCacheBytes))
{
}

void ZWRenderer::setFrameCacheLimit(int bytes)
{
    m_frameCache->setLimit(bytes);
}

void ZWRenderer::setFactors(double mmPerPixelX, double mmPerPixelY)
{
    m_mmPerPixelX = sanitizedFactor(mmPerPixelX);
    m_mmPerPixelY = sanitizedFactor(mmPerPixelY);
}

void ZWRenderer::setDesignValues(const ZWQobject &designRecord)
{
    // The step ends up between 7.65 and 76.5; a record that reads as zeros gives 7.65.
    const float lightness = float(designRecord.value<double>(DesignLightness));
    if (double(lightness) > 0.3)
        m_lightnessDelta = 0.3 * 255.0;
    else
        m_lightnessDelta = std::max(0.03, double(lightness)) * 255.0;  // NaN gives 0.03 too
    // Unlike the lightness step, which is replaced on each call, an edge that is 0.05 or less,
    // infinite or NaN leaves the earlier factor in place.
    const double edge = designRecord.value<double>(DesignEdge);
    if (edge > 0.05 && std::isfinite(edge))
        m_edgeFactor = edge;
}

// A positive length becomes at least one pixel, so thin lines do not vanish; zero, negative and
// NaN lengths give 0. At 96 dpi 10 mm is 37.8 pixels and gives 38, while 0.05 mm gives 1. Larger
// values are capped before the cast, which is undefined beyond int.
int ZWRenderer::mmToPixels(double mm, bool horizontal) const
{
    if (!(mm > 0.0))
        return 0;
    const double pixels = std::floor(mm / (horizontal ? m_mmPerPixelX : m_mmPerPixelY) + 0.5);
    if (pixels >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return pixels >= 1.0 ? int(pixels) : 1;
}

// Not an exact inverse of mmToPixels, which rounds: at 96 dpi 10 mm gives 38 pixels, and these
// give 10.05 mm.
double ZWRenderer::pixelsToMm(int pixels, bool horizontal) const
{
    return pixels * (horizontal ? m_mmPerPixelX : m_mmPerPixelY);
}

QString ZWRenderer::errorText(int code)
{
    switch (code) {
    case Ok:
        return QStringLiteral("Alles ist ok.");
    case UnknownKind:
        return QStringLiteral("Zu zeichnendes Symbol/Muster wurde nicht erkannt.");
    case EmptyViewport:
        return QStringLiteral("Der Viewpost hat eine negative Größe.");
    case NoPainter:
        return QStringLiteral(" painter/ image ist NULL.");
    case PictureBackground:
        return QStringLiteral("jpg als Hintergrund, nicht selbstgezeichnetes Muster.");
    case InvalidColor:
        return QStringLiteral("Es soll der BackgrundPart gezeichnet werden, jedoch ist die Farbe "
                              "nicht definiert.");
    default:
        return QStringLiteral("Fehlercode nicht erkannt.");
    }
}

// Reads red, green and blue as three floats in a row; the alpha is stored apart from them and
// passed in. With the components held in 0..1 the colour is valid whatever the record contains.
QColor ZWRenderer::recordColor(const ZWQobject &record, int offset, float alpha)
{
    return QColor::fromRgbF(unitComponent(record.value<float>(offset)),
                            unitComponent(record.value<float>(offset + 4)),
                            unitComponent(record.value<float>(offset + 8)), unitComponent(alpha));
}

int ZWRenderer::fillPath(QPainter *painter, const QPainterPath &path, const QColor &color)
{
    if (!painter)
        return NoPainter;
    if (!color.isValid())
        return InvalidColor;
    painter->save();
    painter->setBrush(color);
    painter->drawPath(path);
    painter->restore();
    return Ok;
}

QColor ZWRenderer::darkerSecondColor(const ZWQobject &frame)
{
    // The two colours of a frame start at 16 and 28 and share the alpha at 12; 63.75 is a quarter
    // of the 255 range.
    return shiftedLightness(recordColor(frame, 28, frame.value<float>(12)), -63.75);
}

QColor ZWRenderer::lighterFirstColor(const ZWQobject &frame)
{
    return shiftedLightness(recordColor(frame, 16, frame.value<float>(12)), 63.75);
}

QColor ZWRenderer::blendColor(const QColor &from, const QColor &to, double t)
{
    // t = 0 gives from and t = 1 gives to; beyond that the line is extended until a component is
    // held at 0 or 255. Fractions are cut off: 10 and 21 at 0.5 give 15.
    const auto mix = [t](int a, int b) { return qBound(0, int(a + (b - a) * t), 255); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
}

void ZWRenderer::lightnessPair(const QColor &base, QColor &light, QColor &dark) const
{
    // Near white or black the base is moved first, so that both colours keep their distance
    // instead of one being clipped. With a step of 25.5, a base of 240 moves to 221 and gives 246
    // and 195; a base of 10 moves to 33 and gives 58 and 7.
    const double d = m_lightnessDelta;
    int lightness = base.lightness();
    if (lightness + d > 247.35)
        lightness = int(247.35 - d);
    else if (lightness - d < 7.65)
        lightness = int(7.65 + d);
    light = QColor::fromHsl(base.hslHue(), base.hslSaturation(), qBound(0, int(lightness + d), 255),
                            base.alpha());
    dark = QColor::fromHsl(base.hslHue(), base.hslSaturation(), qBound(0, int(lightness - d), 255),
                           base.alpha());
}

int ZWRenderer::drawSymbol(const ZWQobject &symbol, QPainter *painter) const
{
    if (!painter)
        return NoPainter;
    // A painter that is not painting has an empty viewport.
    const QRect viewport = painter->viewport();
    if (viewport.width() < 1 || viewport.height() < 1)
        return EmptyViewport;

    const double x = mmToPixels(symbol.value<double>(SymbolRecord::X), true);
    const double y = mmToPixels(symbol.value<double>(SymbolRecord::Y), false);
    const double width = mmToPixels(symbol.value<double>(SymbolRecord::Width), true);
    const double height = mmToPixels(symbol.value<double>(SymbolRecord::Height), false);
    // Half-pixel centres, so that one-pixel lines fall on pixels.
    const double cx = x + std::floor(width * 0.5 + 0.5) - 0.5;
    const double cy = y + std::floor(height * 0.5 + 0.5) - 0.5;
    // The figure's size 2 u is about three quarters of the shorter side: 20 pixels give u = 8. The
    // lower bound of 1 keeps the path from collapsing when a side is 0.
    const double u = std::max(1.0, std::floor(std::min(width, height) * 0.75 * 0.5 + 0.5));

    const int kind = symbol.value<quint8>(SymbolRecord::Number);
    // The emblem ignores the record's angle, flags and colours. drawEmblem changes the pen, the
    // brush and a render hint without undoing it, hence the save and restore here.
    if (kind == 21 || kind == 22) {
        painter->save();
        drawEmblem(painter, cx, cy, std::min(width, height), kind == 21);
        painter->restore();
        return Ok;
    }
    QPainterPath path = symbolPath(kind, cx, cy, u, y + height);
    if (path.isEmpty())
        return UnknownKind;

    float rotation = symbol.value<float>(SymbolRecord::Angle);
    if (!std::isfinite(rotation))
        rotation = 0.0f;
    // QTransform applies the last call first: the path is moved to the origin, turned and moved
    // back. Turning the path leaves the painter's own transform alone; with y downwards, positive
    // angles turn clockwise.
    QTransform turn;
    turn.translate(cx, cy);
    turn.rotate(qreal(rotation));
    turn.translate(-cx, -cy);
    path = turn.map(path);

    const quint8 flags = symbol.value<quint8>(SymbolRecord::Flags);
    const float alpha = symbol.value<float>(SymbolRecord::Opacity);
    // The bits are independent; with neither set nothing is painted, although the result is Ok.
    // The outline comes second so that it lies on top of the fill's edge.
    if (flags & FlagFill)
        painter->fillPath(path, recordColor(symbol, SymbolRecord::Fill, alpha));
    if (flags & FlagOutline) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->strokePath(path, QPen(recordColor(symbol, SymbolRecord::Outline, alpha), 1.0));
    }
    return Ok;
}

int ZWRenderer::drawSymbolOnDevice(const ZWQobject &symbol, QPaintDevice *device) const
{
    // A device that cannot be painted on leaves the painter inactive: its empty viewport answers.
    QPainter painter;
    // A null device therefore answers EmptyViewport, not NoPainter.
    if (device)
        painter.begin(device);
    const int result = drawSymbol(symbol, &painter);
    if (painter.isActive())
        painter.end();
    return result;
}

// The program's emblem: two slanted strokes with rounded ends, each laid on a white band,
// in the program's blue and white. The figure is free; its colours and squares are fixed.
void ZWRenderer::drawEmblem(QPainter *painter, double cx, double cy, double side,
                            bool withSquares) const
{
    const QColor blue(30, 80, 175, 255);
    const QColor white(Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(blue, 1.0));
    // The figure is laid out in twentieths of the side; the white square is inset by one of them,
    // which leaves a blue frame that wide.
    const double m = side / 20.0;
    if (withSquares) {
        painter->fillRect(QRectF(cx - side / 2, cy - side / 2, side, side), blue);
        painter->fillRect(QRectF(cx - side / 2 + m, cy - side / 2 + m, side - 2 * m, side - 2 * m),
                          white);
    }
    // Slant 4.4 : 1, leaning to the right as it rises.
    const double slant = 1.0 / 4.4;
    const double top = cy - 7 * m;
    const double bottom = cy + 7 * m;
    const double rise = bottom - top;
    auto band = [&](double left, double width) {
        QPainterPath path;
        path.moveTo(left, bottom);
        path.lineTo(left + rise * slant, top);
        path.lineTo(left + width + rise * slant, top);
        path.lineTo(left + width, bottom);
        path.closeSubpath();
        return path;
    };
    // A stroke of the given width whose ends are half circles on the slanted axis.
    auto stroke = [&](double left, double width) {
        // Both centres lie one radius inside the ends, and angle is the direction of the axis
        // between them, about 77 degrees. Each half circle starts at right angles to it, and arcTo
        // joins the two with straight sides.
        const double radius = width / 2;
        const QPointF low(left + radius, bottom - radius);
        const QPointF high(left + radius + (rise - 2 * radius) * slant, top + radius);
        const double angle = std::atan2(low.y() - high.y(), high.x() - low.x()) * 180.0 / M_PI;
        QPainterPath path;
        path.arcMoveTo(circle(high.x(), high.y(), radius), angle - 90);
        path.arcTo(circle(high.x(), high.y(), radius), angle - 90, 180);
        path.arcTo(circle(low.x(), low.y(), radius), angle + 90, 180);
        path.closeSubpath();
        return path;
    };
    const double firstLeft = cx - 6 * m;
    const double secondLeft = cx + 0.5 * m;
    // A band is 5 m wide and starts m to the left of its 3 m stroke, which leaves m of white on
    // either side. The order matters: a band drawn after its stroke would cover it.
    const QPainterPath parts[] = {band(firstLeft - m, 5 * m), stroke(firstLeft, 3 * m),
                                  band(secondLeft - m, 5 * m), stroke(secondLeft, 3 * m)};
    const QColor colors[] = {white, blue, white, blue};
    for (int i = 0; i < 4; ++i) {
        painter->setBrush(colors[i]);
        painter->drawPath(parts[i]);
    }
}
