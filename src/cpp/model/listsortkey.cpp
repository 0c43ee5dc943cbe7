#include "model/listsortkey.h"

#include "model/flistfktcoldate.h"
#include "model/flistfktcolnume.h"
#include "model/flistfktcolnumh.h"
#include "model/flistfktcoltime.h"
#include "model/flistfktcolumn.h"

#include <limits>

namespace {

// An invalid date sorts before every valid one, as the date cells compare.
qint64 dateSortValue(const QDateTime &value)
{
    return value.isValid() ? value.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

ListSortKey::ListSortKey(Kind kind, qint64 value, const QString &text) : m_text(text), m_value(value), m_kind(kind) {}

ListSortKey ListSortKey::ofCell(const FlistfktColumn &cell)
{
    if (const auto *date = dynamic_cast<const FlistfktColDate *>(&cell))
        return ListSortKey(Date, dateSortValue(date->dateTime()));
    if (const auto *number = dynamic_cast<const FlistfktColNumE *>(&cell))
        return ListSortKey(SignedNumber, number->value());
    if (const auto *number = dynamic_cast<const FlistfktColNumH *>(&cell))
        return ListSortKey(UnsignedNumber, number->value());
    if (const auto *time = dynamic_cast<const FlistfktColTime *>(&cell))
        return ListSortKey(Time, time->value());
    return ListSortKey(Text, 0, cell.text());
}

ListSortKey ListSortKey::ofText(const QString &text, char kindLetter)
{
    // The same choice of cell class as a row makes when it builds its cells.
    switch (kindLetter) {
    case 'A':
    case 'D':
    case 'Q':
    case 'e':
        return ListSortKey(Date, dateSortValue(FlistfktColDate::valueOf(text, kindLetter)));
    case 'E':
    case 'G':
        return ListSortKey(SignedNumber, FlistfktColNumE::valueOf(text));
    case 'F':
    case 'H':
        return ListSortKey(UnsignedNumber, FlistfktColNumH::valueOf(text));
    case 'T':
    case 't':
        return ListSortKey(Time, FlistfktColTime::valueOf(text));
    default:
        return ListSortKey(Text, 0, text);
    }
}
