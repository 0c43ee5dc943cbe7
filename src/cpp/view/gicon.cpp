/*
 * Hands the command bytes to ZWQbcgicon and keeps context and appId.
 */
#include "view/gicon.h"

GIcon::GIcon(const char *command, GlobalContext *context, int appId)
    : ZWQbcgicon(command), m_context(context), m_appId(appId)
{
}
