#include "view/itemviewfocusinterface.h"

ItemViewFocusInterface::~ItemViewFocusInterface() = default;
