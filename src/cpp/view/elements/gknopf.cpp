/*
 * Turns a button record into something drawable: the record and the button design together give a
 * look, a size, pixel rectangles and finally painted output. applyRecord copies record bytes into
 * members, updateDesign fills in what the record leaves at zero, and applyStateStyle picks
 * patterns and colours by state and hover. updateFonts measures the caption and the spacing,
 * updateGeometry sizes everything from those measures, and updatePosition places the sized
 * rectangles, so the three depend on each other in that order. paint draws from the prepared
 * frame, pattern, symbol and marker records and the two rectangles.
 */
#include "view/elements/gknopf.h"

#include "engine/zwrenderer.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Button design record (s/5).
constexpr int DesignDefaultFlags = 104;
constexpr int DesignDefaultLayout = 105;
// One byte per state, with the state number added to the offset: state 2 reads byte 122. The frame
// styles below are read the same way.
constexpr int DesignPatternStyles = 120;
constexpr int DesignFrameStyles = 128;
// The corner radius as a fraction of the button's shorter side: a factor of 0.2 on a button of 40
// by 10 mm gives a radius of 2 mm.
constexpr int DesignCornerFactor = 136;
constexpr int DesignFrameWidth = 152;
constexpr int DesignIconSize = 160;

constexpr int SymbolOutlineColor = -69;
constexpr int SymbolFillColor = -70;
constexpr int ButtonKind = 8;
// Buttons of this source type may take the focus even where the connection's settings keep buttons
// out of it.
constexpr quint8 FocusableSourceType = 3;
constexpr int PlaceholderSymbol = 9;
// A caption font larger than this many pixels is a broken record, not a wish.
constexpr int MaxCaptionPixels = 2000;

using RecordColour::setRgb;

// The design colour into a record's float triple.
void setButtonDesignColor(GlobalContext *context, ZWQobject &record, int offset, int index, int appId)
{
    float rgb[3];
    context->colorModel().colorRgbF(index, rgb, appId);
    setRgb(record, offset, rgb);
}

// The finite check also turns away infinity, which would pass the comparison; NaN already fails
// it.
bool positive(double value)
{
    return value > 0.0 && std::isfinite(value);
}

} // namespace

GKnopf::GKnopf(const char *command, GlobalContext *context, int appId)
    : ZWQbcgknopf(command), GElement(context, appId)
{
    initOwnRecords();
}

GKnopf::GKnopf(GlobalContext *context, int appId) : GElement(context, appId)
{
    initOwnRecords();
}

GKnopf::~GKnopf() = default;

// Frame, pattern and symbol are separate records beside the server's one. updateFromElement
// replaces the server's record and leaves these alone, so setting the opacity once per element is
// enough.
void GKnopf::initOwnRecords()
{
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_symbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
}

// A view into the record's bytes, not a copy: what updateGeometry writes through it becomes the
// record's width and height.
bc_gpos *GKnopf::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GKnopf::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// The width of the button alone, as updateGeometry stored it in the pattern. The position block's
// width is larger when elements are attached, because it spans the whole row.
double GKnopf::logicalWidth() const
{
    return m_pattern.value<double>(PatternRecord::Width);
}

double GKnopf::logicalHeight() const
{
    return m_pattern.value<double>(PatternRecord::Height);
}

double GKnopf::markerWidth() const
{
    return m_marker ? m_marker->value<double>(SymbolRecord::Width) : 0.0;
}

double GKnopf::markerHeight() const
{
    return m_marker ? m_marker->value<double>(SymbolRecord::Height) : 0.0;
}

// m_spacing is in pixels, and the two axes may convert differently, so the caller names the axis.
double GKnopf::spacingMm(bool horizontal) const
{
    return context() ? context()->pixelToMm(m_spacing, horizontal) : 0.0;
}

// The flag makes loadIconImage keep this picture for as long as the named icon cannot be found.
void GKnopf::setImage(const QImage &image)
{
    m_image = image;
    m_imageSetByCode = true;
}

QIcon GKnopf::imageIcon() const
{
    return m_image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(m_image));
}

bool GKnopf::usesIcon(const QString &name) const
{
    if (!(m_displayFlags & IconImage))
        return false;
    // The names of all four states count, not just the one showing now, so a button that needs the
    // icon only when pressed also answers true.
    for (int i = 0; i < 4; ++i) {
        const QString icon = iconName(i);
        if (!icon.isEmpty() && (name.isEmpty() || icon == name))
            return true;
    }
    return false;
}

// Goes by the flags and not by m_image, so the room is already there while the picture is still
// missing.
bool GKnopf::reservesImage() const
{
    return m_displayFlags & (IconImage | SymbolImage);
}

// Hiding keeps the marker record, and showing it again reuses it; only the first showing builds
// one.
void GKnopf::setMenuIndicator(bool shown)
{
    m_markerShown = shown;
    if (!shown || m_marker)
        return;
    m_marker = std::make_unique<ZWQbcgsym>();
    m_marker->setValue<quint8>(SymbolRecord::Number, 1);
    m_marker->setValue<quint8>(SymbolRecord::Flags, 3);
    m_marker->setValue<float>(SymbolRecord::Opacity, 1.0f);
    m_marker->setValue<float>(SymbolRecord::Angle, 180.0f);
    // A new marker has neither size nor colours yet. updateFonts sizes it only while m_markerShown
    // is set, which is why that flag is stored first.
    updateFonts();
    updateColors();
}

void GKnopf::applyStateStyle()
{
    const quint8 raw = state();
    // State 4 changes nothing but the flag; styles and colours stay as they were until another
    // state is applied.
    if (raw == Invisible) {
        m_invisible = true;
        return;
    }
    m_invisible = false;
    // Hover replaces the normal state alone: state 0 under the mouse is styled as 1, while a
    // pressed button stays 2.
    int s = raw == Normal && m_hover ? int(Highlighted) : int(raw);
    // Unknown states look normal: the design knows four.
    if (s > Disabled)
        s = Normal;
    GlobalContext *g = context();
    if (!g)
        return;
    const ButtonModel &design = g->buttonModel();
    m_frame.setValue<quint8>(FrameRecord::Style, design.value<quint8>(DesignFrameStyles + s));
    // A pattern style in the record holds for every state; only a zero leaves the choice to the
    // design's style for this state.
    const quint8 ownPattern = value<quint8>(PatternStyleByte);
    m_pattern.setValue<quint8>(PatternRecord::Style,
                               ownPattern != 0 ? ownPattern
                                               : design.value<quint8>(DesignPatternStyles + s));
    // The record's own colour index is looked up for the element's application, the default one
    // with -1. Zero means that the record names no colour for this state.
    const qint8 ownColor = value<qint8>(StateColorBytes + s);
    if (ownColor != 0)
        setButtonDesignColor(g, m_pattern, PatternRecord::Color, ownColor, appId());
    else
        setButtonDesignColor(g, m_pattern, PatternRecord::Color, ColorModel::defaultButtonColorIndex(s), -1);
    m_textColor = g->colorModel().color(ColorModel::defaultButtonTextColorIndex(s), -1);
    g->colorModel().setFrameColors(ButtonKind, m_frame);
}

void GKnopf::loadIconImage()
{
    GlobalContext *g = context();
    // Without the icon flag, a context or ready models the present picture stays untouched.
    if (!(m_displayFlags & IconImage) || !g || !g->allModelsReady())
        return;
    const quint8 raw = state();
    int index = 0;
    // Picks the icon name of the shown state and falls back to name 0 when that one is empty: a
    // pressed button without a name 2 uses name 0, and so does a state above 3.
    if (raw == Normal && m_hover) {
        index = iconName(1).isEmpty() ? 0 : 1;
    } else {
        const int own = raw > Disabled ? 0 : raw;
        index = iconName(own).isEmpty() ? 0 : own;
    }
    const QString name = iconName(index);
    if (name.isEmpty())
        return;
    IconContainer *icons = g->getIconContainer();
    if (!icons)
        return;
    bool found = false;
    const QIcon icon = icons->elementIcon(name, this, gpos()->parevnr, &found);
    m_iconFound = found;
    // A picture set by code stays until the named icon is really there.
    if (m_imageSetByCode && !found)
        return;
    // At least one pixel, since the icon size may be 0, and at most the limit that also bounds
    // captions.
    const int pixels = std::max(1, std::min(g->mmToPixelX(m_iconSize), MaxCaptionPixels));
    m_image = icon.pixmap(pixels, pixels).toImage();
    // Reached when the icon was found or no picture had been set by code. In the second case the
    // container's answer is used even if the icon is missing.
    m_imageSetByCode = false;
}

void GKnopf::loadSymbolImage()
{
    GlobalContext *g = context();
    m_symbol.setValue<quint8>(SymbolRecord::Number, value<quint8>(SymbolNumberByte));
    m_symbol.setValue<quint8>(SymbolRecord::Flags, value<quint8>(SymbolFlagsByte));
    m_symbol.setValue<float>(SymbolRecord::Angle, value<float>(SymbolRotation));
    if (!g)
        return;
    // A failed rendering leaves the previous picture in place.
    int result = -1;
    const QImage image = g->renderSymbolImage(m_symbol, &result);
    if (result == ZWRenderer::Ok)
        m_image = image;
}

bool GKnopf::canTakeFocus() const
{
    GlobalContext *g = context();
    const bool buttonsTakeFocus = g && g->krsCon().buttonsFocusable();
    if (!buttonsTakeFocus && sourceType() != FocusableSourceType)
        return false;
    return GElement::canTakeFocus();
}

// paint writes the focus style and colours into m_frame itself. updateColors ends in
// applyStateStyle, which puts the design's frame back; without it the focus frame would stay.
void GKnopf::clearFocus()
{
    GElement::clearFocus();
    updateColors();
}

bool GKnopf::applyRecord()
{
    m_displayFlags = value<quint8>(DisplayFlagsByte);
    m_layout = value<quint8>(LayoutByte);
    m_iconSize = value<double>(IconSizeValue);
    m_symbol.setValue<quint8>(SymbolRecord::Number, value<quint8>(SymbolNumberByte));
    m_symbol.setValue<quint8>(SymbolRecord::Flags, value<quint8>(SymbolFlagsByte));
    m_symbol.setValue<float>(SymbolRecord::Angle, value<float>(SymbolRotation));
    if (m_displayFlags & MenuMarker)
        setMenuIndicator(true);
    // States without a colour take the first colour given: 0, 5, 0, 7 becomes 5, 5, 5, 7. If all
    // four are zero they stay zero, and applyStateStyle uses the default colours.
    qint8 first = 0;
    for (int s = 0; s < 4 && first == 0; ++s)
        first = value<qint8>(StateColorBytes + s);
    for (int s = 0; s < 4; ++s) {
        if (value<qint8>(StateColorBytes + s) == 0)
            setValue<qint8>(StateColorBytes + s, first);
    }
    return true;
}

QString GKnopf::describe() const
{
    return QStringLiteral("gknopf(evsub =%1, parevnr = %2), '%3'.")
        .arg(gpos()->evsub)
        .arg(gpos()->parevnr)
        .arg(recordToolTip());
}

void GKnopf::computeIconSize()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const double own = value<double>(IconSizeValue);
    const double designSize = g->buttonModel().value<double>(DesignIconSize);
    double size = positive(own) ? own
        : positive(designSize)  ? designSize
                                : g->designModel().value<double>(ElementDesignRecord::SymbolSize);
    double scale = g->krsCon().symbolScaleFactor();
    if (!positive(scale))
        scale = 1.0;
    size *= scale;
    m_iconSize = positive(size) ? size : 0.0;
}

void GKnopf::updateDesign()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const ButtonModel &design = g->buttonModel();
    // Tests the record's byte, not the member, which may still hold the default of an earlier
    // design. The layout below follows the same rule.
    if (value<quint8>(DisplayFlagsByte) == 0)
        m_displayFlags = design.value<quint8>(DesignDefaultFlags);
    if (value<quint8>(LayoutByte) == 0)
        m_layout = design.value<quint8>(DesignDefaultLayout);
    computeIconSize();
    m_frame.setValue<double>(FrameRecord::LineWidth, design.value<double>(DesignFrameWidth));
    m_cornerFactor = design.value<double>(DesignCornerFactor);
    applyStateStyle();
}

void GKnopf::updateFrameStyle()
{
    computeIconSize();
}

void GKnopf::updateColors()
{
    GlobalContext *g = context();
    if (!g)
        return;
    // The symbol is kept as a finished picture, so new colours show only after it is rendered
    // again.
    if (m_displayFlags & SymbolImage) {
        setButtonDesignColor(g, m_symbol, SymbolRecord::Outline, SymbolOutlineColor, -1);
        setButtonDesignColor(g, m_symbol, SymbolRecord::Fill, SymbolFillColor, -1);
        loadSymbolImage();
    }
    const quint8 raw = state();
    if (raw <= Disabled) {
        const qint8 own = value<qint8>(StateColorBytes + raw);
        if (own != 0)
            setButtonDesignColor(g, m_pattern, PatternRecord::Color, own, appId());
    }
    if (m_marker) {
        setButtonDesignColor(g, *m_marker, SymbolRecord::Outline, SymbolOutlineColor, -1);
        setButtonDesignColor(g, *m_marker, SymbolRecord::Fill, SymbolFillColor, -1);
    }
    // Comes last because it takes hover into account: on a hovered button the highlighted colour
    // replaces the plain state's colour set above.
    applyStateStyle();
}

void GKnopf::updateFonts()
{
    GlobalContext *g = context();
    if (!g)
        return;
    m_font = g->font(m_fontIndex, -1);
    const ZWFontMetrics *metrics = nullptr;
    // A caption size in the record needs metrics of its own, owned here; otherwise the design's
    // metrics are borrowed and the old ones freed.
    const double captionSize = value<double>(CaptionFontSize);
    if (positive(captionSize)) {
        m_font.setPixelSize(std::clamp(g->mmToPixelY(captionSize), 1, MaxCaptionPixels));
        m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
        metrics = m_ownMetrics.get();
    } else {
        m_ownMetrics.reset();
        metrics = g->fontMetrics(m_fontIndex, -1);
    }
    if (!metrics)
        return;
    // The spacing and the caption size set here are the input of updateGeometry, which must run
    // again after a change of font or caption.
    m_spacing = metrics->narrowWidth();
    m_captionRect.setSize(QSize(metrics->horizontalAdvance(caption()), metrics->rowHeight()));
    if (m_markerShown && m_marker) {
        m_marker->setValue<double>(SymbolRecord::Width, g->pixelToMmX(metrics->wideWidth()));
        m_marker->setValue<double>(SymbolRecord::Height, g->pixelToMmY(metrics->wideWidth()));
    }
}

// Works in pixels first and converts to millimetres at the end. With a caption of 60 by 16, an
// icon of 24 and a spacing of 4, image and caption side by side need 88 by 24, or 96 by 32 with
// the margins; one above the other they need 60 by 44, or 68 by 52.
bool GKnopf::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    const bool withCaption = m_displayFlags & Caption;
    const bool withImage = reservesImage();
    const bool symbol = m_displayFlags & SymbolImage;
    const int sp = m_spacing;
    const QSize t = m_captionRect.size();
    const int oldImageHeight = m_imageRect.height();
    int i = g->mmToPixelX(m_iconSize);
    const auto setSymbolSize = [this](double mm) {
        ShapeRecord::setSize(m_symbol, SymbolRecord::Block, mm, mm);
    };
    int width = 0;
    int height = 0;
    if (withImage && withCaption) {
        m_imageRect.setSize(QSize(i, i));
        setSymbolSize(m_iconSize);
        // Values above CaptionLeft, known or not, are stacked, matching the default branch in
        // updatePosition.
        if (m_layout == ImageAbove || m_layout > CaptionLeft) {
            width = std::max(t.width(), i);
            height = t.height() + sp + i;
        } else {
            width = t.width() + sp + i;
            height = std::max(i, t.height());
        }
    } else if (withImage || !withCaption) {
        setSymbolSize(m_iconSize);
        // A symbol standing alone grows to nearly the caption's row height: with a row of 20 and a
        // spacing of 4, a symbol of 10 pixels becomes 16.
        if (symbol && i < t.height() - sp) {
            i = t.height() - sp;
            setSymbolSize(g->pixelToMmX(i));
        }
        m_imageRect.setSize(QSize(i, i));
        width = i;
        height = i;
    } else {
        // Characters, not UTF-16 units: a sign beyond the basic plane is one.
        width = t.width() + (caption().toUcs4().size() < 3 ? 2 * sp : 0);
        height = t.height();
        m_imageRect.setSize(QSize(i, i));
    }
    // The rendered symbol has the old size, so a changed height needs a new rendering; an
    // unchanged one saves it.
    if (symbol && m_imageRect.height() != oldImageHeight)
        loadSymbolImage();
    // One spacing of margin on each side. Captions under three characters already got two more in
    // width: one of 14 pixels with a spacing of 4 ends at 30.
    width += 2 * sp;
    height += 2 * sp;

    // An assigned size wins for each axis separately, and 0 means none. The marker's width is
    // added only to a computed width, so an assigned width has to hold the marker too.
    const QSizeF assigned = assignedSize();
    double logicalW = assigned.width() != 0.0 ? assigned.width()
                                              : g->pixelToMmX(width) + (m_markerShown ? markerWidth() : 0.0);
    double logicalH = assigned.height() != 0.0 ? assigned.height() : g->pixelToMmY(height);
    ShapeRecord::setSize(m_pattern, PatternRecord::Block, logicalW, logicalH);
    ShapeRecord::setSize(m_frame, FrameRecord::Block, logicalW, logicalH);

    // Attached elements stand in a row right of the button, each after the spacing.
    double totalW = logicalW;
    double totalH = logicalH;
    // Each child takes the button's height before it is measured. A button of 30 mm with two
    // children of 10 mm and a spacing of 1 mm makes a row of 52 mm.
    for (GElement *child : childElements()) {
        child->setLogicalHeight(logicalH);
        child->updateGeometry();
        double childW = 0.0;
        double childH = 0.0;
        child->logicalSize(&childW, &childH, 1);
        totalW += spacingMm(true) + childW;
        totalH = std::max(totalH, childH);
    }
    gpos()->width = totalW;
    gpos()->height = totalH;

    const double radius = std::min(logicalW, logicalH) * m_cornerFactor;
    m_pattern.setValue<double>(PatternRecord::Radius, radius);
    m_frame.setValue<double>(FrameRecord::Radius, radius);
    // The pixel rectangle covers the button without its attached elements. Only its size changes
    // here; updatePosition moves it.
    QRect rect = pixelRect();
    rect.setSize(g->mmToPixelSize(logicalW, logicalH));
    setPixelRect(rect);
    setPaintRect(rect);
    return true;
}

void GKnopf::updatePosition(double *x, double *y)
{
    GlobalContext *g = context();
    // The position is read back from the block afterwards, so whatever placeBlock settled on is
    // what pattern, frame and rectangles use.
    placeBlock(x, y);
    const bc_gpos *block = gpos();
    const double mx = block->x;
    const double my = block->y;
    ShapeRecord::setPosition(m_pattern, PatternRecord::Block, mx, my);
    ShapeRecord::setPosition(m_frame, FrameRecord::Block, mx, my);
    if (!g)
        return;

    const int px = g->mmToPixelX(mx);
    const int py = g->mmToPixelY(my);
    const int pw = g->mmToPixelX(logicalWidth());
    const int ph = g->mmToPixelY(logicalHeight());
    const int sp = m_spacing;
    const double frameLine = m_frame.value<double>(FrameRecord::LineWidth);
    // Room kept free at the right when an image or a caption stands alone, so that it is centred
    // in the rest and not under the marker.
    const int markerSpace = m_markerShown ? g->mmToPixelX(markerWidth() - frameLine) : 0;
    const bool withCaption = m_displayFlags & Caption;
    const bool withImage = reservesImage();
    QRect &image = m_imageRect;
    QRect &text = m_captionRect;
    // With a left edge of 100, a width of 80, a reserve of 10 and a rectangle 30 wide, the result
    // is 100 + 40 / 2 = 120.
    const auto centreX = [px, pw](const QRect &r, int reserve) { return px + (pw - reserve - r.width()) / 2; };
    const auto centreY = [py, ph](const QRect &r) { return py + (ph - r.height()) / 2; };

    if (withImage && withCaption) {
        switch (m_layout) {
        case ImageLeft:
            image.moveTopLeft(QPoint(px + sp, centreY(image)));
            text.moveTopLeft(QPoint(image.x() + image.width() + sp, centreY(text)));
            break;
        case CaptionLeft:
            text.moveTopLeft(QPoint(px + sp, centreY(text)));
            image.moveTopLeft(QPoint(text.x() + text.width() + sp, centreY(image)));
            break;
        case ImageAbove:
            image.moveTopLeft(QPoint(centreX(image, 0), py + sp));
            text.moveTopLeft(QPoint(centreX(text, 0), image.y() + image.height() + sp));
            break;
        default:
            text.moveTopLeft(QPoint(centreX(text, 0), py + sp));
            image.moveTopLeft(QPoint(centreX(image, 0), text.y() + text.height() + sp));
            break;
        }
    } else if (withImage || !withCaption) {
        // Without image and caption the room is the picture's, as it was sized.
        image.moveTopLeft(QPoint(centreX(image, markerSpace), centreY(image)));
        // Both rectangles share a corner here because paint may fall back to the one that the
        // flags did not ask for.
        text.moveTopLeft(image.topLeft());
    } else {
        text.moveTopLeft(QPoint(centreX(text, markerSpace), centreY(text)));
        image.moveTopLeft(text.topLeft());
    }

    // The marker sits in the lower right corner, inside the frame line; beside an image with a
    // caption it moves half a spacing further left.
    if (m_markerShown && m_marker) {
        double markerX = mx + logicalWidth() - markerWidth() - frameLine;
        if (withImage && withCaption)
            markerX -= spacingMm(true) / 2.0;
        const double markerY = my + logicalHeight() - markerHeight() - frameLine;
        ShapeRecord::setPosition(*m_marker, SymbolRecord::Block, markerX, markerY);
    }

    double childX = mx + logicalWidth();
    for (GElement *child : childElements()) {
        childX += spacingMm(true);
        double cx = childX;
        double cy = my;
        child->updatePosition(&cx, &cy);
        double childW = 0.0;
        child->logicalSize(&childW, nullptr, 1);
        // Continues from the x that the child handed back, which may differ from the one it was
        // given.
        childX = cx + childW;
    }

    QRect rect = pixelRect();
    rect.moveTopLeft(QPoint(px, py));
    setPixelRect(rect);
    setPaintRect(rect);
}

void GKnopf::setLogicalWidth(double mm)
{
    GElement::setLogicalWidth(mm);
    // An icon wider than the new width shrinks to it less half a spacing: with a spacing of 1 mm,
    // a width of 6 mm turns 8 mm into 5.5. A wider button does not enlarge an icon that has a
    // size.
    if (mm > 0.0 && (m_displayFlags & (IconImage | SymbolImage))
        && (mm < m_iconSize || m_iconSize == 0.0)) {
        m_iconSize = mm - spacingMm(true) / 2.0;
        // Stored in the record as well, because computeIconSize starts from there and would
        // otherwise return to the former size.
        setValue<double>(IconSizeValue, m_iconSize);
    }
}

void GKnopf::setLogicalHeight(double mm)
{
    GElement::setLogicalHeight(mm);
    // Measures against the icon size that a width may already have reduced, so the tighter of the
    // two limits decides.
    if (mm > 0.0 && (m_displayFlags & (IconImage | SymbolImage))
        && (mm < m_iconSize || m_iconSize == 0.0)) {
        m_iconSize = mm - spacingMm(false) / 2.0;
        setValue<double>(IconSizeValue, m_iconSize);
    }
}

bool GKnopf::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    // The event type is the record's source type, whatever the base class filled in; evtyp may be
    // null.
    if (evtyp)
        *evtyp = sourceType();
    return true;
}

bool GKnopf::isChangeRecord() const
{
    return value<quint8>(FunctionByte) == 3;
}

void GKnopf::drawCaption(QPainter *painter) const
{
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    painter->drawText(m_captionRect, Qt::AlignCenter, caption());
}

// Lasts until the next applyStateStyle, which writes the pattern style anew.
void GKnopf::clearPattern()
{
    m_pattern.setValue<quint8>(PatternRecord::Style, 0);
}

void GKnopf::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                   int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (isElementHidden() || !painter)
        return;
    painter->save();
    if (!m_flat && renderer)
        renderer->drawMuster(m_pattern, painter);
    if (hasElementFocus() && context()) {
        // This changes the member, not a copy, so the focus look outlasts this call; clearFocus
        // undoes it.
        m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
        const QColor focus = context()->colorModel().color(FrameRecord::FocusColor, -1);
        RecordColour::setRgb(m_frame, FrameRecord::Color1, focus);
        RecordColour::setRgb(m_frame, FrameRecord::Color2, focus);
    }
    // The focus frame is drawn even when the flags ask for no frame.
    if (!m_flat && renderer && ((m_displayFlags & Frame) || hasElementFocus()))
        renderer->drawBorder(m_frame, painter, ZWRenderer::AllSides, nullptr);
    bool imageDrawn = false;
    if ((m_displayFlags & (IconImage | SymbolImage)) && !m_image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRectF(m_imageRect), m_image);
        imageDrawn = true;
    }
    bool captionDrawn = false;
    if (m_displayFlags & Caption) {
        drawCaption(painter);
        // An empty caption does not count as drawn, which lets the fallback below step in.
        captionDrawn = m_captionRect.width() > 0;
    }
    if (m_markerShown && m_marker && renderer)
        renderer->drawSymbol(*m_marker, painter);
    // Keeps a button from showing up blank: a caption is drawn even without its flag, and failing
    // that the placeholder symbol at the image's height.
    if (!imageDrawn && !captionDrawn) {
        if (m_captionRect.width() > 0)
            drawCaption(painter);
        else if (context() && m_imageRect.height() > 0)
            painter->drawImage(m_imageRect.topLeft(),
                               context()->symbolImage(PlaceholderSymbol, 0.0f, m_imageRect.height()));
    }
    painter->restore();
}

void GKnopf::applyPosition()
{
    GElement::applyPosition();
    if (m_displayFlags & IconImage)
        loadIconImage();
}

bool GKnopf::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GKnopf *>(newer);
    if (!other || other == this)
        return false;
    // Copies the record part only. Hover, flatness, hiding by the container and a picture set by
    // code belong to this element and survive.
    static_cast<ZWQbcgknopf &>(*this) = static_cast<const ZWQbcgknopf &>(*other);
    // While the caller holds the button disabled, the new record's state becomes the one that
    // enabling gives back.
    if (m_disabledByCaller)
        m_savedState = state();
    // Members must follow the new record before the design fills its gaps, and the icon comes last
    // because its size and name depend on both.
    applyRecord();
    refreshDesign();
    loadIconImage();
    return true;
}

int GKnopf::hitTest(int x, int y, GElement **hit)
{
    const quint8 raw = state();
    if (isElementHidden() || raw == Disabled || raw == Invisible)
        return 0;
    return GElement::hitTest(x, y, hit);
}

bool GKnopf::processKeyFunction(int function, bool *sendClick)
{
    // A key must not press what the mouse cannot.
    const quint8 raw = state();
    if (isElementHidden() || raw == Disabled || raw == Invisible) {
        if (sendClick)
            *sendClick = false;
        return false;
    }
    return GElement::processKeyFunction(function, sendClick);
}

bool GKnopf::hoverAt(int x, int y)
{
    const bool inside = !isElementHidden() && pixelRect().contains(x, y);
    // Other states leave the hover flag as it was, but the return value still tells whether the
    // point lies inside.
    if (state() == Normal) {
        m_hover = inside;
        applyStateStyle();
    }
    return inside;
}

QString GKnopf::toolTipText() const
{
    QString text = recordToolTip();
    // A tooltip "Save" with a key labelled F5 reads "Save <F5>".
    if (hasShortcut() && context())
        text += QStringLiteral(" <") + context()->keyModel().keyLabel(shortcutKey()) + QLatin1Char('>');
    return text;
}

void GKnopf::attachToParent(double parentHeight)
{
    GElement::attachToParent(parentHeight);
    if (!(value<quint8>(AttachByte) & 0x01))
        return;
    // An attached button takes its parent's height, and without a caption it also becomes square.
    // Both setters may shrink the icon, so the geometry is computed after them.
    setLogicalHeight(parentHeight);
    if (!(m_displayFlags & Caption))
        setLogicalWidth(parentHeight);
    updateGeometry();
}

bool GKnopf::setDisabled(bool disabled)
{
    GElement::setDisabled(disabled);
    if (disabled) {
        // A second disabling keeps the state from before the first; a button the server
        // disabled itself keeps that state as its own.
        if (!m_disabledByCaller)
            m_savedState = state();
        m_disabledByCaller = true;
        // Writes the byte directly: setState would now store Disabled as the saved state too, and
        // enabling could not bring the old one back.
        setValue<quint8>(StateByte, Disabled);
    } else if (m_disabledByCaller) {
        // Enabling without an earlier disabling by the caller skips this branch and leaves the
        // server's state alone.
        m_disabledByCaller = false;
        setState(m_savedState);
    }
    applyStateStyle();
    return false;
}
