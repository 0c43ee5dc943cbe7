/*
 * Holds the interface's destructor, defined out of line in one place.
 */
#include "model/modelwithiconsinterface.h"

ModelWithIconsInterface::~ModelWithIconsInterface() = default;
