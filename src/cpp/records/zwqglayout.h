#pragma once

#include "records/zwqrecords.h"

// A form layout record (g/9); the login page builds its own with the default constructor.
class ZWQglayout : public ZWQbcglayout
{
public:
    ZWQglayout() = default;
    explicit ZWQglayout(const char *command);
};
