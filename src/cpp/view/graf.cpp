/*
 * Hands the command bytes to ZWQbcgraf and keeps context and appId.
 */
#include "view/graf.h"

Graf::Graf(const char *command, GlobalContext *context, int appId)
    : ZWQbcgraf(command), m_context(context), m_appId(appId)
{
}
