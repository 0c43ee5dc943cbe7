/*
 * Builds the byte records and record groups that tests send, and reads fields back out of them.
 * record() makes a zero-filled buffer with its header, and the other builders write their fields
 * over it at fixed offsets. plainGroup() and packageGroup() join finished records behind a
 * twelve-byte group header. The last functions build groups whose lengths or contents contradict
 * each other on purpose.
 */
#include "testrecords.h"

#include "service/twofishservice.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace TestRecords {

// The size counts the header too: record('b', 5, 16) holds 16 in bytes 0 to 3, then 'b', 5 and
// cms.
QByteArray record(char group, quint8 number, int size, quint8 cms)
{
    QByteArray bytes(size, '\0');
    setField<quint32>(bytes, 0, quint32(size));
    bytes[4] = group;
    bytes[5] = char(number);
    bytes[6] = char(cms);
    return bytes;
}

char groupOf(const QByteArray &record)
{
    return record.size() > 4 ? record.at(4) : 0;
}

quint8 numberOf(const QByteArray &record)
{
    return record.size() > 5 ? quint8(record.at(5)) : 0;
}

quint32 lencOf(const QByteArray &record)
{
    return field<quint32>(record, 0);
}

QByteArray textField(const QByteArray &record, int offset, int width)
{
    if (offset < 0 || offset >= record.size())
        return QByteArray();
    // mid() stops at the record's end, so a field reaching past it gives the bytes there are.
    const QByteArray raw = record.mid(offset, width);
    const int nul = raw.indexOf('\0');
    return nul < 0 ? raw : raw.left(nul);
}

void setTextField(QByteArray &record, int offset, int width, const QByteArray &text)
{
    if (offset < 0 || offset + width > record.size())
        return;
    // A text of exactly width bytes gets no NUL, which textField() allows for. After a shorter one
    // a single NUL is set and the bytes behind it keep their old content.
    const int n = std::min(int(text.size()), width);
    std::memcpy(record.data() + offset, text.constData(), size_t(n));
    if (n < width)
        record[offset + n] = '\0';
}

QByteArray window(quint32 evnr, quint8 sourceType, quint8 frameFlags, quint8 controlFlags,
                  const QByteArray &title, const QList<HeaderButton> &buttons, qint8 kind)
{
    constexpr int Part = 48;
    QByteArray bytes = record('w', 1, 3128);
    setField<quint32>(bytes, Part + 0, evnr);
    setField<quint8>(bytes, Part + 4, sourceType);
    setField<quint8>(bytes, Part + 5, 1); // open the window and show it
    setField<quint8>(bytes, Part + 6, controlFlags);
    setField<quint8>(bytes, Part + 7, frameFlags);
    setField<qint8>(bytes, Part + 12, kind);
    setField<quint8>(bytes, Part + 13, quint8(buttons.size()));
    setField<double>(bytes, Part + 40, 80.0);
    setField<double>(bytes, Part + 48, 40.0);
    setTextField(bytes, Part + 72, 128, title);
    // The record has room for twelve entries and no more: 48 + 680 + 12 * 200 = 3128.
    for (int n = 0; n < buttons.size() && n < 12; ++n) {
        const int entry = Part + 680 + 200 * n;
        const HeaderButton &button = buttons.at(n);
        setField<quint16>(bytes, entry, button.flags);
        setField<float>(bytes, entry + 4, button.value);
        setTextField(bytes, entry + 8, 32, button.name);
        setTextField(bytes, entry + 40, 32, button.image);
        // 127 wide, not 128, because byte 199 of the entry is the key.
        setTextField(bytes, entry + 72, 127, button.text);
        setField<quint8>(bytes, entry + 199, button.key);
    }
    return bytes;
}

// Starts from a window record without buttons; offsets here count from the record's start, not
// from Part. Byte 53 replaces the 1 that window() wrote, the first four doubles fill bytes 16 to
// 47 ahead of the window part, and the path takes 248 to 503, right behind the title.
QByteArray printRun(quint32 evnr, quint8 function, const QByteArray &title, const QByteArray &serverPath,
                    quint8 options)
{
    QByteArray run = window(evnr, 9, 0x03, 0x04, title, {});
    run[48 + 5] = char(function);
    run[63] = char(options);
    setField<double>(run, 16, 10.0);
    setField<double>(run, 24, 10.0);
    setField<double>(run, 32, 190.0);
    setField<double>(run, 40, 277.0);
    setField<double>(run, 104, 210.0);
    setField<double>(run, 112, 297.0);
    setTextField(run, 248, 256, serverPath);
    return run;
}

QByteArray message(quint8 kind, quint8 buttons, const QByteArray &title, const QByteArray &text)
{
    // The title ends at byte 79 and the text fills 80 to 1103, the record's last byte.
    QByteArray bytes = record('f', 3, 1104);
    bytes[8] = char(kind);
    bytes[9] = char(buttons);
    setTextField(bytes, 16, 64, title);
    setTextField(bytes, 80, 1024, text);
    return bytes;
}

QByteArray marker(quint32 value)
{
    QByteArray bytes = record('b', 5, 16);
    setField<quint32>(bytes, 8, value);
    return bytes;
}

// Does not check the record's kind; RecordingDispatcher::markers() filters for 'b' and 5 first.
quint32 markerOf(const QByteArray &record)
{
    return field<quint32>(record, 8);
}

// Three little-endian numbers: the payload's length as sent, its length before packing, and the
// flags, where bit 1 means compressed and bit 2 ciphered.
QByteArray groupHeader(quint32 sentLength, quint32 plainLength, quint32 flags)
{
    QByteArray header(12, '\0');
    qToLittleEndian<quint32>(sentLength, header.data());
    qToLittleEndian<quint32>(plainLength, header.data() + 4);
    qToLittleEndian<quint32>(flags, header.data() + 8);
    return header;
}

QByteArray plainGroup(const QByteArray &commands)
{
    return groupHeader(quint32(commands.size()), quint32(commands.size()), 0) + commands;
}

QByteArray packageGroup(const QList<QByteArray> &commands, quint32 flags, const QByteArray &key)
{
    QByteArray payload;
    for (const QByteArray &command : commands)
        payload += command;
    // Taken before packing, while the sent length is read after both steps. Compression has to
    // come first, as ciphered bytes hardly shrink.
    const quint32 plainLength = quint32(payload.size());
    if (flags & 1) {
        // compressBound() gives the worst case for the buffer; compress2() then sets length to the
        // bytes really used.
        uLongf length = compressBound(uLong(payload.size()));
        QByteArray packed(int(length), '\0');
        compress2(reinterpret_cast<Bytef *>(packed.data()), &length, reinterpret_cast<const Bytef *>(payload.constData()),
                  uLong(payload.size()), 6);
        packed.resize(int(length));
        payload = packed;
    }
    if (flags & 2) {
        QByteArray consumed = key;  // the cipher wipes what it is given
        TwofishService cipher(consumed);
        cipher.encrypt(payload);
    }
    return groupHeader(quint32(payload.size()), plainLength, flags) + payload;
}

// malformedGroup() compares with these very strings, and a name it does not know gives an empty
// array.
QList<QByteArray> malformedGroupNames()
{
    return {"empty group",     "short command header", "lenc below header", "command cut short",
            "unknown group",   "unknown number",       "ciphered garbage",  "compressed garbage",
            "ciphered odd length", "lenc beyond payload"};
}

QByteArray malformedGroup(const QByteArray &name)
{
    if (name == "empty group")
        return groupHeader(0, 0, 0);
    // Three bytes do not even hold the four-byte length.
    if (name == "short command header")
        return plainGroup(QByteArray("\x10\x00\x00", 3));
    if (name == "lenc below header") {
        QByteArray command = record('b', 5, 16);
        setField<quint32>(command, 0, 4);
        return plainGroup(command);
    }
    // The group header fits the twelve bytes sent, but the command's own length still says 16.
    if (name == "command cut short")
        return plainGroup(record('b', 5, 16).left(12));
    if (name == "unknown group")
        return plainGroup(record('e', 1, 16));
    if (name == "unknown number")
        return plainGroup(record('f', 2, 16));
    // 32 bytes are two whole Twofish blocks, so the length alone does not give the garbage away.
    if (name == "ciphered garbage")
        return groupHeader(32, 32, 2) + QByteArray(32, '\x5a');
    // A zlib stream cannot start with 0x33: its low four bits name method 3, and zlib knows only
    // 8.
    if (name == "compressed garbage")
        return groupHeader(24, 100, 1) + QByteArray(24, '\x33');
    // Five bytes do not fill a 16-byte Twofish block.
    if (name == "ciphered odd length")
        return groupHeader(5, 5, 2) + QByteArray(5, '\x01');
    if (name == "lenc beyond payload") {
        QByteArray command = record('b', 5, 16);
        // The largest signed 32-bit number, so adding an offset to it in an int would overflow.
        setField<quint32>(command, 0, 0x7fffffff);
        return plainGroup(command);
    }
    return QByteArray();
}

} // namespace TestRecords

namespace TestRecords {

// A header alone, announcing 2147483647 bytes of which none follow.
QByteArray oversizedGroupHeader()
{
    return groupHeader(0x7fffffffu, 0x7fffffffu, 0);
}

// Announces 100 bytes and brings 10, so a reader waiting for the whole group still lacks 90.
QByteArray incompleteGroup()
{
    return groupHeader(100, 100, 0) + record('b', 5, 16).left(10);
}

} // namespace TestRecords
