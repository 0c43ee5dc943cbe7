#pragma once

#include "engine/branchicons.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/itemviewfocusinterface.h"

#include <QByteArray>
#include <QPersistentModelIndex>
#include <QSet>
#include <QTreeView>

class CustomTreeItemDelegate;
class HeaderView;
class ItemViewFocusManager;
class TreeModel;
class TreeModelItemProxy;
class ZWQobject;

/// The content widget of a server tree window (f/5 and its node records s/7). Presses, double
/// clicks, the menu key and activation keys on nodes become e/2 events; opening a node whose
/// children are not loaded asks the server for them; the path the tree record names is opened
/// and selected as its levels arrive.
class TreeView : public QTreeView, public ContentWindowBase, public ItemViewFocusInterface, public BranchIcons
{
    Q_OBJECT

public:
    static constexpr quint8 TreeSource = 6;
    enum NodeEventKind : quint8 { Press = 1, DoubleClick = 6 };

    TreeView(uint windowId, int appId, const ZWQobject *treeRecord, GlobalContext *context, QWidget *parent,
             int flag);
    ~TreeView() override;

    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    const char *windowRecord() const override { return m_treeRecord.constData(); }
    QString tabName() const override { return QStringLiteral("tab_ftree"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    /// The stored preferred size (rows and columns as they stand), else the content's size.
    QSize sizeHint() const override;
    /// The stored minimum size, else a scroll area's: the nodes scroll in what the tree is given.
    QSize minimumSizeHint() const override;
    bool showContent() override;
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    /// Marked as a dialog by its creating record, the window stays one whatever later records say.
    bool isDialog() const override { return m_dialogContent || ContentWindowBase::isDialog(); }

    TreeModel *treeModel() const { return m_model; }
    CustomTreeItemDelegate *treeDelegate() const { return m_delegate; }
    HeaderView *headerView() const { return m_header; }
    /// Row height times the node count, plus the header bar's height.
    int preferredContentHeight() const { return m_preferredHeight; }
    int preferredContentWidth() const { return m_preferredWidth; }
    /// Icon names of a collapsed and an expanded node that has children.
    virtual QString closedBranchIconName() const;
    virtual QString openBranchIconName() const;
    /// The node at a point of the viewport, or null.
    TreeModelItemProxy *itemAt(const QPoint &point) const;
    TreeModelItemProxy *itemFromIndex(const QModelIndex &index) const;

    // BranchIcons
    QString branchIconName(bool open) const override;
    bool mayHaveChildrenAt(const QPoint &point, bool *open) const override;
    QString branchIconRequester() const override;

    // ItemViewFocusInterface
    bool hasItems() const override;
    QModelIndex currentIndex() const override { return QTreeView::currentIndex(); }
    bool moveToFirst(int flags) override;
    bool moveToLast(int flags) override;
    bool moveToNext(int flags) override;
    bool moveToPrevious(int flags) override;
    void activateCurrent() override;
    /// Selects the top-level rows.
    void selectAll() override;
    /// Shown, it moves to the node the path reached.
    void setVisible(bool visible) override;
    void setCurrentIndex(const QModelIndex &index) override;

public slots:
    void collapseStateChanged(const QModelIndex &index);
    virtual void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                    const QString &name);
    void processHeaderElementTriggered(int section);
    void processExpandeNode(const QModelIndex &index);
    void processCollapseNode(const QModelIndex &index);
    void setActualItem(const QModelIndex &index);
    void processNodeHasChildrenNow(const QModelIndex &index);
    void showAll();

signals:
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);
    void notifyToCloseWindow(uint windowId, bool removeReference);
    void hideWindow();
    void showWindow();
    void makeImportantWindow(uint windowId);
    void modelChanged(GlobalContext::ContextModelType type);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Builds and sends the node's event where the node calls for one; loads or toggles a branch.
    void sendNodeEvent(TreeModelItemProxy *node, bool eventFlag, quint8 button, quint8 kind,
                       Qt::KeyboardModifiers modifiers, double x, double y);
    bool moveTo(const QModelIndex &index);
    QModelIndex lastVisible(const QModelIndex &index) const;
    int textStart(const TreeModelItemProxy *node) const;
    void fitOpenedColumns();
    /// The header bar, where the window has one, takes the tree record's window part and buttons.
    void applyHeaderBarRecord();
protected:
    /// Fits every column to its content; the preferred width is their sum.
    virtual void updatePreferredWidth();
    /// The preferred size is the size hint a layout or a dialog takes for the content.
    void setPreferredWidth(int width);
    bool ignoresMouse() const { return isBlocked() || isFocusSuspended(); }
    virtual void updateColors();
    void updateFont() override;
    virtual void updateIconSize();
    virtual void updateRowHeight();
    /// The tree record's icon size in pixels, scaled by the client's icon scale; 0 when it gives none.
    virtual int recordIconPixels() const;
    void setPreferredHeight(int height);
    /// Widths set on purpose after nodes were opened are not fitted over afterwards.
    void cancelPendingFit() { m_columnsToFit.clear(); }
    void setDialogContent() { m_dialogContent = true; }

private:
    CustomTreeItemDelegate *m_delegate = nullptr;
    HeaderView *m_header = nullptr;
    TreeModel *m_model = nullptr;
    ItemViewFocusManager *m_focusManager = nullptr;
    QByteArray m_treeRecord;
    QPersistentModelIndex m_pending;
    int m_baseLevel = 0;
    bool m_resetCursor = true;
    QSet<int> m_columnsToFit;
    bool m_fitScheduled = false;
    int m_preferredHeight = 0;
    int m_preferredWidth = 0;
    bool m_dialogContent = false;
};
