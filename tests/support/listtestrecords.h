/*
 * Builds list records as raw byte arrays, writing multi-byte fields at fixed offsets in the host's
 * byte order. The definition is filled in a record object and copied out of its buffer, while rows
 * and bulk rows start as zeroed arrays of fixed size. For many rows, bulkRecordsOf gathers batches
 * and hands each to bulkRows. The functions share no state, and only the window number passed in
 * ties their records together.
 */
#pragma once

#include "records/zwqrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

// Records of the list windows as a server writes them: the list definition (f/8), its rows
// (f/9) and bulk rows (s/8 kind 2).
namespace ListTestRecords {

struct Column
{
    QString title;
    char kind = 'X';
    // Width of the column in the definition; listRow takes its widths separately, so a test using
    // both has to pass matching numbers.
    quint16 bytes = 10;
    double mm = 0.0;
    quint8 align = 0;
    quint8 flags = 0;
};

inline QByteArray listDefinition(quint32 window, const QList<Column> &columns, quint8 function = 1,
                                 quint8 flagsA = 0, quint8 flagsB = 0, qint8 sortColumn = -1, quint8 descending = 0)
{
    ZWQbcflist record;
    char *bytes = record.getPackage();
    bytes[10] = char(flagsA);
    bytes[11] = char(flagsB);
    bytes[12] = char(-1);
    bytes[13] = char(columns.size());
    bytes[15] = char(sortColumn);
    bytes[16] = char(descending);
    const qint32 noMark = -1;
    std::memcpy(bytes + 28, &noMark, 4);
    // The per-column tables lie back to back with 48 entries each: 1808 + 48 * 8 = 2192, where the
    // widths begin. A 49th column would write into the next table.
    for (int i = 0; i < columns.size() && i < 48; ++i) {
        const Column &c = columns.at(i);
        std::memcpy(bytes + 1808 + 8 * i, &c.mm, 8);
        std::memcpy(bytes + 2192 + 2 * i, &c.bytes, 2);
        bytes[2288 + i] = c.kind;
        bytes[2384 + i] = char(c.align);
        bytes[2432 + i] = char(c.flags);
        // Title slots are 32 bytes apart, so the cut at 31 leaves the last byte of each slot
        // untouched.
        const QByteArray title = c.title.toUtf8().left(31);
        std::memcpy(bytes + 2480 + 32 * i, title.constData(), size_t(title.size()));
    }
    std::memcpy(bytes + 10160, &window, 4);
    bytes[10160 + 4] = 7;
    bytes[10160 + 5] = char(function);
    // A deep copy, since the buffer belongs to the local record.
    return QByteArray(bytes, record.recordSize());
}

// A row: the texts packed blank-padded into the column widths, Latin-1 unless utf8.
inline QByteArray listRow(quint32 window, quint8 function, qint32 ind, const QStringList &texts,
                          const QList<quint16> &widths, bool utf8 = false, quint8 marked = 0)
{
    QByteArray record(2076, '\0');
    const quint32 lenc = 2076;
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 'f';
    record[5] = 9;
    record[6] = utf8 ? 1 : 0;
    std::memcpy(record.data() + 8, &window, 4);
    record[13] = char(function);
    std::memcpy(record.data() + 16, &ind, 4);
    record[22] = char(marked);
    int offset = 28;
    for (int i = 0; i < texts.size() && i < widths.size() && offset < 2076; ++i) {
        // Padding and cutting both work on encoded bytes, so a cell fills exactly its width:
        // widths 10 and 5 put cells at 28 and 38.
        const QByteArray text = (utf8 ? texts.at(i).toUtf8() : texts.at(i).toLatin1()).leftJustified(widths.at(i), ' ', true);
        std::memcpy(record.data() + offset, text.constData(), size_t(std::min(text.size(), 2076 - offset)));
        offset += widths.at(i);
    }
    return record;
}

// Bulk rows: every row's cells as NUL-terminated texts, one after another.
inline QByteArray bulkRows(quint32 window, const QList<QStringList> &rows, bool clearFirst = false)
{
    QByteArray payload;
    for (const QStringList &row : rows)
        for (const QString &cell : row)
            payload += cell.toLatin1() + '\0';
    QByteArray record(16384, '\0');
    // The length covers the 20 header bytes and the payload, so 100 bytes of cells give 120,
    // though the array stays 16384 bytes long.
    const quint32 lenc = quint32(std::min(16384, 20 + payload.size()));
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 8;
    std::memcpy(record.data() + 8, &window, 4);
    const quint16 count = quint16(rows.size());
    std::memcpy(record.data() + 16, &count, 2);
    record[18] = 2;
    record[19] = clearFirst ? 1 : 0;
    std::memcpy(record.data() + 20, payload.constData(), size_t(std::min(payload.size(), 16364)));
    return record;
}

// The rows 0 to count - 1 that row(i) gives, in bulk records of at most payloadLimit bytes of
// rows (and 65,535 rows) each, as a server fills them.
template <typename RowOf>
std::vector<QByteArray> bulkRecordsOf(quint32 window, int count, int payloadLimit, RowOf row)
{
    std::vector<QByteArray> records;
    QList<QStringList> batch;
    int payload = 0;
    for (int i = 0; i < count; ++i) {
        QStringList cells = row(i);
        // One separator between cells plus one for the last terminator: "ab" and "c" give 4 + 1 =
        // 5, the bytes bulkRows writes.
        const int size = cells.join(QLatin1Char('.')).size() + 1;
        // Checked before the row is added, so rows stay whole as long as payloadLimit is at most
        // 16364, the room bulkRows has. The row count field holds 16 bits, hence 65535.
        if (payload + size > payloadLimit || batch.size() == 65535) {
            records.push_back(bulkRows(window, batch));
            batch.clear();
            payload = 0;
        }
        batch.append(cells);
        payload += size;
    }
    // Sends the last batch; a count of 0 still yields one record, without rows.
    records.push_back(bulkRows(window, batch));
    return records;
}

} // namespace ListTestRecords
