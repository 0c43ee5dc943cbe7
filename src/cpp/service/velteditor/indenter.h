#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class AbfragenBlock;
class IndenterEditor;
class QPlainTextEdit;

// Indentation of Velt lines in the script editor, in blanks only: on Return, on Ctrl+I over a
// selection, for a "}" typed on a blank line and for a text of several lines put in at the
// cursor. It reads the end of the line above, a few keywords and, through the editor, the
// syntax tree's blocks; without a tree the fallback rules apply. Lines count from 1.
class Indenter : public QObject
{
    Q_OBJECT

public:
    Indenter(QPlainTextEdit *editor, int indentWidth);

    void indentNewLine();
    void indentSelection();
    // The indentation for a "}" typed at (lineNumber, column); false without an opening line.
    bool alignClosingBrace(int lineNumber, int column, QString *indentation);
    // Puts at least two lines in at the cursor, or in place of the selection.
    void reindentLines(QStringList lines);
    void setGenerateBraces(int flags) { m_generateBraces = flags; }

    QString indentUnit() const { return m_indentUnit; }
    int indentWidth() const { return m_indentWidth; }
    static QString getIndentation(const QString &line);
    static QString blanks(int n);

private:
    bool computeIndentation(const QString &head, QString *indentation, int lineNumber,
                            int column, const QString &fullLine, int *cursorOffset,
                            bool interactive);
    bool closeAfterHeader(int headerLine, int lineNumber, QString *indentation,
                          int *cursorOffset) const;
    QString bracedBlock(const QString &indentation, int *cursorOffset) const;
    bool tailRules(const QString &head, QString *indentation, int lineNumber, int *cursorOffset,
                   bool interactive) const;
    static bool alignDeclaration(const QString &line, bool withAssignment, QString *indentation);
    static bool alignOperand(const QString &line, QString *indentation);
    static QString stripComments(const QString &line);
    bool findOpeningLine(int lineNumber, int column, QChar closing, int *line) const;

    QString documentLine(int lineNumber) const;
    int documentColumn(int lineNumber, int column) const;
    QSharedPointer<AbfragenBlock> enclosingBlock(int lineNumber, int column, int mode, int kind,
                                                 bool matchColumn) const;
    int documentLineCount() const;
    bool nextLineStartsWithBrace(int lineNumber) const;

    void insertText(const QString &text);
    void removeText(const QString &text);
    void replaceText(const QString &oldText, const QString &newText);

    QPlainTextEdit *m_editor;
    // The editor's own lookups and undoable changes; null for a plain text field.
    IndenterEditor *m_host;
    QString m_indentUnit;
    int m_indentWidth;
    bool m_reindenting = false;
    // The lines of a selection being re-indented, the first one's number and how many are done.
    const QStringList *m_selectionLines = nullptr;
    int m_selectionFirst = 0;
    int m_selectionDone = 0;
    int m_generateBraces = 0;
};
