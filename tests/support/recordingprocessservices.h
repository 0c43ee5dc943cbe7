#pragma once

#include "utilitys/processservices.h"

#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

/// Process services that start nothing: they record every start and sleep, and answer process
/// tests from a script, so the self-update steps can be followed without real processes.
class RecordingProcessServices final : public ProcessServices
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QProcessEnvironment environmentAdditions;
    };

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environmentAdditions, QString *reason = nullptr) override;
    bool processExists(quint32 processId) override;
    quint32 currentProcessId() override { return processId; }
    void sleep(int milliseconds) override { sleeps.append(milliseconds); }

    /// The process numbers that exist, each for the given number of further tests.
    QHash<quint32, int> livingProcesses;
    /// Called on every process test, before it is answered.
    std::function<void(quint32)> onProcessTest;

    quint32 processId = 4711;
    // Starts of these programs are recorded and then reported as failed, for refusalReason.
    QStringList refusedPrograms;
    QString refusalReason = QStringLiteral("Permission denied");
    QList<Start> starts;
    QList<int> sleeps;
    QList<quint32> processTests;
};
