#pragma once

#include <QString>

// One row of the method window. Rows are the same when name and description are; the line
// takes no part.
struct MethodListEntry
{
    QString name;
    QString description;
    int line = -1;

    bool operator==(const MethodListEntry &other) const
    {
        return name == other.name && description == other.description;
    }
};
