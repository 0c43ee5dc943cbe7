#pragma once

#include "records/zwqrecordbase.h"

#include <algorithm>
#include <cstring>

// The entries of a server data record (s/8) of one kind: the u16 entry count at offset 16,
// entries one after the other from offset 20. The count is clamped to the entries that fit
// in the record, in the record itself, so that every later reader sees the clamped count.
namespace SdataEntries {

constexpr int CountOffset = 16;
constexpr int KindOffset = 18;
constexpr int FirstEntry = 20;

// Calls take(entryBytes) for every entry.
template <typename Take>
void forEach(ZWQobject &record, int entrySize, Take take)
{
    const int bound = (record.recordSize() - FirstEntry) / entrySize;
    int count = record.value<quint16>(CountOffset);
    if (count > bound) {
        count = bound;
        record.setValue<quint16>(CountOffset, quint16(count));
    }
    char *entries = record.getPackage() + FirstEntry;
    for (int i = 0; i < count; ++i)
        take(entries + i * entrySize);
}

} // namespace SdataEntries
