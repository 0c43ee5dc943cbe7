#pragma once

#include <QMetaType>
#include <QtGlobal>

class QByteArray;

// The raw report of a recognition error of the generated parser or tree compiler. A plain
// record, copied byte for byte across threads; the texts are zero-terminated bytes as the
// compiler uses them.
struct AntlrError
{
    static constexpr int FileNameSize = 600;
    static constexpr int SourceContextSize = 200;
    static constexpr int TreeStringSize = 1000;
    // Characters of source taken on each side of the error position.
    static constexpr int ContextReach = 100;

    char fileName[FileNameSize];
    qint32 positionInFile;   // column of the error in its line; 0 without exception
    qint32 positionInSource; // characters of sourceContext in front of the error
    qint32 errorNumber;      // type of the recognition exception; 0 without exception
    char sourceContext[SourceContextSize];
    char treeString[TreeStringSize]; // tree at a tree-compiler error; empty for parser errors
    qint32 tokenNumber;              // type of the offending token; 0 without token

    // Fills a report from what the error callback has. `source` is the complete text being
    // compiled (empty when absent) and `position` the offending token's offset in it; an
    // absent token, tree node or exception is passed as 0 or empty. A position beyond the
    // text counts as its end.
    static AntlrError fromReport(const QByteArray &fileName, const QByteArray &source,
                                 qint64 position, int tokenType, const QByteArray &tree,
                                 int exceptionPositionInLine, int exceptionType);
};

Q_DECLARE_METATYPE(AntlrError)
