#include "view/windowwithheaderbarinterface.h"

WindowWithHeaderBarInterface::~WindowWithHeaderBarInterface() = default;
