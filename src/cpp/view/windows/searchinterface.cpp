/*
 * Anchors the searchable content contract by defining its virtual destructor out of line.
 */
#include "view/windows/searchinterface.h"

SearchInterface::~SearchInterface() = default;
