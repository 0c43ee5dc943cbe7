/*
 * Builds the input field from command bytes or with an empty record.
 */
#include "view/gfeld.h"

GFeld::GFeld(const char *command, GlobalContext *context, int appId)
    : ZWQbcgfeld(command), m_context(context), m_appId(appId)
{
}

GFeld::GFeld(GlobalContext *context, int appId) : m_context(context), m_appId(appId) {}
