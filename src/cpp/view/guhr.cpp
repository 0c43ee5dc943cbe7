#include "view/guhr.h"

GUhr::GUhr(const char *command, GlobalContext *context, int appId)
    : ZWQbcguhr(command), m_context(context), m_appId(appId)
{
}
