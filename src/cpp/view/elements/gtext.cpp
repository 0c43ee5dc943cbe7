/*
 * Measures, lays out, paints and searches a text that comes from a server record or is filled in
 * by its creator. updateFonts picks the font and measures the text; updateGeometry turns those
 * pixel sizes into the sizes of the position block, the background and the frame, so it has to run
 * after updateFonts. updatePosition then centres the text rectangle in the block, and paint draws
 * from that rectangle and the stored lines. m_text holds the whole text, while m_displayedText may
 * be shortened with an ellipsis. findText and paintSingleLine share m_currentHitIndex, a character
 * position in the text.
 */
#include "view/elements/gtext.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "records/bcalltyp.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr quint8 TextSourceType = 20;
// Font size request (b/4) and its r/5 answer.
constexpr int RequestMode = 8;
constexpr int RequestFont = 9;
constexpr int RequestCount = 12;
constexpr int RequestText = 24;
constexpr int RequestTextWidth = 256;
// The reply holds one 8-byte double per character from this byte on: the width of character i lies
// at 120 + 8 * i, the third one at byte 136.
constexpr int ReplyWidths = 120;
constexpr int ReplyWidthCount = 1024;
constexpr int WrapColumns = 60;
constexpr int ActiveFieldKind = 5;

using RecordColour::setRgb;

// The frame line width of active elements: the design's frame width of input fields.
double activeFrameWidth(GlobalContext *context)
{
    // The design model writes into a frame record, so a temporary one is filled just to read its
    // line width.
    ZWQbcgrahm frame;
    context->designModel().setFrameDesign(ActiveFieldKind, frame);
    return frame.value<double>(FrameRecord::LineWidth);
}

} // namespace

GText::GText(const char *command, GlobalContext *context, int appId)
    : ZWQbcgtext(command), GElement(context, appId)
{
    initOwnRecords();
    takeTexts();
    // The server's height is the font height; the layout sizes the element from its text.
    m_fontHeight = gpos()->height;
    // Cleared once the copy is taken: updateFonts reads m_fontHeight, and updateGeometry later
    // writes the laid-out height here.
    gpos()->height = 0.0;
}

// m_fontHeight stays 0 here, so updateFonts keeps the font's design size and asks the context for
// shared metrics.
GText::GText(GlobalContext *context, int appId) : GElement(context, appId)
{
    initOwnRecords();
}

GText::~GText() = default;

void GText::initOwnRecords()
{
    m_background.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
}

// Caches both text fields of the record. Layout, search and painting read the cached copies, so
// whoever changes a field must change its copy too.
void GText::takeTexts()
{
    m_toolTip = text(ToolTipField);
    m_text = text(TextField);
}

// Keeps record field, cached text and displayed text in step but measures nothing. Widths and
// lines still belong to the old text until updateFonts and updateGeometry have run.
void GText::setTextContent(const QString &content)
{
    setText(TextField, 0, content);
    m_text = content;
    m_displayedText = content;
}

// The result points into the record's own bytes, so a write through it changes the record itself.
bc_gpos *GText::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GText::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

QList<InteractionModel> GText::checkPackage(GlobalContext *context)
{
    Q_UNUSED(context)
    QList<InteractionModel> issues;
    // The record field is checked through a local copy; whatever the check leaves in it goes back
    // into the record, where updateFonts reads it.
    qint8 index = value<qint8>(FontIndexByte);
    checkCounter(issues, index);
    setValue<qint8>(FontIndexByte, index);
    return issues;
}

// Shows the full text until updateGeometry knows the width and can shorten it.
bool GText::applyRecord()
{
    m_displayedText = m_text;
    return false;
}

QString GText::describe() const
{
    QString description = QStringLiteral("gtext(evsub =%1, parevnr = %2)")
                              .arg(gpos()->evsub)
                              .arg(gpos()->parevnr);
    if (!m_text.isEmpty())
        description += QStringLiteral(" '") + m_text + QLatin1Char('\'');
    return description;
}

bool GText::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    // The base class has filled the other values; only the type is replaced, and a caller may pass
    // null for it.
    if (evtyp)
        *evtyp = TextSourceType;
    return true;
}

bool GText::isAutoSize(bool horizontal) const
{
    return flagByte() & (horizontal ? WidthFollowsContent : HeightFollowsContent);
}

// Chooses font and metrics, then measures the text in pixels. Everything updateGeometry needs is
// set here: line height, side margin, text width and, for several lines, the lines and their block
// size.
void GText::updateFonts()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const int index = value<qint8>(FontIndexByte);
    // Font indexes from 1 up are looked up for this element's program; 0 and negative ones are
    // asked for with -1 instead.
    const int fontApp = index >= 1 ? appId() : -1;
    m_font = ctx->font(index, fontApp);
    // The style is compared as a whole value, not as bits: 1, 2 and 4 each set one property, and a
    // 3 sets none.
    const quint8 style = value<quint8>(FontStyleByte);
    if (style == 1)
        m_font.setItalic(true);
    else if (style == 2)
        m_font.setWeight(75);
    else if (style == 4)
        m_font.setUnderline(true);

    if (m_fontHeight > 0.0 && std::isfinite(m_fontHeight) && !(flagByte() & WrapIntoClip)) {
        // A height beyond the screen is a broken record, not a wish.
        const int pixels = std::clamp(ctx->mmToPixelY(std::min(m_fontHeight, 10000.0)), 1, 2000);
        m_font.setPixelSize(pixels);
        m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
        m_metrics = m_ownMetrics.get();
    } else {
        // The shared metrics are not owned. m_metrics is reassigned right after the reset, so it
        // does not keep pointing at the freed object.
        m_ownMetrics.reset();
        m_metrics = ctx->fontMetrics(index, fontApp);
    }
    // Without shared metrics the element makes its own, since the measuring below uses m_metrics
    // without a check.
    if (!m_metrics) {
        m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
        m_metrics = m_ownMetrics.get();
    }

    m_lineHeight = m_metrics->rowHeight();
    m_textRect.setHeight(m_lineHeight);
    m_sideMargin = m_metrics->narrowWidth();
    m_textWidth = m_metrics->horizontalAdvance(m_text);
    m_multiLine = false;
    m_lines.clear();

    if (flagByte() & OwnWordWrap) {
        wrapText();
        m_multiLine = true;
    } else {
        // Without word wrap only the text's own newlines make lines. "a\nbb" gives two parts, as
        // wide as "bb" plus both margins and two line heights tall.
        const QStringList parts = m_text.split(QLatin1Char('\n'));
        if (parts.size() > 1) {
            m_lines = parts;
            int widest = 0;
            for (const QString &line : parts)
                widest = std::max(widest, m_metrics->horizontalAdvance(line));
            m_blockSize = QSize(widest + 2 * m_sideMargin, int(parts.size()) * m_lineHeight);
            m_multiLine = true;
        }
    }
    // The margins are added after measuring, so m_textWidth is the room the text needs, not the
    // bare advance of its characters.
    m_textWidth += 2 * m_sideMargin;

    if (isElementActive() && m_frame.value<quint8>(FrameRecord::Style) != 0)
        m_frame.setValue<double>(FrameRecord::LineWidth, activeFrameWidth(ctx));
}

// Breaks the text into m_lines at blanks and newlines, with a target width of 60 average
// characters. "ab cd\nef gh" is read as the pieces "ab ", "cd\nef " and "gh", and becomes "ab cd"
// and "ef gh" if both fit.
void GText::wrapText()
{
    const int blockWidth = WrapColumns * m_metrics->averageWidth();
    m_lines.clear();
    QString line;
    int lineWidth = 0;
    int widest = 0;
    int start = 0;
    // Looks for the next blank and falls back to a newline only when no blank is left. A piece can
    // therefore have newlines inside it, which the inner loop below splits off.
    auto nextBreak = [this](int from) {
        const int blank = m_text.indexOf(QLatin1Char(' '), from);
        return blank >= 0 ? blank : m_text.indexOf(QLatin1Char('\n'), from);
    };
    for (int p = nextBreak(start); p >= 0; p = nextBreak(start)) {
        // The piece keeps its closing blank, so joining pieces restores the spacing of the text.
        QString piece = m_text.mid(start, p - start + 1);
        int newline = piece.indexOf(QLatin1Char('\n'));
        while (newline >= 0) {
            const QString head = piece.left(newline);
            line += head;
            lineWidth += m_metrics->horizontalAdvance(head);
            m_lines.append(line);
            widest = std::max(widest, lineWidth);
            line.clear();
            lineWidth = 0;
            piece = piece.mid(newline + 1);
            newline = piece.indexOf(QLatin1Char('\n'));
        }
        wrapWord(piece, line, lineWidth, widest, blockWidth);
        start = p + 1;
    }
    wrapWord(m_text.mid(start), line, lineWidth, widest, blockWidth);
    // The last line is appended even when empty, so an empty text still takes up one line and a
    // closing newline adds a blank one.
    m_lines.append(line);
    widest = std::max(widest, lineWidth);
    m_blockSize = QSize(widest + 2 * m_sideMargin, int(m_lines.size()) * m_lineHeight);
}

// Adds a piece to the current line or starts a new line with it. With a block width of 480, a line
// of 450 and a piece of 40 make 490, so the piece moves down; exactly 480 still fits. A piece is
// not split: one wider than the block stays whole on its line.
void GText::wrapWord(const QString &piece, QString &line, int &lineWidth, int &widest,
                     int blockWidth)
{
    const int width = m_metrics->horizontalAdvance(piece);
    if (lineWidth != 0 && blockWidth < lineWidth + width) {
        m_lines.append(line);
        widest = std::max(widest, lineWidth);
        line = piece;
        lineWidth = width;
    } else {
        line += piece;
        lineWidth += width;
    }
}

// Sizes the text rectangle from the measured text, lets an assigned width or height override it,
// and carries the result into the block, both local records and the paint rectangle. An assigned
// size of 0 means that the text decides.
bool GText::updateGeometry()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    bc_gpos *block = gpos();
    const float angle = value<float>(RotationAngle);
    QSize size;
    // Bounding box of the rotated line. A text 100 wide and 20 high, turned by 90 degrees, needs
    // about 20 by 100.
    if (angle != 0.0f && std::isfinite(angle)) {
        const float r = angle * 3.14f / 180.0f;
        // Magnitudes: a text turned past 90 degrees needs as much room as one turned back.
        size.setWidth(int(m_lineHeight * std::fabs(std::sin(r))
                          + m_textWidth * std::fabs(std::cos(r))));
        size.setHeight(int(m_lineHeight * std::fabs(std::cos(r))
                           + m_textWidth * std::fabs(std::sin(r))));
    } else if (m_multiLine) {
        size = m_blockSize;
    } else {
        size = QSize(m_textWidth, m_lineHeight);
    }
    m_textRect.setSize(size);

    const QSizeF assigned = assignedSize();
    if (assigned.width() == 0.0) {
        block->width = ctx->pixelToMmX(m_textRect.width());
    } else {
        m_textRect.setWidth(ctx->mmToPixelX(assigned.width()));
        block->width = assigned.width();
    }
    // Shortened to the final width, so this has to follow the choice between measured and assigned
    // width.
    m_displayedText = m_metrics ? m_metrics->elidedText(m_text, Qt::ElideRight, m_textRect.width())
                                : m_text;
    if (assigned.height() == 0.0) {
        block->height = ctx->pixelToMmY(m_textRect.height());
    } else {
        // Several lines keep their measured height, which updatePosition needs to centre them in
        // the assigned one.
        if (!m_multiLine)
            m_textRect.setHeight(ctx->mmToPixelY(assigned.height()));
        block->height = assigned.height();
    }

    // The millimetre sizes are read back from the pixel rectangle, so block, background and frame
    // agree with what is drawn.
    sizeFromGpos();
    block->width = ctx->pixelToMmX(pixelRect().width());
    block->height = ctx->pixelToMmY(pixelRect().height());
    ShapeRecord::setSize(m_background, PatternRecord::Block, block->width, block->height);
    ShapeRecord::setSize(m_frame, FrameRecord::Block, block->width, block->height);
    paintRectRef().setSize(pixelRect().size());

    // Centring depends on the sizes just computed, so a text of several lines is placed again at
    // its present position.
    if (m_multiLine) {
        double x = block->x;
        double y = block->y;
        updatePosition(&x, &y);
    }
    return true;
}

// Moves the block, background and frame, then centres the text in the block. A null pointer leaves
// that coordinate as it is; otherwise the snapped value is handed back through it.
void GText::updatePosition(double *x, double *y)
{
    bc_gpos *block = gpos();
    if (x)
        block->x = *x;
    if (y)
        block->y = *y;
    snapPosition(block);
    ShapeRecord::setPosition(m_background, PatternRecord::Block, block->x, block->y);
    ShapeRecord::setPosition(m_frame, FrameRecord::Block, block->x, block->y);
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    // A block 40 mm wide with a text of 30 mm puts the text 5 mm in. A text larger than its block
    // would give a negative offset, which is cut to 0 so that it starts at the block's edge.
    const double dx = (block->width - ctx->pixelToMmX(m_textRect.width())) * 0.5;
    const double dy = (block->height - ctx->pixelToMmY(m_textRect.height())) * 0.5;
    m_textRect.moveTo(ctx->mmToPixelX(block->x + std::max(dx, 0.0)),
                      ctx->mmToPixelY(block->y + std::max(dy, 0.0)));
    if (x)
        *x = block->x;
    if (y)
        *y = block->y;
    paintRectRef().moveTopLeft(m_textRect.topLeft());
}

void GText::logicalSize(double *width, double *height, int mode) const
{
    GlobalContext *ctx = context();
    // Wrapped texts report the measured block plus the frame line on both sides; either pointer
    // may be null.
    if ((flagByte() & (WrapIntoClip | OwnWordWrap)) && ctx) {
        const double line = m_frame.value<double>(FrameRecord::LineWidth);
        if (width)
            *width = ctx->pixelToMmX(m_blockSize.width()) + 2 * line;
        if (height)
            *height = ctx->pixelToMmY(m_blockSize.height()) + 2 * line;
        return;
    }
    GElement::logicalSize(width, height, mode);
    // When the base class reports no width, the measured text width stands in for it.
    if (width && *width == 0.0 && m_textWidth > 0 && ctx)
        *width = ctx->pixelToMmX(m_textWidth);
}

void GText::updateColors()
{
    GlobalContext *ctx = context();
    if (ctx) {
        // Index 0 means that the record carries its own colour, as three floats four bytes apart.
        const qint8 textIndex = value<qint8>(TextColorByte);
        if (textIndex != 0)
            m_textColor = ctx->colorModel().color(textIndex, appId());
        else
            m_textColor = krsGlobals::colorFromRgbF(value<float>(TextRgb), value<float>(TextRgb + 4),
                                                    value<float>(TextRgb + 8), 1.0f);
        const qint8 background = value<qint8>(BackgroundColorByte);
        float rgb[3];
        if (background != 0 && value<quint8>(BackgroundStyleByte) != 0) {
            ctx->colorModel().colorRgbF(background, rgb, appId());
            setRgb(m_background, PatternRecord::Color, rgb);
        }
        // With a positive background index only the second frame colour changes, and only if the
        // program has a background colour. Otherwise both frame colours become the focus colour.
        if (background >= 1) {
            if (ctx->colorModel().programBackgroundColor(rgb, appId()))
                setRgb(m_frame, FrameRecord::Color2, rgb);
        } else {
            ctx->colorModel().colorRgbF(FrameRecord::FocusColor, rgb, -1);
            setRgb(m_frame, FrameRecord::Color1, rgb);
            setRgb(m_frame, FrameRecord::Color2, rgb);
        }
    }
    GElement::updateColors();
}

void GText::updateFrameStyle()
{
    if (value<qint8>(BackgroundColorByte) != 0 && value<quint8>(BackgroundStyleByte) != 0)
        m_background.setValue<quint8>(PatternRecord::Style, value<quint8>(BackgroundStyleByte));
    // The fill takes over the frame's corner radius, so that the two outlines match.
    m_background.setValue<double>(PatternRecord::Radius, m_frame.value<double>(FrameRecord::Radius));
}

// Combines the horizontal alignment byte of the record with the vertical anchor of the position
// block; values outside the listed ones mean left and top.
int GText::alignmentFlags() const
{
    int flags;
    switch (value<quint8>(AlignmentByte)) {
    case 1: flags = Qt::AlignCenter; break;
    case 2:
    case 3: flags = Qt::AlignRight; break;
    default: flags = Qt::AlignLeft; break;
    }
    switch (gpos()->yanchor) {
    case 1:
    case 3: flags |= Qt::AlignBottom; break;
    case 2: flags |= Qt::AlignVCenter; break;
    default: flags |= Qt::AlignTop; break;
    }
    return flags;
}

// Paints the background first, then the border if the element has the focus, then the text. The
// text takes one of four ways, tested in this order: rotated, several lines, wrapped into the
// clip, single line.
void GText::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    if (!painter)
        return;
    if (renderer) {
        renderer->drawMuster(m_background, painter);
        if (hasElementFocus())
            renderer->drawBorder(m_frame, painter, 15, nullptr);
    }
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    const int flags = alignmentFlags();
    const float angle = value<float>(RotationAngle);

    if (angle != 0.0f && std::isfinite(angle)) {
        // The rotation turns about the anchor point, so the origin moves to the anchored edge or
        // middle of the text rectangle before the painter is turned.
        int x = 0;
        switch (gpos()->xanchor) {
        case 0: x = m_textRect.left(); break;
        case 1: x = m_textRect.left() + m_textRect.width() / 2; break;
        case 2:
        case 3: x = m_textRect.left() + m_textRect.width(); break;
        default: break;
        }
        int y = m_textRect.top();
        switch (gpos()->yanchor) {
        case 1:
        case 3: y += m_textRect.height(); break;
        case 2: y += m_textRect.height() / 2; break;
        default: break;
        }
        painter->save();
        painter->translate(x, y);
        painter->rotate(angle);
        painter->drawText(QRect(0, 0, m_textWidth, m_lineHeight), flags, m_text);
        painter->restore();
        return;
    }
    if (m_multiLine) {
        QRect line(m_textRect.x(), m_textRect.y(), m_textRect.width(), m_lineHeight);
        for (const QString &text : qAsConst(m_lines)) {
            painter->drawText(line, flags, text);
            line.translate(0, m_lineHeight);
        }
        return;
    }
    if (flagByte() & WrapIntoClip) {
        // The clip supplies the right and bottom limits, the text rectangle the top left corner.
        // Without a clip the painter returns an empty rectangle, and the text rectangle is used
        // alone.
        QRect area = painter->clipBoundingRect().toAlignedRect();
        if (area.isEmpty())
            area = m_textRect;
        area.setTop(m_textRect.top());
        area.setLeft(m_textRect.left());
        painter->drawText(area, flags | Qt::TextWordWrap, m_text);
        return;
    }
    paintSingleLine(painter, searchActive, hitType, caseSensitivity, searchText);
}

// Paints hit backgrounds, then the text, then the current hit or the mouse selection over it. The
// search marks take effect only for hit type 0.
void GText::paintSingleLine(QPainter *painter, bool searchActive, quint8 hitType,
                            int caseSensitivity, const QString &searchText)
{
    const int flags = alignmentFlags() | Qt::TextSingleLine;
    QRect current;
    if (searchActive && hitType == 0 && !searchText.isEmpty() && m_metrics) {
        quint8 markerType = 0;
        QString markerText;
        int markerCase = 0;
        const bool ownMarker = findMarker(&markerType, &markerText, &markerCase);
        const Qt::CaseSensitivity cs = caseSensitivity ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const int hitWidth = m_metrics->horizontalAdvance(searchText);
        // The search goes on one character after each hit, so overlapping hits count: "aa" is
        // found in "aaa" at 0 and at 1.
        for (int at = m_displayedText.indexOf(searchText, 0, cs); at >= 0;
             at = m_displayedText.indexOf(searchText, at + 1, cs)) {
            const QRect hit(m_textRect.left() + m_metrics->horizontalAdvance(m_displayedText.left(at)),
                            m_textRect.top(), hitWidth, m_textRect.height());
            if (ownMarker && at == m_currentHitIndex)
                current = hit;
            else
                painter->fillRect(hit, searchHitBackground());
        }
    }
    painter->drawText(m_textRect, flags, m_displayedText);

    QRect marked = current;
    if (marked.isNull() && isSelectionActive()) {
        // Dragging to the left gives a range whose right edge lies before its left one, so the
        // edges are put in order.
        const QRect range = selectionRange();
        marked = QRect(QPoint(std::min(range.left(), range.right()), m_textRect.top()),
                       QPoint(std::max(range.left(), range.right()), m_textRect.bottom()));
    }
    if (marked.isNull() || marked.isEmpty())
        return;
    painter->save();
    painter->fillRect(marked, selectionBackground());
    // The same text is drawn again in the selection colour, clipped to the marked part, so its
    // characters land exactly on those below.
    painter->setClipRect(marked, Qt::IntersectClip);
    painter->setPen(selectionTextColor());
    painter->drawText(m_textRect, flags, m_displayedText);
    painter->restore();
}

// Finds the next hit, or the previous one for a negative direction, and stores it. The search
// resumes from the stored hit only while this element has a marker; otherwise it starts at the end
// that suits the direction.
bool GText::findText(int *x, const QString &pattern, int caseSensitivity, int direction)
{
    if (pattern.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = caseSensitivity ? Qt::CaseSensitive : Qt::CaseInsensitive;
    quint8 type = 0;
    QString markerText;
    int markerCase = 0;
    const bool active = findMarker(&type, &markerText, &markerCase);
    int hit;
    if (direction >= 0) {
        hit = m_text.indexOf(pattern, active ? m_currentHitIndex + 1 : 0, cs);
    } else if (active) {
        // A hit at 0 has nothing before it. Passing -1 on would make lastIndexOf start from the
        // end of the text again.
        hit = m_currentHitIndex > 0 ? m_text.lastIndexOf(pattern, m_currentHitIndex - 1, cs) : -1;
    } else {
        hit = m_text.lastIndexOf(pattern, -1, cs);
    }
    if (hit < 0)
        return false;
    m_currentHitIndex = hit;
    // An estimate from the average character width: hit 5 at 7 pixels gives 35.
    if (x)
        *x = hit * (m_metrics ? m_metrics->averageWidth() : 0);
    return true;
}

// Maps the selected pixels to characters through the widths in the font size reply. Despite being
// const it also moves the selection to the edges of the characters it found.
QString GText::selectedText() const
{
    GlobalContext *ctx = context();
    if (!ctx || m_text.isEmpty())
        return QString();
    ZWQbcbfsize request;
    request.setValue<quint8>(RequestMode, 1);
    request.setValue<qint8>(RequestFont, value<qint8>(FontIndexByte));
    request.setValue<quint32>(RequestCount, quint32(m_text.size()));
    krsGlobals::writeTextField(m_text, request.getPackage() + RequestText, RequestTextWidth);
    const bcallTyp reply = ctx->answerFontSizeRequest(request, appId());

    const QRect range = selectionRange();
    const int from = std::min(range.left(), range.right());
    const int to = std::max(range.left(), range.right());
    const double x = gpos()->x;
    // The widths count from the start of the text, so the element's own position is taken off the
    // mouse coordinates.
    const int offset = x != 0.0 ? ctx->mmToPixelX(x) : 0;
    const double left = ctx->pixelToMmX(from - offset);
    const double right = ctx->pixelToMmX(to - offset);

    int first = 0;
    int last = -1;
    double sum = 0.0;
    // An edge that no character holds stays where the mouse left it.
    int firstEdge = from;
    double lastEnd = 0.0;
    const int count = std::min<int>(int(m_text.size()), ReplyWidthCount);
    for (int i = 0; i < count; ++i) {
        double width = 0.0;
        // Copied byte by byte, as the reply is a plain byte buffer that need not be aligned for a
        // double.
        std::memcpy(&width, reply.bytes + ReplyWidths + 8 * i, sizeof width);
        // With widths of 2, 3 and 2 mm, a selection from 1 to 4 mm starts in character 0 and ends
        // in character 1, and its right edge snaps to 5 mm.
        if (left > sum && left <= sum + width) {
            first = i;
            firstEdge = ctx->mmToPixelX(sum) + offset;
        }
        if (right > sum && right <= sum + width) {
            last = i;
            lastEnd = sum + width;
            break;
        }
        sum += width;
    }
    // The selection snaps to the edges of the characters it covers.
    auto *self = const_cast<GText *>(this);
    self->startSelection(firstEdge, range.top());
    // No character holds the right edge: the selection keeps it, and the text runs on to its end.
    if (last < 0) {
        self->extendSelection(to, range.top());
        return m_text.mid(first);
    }
    self->extendSelection(ctx->mmToPixelX(lastEnd) + offset, range.top());
    return m_text.mid(first, last - first + 1);
}

// Takes over the content of a newer element of the same type and rebuilds what depends on it; any
// other type is refused and nothing changes.
bool GText::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GText *>(newer);
    if (!other)
        return false;
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    m_text = other->m_text;
    m_toolTip = other->m_toolTip;
    // Copied separately, since the constructor moved the server's height out of the position
    // block.
    m_fontHeight = other->m_fontHeight;
    setText(TextField, 0, m_text);
    setText(ToolTipField, 0, m_toolTip);
    applyRecord();
    refreshDesign();
    return true;
}
