/*
 * Hands the command bytes to ZWQbcgtext and keeps context and appId.
 */
#include "view/gtext.h"

GText::GText(const char *command, GlobalContext *context, int appId)
    : ZWQbcgtext(command), m_context(context), m_appId(appId)
{
}
