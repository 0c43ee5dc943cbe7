#include "model/flistfktcoltime.h"

FlistfktColTime::FlistfktColTime() : FlistfktColumn(DefaultKind) {}

FlistfktColTime::FlistfktColTime(const QString &text, char kind, int alignment)
    : FlistfktColumn(text, kind, alignment)
{
    parse();
}

quint32 FlistfktColTime::valueOf(const QString &text)
{
    // Unsigned arithmetic wraps, and the low 32 bits of the sum do not depend on the high bits
    // of the terms, so any number of parts is summed without overflow.
    const QVector<QStringRef> parts = text.splitRef(QLatin1Char(':'));
    quint64 seconds = 0;
    quint64 weight = 1;
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        bool ok = false;
        const qint64 number = part->toLongLong(&ok);
        if (ok)
            seconds += quint64(number) * weight;
        weight *= 60;
    }
    return quint32(seconds);
}

void FlistfktColTime::parse()
{
    m_value = valueOf(text());
}

bool FlistfktColTime::lessThan(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColTime *>(&other);
    return cell ? m_value < cell->m_value : FlistfktColumn::lessThan(other);
}

bool FlistfktColTime::equal(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColTime *>(&other);
    return cell ? m_value == cell->m_value : FlistfktColumn::equal(other);
}
