/*
 * Constructs a declaration without a type; typeName is assigned afterwards, and typeSuffix reads
 * its current value on each call.
 */
#include "service/velteditor/declarationentry.h"

DeclarationEntry::DeclarationEntry(const QString &name, const QString &documentation,
                                   const QString &fileName)
    : name(name), documentation(documentation), fileName(fileName)
{
}

QString DeclarationEntry::typeSuffix() const
{
    // Without the empty check, an untyped name would get "()".
    return typeName.isEmpty() ? QString() : QLatin1Char('(') + typeName + QLatin1Char(')');
}
