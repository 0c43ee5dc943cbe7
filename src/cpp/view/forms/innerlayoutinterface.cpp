#include "view/innerlayoutinterface.h"

InnerLayoutInterface::~InnerLayoutInterface() = default;
