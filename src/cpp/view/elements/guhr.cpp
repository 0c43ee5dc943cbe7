/*
 * Draws a clock element, either as an analogue face with hands or as a caption above a digital
 * time. The command record is also the working state: zero colour and font indices are replaced in
 * it, and sizes are written back to its position block. Colours come before frame style, because
 * the background flag set there decides the pattern style; line width and font measures must exist
 * before the geometry is computed, and sizes before positions. Painting then combines these
 * prepared values with a time, while a timer object that knows the paint rectangle drives the
 * repainting.
 */
#include "view/elements/guhr.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "view/elements/repaintuhr.h"

#include <QPainter>
#include <QPen>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Most of these are byte offsets into the command record. The names starting with Design are
// offsets into the design model's record, and ProgramClockBackground is one into a program's own
// design record.
constexpr int KindByte = 8;
constexpr int ClockFlags = 9;
constexpr int DesignKind = 10;
constexpr int BackgroundIndex = 11;
constexpr int FirstColor = 12;
constexpr int ClockFrameStyle = 17;
constexpr int ClockBackgroundStyle = 18;
constexpr int ClockCaptionFont = 19;
constexpr int TimeFontByte = 20;
constexpr int RadiusField = 32;
constexpr int ClockFrameWidth = 40;
constexpr int DesignClockBackground = 122;
constexpr int DesignClockFrameStyle = 132;
constexpr int DesignClockRadius = 144;
constexpr int DesignClockLineWidth = 224;
constexpr int ProgramClockBackground = 1445;
constexpr quint8 ClockSourceType = 21;
// Colour indices used when the record holds 0, in the order of the five bytes from FirstColor; the
// second entry, -9, replaces a zero at offset 13.
constexpr int DefaultColors[5] = {-54, -9, -9, -55, -60};
// Length of an hour mark in painter units; paintAt also shortens the hour and minute hands by
// multiples of it.
constexpr double MarkLength = 3.0;

} // namespace

GUhr::GUhr(const char *command, GlobalContext *context, int appId)
    : ZWQbcguhr(command), GElement(context, appId)
{
    // Opacity is set once here because the colour code in this class writes just the three RGB
    // channels itself.
    m_background.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_focusFrame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_focusFrame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
}

GUhr::~GUhr() = default;

// The block lies inside the command bytes, so writing through this pointer changes the record
// itself, and copying the record copies the position and size too.
bc_gpos *GUhr::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GUhr::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// Null until applyRecord has run for the first time; the element keeps ownership of the returned
// object.
QObject *GUhr::repainter() const
{
    return m_timer.get();
}

// The id passed to colour and font lookups: the program's own when the record asks for program
// design, otherwise -1.
int GUhr::designApp() const
{
    return (value<quint8>(ClockFlags) & ProgramDesign) ? appId() : -1;
}

// Converts the size to pixels and back so that an analogue clock covers whole pixels. At 0.25 mm
// per pixel, 10.1 mm becomes 40 pixels and is stored as 10.0 mm. The logical size is set to the
// same value, and a zero or negative extent stays untouched. Digital clocks are left out, since
// updateGeometry computes their size from the text.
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
        if (value<qint8>(ClockCaptionFont) == 0)
            setValue<qint8>(ClockCaptionFont, -16);
        if (value<qint8>(TimeFontByte) == 0)
            setValue<qint8>(TimeFontByte, -15);
        // A kind that is neither Seconds nor Minutes gets an empty format, which makes paintAt
        // draw the caption alone.
        m_format = kind == Seconds ? QStringLiteral("hh:mm:ss")
                                   : kind == Minutes ? QStringLiteral("hh:mm") : QString();
    }
    // Created once, so applying a changed record again keeps the running timer.
    if (!m_timer) {
        m_timer = std::make_unique<RepaintUhr>();
        m_timer->setInterval(RepaintInterval);
        m_timer->start();
    }
    return false;
}

void GUhr::applyPosition()
{
    // Snapping comes first so that the base class works with the adjusted size.
    snapAnalogueSize();
    GElement::applyPosition();
}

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
    // The index is overwritten with -8, so a second call can no longer see the 0. The flag keeps
    // that fact, and updateFrameStyle uses it to hold the pattern style at 0.
    if (value<qint8>(BackgroundIndex) == 0) {
        m_plainBackground = true;
        m_background.setValue<quint8>(PatternRecord::Style, 0);
        setValue<qint8>(BackgroundIndex, -8);
    }
    for (int i = 0; i < 5; ++i) {
        if (value<qint8>(FirstColor + i) == 0)
            setValue<qint8>(FirstColor + i, qint8(DefaultColors[i]));
        // Slot 0 colours the second hand and hub, 1 the rim, marks and caption, 2 the digital
        // time, 3 the face, and 4 the hour and minute hands.
        m_colors[i] = colors.color(value<qint8>(FirstColor + i), app);
    }
    if (value<quint8>(KindByte) != Analogue)
        GElement::updateColors();
    if ((value<quint8>(ClockFlags) & ProgramDesign) && colors.hasProgramModel(appId())) {
        float rgb[3];
        colors.colorRgbF(value<qint8>(BackgroundIndex), rgb, app);
        for (int i = 0; i < 3; ++i)
            m_background.setValue<float>(PatternRecord::Color + 4 * i, rgb[i]);
        colors.setProgramFrameColors(m_frame, appId());
    } else {
        colors.setElementColors(value<quint8>(DesignKind), m_background, m_frame, false, 0);
    }
    // Must follow the branches above, because it replaces the frame colours they set. Both frame
    // colours get the same value; paintAt takes the divider line's colour from the first.
    if (value<quint8>(ClockFlags) & Divider) {
        float rgb[3] = {0, 0, 0};
        colors.programBackgroundColor(rgb, app);
        for (int i = 0; i < 3; ++i) {
            m_frame.setValue<float>(FrameRecord::Color1 + 4 * i, rgb[i]);
            m_frame.setValue<float>(FrameRecord::Color2 + 4 * i, rgb[i]);
        }
    }
}

void GUhr::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const quint8 flags = value<quint8>(ClockFlags);
    const DesignModel &design = g->designModel();
    const bool program = (flags & ProgramDesign) && design.hasProgramModel(appId());
    double width = 0.0;
    if (flags & Divider) {
        m_frame.setValue<quint8>(FrameRecord::Style, 2);
        width = design.hasProgramModel(appId())
            ? design.programRecord(appId()).value<double>(ProgramDesignRecord::ListLineWidth)
            : design.value<double>(ElementDesignRecord::ListLineWidth);
    } else {
        double radius = 0.0;
        // The record's own frame wins over the program's design, which wins over the general
        // design. The background style further down follows the same precedence.
        if (flags & OwnFrame) {
            m_frame.setValue<quint8>(FrameRecord::Style, value<quint8>(ClockFrameStyle));
            radius = value<double>(RadiusField);
            width = value<double>(ClockFrameWidth);
        } else if (program) {
            const ZWQbcsprofab record = design.programRecord(appId());
            m_frame.setValue<quint8>(FrameRecord::Style,
                                     record.value<quint8>(ProgramDesignRecord::FrameStyle));
            radius = record.value<double>(ProgramDesignRecord::FrameRadius);
            width = record.value<double>(ProgramDesignRecord::FrameLineWidth);
        } else {
            m_frame.setValue<quint8>(FrameRecord::Style, design.value<quint8>(DesignClockFrameStyle));
            radius = design.value<double>(DesignClockRadius);
            width = design.value<double>(DesignClockLineWidth);
        }
        m_frame.setValue<double>(FrameRecord::Radius, radius);
        // The background shares the frame's corner radius so that its corners do not stick out
        // beyond a rounded frame.
        m_background.setValue<double>(PatternRecord::Radius, radius);
    }
    m_frame.setValue<double>(FrameRecord::LineWidth, width);
    // The frame record keeps the width in millimetres, while this pixel value, limited to 0 to
    // 100, serves the layout sums and the divider pen.
    m_lineWidth = qBound(0, g->mmToPixel(width, true), 100);
    quint8 style = design.value<quint8>(DesignClockBackground);
    if (flags & OwnFrame)
        style = value<quint8>(ClockBackgroundStyle);
    else if (program)
        style = design.programRecord(appId()).value<quint8>(ProgramClockBackground);
    m_background.setValue<quint8>(PatternRecord::Style, m_plainBackground ? 0 : style);
}

void GUhr::updateFonts()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const int app = designApp();
    // An analogue clock shows no text but still needs this width as the margin around its face, so
    // it is fetched before the early return.
    m_captionNarrow = g->charWidth(value<qint8>(ClockCaptionFont), 0, app);
    if (value<quint8>(KindByte) == Analogue)
        return;
    m_captionFont = g->font(value<qint8>(ClockCaptionFont), app);
    m_timeFont = g->font(value<qint8>(TimeFontByte), app);
    m_timeHalfNarrow = g->charWidth(value<qint8>(TimeFontByte), 0, app) * 0.5;
    const ZWFontMetrics caption(m_captionFont);
    const ZWFontMetrics time(m_timeFont);
    m_captionRect.setSize(QSizeF(caption.horizontalAdvance(text(0)) + 2 * m_captionNarrow,
                                 caption.rowHeight()));
    // The width is measured from the format pattern, not from a real time, so the box does not
    // change size as the digits do. Four half widths add one narrow character on each side.
    m_timeRect.setSize(QSizeF(time.horizontalAdvance(m_format) + 4 * m_timeHalfNarrow, time.rowHeight()));
}

bool GUhr::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    bc_gpos *block = gpos();
    const bool divider = value<quint8>(ClockFlags) & Divider;
    const int lw = m_lineWidth;
    if (value<quint8>(KindByte) != Analogue) {
        // A divider is drawn at the right edge only and so costs one line width, while a frame
        // costs two. With boxes 60 and 80 wide and a line of 2, the element is 84 wide with a
        // frame and 82 with a divider.
        const float width = float(std::max(m_captionRect.width(), m_timeRect.width()) + (divider ? lw : 2 * lw));
        const float height = float(m_captionRect.height() + m_timeRect.height() + m_timeHalfNarrow
                                   + (divider ? 0 : 2 * lw));
        block->width = g->pixelToMmX(width);
        block->height = g->pixelToMmY(height);
    }
    ShapeRecord::setSize(m_background, PatternRecord::Block, block->width, block->height);
    ShapeRecord::setSize(m_frame, FrameRecord::Block, block->width, block->height);
    ShapeRecord::setSize(m_focusFrame, FrameRecord::Block, block->width, block->height);
    // The face is the largest square left after margins and lines. A short side of 100 pixels, a
    // margin of 6 and a frame line of 2 give 100 - 12 - 4 = 84; with a divider it is 86, and with
    // frame style 0 it is 88.
    double side = g->mmToPixelX(std::min(block->width, block->height)) - 2 * m_captionNarrow;
    if (divider)
        side -= lw;
    else if (m_frame.value<quint8>(FrameRecord::Style) != 0)
        side -= 2 * lw;
    // A block smaller than its margins would give a negative side; it ends up with an empty face
    // instead.
    side = std::max(side, 0.0);
    m_face.setSize(QSizeF(side, side));
    sizeFromGpos();
    paintRectRef().setSize(QSize(g->mmToPixelX(block->width), g->mmToPixelY(block->height)));
    if (m_timer)
        m_timer->setRect(paintRect());
    return true;
}

// Moves the shapes and text boxes without resizing them, so updateGeometry has to run first. A
// null coordinate means the one already in the position block.
void GUhr::updatePosition(double *x, double *y)
{
    GlobalContext *g = context();
    const double px = x ? *x : gpos()->x;
    const double py = y ? *y : gpos()->y;
    for (ZWQobject *record : {static_cast<ZWQobject *>(&m_frame), static_cast<ZWQobject *>(&m_focusFrame)}) {
        record->setValue<double>(FrameRecord::X, px);
        record->setValue<double>(FrameRecord::Y, py);
    }
    m_background.setValue<double>(PatternRecord::X, px);
    m_background.setValue<double>(PatternRecord::Y, py);
    if (g) {
        const int left = g->mmToPixelX(px);
        const int top = g->mmToPixelY(py);
        if (value<quint8>(KindByte) == Analogue) {
            int inset = m_captionNarrow;
            if (!(value<quint8>(ClockFlags) & Divider) && m_frame.value<quint8>(FrameRecord::Style) != 0)
                inset += m_lineWidth;
            m_face.moveTopLeft(QPointF(left + inset, top + inset));
        } else {
            // Each text box is centred on its own across the frame width, and the time box starts
            // where the caption box ends.
            const int w = g->mmToPixelX(m_frame.value<double>(FrameRecord::Width));
            m_captionRect.moveTopLeft(
                QPointF(left + (w - m_captionRect.width()) * 0.5, top + m_timeHalfNarrow));
            m_timeRect.moveTopLeft(QPointF(left + (w - m_timeRect.width()) * 0.5, m_captionRect.bottom()));
        }
    }
    placeBlock(x, y);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
    if (m_timer)
        m_timer->setRect(paintRect());
}

// The base class decides whether there is an event source at all; this override just replaces the
// type, if the caller asked for it.
bool GUhr::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = ClockSourceType;
    return true;
}

bool GUhr::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GUhr *>(newer);
    if (!other || other == this)
        return false;
    // Copies just the record part, so this element keeps its own timer and base class state.
    static_cast<ZWQbcguhr &>(*this) = static_cast<const ZWQbcguhr &>(*other);
    // The copied record brings its own background index, so updateColors must decide about the
    // plain background afresh.
    m_plainBackground = false;
    // Fills in zero font indices of the copied record and picks the format for its kind, which may
    // differ from the old one.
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

// Draws the clock for a given time. Without a renderer the background, frame and focus frame are
// skipped, but the clock itself and a divider line are still drawn.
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
        const QTransform base = painter->transform();
        painter->translate(centre);
        for (int i = 0; i < 12; ++i) {
            // Negative y points up from the centre, so each mark is painted at twelve o'clock and
            // the turned coordinate system carries it to its hour.
            painter->fillRect(QRectF(0, -std::trunc(r), 1, MarkLength), m_colors[1]);
            painter->rotate(30.0);
        }
        // Drops the accumulated turns and the shift, so the hands start from an unrotated system
        // and need their own translate.
        painter->setTransform(base);
        painter->translate(centre);
        const int h = time.hour();
        const int m = time.minute();
        const int s = time.second();
        // Turns back after drawing, so each angle counts from twelve o'clock and not from the
        // previous hand.
        const auto hand = [&](double angle, double length, const QColor &color) {
            painter->rotate(angle);
            painter->fillRect(QRectF(0, -std::trunc(length), 1, std::trunc(length)), color);
            painter->rotate(-angle);
        };
        // The hour hand moves on with the minutes: 3:30 gives 15 + 90 = 105 degrees. Hours above
        // 12 need no reduction, since 15:30 gives 465, a full turn more. With a radius of 50 the
        // hand is 45 long after truncation, the minute hand 47 and the second hand 50.
        hand(m * 0.5 + h * 30.0, std::max(0.0, r - 1.5 * MarkLength), m_colors[4]);
        hand(s * 0.1 + m * 6.0, std::max(0.0, r - MarkLength), m_colors[4]);
        painter->setPen(m_colors[0]);
        painter->setBrush(QBrush(m_colors[0], Qt::SolidPattern));
        hand(s * 6.0, std::max(0.0f, r), m_colors[0]);
        painter->drawEllipse(QPointF(0, 0), 2, 2);
        painter->restore();
    } else {
        painter->save();
        painter->setPen(m_colors[1]);
        painter->setFont(m_captionFont);
        // 0x84 is Qt::AlignCenter, centring the text both ways.
        painter->drawText(m_captionRect, 0x84, text(0));
        if (!m_format.isEmpty()) {
            painter->setPen(m_colors[2]);
            painter->setFont(m_timeFont);
            painter->drawText(m_timeRect, 0x84, time.toString(m_format));
        }
        painter->restore();
    }
    if (value<quint8>(ClockFlags) & Divider) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Limits each channel to the range from 0 to 1 that QColor::fromRgbF accepts.
        const auto channel = [this](int i) {
            return qBound(0.0, double(m_frame.value<float>(FrameRecord::Color1 + 4 * i)), 1.0);
        };
        const QColor line = QColor::fromRgbF(channel(0), channel(1), channel(2));
        painter->setPen(QPen(line, m_lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The divider takes the place of the whole frame: one line down the right edge, with
        // antialiasing off to keep it crisp.
        painter->drawLine(pixelRect().topRight(), pixelRect().bottomRight());
        painter->restore();
    } else if (renderer) {
        renderer->drawBorder(m_frame, painter, 15, nullptr);
    }
    // Drawn last so that the focus frame lies on top of the border or divider.
    if (hasElementFocus() && renderer)
        renderer->drawBorder(m_focusFrame, painter, 15, nullptr);
}
