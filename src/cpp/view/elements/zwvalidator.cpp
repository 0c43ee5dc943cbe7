/*
 * Filters keystrokes for a field by judging a single character, the one left of the cursor,
 * against the set its type letter allows. Letter and decimals are both unpacked from the format
 * word, and the verdict is Acceptable or Invalid, without an intermediate state.
 */
#include "view/elements/zwvalidator.h"

ZWValidator::ZWValidator(qint32 count, qint32 length, qint32 format, QObject *parent)
    : QDoubleValidator(parent), m_count(count), m_length(length), m_format(format)
{
    setDecimals(fieldDecimals());
}

QValidator::State ZWValidator::validate(QString &input, int &pos) const
{
    // With the cursor at 0 no character stands before it, so an emptied field passes.
    if (pos <= 0 || pos > input.size())
        return Acceptable;
    const QChar c = input.at(pos - 1);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool blank = c == QLatin1Char(' ');
    // Format 0x0246 is letter 'F' with 2 decimals and takes a comma; 0x0046 does not.
    const bool comma = c == QLatin1Char(',') && fieldDecimals() > 0;
    bool ok;
    switch (typeLetter()) {
    case 'A':
    case 'e':
        ok = digit || blank || c == QLatin1Char('/') || c == QLatin1Char('.');
        break;
    case 'D':
        ok = digit || blank || c == QLatin1Char('.');
        break;
    case 'T':
    case 't':
        ok = digit || blank || c == QLatin1Char(':');
        break;
    case 'Y':
    case 'h':
        ok = digit || blank || c == QLatin1Char('.') || comma
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        break;
    case '9':
    case 'F':
    case 'H':
        ok = digit || blank || c == QLatin1Char('.') || comma;
        break;
    case 'E':
    case 'G':
        ok = digit || blank || c == QLatin1Char('.') || comma || c == QLatin1Char('+')
            || c == QLatin1Char('-');
        break;
    default:
        ok = true;
        break;
    }
    return ok ? Acceptable : Invalid;
}
