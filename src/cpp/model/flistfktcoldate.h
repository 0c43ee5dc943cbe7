#pragma once

#include "model/flistfktcolumn.h"

#include <QDateTime>

// A date cell (kind letters A, D, Q, e): the text read with the format of its letter. The value
// is the wall-clock time as written, free of the local time zone, so every written time exists
// and sorts in written order; text that does not fit gives an invalid value, which sorts first.
class FlistfktColDate : public FlistfktColumn
{
public:
    static constexpr char DefaultKind = 'D';

    FlistfktColDate();
    FlistfktColDate(const QString &text, char kind, int alignment);

    static QString formatOf(char kind);
    // The value of a cell of this kind with this text; invalid when the text does not fit.
    static QDateTime valueOf(const QString &text, char kind);
    // As valueOf for text in ASCII bytes, when it has the usual written form of its kind (two
    // digits for each part but the year's four); false for any other form.
    static bool fixedValueOf(const char *text, int length, char kind, QDateTime *value);

    void parse();

    bool lessThan(const FlistfktColumn &other) const override;
    bool equal(const FlistfktColumn &other) const override;

    QDateTime dateTime() const { return m_dateTime; }
    QString format() const { return m_format; }

private:
    QDateTime m_dateTime;
    QString m_format;
};

inline bool operator==(const FlistfktColDate &left, const FlistfktColDate &right)
{
    return left.equal(right);
}

inline bool operator<(const FlistfktColDate &left, const FlistfktColDate &right)
{
    return left.lessThan(right);
}

Q_DECLARE_METATYPE(FlistfktColDate)
