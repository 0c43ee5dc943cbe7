/*
 * Hands the command bytes to ZWQbcgsvg and keeps context and appId.
 */
#include "view/gsvg.h"

GSvg::GSvg(const char *command, GlobalContext *context, int appId)
    : ZWQbcgsvg(command), m_context(context), m_appId(appId)
{
}
