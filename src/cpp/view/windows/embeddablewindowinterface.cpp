/*
 * Defaults the destructor out of line, giving the vtable one home.
 */
#include "view/windows/embeddablewindowinterface.h"

EmbeddableWindowInterface::~EmbeddableWindowInterface() = default;
