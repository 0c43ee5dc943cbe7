/*
 * Builds whole dialog records by writing each value at its fixed byte offset. Both builders store
 * the claimed number of entries apart from the entries themselves and bound their copying loops by
 * the room in the record, so a test can also send a count that disagrees with the content.
 */
#include "dialogrecords.h"

#include "testrecords.h"

namespace DialogRecords {

using TestRecords::setField;
using TestRecords::setTextField;

QByteArray input(quint32 window, const QList<Field> &fields, quint8 secondKey, quint8 flags, int count)
{
    QByteArray record = TestRecords::record('f', 7, 5448);
    setField<quint32>(record, 8, window);
    record[17] = char(flags);
    record[18] = 2;
    record[19] = char(count < 0 ? fields.size() : count);
    record[20] = 38;
    record[21] = char(secondKey);
    setTextField(record, 24, 64, "Adresse");
    setTextField(record, 88, 32, "Speichern");
    setTextField(record, 120, 32, "Verwerfen");
    // Sixteen entries fill the record exactly: captions end at 328 + 16 * 64 = 1352, contents at
    // 1352 + 16 * 256 = 5448.
    for (int i = 0; i < qMin(int(fields.size()), 16); ++i) {
        record[280 + i] = 20;
        record[312 + i] = char(fields.at(i).kind);
        setTextField(record, 328 + 64 * i, 64, fields.at(i).caption);
        setTextField(record, 1352 + 256 * i, 256, fields.at(i).content);
    }
    return record;
}

QByteArray choice(quint32 window, const QList<QByteArray> &captions, const QList<QByteArray> &toolTips)
{
    QByteArray record = TestRecords::record('f', 1, 1344);
    setField<quint32>(record, 8, window);
    record[12] = char(captions.size());
    record[13] = 1;
    setTextField(record, 16, 64, "Auswahl");
    // Captions past the tenth are dropped, though byte 12 still counts them.
    for (int i = 0; i < qMin(int(captions.size()), 10); ++i)
        setTextField(record, 112 + 32 * i, 32, captions.at(i));
    for (int i = 0; i < qMin(int(toolTips.size()), 10); ++i)
        setTextField(record, 448 + 64 * i, 64, toolTips.at(i));
    setTextField(record, 1088, 256, "Soll der Satz gespeichert werden?");
    return record;
}

} // namespace DialogRecords
