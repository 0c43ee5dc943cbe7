#pragma once

#include <QtGlobal>

// The memory this process holds in RAM, as the kernel counts it.
namespace ResidentMemory {

// Resident bytes; 0 when the kernel does not tell.
qint64 bytes();

} // namespace ResidentMemory
