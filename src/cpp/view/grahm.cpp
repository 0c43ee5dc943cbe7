/*
 * Hands the command bytes to ZWQbcgrahm and keeps context and appId.
 */
#include "view/grahm.h"

GRahm::GRahm(const char *command, GlobalContext *context, int appId)
    : ZWQbcgrahm(command), m_context(context), m_appId(appId)
{
}
