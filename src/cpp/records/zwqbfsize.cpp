#include "records/zwqbfsize.h"

ZWQbfsize::ZWQbfsize(const char *command)
    : ZWQbcbfsize(command), m_receivedFontIndex(value<qint8>(9))
{
}
