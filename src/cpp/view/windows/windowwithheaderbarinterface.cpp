/*
 * Gives the otherwise purely abstract header interface its one defined function.
 */
#include "view/windows/windowwithheaderbarinterface.h"

WindowWithHeaderBarInterface::~WindowWithHeaderBarInterface() = default;
