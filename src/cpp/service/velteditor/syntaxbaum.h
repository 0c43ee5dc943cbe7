#pragma once

#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/completesbz.h"
#include "service/velteditor/methodlistentry.h"
#include "service/velteditor/parseresult.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>


class DocumentMirror;
class GlobalContext;
class ParserWrapper;
class ProposalList;
class QTextDocument;
class SourceSymbolTable;
class StructureStore;
class VeltMethodProxy;
class VeltStrukturProxy;
struct ClassRef;
struct CompletionContext;
struct ProposalFlags;
struct DefinitionTarget;
struct VariableTarget;
struct Where;

// What the editing services know of one Velt source file after its last parse: the symbol
// tables of its classes and global scope, its method list and include lines, its foldable
// blocks with their fold state, brace and TODO positions, structures, typed variables and
// signatures. The parse fills the tables, the method list and the includes from the worker
// thread; the rest is taken over in the GUI thread once the parse has finished. Three locks
// guard it, taken in this order: syntax, symbols, includes; each is always waited for.
class SyntaxBaum : public QObject
{
    Q_OBJECT

public:
    using TableMap = QMap<int, QSharedPointer<SourceSymbolTable>>;
    using Trees = QHash<QString, SyntaxBaum *>;

    // An include tree is made with evnr -1 and file type 50.
    SyntaxBaum(int evnr, int fileType, int mappedEditType, const QString &fileName,
               const QSharedPointer<StructureStore> &store, GlobalContext *context,
               bool debugLogging, QObject *parent = nullptr);
    ~SyntaxBaum() override;

    int evnr() const { return m_evnr; }
    void setEvnr(int evnr) { m_evnr = evnr; }
    int fileType() const { return m_fileType; }
    void setFileType(int fileType) { m_fileType = fileType; }
    int mappedEditType() const { return m_mappedEditType; }
    void setMappedEditType(int mappedEditType) { m_mappedEditType = mappedEditType; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString extraText() const { return m_extraText; }
    void setExtraText(const QString &text) { m_extraText = text; }
    bool parsed() const { return m_parsed; }
    // Whether the last parse taken over was of the document's text as it stands: positions
    // found in an older text may fall anywhere in this one.
    bool describesDocument() const;
    const QTextDocument *document() const { return m_document.data(); }
    bool methodListChanged() const;
    void setMethodListChanged(bool changed);
    QSharedPointer<StructureStore> structureStore() const { return m_structureStore; }

    // Source text (GUI thread).
    void setDocument(const QSharedPointer<QTextDocument> &document);
    // The text to parse: the document's, else the local copy of an include file below basePath
    // (read once; missing or unreadable gives an empty text). A document's text is kept up to
    // date change by change, so asking costs no reading of the whole text.
    QString sourceString(const QString &basePath);
    // The same in the server code page.
    QByteArray sourceText(const QString &basePath);
    int documentFullReads() const;
    // Lines of the document, else of the local copy read.
    int lineCount() const;
    // A new local copy has arrived: the next sourceText reads it again.
    void forgetLocalCopy() { m_lines.clear(); }

    // Filled during a parse (worker thread).
    void setSymbolTables(const TableMap &tables);
    void insertGlobalEntries();
    void setIncludes(const QMap<int, QString> &includes);
    // Takes the symbol lock for reading: never call it while holding that lock for writing.
    QSharedPointer<SourceSymbolTable> getSymbolTable(int line) const;
    // The lock under which the parse adds to the global table after publishing it.
    QReadWriteLock &symbolLock() const { return m_symbolLock; }

    // What a new parse result replaces, kept together so that it can be let go elsewhere.
    struct SupersededParse
    {
        ParseResult result;
        QMultiHash<QString, int> identifierKinds;
        QMultiHash<QString, ParseResult::MethodSpan> localNames;
        QMultiHash<QString, ParseResult::MethodSpan> localNameLines;
        QMultiHash<QString, ParseResult::MethodSpan> referenceParameters;
    };
    // Taken over after a parse (GUI thread); resultLock is the producer's lock, held for
    // reading while copying (before the syntax lock). The replaced data go into superseded
    // when given, else they are freed here.
    void takeParseResult(const ParseResult &result, QReadWriteLock *resultLock,
                         SupersededParse *superseded = nullptr);
    // The same for what the parser wrapper holds after its finished signal.
    void takeParseResult(ParserWrapper *wrapper, SupersededParse *superseded = nullptr);
    void mergeIdentifierKinds(const QHash<QString, int> &kinds);

    TableMap getSymbolTables() const;
    QList<MethodListEntry> getMethodEntries() const;
    int globalEntryCount() const;
    QMap<int, QString> getIncludes() const;
    QList<SharedAbfragenPosition> getTodos() const;
    // The functions of the last parse taken over whose head lines named them in its text.
    QVector<FunctionHead> getFunctionHeads() const;
    QSet<QString> getFunctionKeys() const;
    QMultiHash<QString, int> getIdentifierKinds() const { return m_identifierKinds; }
    QMultiHash<QString, ParseResult::MethodSpan> getLocalNames() const { return m_localNames; }
    // The local names with the line after their method's end, ready for the highlighter.
    QMultiHash<QString, ParseResult::MethodSpan> getLocalNameLines() const { return m_localNameLines; }
    // The structures declared inside methods, in the same form.
    QMultiHash<QString, ParseResult::MethodSpan> getLocalDefinitionLines() const
    {
        return m_result.localDefinitionLines;
    }
    QMultiHash<QString, ParseResult::MethodSpan> getReferenceParameters() const
    {
        return m_referenceParameters;
    }

    // Lines from firstLine on moved by delta in the text (GUI thread): blocks, folds and
    // positions follow until the next parse replaces them.
    void shiftLines(int firstLine, int delta);
    // Whether the view follows the document's line changes for the tree: every view of the
    // file hears each change, and one of them is to move the tree by it. The first to ask
    // does, until it goes.
    bool followsLinesFor(const QObject *view);

    // Blocks and folding (GUI thread). Kinds: 0 parentheses, 1 braces, 2 brackets,
    // 3 statements, 4 comments. Modes: 0 by start, 1 by end, other: containing the place.
    QSharedPointer<AbfragenBlock> findEnclosingBlock(int line, int column, int mode, int kind,
                                                     bool matchColumn) const;
    QSharedPointer<AbfragenBlock> findDocCommentBlock(int line, int column) const;
    SharedAbfragenPosition findBlockAt(int line, int column, int mode, bool backward,
                                       int closingKind) const;
    bool hasBlockStart(int line) const;
    bool isBlockStart(int line, bool *folded) const;
    QSharedPointer<AbfragenBlock> foldBlock(int line);
    QSharedPointer<AbfragenBlock> unfoldBlock(int line);
    QList<int> getFoldLines(int line) const;
    void addPendingFoldLine(int line) { m_pendingFoldLines.append(line); }
    void indexBlocks();

    // Line queries (GUI thread).
    bool findMethodAtLine(int line, int *methodLine, int *bodyEndLine, int *index) const;
    bool findFunctionAtLine(int line, Where &where, bool exactLine = false) const;
    bool findFunctionNearLine(int line, Where &where, bool *insideFunction) const;
    bool getIncludeAtLine(QString &word, int line) const;

    // Lookups for go-to-definition and completion, within this file and its includes.
    bool findClassTable(const QString &className, ClassRef &ref) const;
    bool findMethodTarget(const QString &methodName, DefinitionTarget &target) const;
    bool findDefinition(const QString &name, DefinitionTarget &target) const;
    bool findDefinitionInIncludes(const Trees *trees, QStringList *visited, int fileType,
                                  const QString &name, DefinitionTarget &target) const;
    bool findVariable(const QString &name, VariableTarget &target, bool anyClass) const;
    bool findVariableInIncludes(const Trees *trees, QStringList *visited, int fileType,
                                const QString &name, VariableTarget &target, bool anyClass) const;
    bool findMethodDescription(const QString &fileName, const QString &className,
                               const QString &methodName, VeltMethodProxy *method) const;
    // The next include tree not visited yet (appended to visited); null for a name without a
    // tree; done once the list runs out.
    SyntaxBaum *nextIncludeTree(const Trees *trees, QStringList *visited, int fileType, int index,
                                bool *done) const;
    bool hasLocalStructure(const QString &name) const;
    bool getVariableType(const QString &name, QString *type) const;
    bool getGlobalStructureName(const QString &name, QString *structureName) const;
    bool getParameterType(const Where &where, const QString &word, QString *type) const;
    void collectScopeProposals(const Where &where, ProposalList *methodList, QStringList *names,
                               const Where &scope, ProposalList *classVariables,
                               ProposalList *localVariables, QStringList *known,
                               bool skipKnown) const;
    void collectMethodSignatures(const Trees *trees, QStringList *visited, bool withIncludes,
                                 int fileType, QMap<QString, QString> *signatures) const;
    // The global table's structures, constants, functions and variables into the lists, then
    // (recursive) those of the include trees.
    void collectProposals(const Trees *trees, QStringList *visited, bool recursive,
                          const Where &where, int fileType, const ProposalFlags &flags,
                          const QMap<int, ProposalList *> &lists, QStringList *parameterNames,
                          QStringList *methodNames) const;

    // Completion of structure members and record-designator fields into the context's model;
    // false with *message when a qualifier names nothing. A designator whose fields are not in
    // the structure store makes an editor's tree ask for them (requestSbzFelder) and answer
    // true: the proposals come when the completion is resumed.
    bool completeRecordDesignator(CompletionContext &context, QStringList *visited,
                                  QString *message);
    bool completeLocalStructure(CompletionContext &context, QStringList *visited,
                                QString *message);
    bool completeGlobalStructure(CompletionContext &context, QStringList *visited,
                                 QString *message);
    bool walkSubstructures(CompletionContext &context, QStringList *visited,
                           const QSharedPointer<VeltStrukturProxy> &start, QString &partial,
                           QSharedPointer<VeltStrukturProxy> &output, QString *message);

    // "Vervollst.:" + text as a debug line, when debug logging is on.
    void logCompletion(const QString &text) const;

signals:
    void requestSbzFelder(CompleteSBZ sbz);

private:
    // Structures and designators met within one completion; deeper chains end with a message.
    static constexpr int MaxCompletionDepth = 64;

    // What a tree met on the include walk answers: go on into its includes, go on past them,
    // or end the walk.
    enum class IncludeVisit { GoOn, SkipIncludes, Stop };
    // The structure completion of this tree alone; the include walk is the caller's.
    bool completeStructureHere(CompletionContext &context, QStringList *visited,
                               QString *message, bool local, bool *found);
    static IncludeVisit completeInInclude(SyntaxBaum *tree, CompletionContext &context,
                                          QStringList *visited, QString *message, bool local);
    bool tooDeep(CompletionContext &context, QString *message) const;
    // Walks the include trees depth first from this tree, on a stack of its own (include
    // chains may be long), calling visit for each tree until it answers Stop; then *levels,
    // when given, is the number of trees whose walk led to the last one visited. From an
    // include file a tree walks on only when everyTreeWalks is set.
    bool walkIncludes(const Trees *trees, QStringList *visited, int fileType,
                      const std::function<IncludeVisit(SyntaxBaum *)> &visit,
                      int *levels = nullptr, bool everyTreeWalks = false) const;
    const ParseResult::BlockList *blocksOfKind(int kind) const;
    QSharedPointer<AbfragenBlock> searchBlock(int line, int column, int mode, int kind,
                                              bool matchColumn) const;
    QSharedPointer<AbfragenBlock> bodyBlock(int definitionLine) const;
    void rebuildBlockIndex();
    QList<MethodListEntry> buildMethodList(const TableMap &tables) const;
    static MethodListEntry classEntry(const SourceSymbolTable &table);
    static MethodListEntry methodEntry(const SourceSymbolTable &table,
                                       const VeltMethodProxy &method);
    QString lineText(int line) const;

    int m_evnr;
    int m_fileType;
    int m_mappedEditType;
    QString m_fileName;
    QString m_extraText;
    QSharedPointer<QTextDocument> m_document;
    DocumentMirror *m_mirror; // child
    bool m_parsed = false;
    // The document's change count when the running parse took its text, and when the parse
    // taken over last did.
    quint64 m_parsingChange = 0;
    quint64 m_parsedChange = 0;
    mutable QReadWriteLock m_symbolLock;
    GlobalContext *m_context;
    bool m_debugLogging;
    mutable QReadWriteLock m_syntaxLock;
    mutable QReadWriteLock m_includeLock;
    QSharedPointer<StructureStore> m_structureStore;
    QStringList m_lines;
    TableMap m_symbolTables;
    bool m_methodListChanged = true;
    QList<MethodListEntry> m_methodEntries;
    int m_globalEntryCount = 0;
    QMap<int, QString> m_includes;
    ParseResult m_result;
    QHash<int, QSharedPointer<AbfragenBlock>> m_blocksByStart;
    // The brace and the comment blocks as (start line, place in their list), in that order: a
    // head's body is asked for at each move of the cursor, and a long source has its blocks by
    // the ten thousand.
    std::vector<std::pair<int, int>> m_braceStarts;
    std::vector<std::pair<int, int>> m_commentStarts;
    QHash<int, QSharedPointer<AbfragenBlock>> m_foldedBlocks;
    QList<int> m_pendingFoldLines;
    QPointer<const QObject> m_lineFollower; // not owned
    QMultiHash<QString, int> m_identifierKinds;
    QMultiHash<QString, ParseResult::MethodSpan> m_localNames;
    QMultiHash<QString, ParseResult::MethodSpan> m_localNameLines;
    QMultiHash<QString, ParseResult::MethodSpan> m_referenceParameters;
};
