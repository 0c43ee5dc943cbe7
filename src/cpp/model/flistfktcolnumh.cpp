/*
 * Parses the text into an unsigned number in the constructor; lessThan and equal use it between
 * cells of this class and fall back to the text comparison of the base for others.
 */
#include "model/flistfktcolnumh.h"

FlistfktColNumH::FlistfktColNumH() : FlistfktColumn(DefaultKind) {}

FlistfktColNumH::FlistfktColNumH(const QString &text, char kind, int alignment)
    : FlistfktColumn(text, kind, alignment)
{
    parse();
}

quint32 FlistfktColNumH::valueOf(const QString &text)
{
    quint32 value = 0;
    for (const char c : text.toLocal8Bit()) {
        // A '-' is skipped like other non-digits, so "-5" and "5" both give 5.
        if (c >= '0' && c <= '9')
            value = value * 10 + quint32(c - '0');
    }
    return value;
}

void FlistfktColNumH::parse()
{
    m_value = valueOf(text());
}

bool FlistfktColNumH::lessThan(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColNumH *>(&other);
    return cell ? m_value < cell->m_value : FlistfktColumn::lessThan(other);
}

bool FlistfktColNumH::equal(const FlistfktColumn &other) const
{
    const auto *cell = dynamic_cast<const FlistfktColNumH *>(&other);
    return cell ? m_value == cell->m_value : FlistfktColumn::equal(other);
}

int FlistfktColNumH::toInt() const
{
    return text().toInt();
}
