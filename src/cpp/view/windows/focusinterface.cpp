#include "view/focusinterface.h"

FocusInterface::~FocusInterface() = default;
