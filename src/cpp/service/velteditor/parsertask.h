#pragma once

#include <QString>

// One parse waiting in the project's parse queue. A task with forIncludes parses a source
// again because one of its includes changed. Tasks are the same when their files are.
class ParserTask
{
public:
    ParserTask(const QString &fileName, bool forIncludes)
        : fileName(fileName), forIncludes(forIncludes)
    {
    }
    virtual ~ParserTask() = default;

    bool operator==(const ParserTask &other) const { return fileName == other.fileName; }

    QString fileName;
    bool forIncludes;
    // The tree it was started on went while it ran (another took its name): nothing to take.
    bool treeGone = false;
};
