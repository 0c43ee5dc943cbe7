/*
 * Turns one row record of a server list into cells that can be shown, sorted and searched.
 * buildCells cuts the data area into fields by the widths in the list record, makes a cell for
 * each and lets findIcon settle the icons. Sizes are measured when cellSize first asks, and icons
 * missing from the cache are noted in m_awaitedIcons for checkAndSetIcon. The list record is not
 * kept, so callers hand it in each time. data and setData need built cells, while cellText and the
 * static field functions work on the raw bytes.
 */
#include "view/lists/zwqbcflistfktitem.h"

#include "model/flistfktcoldate.h"
#include "model/flistfktcolnume.h"
#include "model/flistfktcolnumh.h"
#include "model/flistfktcoltime.h"
#include "model/flistfktcolumn.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/lists/listfields.h"

#include <algorithm>
#include <cstring>

// The field widths are cut at DataSize; only while this sum holds does that also keep the reads
// inside the record.
static_assert(ZWQbcflistfktItem::DataOffset + ZWQbcflistfktItem::DataSize
                  == ZWQbcflistfkt::RecordSize,
              "the data area closes the list function record");

namespace {

// Codes 2 and 3 both align to the right, and an unknown code aligns to the left instead of being
// refused.
int rowAlignment(quint8 code)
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

// The icon name `index` of the list as the server wrote it (UTF-8), empty beyond the names.
QString rowIconName(const ZWQbcflist &list, int index)
{
    if (index < 0 || index >= ListFields::MaxIcons)
        return QString();
    // The names lie in slots of equal width: index 2 starts 2 * IconNameWidth bytes after
    // IconNames. A name may fill its slot, so the width is passed along.
    return krsGlobals::readTextFieldUtf8(list.getPackage() + ListFields::IconNames + index * ListFields::IconNameWidth,
                                         ListFields::IconNameWidth);
}

QString iconProblem(int column, qint32 ind, int index, const char *field)
{
    return QStringLiteral("Icon für Spalte %1 in der Zeile %2 kann nicht verarbeitet werden. Der Index (%3) in %4 "
                          "ist außerhalb des zulässigen Bereiches 1 < Index <= BCF_LIS_ICO_MAX.")
        .arg(column)
        .arg(ind)
        .arg(index)
        .arg(QLatin1String(field));
}

// Whether text is a decimal number (a sign allowed, blanks around it), and its low byte: the
// number may have any length, its low byte is that of its value all the same.
bool decimalLowByte(const QString &text, quint8 *low)
{
    const QString number = text.trimmed();
    int i = 0;
    const bool negative = number.startsWith(QLatin1Char('-'));
    if (negative || number.startsWith(QLatin1Char('+')))
        i = 1;
    // An empty text or a lone sign is no number. Whenever false is returned, low is left
    // untouched.
    if (i >= number.size())
        return false;
    unsigned value = 0;
    for (; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Cutting to 8 bits at each digit cannot change the result, since the low byte of value *
        // 10 + digit depends only on the low byte of value, and it rules out overflow. For 300 the
        // steps are 3, 30 and 300 & 255 = 44; for -1 the value 1 becomes 256 - 1 = 255 at the end.
        value = (value * 10 + unsigned(c.unicode() - '0')) & 0xffu;
    }
    *low = quint8(negative ? (0x100u - value) & 0xffu : value);
    return true;
}

const ZWFontMetrics &rowMetrics(GlobalContext *context)
{
    if (context) {
        if (const ZWFontMetrics *metrics = context->fontMetrics(-12))
            return *metrics;
    }
    // Built on the first call rather than at program start, when there is no application object
    // yet for QFont to rely on.
    static const ZWFontMetrics fallback {QFont()};
    return fallback;
}

} // namespace

ZWQbcflistfktItem::ZWQbcflistfktItem() = default;

ZWQbcflistfktItem::ZWQbcflistfktItem(const char *command) : ZWQbcflistfkt(command) {}

ZWQbcflistfktItem::~ZWQbcflistfktItem() = default;

// Null for a column out of range; cellSize, checkAndSetIcon and data rely on that instead of
// checking the range themselves. The row keeps ownership of the cell.
FlistfktColumn *ZWQbcflistfktItem::cell(int column) const
{
    return column >= 0 && column < cellCount() ? m_cells[size_t(column)].get() : nullptr;
}

// Upper and lower case differ: 'E' makes a FlistfktColNumE, 'e' a FlistfktColDate. A letter
// without a class of its own makes a plain FlistfktColumn, so the result is not null.
std::unique_ptr<FlistfktColumn> ZWQbcflistfktItem::createCell(const QString &text, char kind, int alignment)
{
    switch (kind) {
    case 'A':
    case 'D':
    case 'Q':
    case 'e':
        return std::make_unique<FlistfktColDate>(text, kind, alignment);
    case 'E':
    case 'G':
        return std::make_unique<FlistfktColNumE>(text, kind, alignment);
    case 'F':
    case 'H':
        return std::make_unique<FlistfktColNumH>(text, kind, alignment);
    case 'T':
    case 't':
        return std::make_unique<FlistfktColTime>(text, kind, alignment);
    default:
        return std::make_unique<FlistfktColumn>(text, kind, alignment);
    }
}

// Adds up the widths before the column, cut in the same way as in buildCells, so both find the
// same bytes. Widths of 10, 20 and 5 in a large enough data area give column 2 the offset 30 and
// the width 5. The caller must keep column below the list's limit; it is not checked here.
void ZWQbcflistfktItem::fieldOf(const ZWQbcflist &list, int column, int *offset, int *width)
{
    using namespace ListFields;
    *offset = 0;
    *width = 0;
    for (int c = 0; c <= column; ++c) {
        *offset += *width;
        *width = std::max(0, std::min<int>(list.value<quint16>(FieldWidths + 2 * c), DataSize - *offset));
    }
}

// Counts the characters of a field without building a QString. In UTF-8 a character outside the
// basic plane counts once, where QString::size would give 2.
int ZWQbcflistfktItem::fieldCharacters(const char *field, int width, bool utf8)
{
    if (width <= 0)
        return 0;
    // A text that fills its field has no closing NUL, so the search must stop at the width.
    const void *nul = std::memchr(field, 0, size_t(width));
    int length = nul ? int(static_cast<const char *>(nul) - field) : width;
    while (length > 0 && field[length - 1] == ' ')
        --length;
    if (!utf8)
        return length;
    int characters = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx, and every other byte begins a character.
    // Tür is 54 C3 BC 72; BC does not count, which leaves 3.
    for (int i = 0; i < length; ++i)
        characters += (quint8(field[i]) & 0xC0) != 0x80;
    return characters;
}

// Returns 1 if the pattern is found, 0 if not, and -1 if the field is not plain ASCII, in which
// case the caller has to search the decoded text. Only the field is lowered: without case
// sensitivity the pattern must come in lower case already.
int ZWQbcflistfktItem::asciiFieldContains(const char *field, int width, const QByteArray &pattern, bool caseSensitive)
{
    if (width <= 0)
        return 0;
    const void *nul = std::memchr(field, 0, size_t(width));
    int length = nul ? int(static_cast<const char *>(nul) - field) : width;
    while (length > 0 && field[length - 1] == ' ')
        --length;
    // Holds a whole data area, so width must not exceed DataSize; the widths from fieldOf keep to
    // that.
    char lowered[DataSize];
    for (int i = 0; i < length; ++i) {
        const char c = field[i];
        // Lowering byte by byte holds for ASCII only. The question stays open even if the pattern
        // occurs before this byte.
        if (quint8(c) >= 0x80)
            return -1;
        lowered[i] = !caseSensitive && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (pattern.size() > length)
        return 0;
    return std::search(lowered, lowered + length, pattern.cbegin(), pattern.cend()) != lowered + length ? 1 : 0;
}

QString ZWQbcflistfktItem::fieldText(const char *field, int width, bool utf8)
{
    if (width <= 0)
        return QString();
    return FlistfktColumn::withoutTrailingBlanks(utf8 ? krsGlobals::readTextFieldUtf8(field, width)
                                                      : krsGlobals::readTextField(field, width));
}

QString ZWQbcflistfktItem::fieldText(int offset, int width) const
{
    // The offset counts from the start of the data area, not of the record. Bit 0 of cms() says
    // whether the text is UTF-8.
    return fieldText(getPackage() + DataOffset + offset, width, cms() & 0x01);
}

// Reads the record itself, so it also answers for a row whose cells have not been built.
QString ZWQbcflistfktItem::cellText(const ZWQbcflist &list, int column) const
{
    if (column < 0 || column >= std::min<int>(list.value<quint8>(ListFields::ColumnCount), ListFields::MaxColumns))
        return QString();
    int offset = 0;
    int width = 0;
    fieldOf(list, column, &offset, &width);
    return fieldText(offset, width);
}

// Replaces all cells, so pointers obtained earlier from cell() or ListRole::Cell are dead
// afterwards. A problem does not stop the build: the text is for the caller to report, and the row
// still gets a cell for each column.
void ZWQbcflistfktItem::buildCells(const ZWQbcflist &list, GlobalContext *context, QString &problem)
{
    using namespace ListFields;
    // Written into the record itself, so ListRole::PatternKind gives 1 for such a row.
    if (value<quint8>(RowPattern) == 0)
        setValue<quint8>(RowPattern, 1);
    m_needsCells = false;
    m_cells.clear();
    m_awaitedIcons.clear();
    // The count comes from the server; the limit keeps c inside the per-column tables of the list
    // record.
    const int columns = std::min<int>(list.value<quint8>(ColumnCount), MaxColumns);
    m_cells.reserve(size_t(columns));
    // Sizes are measured when first asked for (sizeHint): measuring a text is the dearest part of
    // a cell, and most cells of a long list are sorted or searched but never shown.
    int offset = 0;
    for (int c = 0; c < columns; ++c) {
        // A field that runs past the data area is cut at its end; later fields are empty.
        const int claimed = list.value<quint16>(FieldWidths + 2 * c);
        const int width = std::max(0, std::min<int>(claimed, DataSize - offset));
        // Only the first cut is reported, as later columns find the text already filled.
        if (width < claimed && problem.isEmpty())
            problem = QStringLiteral("Liste %1, Zeile %2: die Felder ab Spalte %3 reichen über die %4 Bytes der Zeile "
                                     "hinaus und werden gekürzt.")
                          .arg(list.value<qint32>(WindowBlock))
                          .arg(ind())
                          .arg(c)
                          .arg(DataSize);
        std::unique_ptr<FlistfktColumn> cell = createCell(fieldText(offset, width), list.value<char>(KindLetters + c),
                                                          rowAlignment(list.value<quint8>(Alignments + c)));
        // Comes after the cell has its text, because findIcon may take the icon's name or index
        // from it.
        if (list.value<quint8>(ColumnFlags + c) & (IconByText | IconByIndex)) {
            cell->setHasIcon(true);
            findIcon(*cell, c, list, context, problem);
        }
        m_cells.push_back(std::move(cell));
        offset += width;
    }
}

// Settles the names first: the row's icon number goes before the content, which is an index, a
// number, a pair or a name. Then it sets the icon with its kind: 2 for a background alone, 3 for a
// foreground alone, 4 for both combined, and 1 while a name is still missing from the cache.
// Missing names go to m_awaitedIcons with their column.
void ZWQbcflistfktItem::findIcon(FlistfktColumn &cell, int column, const ZWQbcflist &list, GlobalContext *context,
                                 QString &problem)
{
    using namespace ListFields;
    QString background;
    QString foreground;
    const quint8 ico = value<quint8>(RowIcon);
    const quint8 flags = list.value<quint8>(ColumnFlags + column);
    if (ico != 0) {
        // Counts from 1, as 0 stands for no row icon: 1 picks name 0. It applies to each icon
        // column of the row.
        const int i = ico - 1;
        if (i < MaxIcons)
            background = rowIconName(list, i);
        else
            problem = iconProblem(column, ind(), i, "bcflistfkt.ico");
    } else if (flags & IconByIndex) {
        // Counts from 0, unlike the two other numbers. The cast keeps the low byte, so 258 picks
        // name 2.
        const quint8 i = quint8(cell.toInt());
        if (i < MaxIcons)
            background = rowIconName(list, i);
        else
            problem = iconProblem(column, ind(), i, "bcflistfkt.inhalt");
    } else {
        quint8 low = 0;
        // A number counts from 1, so "3" picks name 2. One whose low byte is 0, such as "0" or
        // "256", is no index and is taken as an icon name further down.
        if (decimalLowByte(cell.text(), &low) && low != 0) {
            const quint8 i = quint8(low - 1);
            if (i < MaxIcons)
                background = rowIconName(list, i);
            else
                problem = iconProblem(column, ind(), i, "bcflistfkt.inhalt");
        } else if (cell.text().contains(QLatin1Char('+'))) {
            // The part before the plus lies over the part after it. Anything behind a second plus
            // is dropped: a+b+c gives foreground a and background b.
            foreground = cell.text().section(QLatin1Char('+'), 0, 0);
            background = cell.text().section(QLatin1Char('+'), 1, 1);
        } else if (!cell.text().isEmpty()) {
            background = cell.text();
        } else {
            problem = QStringLiteral("Icon für Spalte %1 in der Zeile %2 kann nicht verarbeitet werden. Es wurde kein "
                                     "Iconname und auch kein Index angegeben.")
                          .arg(column)
                          .arg(ind());
        }
    }
    // Replaces a foreground taken from the cell's text. Without a background the list's first icon
    // stands alone.
    if ((list.value<quint8>(FlagsB) & OverlayFirstIcon) && list.value<quint8>(IconCount) > 0)
        foreground = list.text(IconNameTexts, 0);
    IconContainer *icons = context ? context->getIconContainer() : nullptr;
    const qint32 window = list.value<qint32>(WindowBlock);
    if (!background.isEmpty() && !foreground.isEmpty()) {
        // The names are stored even when no icon can be set yet, because checkAndSetIcon later
        // asks the cell which part a name belongs to.
        cell.setIconName(foreground, 3);
        cell.setIconName(background, 2);
        if (!icons)
            return;
        const QIcon icon = icons->overlapedIcon(background, foreground, QSize());
        // Both names are awaited as soon as one is missing, so either arrival leads back to this
        // cell.
        if (icons->hasIcon(background) && icons->hasIcon(foreground)) {
            cell.setIcon(icon, 4);
        } else {
            cell.setIcon(icon, 1);
            m_awaitedIcons.insert(background, column);
            m_awaitedIcons.insert(foreground, column);
        }
        return;
    }
    const QString name = background.isEmpty() ? foreground : background;
    if (name.isEmpty())
        return;
    const int kind = background.isEmpty() ? 3 : 2;
    cell.setIconName(name, kind);
    if (!icons)
        return;
    bool found = false;
    const QIcon icon = icons->elementIcon(name, &list, window, &found);
    if (found) {
        cell.setIcon(icon, kind);
    } else {
        cell.setIcon(icon, 1);
        m_awaitedIcons.insert(name, column);
    }
}

void ZWQbcflistfktItem::computeCellSize(FlistfktColumn &cell, int column, const ZWQbcflist &list,
                                        GlobalContext *context, const ZWFontMetrics &metrics)
{
    cell.setSizeHint(sizeOf(cell.text(), column, list, context, metrics));
}

// A text cell is as wide as its text plus two narrow widths: 60 pixels of text and a narrow width
// of 4 give 68. An icon cell is a square that does not depend on the text.
QSize ZWQbcflistfktItem::sizeOf(const QString &text, int column, const ZWQbcflist &list, GlobalContext *context,
                                const ZWFontMetrics &metrics)
{
    using namespace ListFields;
    if (!(list.value<quint8>(ColumnFlags + column) & (IconByText | IconByIndex)))
        return QSize(metrics.horizontalAdvance(text) + 2 * metrics.narrowWidth(), metrics.rowHeight());
    // Written as a negation so that NaN also falls back to the design value, which a test for mm
    // <= 0.0 would miss.
    double mm = list.value<double>(IconSize);
    if (!(mm > 0.0) && context)
        mm = context->designModel().value<double>(328);
    int pixels = 0;
    if (context) {
        pixels = context->mmToPixelX(mm * context->krsCon().fontScaleFactor());
        // The margin counts on both sides: 16 pixels with a margin of 2 become 20. It is not
        // scaled with the font as the icon is.
        if (pixels > 0 && (list.value<quint8>(FlagsA) & IconInset))
            pixels += 2 * context->mmToPixelX(list.value<double>(IconMargin));
    }
    // Without a context or a usable icon size the cell takes a square of the row height.
    return pixels > 0 ? QSize(pixels, pixels) : QSize(metrics.rowHeight(), metrics.rowHeight());
}

// An invalid size is the mark for "not measured" that cellSize looks for. After a change of font
// or icon size this has to run, or cellSize goes on giving the old sizes.
void ZWQbcflistfktItem::refreshCellSizes(const ZWQbcflist &list, GlobalContext *context)
{
    Q_UNUSED(list)
    Q_UNUSED(context)
    // Measured again when next asked for.
    for (auto &cell : m_cells)
        cell->setSizeHint(QSize());
}

QSize ZWQbcflistfktItem::cellSize(int column, const ZWQbcflist &list, GlobalContext *context)
{
    FlistfktColumn *c = cell(column);
    if (!c)
        return QSize();
    if (!c->sizeHint().isValid())
        computeCellSize(*c, column, list, context, rowMetrics(context));
    return c->sizeHint();
}

// Fills in an icon this row waits for. If the name is awaited but not in the cache, it is
// requested again and the cell stays as it is.
void ZWQbcflistfktItem::checkAndSetIcon(const QString &name, GlobalContext *context)
{
    const auto awaited = m_awaitedIcons.constFind(name);
    if (awaited == m_awaitedIcons.constEnd() || !context)
        return;
    IconContainer *icons = context->getIconContainer();
    if (!icons)
        return;
    if (!icons->hasIcon(name)) {
        icons->requestIcon(name, QStringLiteral("ZWQbcflistfktItem::checkAndSetIcon"));
        return;
    }
    FlistfktColumn *target = cell(awaited.value());
    if (!target)
        return;
    // 0 means that the cell does not use this name.
    const int kind = target->iconKindOf(name);
    if (kind == 0)
        return;
    const int received = target->receivedKinds();
    // Kind 2 is the background and 3 the foreground, so this is the other half of a pair.
    const int other = kind == 2 ? 3 : 2;
    // The other name may have been in the cache before the row was built: it arrives no more,
    // and the cell would keep showing half its icon.
    if (target->pendingKinds() == 4
        && (received == 4 || received == other || icons->hasIcon(target->iconName(other)))) {
        // Both halves are at hand, so the picture is combined from the stored names, background
        // first.
        target->setIcon(icons->overlapedIcon(target->iconName(2), target->iconName(3), QSize()), 4);
        return;
    }
    // Either the cell has a single icon, or the other half is still missing and this one is shown
    // alone until it arrives.
    target->setIcon(icons->icon(name), kind);
}

// Some roles read the row's record and give the same for each column, others ask the cell. Both
// need a valid column: without one even the row's values come back as an invalid QVariant.
QVariant ZWQbcflistfktItem::data(int column, int role) const
{
    using namespace ListFields;
    const FlistfktColumn *c = cell(column);
    if (!c)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return c->text();
    case Qt::DecorationRole:
        return c->icon();
    case Qt::TextAlignmentRole:
        return c->alignment();
    case Qt::SizeHintRole:
        // Gives the size as kept and does not measure; only cellSize does that.
        return c->sizeHint();
    case ListRole::Ind:
        return ind();
    case ListRole::PatternKind:
        return int(value<quint8>(RowPattern));
    case ListRole::Background:
        // Read as signed: a byte of 0xFF comes out as -1, while pattern kind, level and mark are
        // unsigned.
        return int(value<qint8>(RowBackground));
    case ListRole::TextColour:
        return int(value<qint8>(RowTextColour));
    case ListRole::Level:
        return int(value<quint8>(RowLevel));
    case ListRole::RowOption:
        // Turned round: true when the byte is 0.
        return value<quint8>(RowOption) == 0;
    case ListRole::Marked:
        return int(value<quint8>(RowMarked));
    case ListRole::SearchMatch:
        // One bit per column, so column 3 tests the value 8. This holds only for columns below 64.
        return bool(m_searchMatches & (quint64(1) << column));
    case ListRole::CurrentMatch:
        // Uses 1 and -1 like setData, not true and false.
        return column == m_currentMatchColumn ? 1 : -1;
    case ListRole::RawData:
        return data();
    case ListRole::Cell:
        // The pointer is lent, not given, and ends with the next buildCells.
        return QVariant::fromValue(const_cast<FlistfktColumn *>(c));
    case ListRole::ShowsIcon:
        return c->hasIcon();
    case ListRole::LastColumn:
        return column == cellCount() - 1;
    default:
        return QVariant();
    }
}

// For SearchMatch the result says whether the bit changed, so setting it twice gives true and then
// false. Marked and CurrentMatch return true even if the value stays the same.
bool ZWQbcflistfktItem::setData(int column, const QVariant &value, int role)
{
    if (column < 0 || column >= cellCount())
        return false;
    const quint64 bit = quint64(1) << column;
    switch (role) {
    case ListRole::Marked:
        // Stored in the row's record, so it marks the whole row whichever column was named.
        setValue<quint8>(ListFields::RowMarked, quint8(value.toInt()));
        return true;
    case ListRole::SearchMatch:
        // A negative value clears the match; any other sets it, zero included.
        if (value.toInt() < 0) {
            const bool was = m_searchMatches & bit;
            m_searchMatches &= ~bit;
            return was;
        }
        if (m_searchMatches & bit)
            return false;
        m_searchMatches |= bit;
        return true;
    case ListRole::CurrentMatch:
        // A row has one current match at most: setting column 4 after column 2 moves it. A value
        // other than 1 clears it, whichever column is named.
        m_currentMatchColumn = value.toInt() == 1 ? qint8(column) : qint8(-1);
        return true;
    default:
        return false;
    }
}
