#include "view/editors/editordocumentlayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document) : QPlainTextDocumentLayout(document)
{
    // A new width has the base lay out every block anew, told as an update from the very top
    // (its other updates start a margin above it): the lines are then measured again.
    connect(this, &QAbstractTextDocumentLayout::update, this, [this](const QRectF &rect) {
        if (rect.top() == 0 && rect.left() == 0)
            m_lineWidth = 0;
    });
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // Laid out here, the block does not reach the base's own step, which measures every block
    // when the one it holds for the widest comes out shorter (a line coloured again after a key).
    if (block.isValid() && m_lineWidth > 0 && block.layout()->lineCount() == 0) {
        const QSizeF size = documentSize();
        layOut(block, m_lineWidth);
        if (documentSize() != size)
            emit const_cast<EditorDocumentLayout *>(this)->documentSizeChanged(documentSize());
    }
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (m_lineWidth <= 0 && block.isValid() && block.layout()->lineCount() > 0)
        m_lineWidth = block.layout()->lineAt(0).width();
    return rect;
}

QSizeF EditorDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(qMax(size.width(), m_widest));
    return size;
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *text = document();
    const QTextBlock block = text->findBlock(from);
    // What changed lies in one block, also when only its formats changed (the highlighter tells
    // them as the whole block removed and added again).
    const bool oneBlock = m_blockCount == text->blockCount() && block.isValid()
                          && block == text->findBlock(qMax(from, from + charsAdded - 1));
    if (!oneBlock || block.layout()->lineCount() == 0) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        m_blockCount = text->blockCount();
        if (m_blockCount == 1)
            m_widest = 0;
        return;
    }
    const qreal height = QPlainTextDocumentLayout::blockBoundingRect(block).height();
    const QSizeF size = documentSize();
    layOut(block, block.layout()->lineAt(0).width());
    if (documentSize() != size)
        emit documentSizeChanged(documentSize());
    if (QPlainTextDocumentLayout::blockBoundingRect(block).height() == height)
        emit updateBlock(block);
    else
        emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}

void EditorDocumentLayout::layOut(const QTextBlock &block, qreal lineWidth) const
{
    QTextDocument *text = document();
    const qreal margin = text->documentMargin();
    QTextLayout *layout = block.layout();
    const QTextOption option = text->defaultTextOption();
    layout->setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
        widest = qMax(widest, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    m_widest = qMax(m_widest, widest);
}
