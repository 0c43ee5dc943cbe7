/*
 * A list column that shows a date as text but sorts by its value. The kind letter selects the
 * format, and parse turns the text into a QDateTime that lessThan and equal compare. Text in the
 * usual fixed-width form is read directly; valueOf hands other text to Qt's parser, while
 * fixedValueOf just reports that it did not fit. Text that names no real date gives an invalid
 * value, which sorts before all valid ones.
 */
#include "model/flistfktcoldate.h"

FlistfktColDate::FlistfktColDate() : FlistfktColumn(DefaultKind), m_format(formatOf(DefaultKind)) {}

FlistfktColDate::FlistfktColDate(const QString &text, char kind, int alignment)
    : FlistfktColumn(text, kind, alignment)
{
    parse();
}

// parseFixed repeats the separator, the month order and the length of these formats, so a new kind
// has to be added in both places.
QString FlistfktColDate::formatOf(char kind)
{
    switch (kind) {
    case 'A':
        return QStringLiteral("MM/dd/yyyy");
    case 'Q':
        return QStringLiteral("dd.MM.yyyy hh:mm:ss");
    case 'e':
        return QStringLiteral("dd/MM/yyyy");
    default:
        return QStringLiteral("dd.MM.yyyy");
    }
}

namespace {

// Two digits at a position, -1 when they are not.
template <typename Text>
int twoDigits(const Text &text, int at)
{
    const char16_t a = text(at);
    const char16_t b = text(at + 1);
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a - u'0') * 10 + (b - u'0');
}

// The usual written form of every format (two-digit day, month, hour, minute and second, a
// four-digit year) read directly: the general parser costs a long list dozens of microseconds
// a row. Anything else is left to the general parser. `text` gives the code unit at a position.
template <typename Text>
bool parseFixed(const Text &text, int size, char kind, QDate *date, QTime *time)
{
    const bool withTime = kind == 'Q';
    // The length test must come first: the later look-ups use fixed positions and check no bounds.
    if (size != (withTime ? 19 : 10))
        return false;
    const char16_t separator = kind == 'A' || kind == 'e' ? u'/' : u'.';
    if (text(2) != separator || text(5) != separator)
        return false;
    const int first = twoDigits(text, 0);
    const int second = twoDigits(text, 3);
    const int century = twoDigits(text, 6);
    const int year = twoDigits(text, 8);
    if (first < 0 || second < 0 || century < 0 || year < 0)
        return false;
    // For "12/31/2024" first is 12, second 31, century 20 and year 24; kind A takes the 12 as the
    // month, kind e as the day.
    const bool monthFirst = kind == 'A';
    *date = QDate(century * 100 + year, monthFirst ? first : second, monthFirst ? second : first);
    if (!withTime) {
        *time = QTime(0, 0);
        return true;
    }
    if (text(10) != u' ' || text(13) != u':' || text(16) != u':')
        return false;
    const int hour = twoDigits(text, 11);
    const int minute = twoDigits(text, 14);
    const int secondOfMinute = twoDigits(text, 17);
    if (hour < 0 || minute < 0 || secondOfMinute < 0)
        return false;
    *time = QTime(hour, minute, secondOfMinute);
    return true;
}

// Text of the right shape can still name no date: "31.02.2024" passes parseFixed, QDate is
// invalid, and the result is an invalid QDateTime without a try by the general parser. UTC has no
// skipped hours, so a valid date and time always combine.
QDateTime valueOfParts(const QDate &date, const QTime &time)
{
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

} // namespace

QDateTime FlistfktColDate::valueOf(const QString &text, char kind)
{
    QDate fixedDate;
    QTime fixedTime;
    if (parseFixed([&text](int at) { return char16_t(text.at(at).unicode()); }, text.size(), kind, &fixedDate,
                   &fixedTime))
        return valueOfParts(fixedDate, fixedTime);
    // Date and time are read apart: read as one local time, a time in the hour skipped when
    // summer time begins would be invalid.
    const QString format = formatOf(kind);
    const int formatBlank = format.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (formatBlank < 0) {
        date = QDate::fromString(text, format);
    } else {
        // A text without a blank lacks its time part; the date then stays null and the result is
        // invalid, not midnight.
        const int textBlank = text.indexOf(QLatin1Char(' '));
        if (textBlank >= 0) {
            date = QDate::fromString(text.left(textBlank), format.left(formatBlank));
            time = QTime::fromString(text.mid(textBlank + 1), format.mid(formatBlank + 1));
        }
    }
    return valueOfParts(date, time);
}

bool FlistfktColDate::fixedValueOf(const char *text, int length, char kind, QDateTime *value)
{
    QDate date;
    QTime time;
    // The cast through quint8 keeps a byte above 127 from being sign-extended where char is
    // signed. On false the caller's value is left untouched.
    if (!parseFixed([text](int at) { return char16_t(quint8(text[at])); }, length, kind, &date, &time))
        return false;
    *value = valueOfParts(date, time);
    return true;
}

void FlistfktColDate::parse()
{
    m_format = formatOf(kind());
    m_dateTime = valueOf(text(), kind());
}

bool FlistfktColDate::lessThan(const FlistfktColumn &other) const
{
    const auto *date = dynamic_cast<const FlistfktColDate *>(&other);
    if (!date)
        return FlistfktColumn::lessThan(other);
    // Nothing sorts before an invalid date, not even another invalid one; this keeps the order
    // strict, as sorting requires.
    if (!date->m_dateTime.isValid())
        return false;
    return !m_dateTime.isValid() || m_dateTime < date->m_dateTime;
}

bool FlistfktColDate::equal(const FlistfktColumn &other) const
{
    const auto *date = dynamic_cast<const FlistfktColDate *>(&other);
    if (!date)
        return FlistfktColumn::equal(other);
    // Two invalid dates are equal whatever their texts, which matches lessThan, where neither
    // comes first.
    if (!m_dateTime.isValid() || !date->m_dateTime.isValid())
        return m_dateTime.isValid() == date->m_dateTime.isValid();
    return m_dateTime == date->m_dateTime;
}
