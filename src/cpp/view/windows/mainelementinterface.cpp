#include "view/mainelementinterface.h"

MainElementInterface::~MainElementInterface() = default;
