/*
 * Defaults the destructor out of line, giving the vtable one home.
 */
#include "view/windows/focusinterface.h"

FocusInterface::~FocusInterface() = default;
