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

void FlistfktColDate::parse()
{
    m_format = formatOf(kind());
    const QString text = this->text();
    // Date and time are read apart: read as one local time, a time in the hour skipped when
    // summer time begins would be invalid.
    const int formatBlank = m_format.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (formatBlank < 0) {
        date = QDate::fromString(text, m_format);
    } else {
        const int textBlank = text.indexOf(QLatin1Char(' '));
        if (textBlank >= 0) {
            date = QDate::fromString(text.left(textBlank), m_format.left(formatBlank));
            time = QTime::fromString(text.mid(textBlank + 1), m_format.mid(formatBlank + 1));
        }
    }
    m_dateTime = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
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
