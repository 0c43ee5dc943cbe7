#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The button design record (s/5): pattern kind and frame style per button state, corner
// radius, frame width, symbol size and the button font height. The style and the button
// elements read it by offset; its lengths are snapped to whole pixels when it is built.
class ButtonModel : public ZWQbcsmodkno
{
public:
    ButtonModel();
    ButtonModel(const char *record, GlobalContext *context);
    ButtonModel(const ButtonModel &other) = default;
    ButtonModel &operator=(const ButtonModel &other) = default;
    ~ButtonModel() override;

    double fontHeight() const { return value<double>(144); }
    double symbolSize() const { return value<double>(160); }
};
