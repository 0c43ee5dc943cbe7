#include "records/zwqfvlist.h"

ZWQfvlist::ZWQfvlist(const char *command) : ZWQbcfvlist(command)
{
    // Byte 9 is the width of one text in characters, the u16 at 10 the number of texts.
    const int width = value<quint8>(9);
    const int count = value<quint16>(10);
    const QString all = text(0);
    m_columnTexts.reserve(count);
    for (int i = 0; i < count; ++i)
        m_columnTexts.append(all.mid(i * width, width).trimmed());
    clearTexts();
}
