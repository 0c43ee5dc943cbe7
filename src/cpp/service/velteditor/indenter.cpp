/*
 * Works out how far a line of script code is indented and edits the text accordingly, for one new
 * line, a selection or a block of inserted lines. Each of these three entry points prepares a
 * leading line and hands it to computeIndentation, whose rules go by its last characters and, for
 * brackets and semicolons, ask the host's syntax tree where the construct began. The result goes
 * back through the host editor if there is one, else through a plain text cursor. Line numbers
 * count from 1, text blocks from 0. m_selectionLines overlays the document while a selection is
 * computed, and m_reindenting turns tree lookups off for text not yet in the document.
 */
#include "service/velteditor/indenter.h"

#include "service/velteditor/indentereditor.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Cuts spaces and tabs only. The result may be empty, which callers must rule out before they look
// at its last character.
QString withoutTrailingBlanks(QString text)
{
    int end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    text.truncate(end);
    return text;
}

// A line ending in "/**" asks for a documentation comment: its opener is no comment to cut.
bool opensDocComment(const QString &line)
{
    return withoutTrailingBlanks(line).endsWith(QLatin1String("/**"));
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A negative change removes characters without looking at them, so it must not exceed the line's
// own indentation. Callers keep to this by computing target minus present indentation: from 8
// blanks to 4 gives -4.
void shiftLine(QString *line, int change)
{
    if (change > 0)
        line->prepend(Indenter::blanks(change));
    else if (change < 0)
        line->remove(0, -change);
}

} // namespace

// m_host stays null when the editor does not implement IndenterEditor; tree lookups then find
// nothing and the rules fall back to the text of the lines alone. The editor is also the parent
// and deletes this object.
Indenter::Indenter(QPlainTextEdit *editor, int indentWidth)
    : QObject(editor)
    , m_editor(editor)
    , m_host(dynamic_cast<IndenterEditor *>(editor))
    , m_indentUnit(blanks(indentWidth))
    , m_indentWidth(indentWidth)
{
}

// Only spaces count; a tab ends the indentation. The size of the result therefore serves as a
// column.
QString Indenter::getIndentation(const QString &line)
{
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return line.left(n);
}

// Negative counts give an empty string, so callers may pass a difference unchecked.
QString Indenter::blanks(int n)
{
    return QString(qMax(0, n), QLatin1Char(' '));
}

QString Indenter::documentLine(int lineNumber) const
{
    // While a selection is re-indented, its lines up to the one at hand count as re-indented.
    const int selected = lineNumber - m_selectionFirst;
    // In the pass for index j, m_selectionDone is j + 1, so the line at hand is read from the list
    // too, still in its old form.
    if (m_selectionLines != nullptr && selected >= 0 && selected < m_selectionDone)
        return m_selectionLines->at(selected);
    return m_editor->document()->findBlockByNumber(lineNumber - 1).text();
}

// The syntax tree knows the document as it was parsed; a line already re-indented in a
// selection has its columns moved by the change of its indentation.
int Indenter::documentColumn(int lineNumber, int column) const
{
    const int selected = lineNumber - m_selectionFirst;
    // One less than in documentLine: the line at hand has not been shifted yet, so its column
    // already matches the parsed document.
    if (m_selectionLines == nullptr || selected < 0 || selected >= m_selectionDone - 1)
        return column;
    const QString original = m_editor->document()->findBlockByNumber(lineNumber - 1).text();
    // A line moved from 2 to 4 blanks has its column 10 looked up as 10 - (4 - 2) = 8.
    return column - (getIndentation(m_selectionLines->at(selected)).size() - getIndentation(original).size());
}

// A null result stands both for no host and for no block found; callers treat the two alike. The
// column is given in terms of the re-indented text and translated here.
QSharedPointer<AbfragenBlock> Indenter::enclosingBlock(int lineNumber, int column, int mode,
                                                       int kind, bool matchColumn) const
{
    if (m_host == nullptr)
        return {};
    return m_host->findEnclosingBlock(lineNumber, documentColumn(lineNumber, column), mode, kind,
                                      matchColumn);
}

int Indenter::documentLineCount() const
{
    return m_editor->document()->blockCount();
}

bool Indenter::nextLineStartsWithBrace(int lineNumber) const
{
    return lineNumber < documentLineCount()
           && documentLine(lineNumber + 1).trimmed().startsWith(QLatin1Char('{'));
}

// The offset counts from the start of the returned text to the end of the inner line, so it is
// taken before the closing brace is added. With 4 blanks and a unit of 4 it is 4 + 2 + 8 = 14.
QString Indenter::bracedBlock(const QString &indentation, int *cursorOffset) const
{
    QString text = indentation + QLatin1String("{\n") + indentation + m_indentUnit;
    *cursorOffset = text.size();
    return text + QLatin1Char('\n') + indentation + QLatin1Char('}');
}

// Braces after a control statement's header that closes on lineNumber and starts on
// headerLine: a whole block when room follows below, else only the opening brace.
bool Indenter::closeAfterHeader(int headerLine, int lineNumber, QString *indentation,
                                int *cursorOffset) const
{
    const int count = documentLineCount();
    QString next;
    int after = lineNumber;
    if (lineNumber < count) {
        // If only blank lines follow, the document's last line marks the end of the free room.
        after = count;
        for (int line = lineNumber + 1; line <= count; ++line) {
            const QString text = documentLine(line).trimmed();
            if (!text.isEmpty()) {
                next = text;
                after = line;
                break;
            }
        }
    }
    // The block has its brace already. The caller ignores the false and keeps the header's
    // indentation, which is still untouched here.
    if (next.startsWith(QLatin1Char('{')))
        return false;
    const QString ind = *indentation;
    if (after > headerLine + 1) {
        *indentation += QLatin1String("{\n") + ind + m_indentUnit;
        *cursorOffset = indentation->size();
        *indentation += QLatin1Char('\n') + ind + QLatin1Char('}');
    } else {
        *indentation += QLatin1Char('{');
        *cursorOffset = indentation->size();
    }
    return true;
}

// Fills indentation with what follows the line break: blanks, and in interactive mode possibly
// braces as well. False means no rule applied, and each caller has its own fallback. cursorOffset
// is written only when the caret belongs somewhere other than the end of the text, so callers
// preset it to -1. head must come without trailing blanks, since the rules compare its last
// characters.
bool Indenter::computeIndentation(const QString &head, QString *indentation, int lineNumber,
                                  int column, const QString &fullLine, int *cursorOffset,
                                  bool interactive)
{
    if (head.isEmpty())
        return false;
    const auto sameAsHead = [&] {
        *indentation = getIndentation(head);
        return true;
    };
    const QChar last = head.back();
    switch (last.unicode()) {
    case ';': {
        // The leading line is inserted text that the tree has not seen, so a lookup by position
        // would hit something else.
        if (m_reindenting)
            return sameAsHead();
        const auto statement = enclosingBlock(lineNumber, column, 1, 3, false);
        if (statement && statement->startLine() <= lineNumber) {
            *indentation = getIndentation(documentLine(statement->startLine()));
            return true;
        }
        return sameAsHead();
    }
    case '}':
        return sameAsHead();
    case ')': {
        if (m_reindenting)
            return sameAsHead();
        const auto parentheses = enclosingBlock(lineNumber, column, 1, 0, false);
        if (!parentheses || parentheses->startLine() > lineNumber)
            return sameAsHead();
        // The line after a wrapped header or call aligns with the line that opened the
        // parenthesis, not with the one that closed it.
        const int headerLine = parentheses->startLine();
        const QString header = documentLine(headerLine);
        *indentation = getIndentation(header);
        // Braces are generated only while typing and only if the lowest bit of m_generateBraces is
        // set. The header line must begin with the keyword and its parenthesis, without a blank
        // between them.
        if (interactive && (m_generateBraces & 1) != 0) {
            const QString trimmed = header.trimmed();
            for (const char *keyword : {"if(", "for(", "switch(", "while("}) {
                if (trimmed.startsWith(QLatin1String(keyword))) {
                    closeAfterHeader(headerLine, lineNumber, indentation, cursorOffset);
                    break;
                }
            }
        }
        return true;
    }
    case ':':
        if (interactive) {
            const QString current = documentLine(lineNumber);
            const QString trimmed = current.trimmed();
            if ((trimmed.startsWith(QLatin1String("case ")) || trimmed.startsWith(QLatin1String("default")))
                && !nextLineStartsWithBrace(lineNumber)) {
                *indentation = bracedBlock(getIndentation(current), cursorOffset);
                return true;
            }
        }
        // No tail rule matches a colon, so this gives false: a typed line then goes one step
        // deeper than the current one.
        return tailRules(head, indentation, lineNumber, cursorOffset, interactive);
    case '{':
    case '(': {
        // indentation still holds the value found for the leading line in the previous pass, so
        // adding a unit goes one step deeper than that line.
        if (m_reindenting) {
            *indentation += m_indentUnit;
            return true;
        }
        // The block counts from the bracket's own column, also behind code on its line.
        const QString base = blanks(column - 1);
        *indentation = base;
        const auto braces = enclosingBlock(lineNumber, column, 0, 1, true);
        // A closed block needs only the deeper line. An open one also gets its closing bracket
        // below, with the caret left in between: for a brace behind 4 blanks and a unit of 4, the
        // text is 8 blanks, a line break, 4 blanks and the bracket, and the offset is 8.
        if (braces && braces->isClosed()) {
            *indentation += m_indentUnit;
        } else if (braces && interactive) {
            const QString opening = base;
            *indentation += m_indentUnit;
            *cursorOffset = indentation->size();
            *indentation += QLatin1Char('\n') + opening
                            + (last == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char(')'));
        }
        return true;
    }
    case ',':
        // Further names of a declaration line up under the first one; a comma elsewhere, as in an
        // argument list, keeps the line's indentation.
        if (!alignDeclaration(head, false, indentation))
            return sameAsHead();
        return true;
    default:
        break;
    }

    const QString last2 = head.right(2);
    const QString first2 = fullLine.trimmed().left(2);
    // The value goes under the start of the word being assigned. For "  foo =" the search starts
    // at index 4, finds the blank at 1 and gives 2 blanks.
    if (last == QLatin1Char('=') && last2 != QLatin1String("==")) {
        int n = head.size() - 1;
        if (last2 == QLatin1String(" ="))
            n -= 2;
        // QString counts a negative start from the end of the string, so the guard keeps a head of
        // just " =" from searching there.
        const int blank = n >= 0 ? head.lastIndexOf(QLatin1Char(' '), n) : -1;
        *indentation = blanks(blank + 1);
        return true;
    }
    // The operator may end the leading line or begin the other line passed in. The operands line
    // up behind the opening parenthesis: "    if(a &&" has its "if(" at 4 and gives 7. This test
    // has to come before the one for a single '|'.
    if (last2 == QLatin1String("&&") || last2 == QLatin1String("||")
        || first2 == QLatin1String("&&") || first2 == QLatin1String("||")) {
        int at = head.indexOf(QLatin1String("if("));
        if (at >= 0) {
            *indentation = blanks(at + 3);
            return true;
        }
        at = head.indexOf(QLatin1String("while("));
        if (at >= 0) {
            *indentation = blanks(at + 6);
            return true;
        }
        return tailRules(head, indentation, lineNumber, cursorOffset, interactive);
    }
    if (last2 == QLatin1String("**") && head.endsWith(QLatin1String("/**"))) {
        *indentation = blanks(head.size() - 3);
        if (interactive)
            return m_host != nullptr && m_host->generateDocComment(lineNumber, indentation, cursorOffset);
        *indentation += QLatin1Char(' ');
        return true;
    }
    if (last == QLatin1Char('|') || last == QLatin1Char('+') || last == QLatin1Char('-')
        || last == QLatin1Char('*')) {
        // An unfinished expression continues under its first operand, or under the declared name
        // if the line declares one.
        if (!alignOperand(head, indentation))
            return sameAsHead();
        return true;
    }
    return tailRules(head, indentation, lineNumber, cursorOffset, interactive);
}

bool Indenter::tailRules(const QString &head, QString *indentation, int lineNumber,
                         int *cursorOffset, bool interactive) const
{
    if (head.endsWith(QLatin1String(" else"))) {
        // Returning false before an existing brace keeps a second block from being generated.
        if (!interactive || nextLineStartsWithBrace(lineNumber))
            return false;
        *indentation = bracedBlock(getIndentation(documentLine(lineNumber)), cursorOffset);
        return true;
    }
    if (head.endsWith(QLatin1String("*/"))) {
        QString ind = getIndentation(head);
        // The closing mark of a multi-line comment sits one column right of its opener, so code
        // below it drops that blank: 5 become 4. On an empty indentation chop does nothing.
        ind.chop(1);
        *indentation = ind;
        return true;
    }
    return false;
}

// The keywords win over the equals sign: "var x = a +" aligns at x, column 4, while "x = a +" with
// withAssignment aligns at a, also column 4. On false, indentation is left as it was.
bool Indenter::alignDeclaration(const QString &line, bool withAssignment, QString *indentation)
{
    int position = -1;
    int at = line.indexOf(QLatin1String("var "));
    if (at >= 0) {
        position = at + 4;
    } else if ((at = line.indexOf(QLatin1String("def "))) >= 0) {
        position = at + 4;
    } else if ((at = line.indexOf(QLatin1String("const "))) >= 0) {
        position = at + 6;
    } else if (withAssignment && (at = line.indexOf(QLatin1Char('='))) >= 0) {
        position = at + 1;
    }
    if (position < 0)
        return false;
    int word = position;
    while (word < line.size() && line.at(word) == QLatin1Char(' '))
        ++word;
    // If nothing but blanks follows, the position directly behind the keyword or equals sign
    // stands.
    if (word < line.size())
        position = word;
    *indentation = blanks(position);
    return true;
}

bool Indenter::alignOperand(const QString &line, QString *indentation)
{
    return alignDeclaration(line, true, indentation);
}

QString Indenter::stripComments(const QString &line)
{
    QString result = line;
    const int lineComment = result.indexOf(QLatin1String("//"));
    if (lineComment >= 0)
        result.truncate(lineComment);
    const int open = result.indexOf(QLatin1String("/*"));
    if (open >= 0) {
        const int close = result.indexOf(QLatin1String("*/"), open + 2);
        if (close >= 0)
            result.remove(open, close + 2 - open);
        else
            result.truncate(open);
    }
    return result;
}

// Takes the column of the closing bracket itself. A curly brace is looked up there, a parenthesis
// one column further. On false, line is not written, and any other character gives false.
bool Indenter::findOpeningLine(int lineNumber, int column, QChar closing, int *line) const
{
    if (m_host == nullptr)
        return false;
    if (closing == QLatin1Char('}')) {
        const auto opening = m_host->findBlockAt(lineNumber, documentColumn(lineNumber, column));
        if (!opening)
            return false;
        *line = opening->line();
        return true;
    }
    if (closing == QLatin1Char(')')) {
        const auto parentheses = enclosingBlock(lineNumber, column + 1, 1, 0, true);
        if (!parentheses)
            return false;
        *line = parentheses->startLine();
        return true;
    }
    return false;
}

// On false the indentation stays as it was, so the caller can leave the line alone.
bool Indenter::alignClosingBrace(int lineNumber, int column, QString *indentation)
{
    int opening = 0;
    if (!findOpeningLine(lineNumber, column, QLatin1Char('}'), &opening))
        return false;
    *indentation = getIndentation(documentLine(opening));
    return true;
}

void Indenter::insertText(const QString &text)
{
    if (m_host != nullptr) {
        m_host->insertText(text);
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(text);
    // textCursor() hands out a copy; setting it back makes its position the editor's caret.
    m_editor->setTextCursor(cursor);
}

// Without a host only the length of text counts: that many characters behind the caret are
// deleted, whatever they are. The caret must stand at the start of the text to remove.
void Indenter::removeText(const QString &text)
{
    if (m_host != nullptr) {
        m_host->removeText(text);
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(cursor.position() + text.size(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_editor->setTextCursor(cursor);
}

// Relies on the old text being selected: without a host, inserting over the selection is what
// replaces it, and oldText is not looked at.
void Indenter::replaceText(const QString &oldText, const QString &newText)
{
    if (m_host != nullptr) {
        m_host->replaceText(oldText, newText);
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(newText);
    m_editor->setTextCursor(cursor);
}

void Indenter::indentNewLine()
{
    QTextCursor cursor = m_editor->textCursor();
    const QString line = cursor.block().text();
    const int lineNumber = cursor.blockNumber() + 1;
    const int pos = cursor.positionInBlock();
    int cut = pos;
    // Only a caret at the end of the line has a comment cut off, so "foo(); // x" is judged by its
    // semicolon. Further left, everything before the caret counts.
    if (pos == line.size()) {
        const int lineComment = line.indexOf(QLatin1String("//"));
        const int blockComment = line.indexOf(QLatin1String("/*"));
        const int blockEnd = line.indexOf(QLatin1String("*/"));
        if (lineComment >= 0)
            cut = lineComment;
        else if (blockComment >= 0 && (blockEnd < 0 || blockEnd > blockComment)
                 && !opensDocComment(line))
            cut = blockComment;
    }
    const QString head = withoutTrailingBlanks(line.left(cut));

    if (!head.isEmpty()) {
        QString text;
        int offset = -1;
        if (computeIndentation(head, &text, lineNumber, pos, line, &offset, true)) {
            const int start = cursor.position();
            insertText(QLatin1Char('\n') + text);
            if (offset >= 0) {
                QTextCursor moved = m_editor->textCursor();
                // One is added for the line break in front of text: from position 100, an offset
                // of 8 leads to 109. characterCount includes the final block separator, so the
                // last valid position is one less.
                moved.setPosition(qMin(start + 1 + offset, m_editor->document()->characterCount() - 1));
                m_editor->setTextCursor(moved);
            }
            return;
        }
    }

    const QString ind = getIndentation(line);
    QString text = QStringLiteral("\n");
    if (!head.isEmpty()) {
        // Code that no rule recognises counts as unfinished and continues one step deeper.
        text += ind + m_indentUnit;
    } else {
        const QString rest = line.mid(cut);
        const int restBlanks = getIndentation(rest).size();
        // Blanks right of the caret move down with the rest of the line and are subtracted:
        // splitting 8 blanks at column 3 carries 5 along, so 3 are added and the line keeps 8.
        text += restBlanks > 0 ? blanks(ind.size() - restBlanks) : ind;
    }
    insertText(text);
    QTextCursor moved = m_editor->textCursor();
    moved.movePosition(QTextCursor::StartOfBlock);
    moved.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, text.size() - 1);
    m_editor->setTextCursor(moved);
}

// The first line stays as it is and sets the level; each further one follows the nearest non-blank
// line above it in its new form. All lines are computed in memory and replaced in one edit, so the
// tree's positions hold throughout.
void Indenter::indentSelection()
{
    const QTextCursor original = m_editor->textCursor();
    if (!original.hasSelection())
        return;
    const int position = original.position();
    const int anchor = original.anchor();

    QTextCursor whole(m_editor->document());
    whole.setPosition(original.selectionStart());
    whole.movePosition(QTextCursor::StartOfBlock);
    const int firstLine = whole.blockNumber() + 1;
    whole.setPosition(original.selectionEnd(), QTextCursor::KeepAnchor);
    whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const int lastLine = whole.blockNumber() + 1;
    // The selection must cover whole lines in the editor itself, since replaceText later replaces
    // what is selected there.
    m_editor->setTextCursor(whole);

    QStringList lines;
    for (int line = firstLine; line <= lastLine; ++line)
        lines << documentLine(line);
    const QString oldText = lines.join(QLatin1Char('\n'));

    // Points to a local list, so it has to be reset before the method ends. The lines were read
    // before this, straight from the document.
    m_selectionLines = &lines;
    m_selectionFirst = firstLine;
    QString previous = lines.first();
    QString ind = getIndentation(previous);
    int previousLine = firstLine;
    int total = 0;
    bool changed = false;
    for (int j = 1; j < lines.size(); ++j) {
        QString stripped = previous;
        const int lineComment = stripped.indexOf(QLatin1String("//"));
        if (lineComment >= 0) {
            stripped.truncate(lineComment);
        } else {
            const int open = stripped.indexOf(QLatin1String("/*"));
            if (open >= 0) {
                const int close = stripped.indexOf(QLatin1String("*/"), open + 2);
                if (close >= 0)
                    stripped.remove(open, close + 2 - open);
                else
                    stripped.truncate(open);
            }
        }
        const int column = stripped.size();
        stripped = withoutTrailingBlanks(stripped);

        m_selectionDone = j + 1;
        QString current = lines.at(j);
        const QString trimmed = current.trimmed();
        const QChar first = trimmed.isEmpty() ? QLatin1Char(' ') : trimmed.at(0);
        if (first != QLatin1Char('}') && first != QLatin1Char(')')) {
            int scratch = -1;
            // The result is ignored on purpose of the fallback: when no rule applies, ind keeps
            // the value of the line before. Without interaction no braces are produced, so ind
            // holds blanks only.
            computeIndentation(stripped, &ind, previousLine, column, current, &scratch, false);
        } else {
            int opening = 0;
            // A line beginning with a closing bracket goes under the line that opened it, read in
            // its new form if that lies in the selection.
            if (findOpeningLine(firstLine + j, current.indexOf(first), first, &opening))
                ind = getIndentation(documentLine(opening));
        }
        const int change = ind.size() - getIndentation(current).size();
        if (change != 0) {
            shiftLine(&current, change);
            total += change;
            lines[j] = current;
            changed = true;
        }
        // Blank lines are shifted too but never lead, so the code after a gap still follows the
        // code before it.
        if (!isBlank(current)) {
            previous = current;
            previousLine = firstLine + j;
        }
    }
    // From here on documentLine must read the document again.
    m_selectionLines = nullptr;
    if (changed)
        replaceText(oldText, lines.join(QLatin1Char('\n')));

    QTextCursor restored = m_editor->textCursor();
    const int end = m_editor->document()->characterCount() - 1;
    // The first line did not move, so only the later end of the selection shifts, by the sum of
    // all changes: with +4 and +2, a selection from 10 to 50 becomes 10 to 56.
    const int newAnchor = anchor > position ? anchor + total : anchor;
    const int newPosition = position >= anchor ? position + total : position;
    restored.setPosition(qBound(0, newAnchor, end));
    restored.setPosition(qBound(0, newPosition, end), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(restored);
}

// Inserts lines at the caret and fits them to their surroundings. Only the first one or two are
// computed; the others move by the same amount as the second, which keeps their layout among
// themselves. Fewer than two lines go in unchanged.
void Indenter::reindentLines(QStringList lines)
{
    if (lines.size() < 2) {
        insertText(lines.join(QLatin1Char('\n')));
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    const QString current = cursor.block().text();
    const int currentLine = cursor.blockNumber() + 1;
    const int column = cursor.positionInBlock();
    const int currentIndent = getIndentation(current).size();
    const bool hadSelection = cursor.hasSelection();

    const bool blankLine = isBlank(current);
    const bool withinIndent = !blankLine && column <= currentIndent;
    // With the caret in front of the code, that code is taken out and joined to the last inserted
    // line, so it shifts together with it. removeText deletes from the caret on, hence the move to
    // the line's start first.
    if (withinIndent) {
        cursor.movePosition(QTextCursor::StartOfBlock);
        m_editor->setTextCursor(cursor);
        removeText(current);
        lines.last() += current;
    }
    // Otherwise the first inserted line continues existing text and keeps its blanks; indenting
    // starts with the second.
    const bool startAtZero = blankLine || withinIndent;

    // In front of a line's text the line above leads; without one, the line as it was.
    QString reference = current;
    // If there is no non-blank line above, the reference remains the current line.
    if (startAtZero) {
        for (int line = currentLine - 1; line >= 1; --line) {
            const QString text = documentLine(line);
            if (!isBlank(text)) {
                reference = text;
                break;
            }
        }
    }
    reference = withoutTrailingBlanks(stripComments(reference));

    QString ind;
    int change = 0;
    const int firstIndex = startAtZero ? 0 : 1;
    for (int i = firstIndex; i <= 1; ++i) {
        // Set only for the second pass, when the first inserted line leads. If the loop starts at
        // 1, the leading line is in the document and the tree may be asked.
        if (i != firstIndex)
            m_reindenting = true;
        int scratch = -1;
        if (!computeIndentation(reference, &ind, currentLine - 1 + i, reference.size(), lines.at(i),
                                &scratch, false))
            ind = getIndentation(reference);
        // The old blanks go, or they would add to those the first inserted line now brings along.
        if (blankLine && i == 0 && column > 0) {
            QTextCursor start = m_editor->textCursor();
            start.movePosition(QTextCursor::StartOfBlock);
            m_editor->setTextCursor(start);
            removeText(current);
        }
        change = ind.size() - getIndentation(lines.at(i)).size();
        shiftLine(&lines[i], change);
        reference = lines.at(i);
        if (!isBlank(reference))
            reference = withoutTrailingBlanks(stripComments(reference));
    }
    // change comes from the second line here. If that went from 8 blanks to 4, a line with 12 gets
    // 8, while one with only 2 is left alone rather than losing code.
    if (change != 0) {
        const QString lead = blanks(qAbs(change));
        for (int i = 2; i < lines.size(); ++i) {
            if (change > 0)
                lines[i].prepend(lead);
            else if (lines.at(i).startsWith(lead))
                lines[i].remove(0, lead.size());
        }
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (hadSelection) {
        QString selected = m_editor->textCursor().selectedText();
        // selectedText() separates lines with U+2029 instead of a line feed, unlike the text
        // passed in beside it.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        replaceText(selected, text);
    }
    else
        insertText(text);
    // The last line's length less that of the old line is where the old line begins. For "    }"
    // joined with "    foo;" and no shift, a caret from column 4 lands at 13 - 8 + 4 = 9, before
    // foo.
    if (withinIndent) {
        // Behind the inserted text, in front of the old line's text, after its own shift.
        const int back = lines.last().size() - current.size() + column;
        QTextCursor moved = m_editor->textCursor();
        moved.movePosition(QTextCursor::StartOfBlock);
        moved.setPosition(qMin(moved.position() + back, m_editor->document()->characterCount() - 1));
        m_editor->setTextCursor(moved);
    }
    // Without this reset, lines typed later would no longer consult the syntax tree.
    m_reindenting = false;
}
