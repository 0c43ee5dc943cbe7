/*
 * Defines the virtual destructor out of line, giving the vtable one home.
 */
#include "view/windows/widgetdatainterface.h"

WidgetDataInterface::~WidgetDataInterface() = default;
