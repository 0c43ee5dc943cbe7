#pragma once

class GlobalContext;
class ZWQobject;

// Millimetre lengths of the design records are snapped to whole screen pixels when a model is
// built, so that every widget turns the same length into the same number of pixels.
namespace LengthSnapping {

enum Axis {
    Horizontal,
    Vertical,
    Both, // the larger of the two millimetre-per-pixel factors
};

// A length snapped on an axis. A value that is not a finite number becomes 0; without a
// context the value stays as it is.
double snapped(double mm, Axis axis, const GlobalContext *context);

// Snaps the double at a record offset in place.
void snap(ZWQobject &record, int offset, Axis axis, const GlobalContext *context);

} // namespace LengthSnapping
