/*
 * Colours text in one left-to-right pass per line, with nothing carried over from the line before.
 * highlight() puts the result on the layouts of the document's blocks, while scan() hands back the
 * kinds for a single line; both go through startLine() and scanLine(), which overwrite the same
 * line buffers. The colours come from the context's colour model through updateFormats(), which
 * has to run before highlight() for the ranges to look different from plain text.
 */
#include "view/editors/highlighter.h"

#include "service/globalcontext.h"
#include "view/editors/textdocument.h"

#include <QTextBlock>

namespace {

// Format kinds and the design colours they take.
struct HighlighterKindColour
{
    int kind;
    int colour;
};
// A kind that scanLine() gives out needs an entry here, since addRange() otherwise falls back on
// an empty format.
constexpr HighlighterKindColour HighlighterKindColours[] = {{Highlighter::TagFormat, -116},      {Highlighter::StringFormat, -113},
                                      {Highlighter::CommentFormat, -111},  {Highlighter::DollarFormat, -114},
                                      {Highlighter::IdentifierFormat, -60}, {Highlighter::OperatorFormat, -117},
                                      {Highlighter::DoubleDollarFormat, -115}, {Highlighter::AtFormat, -123}};

bool isHighlighterQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

} // namespace

Highlighter::Highlighter(const QSharedPointer<TextDocument> &document, GlobalContext *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_document(document)
    , m_operators{QLatin1Char(','), QLatin1Char('-'), QLatin1Char('+'), QLatin1Char('=')}
    , m_terminators{QLatin1Char(' '), QLatin1Char(','), QLatin1Char('('),
                    QLatin1Char(')'), QLatin1Char('*'), QLatin1Char(':')}
{
}

Highlighter::~Highlighter() = default;

// Blocks already coloured keep their old formats until highlight() runs over them again.
void Highlighter::updateFormats()
{
    m_formats.clear();
    if (!m_context)
        return;
    for (const HighlighterKindColour &entry : HighlighterKindColours) {
        QTextCharFormat format;
        format.setForeground(QBrush(designColour(entry.colour), Qt::SolidPattern));
        m_formats.insert(entry.kind, format);
    }
}

QColor Highlighter::designColour(int index) const
{
    return m_context != nullptr ? m_context->colorModel().color(index, -1) : QColor(Qt::black);
}

QString Highlighter::documentText() const
{
    return m_document ? m_document->toPlainText() : QString();
}

// Leaves the document alone, and gives the right kinds even before updateFormats() has run.
QVector<Highlighter::Range> Highlighter::scan(const QString &line)
{
    startLine(line);
    scanLine();
    QVector<Range> ranges;
    ranges.reserve(m_ranges.size());
    for (int i = 0; i < m_ranges.size(); ++i)
        ranges.append({m_ranges.at(i).start, m_ranges.at(i).length, m_rangeKinds.at(i)});
    return ranges;
}

void Highlighter::startLine(const QString &text)
{
    m_lineText = text;
    m_ranges.clear();
    m_rangeKinds.clear();
}

// The end is inclusive: first 10 and count 5 colour blocks 10 to 15. A negative first starts at
// block 0 but still counts towards the end, so -3 and 5 stop at block 2.
void Highlighter::highlight(int first, int count)
{
    if (!m_document)
        return;
    const int last = first + count;
    for (QTextBlock block = m_document->findBlockByNumber(qMax(0, first));
         block.isValid() && block.blockNumber() <= last; block = block.next()) {
        startLine(block.text());
        scanLine();
        // Replaces the block's former formats, so a line without ranges loses its old colours.
        block.layout()->setFormats(m_ranges);
    }
    // Lays the changed blocks out again and repaints the view.
    m_document->markContentsDirty(0, 1);
}

// Both lists grow together, since scan() pairs them by index.
void Highlighter::addRange(int start, int length, int kind)
{
    m_ranges.append({start, length, m_formats.value(kind)});
    m_rangeKinds.append(kind);
}

// Gives the index of the character that ends the token, or the line's length if none does. In
// "$$AB(1) x" the double dollar token runs on to the blank at 7, while in "$AB(1) x" the token
// ends at the parenthesis at 3.
int Highlighter::tokenEnd(int grow, bool doubleDollar) const
{
    int j = grow;
    for (; j < m_lineText.size(); ++j) {
        const QChar c = m_lineText.at(j);
        if (isOperator(c))
            break;
        if (doubleDollar ? (c == QLatin1Char(' ') || c == QLatin1Char('*') || c == QLatin1Char(':'))
                         : isTerminator(c))
            break;
    }
    return j;
}

void Highlighter::scanLine()
{
    const QString &text = m_lineText;
    const int length = text.size();
    if (length == 0)
        return;
    if (text.at(0) == QLatin1Char('*') && (length == 1 || text.at(1) != QLatin1Char('$'))) {
        addRange(0, length, CommentFormat);
        return;
    }
    // 0 none, 1 after a directive token, 2 in the directive's arguments, 3 comment.
    int mode = 0;
    // Length of the present run of blanks. In "*$ab x,y   note" the directive takes 0 to 3, the x
    // moves mode to 2, the blanks at 8, 9 and 10 move it to 3, and the comment starts at 11.
    int blanks = 0;
    int i = 0;
    while (i < length) {
        const QChar c = text.at(i);
        if (mode == 3) {
            addRange(i, length - i, CommentFormat);
            return;
        }
        if (mode == 1 || mode == 2) {
            if (c == QLatin1Char(' ')) {
                // The third blank in a row in the arguments starts the comment.
                if (blanks == 2 && mode == 2)
                    mode = 3;
                ++blanks;
            } else {
                blanks = 0;
            }
        }
        if ((c == QLatin1Char('*') && i > 0) || isOperator(c)) {
            addRange(i, 1, OperatorFormat);
            if (mode == 1)
                mode = 2;
            ++i;
            continue;
        }
        if (isHighlighterQuote(c)) {
            int j = i + 1;
            while (j < length && !isHighlighterQuote(text.at(j)))
                ++j;
            // An unclosed string leaves the rest of the line as it is.
            if (j >= length)
                return;
            addRange(i, j - i + 1, StringFormat);
            i = j + 1;
            continue;
        }
        // Reached only at index 0 of a line starting with "*$", as the checks above take the other
        // asterisks.
        if (c == QLatin1Char('*')) {
            if (length <= 3)
                return;
            const int kind = text.at(2) == QLatin1Char('i') ? TagFormat : DollarFormat;
            const int j = tokenEnd(3, false);
            if (j >= length) {
                addRange(0, length, kind);
                return;
            }
            addRange(0, j, kind);
            mode = 1;
            blanks = text.at(j) == QLatin1Char(' ') ? 1 : 0;
            i = j;
            continue;
        }
        const bool dollar = c == QLatin1Char('$');
        if (dollar || c == QLatin1Char('@') || c == QLatin1Char('#') || c == QLatin1Char('%')) {
            if (i == length - 1)
                return;
            int kind = c == QLatin1Char('#') ? TagFormat : AtFormat;
            bool doubleDollar = false;
            if (dollar) {
                // At least two characters must follow the pair: "$$AB" is a double dollar token,
                // "$$A" at the line's end an ordinary dollar one.
                doubleDollar = length > i + 3 && text.at(i + 1) == QLatin1Char('$');
                kind = doubleDollar ? DoubleDollarFormat : DollarFormat;
            }
            const int j = tokenEnd(doubleDollar ? i + 2 : i + 1, doubleDollar);
            if (j >= length) {
                addRange(i, length - i, kind);
                return;
            }
            addRange(i, j - i, kind);
            i = j;
            continue;
        }
        if (c == QLatin1Char(':') && length > i + 2 && text.at(i + 1) == QLatin1Char(' ')) {
            // Only the last colon can open a comment: in "a: b: c" the one at 1 is passed over and
            // the comment runs from the blank at 5.
            if (!text.midRef(i + 2).contains(QLatin1Char(':'))) {
                addRange(i + 1, length - i - 1, CommentFormat);
                return;
            }
            i += 2;
            continue;
        }
        if (mode == 1 && c != QLatin1Char(' ')) {
            mode = 2;
            blanks = 0;
        }
        ++i;
    }
}
