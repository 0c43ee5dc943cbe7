#pragma once

#include <QPlainTextDocumentLayout>

/// The plain text layout of an edit's document. A change within one laid-out line lays that
/// line out again here, as the base does, but keeps the widest width seen instead of measuring
/// every line of the document again when the widest one gets shorter: with a long text, a letter
/// typed and taken back at the end of its widest line would otherwise give every line a layout
/// object at each key. The width the view scrolls over therefore grows with the lines typed and
/// shrinks when the text is replaced.
class EditorDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit EditorDocumentLayout(QTextDocument *document);

    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays a laid-out block out again in its lines' width.
    void layOutAgain(const QTextBlock &block);

    qreal m_widest = 0;
    int m_blockCount = -1;
};
