/*
 * Builds one record for each kind of form element, together with the data records some of them
 * need: chart series and texts, SVG blocks, and the parts of a graf. Elements share the block that
 * putBlock() writes, at an offset that differs by kind, and the other values are set around it.
 * Data records instead refer to their element by its numbers. Several builders take a count or
 * length of their own, so a test can send a record that claims more or less than it holds.
 */
#include "formkindrecords.h"

#include "testrecords.h"

#include <algorithm>

using TestRecords::setField;
using TestRecords::setTextField;

namespace FormKindRecords {

namespace {

// The block takes 56 bytes from at: flags first, four numbers from at + 8, then position and size
// in millimetres as four doubles from at + 24. What follows a block in a record therefore starts
// at at + 56.
void putBlock(QByteArray &bytes, int at, const Place &place)
{
    bytes[at] = char(place.pos);
    bytes[at + 1] = char(place.sizmod);
    bytes[at + 7] = char(place.active ? 1 : 0);
    setField<qint32>(bytes, at + 8, place.evsub);
    setField<qint32>(bytes, at + 12, place.window);
    setField<qint32>(bytes, at + 16, place.layout);
    setField<qint32>(bytes, at + 20, place.parevsub);
    setField<double>(bytes, at + 24, place.mm.x());
    setField<double>(bytes, at + 32, place.mm.y());
    setField<double>(bytes, at + 40, place.mm.width());
    setField<double>(bytes, at + 48, place.mm.height());
}

// Takes 12 bytes, three floats from 0 to 1; pure red becomes 1, 0, 0. The colour's alpha is not
// written.
void putRgb(QByteArray &bytes, int at, const QColor &color)
{
    setField<float>(bytes, at, float(color.redF()));
    setField<float>(bytes, at + 4, float(color.greenF()));
    setField<float>(bytes, at + 8, float(color.blueF()));
}

} // namespace

QByteArray layout(const LayoutShape &shape)
{
    QByteArray bytes = TestRecords::record('g', 9, 288);
    bytes[9] = char(shape.typ);
    bytes[11] = 0x20;
    bytes[12] = char(shape.grox);
    bytes[13] = char(shape.groy);
    setField<quint16>(bytes, 14, shape.zeilen);
    if (shape.current)
        bytes[17] = 0x10;
    bytes[27] = char(shape.eigen);
    setField<quint16>(bytes, 30, shape.spalten);
    setField<qint32>(bytes, 32, shape.layevnr);
    Place place;
    // The layout's block is filled like any element's: its parent goes in as the layout it lies
    // in, and its own number as evsub, the same one as at byte 32.
    place.window = shape.window;
    place.layout = shape.parlayevnr;
    place.evsub = shape.layevnr;
    place.mm = QRectF(0, 0, shape.cellWidth, shape.cellHeight);
    // The width alone decides; a cell height without a width leaves sizmod at the default of
    // Place.
    if (shape.cellWidth > 0)
        place.sizmod = 19;
    putBlock(bytes, 40, place);
    // The one distance goes into four consecutive doubles, bytes 96 to 127, right behind the
    // block.
    for (int i = 0; i < 4; ++i)
        setField<double>(bytes, 96 + 8 * i, shape.abst);
    setTextField(bytes, 160, 128, shape.title.toUtf8());
    return bytes;
}

QByteArray rect(const Place &place, const QColor &color)
{
    QByteArray bytes = TestRecords::record('g', 4, 96);
    bytes[8] = 1; // flat fill
    setField<float>(bytes, 16, 1.0f);
    putRgb(bytes, 20, color);
    putBlock(bytes, 40, place);
    return bytes;
}

QByteArray line(const Place &place, const QVector<QPointF> &mm, const QColor &color, int count)
{
    QByteArray bytes = TestRecords::record('g', 22, 16112);
    bytes[9] = 0x08;
    setField<float>(bytes, 12, 1.0f);
    // The claimed number of points may differ from those written; a negative count means the true
    // number.
    setField<qint32>(bytes, 16, count < 0 ? mm.size() : count);
    putRgb(bytes, 20, color);
    setField<double>(bytes, 32, 0.5);
    putBlock(bytes, 56, place);
    // A thousand points of 16 bytes fill the record exactly: 112 + 16000 = 16112. Further points
    // are dropped, but the count still includes them.
    for (int i = 0; i < mm.size() && i < 1000; ++i) {
        setField<double>(bytes, 112 + 16 * i, mm.at(i).x());
        setField<double>(bytes, 112 + 16 * i + 8, mm.at(i).y());
    }
    return bytes;
}

QByteArray path(const Place &place, const QVector<PathCommand> &mm, const QColor &fill, int count)
{
    QByteArray bytes = TestRecords::record('g', 26, 14456);
    bytes[14] = 0x03; // filled and outlined
    setField<float>(bytes, 24, 1.0f);
    setField<qint32>(bytes, 28, count < 0 ? mm.size() : count);
    putRgb(bytes, 32, fill);
    putRgb(bytes, 44, Qt::black);
    setField<double>(bytes, 56, 0.25);
    putBlock(bytes, 64, place);
    for (int i = 0; i < mm.size() && i < 512; ++i) {
        // A command takes 28 bytes: its number, padding up to + 4, then six floats. The 512 that
        // fit end at 120 + 14336 = 14456, the record's size.
        const int at = 120 + 28 * i;
        bytes[at] = char(mm.at(i).number);
        // All six values are written whatever the command, so those it does not use must be set in
        // PathCommand too.
        for (int k = 0; k < 6; ++k)
            setField<float>(bytes, at + 4 + 4 * k, mm.at(i).c[k]);
    }
    return bytes;
}

QByteArray graf(const Place &place)
{
    QByteArray bytes = TestRecords::record('g', 27, 72);
    putBlock(bytes, 16, place);
    return bytes;
}

// The start shared by the parts of a graf: function, structure, type and id in bytes 8 to 15. The
// callers put their own values behind it, from byte 16 on.
static QByteArray grafPart(quint16 typ, quint8 stru, quint8 fkt, qint32 id)
{
    QByteArray bytes = TestRecords::record('g', 28, 72);
    bytes[8] = char(fkt);
    bytes[9] = char(stru);
    setField<quint16>(bytes, 10, typ);
    setField<qint32>(bytes, 12, id);
    return bytes;
}

QByteArray grafBrush(const QColor &color)
{
    // The brush has the fixed id 1, so a second one in the same graf would carry the same id.
    QByteArray bytes = grafPart(1, 2, 0, 1);
    putRgb(bytes, 20, color);
    setField<float>(bytes, 32, 1.0f);
    return bytes;
}

QByteArray grafRect(const QRectF &mm, qint32 id)
{
    QByteArray bytes = grafPart(257, 5, 0, id);
    setField<float>(bytes, 16, float(mm.x()));
    setField<float>(bytes, 20, float(mm.y()));
    setField<float>(bytes, 24, float(mm.width()));
    setField<float>(bytes, 28, float(mm.height()));
    return bytes;
}

QByteArray grafPath(quint8 fkt, quint32 index, quint8 command, const QRectF &mm)
{
    // The id is 0 here; commands of a path are told apart by the index at byte 20.
    QByteArray bytes = grafPart(515, 6, fkt, 0);
    bytes[16] = char(command);
    setField<quint32>(bytes, 20, index);
    setField<float>(bytes, 24, float(mm.x()));
    setField<float>(bytes, 28, float(mm.y()));
    setField<float>(bytes, 32, float(mm.width()));
    setField<float>(bytes, 36, float(mm.height()));
    return bytes;
}

QByteArray chart(const Place &place, quint8 kind, double minimum, double maximum, qint16 count,
                 quint8 axisFlags, qint16 legend, quint8 unit)
{
    QByteArray bytes = TestRecords::record('g', 17, 1760);
    bytes[9] = char(kind);
    setField<qint16>(bytes, 30, legend);
    // The two axes lie 40 bytes apart and get the same flags, unit, count and range.
    for (const int axis : {48, 88}) {
        bytes[axis] = char(axisFlags);
        bytes[axis + 1] = char(unit);
        setField<qint16>(bytes, axis + 6, count);
        setField<double>(bytes, axis + 24, minimum);
        setField<double>(bytes, axis + 32, maximum);
    }
    putBlock(bytes, 168, place);
    const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen};
    // Colours sit 48 bytes apart, counted from 1: the first lands at 176 + 48 = 224, just behind
    // the block that starts at 168.
    for (int n = 1; n <= 3; ++n)
        putRgb(bytes, 176 + 48 * n, colours[n - 1]);
    return bytes;
}

QByteArray chartSeries(qint32 layout, qint32 chart, quint8 number, const QVector<QPair<double, double>> &bars,
                       qint8 color, int count)
{
    QByteArray bytes = TestRecords::record('g', 18, 6432);
    setField<qint32>(bytes, 12, layout);
    setField<qint32>(bytes, 16, chart);
    // Gives "Reihe1" for number 1; the field has eight bytes, enough for the word and up to three
    // digits.
    setTextField(bytes, 20, 8, "Reihe" + QByteArray::number(number));
    bytes[29] = char(number);
    setField<quint16>(bytes, 30, quint16(count < 0 ? bars.size() : count));
    // Entries of 32 bytes start at 32, and 200 of them end at 6432, the record's size. Each holds
    // the colour and a pair of doubles at + 8 and + 16.
    for (int i = 0; i < bars.size() && i < 200; ++i) {
        bytes[32 + 32 * i] = char(color);
        setField<double>(bytes, 32 + 32 * i + 8, bars.at(i).first);
        setField<double>(bytes, 32 + 32 * i + 16, bars.at(i).second);
    }
    return bytes;
}

QByteArray chartTexts(qint32 layout, qint32 chart, quint8 number, const QStringList &shorts,
                      const QStringList &longs, int count)
{
    QByteArray bytes = TestRecords::record('g', 20, 13848);
    setField<qint32>(bytes, 12, layout);
    setField<qint32>(bytes, 16, chart);
    bytes[21] = char(number);
    setField<quint16>(bytes, 22, quint16(count < 0 ? shorts.size() : count));
    for (int i = 0; i < shorts.size() && i < 48; ++i) {
        setTextField(bytes, 24 + 288 * i, 32, shorts.at(i).toLatin1());
        // value() gives an empty text where longs is shorter than shorts, so the long texts may be
        // left out.
        setTextField(bytes, 24 + 288 * i + 32, 256, longs.value(i).toLatin1());
    }
    return bytes;
}

QByteArray svg(const Place &place, quint8 fkt, quint8 overlay)
{
    QByteArray bytes = TestRecords::record('g', 21, 104);
    bytes[8] = char(fkt);
    bytes[12] = char(overlay);
    putBlock(bytes, 24, place);
    return bytes;
}

// Cuts the document into s/8 records of at most perBlock bytes, each with room for exactly its own
// part. Ten bytes with perBlock 4 give parts of 4, 4 and 2 with flags 1, 0 and 4. perBlock must be
// above zero, or the loop never gets to the end of the document.
QList<QByteArray> svgBlocks(qint32 window, qint32 evsub, quint16 overlay, const QByteArray &document, int perBlock)
{
    QList<QByteArray> blocks;
    int at = 0;
    // The test comes last so that an empty document still yields one block, flagged 5 as both
    // first and last.
    do {
        const QByteArray part = document.mid(at, perBlock);
        QByteArray bytes = TestRecords::record('s', 8, 20 + part.size());
        setField<qint32>(bytes, 8, window);
        setField<qint32>(bytes, 12, evsub);
        setField<quint16>(bytes, 16, overlay);
        bytes[18] = 8;
        quint8 flags = 0;
        if (at == 0)
            flags |= 0x01;
        if (at + perBlock >= document.size())
            flags |= 0x04;
        bytes[19] = char(flags);
        std::copy(part.cbegin(), part.cend(), bytes.begin() + 20);
        blocks.append(bytes);
        at += perBlock;
    } while (at < document.size());
    return blocks;
}

QByteArray svgDocument(const QString &body, int width, int height)
{
    // The body goes in last, so a percent sign followed by a digit inside it is not taken for a
    // place to fill.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"%1\" height=\"%2\">%3</svg>")
        .arg(width)
        .arg(height)
        .arg(body)
        .toUtf8();
}

QByteArray clock(const Place &place, quint8 kind, const QString &caption)
{
    QByteArray bytes = TestRecords::record('g', 19, 136);
    bytes[8] = char(kind);
    putBlock(bytes, 48, place);
    setTextField(bytes, 104, 32, caption.toUtf8());
    return bytes;
}

QByteArray statusField(const Place &place, const QString &caption, const QString &value, int captionLength)
{
    QByteArray bytes = TestRecords::record('g', 14, 304, 1);
    putBlock(bytes, 24, place);
    if (captionLength < 0) {
        setTextField(bytes, 80, 32, caption.toUtf8());
    } else {
        // A caption that runs on without its end into the value text.
        const QByteArray text = caption.toUtf8().leftJustified(captionLength, 'X');
        // The padding makes the text at least captionLength long, so the copy stays inside it, and
        // the minimum keeps it inside the record. With a captionLength of 40 it covers bytes 80 to
        // 119, eight of them in the value's field at 112.
        std::copy(text.cbegin(), text.cbegin() + std::min(captionLength, 304 - 80), bytes.begin() + 80);
        // Returns here because writing the value would put back the end that this caption must
        // lack.
        return bytes;
    }
    setTextField(bytes, 112, 64, value.toUtf8());
    setTextField(bytes, 176, 128, "Zustand");
    return bytes;
}

QByteArray textList(const Place &place, const QStringList &cells, int count, int length)
{
    QByteArray bytes = TestRecords::record('g', 13, 8520);
    bytes[8] = char(count < 0 ? cells.size() : count);
    bytes[10] = 0x08 | 0x10 | 0x02 | 0x04;
    putBlock(bytes, 16, place);
    for (int i = 0; i < cells.size() && i < 64; ++i) {
        const int at = 72 + 132 * i;
        // A cell takes 132 bytes with its text from + 5, which leaves room for 127.
        const QByteArray text = cells.at(i).toLatin1().left(127);
        // The claimed length may differ from the text's, for cells that report more or less than
        // they carry.
        bytes[at] = char(length < 0 ? text.size() : length);
        // Runs 0, 1, 2 and over again, so three neighbouring cells cover all three values.
        bytes[at + 2] = char(i % 3);
        std::copy(text.cbegin(), text.cend(), bytes.begin() + at + 5);
    }
    return bytes;
}

QByteArray picture(const Place &place, const QByteArray &name, quint8 fit)
{
    QByteArray bytes = TestRecords::record('g', 15, 344);
    bytes[9] = 0x01; // framed
    bytes[11] = char(fit);
    setField<double>(bytes, 24, 0.25);
    // The block ends at 88, where the name's 256 bytes begin and fill the record up to 344.
    putBlock(bytes, 32, place);
    setTextField(bytes, 88, 256, name);
    return bytes;
}

QByteArray icon(const Place &place, const QByteArray &name)
{
    QByteArray bytes = TestRecords::record('g', 23, 104);
    putBlock(bytes, 16, place);
    setTextField(bytes, 72, 32, name);
    return bytes;
}

QByteArray selection(qint32 window, qint32 layout, quint32 topLeft, quint32 bottomRight, quint8 handles)
{
    QByteArray bytes = TestRecords::record('w', 3, 152);
    setField<qint32>(bytes, 8, window);
    setField<qint32>(bytes, 12, layout);
    bytes[19] = 1; // select
    bytes[21] = char(handles);
    // The corners are passed on as ready-made 32-bit values, 24 bytes apart; nothing here checks
    // their order.
    setField<quint32>(bytes, 104, topLeft);
    setField<quint32>(bytes, 128, bottomRight);
    return bytes;
}

} // namespace FormKindRecords
