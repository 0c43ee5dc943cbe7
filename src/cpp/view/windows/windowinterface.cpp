/*
 * Defines the destructor that runs before those of the virtual bases.
 */
#include "view/windows/windowinterface.h"

WindowInterface::~WindowInterface() = default;
