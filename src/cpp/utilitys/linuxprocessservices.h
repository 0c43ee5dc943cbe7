#pragma once

#include "utilitys/processservices.h"

/// The process services of Linux: detached starts through QProcess, process tests through
/// kill(2) with signal 0 and /proc.
class LinuxProcessServices final : public ProcessServices
{
public:
    LinuxProcessServices() = default;

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environmentAdditions, QString *reason = nullptr) override;
    bool processExists(quint32 processId) override;
    quint32 currentProcessId() override;
    void sleep(int milliseconds) override;
};
