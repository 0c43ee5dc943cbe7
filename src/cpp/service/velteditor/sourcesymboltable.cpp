#include "service/velteditor/sourcesymboltable.h"

#include "service/velteditor/veltstrukturproxy.h"

SourceSymbolTable::SourceSymbolTable(const QString &fileName, const QString &className, int line)
    : className(className), line(line), fileName(fileName)
{
    methods.insert(-1, VeltMethodProxy(QStringLiteral("global"), -1));
}

void SourceSymbolTable::addMethod(VeltMethodProxy method)
{
    method.setIndex(methods.size());
    const int methodLine = method.line();
    const bool isHeader = headerLine == -1 && method.name() == QLatin1String("header");
    methods.insert(methodLine, method);
    if (isHeader) {
        headerLine = methodLine;
        return;
    }
    const auto first = methods.upperBound(headerLine);
    if (first != methods.end())
        firstMethodLine = first.key();
}

void SourceSymbolTable::addDeclarationKeyword(int line, int keywordType)
{
    if (m_registeredLines.contains(line))
        return;
    m_registeredLines.insert(line);
    declarationLines.append(line);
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
