/*
 * Anchors the interface's virtual destructor in one translation unit.
 */
#include "utilitys/dispatcherinterface.h"

DispatcherInterface::~DispatcherInterface() = default;
