// The rows the list benchmarks send: 20 columns, a number, a date, a name, an amount, a time, a
// text whose order has nothing to do with the order the rows arrive in, and short fillers.
#pragma once

#include "listtestrecords.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace ListBenchRows {

constexpr int BenchColumns = 20;
constexpr int DateColumn = 1;
constexpr int NumberColumn = 3;
// Texts whose order has nothing to do with the order the rows arrive in.
constexpr int TextColumn = 5;

inline QList<ListTestRecords::Column> columns()
{
    QList<ListTestRecords::Column> result = {{"Nr", 'E', 8}, {"Datum", 'D', 10}, {"Name", 'X', 20},
                                             {"Betrag", 'E', 8}, {"Zeit", 't', 8}};
    for (int c = result.size(); c < BenchColumns; ++c)
        result.append({QStringLiteral("Feld %1").arg(c), 'X', 8});
    return result;
}

// The products wrap around as 32-bit numbers, computed unsigned: a signed product past the int
// range is undefined, and the compiler may then make a loop over the rows endless.
inline qint32 wrapped(int i, quint32 factor)
{
    return qint32(quint32(i) * factor);
}

inline QStringList row(int i)
{
    QStringList cells = {QString::number(i), QDate(2000, 1, 1).addDays(wrapped(i, 7919) % 9000).toString(QStringLiteral("dd.MM.yyyy")),
                         i % 1000 == 7 ? QStringLiteral("Sonderkunde %1").arg(i) : QStringLiteral("Kunde %1").arg(i),
                         QString::number(wrapped(i, 104729) % 2000001 - 1000000),
                         QStringLiteral("%1:%2:00").arg(i % 24).arg(i % 60)};
    QString scattered(8, QLatin1Char('a'));
    quint32 hash = quint32(wrapped(i, 2654435761u));
    for (QChar &letter : scattered) {
        letter = QLatin1Char(char('a' + hash % 26));
        hash /= 26;
    }
    cells.append(scattered);
    for (int c = cells.size(); c < BenchColumns; ++c)
        cells.append(QStringLiteral("F%1-%2").arg(c).arg(i % 97));
    return cells;
}

} // namespace ListBenchRows
