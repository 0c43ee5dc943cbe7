#include "view/embeddablewindowinterface.h"

EmbeddableWindowInterface::~EmbeddableWindowInterface() = default;
