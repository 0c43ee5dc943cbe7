#include "model/flistfktcoldate.h"

FlistfktColDate::FlistfktColDate() : FlistfktColumn(DefaultKind), m_format(formatOf(DefaultKind)) {}

FlistfktColDate::FlistfktColDate(const QString &text, char kind, int alignment)
    : FlistfktColumn(text, kind, alignment)
{
    parse();
}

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
int twoDigits(const QString &text, int at)
{
    const QChar a = text.at(at);
    const QChar b = text.at(at + 1);
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

// The usual written form of every format (two-digit day, month, hour, minute and second, a
// four-digit year) read directly: the general parser costs a long list dozens of microseconds
// a row. Anything else is left to the general parser.
bool parseFixed(const QString &text, char kind, QDate *date, QTime *time)
{
    const bool withTime = kind == 'Q';
    if (text.size() != (withTime ? 19 : 10))
        return false;
    const QChar separator = kind == 'A' || kind == 'e' ? QLatin1Char('/') : QLatin1Char('.');
    if (text.at(2) != separator || text.at(5) != separator)
        return false;
    const int first = twoDigits(text, 0);
    const int second = twoDigits(text, 3);
    const int century = twoDigits(text, 6);
    const int year = twoDigits(text, 8);
    if (first < 0 || second < 0 || century < 0 || year < 0)
        return false;
    const bool monthFirst = kind == 'A';
    *date = QDate(century * 100 + year, monthFirst ? first : second, monthFirst ? second : first);
    if (!withTime) {
        *time = QTime(0, 0);
        return true;
    }
    if (text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return false;
    const int hour = twoDigits(text, 11);
    const int minute = twoDigits(text, 14);
    const int secondOfMinute = twoDigits(text, 17);
    if (hour < 0 || minute < 0 || secondOfMinute < 0)
        return false;
    *time = QTime(hour, minute, secondOfMinute);
    return true;
}

} // namespace

QDateTime FlistfktColDate::valueOf(const QString &text, char kind)
{
    QDate fixedDate;
    QTime fixedTime;
    if (parseFixed(text, kind, &fixedDate, &fixedTime))
        return fixedDate.isValid() && fixedTime.isValid() ? QDateTime(fixedDate, fixedTime, Qt::UTC) : QDateTime();
    // Date and time are read apart: read as one local time, a time in the hour skipped when
    // summer time begins would be invalid.
    const QString format = formatOf(kind);
    const int formatBlank = format.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (formatBlank < 0) {
        date = QDate::fromString(text, format);
    } else {
        const int textBlank = text.indexOf(QLatin1Char(' '));
        if (textBlank >= 0) {
            date = QDate::fromString(text.left(textBlank), format.left(formatBlank));
            time = QTime::fromString(text.mid(textBlank + 1), format.mid(formatBlank + 1));
        }
    }
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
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
    if (!date->m_dateTime.isValid())
        return false;
    return !m_dateTime.isValid() || m_dateTime < date->m_dateTime;
}

bool FlistfktColDate::equal(const FlistfktColumn &other) const
{
    const auto *date = dynamic_cast<const FlistfktColDate *>(&other);
    if (!date)
        return FlistfktColumn::equal(other);
    if (!m_dateTime.isValid() || !date->m_dateTime.isValid())
        return m_dateTime.isValid() == date->m_dateTime.isValid();
    return m_dateTime == date->m_dateTime;
}
