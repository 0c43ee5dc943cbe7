/*
 * Defines the destructor out of line, giving the interface's virtual table one home.
 */
#include "engine/zwrenderinterface.h"

ZWRenderInterface::~ZWRenderInterface() = default;
