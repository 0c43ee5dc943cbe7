/*
 * Defaults the destructor out of line, giving the vtable one home.
 */
#include "view/windows/defaultwindowinterface.h"

DefaultWindowInterface::~DefaultWindowInterface() = default;
