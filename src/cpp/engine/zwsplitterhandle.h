#pragma once

#include <QPoint>
#include <QSplitterHandle>

/// The handle between two children of a splitter layout: it shows the split cursor and reports
/// the end of every drag that moved it.
class ZwSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    ZwSplitterHandle(Qt::Orientation orientation, int index, QSplitter *parent);

    /// The position among the splitter's children when the handle was made.
    int creationIndex() const { return m_index; }

signals:
    /// The handle was released somewhere else than at the last report; index is the position of
    /// the child behind it.
    void splitterHandleMoveFinished(int index);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_lastReported{-1, -1};
    int m_index;
};
