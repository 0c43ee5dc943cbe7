#pragma once

#include "records/zwqrecords.h"

// A list window record (f/8).
class ZWQflist : public ZWQbcflist
{
public:
    ZWQflist() = default;
    explicit ZWQflist(const char *command);
};
