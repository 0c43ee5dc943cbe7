#pragma once

#include "model/flistfktcolumn.h"

// An unsigned number cell (kind letters F, H). Only the digits of the text make the value, which
// wraps at 32 bits.
class FlistfktColNumH : public FlistfktColumn
{
public:
    static constexpr char DefaultKind = 'H';

    FlistfktColNumH();
    FlistfktColNumH(const QString &text, char kind, int alignment);

    static quint32 valueOf(const QString &text);

    void parse();

    bool lessThan(const FlistfktColumn &other) const override;
    bool equal(const FlistfktColumn &other) const override;
    int toInt() const override;

    quint32 value() const { return m_value; }

private:
    quint32 m_value = 0;
};

inline bool operator==(const FlistfktColNumH &left, const FlistfktColNumH &right)
{
    return left.equal(right);
}

inline bool operator<(const FlistfktColNumH &left, const FlistfktColNumH &right)
{
    return left.lessThan(right);
}

Q_DECLARE_METATYPE(FlistfktColNumH)
