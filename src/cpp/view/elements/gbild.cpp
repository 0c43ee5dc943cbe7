/*
 * Fits a picture into its element's block, places it inside an optional frame and paints both.
 * Applying the record snaps the block to whole pixels and prepares the frame record;
 * updateGeometry() then derives the block, paint and picture sizes from the fit mode, and
 * updatePosition() moves the finished rectangles, so sizes have to be computed before positions.
 * The position block lies inside the record's own bytes, which means that geometry results
 * overwrite what the record gave. The size from the record is therefore saved separately for the
 * layout. Millimetres are used in the records and pixels in the rectangles.
 */
#include "view/elements/gbild.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Byte offsets into the picture record, except for the source type and the minimum size below.
constexpr int PictureFlags = 9;
constexpr int PictureFrameStyle = 10;
constexpr int FitByte = 11;
constexpr int PictureFrameWidth = 24;
constexpr quint8 PictureSourceType = 18;
constexpr double MinimumMm = 5.0;
// A scaled picture larger than this on a side is a record fault, not a picture to allocate.
constexpr int MaxScaledEdge = 8192;

// Turns a computed pixel length into a usable edge: 0.4 gives 1, 300.7 gives 300 and 20000 gives
// 8192. The bounds are tested on the double, since converting an out-of-range double to int is
// undefined.
int boundedEdge(double pixels)
{
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.
    if (!(pixels >= 1.0))
        return 1;
    return pixels > MaxScaledEdge ? MaxScaledEdge : int(pixels);
}

} // namespace

// The record base is constructed before the members, so text(0) can already read the name from it.
GBild::GBild(const char *command, GlobalContext *context, int appId)
    : ZWQbcgbild(command), GElement(context, appId), m_name(text(0))
{
    buildFrame();
}

GBild::GBild(GlobalContext *context, int appId) : GElement(context, appId)
{
    buildFrame();
}

void GBild::buildFrame()
{
    // Set once here; applying a record or a new geometry does not touch the opacity.
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
}

bc_gpos *GBild::gpos()
{
    // Points into the record bytes, so a write through it changes the record itself.
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GBild::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

void GBild::setImage(const QImage &image)
{
    m_image = image;
    m_hasImage = !image.isNull();
    // The old scaled copy belongs to the previous picture. Until updateGeometry() runs,
    // shownImage() returns the new picture unscaled.
    m_scaled = QImage();
}

QImage GBild::shownImage() const
{
    return m_scaled.isNull() ? m_image : m_scaled;
}

// In millimetres. A line width in the record counts only when the Framed flag is set.
double GBild::frameInset() const
{
    return (value<quint8>(PictureFlags) & Framed) ? m_frame.value<double>(FrameRecord::LineWidth) : 0.0;
}

// Rounds the given sides to whole pixels by converting to pixels and back. With fallBack, a fit
// mode that needs a side the record left open becomes Natural: FitWidth with width 0, FitHeight
// with height 0, FitInside with either one.
void GBild::snapBlockSize(bool fallBack)
{
    GlobalContext *g = context();
    bc_gpos *block = gpos();
    const quint8 mode = value<quint8>(FitByte);
    if (block->width > 0 && g) {
        block->width = g->pixelToMmX(g->mmToPixelX(block->width));
        setLogicalWidth(block->width);
    } else if (fallBack && (mode == FitWidth || mode == FitInside)) {
        setValue<quint8>(FitByte, Natural);
    }
    if (block->height > 0 && g) {
        block->height = g->pixelToMmY(g->mmToPixelY(block->height));
        // The height branch below reads the fit byte again because the width branch above may
        // already have changed it.
        setLogicalHeight(block->height);
    } else if (fallBack && (value<quint8>(FitByte) == FitHeight || value<quint8>(FitByte) == FitInside)) {
        setValue<quint8>(FitByte, Natural);
    }
}

bool GBild::applyRecord()
{
    m_frame.setValue<quint8>(FrameRecord::Style, value<quint8>(PictureFrameStyle));
    m_frame.setValue<double>(FrameRecord::LineWidth, value<double>(PictureFrameWidth));
    snapBlockSize(true);
    const bc_gpos *block = gpos();
    // Taken before updateGeometry() writes its results into the block; afterwards the record's own
    // size could not be told from a computed one.
    m_recordSize = QSizeF(block->width > 0 ? block->width : 0.0, block->height > 0 ? block->height : 0.0);
    return false;
}

void GBild::applyPosition()
{
    // The fit mode stays as applyRecord() settled it, even if a side is open now.
    snapBlockSize(false);
    GElement::applyPosition();
}

QString GBild::describe() const
{
    return QStringLiteral("gbild(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

// Sets the sizes of block, frame, paint rectangle and picture rectangle; positions follow in
// updatePosition(). Returns false only without a context, as no conversion is possible then.
bool GBild::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    bc_gpos *block = gpos();
    const double f = frameInset();
    const int b = g->mmToPixel(f, true);
    // Each fit starts again from the received picture, so repeated updates do not add up scaling
    // losses.
    m_scaled = QImage();
    if (!m_image.isNull()) {
        const quint8 mode = value<quint8>(FitByte);
        const double iw = m_image.width();
        const double ih = m_image.height();
        if (mode == Natural) {
            // With both sides assigned by the layout, the block takes them and the picture is
            // fitted inside in its own proportions. No scaled copy is made; the painter stretches
            // the picture into its rectangle.
            const QSizeF assigned = assignedSize();
            if (assigned.width() > 0 && assigned.height() > 0) {
                block->width = assigned.width();
                block->height = assigned.height();
                m_frame.setValue<double>(FrameRecord::Width, block->width);
                m_frame.setValue<double>(FrameRecord::Height, block->height);
                sizeFromGpos();
                int w = g->mmToPixelX(block->width);
                int h = g->mmToPixelY(block->height);
                paintRectRef().setSize(QSize(w, h));
                const int minimum = g->fiveMillimetrePixels();
                // The lower bound applies to the picture; the paint rectangle set above keeps the
                // assigned size.
                w = std::max(w, minimum);
                h = std::max(h, minimum);
                const double r = iw / ih;
                const double q = h > 0 ? double(w) / h : 1.0;
                // The wider of the two shapes decides. A 400 x 200 picture has r = 2: in 300 x
                // 100, q = 3, so the height binds and gives 200 x 100; in 100 x 100, q = 1, so the
                // width binds and gives 100 x 50.
                if (q > r)
                    m_imageRect.setSize(QSize(boundedEdge(std::round(iw * h / ih)), boundedEdge(h)));
                else
                    m_imageRect.setSize(QSize(boundedEdge(w), boundedEdge(std::round(ih * w / iw))));
                // Must not reach the common end, which would replace the proportional picture
                // rectangle with the full paint area.
                return true;
            }
            // Without an assigned size one picture pixel becomes one screen pixel, and the block
            // follows the picture.
            m_imageRect.setSize(m_image.size());
            block->width = g->pixelToMmX(m_image.width());
            block->height = g->pixelToMmY(m_image.height());
            m_frame.setValue<double>(FrameRecord::Width, block->width);
            m_frame.setValue<double>(FrameRecord::Height, block->height);
            sizeFromGpos();
            paintRectRef().setSize(pixelRect().size());
            return true;
        }
        // The room inside the frame: a 100 mm block with a 2 mm frame leaves 96 mm.
        const double w = block->width - 2 * f;
        const double h = block->height - 2 * f;
        if (mode == FitWidth) {
            m_scaled = m_image.scaledToWidth(boundedEdge(g->mmToPixelX(w)), Qt::SmoothTransformation);
            // The open side follows from the scaled picture plus the frame. A 2:1 picture in 96 mm
            // becomes 48 mm high, and with a 2 mm frame the block gets about 52 mm.
            block->height = g->pixelToMmY(m_scaled.height()) + 2 * f;
        } else if (mode == FitHeight) {
            m_scaled = m_image.scaledToHeight(boundedEdge(g->mmToPixelY(h)), Qt::SmoothTransformation);
            block->width = g->pixelToMmX(m_scaled.width()) + 2 * f;
        } else if (mode == FitInside) {
            // Fitted into the box the server gave, not into the size the last fit wrote back:
            // that lacks the frame, so each update would shrink the picture by it again.
            const QSizeF box = assignedSize();
            const double boxWidth = box.width() > 0 ? box.width() : block->width;
            const double boxHeight = box.height() > 0 ? box.height() : block->height;
            const double w = boxWidth - 2 * f;
            const double h = boxHeight - 2 * f;
            // The picture's physical size; a picture without a resolution counts as screen pixels.
            const double wi = m_image.dotsPerMeterX() > 0 ? iw * 1000.0 / m_image.dotsPerMeterX()
                                                          : g->pixelToMmX(iw);
            const double hi = m_image.dotsPerMeterY() > 0 ? ih * 1000.0 / m_image.dotsPerMeterY()
                                                          : g->pixelToMmY(ih);
            // Picks the side that limits the picture. If the room is wider than the picture but no
            // higher, the height limits; if the picture is at least as wide as the box and lower
            // than it, the width does; otherwise the proportions decide. In a frameless 100 x 100
            // box a 50 x 25 picture reaches the last case, 1 > 2 is false, and it is scaled to the
            // width, giving 100 x 50.
            bool toHeight = false;
            if (w > wi && hi >= h)
                toHeight = true;
            else if (wi >= boxWidth && boxHeight > hi)
                toHeight = false;
            else
                toHeight = h > 0 && hi > 0 && w / h > wi / hi;
            m_scaled = toHeight
                ? m_image.scaledToHeight(boundedEdge(g->mmToPixelY(h)), Qt::SmoothTransformation)
                : m_image.scaledToWidth(boundedEdge(g->mmToPixelX(w)), Qt::SmoothTransformation);
            block->width = g->pixelToMmX(m_scaled.width());
            block->height = g->pixelToMmY(m_scaled.height());
        }
    }
    // Also reached without a picture, so an element still waiting for one already has its block
    // and frame.
    sizeFromGpos();
    paintRectRef().setSize(QSize(g->mmToPixelX(block->width), g->mmToPixelY(block->height)));
    m_frame.setValue<double>(FrameRecord::Width, block->width);
    m_frame.setValue<double>(FrameRecord::Height, block->height);
    // What remains after taking the frame off on both sides. It can become empty for a tiny block,
    // and paint() then draws no picture.
    m_imageRect.setSize(paintRect().size() - QSize(2 * b, 2 * b));
    return true;
}

// A null coordinate means that the block's own value stays in force. Both are read before
// placeBlock() is called.
void GBild::updatePosition(double *x, double *y)
{
    bc_gpos *block = gpos();
    const double px = x ? *x : block->x;
    const double py = y ? *y : block->y;
    m_frame.setValue<double>(FrameRecord::X, px);
    m_frame.setValue<double>(FrameRecord::Y, py);
    GlobalContext *g = context();
    if (!g) {
        placeBlock(x, y);
        return;
    }
    const double f = frameInset();
    const QPoint origin = g->mmToPixelPoint(px + f, py + f);
    const QPoint edge = g->mmToPixelPoint(px, py);
    m_imageRect.moveTopLeft(origin);
    // Spare room is shared out by the anchor: with a paint width of 300 and a picture width of
    // 200, anchor 1 moves the picture 50 pixels from the edge and anchor 2 moves it 100. The
    // vertical anchor uses 2 and 3 for the same two cases.
    const int wider = paintRect().width() - m_imageRect.width();
    if (wider > 0) {
        if (block->xanchor == 1)
            m_imageRect.moveLeft(edge.x() + wider / 2);
        else if (block->xanchor == 2)
            m_imageRect.moveLeft(edge.x() + wider);
    }
    const int taller = paintRect().height() - m_imageRect.height();
    if (taller > 0) {
        if (block->yanchor == 2)
            m_imageRect.moveTop(edge.y() + taller / 2);
        else if (block->yanchor == 3)
            m_imageRect.moveTop(edge.y() + taller);
    }
    placeBlock(x, y);
    paintRectRef().moveTopLeft(origin);
}

QSizeF GBild::ownSize() const
{
    // What a natural fit draws when no layout imposes a size on it.
    GlobalContext *g = context();
    // The record's size wins when it has both sides. With one side open it is ignored as a whole,
    // and the picture's pixels are converted instead.
    if (m_image.isNull() || !g || (m_recordSize.width() > 0 && m_recordSize.height() > 0))
        return m_recordSize;
    return QSizeF(g->pixelToMmX(m_image.width()), g->pixelToMmY(m_image.height()));
}

void GBild::logicalSize(double *width, double *height, int mode) const
{
    GElement::logicalSize(width, height, mode);
    // A picture that sizes itself still needs its room in the layout: counted as nothing, it
    // would be drawn over the elements placed after it.
    if (fitMode() == Natural) {
        const QSizeF own = ownSize();
        if (width)
            *width = own.width();
        if (height)
            *height = own.height();
    }
    // An element with neither picture nor size still gets 5 x 5 mm. The exact comparison works
    // because an open side is stored as a literal 0.
    if (width && *width == 0.0)
        *width = MinimumMm;
    if (height && *height == 0.0)
        *height = MinimumMm;
}

bool GBild::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    // The base class fills in the event first; its type is then replaced by the picture's.
    if (evtyp)
        *evtyp = PictureSourceType;
    return true;
}

bool GBild::isAutoSize(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return fitMode() == Natural;
}

void GBild::updateColors()
{
    if (GlobalContext *g = context()) {
        const quint8 flags = value<quint8>(PictureFlags);
        // Program colours take precedence; the SecondDesign flag matters only without them.
        if (flags & ProgramColors)
            g->colorModel().setProgramFrameColors(m_frame, appId());
        else
            g->colorModel().setFrameColors((flags & SecondDesign) ? 7 : 1, m_frame);
    }
    GElement::updateColors();
}

void GBild::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    ZWQbcgrahm design;
    g->designModel().setFrameDesign((value<quint8>(PictureFlags) & SecondDesign) ? 7 : 1, design);
    // Only the corner radius comes from the design. Style and line width stay those of the picture
    // record.
    m_frame.setValue<double>(FrameRecord::Radius, design.value<double>(FrameRecord::Radius));
}

bool GBild::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GBild *>(newer);
    if (!other || other == this)
        return false;
    // Copies the record part alone. The picture in this element stays until setImage() replaces
    // it.
    static_cast<ZWQbcgbild &>(*this) = static_cast<const ZWQbcgbild &>(*other);
    m_name = other->m_name;
    // Clears the byte isChangeRecord() tests for 2, so the merged element no longer passes for a
    // change record.
    setValue<quint8>(8, 0);
    // Has to follow the copy, since frame, snapped size and fit mode are all derived from the new
    // record bytes.
    applyRecord();
    refreshDesign();
    return true;
}

void GBild::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter)
        return;
    if (!m_image.isNull() && !m_imageRect.isEmpty()) {
        // Keeps the smoothing hint from leaking into whatever is painted next.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(m_imageRect, shownImage());
        painter->restore();
    }
    const bool framed = value<quint8>(PictureFlags) & Framed;
    // Focus draws a border even around a picture without the Framed flag.
    if (!(framed || hasElementFocus()) || !renderer)
        return;
    if (hasElementFocus() && context()) {
        m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
        float rgb[3];
        context()->colorModel().colorRgbF(FrameRecord::FocusColor, rgb, -1);
        for (int i = 0; i < 3; ++i) {
            // Both frame colours get the same components, stored as floats 4 bytes apart.
            m_frame.setValue<float>(FrameRecord::Color1 + 4 * i, rgb[i]);
            m_frame.setValue<float>(FrameRecord::Color2 + 4 * i, rgb[i]);
        }
    }
    renderer->drawBorder(m_frame, painter, 15, nullptr);
}
