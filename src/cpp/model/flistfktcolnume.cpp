/*
 * Parses the text into a signed number in the constructor; order and equality between cells of
 * this class then use that number, while toInt reads the text again.
 */
#include "model/flistfktcolnume.h"

FlistfktColNumE::FlistfktColNumE() : FlistfktColumn(DefaultKind) {}

FlistfktColNumE::FlistfktColNumE(const QString &text, char kind, int alignment)
    : FlistfktColumn(text, kind, alignment)
{
    parse();
}

qint32 FlistfktColNumE::valueOf(const QString &text)
{
    quint32 value = 0;
    bool negative = false;
    for (const char c : text.toLocal8Bit()) {
        if (c >= '0' && c <= '9')
            value = value * 10 + quint32(c - '0');
        else if (c == '-')
            negative = true;
    }
    // Negating the unsigned value wraps instead of overflowing. For "1-2" the loop leaves 12 with
    // the sign set, so the result is -12.
    return qint32(negative ? 0u - value : value);
}

void FlistfktColNumE::parse()
{
    m_value = valueOf(text());
}

bool FlistfktColNumE::lessThan(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColNumE *>(&other);
    return cell ? m_value < cell->m_value : FlistfktColumn::lessThan(other);
}

bool FlistfktColNumE::equal(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColNumE *>(&other);
    return cell ? m_value == cell->m_value : FlistfktColumn::equal(other);
}

int FlistfktColNumE::toInt() const
{
    // Stricter than valueOf: "12 kg" gives 0 here but 12 there.
    return text().toInt();
}
