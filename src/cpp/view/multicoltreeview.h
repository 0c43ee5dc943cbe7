#pragma once

#include "view/treeview.h"

#include <QList>
#include <QPersistentModelIndex>

#include <memory>

class MultiColTreeModel;
class ZWQbcflist;

/// The fold-out list: a list window (f/8 with layout flags B bit 2) whose rows nest by level
/// and fold like a tree. Clicks send row events with the list's click column; a press in a
/// row's branch area folds or unfolds it and tells the server.
class MultiColTreeView : public TreeView
{
    Q_OBJECT

public:
    static constexpr quint8 ListSource = 7;

    MultiColTreeView(uint windowId, int appId, const ZWQobject *listRecord, GlobalContext *context,
                     QWidget *parent, int flag);
    ~MultiColTreeView() override;

    const char *windowRecord() const override;
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool showContent() override;
    void repaintContent(QList<QObject *> *objects = nullptr) override;
    QString closedBranchIconName() const override;
    QString openBranchIconName() const override;
    MultiColTreeModel *treeModel() const { return m_listModel; }
    /// Chooses the current row as a left click does.
    void activateCurrent() override;

public slots:
    void processSaveCollapseNode(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void applyFolding();
    void collapseSavedNodes();
    void sendRowEvent(const QModelIndex &index, quint8 button, quint8 clickCode, Qt::KeyboardModifiers modifiers);
    void checkClickColumn();

    std::unique_ptr<ZWQbcflist> m_listRecord;
    MultiColTreeModel *m_listModel = nullptr;
    QList<QPersistentModelIndex> m_toFold;
    bool m_applyFolding = true;
    bool m_pressFolded = false;
};
