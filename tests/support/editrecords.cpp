/*
 * Assembles the records that open an edit window, carry its text and arrange the window area. Each
 * builder fills a record at fixed offsets; chunks() cuts a text and leaves each piece to chunk().
 */
#include "editrecords.h"

#include "clientrecords.h"

namespace EditRecords {

QByteArray edit(quint32 evnr, quint8 type, quint8 options, const QByteArray &name, const QByteArray &path,
                const QList<TestRecords::HeaderButton> &buttons)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(type);
    record[10] = char(options);
    TestRecords::setTextField(record, 312, 128, name);
    TestRecords::setTextField(record, 440, 256, path);
    TestRecords::setTextField(record, 696, 256, name);
    // The edit record embeds a window record without its first 48 bytes; the 3080 bytes put in at
    // 952 end at 4032, the record's size.
    const QByteArray window = TestRecords::window(evnr, 8, 0x03, 0x04, name, buttons);
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

QByteArray chunk(quint32 evnr, quint8 kind, quint8 flags, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    TestRecords::setField<quint32>(record, 8, evnr);
    record[18] = char(kind);
    record[19] = char(flags);
    record.replace(20, bytes.size(), bytes);
    return record;
}

QList<QByteArray> chunks(quint32 evnr, const QByteArray &text, quint8 kind)
{
    QList<QByteArray> list;
    // An empty text still gives one chunk, flagged 5 as first and last at once. A text of 16365
    // bytes gives two: 16364 bytes with flag 1, then a single byte with flag 4.
    for (int offset = 0; offset == 0 || offset < text.size(); offset += ChunkRoom) {
        const quint8 flags = quint8((offset == 0 ? 1 : 0) | (offset + ChunkRoom >= text.size() ? 4 : 0));
        list.append(chunk(evnr, kind, flags, text.mid(offset, ChunkRoom)));
    }
    return list;
}

QByteArray arrangement(quint8 modus, quint8 layout, quint8 type, quint8 childType, quint32 child, double factor)
{
    QByteArray record = TestRecords::record('w', 2, 24);
    record[8] = char(modus);
    record[9] = char(layout);
    record[10] = char(type);
    record[11] = char(childType);
    TestRecords::setField<quint32>(record, 12, child);
    TestRecords::setField<double>(record, 16, factor);
    return record;
}

QByteArray showAll()
{
    QByteArray command = ClientRecords::blank('f', 10);
    command[8] = 0x01;
    return command;
}

} // namespace EditRecords
