#include "records/zwqobject.h"

#include <algorithm>

ZWQobject::~ZWQobject() = default;

int ZWQobject::packageLength() const
{
    return int(std::min<quint32>(lenc(), quint32(recordSize())));
}
