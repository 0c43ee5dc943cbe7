#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// A request for the fields of a record designator: the tag is the designator's position in the
// structure store, sent with the request and matched against the answer.
struct CompleteSBZ
{
    QString designator;
    int tag = -1;
    QString fileName;
    bool afterDot = false;
    QStringList qualifiers;
};

Q_DECLARE_METATYPE(CompleteSBZ)
