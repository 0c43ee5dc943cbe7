/*
 * Shows one row of text cells with optional grid lines, cell backgrounds and a focus frame around
 * one cell. readCells decodes the record, updateFrameStyle sets the grid width, and updateFonts
 * sets the gap and measures the texts; updateGeometry adds these up, so it has to run after them.
 * updatePosition fixes the pixel origin from which paint walks through the cells. Cells flagged as
 * joined form a run that shows the text of its first cell and takes the focus as one. Columns can
 * be widened from outside through columnWidths and applyColumnWidths.
 */
#include "view/elements/gtlist.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Byte positions within a cell: five single bytes, then the text field of 127 bytes.
constexpr int CellLength = 0;
constexpr int CellFlagsOffset = 1;
constexpr int CellAlignmentOffset = 2;
constexpr int CellTextColor = 3;
constexpr int CellBackgroundColor = 4;
constexpr int CellTextOffset = 5;
constexpr int CellTextWidth = 127;
constexpr int GridColor = -91;
constexpr quint8 ListSourceType = 20;
constexpr int ListDecimalAlignment = 3;

} // namespace

Gtlist::Gtlist(const char *command, GlobalContext *context, int appId)
    : ZWQbcgtlist(command), GElement(context, appId)
{
    readCells();
    buildLocalRecords();
}

Gtlist::Gtlist(GlobalContext *context, int appId) : GElement(context, appId)
{
    readCells();
    buildLocalRecords();
}

Gtlist::~Gtlist() = default;

// Decodes all MaxCells cells, not just those in use, so the text and decimal lists can be indexed
// by any valid cell number.
void Gtlist::readCells()
{
    m_texts.clear();
    m_decimals = QVector<int>(MaxCells, 0);
    m_columnDecimals = QVector<int>(MaxCells, 0);
    for (int cell = 0; cell < MaxCells; ++cell) {
        const char *bytes = getPackage() + FirstCell + CellSize * cell;
        // Read as unsigned, since a length of 200 could turn negative as a plain char, and then
        // cut to the 127 bytes of the text field.
        const int length = std::min<int>(quint8(bytes[CellLength]), CellTextWidth);
        m_texts.append(krsGlobals::readTextField(bytes + CellTextOffset, length));
    }
    // A list whose font may be reduced ignores the height in the record; 0 makes updateFonts start
    // from the design size.
    m_fontHeight = (value<quint8>(ReducibleByte) & 0x01) ? 0.0 : gpos()->height;
    if (context()) {
        m_mmPerPixelX = context()->pixelToMmX(1.0);
        m_mmPerPixelY = context()->pixelToMmY(1.0);
    }
}

void Gtlist::buildLocalRecords()
{
    m_background.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
    // -1 stands for no cell: none has the focus now, and none had it before.
    m_currentCell = -1;
    m_previousCell = -1;
}

// The count in the record is cut to MaxCells, so loops that run up to this value stay inside the
// cell area.
int Gtlist::cellCount() const
{
    return std::min<int>(value<quint8>(CellCountByte), MaxCells);
}

quint8 Gtlist::cellFlags(int cell) const
{
    return value<quint8>(FirstCell + CellSize * cell + CellFlagsOffset);
}

quint8 Gtlist::cellAlignment(int cell) const
{
    return value<quint8>(FirstCell + CellSize * cell + CellAlignmentOffset);
}

// Writes the text into the record and the cached list. Measured widths are left alone, so
// updateFonts or another measuring step has to follow.
void Gtlist::setCellText(int cell, const QString &text)
{
    if (cell < 0 || cell >= MaxCells)
        return;
    char *bytes = getPackage() + FirstCell + CellSize * cell;
    // Clearing the field first keeps the rest of a longer old text from showing up behind a
    // shorter one.
    std::memset(bytes + CellTextOffset, 0, CellTextWidth);
    krsGlobals::writeTextField(text, bytes + CellTextOffset, CellTextWidth);
    bytes[CellLength] = char(qstrnlen(bytes + CellTextOffset, CellTextWidth));
    // Read back from the record, so the cached text is what the field really holds, even if the
    // new text was too long for it.
    m_texts[cell] = krsGlobals::readTextField(bytes + CellTextOffset, quint8(bytes[CellLength]));
}

bc_gpos *Gtlist::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *Gtlist::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// The program's own fonts and colours apply only if the record asks for them; -1 selects the
// common ones.
int Gtlist::fontApp() const
{
    return (value<quint8>(LineFlagsByte) & ProgramDesign) ? appId() : -1;
}

// The last cell follows the setting for outside lines, the others the one for lines between cells;
// a cell's own flag adds a line in either case.
bool Gtlist::lineFollows(int cell) const
{
    const quint8 lines = value<quint8>(LineFlagsByte);
    const bool last = cell == cellCount() - 1;
    return (!last && (lines & LinesBetween)) || (last && (lines & LinesOutside))
        || (cellFlags(cell) & LineAfter);
}

int Gtlist::cellExtras(int cell) const
{
    int extras = 2 * m_gap;
    if (cell == 0 && (value<quint8>(LineFlagsByte) & LinesOutside))
        extras += m_gridWidth;
    if (lineFollows(cell))
        extras += m_gridWidth;
    return extras;
}

// Last cell of the run, that cell included. If cells 1 and 2 are joined to their successors,
// runEnd(1) is 3; a join flag on the last cell has no effect.
int Gtlist::runEnd(int cell) const
{
    int end = cell;
    while (end < cellCount() - 1 && (cellFlags(end) & JoinsNext))
        ++end;
    return end;
}

// Looks at the flag of the cell before, since the join is stored on the left partner.
int Gtlist::runStart(int cell) const
{
    int start = cell;
    while (start > 0 && (cellFlags(start - 1) & JoinsNext))
        --start;
    return start;
}

QVector<int> Gtlist::columnWidths() const
{
    QVector<int> widths;
    for (int cell = 0; cell < m_textWidths.size(); ++cell)
        widths.append(m_textWidths.at(cell) + cellExtras(cell));
    return widths;
}

// Counts and stores the places after the last comma: "12,50" has length 5 and its comma at 2,
// which gives 2. Without a comma 0 is stored, but -1 is returned to tell this from a number ending
// in a comma.
int Gtlist::decimalsOfCell(int cell)
{
    if (cell < 0 || cell >= cellCount())
        return -1;
    const int comma = m_texts.at(cell).lastIndexOf(QLatin1Char(','));
    if (comma < 0) {
        m_decimals[cell] = 0;
        return -1;
    }
    const int length = value<quint8>(FirstCell + CellSize * cell + CellLength);
    m_decimals[cell] = length - comma - 1;
    return m_decimals[cell];
}

// Takes the decimals each column has to leave room for; paint compares them with those of the
// cell.
void Gtlist::setColumnDecimals(const QVector<int> &decimals)
{
    for (int i = 0; i < decimals.size() && i < MaxCells; ++i)
        m_columnDecimals[i] = decimals.at(i);
}

void Gtlist::useMetrics(const ZWFontMetrics &metrics)
{
    m_gap = metrics.halfWidth();
    m_digitWidth = metrics.digitWidth();
    m_lineHeight = metrics.rowHeight();
    measureCells(metrics);
}

// Measures only the bare texts; gaps and lines are added by cellExtras.
void Gtlist::measureCells(const QFontMetrics &metrics)
{
    m_textWidths.clear();
    for (int cell = 0; cell < cellCount(); ++cell)
        m_textWidths.append(metrics.horizontalAdvance(m_texts.at(cell)));
}

// Replaces the font with one chosen outside and measures again. Sizes in millimetres are stored as
// given, not derived from the font.
void Gtlist::applyLayoutFont(const QFont &font, double pixelSizeMm, double lineHeightMm)
{
    m_font = font;
    m_fontPixelSizeMm = pixelSizeMm;
    m_lineHeightMm = lineHeightMm;
    m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
    useMetrics(*m_ownMetrics);
}

// Makes the font smaller in steps of 0.25 points until the row fits the width in pixels or the
// smallest size is reached. True means that a font was chosen, not that the row fits.
bool Gtlist::fitFontToWidth(GlobalContext *ctx, int app, int width)
{
    if (!(value<quint8>(ReducibleByte) & 0x01) || !ctx)
        return false;
    rebind(ctx, app);
    // The grid width goes into every row width computed below, so it has to be current before the
    // loop.
    updateFrameStyle();
    if (!ctx->programFontModel(app))
        return false;
    QFont copy = m_font;
    // QFontInfo gives the real point size even for a font set in pixels, for which QFont itself
    // returns -1.
    double pointSize = QFontInfo(copy).pointSizeF();
    // The smallest size is the pixel count of 1.5 mm, taken as a point size.
    const int minimum = ctx->mmToPixelY(1.5);
    for (;;) {
        pointSize -= 0.25;
        // Qt accepts only point sizes above 0, hence the lower bound.
        copy.setPointSizeF(std::max(pointSize, 0.25));
        const QFontMetrics metrics(copy);
        measureCells(metrics);
        if (pointSize <= minimum || pointSize <= 0.25)
            break;
        // The gap shrinks with the font, taken here as half the width of an "i", and
        // updateGeometry needs it for the new row width.
        m_gap = int(metrics.horizontalAdvance(QLatin1Char('i')) * 0.5);
        updateGeometry();
        if (ctx->mmToPixelX(gpos()->width) <= width)
            break;
    }
    const ZWFontMetrics reduced(copy);
    measureCells(reduced);
    m_lineHeightMm = ctx->pixelToMmY(reduced.rowHeight());
    m_font = copy;
    m_fontPixelSizeMm = ctx->pixelToMmY(QFontInfo(copy).pixelSize());
    return true;
}

// Returns to the cell that had the focus last. Without one, reason 2 enters at the start of the
// last run and other reasons at cell 0; an empty list gives 0 as well.
bool Gtlist::setFocus(int reason)
{
    GElement::setFocus(reason);
    if (reason == 2)
        m_currentCell = runStart(m_previousCell >= 0 ? m_previousCell : std::max(cellCount() - 1, 0));
    else
        m_currentCell = m_previousCell >= 0 ? m_previousCell : 0;
    return true;
}

void Gtlist::clearFocus()
{
    GElement::clearFocus();
    // Remembered before it is cleared, so that setFocus can come back to it.
    m_previousCell = m_currentCell;
    m_currentCell = -1;
}

// Flag 2 goes to the next run and flag 1 to the one before. False means that the focus did not
// move, at either end of the row as well. The current cell must be the first of its run, since
// paint compares it with run starts only.
bool Gtlist::moveFocusPart(int flag)
{
    if (flag == 4 || m_currentCell < 0)
        return false;
    if (flag == 2) {
        const int next = runEnd(m_currentCell) + 1;
        if (next >= cellCount())
            return false;
        m_currentCell = next;
        return true;
    }
    if (flag == 1) {
        if (m_currentCell == 0)
            return false;
        m_currentCell = runStart(m_currentCell - 1);
        return true;
    }
    return false;
}

// Finds the cell under a position given in millimetres. If none is hit, the current cell stays as
// it was.
bool Gtlist::setFocusPartAt(double x)
{
    if (cellCount() == 0 || !context())
        return false;
    const int target = context()->mmToPixelX(x);
    // A cell spans its text and both gaps; the line after it lies between it and the next.
    int left = 0;
    for (int cell = 0; cell < m_textWidths.size(); ++cell) {
        const int end = runEnd(cell);
        int right = left + m_textWidths.at(cell) + 2 * m_gap;
        // The joined cells add their whole width, so a hit anywhere in the run selects its first
        // cell.
        for (int i = cell + 1; i <= end && i < m_textWidths.size(); ++i)
            right += m_textWidths.at(i) + cellExtras(i);
        if (target >= left && target < right) {
            m_currentCell = cell;
            return true;
        }
        left = right + (lineFollows(cell) ? m_gridWidth : 0);
        cell = end;
    }
    return false;
}

// Paint stores this value when it draws the current cell, so a moved focus shows here only after
// the next paint.
double Gtlist::focusPartX() const
{
    return m_frame.value<double>(FrameRecord::X);
}

bool Gtlist::canTakeFocus() const
{
    return isElementActive();
}

bool Gtlist::applyRecord()
{
    m_background.setValue<quint8>(PatternRecord::Style, value<quint8>(BackgroundStyleByte));
    return false;
}

QString Gtlist::describe() const
{
    QString text = QStringLiteral("gtlist(evsub =") + QString::number(gpos()->evsub)
        + QStringLiteral(", parevnr = ") + QString::number(gpos()->parevnr) + QLatin1Char(')');
    if (!m_texts.value(0).isEmpty())
        text += QStringLiteral(" '") + m_texts.value(0) + QLatin1Char('\'');
    return text;
}

// An assigned size wins; otherwise the block takes the sum of the cells and the line height with
// its lines. Cells of 48 and 67 pixels at 0.25 mm per pixel make 28.75 mm.
bool Gtlist::updateGeometry()
{
    bc_gpos *block = gpos();
    const QSizeF assigned = assignedSize();
    if (assigned.width() > 0) {
        block->width = assigned.width();
    } else {
        int sum = 0;
        for (int cell = 0; cell < m_textWidths.size(); ++cell)
            sum += m_textWidths.at(cell) + cellExtras(cell);
        block->width = sum * m_mmPerPixelX;
    }
    if (assigned.height() > 0) {
        block->height = assigned.height();
    } else {
        const quint8 lines = value<quint8>(LineFlagsByte);
        const int height = m_lineHeight + ((lines & LineAbove) ? m_gridWidth : 0)
            + ((lines & LineBelow) ? m_gridWidth : 0);
        block->height = height * m_mmPerPixelY;
    }
    m_background.setValue<double>(PatternRecord::Width, block->width);
    m_background.setValue<double>(PatternRecord::Height, block->height);
    // The frame gets only its height here, because its width and left edge depend on the current
    // cell and are set by paint.
    m_frame.setValue<double>(FrameRecord::Height, block->height);
    sizeFromGpos();
    if (context())
        paintRectRef().setSize(QSize(context()->mmToPixelX(block->width),
                                     context()->mmToPixelY(block->height)));
    return true;
}

// A null coordinate falls back to the one in the block. The frame's left edge is not set here,
// since it belongs to the current cell.
void Gtlist::updatePosition(double *x, double *y)
{
    m_frame.setValue<double>(FrameRecord::Y, y ? *y : gpos()->y);
    m_background.setValue<double>(PatternRecord::X, x ? *x : gpos()->x);
    m_background.setValue<double>(PatternRecord::Y, y ? *y : gpos()->y);
    placeBlock(x, y);
    if (context()) {
        // Read after placeBlock, so paint starts from the position the block has in the end.
        m_originLeft = context()->mmToPixelX(gpos()->x);
        m_originTop = context()->mmToPixelY(gpos()->y);
    }
    paintRectRef().moveTopLeft(pixelRect().topLeft());
}

bool Gtlist::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = ListSourceType;
    return true;
}

bool Gtlist::isChangeRecord() const
{
    return value<quint8>(ChangeByte) == 1;
}

// Walks along the row from the origin, one run per step: fill, text, then the line after it. The
// lines above and below need the final x, and the focus frame comes last so that no fill covers
// it.
void Gtlist::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                   int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QPen gridPen(m_gridColor, m_gridWidth);
    painter->setPen(gridPen);
    const quint8 lines = value<quint8>(LineFlagsByte);
    int x = m_originLeft;
    const int top = m_originTop;
    const int bottom = top + m_lineHeight;
    // A grid line width of 0 still rules the lines, one pixel wide.
    if (lines & LinesOutside) {
        painter->drawLine(x, top, x, bottom);
        x += m_gridWidth;
    }
    // Limited by the measured widths too, because m_textWidths is empty until the fonts have been
    // set.
    const int count = std::min(cellCount(), m_textWidths.size());
    for (int cell = 0; cell < count; ++cell) {
        const int end = std::min(runEnd(cell), count - 1);
        int textWidth = m_textWidths.at(cell);
        for (int i = cell + 1; i <= end; ++i)
            textWidth += m_textWidths.at(i) + cellExtras(i);
        QRect textRect(x + m_gap, top, textWidth, m_lineHeight);
        // Lines up the commas of right-aligned numbers. A cell with 1 decimal in a column with 3
        // and digits 8 wide gets a rectangle 16 pixels narrower, leaving room for two digits.
        // Cells without decimals keep the full width.
        if (cellAlignment(cell) == ListDecimalAlignment && m_decimals.at(cell) > 0)
            textRect.setWidth((m_decimals.at(cell) - m_columnDecimals.at(cell)) * m_digitWidth
                              + textRect.width());
        const int w = textWidth + 2 * m_gap;
        const char *bytes = getPackage() + FirstCell + CellSize * cell;
        const int backgroundIndex = quint8(bytes[CellBackgroundColor]);
        if (m_cellBackgrounds && backgroundIndex != 0 && renderer && context()) {
            ZWQbcgrect fill;
            // The fill is a temporary record: its left edge and width come from the cell, its top
            // and height from the list's background, and a style of 0 is replaced by 1.
            fill.setValue<float>(PatternRecord::Opacity, 1.0f);
            const quint8 style = m_background.value<quint8>(PatternRecord::Style);
            fill.setValue<quint8>(PatternRecord::Style, style ? style : 1);
            const QColor color = m_backgroundColors.value(backgroundIndex);
            fill.setValue<float>(PatternRecord::Color, float(color.redF()));
            fill.setValue<float>(PatternRecord::Color + 4, float(color.greenF()));
            fill.setValue<float>(PatternRecord::Color + 8, float(color.blueF()));
            fill.setValue<double>(PatternRecord::X, context()->pixelToMmX(x));
            fill.setValue<double>(PatternRecord::Y, m_background.value<double>(PatternRecord::Y));
            fill.setValue<double>(PatternRecord::Width, context()->pixelToMmX(w));
            fill.setValue<double>(PatternRecord::Height, m_background.value<double>(PatternRecord::Height));
            renderer->drawMuster(fill, painter);
            // Switched off again, as the renderer works on the same painter and may have changed
            // the hint.
            painter->setRenderHint(QPainter::Antialiasing, false);
        }
        // Only the first cell of a run gets here, so the frame spans the whole run.
        if (cell == m_currentCell && context()) {
            m_frame.setValue<double>(FrameRecord::X, context()->pixelToMmX(x));
            m_frame.setValue<double>(FrameRecord::Width, context()->pixelToMmX(w));
        }
        painter->setPen(m_textColors.value(quint8(bytes[CellTextColor])));
        QFont font = m_font;
        const quint8 flags = cellFlags(cell);
        // Each property is set either way, so the cell's flags replace what the list's font brings
        // along. In Qt 5, 75 is bold and 50 is normal.
        font.setItalic(flags & Italic);
        font.setWeight((flags & Bold) ? 75 : 50);
        font.setUnderline(flags & Underlined);
        painter->setFont(font);
        // Qt alignment flags: 0x80 centres vertically, and 1, 2 and 4 add left, right and
        // horizontal centre.
        int alignment = 0x81;
        if (cellAlignment(cell) == 1)
            alignment = 0x84;
        else if (cellAlignment(cell) == 2 || cellAlignment(cell) == ListDecimalAlignment)
            alignment = 0x82;
        painter->drawText(textRect, alignment, m_texts.at(cell));
        painter->setPen(gridPen);
        x += w;
        if (lineFollows(cell)) {
            painter->drawLine(x, top, x, bottom);
            x += m_gridWidth;
        }
        // Skips the joined cells, whose width is already part of this step.
        cell = end;
    }
    if (lines & LineAbove)
        painter->drawLine(m_originLeft, top, x - m_gridWidth, top);
    if (lines & LineBelow)
        painter->drawLine(m_originLeft, bottom, x - m_gridWidth, bottom);
    if (m_currentCell >= 0 && renderer)
        renderer->drawBorder(m_frame, painter, 15, nullptr);
    painter->restore();
}

void Gtlist::updateColors()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    ColorModel &colors = ctx->colorModel();
    const int app = fontApp();
    float rgb[3] = {0, 0, 0};
    // A program background colour serves both the grid and the focus frame. Without one the grid
    // takes its fixed colour and the frame the focus colour.
    if (app >= 0 && colors.programBackgroundColor(rgb, app)) {
        m_gridColor = QColor::fromRgbF(double(rgb[0]), double(rgb[1]), double(rgb[2]));
    } else {
        m_gridColor = colors.color(GridColor, -1);
        colors.colorRgbF(FrameRecord::FocusColor, rgb, -1);
    }
    for (int i = 0; i < 3; ++i)
        m_frame.setValue<float>(FrameRecord::Color2 + 4 * i, rgb[i]);
    // The tables are keyed by colour index, so each colour is looked up once however many cells
    // use it. Index 0 means no colour of its own and is not entered.
    m_backgroundColors.clear();
    m_textColors.clear();
    for (int cell = 0; cell < cellCount(); ++cell) {
        const char *bytes = getPackage() + FirstCell + CellSize * cell;
        const int background = quint8(bytes[CellBackgroundColor]);
        const int text = quint8(bytes[CellTextColor]);
        if (background != 0 && !m_backgroundColors.contains(background))
            m_backgroundColors.insert(background, colors.color(background, app));
        if (text != 0 && !m_textColors.contains(text))
            m_textColors.insert(text, colors.color(text, app));
    }
    m_cellBackgrounds = !m_backgroundColors.isEmpty();
    if (!m_cellBackgrounds && m_background.value<quint8>(PatternRecord::Style) == 0)
        m_background.setValue<quint8>(PatternRecord::Style, 1);
    GElement::updateColors();
}

// The common line width applies unless the list uses its program's design and that program has a
// model. The pixel width goes into cell widths and row height, so a change calls for
// updateGeometry.
void Gtlist::updateFrameStyle()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    double width = ctx->designModel().value<double>(ElementDesignRecord::ListLineWidth);
    if (fontApp() >= 0 && ctx->designModel().hasProgramModel(appId()))
        width = ctx->designModel().programRecord(appId()).value<double>(ProgramDesignRecord::ListLineWidth);
    m_gridWidth = ctx->mmToPixel(width, true);
}

void Gtlist::updateFonts()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const int index = value<qint8>(FontIndexByte);
    m_font = ctx->font(index, fontApp());
    const ZWFontMetrics *metrics = nullptr;
    if (m_fontHeight > 0) {
        // Below half a pixel the font keeps its design size.
        if (const int pixels = ctx->mmToPixelY(m_fontHeight); pixels > 0)
            m_font.setPixelSize(pixels);
        m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
        metrics = m_ownMetrics.get();
    } else {
        metrics = ctx->fontMetrics(index, fontApp());
    }
    // The measuring below needs metrics in any case, so the list makes its own when the context
    // has none.
    if (!metrics) {
        m_ownMetrics = std::make_unique<ZWFontMetrics>(m_font);
        metrics = m_ownMetrics.get();
    }
    m_gap = metrics->halfWidth();
    m_digitWidth = metrics->digitWidth();
    m_lineHeight = metrics->rowHeight();
    m_lineHeightMm = ctx->pixelToMmY(m_lineHeight);
    m_fontPixelSizeMm = ctx->pixelToMmY(QFontInfo(m_font).pixelSize());
    measureCells(*metrics);
}

// Takes over record and texts of a newer list and derives colours, fonts and sizes again; another
// element type is refused before anything is changed.
bool Gtlist::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const Gtlist *>(newer);
    if (!other)
        return false;
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    m_texts = other->m_texts;
    applyRecord();
    refreshDesign();
    return true;
}

// Fits the row to common column widths and raises those that are too small for it. False tells the
// caller that widths now holds larger values. A cell needing 50 in a column of 40 raises it to 50.
bool Gtlist::applyColumnWidths(QVector<int> &widths)
{
    bool unchanged = true;
    const int count = std::min(m_textWidths.size(), widths.size());
    for (int cell = 0; cell < count; ++cell) {
        const int end = runEnd(cell);
        const int full = m_textWidths.at(cell) + cellExtras(cell);
        if (end == cell) {
            if (widths.at(cell) < full) {
                widths[cell] = full;
                unchanged = false;
            }
            continue;
        }
        if (end >= widths.size())
            break;
        int sum = 0;
        for (int i = cell; i <= end; ++i)
            sum += widths.at(i);
        if (sum < full) {
            // What a run lacks goes to its last column: columns of 20 and 10 under a text needing
            // 45 become 20 and 25.
            widths[end] += full - sum;
            unchanged = false;
        }
        cell = end;
    }
    // The extras are taken off again, so text width plus cellExtras gives exactly the column
    // width.
    for (int cell = 0; cell < count; ++cell)
        m_textWidths[cell] = widths.at(cell) - cellExtras(cell);
    // Columns beyond the row's own cells are added as widths without text, so updateGeometry makes
    // the row span all columns.
    for (int cell = m_textWidths.size(); cell < widths.size(); ++cell)
        m_textWidths.append(widths.at(cell) - cellExtras(cell));
    updateGeometry();
    return unchanged;
}

QList<InteractionModel> Gtlist::checkPackage(GlobalContext *ctx)
{
    Q_UNUSED(ctx)
    QList<InteractionModel> issues;
    qint8 index = value<qint8>(FontIndexByte);
    checkCounter(issues, index);
    // Whatever the check leaves in the index goes back into the record, where updateFonts reads
    // it.
    setValue<qint8>(FontIndexByte, index);
    return issues;
}
