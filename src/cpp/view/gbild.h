#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The image element (g/15). Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class GBild : public ZWQbcgbild
{
public:
    GBild(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GBild(GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};
