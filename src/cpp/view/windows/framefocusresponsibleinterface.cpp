#include "view/framefocusresponsibleinterface.h"

FrameFocusResponsibleInterface::~FrameFocusResponsibleInterface() = default;
