/*
 * Shows one named icon as a square picture. The name comes from the record's first text, and the
 * edge length in millimetres comes from the design or from the record's position block. loadImage
 * turns both into an image that paint only has to draw. updateFrameStyle supplies the default
 * edge, so it has to run before updateGeometry fills in sizes the record leaves at zero.
 */
#include "view/elements/gicon.h"

#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "model/krscon.h"
#include "records/designrecords.h"
#include "service/globalcontext.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// An icon edge beyond this many pixels is a record fault, not a picture to allocate.
constexpr int MaxEdgePixels = 2048;

} // namespace

GIcon::GIcon(const char *command, GlobalContext *context, int appId)
    : ZWQbcgicon(command), GElement(context, appId), m_name(text(0))
{
}

// Points into the record's own bytes, so writing through it changes the record itself.
bc_gpos *GIcon::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GIcon::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// Each early return leaves the image as it was. An image that is still null is tried again by
// applyPosition.
void GIcon::loadImage()
{
    GlobalContext *g = context();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // lengths.
    if (!(m_edge > 0.0) || !g)
        return;
    IconContainer *icons = g->getIconContainer();
    if (!icons)
        return;
    const QIcon icon = icons->elementIcon(m_name, this, gpos()->parevnr);
    if (icon.isNull())
        return;
    const int edge = qBound(1, g->mmToPixel(m_edge, true), MaxEdgePixels);
    m_image = icon.pixmap(edge, edge, QIcon::Normal, QIcon::Off).toImage();
}

bool GIcon::applyRecord()
{
    loadImage();
    return false;
}

void GIcon::applyPosition()
{
    GElement::applyPosition();
    // The form applies a new icon's record before its position, when no edge length is known.
    if (m_image.isNull())
        loadImage();
}

QString GIcon::describe() const
{
    return QStringLiteral("GIcon(evsub = %1, parevnr = %2, name = %3)")
        .arg(gpos()->evsub)
        .arg(gpos()->parevnr)
        .arg(m_name);
}

void GIcon::updateFrameStyle()
{
    if (GlobalContext *g = context())
        m_edge = g->designModel().value<double>(ElementDesignRecord::SymbolSize) * g->krsCon().symbolScaleFactor();
}

// A size of zero in the block means "use the current edge". With width 8 and height 0 the edge
// becomes 8 and is written back as the height. If both are set, the height is read last and
// decides the edge.
bool GIcon::updateGeometry()
{
    if (!context())
        return false;
    bc_gpos *block = gpos();
    if (block->width != 0.0)
        m_edge = block->width;
    else
        block->width = m_edge;
    if (block->height != 0.0)
        m_edge = block->height;
    else
        block->height = m_edge;
    sizeFromGpos();
    paintRectRef().setSize(pixelRect().size());
    return true;
}

// A null pointer stands for the block's own coordinate. The paint rectangle is only moved here;
// its size comes from updateGeometry.
void GIcon::updatePosition(double *x, double *y)
{
    // The caller's values stay as given.
    double left = x ? *x : gpos()->x;
    double top = y ? *y : gpos()->y;
    placeBlock(&left, &top);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
}

bool GIcon::setLogicalSize(double width, double height)
{
    // The shorter side wins to keep the icon square: 12 by 8 becomes 8 by 8.
    const double side = std::min(width, height);
    gpos()->width = side;
    gpos()->height = side;
    m_edge = side;
    const bool result = GElement::setLogicalSize(side, side);
    // Loaded again even if an image exists, since that one was made for the former edge.
    loadImage();
    return result;
}

bool GIcon::isAutoSize(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return false;
}

bool GIcon::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GIcon *>(newer);
    if (!other || other == this)
        return false;
    // Only the record part is assigned, so the name taken from it at construction has to be copied
    // separately before applyRecord looks up the icon.
    static_cast<ZWQbcgicon &>(*this) = static_cast<const ZWQbcgicon &>(*other);
    m_name = other->m_name;
    applyRecord();
    refreshDesign();
    return true;
}

void GIcon::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(renderer)
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter || m_image.isNull())
        return;
    painter->save();
    // The image can differ in size from the paint rectangle and is then scaled while drawing.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(paintRect(), m_image);
    painter->restore();
}
