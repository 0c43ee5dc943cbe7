/*
 * Collects the methods and declaration keywords of one scope while a source is parsed. addMethod
 * keeps firstMethodLine up to date, and addDeclarationKeyword compares with it to tell
 * declarations at the top from those behind the first method. That comparison sees the methods
 * added so far, so calls should come in source order.
 */
#include "service/velteditor/sourcesymboltable.h"

#include "service/velteditor/veltstrukturproxy.h"

SourceSymbolTable::SourceSymbolTable(const QString &fileName, const QString &className, int line)
    : className(className), line(line), fileName(fileName)
{
    methods.insert(-1, VeltMethodProxy(QStringLiteral("global"), -1));
}

void SourceSymbolTable::addMethod(VeltMethodProxy method)
{
    // The pseudo method counts as well, so the first method added gets index 1.
    method.setIndex(methods.size());
    const int methodLine = method.line();
    const bool isHeader = headerLine == -1 && method.name() == QLatin1String("header");
    const bool ownFile = method.fileName().isEmpty() || method.fileName() == fileName;
    methods.insert(methodLine, method);
    if (!ownFile)
        return;
    if (isHeader) {
        headerLine = methodLine;
        return;
    }
    // Methods of an include share the table but count lines of another file: only this
    // file's methods end its header section.
    for (auto it = methods.upperBound(headerLine); it != methods.end(); ++it) {
        // Searched anew for each method of this file: with methods added at 40 and then 12,
        // firstMethodLine goes from 40 to 12.
        if (it->fileName().isEmpty() || it->fileName() == fileName) {
            firstMethodLine = it.key();
            break;
        }
    }
}

void SourceSymbolTable::addDeclarationKeyword(int line, int keywordType)
{
    if (m_registeredLines.contains(line))
        return;
    m_registeredLines.insert(line);
    declarationLines.append(line);
    // Keywords behind the first method still count in declarationLines but get no text.
    if (firstMethodLine != -1 && line >= firstMethodLine)
        return;
    switch (keywordType) {
    case ConstKeyword:
        declarationTexts.insert(line, QStringLiteral("global_const "));
        break;
    case DefKeyword:
        declarationTexts.insert(line, QStringLiteral("global_def "));
        break;
    case VarKeyword:
        declarationTexts.insert(line, QStringLiteral("global_var "));
        break;
    case VarparamKeyword:
        declarationTexts.insert(line, QStringLiteral("global_varparam "));
        break;
    default:
        break;
    }
}
