/*
 * Serves one list window to Qt views as a table whose rows stay packed and get their cells only
 * when something shown needs them. Incoming records enter through one dispatcher: a list record
 * sets up columns, header and icons, a row function changes single rows or marks, and a bulk
 * record is split into many rows at once. Rows can be held before the views hear of them, so the
 * announced count, not the size of the row list, is what the table reports as its length. Sorting,
 * searching and measuring read the packed bytes directly and leave built cells, icon columns and
 * undecodable bytes to slower paths. Search marks, awaited icons and the list of built rows refer
 * to rows by raw pointer, so a row has to be forgotten there before it is destroyed.
 */
#include "view/lists/zwqtablemodel.h"

#include "model/colormodel.h"
#include "model/flistfktcolumn.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/zwqflist.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "utilitys/memorypages.h"
#include "utilitys/parallelranges.h"
#include "view/lists/listfields.h"
#include "view/lists/listrow.h"
#include "view/lists/zwqbcflistfktitem.h"

#include <QBrush>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace LF = ListFields;

namespace {

// Rows whose sort keys one thread reads at a time: long enough that sharing costs little beside it.
constexpr size_t SortKeyPiece = 32768;

// Rounds up, so that a last short piece gets a slot of its own: 70,000 rows give (70,000 + 32,767)
// / 32,768 = 3 pieces, and no rows give 0.
size_t piecesOf(size_t rows)
{
    return (rows + SortKeyPiece - 1) / SortKeyPiece;
}

// Both are offsets into the design model, where updateHeaderMetrics reads a double in millimetres.
constexpr int DesignIconMargin = 296;
constexpr int DesignIconSizeMm = 328;
// The most rows room is made for ahead of their arrival: a list record's row count is outside input.
constexpr qint32 MaxReservedRows = 1 << 22;

// The count is a byte from the record. Capping it keeps the column number inside the arrays sized
// by LF::MaxColumns and inside the 64-bit column masks.
int columnsOf(const ZWQbcflist &list)
{
    return std::min<int>(list.value<quint8>(LF::ColumnCount), LF::MaxColumns);
}

} // namespace

// The list starts as an empty record rather than null, so the methods can read m_list before a
// list record has come. The window number has to be set before applyListSetup, which puts it into
// the icon requests.
ZWQTableModel::ZWQTableModel(int appId, GlobalContext *context, const ZWQbcflist *list, QObject *parent)
    : QAbstractTableModel(parent), m_appId(appId), m_list(std::make_unique<ZWQflist>()), m_context(context)
{
    if (list)
        m_windowNumber = list->value<quint32>(LF::WindowBlock);
    setObjectName(QStringLiteral("TableModel %1").arg(m_windowNumber));
    if (list)
        applyListSetup(*list);
    if (m_context) {
        // Unique, because applyListSetup may already have made the icon connection, and a second
        // one would handle each icon twice.
        connect(m_context, &GlobalContext::notifyModelReceived, this, &ZWQTableModel::processModelUpdate,
                Qt::UniqueConnection);
        connect(m_context, &GlobalContext::notifyIconReceived, this, &ZWQTableModel::processIconUpdate,
                Qt::UniqueConnection);
    }
}

ZWQTableModel::~ZWQTableModel()
{
    // Sent from the destructor's body, while the members still exist, so a directly connected
    // receiver can still read rows.
    emit aboutToRemove();
}

// The bound is the announced count, so a row that is held but not yet announced has no valid
// index.
QModelIndex ZWQTableModel::index(int row, int column, const QModelIndex &parent) const
{
    // A sort asks for two indexes at each of its millions of comparisons.
    if (parent.isValid() || row < 0 || column < 0 || row >= m_announced || column >= m_columns)
        return QModelIndex();
    // The index carries no pointer: a row is looked up by position at each use, and replacing its
    // ListRow leaves nothing dangling in the index.
    return createIndex(row, column);
}

int ZWQTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

int ZWQTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

Qt::ItemFlags ZWQTableModel::flags(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// Checks against the rows held, announced or not, and announces nothing, which lets the const
// readers use it. Null outside the range.
const ListRow *ZWQTableModel::rowAt(int position) const
{
    return position >= 0 && position < int(m_rows.size()) ? m_rows[size_t(position)].get() : nullptr;
}

// Announces first, so that the position the caller uses is one the views know too. The model keeps
// ownership of the row.
ListRow *ZWQTableModel::row(int position)
{
    announceRows();
    return position >= 0 && position < int(m_rows.size()) ? m_rows[size_t(position)].get() : nullptr;
}

// Gives the row with its cells, building them on first use or after keepBuilt has dropped them.
// The result belongs to the ListRow and is gone once the cells are dropped, so callers must not
// hold it for long. Null for a position outside the rows.
ZWQbcflistfktItem *ZWQTableModel::builtRow(int position) const
{
    ListRow *item = position >= 0 && position < int(m_rows.size()) ? m_rows[size_t(position)].get() : nullptr;
    if (!item)
        return nullptr;
    if (item->needsCells()) {
        // The packed row is expanded into a full record for this window, and the cells are split
        // from that copy.
        auto built = std::make_unique<ZWQbcflistfktItem>(item->record(qint32(m_windowNumber)).constData());
        built->buildCells(*m_list, m_context, m_problem);
        // Built again after a while unshown, the row waits for the same icons.
        if (!item->awaitsKnown()) {
            // The flag outlives the cells. It keeps a later rebuild from entering the same row
            // under the same icon again, and tells forgetRow whether there are entries to remove.
            item->setAwaitsKnown();
            for (const QString &name : built->awaitedIconNames())
                m_awaitedIcons.insert(name, item);
        }
        reportProblem();
        item->setBuilt(std::move(built));
        keepBuilt(item);
    }
    // A running number instead of a clock: the larger it is, the later the row was asked for,
    // which is what keepBuilt compares.
    item->setLastUse(++m_uses);
    return item->built();
}

// Bounds how many rows have cells at one time. Reaching BuiltRowsKept frees half in one go, so the
// selection runs once per half-load of new rows and not at each new row.
void ZWQTableModel::keepBuilt(ListRow *row) const
{
    if (m_builtRows.size() >= size_t(BuiltRowsKept)) {
        // The half shown longest ago gives its cells back; the row just asked for, and any whose
        // cell a caller still holds from the last few asks, is among the other half.
        const auto middle = m_builtRows.begin() + BuiltRowsKept / 2;
        // A partition is enough here and cheaper than a sort: everything before the middle was
        // used no later than everything from it on, in no further order.
        std::nth_element(m_builtRows.begin(), middle, m_builtRows.end(),
                         [](const ListRow *a, const ListRow *b) { return a->lastUse() < b->lastUse(); });
        for (auto it = m_builtRows.begin(); it != middle; ++it)
            (*it)->dropBuilt();
        m_builtRows.erase(m_builtRows.begin(), middle);
    }
    // Added after the clearing, since its last use is not yet updated and the row could otherwise
    // count among the oldest and lose its new cells.
    m_builtRows.push_back(row);
}

// The rows themselves stay. Each is built again when next asked for.
void ZWQTableModel::dropBuiltRows()
{
    for (ListRow *item : m_builtRows)
        item->dropBuilt();
    m_builtRows.clear();
}

// Builds the row's cells if need be. The cell belongs to the row and lasts no longer than the
// row's built state.
FlistfktColumn *ZWQTableModel::cellAt(int position, int column) const
{
    ZWQbcflistfktItem *item = builtRow(position);
    return item ? item->cell(column) : nullptr;
}

// Keeps the last row unpacked, so asking for several columns of one row unpacks it once. The
// pointer is good until another row is asked for. The buffer is shared, so the parallel readers
// below use buffers of their own.
const char *ZWQTableModel::unpackedField(const ListRow &row, int column, int *width) const
{
    // A column outside the list gives a valid pointer with width 0, which reads as an empty field.
    if (column < 0 || column >= m_columns) {
        *width = 0;
        return m_unpacked;
    }
    // The row is recognised by its address alone. A new row may get the address of a deleted one,
    // which is why forgetLongest has to clear m_unpackedRow whenever rows go or fields change.
    if (&row != m_unpackedRow) {
        row.readArea(0, m_fieldsEnd, m_unpacked);
        m_unpackedRow = &row;
    }
    *width = m_fieldWidths[column];
    return m_unpacked + m_fieldOffsets[column];
}

// Works out once per list record what the byte readers need for each row: field offsets and
// widths, the end of the last used field, and the icon columns. It reads m_list and m_columns, so
// both must be set before.
void ZWQTableModel::splitFields()
{
    m_fieldsEnd = 0;
    m_iconColumns = 0;
    m_automaticWidths = false;
    for (int c = 0; c < LF::MaxColumns; ++c) {
        // A width that is not a positive finite number makes the column automatic. The negated
        // test also catches NaN, for which every comparison is false.
        const double mm = m_list->value<double>(LF::ColumnWidthsMm + 8 * c);
        if (c < m_columns && !(mm > 0.0 && std::isfinite(mm)))
            m_automaticWidths = true;
        ZWQbcflistfktItem::fieldOf(*m_list, c, &m_fieldOffsets[c], &m_fieldWidths[c]);
        // One bit per column: an icon in column 5 sets 32.
        if (m_list->value<quint8>(LF::ColumnFlags + c) & (LF::IconByText | LF::IconByIndex))
            m_iconColumns |= quint64(1) << c;
        // Reading a row up to this end is enough for all of its columns. Fields at 0, 10 and 30
        // with widths 10, 20 and 5 end at 35.
        if (c < m_columns)
            m_fieldsEnd = std::max(m_fieldsEnd, m_fieldOffsets[c] + m_fieldWidths[c]);
    }
}

QString ZWQTableModel::fieldText(const ListRow &row, int column) const
{
    int width = 0;
    const char *field = unpackedField(row, column, &width);
    return ZWQbcflistfktItem::fieldText(field, width, row.isUtf8());
}

// Reads a row with cells from its cell, and another from its packed field by the column's kind
// letter, so that sorting does not build cells for rows nobody sees. A missing row, cell or column
// gives the default key.
ListSortKey ZWQTableModel::sortKey(int position, int column) const
{
    const ListRow *item = rowAt(position);
    if (!item || column < 0)
        return ListSortKey();
    if (!item->needsCells()) {
        const FlistfktColumn *cell = item->cell(column);
        return cell ? ListSortKey::ofCell(*cell) : ListSortKey();
    }
    if (column >= columnsOf(*m_list))
        return ListSortKey();
    return ListSortKey::ofText(fieldText(*item, column), m_list->value<char>(LF::KindLetters + column));
}

// Fills one number per announced row for a column that sorts by value, and returns false for a
// text column or one outside the list. Entries before first are kept as they are, so after an
// append only the new rows need reading: with 1,000 keys held and 1,200 rows announced, first =
// 1,000 reads 200.
bool ZWQTableModel::valueSortKeys(int column, std::vector<qint64> *values, int first) const
{
    if (column < 0 || column >= m_columns)
        return false;
    const char kind = m_list->value<char>(LF::KindLetters + column);
    // The key of an empty text shows what sort of key the kind letter leads to, without touching a
    // row.
    if (ListSortKey::ofText(QString(), kind).kind() == ListSortKey::Text)
        return false;
    const bool asciiAlike = serverBytesReadAsAscii();
    const int width = m_fieldWidths[column];
    const int offset = m_fieldOffsets[column];
    first = std::max(0, first);
    if (first == 0)
        MemoryPages::reserve(*values, size_t(std::max(0, m_announced)));
    // Cuts off whatever lies beyond the kept entries, so that nothing stale survives behind them.
    values->resize(size_t(first));
    MemoryPages::grow(*values, size_t(std::max(0, m_announced)));
    values->resize(size_t(std::max(first, m_announced)));
    // The rows whose values are read from their bytes as plain ASCII are read side by side; the
    // others (built cells, texts to decode) after them, here.
    std::vector<std::vector<int>> others(piecesOf(size_t(values->size()) - size_t(first)));
    ParallelRanges::run(values->size() - size_t(first), SortKeyPiece, [&](size_t begin, size_t end) {
        // Relies on pieces starting at multiples of SortKeyPiece: a start of 65,536 belongs to
        // list 2.
        std::vector<int> &left = others[begin / SortKeyPiece];
        // Each piece has its own buffer, because the one behind unpackedField is shared.
        char field[ListFields::RowDataSize + 1];
        ListSortKey probe;
        for (size_t r = size_t(first) + begin; r < size_t(first) + end; ++r) {
            const ListRow &row = *m_rows[r];
            // Bytes can stand for characters only in UTF-8, or in a server code page that agrees
            // with ASCII. Such doubtful rows and the rows with cells go to the calling thread.
            if (!row.needsCells() || (!asciiAlike && !row.isUtf8())) {
                left.push_back(int(r));
                continue;
            }
            // Only the column's field is unpacked: a sort reads one field of every row.
            row.readArea(offset, width, field);
            // Fails when the text cannot be judged from its bytes as plain ASCII. The row is then
            // decoded below.
            if (ListSortKey::ofAsciiText(field, krsGlobals::fieldLength(field, width), kind, &probe))
                (*values)[r] = probe.value();
            else
                left.push_back(int(r));
        }
    });
    // Counts the rows of this call that had to be decoded to text. Rows answered by a built cell
    // are not included.
    m_textDecodedSortKeys = 0;
    for (const std::vector<int> &rows : others) {
        for (const int r : rows) {
            const ListRow &row = *m_rows[size_t(r)];
            if (!row.needsCells()) {
                const FlistfktColumn *cell = row.cell(column);
                (*values)[size_t(r)] = cell ? ListSortKey::ofCell(*cell).value() : 0;
                continue;
            }
            ++m_textDecodedSortKeys;
            char field[ListFields::RowDataSize + 1];
            row.readArea(offset, width, field);
            (*values)[size_t(r)] = ListSortKey::ofText(ZWQbcflistfktItem::fieldText(field, width, row.isUtf8()), kind).value();
        }
    }
    return true;
}

// Lays the texts of a text column side by side in slots of equal width, so that they can be
// compared as bytes. With width 4, "AB" becomes A, B, 0, 0 and sorts before "ABC", as zero is
// below every character allowed here. On false the contents of texts are not usable and stride is
// not set, so the caller has to sort another way.
bool ZWQTableModel::asciiSortTexts(int column, std::vector<char> *texts, int *stride, int first) const
{
    if (column < 0 || column >= m_columns)
        return false;
    if (ListSortKey::ofText(QString(), m_list->value<char>(LF::KindLetters + column)).kind() != ListSortKey::Text)
        return false;
    const int width = m_fieldWidths[column];
    // Each row takes the full width, so the memory grows with width times rows. Wider fields are
    // refused.
    if (width <= 0 || width > MaxByteSortWidth)
        return false;
    const bool asciiAlike = serverBytesReadAsAscii();
    const int offset = m_fieldOffsets[column];
    first = std::max(0, first);
    const size_t rows = size_t(std::max(first, m_announced));
    if (first == 0)
        MemoryPages::reserve(*texts, size_t(std::max(0, m_announced)) * size_t(width));
    // Slots before first stay as they were. They are only meaningful if the width is the same as
    // in the earlier call.
    texts->resize(size_t(first) * size_t(width));
    MemoryPages::grow(*texts, rows * size_t(width));
    // The new slots must be zero: for rows with cells only the characters are written further
    // down, and the rest of the slot is left alone.
    texts->resize(rows * size_t(width), '\0');
    // Read side by side as the values are; one text beyond ASCII ends every reading.
    std::vector<std::vector<int>> cellRows(piecesOf(rows - size_t(first)));
    // The flag merely ends the work early and guards no other data, so relaxed order is enough.
    // The verdict is read after the run.
    std::atomic<bool> beyondAscii{false};
    ParallelRanges::run(rows - size_t(first), SortKeyPiece, [&](size_t begin, size_t end) {
        std::vector<int> &cells = cellRows[begin / SortKeyPiece];
        char *slot = texts->data() + (size_t(first) + begin) * size_t(width);
        for (size_t r = size_t(first) + begin; r < size_t(first) + end; ++r, slot += width) {
            if (beyondAscii.load(std::memory_order_relaxed))
                return;
            const ListRow &row = *m_rows[r];
            if (!row.needsCells()) {
                cells.push_back(int(r));
                continue;
            }
            // The meaning of these bytes is not known without decoding, so the whole column is
            // given up and not just this row.
            if (!asciiAlike && !row.isUtf8()) {
                beyondAscii.store(true, std::memory_order_relaxed);
                return;
            }
            // Only the column's field is unpacked, as for the values.
            row.readArea(offset, width, slot);
            const int length = krsGlobals::fieldLength(slot, width);
            for (int i = 0; i < length; ++i) {
                if (quint8(slot[i]) >= 0x80) {
                    beyondAscii.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            // Clears what follows the text, so that trailing filler takes no part in the
            // comparison.
            std::memset(slot + length, 0, size_t(width - length));
        }
    });
    if (beyondAscii.load(std::memory_order_relaxed))
        return false;
    for (const std::vector<int> &rows : cellRows) {
        for (const int r : rows) {
            const FlistfktColumn *cell = m_rows[size_t(r)]->cell(column);
            const QString text = cell ? cell->text() : QString();
            // A longer text would run into the next row's slot.
            if (text.size() > width)
                return false;
            char *slot = texts->data() + size_t(r) * size_t(width);
            for (int i = 0; i < text.size(); ++i) {
                const ushort c = text.at(i).unicode();
                // A zero inside the text could not be told from the filler behind it, and anything
                // from 0x80 on is not ASCII.
                if (c == 0 || c >= 0x80)
                    return false;
                slot[i] = char(c);
            }
        }
    }
    *stride = width;
    return true;
}

// Decodes the characters 1 to 127 once and keeps the answer for the life of the process, so the
// server code page has to be settled before the first call. Both callers ask before they start
// their threads.
bool ZWQTableModel::serverBytesReadAsAscii()
{
    // Plain ASCII reads alike in every server code page that the client accepts; a code page
    // that does not is read through the decoded texts.
    static const bool asciiAlike = [] {
        QByteArray ascii;
        for (int c = 1; c < 0x80; ++c)
            ascii.append(char(c));
        return krsGlobals::fromServerByteArray(ascii) == QString::fromLatin1(ascii);
    }();
    return asciiAlike;
}

// Gives a cell's text without building the row. False, with text untouched, means that the caller
// has to ask the cell itself: the row has cells already, the column shows icons, or there is no
// such row or column.
bool ZWQTableModel::plainCellText(int position, int column, QString *text) const
{
    const ListRow *item = rowAt(position);
    if (!item || !item->needsCells() || column < 0 || column >= columnsOf(*m_list)
        || (m_list->value<quint8>(LF::ColumnFlags + column) & (LF::IconByText | LF::IconByIndex)))
        return false;
    *text = fieldText(*item, column);
    return true;
}

// Searches columns first to last on the packed bytes and answers in two bit masks. If column 1
// shows icons, column 2 holds the pattern and column 3 must be decoded, found is 4 and undecided
// is 2 + 8 = 10. The caller settles the undecided columns through the cells.
bool ZWQTableModel::plainRowContains(int position, int first, int last, const QByteArray &pattern,
                                     bool caseSensitive, quint64 *found, quint64 *undecided) const
{
    *found = 0;
    *undecided = ~quint64(0);
    const ListRow *item = rowAt(position);
    // Nothing can be said from the bytes here, so all columns stay undecided.
    if (pattern.isEmpty() || !item || !item->needsCells())
        return false;
    *undecided = 0;
    // Keeps the shift below within the list's columns, whatever range the caller passes.
    last = std::min(last, m_columns - 1);
    for (int c = std::max(first, 0); c <= last; ++c) {
        const quint64 bit = quint64(1) << c;
        if (m_iconColumns & bit) {
            *undecided |= bit;
            continue;
        }
        int width = 0;
        const char *field = unpackedField(*item, c, &width);
        const int contains = ZWQbcflistfktItem::asciiFieldContains(field, width, pattern, caseSensitive);
        if (contains > 0)
            *found |= bit;
        else if (contains < 0)
            *undecided |= bit;
    }
    return true;
}

// The position of the row with the most characters in a column, or -1 for a column outside the
// list or when no row has been measured. Length is counted in characters, not in pixels.
int ZWQTableModel::rowWithLongestText(int column) const
{
    if (column < 0 || column >= m_columns)
        return -1;
    const int measured = m_longestMeasured;
    measureLongest();
    // How many rows this call itself had to measure: 0 when measureArrived has kept up.
    m_rowsMeasuredForLongest = m_longestMeasured - measured;
    return size_t(column) < m_longest.size() ? m_longest[size_t(column)].position : -1;
}

// Continues where the last call stopped, so each row is measured once until forgetLongest. One
// pass covers all columns, as the row has to be unpacked only once for them.
void ZWQTableModel::measureLongest() const
{
    if (m_longestMeasured >= m_announced)
        return;
    m_longest.resize(size_t(m_columns));
    char fields[ListFields::RowDataSize];
    for (int r = m_longestMeasured; r < m_announced; ++r) {
        const ListRow &row = *m_rows[size_t(r)];
        row.readArea(0, m_fieldsEnd, fields);
        for (int c = 0; c < m_columns; ++c) {
            const int characters = ZWQbcflistfktItem::fieldCharacters(fields + m_fieldOffsets[c], m_fieldWidths[c],
                                                                      row.isUtf8());
            // Strictly greater, so the first of equally long texts stays: lengths 3, 7, 7 give the
            // second row.
            if (characters > m_longest[size_t(c)].characters)
                m_longest[size_t(c)] = {characters, r};
        }
    }
    m_longestMeasured = m_announced;
}

// Takes the row count from before the arrival. Rows are measured at once only if everything up to
// there was measured already: with 100 of 100 done, 50 new rows cost 50 measurements, but with 0
// of 100 done the backlog waits for rowWithLongestText.
void ZWQTableModel::measureArrived(int announced)
{
    // A long list's first layout would otherwise measure every row in one go, with the window
    // frozen for as long.
    if (m_automaticWidths && m_longestMeasured == announced)
        measureLongest();
}

// Has to run whenever a row is replaced or removed or the fields move, since the kept positions
// and the unpacked bytes would then belong to something else.
void ZWQTableModel::forgetLongest()
{
    m_longest.clear();
    m_longestMeasured = 0;
    // Rows gone or fields split anew: the unpacked row may be neither.
    m_unpackedRow = nullptr;
}

// Answers from the cheapest source first: font and icon size need no row, the row's own bytes and
// the search marks need no cells, and what remains builds the row.
QVariant ZWQTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::FontRole)
        return m_context ? QVariant(m_context->font(-12)) : QVariant();
    if (role == ListRole::IconSize)
        return m_context ? m_context->mmToPixelX(m_list->value<double>(LF::IconSize) * m_context->krsCon().symbolScaleFactor())
                         : 0;
    const ListRow *item = rowAt(index.row());
    if (!item)
        return QVariant();
    const int column = index.column();
    // What the row's record says is answered without building its cells.
    switch (role) {
    case ListRole::Ind:
        return item->ind();
    case ListRole::PatternKind:
        // A pattern byte of 0 is reported as 1.
        return std::max(1, int(item->recordByte(LF::RowPattern)));
    case ListRole::Background:
        // The byte is signed: 0xFF is reported as -1, not 255.
        return int(qint8(item->recordByte(LF::RowBackground)));
    case ListRole::TextColour:
        return int(qint8(item->recordByte(LF::RowTextColour)));
    case ListRole::Level:
        return int(item->recordByte(LF::RowLevel));
    case ListRole::RowOption:
        return item->recordByte(LF::RowOption) == 0;
    case ListRole::Marked:
        return int(item->recordByte(LF::RowMarked));
    case ListRole::SearchMatch:
    case ListRole::CurrentMatch: {
        // The marks hang on the row's address and not on its position or cells, so they stay with
        // the row when others before it are removed or its cells are dropped.
        const auto marks = m_searchMarks.constFind(item);
        if (role == ListRole::SearchMatch)
            return marks != m_searchMarks.constEnd() && (marks->columns & (quint64(1) << column));
        // Answers 1 or -1, while the search match above answers a bool.
        return marks != m_searchMarks.constEnd() && marks->currentColumn == column ? 1 : -1;
    }
    case ListRole::RawData:
        return item->data();
    case ListRole::LastColumn:
        return column == columnCount() - 1;
    default:
        break;
    }
    ZWQbcflistfktItem *built = builtRow(index.row());
    if (built && role == Qt::SizeHintRole)
        return built->cellSize(column, *m_list, m_context);
    return built ? built->data(column, role) : QVariant();
}

// Accepts the two search roles alone; marks go through the mark methods. A row that does not exist
// is answered with true, as there is nothing to store.
bool ZWQTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != ListRole::SearchMatch && role != ListRole::CurrentMatch)
        return false;
    const ListRow *item = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!item)
        return true;
    const int column = index.column();
    const quint64 bit = quint64(1) << column;
    auto marks = m_searchMarks.find(item);
    // The roles clear differently: a search match goes with a negative value, the current match
    // with anything other than 1.
    const bool clearing = role == ListRole::SearchMatch ? value.toInt() < 0 : value.toInt() != 1;
    if (marks == m_searchMarks.end()) {
        // Clearing a search keeps no entry for the rows it never marked.
        if (clearing)
            return true;
        marks = m_searchMarks.insert(item, SearchMarks());
    }
    bool changed = true;
    if (role == ListRole::SearchMatch) {
        // Setting a match that is set, or clearing one that is not, sends no notice, which spares
        // the views repaints while a search runs over many rows.
        changed = clearing ? (marks->columns & bit) != 0 : (marks->columns & bit) == 0;
        if (clearing)
            marks->columns &= ~bit;
        else
            marks->columns |= bit;
    } else {
        // A row has one current column, so setting another replaces it.
        marks->currentColumn = clearing ? qint8(-1) : qint8(column);
    }
    // An entry that says nothing is removed, so the table of marks holds marked rows and nothing
    // else.
    if (marks->columns == 0 && marks->currentColumn < 0)
        m_searchMarks.erase(marks);
    if (changed)
        emit dataChanged(index, index, {role});
    return true;
}

QVariant ZWQTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    // The sort column is a signed byte. A negative value equals no section, so no title is
    // coloured as sorted.
    const bool sortColumn = section == m_list->value<qint8>(LF::SortColumn);
    switch (role) {
    case Qt::DisplayRole:
        return m_list->text(LF::TitleTexts, section);
    // Gives the icon's name, not an icon; whoever draws the header has to look it up.
    case Qt::DecorationRole:
        return m_list->text(LF::IconNameTexts, section);
    case Qt::ToolTipRole:
        return m_list->text(LF::TooltipTexts, section);
    case Qt::TextAlignmentRole:
        switch (m_list->value<quint8>(LF::Alignments + section)) {
        case 1:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        case 2:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::BackgroundRole:
        return m_context ? QVariant(QBrush(m_context->colorModel().color(sortColumn ? -83 : -84))) : QVariant();
    case Qt::ForegroundRole: {
        if (!m_context)
            return QVariant();
        // A highlighted title wins over the sort column: -88 if highlighted, else -87 if sorted,
        // else -86.
        const int colour = (m_list->value<quint8>(LF::ColumnFlags + section) & LF::HighlightedTitle) ? -88
                           : sortColumn                                                   ? -87
                                                                                           : -86;
        return QBrush(m_context->colorModel().color(colour));
    }
    case Qt::SizeHintRole:
        // Until updateHeaderMetrics has measured the titles, a section reports width 1.
        return QSize(section < m_headerWidths.size() ? m_headerWidths.at(section) : 1, m_headerHeight);
    case Qt::InitialSortOrderRole:
        return m_list->value<quint8>(LF::SortOrder) ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder);
    default:
        return QVariant();
    }
}

// Measures the titles and sends the new sizes to the views. A list without header, or a model
// without context or font metrics, keeps the sizes it had.
void ZWQTableModel::updateHeaderMetrics()
{
    if ((m_list->value<quint8>(LF::FlagsA) & LF::NoHeader) || !m_context)
        return;
    const ZWFontMetrics *metrics = m_context->fontMetrics(-12);
    if (!metrics)
        return;
    const int iconSize = m_context->mmToPixelX(m_context->designModel().value<double>(DesignIconSizeMm));
    // The taller of text and icon, a margin above and below, and one narrow character width more:
    // text 20, icon 16, margin 3 and narrow width 5 give 20 + 6 + 5 = 31 pixels.
    m_headerHeight = std::max(metrics->rowHeight(), iconSize)
                     + 2 * m_context->mmToPixelX(m_context->designModel().value<double>(DesignIconMargin))
                     + metrics->narrowWidth();
    m_headerWidths.clear();
    for (int i = 0; i < columnCount(); ++i)
        m_headerWidths.append(metrics->horizontalAdvance(m_list->text(LF::TitleTexts, i)));
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Takes over a list record: compares it with the current one to see what must be forgotten,
// replaces it, then requests icons, measures the header and moves the mark as the window function
// asks.
void ZWQTableModel::applyListSetup(const ZWQbcflist &list)
{
    // Read before the record is replaced. The first record has no predecessor, and -1 then means
    // that no row is to be unmarked.
    const qint32 previousMarked = m_hasList ? m_list->value<qint32>(LF::MarkedInd) : -1;
    m_hasList = true;
    // Given the model's own record, there is nothing to copy and only the steps for the window
    // function run.
    if (&list != m_list.get()) {
        QMutexLocker locker(&m_mutex);
        const int oldColumns = columnCount();
        const int newColumns = columnsOf(list);
        // A changed column count reshapes the table: the view must hear of it.
        if (oldColumns != newColumns)
            beginResetModel();
        // Other field widths split the rows' texts anew.
        const bool otherWidths = std::memcmp(m_list->getPackage() + LF::FieldWidths,
                                             list.getPackage() + LF::FieldWidths, 2 * LF::MaxColumns)
                                 != 0;
        if (oldColumns != newColumns || otherWidths)
            forgetLongest();
        // The version goes up when the column count, a field width or a kind letter changes, which
        // are the things a column's sort keys are read by. Titles or icons alone leave it.
        if (oldColumns != newColumns || otherWidths
            || std::memcmp(m_list->getPackage() + LF::KindLetters, list.getPackage() + LF::KindLetters,
                           LF::MaxColumns) != 0)
            ++m_columnLayoutVersion;
        // The order matters: splitFields reads the new record and the new column count.
        m_list = std::make_unique<ZWQflist>(list.getPackage());
        m_columns = newColumns;
        splitFields();
        m_problemReported = false;
        if (oldColumns != newColumns) {
            // Built again for the new columns when next shown.
            dropBuiltRows();
            // After a reset the views read the table anew, so rows still waiting for their notice
            // count as announced from here on.
            m_announced = int(m_rows.size());
            endResetModel();
        }
    }
    const quint8 function = m_list->value<quint8>(LF::WindowFunction);
    // Functions 1, 6 and 8 fetch the header icons. Function 6 ends there, while 1, 5 and 8 go on
    // to header and mark.
    if ((function == 1 || function == 6 || function == 8) && m_context) {
        IconContainer *icons = m_context->getIconContainer();
        const QStringList names = m_list->texts(LF::IconNameTexts);
        if (!names.isEmpty()) {
            connect(m_context, &GlobalContext::notifyIconReceived, this, &ZWQTableModel::processIconUpdate,
                    Qt::UniqueConnection);
            const double millimetres = m_list->value<double>(LF::IconSize);
            // A screen whose pixels are not square gets an icon square in millimetres.
            const QSize pixels(m_context->mmToPixelX(millimetres), m_context->mmToPixelY(millimetres));
            const QString requester = krsGlobals::commandText(m_list->header(), m_windowNumber);
            for (const QString &name : names)
                if (!name.isEmpty() && icons)
                    icons->requestIcon(name, requester, pixels);
        }
        if (function == 6)
            return;
    }
    if (function == 1 || function == 5 || function == 8) {
        if (!(m_list->value<quint8>(LF::FlagsA) & LF::NoHeader)) {
            m_headerWidths.clear();
            updateHeaderMetrics();
        }
        const qint32 marked = m_list->value<qint32>(LF::MarkedInd);
        if (marked != previousMarked) {
            // The old mark goes before the new one is set. Rows that arrive later in a bulk record
            // get their mark from the same field in appendRowsFromData.
            if (previousMarked >= 0)
                unmarkRow(previousMarked);
            if (marked >= 0)
                markRow(marked);
        }
    }
}

// Sorts the records by manager letter and command: 's' 8 brings rows in bulk, 'f' 8 is a list
// record, 'f' 9 a function on rows. Anything else is answered with false and changes nothing.
bool ZWQTableModel::processIncomingData(ZWQobject *package, QString &errMessage)
{
    Q_UNUSED(errMessage)
    if (!package)
        return false;
    if (package->cmgr() == 's' && package->cmd() == 8)
        return appendRowsFromData(*package);
    if (package->cmgr() == 'f' && package->cmd() == 8) {
        // The setup may reset the table or report marks by index, so the waiting rows have to be
        // known to the views first.
        announceRows();
        const auto *list = dynamic_cast<const ZWQbcflist *>(package);
        if (!list)
            return false;
        applyListSetup(*list);
        // Function 5 with a row count of 0 empties the list. Any other list record is applied as
        // well but answered with false.
        if (m_list->value<quint8>(LF::WindowFunction) == 5 && m_list->value<qint32>(LF::RowCount) == 0) {
            resetData();
            return true;
        }
        return false;
    }
    if (package->cmgr() != 'f' || package->cmd() != 9)
        return false;
    // A list function acts on the rows by position: the views must know every row first.
    announceRows();
    const quint8 function = package->value<quint8>(LF::RowFunction);
    const qint32 ind = package->value<qint32>(LF::RowInd);
    // The record stays the caller's: the row is a copy of it.
    const auto copy = [package] { return ListRow::fromRecord(package->getPackage()); };
    const auto notFound = [&] {
        logDebug(QStringLiteral("Model der Liste (%1, %2) ").arg(m_windowNumber).arg(listTitle())
                 + (m_context ? m_context->trl(220) : QString())
                 + QStringLiteral(" flist.wwin.evnr = %1, flistfkt.ind = %2, flistfkt.fkte = %3, flistfkt.fkt = %4")
                       .arg(m_windowNumber)
                       .arg(ind)
                       .arg(function)
                       .arg(package->value<quint8>(LF::RowWindowFunction)));
    };
    switch (function) {
    case 0:
        return true;
    case 1:
        appendRow(copy());
        return true;
    case 2: {
        logDebug(QStringLiteral("Model in Liste (%1, %2): Beginne Update in Liste").arg(m_windowNumber).arg(listTitle()));
        const int position = rowOfInd(ind);
        if (position >= 0) {
            // The row is replaced by a new object inside a reset. The old one is forgotten before
            // the assignment destroys it, as the built rows, marks and awaited icons still point
            // to it.
            beginResetModel();
            forgetRow(m_rows[size_t(position)].get());
            forgetLongest();
            m_rows[size_t(position)] = copy();
            // Builds the cells before the reset ends, so the views find them ready when they read
            // again.
            builtRow(position);
            endResetModel();
        }
        logDebug(QStringLiteral("Model in Liste (%1, %2): Beende Update in Liste").arg(m_windowNumber).arg(listTitle()));
        return position >= 0;
    }
    case 3: {
        const int position = rowOfInd(ind);
        if (position < 0)
            return false;
        beginRemoveRows(QModelIndex(), position, position);
        // Must precede the erase, which destroys the row.
        forgetRow(m_rows[size_t(position)].get());
        forgetLongest();
        m_rows.erase(m_rows.begin() + position);
        m_announced = int(m_rows.size());
        endRemoveRows();
        return true;
    }
    case 4:
        resetData();
        appendRow(copy());
        return true;
    case 5:
        resetData();
        return true;
    case 7:
        markAllRows();
        return true;
    case 8:
        unmarkAllRows();
        return true;
    case 9:
        for (auto &item : m_rows)
            item->setMarked(!item->isMarked());
        reportAllChanged();
        return true;
    case 10:
    case 11: {
        // Function 10 marks the rows before the position, function 11 the position and all after
        // it: at position 3 of 10 rows, 10 marks 0 to 2 and 11 marks 3 to 9. An unknown number
        // counts as position 0.
        const int position = std::max(0, rowOfInd(ind));
        const int from = function == 10 ? 0 : position;
        const int to = function == 10 ? position : int(m_rows.size());
        for (int i = from; i < to; ++i)
            m_rows[size_t(i)]->setMarked(true);
        return true;
    }
    case 12:
    case 13: {
        const bool found = setMark(ind, function == 12);
        if (!found)
            notFound();
        return found;
    }
    default:
        return false;
    }
}

// Waiting rows go out first, so that the announced count equals the size of the list and the
// notice below covers exactly the new row.
void ZWQTableModel::appendRow(std::unique_ptr<ListRow> row)
{
    announceRows();
    const int n = int(m_rows.size());
    beginInsertRows(QModelIndex(), n, n);
    m_rows.push_back(std::move(row));
    m_announced = n + 1;
    endInsertRows();
    measureArrived(n);
}

// Tells the views about rows that m_rows already holds. This keeps Qt's insert protocol because
// rowCount answers m_announced, which changes between begin and end: with 100 announced and 350
// held, the notice says 100 to 349.
void ZWQTableModel::announceRows()
{
    if (m_announced >= int(m_rows.size()))
        return;
    const int announced = m_announced;
    beginInsertRows(QModelIndex(), m_announced, int(m_rows.size()) - 1);
    m_announced = int(m_rows.size());
    endInsertRows();
    measureArrived(announced);
}

void ZWQTableModel::takeRows(std::vector<std::unique_ptr<ListRow>> rows)
{
    if (rows.empty())
        return;
    // Grown by doubling, the row list would move every row it holds within one record, and a
    // long list's next doubling holds the window longer than a turn may take: room for the rows
    // the list record announces is made at once, lazily backed by the system.
    const qint32 expected = m_list->value<qint32>(LF::RowCount);
    const size_t needed = m_rows.size() + rows.size();
    // Room is made only if the announced count covers what is there, and up to 4,194,304 rows.
    // Otherwise the vector grows in its usual way.
    if (needed > m_rows.capacity() && expected > 0 && size_t(expected) >= needed && expected <= MaxReservedRows)
        m_rows.reserve(size_t(expected));
    // Only pointers move, so the rows keep their addresses and the raw pointers held elsewhere
    // stay valid.
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // Each notice costs the sort model and the view time in proportion to every row there is:
    // the first rows of a burst show at once, the rest go out in one notice when the event loop
    // turns.
    if (m_announceQueued)
        return;
    announceRows();
    m_announceQueued = true;
    // Bound to this object, so Qt drops the queued call if the model is deleted before it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announceQueued = false;
            announceRows();
        },
        Qt::QueuedConnection);
}

// Turns one bulk record, whose payload is zero-terminated texts row by row and column by column,
// into packed rows. False means that the record is of another kind.
bool ZWQTableModel::appendRowsFromData(const ZWQobject &bulk)
{
    if (bulk.value<quint8>(LF::BulkKind) != LF::BulkRows)
        return false;
    // Bit 0 asks for a fresh list. The reset has to come before the row count is read below, so
    // that numbering starts at 0 again.
    if (bulk.value<quint8>(LF::BulkFunction) & 0x01)
        resetData();
    const int count = bulk.value<quint16>(LF::BulkCount);
    if (count == 0)
        return true;
    // One record head serves all rows of the record; in the loop only the row number and the mark
    // byte change.
    char record[LF::RowData] = {};
    bchcmd header;
    header.lenc = LF::RowRecordSize;
    header.cmgr = 'f';
    header.cmd = 9;
    header.toBytes(record);
    const qint32 window = bulk.value<qint32>(LF::BulkWindow);
    std::memcpy(record + LF::RowWindow, &window, sizeof window);
    // Gives the rows the same function number as a row appended by a single record.
    record[LF::RowFunction] = 1;
    record[LF::RowPattern] = 1;
    const int columns = columnCount();
    int widths[LF::MaxColumns];
    int offset = 0;
    for (int c = 0; c < columns; ++c) {
        // A field is cut where the data area ends, and later fields get width 0: in 2,048 bytes,
        // widths of 2,000, 100 and 50 become 2,000, 48 and 0.
        widths[c] = std::max(0, std::min<int>(m_list->value<quint16>(LF::FieldWidths + 2 * c), LF::RowDataSize - offset));
        offset += widths[c];
    }
    const char *payload = bulk.getPackage() + LF::BulkPayload;
    // The payload is read only up to the end of what arrived.
    const char *const end = bulk.getPackage() + bulk.packageLength();
    const qint32 first = qint32(m_rows.size());
    const qint32 marked = m_list->value<qint32>(LF::MarkedInd);
    std::vector<std::unique_ptr<ListRow>> rows;
    rows.reserve(size_t(count));
    ListRow::Packer packer;
    for (int i = 0; i < count && payload < end; ++i) {
        // Numbers continue from the rows already held, so a row that comes in bulk gets its
        // position at arrival as its number.
        const qint32 ind = first + i;
        std::memcpy(record + LF::RowInd, &ind, sizeof ind);
        record[LF::RowMarked] = marked >= 0 && marked == ind ? 1 : 0;
        for (int c = 0; c < columns; ++c) {
            // A text without its closing zero ends where the data ends, and the columns after it
            // are filled with blanks.
            const char *nul = payload < end ? static_cast<const char *>(std::memchr(payload, 0, size_t(end - payload)))
                                            : nullptr;
            const char *textEnd = nul ? nul : end;
            const int length = int(textEnd - payload);
            // A column of width 0 stores nothing, yet its text is still stepped over so that the
            // next column starts in the right place.
            if (widths[c] > 0) {
                // Long texts are cut and short ones filled up: "ABC" in a field of 8 is copied as
                // 3 bytes and followed by 5 blanks.
                const int copied = std::min(length, widths[c]);
                packer.append(payload, copied);
                packer.appendBlanks(widths[c] - copied);
            }
            payload = nul ? nul + 1 : end;
        }
        rows.push_back(packer.finish(record));
    }
    takeRows(std::move(rows));
    return true;
}

// Empties everything that points to rows together with the rows. A notice still queued by takeRows
// may run later; it then finds nothing to announce, or the rows that have come since.
void ZWQTableModel::resetData()
{
    beginResetModel();
    m_builtRows.clear();
    m_rows.clear();
    m_announced = 0;
    m_awaitedIcons.clear();
    m_searchMarks.clear();
    forgetLongest();
    endResetModel();
}

// Searches from the start, so the first of several equal numbers wins. Rows not yet announced are
// found too; -1 means none.
int ZWQTableModel::rowOfInd(qint32 ind) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->ind() == ind)
            return int(i);
    return -1;
}

QList<qint32> ZWQTableModel::markedInds() const
{
    QList<qint32> inds;
    for (const auto &item : m_rows)
        if (item->isMarked())
            inds.append(item->ind());
    return inds;
}

void ZWQTableModel::reportAllChanged()
{
    // Without an announced row or a column, index would give invalid corners for the notice.
    if (m_announced > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {ListRole::Marked});
}

// Sets one row's mark but reports the mark role for the whole table. Returns false if no row has
// the number.
bool ZWQTableModel::setMark(qint32 ind, bool marked)
{
    const int position = rowOfInd(ind);
    if (position < 0)
        return false;
    m_rows[size_t(position)]->setMarked(marked);
    reportAllChanged();
    return true;
}

bool ZWQTableModel::markRow(qint32 ind)
{
    return setMark(ind, true);
}

bool ZWQTableModel::unmarkRow(qint32 ind)
{
    return setMark(ind, false);
}

bool ZWQTableModel::toggleRow(qint32 ind)
{
    const int position = rowOfInd(ind);
    // The position is tested first, so a missing row is never used as index -1.
    return position >= 0 && setMark(ind, !m_rows[size_t(position)]->isMarked());
}

// The same number given twice toggles twice and leaves the mark as it was.
void ZWQTableModel::toggleRows(qint32 a, qint32 b)
{
    const int first = rowOfInd(a);
    const int second = rowOfInd(b);
    if (first >= 0)
        m_rows[size_t(first)]->setMarked(!m_rows[size_t(first)]->isMarked());
    if (second >= 0)
        m_rows[size_t(second)]->setMarked(!m_rows[size_t(second)]->isMarked());
    if (first >= 0 && second >= 0)
        reportAllChanged();
}

// Toggles the marks of all rows from one to the other, both included: rows at 7 and 3 give 3 to 7,
// five rows.
void ZWQTableModel::invertMarks(qint32 first, qint32 last)
{
    // The list hands in its anchor and the clicked row in click order: a Shift+click above the
    // anchor takes the rows between the two all the same.
    const int r1 = std::min(rowOfInd(first), rowOfInd(last));
    const int r2 = std::max(rowOfInd(first), rowOfInd(last));
    // The smaller position is -1 as soon as one of the two is missing, and then nothing changes.
    if (r1 < 0)
        return;
    for (int i = r1; i <= r2; ++i)
        m_rows[size_t(i)]->setMarked(!m_rows[size_t(i)]->isMarked());
    if (columnCount() > 0)
        emit dataChanged(index(r1, 0), index(r2, columnCount() - 1), {ListRole::Marked});
}

// Takes positions in this model, not row numbers. Positions outside the list are skipped, and one
// notice covers all changes.
void ZWQTableModel::toggleRowsAt(const QVector<int> &positions)
{
    bool changed = false;
    for (int position : positions) {
        if (position < 0 || size_t(position) >= m_rows.size())
            continue;
        m_rows[size_t(position)]->setMarked(!m_rows[size_t(position)]->isMarked());
        changed = true;
    }
    if (changed)
        reportAllChanged();
}

void ZWQTableModel::markAllRows()
{
    for (auto &item : m_rows)
        item->setMarked(true);
    reportAllChanged();
}

void ZWQTableModel::unmarkAllRows()
{
    for (auto &item : m_rows)
        item->setMarked(false);
    reportAllChanged();
}

// Sends the numbers of the marked rows in list order, in records of at most LF::MarkChunk numbers.
// With a chunk of 100, 250 marked rows go out as 100, 100 and 50. Returns whether anything was
// sent.
bool ZWQTableModel::sendMarkedRows()
{
    bcallTyp chunk;
    chunk.setHeader(LF::MarkSize, 'e', 6);
    std::memcpy(chunk.bytes + LF::MarkWindow, &m_windowNumber, sizeof m_windowNumber);
    // Set for the first record and cleared by send, so the receiver can tell the start of a series
    // from its continuation.
    chunk.bytes[LF::MarkFirst] = 1;
    qint32 count = 0;
    bool sent = false;
    const auto send = [&] {
        std::memcpy(chunk.bytes + LF::MarkCount, &count, sizeof count);
        emit sendEvent(chunk);
        if (m_context && m_context->getLogger())
            m_context->getLogger()->log(m_context->logPrefix(m_appId)
                                            + QStringLiteral(" Liste (%1) sende elistmark, anz = %2")
                                                  .arg(m_windowNumber)
                                                  .arg(count),
                                        krsGlobals::Debug);
        sent = true;
        count = 0;
        // Clears the count and all numbers, so a shorter last record carries none of the one
        // before.
        std::memset(chunk.bytes + LF::MarkCount, 0, size_t(LF::MarkSize - LF::MarkCount));
        chunk.bytes[LF::MarkFirst] = 0;
    };
    for (const auto &item : m_rows) {
        if (!item->isMarked())
            continue;
        const quint32 ind = quint32(item->ind());
        std::memcpy(chunk.bytes + LF::MarkInds + 4 * count, &ind, sizeof ind);
        if (++count == LF::MarkChunk)
            send();
    }
    // With no row marked, or a single one that has not gone out, nothing is sent and the caller
    // hears false.
    if (!sent && count <= 1)
        return false;
    // A number of marks that fills the last record exactly has been sent already, so no empty
    // record follows.
    if (count > 0)
        send();
    return true;
}

void ZWQTableModel::forgetAwaited(const ListRow *row)
{
    // The map is keyed by icon name, so finding a row's entries means walking all of it. A row may
    // stand under several names.
    for (auto it = m_awaitedIcons.begin(); it != m_awaitedIcons.end();)
        it = it.value() == row ? m_awaitedIcons.erase(it) : std::next(it);
}

// Has to be called while the row still exists, before it is replaced or erased. The unpacked copy
// is not handled here: forgetLongest clears it, and both callers run that as well.
void ZWQTableModel::forgetRow(const ListRow *row)
{
    if (row->awaitsKnown())
        forgetAwaited(row);
    m_searchMarks.remove(row);
    const auto built = std::find(m_builtRows.begin(), m_builtRows.end(), row);
    if (built != m_builtRows.end())
        m_builtRows.erase(built);
}

// Passes an arrived icon to the waiting rows and reports them in one notice from the lowest to the
// highest: rows 4 and 90 report 4 to 90. The entries stay, so the same name arriving again reaches
// these rows again.
void ZWQTableModel::processIconUpdate(const QString &name)
{
    int lowest = -1;
    int highest = -1;
    const QList<const ListRow *> list = m_awaitedIcons.values(name);
    if (list.isEmpty())
        return;
    // A set, since each announced row is looked up in it.
    const QSet<const ListRow *> waiting(list.cbegin(), list.cend());
    for (int i = 0; i < m_announced; ++i) {
        if (!waiting.contains(m_rows[size_t(i)].get()))
            continue;
        // A row shown no more finds the icon in the cache when it is built again.
        if (ZWQbcflistfktItem *built = m_rows[size_t(i)]->built())
            built->checkAndSetIcon(name, m_context);
        lowest = lowest < 0 ? i : lowest;
        highest = i;
    }
    if (lowest >= 0 && columnCount() > 0)
        emit dataChanged(index(lowest, 0), index(highest, columnCount() - 1));
}

void ZWQTableModel::processFontModel()
{
    updateHeaderMetrics();
}

void ZWQTableModel::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                       const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    if (type == GlobalContext::ClientConfiguration || type == GlobalContext::Fonts)
        updateHeaderMetrics();
    // Works because a row stands in m_builtRows only while it has cells, which the methods that
    // drop cells or forget rows keep true. Rows without cells are measured when they are next
    // built and shown.
    if (type == GlobalContext::ClientConfiguration || type == GlobalContext::Fonts || type == GlobalContext::ElementDesign)
        for (ListRow *item : m_builtRows)
            item->built()->refreshCellSizes(*m_list, m_context);
}

// Called after each build. The text is cleared whether or not it was logged, so one row's problem
// is not taken for the next one's.
void ZWQTableModel::reportProblem() const
{
    if (m_problem.isEmpty())
        return;
    // A list definition whose fields do not fit would say so for every row: once a record is
    // enough.
    if (!m_problemReported && m_context && m_context->getLogger())
        m_context->getLogger()->log(m_context->logPrefix(m_appId) + m_problem, krsGlobals::Warning);
    m_problemReported = true;
    m_problem.clear();
}

void ZWQTableModel::logDebug(const QString &text) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(m_context->getAppName(m_appId) + QStringLiteral(" [%1]: ").arg(m_appId) + text,
                                    krsGlobals::Debug);
}

QString ZWQTableModel::listTitle() const
{
    return m_list->text(LF::WindowTitleText);
}
