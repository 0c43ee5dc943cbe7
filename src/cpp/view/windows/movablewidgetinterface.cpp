#include "view/movablewidgetinterface.h"

MovableWidgetInterface::~MovableWidgetInterface() = default;
