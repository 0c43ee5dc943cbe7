/*
 * Defaults the destructor out of line, giving the vtable one home.
 */
#include "view/windows/dialogfocusinterface.h"

DialogFocusInterface::~DialogFocusInterface() = default;
