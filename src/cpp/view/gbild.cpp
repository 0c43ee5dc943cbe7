/*
 * Builds the image element from command bytes or with an empty record.
 */
#include "view/gbild.h"

GBild::GBild(const char *command, GlobalContext *context, int appId)
    : ZWQbcgbild(command), m_context(context), m_appId(appId)
{
}

GBild::GBild(GlobalContext *context, int appId) : m_context(context), m_appId(appId) {}
