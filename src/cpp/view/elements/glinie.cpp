/*
 * Draws a run of points taken from a command record as one path, open or filled. applyRecord
 * converts the line width to pixels and buildPath turns the points into a pixel path, so paint
 * converts nothing but the position. buildPath also writes the path's bounds back into the gpos
 * block in millimetres, which makes the block's size an input for relative points and an output
 * for the layout. A newer record arrives through updateFromElement, which derives width and path
 * again.
 */
#include "view/elements/glinie.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Flags = 9;
constexpr int ColorIndex = 10;
constexpr int Alpha = 12;
constexpr int Count = 16;
constexpr int Rgb = 20;
constexpr int LineWidthField = 32;
constexpr int FirstPoint = 112;
constexpr int PointSize = 16;
constexpr quint8 PointsAsDrawn = 13;
// A pen wider than this is a record fault; the raster engine need not stroke it.
constexpr int MaxPenPixels = 1000;

} // namespace

GLinie::GLinie(const char *command, GlobalContext *context, int appId)
    : DrawnRecordElement(command, context, appId)
{
}

int GLinie::pointCount() const
{
    // Bounds the loop in buildPath: a count of -5 becomes 0 and 1500 becomes 1000, so the last
    // point read starts at 112 + 16 * 999 = 16096.
    return qBound(0, value<qint32>(Count), MaxPoints);
}

bool GLinie::applyRecord()
{
    if (GlobalContext *g = context())
        m_lineWidth = qBound(0, g->mmToPixel(value<double>(LineWidthField), true), MaxPenPixels);
    buildPath();
    return false;
}

void GLinie::applyPosition()
{
    GElement::applyPosition();
    applyRecord();
}

void GLinie::buildPath()
{
    GlobalContext *g = context();
    const int count = pointCount();
    if (!g || count == 0)
        return;
    bc_gpos *block = gpos();
    const quint8 flags = value<quint8>(Flags);
    // A relative axis holds fractions of the block's size: with a width of 80 mm, an x of 0.25
    // becomes 20 mm. The size has to be read here, before the bounds overwrite it below.
    const double sx = (flags & RelativeX) ? block->width : 1.0;
    const double sy = (flags & RelativeY) ? block->height : 1.0;
    // Written this way round so that a NaN size fails too. Returning here leaves the previous path
    // and block as they were.
    if (!(sx > 0.0 && sy > 0.0))
        return;
    QPainterPath path;
    bool started = false;
    for (int i = 0; i < count; ++i) {
        const double x = value<double>(FirstPoint + PointSize * i) * sx;
        const double y = value<double>(FirstPoint + PointSize * i + 8) * sy;
        const QPointF point(g->mmToPixelXF(x), g->mmToPixelYF(y));
        // A point the painter cannot place is left out rather than passed on.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        // The first point that can be placed opens the path, so leaving out point 0 does not draw
        // a line from the origin.
        if (started) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            started = true;
        }
    }
    m_path = path;
    const QRectF bounds = m_path.boundingRect();
    block->x = g->pixelToMmX(bounds.left());
    block->y = g->pixelToMmY(bounds.top());
    block->width = g->pixelToMmX(bounds.width());
    block->height = g->pixelToMmY(bounds.height());
    // A level line has bounds of height 0; the line width, say 0.5 mm, then stands in so that the
    // element keeps an extent.
    const double minimum = value<double>(LineWidthField);
    if (minimum > 0) {
        block->width = std::max(block->width, minimum);
        block->height = std::max(block->height, minimum);
    }
}

QString GLinie::describe() const
{
    return QStringLiteral("glinie(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

bool GLinie::updateGeometry()
{
    DrawnRecordElement::updateGeometry();
    // Points in plain millimetres do not depend on the element's size, so their path stays valid.
    if (value<quint8>(Flags) & (RelativeX | RelativeY))
        buildPath();
    return true;
}

void GLinie::setLogicalWidth(double mm)
{
    if (value<quint8>(Flags) & RelativeX)
        GElement::setLogicalWidth(mm);
}

void GLinie::setLogicalHeight(double mm)
{
    if (value<quint8>(Flags) & RelativeY)
        GElement::setLogicalHeight(mm);
}

bool GLinie::isAutoSize(bool horizontal) const
{
    return value<quint8>(Flags) & (horizontal ? RelativeX : RelativeY);
}

void GLinie::updateColors()
{
    const qint8 index = value<qint8>(ColorIndex);
    if (index != 0 && context())
        m_color = context()->colorModel().color(index, appId());
    else
        m_color = krsGlobals::colorFromRgbF(value<float>(Rgb), value<float>(Rgb + 4),
                                            value<float>(Rgb + 8), value<float>(Alpha));
    GElement::updateColors();
}

bool GLinie::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const GLinie *other = copyRecordFrom(newer);
    if (!other || other == this)
        return false;
    applyRecord();
    refreshDesign();
    return true;
}

void GLinie::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                   int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(renderer)
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    GlobalContext *g = context();
    if (!painter || !g || pointCount() < 2)
        return;
    const quint8 flags = value<quint8>(Flags);
    painter->save();
    painter->setPen(QPen(m_color, m_lineWidth));
    // A copy, since the fill rule and the shift would otherwise build up in m_path from one paint
    // to the next.
    QPainterPath path = m_path;
    if (flags & Filled) {
        painter->setBrush(QBrush(m_color, Qt::SolidPattern));
        path.setFillRule(Qt::OddEvenFill);
    }
    if (gpos()->pos != PointsAsDrawn)
        path.translate(g->mmToPixelX(gpos()->x), g->mmToPixelY(gpos()->y));
    if (!(flags & Antialiased))
        painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawPath(path);
    painter->restore();
}
