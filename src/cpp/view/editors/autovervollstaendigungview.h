#pragma once

#include <QTreeView>

class CustomTreeItemDelegate;
class GlobalContext;

/// The completion popup of a script editor: a child of the editor that never takes the focus
/// (the editor hands it the keys it does not keep), showing the proposals of the editor's
/// completion model in two columns, proposal and description, at most 15 rows at a time.
class AutovervollstaendigungView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int MaxVisibleRows = 15;
    /// Rows a completion model hands the popup at a time (the next when scrolled to the end).
    static constexpr int RowsHandedAtOnce = 1000;

    AutovervollstaendigungView(GlobalContext *context, QWidget *parent);

    /// The width of a reference text in the popup's font: the least width the popup keeps when
    /// it is pushed against the editor's right edge is 4.5 of it.
    void setUnitWidth(int unit);
    int unitWidth() const { return m_unitWidth; }
    CustomTreeItemDelegate *itemDelegateOfRows() const { return m_delegate; }
    /// Sizes the popup for at most 15 rows of the model and both columns.
    void fitToContents();
    /// Shows the popup at (x, y) of its parent, unless it is smaller than one row.
    void showAt(int x, int y);
    /// Makes the first proposal (no heading) current, so that Return takes it at once.
    void makeFirstProposalCurrent();
    /// Return on the popup: a group opens or closes, a proposal is chosen.
    void activateCurrent();
    void toggleExpanded(const QModelIndex &index);
    /// The keys the editor passes on while the popup is open.
    void handleKey(QKeyEvent *event) { keyPressEvent(event); }

signals:
    void selectedRow();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    int oneRowHeight() const;
    bool isCategory(const QModelIndex &index) const;

    GlobalContext *m_context;
    CustomTreeItemDelegate *m_delegate; // child
    int m_unitWidth = 0;
};
