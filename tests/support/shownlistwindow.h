// A list window of its own, filled with rows and shown, as the keyboard screen tests of the
// lists start from.
#pragma once

#include "clientrecords.h"
#include "listtestrecords.h"
#include "testrecords.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace ShownListWindow {

// The list definition of the window (title "Zeilen", 120 x 60 mm) announcing `rows` rows.
inline QByteArray definition(quint32 window, const QList<ListTestRecords::Column> &columns, int rows,
                             quint8 function)
{
    QByteArray record = ListTestRecords::listDefinition(window, columns, function);
    // A list record with window function 5 and no row count would clear the list.
    TestRecords::setField<qint32>(record, 24, rows);
    TestRecords::setTextField(record, 10160 + 72, 128, "Zeilen");
    record[10160 + 7] = 0x01;
    TestRecords::setField<double>(record, 10160 + 40, 120.0);
    TestRecords::setField<double>(record, 10160 + 48, 60.0);
    return record;
}

// The records that fill the window with the rows and show it: the definition, the rows, the
// definition again with function 5 and the record that shows everything.
inline QList<QByteArray> records(quint32 window, const QList<ListTestRecords::Column> &columns,
                                 const QList<QStringList> &rows)
{
    QList<quint16> widths;
    for (const ListTestRecords::Column &c : columns)
        widths.append(c.bytes);
    QList<QByteArray> records = {definition(window, columns, rows.size(), 1)};
    for (int i = 0; i < rows.size(); ++i)
        records.append(ListTestRecords::listRow(window, 1, i, rows.at(i), widths));
    records.append(definition(window, columns, rows.size(), 5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.append(showAll);
    return records;
}

} // namespace ShownListWindow
