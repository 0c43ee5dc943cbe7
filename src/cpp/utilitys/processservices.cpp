/*
 * Polls until a process ends, counting the requested sleeps instead of reading a clock.
 */
#include "utilitys/processservices.h"

ProcessServices::~ProcessServices() = default;

bool ProcessServices::waitForProcessExit(quint32 processId, int limitMs)
{
    const bool waitable = processId != 0 && processId != currentProcessId();
    bool running = true;
    for (int waited = 0; running; waited += pollIntervalMs) {
        // Checked before each test: a limit of 250 allows tests at 0, 100 and 200.
        if (waited >= limitMs)
            return false;
        running = waitable && processExists(processId);
        sleep(pollIntervalMs);
    }
    return true;
}
