/*
 * Writes a colour into a record and reads it back as a QColor; alpha is not stored, so a colour
 * read back is opaque.
 */
#pragma once

#include "records/zwqobject.h"

#include <QColor>

// Colours in records are three floats (red, green, blue, 0 to 1) at consecutive offsets.
namespace RecordColour {

inline void setRgb(ZWQobject &record, int offset, const QColor &colour)
{
    record.setValue<float>(offset, float(colour.redF()));
    record.setValue<float>(offset + 4, float(colour.greenF()));
    record.setValue<float>(offset + 8, float(colour.blueF()));
}

inline void setRgb(ZWQobject &record, int offset, const float rgb[3])
{
    // With offset 20 the floats land at 20, 24 and 28, so the twelve bytes from offset on must
    // belong to the colour.
    for (int i = 0; i < 3; ++i)
        record.setValue<float>(offset + 4 * i, rgb[i]);
}

inline QColor rgbAt(const ZWQobject &record, int offset)
{
    return QColor::fromRgbF(double(record.value<float>(offset)), double(record.value<float>(offset + 4)),
                            double(record.value<float>(offset + 8)));
}

} // namespace RecordColour
