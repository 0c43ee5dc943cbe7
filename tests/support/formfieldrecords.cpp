/*
 * Writes the records of a form with input fields and the events expected back from it. A test
 * sends the window with its selection first, then a layout, then fields that name both by number,
 * and at last the command to show them. The same window, layout and element numbers return in the
 * events, which ties an event to its field.
 */
#include "formfieldrecords.h"

#include "testrecords.h"

using TestRecords::setField;
using TestRecords::setTextField;

namespace {

// A descriptor is three 32-bit numbers: 1, the length, then the type letter in the low byte with
// the decimals in the byte above. "G10.2" gives 1, 10 and 71 + 2 * 256 = 583. The type must not be
// empty, since its first character is read unchecked.
void putDescriptor(QByteArray &bytes, int offset, const QByteArray &type)
{
    const int dot = type.indexOf('.');
    setField<qint32>(bytes, offset, 1);
    // Without a dot the count is -1, which makes mid() take the rest of the text.
    setField<qint32>(bytes, offset + 4, type.mid(1, dot < 0 ? -1 : dot - 1).toInt());
    setField<qint32>(bytes, offset + 8, quint8(type.at(0)) | ((dot < 0 ? 0 : type.mid(dot + 1).toInt()) << 8));
}

} // namespace

namespace FormFieldRecords {

QList<QByteArray> formWindow(qint32 window, const QByteArray &title, double widthMm, double heightMm)
{
    QByteArray open = TestRecords::window(quint32(window), 9, 0x03, 0x04, title, {});
    setField<double>(open, 88, widthMm);
    setField<double>(open, 96, heightMm);
    QByteArray select = TestRecords::record('g', 1, 32);
    setField<quint64>(select, 8, 0x1);
    setField<qint32>(select, 20, window);
    // The order matters: the selection names a window that the first record opens.
    return {open, select};
}

QByteArray verticalLayout(qint32 window, qint32 layout)
{
    QByteArray bytes = TestRecords::record('g', 9, 288);
    bytes[9] = 3;  // vertical
    bytes[12] = 1; // as wide as the window
    setField<qint32>(bytes, 32, layout);
    setField<qint32>(bytes, 40 + 8, layout);
    setField<qint32>(bytes, 40 + 12, window);
    return bytes;
}

QByteArray field(qint32 window, qint32 layout, qint32 evsub, const QByteArray &value, const QByteArray &display,
                 const QByteArray &caption, quint8 kind, quint8 flags3, quint8 lines)
{
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[9] = char(kind);
    bytes[12] = char(flags3);
    bytes[20] = char(lines);
    // The two descriptors take 12 bytes each and end at 208, where the element's common block
    // starts.
    putDescriptor(bytes, 184, display);
    putDescriptor(bytes, 196, value);
    bytes[208 + 7] = 1; // active
    setField<qint32>(bytes, 208 + 8, evsub);
    setField<qint32>(bytes, 208 + 12, window);
    setField<qint32>(bytes, 208 + 16, layout);
    setTextField(bytes, 364, 64, caption);
    return bytes;
}

QByteArray showAll()
{
    QByteArray bytes = TestRecords::record('f', 10, 16);
    bytes[8] = 0x01;
    return bytes;
}

QByteArray fieldEvent(qint32 window, qint32 layout, qint32 evsub, quint8 kind, const QByteArray &text)
{
    QByteArray bytes = TestRecords::record('e', 2, 368);
    setField<qint32>(bytes, 8, window);
    setField<qint32>(bytes, 12, evsub);
    bytes[16] = 12;
    bytes[18] = char(kind);
    setField<qint32>(bytes, 28, layout);
    setTextField(bytes, 112, 256, text);
    const int length = 112 + text.size() + 1;
    // The record ends right after the text's NUL, and the size in its first four bytes has to
    // agree: "abc" gives 112 + 3 + 1 = 116. A text of 255 bytes fills all 368.
    setField<quint32>(bytes, 0, quint32(length));
    return bytes.left(length);
}

QByteArray click(qint32 window, qint32 layout, qint32 evsub, quint8 sourceType, const QPointF &values)
{
    // Unlike a field's event, a click keeps its full 368 bytes. The element's numbers and its
    // values each go in at two places.
    QByteArray bytes = TestRecords::record('e', 2, 368);
    setField<qint32>(bytes, 8, window);
    setField<qint32>(bytes, 12, evsub);
    bytes[16] = char(sourceType);
    bytes[17] = 3;  // a mouse event
    bytes[18] = 11; // click
    setField<qint32>(bytes, 28, layout);
    setField<qint32>(bytes, 32, window);
    bytes[36] = 1; // left button, released
    setField<qint32>(bytes, 64, evsub);
    setField<qint32>(bytes, 68, layout);
    setField<double>(bytes, 80, values.x());
    setField<double>(bytes, 88, values.y());
    setField<double>(bytes, 96, values.x());
    setField<double>(bytes, 104, values.y());
    return bytes;
}

} // namespace FormFieldRecords
