#include "view/windowbaseinterface.h"

WindowBaseInterface::~WindowBaseInterface() = default;
