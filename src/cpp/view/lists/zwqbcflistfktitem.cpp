#include "view/lists/zwqbcflistfktitem.h"

static_assert(ZWQbcflistfktItem::DataOffset + ZWQbcflistfktItem::DataSize
                  == ZWQbcflistfkt::RecordSize,
              "the data area closes the list function record");

ZWQbcflistfktItem::ZWQbcflistfktItem() : m_data(DataSize, '\0') {}

ZWQbcflistfktItem::ZWQbcflistfktItem(const char *command)
    : ZWQbcflistfkt(command), m_data(getPackage() + DataOffset, DataSize)
{
}
