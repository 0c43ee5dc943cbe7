/*
 * Holds what a parse found in one script source and answers questions about it: blocks and
 * folding, the method at a line, definitions, and completion proposals. The text goes out through
 * sourceString, and the outcome of the parse comes back through takeParseResult, setSymbolTables
 * and setIncludes. Separate locks guard syntax, symbols and includes; where the first two are both
 * taken, the syntax lock comes first. Searches can go on through the include trees by
 * walkIncludes, which visits a file name once per visited list. Completion moves between
 * structures and record designators and passes one CompletionContext along.
 */
#include "service/velteditor/syntaxbaum.h"

#include "service/velteditor/documentmirror.h"

#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/classref.h"
#include "service/velteditor/completioncontext.h"
#include "service/velteditor/definitiontarget.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/variabletarget.h"
#include "service/velteditor/veltmethodproxy.h"
#include "service/velteditor/veltstrukturproxy.h"
#include "service/velteditor/where.h"
#include "utilitys/krsglobals.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

bool isIncludeType(int fileType)
{
    return fileType == 50 || fileType == 51;
}

// The file rule: an empty request matches; else the symbol's own file, or the table's file
// for a symbol without one.
bool matchesFile(const QString &requested, const QString &own, const QString &tableFile)
{
    // With "a" requested, a symbol of file "b" is refused even in a table of file "a", while a
    // symbol without a file is taken there.
    return requested.isEmpty() || own == requested || (own.isEmpty() && tableFile == requested);
}

bool isGlobalClass(const QString &className)
{
    return className.isEmpty() || className == QLatin1String("global");
}

} // namespace

SyntaxBaum::SyntaxBaum(int evnr, int fileType, int mappedEditType, const QString &fileName,
                       const QSharedPointer<StructureStore> &store, GlobalContext *context,
                       bool debugLogging, QObject *parent)
    : QObject(parent), m_evnr(evnr), m_fileType(fileType), m_mappedEditType(mappedEditType),
      m_fileName(fileName), m_context(context), m_debugLogging(debugLogging),
      m_structureStore(store)
{
    m_mirror = new DocumentMirror(this);
}

SyntaxBaum::~SyntaxBaum() = default;

bool SyntaxBaum::methodListChanged() const
{
    QReadLocker locker(&m_symbolLock);
    return m_methodListChanged;
}

void SyntaxBaum::setMethodListChanged(bool changed)
{
    QWriteLocker locker(&m_symbolLock);
    m_methodListChanged = changed;
}

void SyntaxBaum::setDocument(const QSharedPointer<QTextDocument> &document)
{
    m_document = document;
    m_mirror->setDocument(document.data());
    // m_lines is the copy read from disk; dropping it makes a tree that loses its document read
    // the file again.
    m_lines.clear();
}

int SyntaxBaum::documentFullReads() const
{
    return m_mirror->fullReads();
}

QByteArray SyntaxBaum::sourceText(const QString &basePath)
{
    return krsGlobals::toServerBytes(sourceString(basePath));
}

// m_parsedChange is the change count at which the parsed text was read out, so an edit made during
// the parse makes this false. Example: text read at count 7, then one edit gives 8, and 7 is not
// 8.
bool SyntaxBaum::describesDocument() const
{
    return m_document && m_parsed && m_parsedChange == m_mirror->changeCount();
}

QString SyntaxBaum::sourceString(const QString &basePath)
{
    if (m_document) {
        // Noted with the text that is handed out; takeParseResult turns it into m_parsedChange
        // once the result of that text arrives.
        m_parsingChange = m_mirror->changeCount();
        return m_mirror->text();
    }
    if (m_lines.isEmpty()) {
        // Local copies lie flat in one directory: "dir/prog" is looked for as "dir~prog" under
        // basePath.
        QString localName = m_fileName;
        localName.replace(QLatin1Char('/'), QLatin1Char('~'));
        QFile file(basePath + QLatin1Char('/') + localName);
        // On failure m_lines stays empty, so the next call tries the file again. An empty file is
        // read once, because its split gives one empty line.
        if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QByteArray();
        QTextStream stream(&file);
        stream.setCodec(krsGlobals::serverCodec());
        m_lines = stream.readAll().split(QLatin1Char('\n'));
    }
    return m_lines.join(QLatin1Char('\n'));
}

MethodListEntry SyntaxBaum::classEntry(const SourceSymbolTable &table)
{
    return {table.className + table.indexText + table.argumentText, table.documentation,
            table.line};
}

MethodListEntry SyntaxBaum::methodEntry(const SourceSymbolTable &table,
                                        const VeltMethodProxy &method)
{
    QString name = method.name() + method.parameterText();
    // Method "run(a)" of a class listed as "K" becomes "K run(a)"; in the global scope it stays
    // "run(a)". findMethodAtLine builds the same entry to find its place in the list, so both uses
    // must go through this method.
    if (!isGlobalClass(table.className))
        name = classEntry(table).name + QLatin1Char(' ') + name;
    return {name, method.description(), method.line()};
}

QList<MethodListEntry> SyntaxBaum::buildMethodList(const TableMap &tables) const
{
    QList<MethodListEntry> entries;
    for (const auto &table : tables) {
        if (table.isNull())
            continue;
        if (!isGlobalClass(table->className))
            entries.append(classEntry(*table));
        for (const VeltMethodProxy &method : table->methods) {
            // The pseudo method "global" carries the variables of its scope and is no entry of the
            // list.
            if (method.name().isEmpty() || method.name() == QLatin1String("global"))
                continue;
            entries.append(methodEntry(*table, method));
        }
    }
    return entries;
}

void SyntaxBaum::setSymbolTables(const TableMap &tables)
{
    // Without an evnr above 0 the tree gets its tables but no method list, and the change flag is
    // not raised.
    if (m_evnr <= 0) {
        QWriteLocker locker(&m_symbolLock);
        m_symbolTables = tables;
        return;
    }
    // Built before the lock is taken, so that readers wait just for the assignments.
    const QList<MethodListEntry> entries = buildMethodList(tables);
    QWriteLocker locker(&m_symbolLock);
    m_methodEntries = entries;
    m_symbolTables = tables;
    m_methodListChanged = true;
}

// Puts the global declarations in front of the method entries. It needs the tables and entries
// that setSymbolTables stored, and is meant to run once after each such call: a second run would
// put the declarations in front again.
void SyntaxBaum::insertGlobalEntries()
{
    if (m_evnr <= 0)
        return;
    QWriteLocker locker(&m_symbolLock);
    const auto global = m_symbolTables.value(-1);
    if (global.isNull())
        return;
    QList<MethodListEntry> entries;
    entries.reserve(global->declarationTexts.size() + m_methodEntries.size());
    for (auto it = global->declarationTexts.constBegin(); it != global->declarationTexts.constEnd();
         ++it)
        entries.append({it.value(), QString(), it.key()});
    // Entries below this index are declarations; the method entries follow from it on.
    m_globalEntryCount = entries.size();
    entries.append(m_methodEntries);
    m_methodEntries = entries;
}

void SyntaxBaum::setIncludes(const QMap<int, QString> &includes)
{
    QWriteLocker locker(&m_includeLock);
    m_includes = includes;
}

QSharedPointer<SourceSymbolTable> SyntaxBaum::getSymbolTable(int line) const
{
    QReadLocker locker(&m_symbolLock);
    return m_symbolTables.value(line);
}

void SyntaxBaum::takeParseResult(const ParseResult &result, QReadWriteLock *resultLock,
                                 SupersededParse *superseded)
{
    // The lock of the result is taken before the tree's own and held until everything is copied,
    // so that a writer of the result cannot change it halfway.
    if (resultLock != nullptr)
        resultLock->lockForRead();
    {
        QWriteLocker locker(&m_syntaxLock);
        // Moved out instead of overwritten: what the previous parse held is then freed by the
        // owner of superseded, after m_syntaxLock is released.
        if (superseded != nullptr) {
            superseded->result = std::move(m_result);
            superseded->identifierKinds = std::move(m_identifierKinds);
            superseded->localNames = std::move(m_localNames);
            superseded->localNameLines = std::move(m_localNameLines);
            superseded->referenceParameters = std::move(m_referenceParameters);
        }
        m_result = result;
        // Needs the new m_result in place. The folds of the previous parse are still in
        // m_foldedBlocks at this point and are carried over by line.
        rebuildBlockIndex();
        m_identifierKinds = result.identifierKinds;
        m_localNames = result.localNames;
        m_localNameLines = result.localNameLines;
        m_referenceParameters = result.referenceParameters;
        m_parsed = true;
        m_parsedChange = m_parsingChange;
    }
    if (resultLock != nullptr)
        resultLock->unlock();
}

void SyntaxBaum::takeParseResult(ParserWrapper *wrapper, SupersededParse *superseded)
{
    // Without a wrapper the previous state stays as it is.
    if (wrapper != nullptr)
        takeParseResult(wrapper->result(), &wrapper->lock(), superseded);
}

void SyntaxBaum::mergeIdentifierKinds(const QHash<QString, int> &kinds)
{
    // A given kind replaces the one held for the same name. The next takeParseResult assigns the
    // whole table and so drops what was merged here.
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        m_identifierKinds.insert(it.key(), it.value());
}

SyntaxBaum::TableMap SyntaxBaum::getSymbolTables() const
{
    QReadLocker locker(&m_symbolLock);
    return m_symbolTables;
}

QList<MethodListEntry> SyntaxBaum::getMethodEntries() const
{
    QReadLocker locker(&m_symbolLock);
    return m_methodEntries;
}

int SyntaxBaum::globalEntryCount() const
{
    QReadLocker locker(&m_symbolLock);
    return m_globalEntryCount;
}

QMap<int, QString> SyntaxBaum::getIncludes() const
{
    QReadLocker locker(&m_includeLock);
    return m_includes;
}

QList<SharedAbfragenPosition> SyntaxBaum::getTodos() const
{
    QReadLocker locker(&m_syntaxLock);
    return m_result.todoPositions;
}

QVector<FunctionHead> SyntaxBaum::getFunctionHeads() const
{
    QReadLocker locker(&m_syntaxLock);
    return m_result.functionHeads;
}

QSet<QString> SyntaxBaum::getFunctionKeys() const
{
    QReadLocker locker(&m_syntaxLock);
    return m_result.functionKeys;
}

// ---- blocks and folding ----------------------------------------------------------------------

const ParseResult::BlockList *SyntaxBaum::blocksOfKind(int kind) const
{
    // The pointer leads into m_result, so the caller has to hold m_syntaxLock for as long as it
    // uses the list.
    switch (kind) {
    case 0:
        return &m_result.parenthesisBlocks;
    case 1:
        return &m_result.braceBlocks;
    case 2:
        return &m_result.bracketBlocks;
    case 3:
        return &m_result.statementBlocks;
    case 4:
        return &m_result.commentBlocks;
    default:
        return nullptr;
    }
}

// Finds a block by mode: 0 asks for one that starts on the line, 1 for one that ends there, any
// other value for one that encloses the position. In modes 0 and 1 the column counts just when
// matchColumn is set; the enclosing search compares it regardless. The caller holds m_syntaxLock.
// An unknown kind gives null.
QSharedPointer<AbfragenBlock> SyntaxBaum::searchBlock(int line, int column, int mode, int kind,
                                                      bool matchColumn) const
{
    const ParseResult::BlockList *blocks = blocksOfKind(kind);
    if (blocks == nullptr)
        return {};
    const std::vector<std::pair<int, int>> *starts =
        kind == 1 ? &m_braceStarts : kind == 4 ? &m_commentStarts : nullptr;
    if (mode == 0 && starts != nullptr) {
        // The first in the list's order of those starting on the line, as the walk below finds it.
        for (auto it = std::lower_bound(starts->cbegin(), starts->cend(), std::make_pair(line, 0));
             it != starts->cend() && it->first == line; ++it) {
            const auto &block = blocks->at(it->second);
            if (!matchColumn || block->startColumn() == column)
                return block;
        }
        return {};
    }
    for (const auto &block : *blocks) {
        if (mode == 0) {
            if (block->startLine() == line && (!matchColumn || block->startColumn() == column))
                return block;
        } else if (mode == 1) {
            if (block->endLine() == line && (!matchColumn || block->endColumn() == column))
                return block;
        } else {
            // Ends the search early, which relies on the blocks being listed by start line.
            if (block->startLine() > line)
                return {};
            // Both bounds are exclusive: for a block from 3:5 to 7:1 the position 3:6 is inside,
            // while 3:5 and 7:1 are not.
            const bool startsBefore = block->startLine() < line
                                      || (block->startLine() == line && block->startColumn() < column);
            if (!startsBefore)
                continue;
            // An end of 0:0 marks a block without a known end; it counts as enclosing everything
            // behind its start.
            const bool open = block->endLine() == 0 && block->endColumn() == 0;
            const bool endsBehind = block->endLine() > line
                                    || (block->endLine() == line && block->endColumn() > column);
            if (open || endsBehind)
                return block;
        }
    }
    return {};
}

QSharedPointer<AbfragenBlock> SyntaxBaum::findEnclosingBlock(int line, int column, int mode,
                                                             int kind, bool matchColumn) const
{
    QReadLocker locker(&m_syntaxLock);
    return searchBlock(line, column, mode, kind, matchColumn);
}

int SyntaxBaum::lineCount() const
{
    // Without a document this is 0 until sourceString has read the file.
    return m_document ? m_document->blockCount() : m_lines.size();
}

QString SyntaxBaum::lineText(int line) const
{
    // Lines count from 1 here, but blocks count from 0 in QTextDocument. A line out of range gives
    // an empty text in both branches.
    if (m_document)
        return m_document->findBlockByNumber(line - 1).text();
    return line >= 1 && line <= m_lines.size() ? m_lines.at(line - 1) : QString();
}

QSharedPointer<AbfragenBlock> SyntaxBaum::findDocCommentBlock(int line, int column) const
{
    QReadLocker locker(&m_syntaxLock);
    const int count = lineCount();
    // Goes down line by line from the given one and asks for a comment block that starts exactly
    // at the column. A comment that does not fit is passed over; the last line of the source ends
    // the search.
    for (int i = line;; ++i) {
        const auto block = searchBlock(i, column, 0, 4, true);
        if (block) {
            const QString text = lineText(block->startLine());
            if (text.mid(block->startColumn() - 1, 4) == QLatin1String("/**"))
                return block;
            if (block->endLine() >= count || i >= count)
                return {};
        } else if (i + 1 > count) {
            return {};
        }
    }
}

SharedAbfragenPosition SyntaxBaum::findBlockAt(int line, int column, int mode, bool backward,
                                               int closingKind) const
{
    if (mode != 1)
        return {};
    QList<SharedAbfragenPosition> positions;
    {
        QReadLocker locker(&m_syntaxLock);
        // A shared copy of the list lets the search below run without the lock. shiftLines puts
        // new position objects in place of the old ones, so this copy keeps its lines.
        positions = m_result.bracePositions;
    }
    return AbfragenPosition::findNeighbourPosition(line, column, positions, backward, closingKind);
}

bool SyntaxBaum::hasBlockStart(int line) const
{
    QReadLocker locker(&m_syntaxLock);
    return m_blocksByStart.contains(line);
}

bool SyntaxBaum::isBlockStart(int line, bool *folded) const
{
    QReadLocker locker(&m_syntaxLock);
    const auto block = m_blocksByStart.value(line);
    // A block with a line span of 0 has nothing to hide and is no fold start, although
    // hasBlockStart reports its line.
    const bool start = block && block->lineSpan() > 0;
    if (folded != nullptr)
        *folded = start && block->expanded() == 0;
    return start;
}

QSharedPointer<AbfragenBlock> SyntaxBaum::foldBlock(int line)
{
    QWriteLocker locker(&m_syntaxLock);
    const auto block = m_blocksByStart.value(line);
    if (!block)
        return {};
    // Kept under the start line: rebuildBlockIndex reads these keys to fold the block again after
    // the next parse.
    m_foldedBlocks.insert(line, block);
    block->setExpanded(0);
    return block;
}

QSharedPointer<AbfragenBlock> SyntaxBaum::unfoldBlock(int line)
{
    QWriteLocker locker(&m_syntaxLock);
    // take() looks among the folded blocks, so a line whose block is open gives null and nothing
    // changes.
    const auto block = m_foldedBlocks.take(line);
    if (!block)
        return {};
    block->setExpanded(1);
    return block;
}

QList<int> SyntaxBaum::getFoldLines(int line) const
{
    QReadLocker locker(&m_syntaxLock);
    QList<int> lines;
    for (auto it = m_foldedBlocks.constBegin(); it != m_foldedBlocks.constEnd(); ++it) {
        if (line < 0 || (it.value()->startLine() <= line && line <= it.value()->endLine()))
            lines.append(it.key());
    }
    // The hash has no fixed order, so the lines are sorted for the caller.
    std::sort(lines.begin(), lines.end());
    return lines;
}

void SyntaxBaum::indexBlocks()
{
    QWriteLocker locker(&m_syntaxLock);
    rebuildBlockIndex();
}

// Rebuilds the look-ups derived from the brace and comment blocks of m_result; the caller holds
// m_syntaxLock for writing. Folding survives by line number: a block starting on a line that was
// folded before is folded again, and a folded line on which no block starts any more is forgotten.
void SyntaxBaum::rebuildBlockIndex()
{
    // Read before the maps are cleared, as these keys tell which lines were folded.
    const QList<int> wasFolded = m_foldedBlocks.keys();
    const QSet<int> folded(wasFolded.cbegin(), wasFolded.cend());
    m_blocksByStart.clear();
    m_foldedBlocks.clear();
    const auto indexStarts = [](const ParseResult::BlockList &blocks, std::vector<std::pair<int, int>> *starts) {
        starts->clear();
        starts->reserve(size_t(blocks.size()));
        for (int i = 0; i < blocks.size(); ++i)
            starts->emplace_back(blocks.at(i)->startLine(), i);
        // Sorting by line and then by list position keeps the blocks of one line in list order,
        // which searchBlock relies on.
        std::sort(starts->begin(), starts->end());
    };
    indexStarts(m_result.braceBlocks, &m_braceStarts);
    indexStarts(m_result.commentBlocks, &m_commentStarts);
    for (const auto *blocks : {&m_result.braceBlocks, &m_result.commentBlocks}) {
        for (const auto &block : *blocks) {
            const int key = block->startLine();
            if (folded.contains(key)) {
                block->setExpanded(0);
                m_foldedBlocks.insert(key, block);
            }
            // If a brace block and a comment block start on the same line, the comment is indexed
            // later and takes the entry.
            m_blocksByStart.insert(key, block);
            // A line waiting to be folded is used up by a block that starts on it; the others go
            // on waiting for a later parse.
            if (m_pendingFoldLines.removeOne(key)) {
                // Folded like any other: its marker must not show it open.
                block->setExpanded(0);
                m_foldedBlocks.insert(key, block);
            }
        }
    }
}

// Moves blocks, positions and folds by delta lines from firstLine on, so that they fit an edited
// text before a new parse arrives. A negative delta stands for removed lines, and 0 changes
// nothing.
void SyntaxBaum::shiftLines(int firstLine, int delta)
{
    if (delta == 0)
        return;
    // Removed lines fall onto the line before them.
    const auto moved = [firstLine, delta](int line) {
        return line < firstLine ? line : qMax(firstLine - 1, line + delta);
    };
    QWriteLocker locker(&m_syntaxLock);
    for (ParseResult::BlockList *blocks : {&m_result.braceBlocks, &m_result.commentBlocks, &m_result.parenthesisBlocks,
                                           &m_result.bracketBlocks, &m_result.statementBlocks}) {
        for (QSharedPointer<AbfragenBlock> &block : *blocks) {
            if (block->endLine() < firstLine && block->startLine() < firstLine)
                continue;
            // A new block: the one before may still be held by the parse that made it.
            auto shifted = QSharedPointer<AbfragenBlock>::create(moved(block->startLine()), block->startColumn(),
                                                                 block->endLine() == 0 ? 0 : moved(block->endLine()),
                                                                 block->endColumn());
            shifted->setExpanded(block->expanded());
            block = shifted;
        }
    }
    // Positions are replaced rather than changed as well, since findBlockAt may be searching a
    // copy of the list.
    for (QList<SharedAbfragenPosition> *positions : {&m_result.bracePositions, &m_result.todoPositions}) {
        for (SharedAbfragenPosition &position : *positions) {
            if (position->line() >= firstLine)
                position = SharedAbfragenPosition::create(moved(position->line()), position->column(),
                                                          position->closing());
        }
    }
    QHash<int, QSharedPointer<AbfragenBlock>> folded;
    for (auto it = m_foldedBlocks.constBegin(); it != m_foldedBlocks.constEnd(); ++it)
        folded.insert(moved(it.key()), it.value());
    // From here on the keys are what counts: the values still point to blocks from before the
    // shift, and rebuildBlockIndex puts the shifted blocks in their place.
    m_foldedBlocks = folded;
    for (int &line : m_pendingFoldLines)
        line = moved(line);
    rebuildBlockIndex();
}

bool SyntaxBaum::followsLinesFor(const QObject *view)
{
    // The first view to ask takes the role and keeps it until m_lineFollower is null again; any
    // other view gets false meanwhile.
    if (m_lineFollower.isNull())
        m_lineFollower = view;
    return m_lineFollower == view;
}

// ---- line queries ----------------------------------------------------------------------------

QSharedPointer<AbfragenBlock> SyntaxBaum::bodyBlock(int definitionLine) const
{
    return searchBlock(definitionLine + 1, 0, 0, 1, false);
}

// Finds the method that holds a line. Tables and methods are walked from the highest line down, so
// the class and the method that start nearest above the line come first. A table begins with the
// pseudo method "global" under -1, which has no body that could end before the line: a line
// between two methods therefore ends up there and gives the method line -1.
bool SyntaxBaum::findMethodAtLine(int line, int *methodLine, int *bodyEndLine, int *index) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        const int key = table.key();
        // A class that begins behind the line cannot hold it; the global table under -1 remains a
        // candidate for any line.
        if (key > line && key != -1)
            continue;
        const auto classBody = bodyBlock(key);
        // A body that ends at 20 holds lines up to 19. A class without a known body is not ruled
        // out.
        if (classBody && classBody->endLine() <= line)
            continue;
        const auto &methods = (*table)->methods;
        // upperBound gives the first method behind the line, so one step back is the last method
        // that starts on or before it.
        for (auto method = methods.upperBound(line); method != methods.constBegin();) {
            --method;
            const auto body = bodyBlock(method.key());
            if (body && body->endLine() <= line)
                continue;
            if (methodLine != nullptr)
                *methodLine = method->line();
            // Without a known body bodyEndLine keeps its value, so the caller has to preset it.
            if (body && bodyEndLine != nullptr)
                *bodyEndLine = body->endLine();
            // The index counts the whole list, including declarations that insertGlobalEntries put
            // in front. It is -1 for an entry that is not listed, such as the pseudo method.
            if (index != nullptr)
                *index = m_methodEntries.indexOf(methodEntry(**table, *method));
            return true;
        }
    }
    return false;
}

// Walks like findMethodAtLine, but fills in class and function and can keep to the file in
// where.file, because methods of an include share the table with line numbers of their own file.
// where.className is written for each table tried, so it has a meaning just together with the
// answer true.
bool SyntaxBaum::findFunctionAtLine(int line, Where &where, bool exactLine) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        const int key = table.key();
        if (key > line && key != -1)
            continue;
        const auto classBody = bodyBlock(key);
        if (classBody && classBody->endLine() <= line)
            continue;
        where.className = (*table)->className;
        const auto &methods = (*table)->methods;
        // The exact search wants a method keyed by this very line and does not look at where.file.
        if (exactLine) {
            const auto method = methods.constFind(line);
            if (method != methods.constEnd()) {
                where.functionName = method->name();
                where.functionLine = method->line();
                return true;
            }
            continue;
        }
        for (auto method = methods.upperBound(line); method != methods.constBegin();) {
            --method;
            if (!matchesFile(where.file, method->fileName(), (*table)->fileName))
                continue;
            const auto body = bodyBlock(method.key());
            if (!body || body->endLine() > line) {
                where.functionName = method->name();
                where.functionLine = method->line();
                return true;
            }
        }
    }
    return false;
}

bool SyntaxBaum::findFunctionNearLine(int line, Where &where, bool *insideFunction) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        const int key = table.key();
        if (key > line && key != -1)
            continue;
        const auto classBody = bodyBlock(key);
        if (classBody && classBody->endLine() <= line)
            continue;
        where.className = (*table)->className;
        const auto &methods = (*table)->methods;
        const auto method = methods.lowerBound(line);
        // No method follows in this table, but a table that starts further up may still have one.
        if (method == methods.constEnd())
            continue;
        if (method != methods.constBegin()) {
            const auto before = std::prev(method);
            const auto body = bodyBlock(before.key());
            if (body && body->endLine() > line) {
                // Nothing here sets it to false, so the caller presets it.
                if (insideFunction != nullptr)
                    *insideFunction = true;
                return false;
            }
        }
        where.functionName = method->name();
        where.functionLine = method->line();
        return true;
    }
    return false;
}

// word comes in as a part of an include's name and goes out as the full name: "konto" becomes
// "lib/konto". The comparison is case-sensitive, and an empty word fits whatever include stands on
// the line.
bool SyntaxBaum::getIncludeAtLine(QString &word, int line) const
{
    QReadLocker locker(&m_includeLock);
    const auto include = m_includes.constFind(line);
    if (include == m_includes.constEnd() || !include->contains(word))
        return false;
    word = *include;
    return true;
}

// ---- lookups ---------------------------------------------------------------------------------

SyntaxBaum *SyntaxBaum::nextIncludeTree(const Trees *trees, QStringList *visited, int fileType,
                                        int index, bool *done) const
{
    *done = false;
    // Gives the next include tree from position index on and enters its name in visited; done
    // tells that the list is used up. Which list is searched depends on the file type: for include
    // types all include trees in trees, otherwise the names this tree itself includes.
    if (trees == nullptr) {
        *done = true;
        return nullptr;
    }
    if (isIncludeType(fileType)) {
        const QList<SyntaxBaum *> all = trees->values();
        for (int i = index; i < all.size(); ++i) {
            SyntaxBaum *tree = all.at(i);
            if (tree != nullptr && isIncludeType(tree->fileType())
                && !visited->contains(tree->fileName())) {
                visited->append(tree->fileName());
                return tree;
            }
        }
        *done = true;
        return nullptr;
    }
    QList<QString> names;
    {
        // The names are copied so that m_includeLock is free again before the caller searches the
        // tree that is returned.
        QReadLocker locker(&m_includeLock);
        names = m_includes.values();
    }
    for (int i = index; i < names.size(); ++i) {
        const QString &name = names.at(i);
        SyntaxBaum *tree = trees->value(name);
        // An include for which trees has no entry is passed over without entering its name in
        // visited.
        if (tree == nullptr || visited->contains(name))
            continue;
        visited->append(name);
        return tree;
    }
    *done = true;
    return nullptr;
}

// Walks the includes depth-first, with a stack of its own instead of recursion. The answer of
// visit steers it: Stop ends the walk with true, GoOn may enter the tree's own includes as well,
// and SkipIncludes continues beside the tree. Sources that include each other do not loop, because
// a name in visited is not returned again. No lock is held while visit runs, so it may take the
// tree's locks.
bool SyntaxBaum::walkIncludes(const Trees *trees, QStringList *visited, int fileType,
                              const std::function<IncludeVisit(SyntaxBaum *)> &visit,
                              int *levels, bool everyTreeWalks) const
{
    struct Step
    {
        const SyntaxBaum *tree;
        int index;
    };
    std::vector<Step> stack{{this, 0}};
    while (!stack.empty()) {
        // The reference holds until push_back below, which may move the stack; the next round
        // fetches it anew.
        Step &step = stack.back();
        bool done = false;
        const SyntaxBaum *searching = step.tree;
        // The index grows by one per call even if nextIncludeTree skipped several entries. Those
        // it meets again are in visited or have no tree, so none is returned twice and none is
        // missed.
        SyntaxBaum *tree =
            searching->nextIncludeTree(trees, visited, fileType, step.index++, &done);
        if (done) {
            stack.pop_back();
            continue;
        }
        // The walk reports includes, so the tree it started from and a tree that includes itself
        // are left out.
        if (tree == nullptr || tree == searching || tree == this)
            continue;
        const IncludeVisit answer = visit(tree);
        if (answer == IncludeVisit::Stop) {
            // The depth of the stack is the level of the hit: 1 for a tree from the start tree's
            // list, 2 for one from the list of such a tree.
            if (levels != nullptr)
                *levels = int(stack.size());
            return true;
        }
        // For include types the first list already covers all include trees, so going into each of
        // them is left out unless everyTreeWalks asks for it.
        if (answer == IncludeVisit::GoOn && (everyTreeWalks || !isIncludeType(fileType)))
            stack.push_back({tree, 0});
    }
    return false;
}

// An empty ref.fileName accepts the class in a table of any file. ref changes just on success, and
// then in its class name.
bool SyntaxBaum::findClassTable(const QString &className, ClassRef &ref) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (const auto &table : m_symbolTables) {
        if (table->className == className
            && (ref.fileName.isEmpty() || table->fileName == ref.fileName)) {
            ref.className = className;
            return true;
        }
    }
    return false;
}

bool SyntaxBaum::findMethodTarget(const QString &methodName, DefinitionTarget &target) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (const auto &table : m_symbolTables) {
        if (!target.className.isEmpty() && target.className != table->className)
            continue;
        for (const VeltMethodProxy &method : table->methods) {
            if (method.name() != methodName)
                continue;
            if (!target.fileName.isEmpty() && method.fileName() != target.fileName
                && table->fileName != target.fileName)
                return true;
            // A caller that named no file gets the method's own, or the table's for a method
            // without one.
            if (target.fileName.isEmpty())
                target.fileName = method.fileName().isEmpty() ? table->fileName : method.fileName();
            target.className = table->className;
            target.name = methodName;
            target.line = method.line();
            return true;
        }
    }
    return false;
}

// Searches a table's constants first, then its structures, then its methods with their parameters,
// and reports the first match. On entry target.className limits the tables; on success it names
// the class of the table that matched.
bool SyntaxBaum::findDefinition(const QString &name, DefinitionTarget &target) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (const auto &table : m_symbolTables) {
        if (!target.className.isEmpty() && target.className != table->className)
            continue;
        for (auto constant = table->constants.constBegin(); constant != table->constants.constEnd();
             ++constant) {
            if (constant->name == name) {
                target.fileName = constant->fileName;
                target.className = table->className;
                target.line = constant.key();
                return true;
            }
        }
        for (const auto &structure : table->structures) {
            if (structure->name() == name) {
                target.fileName = structure->fileName();
                target.className = table->className;
                target.line = structure->line();
                return true;
            }
        }
        for (const VeltMethodProxy &method : table->methods) {
            if (method.name() == name) {
                target.fileName = method.fileName();
                target.className = table->className;
                target.line = method.line();
                return true;
            }
            for (const DeclarationEntry &parameter : method.parameters()) {
                if (parameter.name != name)
                    continue;
                target.fileName =
                    parameter.fileName.isEmpty() ? table->fileName : parameter.fileName;
                target.className = table->className;
                // A parameter entry is not keyed by a line, so the line comes from a local
                // variable of the same name and stays 0 when there is none.
                target.line = 0;
                const auto variables = method.localVariables();
                for (auto variable = variables.constBegin(); variable != variables.constEnd();
                     ++variable) {
                    if (variable->name == name) {
                        target.line = variable.key();
                        break;
                    }
                }
                return true;
            }
        }
        // Only the first table taken is searched without a class; with one, the class's table
        // and the table after it.
        if (target.className.isEmpty())
            return false;
        // Cleared so that the next table is taken whatever its class. If that one has no match
        // either, the empty name ends the search above.
        target.className.clear();
    }
    return false;
}

bool SyntaxBaum::findDefinitionInIncludes(const Trees *trees, QStringList *visited, int fileType,
                                          const QString &name, DefinitionTarget &target) const
{
    // The first tree that knows the name ends the walk, with target filled in by it.
    return walkIncludes(trees, visited, fileType, [&](SyntaxBaum *tree) {
        return tree->findDefinition(name, target) ? IncludeVisit::Stop : IncludeVisit::GoOn;
    });
}

// Looks for a variable in the function named by target and in the pseudo method "global" of its
// class; anyClass widens this to all methods and admits the global table too. Methods are walked
// from the highest line down, so "global" under -1 comes last and a local variable hides a scope
// variable of the same name.
bool SyntaxBaum::findVariable(const QString &name, VariableTarget &target, bool anyClass) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        if (!(anyClass && table.key() == -1) && (*table)->className != target.className)
            continue;
        const auto &methods = (*table)->methods;
        for (auto method = methods.constEnd(); method != methods.constBegin();) {
            --method;
            const bool searched = anyClass || method->name() == target.functionName
                                  || method->name() == QLatin1String("global");
            if (!searched)
                continue;
            const auto variables = method->localVariables();
            for (auto variable = variables.constBegin(); variable != variables.constEnd();
                 ++variable) {
                if (variable->name != name
                    || !matchesFile(target.fileName, variable->fileName, (*table)->fileName))
                    continue;
                if (target.fileName.isEmpty())
                    target.fileName = variable->fileName.isEmpty() ? (*table)->fileName
                                                                   : variable->fileName;
                target.className = (*table)->className;
                target.functionName = method->name();
                target.name = name;
                target.line = variable.key();
                return true;
            }
            // Parameters are searched in the named function alone, even with anyClass, and after
            // its local variables.
            if (method->name() != target.functionName)
                continue;
            for (const DeclarationEntry &parameter : method->parameters()) {
                if (parameter.name != name
                    || !matchesFile(target.fileName, parameter.fileName, (*table)->fileName))
                    continue;
                if (target.fileName.isEmpty())
                    target.fileName = parameter.fileName.isEmpty() ? (*table)->fileName
                                                                   : parameter.fileName;
                target.className = (*table)->className;
                target.functionName = method->name();
                target.name = name;
                // A parameter is reported with line -1, so the caller can tell it from a variable
                // found under a source line. findDefinition uses 0 or a variable's line instead.
                target.line = -1;
                return true;
            }
        }
    }
    return false;
}

bool SyntaxBaum::findVariableInIncludes(const Trees *trees, QStringList *visited, int fileType,
                                        const QString &name, VariableTarget &target,
                                        bool anyClass) const
{
    // Each tree starts from the same class, function and file, because findVariable writes to
    // target on success alone.
    return walkIncludes(trees, visited, fileType, [&](SyntaxBaum *tree) {
        return tree->findVariable(name, target, anyClass) ? IncludeVisit::Stop
                                                          : IncludeVisit::GoOn;
    });
}

bool SyntaxBaum::findMethodDescription(const QString &fileName, const QString &className,
                                       const QString &methodName, VeltMethodProxy *method) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    // Both walks run from the back, so of several methods that fit, the one in the later table,
    // and there on the higher line, is returned.
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        if ((*table)->className != className)
            continue;
        const auto &methods = (*table)->methods;
        for (auto it = methods.constEnd(); it != methods.constBegin();) {
            --it;
            if (it->name() == methodName
                && matchesFile(fileName, it->fileName(), (*table)->fileName)) {
                if (method != nullptr)
                    *method = *it;
                return true;
            }
        }
    }
    return false;
}

bool SyntaxBaum::hasLocalStructure(const QString &name) const
{
    QReadLocker locker(&m_syntaxLock);
    return m_result.localStructures.contains(name);
}

bool SyntaxBaum::getVariableType(const QString &name, QString *type) const
{
    QReadLocker locker(&m_syntaxLock);
    const auto it = m_result.variableTypes.constFind(name);
    if (it == m_result.variableTypes.constEnd())
        return false;
    if (type != nullptr)
        *type = *it;
    return true;
}

bool SyntaxBaum::getGlobalStructureName(const QString &name, QString *structureName) const
{
    QReadLocker locker(&m_syntaxLock);
    const auto structure = m_result.globalStructures.value(name);
    if (!structure)
        return false;
    // The caller gets the structure's own name, which need not equal the name asked for.
    if (structureName != nullptr)
        *structureName = structure->name();
    return true;
}

bool SyntaxBaum::getParameterType(const Where &where, const QString &word, QString *type) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        if ((*table)->className != where.className)
            continue;
        // Line and name have to agree: if the line now belongs to another function, its parameters
        // are not taken for those of the one asked about.
        const auto method = (*table)->methods.constFind(where.functionLine);
        if (method == (*table)->methods.constEnd() || method->name() != where.functionName)
            continue;
        for (const DeclarationEntry &parameter : method->parameters()) {
            if (parameter.name != word)
                continue;
            // The answer true says that word is a parameter. type is filled just for a parameter
            // with a structure type and otherwise keeps its value, so the caller presets it.
            if (parameter.structureTyped && type != nullptr)
                *type = parameter.typeName;
            return true;
        }
    }
    return false;
}

// Gathers from two scopes in one walk: methods of the class in where, and variables of the
// function in scope. names and known serve two purposes. With skipKnown they hold names to leave
// out and are just read; without it, the names found here are appended to them. A null list
// switches its kind off.
void SyntaxBaum::collectScopeProposals(const Where &where, ProposalList *methodList,
                                       QStringList *names, const Where &scope,
                                       ProposalList *classVariables, ProposalList *localVariables,
                                       QStringList *known, bool skipKnown) const
{
    QReadLocker syntax(&m_syntaxLock);
    QReadLocker symbols(&m_symbolLock);
    // Made once as sets, because each variable and each method is looked up in them.
    const QSet<QString> knownNames =
        skipKnown && known != nullptr ? QSet<QString>(known->cbegin(), known->cend()) : QSet<QString>();
    const QSet<QString> knownMethods =
        skipKnown && names != nullptr ? QSet<QString>(names->cbegin(), names->cend()) : QSet<QString>();
    const auto addVariables = [&](const VeltMethodProxy &method, ProposalList *list,
                                  bool anyFile, const QString &tableFile) {
        const auto variables = method.localVariables();
        for (const DeclarationEntry &variable : variables) {
            if (!anyFile && !matchesFile(scope.file, variable.fileName, tableFile))
                continue;
            if (skipKnown && knownNames.contains(variable.name))
                continue;
            list->append(variable.name, variable.documentation);
            if (!skipKnown && known != nullptr)
                known->append(variable.name);
        }
    };
    bool scopeVariablesSeen = false;
    for (auto table = m_symbolTables.constEnd(); table != m_symbolTables.constBegin();) {
        --table;
        const QString &className = (*table)->className;
        if (className != where.className && className != scope.className)
            continue;
        bool methodAdded = false;
        const auto &methods = (*table)->methods;
        for (auto it = methods.constEnd(); it != methods.constBegin();) {
            --it;
            const VeltMethodProxy &method = *it;
            const bool pseudoGlobal = method.line() == -1;
            // The pseudo method is nothing to call, and the function named in where is left out of
            // the proposals.
            if (!pseudoGlobal && methodList != nullptr && className == where.className
                && method.name() != where.functionName
                && matchesFile(where.file, method.fileName(), (*table)->fileName)
                && !(skipKnown && knownMethods.contains(method.name()))) {
                methodList->append(method.name() + method.parameterText(), method.description());
                methodAdded = true;
                if (!skipKnown && names != nullptr)
                    names->append(method.name());
            }
            // Variables of the function in scope go to the local list and have to pass the file
            // rule. The exception is the pseudo method when no class list is given: its variables
            // are then taken from any file.
            if (localVariables != nullptr && method.name() == scope.functionName) {
                addVariables(method, localVariables, pseudoGlobal && classVariables == nullptr,
                             (*table)->fileName);
                scopeVariablesSeen = true;
            } else if (classVariables != nullptr && pseudoGlobal) {
                // Variables of the pseudo method are visible in the whole class, so they go to the
                // class list whichever file declares them.
                addVariables(method, classVariables, true, (*table)->fileName);
            }
        }
        // The walk can end once a table gave methods and the variables of the scope were met, in
        // this table or in one before it. If either is missing, the remaining tables are still
        // tried.
        if (methodAdded && scopeVariablesSeen)
            return;
    }
}

void SyntaxBaum::collectMethodSignatures(const Trees *trees, QStringList *visited,
                                         bool withIncludes, int fileType,
                                         QMap<QString, QString> *signatures) const
{
    // insert replaces, so where two trees give the same key, the one collected later wins.
    const auto collect = [signatures](const SyntaxBaum *tree) {
        for (auto it = tree->m_result.methodSignatures.constBegin();
             it != tree->m_result.methodSignatures.constEnd(); ++it)
            signatures->insert(it.key(), it.value());
    };
    collect(this);
    if (!withIncludes)
        return;
    // Every visit answers GoOn, so the walk ends when the includes within reach are used up.
    walkIncludes(trees, visited, fileType, [&](SyntaxBaum *tree) {
        collect(tree);
        return IncludeVisit::GoOn;
    });
}

void SyntaxBaum::logCompletion(const QString &text) const
{
    // Needs the switch, a context and a logger; if one is missing the text is dropped.
    if (!m_debugLogging || m_context == nullptr || m_context->getLogger() == nullptr)
        return;
    m_context->getLogger()->log(QStringLiteral("Vervollst.:") + text, krsGlobals::Debug,
                                QString(), -1);
}

// Fills the lists by kind from the global scope of this tree and, with recursive, of its includes.
// A kind absent from lists comes back from value() as null and is skipped. parameterNames and
// methodNames hold names to leave out.
void SyntaxBaum::collectProposals(const Trees *trees, QStringList *visited, bool recursive,
                                  const Where &where, int fileType, const ProposalFlags &flags,
                                  const QMap<int, ProposalList *> &lists,
                                  QStringList *parameterNames, QStringList *methodNames) const
{
    const auto collectHere = [&](const SyntaxBaum *tree) {
        const auto global = tree->getSymbolTable(-1);
        if (global.isNull())
            return;
        {
            // Released before collectScopeProposals is called, which takes m_syntaxLock and then
            // m_symbolLock. Holding this lock across the call would reverse that order and could
            // deadlock with a waiting writer.
            QReadLocker symbols(&tree->m_symbolLock);
            ProposalList *structures = lists.value(AutovervollstaendigungModel::Structures);
            if (flags.withStructures && structures != nullptr) {
                for (const auto &structure : global->structures)
                    structures->append(structure->name(), structure->description());
            }
            ProposalList *constants = lists.value(AutovervollstaendigungModel::Constants);
            if (flags.withConstants && constants != nullptr) {
                for (const DeclarationEntry &constant : global->constants)
                    constants->append(constant.name, constant.documentation);
            }
        }
        // Functions and variables both come from the one call below, so without withFunctions
        // neither is collected.
        if (!flags.withFunctions)
            return;
        // Global variables count as class variables for a cursor inside a class.
        const bool insideClass = !where.className.isEmpty();
        ProposalList *classVariables =
            flags.withVariables && insideClass
                ? lists.value(AutovervollstaendigungModel::ClassVariables)
                : nullptr;
        ProposalList *globalVariables =
            flags.withVariables && !insideClass
                ? lists.value(AutovervollstaendigungModel::GlobalVariables)
                : nullptr;
        // Serves as both scopes of the call: the empty class name selects the tables without a
        // class, and the function name "global" the pseudo method that carries their variables.
        const Where globalScope{QString(), QString(), QStringLiteral("global"), -1};
        tree->collectScopeProposals(globalScope,
                                    lists.value(AutovervollstaendigungModel::GlobalFunctions),
                                    methodNames, globalScope, classVariables, globalVariables,
                                    parameterNames, true);
    };
    collectHere(this);
    if (!recursive)
        return;
    walkIncludes(trees, visited, fileType, [&](SyntaxBaum *tree) {
        collectHere(tree);
        return IncludeVisit::GoOn;
    });
}

bool SyntaxBaum::tooDeep(CompletionContext &context, QString *message) const
{
    // Counts the entries into completeRecordDesignator over one completion. Structures and
    // designators can refer to each other in a circle, and this count ends it: the first entry
    // beyond MaxCompletionDepth is refused with a message.
    if (++context.depth <= MaxCompletionDepth)
        return false;
    if (message != nullptr)
        *message = QStringLiteral("Der Bezeichner ") + context.word
                   + QStringLiteral(" ist zu tief verschachtelt.");
    logCompletion(QStringLiteral(": zu tief verschachtelt: ") + context.word);
    return true;
}

// Completes a word that names a record designator. Its fields come from the store; if there are
// none, a global structure of that name is tried, and then the server is asked by a signal. True
// means handled, which includes a request whose answer is still to come. Qualifiers are stored
// innermost first: for a.b.c the word is a and the list is c, b, so it is used up from its end.
bool SyntaxBaum::completeRecordDesignator(CompletionContext &context, QStringList *visited,
                                          QString *message)
{
    if (tooDeep(context, message))
        return false;
    for (;;) {
        logCompletion(QStringLiteral(":Starte vervollstaendigung des Satzbezeichners ")
                      + context.word);
        QList<QSharedPointer<RecordDesignatorField>> fields;
        // Also sets context.tag to the designator's number in the store. The request carries it,
        // so that the answer can be filed under the right designator.
        if (m_structureStore)
            fields = m_structureStore->fieldsOf(context.word, &context.tag);
        if (fields.isEmpty()) {
            if (completeGlobalStructure(context, visited, message))
                return true;
            if (m_evnr <= 0)
                return false;
            logCompletion(QStringLiteral(": kein satzbezeichner gefunden, frage server"));
            emit requestSbzFelder(CompleteSBZ{context.word, context.tag, m_fileName,
                                              context.afterDot, context.qualifiers});
            return true;
        }
        logCompletion(QStringLiteral(":satzbezeichner(") + context.word
                      + QStringLiteral(") mit ") + QString::number(fields.size())
                      + QStringLiteral(" Feldern gefunden"));
        bool restart = false;
        while (!context.qualifiers.isEmpty() && !restart) {
            const QString qualifier = context.qualifiers.last();
            // Without a trailing dot the last name is still being typed. For a.b.na, "na" is
            // therefore dropped and not looked up, as an unfinished name would be reported as
            // unknown.
            if (!context.afterDot && context.qualifiers.size() == 1) {
                context.qualifiers.removeLast();
                break;
            }
            const auto field = std::find_if(fields.cbegin(), fields.cend(),
                                            [&](const QSharedPointer<RecordDesignatorField> &f) {
                                                return f->name == qualifier;
                                            });
            if (field == fields.cend()) {
                if (message != nullptr)
                    *message = QStringLiteral("Das Feld ") + qualifier
                               + QStringLiteral(" im Bezeichner ") + context.word
                               + QStringLiteral(" ist unbekannt.");
                return false;
            }
            context.qualifiers.removeLast();
            // Just marker 3 leads on into a further designator; any other field starts the loop
            // again with the shortened chain.
            if ((*field)->marker != 3) {
                restart = true;
                break;
            }
            // The field is a designator of its own, named by its extra text.
            const QString nested = (*field)->extraText;
            // The store is set here, because the fields searched above came from it. A nested name
            // it does not know is added by this call, so context.tag has a valid number for the
            // request below.
            fields = m_structureStore->fieldsOf(nested, &context.tag);
            if (fields.isEmpty()) {
                // Only an editor's tree is heard: an include tree has nobody to ask.
                if (m_evnr <= 0)
                    return false;
                logCompletion(QStringLiteral(": kein satzbezeichner gefunden, frage server"));
                emit requestSbzFelder(CompleteSBZ{nested, context.tag, m_fileName,
                                                  context.afterDot, context.qualifiers});
                return true;
            }
        }
        // A restart has dropped a qualifier, so the restarts end with the chain: they nest
        // nothing and are not counted.
        if (restart)
            continue;
        logCompletion(QStringLiteral(":zeige Vorschlaege für satzbezeichner"));
        // The model may be null; the completion then just reports that it was handled.
        if (context.model != nullptr) {
            for (const auto &field : qAsConst(fields))
                context.model->addFieldProposal(*field);
            context.model->setFilterWord(QString());
        }
        return true;
    }
}

// Completes from a structure that this very tree declares. found tells whether there is one and is
// separate from the answer: once it is true, callers do not try further trees below this one, even
// if the completion failed on an unknown field.
bool SyntaxBaum::completeStructureHere(CompletionContext &context, QStringList *visited,
                                       QString *message, bool local, bool *found)
{
    *found = false;
    logCompletion(QStringLiteral(": starte Vervollstaendigung vom struktur:") + context.word);
    QSharedPointer<VeltStrukturProxy> start;
    {
        // Covers just the fetch of the start structure. The steps below take the lock again
        // themselves, may search other trees and may emit a signal, so it must be free by then.
        QReadLocker locker(&m_syntaxLock);
        if (local) {
            start = m_result.localStructures.value(context.word);
            // The word can also be a variable: "k" of type "kunde" is replaced by "kunde" and
            // looked up again. The type name stays in context.word, so a walk through the includes
            // that follows searches for the type and not for the variable.
            if (!start || start->name() != context.word) {
                context.word = m_result.variableTypes.value(context.word);
                start = m_result.localStructures.value(context.word);
            }
        } else {
            start = m_result.globalStructures.value(context.word);
        }
    }
    if (!start)
        return false;
    *found = true;
    QString filter;
    QList<QPair<QString, QString>> members;
    if (context.qualifiers.isEmpty()) {
        members = start->memberDescriptions();
    } else {
        QSharedPointer<VeltStrukturProxy> output;
        if (!walkSubstructures(context, visited, start, filter, output, message))
            return false;
        // output is null when walkSubstructures handed over to a record designator, which deals
        // with the model or the server by itself; no members are added here then.
        if (output) {
            QSharedPointer<VeltStrukturProxy> named;
            // A member that names its type shows the members of the global structure of that name,
            // if this tree has one, and otherwise its own.
            if (!output->typeName().isEmpty()) {
                QReadLocker locker(&m_syntaxLock);
                named = m_result.globalStructures.value(output->typeName());
            }
            members = (named ? named : output)->memberDescriptions();
        }
    }
    if (context.model != nullptr) {
        QList<ProposalPair> proposals;
        proposals.reserve(members.size());
        for (const auto &member : qAsConst(members))
            proposals.append({member.first, member.second});
        context.model->addProposals(proposals);
        context.model->setFilterWord(filter);
    }
    return true;
}

// An include tree that declares the start structure answers for its own includes, whether the
// completion there succeeded or not.
SyntaxBaum::IncludeVisit SyntaxBaum::completeInInclude(SyntaxBaum *tree, CompletionContext &context,
                                                       QStringList *visited, QString *message,
                                                       bool local)
{
    // The call runs on the include tree, so its own structures and includes apply. A designator
    // reached there can ask the server just if that tree has an evnr above 0.
    bool found = false;
    const bool completed = tree->completeStructureHere(context, visited, message, local, &found);
    if (!found)
        return IncludeVisit::GoOn;
    return completed ? IncludeVisit::Stop : IncludeVisit::SkipIncludes;
}

// Tries this tree first and its includes after that. If the start structure is found here, the
// result stands and no include is tried. everyTreeWalks is set, so each include tree goes on into
// its own includes, whatever the file type.
bool SyntaxBaum::completeLocalStructure(CompletionContext &context, QStringList *visited,
                                        QString *message)
{
    bool found = false;
    const bool completed = completeStructureHere(context, visited, message, true, &found);
    if (found)
        return completed;
    return walkIncludes(
        context.trees, visited, context.fileType,
        [&](SyntaxBaum *tree) { return completeInInclude(tree, context, visited, message, true); },
        nullptr, true);
}

// Works like completeLocalStructure, but on global structures and without the detour over a
// variable's type. completeRecordDesignator comes here as well and passes its visited list on, so
// a tree that was entered earlier in the same completion is not searched again.
bool SyntaxBaum::completeGlobalStructure(CompletionContext &context, QStringList *visited,
                                         QString *message)
{
    bool found = false;
    const bool completed = completeStructureHere(context, visited, message, false, &found);
    if (found)
        return completed;
    // Each tree whose own include walk led to the structure says so.
    int levels = 0;
    const bool inInclude = walkIncludes(
        context.trees, visited, context.fileType,
        [&](SyntaxBaum *tree) { return completeInInclude(tree, context, visited, message, false); },
        &levels, true);
    if (inInclude && m_context != nullptr && m_context->getLogger() != nullptr) {
        // One log line per include level: a structure found two levels down is logged twice.
        for (int level = 0; level < levels; ++level)
            m_context->getLogger()->log(
                QStringLiteral("Vervollst.: Typdefinition im Include gefunden: ") + context.word,
                krsGlobals::Debug, QString(), -1);
    }
    return inInclude;
}

// Follows the qualifiers from start inwards, from the last entry of the list to the first. On
// true, output is the structure whose members are to be shown and partial the half-typed name to
// filter them by; output is null if a record designator took over. False means an unknown field,
// or a designator that could not be completed.
bool SyntaxBaum::walkSubstructures(CompletionContext &context, QStringList *visited,
                                   const QSharedPointer<VeltStrukturProxy> &start,
                                   QString &partial, QSharedPointer<VeltStrukturProxy> &output,
                                   QString *message)
{
    QSharedPointer<VeltStrukturProxy> current = start;
    for (int i = context.qualifiers.size() - 1; i >= 0; --i) {
        const QString qualifier = context.qualifiers.at(i);
        logCompletion(QStringLiteral(": Durchsuche Felder nach: ") + qualifier);
        bool isStructure = false;
        // Preset, as the member search reports the kind through it; the test below needs it to
        // tell a designator from an unknown name.
        int kind = -1;
        const auto nested = current->findStructureMember(qualifier, isStructure, kind);
        if (nested) {
            current = nested;
            output = nested;
            logCompletion(QStringLiteral(":Substruktur(") + nested->name() + QStringLiteral(") mit ")
                          + QString::number(nested->members().size())
                          + QStringLiteral(" Feldern gefunden"));
            continue;
        }
        logCompletion(QStringLiteral(": keine substruktur mit dem Namen ") + qualifier
                      + QStringLiteral(" gefunden"));
        QString designator;
        if (kind == VeltStrukturTeilProxy::RecordDesignator
            && current->findDesignatorMember(qualifier, designator, kind)) {
            logCompletion(QStringLiteral(": ") + qualifier
                          + QStringLiteral(" ist ein Satzbezeichner!"));
            // Completion starts over from the designator, so its name takes the place of the word
            // before the call below.
            context.word = designator;
            // Keeps the names that are not resolved yet: with c, b, a in the list and b being a
            // designator at i = 1, just c is left.
            context.qualifiers = context.qualifiers.mid(0, i);
            output.reset();
            return completeRecordDesignator(context, visited, message);
        }
        // Without a trailing dot the name counts as unfinished, so the members of the structure
        // reached so far are offered with it as the filter. Behind a dot the name is complete, and
        // one that is not found is reported as unknown.
        if (!context.afterDot) {
            partial = qualifier;
            output = current;
            return true;
        }
        if (message != nullptr)
            *message = QStringLiteral("Das Feld ") + qualifier + QStringLiteral(" im Bezeichner ")
                       + context.word + QStringLiteral(" ist unbekannt.");
        return false;
    }
    // The whole chain led through structures, so output is the innermost one and partial is
    // untouched.
    return true;
}
