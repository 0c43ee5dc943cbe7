/*
 * Hands the command bytes to ZWQbcgsym and keeps context and appId.
 */
#include "view/gsym.h"

GSym::GSym(const char *command, GlobalContext *context, int appId)
    : ZWQbcgsym(command), m_context(context), m_appId(appId)
{
}
