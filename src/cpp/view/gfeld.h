#pragma once

#include "records/zwqrecords.h"

#include <QString>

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

    // Caption and tooltip of a field the client builds itself (a server field carries its own).
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip) { m_toolTip = toolTip; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
    QString m_caption;
    QString m_toolTip;
};
