/*
 * Gives the destructor of SearchControlInterface its single out-of-line definition.
 */
#include "view/searchcontrolinterface.h"

SearchControlInterface::~SearchControlInterface() = default;
