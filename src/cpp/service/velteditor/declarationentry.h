#pragma once

#include <QString>

// One declared name of a script source: a constant, a variable or a parameter.
class DeclarationEntry
{
public:
    DeclarationEntry() = default;
    DeclarationEntry(const QString &name, const QString &documentation, const QString &fileName);

    // "(" + typeName + ")" when a type is declared, else empty.
    QString typeSuffix() const;

    QString name;
    QString typeName;
    bool structureTyped = false;
    QString documentation;
    bool byReference = false;
    QString fileName;
};
