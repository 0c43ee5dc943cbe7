#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The input field element (g/11). Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class GFeld : public ZWQbcgfeld
{
public:
    GFeld(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GFeld(GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};
