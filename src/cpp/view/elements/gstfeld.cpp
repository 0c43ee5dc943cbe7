/*
 * Draws a field holding a caption over a value, or a single centred picture, on a background with
 * a frame or a dividing line at the right. Flags in the record choose between these forms and
 * between the general, program and fixed designs. The update methods translate record and models
 * into helper records for background, frame, focus frame and symbol, which paint passes to the
 * renderer. Line width and text or picture sizes must be known before updateGeometry adds them up,
 * and updatePosition centres the content using the width and height stored there.
 */
#include "view/elements/gstfeld.h"

#include "engine/zwrenderer.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "model/krscon.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"

#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace {

// Byte offsets into the field's own record, down to RotationField. In the colour and background
// style bytes 0 means that the field follows its state.
constexpr int StatusFlags = 9;
constexpr int StatusSymbolNumber = 10;
constexpr int StatusSymbolFlags = 11;
constexpr int CaptionColorByte = 12;
constexpr int ValueColorByte = 13;
constexpr int BackgroundColorByte = 14;
constexpr int StatusBackgroundStyle = 15;
constexpr int StatusCaptionFont = 17;
constexpr int ValueFontByte = 18;
constexpr int StateByte = 19;
constexpr int RotationField = 20;
// Not an offset, but the kind under which the models look up the frame's design and colours.
constexpr int StatusKind = 4;
// This and the next are offsets into the button model: eight style bytes, one for each state from
// 0 to 7, and a symbol size held as a double.
constexpr int ButtonPatternStyles = 120;
constexpr int ButtonSymbolSize = 160;
constexpr int DesignStatusBackground = 114;
constexpr quint8 StatusSourceType = 16;
// Upper limit for the edge of a picture, so that an oversized value in a model cannot demand a
// huge image.
constexpr int MaxImagePixels = 2048;

using RecordColour::setRgb;

void copyRgb(ZWQobject &to, int toOffset, const ZWQobject &from, int fromOffset)
{
    for (int i = 0; i < 3; ++i)
        to.setValue<float>(toOffset + 4 * i, from.value<float>(fromOffset + 4 * i));
}

} // namespace

GStfeld::GStfeld(const char *command, GlobalContext *context, int appId)
    : ZWQbcgstfeld(command), GElement(context, appId), m_iconName(text(1))
{
    // These helper records are not filled from the command bytes, so their opacity is set here,
    // along with the focus frame's style.
    m_background.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_focusFrame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_focusFrame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
}

bc_gpos *GStfeld::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GStfeld::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

bool GStfeld::pictureMode() const
{
    return value<quint8>(StatusFlags) & (SymbolMode | IconMode);
}

int GStfeld::fontApp() const
{
    // -1 is passed as the application when the field does not use the program's design.
    return (value<quint8>(StatusFlags) & ProgramDesign) ? appId() : -1;
}

quint8 GStfeld::stateStyle() const
{
    GlobalContext *g = context();
    if (!g)
        return 0;
    // States above 7 share the last style byte, which keeps the read inside the table: state 9
    // reads the byte for 7.
    return g->buttonModel().value<quint8>(ButtonPatternStyles + std::min<int>(state(), 7));
}

QColor GStfeld::backgroundColor() const
{
    // Channels are limited to the range 0 to 1, so a stored 1.2 counts as 1.
    return QColor::fromRgbF(qBound(0.0f, m_background.value<float>(PatternRecord::Color), 1.0f),
                            qBound(0.0f, m_background.value<float>(PatternRecord::Color + 4), 1.0f),
                            qBound(0.0f, m_background.value<float>(PatternRecord::Color + 8), 1.0f));
}

bool GStfeld::usesIcon(const QString &name) const
{
    return (value<quint8>(StatusFlags) & IconMode) && m_iconName == name;
}

bool GStfeld::canTakeFocus() const
{
    GlobalContext *g = context();
    return g && g->krsCon().buttonsFocusable() && isElementActive();
}

void GStfeld::clearFocus()
{
    // While the field has the focus, paint overwrites the style and colours of m_frame. Both are
    // rebuilt here, or the focus look would remain.
    GElement::clearFocus();
    updateColors();
    updateFrameStyle();
}

bool GStfeld::applyRecord()
{
    const quint8 flags = value<quint8>(StatusFlags);
    if (flags & SymbolMode) {
        // Starts from an empty symbol record so that nothing of an earlier symbol remains. Its
        // size and colours are missing at this point; updateColors writes them before it renders.
        m_symbol = ZWQbcgsym();
        m_symbol.setValue<quint8>(SymbolRecord::Number, value<quint8>(StatusSymbolNumber));
        m_symbol.setValue<quint8>(SymbolRecord::Flags, value<quint8>(StatusSymbolFlags));
        m_symbol.setValue<float>(SymbolRecord::Angle, value<float>(RotationField));
        m_symbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
    } else if (flags & IconMode) {
        // This has no effect while the symbol size is not above 0; updateSymbolSize loads the icon
        // when the size changes.
        loadIconImage();
    }
    // Without the program's design the font indexes in the record are replaced by two fixed ones,
    // which updateFonts then looks up with application -1.
    if (!(flags & ProgramDesign)) {
        setValue<qint8>(StatusCaptionFont, -16);
        setValue<qint8>(ValueFontByte, -15);
    }
    // Taken from the state byte here only, so a new record is what hides the field or shows it
    // again.
    m_hidden = state() == Hidden;
    return false;
}

QString GStfeld::describe() const
{
    QString description =
        QStringLiteral("gstfeld(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
    if (!pictureMode())
        description += QStringLiteral(", '") + caption() + QStringLiteral("'.");
    return description;
}

void GStfeld::setBackgroundColor(int index, int app)
{
    // The context is used without a check, so callers must have made sure that there is one.
    float rgb[3];
    context()->colorModel().colorRgbF(index, rgb, app);
    setRgb(m_background, PatternRecord::Color, rgb);
}

void GStfeld::applyStateColors()
{
    GlobalContext *g = context();
    // A fixed design ignores the state. Otherwise only entries that are 0 in the record follow it,
    // and colours or a style the record names itself stay untouched.
    if (!g || (value<quint8>(StatusFlags) & FixedDesign))
        return;
    const int s = state();
    if (value<qint8>(BackgroundColorByte) == 0)
        setBackgroundColor(ColorModel::defaultButtonColorIndex(s), -1);
    if (value<qint8>(CaptionColorByte) == 0)
        m_captionColor = g->colorModel().color(ColorModel::defaultButtonTextColorIndex(s), -1);
    if (value<qint8>(ValueColorByte) == 0)
        m_valueColor = g->colorModel().color(ColorModel::defaultButtonTextColorIndex(s), -1);
    if (value<quint8>(StatusBackgroundStyle) == 0)
        m_background.setValue<quint8>(PatternRecord::Style, stateStyle());
}

bool GStfeld::setDisabled(bool disabled)
{
    GElement::setDisabled(disabled);
    if (isElementActive()) {
        // A second disabling keeps the state from before the first; a field the server
        // disabled itself keeps that state as its own.
        if (disabled) {
            if (!m_disabledByCaller)
                m_savedState = state();
            m_disabledByCaller = true;
            setValue<quint8>(StateByte, Disabled);
        } else if (m_disabledByCaller) {
            m_disabledByCaller = false;
            setValue<quint8>(StateByte, m_savedState);
        }
    }
    // Runs after the state byte is settled, since the default colours and the style are looked up
    // by that state.
    applyStateColors();
    return false;
}

void GStfeld::updateDesign()
{
    // The button model may have changed, so the style is read again, but only where neither a
    // fixed design nor the record's own style overrules the state.
    if (!(value<quint8>(StatusFlags) & FixedDesign) && value<quint8>(StatusBackgroundStyle) == 0)
        m_background.setValue<quint8>(PatternRecord::Style, stateStyle());
    if (pictureMode())
        updateSymbolSize();
}

void GStfeld::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const quint8 flags = value<quint8>(StatusFlags);
    const DesignModel &design = g->designModel();
    // A divider comes before the program's design, and the general design is the last choice. For
    // a divider only the line width is looked up, from the program's record if it has one.
    if (flags & Divider) {
        m_frame.setValue<quint8>(FrameRecord::Style, 2);
        const double width = design.hasProgramModel(appId())
            ? design.programRecord(appId()).value<double>(ProgramDesignRecord::ListLineWidth)
            : design.value<double>(ElementDesignRecord::ListLineWidth);
        m_frame.setValue<double>(FrameRecord::LineWidth, width);
    } else if (flags & ProgramDesign) {
        const ZWQbcsprofab record = design.programRecord(appId());
        m_frame.setValue<quint8>(FrameRecord::Style, record.value<quint8>(ProgramDesignRecord::FrameStyle));
        m_frame.setValue<double>(FrameRecord::Radius, record.value<double>(ProgramDesignRecord::FrameRadius));
        m_frame.setValue<double>(FrameRecord::LineWidth,
                                 record.value<double>(ProgramDesignRecord::FrameLineWidth));
    } else {
        design.setFrameDesign(StatusKind, m_frame);
    }
    // updateGeometry adds this pixel width to the field's size, so the frame style has to be
    // settled before the geometry. Values outside 0 to 100 are cut off.
    m_lineWidth = qBound(0, g->mmToPixel(m_frame.value<double>(FrameRecord::LineWidth), true), 100);
    // The background takes the frame's radius so that it does not stick out at rounded corners.
    m_background.setValue<double>(PatternRecord::Radius, m_frame.value<double>(FrameRecord::Radius));
    // Three sources in falling rank: the fixed design, the record's own style, then the style for
    // the current state.
    if (flags & FixedDesign)
        m_background.setValue<quint8>(PatternRecord::Style, design.value<quint8>(DesignStatusBackground));
    else if (value<quint8>(StatusBackgroundStyle) != 0)
        m_background.setValue<quint8>(PatternRecord::Style, value<quint8>(StatusBackgroundStyle));
    else
        m_background.setValue<quint8>(PatternRecord::Style, stateStyle());
    if (pictureMode()) {
        // This is the design's symbol size; updateSymbolSize replaces it if the button model has a
        // size of its own.
        m_symbolSize =
            g->krsCon().symbolScaleFactor() * design.value<double>(ElementDesignRecord::SymbolSize);
        const int edge = qBound(0, g->mmToPixel(m_symbolSize, true), MaxImagePixels);
        m_valueRect.setSize(QSizeF(edge, edge));
    }
}

void GStfeld::updateColors()
{
    GlobalContext *g = context();
    if (!g)
        return;
    ColorModel &colors = g->colorModel();
    const quint8 flags = value<quint8>(StatusFlags);
    if (flags & SymbolMode) {
        float rgb[3];
        // Two bits in the symbol's flags decide separately whether fill and outline come from the
        // colour model; a colour whose bit is not set is left as it is.
        if (value<quint8>(StatusSymbolFlags) & 0x01) {
            colors.colorRgbF(-70, rgb, -1);
            setRgb(m_symbol, SymbolRecord::Fill, rgb);
        }
        if (value<quint8>(StatusSymbolFlags) & 0x02) {
            colors.colorRgbF(-69, rgb, -1);
            setRgb(m_symbol, SymbolRecord::Outline, rgb);
        }
        // applyRecord starts a new symbol record without a size, so the size is written again
        // before each rendering here.
        m_symbol.setValue<double>(SymbolRecord::Width, m_symbolSize);
        m_symbol.setValue<double>(SymbolRecord::Height, m_symbolSize);
        // Starts at -1 so that only a rendering that reports 0 counts as a success. After a
        // failure the previous image stays in use.
        int result = -1;
        const QImage symbol = g->renderSymbolImage(m_symbol, &result);
        if (result == 0 && !symbol.isNull())
            m_image = symbol;
    }
    // The fixed design comes first, then the record's own index looked up for this application,
    // then the default for the state.
    if (flags & FixedDesign)
        setBackgroundColor(-102, -1);
    else if (value<qint8>(BackgroundColorByte) != 0)
        setBackgroundColor(value<qint8>(BackgroundColorByte), appId());
    else
        setBackgroundColor(ColorModel::defaultButtonColorIndex(state()), -1);
    // A divider takes the program's background colour for its line. If there is none, the divider
    // is handled by the cases below like an ordinary frame.
    float first[3] = {0, 0, 0};
    if ((flags & Divider) && colors.programBackgroundColor(first, appId())) {
        setRgb(m_frame, FrameRecord::Color1, first);
        setRgb(m_frame, FrameRecord::Color2, first);
        setRgb(m_focusFrame, FrameRecord::Color2, first);
    } else if ((flags & ProgramDesign) && colors.setProgramFrameColors(m_frame, appId())) {
        copyRgb(m_focusFrame, FrameRecord::Color2, m_frame, FrameRecord::Color2);
    } else {
        colors.setFrameColors(StatusKind, m_frame);
        float focus[3];
        colors.colorRgbF(FrameRecord::FocusColor, focus, -1);
        setRgb(m_focusFrame, FrameRecord::Color2, focus);
    }
    // A picture field paints no texts and needs no text colours.
    if (pictureMode())
        return;
    if (flags & FixedDesign) {
        m_captionColor = colors.color(-108, -1);
        m_valueColor = colors.color(-107, -1);
    } else {
        // An index from the record is looked up for this application, while 0 falls back to the
        // state's default with application -1. A caption byte of 5 thus gives color(5, appId()).
        const int text = ColorModel::defaultButtonTextColorIndex(state());
        const qint8 caption = value<qint8>(CaptionColorByte);
        const qint8 valueIndex = value<qint8>(ValueColorByte);
        m_captionColor = caption != 0 ? colors.color(caption, appId()) : colors.color(text, -1);
        m_valueColor = valueIndex != 0 ? colors.color(valueIndex, appId()) : colors.color(text, -1);
    }
    GElement::updateColors();
}

void GStfeld::updateFonts()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const int app = fontApp();
    m_captionFont = g->font(value<qint8>(StatusCaptionFont), app);
    m_captionMetrics = g->fontMetrics(value<qint8>(StatusCaptionFont), app);
    m_valueFont = g->font(value<qint8>(ValueFontByte), app);
    m_valueMetrics = g->fontMetrics(value<qint8>(ValueFontByte), app);
    // Without both metrics nothing can be measured, so the rectangles keep their earlier sizes.
    if (!m_captionMetrics || !m_valueMetrics)
        return;
    // The caption's height is set for pictures as well, because updateGeometry counts it in both
    // modes.
    m_captionRect.setHeight(m_captionMetrics->rowHeight());
    // The picture keeps its square place.
    if (pictureMode()) {
        updateSymbolSize();
        return;
    }
    m_valueRect.setHeight(m_valueMetrics->rowHeight());
    // Accounts for the space right of the last character. An empty text has no last character to
    // ask for, so it counts as 0.
    const auto bearing = [](const ZWFontMetrics *metrics, const QString &text) {
        return text.isEmpty() ? 0 : metrics->rightBearing(text.back());
    };
    // Leaves half a character width free on each side: an advance of 60, a half width of 4 and a
    // bearing of 1 give 60 + 8 + 1 = 69 pixels.
    const int gaps = 2 * m_valueMetrics->halfWidth();
    m_captionRect.setWidth(m_captionMetrics->horizontalAdvance(caption()) + gaps
                           + bearing(m_captionMetrics, caption()));
    m_valueRect.setWidth(m_valueMetrics->horizontalAdvance(valueText()) + gaps
                         + bearing(m_valueMetrics, valueText()));
}

void GStfeld::updateSymbolSize()
{
    GlobalContext *g = context();
    if (!g)
        return;
    // The button model's size wins if it is above 0. With a scale factor of 1.5, a button size of
    // 0 and a design size of 6, the result is 9 mm.
    const double buttonSize = g->buttonModel().value<double>(ButtonSymbolSize);
    const double size = g->krsCon().symbolScaleFactor()
        * (buttonSize > 0 ? buttonSize : g->designModel().value<double>(ElementDesignRecord::SymbolSize));
    // An unchanged size ends the work here and saves rendering or loading the picture again.
    if (size == m_symbolSize)
        return;
    m_symbolSize = size;
    if (value<quint8>(StatusFlags) & SymbolMode) {
        m_symbol.setValue<double>(SymbolRecord::Width, size);
        m_symbol.setValue<double>(SymbolRecord::Height, size);
        int result = -1;
        const QImage symbol = g->renderSymbolImage(m_symbol, &result);
        if (result == 0 && !symbol.isNull())
            m_image = symbol;
    } else {
        loadIconImage();
    }
    // The picture's square place follows the new size, and the field's outer size depends on it,
    // so the geometry is computed again at once.
    const int edge = qBound(0, g->mmToPixel(size, true), MaxImagePixels);
    m_valueRect.setSize(QSizeF(edge, edge));
    updateGeometry();
}

void GStfeld::loadIconImage()
{
    GlobalContext *g = context();
    // Written as a negated comparison so that a size that is not a number is turned away too. The
    // icon container is asked for only after the models are ready.
    if (!g || !(value<quint8>(StatusFlags) & IconMode) || !(m_symbolSize > 0) || !g->allModelsReady())
        return;
    IconContainer *icons = g->getIconContainer();
    if (!icons)
        return;
    bool found = false;
    const QIcon icon = icons->elementIcon(m_iconName, this, gpos()->parevnr, &found);
    // An unknown icon leaves the current image in place.
    if (!found)
        return;
    // At least one pixel, since an icon cannot give a usable pixmap for an edge of 0.
    const int edge = qBound(1, g->mmToPixel(m_symbolSize, true), MaxImagePixels);
    m_image = icon.pixmap(edge, edge).toImage();
}

bool GStfeld::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    const bool divider = value<quint8>(StatusFlags) & Divider;
    const int w = m_lineWidth;
    const double captionWidth = pictureMode() ? 0.0 : m_captionRect.width();
    // A frame takes its line width on both sides, a divider only once at the right. A caption of
    // 60, a value of 40 and a line of 2 pixels give 64 with a frame and 62 with a divider; the
    // height grows only with a frame.
    const double width = std::max(captionWidth, m_valueRect.width()) + (divider ? w : 2 * w);
    const double height = m_captionRect.height() + m_valueRect.height() + (divider ? 0 : 2 * w);
    bc_gpos *block = gpos();
    block->width = g->pixelToMmX(width);
    block->height = g->pixelToMmY(height);
    // Both frames and the background get the same size as the block, so they cover the same area
    // when painted.
    for (ZWQobject *record : {static_cast<ZWQobject *>(&m_frame), static_cast<ZWQobject *>(&m_focusFrame)}) {
        record->setValue<double>(FrameRecord::Width, block->width);
        record->setValue<double>(FrameRecord::Height, block->height);
    }
    m_background.setValue<double>(PatternRecord::Width, block->width);
    m_background.setValue<double>(PatternRecord::Height, block->height);
    sizeFromGpos();
    paintRectRef().setSize(QSize(g->mmToPixelX(block->width), g->mmToPixelY(block->height)));
    return true;
}

void GStfeld::updatePosition(double *x, double *y)
{
    GlobalContext *g = context();
    // A null pointer means that this coordinate stays as the block has it.
    const double px = x ? *x : gpos()->x;
    const double py = y ? *y : gpos()->y;
    m_background.setValue<double>(PatternRecord::X, px);
    m_background.setValue<double>(PatternRecord::Y, py);
    for (ZWQobject *record : {static_cast<ZWQobject *>(&m_frame), static_cast<ZWQobject *>(&m_focusFrame)}) {
        record->setValue<double>(FrameRecord::X, px);
        record->setValue<double>(FrameRecord::Y, py);
    }
    if (g) {
        const int left = g->mmToPixelX(px);
        const int top = g->mmToPixelY(py);
        // The size is read back from the frame record, so updateGeometry must have stored it there
        // before.
        const int width = g->mmToPixelX(m_frame.value<double>(FrameRecord::Width));
        if (pictureMode()) {
            const int height = g->mmToPixelY(m_frame.value<double>(FrameRecord::Height));
            // A symbol rendered one pixel smaller than its place (for a middle pixel) stays centred.
            const QSizeF picture = m_image.isNull() ? m_valueRect.size() : QSizeF(m_image.size());
            // With the field at 100 and 40 pixels wide, a picture 31 pixels wide starts at 104.5.
            // The height used includes the caption's row, so the picture is centred in the whole
            // field.
            m_valueRect.moveTopLeft(QPointF(left + (width - picture.width()) * 0.5,
                                            top + (height - picture.height()) * 0.5));
        } else {
            // Each text is centred by its own width. The value starts exactly at the caption's
            // bottom: QRectF::bottom() is the true lower edge, so no pixel is added as with QRect.
            m_captionRect.moveTopLeft(QPointF(left + (width - m_captionRect.width()) * 0.5, top));
            m_valueRect.moveTopLeft(QPointF(left + (width - m_valueRect.width()) * 0.5, m_captionRect.bottom()));
        }
        paintRectRef().moveTopLeft(QPoint(left, top));
    }
    placeBlock(x, y);
}

bool GStfeld::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = StatusSourceType;
    return true;
}

bool GStfeld::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GStfeld *>(newer);
    if (!other || other == this)
        return false;
    // Copies only the record part of the other field. The icon name is a separate member read from
    // the record at construction, so it has to be taken over by itself before applyRecord uses it.
    static_cast<ZWQbcgstfeld &>(*this) = static_cast<const ZWQbcgstfeld &>(*other);
    m_iconName = other->m_iconName;
    applyRecord();
    refreshDesign();
    return true;
}

void GStfeld::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                    int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter || m_hidden)
        return;
    const bool divider = value<quint8>(StatusFlags) & Divider;
    // The background goes first, as frame, picture and texts are painted over it.
    if (renderer)
        renderer->drawMuster(m_background, painter);
    // The focus look is written into m_frame itself and lasts beyond this paint, until clearFocus
    // rebuilds the frame. A divider is left out, since its line must keep its colour; it gets the
    // separate focus frame at the end.
    if (hasElementFocus() && !divider && context()) {
        m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
        float rgb[3];
        context()->colorModel().colorRgbF(FrameRecord::FocusColor, rgb, -1);
        setRgb(m_frame, FrameRecord::Color1, rgb);
        setRgb(m_frame, FrameRecord::Color2, rgb);
    }
    if (divider) {
        painter->save();
        // Antialiasing is off so that the straight line stays sharp. save and restore keep the
        // setting from reaching later drawing.
        painter->setRenderHint(QPainter::Antialiasing, false);
        const auto channel = [this](int i) {
            return qBound(0.0f, m_frame.value<float>(FrameRecord::Color1 + 4 * i), 1.0f);
        };
        const QColor line = QColor::fromRgbF(channel(0), channel(1), channel(2));
        painter->setPen(QPen(line, m_lineWidth));
        painter->drawLine(pixelRect().topRight(), pixelRect().bottomRight());
        painter->restore();
    } else if (renderer) {
        renderer->drawBorder(m_frame, painter, 15, nullptr);
    }
    painter->save();
    if (pictureMode()) {
        // Until a rendering or an icon has succeeded there is no image, and only background and
        // frame are seen.
        if (!m_image.isNull())
            painter->drawImage(m_valueRect.topLeft(), m_image);
    } else {
        painter->setPen(m_captionColor);
        painter->setFont(m_captionFont);
        painter->drawText(m_captionRect, 0x84, caption());
        painter->setPen(m_valueColor);
        painter->setFont(m_valueFont);
        painter->drawText(m_valueRect, 0x84, valueText());
    }
    painter->restore();
    // Drawn last so that the divider's line and the content do not cover the focus frame.
    if (hasElementFocus() && divider && renderer)
        renderer->drawBorder(m_focusFrame, painter, 15, nullptr);
}
