#pragma once

#include <QString>

// Where a go-to-definition lookup found a name.
struct DefinitionTarget
{
    QString fileName;
    QString className;
    QString name;
    int line = -1;
};
