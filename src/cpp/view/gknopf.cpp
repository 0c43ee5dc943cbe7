/*
 * Builds the button from command bytes or with an empty record; caption and image start empty.
 */
#include "view/gknopf.h"

GKnopf::GKnopf(const char *command, GlobalContext *context, int appId)
    : ZWQbcgknopf(command), m_context(context), m_appId(appId)
{
}

GKnopf::GKnopf(GlobalContext *context, int appId) : m_context(context), m_appId(appId) {}
