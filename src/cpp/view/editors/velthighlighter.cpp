#include "view/editors/velthighlighter.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/velteditor/veltlexertoken.h"
#include "service/velteditor/veltlexerwrapper.h"
#include "view/editors/textdocument.h"
#include "utilitys/krsglobals.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int TodoType = 55;
constexpr int BlockCommentType = 74;
constexpr int LineCommentType = 132;
constexpr int DocCommentType = 79;
constexpr int DocLineCommentType = 80;
// A line of this many colour changes keeps its laid-out glyphs between paints.
constexpr int ManyRanges = 1000;

bool isIdentifierType(int type)
{
    return type == 76 || type == 81 || type == 131;
}

bool isKeywordType(int type)
{
    return type >= 4 && type <= 61;
}

QTextCharFormat foregroundFormat(const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(QBrush(colour, Qt::SolidPattern));
    return format;
}

} // namespace

VeltHighlighter::VeltHighlighter(const QSharedPointer<TextDocument> &document, GlobalContext *context,
                                 QObject *parent)
    : Highlighter(document, context, parent)
{
    if (document)
        connect(document.data(), &QTextDocument::contentsChange, this, &VeltHighlighter::forgetRestartLines);
}

VeltHighlighter::~VeltHighlighter() = default;

void VeltHighlighter::updateFormats()
{
    forgetColouredLines();
    m_formats.clear();
    m_formats.insert(Keyword, foregroundFormat(designColour(-116)));
    m_formats.insert(Literal, foregroundFormat(designColour(-113)));
    m_formats.insert(Comment, foregroundFormat(designColour(-111)));
    m_formats.insert(LocalName, foregroundFormat(designColour(-114)));
    m_formats.insert(Identifier, foregroundFormat(designColour(-60)));
    m_formats.insert(Operator, foregroundFormat(designColour(-117)));
    m_formats.insert(10, foregroundFormat(designColour(-115)));
    m_formats.insert(11, foregroundFormat(designColour(-123)));
    m_formats.insert(TypeDefinition, foregroundFormat(designColour(-115)));
    m_formats.insert(DocComment, foregroundFormat(designColour(-112)));
    QTextCharFormat error = foregroundFormat(designColour(-58));
    error.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    // The toolkit's wave is a hair line blended into the page, half of its dots barely visible:
    // the editor draws the wave itself, dot for dot in the error colour, over a wave left clear.
    m_errorWaveColor = designColour(-58);
    error.setUnderlineColor(Qt::transparent);
    m_formats.insert(ErrorMark, error);
    QTextCharFormat todo = foregroundFormat(designColour(-118));
    todo.setFontWeight(QFont::Bold);
    todo.setUnderlineStyle(QTextCharFormat::NoUnderline);
    m_formats.insert(TodoTag, todo);
    m_formats.insert(Structure, foregroundFormat(designColour(-123)));
}

void VeltHighlighter::setPlainTextColor(const QColor &colour)
{
    forgetColouredLines();
    m_plainTextColor = colour;
}

void VeltHighlighter::sortKinds()
{
    const int kinds = m_formats.isEmpty() ? 0 : m_formats.lastKey() + 1;
    m_colourOnlyKinds.fill(false, kinds);
    m_plainKinds.fill(false, kinds);
    for (auto it = m_formats.constBegin(); it != m_formats.constEnd(); ++it) {
        if (it.key() < 0)
            continue;
        const QMap<int, QVariant> properties = it.value().properties();
        const bool colourOnly = properties.size() == 1 && properties.contains(QTextFormat::ForegroundBrush)
                                && it.value().foreground().style() == Qt::SolidPattern;
        m_colourOnlyKinds[it.key()] = colourOnly;
        m_plainKinds[it.key()] = colourOnly && m_plainTextColor.isValid()
                                 && it.value().foreground().color() == m_plainTextColor;
    }
}

void VeltHighlighter::addError(const VeltError &error)
{
    forgetColouredLines();
    m_errors.insert(error.line(), error);
}

void VeltHighlighter::shiftErrorLines(int firstLine, int delta)
{
    if (delta == 0 || m_errors.isEmpty() || m_errors.lastKey() < firstLine)
        return;
    forgetColouredLines();
    const auto moved = [firstLine, delta](int line) { return line < firstLine ? line : qMax(firstLine - 1, line + delta); };
    QMultiMap<int, VeltError> errors;
    // Backwards: an insertion goes before the errors of its line, so their order stays.
    for (auto it = m_errors.constEnd(); it != m_errors.constBegin();) {
        const VeltError &error = *--it;
        const VeltError shifted(moved(error.startLine()), moved(error.line()), error.startColumn(), error.column(),
                                error.kind(), error.text(), error.fileName());
        errors.insert(shifted.line(), shifted);
    }
    m_errors = errors;
}

void VeltHighlighter::clearErrors()
{
    forgetColouredLines();
    m_errors.clear();
}

void VeltHighlighter::setSyntaxData(const QMultiHash<QString, int> &identifierKinds,
                                    const QStringList &recordDesignators,
                                    const QMultiHash<QString, LineRange> &localNames,
                                    const QMultiHash<QString, LineRange> &localDefinitions)
{
    forgetColouredLines();
    // The designators are kept apart: added to the kinds, they would copy the whole shared hash.
    m_identifierKinds = identifierKinds;
    // The store hands out the same shared list until its designators change (the list kept
    // here holds it, so a new one never takes its place in memory): a server's hundreds of
    // thousands are put into the set once, not at every parse.
    if (recordDesignators.isEmpty()) {
        m_recordDesignators.clear();
    } else if (m_designatorList.constBegin() != recordDesignators.constBegin()) {
        m_recordDesignators.clear();
        m_recordDesignators.reserve(recordDesignators.size());
        for (const QString &name : recordDesignators)
            m_recordDesignators.insert(name);
        ++m_designatorSetsMade;
    }
    m_designatorList = recordDesignators;
    m_localNames = localNames;
    m_localDefinitions = localDefinitions;
}

void VeltHighlighter::setTodos(const QList<SharedAbfragenPosition> &todos)
{
    forgetColouredLines();
    m_todos.clear();
    for (const SharedAbfragenPosition &todo : todos) {
        if (todo)
            m_todos.insert(todo->line(), todo);
    }
}

bool VeltHighlighter::errorMessageAt(int line, int column, QString &text) const
{
    const QList<VeltError> errors = m_errors.values(line);
    if (errors.isEmpty())
        return false;
    if (errors.size() == 1) {
        text = errors.first().text();
        return true;
    }
    // values() lists the latest insertion first: the first one filed comes last.
    for (auto it = errors.crbegin(); it != errors.crend(); ++it) {
        const int from = qMin(it->startColumn(), it->column());
        const int to = qMax(it->startColumn(), it->column());
        if (column >= from && column <= to) {
            text = it->text();
            return true;
        }
    }
    return false;
}

void VeltHighlighter::highlight(int first, int count)
{
    if (!m_lock.tryLockForWrite()) {
        ++m_droppedCount;
        return;
    }
    if (catchUpTo(first)) {
        // The window lies far below the lines lexed so far: the lexer goes on towards it a
        // stretch at a time, each between two turns of the event loop, and the window is
        // coloured once it is near.
        m_catchUpFirst = first;
        m_catchUpCount = count;
        if (!m_catchUpPending) {
            m_catchUpPending = true;
            QTimer::singleShot(0, this, [this] {
                m_catchUpPending = false;
                highlight(m_catchUpFirst, m_catchUpCount);
            });
        }
        m_lock.unlock();
        return;
    }
    ++m_passCount;
    sortKinds();
    m_dirtyFrom = -1;
    m_dirtyTo = -1;
    const bool done = runPass(first, count);
    m_pieceLines.clear();
    if (!done) {
        forgetColouredLines();
        m_lexer.reset();
        if (m_context != nullptr && m_context->getLogger() != nullptr)
            m_context->getLogger()->log(m_context->tr(254, 3) + QLatin1Char(' ') + m_context->trl(254, 3),
                                        krsGlobals::ConnectionError);
    }
    if (m_dirtyFrom >= 0 && !m_document.isNull())
        markDirty();
    m_lock.unlock();
}

void VeltHighlighter::markDirty()
{
    // The formats set reach the view once their blocks are laid out again. Formats set on a
    // block report a change reaching past it, for which the plain text layout clears the
    // layouts it reaches (laid out again when next drawn) and has the view repaint all it
    // shows: when one block changed (a key typed), the view is told of that block alone.
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(m_document->documentLayout());
    const QTextBlock block = m_document->findBlock(m_dirtyFrom);
    if (layout == nullptr || block.position() != m_dirtyFrom || block.position() + block.length() != m_dirtyTo) {
        m_document->markContentsDirty(m_dirtyFrom, m_dirtyTo - m_dirtyFrom);
        return;
    }
    const bool blocked = layout->blockSignals(true);
    m_document->markContentsDirty(m_dirtyFrom, m_dirtyTo - m_dirtyFrom);
    layout->blockSignals(blocked);
    emit layout->updateBlock(block);
}

bool VeltHighlighter::runPass(int first, int count)
{
    if (m_document.isNull())
        return false;
    if (!m_document->findBlockByNumber(first).isValid())
        return false;
    const int lastLine = first + count;
    m_windowFirst = first;
    // Lines coloured already keep their formats: the lexer's state at the start of the first
    // line below them is that of the unchanged text above, found again from a restart line.
    const int certainEnd = m_changedFrom >= 0 ? qMin(m_colouredTo, m_changedFrom) : m_colouredTo;
    int start = first;
    if (m_colouredFileName == m_fileName && m_colouredFrom >= 0 && m_colouredFrom <= first && certainEnd > first)
        start = certainEnd;
    if (start > lastLine)
        return true;
    const QTextBlock block = m_document->findBlockByNumber(start);
    if (!block.isValid())
        return true;
    // Restart lines below a change hold only once the lexer meets them again.
    const int restart = restartLineFor(m_changedFrom >= 0 ? qMin(start, m_changedFrom) : start);
    m_hiddenSkipped = false;
    // The lexer gets the lines up to a little past the window (after an edit, past the changed
    // lines, below which it meets its old way again); when a token runs into the end of that
    // piece (a long comment, blank lines), the pass is made again over a longer piece, at last
    // over the whole rest of the text.
    const int changedLast = m_changedFrom >= 0 ? qMin(lastLine, qMax(start, m_changedTo)) : lastLine;
    bool done = false;
    bool cutTried = false;
    int lastCut = -1;
    for (const int cut : {changedLast + ShortMargin, lastLine + ShortMargin, lastLine + LongMargin}) {
        if (cut <= lastCut)
            continue;
        lastCut = cut;
        if (cut >= m_document->blockCount())
            break;
        cutTried = true;
        done = lexAndFormat(block, restart, cut, lastLine);
        if (done || !m_cutReached)
            break;
        cutTried = false;
    }
    if (!cutTried)
        done = lexAndFormat(block, restart, -1, lastLine);
    m_knownBlockCount = m_document->blockCount();
    if (done && m_resynced) {
        // The lines below the change read as before: their restart lines and colours hold.
        m_colouredFrom = first;
    } else {
        if (m_changedFrom >= 0)
            forgetRestartLinesAfter(m_lastNotedLine);
        m_colouredFrom = first;
        m_colouredTo = qMax(start, m_lastFinishedLine + 1);
    }
    m_changedFrom = -1;
    m_changedTo = -1;
    // Stopped by the end of what the lexer could read (a comment left open runs to the end of
    // the text) or by a failure: the window's lines it did not reach keep no older colours.
    if (!done || (m_endReached && !m_resynced))
        clearFormats(qMax(start, m_lastFinishedLine + 1), lastLine);
    if (!done)
        return false;
    // Folded lines are passed over without formats: they are not coloured.
    if (m_hiddenSkipped)
        forgetColouredLines();
    else
        m_colouredFileName = m_fileName;
    return true;
}

void VeltHighlighter::clearFormats(int from, int to)
{
    // A highlighter that never coloured these lines shows none: neither do the colours of an
    // older text stay.
    for (QTextBlock block = m_document->findBlockByNumber(from); block.isValid() && block.blockNumber() <= to;
         block = block.next()) {
        QTextLayout *layout = block.layout();
        if (layout == nullptr || layout->formats().isEmpty())
            continue;
        layout->clearFormats();
        m_dirtyFrom = m_dirtyFrom < 0 ? block.position() : qMin(m_dirtyFrom, block.position());
        m_dirtyTo = qMax(m_dirtyTo, block.position() + block.length());
    }
}

bool VeltHighlighter::lexAndFormat(const QTextBlock &block, int restart, int cut, int lastLine)
{
    const int first = block.blockNumber();
    m_lastFinishedLine = first - 1;
    // The piece is put together from its lines: one copy, where a selection's text would be
    // copied twice more to turn its separators into line breaks. The lines' texts are kept for
    // the blocks to be coloured.
    const QTextBlock end = cut < 0 ? QTextBlock() : m_document->findBlockByNumber(cut);
    const QTextBlock restartBlock = m_document->findBlockByNumber(restart);
    QString piece;
    piece.reserve((end.isValid() ? end.position() : m_document->characterCount()) - restartBlock.position());
    m_pieceLines.clear();
    m_pieceStart = restart;
    for (QTextBlock line = restartBlock; line.isValid() && line != end; line = line.next()) {
        ++m_linesLexed;
        m_pieceLines.append(line.text());
        piece += m_pieceLines.constLast();
        // A line comment ends with its line break: the last line gets one too, as in a file.
        piece += QLatin1Char('\n');
    }
    m_cutLine = cut;
    m_cutReached = false;
    if (!startLexer(piece, restart))
        return false;
    m_lastTokenLine = restart - 1;
    m_lastNotedLine = restart - 1;
    m_resyncLine = -1;
    m_resynced = false;
    m_endReached = false;
    noteRestartLine(restart);
    VeltLexerToken *token = readToken();
    while (token != nullptr && token->endLine() < first && !m_lexer->isEndOfInput(token))
        token = readToken();
    if (token == nullptr)
        return false;
    if (first > m_windowFirst && m_lexer->isEndOfInput(token)) {
        // Lexed from the window's first line, the end would have come while finishing the line
        // above, and no further line would have been begun (unless the end is only the cut of
        // the lines lexed).
        m_endReached = true;
        return !m_cutReached;
    }
    const bool done = highlightBlocks(block, token, lastLine) == 0;
    // Lines the pass stopped before keep colours made when no cut was near.
    return done && (m_resynced || !m_cutReached);
}

bool VeltHighlighter::startLexer(const QString &piece, int restart)
{
    // One lexer serves every pass: making it anew cost more than lexing a page.
    if (m_lexer && m_lexerFileName == m_fileName)
        return m_lexer->restart(piece, restart);
    m_lexer = std::make_unique<VeltLexerWrapper>(piece, m_fileName, restart);
    m_lexerFileName = m_fileName;
    return true;
}

VeltLexerToken *VeltHighlighter::readToken()
{
    const bool neutral = m_lexer->atNeutralState();
    VeltLexerToken *token = m_lexer->nextToken();
    if (token == nullptr)
        return nullptr;
    if (m_cutLine >= 0 && token->endLine() >= m_cutLine - 1) {
        // The piece's end is near: what was read may be cut short.
        m_cutReached = true;
        return token;
    }
    if (neutral && token->startLine() > m_lastTokenLine && !m_lexer->isEndOfInput(token))
        noteRestartLine(token->startLine());
    // A line comment takes its line break: it ends at the start of the next line.
    m_lastTokenLine = token->endColumn() == 0 ? token->endLine() - 1 : token->endLine();
    return token;
}

bool VeltHighlighter::catchUpTo(int window)
{
    if (m_document.isNull() || window >= m_document->blockCount())
        return false;
    // A pass begins above the lines changed since the last one: their restart lines hold.
    const int line = m_changedFrom >= 0 ? qMin(window, m_changedFrom) : window;
    const int restart = restartLineFor(line);
    if (line - restart <= CatchUpLines)
        return false;
    const int cut = restart + CatchUpLines;
    const QTextBlock restartBlock = m_document->findBlockByNumber(restart);
    const QTextBlock end = m_document->findBlockByNumber(cut);
    QString piece;
    piece.reserve(end.position() - restartBlock.position());
    for (QTextBlock block = restartBlock; block.isValid() && block != end; block = block.next()) {
        piece += block.text();
        piece += QLatin1Char('\n');
    }
    m_linesLexed += cut - restart;
    m_pieceLines.clear();
    if (!startLexer(piece, restart))
        return false;
    m_cutLine = cut;
    m_cutReached = false;
    m_lastTokenLine = restart - 1;
    m_lastNotedLine = restart - 1;
    m_resyncLine = -1;
    m_resynced = false;
    noteRestartLine(restart);
    for (VeltLexerToken *token = readToken(); token != nullptr && !m_cutReached && !m_lexer->isEndOfInput(token);
         token = readToken()) {
    }
    // No line start met outside a token (a comment over the whole stretch): one pass lexes on.
    return restartLineFor(line) > restart;
}

void VeltHighlighter::noteRestartLine(int line)
{
    if (line < 0)
        return;
    if (std::size_t(line) >= m_restartLines.size())
        m_restartLines.resize(std::size_t(line) + 1, 0);
    // Met below the changed lines where the old text had one too: the lexer is where it was.
    if (m_resyncLine < 0 && m_changedFrom >= 0 && line > m_changedTo && m_restartLines[std::size_t(line)] != 0)
        m_resyncLine = line;
    // The lines lexed since the last one noted are no places to start from, whatever they were.
    for (int i = qMax(m_lastNotedLine + 1, 0); i < line; ++i)
        m_restartLines[std::size_t(i)] = 0;
    m_restartLines[std::size_t(line)] = 1;
    m_lastNotedLine = line;
}

void VeltHighlighter::forgetRestartLinesAfter(int line)
{
    if (std::size_t(line + 1) < m_restartLines.size())
        m_restartLines.resize(std::size_t(qMax(line + 1, 0)));
}

bool VeltHighlighter::colouredBefore(int line, int lastLine) const
{
    return m_resyncLine >= 0 && line >= m_resyncLine && m_colouredFileName == m_fileName && m_colouredFrom >= 0
           && m_colouredFrom <= line && m_colouredTo > lastLine;
}

int VeltHighlighter::restartLineFor(int line) const
{
    for (int i = qMin(line, int(m_restartLines.size()) - 1); i > 0; --i) {
        if (m_restartLines[std::size_t(i)] != 0)
            return i;
    }
    return 0;
}

void VeltHighlighter::forgetRestartLines(int position, int removed, int added)
{
    Q_UNUSED(removed)
    if (m_document.isNull())
        return;
    // What the lexer meets before the changed line is unchanged, so is its state at that
    // line's start. With the line count kept, the lines below keep their numbers and texts: the
    // lexer may reach them as before. Otherwise every later line may now lie inside a comment.
    const int line = qMax(m_document->findBlock(position).blockNumber(), 0);
    const int lastLine = qMax(m_document->findBlock(position + added).blockNumber(), line);
    if (m_document->blockCount() == m_knownBlockCount) {
        m_changedFrom = m_changedFrom < 0 ? line : qMin(m_changedFrom, line);
        m_changedTo = qMax(m_changedTo, lastLine);
        return;
    }
    const int kept = m_changedFrom >= 0 ? qMin(m_changedFrom, line) : line;
    m_changedFrom = -1;
    m_changedTo = -1;
    m_knownBlockCount = m_document->blockCount();
    forgetRestartLinesAfter(kept);
    m_colouredTo = qMin(m_colouredTo, kept);
    if (m_colouredTo <= m_colouredFrom)
        forgetColouredLines();
}

void VeltHighlighter::startBlock(const QTextBlock &block)
{
    const int index = block.blockNumber() - m_pieceStart;
    startLine(index >= 0 && index < m_pieceLines.size() ? m_pieceLines.at(index) : block.text());
    m_lastTokenRange = -1;
    m_lastTokenKind = -1;
    m_lineMarked = false;
    const int line = block.blockNumber();
    for (auto it = m_errors.constFind(line + 1); it != m_errors.constEnd() && it.key() == line + 1; ++it)
        underlineError(line + 1, &it.value(), false);
    if (m_lexer)
        underlineError(line, m_lexer->lastError(), true);
}

// The toolkit splits a line into pieces at the ends of its ranges in the order the ranges come,
// each split moving every piece after it: ranges out of order of place (a line's errors come
// last to first, before its tokens) cost it time growing with the square of their number. The
// ranges go to it in order of place and without overlaps, each piece with the formats over it
// merged in their order, as the toolkit itself merges them.
QVector<QTextLayout::FormatRange> VeltHighlighter::inPlaceOrder(const QVector<QTextLayout::FormatRange> &ranges)
{
    bool ordered = true;
    for (int i = 1; i < ranges.size() && ordered; ++i)
        ordered = ranges.at(i - 1).start + ranges.at(i - 1).length <= ranges.at(i).start;
    if (ordered)
        return ranges;
    // Ends before starts at one place; a range's index tells its place among the formats.
    std::vector<std::pair<int, int>> ends;
    ends.reserve(std::size_t(ranges.size()) * 2);
    for (int i = 0; i < ranges.size(); ++i) {
        const QTextLayout::FormatRange &range = ranges.at(i);
        if (range.length > 0) {
            ends.emplace_back(range.start, i + 1);
            ends.emplace_back(range.start + range.length, -(i + 1));
        }
    }
    std::sort(ends.begin(), ends.end());
    QVector<QTextLayout::FormatRange> pieces;
    pieces.reserve(ranges.size());
    std::vector<int> over;
    std::vector<int> lastOver;
    for (std::size_t e = 0; e < ends.size();) {
        const int at = ends[e].first;
        for (; e < ends.size() && ends[e].first == at; ++e) {
            const int index = std::abs(ends[e].second) - 1;
            const auto place = std::lower_bound(over.begin(), over.end(), index);
            if (ends[e].second > 0)
                over.insert(place, index);
            else if (place != over.end() && *place == index)
                over.erase(place);
        }
        if (e == ends.size() || over.empty())
            continue;
        const int next = ends[e].first;
        if (!pieces.isEmpty() && over == lastOver && pieces.last().start + pieces.last().length == at) {
            pieces.last().length = next - pieces.last().start;
            continue;
        }
        QTextCharFormat format = ranges.at(over.front()).format;
        for (std::size_t i = 1; i < over.size(); ++i)
            format.merge(ranges.at(over[i]).format);
        pieces.append({at, next - at, format});
        lastOver = over;
    }
    return pieces;
}

void VeltHighlighter::finishBlock(QTextBlock &block)
{
    m_lastFinishedLine = block.blockNumber();
    QTextLayout *layout = block.layout();
    const QVector<QTextLayout::FormatRange> ranges = inPlaceOrder(m_ranges);
    // A block whose colours stay as they are is not laid out again (typing changes one line).
    if (layout == nullptr || layout->formats() == ranges)
        return;
    // The toolkit drops a laid-out line's script items and glyphs after the layout and builds
    // them again at every paint, in a time that grows with the square of the colour changes: a
    // line of thousands keeps them (a few dozen bytes a character), so that the cursor's blink
    // in it repaints without that.
    layout->setCacheEnabled(ranges.size() > ManyRanges);
    layout->setFormats(ranges);
    const int end = block.position() + block.length();
    if (m_dirtyFrom < 0)
        m_dirtyFrom = block.position();
    m_dirtyTo = qMax(m_dirtyTo, end);
}

int VeltHighlighter::highlightBlocks(QTextBlock block, VeltLexerToken *token, int lastLine)
{
    if (!block.isValid())
        return -1;
    if (colouredBefore(block.blockNumber(), lastLine)) {
        m_resynced = true;
        return 0;
    }
    startBlock(block);
    for (;;) {
        const int line = block.blockNumber();
        while (!m_lexer->isEndOfInput(token)) {
            formatToken(line, *token, block.length());
            if (token->endLine() != line)
                break;
            token = readToken();
            if (token == nullptr)
                return -1;
            underlineError(line, m_lexer->lastError(), true);
            if (token->startLine() > line)
                break;
        }
        finishBlock(block);
        if (m_lexer->isEndOfInput(token)) {
            m_endReached = true;
            return 0;
        }
        block = block.next();
        if (!block.isValid() || block.blockNumber() > lastLine)
            return 0;
        while (!block.isVisible()) {
            m_hiddenSkipped = true;
            block = block.next();
            if (!block.isValid())
                return 0;
            // The line shown below a fold that reaches past the window is coloured too, unless
            // the fold is so long that every pass would lex through it.
            if (m_cutLine >= 0 && block.blockNumber() >= lastLine + LongMargin - 1)
                return 0;
            while (token->endLine() < block.blockNumber() && !m_lexer->isEndOfInput(token)) {
                token = readToken();
                if (token == nullptr)
                    return -1;
            }
        }
        if (colouredBefore(block.blockNumber(), lastLine)) {
            m_resynced = true;
            return 0;
        }
        startBlock(block);
    }
}

void VeltHighlighter::formatToken(int line, const VeltLexerToken &token, int blockLength)
{
    if (token.startLine() > line || token.endLine() < line)
        return;
    const int start = token.startLine() == line ? token.startColumn() : 0;
    const int end = token.endLine() == line ? token.endColumn() : blockLength;
    if (end <= start)
        return;
    const int type = token.type();
    int kind = -1;
    bool comment = false;
    if (type == TodoType) {
        kind = TodoTag;
    } else if (type == BlockCommentType || type == LineCommentType) {
        kind = Comment;
        comment = true;
    } else if (type == DocCommentType || type == DocLineCommentType) {
        kind = DocComment;
        comment = true;
    } else if (token.isLiteral()) {
        kind = Literal;
    } else if (isIdentifierType(type)) {
        kind = identifierKind(line, token);
    } else if (token.isOperator()) {
        kind = Operator;
    } else if (isKeywordType(type)) {
        kind = Keyword;
    }
    if (kind < 0)
        return;
    addTokenRange(start, end - start, kind);
    if (!comment)
        return;
    int tag = -1;
    for (auto it = m_todos.constFind(line + 1); it != m_todos.constEnd() && it.key() == line + 1; ++it) {
        const int p = it.value()->column() - 1;
        const bool firstLine = token.startLine() == line;
        const bool lastLine = token.endLine() == line;
        bool belongs = true;
        if (firstLine)
            belongs = p > 0 && p > token.startColumn();
        if (lastLine)
            belongs = belongs && p > 0 && p + 4 <= token.endColumn();
        if (belongs)
            tag = p;
    }
    if (tag >= 0)
        addMarkRange(tag, 4, TodoTag);
}

void VeltHighlighter::addTokenRange(int start, int length, int kind)
{
    // Fewer ranges, fewer pieces Qt lays out and draws a line in; what is drawn stays the same.
    const bool colourOnly = kind < m_colourOnlyKinds.size() && m_colourOnlyKinds.at(kind);
    if (!m_lineMarked && kind < m_plainKinds.size() && m_plainKinds.at(kind))
        return;
    // Blanks look alike in every colour, also under a mark's wave, which the format leaves
    // clear: a range that only colours takes the blanks after it, and those before it that no
    // token's range took, on a marked line too.
    int end = start + length;
    if (colourOnly) {
        while (end < m_lineText.size() && isBlank(m_lineText.at(end)))
            ++end;
    }
    int taken = 0;
    if (m_lastTokenRange >= 0) {
        const QTextLayout::FormatRange &last = m_ranges.at(m_lastTokenRange);
        taken = last.start + last.length;
        if (m_lastTokenRange == m_ranges.size() - 1 && m_lastTokenKind == kind && taken == start) {
            m_ranges[m_lastTokenRange].length = end - last.start;
            return;
        }
    }
    if (colourOnly) {
        while (start > taken && start <= m_lineText.size() && isBlank(m_lineText.at(start - 1)))
            --start;
    }
    addRange(start, end - start, kind);
    m_lastTokenRange = m_ranges.size() - 1;
    m_lastTokenKind = kind;
}

void VeltHighlighter::addMarkRange(int start, int length, int kind)
{
    addRange(start, length, kind);
    m_lineMarked = true;
}

bool VeltHighlighter::isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int VeltHighlighter::identifierKind(int line, const VeltLexerToken &token) const
{
    const QString name = m_lineText.mid(token.startColumn(), token.endColumn() - token.startColumn());
    bool literal = false;
    bool structure = false;
    bool typeDefinition = false;
    for (auto it = m_identifierKinds.constFind(name); it != m_identifierKinds.constEnd() && it.key() == name; ++it) {
        literal |= it.value() == Literal;
        structure |= it.value() == Structure;
        typeDefinition |= it.value() == TypeDefinition;
    }
    if (literal)
        return Literal;
    if (structure)
        return Structure;
    const int start = token.startColumn();
    const bool qualified = start > 0 && (start >= m_lineText.size() || m_lineText.at(start - 1) == QLatin1Char('.'));
    if (!qualified) {
        const auto holds = [line, &name](const QMultiHash<QString, LineRange> &ranges) {
            for (auto it = ranges.constFind(name); it != ranges.constEnd() && it.key() == name; ++it) {
                if (it->first <= line + 1 && line + 1 < it->second)
                    return true;
            }
            return false;
        };
        if (holds(m_localDefinitions))
            return TypeDefinition;
        if (holds(m_localNames))
            return LocalName;
    }
    return typeDefinition || m_recordDesignators.contains(name) ? TypeDefinition : Identifier;
}

void VeltHighlighter::underlineError(int line, const VeltError *error, bool lexerError)
{
    if (error == nullptr || line < error->startLine() || line > error->line())
        return;
    // A lexer counts its columns from 0, the compiler from 1.
    const int shift = lexerError ? 1 : 0;
    const int firstColumn = error->startColumn() + shift;
    const int endColumn = error->column() + shift;
    const int length = m_lineText.size();
    int start = error->startLine() == line && firstColumn <= length ? qMax(firstColumn - 1, 0) : 0;
    int span = error->line() > line ? length - start : endColumn - start;
    if (span < 1 && length > 0) {
        const int p = qMax(firstColumn - 1, 0);
        if (p >= length)
            return;
        const QChar at = m_lineText.at(p);
        if (at == QLatin1Char('"') || at == QLatin1Char('\'')) {
            // A quote that no later one closes gives no mark.
            const int last = m_lineText.lastIndexOf(at);
            if (last > p) {
                start = p;
                span = last - p + 1;
            }
        } else {
            int from = p;
            int to = p;
            if (at.isLetterOrNumber()) {
                from = p;
                while (from > 0 && m_lineText.at(from).isLetterOrNumber())
                    --from;
            }
            if (at.isLetter()) {
                to = p;
                while (to < length - 1 && m_lineText.at(to).isLetter())
                    ++to;
            }
            start = from;
            span = to - from + 1;
        }
    }
    if (span < 1)
        return;
    addMarkRange(start, span, ErrorMark);
}
