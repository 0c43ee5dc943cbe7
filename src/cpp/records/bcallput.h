#pragma once

#include "records/bcalltyp.h"

#include <cstring>

// Writes a field of a record buffer at its offset, in this machine's byte order, which is the
// wire's (little-endian).
template <typename T>
void put(bcallTyp &record, int offset, T value)
{
    std::memcpy(record.bytes + offset, &value, sizeof value);
}
