#pragma once

#include "records/zwqrecords.h"

// A font size request (b/4). Keeps the font index as received, before a check corrects it.
class ZWQbfsize : public ZWQbcbfsize
{
public:
    ZWQbfsize() = default;
    explicit ZWQbfsize(const char *command);

    qint8 receivedFontIndex() const { return m_receivedFontIndex; }

private:
    qint8 m_receivedFontIndex = 0;
};
