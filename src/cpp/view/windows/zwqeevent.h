#pragma once

#include "records/bcalltyp.h"
#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"

#include <QList>
#include <QString>
#include <Qt>

class QKeyEvent;
class QMouseEvent;

// An outgoing event record (e/2) as a record object: all zero but its header when made. Its
// creator fills the fields and hands it on; the receiver owns it from then on. Also builds
// the records of a field event whose text may have to go ahead in data records (e/8).
class ZWQeevent : public ZWQbceevent
{
public:
    static constexpr int InlineTextSize = bceeventTyp::TextSize;
    static constexpr int ChunkHeaderSize = 24;
    static constexpr int ChunkTextSize = bcallTyp::Size - ChunkHeaderSize;
    // evtext values.
    enum TextPlace : quint8 { TextInRecord = 0, TextSentAhead = 1, MouseEvent = 3 };
    // mstat values.
    enum MouseState : quint8 { Released = 0, Pressed = 1 };

    ZWQeevent();

    // The record's fields in place.
    bceeventTyp &fields() { return *reinterpret_cast<bceeventTyp *>(getPackage()); }
    const bceeventTyp &fields() const
    {
        return *reinterpret_cast<const bceeventTyp *>(getPackage());
    }

    // A press: evnr is the window, evtext 3, mstat 1, button and modifiers from the event.
    void setMousePress(qint32 windowNumber, const QMouseEvent *event);
    // A release: winevnr is the window, evtext 3, mstat 0, button and modifiers from the event.
    void setMouseRelease(qint32 windowNumber, const QMouseEvent *event);

    // 1 left, 2 right, 3 middle, 0 any other button.
    static quint8 mouseButton(Qt::MouseButton button);
    // 1 Ctrl, 2 Shift, 4 Alt, 0x10 Meta.
    static quint8 modifierBits(Qt::KeyboardModifiers modifiers);

    // The key record sent while a window's key handling is disabled: origin 4, kind 7, the key
    // code, the modifier bits and the portable text of the held modifiers followed by the key's.
    static bcallTyp keyEventRecord(const QKeyEvent *event);
    // The key part of that text: a single character in lower case, nothing for a key that is
    // itself a modifier (the toolkit has no portable name for it).
    static QString keyText(const QKeyEvent *event);

    // The records that carry a field event with its text, in sending order: the text inline
    // when its encoding fits the 256-byte field and the field does not demand chunks, else
    // data records (e/8) of at most 16,360 bytes each, cut between characters, followed by the
    // event with evtext 1. utf8 chooses the encoding of every piece of the text, else the
    // server code page. The event's own text field is replaced.
    static QList<bcallTyp> fieldEventRecords(const bceeventTyp &event, const QString &text,
                                            bool utf8, bool chunksDemanded);
};
