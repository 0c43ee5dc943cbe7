/*
 * Hands the command bytes to ZWQbcgtlist and keeps context and appId.
 */
#include "view/gtlist.h"

Gtlist::Gtlist(const char *command, GlobalContext *context, int appId)
    : ZWQbcgtlist(command), m_context(context), m_appId(appId)
{
}
