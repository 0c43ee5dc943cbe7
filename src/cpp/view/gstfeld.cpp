/*
 * Hands the command bytes to ZWQbcgstfeld and keeps context and appId.
 */
#include "view/gstfeld.h"

GStfeld::GStfeld(const char *command, GlobalContext *context, int appId)
    : ZWQbcgstfeld(command), m_context(context), m_appId(appId)
{
}
