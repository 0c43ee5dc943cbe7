#include "view/framefocusinterface.h"

FrameFocusInterface::~FrameFocusInterface() = default;
