#include "view/searchinterface.h"

SearchInterface::~SearchInterface() = default;
