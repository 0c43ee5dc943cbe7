/*
 * Hands the command bytes to ZWQbcgrect and keeps context and appId.
 */
#include "view/grect.h"

GRect::GRect(const char *command, GlobalContext *context, int appId)
    : ZWQbcgrect(command), m_context(context), m_appId(appId)
{
}
