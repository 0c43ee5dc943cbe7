#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"

#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QStringList>

#include <atomic>
#include <memory>

class QFileInfo;
class TreeModelItemProxy;
class ZWQobject;

/// The nodes of a server tree window. A tree record (f/5) configures the tree and names the
/// node to select; node records (s/7) are placed under their parents by path. Opening a node
/// whose children are not known asks the server for them (c/4); at each end of a batch the
/// path to the selected node is followed one loaded level further.
class TreeModel : public QStandardItemModel
{
    Q_OBJECT
    Q_PROPERTY(uint widgetId READ widgetId)

public:
    static constexpr int TreeRecordSize = 3424;
    static constexpr int RequestSize = 524;
    /// Nodes one tree takes; further ones are refused with a warning, so that a server sending
    /// without end cannot exhaust the memory or hold the window.
    static constexpr int MaxNodes = 200000;

    TreeModel(uint windowId, int appId, GlobalContext *context, QObject *parent);
    ~TreeModel() override;

    uint widgetId() const { return m_windowId; }
    /// The tree record's separator of node paths.
    QChar separator() const { return m_separator; }
    /// Mode 1 (file paths with detail columns) or 2 (events carry the node's extra text first).
    quint8 mode() const { return m_mode; }
    quint8 viewFlags() const { return m_viewFlags; }
    const QByteArray &treeRecord() const { return m_treeRecord; }
    /// The node the last path step reached, or null.
    TreeModelItemProxy *currentNode() const { return m_current; }
    /// Makes the node the current one and has the view select it.
    void setCurrentNode(TreeModelItemProxy *node);
    /// Nodes inserted since the last clearing.
    int nodeCount() const { return m_nodeCount; }
    TreeModelItemProxy *node(const QModelIndex &index) const;
    /// A node that is no leaf may have children the server has not sent yet.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    /// Asks the server for the children of the node whose record carries this text field.
    void requestData(const QByteArray &textField);
    /// The keys of nodes whose children were asked for and have not come yet.
    bool isPending(const QString &key) const { return m_pending.contains(key); }
    void markPending(const QString &key);
    /// A tree of the client's own files (tree record flags bit 3).
    bool isLocalTree() const { return m_localTree; }
    /// Builds the local tree for a path: every directory on the way is listed, the path is
    /// followed to its end.
    void setupLocalTree(const QString &path);
    /// Lists one local directory into the tree, in the node records the server would send.
    void requestLocalData(const QString &path);
    /// The path elements the model follows; the first one is "/" or a drive such as "C:/".
    void setPathList(const QString &path);
    /// Sends the listing of a local directory tree (or of one file) to the server, once a thread
    /// of its own has walked it; a tree too large is cut at its bound, with a warning.
    void sendLocalListing(const QString &path, bool closing);
    QStringList pathList() const { return m_pathList; }
    /// Whether the nodes show icons (tree record flags bit 1).
    bool showsIcons() const { return m_icons; }
    /// The names nodes wait for, each with the nodes waiting.
    int iconWaiterCount(const QString &name) const { return m_iconHash.count(name); }

public slots:
    bool processIncomingData(ZWQobject *package, QString &error);
    void cleanUp();
    void processIconUpdate(const QString &name);

signals:
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);
    void updateItem(const QModelIndex &index);
    void updateAllItems();
    void expandNode(const QModelIndex &index);
    void collapseNode(const QModelIndex &index);
    void setActualIndex(const QModelIndex &index);
    void notifyChildAddedToNode(const QModelIndex &index);
    void showAll();

private:
    bool applyTreeRecord(const ZWQobject &record, QString &error);
    // Local nodes are the model's own listing records: their tooltip is the listing's extra text.
    bool addNode(const QByteArray &record, QString &error, bool local);
    bool processNode(const QByteArray &record, QString &error, bool local = false);
    // A node record of a local directory or file as the server would send it.
    QByteArray localRecord(const QString &path, int level, quint8 flags, const QString &icon,
                           const QFileInfo *details) const;
    bcallTyp listingRecord(const QString &path, quint8 flags, bool directory) const;
    bool hasTopLevelKey(const QString &key) const;
    void followActualPath(TreeModelItemProxy *start, bool reload);
    void expandAllBelow(QStandardItem *item);
    void updateColumns();
    QStringList pathListOf(const QString &text) const;
    // An item below the parent, at any depth, that shows the text; null when there is none.
    QStandardItem *findItemByText(const QStandardItem *parent, const QString &text);
    void log(const QString &text) const;
    void requestNodeIcons(TreeModelItemProxy *node);
    // The first child of a parent with that key, found through a table built per parent.
    QStandardItem *findChildByKey(QStandardItem *parent, const QString &key);
    void forgetChildKeys();
    void forgetRemovedNodes(const QModelIndex &parent, int first, int last);
    bool refuseBeyondBound();

    TreeModelItemProxy *m_current = nullptr;
    GlobalContext *m_context = nullptr;
    uint m_windowId = 0;
    int m_appId = 0;
    // The path map and the nodes by text hold plain pointers, dropped with their rows
    // (forgetRemovedNodes): a persistent index per node cost more than the node's own data.
    QHash<QString, QStandardItem *> m_paths;
    QMultiHash<QString, QStandardItem *> m_nodesByText;
    int m_nodeCount = 0;
    QStringList m_pathList;
    bool m_pathFollowed = false;
    int m_highestLevel = 0;
    QStringList m_pending;
    QByteArray m_treeRecord;
    QChar m_separator;
    quint8 m_mode = 0;
    quint8 m_viewFlags = 0;
    quint8 m_pathMode = 0;
    bool m_localTree = false;
    bool m_icons = false;
    bool m_boundReported = false;
    // Nodes came since the last sort, and the order that sort gave.
    bool m_unsorted = true;
    int m_lastSort = -1;
    QMultiHash<QString, QPersistentModelIndex> m_iconHash;
    QHash<const QStandardItem *, QHash<QString, QStandardItem *>> m_childKeys;
    std::shared_ptr<std::atomic<bool>> m_listingCancelled = std::make_shared<std::atomic<bool>>(false);
};
