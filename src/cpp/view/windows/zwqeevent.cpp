/*
 * Turns mouse, key and field input into the event records meant for the server. Mouse presses and
 * releases fill in the object's own record, while key and field events are built as separate
 * bcallTyp buffers. Long field text is cut into chunk records that come before the event record
 * they belong to, so the returned list has to be sent in its order. Mouse and key events share one
 * encoding of the modifier keys.
 */
#include "view/windows/zwqeevent.h"

#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "utilitys/krsglobals.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <algorithm>
#include <cstring>

namespace {

// Byte offsets of the four qint32 values in a chunk record; each takes 4 bytes, so the last one
// ends before byte 24, and the text must not start earlier.
constexpr int ChunkEvnr = 8;
constexpr int ChunkEvsub = 12;
constexpr int ChunkNumber = 16;
constexpr int ChunkTotal = 20;

// The end of the next piece of at most max bytes from start, never inside a UTF-8 sequence.
int pieceEnd(const QByteArray &bytes, int start, int max, bool utf8)
{
    int end = std::min(bytes.size(), start + max);
    // Returning here also keeps bytes.at(cut) below from reading past the last byte.
    if (!utf8 || end == bytes.size())
        return end;
    // Steps back while the byte after the cut is a continuation byte (10xxxxxx). With max 4, the
    // bytes 61 62 63 E2 82 AC give end 4, where 82 is a continuation; the cut goes back to 3, and
    // the three-byte character opens the next piece.
    int cut = end;
    while (cut > start && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    // A piece that would be empty (no character boundary in reach) keeps the byte cut.
    return cut > start ? cut : end;
}

} // namespace

ZWQeevent::ZWQeevent() = default;

void ZWQeevent::setMousePress(qint32 windowNumber, const QMouseEvent *event)
{
    // Writes straight into the object's record and leaves the members not assigned here as they
    // were. Without an event, button and modifiers become 0.
    bceeventTyp &record = fields();
    record.evnr = windowNumber;
    record.evtext = MouseEvent;
    record.mstat = Pressed;
    record.mbutton = event ? mouseButton(event->button()) : 0;
    record.mmods = event ? modifierBits(event->modifiers()) : 0;
}

void ZWQeevent::setMouseRelease(qint32 windowNumber, const QMouseEvent *event)
{
    bceeventTyp &record = fields();
    record.winevnr = windowNumber;
    record.evtext = MouseEvent;
    record.mstat = Released;
    record.mbutton = event ? mouseButton(event->button()) : 0;
    record.mmods = event ? modifierBits(event->modifiers()) : 0;
}

quint8 ZWQeevent::mouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
    }
}

quint8 ZWQeevent::modifierBits(Qt::KeyboardModifiers modifiers)
{
    // The bits add up, so Ctrl with Alt gives 0x05; 0x08 is not used, and keypad or other
    // modifiers leave no trace.
    quint8 bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= 0x01;
    if (modifiers & Qt::ShiftModifier)
        bits |= 0x02;
    if (modifiers & Qt::AltModifier)
        bits |= 0x04;
    if (modifiers & Qt::MetaModifier)
        bits |= 0x10;
    return bits;
}

bcallTyp ZWQeevent::keyEventRecord(const QKeyEvent *event)
{
    bcallTyp record;
    record.setHeader(EventRecord::Size, 'e', 2);
    record.bytes[EventRecord::TextMode] = 4;
    record.bytes[EventRecord::Kind] = 7;
    put<quint32>(record, EventRecord::Result, quint32(event->key()));
    const Qt::KeyboardModifiers held = event->modifiers()
        & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // The keypad modifier has no bit of its own and shows only in the text built below.
    record.bytes[EventRecord::Modifiers] = char(modifierBits(held));
    // The text names the keypad too ("Num+"): the key code alone does not tell its keys apart.
    const Qt::KeyboardModifiers named = held | (event->modifiers() & Qt::KeypadModifier);
    const QString prefix = named ? QKeySequence(int(named)).toString(QKeySequence::PortableText) : QString();
    krsGlobals::writeTextField(prefix + keyText(event), record.bytes + EventRecord::Text,
                               EventRecord::TextSize);
    return record;
}

QString ZWQeevent::keyText(const QKeyEvent *event)
{
    // A modifier pressed by itself has no key text, so its name is not repeated after the prefix.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
        return QString();
    default: break;
    }
    const QString text = QKeySequence(event->key()).toString(QKeySequence::PortableText);
    // Portable text names letters in upper case; lowering single characters makes Ctrl with S read
    // "Ctrl+s", while longer names such as "F5" stay as they are.
    return text.size() == 1 ? text.toLower() : text;
}

QList<bcallTyp> ZWQeevent::fieldEventRecords(const bceeventTyp &event, const QString &text,
                                             bool utf8, bool chunksDemanded)
{
    QList<bcallTyp> records;
    bceeventTyp head = event;
    // Clears whatever text the passed event carried; only the text argument may reach the record.
    std::memset(head.text, 0, sizeof head.text);
    head.hdr.lenc = bceeventTyp::Size;
    head.evtext = TextInRecord;
    const QByteArray bytes = utf8 ? text.toUtf8() : krsGlobals::toServerBytes(text);
    // A character beyond 16 bits is one character, not the two halves it takes in a QString.
    const qint32 characters = qint32(text.toUcs4().size());

    // Empty text never makes a chunk, even when chunks are demanded; it yields just the event
    // record at full size.
    if (!bytes.isEmpty() && (chunksDemanded || bytes.size() > InlineTextSize)) {
        int start = 0;
        int chunk = 0;
        do {
            // The end always lies beyond start, so the loop finishes even where no character
            // boundary is in reach.
            const int end = pieceEnd(bytes, start, ChunkTextSize, utf8);
            const int length = end - start;
            bcallTyp buffer;
            std::memcpy(buffer.bytes + ChunkHeaderSize, bytes.constData() + start, size_t(length));
            const bool single = start == 0 && end == bytes.size();
            // A lone chunk counts its NUL, the pieces of a longer text do not; a full one
            // keeps the record's size.
            const int lenc = std::min(ChunkHeaderSize + length + (single ? 1 : 0), int(bcallTyp::Size));
            buffer.setHeader(quint32(lenc), 'e', 8);
            // Number and sub-number are copied from the event record so that the chunks can be
            // matched to it.
            put<qint32>(buffer, ChunkEvnr, head.evnr);
            put<qint32>(buffer, ChunkEvsub, head.evsub);
            put<qint32>(buffer, ChunkNumber, chunk);
            // Counts characters of the whole text, not bytes or chunks: a lone euro sign in UTF-8
            // gives 1 here although it fills 3 bytes.
            put<qint32>(buffer, ChunkTotal, characters);
            records.append(buffer);
            ++chunk;
            start = end;
        } while (start < bytes.size());
        head.evtext = TextSentAhead;
        head.hdr.lenc = EventRecord::Text; // the record ends where its text would start
    } else if (!bytes.isEmpty()) {
        // Longer text took the branch above, so at most InlineTextSize bytes are copied.
        std::memcpy(head.text, bytes.constData(), size_t(bytes.size()));
        // Text shorter than the field shortens the record to its bytes plus one NUL; text that
        // fills the field exactly keeps the full size.
        if (bytes.size() < InlineTextSize)
            head.hdr.lenc = quint32(EventRecord::Text + bytes.size() + 1);
    }
    bcallTyp buffer;
    std::memcpy(buffer.bytes, &head, sizeof head);
    // Appended last because TextSentAhead refers to chunks that have already gone out.
    records.append(buffer);
    return records;
}
