#pragma once

#include <QPointer>
#include <QTextDocument>

/// The text of one edit, shared by every view of it. Besides the text it keeps the balance of
/// the brackets typed and deleted on one line, so that the script editor can tell whether the
/// line it leaves is still open.
class TextDocument : public QTextDocument
{
    Q_OBJECT

public:
    /// Kinds of counted brackets; other kinds have no counter.
    enum BracketKind { Round = 0, Curly = 1, Square = 2, BlockComment = 4, Further = 5 };

    explicit TextDocument(QObject *parent = nullptr);

    bool hasOpenBrackets() const;
    /// true when line is the tracked line; any other line ends the tracking.
    bool isTrackedLine(int line);
    void setTextAndReset(const QString &text);
    QString text() const { return toPlainText(); }
    /// Adds delta to the counter of kind for the 1-based line; a line beyond the text, or
    /// another line than the tracked one, ends the tracking instead.
    void countBracket(int kind, int delta, int line, int position);
    void resetTracking();

    int trackedLine() const { return m_trackedLine; }
    int trackedPosition() const { return m_trackedPosition; }
    int bracketCount(int kind) const;

    /// A view holds this text level with a compared one by filler lines (delta 1), or no longer
    /// (-1). While one does, every view of the text numbers its lines without the fillers.
    void countComparingView(int delta) { m_comparingViews += delta; }
    bool isLevelled() const { return m_comparingViews > 0; }
    /// The view whose comparison holds filler lines in the text, or null. The comparison takes
    /// them out by the places it put them in at: meanwhile no other view changes the text.
    void setFillerHolder(QObject *holder);
    /// Forgets the holder when it is this one.
    void releaseFillers(QObject *holder);
    QObject *fillerHolder() const { return m_fillerHolder; }

signals:
    /// A comparison is about to put its filler lines in or take them out, and has done so:
    /// every view keeps its line marks to their lines of the text meanwhile.
    void fillersChanging();
    void fillersChanged();
    void fillerHolderChanged();
    /// Another view takes a new text in: the holder takes its fillers out before and compares
    /// again after.
    void fillersOutRequested();
    void comparisonRequested();

private:
    static int counterIndex(int kind);
    bool allZero() const;

    int m_trackedLine = -1;
    int m_trackedPosition = -1;
    int m_counters[5] = {0, 0, 0, 0, 0};
    int m_comparingViews = 0;
    QPointer<QObject> m_fillerHolder;
};
