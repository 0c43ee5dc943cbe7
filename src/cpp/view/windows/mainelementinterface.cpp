/*
 * Anchors the input widget contract by defining its virtual destructor out of line.
 */
#include "view/windows/mainelementinterface.h"

MainElementInterface::~MainElementInterface() = default;
