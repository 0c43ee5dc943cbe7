#pragma once

#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/antlrerror.h"
#include "service/velteditor/parseresult.h"
#include "service/velteditor/velterror.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class QTimer;
class SourceSymbolTable;
class SyntaxBaum;
class TranslateService;
class VeltStrukturProxy;
struct CompilerMessages;
struct MessageContext;
struct SourceFileRecord;
struct TypeTable;
struct VeltType;
struct ConstantTable;

// Runs the Velt lexer, parser and tree compiler over one source text at a time and turns what
// they leave behind into what the editors need: messages, blocks, positions, comment texts,
// symbol tables, structures and includes. Lives in the editor thread; the whole parse holds
// its lock for writing, and the per-file syntax tree copies the results under it for reading.
class ParserWrapper : public QObject
{
    Q_OBJECT

public:
    // Longest text parsed, in lines; a longer one ends the parse with 171 and a message.
    static constexpr int MaxLines = 200000;
    // The result of a parse stopped by requestStop: it leaves the tree and the messages as
    // they were.
    static constexpr int ParseStopped = 177;
    // How long the memory of the last parse's tokens and nodes stays with the thread for the
    // next parse (the next pause in typing) before it goes back to the system.
    static constexpr int KeepParseMemoryMs = 30000;

    // directory: where the local copies of include files (and the compiler texts) live.
    explicit ParserWrapper(const QString &directory, QObject *parent = nullptr);
    ~ParserWrapper() override;

    QReadWriteLock &lock() { return m_lock; }
    // Read under lock() for reading.
    const ParseResult &result() const { return m_result; }
    QString errorText() const;
    QMap<int, QString> lineComments() const { return m_lineComments; }
    QMap<int, QString> briefTexts() const { return m_briefTexts; }

    // Any thread: ends the running parse soon, as ParseStopped; it holds until cleared, which
    // the sender of the parses does before it sends the next.
    void requestStop() { m_stopRequest.store(1); }
    void clearStopRequest() { m_stopRequest.store(0); }
    bool stopRequested() const { return m_stopRequest.load() != 0; }

    // The include statuses have a mutex of their own, so the GUI thread that sets them never
    // waits for a running parse, which reads them.
    void setIncludeStatus(const QString &name, int status);
    void clearIncludeStatus();
    int includeStatus(const QString &name) const;
    // The file of an include: its local copy as path with the status the project gave the
    // include (2, skip it, without one); 2 with an empty path when there is no copy, -1 when
    // a status marker says it is on its way, 1 when the copy cannot be read.
    int resolveInclude(char *path, const char *name);

    // Parts of the compile's callbacks (they are called with the wrapper as their data).
    void deliverCompilerMessage(const char *text, const char *fileName, char kindLetter, int line,
                                int column, char typeLetter);
    void deliverRecognitionError(const char *fileName, long offset, int tokenType,
                                 const QByteArray &tree, int positionInLine, int exceptionType,
                                 bool hasSource);
    int registerFieldText(int *index, const char *text);

public slots:
    void startParse(SyntaxBaum *tree, const QByteArray &text, int queryType,
                    const QString &fileName);
    // The same for a text still to be put into the server code page, which this thread does.
    void parseSource(SyntaxBaum *tree, const QString &text, int queryType, const QString &fileName);

signals:
    void finished(int result);
    // The messages and recognition errors of one parse, in the order the compile reported them,
    // each kind in one signal: one queued signal a message held the GUI thread behind tens of
    // thousands of events at the end of a long source's parse.
    void sendParserErrors(const QVector<VeltError> &errors);
    void sendAntlrErrors(const QVector<AntlrError> &errors);

private:
    int initialise();
    int parse(const QByteArray &text);
    void extract(SourceFileRecord *record, ConstantTable *constants, TypeTable *types,
                 const QByteArray &text);
    void pairBlocks(const void *openers, const void *closers, ParseResult::BlockList *blocks,
                    QList<SharedAbfragenPosition> *positions);
    void collectComments(const QStringList &lines, const void *lineCommentList);
    // What the completion keeps of the functions: made here, not in the GUI thread when the
    // parse is taken over.
    void collectFunctionHeads(const QStringList &lines);
    void pairMethodBodies(const SourceSymbolTable &table);
    void collectClassTables(SourceFileRecord *record);
    void collectConstants(ConstantTable *constants);
    void collectStructures(TypeTable *types);
    // The comments of the structure's line and its members' lines, and the file it came from.
    void documentStructure(VeltStrukturProxy &structure, const VeltType *type);
    void collectDeclarationKeywords(SourceFileRecord *record);
    void collectStatementBlocks(const QStringList &lines);
    QString takeDocumentation(int line);
    QString briefBefore(int line) const;
    void setErrorText(const QString &text);

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QTimer *m_releaseParseMemory;
    // Read by the compile as a C atomic int (sourceFileTableSetStopRequest).
    std::atomic<int> m_stopRequest{0};
    char m_errorText[512] = {};
    char m_mainFileKind = 0;
    int m_queryType = 0;
    QByteArray m_fileNameBytes;
    QSharedPointer<QStringList> m_fieldTexts;
    SyntaxBaum *m_syntaxTree = nullptr;
    TranslateService *m_messageTexts;
    QString m_directory;
    bool m_initialised = false;
    std::unique_ptr<MessageContext> m_messages;
    CompilerMessages *m_compilerMessages = nullptr;
    mutable QMutex m_includeStatusMutex;
    QMap<QString, int> m_includeStatus;
    QMap<int, QString> m_lineComments;
    QMap<int, QString> m_briefTexts;
    // end line -> start line of the comment blocks, for the brief text above a method
    QHash<int, int> m_commentStartByEnd;
    QList<SharedAbfragenPosition> m_semicolonPositions;
    QList<SharedAbfragenPosition> m_declarationPositions;
    QMap<int, QSharedPointer<SourceSymbolTable>> m_classTables;
    // line, column (both from 1) of the keyword of every class of the parsed text itself
    QVector<QPair<int, int>> m_classKeywords;
    QMap<int, QString> m_includes;
    ParseResult m_result;
    QByteArray m_text; // the text being parsed, for the excerpts of recognition errors
    // A parse's messages wait for its end: one stopped after some of them came reports none.
    QVector<VeltError> m_heldErrors;
    QVector<AntlrError> m_heldAntlrErrors;
};
