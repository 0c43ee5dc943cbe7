// Records and raw package groups as the server side writes them, for the project's test server
// and the tests that drive it. Everything here is built byte by byte from the wire layouts, not
// through the client's own record code, so the two sides check each other.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstring>

namespace TestRecords {

// A record of the given size: zero bytes with lenc, group and number set.
QByteArray record(char group, quint8 number, int size, quint8 cms = 0);
char groupOf(const QByteArray &record);
quint8 numberOf(const QByteArray &record);
quint32 lencOf(const QByteArray &record);

template <typename T>
T field(const QByteArray &record, int offset)
{
    T value{};
    if (offset >= 0 && offset + int(sizeof(T)) <= record.size())
        std::memcpy(&value, record.constData() + offset, sizeof(T));
    return value;
}
template <typename T>
void setField(QByteArray &record, int offset, T value)
{
    if (offset >= 0 && offset + int(sizeof(T)) <= record.size())
        std::memcpy(record.data() + offset, &value, sizeof(T));
}
// A fixed-width text field: the bytes up to the first NUL or the width.
QByteArray textField(const QByteArray &record, int offset, int width);
// Writes at most width bytes, NUL-ended when shorter.
void setTextField(QByteArray &record, int offset, int width, const QByteArray &text);

// f/3: kind 0 error, 1 warning, 2 information; buttons 1 to 3.
QByteArray message(quint8 kind, quint8 buttons, const QByteArray &title, const QByteArray &text);
// A record of a type the client receives and hands on untouched: b/5, 16 bytes, with a marker
// at offset 8 so tests can tell records apart.
QByteArray marker(quint32 value);
quint32 markerOf(const QByteArray &record);

// A header button of a window record: flags (bit 0 left of the title, bit 1 name, bit 2 value
// and symbol, bit 3 image), the symbol number in the high byte of the flags.
struct HeaderButton
{
    quint16 flags = 0;
    float value = 0.0f;
    QByteArray name;
    QByteArray image;
    QByteArray text;
    quint8 key = 0;
};
// w/1 (3,128 bytes) with its window part at 48; function 1 opens and shows the window.
QByteArray window(quint32 evnr, quint8 sourceType, quint8 frameFlags, quint8 controlFlags,
                  const QByteArray &title, const QList<HeaderButton> &buttons, qint8 kind = 1);
// w/1 starting a PDF (16) or printer (9) run on A4 with 10 mm margins; options 0x04: no dialog.
QByteArray printRun(quint32 evnr, quint8 function, const QByteArray &title, const QByteArray &serverPath,
                    quint8 options = 0);

// Package groups as raw stream bytes.
QByteArray groupHeader(quint32 sentLength, quint32 plainLength, quint32 flags);
QByteArray plainGroup(const QByteArray &commands);
// One group of the commands as the server sends it: bit 0 of flags compresses with zlib, bit 1
// ciphers with the key (empty: the all-zero key).
QByteArray packageGroup(const QList<QByteArray> &commands, quint32 flags, const QByteArray &key);
// The malformed groups a broken or hostile server can send, by name.
QList<QByteArray> malformedGroupNames();
QByteArray malformedGroup(const QByteArray &name);
// A header that claims more than any group may hold: the client must give up the stream.
QByteArray oversizedGroupHeader();
// The first bytes of a group whose rest never comes.
QByteArray incompleteGroup();

} // namespace TestRecords
