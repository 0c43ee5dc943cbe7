#pragma once

#include <QMetaType>

// The table layout reply r/6 (560 bytes) by value, as signals carry it: the font a linear
// table layout chose and its column widths, little-endian as on the wire.
struct bcrlaybrTyp
{
    static constexpr int Size = 560;

    alignas(8) char bytes[Size] = {};
};

static_assert(sizeof(bcrlaybrTyp) == bcrlaybrTyp::Size, "bcrlaybrTyp is exactly 560 bytes");

Q_DECLARE_METATYPE(bcrlaybrTyp)
