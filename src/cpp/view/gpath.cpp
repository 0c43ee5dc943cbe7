/*
 * Hands the command bytes to ZWQbcgpath and keeps context and appId.
 */
#include "view/gpath.h"

GPath::GPath(const char *command, GlobalContext *context, int appId)
    : ZWQbcgpath(command), m_context(context), m_appId(appId)
{
}
