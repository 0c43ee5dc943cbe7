#include "view/windows/customheaderbarinterface.h"

CustomHeaderBarInterface::~CustomHeaderBarInterface() = default;
