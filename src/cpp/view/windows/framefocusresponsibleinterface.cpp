/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "view/windows/framefocusresponsibleinterface.h"

FrameFocusResponsibleInterface::~FrameFocusResponsibleInterface() = default;
