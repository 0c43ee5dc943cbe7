#pragma once

#include <QtGlobal>

// Field offsets of the button state record g/3 (bcgknopfsta): the state `sta`, the kind `typ`
// and the number of the button it is for; and the kind of a button of the form.
namespace ButtonStateRecord {
enum Offset : int { State = 8, Kind = 9, Button = 20 };
constexpr quint8 FormButton = 2;
} // namespace ButtonStateRecord
