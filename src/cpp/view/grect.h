#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The rectangle element (g/4): a filled background pattern. Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class GRect : public ZWQbcgrect
{
public:
    GRect(const char *command, GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};
