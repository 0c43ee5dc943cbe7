/*
 * Anchors the abstract item-view contract by defining its virtual destructor out of line.
 */
#include "view/windows/itemviewfocusinterface.h"

ItemViewFocusInterface::~ItemViewFocusInterface() = default;
