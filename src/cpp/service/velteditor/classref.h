#pragma once

#include <QString>

// A class asked for by name, optionally in one file.
struct ClassRef
{
    QString fileName;
    QString className;
};
