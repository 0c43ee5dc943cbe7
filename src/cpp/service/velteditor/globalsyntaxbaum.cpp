#include "service/velteditor/globalsyntaxbaum.h"

#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/completioncontext.h"
#include "service/velteditor/declarationentry.h"
#include "service/velteditor/definitiontarget.h"
#include "service/velteditor/parsertask.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/variabletarget.h"
#include "service/velteditor/veltmethodproxy.h"
#include "service/velteditor/where.h"
#include "utilitys/residentmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr int IncludeWaitInterval = 500;
constexpr int IncludeTreeFileType = 50;
// Compiler text of a recursive include.
constexpr int RecursiveIncludeText = 159;
constexpr int ParseCompilerTextGroup = 1;
// Compiler text of a parse stopped because it took too long.
constexpr int ParseStoppedText = 177;
// Compiler text of a parse stopped because it took too much memory.
constexpr int ParseOverMemoryText = 178;
constexpr int CompletionEditorTextGroup = 3;
constexpr int CompletionWordNotFoundText = 74;
// A parse that takes longer than this (plus the allowance per line) is stopped: the longest
// regular parses take some 40 microseconds a line.
constexpr int ParseLimitBaseMs = 5000;
constexpr double ParseLimitPerLineMs = 0.5;
// The memory a parse may add to the program's: the longest regular parses take some 10 KB a line.
constexpr qint64 ParseMemoryBaseBytes = qint64(512) << 20;
constexpr qint64 ParseMemoryPerLineBytes = qint64(16) << 10;
// How often the memory is looked at while a parse runs: a parse gone wrong grows some 250 MB a
// second.
constexpr int ParseMemoryCheckInterval = 50;
constexpr int NoServerSymbolsText = 234;

QString includeLocalName(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('~'));
    return name;
}

} // namespace

const QList<ProposalPair> &GlobalSyntaxBaum::reservedWords()
{
    // The words of the script lexer's literal table that start with a letter or "$", in the
    // table's order (its operators and comment markers are no words to complete).
    static const QList<ProposalPair> words = [] {
        const char *const literals[] = {
            "acos", "asin", "atan2", "atan", "atexit", "break", "cancel", "case", "ceil",
            "classgroup", "class", "const", "continue", "cosh", "cos", "ddname", "default", "def",
            "deg", "else", "exp", "fabs", "floor", "fmax", "fmin", "fmod", "for", "function",
            "frac", "header", "if", "import", "include", "init", "in", "ln", "log10", "main",
            "noround", "notrans", "pow", "prepare", "rad", "return", "round", "sinh", "sin",
            "sqrt", "switch", "tanh", "tan", "trunc", "trans", "union", "varparam", "var",
            "while", "TODO"};
        QList<ProposalPair> list;
        for (const char *literal : literals)
            list.append({QString::fromLatin1(literal), QString()});
        return list;
    }();
    return words;
}

GlobalSyntaxBaum::GlobalSyntaxBaum(GlobalContext *context,
                                   const QSharedPointer<ServerSymbolStore> &serverSymbols,
                                   const QSharedPointer<StructureStore> &structures, QObject *parent)
    : QObject(parent), m_context(context), m_parseLimitBaseMs(ParseLimitBaseMs),
      m_parseLimitPerLineMs(ParseLimitPerLineMs), m_parseMemoryBaseBytes(ParseMemoryBaseBytes),
      m_parseMemoryPerLineBytes(ParseMemoryPerLineBytes), m_structureStore(structures),
      m_serverSymbols(serverSymbols)
{
    // Carried across the thread boundary in queued signals.
    qRegisterMetaType<VeltError>();
    qRegisterMetaType<AntlrError>();
    qRegisterMetaType<QVector<VeltError>>();
    qRegisterMetaType<QVector<AntlrError>>();
    qRegisterMetaType<SyntaxBaum *>();
    m_filePath = fileFolder();
    // Deleted when the editor thread finishes (moveParserToThread), or with this object when it
    // never moved.
    m_parser = new ParserWrapper(m_filePath);
    connectParser();
    m_waitTimer.setInterval(IncludeWaitInterval);
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &GlobalSyntaxBaum::checkWaitForIncludes);
    m_parseLimitTimer.setSingleShot(true);
    connect(&m_parseLimitTimer, &QTimer::timeout, this, &GlobalSyntaxBaum::stopOverlongParse);
    m_parseMemoryTimer.setInterval(ParseMemoryCheckInterval);
    connect(&m_parseMemoryTimer, &QTimer::timeout, this, &GlobalSyntaxBaum::checkParseMemory);
    reservedWords();
}

void GlobalSyntaxBaum::setParseTimeLimit(int baseMs, double perLineMs)
{
    m_parseLimitBaseMs = baseMs;
    m_parseLimitPerLineMs = perLineMs;
}

int GlobalSyntaxBaum::parseTimeLimitFor(int lines) const
{
    return m_parseLimitBaseMs + int(std::min(double(std::numeric_limits<int>::max() / 2),
                                             m_parseLimitPerLineMs * std::max(0, lines)));
}

void GlobalSyntaxBaum::setParseMemoryLimit(qint64 baseBytes, qint64 perLineBytes)
{
    m_parseMemoryBaseBytes = baseBytes;
    m_parseMemoryPerLineBytes = perLineBytes;
}

qint64 GlobalSyntaxBaum::parseMemoryLimitFor(int lines) const
{
    return m_parseMemoryBaseBytes + m_parseMemoryPerLineBytes * std::max(0, lines);
}

void GlobalSyntaxBaum::checkParseMemory()
{
    if (m_parseQueue.isEmpty() || !m_parser || m_stoppedForMemory) {
        m_parseMemoryTimer.stop();
        return;
    }
    const qint64 grown = ResidentMemory::bytes() - m_parseMemoryAtStart;
    if (m_parseMemoryAtStart <= 0 || grown <= m_parseMemoryLimit)
        return;
    m_parseMemoryTimer.stop();
    m_stoppedForMemory = true;
    m_parser->requestStop();
    if (m_context != nullptr && m_context->getLogger() != nullptr)
        m_context->getLogger()->log(m_parseQueue.first()->fileName + QStringLiteral(": parse stopped at ")
                                        + QString::number(grown >> 20) + QStringLiteral(" MB more memory"),
                                    krsGlobals::Warning);
}

void GlobalSyntaxBaum::stopOverlongParse()
{
    if (m_parseQueue.isEmpty() || !m_parser)
        return;
    m_parser->requestStop();
    if (m_context != nullptr && m_context->getLogger() != nullptr)
        m_context->getLogger()->log(m_parseQueue.first()->fileName + QStringLiteral(": parse stopped after ")
                                        + QString::number(m_parseLimitTimer.interval()) + QStringLiteral(" ms"),
                                    krsGlobals::Warning);
}

GlobalSyntaxBaum::~GlobalSyntaxBaum()
{
    // The editor thread is waited for when it ends: a parse still running must not hold it.
    if (m_parser && !m_parseQueue.isEmpty()) {
        m_parser->requestStop();
        // It may be past its last look at the stop and writing into its tree: the trees go
        // with this object, so the rest of that parse is waited for.
        QWriteLocker locker(&m_parser->lock());
    }
    disconnectParser();
    qDeleteAll(m_parseQueue);
    if (m_parser && m_parser->thread() == QThread::currentThread())
        delete m_parser.data();
}

QString GlobalSyntaxBaum::fileFolder(int *problem)
{
    QString path;
    if (problem != nullptr)
        *problem = 0;
    if (m_context == nullptr)
        return path;
    QString detail;
    const int code = m_context->path(path, GlobalContext::FileFolder, detail);
    if (code > 0)
        emit showIssue(InteractionModel(m_context->tr(code), detail, krsGlobals::Warning));
    if (problem != nullptr)
        *problem = code;
    return path;
}

void GlobalSyntaxBaum::connectParser()
{
    m_parserConnections
        << connect(this, &GlobalSyntaxBaum::startParse, m_parser, &ParserWrapper::parseSource)
        << connect(m_parser, &ParserWrapper::finished, this, &GlobalSyntaxBaum::parserFinished)
        << connect(m_parser, &ParserWrapper::sendParserErrors, this,
                   &GlobalSyntaxBaum::processParserErrors)
        << connect(m_parser, &ParserWrapper::sendAntlrErrors, this,
                   &GlobalSyntaxBaum::processAntlrErrors);
}

void GlobalSyntaxBaum::disconnectParser()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_parserConnections))
        disconnect(connection);
    m_parserConnections.clear();
}

ParserWrapper *GlobalSyntaxBaum::parser() const
{
    return m_parser.data();
}

void GlobalSyntaxBaum::moveParserToThread(QThread *thread)
{
    m_parser->moveToThread(thread);
    connect(thread, &QThread::finished, m_parser, &QObject::deleteLater, Qt::UniqueConnection);
}

void GlobalSyntaxBaum::debug(const QString &text) const
{
    if (m_debugLogging && m_context != nullptr && m_context->getLogger() != nullptr)
        m_context->getLogger()->log(text, krsGlobals::Debug, QString(), -1);
}

SyntaxBaum *GlobalSyntaxBaum::getSyntaxBaum(uint evnr, int editType, int mappedEditType,
                                            const QString &fileName,
                                            const QSharedPointer<QTextDocument> &document)
{
    SyntaxBaum *tree = m_trees.value(fileName);
    if (tree == nullptr) {
        tree = new SyntaxBaum(int(evnr), editType, mappedEditType, fileName, m_structureStore,
                              m_context, m_debugLogging, this);
        m_trees.insert(fileName, tree);
        m_editorFiles.insert(evnr, fileName);
    } else {
        tree->setEvnr(int(evnr));
        tree->setFileType(editType);
        if (!m_editorFiles.contains(evnr))
            m_editorFiles.insert(evnr, fileName);
    }
    tree->setDocument(document);
    return tree;
}

QList<uint> GlobalSyntaxBaum::editorsOf(const QString &fileName) const
{
    QList<uint> editors;
    for (auto it = m_editorFiles.constBegin(); it != m_editorFiles.constEnd(); ++it) {
        if (it.value() == fileName)
            editors.append(it.key());
    }
    return editors;
}

bool GlobalSyntaxBaum::isQueued(const QString &fileName) const
{
    return std::any_of(m_parseQueue.cbegin(), m_parseQueue.cend(),
                       [&](const ParserTask *task) { return task->fileName == fileName; });
}

void GlobalSyntaxBaum::parseAbfrage(const QString &fileName, bool forIncludes)
{
    if (!m_trees.contains(fileName)) {
        // The task queue waits for finished(); a request that starts no parse must not stall it.
        if (m_parseQueue.isEmpty())
            emit finished();
        return;
    }
    const bool idle = m_parseQueue.isEmpty();
    enqueueParse(fileName, forIncludes);
    if (idle)
        startNextParse();
}

void GlobalSyntaxBaum::enqueueParse(const QString &fileName, bool forIncludes)
{
    // The first task is the running parse: it has taken its text already, so a request for its
    // file waits behind it (one task, however many requests), and no second parse starts.
    for (ParserTask *task : m_parseQueue.mid(1)) {
        if (task->fileName == fileName) {
            if (!forIncludes)
                task->forIncludes = false;
            debug(QStringLiteral("abfrage wartet schon auf den parser") + fileName);
            return;
        }
    }
    debug(QStringLiteral("abfrage wait for parse") + fileName);
    m_parseQueue.append(new ParserTask(fileName, forIncludes));
}

void GlobalSyntaxBaum::parseInclude(const QString &fileName)
{
    SyntaxBaum *tree = m_trees.value(fileName);
    if (tree == nullptr) {
        tree = new SyntaxBaum(-1, IncludeTreeFileType, IncludeTreeFileType, fileName, m_structureStore,
                              m_context, m_debugLogging, this);
        m_trees.insert(fileName, tree);
    } else {
        // A changed include arrives under the same name: its tree reads the new copy.
        tree->forgetLocalCopy();
    }
    const bool idle = m_parseQueue.isEmpty();
    enqueueParse(fileName, true);
    if (idle)
        startNextParse();
}

void GlobalSyntaxBaum::startNextParse()
{
    // A task whose file lost its tree (renamed meanwhile) is dropped.
    while (!m_parseQueue.isEmpty() && !m_trees.contains(m_parseQueue.first()->fileName))
        delete m_parseQueue.takeFirst();
    if (m_parseQueue.isEmpty()) {
        emit finished();
        return;
    }
    const QString fileName = m_parseQueue.first()->fileName;
    debug(QStringLiteral("parse abfrage ") + fileName);
    for (uint evnr : editorsOf(fileName))
        emit clearParserErrors(evnr);
    if (m_requestedIncludes.contains(fileName))
        m_failedIncludes.removeAll(fileName);
    SyntaxBaum *tree = m_trees.value(fileName);
    // The wrapper is idle: a stop asked for the last parse after it ended is no stop of this one.
    m_parser->clearStopRequest();
    m_parseLimitTimer.start(parseTimeLimitFor(tree->lineCount()));
    m_stoppedForMemory = false;
    m_parseMemoryLimit = parseMemoryLimitFor(tree->lineCount());
    m_parseMemoryAtStart = ResidentMemory::bytes();
    m_parseMemoryTimer.start();
    // Sharing the text costs this thread nothing; the wrapper converts it for the parser.
    emit startParse(tree, tree->sourceString(m_filePath), tree->fileType(), tree->fileName());
}

void GlobalSyntaxBaum::parserFinished(int retc)
{
    if (m_parseQueue.isEmpty())
        return;
    m_parseLimitTimer.stop();
    m_parseMemoryTimer.stop();
    const ParserTask task = *m_parseQueue.first();
    debug(QStringLiteral("parser finished ") + task.fileName);
    SyntaxBaum *tree = task.treeGone ? nullptr : m_trees.value(task.fileName);
    const bool stopped = retc == ParserWrapper::ParseStopped;
    std::shared_ptr<SyntaxBaum::SupersededParse> superseded;
    if (tree != nullptr && !stopped) {
        superseded = std::make_shared<SyntaxBaum::SupersededParse>();
        tree->takeParseResult(m_parser, superseded.get());
        processIncludes(tree);
    }
    QString error;
    int status = 2;
    if (stopped && !task.treeGone && m_stoppedForMemory) {
        // As for the time: the tree keeps the last whole parse's findings, the person learns why.
        const qint64 megabytes = (m_parseMemoryLimit + (qint64(1) << 20) - 1) >> 20;
        error = (m_context != nullptr ? m_context->trl(ParseOverMemoryText, ParseCompilerTextGroup)
                                      : QStringLiteral("Die Analyse wurde nach %1 MB abgebrochen."))
                    .arg(megabytes);
        status = 3;
    } else if (stopped && !task.treeGone) {
        // The tree keeps the last whole parse's findings; the person learns why nothing changes.
        const int seconds = (m_parseLimitTimer.interval() + 999) / 1000;
        error = (m_context != nullptr ? m_context->trl(ParseStoppedText, ParseCompilerTextGroup)
                                      : QStringLiteral("Die Analyse wurde nach %1 s abgebrochen."))
                    .arg(seconds);
        status = 3;
    } else if (retc > 0 && !task.treeGone) {
        // A parse stopped because its tree went is no failure of the source now under the name.
        QReadLocker locker(&m_parser->lock());
        error = m_parser->errorText() + QStringLiteral("(retc=") + QString::number(retc)
                + QLatin1Char(')');
        status = 3;
    }
    if (m_requestedIncludes.contains(task.fileName)) {
        if (!m_failedIncludes.contains(task.fileName))
            m_parser->setIncludeStatus(task.fileName, status);
        m_finishedIncludes.insert(task.fileName);
    }
    const QList<uint> editors = editorsOf(task.fileName);
    if (!editors.isEmpty())
        emit finished(editors.first(), error, task.forIncludes);
    // The tables of the parse before go in the editor thread, once the editors have taken the new
    // ones and let go of what they held of the old: freeing those of a large source held the GUI
    // thread for tens of milliseconds.
    if (superseded)
        QMetaObject::invokeMethod(m_parser.data(), [superseded = std::move(superseded)]() {}, Qt::QueuedConnection);
    delete m_parseQueue.takeFirst();
    if (!m_parseQueue.isEmpty())
        startNextParse();
    else
        emit finished();
    if (m_parseQueue.isEmpty() && !m_finishedIncludes.isEmpty())
        m_waitTimer.start();
}

bool GlobalSyntaxBaum::includesFile(const QString &include, const QString &fileName) const
{
    QStringList pending{include};
    QSet<QString> seen{include};
    while (!pending.isEmpty()) {
        const SyntaxBaum *tree = m_trees.value(pending.takeLast());
        if (tree == nullptr)
            continue;
        for (const QString &name : tree->getIncludes()) {
            if (name == fileName)
                return true;
            if (!seen.contains(name)) {
                seen.insert(name);
                pending.append(name);
            }
        }
    }
    return false;
}

void GlobalSyntaxBaum::refuseRecursiveInclude(SyntaxBaum *tree, int line, const QString &include)
{
    const QString text = (m_context != nullptr ? m_context->trl(RecursiveIncludeText, ParseCompilerTextGroup)
                                               : QStringLiteral("Rekursives Include:"))
                         + QLatin1Char(' ') + include;
    const VeltError error(line, line, 1, 0, 'E', text, tree->fileName());
    for (uint evnr : editorsOf(tree->fileName()))
        emit sendParserError(evnr, error);
    // An include tree has no editor to show it.
    if (m_context != nullptr && m_context->getLogger() != nullptr)
        m_context->getLogger()->log(tree->fileName() + QStringLiteral(": ") + text, krsGlobals::Warning);
}

void GlobalSyntaxBaum::processIncludes(SyntaxBaum *tree)
{
    const QMap<int, QString> includes = tree->getIncludes();
    for (auto it = includes.constBegin(); it != includes.constEnd(); ++it) {
        const QString &include = it.value();
        if (include == tree->fileName()) {
            refuseRecursiveInclude(tree, it.key(), include);
            continue;
        }
        if (SyntaxBaum *includeTree = m_trees.value(include))
            tree->mergeIdentifierKinds(includeTree->getIdentifierKinds());
        // A chain back to this file would have each parse start the other's again.
        if (includesFile(include, tree->fileName())) {
            refuseRecursiveInclude(tree, it.key(), include);
            continue;
        }
        const QList<QString> waiting = m_waitingForInclude.values(include);
        if (!waiting.contains(tree->fileName())) {
            m_waitingForInclude.insert(include, tree->fileName());
            debug(tree->fileName() + QStringLiteral(" check include(") + include + QLatin1Char(')'));
        }
        if (m_requestedIncludes.contains(include))
            continue;
        m_requestedIncludes.append(include);
        int problem = 0;
        const QString folder = fileFolder(&problem);
        // A folder the context refused is no place to create one in.
        if (problem <= 0 && !folder.isEmpty())
            QDir().mkpath(folder + QStringLiteral("/.statushelp/"));
        const QString local = includeLocalName(include);
        const QString copy = folder + QLatin1Char('/') + local;
        const bool timeCheck = QFileInfo::exists(copy);
        if (!timeCheck) {
            QFile marker(folder + QStringLiteral("/.statushelp/") + local + QStringLiteral(".status"));
            // A marker stands for a request made before.
            if (marker.exists())
                continue;
            if (marker.open(QIODevice::ReadWrite))
                marker.close();
        }
        emit requestFile(tree->evnr(), copy, include, timeCheck);
    }
}

void GlobalSyntaxBaum::checkWaitForIncludes()
{
    // Every check queues the includers of what was parsed since the last one: recursive
    // include chains are refused where they are found, so this ends at the top sources.
    const bool wasIdle = m_parseQueue.isEmpty();
    for (const QString &include : qAsConst(m_finishedIncludes)) {
        for (const QString &includer : m_waitingForInclude.values(include)) {
            if (!isQueued(includer))
                m_parseQueue.append(new ParserTask(includer, true));
        }
    }
    debug(QStringLiteral("++append wainting abfragen"));
    m_finishedIncludes.clear();
    if (wasIdle && !m_parseQueue.isEmpty())
        startNextParse();
}

void GlobalSyntaxBaum::processParserError(const VeltError &error)
{
    for (uint evnr : editorsOf(error.fileName()))
        emit sendParserError(evnr, error);
    if (m_requestedIncludes.contains(error.fileName())) {
        m_parser->setIncludeStatus(error.fileName(), 3);
        m_failedIncludes.append(error.fileName());
    }
}

void GlobalSyntaxBaum::processParserErrors(const QVector<VeltError> &errors)
{
    for (const VeltError &error : errors)
        processParserError(error);
    // The editors keep copies of what they show; the tens of thousands of messages of a long
    // source go in the editor thread, as the parse's tables do.
    if (m_parser)
        QMetaObject::invokeMethod(m_parser.data(), [errors]() {}, Qt::QueuedConnection);
}

void GlobalSyntaxBaum::processAntlrErrors(const QVector<AntlrError> &errors)
{
    if (m_debugLogging) {
        for (const AntlrError &error : errors)
            processAntlrError(error);
    }
    // Each report holds its texts in place, a few kilobytes: those of tens of thousands of errors
    // go in the editor thread.
    if (m_parser)
        QMetaObject::invokeMethod(m_parser.data(), [errors]() {}, Qt::QueuedConnection);
}

void GlobalSyntaxBaum::processAntlrError(const AntlrError &error)
{
    // The parser errors already reach the editors; the recognizer's own view of the place is
    // for whoever debugs the grammar, in the debug log.
    if (!m_debugLogging)
        return;
    const auto text = [](const char *bytes, int size) {
        return QString::fromLocal8Bit(bytes, int(qstrnlen(bytes, uint(size))));
    };
    debug(QStringLiteral("Fehler im Antlr: Dateiname = '")
          + text(error.fileName, AntlrError::FileNameSize) + QStringLiteral("', Source-umgebung :'")
          + text(error.sourceContext, AntlrError::SourceContextSize)
          + QStringLiteral("', Position im source = ") + QString::number(quint32(error.positionInSource))
          + QStringLiteral(", pos im kompletten source = ") + QString::number(quint32(error.positionInFile))
          + QStringLiteral(", Fehlernummer = ") + QString::number(quint32(error.errorNumber))
          + QStringLiteral(", treestring zum Fehler =' ")
          + text(error.treeString, AntlrError::TreeStringSize)
          + QStringLiteral("', tokenNummer zum Fehler =") + QString::number(quint32(error.tokenNumber))
          + QLatin1Char('.'));
}

void GlobalSyntaxBaum::renameSource(uint evnr, const QString &fileName)
{
    if (!m_editorFiles.contains(evnr))
        return;
    const QString oldName = m_editorFiles.value(evnr);
    if (oldName == fileName)
        return;
    SyntaxBaum *tree = m_trees.take(oldName);
    if (tree == nullptr)
        return;
    tree->setFileName(fileName);
    if (SyntaxBaum *replaced = m_trees.value(fileName)) {
        if (m_parser && !m_parseQueue.isEmpty() && m_parseQueue.first()->fileName == fileName)
            stopParseOfGoingTree();
        replaced->deleteLater();
    }
    m_trees.insert(fileName, tree);
    m_editorFiles.insert(evnr, fileName);
}

void GlobalSyntaxBaum::stopParseOfGoingTree()
{
    // Its result belongs to the tree that goes: the parse ends early and its finish takes nothing.
    m_parser->requestStop();
    QThread *worker = m_parser->thread();
    if (worker != QThread::currentThread() && worker->isRunning())
        QMetaObject::invokeMethod(m_parser.data(), [] {}, Qt::BlockingQueuedConnection);
    // It may be past its last look at the stop and writing into the tree.
    QWriteLocker locker(&m_parser->lock());
    m_parseQueue.first()->treeGone = true;
}

void GlobalSyntaxBaum::editorRemoved(uint evnr)
{
    m_editorFiles.remove(evnr);
}

void GlobalSyntaxBaum::reset()
{
    if (!m_parser)
        return;
    disconnectParser();
    // A parse asked for but not begun yet holds a tree too: let the editor thread run what it
    // has been sent (the parse, whole) before the trees go.
    QThread *worker = m_parser->thread();
    // What it would find goes with the trees: no need to wait for a long parse to end.
    m_parser->requestStop();
    m_parseLimitTimer.stop();
    m_parseMemoryTimer.stop();
    if (worker != QThread::currentThread() && worker->isRunning())
        QMetaObject::invokeMethod(m_parser.data(), [] {}, Qt::BlockingQueuedConnection);
    {
        // A running parse writes into its tree: wait for it before the trees go.
        QWriteLocker locker(&m_parser->lock());
        for (SyntaxBaum *tree : qAsConst(m_trees)) {
            tree->setParent(nullptr);
            delete tree;
        }
        m_symbolFilePath.clear();
        m_trees.clear();
        m_editorFiles.clear();
        m_waitingForInclude.clear();
        m_failedIncludes.clear();
        qDeleteAll(m_parseQueue);
        m_parseQueue.clear();
        m_finishedIncludes.clear();
        m_requestedIncludes.clear();
        m_parser->clearIncludeStatus();
        // A finish the parse reported before the disconnection belongs to no task any more.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }
    connectParser();
}

bool GlobalSyntaxBaum::collectCompletions(SyntaxBaum *tree, int line, const QString &word,
                                          bool afterDot, const QStringList &qualifiers,
                                          AutovervollstaendigungModel *model, QString *message)
{
    const QString notFound = m_context != nullptr ? m_context->trl(CompletionWordNotFoundText, CompletionEditorTextGroup)
                                                   : QString();
    if (tree == nullptr) {
        *message = notFound;
        return false;
    }
    Where where;
    where.file = tree->fileName();
    const bool inFunction = tree->findFunctionAtLine(line, where);
    VariableTarget target;
    target.fileName = tree->fileName();
    target.className = inFunction ? where.className : QString();
    target.functionName = inFunction ? where.functionName : QStringLiteral("global");
    target.name = word;
    bool known = tree->findVariable(word, target, true);
    if (!known) {
        QStringList visited;
        known = tree->findVariableInIncludes(&m_trees, &visited, tree->fileType(), word, target,
                                             false);
    }
    CompletionContext context;
    context.fileType = tree->fileType();
    context.model = model;
    context.word = word;
    context.afterDot = afterDot;
    context.qualifiers = qualifiers;
    context.trees = &m_trees;
    QStringList visited;
    if (known) {
        SyntaxBaum *declaring = tree;
        if (target.fileName != tree->fileName() && m_trees.contains(target.fileName))
            declaring = m_trees.value(target.fileName);
        QString type;
        if (declaring->hasLocalStructure(word))
            return declaring->completeLocalStructure(context, &visited, message);
        if (declaring->getVariableType(word, &type)) {
            context.word = type;
            return declaring->completeRecordDesignator(context, &visited, message);
        }
        if (declaring->getGlobalStructureName(word, &type))
            return declaring->completeGlobalStructure(context, &visited, message);
        type.clear();
        const Where scope = where;
        if (declaring->getParameterType(scope, word, &type) && !type.isEmpty()) {
            context.word = type;
            return declaring->completeRecordDesignator(context, &visited, message);
        }
        return false;
    }
    QString designator;
    if (findRecordDesignator(word, tree->fileType(), &designator)) {
        context.word = designator;
        return tree->completeRecordDesignator(context, &visited, message);
    }
    *message = notFound + QLatin1Char(' ') + word;
    return false;
}

bool GlobalSyntaxBaum::resumeCompletion(const CompleteSBZ &sbz, AutovervollstaendigungModel *model)
{
    SyntaxBaum *tree = m_trees.value(sbz.fileName);
    if (tree == nullptr)
        return false;
    CompletionContext context;
    context.fileType = tree->fileType();
    context.model = model;
    context.word = sbz.designator;
    context.afterDot = sbz.afterDot;
    context.qualifiers = sbz.qualifiers;
    context.trees = &m_trees;
    QStringList visited;
    QString message;
    return tree->completeRecordDesignator(context, &visited, &message);
}

bool GlobalSyntaxBaum::findDefinition(SyntaxBaum *tree, const QString &name,
                                      DefinitionTarget *target)
{
    if (tree == nullptr || target == nullptr)
        return false;
    if (tree->findDefinition(name, *target))
        return true;
    QStringList visited;
    return tree->findDefinitionInIncludes(&m_trees, &visited, tree->fileType(), name, *target);
}

QStringList GlobalSyntaxBaum::getRecordDesignatorNames(int fileType) const
{
    return m_serverSymbols->recordDesignatorNames(fileType);
}

bool GlobalSyntaxBaum::findRecordDesignator(const QString &name, int fileType, QString *text) const
{
    return m_serverSymbols->findRecordDesignatorType(name, fileType, text);
}

QMap<QString, QString> GlobalSyntaxBaum::collectMethodMap(int fileType, SyntaxBaum *tree) const
{
    QMap<QString, QString> signatures;
    if (tree != nullptr) {
        QStringList visited;
        tree->collectMethodSignatures(&m_trees, &visited, true, fileType, &signatures);
    }
    return signatures;
}

void GlobalSyntaxBaum::collectProposalLists(const Where &where, int fileType, SyntaxBaum *tree,
                                            const ProposalFlags &flags,
                                            const QMap<int, ProposalList *> &lists)
{
    if (tree == nullptr)
        return;
    const auto list = [&lists](int kind) { return lists.value(kind, nullptr); };
    if (flags.withReservedWords && list(AutovervollstaendigungModel::ReservedWords) != nullptr) {
        for (const ProposalPair &word : reservedWords())
            list(AutovervollstaendigungModel::ReservedWords)->append(word);
    }
    if (flags.withCallFunctions && list(AutovervollstaendigungModel::CallFunctions) != nullptr) {
        for (const VeltMethodProxy &function : m_serverSymbols->getCallFunctions())
            list(AutovervollstaendigungModel::CallFunctions)->append(function.name(), function.description());
    }
    QStringList parameterNames;
    QStringList methodNames;
    if (flags.withFunctions) {
        ProposalList *localList = nullptr;
        ProposalList *classList = nullptr;
        if (flags.withVariables) {
            localList = list(AutovervollstaendigungModel::LocalVariables);
            if (!where.className.isEmpty())
                classList = list(AutovervollstaendigungModel::ClassVariables);
        }
        if (!where.functionName.isEmpty()) {
            VeltMethodProxy method;
            if (tree->findMethodDescription(where.file, where.className, where.functionName, &method)) {
                for (const DeclarationEntry &parameter : method.parameters()) {
                    parameterNames.append(parameter.name);
                    if (localList != nullptr)
                        localList->append(parameter.name, parameter.documentation);
                }
            }
        }
        Where scope = where;
        if (scope.className.isEmpty())
            scope.file.clear();
        tree->collectScopeProposals(scope, list(AutovervollstaendigungModel::ClassFunctions),
                                    &methodNames, where, classList, localList, &parameterNames,
                                    false);
        const QList<VeltMethodProxy> functions = m_serverSymbols->getFunctions(fileType);
        if (functions.isEmpty()) {
            // Nothing the person could do about it: told beside the popup, not in a window over it
            // that would take the keys meant for the popup.
            if (m_context != nullptr)
                emit showIssueIntern(InteractionModel(
                    m_context->tr(NoServerSymbolsText, CompletionEditorTextGroup),
                    m_context->trl(NoServerSymbolsText, CompletionEditorTextGroup) + QStringLiteral(" Typ = ")
                        + QString::number(fileType),
                    krsGlobals::Warning));
        } else {
            tree->setExtraText(m_symbolFilePath);
            if (ProposalList *predefined = list(AutovervollstaendigungModel::PredefinedFunctions)) {
                for (const VeltMethodProxy &function : functions)
                    predefined->append(function.name() + QStringLiteral("()"), function.description());
            }
        }
    }
    if (flags.withRecordDesignators && list(AutovervollstaendigungModel::RecordDesignators) != nullptr) {
        list(AutovervollstaendigungModel::RecordDesignators)
            ->appendSorted(m_serverSymbols->sortedRecordDesignators(tree->fileType()),
                           m_serverSymbols->recordDesignatorNamesAreWords(tree->fileType()));
    }
    QStringList visited;
    if (fileType == IncludeTreeFileType || fileType == IncludeTreeFileType + 1)
        visited.append(tree->fileName());
    tree->collectProposals(&m_trees, &visited, true, where, fileType, flags, lists, &parameterNames,
                           &methodNames);
}
