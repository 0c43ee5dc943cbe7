/*
 * Anchors the drag and drop contract by defining its virtual destructor out of line.
 */
#include "view/windows/movablewidgetinterface.h"

MovableWidgetInterface::~MovableWidgetInterface() = default;
