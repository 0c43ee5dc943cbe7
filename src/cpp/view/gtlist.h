#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The text-list element (g/13). Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class Gtlist : public ZWQbcgtlist
{
public:
    Gtlist(const char *command, GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};
