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

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays the block out in lines of the given width.
    void layOut(const QTextBlock &block, qreal lineWidth) const;

    mutable qreal m_widest = 0;
    // The width the base gives the lines (the view's), once it has laid one out; unknown again
    // when it lays out every block anew for a new width.
    mutable qreal m_lineWidth = 0;
    int m_blockCount = -1;
};
