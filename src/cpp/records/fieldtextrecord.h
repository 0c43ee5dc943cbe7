#pragma once

// Field offsets of the field text record g/12 (bcgfeldtx), and the indexes of the two texts its
// record object decodes: the short text (offset 24; the login window keeps a key in it) and the
// content `inh` (offset 280).
namespace FieldTextRecord {
enum Offset : int { Function = 8, Layout = 16, Element = 20 };
enum Text : int { ShortText = 0, Content = 1 };
} // namespace FieldTextRecord
