#include "view/windows/contentwindowinterface.h"

ContentWindowInterface::~ContentWindowInterface() = default;
