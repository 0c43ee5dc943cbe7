#pragma once

#include "records/zwqrecords.h"

#include <QMetaType>

// A window layout record (w/2); travels through queued signals by value and by pointer.
class ZWQwlayout : public ZWQbcwlayout
{
public:
    ZWQwlayout() = default;
    explicit ZWQwlayout(const char *command);
};

Q_DECLARE_METATYPE(ZWQwlayout)
Q_DECLARE_METATYPE(ZWQwlayout *)
