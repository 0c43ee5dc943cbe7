#include "view/editors/editordocumentlayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document) : QPlainTextDocumentLayout(document)
{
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
    const bool oneBlock = m_blockCount == text->blockCount() && block.isValid()
                          && block == text->findBlock(qMax(0, from + charsRemoved + charsAdded - 1));
    if (!oneBlock || block.layout()->lineCount() == 0) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        m_blockCount = text->blockCount();
        if (m_blockCount == 1)
            m_widest = 0;
        return;
    }
    const qreal height = QPlainTextDocumentLayout::blockBoundingRect(block).height();
    const QSizeF size = documentSize();
    layOutAgain(block);
    if (documentSize() != size)
        emit documentSizeChanged(documentSize());
    if (QPlainTextDocumentLayout::blockBoundingRect(block).height() == height)
        emit updateBlock(block);
    else
        emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
}

void EditorDocumentLayout::layOutAgain(const QTextBlock &block)
{
    QTextDocument *text = document();
    const qreal margin = text->documentMargin();
    QTextLayout *layout = block.layout();
    const QTextOption option = text->defaultTextOption();
    layout->setTextOption(option);
    // The width the base gave the lines, which is the view's.
    const qreal available = layout->lineAt(0).width();
    qreal height = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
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
