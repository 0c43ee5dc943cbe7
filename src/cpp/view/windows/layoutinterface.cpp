#include "view/layoutinterface.h"

LayoutInterface::~LayoutInterface() = default;
