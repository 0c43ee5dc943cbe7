#include "view/customheaderbarinterface.h"

CustomHeaderBarInterface::~CustomHeaderBarInterface() = default;
