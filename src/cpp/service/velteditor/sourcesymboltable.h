#pragma once

#include "service/velteditor/declarationentry.h"
#include "service/velteditor/veltmethodproxy.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class VeltStrukturProxy;

// The symbols of one scope of a script source: one class, or the file's global scope (line
// -1). Filled during one parse, then only read; held through shared pointers.
class SourceSymbolTable
{
public:
    // Token numbers of the declaration keywords.
    enum KeywordType { ConstKeyword = 15, DefKeyword = 20, VarKeyword = 59, VarparamKeyword = 60 };

    // Holds the pseudo method "global" under line -1 from the start.
    SourceSymbolTable(const QString &fileName, const QString &className, int line);

    // Gives the method its index (the number of methods before it) and stores it by line.
    void addMethod(VeltMethodProxy method);
    void addConstant(int line, const DeclarationEntry &constant) { constants.insert(line, constant); }
    void addStructure(int line, const QSharedPointer<VeltStrukturProxy> &structure)
    {
        structures.insert(line, structure);
    }
    // Registers a line once; a keyword before the first method names a global declaration.
    void addDeclarationKeyword(int line, int keywordType);

    QString className;
    QString indexText;
    QString argumentText;
    int line;
    QMap<int, DeclarationEntry> constants;
    QMap<int, QSharedPointer<VeltStrukturProxy>> structures;
    QMap<int, VeltMethodProxy> methods;
    QMap<int, QString> declarationTexts;
    QList<int> declarationLines;
    QString fileName;
    QString documentation;
    int firstMethodLine = -1;
    int headerLine = -1;

private:
    // declarationLines as a set: a source may hold declarations by the hundred thousand.
    QSet<int> m_registeredLines;
};
