#pragma once

#include <QString>
#include <QtGlobal>

class FlistfktColumn;

// What a list cell sorts by, taken from a built cell or straight from the text a cell would
// hold: a long list is sorted without building every row's cells. Two keys of one kind order
// exactly as their cells do; keys of different kinds are compared through their cells.
class ListSortKey
{
public:
    enum Kind : quint8 { None, Text, Date, SignedNumber, UnsignedNumber, Time };

    ListSortKey() = default;
    static ListSortKey ofCell(const FlistfktColumn &cell);
    // The text without trailing blanks, as a cell of the kind letter keeps it.
    static ListSortKey ofText(const QString &text, char kindLetter);
    // As ofText for text held as ASCII bytes (without trailing blanks), for the kinds that sort
    // by a value; false when the kind sorts by text or the bytes must be decoded to be read.
    static bool ofAsciiText(const char *text, int length, char kindLetter, ListSortKey *key);

    Kind kind() const { return m_kind; }
    // The value a key of any kind but Text sorts by: keys of one such kind order as their values.
    qint64 value() const { return m_value; }
    // For keys of the same kind only.
    bool lessThan(const ListSortKey &other) const
    {
        return m_kind == Text ? m_text < other.m_text : m_value < other.m_value;
    }

private:
    ListSortKey(Kind kind, qint64 value, const QString &text = QString());

    QString m_text;
    qint64 m_value = 0;
    Kind m_kind = None;
};
