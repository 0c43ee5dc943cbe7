#pragma once

#include "records/zwqrecords.h"

class GlobalContext;

// The composite graph element (g/27); its parts arrive as g/28 records. Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class Graf : public ZWQbcgraf
{
public:
    Graf(const char *command, GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
};
