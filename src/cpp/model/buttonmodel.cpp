/*
 * Loads the record through the base class and only then snaps its lengths: offset 144 vertically,
 * 152, 160 and 168 in both directions.
 */
#include "model/buttonmodel.h"

#include "model/lengthsnapping.h"

ButtonModel::ButtonModel() = default;

ButtonModel::ButtonModel(const char *record, GlobalContext *context) : ZWQbcsmodkno(record)
{
    LengthSnapping::snap(*this, 144, LengthSnapping::Vertical, context);
    for (int offset : {152, 160, 168})
        LengthSnapping::snap(*this, offset, LengthSnapping::Both, context);
}

ButtonModel::~ButtonModel() = default;
