/*
 * Turns a cell, or the text a cell would hold, into a kind and a number, or into the text itself
 * when the kind has no number. ofCell asks for the class of the built cell, while ofText and
 * ofAsciiText go by the kind letter and must keep to the same mapping, since only keys of one kind
 * can be compared. ofAsciiText fills the key for the value kinds alone; when it returns false, the
 * key is untouched.
 */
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
    // Whatever class is left sorts by its text, with 0 as an unused value.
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

bool ListSortKey::ofAsciiText(const char *text, int length, char kindLetter, ListSortKey *key)
{
    for (int i = 0; i < length; ++i)
        if (quint8(text[i]) >= 0x80)
            return false;
    switch (kindLetter) {
    case 'A':
    case 'D':
    case 'Q':
    case 'e': {
        QDateTime value;
        // Empty text leaves the value invalid instead of failing, so it gets the lowest date key.
        if (length > 0 && !FlistfktColDate::fixedValueOf(text, length, kindLetter, &value))
            return false;
        *key = ListSortKey(Date, dateSortValue(value));
        return true;
    }
    case 'E':
    case 'G':
    case 'F':
    case 'H': {
        // As the number cells read their text: every digit counts, a minus anywhere negates.
        quint32 value = 0;
        // "12-" gives 12 and negative, hence -12 for E and G, while F and H ignore the sign and
        // keep 12. Empty text gives 0, and too many digits wrap modulo 2^32.
        bool negative = false;
        for (int i = 0; i < length; ++i) {
            if (text[i] >= '0' && text[i] <= '9')
                value = value * 10 + quint32(text[i] - '0');
            else if (text[i] == '-')
                negative = true;
        }
        if (kindLetter == 'F' || kindLetter == 'H')
            *key = ListSortKey(UnsignedNumber, value);
        else
            *key = ListSortKey(SignedNumber, qint32(negative ? 0u - value : value));
        return true;
    }
    case 'T':
    case 't': {
        // Parts of digits alone; a sign or a blank is left to the general reading. An empty
        // part adds nothing but still counts as a part.
        quint64 seconds = 0;
        // Read from the right, with i = -1 closing the leftmost part: "1:02:03" adds 3 * 1, 2 * 60
        // and 1 * 3600, which is 3723.
        quint64 weight = 1;
        int end = length;
        for (int i = length - 1; i >= -1; --i) {
            if (i >= 0 && text[i] >= '0' && text[i] <= '9')
                continue;
            if (i >= 0 && text[i] != ':')
                return false;
            // 18 digits stay below 10^18 and so fit a quint64.
            if (end - (i + 1) > 18)
                return false;
            quint64 part = 0;
            for (int j = i + 1; j < end; ++j)
                part = part * 10 + quint64(text[j] - '0');
            // Overflow past 2^64 leaves the low 32 bits right, and the key keeps only those.
            seconds += part * weight;
            weight *= 60;
            end = i;
        }
        *key = ListSortKey(Time, quint32(seconds));
        return true;
    }
    default:
        return false;
    }
}
