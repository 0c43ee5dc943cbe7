#include "records/zwqflist.h"

ZWQflist::ZWQflist(const char *command) : ZWQbcflist(command)
{
    // Without bit 2 of byte 11, a list whose byte 10 has bit 0 or 2 set gets bit 1 of byte 2432.
    const quint8 flags11 = value<quint8>(11);
    const quint8 flags10 = value<quint8>(10);
    if (!(flags11 & 0x04) && (flags10 & 0x05))
        setValue<quint8>(2432, value<quint8>(2432) | 0x02);
}
