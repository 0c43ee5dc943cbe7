/*
 * Collects completion proposals in one list per kind and presents them as a flat table of two
 * columns, name and description. A fill puts texts into the lists; the first setFilterWord() after
 * clearRows() builds a row for each proposal, and a scan then records the numbers of the matching
 * rows in m_shown. Views see just the first m_handed of these and fetch further pages, which
 * resumes the scan where it stopped. Beside this the model remembers the function heads of a
 * document, so that a function the latest parse has lost can still supply its names.
 */
#include "service/velteditor/autovervollstaendigungmodel.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/where.h"

#include <QRegExp>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int CompletionTextGroup = 3;
constexpr int CompletionFont = -14;
// In characters; columnWidth() applies it, so a single long description cannot stretch the column
// without bound.
constexpr int MaxDescriptionWidth = 60;

// Creation order of the lists; rows are built in ascending kind order.
constexpr int CompletionKinds[] = {30, 31, 32, 35, 36, 34, 38, 37, 33, 39, 40, 41, 53};
// The lists shown sorted by name after a fill.
constexpr int SortedCompletionKinds[] = {30, 39, 33, 32, 38, 35, 36, 37, 34, 41};

// A word character as a regular expression's word boundary sees one.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// Whether the word is plain: letters, digits and "_" of ASCII, nothing a pattern would read as
// more than itself.
bool isPlainWord(const QString &word)
{
    // An empty word passes too, which lets setFilterWord() narrow from no word to the first letter
    // typed.
    for (QChar c : word) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

// What the pattern "\b" + word + ".*" finds in text, for a plain word and case-sensitive:
// the word at a position that starts a word.
bool startsAWord(const QString &text, const QString &word)
{
    // "\b" needs a word character somewhere, so an empty word still hides texts without one, such
    // as "" or "...".
    if (word.isEmpty())
        return std::any_of(text.cbegin(), text.cend(), isWordCharacter);
    // Negative when the word is longer than the text, and the loop is skipped. For "get" in
    // "forget getName" position 3 fails because "r" stands before it, and position 7 matches
    // behind the blank.
    const int last = text.size() - word.size();
    for (int i = 0; i <= last; ++i) {
        if (text.at(i) == word.at(0) && (i == 0 || !isWordCharacter(text.at(i - 1)))
            && QStringRef(&text, i, word.size()) == word)
            return true;
    }
    return false;
}

// A function still stands where it was: its head line still names it.
bool headNames(const QTextBlock &head, const QString &name)
{
    return head.isValid() && FunctionHead::headNames(head.text(), name);
}

// The functions of the file the tree knows, by class and name.
QSet<QString> functionsOf(const SyntaxBaum *tree, const QString &filePath)
{
    QSet<QString> keys;
    const SyntaxBaum::TableMap tables = tree->getSymbolTables();
    for (const QSharedPointer<SourceSymbolTable> &table : tables) {
        if (table.isNull())
            continue;
        for (const VeltMethodProxy &method : table->methods) {
            // A method that names no file of its own counts as part of its table's file.
            const QString own = method.fileName().isEmpty() ? table->fileName : method.fileName();
            if (filePath.isEmpty() || own == filePath)
                keys.insert(FunctionHead::keyOf(table->className, method.name()));
        }
    }
    return keys;
}

} // namespace

AutovervollstaendigungModel::AutovervollstaendigungModel(GlobalContext *context, QObject *parent)
    : QAbstractItemModel(parent), m_context(context)
{
    // m_lists owns the lists, m_kindLists finds them by kind. Each kind that is looked up without
    // a null check, as in sortProposalLists(), has to be created here.
    for (int kind : CompletionKinds) {
        m_lists.push_back(std::make_unique<ProposalList>());
        m_kindLists.insert(kind, m_lists.back().get());
    }
}

AutovervollstaendigungModel::~AutovervollstaendigungModel() = default;

int AutovervollstaendigungModel::mapEditType(int editType)
{
    // 1 to 7 become 42 to 48, 10 becomes 49 and the rest 0; an edit type of 3 gives 44.
    if (editType >= 1 && editType <= 7)
        return 41 + editType;
    return editType == 10 ? 49 : 0;
}

// The remembered functions are left alone: they follow the document and have to outlive a single
// fill.
void AutovervollstaendigungModel::clear()
{
    m_filterWord.clear();
    for (ProposalList *list : qAsConst(m_kindLists))
        list->clear();
    m_typeDefinitions.clear();
    m_typeDefinitionOfField.clear();
    m_typeDefinitionMode = false;
    clearRows();
}

// Lists and filter word stay. The next setFilterWord() finds no rows and builds them anew, so this
// has to run after a change to the lists for the change to show.
void AutovervollstaendigungModel::clearRows()
{
    beginResetModel();
    // Released, not only emptied: a popup once open over many proposals keeps no memory.
    std::vector<Row>().swap(m_rows);
    m_segments.clear();
    std::vector<int>().swap(m_shown);
    std::vector<int>().swap(m_pending);
    m_pendingAt = 0;
    m_nextRow = 0;
    m_headings.clear();
    m_headingDescriptions.clear();
    endResetModel();
    // buildRows() can only raise these maxima; without the reset the columns would stay as wide as
    // the widest earlier fill.
    m_nameWidth = 0;
    m_descriptionWidth = 0;
    m_categoryWidth = 0;
}

void AutovervollstaendigungModel::setSource(int fileType, int mappedEditType,
                                            const QString &symbolFile)
{
    m_fileType = fileType;
    m_mappedEditType = mappedEditType;
    m_symbolFile = symbolFile;
}

void AutovervollstaendigungModel::sortProposalLists()
{
    // Rows refer to proposals by their position in a list, so sorting belongs before the rows are
    // built. Kinds 31, 40 and 53 keep the order in which they were filled.
    for (int kind : SortedCompletionKinds)
        m_kindLists.value(kind)->sortByText();
}

void AutovervollstaendigungModel::fillProposals(GlobalSyntaxBaum *project, SyntaxBaum *tree,
                                                const QTextCursor &cursor, const QString &filePath)
{
    if (project == nullptr || tree == nullptr || cursor.isNull())
        return;
    // The tree counts lines and columns from 1, Qt counts blocks and positions from 0.
    const int line = cursor.blockNumber() + 1;
    Where where;
    where.file = filePath;
    const bool placed = tree->findFunctionAtLine(line, where);
    const int fileType = tree->fileType();
    const bool include = fileType == 50 || fileType == 51;
    // A parse of a text with a statement being written may lose the functions from there on:
    // a line the tree puts outside them is placed by the function remembered there.
    const QSet<QString> treeFunctions = include || m_functions.empty() ? QSet<QString>() : functionsOf(tree, filePath);
    const FunctionHead *lost = nullptr;
    if (!include && !m_functions.empty() && (!placed || FunctionHead::isPseudoFunction(where.functionName)))
        lost = lostFunctionAt(line, cursor.positionInBlock(), tree, treeFunctions);
    // A remembered function takes precedence over the pseudo function in which the tree placed the
    // line.
    if (lost != nullptr) {
        where.className = lost->className;
        where.functionName = lost->method.name();
        where.functionLine = lost->line;
    } else if (!placed) {
        // Neither the tree nor a remembered function knows the place: the lists stay as they are.
        return;
    }
    // Trimmed at both ends, so blanks typed after a ";" still count as the start of a statement.
    const QString prefix = cursor.block().text().left(cursor.positionInBlock()).trimmed();
    m_fileType = fileType;
    m_mappedEditType = tree->mappedEditType();
    ProposalFlags flags;
    flags.withReservedWords = true;
    flags.withCallFunctions = fileType == 2 || fileType == 50;
    if (!include
        && (where.functionName == QLatin1String("global")
            || where.functionName == QLatin1String("header"))) {
        flags.atGlobalScope = true;
        // At the start of a statement only the words that can begin one are offered.
        const bool statementStart = prefix.isEmpty() || prefix.endsWith(QLatin1Char(';'));
        // After "a = 1; " constants and record designators are held back and the headings dropped;
        // after "var a" both are offered again.
        flags.withConstants = !statementStart;
        flags.withRecordDesignators = !statementStart;
        m_noCategories = statementStart;
    } else {
        // Has to be set on this path as well: an earlier fill or one of the add functions may have
        // left it true, and clear() does not reset it.
        m_noCategories = false;
        flags.withFunctions = true;
        flags.withVariables = true;
        flags.withConstants = true;
        flags.withRecordDesignators = true;
        // In an include file the global scope is recognised by the missing function line, not by
        // the function's name.
        if (include)
            flags.atGlobalScope = where.functionLine == -1;
    }
    if (prefix.contains(QLatin1Char('='))) {
        const int column = cursor.positionInBlock() + 1;
        // An assignment inside a declaration statement may take a structure.
        const QSharedPointer<AbfragenBlock> statement = tree->findEnclosingBlock(line, column, 2, 3, true);
        if (statement) {
            QTextCursor start(cursor);
            start.movePosition(QTextCursor::Up, QTextCursor::MoveAnchor, line - statement->startLine());
            start.movePosition(QTextCursor::StartOfBlock);
            // The start column counts from 1, so column 5 means four steps to the right. The
            // length of a block includes its separator, hence the bound of length - 1, which keeps
            // the cursor within the line.
            start.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                               qBound(0, statement->startColumn() - 1, start.block().length() - 1));
            start.select(QTextCursor::WordUnderCursor);
            if (start.selectedText() == QLatin1String("var"))
                flags.withStructures = true;
        } else if (tree->findEnclosingBlock(line + 1, column, 0, 1, false)) {
            flags.withStructures = true;
        }
    }
    project->collectProposalLists(where, fileType, tree, flags, m_kindLists);
    // Runs before sortProposalLists(), so that the added names are sorted in among the others.
    if (flags.withFunctions && !include && !m_functions.empty())
        addLostFunctions(where.className, lost, treeFunctions);
    m_symbolFile = tree->extraText();
    sortProposalLists();
}

// Merges the heads of the latest parse with those remembered earlier, checking against the text of
// the document whatever may be out of date. The result replaces m_functions and is what
// lostFunctionAt() and addLostFunctions() work with.
void AutovervollstaendigungModel::rememberFunctions(const SyntaxBaum *tree, QTextDocument *document,
                                                    const QString &filePath)
{
    if (tree == nullptr || document == nullptr)
        return;
    // Line numbers remembered for one document mean nothing in another.
    if (document != m_functionsDocument)
        m_functions.clear();
    m_functionsDocument = document;
    // The parse found the heads where its text named them: the text as it stands is asked only
    // when it has changed since.
    const bool current = tree->describesDocument() && tree->document() == document;
    QVector<FunctionHead> functions = tree->getFunctionHeads();
    QSet<QString> seen = tree->getFunctionKeys();
    const auto ownFile = [&filePath](const FunctionHead &head) {
        return filePath.isEmpty() || head.fileName == filePath;
    };
    // When the tree matches the text and each head comes from this file, the tree's lists are
    // taken as they are and no line is read.
    if (!current || !std::all_of(functions.cbegin(), functions.cend(), ownFile)) {
        QVector<FunctionHead> standing;
        // Rebuilt from the kept heads alone. A head dropped here because its line has moved may
        // still stand at the line shiftLines() has kept for it; were its key still in the set, the
        // loop below would lose that function.
        seen.clear();
        for (const FunctionHead &head : qAsConst(functions)) {
            if (!ownFile(head) || (!current && !headNames(document->findBlockByNumber(head.line - 1), head.method.name())))
                continue;
            standing.append(head);
            seen.insert(head.key);
        }
        functions = standing;
    }
    // The functions the parse has not seen stay while their heads do.
    for (const FunctionHead &old : qAsConst(m_functions)) {
        if (!seen.contains(old.key) && stillStands(old))
            functions.append(old);
    }
    // Assigned only now, since the loop above still reads the old heads.
    m_functions = functions;
}

// Moves the remembered heads along with an edit that adds or removes lines, so that stillStands()
// looks at the right line before the next parse arrives.
void AutovervollstaendigungModel::shiftLines(int firstLine, int delta)
{
    if (delta == 0)
        return;
    for (FunctionHead &function : m_functions) {
        // With firstLine 10 and delta -4 a head at 20 moves to 16, one at 9 stays, and one at 12
        // is held at 9 instead of going to 8. Whether a function still stands at such a line is
        // decided later by the line's text.
        if (function.line >= firstLine)
            function.line = std::max(firstLine - 1, function.line + delta);
    }
}

// Asks the text as it is now, not the last parse; without a document no function stands.
bool AutovervollstaendigungModel::stillStands(const FunctionHead &function) const
{
    return m_functionsDocument
           && headNames(m_functionsDocument->findBlockByNumber(function.line - 1), function.method.name());
}

// Finds the remembered function around a place by going through the heads in front of it and
// asking the tree for the block that opens behind each. The result is null as well when the tree
// still knows the function found, since then it is not lost.
const FunctionHead *AutovervollstaendigungModel::lostFunctionAt(int line, int column, const SyntaxBaum *tree,
                                                                const QSet<QString> &treeFunctions) const
{
    // Pointers into m_functions, as is the result: they are good until the vector changes, so the
    // caller must use them before the next rememberFunctions().
    std::vector<const FunctionHead *> before;
    for (const FunctionHead &function : m_functions) {
        // On the head's own line the cursor must be behind column 0; in front of the line it is
        // not yet in the function.
        if (function.line < line || (function.line == line && column > 0))
            before.push_back(&function);
    }
    // Nearest head first: the first whose body holds the line is the innermost.
    std::stable_sort(before.begin(), before.end(), [](const FunctionHead *a, const FunctionHead *b) {
        return a->line > b->line;
    });
    for (const FunctionHead *function : before) {
        if (!stillStands(*function))
            continue;
        const int head = function->line;
        // The body opens on the line after the head, or on the head's own line.
        QSharedPointer<AbfragenBlock> body = tree->findEnclosingBlock(head + 1, 0, 0, 1, false);
        // Tried second, for a body that opens on the line of the head.
        if (!body)
            body = tree->findEnclosingBlock(head, 0, 0, 1, false);
        // An end line of 0 means that no closer was found, as happens while a statement is being
        // written. Such a body is taken to reach to the end of the text.
        const bool open = body && body->endLine() == 0;
        if (body && (open || body->endLine() >= line) && body->startLine() <= line) {
            return treeFunctions.contains(function->key) ? nullptr
                                                                                                     : function;
        }
        // A function outside classes that ends above the line: none before it holds the line.
        if (function->className.isEmpty())
            return nullptr;
    }
    return nullptr;
}

void AutovervollstaendigungModel::addLostFunctions(const QString &className, const FunctionHead *scope,
                                                   const QSet<QString> &treeFunctions)
{
    // Null when no lost function holds the cursor; then only the function list is extended.
    if (scope != nullptr) {
        ProposalList *locals = m_kindLists.value(LocalVariables);
        for (const DeclarationEntry &parameter : scope->method.parameters())
            locals->appendUnique({parameter.name, parameter.documentation});
        for (const DeclarationEntry &variable : scope->method.localVariables())
            locals->appendUnique({variable.name, variable.documentation});
    }
    ProposalList *functions = m_kindLists.value(className.isEmpty() ? GlobalFunctions : ClassFunctions);
    for (const FunctionHead &function : qAsConst(m_functions)) {
        // Left out are functions of another class, those the tree knows and those whose head has
        // gone from the text.
        if (function.className != className || treeFunctions.contains(function.key)
            || !stillStands(function))
            continue;
        functions->appendUnique({function.method.name() + function.method.parameterText(),
                                 function.method.description()});
    }
}

int AutovervollstaendigungModel::proposalCount() const
{
    // Counts the entries of the lists, so neither headings nor the filter affect the number.
    int count = 0;
    for (const ProposalList *list : m_kindLists)
        count += list->size();
    return count;
}

bool AutovervollstaendigungModel::isCategoryRow(const QModelIndex &index) const
{
    const Row *row = rowAt(index);
    return row != nullptr && row->position < 0;
}

// Applies the word typed so far. Without rows it builds them inside a model reset; otherwise it
// scans again and announces a layout change, moving the persistent indexes to the new places of
// their rows.
void AutovervollstaendigungModel::setFilterWord(const QString &word)
{
    const QString typedBefore = m_filterWord;
    m_filterWord = word;
    if (m_rows.empty()) {
        beginResetModel();
        // Headings are made only when the rows are built without a word. Once built, they are
        // matched against later words by their own text, like proposals.
        buildRows(word.isEmpty());
        startScan(false);
        // Without a page size the limit is -1 and the scan runs to its end.
        scanFor(m_rowPage > 0 ? m_rowPage : -1);
        handFirstPage({});
        endResetModel();
        return;
    }
    // A plain word grown at its end matches only rows its start matched: a letter typed looks
    // at the rows shown, not at every row built.
    const bool narrowed = m_caseSensitivity == Qt::CaseSensitive && word.startsWith(typedBefore)
                          && isPlainWord(word) && isPlainWord(typedBefore);
    // Copied because startScan() empties m_shown, while the persistent indexes still count in the
    // old list.
    const std::vector<int> shownBefore = m_shown;
    const bool wholeBefore = scanDone();
    startScan(narrowed);
    scanFor(m_rowPage > 0 ? m_rowPage : -1);
    // Equal lists prove an equal result only if both scans were finished; an unfinished one may
    // differ further down.
    if (wholeBefore && scanDone() && m_shown == shownBefore)
        return;
    // A layout change, not a reset: the popup's current row stays current while it still shows.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        // The row of an index counts shown rows, whereas this is the number among the built rows,
        // which no filter changes. If 2, 5, 9 were shown, shown row 1 is built row 5; with 5, 9
        // left it becomes shown row 0.
        const int built = shownBefore.at(size_t(index.row()));
        // The scan may have stopped after one page; it has to pass this row before its absence
        // from m_shown means that it does not match.
        scanPast(built);
        // Scans visit rows in ascending order, so m_shown is sorted and can be searched by
        // halving.
        const auto found = std::lower_bound(m_shown.cbegin(), m_shown.cend(), built);
        after << (found != m_shown.cend() && *found == built
                      ? createIndex(int(found - m_shown.cbegin()), index.column())
                      : QModelIndex());
    }
    handFirstPage(after);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void AutovervollstaendigungModel::handFirstPage(const QModelIndexList &kept)
{
    m_handed = m_rowPage > 0 ? std::min(m_rowPage, int(m_shown.size())) : int(m_shown.size());
    // A kept index must lie below rowCount(): with a page of 50 and a kept row 70, 71 rows are
    // handed out.
    for (const QModelIndex &index : kept) {
        if (index.isValid())
            m_handed = std::max(m_handed, index.row() + 1);
    }
}

int AutovervollstaendigungModel::handedRows() const
{
    // Bounded by m_shown, which startScan() empties while m_handed still holds the earlier count.
    return m_rowPage > 0 ? std::min(m_handed, int(m_shown.size())) : int(m_shown.size());
}

bool AutovervollstaendigungModel::canFetchMore(const QModelIndex &parent) const
{
    // An unfinished scan counts as more although it may find no further match; fetchMore() then
    // inserts nothing.
    return !parent.isValid() && (handedRows() < int(m_shown.size()) || !scanDone());
}

void AutovervollstaendigungModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    const int first = handedRows();
    const int wanted = first + std::max(m_rowPage, 1);
    // Scanning before beginInsertRows() is possible because rowCount() follows m_handed when rows
    // come in pages, so a longer m_shown is not yet visible.
    scanFor(wanted);
    // With 50 rows handed out, a page of 50 and 70 matches in all, rows 50 to 69 are inserted.
    const int last = std::min(wanted, int(m_shown.size())) - 1;
    if (last < first)
        return;
    beginInsertRows(QModelIndex(), first, last);
    m_handed = last + 1;
    endInsertRows();
}

void AutovervollstaendigungModel::startScan(bool narrowed)
{
    if (narrowed) {
        // Every row the longer word matches, the shorter one matched or has not looked at yet.
        std::vector<int> pending;
        pending.reserve(m_shown.size() + (m_pending.size() - m_pendingAt));
        pending.insert(pending.end(), m_shown.cbegin(), m_shown.cend());
        pending.insert(pending.end(), m_pending.cbegin() + std::ptrdiff_t(m_pendingAt), m_pending.cend());
        // m_nextRow keeps its place, so the scan takes the pending rows first and then those not
        // yet reached. If rows 0 to 49 were examined and 2 and 5 matched, it looks at 2, 5 and
        // then at 50 onwards.
        m_pending.swap(pending);
    } else {
        m_pending.clear();
        m_nextRow = 0;
    }
    m_pendingAt = 0;
    m_shown.clear();
}

bool AutovervollstaendigungModel::scanDone() const
{
    return m_pendingAt >= m_pending.size() && m_nextRow >= m_rows.size();
}

void AutovervollstaendigungModel::scanFor(int wanted)
{
    // A negative number means no limit.
    scanWhile([&](int) { return wanted < 0 || int(m_shown.size()) < wanted; });
}

void AutovervollstaendigungModel::scanPast(int row)
{
    // Rows come up in ascending order, so this stops in front of the first one behind the given
    // row.
    scanWhile([&](int next) { return next <= row; });
}

// The one loop behind every scan: it takes pending rows first, then built rows from m_nextRow on,
// and appends the numbers of those that match to m_shown. The condition is asked before a row is
// consumed, so a stopped scan goes on later with that same row.
template <typename Go>
void AutovervollstaendigungModel::scanWhile(const Go &go)
{
    const bool plain = m_caseSensitivity == Qt::CaseSensitive && isPlainWord(m_filterWord);
    // The word is part of the pattern as typed: a metacharacter in it acts as one, and an
    // invalid pattern hides every row.
    QRegExp pattern;
    if (!plain)
        pattern = QRegExp(QStringLiteral("\\b") + m_filterWord + QStringLiteral(".*"), m_caseSensitivity,
                          QRegExp::RegExp2);
    // Texts are read in place, each list looked up once per run of its rows: at a million rows
    // a copy or a look-up per row costs more than the match.
    int listKind = -1;
    const ProposalList *list = nullptr;
    const QVector<ProposalPair> *pairs = nullptr;
    // In a list sorted by text whose texts are words, the texts the word starts are one run.
    std::pair<int, int> run(0, 0);
    size_t segmentFirst = 0;
    bool jump = false;
    static const QString none;
    while (!scanDone()) {
        const bool fromPending = m_pendingAt < m_pending.size();
        const int i = fromPending ? m_pending[m_pendingAt] : int(m_nextRow);
        if (!go(i))
            return;
        const Row &row = m_rows[size_t(i)];
        // Headings carry their text elsewhere and leave the list looked up last in place.
        if (row.position >= 0 && row.kind != listKind) {
            listKind = row.kind;
            list = m_kindLists.value(row.kind);
            pairs = list != nullptr ? &list->pairs() : nullptr;
            // Jumping needs a plain, non-empty word and a list whose matches lie side by side; in
            // other lists each row is read.
            jump = plain && !m_filterWord.isEmpty() && list != nullptr && list->isSortedWords();
            if (jump) {
                run = list->startingWith(m_filterWord);
                const auto segment = std::find_if(m_segments.cbegin(), m_segments.cend(),
                                                  [&row](const Segment &s) { return s.kind == row.kind; });
                jump = segment != m_segments.cend();
                segmentFirst = jump ? segment->first : 0;
            }
        }
        // Pending rows are a selection with gaps, so a position in the list cannot be turned into
        // a place among them.
        if (!fromPending && jump && row.position >= 0) {
            // Rows before the run or after it cannot match: go past them unread.
            if (row.position < run.first) {
                // For a list whose rows start at 20 and a run from 300 up to 310, the row at 20
                // leads straight to 320.
                m_nextRow = segmentFirst + size_t(run.first);
                continue;
            }
            if (row.position >= run.second) {
                // In that example, with 1000 proposals, the row at 330 leads to 1020, where the
                // rows of the next list begin.
                m_nextRow = segmentFirst + size_t(pairs->size());
                continue;
            }
        }
        if (fromPending)
            ++m_pendingAt;
        else
            ++m_nextRow;
        // Rows that were jumped over are not counted.
        ++m_rowsExamined;
        // Each branch names a stored string, so this refers to it without a copy; a temporary in
        // one branch would turn the result into a copy.
        const QString &text = row.position < 0                                    ? rowText(row)
                              : pairs != nullptr && row.position < pairs->size() ? pairs->at(row.position).text
                                                                                  : none;
        if (plain ? startsAWord(text, m_filterWord) : pattern.indexIn(text) != -1)
            m_shown.push_back(i);
    }
}

void AutovervollstaendigungModel::setCaseSensitive(bool caseSensitive)
{
    // Does not scan by itself: rows already shown stay until the next setFilterWord().
    m_caseSensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void AutovervollstaendigungModel::addFieldProposal(const RecordDesignatorField &field)
{
    m_kindLists.value(Fields)->append(field.name, field.description);
    // These proposals are of a single kind, so a heading would tell nothing; the next placed
    // fillProposals() decides afresh.
    m_noCategories = true;
}

void AutovervollstaendigungModel::addProposals(const QList<ProposalPair> &proposals)
{
    ProposalList *fields = m_kindLists.value(Fields);
    fields->reserve(fields->size() + proposals.size());
    for (const ProposalPair &pair : proposals)
        fields->append(pair);
    m_noCategories = true;
}

void AutovervollstaendigungModel::addTypeDefinitionProposal(const ProposalPair &definition)
{
    m_typeDefinitionMode = true;
    ProposalList *fields = m_kindLists.value(Fields);
    // Links the position the field is about to get with its template, so it must come before the
    // append. Reordering the list afterwards would make chosenText() return the wrong template.
    m_typeDefinitionOfField.insert(fields->size(), m_typeDefinitions.size());
    m_typeDefinitions.append(definition);
    const QString firstLine = definition.text.section(QLatin1Char('\n'), 0, 0);
    // The row shows the description as its name and the first line of the template beside it: "a
    // {" followed by more lines appears as "a { ...".
    fields->append(definition.description, firstLine + QStringLiteral(" ..."));
    m_noCategories = true;
}

void AutovervollstaendigungModel::addDocTagProposals()
{
    m_noCategories = true;
    if (m_context == nullptr)
        return;
    ProposalList *fields = m_kindLists.value(Fields);
    for (int text : {27, 28, 29})
        fields->append(m_context->tr(text, CompletionTextGroup),
                       m_context->trl(text, CompletionTextGroup));
}

// Creates the rows for the whole content of the lists, whatever the filter; which of them show is
// left to the scan. Proposals added later have no row until clearRows() has run and the rows are
// built again.
void AutovervollstaendigungModel::buildRows(bool withCategories)
{
    m_rows.clear();
    m_segments.clear();
    m_headings.clear();
    m_headingDescriptions.clear();
    if (m_context != nullptr) {
        m_headingColor = m_context->colorModel().color(-60, -1);
        m_descriptionColor = m_context->colorModel().color(-111, -1);
    }
    size_t count = 0;
    // One extra place per list leaves room for its heading, so the vector need not grow while it
    // is filled.
    for (const ProposalList *list : qAsConst(m_kindLists))
        count += size_t(list->size()) + 1;
    m_rows.reserve(count);
    for (auto it = m_kindLists.constBegin(); it != m_kindLists.constEnd(); ++it) {
        const int kind = it.key();
        const ProposalList &list = *it.value();
        if (!m_noCategories && withCategories && !list.isEmpty())
            addHeading(kind);
        // Noted after the heading, so that the row of proposal i is first + i; the jumps in
        // scanWhile() rely on this.
        m_segments.push_back({kind, m_rows.size()});
        for (int i = 0; i < list.size(); ++i) {
            const ProposalPair &pair = list.pairs().at(i);
            // Measured in characters over each proposal, shown or not, so the columns keep their
            // width while the filter narrows.
            m_nameWidth = std::max(m_nameWidth, int(pair.text.size()));
            m_descriptionWidth = std::max(m_descriptionWidth, int(pair.description.size()));
            m_rows.push_back({kind, i});
        }
    }
}

void AutovervollstaendigungModel::addHeading(int kind)
{
    QString name;
    QString description;
    if (m_context != nullptr) {
        name = m_context->tr(kind, CompletionTextGroup);
        description = m_context->trl(kind, CompletionTextGroup);
        // These two kinds depend on the edit type, so their headings name it; a file of type 50
        // without a mapped edit type names its symbol file instead.
        if (kind == RecordDesignators || kind == PredefinedFunctions) {
            if (m_mappedEditType == 0 && m_fileType == 50) {
                name = m_context->trl(kind, CompletionTextGroup);
                description = m_context->trl(231, CompletionTextGroup) + m_symbolFile;
            } else {
                name = m_context->tr(m_mappedEditType, CompletionTextGroup) + QLatin1Char(' ') + name;
                description += QStringLiteral(", ") + m_context->trl(m_mappedEditType, CompletionTextGroup);
            }
        }
    }
    m_categoryWidth = std::max(m_categoryWidth, int(name.size()));
    // The first heading is stored as -1, the second as -2, which keeps them apart from list
    // positions. The number comes from the size of m_headings and has to be taken before the name
    // is appended.
    m_rows.push_back({kind, -1 - m_headings.size()});
    m_headings << name;
    m_headingDescriptions << description;
}

const AutovervollstaendigungModel::Row *AutovervollstaendigungModel::rowAt(const QModelIndex &index) const
{
    // Refuses indexes of other models, such as a proxy's, and rows not handed out yet.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= handedRows())
        return nullptr;
    // Two steps: the shown row gives the number of the built row, and that gives the row itself.
    return &m_rows[size_t(m_shown[size_t(index.row())])];
}

namespace {

const QString &textOrNone(const QStringList &texts, int i)
{
    static const QString none;
    return i >= 0 && i < texts.size() ? texts.at(i) : none;
}

} // namespace

const QString &AutovervollstaendigungModel::rowText(const Row &row) const
{
    // Undoes the coding of addHeading(): position -2 is heading 1.
    if (row.position < 0)
        return textOrNone(m_headings, -1 - row.position);
    static const QString none;
    const ProposalList *list = m_kindLists.value(row.kind);
    // clear() empties the lists before the rows go; a row left over in between reads as empty
    // text.
    return list != nullptr && row.position < list->size() ? list->pairs().at(row.position).text : none;
}

const QString &AutovervollstaendigungModel::rowDescription(const Row &row) const
{
    if (row.position < 0)
        return textOrNone(m_headingDescriptions, -1 - row.position);
    static const QString none;
    const ProposalList *list = m_kindLists.value(row.kind);
    return list != nullptr && row.position < list->size() ? list->pairs().at(row.position).description : none;
}

QModelIndex AutovervollstaendigungModel::index(int row, int column, const QModelIndex &parent) const
{
    // A flat table, so an index with a parent has no children here; rows beyond the handed ones do
    // not exist for a view until fetchMore() has inserted them.
    if (parent.isValid() || row < 0 || row >= handedRows() || column < 0 || column > 1)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex AutovervollstaendigungModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int AutovervollstaendigungModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : handedRows();
}

int AutovervollstaendigungModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant AutovervollstaendigungModel::data(const QModelIndex &index, int role) const
{
    const Row *row = rowAt(index);
    if (row == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == 0 ? rowText(*row) : rowDescription(*row);
    case Qt::ForegroundRole:
        if (m_context == nullptr)
            return QVariant();
        // Applies to headings too; the heading colour is used in the name column alone.
        if (index.column() == 1)
            return m_descriptionColor;
        return row->position < 0 ? QVariant(m_headingColor) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags AutovervollstaendigungModel::flags(const QModelIndex &index) const
{
    // Headings can be selected as well; a caller tells them apart with isCategoryRow().
    return rowAt(index) != nullptr ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                                   : Qt::NoItemFlags;
}

QString AutovervollstaendigungModel::chosenText(const QModelIndex &index, int *nameLength) const
{
    // The name is taken from column 0, whichever cell of the row was chosen.
    const QModelIndex nameIndex = index.sibling(index.row(), 0);
    if (m_typeDefinitionMode) {
        const Row *row = rowAt(nameIndex);
        if (row != nullptr && row->kind == Fields && row->position >= 0) {
            const int definition = m_typeDefinitionOfField.value(row->position, -1);
            // A template leaves the length as the caller set it: the cursor stays where the
            // caller puts it, not behind the whole template.
            if (definition >= 0)
                return m_typeDefinitions.at(definition).text;
        }
        // With templates on offer, a row without one inserts nothing.
        return QString();
    }
    QString text = nameIndex.data(Qt::DisplayRole).toString();
    // Measured before the comment is appended, so the caller can put the cursor right behind the
    // name.
    if (nameLength != nullptr)
        *nameLength = text.size();
    // Choosing the description cell inserts the description too, as a trailing comment: name "a"
    // and description "b" give "a         //b" with a name length of 1.
    if (index.column() >= 1)
        text += QStringLiteral("         //") + index.data(Qt::DisplayRole).toString();
    return text;
}

int AutovervollstaendigungModel::getRowHeight() const
{
    if (m_context == nullptr)
        return 0;
    const ZWFontMetrics *metrics = m_context->fontMetrics(CompletionFont, -1);
    return metrics != nullptr ? metrics->rowHeight() : 0;
}

int AutovervollstaendigungModel::columnWidth(int column)
{
    // Lowers the stored width itself: a description of 200 characters counts as 60 from here on.
    // The name and heading widths are not capped.
    if (column != -1 && column != 0)
        m_descriptionWidth = std::min(m_descriptionWidth, MaxDescriptionWidth);
    if (m_context == nullptr)
        return 0;
    // Column -1 stands for the heading names, which are measured apart from the proposals.
    if (column == -1)
        return m_context->charWidth(CompletionFont, 2, -1) * m_categoryWidth;
    if (column == 0)
        return m_context->charWidth(CompletionFont, 1, -1) * m_nameWidth;
    return m_context->charWidth(CompletionFont, 1, -1) * m_descriptionWidth;
}
