/*
 * Hands a length to the context's snapping for its axis, and does so in place for a double inside
 * a record.
 */
#include "model/lengthsnapping.h"

#include "records/zwqobject.h"
#include "service/globalcontext.h"

#include <cmath>

double LengthSnapping::snapped(double mm, Axis axis, const GlobalContext *context)
{
    // Tested first, so without a context even a NaN comes back unchanged.
    if (!context)
        return mm;
    if (!std::isfinite(mm))
        return 0.0;
    switch (axis) {
    case Horizontal:
        return context->snapToPixelX(mm);
    case Vertical:
        return context->snapToPixelY(mm);
    case Both:
        break;
    }
    return context->snapToPixel(mm);
}

void LengthSnapping::snap(ZWQobject &record, int offset, Axis axis, const GlobalContext *context)
{
    if (context)
        record.setValue<double>(offset, snapped(record.value<double>(offset), axis, context));
}
