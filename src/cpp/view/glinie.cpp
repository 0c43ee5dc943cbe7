/*
 * Hands the command bytes to ZWQbcglinie and keeps context and appId.
 */
#include "view/glinie.h"

GLinie::GLinie(const char *command, GlobalContext *context, int appId)
    : ZWQbcglinie(command), m_context(context), m_appId(appId)
{
}
