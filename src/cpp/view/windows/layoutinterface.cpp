/*
 * Anchors the layout node contract by defining its virtual destructor out of line.
 */
#include "view/windows/layoutinterface.h"

LayoutInterface::~LayoutInterface() = default;
