#pragma once

#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/velterror.h"
#include "view/editors/highlighter.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QMultiMap>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVector>

#include <memory>
#include <vector>

class QTextBlock;
class VeltLexerToken;
class VeltLexerWrapper;

/// Colours a Velt source on request: the editor asks for a window of lines (as a rule the
/// visible ones), the highlighter lexes the text and writes one format range per token into the
/// layouts of those blocks only. Identifiers take the colour of what the syntax data says they
/// are; TODO tags in comments are emphasised; lexer errors and the compiler's errors get a wavy
/// underline. GUI thread only; a request that finds a pass running is dropped.
class VeltHighlighter : public Highlighter
{
    Q_OBJECT

public:
    /// Format kinds.
    enum Kind {
        Keyword = 0,
        Literal = 1,
        Comment = 2,
        LocalName = 3,
        Identifier = 4,
        Operator = 5,
        TypeDefinition = 20,
        DocComment = 21,
        ErrorMark = 22,
        TodoTag = 23,
        Structure = 24
    };
    /// A range of lines, the first included and the end excluded (counted from 1).
    using LineRange = QPair<int, int>;

    VeltHighlighter(const QSharedPointer<TextDocument> &document, GlobalContext *context, QObject *parent = nullptr);
    ~VeltHighlighter() override;

    /// Builds the formats from the design's colours, the base's kinds included.
    void updateFormats() override;
    /// The colour the view draws text in that no range colours: a token of a kind whose format
    /// is only that colour gets no range of its own. Invalid (the default): every token gets one.
    void setPlainTextColor(const QColor &colour);
    /// The ranges in order of place and without overlaps, each piece with the formats over it
    /// merged in their order: drawn as the ranges given, and split by the toolkit in a time that
    /// grows with their number alone.
    static QVector<QTextLayout::FormatRange> inPlaceOrder(const QVector<QTextLayout::FormatRange> &ranges);
    /// The colour the editor draws the error wave in: the error colour.
    QColor errorWaveColor() const { return m_errorWaveColor; }

    /// A compiler or parser error, filed under its last line (counted from 1).
    void addError(const VeltError &error);
    void clearErrors();
    // The errors of lines from firstLine on move by delta lines, as the text did.
    void shiftErrorLines(int firstLine, int delta);
    int errorCount() const { return m_errors.size(); }
    void setSyntaxData(const QMultiHash<QString, int> &identifierKinds, const QStringList &recordDesignators,
                       const QMultiHash<QString, LineRange> &localNames,
                       const QMultiHash<QString, LineRange> &localDefinitions);
    void setTodos(const QList<SharedAbfragenPosition> &todos);
    /// The error message at a line (from 1) and column, for tool tips.
    bool errorMessageAt(int line, int column, QString &text) const;

    /// How many passes ran and were dropped; lines the last pass lexed (for measurements).
    int passCount() const { return m_passCount; }
    int droppedCount() const { return m_droppedCount; }
    /// Lines handed to the lexer, in passes and in the stretches lexed towards a far window.
    qint64 linesLexed() const { return m_linesLexed; }
    /// How often the set of record designators was made from the names handed in.
    int designatorSetsMade() const { return m_designatorSetsMade; }

public slots:
    /// Colours the blocks first to first + count, both included, with the script lexer's tokens
    /// in place of the base's line scanner.
    void highlight(int first, int count);

protected:
    QMap<int, QTextCharFormat> &formats() { return m_formats; }

private:
    /// Lines lexed past the window before the text is cut off: first a few, then more when a
    /// token ran into the cut.
    static constexpr int ShortMargin = 8;
    static constexpr int LongMargin = 256;
    /// Lines lexed at most in one turn of the event loop towards a window far below the last
    /// line lexed, a few milliseconds' work.
    static constexpr int CatchUpLines = 4000;

    /// Lexes a stretch towards the window's first line (or the first line changed since the last
    /// pass, if above it) from the nearest restart line above, noting restart lines; true when
    /// that line still lies too far below the last one noted.
    bool catchUpTo(int window);
    bool runPass(int first, int count);
    void markDirty();
    bool lexAndFormat(const QTextBlock &block, int restart, int cut, int lastLine);
    void clearFormats(int from, int to);
    void forgetColouredLines() { m_colouredTo = m_colouredFrom = -1; }
    int highlightBlocks(QTextBlock block, VeltLexerToken *token, int lastLine);
    /// The lexer over the piece, whose first line is restart; false when it cannot read it.
    bool startLexer(const QString &piece, int restart);
    VeltLexerToken *readToken();
    void startBlock(const QTextBlock &block);
    void finishBlock(QTextBlock &block);
    void formatToken(int line, const VeltLexerToken &token, int blockLength);
    void addTokenRange(int start, int length, int kind);
    void addMarkRange(int start, int length, int kind);
    static bool isBlank(QChar c);
    void sortKinds();
    int identifierKind(int line, const VeltLexerToken &token) const;
    void underlineError(int line, const VeltError *error, bool lexerError);
    void noteRestartLine(int line);
    void forgetRestartLinesAfter(int line);
    bool colouredBefore(int line, int lastLine) const;
    int restartLineFor(int line) const;
    void forgetRestartLines(int position, int removed, int added);

    QReadWriteLock m_lock;
    QMultiMap<int, VeltError> m_errors;
    QMultiMap<int, SharedAbfragenPosition> m_todos;
    QMultiHash<QString, int> m_identifierKinds;
    // Record designators: identifiers of kind 20 beside those of the kinds.
    QSet<QString> m_recordDesignators;
    // The names the set was made from, shared with whoever handed them in.
    QStringList m_designatorList;
    int m_designatorSetsMade = 0;
    QMultiHash<QString, LineRange> m_localNames;
    QMultiHash<QString, LineRange> m_localDefinitions;
    std::unique_ptr<VeltLexerWrapper> m_lexer;
    QString m_lexerFileName;
    // The lines the running pass lexes, from line m_pieceStart.
    QVector<QString> m_pieceLines;
    int m_pieceStart = 0;
    // Lines whose start the lexer reaches with nothing of an earlier line pending: a pass may
    // begin lexing there instead of at the top. Valid up to the first line changed since.
    std::vector<char> m_restartLines;
    // Lines [from, to) whose formats the passes set with the present syntax data, errors, TODO
    // entries and formats, none changed since: a pass over them begins below them (a key typed
    // lexes from its own line, not from the top of the page).
    int m_colouredFrom = -1;
    int m_colouredTo = -1;
    QString m_colouredFileName;
    int m_lastFinishedLine = -1;
    // The window's first line, and whether the pass met the end of the lexer's input.
    int m_windowFirst = -1;
    bool m_endReached = false;
    bool m_hiddenSkipped = false;
    // Lines changed since the last pass while the line count stayed: below them the restart
    // lines and colours hold again from the first line the lexer reaches as it did before.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    int m_knownBlockCount = -1;
    int m_lastNotedLine = -1;
    int m_resyncLine = -1;
    bool m_resynced = false;
    QColor m_plainTextColor;
    QColor m_errorWaveColor;
    // Kinds whose format sets nothing but a foreground colour: a blank drawn in it looks as
    // drawn in any other, so the blanks between two such tokens may join their ranges.
    // Taken from the formats at each pass's start; the other kinds are true.
    QVector<bool> m_colourOnlyKinds;
    QVector<bool> m_plainKinds;
    // The index of the current line's last token range, while no range was appended after it.
    int m_lastTokenRange = -1;
    int m_lastTokenKind = -1;
    // The line holds an underline or a tag: a range left out or grown over blanks could show
    // another format through it.
    bool m_lineMarked = false;
    int m_lastTokenLine = -1;
    int m_cutLine = -1;
    bool m_cutReached = false;
    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
    int m_passCount = 0;
    qint64 m_linesLexed = 0;
    // The window asked for last while the lexer catches up, and whether a turn is due.
    int m_catchUpFirst = 0;
    int m_catchUpCount = 0;
    bool m_catchUpPending = false;
    int m_droppedCount = 0;
};
