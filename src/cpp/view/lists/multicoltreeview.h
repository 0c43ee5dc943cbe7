#pragma once

#include "view/lists/treeview.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>

#include <memory>

class MultiColTreeModel;
class QTimer;
class ZWQbcflist;

/// The fold-out list: a list window (f/8 with layout flags B bit 2) whose rows nest by level
/// and fold like a tree. Clicks send row events with the list's click column; a press in a
/// row's branch area folds or unfolds it and tells the server. With the marking mode of the list
/// record, Shift, Ctrl and dragging mark several rows; the marks and the column widths the user
/// set go to the server when the user has finished.
class MultiColTreeView : public TreeView
{
    Q_OBJECT

public:
    static constexpr quint8 ListSource = 7;

    MultiColTreeView(uint windowId, int appId, const ZWQobject *listRecord, GlobalContext *context,
                     QWidget *parent, int flag);
    ~MultiColTreeView() override;

    const char *windowRecord() const override;
    /// The stored preferred size, else the viewport's.
    QSize sizeHint() const override;
    /// The window base's: the stored minimum, else the list's current size.
    QSize minimumSizeHint() const override;
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool showContent() override;
    void repaintContent(QList<QObject *> *objects = nullptr) override;
    QString closedBranchIconName() const override;
    QString openBranchIconName() const override;
    QString branchIconRequester() const override;
    MultiColTreeModel *treeModel() const { return m_listModel; }
    /// Chooses the current row as a left click does.
    void activateCurrent() override;
    /// The widest cell of the column with the room the cells keep beside their contents.
    int sizeHintForColumn(int column) const override;

    static constexpr int MarkRecordSize = 16020;
    static constexpr int MarksPerRecord = 4000;
    static constexpr int WidthRecordSize = 272;
    static constexpr int MaxReportedWidths = 32;

    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Sends the marks that changed since the last report, in records of at most 4,000 inds.
    void sendQueuedMarks();
    /// The marking steps a release and a double click share: true when a Shift or Ctrl click
    /// in marking mode has taken the click; otherwise the queued marks have gone out.
    bool markByClick(QMouseEvent *event, const QModelIndex &index);

    /// Pixels around the rows: none without cell frames, else the design's frame line.
    int rowFrameWidth() const { return m_frameWidth; }

public slots:
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name) override;
    void processSaveCollapseNode(const QModelIndex &index);
    void sectionResized();
    void finishedResizeSections();
    void processHeaderElementTriggered(int section, const bcallTyp &event);
    void processUpdateRowSelection(const QModelIndex &index, bool selected);

protected:
    void updateColors() override;
    void updateFont() override;
    void updateIconSize() override;
    void updateRowHeight() override;
    int recordIconPixels() const override;
    /// The sum of the columns' widths as they stand: they are not fitted again.
    void updatePreferredWidth() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Display mode 1 or the window part's dialog bit: the list is a dialog's content.
    void applyDialogDisplay();
    void applyFolding();
    void updateFrameWidth();
    void collapseSavedNodes();
    void sendRowEvent(const QModelIndex &index, quint8 button, quint8 clickCode, Qt::KeyboardModifiers modifiers);
    void checkClickColumn();
    bool markingMode() const;
    QModelIndex lastRowInDisplayOrder() const;
    // The widths the list record gives (whole millimetres), else the content's.
    void applyColumnWidths();
    // Marks the rows between the two anchors, the upper one first.
    void markBetweenAnchors(bool value);
    // Before a drag's range moves: the rows of the old range go back to their marks at the press.
    void restoreOutsideRange();
    void collectMarkedRows();

    std::unique_ptr<ZWQbcflist> m_listRecord;
    MultiColTreeModel *m_listModel = nullptr;
    QList<QPersistentModelIndex> m_toFold;
    bool m_applyFolding = true;
    bool m_pressFolded = false;
    QList<bcallTyp> m_queuedMarks;
    QPersistentModelIndex m_firstAnchor;
    QPersistentModelIndex m_secondAnchor;
    QPoint m_lastMousePosition;
    QTimer *m_resizeTimer = nullptr;
    bool m_dragMode = false;
    int m_frameWidth = 0;
    int m_blankWidth = 0;
    bool m_headerHeld = false;
    QSet<QPersistentModelIndex> m_dragSnapshot;
};
