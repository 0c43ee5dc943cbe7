#pragma once

#include "service/velteditor/antlrerror.h"
#include "service/velteditor/completesbz.h"
#include "service/velteditor/proposalpair.h"
#include "service/velteditor/velterror.h"
#include "utilitys/interactionmodel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

class AutovervollstaendigungModel;
class GlobalContext;
class ParserTask;
class ParserWrapper;
class ProposalList;
class QTextDocument;
class QThread;
class ServerSymbolStore;
class StructureStore;
class SyntaxBaum;
struct DefinitionTarget;
struct ProposalFlags;
struct Where;

// The parse service of one editor manager: a syntax tree per source shown in a script editor
// and per include those sources name, parsed one at a time by the parser wrapper in the editor
// thread. Include files are requested from the server once; when one has been parsed, the
// sources that include it are parsed again. Lives in the GUI thread and talks to the wrapper
// through queued signals only.
class GlobalSyntaxBaum : public QObject
{
    Q_OBJECT

public:
    GlobalSyntaxBaum(GlobalContext *context, const QSharedPointer<ServerSymbolStore> &serverSymbols,
                     const QSharedPointer<StructureStore> &structures, QObject *parent = nullptr);
    ~GlobalSyntaxBaum() override;

    // The wrapper moves into thread and is deleted when the thread finishes.
    void moveParserToThread(QThread *thread);
    ParserWrapper *parser() const;

    SyntaxBaum *getSyntaxBaum(uint evnr, int editType, int mappedEditType, const QString &fileName,
                              const QSharedPointer<QTextDocument> &document);
    SyntaxBaum *tree(const QString &fileName) const { return m_trees.value(fileName); }
    const QHash<QString, SyntaxBaum *> &trees() const { return m_trees; }
    // An include file has arrived in the file folder.
    void parseInclude(const QString &fileName);
    void renameSource(uint evnr, const QString &fileName);
    void editorRemoved(uint evnr);
    // Back to the empty state; waits for a running parse first.
    void reset();
    bool isParsing() const { return !m_parseQueue.isEmpty() || m_waitTimer.isActive(); }
    // How long the includers of a parsed include wait for further includes before they parse again.
    void setIncludeWaitInterval(int milliseconds) { m_waitTimer.setInterval(milliseconds); }
    // How long a parse may take before it is stopped and the queue goes on: base plus perLine
    // for each line of the text (a pathological source is short, a long one needs its time).
    void setParseTimeLimit(int baseMs, double perLineMs);
    int parseTimeLimitFor(int lines) const;
    // How much the program's memory may grow while a parse runs before the parse is stopped:
    // base plus perLine for each line of the text.
    void setParseMemoryLimit(qint64 baseBytes, qint64 perLineBytes);
    qint64 parseMemoryLimitFor(int lines) const;

    void setDebugLogging(bool on) { m_debugLogging = on; }
    QString symbolFilePath() const { return m_symbolFilePath; }
    void setSymbolFilePath(const QString &path) { m_symbolFilePath = path; }

    // Completion and lookups across a source, its includes and the server's symbols.
    bool collectCompletions(SyntaxBaum *tree, int line, const QString &word, bool afterDot,
                            const QStringList &qualifiers, AutovervollstaendigungModel *model,
                            QString *message);
    bool resumeCompletion(const CompleteSBZ &sbz, AutovervollstaendigungModel *model);
    bool findDefinition(SyntaxBaum *tree, const QString &name, DefinitionTarget *target);
    QStringList getRecordDesignatorNames(int fileType) const;
    bool findRecordDesignator(const QString &name, int fileType, QString *text) const;
    QMap<QString, QString> collectMethodMap(int fileType, SyntaxBaum *tree) const;
    void collectProposalLists(const Where &where, int fileType, SyntaxBaum *tree,
                              const ProposalFlags &flags, const QMap<int, ProposalList *> &lists);
    static const QList<ProposalPair> &reservedWords();

public slots:
    void parseAbfrage(const QString &fileName, bool forIncludes = false);
    void parserFinished(int retc);
    void processParserError(const VeltError &error);
    // A parse's messages, each handed on as processParserError does, in their order.
    void processParserErrors(const QVector<VeltError> &errors);
    void processAntlrError(const AntlrError &error);
    void processAntlrErrors(const QVector<AntlrError> &errors);
    void checkWaitForIncludes();
    // The running parse has taken longer than its limit: it is stopped.
    void stopOverlongParse();
    void checkParseMemory();

signals:
    void showIssue(const InteractionModel &issue);
    /// A notice for the editor whose completion is being collected, shown in its info bar.
    void showIssueIntern(const InteractionModel &issue);
    void startParse(SyntaxBaum *aktSyntaxBaum, const QString &abfrage, int fileType,
                    const QString &fileName);
    void finished(uint evnr, const QString &error, bool highlightOnly);
    void finished();
    void requestFile(int evnr, const QString &filepath, const QString &fileName, bool timeCheck);
    void sendParserError(uint evnr, const VeltError &error);
    void clearParserErrors(uint evnr);

private:
    void connectParser();
    void disconnectParser();
    // problem: the context's code when it could not give a usable folder, else 0.
    QString fileFolder(int *problem = nullptr);
    void enqueueParse(const QString &fileName, bool forIncludes);
    bool isQueued(const QString &fileName) const;
    void startNextParse();
    void stopParseOfGoingTree();
    void processIncludes(SyntaxBaum *tree);
    // Whether the include trees reachable from include lead back to fileName.
    bool includesFile(const QString &include, const QString &fileName) const;
    void refuseRecursiveInclude(SyntaxBaum *tree, int line, const QString &include);
    QList<uint> editorsOf(const QString &fileName) const;
    void debug(const QString &text) const;

    bool m_debugLogging = false;
    GlobalContext *m_context;
    // Gone once the editor thread it moved into has finished.
    QPointer<ParserWrapper> m_parser;
    QString m_filePath;
    QString m_symbolFilePath;
    QHash<QString, SyntaxBaum *> m_trees;
    QMap<uint, QString> m_editorFiles;
    QMultiHash<QString, QString> m_waitingForInclude; // include -> includer
    QStringList m_failedIncludes;
    QList<ParserTask *> m_parseQueue;
    QSet<QString> m_finishedIncludes;
    QTimer m_waitTimer;
    QStringList m_requestedIncludes;
    QTimer m_parseLimitTimer;
    int m_parseLimitBaseMs;
    double m_parseLimitPerLineMs;
    // Looks at the program's memory while a parse runs.
    QTimer m_parseMemoryTimer;
    qint64 m_parseMemoryBaseBytes;
    qint64 m_parseMemoryPerLineBytes;
    qint64 m_parseMemoryAtStart = 0;
    qint64 m_parseMemoryLimit = 0;
    bool m_stoppedForMemory = false;
    QSharedPointer<StructureStore> m_structureStore;
    QSharedPointer<ServerSymbolStore> m_serverSymbols;
    QList<QMetaObject::Connection> m_parserConnections;
};
