#include "view/windowinterface.h"

WindowInterface::~WindowInterface() = default;
