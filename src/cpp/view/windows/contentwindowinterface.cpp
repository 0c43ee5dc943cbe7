#include "view/contentwindowinterface.h"

ContentWindowInterface::~ContentWindowInterface() = default;
