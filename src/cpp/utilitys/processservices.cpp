#include "utilitys/processservices.h"

ProcessServices::~ProcessServices() = default;

void ProcessServices::waitForProcessExit(quint32 processId)
{
    const bool waitable = processId != 0 && processId != currentProcessId();
    bool running = true;
    while (running) {
        running = waitable && processExists(processId);
        sleep(pollIntervalMs);
    }
}
