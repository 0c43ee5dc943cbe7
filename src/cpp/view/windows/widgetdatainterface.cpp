#include "view/widgetdatainterface.h"

WidgetDataInterface::~WidgetDataInterface() = default;
