#pragma once

#include "records/bceeventtyp.h"

#include <cstddef>

// Field offsets of the event record e/2 (bceeventTyp), for code that fills the record in a
// buffer of its own.
namespace EventRecord {
constexpr int Size = bceeventTyp::Size;
constexpr int Window = int(offsetof(bceeventTyp, evnr));
constexpr int Element = int(offsetof(bceeventTyp, evsub));
constexpr int Source = int(offsetof(bceeventTyp, evtyp));
constexpr int TextMode = int(offsetof(bceeventTyp, evtext));
constexpr int Kind = int(offsetof(bceeventTyp, evfkt));
// evres: 0, but the key code in a key event.
constexpr int Result = int(offsetof(bceeventTyp, evres));
constexpr int Argument = int(offsetof(bceeventTyp, evarg));
constexpr int Layout = int(offsetof(bceeventTyp, parlayevnr));
constexpr int MouseWindow = int(offsetof(bceeventTyp, winevnr));
constexpr int Button = int(offsetof(bceeventTyp, mbutton));
constexpr int MouseState = int(offsetof(bceeventTyp, mstat));
constexpr int Modifiers = int(offsetof(bceeventTyp, mmods));
// The list views' byte: the column of a click.
constexpr int ListColumn = Modifiers + 1;
constexpr int SecondElement = int(offsetof(bceeventTyp, evsub2));
constexpr int X1 = int(offsetof(bceeventTyp, x1));
constexpr int Y1 = int(offsetof(bceeventTyp, y1));
constexpr int X2 = int(offsetof(bceeventTyp, x2));
constexpr int Y2 = int(offsetof(bceeventTyp, y2));
constexpr int Text = int(offsetof(bceeventTyp, text));
constexpr int TextSize = bceeventTyp::TextSize;

// TextMode of a mouse event.
constexpr quint8 MouseEventMode = 3;
} // namespace EventRecord
