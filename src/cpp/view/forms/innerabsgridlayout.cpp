/*
 * Places elements in a grid of equally sized cells, where an element's parevsub names its cell.
 * recalculateCells turns the record's units and the font metrics into a cell size and a column and
 * row count; placeElements then walks the cells, gives them positions and places their elements.
 * Hit testing, painting, the cursor area and the selection all work on the resulting cell
 * rectangles, so whatever changes these also clears m_cellIndex. m_sizeChanged carries a size
 * change from wherever it arises to the next placement, which reports it once. The server's cursor
 * records start and end the cursor mode and the selection.
 */
#include "view/forms/innerabsgridlayout.h"

#include "model/buttonmodel.h"
#include "model/designmodel.h"
#include "model/krscon.h"
#include "model/zwfontmetrics.h"
#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "records/designrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gelement.h"
#include "view/forms/formcontext.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/zwqeevent.h"

#include "zwcc.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace LayoutRecord;

namespace {

constexpr int FontIndexByte = 29;
constexpr int SizeModeByte = Gpos + 1;
constexpr quint8 FeldoptNoClip = 0x02;
// Measures the cell width in digit widths instead of average character widths.
constexpr quint8 FeldoptDigits = 0x08;
// With this bit the cell width is the larger of the icon minimum and the character width, and no
// character margin is added.
constexpr quint8 FeldoptMinWidth = 0x10;
constexpr quint8 FeldoptMinHeight = 0x20;
constexpr quint8 AbsEigenGridLines = 0x20;
constexpr quint8 MillimetreSizeMode = 19;
constexpr quint8 ReplaceCell = 2;
// On an element with this bit, evsub is read as the number of further columns its cell covers.
constexpr quint8 SpanBit = 0x02;
constexpr quint8 RectType = 4;
constexpr quint8 DragEventText = 3;
// The two bits may come in separate commands; the start index is remembered in between.
constexpr quint64 DeleteFrom = 0x800;
constexpr quint64 DeleteTo = 0x1000;
constexpr int CommandFkt = 8;
constexpr int GridCommandArgument = 24;
constexpr int RubberLineColor = -91;
constexpr int RubberFillColor = -79;

// Cursor record (w/3) offsets.
constexpr int CurEvnr = 8;
constexpr int CurFkt = 16;
constexpr int CurShape = 17;
constexpr int SelFkt = 19;
constexpr int SelOptions = 22;
constexpr int LabelType = 23;
constexpr int LabelFormat = 24;
constexpr int LabelOptions = 25;
constexpr int LabelStart = 32;
constexpr int LabelEnd = 40;
// Four blocks of 24 bytes follow one another from here: 56, 80, 104 and 128. In a block the cell
// number is at +0, x at +8 and y at +16.
constexpr int CursorTopLeft = 56;
constexpr int CursorBottomRight = 80;
constexpr int Selberol = 104;
constexpr int Selberur = 128;
constexpr quint8 AbsMillimetreSelection = 0x02;
constexpr quint8 LabelShown = 0x01;
constexpr quint8 LabelValue = 0x08;

} // namespace

InnerAbsGridLayout::InnerAbsGridLayout(GlobalContext *context, int appId, const char *record,
                                       QWidget *parent)
    : InnerGridLayout(context, appId, record, parent)
{
    m_gridColumns = layoutRecord().value<quint16>(Spalten);
    m_gridRows = layoutRecord().value<quint16>(Zeilen);
    readUnits();
    // Gives 0 for a dynamic grid, which starts without cells and grows in addElement.
    setCellCount(fixedCellCount());
    setObjectName(QStringLiteral("GRA layout ")
                  + QString::number(layoutRecord().value<qint32>(Layevnr)));
    // The selection is moved by drag and drop, and Qt delivers drag events just to widgets that
    // accept drops.
    setAcceptDrops(true);
}

InnerAbsGridLayout::~InnerAbsGridLayout()
{
    // The selection is a child widget; left to the QWidget destructor, it would outlive the cells
    // and the other members of this class.
    endCursorMode();
    removeSelection();
}

bool InnerAbsGridLayout::isDynamic() const
{
    // One zero is enough: a record with 5 columns and 0 rows is dynamic too and grows downwards.
    return layoutRecord().value<quint16>(Spalten) == 0 || layoutRecord().value<quint16>(Zeilen) == 0;
}

int InnerAbsGridLayout::fixedCellCount() const
{
    // Multiplied in 64 bits, because 65,535 * 65,535 = 4,294,836,225 does not fit an int.
    const qint64 count = qint64(layoutRecord().value<quint16>(Spalten))
        * layoutRecord().value<quint16>(Zeilen);
    if (count <= MaxCells)
        return int(count);
    // Up to 65,535² cells could be named; the grid keeps no more than MaxCells.
    if (GlobalContext *ctx = context())
        ctx->getLogger()->log(objectName() + QStringLiteral(": glayout.spalten * glayout.zeilen = ")
                                  + QString::number(count) + QStringLiteral(", only ")
                                  + QString::number(MaxCells) + QStringLiteral(" cells are kept"),
                              krsGlobals::Warning);
    return MaxCells;
}

// Cells are added and removed at the end of the list, so a cell's index stays equal to its place
// in m_cells. Shrinking also takes the elements of the dropped cells out of the layout.
void InnerAbsGridLayout::setCellCount(int count)
{
    m_cellIndex.clear();
    while (m_cells.size() > count) {
        // The base version is called on purpose: the override would take the element out of the
        // very list this loop walks.
        for (GElement *element : m_cells.last().elements)
            InnerGridLayout::removeElement(element->recordType(), element->gpos()->evsub, nullptr);
        m_cells.removeLast();
    }
    const double icon = iconUnit();
    while (m_cells.size() < count) {
        // A new cell has no size or position yet; recalculateCells sets the size and placeElements
        // the position.
        Cell cell;
        cell.index = m_cells.size();
        cell.iconUnit = icon;
        m_cells.append(cell);
    }
}

// In the layout's own position block, width and height are the cell size in units, and x and y the
// smallest cell size in icons.
void InnerAbsGridLayout::readUnits()
{
    const bc_gpos *block = layoutGpos();
    m_unitSize = QSizeF(block->width, block->height);
    // Limits the value before the cast, which would be undefined for a number beyond int; 2.7
    // gives 2, and infinity or not a number gives 0.
    const auto cut = [](double value) {
        return std::isfinite(value) ? int(std::clamp(value, -1.0e6, 1.0e6)) : 0;
    };
    m_minimumIcons = QSize(cut(block->x), cut(block->y));
}

double InnerAbsGridLayout::iconUnit() const
{
    GlobalContext *ctx = context();
    if (!ctx)
        return 0.0;
    return ctx->designModel().value<double>(ElementDesignRecord::SymbolSize)
        * ctx->krsCon().symbolScaleFactor();
}

void InnerAbsGridLayout::setLayoutRecord(const ZWQobject &record)
{
    // Comes first, since the units and counts below are read back through layoutRecord().
    InnerGridLayout::setLayoutRecord(record);
    readUnits();
    // A dynamic record gives 0 and keeps the cells grown so far. A fixed one cuts or fills up:
    // going from 12 cells to 6 removes cells 6 to 11 with their elements.
    if (fixedCellCount() != 0)
        setCellCount(fixedCellCount());
    // A zero leaves the last computed count standing until recalculateCells works out a new one.
    if (layoutRecord().value<quint16>(Spalten) != 0)
        m_gridColumns = layoutRecord().value<quint16>(Spalten);
    if (layoutRecord().value<quint16>(Zeilen) != 0)
        m_gridRows = layoutRecord().value<quint16>(Zeilen);
}

int InnerAbsGridLayout::elementCount(bool withoutSubLayouts) const
{
    // An empty grid reports 1 as well, so callers cannot tell it from a grid with a single element
    // by this count.
    return std::max(1, InnerGridLayout::elementCount(withoutSubLayouts));
}

QString InnerAbsGridLayout::recordDetails(qint32 parevsub) const
{
    // The number given as zeilen * spalten is the count of cells now held, which in a dynamic grid
    // is not the product of the two record fields.
    return QStringLiteral("glayout.gpos.parevnr = ") + QString::number(layoutGpos()->parevnr)
        + QStringLiteral(", glayout.zeilen * glayout.spalten = ") + QString::number(m_cells.size())
        + QStringLiteral(", element.gpos.parevsub = ") + QString::number(parevsub)
        + QStringLiteral(", glayout.layevnr = ")
        + QString::number(layoutRecord().value<qint32>(Layevnr)) + QLatin1Char('.');
}

// Puts the element in the cell its parevsub names. A bad cell number is reported but does not lose
// the element: a negative one goes to cell 0, one too large for the grid to the last cell. The
// result is therefore true in every case.
bool InnerAbsGridLayout::addElement(GElement *element)
{
    bc_gpos *block = element->gpos();
    qint64 b = block->parevsub;
    if (b < 0) {
        reportIssue(TextNegativeCell, recordDetails(block->parevsub));
        b = 0;
    }
    if (b >= m_cells.size()) {
        // A dynamic grid grows up to the named cell as long as it is below MaxCells. In a fixed
        // grid of 12 cells, parevsub 20 is reported and the element lands in cell 11.
        if (!isDynamic() || b >= MaxCells) {
            reportIssue(TextCellMissing,
                        recordDetails(block->parevsub)
                            + (isDynamic() ? QStringLiteral(" At most ") + QString::number(MaxCells)
                                       + QStringLiteral(" cells.")
                                           : QString()));
            // Reached when a dynamic grid without cells gets a number of MaxCells or more; one
            // cell is made so that lastCell() is a usable index.
            if (m_cells.isEmpty())
                setCellCount(1);
            b = lastCell();
        } else {
            setCellCount(int(b) + 1);
            // The new cells have no measured size yet; placeElements sees this flag and refreshes
            // frame, fonts and colours before it places anything.
            m_cellsCreated = true;
        }
    }
    // Taken after setCellCount, since growing the list may move the cells in memory.
    Cell &cell = m_cells[int(b)];
    if (block->replace == ReplaceCell) {
        // Works on a copy of the list and calls the base version, so the cell is emptied in one
        // step afterwards.
        const QList<GElement *> present = cell.elements;
        for (GElement *old : present)
            InnerGridLayout::removeElement(old->recordType(), old->gpos()->evsub, nullptr);
        m_cells[int(b)].elements.clear();
    }
    InnerGridLayout::addElement(element);
    m_cells[int(b)].elements.append(element);
    // The first element triggers the measuring of the cells, so that the grid has a size before
    // its first placement.
    if (elements().size() == 1)
        recalculateCells();
    // evsub 2 means two further columns, three in all. placeElements limits the span again to the
    // width of a row.
    if (block->flags & SpanBit)
        m_cells[int(b)].span = std::max(0, std::min(block->evsub, MaxCells));
    return true;
}

// Takes the element out of whatever cells hold it and returns the index of the first of them, or
// -1 when there was none. The cells compare addresses and do not look into the element, which
// matters because removeElement calls this after the base has let go of it.
int InnerAbsGridLayout::leaveCells(const GElement *element)
{
    int first = -1;
    for (Cell &cell : m_cells) {
        if (cell.elements.removeAll(const_cast<GElement *>(element)) > 0 && first < 0)
            first = cell.index;
    }
    // The selection may hold the element as one of its corner elements, so it has to drop the
    // pointer too.
    if (m_selection)
        m_selection->forgetElement(const_cast<GElement *>(element));
    return first;
}

// For removals in which the base does not say which elements went: whatever the cells still hold
// but elements() no longer lists is dropped.
void InnerAbsGridLayout::dropForgotten()
{
    for (Cell &cell : m_cells) {
        // Runs backwards, because removeAt shifts the later entries down.
        for (int i = cell.elements.size() - 1; i >= 0; --i) {
            if (!elements().contains(cell.elements.at(i))) {
                if (m_selection)
                    m_selection->forgetElement(cell.elements.at(i));
                cell.elements.removeAt(i);
            }
        }
    }
}

bool InnerAbsGridLayout::removeElement(quint8 recordType, qint32 evsub, QString *log)
{
    // Looked up before the base removes it; afterwards it could no longer be found by type and
    // evsub.
    GElement *element = findElement(recordType, evsub);
    if (!InnerGridLayout::removeElement(recordType, evsub, log))
        return false;
    // False is also the result when the base removed the element but no cell held it; the log then
    // says so.
    if (leaveCells(element) >= 0)
        return true;
    if (log)
        *log = (context() ? context()->trl(TextNotInCell) : QString()) + QStringLiteral(" cmd = ")
            + QChar(recordType) + QStringLiteral(", evsub = ") + QString::number(evsub)
            + QStringLiteral(", glayout.layevnr = ")
            + QString::number(layoutRecord().value<qint32>(Layevnr))
            + QStringLiteral(", wwin.evnr = ") + QString::number(layoutGpos()->parevnr);
    return false;
}

// Empties a range of cells but keeps the cells themselves, so the cells behind the range do not
// move up. DeleteFrom with 3 and then DeleteTo with 5 empties cells 3, 4 and 5. A single command
// with both bits empties the one cell it names, as both ends come from the same argument.
void InnerAbsGridLayout::processDeleteCommand(const ZWQobject &command)
{
    const quint64 fkt = command.value<quint64>(CommandFkt);
    const qint32 index = command.value<qint32>(GridCommandArgument);
    if (fkt & DeleteFrom)
        m_deleteFrom = index;
    if (!(fkt & DeleteTo))
        return;
    // Both ends must be existing cells; otherwise nothing is deleted. An end below the start
    // passes this test but the loop does not run.
    if (m_deleteFrom < 0 || m_deleteFrom >= m_cells.size() || index < 0 || index >= m_cells.size())
        return;
    for (int i = index; i >= m_deleteFrom; --i) {
        const QList<GElement *> present = m_cells.at(i).elements;
        for (GElement *element : present)
            InnerGridLayout::removeElement(element->recordType(), element->gpos()->evsub, nullptr);
        m_cells[i].elements.clear();
    }
}

bool InnerAbsGridLayout::removeEvsub(qint32 evsub)
{
    const bool removed = InnerGridLayout::removeEvsub(evsub);
    if (removed)
        dropForgotten();
    return removed;
}

void InnerAbsGridLayout::clearElements()
{
    // A dynamic grid gives up its cells and starts again from nothing, which also ends the cursor
    // mode. A fixed grid keeps its cells, including their spans.
    if (isDynamic()) {
        m_cells.clear();
        m_cellIndex.clear();
        m_gridColumns = 0;
        m_gridRows = 0;
        endCursorMode();
    } else {
        for (Cell &cell : m_cells)
            cell.elements.clear();
    }
    // The selection keeps its two blocks but lets go of its corner elements, before the base
    // clears the elements they point to.
    if (m_selection)
        m_selection->setSelection(m_selection->topLeft(), m_selection->bottomRight(), nullptr,
                                  nullptr);
    InnerGridLayout::clearElements();
    // With no cells left this sets the content size to 0 by 0; a fixed grid keeps its full size
    // even when empty.
    recalculateCells();
}

void InnerAbsGridLayout::updateElementRect(const QRect &rect)
{
    // The given rectangle is not used; the whole grid is repainted.
    Q_UNUSED(rect)
    update();
}

void InnerAbsGridLayout::updateColors()
{
    InnerGridLayout::updateColors();
    if (m_selection)
        m_selection->updateColors();
}

void InnerAbsGridLayout::updateFrameStyle()
{
    InnerGridLayout::updateFrameStyle();
    const double icon = iconUnit();
    // Must precede recalculateCells, which reads the icon unit from the first cell.
    for (Cell &cell : m_cells)
        cell.iconUnit = icon;
    recalculateCells();
    // recalculateCells has already fitted the selection once, but with the old frame width, so it
    // is fitted again.
    if (m_selection) {
        m_selection->updateFrameWidth();
        fitCursorAndSelection(true);
    }
}

void InnerAbsGridLayout::updateFonts()
{
    InnerGridLayout::updateFonts();
    GlobalContext *ctx = context();
    if (ctx) {
        // The byte is signed: 255 reads as -1. A 0 stands for no choice and becomes 1 with the
        // program design bit in Art, else -1.
        int index = qint8(recordByte(FontIndexByte));
        if (index == 0)
            index = (recordByte(Art) & ArtProgramDesign) ? 1 : -1;
        // A positive index is looked up for this application, the others with -1. Without metrics
        // the previous units stay in force.
        if (ZWFontMetrics *metrics = ctx->fontMetrics(index, index > 0 ? appId() : -1)) {
            m_verticalUnit = ctx->pixelToMmY(metrics->rowHeight());
            m_characterMargin = ctx->pixelToMmX(metrics->narrowWidth());
            m_horizontalUnit = ctx->pixelToMmX((recordByte(Feldopt) & FeldoptDigits)
                                                   ? metrics->digitWidth()
                                                   : metrics->averageWidth());
        }
    }
    recalculateCells();
}

// Works out cell size, column and row count and content size, in that order, since each builds on
// the one before. The cells get their new size here, but their positions stay old until
// placeElements runs.
void InnerAbsGridLayout::recalculateCells()
{
    GlobalContext *ctx = context();
    // Nothing to measure: the content shrinks to zero and the next placement is told of a change.
    if (m_cells.isEmpty() || !ctx) {
        m_sizeChanged = true;
        setContentSize(QSize(0, 0));
        return;
    }
    const bc_gpos *block = layoutGpos();
    QSizeF mm;
    if (recordByte(SizeModeByte) == MillimetreSizeMode) {
        mm = QSizeF(block->width, block->height);
    } else {
        const double u = m_cells.first().iconUnit;
        const quint8 options = recordByte(Feldopt);
        // With unit width 10, a character unit of 2 mm and a margin of 1 mm, the width is 10 * 2 +
        // 2 * 1 = 22 mm. With the minimum bit and 3 icons of 8 mm it is max(24, 20) = 24 mm. The
        // height follows the same pattern without a margin.
        mm.setWidth((options & FeldoptMinWidth)
                        ? std::max(m_minimumIcons.width() * u, m_unitSize.width() * m_horizontalUnit)
                        : m_unitSize.width() * m_horizontalUnit + 2 * m_characterMargin);
        mm.setHeight((options & FeldoptMinHeight)
                         ? std::max(m_minimumIcons.height() * u,
                                    m_unitSize.height() * m_verticalUnit)
                         : m_unitSize.height() * m_verticalUnit);
    }
    // A negative or non-finite size would spoil the division and the positions that follow, so it
    // counts as 0.
    if (!std::isfinite(mm.width()) || mm.width() < 0.0)
        mm.setWidth(0.0);
    if (!std::isfinite(mm.height()) || mm.height() < 0.0)
        mm.setHeight(0.0);
    m_cellMm = mm;
    m_cellPixels = ctx->mmToPixelSizeF(mm);
    const int count = m_cells.size();
    // m_lastWidth is set by sizeChanged for a grid without fixed rows and columns; until then the
    // base's last available width is used.
    const int available = m_lastWidth >= 0 ? m_lastWidth : lastAvailableSize().width();
    // Without a fixed count, as many whole columns as fit: 500 pixels with cells of 120 give 4. At
    // least one column remains however narrow the space, and cells without width all go into one
    // row, which also avoids dividing by zero.
    if (layoutRecord().value<quint16>(Spalten) != 0)
        m_gridColumns = layoutRecord().value<quint16>(Spalten);
    else if (m_cellPixels.width() <= 0)
        m_gridColumns = count;
    else
        m_gridColumns = std::clamp(available / m_cellPixels.width(), 1, count);
    // Rounds up, so that a partly filled last row counts: 10 cells in 4 columns give (10 + 3) / 4
    // = 3 rows.
    if (layoutRecord().value<quint16>(Zeilen) != 0)
        m_gridRows = layoutRecord().value<quint16>(Zeilen);
    else if (m_gridColumns == 0)
        m_gridRows = count;
    else
        m_gridRows = std::clamp((count + m_gridColumns - 1) / m_gridColumns, 1, count);
    // Lines lie between cells, one fewer than there are cells: 3 columns of 20 mm with lines of
    // 0.5 mm give 20.5 * 3 - 0.5 = 61 mm.
    const double L = (recordByte(Eigen) & AbsEigenGridLines) ? gridLineWidth() : 0.0;
    const QSize content = ctx->mmToPixelSizeF(QSizeF((mm.width() + L) * m_gridColumns - L,
                                                     (mm.height() + L) * m_gridRows - L));
    // An unchanged size sets no flag and emits nothing, so repeated calls do not keep coupled
    // layouts busy.
    if (content != sizeHint()) {
        setContentSize(content);
        m_sizeChanged = true;
        if (recordByte(Scroll) & CoupledWidth)
            emit changedWidth(content.width());
        if (recordByte(Scroll) & CoupledHeight)
            emit changedHeight(content.height());
    }
    // The index was built from the old rectangles and would give wrong hits.
    m_cellIndex.clear();
    for (Cell &cell : m_cells) {
        cell.size = mm;
        cell.rect.setSize(m_cellPixels);
        cell.lineUnit = m_verticalUnit;
    }
    fitCursorAndSelection(true);
}

// For a grid with neither rows nor columns fixed, a new width matters when it changes the number
// of columns. With cells of 120 pixels, going from 500 to 530 keeps 4 columns and gives false,
// while 610 gives 5 columns and true.
bool InnerAbsGridLayout::sizeChanged(QSize available, bool deep)
{
    if (layoutRecord().value<quint16>(Zeilen) == 0 && layoutRecord().value<quint16>(Spalten) == 0
        && available.width() != m_lastWidth) {
        const int columns = m_gridColumns;
        // Set before recalculateCells, which takes the available width from it.
        m_lastWidth = available.width();
        recalculateCells();
        InnerGridLayout::sizeChanged(available, deep);
        return columns != m_gridColumns;
    }
    return InnerGridLayout::sizeChanged(available, deep);
}

void InnerAbsGridLayout::placeCell(Cell &cell)
{
    GlobalContext *ctx = context();
    for (GElement *element : cell.elements) {
        double x = 0.0;
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
        element->position(&x, &y);
        element->size(&w, &h);
        const bc_gpos *block = element->gpos();
        // Positions come in row heights (11, for x as well), icon units (12), millimetres (13) or,
        // for other values, as a share of the cell.
        switch (block->pos) {
        case 11:
            x *= cell.lineUnit;
            y *= cell.lineUnit;
            break;
        case 12:
            x *= cell.iconUnit;
            y *= cell.iconUnit;
            break;
        case 13:
            break;
        default:
            x *= cell.size.width();
            y *= cell.size.height();
            break;
        }
        // The same units for the size: 16 a share of the cell, 17 row heights, 18 icons, 19
        // millimetres.
        switch (block->sizmod) {
        case 16:
            element->setLogicalSize(w * cell.size.width(), h * cell.size.height());
            break;
        case 17:
            element->setLogicalSize(ctx->snapToPixelX(w * cell.lineUnit),
                                    ctx->snapToPixelY(h * cell.lineUnit));
            break;
        case 18:
            element->setLogicalSize(ctx->snapToPixelX(w * cell.iconUnit),
                                    ctx->snapToPixelY(h * cell.iconUnit));
            break;
        case 19:
            element->setLogicalSize(w, h);
            break;
        default: {
            // Other size modes leave the element its own size, except in the directions where it
            // sizes itself automatically; there it fills the cell.
            bool applied = false;
            if (element->isAutoSize(true)) {
                element->setLogicalWidth(cell.size.width());
                applied = true;
            }
            if (element->isAutoSize(false)) {
                element->setLogicalHeight(cell.size.height());
                applied = true;
            }
            if (applied)
                element->updateGeometry();
            break;
        }
        }
        // Read after the size was set above, because the alignment depends on it.
        double lw = 0.0;
        double lh = 0.0;
        element->logicalSize(&lw, &lh, 1);
        const int flags = element->flags();
        // The flags say which point of the element the position means: 0x01 the middle, 0x02 the
        // right edge, neither the left edge. 0x10 and 0x20 do the same vertically for middle and
        // bottom.
        if (flags & 0x01)
            x -= lw / 2;
        else if (flags & 0x02)
            x -= lw;
        if (flags & 0x10)
            y -= lh / 2;
        else if (flags & 0x20)
            y -= lh;
        x += cell.x;
        y += cell.y;
        element->updatePosition(&x, &y);
    }
}

// Walks the cells row by row, giving each its origin and placing its elements. Returns true when
// the content size has changed since the last placement; false also when nothing had to be placed.
bool InnerAbsGridLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    Q_UNUSED(leadFlags)
    if (!sizeChanged(available, deep))
        return false;
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    // Must come before the pitch is computed below, as these updates measure the cells anew.
    if (m_cellsCreated) {
        updateFrameStyle();
        updateFonts();
        updateColors();
        m_cellsCreated = false;
    }
    QList<QPoint> &lines = gridLinesRef();
    lines.clear();
    const bool gridLines = recordByte(Eigen) & AbsEigenGridLines;
    const double L = gridLines ? gridLineWidth() : 0.0;
    const double pitchX = m_cellMm.width() + L;
    const double pitchY = m_cellMm.height() + L;
    // At least 1, so that the upper limit of the span, columns - 1, is not negative.
    const int columns = std::max(1, m_gridColumns);
    double x = 0.0;
    double y = 0.0;
    int column = 0;
    int row = 0;
    bool reachedRows = false;
    m_cellIndex.clear();
    for (Cell &cell : m_cells) {
        // A span never covers more than one row of the grid.
        const int taken = 1 + std::clamp(cell.span, 0, columns - 1);
        // A cell that no longer fits starts a new row: with 5 columns, a cell of two columns at
        // column 4 would need 6 and moves to column 0 of the next row.
        if (column + taken > columns) {
            x = 0.0;
            column = 0;
            ++row;
            y += pitchY;
        }
        cell.x = x;
        cell.y = y;
        // The rectangle has to follow the position, since hit testing, clipping and the selection
        // use it and not x and y.
        cell.rect.moveTopLeft(ctx->mmToPixelPoint(x, y));
        placeCell(cell);
        // The first row supplies the vertical lines as points (x, 0), the first column the
        // horizontal ones as (0, y). With a pitch of 20.5 and a line of 0.5 the first line starts
        // at 20 mm.
        if (gridLines && L > 0.0) {
            if (row == 0)
                lines.append(QPoint(ctx->mmToPixelX(x + pitchX - L), 0));
            if (column == 0)
                lines.append(QPoint(0, ctx->mmToPixelY(y + pitchY - L)));
        }
        // After a full row, column equals columns and the next cell does the wrapping, so a full
        // last row does not open an empty one.
        column += taken;
        if (column > columns) {
            x = 0.0;
            column = 0;
            ++row;
            y += pitchY;
        } else {
            x += taken * pitchX;
        }
        // Spans can push cells below the planned rows. With 3 columns, 2 rows and 6 cells, a first
        // cell covering two columns moves the last cell to row 2, and the height is corrected to 3
        // rows below.
        if (m_gridRows > 0 && row >= m_gridRows)
            reachedRows = true;
    }
    // The cells have moved, so the cursor area and a selection tied to cells must follow; a
    // millimetre selection keeps its place.
    fitCursorAndSelection(!(m_selection && m_selection->isMillimetreSelection()));
    if (reachedRows) {
        m_gridRows = column == 0 ? row : row + 1;
        setContentSize(QSize(sizeHint().width(), ctx->mmToPixelY(pitchY) * m_gridRows));
        m_sizeChanged = true;
    }
    finishPlacement();
    // The flag also covers changes recorded before this call, by recalculateCells or a coupled
    // layout; it is cleared so that they are reported once.
    const bool changed = m_sizeChanged;
    m_sizeChanged = false;
    return changed;
}

// Gives the index of the cell under the point, or -1 for a point outside the cells, for instance
// on a grid line. Small grids are searched in order; from IndexedFrom cells on, an index is built
// at the first query and kept until the rectangles change.
int InnerAbsGridLayout::cellAt(const QPoint &point) const
{
    if (m_cells.size() < IndexedFrom) {
        for (const Cell &cell : m_cells) {
            if (cell.rect.contains(point))
                return cell.index;
        }
        return -1;
    }
    if (!m_cellIndex.isBuilt()) {
        QVector<QRect> rects;
        rects.reserve(m_cells.size());
        for (const Cell &cell : m_cells)
            rects.append(cell.rect);
        m_cellIndex.build(rects);
    }
    // The place in the index is the place in m_cells, because the rectangles were added in that
    // order.
    const int place = m_cellIndex.findFirst(point, [](int) { return true; });
    return place >= 0 ? m_cells.at(place).index : -1;
}

// Looks just in the cell under the point, so an element that reaches into a neighbouring cell is
// not found there.
GElement *InnerAbsGridLayout::elementAt(const QPoint &point, const QList<GElement *> &elements,
                                        const ElementPredicate &predicate) const
{
    // Before the first measuring, or with cells of no extent, there is nothing to hit.
    if (!m_cellPixels.isValid() || m_cellPixels.isEmpty())
        return nullptr;
    const int index = cellAt(point);
    if (index < 0)
        return nullptr;
    const QList<GElement *> &inCell = m_cells.at(index).elements;
    // Starts from the end, because later elements are painted over earlier ones and the topmost
    // should be hit.
    for (int i = inCell.size() - 1; i >= 0; --i) {
        GElement *element = inCell.at(i);
        // The focus list is recognised by its address; membership is then asked of isFocusElement
        // instead of searching the list.
        if (!element->isHidden() && (!predicate || predicate(element))
            && element->pixelRect().contains(point)
            && (&elements == &focusElements() ? isFocusElement(element) : elements.contains(element)))
            return element;
    }
    return nullptr;
}

void InnerAbsGridLayout::paintElements(QPainter *painter, const QRegion &region)
{
    ZWRenderer *renderer = context() ? context()->getRenderer() : nullptr;
    const bool clip = !(recordByte(Feldopt) & FeldoptNoClip);
    for (const Cell &cell : m_cells) {
        // The test uses the cell's rectangle, also for elements that are drawn without clipping.
        if (!region.intersects(cell.rect))
            continue;
        for (GElement *element : cell.elements) {
            // Saved and restored around every element, so that neither its clip nor its painter
            // settings reach the next one.
            painter->save();
            if (clip)
                painter->setClipRect(cell.rect, Qt::IntersectClip);
            element->paint(painter, renderer, false, 0, 0, QString());
            painter->restore();
        }
    }
    // Painted last, so the lines lie over the elements.
    paintGridLines(painter, true);
}

// Reports a drag from the pressed element to the one under the release as a single event with two
// sources. The pressed element is forgotten on every path, so the next drag starts afresh.
void InnerAbsGridLayout::dropOnElement(GElement *target, QMouseEvent *event)
{
    FormContext *form = formContext();
    GElement *pressed = form ? form->pressedElement : nullptr;
    if (!pressed || !target) {
        if (form)
            form->pressedElement = nullptr;
        return;
    }
    GElement *first = pressed;
    GElement *second = target;
    // The source in the lower cell comes first, whatever the direction: pressed in cell 7 and
    // released in cell 3, the event names the element of cell 3 first.
    if (target->gpos()->parevsub < pressed->gpos()->parevsub) {
        std::swap(first, second);
        form->pressedElement = target;
    }
    auto *record = new ZWQeevent; // owned by the receiver
    record->setMouseRelease(form->windowNumber, event);
    bceeventTyp &fields = record->fields();
    fields.evnr = form->windowNumber;
    fields.evtext = DragEventText;
    fields.mstat = 0;
    if (GlobalContext *ctx = context()) {
        fields.x2 = ctx->pixelToMmX(event->pos().x());
        fields.y2 = ctx->pixelToMmY(event->pos().y());
    }
    first->eventSource(&fields.evsub, &fields.evtyp, &fields.evfkt, &fields.parlayevnr);
    // evsub and parlayevnr go to separate fields for the two elements, whereas evtyp and evfkt are
    // handed to both calls, so what the second one writes stays.
    second->eventSource(&fields.evsub2, &fields.evtyp, &fields.evfkt, &fields.parlayevnr2);
    emit sendZwqObject(record);
    event->accept();
    form->pressedElement = nullptr;
}

// Takes over the width of a coupled layout and spreads it over the columns. The grid grows this
// way but does not shrink.
void InnerAbsGridLayout::processChangeWidth(int sizeHintWidth)
{
    if (sizeHintWidth <= sizeHint().width() || !context())
        return;
    // Stored before the signal goes out: if the partner answers with the same width, the test
    // above ends the exchange.
    setContentSize(QSize(sizeHintWidth, sizeHint().height()));
    emit changedWidth(sizeHintWidth);
    // Whole pixels per column: 1003 pixels over 4 columns give 250. The millimetres are then
    // derived from the pixels, so that both describe the same cell.
    m_cellPixels.setWidth(sizeHintWidth / std::max(1, m_gridColumns));
    m_cellMm.setWidth(context()->pixelToMmX(m_cellPixels.width()));
    markSizesDirty();
    m_sizeChanged = true;
    // The rectangles change size below, which makes the index stale.
    m_cellIndex.clear();
    for (Cell &cell : m_cells) {
        cell.size = m_cellMm;
        cell.rect.setSize(m_cellPixels);
    }
    emit notifyGeometryUpdated();
}

void InnerAbsGridLayout::processChangeHeight(int sizeHintHeight)
{
    if (sizeHintHeight <= sizeHint().height() || !context())
        return;
    // As with the width, the size is stored before the signal so that an answer with the same
    // height stops at the test.
    setContentSize(QSize(sizeHint().width(), sizeHintHeight));
    emit changedHeight(sizeHintHeight);
    m_cellPixels.setHeight(sizeHintHeight / std::max(1, m_gridRows));
    m_cellMm.setHeight(context()->pixelToMmY(m_cellPixels.height()));
    markSizesDirty();
    m_sizeChanged = true;
    m_cellIndex.clear();
    for (Cell &cell : m_cells) {
        cell.size = m_cellMm;
        cell.rect.setSize(m_cellPixels);
    }
    emit notifyGeometryUpdated();
}

bool InnerAbsGridLayout::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Elements without a tooltip are skipped in the search, so one that lies beneath them can
        // still show its own.
        GElement *element = elementAt(help->pos(), elements(),
                                      [](const GElement *e) { return e->hasToolTip(); });
        if (element) {
            QString text;
            // The element may have no text for this very point; then a tooltip still showing is
            // hidden, and the event counts as handled all the same.
            if (element->toolTipAt(help->pos(), &text)) {
                QToolTip::showText(help->globalPos(), text, this);
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
    }
    return InnerGridLayout::event(event);
}

// ---- cursor mode and selection ----

template <typename T>
T InnerAbsGridLayout::cursorValue(int offset) const
{
    // A field beyond the end of the stored record reads as zero, which also covers the time before
    // the first cursor record. memcpy is used because the bytes need not be aligned for T.
    T value{};
    if (offset + int(sizeof(T)) <= m_cursorRecord.size())
        std::memcpy(&value, m_cursorRecord.constData() + offset, sizeof(T));
    return value;
}

SelectionArea::Block InnerAbsGridLayout::cursorBlock(int offset) const
{
    SelectionArea::Block block;
    block.cell = cursorValue<quint32>(offset);
    block.x = cursorValue<double>(offset + 8);
    block.y = cursorValue<double>(offset + 16);
    return block;
}

// The rectangle that encloses two cells, given in either order and held within the existing ones;
// empty when there are no cells.
QRect InnerAbsGridLayout::cellSpan(int a, int b) const
{
    if (m_cells.isEmpty())
        return QRect();
    a = std::clamp(a, 0, lastCell());
    b = std::clamp(b, 0, lastCell());
    if (b < a)
        std::swap(a, b);
    const int k = std::max(1, m_gridColumns);
    const QRect first = m_cells.at(a).rect;
    const QRect second = m_cells.at(b).rect;
    // The later cell may lie further left: with 5 columns, cells 3 and 6 are in columns 3 and 1.
    // The left edge then comes from the second cell and the right edge from the first, giving
    // columns 1 to 3 over both rows.
    if (a % k > b % k)
        return QRect(QPoint(second.left(), first.top()), QPoint(first.right(), second.bottom()))
            .normalized();
    return QRect(first.topLeft(), second.bottomRight());
}

void InnerAbsGridLayout::fitCursorAndSelection(bool selectionToo)
{
    // The cell number is limited while still unsigned; a large quint32 cast straight to int could
    // turn negative and select the first cell.
    if (m_cursorOn)
        m_cursorArea = cellSpan(int(std::min<quint32>(m_cursorTopLeft.cell, MaxCells)),
                                int(std::min<quint32>(m_cursorBottomRight.cell, MaxCells)));
    // A millimetre selection is not bound to cells, so a new cell size does not move it.
    if (!selectionToo || !m_selection || m_selection->isMillimetreSelection())
        return;
    m_selection->setGeometryRect(cellSpan(int(std::min<quint32>(m_selection->topLeft().cell, MaxCells)),
                                          int(std::min<quint32>(m_selection->bottomRight().cell,
                                                                MaxCells))));
}

void InnerAbsGridLayout::endCursorMode()
{
    m_cursorOn = false;
    m_cursorShape = Qt::ArrowCursor;
    unsetCursor();
}

void InnerAbsGridLayout::removeSelection()
{
    if (!m_selection)
        return;
    // The member is cleared before the delete, so code running during the destruction finds no
    // selection.
    SelectionArea *area = m_selection;
    m_selection = nullptr;
    area->setParent(nullptr);
    delete area;
}

// One record carries two independent orders, curfkt for the cursor and selfkt for the selection;
// for both, 0 does nothing, 1 starts and 2 ends. The result is true when at least one was carried
// out, even if the other failed. If both leave a message, the one for the selection is kept.
bool InnerAbsGridLayout::processCursor(const ZWQobject &cursor, QString *log)
{
    // A shorter record reads as zero-filled.
    QByteArray record(CursorRecordSize, '\0');
    std::memcpy(record.data(), cursor.getPackage(),
                size_t(std::clamp(cursor.recordSize(), 0, int(CursorRecordSize))));
    const quint8 curfkt = quint8(record.at(CurFkt));
    const quint8 selfkt = quint8(record.at(SelFkt));
    const QString kindName = krsGlobals::layoutTypeName(recordByte(Typ));
    GlobalContext *ctx = context();
    bool done = false;
    QString message;
    switch (curfkt) {
    case 0:
        break;
    case 1: {
        // Kept because the label's fields are read from it later, while the mouse moves and the
        // grid is painted.
        m_cursorRecord = record;
        // Installed once, however often the mode is started; a second start must not register the
        // filter again.
        if (!m_filterInstalled && parentWidget()) {
            parentWidget()->installEventFilter(this);
            m_filteredParent = parentWidget();
            m_filterInstalled = true;
        }
        m_cursorTopLeft = cursorBlock(CursorTopLeft);
        m_cursorBottomRight = cursorBlock(CursorBottomRight);
        // Cell numbers beyond the grid mean its last cell.
        const quint32 last = quint32(std::max(0, lastCell()));
        m_cursorTopLeft.cell = std::min(m_cursorTopLeft.cell, last);
        m_cursorBottomRight.cell = std::min(m_cursorBottomRight.cell, last);
        m_cursorOn = true;
        m_cursorArea = cellSpan(int(m_cursorTopLeft.cell), int(m_cursorBottomRight.cell));
        switch (quint8(record.at(CurShape))) {
        case 1:
            m_cursorShape = Qt::CrossCursor;
            break;
        case 2:
            m_cursorShape = Qt::WaitCursor;
            break;
        case 3:
            m_cursorShape = Qt::OpenHandCursor;
            break;
        default:
            m_cursorShape = Qt::ArrowCursor;
            break;
        }
        done = true;
        break;
    }
    case 2:
        endCursorMode();
        done = true;
        break;
    default:
        message = (ctx ? ctx->trl(TextNoFunction) : QString()) + QStringLiteral(" glayout.typ = ")
            + kindName + QStringLiteral(", wcur.curfkt = ") + QString::number(curfkt)
            + QLatin1Char(',');
        break;
    }

    // Reads the incoming record, not m_cursorRecord: that one is replaced only when curfkt is 1,
    // and a selection may come without it.
    auto block = [&record](int offset) {
        SelectionArea::Block b;
        std::memcpy(&b.cell, record.constData() + offset, sizeof b.cell);
        std::memcpy(&b.x, record.constData() + offset + 8, sizeof b.x);
        std::memcpy(&b.y, record.constData() + offset + 16, sizeof b.y);
        return b;
    };
    switch (selfkt) {
    case 0:
        break;
    case 1: {
        // The old selection goes first, so a rejected new one leaves the grid without any.
        removeSelection();
        const qint32 evnr = [&record] {
            qint32 v = 0;
            std::memcpy(&v, record.constData() + CurEvnr, sizeof v);
            return v;
        }();
        if (quint8(record.at(SelOptions)) & AbsMillimetreSelection) {
            const SelectionArea::Block ol = block(Selberol);
            const SelectionArea::Block ur = block(Selberur);
            // Comparisons with not a number are false, so the order test alone would let such
            // corners through.
            if (ol.x > ur.x || ol.y > ur.y || !std::isfinite(ol.x) || !std::isfinite(ur.x)
                || !std::isfinite(ol.y) || !std::isfinite(ur.y)) {
                message = (ctx ? ctx->trl(TextBadSelection) : QString())
                    + QStringLiteral(" selberol.x = ") + QString::number(ol.x, 'g', 6)
                    + QStringLiteral(", selberol.y = ") + QString::number(ol.y, 'g', 6)
                    + QStringLiteral(", selberur.x = ") + QString::number(ur.x, 'g', 6)
                    + QStringLiteral(", selberur.y = ") + QString::number(ur.y, 'g', 6);
                break;
            }
            const QRect rect(ctx->mmToPixelX(ol.x), ctx->mmToPixelY(ol.y),
                             ctx->mmToPixelX(ur.x - ol.x), ctx->mmToPixelY(ur.y - ol.y));
            m_selection = new SelectionArea(rect, ctx, block(CursorTopLeft),
                                            block(CursorBottomRight), nullptr, nullptr, record,
                                            evnr, this);
        } else {
            SelectionArea::Block ol = block(Selberol);
            SelectionArea::Block ur = block(Selberur);
            const quint32 last = quint32(std::max(0, lastCell()));
            ol.cell = std::min(ol.cell, last);
            ur.cell = std::min(ur.cell, last);
            const QRect rect = cellSpan(int(ol.cell), int(ur.cell));
            // The selection is given the rectangle elements found at its two corners; either may
            // be null.
            const auto isRect = [](const GElement *e) { return e->recordType() == RectType; };
            GElement *first = elementAt(rect.topLeft(), elements(), isRect);
            GElement *second = elementAt(rect.bottomRight(), elements(), isRect);
            m_selection = new SelectionArea(rect, ctx, ol, ur, first, second, record, evnr, this);
        }
        connect(m_selection.data(), &SelectionArea::sendZwqObject, this,
                &InnerAbsGridLayout::processZwqObject);
        done = true;
        break;
    }
    case 2:
        removeSelection();
        done = true;
        break;
    default:
        message = (ctx ? ctx->trl(TextNoFunction) : QString()) + QStringLiteral(" glayout.typ = ")
            + kindName + QStringLiteral(", wcur.selfkt = ") + QString::number(selfkt)
            + QLatin1Char(',');
        break;
    }
    // Without a message the caller's text is left as it was.
    if (log && !message.isEmpty())
        *log = message;
    return done;
}

bool InnerAbsGridLayout::eventFilter(QObject *watched, QEvent *event)
{
    // Once the server has started the cursor mode, the keys steer the pointer for the grid's
    // lifetime, also after the mode has ended.
    if (watched == m_filteredParent && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // An arrow key moves the real pointer by one pixel; returning true keeps the key from the
        // parent.
        QPoint at = QCursor::pos();
        switch (key) {
        case Qt::Key_Left:
            QCursor::setPos(at.x() - 1, at.y());
            return true;
        case Qt::Key_Right:
            QCursor::setPos(at.x() + 1, at.y());
            return true;
        case Qt::Key_Up:
            QCursor::setPos(at.x(), at.y() - 1);
            return true;
        case Qt::Key_Down:
            QCursor::setPos(at.x(), at.y() + 1);
            return true;
        case Qt::Key_Return: {
            // Return acts as a left click at the pointer. The event is posted, so Qt's event queue
            // owns and deletes it.
            const QPoint local = mapFromGlobal(at);
            QCoreApplication::postEvent(this, new QMouseEvent(QEvent::MouseButtonPress, local, at,
                                                              Qt::LeftButton, Qt::LeftButton,
                                                              Qt::NoModifier));
            return true;
        }
        default:
            break;
        }
    }
    return InnerGridLayout::eventFilter(watched, event);
}

void InnerAbsGridLayout::mouseMoveEvent(QMouseEvent *event)
{
    InnerGridLayout::mouseMoveEvent(event);
    if (!m_cursorOn)
        return;
    // With the focus here, keys this widget does not accept travel on to its parent, where
    // eventFilter catches them.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (m_cursorArea.contains(event->pos()))
        setCursor(m_cursorShape);
    else
        unsetCursor();
    // Only the position is noted here; paintEvent draws the label, and the full update also wipes
    // it from its old place.
    if (cursorValue<quint8>(LabelOptions) & LabelShown) {
        m_labelKnown = true;
        m_labelPos = event->pos();
        update();
    }
}

// The label shows a value from the record's scale when LabelValue is set, otherwise the position
// in millimetres as x:y. Both go through the same conversion into the type and format the server
// asked for.
QString InnerAbsGridLayout::labelText(const QPoint &position) const
{
    GlobalContext *ctx = context();
    const auto convert = [this](double value) {
        char source[8];
        std::memcpy(source, &value, sizeof value);
        char target[16];
        // Filled with blanks, so that places the conversion leaves untouched are trimmed away; if
        // the conversion fails, Qt's plain number format is used.
        std::memset(target, ' ', sizeof target);
        ZwccField from{1, 8, 'r', 0, {0, 0}};
        ZwccField to{1, 16, char(cursorValue<quint8>(LabelType)),
                     static_cast<signed char>(cursorValue<quint8>(LabelFormat)), {0, 0}};
        if (zwccConvertChecked(&from, &to, source, sizeof source, target, sizeof target)
            != ZWCC_OK)
            return QString::number(value);
        return QString::fromLatin1(target, sizeof target).trimmed();
    };
    if (cursorValue<quint8>(LabelOptions) & LabelValue) {
        const double span = m_cursorBottomRight.x - m_cursorTopLeft.x;
        // Both cursor blocks at one x leave no range to map the position onto.
        const double value = span == 0.0 || !std::isfinite(span)
            ? cursorValue<double>(LabelStart)
            : (cursorValue<double>(LabelEnd) - cursorValue<double>(LabelStart)) * position.x() / span;
        return convert(value);
    }
    if (!ctx)
        return QString();
    return convert(ctx->pixelToMmX(position.x())) + QLatin1Char(':')
        + convert(ctx->pixelToMmY(position.y()));
}

void InnerAbsGridLayout::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the label lies over the elements.
    InnerGridLayout::paintEvent(event);
    GlobalContext *ctx = context();
    if (!m_labelKnown || !ctx)
        return;
    const QString text = labelText(m_labelPos);
    ZWFontMetrics *metrics = ctx->fontMetrics(-1, -1);
    const QFont font = ctx->font(-1, -1);
    const QFontMetrics fm(font);
    const int h = metrics ? metrics->rowHeight() : fm.height();
    const int w = fm.horizontalAdvance(text) + 2 * (metrics ? metrics->narrowWidth() : 0);
    // The label sits to the upper left of the pointer where there is room: 60 pixels wide at x =
    // 200 it starts at 140. At x = 50 it would be cut off and starts at the pointer instead.
    const int left = m_labelPos.x() > w ? m_labelPos.x() - w : m_labelPos.x();
    const int top = m_labelPos.y() > h ? m_labelPos.y() - h : m_labelPos.y();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    QColor fill = ctx->colorModel().color(RubberFillColor, -1);
    // Made opaque so that the text stays readable over the grid.
    fill.setAlpha(255);
    painter.setPen(QPen(ctx->colorModel().color(RubberLineColor, -1), int(gridPenWidth())));
    painter.setBrush(fill);
    const QRect box(left, top, w, h);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

void InnerAbsGridLayout::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the grid's own selection may be dragged here. The null test matters: a drag from
    // another program has a null source, which would equal a missing selection.
    if (m_selection && event->source() == m_selection)
        event->acceptProposedAction();
    else
        event->ignore();
}

void InnerAbsGridLayout::dragMoveEvent(QDragMoveEvent *event)
{
    // The selection already moves during the drag, not just at the drop.
    if (m_selection && event->source() == m_selection
        && moveSelection(event->mimeData(), event->pos()))
        event->accept();
    else
        event->ignore();
}

void InnerAbsGridLayout::dragLeaveEvent(QDragLeaveEvent *event)
{
    // The selection stays where the last move put it.
    Q_UNUSED(event)
}

void InnerAbsGridLayout::dropEvent(QDropEvent *event)
{
    if (m_selection && event->source() == m_selection
        && moveSelection(event->mimeData(), event->pos())) {
        // Tells the drag's source how it ended: a move, or nothing when the position was refused.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// The drag data hold the selection's corner and the mouse position at the start of the drag. The
// offset is measured from there and not from the last move, so rounding to cells does not add up.
bool InnerAbsGridLayout::moveSelection(const QMimeData *mime, const QPoint &point)
{
    if (!m_selection || !mime)
        return false;
    const auto number = [mime](const char *key) {
        return mime->data(QLatin1String(key)).toInt();
    };
    const QPoint origin(number("application/absDragStartOLPos.x"),
                        number("application/absDragStartOLPos.y"));
    const QPoint pressed(number("application/absDragStartMausPos.x"),
                         number("application/absDragStartMausPos.y"));
    const QPoint offset = point - pressed;
    if (m_selection->isMillimetreSelection()) {
        m_selection->move(origin + offset);
        return true;
    }
    // The step from cell to cell includes the grid line, or the selection would drift off the
    // cells by one line width per cell.
    const int line = (recordByte(Eigen) & AbsEigenGridLines) ? int(gridPenWidth()) : 0;
    const int pitchX = m_cellPixels.width() + line;
    const int pitchY = m_cellPixels.height() + line;
    if (pitchX <= 0 || pitchY <= 0)
        return false;
    // Rounds to the nearest multiple of the step in both directions: with 50, an offset of 30
    // gives 55 - 5 = 50, 20 gives 0 and -30 gives -50.
    const auto snap = [](int value, int pitch) {
        const int half = value < 0 ? value - pitch / 2 : value + pitch / 2;
        return half - half % pitch;
    };
    const QPoint moved = origin + QPoint(snap(offset.x(), pitchX), snap(offset.y(), pitchY));
    m_selection->move(moved);
    // With no cell at the new corner the blocks keep their cells, and the caller ignores the
    // event.
    const int cell = cellAt(moved);
    if (cell < 0)
        return false;
    SelectionArea::Block topLeft = m_selection->topLeft();
    SelectionArea::Block bottomRight = m_selection->bottomRight();
    // Both corners move by the same number of cells: a selection from 3 to 8 dragged to cell 5
    // ends at 10, or at the last cell if there are fewer. Signed 64-bit numbers are needed, as the
    // difference is negative when moving up or left.
    const qint64 difference = qint64(cell) - qint64(topLeft.cell);
    topLeft.cell = quint32(cell);
    bottomRight.cell = quint32(std::clamp<qint64>(qint64(bottomRight.cell) + difference, 0,
                                                  std::max(0, lastCell())));
    // Read after the move, so the corner elements are looked up at the new place.
    const QRect area = m_selection->geometry();
    const auto isRect = [](const GElement *e) { return e->recordType() == RectType; };
    GElement *first = elementAt(area.topLeft(), elements(), isRect);
    GElement *second = elementAt(area.bottomRight(), elements(), isRect);
    m_selection->setSelection(topLeft, bottomRight, first, second);
    return true;
}
