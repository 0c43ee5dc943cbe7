/*
 * Anchors the abstract inner layout interface with an out-of-line defaulted destructor.
 */
#include "view/forms/innerlayoutinterface.h"

InnerLayoutInterface::~InnerLayoutInterface() = default;
