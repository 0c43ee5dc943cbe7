#pragma once

#include "model/flistfktcolumn.h"

// A time cell (kind letters T, t) worth seconds: the parts of the text between ':' count,
// from the right, as seconds, minutes, hours and further powers of 60.
class FlistfktColTime : public FlistfktColumn
{
public:
    static constexpr char DefaultKind = 't';

    FlistfktColTime();
    FlistfktColTime(const QString &text, char kind, int alignment);

    static quint32 valueOf(const QString &text);

    void parse();

    bool lessThan(const FlistfktColumn &other) const override;
    bool equal(const FlistfktColumn &other) const override;

    quint32 value() const { return m_value; }

private:
    quint32 m_value = 0;
};

inline bool operator==(const FlistfktColTime &left, const FlistfktColTime &right)
{
    return left.equal(right);
}

inline bool operator<(const FlistfktColTime &left, const FlistfktColTime &right)
{
    return left.lessThan(right);
}

Q_DECLARE_METATYPE(FlistfktColTime)
