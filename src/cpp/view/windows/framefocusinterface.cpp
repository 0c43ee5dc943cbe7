/*
 * Defines the interface's virtual destructor out of line, as defaulted.
 */
#include "view/windows/framefocusinterface.h"

FrameFocusInterface::~FrameFocusInterface() = default;
