#pragma once

#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/functionhead.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class VeltStrukturProxy;

// What a parse leaves for the per-file syntax tree to take over after it has finished: blocks,
// positions, structures, typed variables, signatures and identifier kinds. Lines and columns
// count from 1.
struct ParseResult
{
    using BlockList = QList<QSharedPointer<AbfragenBlock>>;
    using StructureMap = QMap<QString, QSharedPointer<VeltStrukturProxy>>;
    // (definition line of the method, last line of its body)
    using MethodSpan = QPair<int, int>;

    StructureMap localStructures;
    StructureMap globalStructures;
    QMap<QString, QString> variableTypes;
    QMap<QString, QString> methodSignatures;
    BlockList parenthesisBlocks;
    BlockList braceBlocks;
    BlockList bracketBlocks;
    BlockList commentBlocks;
    BlockList statementBlocks;
    QList<SharedAbfragenPosition> bracePositions;
    QList<SharedAbfragenPosition> todoPositions;
    // 1 constant, 20 global variable, 24 structure
    QMultiHash<QString, int> identifierKinds;
    QMultiHash<QString, MethodSpan> localNames;
    // The same names with the line after the body's end, as the highlighter takes them: made
    // beside the parse, so the GUI thread does not convert them for every parse it shows.
    QMultiHash<QString, MethodSpan> localNameLines;
    // Structures declared inside a method, with the lines where they hold, as localNameLines.
    QMultiHash<QString, MethodSpan> localDefinitionLines;
    QMultiHash<QString, MethodSpan> referenceParameters;
    // The functions whose head lines in the parsed text name them, and their keys.
    QVector<FunctionHead> functionHeads;
    QSet<QString> functionKeys;
};
