#pragma once

#include <QString>

// The scope of a cursor position: the pseudo functions "global" and "header" stand for the
// parts outside functions, "global" with the function line -1.
struct Where
{
    QString file;
    QString className;
    QString functionName;
    int functionLine = -1;
};
