#include "view/defaultwindowinterface.h"

DefaultWindowInterface::~DefaultWindowInterface() = default;
