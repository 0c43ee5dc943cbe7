/*
 * Logs each start and process test, then answers from the lists the test filled in.
 */
#include "recordingprocessservices.h"

bool RecordingProcessServices::startDetached(const QString &program, const QStringList &arguments,
                                             const QProcessEnvironment &environmentAdditions, QString *reason)
{
    starts.append({program, arguments, environmentAdditions});
    if (!refusedPrograms.contains(program))
        return true;
    if (reason)
        *reason = refusalReason;
    return false;
}

bool RecordingProcessServices::processExists(quint32 processId)
{
    processTests.append(processId);
    // The hook runs before the lookup, so it can still change livingProcesses for this very test.
    if (onProcessTest)
        onProcessTest(processId);
    auto it = livingProcesses.find(processId);
    if (it == livingProcesses.end() || it.value() <= 0)
        return false;
    // An entry of 2 answers true, true and then false.
    --it.value();
    return true;
}
