#pragma once

#include "records/zwqrecords.h"

// A window cursor record (w/3).
class ZWQwcur : public ZWQbcwcur
{
public:
    ZWQwcur() = default;
    explicit ZWQwcur(const char *command);
};
