#include "view/dialogfocusinterface.h"

DialogFocusInterface::~DialogFocusInterface() = default;
