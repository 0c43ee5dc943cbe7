/*
 * Shows the current time as a dial with hands or as a caption above a text time, inside a
 * background and a frame or with a divider line at the right edge. The clock record supplies kind,
 * flags, colours and fonts; the update methods turn it into the cached pixel values and the
 * background and frame records that paintAt() draws. Each step feeds later ones: updateColors()
 * sets the plain-background flag for updateFrameStyle(), whose line width and the rectangles of
 * updateFonts() feed updateGeometry(), and updatePosition() needs the sizes from there. A
 * RepaintUhr timer is told the rectangle the clock covers.
 */
#include "view/guhr.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "view/repaintuhr.h"

#include <QPainter>
#include <QPen>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte offsets, grouped by the record they index: up to FrameWidthField the clock record itself,
// Rect* m_background, Frame* from FrameStyle on m_frame and m_focusFrame, Design* the design
// model, Program* the program's design record. The same number means different things in different
// groups, so an offset must stay with its record.
constexpr int KindByte = 8;
constexpr int Flags = 9;
constexpr int DesignKind = 10;
constexpr int BackgroundIndex = 11;
constexpr int FirstColor = 12;
constexpr int FrameStyleByte = 17;
constexpr int BackgroundStyleByte = 18;
constexpr int CaptionFontByte = 19;
constexpr int TimeFontByte = 20;
constexpr int RadiusField = 32;
constexpr int FrameWidthField = 40;
constexpr int RectStyle = 8;
constexpr int RectOpacity = 16;
constexpr int RectColor = 20;
constexpr int RectRadius = 32;
constexpr int RectX = 64;
constexpr int FrameStyle = 8;
constexpr int FrameOpacity = 12;
constexpr int FrameColor1 = 16;
constexpr int FrameColor2 = 28;
constexpr int FrameRadius = 40;
constexpr int FrameLineWidth = 48;
constexpr int FrameX = 80;
constexpr quint8 FocusStyle = 10;
constexpr int DesignClockBackground = 122;
constexpr int DesignClockFrameStyle = 132;
constexpr int DesignClockRadius = 144;
constexpr int DesignClockLineWidth = 224;
constexpr int DesignListLineWidth = 320;
constexpr int ProgramListLineWidth = 1384;
constexpr int ProgramLineWidth = 1392;
constexpr int ProgramRadius = 1400;
constexpr int ProgramClockBackground = 1445;
constexpr int ProgramFrameStyle = 1454;
constexpr quint8 SourceType = 21;
constexpr int DefaultColors[5] = {-54, -9, -9, -55, -60};
constexpr double MarkLength = 3.0;

// The offset is that of the x value; y follows at +8, width at +16 and height at +24. For RectX =
// 64 the width goes to byte 80 and the height to byte 88.
void setSize(ZWQobject &record, int offset, double width, double height)
{
    record.setValue<double>(offset + 16, width);
    record.setValue<double>(offset + 24, height);
}

} // namespace

GUhr::GUhr(const char *command, GlobalContext *context, int appId)
    : ZWQbcguhr(command), GElement(context, appId)
{
    // The focus frame gets its fixed style here because updateFrameStyle() sets the style of
    // m_frame only.
    m_background.setValue<float>(RectOpacity, 1.0f);
    m_frame.setValue<float>(FrameOpacity, 1.0f);
    m_focusFrame.setValue<float>(FrameOpacity, 1.0f);
    m_focusFrame.setValue<quint8>(FrameStyle, FocusStyle);
}

GUhr::~GUhr() = default;

// Points into the record's own bytes, so a write through it changes the record itself.
bc_gpos *GUhr::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GUhr::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// Null until applyRecord() has run for the first time.
QObject *GUhr::repainter() const
{
    return m_timer.get();
}

// Application number for colour and font lookups, or -1 when the record does not ask for the
// program's design.
int GUhr::designApp() const
{
    return (value<quint8>(Flags) & ProgramDesign) ? appId() : -1;
}

// Converts the size to pixels and back so that record and logical size both hold the value the
// pixel grid yields. Sizes of 0 or less stay as they are, and text clocks are skipped because
// updateGeometry() computes theirs.
void GUhr::snapAnalogueSize()
{
    GlobalContext *g = context();
    bc_gpos *block = gpos();
    if (!g || value<quint8>(KindByte) != Analogue)
        return;
    if (block->width > 0) {
        block->width = g->pixelToMmX(g->mmToPixelX(block->width));
        setLogicalWidth(block->width);
    }
    if (block->height > 0) {
        block->height = g->pixelToMmY(g->mmToPixelY(block->height));
        setLogicalHeight(block->height);
    }
}

bool GUhr::applyRecord()
{
    const quint8 kind = value<quint8>(KindByte);
    if (kind == Analogue) {
        snapAnalogueSize();
    } else {
        // A font index of 0 counts as unset and is replaced in the record itself, so later reads
        // see the default.
        if (value<qint8>(CaptionFontByte) == 0)
            setValue<qint8>(CaptionFontByte, -16);
        if (value<qint8>(TimeFontByte) == 0)
            setValue<qint8>(TimeFontByte, -15);
        // For any other text kind the format stays empty, and paintAt() then draws the caption
        // alone.
        m_format = kind == Seconds ? QStringLiteral("hh:mm:ss")
                                   : kind == Minutes ? QStringLiteral("hh:mm") : QString();
    }
    // Created once; when updateFromElement() applies a new record, the running timer is kept.
    if (!m_timer) {
        m_timer = std::make_unique<RepaintUhr>();
        m_timer->setInterval(RepaintInterval);
        m_timer->start();
    }
    return false;
}

void GUhr::applyPosition()
{
    snapAnalogueSize();
    GElement::applyPosition();
}

// With evsub 5, parevnr 2 and the text "Hall" this gives "guhr(evsub =5, parevnr = 2) Hall"; an
// empty text adds nothing.
QString GUhr::describe() const
{
    QString description =
        QStringLiteral("guhr(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
    if (!text(0).isEmpty())
        description += QLatin1Char(' ') + text(0);
    return description;
}

void GUhr::updateColors()
{
    GlobalContext *g = context();
    if (!g)
        return;
    ColorModel &colors = g->colorModel();
    const int app = designApp();
    // Index 0 asks for a plain background. The index is overwritten with -8 for the lookups below,
    // so from then on only m_plainBackground remembers the request, and updateFrameStyle() relies
    // on it.
    if (value<qint8>(BackgroundIndex) == 0) {
        m_plainBackground = true;
        m_background.setValue<quint8>(RectStyle, 0);
        setValue<qint8>(BackgroundIndex, -8);
    }
    // The indices are signed bytes, and unset ones are filled in within the record. paintAt() uses
    // the results by position: 0 second hand and hub, 1 dial outline, marks and caption, 2 text
    // time, 3 dial fill, 4 hour and minute hands.
    for (int i = 0; i < 5; ++i) {
        if (value<qint8>(FirstColor + i) == 0)
            setValue<qint8>(FirstColor + i, qint8(DefaultColors[i]));
        m_colors[i] = colors.color(value<qint8>(FirstColor + i), app);
    }
    if (value<quint8>(KindByte) != Analogue)
        GElement::updateColors();
    if ((value<quint8>(Flags) & ProgramDesign) && colors.hasProgramModel(appId())) {
        float rgb[3];
        colors.colorRgbF(value<qint8>(BackgroundIndex), rgb, app);
        for (int i = 0; i < 3; ++i)
            m_background.setValue<float>(RectColor + 4 * i, rgb[i]);
        colors.setProgramFrameColors(m_frame, appId());
    } else {
        colors.setElementColors(value<quint8>(DesignKind), m_background, m_frame, false, 0);
    }
    // Must come after the frame colours were set above, since it overwrites both of them with the
    // program background; paintAt() takes the divider line's colour from FrameColor1.
    if (value<quint8>(Flags) & Divider) {
        float rgb[3] = {0, 0, 0};
        colors.programBackgroundColor(rgb, app);
        for (int i = 0; i < 3; ++i) {
            m_frame.setValue<float>(FrameColor1 + 4 * i, rgb[i]);
            m_frame.setValue<float>(FrameColor2 + 4 * i, rgb[i]);
        }
    }
}

// Chooses the frame by precedence: divider, then the record's own frame, then the program's
// design, then the general design. The radius goes to frame and background alike so that their
// corners match.
void GUhr::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const quint8 flags = value<quint8>(Flags);
    const DesignModel &design = g->designModel();
    const bool program = (flags & ProgramDesign) && design.hasProgramModel(appId());
    double width = 0.0;
    if (flags & Divider) {
        m_frame.setValue<quint8>(FrameStyle, 2);
        width = design.hasProgramModel(appId())
            ? design.programRecord(appId()).value<double>(ProgramListLineWidth)
            : design.value<double>(DesignListLineWidth);
    } else {
        double radius = 0.0;
        if (flags & OwnFrame) {
            m_frame.setValue<quint8>(FrameStyle, value<quint8>(FrameStyleByte));
            radius = value<double>(RadiusField);
            width = value<double>(FrameWidthField);
        } else if (program) {
            const ZWQbcsprofab record = design.programRecord(appId());
            m_frame.setValue<quint8>(FrameStyle, record.value<quint8>(ProgramFrameStyle));
            radius = record.value<double>(ProgramRadius);
            width = record.value<double>(ProgramLineWidth);
        } else {
            m_frame.setValue<quint8>(FrameStyle, design.value<quint8>(DesignClockFrameStyle));
            radius = design.value<double>(DesignClockRadius);
            width = design.value<double>(DesignClockLineWidth);
        }
        m_frame.setValue<double>(FrameRadius, radius);
        m_background.setValue<double>(RectRadius, radius);
    }
    m_frame.setValue<double>(FrameLineWidth, width);
    // The pixel width is limited to 0..100; geometry, dial inset and divider pen all use this
    // value.
    m_lineWidth = qBound(0, g->mmToPixel(width, true), 100);
    // The background style has its own precedence, in which the divider flag plays no part; a
    // plain background overrides every source with style 0.
    quint8 style = design.value<quint8>(DesignClockBackground);
    if (flags & OwnFrame)
        style = value<quint8>(BackgroundStyleByte);
    else if (program)
        style = design.programRecord(appId()).value<quint8>(ProgramClockBackground);
    m_background.setValue<quint8>(RectStyle, m_plainBackground ? 0 : style);
}

void GUhr::updateFonts()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const int app = designApp();
    // Set before the early return because the analogue dial uses it as its margin.
    m_captionNarrow = g->charWidth(value<qint8>(CaptionFontByte), 0, app);
    if (value<quint8>(KindByte) == Analogue)
        return;
    m_captionFont = g->font(value<qint8>(CaptionFontByte), app);
    m_timeFont = g->font(value<qint8>(TimeFontByte), app);
    m_timeHalfNarrow = g->charWidth(value<qint8>(TimeFontByte), 0, app) * 0.5;
    const ZWFontMetrics caption(m_captionFont);
    const ZWFontMetrics time(m_timeFont);
    // One narrow character of margin on each side: a 40 pixel caption with a narrow width of 4
    // gives 48.
    m_captionRect.setSize(QSizeF(caption.horizontalAdvance(text(0)) + 2 * m_captionNarrow,
                                 caption.rowHeight()));
    // Measured on the format string, not on the current time, so the size does not change as the
    // clock runs. An empty format gives width 0 but still keeps the row height.
    m_timeRect.setSize(QSizeF(m_format.isEmpty() ? 0 : time.horizontalAdvance(m_format) + 4 * m_timeHalfNarrow,
                              time.rowHeight()));
}

// Text clocks get their size from their contents, analogue ones keep the record's. Needs
// m_lineWidth and the text rectangles to be up to date.
bool GUhr::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    bc_gpos *block = gpos();
    const bool divider = value<quint8>(Flags) & Divider;
    const int lw = m_lineWidth;
    if (value<quint8>(KindByte) != Analogue) {
        // A frame takes a line on both sides, the divider only one at the right and none in the
        // height. With text widths 48 and 60 and a line width of 2 the clock is 64 pixels wide
        // framed, 62 with a divider.
        const float width = float(std::max(m_captionRect.width(), m_timeRect.width()) + (divider ? lw : 2 * lw));
        const float height = float(m_captionRect.height() + m_timeRect.height() + m_timeHalfNarrow
                                   + (divider ? 0 : 2 * lw));
        block->width = g->pixelToMmX(width);
        block->height = g->pixelToMmY(height);
    }
    setSize(m_background, RectX, block->width, block->height);
    setSize(m_frame, FrameX, block->width, block->height);
    setSize(m_focusFrame, FrameX, block->width, block->height);
    // The dial is a square fitted into the shorter side, less the margins and lines. 100 pixels
    // with a margin of 4 and a framed line of 2 leave 100 - 8 - 4 = 88; the clamp below keeps a
    // tiny clock from getting a negative size.
    double side = g->mmToPixelX(std::min(block->width, block->height)) - 2 * m_captionNarrow;
    if (divider)
        side -= lw;
    else if (m_frame.value<quint8>(FrameStyle) != 0)
        side -= 2 * lw;
    side = std::max(side, 0.0);
    m_face.setSize(QSizeF(side, side));
    sizeFromGpos();
    paintRectRef().setSize(QSize(g->mmToPixelX(block->width), g->mmToPixelY(block->height)));
    if (m_timer)
        m_timer->setRect(paintRect());
    return true;
}

// A null x or y keeps that coordinate from the position block. Sizes are not touched here, so
// updateGeometry() has to run before this.
void GUhr::updatePosition(double *x, double *y)
{
    GlobalContext *g = context();
    const double px = x ? *x : gpos()->x;
    const double py = y ? *y : gpos()->y;
    for (ZWQobject *record : {static_cast<ZWQobject *>(&m_frame), static_cast<ZWQobject *>(&m_focusFrame)}) {
        record->setValue<double>(FrameX, px);
        record->setValue<double>(FrameX + 8, py);
    }
    m_background.setValue<double>(RectX, px);
    m_background.setValue<double>(RectX + 8, py);
    if (g) {
        const int left = g->mmToPixelX(px);
        const int top = g->mmToPixelY(py);
        if (value<quint8>(KindByte) == Analogue) {
            // Mirrors the deductions in updateGeometry(): a frame also shifts the dial by its
            // line, while a divider sits at the right and does not.
            int inset = m_captionNarrow;
            if (!(value<quint8>(Flags) & Divider) && m_frame.value<quint8>(FrameStyle) != 0)
                inset += m_lineWidth;
            m_face.moveTopLeft(QPointF(left + inset, top + inset));
        } else {
            // The width is the one updateGeometry() stored in the frame record; both texts are
            // centred in it.
            const int w = g->mmToPixelX(m_frame.value<double>(FrameX + 16));
            m_captionRect.moveTopLeft(
                QPointF(left + (w - m_captionRect.width()) * 0.5, top + m_timeHalfNarrow));
            // Hangs on the caption's bottom edge, so the caption has to be moved first.
            m_timeRect.moveTopLeft(QPointF(left + (w - m_timeRect.width()) * 0.5, m_captionRect.bottom()));
        }
    }
    placeBlock(x, y);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
    if (m_timer)
        m_timer->setRect(paintRect());
}

// The base class decides whether there is a source and fills the values; only the event type is
// replaced by the clock's own.
bool GUhr::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = SourceType;
    return true;
}

// Takes over another clock's record; null, another element type or this clock itself is refused
// and changes nothing.
bool GUhr::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GUhr *>(newer);
    if (!other || other == this)
        return false;
    // Assigns the record part only, so this element keeps its timer and its cached values, which
    // the calls below bring up to date.
    static_cast<ZWQbcguhr &>(*this) = static_cast<const ZWQbcguhr &>(*other);
    // updateColors() only ever sets this flag, so without the reset a new record with a background
    // colour would still be drawn plain.
    m_plainBackground = false;
    applyRecord();
    refreshDesign();
    return true;
}

void GUhr::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                 int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    paintAt(painter, renderer, QTime::currentTime());
}

// Draws from back to front: background, clock, divider or frame, focus frame. Without a renderer
// only the dial or the texts and the divider appear.
void GUhr::paintAt(QPainter *painter, ZWRenderer *renderer, const QTime &time)
{
    if (!painter)
        return;
    if (renderer)
        renderer->drawMuster(m_background, painter);
    if (value<quint8>(KindByte) == Analogue) {
        painter->save();
        painter->setPen(QPen(m_colors[1], 0));
        painter->setBrush(QBrush(m_colors[3], Qt::SolidPattern));
        painter->drawEllipse(m_face);
        const float r = float(m_face.width() * 0.5);
        const QPointF centre(m_face.left() + r, m_face.top() + r);
        // Kept so that the dial marks' accumulated rotations can be dropped in one step before the
        // hands are drawn.
        const QTransform base = painter->transform();
        painter->translate(centre);
        // Twelve marks 30 degrees apart, each running from the rim 3 pixels inwards.
        for (int i = 0; i < 12; ++i) {
            painter->fillRect(QRectF(0, -std::trunc(r), 1, MarkLength), m_colors[1]);
            painter->rotate(30.0);
        }
        painter->setTransform(base);
        painter->translate(centre);
        const int h = time.hour();
        const int m = time.minute();
        const int s = time.second();
        // Draws a hand upwards from the centre, then turns back so that each angle counts from
        // twelve o'clock.
        const auto hand = [&](double angle, double length, const QColor &color) {
            painter->rotate(angle);
            painter->fillRect(QRectF(0, -std::trunc(length), 1, std::trunc(length)), color);
            painter->rotate(-angle);
        };
        // The hour hand moves on with the minutes: 15:20 gives 20 * 0.5 + 15 * 30 = 460 degrees,
        // which is 100 on the dial. The lower bound of 0 keeps a very small dial from giving a
        // negative length.
        hand(m * 0.5 + h * 30.0, std::max(0.0, r - 1.5 * MarkLength), m_colors[4]);
        // The minute hand creeps with the seconds: 20 minutes 30 seconds give 3 + 120 = 123
        // degrees.
        hand(s * 0.1 + m * 6.0, std::max(0.0, r - MarkLength), m_colors[4]);
        painter->setPen(m_colors[0]);
        painter->setBrush(QBrush(m_colors[0], Qt::SolidPattern));
        hand(s * 6.0, std::max(0.0f, r), m_colors[0]);
        // Drawn after the hands so that the hub covers the point where they meet.
        painter->drawEllipse(QPointF(0, 0), 2, 2);
        painter->restore();
    } else {
        painter->save();
        painter->setPen(m_colors[1]);
        painter->setFont(m_captionFont);
        painter->drawText(m_captionRect, 0x84, text(0));
        if (!m_format.isEmpty()) {
            painter->setPen(m_colors[2]);
            painter->setFont(m_timeFont);
            painter->drawText(m_timeRect, 0x84, time.toString(m_format));
        }
        painter->restore();
    }
    if (value<quint8>(Flags) & Divider) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The record holds the colour as floats, and QColor::fromRgbF expects components from 0 to
        // 1, hence the bounds.
        const QColor line = QColor::fromRgbF(qBound(0.0, double(m_frame.value<float>(FrameColor1)), 1.0),
                                             qBound(0.0, double(m_frame.value<float>(FrameColor1 + 4)), 1.0),
                                             qBound(0.0, double(m_frame.value<float>(FrameColor1 + 8)), 1.0));
        painter->setPen(QPen(line, m_lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(pixelRect().topRight(), pixelRect().bottomRight());
        painter->restore();
    } else if (renderer) {
        renderer->drawBorder(m_frame, painter, 15, nullptr);
    }
    // Comes last so that the focus frame lies on top of the clock's own frame or divider.
    if (hasElementFocus() && renderer)
        renderer->drawBorder(m_focusFrame, painter, 15, nullptr);
}
