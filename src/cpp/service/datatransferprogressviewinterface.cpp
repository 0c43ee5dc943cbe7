/*
 * Defines the destructor out of line, although the interface is otherwise pure virtual.
 */
#include "service/datatransferprogressviewinterface.h"

DataTransferProgressViewInterface::~DataTransferProgressViewInterface() = default;
