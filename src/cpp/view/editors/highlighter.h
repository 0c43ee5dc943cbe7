#pragma once


#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

class GlobalContext;
class TextDocument;

/// Colours the lines of an editor's text on request. It is not attached to the document: the
/// editor asks for a window of blocks (as a rule its visible lines), and the highlighter writes
/// format ranges into those blocks' layouts as additional formats. Its own scanner reads the
/// line-oriented text of the terminal editor: comment lines beginning with "*", directive lines
/// beginning with "*$", tokens introduced by "$", "$$", "#", "@" and "%", quoted strings,
/// operator characters and trailing comments. No state passes from one line to the next.
class Highlighter : public QObject
{
    Q_OBJECT

public:
    /// Format kinds and the design colours they take.
    enum FormatKind {
        TagFormat = 0,
        StringFormat = 1,
        CommentFormat = 2,
        DollarFormat = 3,
        IdentifierFormat = 4,
        OperatorFormat = 5,
        DoubleDollarFormat = 10,
        AtFormat = 11
    };

    Highlighter(const QSharedPointer<TextDocument> &document, GlobalContext *context, QObject *parent = nullptr);
    ~Highlighter() override;

    /// Rebuilds the formats from the current design colours.
    virtual void updateFormats();
    QString documentText() const;
    QTextCharFormat format(int kind) const { return m_formats.value(kind); }
    bool hasFormats() const { return !m_formats.isEmpty(); }
    void setFileName(const QString &name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }

    /// One range the scanner found: where, and which format kind.
    struct Range
    {
        int start;
        int length;
        int kind;
    };
    /// The ranges the scanner finds in one line, in the order it appends them.
    QVector<Range> scan(const QString &line);
    /// The kinds of the ranges of the block being highlighted, in the order appended.
    const QVector<int> &rangeKinds() const { return m_rangeKinds; }

public slots:
    /// Highlights the blocks first to first + count, both included.
    void highlight(int first, int count);

protected:
    // A design colour of the global table (no application); black without a context.
    QColor designColour(int index) const;
    virtual void scanLine();
    /// Appends a range with the format of kind.
    void addRange(int start, int length, int kind);
    /// Takes the block's text as the line text and empties the ranges.
    void startLine(const QString &text);

    GlobalContext *m_context; // not owned
    QSharedPointer<TextDocument> m_document;
    QString m_fileName;
    QString m_lineText;
    QVector<QTextLayout::FormatRange> m_ranges;
    QMap<int, QTextCharFormat> m_formats;

private:
    /// Where a token grown from position grow ends: the first terminator or operator character
    /// (for a "$$" token only a blank, "*", ":" or an operator), or the line's length.
    int tokenEnd(int grow, bool doubleDollar) const;
    bool isOperator(QChar c) const { return m_operators.contains(c); }
    bool isTerminator(QChar c) const { return m_terminators.contains(c); }

    QList<QChar> m_operators;
    QList<QChar> m_terminators;
    QVector<int> m_rangeKinds;
};
