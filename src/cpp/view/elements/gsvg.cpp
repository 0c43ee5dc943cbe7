/*
 * Draws one element made of several numbered overlays, each an SVG picture with an optional
 * background and frame. applyRecord() makes the first overlay from the element's own record, and
 * updateFromElement() adds further ones or replaces their records. The documents arrive
 * separately: processSdata() collects the blocks, checks the finished document, loads it and
 * starts the layout. updateGeometry() works out sizes from the records, the joint extent and the
 * pictures' proportions, and updatePosition() places the results. The overlays share the extent,
 * the element's position block and a single repaint signal for animation, and paint() only draws
 * what these steps have prepared.
 */
#include "view/elements/gsvg.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/elements/repaintsvg.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace {

// Positions in the gsvg record, for value<T>(). The type given at the call has to match the field:
// styles and overlay number are read as quint8, the frame width as a double in millimetres.
constexpr int SvgFkt = 8;
constexpr int SvgFrameStyle = 10;
constexpr int SvgBackgroundStyle = 11;
constexpr int OverlayByte = 12;
constexpr int SvgFrameWidth = 16;
constexpr int DesignSvgRadius = 160;
constexpr quint8 SvgSourceType = 23;
// Positions in a data block, whose layout differs from the gsvg record. The overlay number is a
// quint16 at 16 here but a quint8 in the record, so a number above 255 finds no overlay.
constexpr int SvgBlockEvsub = 12;
constexpr int BlockOverlay = 16;
constexpr int BlockFlags = 19;
constexpr int BlockData = 20;
// Bits of the flags byte. A document that fits into one block carries both, 0x05; a middle block
// carries neither.
constexpr quint8 FirstBlock = 0x01;
constexpr quint8 LastBlock = 0x04;

// Returns a copy, so changing it does not touch the record. memcpy also avoids any demand on the
// alignment of the package bytes.
bc_gpos blockOf(const ZWQbcgsvg &record)
{
    bc_gpos block;
    std::memcpy(&block, record.getPackage() + GSvg::PositionBlock, sizeof block);
    return block;
}

// A reference inside the document: a fragment, or data carried in the reference itself.
bool isLocalReference(QStringRef target)
{
    // An empty reference names nothing to fetch and counts as local.
    target = target.trimmed();
    return target.isEmpty() || target.startsWith(QLatin1Char('#'))
        || target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// Checks every url(...) in an attribute value or text. For "url('#a')" the part between the
// brackets is '#a', the leading quote is dropped, and #a' passes as a fragment; "url(b.png)"
// fails. The closing quote may stay, since only the start of the target is examined.
bool urlsAreLocal(const QStringRef &text)
{
    int at = 0;
    while ((at = text.indexOf(QLatin1String("url("), at, Qt::CaseInsensitive)) >= 0) {
        at += 4;
        const int end = text.indexOf(QLatin1Char(')'), at);
        // Without a closing bracket, the length -1 takes the rest of the text as the target.
        QStringRef target = text.mid(at, end < 0 ? -1 : end - at).trimmed();
        if (target.startsWith(QLatin1Char('\'')) || target.startsWith(QLatin1Char('"')))
            target = target.mid(1);
        if (!isLocalReference(target))
            return false;
    }
    // An @import can name its sheet as a plain string without url(), so the loop above would not
    // meet it.
    return !text.contains(QLatin1String("@import"), Qt::CaseInsensitive);
}

} // namespace

// State of one overlay. The background and frame are kept in millimetres for the renderer's draw
// calls, while renderRect is the picture's area in pixels, inside the frame.
struct GSvg::Overlay
{
    std::unique_ptr<QSvgRenderer> renderer;
    QByteArray bytes;
    // Set once a complete document has passed the check, even if the renderer could not read it.
    // Until then updateGeometry() and paint() leave the picture out.
    bool loaded = false;
    // Set when a document is turned down. Its remaining blocks are then dropped until a first
    // block begins a new document.
    bool refused = false;
    // The overlay's own copy of its record. Its position block keeps the size asked for, where
    // zero means "derive it", while gpos() receives the total size of the element.
    ZWQbcgsvg record;
    ZWQbcgrect background;
    ZWQbcgrahm frame;
    // The frame width in pixels, by which updatePosition() moves the picture inwards.
    int frameWidthPx = 0;
    QRect renderRect;
};

// m_frame is the focus frame around the whole element, not an overlay's frame. No overlay exists
// until applyRecord() has run.
GSvg::GSvg(const char *command, GlobalContext *context, int appId)
    : ZWQbcgsvg(command), GElement(context, appId)
{
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
}

// Defined here because deleting the overlays needs the complete Overlay type.
GSvg::~GSvg() = default;

// Points into the element's own package, so writing through it changes the record itself.
bc_gpos *GSvg::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GSvg::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// Null until applyRecord() has created the repainter.
QObject *GSvg::repainter() const
{
    return m_repainter.get();
}

// 1 adds an overlay and 2 replaces the record of an existing one; updateFromElement() carries out
// both.
bool GSvg::isChangeRecord() const
{
    const quint8 fkt = value<quint8>(SvgFkt);
    return fkt == 1 || fkt == 2;
}

bool GSvg::isAutoSize(bool horizontal) const
{
    return horizontal ? m_widthFollows : m_heightFollows;
}

bool GSvg::isOverlayLoaded(int number) const
{
    const auto found = m_overlays.find(number);
    return found != m_overlays.end() && found->second->loaded;
}

// In pixels; a null rectangle if there is no overlay with this number.
QRect GSvg::renderRect(int number) const
{
    const auto found = m_overlays.find(number);
    return found == m_overlays.end() ? QRect() : found->second->renderRect;
}

// Returns false at the first thing that reaches outside the document and puts the cause into
// reason, which may be null.
bool GSvg::isSelfContained(const QByteArray &document, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // These two bytes start gzip data. The XML reader below cannot look into it, whereas Qt's SVG
    // loader can unpack it by itself.
    if (document.startsWith("\x1f\x8b"))
        return refuse(QStringLiteral("compressed document"));
    // Read as the SVG renderer reads it, without namespaces; the renderer stops where this
    // reading finds the document broken, so what follows a fault is never looked at by either.
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // A document type line that declares no entities is common in SVG files and passes.
            if (!xml.entityDeclarations().isEmpty())
                return refuse(QStringLiteral("entity declarations"));
            break;
        case QXmlStreamReader::EntityReference:
            return refuse(QStringLiteral("entity reference"));
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                return refuse(QStringLiteral("external style sheet"));
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("href") && !isLocalReference(attribute.value()))
                    return refuse(QStringLiteral("reference to ") + attribute.value().toString());
                if (!urlsAreLocal(attribute.value()))
                    return refuse(QStringLiteral("outside url in ") + attribute.qualifiedName().toString());
            }
            break;
        // The enclosing element is not tracked, so the rule holds for all text: a visible label
        // containing "@import" is refused as well.
        case QXmlStreamReader::Characters:
            if (!urlsAreLocal(xml.text()))
                return refuse(QStringLiteral("outside url in a style"));
            break;
        default:
            break;
        }
    }
    return true;
}

// Enters the overlay under its number, replacing an entry that is already there together with its
// document. Both callers therefore look the number up first.
void GSvg::addOverlay(const ZWQbcgsvg &record)
{
    auto overlay = std::make_unique<Overlay>();
    // Copies the gsvg part only; applyRecord() passes the whole element here.
    overlay->record = record;
    overlay->background.setValue<float>(PatternRecord::Opacity, 1.0f);
    overlay->background.setValue<quint8>(PatternRecord::Style, record.value<quint8>(SvgBackgroundStyle));
    overlay->frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    overlay->frame.setValue<quint8>(FrameRecord::Style, record.value<quint8>(SvgFrameStyle));
    overlay->frame.setValue<double>(FrameRecord::LineWidth, record.value<double>(SvgFrameWidth));
    if (record.value<quint8>(SvgFrameStyle) != 0 && context())
        overlay->frameWidthPx =
            qBound(0, context()->mmToPixel(record.value<double>(SvgFrameWidth), true), 1000);
    // The extent reaches from the element's origin to the farthest edge. Overlays at x = 10 with
    // width 30 and at x = 0 with width 25 give a width of 40.
    const bc_gpos block = blockOf(record);
    m_extent.setWidth(std::max(m_extent.width(), block.x + block.width));
    m_extent.setHeight(std::max(m_extent.height(), block.y + block.height));
    if (block.width == 0.0)
        m_widthFollows = true;
    if (block.height == 0.0)
        m_heightFollows = true;
    m_overlays[record.value<quint8>(OverlayByte)] = std::move(overlay);
}

// Starts again from zero, because taking the maximum as addOverlay() does can only enlarge the
// extent, while a removed or changed overlay may shrink it.
void GSvg::computeExtent()
{
    m_extent = QSizeF(0.0, 0.0);
    for (const auto &entry : m_overlays) {
        const bc_gpos block = blockOf(entry.second->record);
        m_extent.setWidth(std::max(m_extent.width(), block.x + block.width));
        m_extent.setHeight(std::max(m_extent.height(), block.y + block.height));
    }
}

// Erasing the overlay deletes its renderer, and Qt drops that renderer's repaint connection with
// it. m_animated must then be reset so that it does not name a missing overlay. Sizes follow the
// new extent at the next updateGeometry().
bool GSvg::removeOverlay(int number)
{
    const auto found = m_overlays.find(number);
    if (found == m_overlays.end())
        return false;
    m_overlays.erase(found);
    if (m_animated == number)
        m_animated = -1;
    computeExtent();
    return true;
}

bool GSvg::applyRecord()
{
    // A QObject belongs to the thread that creates it, so the repainter belongs to the caller of
    // this method, not to whoever constructed the element.
    if (!m_repainter)
        m_repainter = std::make_unique<RepaintSvg>();
    const int number = value<quint8>(OverlayByte);
    // A repeated call finds the overlay and keeps it, along with any document already loaded.
    if (m_overlays.find(number) == m_overlays.end())
        addOverlay(*this);
    const bc_gpos *block = gpos();
    // A size of zero is left to be derived and must not overwrite the logical size.
    if (block->width > 0)
        setLogicalWidth(block->x + block->width);
    if (block->height > 0)
        setLogicalHeight(block->y + block->height);
    return false;
}

void GSvg::applyPosition()
{
    GElement::applyPosition();
    GlobalContext *g = context();
    // Derived again from the stored record, which a change record may have replaced since
    // addOverlay() computed the width.
    for (auto &entry : m_overlays) {
        Overlay &overlay = *entry.second;
        if (g && overlay.record.value<quint8>(SvgFrameStyle) != 0)
            overlay.frameWidthPx =
                qBound(0, g->mmToPixel(overlay.record.value<double>(SvgFrameWidth), true), 1000);
    }
}

QString GSvg::describe() const
{
    return QStringLiteral("gsvg(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

// Without a context there is no translation, and the bare text number stands in for the message.
QString GSvg::overlayText(int textNumber, const ZWQbcgsvg &record) const
{
    const bc_gpos block = blockOf(record);
    const QString base = context() ? context()->trl(textNumber) : QString::number(textNumber);
    return base
        + QStringLiteral(" gsvg.gpos.evsub = %1, gsvg.ovlnr = %2, gsvg.gpos.parlayevnr = %3, gsvg.gpos.parevnr = %4.")
              .arg(block.evsub)
              .arg(record.value<quint8>(OverlayByte))
              .arg(block.parlayevnr)
              .arg(block.parevnr);
}

// Takes one block of a document. False means an unknown overlay or a document turned down by this
// block; later blocks of a refused document return true silently, so the refusal is logged once.
bool GSvg::processSdata(const ZWQobject &block, QString *log)
{
    const int number = block.value<quint16>(BlockOverlay);
    const auto found = m_overlays.find(number);
    if (found == m_overlays.end()) {
        if (log)
            *log = (context() ? context()->trl(273) : QString::number(273))
                + QStringLiteral(" gsvb.gpos.evsub = %1, sdata.anz(ovlnr)= %2, bcgsvb.gpos.parevnr = %3, bcgsvb.gpos.parlayevnr = %4.")
                      .arg(block.value<qint32>(SvgBlockEvsub))
                      .arg(number)
                      .arg(gpos()->parevnr)
                      .arg(gpos()->parlayevnr);
        return false;
    }
    Overlay &overlay = *found->second;
    const quint8 flags = block.value<quint8>(BlockFlags);
    // Loading starts over, and the previous picture is no longer painted from here on, even though
    // its renderer is kept.
    if (flags & FirstBlock) {
        overlay.bytes.clear();
        overlay.loaded = false;
        overlay.refused = false;
    }
    // May be zero or negative for a short package. Nothing is appended then, but a last block
    // without data still completes the document.
    const int length = block.packageLength() - BlockData;
    if (overlay.refused)
        return true;
    if (length > 0) {
        // Tested before appending, so the buffer does not grow past the limit; a document of
        // exactly the limit is accepted.
        if (overlay.bytes.size() + length > MaxDocumentBytes) {
            overlay.bytes.clear();
            overlay.refused = true;
            if (log)
                *log = describe() + QStringLiteral(" ovlnr = %1: SVG document larger than %2 bytes, not shown.")
                                        .arg(number)
                                        .arg(MaxDocumentBytes);
            return false;
        }
        overlay.bytes.append(block.getPackage() + BlockData, length);
    }
    if (!(flags & LastBlock))
        return true;
    QString reason;
    // Only the complete document can be checked, since a block boundary may fall inside a tag or a
    // reference.
    if (!isSelfContained(overlay.bytes, &reason)) {
        overlay.bytes.clear();
        overlay.refused = true;
        if (log)
            *log = describe() + QStringLiteral(" ovlnr = %1: SVG document not shown: %2.").arg(number).arg(reason);
        return false;
    }
    // The renderer is reused for later documents, which keeps its connection to the repainter.
    if (!overlay.renderer)
        overlay.renderer = std::make_unique<QSvgRenderer>();
    // A document the renderer cannot read is still taken: its overlay shows its background and
    // frame with an empty picture.
    if (!overlay.renderer->load(overlay.bytes))
        logUnreadable(number);
    // Must be set before updateGeometry(), which skips overlays that are not loaded. The layout is
    // redone now because the picture's proportions are known only after loading.
    overlay.loaded = true;
    connectAnimation(number);
    updateGeometry();
    return true;
}

void GSvg::logUnreadable(int number) const
{
    GlobalContext *g = context();
    if (g && g->getLogger())
        g->getLogger()->log(g->logPrefix(appId()) + describe()
                                + QStringLiteral(" ovlnr = %1: SVG document cannot be read, shown empty.").arg(number),
                            krsGlobals::Warning, QString(), -1, krsGlobals::NoCode);
}

// Keeps one renderer connected to the repainter, the one with the higher frame rate: with 10
// frames per second connected, a picture with 25 takes over, and an equal rate changes nothing.
// One signal is enough because paint() draws all overlays together. The overlay must exist, as
// at() throws otherwise.
void GSvg::connectAnimation(int number)
{
    const auto current = m_overlays.find(m_animated);
    QSvgRenderer *renderer = m_overlays.at(number)->renderer.get();
    if (!renderer || !m_repainter || !renderer->animated())
        return;
    // No animated overlay is recorded yet, or it has no renderer, so there is nothing to
    // disconnect.
    if (current == m_overlays.end() || !current->second->renderer) {
        m_animated = number;
        QObject::connect(renderer, &QSvgRenderer::repaintNeeded, m_repainter.get(),
                         &RepaintSvg::processRepaint, Qt::UniqueConnection);
        return;
    }
    QSvgRenderer *old = current->second->renderer.get();
    if (old != renderer && old->framesPerSecond() < renderer->framesPerSecond()) {
        QObject::disconnect(old, &QSvgRenderer::repaintNeeded, m_repainter.get(),
                            &RepaintSvg::processRepaint);
        QObject::connect(renderer, &QSvgRenderer::repaintNeeded, m_repainter.get(),
                         &RepaintSvg::processRepaint, Qt::UniqueConnection);
        m_animated = number;
    }
}

// Computes all sizes in millimetres and then the pixel sizes; positions are left to
// updatePosition(). Without a context only the element's total size is set and the result is
// false.
bool GSvg::updateGeometry()
{
    bc_gpos *block = gpos();
    const QSizeF assigned = assignedSize();
    // The assigned size can enlarge the element but not cut into its overlays: with an extent of
    // 100, an assigned 120 gives 120 and an assigned 80 gives 100.
    const double totalW = assigned.width() > 0 && assigned.width() > m_extent.width() ? assigned.width()
                                                                                         : m_extent.width();
    const double totalH = assigned.height() > 0 && assigned.height() > m_extent.height()
        ? assigned.height()
        : m_extent.height();
    block->width = totalW;
    block->height = totalH;
    GlobalContext *g = context();
    if (!g)
        return false;
    for (auto &entry : m_overlays) {
        Overlay &overlay = *entry.second;
        if (!overlay.loaded || !overlay.renderer)
            continue;
        // The frame takes its width from both sides, hence twice.
        const double inset =
            overlay.record.value<quint8>(SvgFrameStyle) ? 2 * overlay.record.value<double>(SvgFrameWidth) : 0.0;
        const QSize defaultSize = overlay.renderer->defaultSize();
        // Width divided by height; 1.0 avoids a division by zero when the document gives no usable
        // size.
        const double a = defaultSize.width() > 0 && defaultSize.height() > 0
            ? double(defaultSize.width()) / defaultSize.height()
            : 1.0;
        // Read from the overlay's record, because gpos() already holds the totals written above.
        const bc_gpos own = blockOf(overlay.record);
        const double w = own.width;
        const double h = own.height;
        QSizeF outer;
        QSizeF render;
        // A size given in both directions is used as it is, even if it distorts the picture.
        if (w > 0 && h > 0) {
            outer = QSizeF(w, h);
            render = QSizeF(w - inset, h - inset);
        } else if (w > 0) {
            // The missing height follows from the proportions. With w = 100, a = 2 and a frame 2
            // wide, the outer size is 100 x 50 and the picture 96 x 48.
            outer = QSizeF(w, w / a);
            render = QSizeF(w - inset, (w - inset) / a);
        } else if (h > 0) {
            outer = QSizeF(a * h, h);
            render = QSizeF(a * (h - inset), h - inset);
        } else if (totalW > totalH) {
            // With neither size given, the smaller side of the element sets the scale: in 100 x 40
            // with a = 2 the overlay becomes 80 x 40.
            outer = QSizeF(totalH * a, totalH);
            render = QSizeF(a * (totalH - inset), totalH - inset);
        } else {
            outer = QSizeF(totalW, totalW / a);
            render = QSizeF(totalW - inset, (totalW - inset) / a);
        }
        overlay.background.setValue<double>(PatternRecord::Width, outer.width());
        overlay.background.setValue<double>(PatternRecord::Height, outer.height());
        overlay.frame.setValue<double>(FrameRecord::Width, outer.width());
        overlay.frame.setValue<double>(FrameRecord::Height, outer.height());
        overlay.renderRect.setSize(QSize(g->mmToPixelX(render.width()), g->mmToPixelY(render.height())));
    }
    sizeFromGpos();
    m_frame.setValue<double>(FrameRecord::Width, totalW);
    m_frame.setValue<double>(FrameRecord::Height, totalH);
    paintRectRef().setSize(QSize(g->mmToPixelX(totalW), g->mmToPixelY(totalH)));
    if (m_repainter)
        m_repainter->setRect(paintRect());
    return true;
}

// A null x or y keeps that coordinate. Overlay positions are offsets from the element's origin.
void GSvg::updatePosition(double *x, double *y)
{
    GlobalContext *g = context();
    const double px = x ? *x : gpos()->x;
    const double py = y ? *y : gpos()->y;
    if (!g) {
        gpos()->x = px;
        gpos()->y = py;
        return;
    }
    for (auto &entry : m_overlays) {
        Overlay &overlay = *entry.second;
        const bc_gpos own = blockOf(overlay.record);
        // The picture starts inside the frame, so the frame width is added here; the background
        // and frame below start at the outer corner.
        const int left = overlay.frameWidthPx + g->mmToPixelX(px) + (own.x > 0 ? g->mmToPixelX(own.x) : 0);
        const int top = overlay.frameWidthPx + g->mmToPixelY(py) + (own.y > 0 ? g->mmToPixelY(own.y) : 0);
        overlay.renderRect.moveTopLeft(QPoint(left, top));
        overlay.background.setValue<double>(PatternRecord::X, px + own.x);
        overlay.background.setValue<double>(PatternRecord::Y, py + own.y);
        overlay.frame.setValue<double>(FrameRecord::X, px + own.x);
        overlay.frame.setValue<double>(FrameRecord::Y, py + own.y);
    }
    placeBlock(x, y);
    // Read from gpos() after placeBlock(), so the focus frame follows the position stored there.
    m_frame.setValue<double>(FrameRecord::X, gpos()->x);
    m_frame.setValue<double>(FrameRecord::Y, gpos()->y);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
    if (m_repainter)
        m_repainter->setRect(paintRect());
}

// The base class decides whether there is a source; only the type is replaced. evtyp may be null.
bool GSvg::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = SvgSourceType;
    return true;
}

void GSvg::updateColors()
{
    if (GlobalContext *g = context()) {
        g->colorModel().setFrameColors(1, m_frame);
        float rgb[3];
        g->colorModel().colorRgbF(-8, rgb, -1);
        for (auto &entry : m_overlays) {
            if (entry.second->record.value<quint8>(SvgBackgroundStyle) == 0)
                continue;
            // The colour is three consecutive floats of four bytes each, so the components lie at
            // offsets 0, 4 and 8.
            for (int i = 0; i < 3; ++i)
                entry.second->background.setValue<float>(PatternRecord::Color + 4 * i, rgb[i]);
        }
    }
    GElement::updateColors();
}

void GSvg::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const double radius = g->designModel().value<double>(DesignSvgRadius);
    for (auto &entry : m_overlays) {
        if (entry.second->record.value<quint8>(SvgFrameStyle) == 0)
            continue;
        entry.second->frame.setValue<double>(FrameRecord::Radius, radius);
        // The background gets the frame's radius too, otherwise its corners would stick out beyond
        // the rounded frame.
        entry.second->background.setValue<double>(PatternRecord::Radius, radius);
    }
}

void GSvg::updateFonts()
{
    if (GlobalContext *g = context())
        m_frame.setValue<double>(FrameRecord::LineWidth, g->pixelToMm(g->charWidth(-1, 0, -1), true));
}

// Uses only the record of newer, not its overlays. Adding needs a free number and changing needs
// an existing one; otherwise the call logs and returns false with nothing altered.
bool GSvg::updateFromElement(GElement *newer, QString *log)
{
    const auto *other = dynamic_cast<const GSvg *>(newer);
    if (!other || other == this)
        return false;
    const ZWQbcgsvg &record = *other;
    const int number = record.value<quint8>(OverlayByte);
    const bool exists = m_overlays.find(number) != m_overlays.end();
    const quint8 fkt = record.value<quint8>(SvgFkt);
    // Deletions are the form's to carry out; they change no overlay here.
    if (fkt != 1 && fkt != 2)
        return false;
    if (fkt == 2) {
        if (!exists) {
            if (log)
                *log = overlayText(273, record);
            return false;
        }
        // Only the record is exchanged. The document and its renderer stay, so the picture need
        // not be sent again.
        m_overlays.at(number)->record = record;
        computeExtent();
    } else {
        if (exists) {
            if (log)
                *log = overlayText(272, record);
            return false;
        }
        addOverlay(record);
    }
    refreshDesign();
    return true;
}

void GSvg::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                 int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter)
        return;
    // Within an overlay the order matters: the background goes under the picture and the frame
    // over it. Without a renderer only the pictures are drawn.
    for (auto &entry : m_overlays) {
        Overlay &overlay = *entry.second;
        if (renderer && overlay.record.value<quint8>(SvgBackgroundStyle) != 0)
            renderer->drawMuster(overlay.background, painter);
        if (overlay.loaded && overlay.renderer && !overlay.renderRect.isEmpty()) {
            // Rendering an SVG changes the painter's transformation and pens, which must not carry
            // over to the frame or the next overlay.
            painter->save();
            overlay.renderer->render(painter, QRectF(overlay.renderRect));
            painter->restore();
        }
        if (renderer && overlay.record.value<quint8>(SvgFrameStyle) != 0)
            renderer->drawBorder(overlay.frame, painter, 15, nullptr);
    }
    // Drawn after all overlays so that none of them covers the focus frame.
    if (renderer && hasElementFocus())
        renderer->drawBorder(m_frame, painter, 15, nullptr);
}
