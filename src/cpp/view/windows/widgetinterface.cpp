/*
 * Keeps the destructor's definition, and with it the vtable, in one place.
 */
#include "view/windows/widgetinterface.h"

WidgetInterface::~WidgetInterface() = default;
