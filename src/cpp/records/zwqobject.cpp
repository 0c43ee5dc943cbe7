/*
 * Routes heap records through the record pool and caps the header's length: lenc 500 in a 24-byte
 * record gives 24.
 */
#include "records/zwqobject.h"

#include "records/recordpool.h"

#include <algorithm>

void *ZWQobject::operator new(std::size_t size)
{
    return RecordPool::allocate(size);
}

void ZWQobject::operator delete(void *object, std::size_t size)
{
    RecordPool::release(object, size);
}

ZWQobject::~ZWQobject() = default;

int ZWQobject::packageLength() const
{
    return int(std::min<quint32>(lenc(), quint32(recordSize())));
}
