/*
 * Supplies the destructor body that every implementing window's destruction ends up calling.
 */
#include "view/windows/windowbaseinterface.h"

WindowBaseInterface::~WindowBaseInterface() = default;
