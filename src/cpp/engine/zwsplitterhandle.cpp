/*
 * Shows the split cursor while the pointer is over the handle and, on release, signals a finished
 * move only if the position differs from the one last reported.
 */
#include "engine/zwsplitterhandle.h"

#include <QMouseEvent>
#include <QSplitter>

ZwSplitterHandle::ZwSplitterHandle(Qt::Orientation orientation, int index, QSplitter *parent)
    : QSplitterHandle(orientation, parent), m_index(index)
{
}

void ZwSplitterHandle::enterEvent(QEvent *event)
{
    setCursor(orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    QSplitterHandle::enterEvent(event);
}

void ZwSplitterHandle::leaveEvent(QEvent *event)
{
    if (QWidget *top = window())
        top->unsetCursor();
    QSplitterHandle::leaveEvent(event);
}

void ZwSplitterHandle::mouseReleaseEvent(QMouseEvent *event)
{
    // Goes first because, without opaque resizing, the base class moves the handle only now.
    QSplitterHandle::mouseReleaseEvent(event);
    if (pos() == m_lastReported)
        return;
    m_lastReported = pos();
    // Children inserted in front since the handle was made have moved it: ask the splitter.
    const int index = splitter() ? splitter()->indexOf(this) : m_index;
    // A handle the splitter does not list gives -1 and falls back to its creation index.
    emit splitterHandleMoveFinished(index < 0 ? m_index : index);
}
