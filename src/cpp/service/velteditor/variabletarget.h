#pragma once

#include <QString>

// Where a variable lookup found a name; line -1 for a parameter.
struct VariableTarget
{
    QString fileName;
    QString className;
    QString functionName;
    QString name;
    int line = -1;
};
