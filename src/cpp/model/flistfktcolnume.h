#pragma once

#include "model/flistfktcolumn.h"

// A signed number cell (kind letters E, G). Digits anywhere in the text make the value, a '-'
// anywhere makes it negative, everything else is skipped; the value wraps at 32 bits.
class FlistfktColNumE : public FlistfktColumn
{
public:
    static constexpr char DefaultKind = 'E';

    FlistfktColNumE();
    FlistfktColNumE(const QString &text, char kind, int alignment);

    static qint32 valueOf(const QString &text);

    void parse();

    bool lessThan(const FlistfktColumn &other) const override;
    bool equal(const FlistfktColumn &other) const override;
    int toInt() const override;

    qint32 value() const { return m_value; }

private:
    qint32 m_value = 0;
};

inline bool operator==(const FlistfktColNumE &left, const FlistfktColNumE &right)
{
    return left.equal(right);
}

inline bool operator<(const FlistfktColNumE &left, const FlistfktColNumE &right)
{
    return left.lessThan(right);
}

Q_DECLARE_METATYPE(FlistfktColNumE)
