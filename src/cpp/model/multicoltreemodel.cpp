/*
 * Keeps a foldable list of several columns as a tree of TableModelItem cells, changed by the
 * packages that processIncomingData receives. An f/8 package supplies the definition, whose
 * widths, alignments and icon settings steer how f/9 rows are cut into cells. A row is addressed
 * by its ind, which findIndex turns into a position. Marks live in the cells and also as a set of
 * inds, and markInd notes changes for takeMarksChanged. Cells show the icons the container has,
 * and processIconUpdate completes them when others arrive.
 */
#include "model/multicoltreemodel.h"

#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "model/tablemodelitem.h"
#include "records/listrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// bcflist (f/8)
constexpr int FoldFlagsA = 10;
constexpr int FoldFlagsB = 11;
constexpr int FoldIconCount = 14;
constexpr int FoldIconMargin = 32;
constexpr int FoldIconSize = 40;
constexpr int FoldColumnFlags = 2432;
constexpr int FoldWindowNumber = 10160;
constexpr int FoldIconNameField = 0;
constexpr int FoldMaxIconNames = 48;
constexpr quint8 FoldIconsApply = 0x01;
constexpr quint8 FoldFirstColumnIconNames = 0x04;
constexpr quint8 FoldIconTooltip = 0x20;
constexpr quint8 FoldOverlayFirstIcon = 0x10;
constexpr quint8 FoldColumnIconName = 0x02;
constexpr quint8 FoldColumnIconNumber = 0x04;
constexpr quint8 FoldSignedNumber = 3;
constexpr int FoldDesignIconSize = 328;
constexpr int ListColumnWidths = 2192;
constexpr int ListAlignments = 2384;
constexpr int HeaderField = 3;
constexpr int HeaderTipField = 4;
constexpr quint8 NoHeader = 0x10;
// The per-column arrays hold this many entries: the alignment bytes run from 2384 to 2431 and
// FoldColumnFlags starts at 2432, so a larger column index would read the next field.
constexpr int MaxColumns = 48;
// bcflistfkt (f/9)
constexpr int RowWindow = 8;
constexpr int RowFunction = 12;
constexpr int RowListFunction = 13;
constexpr int RowInd = 16;
constexpr int RowBackground = 20;
constexpr int RowTextColour = 21;
constexpr int RowMarked = 22;
constexpr int RowLevel = 23;
constexpr int RowFlags = 24;
constexpr int FoldRowIconNumber = 25;
constexpr int RowPattern = 26;
constexpr int RowData = 28;
constexpr int RowDataSize = 2048;
constexpr quint8 FoldAfterBatch = 0x02;

Qt::Alignment alignmentOf(quint8 code)
{
    switch (code) {
    case 1:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
    case 3:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// Works on its own copy of the definition, or on a default record when none is given, so
// m_definition is never null. The header and the icon requests wait for an f/8 package.
MultiColTreeModel::MultiColTreeModel(GlobalContext *context, const ZWQbcflist *definition, QObject *parent)
    : QStandardItemModel(parent),
      m_definition(definition ? std::make_unique<ZWQbcflist>(*definition) : std::make_unique<ZWQbcflist>()),
      m_context(context)
{
    setItemPrototype(new TableModelItem(0)); // owned by the model
    setColumnCount(std::min<int>(m_definition->value<quint8>(ListRecord::ColumnCount), MaxColumns));
}

MultiColTreeModel::~MultiColTreeModel() = default;

bool MultiColTreeModel::processIncomingData(ZWQobject *package, QString *errorText)
{
    if (!package || package->cmgr() != 'f')
        return false;
    if (package->cmd() == 8) {
        const auto *list = dynamic_cast<const ZWQbcflist *>(package);
        if (!list)
            return false;
        m_definition = std::make_unique<ZWQbcflist>(*list);
        setColumnCount(std::min<int>(list->value<quint8>(ListRecord::ColumnCount), MaxColumns));
        // Functions 1, 6 and 8 also load icons and listen for arrivals, while 5 at most builds the
        // header. Any other returns false, although the new definition and column count are
        // already in place by then.
        switch (list->value<quint8>(ListRecord::WindowFunction)) {
        case 1:
        case 6:
        case 8:
            // The connection is unique, because a second definition would otherwise make each
            // arriving icon run processIconUpdate twice.
            requestDefinitionIcons();
            if (m_context)
                connect(m_context, &GlobalContext::notifyIconReceived, this, &MultiColTreeModel::processIconUpdate,
                        Qt::UniqueConnection);
            Q_FALLTHROUGH();
        case 5:
            if (!(list->value<quint8>(ListRecord::LayoutFlagsA) & NoHeader))
                buildHeader();
            return true;
        default:
            return false;
        }
    }
    if (package->cmd() != 9)
        return false;
    const quint8 function = package->value<quint8>(RowListFunction);
    // 4 starts a new list with its first row, 1 adds, 2 changes and 3 removes a row, 5 empties the
    // list and 14 unfolds it to the package's level.
    switch (function) {
    case 4:
        resetData();
        Q_FALLTHROUGH();
    case 1:
        m_deepestLevel = std::max<int>(m_deepestLevel, package->value<quint8>(RowLevel));
        addRow(*package);
        return true;
    case 2:
        updateRow(*package);
        return true;
    case 3:
        removeRow(package->value<qint32>(RowInd));
        return true;
    case 5:
        resetData();
        return true;
    case 14:
        for (int row = 0; row < rowCount(); ++row)
            expandToLevel(index(row, 0), package->value<quint8>(RowLevel));
        return true;
    default:
        if (errorText) {
            const QString detail = QStringLiteral("flistfkt.fkte = ") + QString::number(function)
                                   + QStringLiteral(" flistfkt.fkt = ")
                                   + QString::number(package->value<quint8>(RowFunction));
            *errorText = m_context ? m_context->msgFunctionNotImplemented(QStringLiteral("FList"),
                                                                           package->value<quint32>(RowWindow), detail)
                                   : detail;
        }
        return false;
    }
}

void MultiColTreeModel::buildHeader()
{
    const QStringList titles = m_definition->texts(HeaderField);
    const QStringList tips = m_definition->texts(HeaderTipField);
    for (int column = 0; column < columnCount(); ++column) {
        auto *item = new QStandardItem(titles.value(column)); // owned by the model
        item->setToolTip(tips.value(column));
        item->setTextAlignment(alignmentOf(m_definition->value<quint8>(ListAlignments + column)));
        setHorizontalHeaderItem(column, item);
    }
}

// Cuts the row's data area into fields laid end to end: with widths 10 and 20 the second starts at
// byte 28 + 10 = 38. Columns that start beyond the area get no text, so the result can be shorter
// than columnCount.
QStringList MultiColTreeModel::rowTexts(const ZWQobject &row) const
{
    QStringList texts;
    const bool utf8 = row.cms() & 0x01;
    int offset = 0;
    for (int column = 0; column < columnCount() && offset < RowDataSize; ++column) {
        const int width = m_definition->value<quint16>(ListColumnWidths + 2 * column);
        // A field never reads past the row's data area, whatever width the list claims.
        const int n = std::max(0, std::min({width, RowDataSize - offset, row.recordSize() - RowData - offset}));
        const char *field = row.getPackage() + RowData + offset;
        QString text = utf8 ? krsGlobals::readTextFieldUtf8(field, n) : krsGlobals::readTextField(field, n);
        krsGlobals::chopTrailingSpaces(text);
        texts.append(text);
        // Advances by the full width even when the field was cut: with widths 2000 and 100 the
        // second field gets at most 48 bytes, offset becomes 2100 and the loop ends.
        offset += width;
    }
    return texts;
}

// Fills one cell for addRow and updateRow alike. In an icon column the text serves to choose the
// icon at most, so it is not shown.
void MultiColTreeModel::setCellData(TableModelItem *cell, int column, const ZWQobject &row, const QString &text)
{
    // Negative numbers name the global design colours, as in the flat list.
    cell->setBackgroundColour(row.value<qint8>(RowBackground));
    cell->setTextColour(row.value<qint8>(RowTextColour));
    cell->setPatternKind(row.value<quint8>(RowPattern));
    const bool marked = row.value<quint8>(RowMarked) == 1;
    cell->setMarked(marked);
    markInd(cell->ind(), marked);
    if (isIconColumn(column)) {
        setCellIcons(cell, column, row, text);
        return;
    }
    // "12" becomes "12 " beside "12-", which stays as it is; an empty text stays empty.
    QString shown = text;
    // A signed number keeps its sign's place free, so that its digits line up with signed ones.
    if (m_definition->value<quint8>(ListAlignments + column) == FoldSignedNumber && !shown.isEmpty()
        && !shown.endsWith(QLatin1Char('-')) && !shown.endsWith(QLatin1Char('+')))
        shown += QLatin1Char(' ');
    cell->setText(shown);
}

// The two list-wide flags concern the first column alone; a column's own flag byte can make any
// column an icon column. The range test keeps that read inside its 48 bytes.
bool MultiColTreeModel::isIconColumn(int column) const
{
    const quint8 flagsA = m_definition->value<quint8>(FoldFlagsA);
    if (column == 0 && (flagsA & (FoldIconsApply | FoldFirstColumnIconNames)))
        return true;
    if (column < 0 || column >= MaxColumns)
        return false;
    return m_definition->value<quint8>(FoldColumnFlags + column) & (FoldColumnIconName | FoldColumnIconNumber);
}

// A rejected name is logged, and the callers then do without it: setCellIcons stores an empty name
// and requestDefinitionIcons makes no request.
bool MultiColTreeModel::acceptsIconName(const QString &name) const
{
    if (IconContainer::isSafeFileName(name))
        return true;
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(QStringLiteral("FList ") + QString::number(m_definition->value<quint32>(FoldWindowNumber))
                                        + QStringLiteral(": Iconname '") + name
                                        + QStringLiteral("' ist nicht erlaubt, die Zelle bleibt ohne Icon"),
                                    krsGlobals::Warning);
    return false;
}

// Chooses the cell's icon names from three sources in this order: the text under the list-wide
// name flag, the text under the column's name flag, and the definition's name list by number. It
// stores names only; requestCellIcons fetches the icons.
void MultiColTreeModel::setCellIcons(TableModelItem *cell, int column, const ZWQobject &row, const QString &text)
{
    // A definition without an icon size takes the design model's. It is written back, so that
    // scaledIconSizeMm and later cells use the same size.
    if (!(m_definition->value<double>(FoldIconSize) != 0.0) && m_context)
        m_definition->setValue<double>(FoldIconSize, m_context->designModel().value<double>(FoldDesignIconSize));
    const QStringList names = m_definition->texts(FoldIconNameField);
    const int count = std::min<int>({m_definition->value<quint8>(FoldIconCount), FoldMaxIconNames, int(names.size())});
    const auto definitionName = [&](int n) { return n >= 0 && n < count ? names.at(n) : QString(); };
    // With compare set, a name the cell already has is not set again, because setIconName in
    // ModelWithIconsBase drops the arrived icon of that kind from its state.
    const auto setName = [&](const QString &name, int kind, bool compare) {
        const QString allowed = name.isEmpty() || acceptsIconName(name) ? name : QString();
        if (!compare || cell->iconName(kind) != allowed)
            cell->setIconName(allowed, kind);
    };
    const quint8 flagsA = m_definition->value<quint8>(FoldFlagsA);
    const quint8 columnFlags = m_definition->value<quint8>(FoldColumnFlags + column);
    if (flagsA & FoldFirstColumnIconNames) {
        setName(text, ModelWithIconsBase::BackgroundIcon, true);
        if ((m_definition->value<quint8>(FoldFlagsB) & FoldOverlayFirstIcon) && count > 0)
            setName(definitionName(0), ModelWithIconsBase::ForegroundIcon, true);
    } else if ((columnFlags & FoldColumnIconName) && !text.isEmpty()) {
        setName(text, ModelWithIconsBase::BackgroundIcon, false);
    } else {
        // The two numbers count differently: a cell text of 3 picks names.at(3), whereas the row's
        // icon number 3 picks names.at(2), and 0 and 1 both mean the first name. A negative number
        // or text that is no number gives 0.
        int n = 0;
        if ((columnFlags & FoldColumnIconNumber) && !text.isEmpty())
            n = std::max(0, text.trimmed().toInt());
        else
            n = std::max(0, int(row.value<quint8>(FoldRowIconNumber)) - 1);
        setName(definitionName(n), ModelWithIconsBase::BackgroundIcon, true);
    }
    if (flagsA & FoldIconTooltip)
        cell->setToolTip(m_definition->texts(HeaderTipField).value(column));
}

QString MultiColTreeModel::iconRequester() const
{
    return krsGlobals::commandText(m_definition->header(), m_definition->value<quint32>(FoldWindowNumber));
}

// Asks for the definition's icons as soon as it arrives. A size outside 0 to 1000 mm is requested
// as QSize(0, 0).
void MultiColTreeModel::requestDefinitionIcons()
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || m_definition->value<quint8>(FoldIconCount) == 0)
        return;
    const double mm = m_definition->value<double>(FoldIconSize);
    // A screen whose pixels are not square gets an icon square in millimetres.
    const QSize pixels = std::isfinite(mm) && mm > 0.0 && mm < 1000.0
                             ? QSize(m_context->mmToPixelX(mm), m_context->mmToPixelY(mm))
                             : QSize(0, 0);
    const QStringList names = m_definition->texts(FoldIconNameField);
    for (int i = 0; i < std::min<int>({names.size(), FoldMaxIconNames, m_definition->value<quint8>(FoldIconCount)}); ++i)
        if (!names.at(i).isEmpty() && acceptsIconName(names.at(i)))
            icons->requestIcon(names.at(i), iconRequester(), pixels);
}

// Shows what the container has now and registers the row for what may come later. The cell must
// already be in the model, since updateItem carries its index.
void MultiColTreeModel::requestCellIcons(TableModelItem *cell)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || !cell->hasIconNames())
        return;
    const QString background = cell->iconName(ModelWithIconsBase::BackgroundIcon);
    const QString foreground = cell->iconName(ModelWithIconsBase::ForegroundIcon);
    const int ind = cell->ind();
    const auto wait = [&](const QString &name) {
        if (!m_iconWaiters.contains(name, ind))
            m_iconWaiters.insert(name, ind);
    };
    switch (cell->pendingKinds()) {
    case ModelWithIconsBase::ComposedIcon: {
        const bool front = icons->hasIcon(foreground);
        const bool back = icons->hasIcon(background);
        const QIcon composed = icons->overlapedIcon(background, foreground, QSize());
        // Registered even when the icon is already there, so that a later notification for the
        // same name also reaches the row.
        wait(foreground);
        wait(background);
        // Records only the parts that are really there; isIconPending then still reports the
        // missing half to processIconUpdate.
        cell->setIcon(composed, front && back ? ModelWithIconsBase::ComposedIcon
                                : front       ? ModelWithIconsBase::ForegroundIcon
                                : back        ? ModelWithIconsBase::BackgroundIcon
                                              : ModelWithIconsBase::SubstituteIcon);
        break;
    }
    case ModelWithIconsBase::BackgroundIcon:
    case ModelWithIconsBase::ForegroundIcon: {
        const int kind = cell->pendingKinds();
        const QString name = cell->iconName(kind);
        bool found = false;
        const QIcon icon = icons->elementIcon(name, m_definition.get(),
                                              int(m_definition->value<quint32>(FoldWindowNumber)), &found);
        wait(name);
        cell->setIcon(icon, found ? kind : ModelWithIconsBase::SubstituteIcon);
        break;
    }
    default:
        return;
    }
    emit updateItem(cell->index());
}

// Hands an arrived icon to the rows that wait for it. Names stay in m_iconWaiters, so a further
// notification works again; rows removed since are skipped when findIndex finds nothing.
void MultiColTreeModel::processIconUpdate(const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || !m_iconWaiters.contains(iconName))
        return;
    const QList<int> inds = m_iconWaiters.values(iconName);
    for (int ind : inds) {
        const QModelIndex first = findIndex(ind, 0);
        if (!first.isValid())
            continue;
        for (int column = 0; column < columnCount(first.parent()); ++column) {
            auto *cell = dynamic_cast<TableModelItem *>(itemFromIndex(first.sibling(first.row(), column)));
            if (!cell || !cell->hasIconNames())
                continue;
            const int kind = cell->iconKindOf(iconName);
            if (kind == ModelWithIconsBase::NoIcon)
                continue;
            const int received = cell->receivedKinds();
            // The cell wants both halves. If the other half came first, this one completes the
            // pair and the kind is ComposedIcon; otherwise only this kind is recorded and the cell
            // goes on waiting.
            if (cell->isIconPending(kind) && cell->pendingKinds() == ModelWithIconsBase::ComposedIcon) {
                const bool other = (received == ModelWithIconsBase::ForegroundIcon && kind == ModelWithIconsBase::BackgroundIcon)
                                   || (received == ModelWithIconsBase::BackgroundIcon && kind == ModelWithIconsBase::ForegroundIcon);
                cell->setIcon(icons->overlapedIcon(cell->iconName(ModelWithIconsBase::BackgroundIcon),
                                                   cell->iconName(ModelWithIconsBase::ForegroundIcon), QSize()),
                              other ? int(ModelWithIconsBase::ComposedIcon) : kind);
            } else {
                cell->setIcon(icons->elementIcon(iconName, m_definition.get(),
                                                 int(m_definition->value<quint32>(FoldWindowNumber))),
                              kind);
            }
            emit updateItem(cell->index());
        }
    }
}

double MultiColTreeModel::iconMarginMm() const
{
    return m_definition->value<double>(FoldIconMargin);
}

double MultiColTreeModel::scaledIconSizeMm() const
{
    const double scale = m_context ? m_context->krsCon().symbolScaleFactor() : 1.0;
    return m_definition->value<double>(FoldIconSize) * scale;
}

// Hangs a row below the last one added at level - 1, so a parent must arrive before its children.
// Icons are requested after the cells have joined the model, when they have an index.
void MultiColTreeModel::addRow(const ZWQobject &row)
{
    const int ind = row.value<qint32>(RowInd);
    const int level = row.value<quint8>(RowLevel);
    const QStringList texts = rowTexts(row);
    QList<QStandardItem *> cells;
    for (int column = 0; column < texts.size(); ++column) {
        auto *cell = new TableModelItem(ind); // owned by the row
        cell->setTextAlignment(alignmentOf(m_definition->value<quint8>(ListAlignments + column)));
        setCellData(cell, column, row, texts.at(column));
        // The level as sent, even if the row lands at the top for want of a parent. expandToLevel
        // and collapseTree go by this value and not by the real depth.
        cell->setLevel(level);
        cells.append(cell);
    }
    if (cells.isEmpty())
        return;
    // Where the row really lands. If a level 2 row finds no level 1 row, it goes to the top and is
    // recorded under 0, so a following level 1 row becomes its child.
    int recorded = 0;
    const QPersistentModelIndex above = m_lastRowOfLevel.value(level - 1);
    if (level > 0 && above.isValid()) {
        itemFromIndex(above)->appendRow(cells);
        recorded = level;
    } else {
        appendRow(cells);
    }
    m_lastRowOfLevel.insert(recorded, QPersistentModelIndex(cells.first()->index()));
    // Of rows that share an ind the first stays known while it exists; once it is gone, the next
    // row added with that ind takes over.
    QPersistentModelIndex &known = m_rowsByInd[ind];
    if (!known.isValid())
        known = QPersistentModelIndex(cells.first()->index());
    // Every cell that names icons asks for them, not only the first: a list may have icon
    // columns anywhere.
    for (QStandardItem *cell : qAsConst(cells))
        requestCellIcons(static_cast<TableModelItem *>(cell));
    if (row.value<quint8>(RowFlags) & FoldAfterBatch)
        emit willCollapseNode(cells.first()->index());
}

// Refills the cells of an existing row; its level and place stay as they are. For an unknown ind
// findIndex gives an invalid index, which has no item, so nothing happens.
void MultiColTreeModel::updateRow(const ZWQobject &row)
{
    const int ind = row.value<qint32>(RowInd);
    const QStringList texts = rowTexts(row);
    for (int column = 0; column < texts.size(); ++column) {
        const QModelIndex cellIndex = findIndex(ind, column);
        if (auto *cell = dynamic_cast<TableModelItem *>(itemFromIndex(cellIndex)))
            setCellData(cell, column, row, texts.at(column));
    }
}

// Takes an ind, unlike the base class method it hides, hence the qualified call. Rows below the
// removed one go with it, while marked inds stay in m_markedInds.
void MultiColTreeModel::removeRow(int ind)
{
    const QModelIndex found = findIndex(ind, 0);
    if (found.isValid())
        QStandardItemModel::removeRow(found.row(), found.parent());
}

// Empties the model for a new list, marks and icon waiters included. removeRows is used because
// clear() would also drop the columns and the header.
void MultiColTreeModel::resetData()
{
    m_lastRowOfLevel.clear();
    m_deepestLevel = 0;
    removeRows(0, rowCount());
    m_markedRows.clear();
    m_markedInds.clear();
    m_marksChanged = false;
    m_iconWaiters.clear();
    m_rowsByInd.clear();
}

// Unlike resetData this keeps m_markedInds, the deepest level and the icon waiters, so
// markedIndsInRowOrder still lists the marked inds.
void MultiColTreeModel::removeAllRows()
{
    removeRows(0, rowCount());
    // Positions of rows that are gone: kept, they would name rows added later.
    m_lastRowOfLevel.clear();
    m_markedRows.clear();
    m_rowsByInd.clear();
}

QModelIndex MultiColTreeModel::findIn(const QModelIndex &parent, int ind, int column) const
{
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex first = index(row, 0, parent);
        if (first.data(TableModelItem::IndRole).toInt() == ind)
            return index(row, column, parent);
        const QModelIndex below = findIn(first, ind, column);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// Tries the remembered row first and walks the tree only if that one is gone or has another ind.
// The walk still finds a second row with the same ind after the first was removed.
QModelIndex MultiColTreeModel::findIndex(int ind, int column) const
{
    const QPersistentModelIndex known = m_rowsByInd.value(ind);
    if (known.isValid() && known.data(TableModelItem::IndRole).toInt() == ind)
        return known.sibling(known.row(), column);
    return findIn(QModelIndex(), ind, column);
}

// The position among the rows of one parent, not in the whole list.
int MultiColTreeModel::rowOfInd(int ind) const
{
    const QModelIndex found = findIndex(ind, 0);
    return found.isValid() ? found.row() : -1;
}

// The changed flag is only ever raised here, so marking and then unmarking a row still counts as a
// change.
void MultiColTreeModel::markInd(int ind, bool value)
{
    const bool changed = value ? !m_markedInds.contains(ind) : m_markedInds.contains(ind);
    if (value)
        m_markedInds.insert(ind);
    else
        m_markedInds.remove(ind);
    m_marksChanged = m_marksChanged || changed;
}

// A negative value toggles, 0 unmarks and a positive value marks. Returns whether the shown mark
// changed.
bool MultiColTreeModel::applyMark(const QModelIndex &row, int value)
{
    const QModelIndex first = row.sibling(row.row(), 0);
    const bool old = first.data(TableModelItem::MarkedRole).toBool();
    const bool mark = value < 0 ? !old : value != 0;
    const int ind = first.data(TableModelItem::IndRole).toInt();
    // Done even if the cells already show the mark: setCellData marks cells without entering the
    // row in m_markedRows.
    markInd(ind, mark);
    if (mark)
        m_markedRows.insert(QPersistentModelIndex(first));
    else
        m_markedRows.remove(QPersistentModelIndex(first));
    if (mark == old)
        return false;
    for (int column = 0; column < columnCount(first.parent()); ++column)
        if (auto *cell = dynamic_cast<TableModelItem *>(itemFromIndex(first.sibling(first.row(), column))))
            cell->setMarked(mark);
    emit dataChanged(first, first.sibling(first.row(), qMax(0, columnCount(first.parent()) - 1)));
    emit updateItem(first);
    return true;
}

void MultiColTreeModel::setRowMarked(const QModelIndex &index, bool value)
{
    if (index.isValid())
        applyMark(index, value ? 1 : 0);
}

bool MultiColTreeModel::toggleRowMark(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    applyMark(index, -1);
    return index.sibling(index.row(), 0).data(TableModelItem::MarkedRole).toBool();
}

// Covers the rows below parent at all depths. Each group of siblings gets a single dataChanged,
// after its descendants are done.
void MultiColTreeModel::markAll(bool value, const QModelIndex &parent)
{
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex first = index(row, 0, parent);
        const bool old = first.data(TableModelItem::MarkedRole).toBool();
        if (old != value) {
            for (int column = 0; column < columnCount(parent); ++column)
                if (auto *cell = dynamic_cast<TableModelItem *>(itemFromIndex(index(row, column, parent))))
                    cell->setMarked(value);
        }
        markInd(first.data(TableModelItem::IndRole).toInt(), value);
        markAll(value, first);
    }
    if (rowCount(parent) > 0)
        emit dataChanged(index(0, 0, parent), index(rowCount(parent) - 1, qMax(0, columnCount(parent) - 1), parent));
}

// With a negative value each row toggles by itself, so a partly marked subtree comes out inverted,
// not uniform.
void MultiColTreeModel::markSubtree(const QModelIndex &row, int value)
{
    applyMark(row, value);
    const QModelIndex first = row.sibling(row.row(), 0);
    for (int child = 0; child < rowCount(first); ++child)
        markSubtree(index(child, 0, first), value);
}

// Works in whole subtrees from one row towards the other. If the target lies before the start it
// is not met: the rows to the end of the list are changed and the result is false.
bool MultiColTreeModel::walkRange(const QModelIndex &from, const QModelIndex &to, int value)
{
    if (!from.isValid() || !to.isValid())
        return false;
    const QModelIndex target = to.sibling(to.row(), 0);
    QModelIndex current = from.sibling(from.row(), 0);
    while (current.isValid()) {
        markSubtree(current, value);
        // Marking a row covers everything below it, so the walk ends at the target or at any of
        // its ancestors. Going on would change rows past the target.
        for (QModelIndex up = target; up.isValid(); up = up.parent()) {
            if (up == current)
                return true;
        }
        // The next row after this one and everything below it.
        QModelIndex next;
        for (QModelIndex at = current; at.isValid() && !next.isValid(); at = at.parent())
            next = at.sibling(at.row() + 1, 0);
        current = next;
    }
    return false;
}

// A range of one row marks that row alone, whereas walkRange, and so toggleRange, takes the rows
// below it too.
bool MultiColTreeModel::markRange(const QModelIndex &from, const QModelIndex &to, bool value)
{
    if (from.isValid() && to.isValid() && from.sibling(from.row(), 0) == to.sibling(to.row(), 0)) {
        setRowMarked(from, value);
        return true;
    }
    return walkRange(from, to, value ? 1 : 0);
}

bool MultiColTreeModel::toggleRange(const QModelIndex &from, const QModelIndex &to)
{
    const bool reached = walkRange(from, to, -1);
    m_marksChanged = true;
    return reached;
}

void MultiColTreeModel::setMarks(const QSet<QPersistentModelIndex> &rows, bool value)
{
    for (const QPersistentModelIndex &row : rows)
        setRowMarked(row, value);
}

bool MultiColTreeModel::takeMarksChanged()
{
    const bool changed = m_marksChanged;
    m_marksChanged = false;
    return changed;
}

// Goes to the first child, else to the next sibling of the row or of its nearest ancestor that has
// one. Folded rows are visited too.
QModelIndex MultiColTreeModel::nextInDisplayOrder(const QModelIndex &index) const
{
    const QModelIndex first = index.sibling(index.row(), 0);
    if (rowCount(first) > 0)
        return this->index(0, 0, first);
    for (QModelIndex at = first; at.isValid(); at = at.parent()) {
        const QModelIndex next = at.sibling(at.row() + 1, 0);
        if (next.isValid())
            return next;
    }
    return QModelIndex();
}

// Compares the row numbers from the top down: 0/2 comes before 1, and a parent, whose path is the
// shorter beginning, before its children. The column plays no part.
bool MultiColTreeModel::comesBefore(const QModelIndex &a, const QModelIndex &b)
{
    const auto path = [](QModelIndex index) {
        QList<int> rows;
        for (; index.isValid(); index = index.parent())
            rows.prepend(index.row());
        return rows;
    };
    return path(a) < path(b);
}

QSet<QPersistentModelIndex> MultiColTreeModel::rowsShownMarked() const
{
    QSet<QPersistentModelIndex> rows;
    for (QModelIndex row = index(0, 0); row.isValid(); row = nextInDisplayOrder(row))
        if (row.data(TableModelItem::MarkedRole).toBool())
            rows.insert(QPersistentModelIndex(row));
    return rows;
}

// Lists each marked ind once in display order, then those without a row in ascending order. With
// 2, 3, 7 and 9 marked and only rows 9 and 3 present, in that order, the result is 9, 3, 2, 7.
QList<int> MultiColTreeModel::markedIndsInRowOrder() const
{
    QList<int> inds;
    QSet<int> seen;
    for (QModelIndex row = index(0, 0); row.isValid(); row = nextInDisplayOrder(row)) {
        const int ind = row.data(TableModelItem::IndRole).toInt();
        if (m_markedInds.contains(ind) && !seen.contains(ind)) {
            inds.append(ind);
            seen.insert(ind);
        }
    }
    QList<int> gone;
    for (int ind : m_markedInds)
        if (!seen.contains(ind))
            gone.append(ind);
    std::sort(gone.begin(), gone.end());
    return inds + gone;
}

// Opens rows whose level is below the given one. For level 2, rows of level 0 and 1 open, and a
// level 2 row is folded with the rows below it. The model only emits signals and keeps no fold
// state.
void MultiColTreeModel::expandToLevel(const QModelIndex &index, int level)
{
    const int own = index.data(TableModelItem::LevelRole).toInt();
    if (own >= level) {
        emit collapseNode(index);
        return;
    }
    emit expandNode(index);
    for (int row = 0; row < rowCount(index); ++row) {
        if (own + 1 < level)
            expandToLevel(this->index(row, 0, index), level);
        else
            collapseTree(this->index(row, 0, index), 99);
    }
}

void MultiColTreeModel::collapseTree(const QModelIndex &index, int level)
{
    const int own = index.data(TableModelItem::LevelRole).toInt();
    if (own >= level)
        return;
    emit collapseNode(index);
    if (own + 1 < level)
        for (int row = 0; row < rowCount(index); ++row)
            collapseTree(this->index(row, 0, index), level);
}

// Writes fixed-width fields one after another: in a field of 5 bytes "AB" is followed by three
// blanks, and a longer text is cut. The last field is shortened where size ends.
void MultiColTreeModel::copyRowToBuffer(const QModelIndex &index, char *buffer, int size) const
{
    if (!buffer || size <= 0)
        return;
    // Only the fields are blank-padded: the buffer beyond the last one keeps what it held.
    int offset = 0;
    for (int column = 0; column < columnCount(index.parent()) && offset < size; ++column) {
        const int width = m_definition->value<quint16>(ListColumnWidths + 2 * column);
        const int n = std::min(width, size - offset);
        const QByteArray text = krsGlobals::toServerBytes(index.sibling(index.row(), column).data().toString());
        const int copied = std::min<int>(n, text.size());
        std::memcpy(buffer + offset, text.constData(), size_t(copied));
        std::memset(buffer + offset + copied, ' ', size_t(n - copied));
        offset += width;
    }
}

// Gives the row's fields at their fixed widths, followed by PackedRowSize zero bytes, because each
// field is inserted ahead of them. An unknown ind gives the zero bytes alone.
QByteArray MultiColTreeModel::packRowData(int ind) const
{
    QByteArray packed(PackedRowSize, '\0');
    const QModelIndex found = findIndex(ind, 0);
    if (!found.isValid())
        return packed;
    int position = 0;
    for (int column = 0; column < columnCount(found.parent()); ++column) {
        const int width = m_definition->value<quint16>(ListColumnWidths + 2 * column);
        QByteArray field(width, '\0');
        krsGlobals::writeTextField(found.sibling(found.row(), column).data().toString(), field.data(), width);
        packed.insert(position, field);
        position += width;
    }
    return packed;
}
