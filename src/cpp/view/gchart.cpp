/*
 * Hands the command bytes to ZWQbcgchart and keeps context and appId.
 */
#include "view/gchart.h"

GChart::GChart(const char *command, GlobalContext *context, int appId)
    : ZWQbcgchart(command), m_context(context), m_appId(appId)
{
}
