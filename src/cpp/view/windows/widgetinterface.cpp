#include "view/widgetinterface.h"

WidgetInterface::~WidgetInterface() = default;
