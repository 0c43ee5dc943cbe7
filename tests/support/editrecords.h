// The records with which the server opens an edit window and fills it, as the editor screen
// tests send them: the f/11 edit record, the text in s/8 chunks, the window area's arrangement
// (w/2) and f/10 showing what was arranged.
#pragma once

#include "testrecords.h"

#include <QByteArray>
#include <QList>

namespace EditRecords {

// The most text bytes one s/8 chunk carries.
constexpr int ChunkRoom = 16364;

// f/11 for an edit of the type (0 text, 1 and 2 scripts) with the options (bit 0 line numbers,
// bit 1 compiler marks, bit 2 debug marks), the file's name and its path on the server; its
// window record has the header buttons.
QByteArray edit(quint32 evnr, quint8 type, quint8 options, const QByteArray &name, const QByteArray &path,
                const QList<TestRecords::HeaderButton> &buttons = {});
// s/8: bytes of the kind (1 the edited text, 5 a version from the file's history); flags bit 0
// the first chunk, bit 2 the last one.
QByteArray chunk(quint32 evnr, quint8 kind, quint8 flags, const QByteArray &bytes);
// The whole text as s/8 chunks of ChunkRoom bytes, the first and the last flagged.
QList<QByteArray> chunks(quint32 evnr, const QByteArray &text, quint8 kind = 1);
// w/2: a layout of the window area; factor: the share of the parted area.
QByteArray arrangement(quint8 modus, quint8 layout, quint8 type, quint8 childType, quint32 child,
                       double factor = 1.0);
// f/10 showing all that was arranged.
QByteArray showAll();

} // namespace EditRecords
