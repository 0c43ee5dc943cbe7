/*
 * Builds a tree of items from records. A tree record (f/5) sets mode, separator and the path to
 * select; node records (s/7) add nodes, clear the tree or end a batch. A local file tree makes
 * such node records itself and sends them through the same processNode. Where children are
 * missing, requestData asks the server or lists the directory, and followActualPath resumes its
 * walk at the end of the batch. The lookup tables hold plain item pointers, so rows must go
 * through the model's removal signals, which drop the pointers in time.
 */
#include "model/treemodel.h"

#include "model/iconcontainer.h"
#include "model/locallisting.h"

#include "model/treemodelitemproxy.h"
#include "records/treenoderecord.h"
#include "records/zwqobject.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "zwcc.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardItem>
#include <QStorageInfo>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// bcftree (f/5)
constexpr int TreeFlags = 8;
constexpr quint8 TreeNodeIcons = 0x02;
constexpr int TreeModelClosedIcon = 24;
constexpr int TreeModelOpenIcon = 56;
constexpr int TreeModelIconWidth = 32;
constexpr int TreeSeparator = 9;
constexpr int TreeMode = 10;
constexpr int TreeViewFlags = 11;
constexpr int TreePathMode = 12;
constexpr int TreeSelectedPath = 88;
constexpr int TreeSelectedPathWidth = 256;
constexpr int TreeWindowFunction = 344 + 5;
constexpr quint8 FileMode = 1;
constexpr quint8 SeveralColumns = 0x02;
constexpr quint8 SortByColumn3 = 0x04;
constexpr quint8 SortByColumn1 = 0x08;
constexpr quint8 SortByIcon = 0x10;
constexpr quint8 SortDescending = 0x20;
// bcstree (s/7)
constexpr int NodeFlags = TreeNodeRecord::Flags;
constexpr int NodeExpand = 13;
constexpr int NodeLevel = TreeNodeRecord::Level;
// Permissions, time and size adjoin in the record: 304 to 313, 314 to 330, and from 331 on.
constexpr int NodeTime = 314;
constexpr int NodePermissions = 304;
constexpr int NodeSize = 331;
constexpr quint8 SendLocalListing = 0x10;
constexpr int NodeRecordSize = 816;
constexpr int NodeText = TreeNodeRecord::Text;
constexpr int NodeTextWidth = TreeNodeRecord::TextWidth;
constexpr int NodeIcon = TreeNodeRecord::Icon;
constexpr int NodeIconWidth = 32;
constexpr int NodeExtra = TreeNodeRecord::Extra;
constexpr int NodeExtraWidth = TreeNodeRecord::ExtraWidth;
constexpr int NodeDirectory = 15;
constexpr quint8 ListedDirectory = 0x04;
constexpr quint8 LeafNode = 0x01;
constexpr quint8 ClosingRecord = 0x02;
constexpr quint8 LocalFileTree = 0x08;
// bcctree (c/4)
constexpr int RequestWindow = 8;
constexpr int RequestText = 12;
constexpr int RequestTextAgain = 268;
constexpr int RequestTextWidth = 256;

QString fieldText(const QByteArray &record, int offset, int width)
{
    // A record too short for the field gives an empty text instead of a read past its end.
    if (record.size() < offset + width)
        return QString();
    return krsGlobals::readTextField(record.constData() + offset, width).trimmed();
}

// The entries of a local directory as the listings take them: directories, files and drives,
// hidden ones included; symbolic links, the entries "." and ".." and special files (FIFOs,
// sockets, device nodes) left out; in name order ignoring case.
QFileInfoList localEntries(const QString &path)
{
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot
                                        | QDir::NoSymLinks,
                                    QDir::Name | QDir::IgnoreCase);
}

// Linux has no volume names that tell a local device, so the listed directory is judged by its
// file system as its entries are.
bool networkFileSystem(const QString &path)
{
    // Matched as a part of the type name, so that nfs4 counts as well as nfs.
    const QByteArray type = QStorageInfo(path).fileSystemType();
    return type.contains("autofs") || type.contains("nfs");
}

// The size as the server's 14-character F field shows it: grouped digits, right-aligned.
void writeSizeField(qint64 size, char *target)
{
    const qint64 value = qMax<qint64>(0, size);
    ZwccField source{1, 8, 'B', 0, {0, 0}};
    ZwccField destination{1, 14, 'F', 0, {0, 0}};
    // If the conversion fails, the field gets the plain digits without grouping: 1234 becomes ten
    // blanks and 1234.
    if (zwccConvertChecked(&source, &destination, &value, sizeof value, target, 14) != ZWCC_OK)
        krsGlobals::writeBlankPaddedField(QString::number(value).rightJustified(14, QLatin1Char(' ')), target, 14);
}

QString permissionsText(const QFileInfo &info)
{
    const QFile::Permissions p = info.permissions();
    QString text;
    const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                      QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                      QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    // Letters and bits run in the same order, and the blank added at the end fills the ten
    // characters of the field: a file of mode 644 gives "rw-r--r-- ".
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        text += (p & bits[i]) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text + QLatin1Char(' ');
}

} // namespace

TreeModel::TreeModel(uint windowId, int appId, GlobalContext *context, QObject *parent)
    : QStandardItemModel(parent), m_context(context), m_windowId(windowId), m_appId(appId)
{
    setItemPrototype(new TreeModelItemProxy()); // owned by the model
    // applyTreeRecord makes the same connection again; the unique type keeps an icon from being
    // processed twice.
    if (m_context)
        connect(m_context, &GlobalContext::notifyIconReceived, this, &TreeModel::processIconUpdate,
                Qt::UniqueConnection);
    // The key tables hold plain pointers: whatever removes or reorders rows drops them.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TreeModel::forgetChildKeys);
    // The signal comes while the rows still exist, so their subtrees can still be walked.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TreeModel::forgetRemovedNodes);
    // Sorting moves items without deleting them, so pointers in the other tables stay valid; the
    // child tables go because they keep the first child of a key, and the order decides which one
    // that is.
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, &TreeModel::forgetChildKeys);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &TreeModel::forgetChildKeys);
}

TreeModel::~TreeModel()
{
    // A listing still walking stops; what it found goes nowhere.
    m_listingCancelled->store(true);
}

// A cell of another column leads to column 0 of its row, where the node lies. The result is null
// for an invalid index or an item of another type.
TreeModelItemProxy *TreeModel::node(const QModelIndex &index) const
{
    return dynamic_cast<TreeModelItemProxy *>(itemFromIndex(index.sibling(index.row(), 0)));
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid() || parent.column() != 0)
        return QStandardItemModel::hasChildren(parent);
    if (QStandardItemModel::hasChildren(parent))
        return true;
    const TreeModelItemProxy *item = node(parent);
    // A branch whose children have not been loaded still claims to have some, or the view would
    // offer no expander with which to ask for them.
    return item && item->isNode() && !item->isLeaf();
}

void TreeModel::log(const QString &text) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(m_context->logPrefix(m_appId) + text, krsGlobals::Debug, QString(), -1,
                                    krsGlobals::NoCode);
}

// Passes f/5 to applyTreeRecord and s/7 to processNode; any other record is turned down with false
// and no error text.
bool TreeModel::processIncomingData(ZWQobject *package, QString &error)
{
    if (!package)
        return false;
    if (package->cmgr() == 'f' && package->cmd() == 5)
        return applyTreeRecord(*package, error);
    if (package->cmgr() != 's' || package->cmd() != 7)
        return false;
    // Read in place: the node keeps what it needs of it. A short record is completed with zeros.
    const int size = package->recordSize();
    if (size >= NodeRecordSize)
        return processNode(QByteArray::fromRawData(package->getPackage(), NodeRecordSize), error);
    // processNode and addNode read at fixed offsets up to the record's end, so a record of 400
    // bytes gets 416 zeros appended.
    QByteArray record(package->getPackage(), qMax(0, size));
    record.append(QByteArray(NodeRecordSize - record.size(), '\0'));
    return processNode(record, error);
}

bool TreeModel::processNode(const QByteArray &record, QString &error, bool local)
{
    // The flags are tested in a fixed order and the first hit ends the call: a record that clears
    // the tree, ends a batch or asks for a local listing adds no node.
    const quint8 flags = quint8(record.at(NodeFlags));
    if (flags & TreeModelItemProxy::ClearTree) {
        cleanUp();
        return true;
    }
    if (flags & TreeModelItemProxy::EndOfBatch) {
        // With a null start the walk goes on from m_current, so each batch takes it as far down as
        // the loaded nodes allow, until m_pathFollowed is set.
        if (!m_pathFollowed)
            followActualPath(nullptr, false);
        updateColumns();
        return true;
    }
    if (flags & SendLocalListing) {
        sendLocalListing(fieldText(record, NodeText, NodeTextWidth), true);
        return true;
    }
    QString reason;
    // False means that the parent is missing. Nodes dropped as repeats or because of the bound
    // come back as true and leave no error.
    if (!addNode(record, reason, local)) {
        log(reason);
        error = reason;
        return false;
    }
    if (quint8(record.at(NodeExpand)) == 1)
        emit expandNode(QModelIndex());
    return true;
}

bool TreeModel::applyTreeRecord(const ZWQobject &record, QString &error)
{
    m_treeRecord = QByteArray(record.getPackage(), record.recordSize());
    m_treeRecord.resize(TreeRecordSize);
    const quint8 function = quint8(m_treeRecord.at(TreeWindowFunction));
    m_mode = quint8(m_treeRecord.at(TreeMode));
    m_viewFlags = quint8(m_treeRecord.at(TreeViewFlags));
    m_pathMode = quint8(m_treeRecord.at(TreePathMode));
    const QString selected = fieldText(m_treeRecord, TreeSelectedPath, TreeSelectedPathWidth);
    const quint8 separator = quint8(m_treeRecord.at(TreeSeparator));
    // Mode, view flags and path mode have been taken over by now, whatever the function. Functions
    // 2 and 4 do nothing more; 1, 6 and 8 set the tree up, 5 changes one that is already there.
    switch (function) {
    case 1:
    case 6:
    case 8: {
        m_separator = QChar(separator);
        // A zero separator is reported and makes the call return false, yet the setup goes on;
        // pathListOf then gives an empty list.
        if (separator == 0)
            error = (m_context ? m_context->tr(226) + QLatin1Char(' ') + m_context->trl(226)
                               : QStringLiteral("bcftree.tren = 0"));
        if (!selected.isEmpty())
            log(QStringLiteral("Tree (evnr = ") + QString::number(m_windowId) + QStringLiteral(") set aktText = '")
                + selected + QLatin1Char('\''));
        if (m_context)
            connect(m_context, &GlobalContext::notifyIconReceived, this, &TreeModel::processIconUpdate,
                    Qt::UniqueConnection);
        if (quint8(m_treeRecord.at(TreeFlags)) & TreeNodeIcons)
            m_icons = true;
        m_localTree = quint8(m_treeRecord.at(TreeFlags)) & LocalFileTree;
        // setupLocalTree reads the path by its own rule and fills the tree at once, so the list
        // made below is for trees fed by the server.
        if (m_localTree) {
            setupLocalTree(selected);
            return separator != 0;
        }
        // With '/' as separator "/home/user" splits into home and user; in file mode the separator
        // is put in front as the element for the root, giving three elements for levels 1 to 3.
        m_pathList = pathListOf(selected);
        if (m_mode == FileMode) {
            updateColumns();
            // An empty path selects nothing: the separator alone would select a drive again at
            // every end of a batch.
            if (!m_pathList.isEmpty())
                m_pathList.prepend(QString(m_separator));
        }
        return separator != 0;
    }
    case 5: {
        updateColumns();
        // Undoes the element put in front for the root: "/", home and user join to "//home/user",
        // which becomes "/home/user" and compares equal to the record's text. A path already
        // followed has left the list empty, so any text sent now starts a new walk.
        QString followed = m_pathList.join(m_separator);
        followed.replace(QStringLiteral("//"), QStringLiteral("/"));
        if (!selected.isEmpty() && followed != selected) {
            m_pathFollowed = false;
            log(QStringLiteral("Tree (evnr = ") + QString::number(m_windowId) + QStringLiteral(") set aktText = '")
                + selected + QLatin1Char('\''));
            // A file path read as setPathList reads it: a drive such as C: becomes the element
            // C:/, which a drive node's key matches.
            if (m_mode == FileMode)
                setPathList(selected);
            else
                m_pathList = pathListOf(selected);
            // The old position belongs to the old path; null makes the walk begin at the first top
            // node.
            m_current = nullptr;
        }
        if (m_pathMode == 1) {
            expandAllBelow(invisibleRootItem());
        } else if (m_pathMode == 2) {
            // Collapses the children of the top nodes and leaves the top nodes themselves as they
            // are.
            for (int row = 0; row < rowCount(); ++row) {
                const QModelIndex top = index(row, 0);
                for (int child = 0; child < QStandardItemModel::rowCount(top); ++child)
                    emit collapseNode(index(child, 0, top));
            }
        }
        // Path mode 3 has the target node's children thrown away and fetched anew.
        followActualPath(m_current, m_pathMode == 3);
        return true;
    }
    case 2:
    case 4:
        return true;
    default:
        return false;
    }
}

QStringList TreeModel::pathListOf(const QString &text) const
{
    if (m_separator.isNull())
        return QStringList();
    return text.split(m_separator, Qt::SkipEmptyParts);
}

QStandardItem *TreeModel::findItemByText(const QStandardItem *parent, const QString &text)
{
    // The nodes of that text, each followed up to the top: a parent with many children need not
    // be searched through for every new one.
    for (auto it = m_nodesByText.constFind(text); it != m_nodesByText.cend() && it.key() == text; ++it) {
        // QStandardItem::parent() is null for a top-level item and does not name the invisible
        // root, so the climb below would never meet it.
        if (parent == invisibleRootItem())
            return it.value();
        // A match at any depth below the parent counts, not just among its direct children.
        for (const QStandardItem *up = it.value()->parent(); up; up = up->parent()) {
            if (up == parent)
                return it.value();
        }
    }
    return nullptr;
}

bool TreeModel::refuseBeyondBound()
{
    if (m_nodeCount < MaxNodes)
        return false;
    // Reported once: further nodes are dropped in silence until cleanUp resets the flag and the
    // count.
    if (!m_boundReported) {
        m_boundReported = true;
        const QString text = (m_context ? m_context->trl(339) : QString()) + QStringLiteral(" %1, fTree %2")
                                 .arg(MaxNodes).arg(m_windowId);
        if (m_context && m_context->getLogger())
            m_context->getLogger()->log(m_context->logPrefix(m_appId) + text, krsGlobals::Warning, QString(), -1,
                                        krsGlobals::NoCode);
        emit showIssue(InteractionModel(m_context ? m_context->tr(339) : QString(), text, krsGlobals::Warning));
    }
    return true;
}

QStandardItem *TreeModel::findChildByKey(QStandardItem *parent, const QString &key)
{
    // A parent's table is built at the first question about it. From then on addNode adds new
    // children to it, and forgetChildKeys throws it away when rows go or change places.
    auto table = m_childKeys.find(parent);
    if (table == m_childKeys.end()) {
        table = m_childKeys.insert(parent, QHash<QString, QStandardItem *>());
        table->reserve(parent->rowCount());
        // Built backwards, so that the first child of a key is the one kept.
        for (int r = parent->rowCount() - 1; r >= 0; --r)
            if (QStandardItem *child = parent->child(r, 0))
                table->insert(child->data(TreeModelItemProxy::KeyRole).toString(), child);
    }
    return table->value(key, nullptr);
}

void TreeModel::forgetChildKeys()
{
    // All tables go, not just that of the parent concerned: removed nodes may themselves be keys
    // here, with tables of their own.
    m_childKeys.clear();
}

void TreeModel::forgetRemovedNodes(const QModelIndex &parent, int first, int last)
{
    // cleanUp empties these before it removes the rows, so clearing a big tree ends here without a
    // walk through it.
    if (m_paths.isEmpty() && m_nodesByText.isEmpty() && !m_current)
        return;
    QStandardItem *above = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (!above)
        return;
    // The signal names only the outermost rows, but everything below them is deleted too, so the
    // whole subtrees are collected first.
    QSet<const QStandardItem *> removed;
    std::vector<QStandardItem *> stack;
    for (int row = first; row <= last; ++row)
        if (QStandardItem *item = above->child(row, 0))
            stack.push_back(item);
    while (!stack.empty()) {
        QStandardItem *item = stack.back();
        stack.pop_back();
        removed.insert(item);
        for (int row = 0; row < item->rowCount(); ++row)
            if (QStandardItem *child = item->child(row, 0))
                stack.push_back(child);
    }
    // Both tables are searched by value, since a node can stand in m_paths under more than one
    // text, such as its key and its full path.
    for (auto it = m_paths.begin(); it != m_paths.end();)
        it = removed.contains(it.value()) ? m_paths.erase(it) : std::next(it);
    for (auto it = m_nodesByText.begin(); it != m_nodesByText.end();)
        it = removed.contains(it.value()) ? m_nodesByText.erase(it) : std::next(it);
    // followActualPath would otherwise start from a deleted node; null sends it back to the first
    // top node.
    if (removed.contains(m_current))
        m_current = nullptr;
}

// Makes the row for one record and hangs it under the node its parent path names, or at the top.
// The parent must have been added before. On success the model owns the row and the lookup tables
// know it; on every other way out after the row is made, it is deleted here.
bool TreeModel::addNode(const QByteArray &record, QString &error, bool local)
{
    if (refuseBeyondBound())
        return true;
    const bool levelOne = quint8(record.at(NodeLevel)) == 1;
    auto *item = new TreeModelItemProxy(record, m_separator, levelOne); // owned by the row below
    if (local)
        item->setLocalNode();
    QList<QStandardItem *> row{item};
    // A file row has five cells: name, time, permissions, size and an empty one, the largest
    // number of columns that updateColumns sets.
    if (m_mode == FileMode) {
        const auto column = [&](int offset, int width, Qt::Alignment alignment) {
            auto *cell = new TreeModelItemProxy(*item, fieldText(record, offset, width)); // owned by the row
            cell->setTextAlignment(alignment);
            row.append(cell);
        };
        column(NodeTime, 17, Qt::AlignLeft | Qt::AlignVCenter);
        column(NodePermissions, 10, Qt::AlignLeft | Qt::AlignVCenter);
        column(NodeSize, 20, Qt::AlignRight | Qt::AlignVCenter);
        row.append(new TreeModelItemProxy(*item, QString())); // owned by the row
    }
    // A node goes to the top when it has no parent path, when it is the first in an empty tree, or
    // when it is a level 1 node of a tree separated by '/'.
    const bool fileRoot = item->level() == 1 && m_separator == QLatin1Char('/');
    if (!item->parentPath().isEmpty() && rowCount() > 0 && !fileRoot) {
        m_highestLevel = std::max(m_highestLevel, item->level());
        // An element that is not found is passed over without ending the search, so the full path
        // must be compared afterwards. For the parent path a/b/c with b missing, the search may
        // stop at a, whose path differs, and the node is refused.
        QStandardItem *parent = invisibleRootItem();
        for (const QString &element : item->parentPathList())
            if (QStandardItem *child = findChildByKey(parent, element))
                parent = child;
        // Put together now, because both error branches delete the item whose texts it uses.
        const QString reason = QStringLiteral(" nicht vorhanden. Element ") + item->key()
                               + QStringLiteral(" kann nicht zu ") + item->parentPath()
                               + QStringLiteral(" hinzugefuegt werden");
        if (parent == invisibleRootItem()) {
            error = QStringLiteral("TreeModel: Rootelement") + reason;
            qDeleteAll(row);
            return false;
        }
        auto *parentNode = static_cast<TreeModelItemProxy *>(parent);
        if (parentNode->fullPath() != item->parentPath()) {
            error = QStringLiteral("TreeModel: Elternelement") + reason;
            qDeleteAll(row);
            return false;
        }
        // The node is handed the text as the table holds it, so that siblings can share one string
        // for their parent path.
        const auto mapped = m_paths.insert(item->parentPath(), parent);
        item->shareParentPath(mapped.key());
        // A text already present below the parent means a repeat, as when a directory is listed
        // again and sends its own record first. It is dropped and counts as success.
        if (findItemByText(parent, item->text())) {
            qDeleteAll(row);
            return true;
        }
        // Sent for the first child and before the append, so a receiver still finds the node
        // empty.
        if (parent->rowCount() == 0)
            emit notifyChildAddedToNode(parent->index());
        parent->appendRow(row);
        m_unsorted = true;
        // Only a table that exists is extended; a missing one is built from the rows when needed.
        // The first child of a key stays, as in findChildByKey.
        const auto keys = m_childKeys.find(parent);
        if (keys != m_childKeys.end() && !keys->contains(item->key()))
            keys->insert(item->key(), item);
        m_nodesByText.insert(item->text(), item);
        // expandAllBelow noted this parent while it had no children. The first child to arrive
        // takes the note away and lets the expansion go on from here.
        if (m_pending.removeAll(parentNode->key()) > 0)
            expandAllBelow(parent);
        ++m_nodeCount;
        // Leaves are left out; requestLocalData looks folders up here by their path.
        if (!item->isLeaf())
            m_paths.insert(item->fullPath(), item);
        requestNodeIcons(item);
        return true;
    }
    // Top nodes pass neither the parent check nor the test for repeats; requestLocalData therefore
    // asks hasTopLevelKey before it sends a root again.
    appendRow(row);
    m_unsorted = true;
    const auto keys = m_childKeys.find(invisibleRootItem());
    if (keys != m_childKeys.end() && !keys->contains(item->key()))
        keys->insert(item->key(), item);
    m_nodesByText.insert(item->text(), item);
    ++m_nodeCount;
    m_paths.insert(item->key(), item);
    requestNodeIcons(item);
    return true;
}

void TreeModel::requestNodeIcons(TreeModelItemProxy *node)
{
    if (!m_icons || !node || !m_context)
        return;
    IconContainer *icons = m_context->getIconContainer();
    const QString own = node->recordIconName();
    if (!icons || own.isEmpty())
        return;
    // Names become files of the icon cache: one that could leave its folder is not asked for.
    const auto allowed = [this](const QString &name) {
        if (IconContainer::isSafeFileName(name))
            return true;
        log(QStringLiteral("fTree ") + QString::number(m_windowId) + QStringLiteral(": Iconname '") + name
            + QStringLiteral("' ist nicht erlaubt, der Knoten bleibt ohne Icon"));
        return false;
    };
    if (!allowed(own))
        return;
    node->setIconName(own, ModelWithIconsBase::BackgroundIcon);
    // Outside file mode a second icon is laid over the node's own, so two names are awaited. If
    // the second name is refused, the node is treated like one with a single icon.
    if (m_mode != FileMode) {
        const QString front = QStringLiteral("blank_b") + node->firstElement();
        if (allowed(front))
            node->setIconName(front, ModelWithIconsBase::ForegroundIcon);
    }
    // A persistent index follows its row through sorting and turns invalid when the row is
    // removed, so an icon that arrives late cannot reach the wrong node.
    const QPersistentModelIndex at(node->index());
    const QString requester = krsGlobals::commandName('f', 5) + QStringLiteral(", evnr = ") + QString::number(m_windowId);
    if (node->pendingKinds() == ModelWithIconsBase::ComposedIcon) {
        const QString background = node->iconName(ModelWithIconsBase::BackgroundIcon);
        const QString foreground = node->iconName(ModelWithIconsBase::ForegroundIcon);
        const bool front = icons->hasIcon(foreground);
        const bool back = icons->hasIcon(background);
        // The kind recorded says which of the two pictures were really there. With only the
        // background at hand it is BackgroundIcon, and processIconUpdate completes the pair when
        // the foreground comes.
        node->setIcon(icons->overlapedIcon(background, foreground, QSize()),
                      front && back ? ModelWithIconsBase::ComposedIcon
                      : front       ? ModelWithIconsBase::ForegroundIcon
                      : back        ? ModelWithIconsBase::BackgroundIcon
                                    : ModelWithIconsBase::SubstituteIcon);
        m_iconHash.insert(background, at);
        m_iconHash.insert(foreground, at);
    } else {
        const int kind = node->pendingKinds();
        const QString name = node->iconName(kind);
        m_iconHash.insert(name, at);
        bool found = false;
        const QIcon icon = icons->iconOrMissing(name, requester, &found);
        // An icon that was not found is recorded as a substitute rather than under its own kind.
        node->setIcon(icon, found ? kind : int(ModelWithIconsBase::SubstituteIcon));
    }
    emit updateItem(node->index());
}

void TreeModel::processIconUpdate(const QString &name)
{
    const auto branchIcon = [&](int offset) {
        return m_treeRecord.size() >= offset + TreeModelIconWidth
               && krsGlobals::readTextField(m_treeRecord.constData() + offset, TreeModelIconWidth).trimmed() == name;
    };
    // The tree record names one icon for closed and one for open branches. They belong to no
    // single node, so all top rows are reported as changed.
    if (!name.isEmpty() && rowCount() > 0 && (branchIcon(TreeModelClosedIcon) || branchIcon(TreeModelOpenIcon)))
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || !m_iconHash.contains(name))
        return;
    const QString requester = krsGlobals::commandName('f', 5) + QStringLiteral(", evnr = ") + QString::number(m_windowId);
    // Taken as a list of its own, so that whatever the signals below set off cannot disturb the
    // loop.
    const QList<QPersistentModelIndex> waiting = m_iconHash.values(name);
    for (const QPersistentModelIndex &at : waiting) {
        TreeModelItemProxy *node = at.isValid() ? this->node(at) : nullptr;
        if (!node || !node->hasIconNames())
            continue;
        const int kind = node->iconKindOf(name);
        // A node that no longer waits for this picture keeps the icon it has.
        if (kind == ModelWithIconsBase::NoIcon || !node->isIconPending(kind))
            continue;
        if (node->pendingKinds() == ModelWithIconsBase::ComposedIcon) {
            const int received = node->receivedKinds();
            // True when the other half of the pair had already come: background received earlier
            // and foreground now, or the reverse. Otherwise just the half that came is recorded.
            const bool other = (received == ModelWithIconsBase::ForegroundIcon && kind == ModelWithIconsBase::BackgroundIcon)
                               || (received == ModelWithIconsBase::BackgroundIcon && kind == ModelWithIconsBase::ForegroundIcon);
            node->setIcon(icons->overlapedIcon(node->iconName(ModelWithIconsBase::BackgroundIcon),
                                               node->iconName(ModelWithIconsBase::ForegroundIcon), QSize()),
                          other ? int(ModelWithIconsBase::ComposedIcon) : kind);
        } else {
            node->setIcon(icons->iconOrMissing(name, requester), kind);
        }
        emit updateItem(node->index());
    }
}

void TreeModel::expandAllBelow(QStandardItem *start)
{
    // Depth first, in the order a recursion would take, on a stack of our own.
    std::vector<QStandardItem *> stack;
    if (start)
        stack.push_back(start);
    while (!stack.empty()) {
        QStandardItem *item = stack.back();
        stack.pop_back();
        if (item->rowCount() > 0) {
            if (item != invisibleRootItem())
                emit expandNode(item->index());
            // Pushed from last to first, so that the first child is taken from the stack next.
            for (int row = item->rowCount() - 1; row >= 0; --row)
                if (QStandardItem *child = item->child(row, 0))
                    stack.push_back(child);
            continue;
        }
        // A branch without rows cannot be opened yet. Its children are asked for and its key is
        // noted, so that the next child added under it makes addNode carry on.
        auto *leafless = dynamic_cast<TreeModelItemProxy *>(item);
        if (leafless && leafless->isNode() && !leafless->isLeaf()) {
            requestData(leafless->textField());
            markPending(leafless->key());
            m_paths.insert(leafless->key(), leafless);
        }
    }
}

// Walks from start, else from m_current, else from the first top node, down along m_pathList,
// opening nodes on the way. It stops at a branch without children, asks for them and leaves
// m_current there for the next batch. Once the target is reached, or an element is missing among
// loaded children, the path counts as followed and the list is emptied.
void TreeModel::followActualPath(TreeModelItemProxy *start, bool reload)
{
    if (rowCount() == 0 || m_pathList.isEmpty()) {
        // Nothing to walk through yet: the first path element is asked for, and the end of that
        // batch brings the walk back here.
        if (rowCount() == 0 && !m_pathList.isEmpty())
            requestData(krsGlobals::toServerBytes(m_pathList.first()));
        return;
    }
    TreeModelItemProxy *node = start ? start : m_current;
    if (!node)
        node = dynamic_cast<TreeModelItemProxy *>(item(0, 0));
    if (!node)
        return;
    // Limits the loop to m_highestLevel + 1 passes, steps to a neighbouring top node included, so
    // that it ends even when nodes and path do not fit together.
    int steps = 0;
    bool stopped = false;
    while (!stopped && node->level() != 0 && node->level() < m_pathList.size() && steps <= m_highestLevel) {
        ++steps;
        // A node of level n stands for element n - 1, and its child on the path is element n. For
        // "/", home, user the node "/" has level 1: it is compared with element 0, then home is
        // looked for among its children.
        const int level = node->level();
        QString key = node->key();
        // setPathList writes a drive as "C:/", while a node's key may be "C:".
        if (key.size() == 2 && key.at(1) == QLatin1Char(':'))
            key += QLatin1Char('/');
        if (key != m_pathList.at(level - 1)) {
            // Only top nodes have alternatives, such as several drives, so the next one is tried.
            // Deeper down a mismatch ends the walk.
            if (level == 1 && node->row() + 1 < rowCount() && !node->parent()) {
                node = static_cast<TreeModelItemProxy *>(item(node->row() + 1, 0));
                continue;
            }
            break;
        }
        if (!node->isLeaf() && node->rowCount() == 0) {
            requestData(node->textField());
            // A local listing runs at once and may have followed the path to its end already.
            if (m_localTree && m_pathFollowed)
                return;
            stopped = true;
            break;
        }
        auto *next = static_cast<TreeModelItemProxy *>(findChildByKey(node, m_pathList.at(level)));
        if (!next) {
            log(QStringLiteral("Element [") + m_pathList.at(level) + QStringLiteral("] aus akttext im Knoten ")
                + node->fullPath() + QStringLiteral(" nicht gefunden!"));
            // Given up for good, or every later batch would search for the missing element again.
            m_pathFollowed = true;
            stopped = true;
            break;
        }
        emit expandNode(next->index());
        node = next;
    }
    bool expand = false;
    if (node->level() == m_pathList.size() && node->key() == m_pathList.last()) {
        // Must be set before requestData: a local listing ends its batch inside that call, and
        // processNode would otherwise start this walk again.
        m_pathFollowed = true;
        if (reload || (!node->isLeaf() && node->rowCount() == 0)) {
            // The old children go first; if they stayed, addNode would take the new ones for
            // repeats and drop them.
            if (reload && node->rowCount() > 0)
                node->removeRows(0, node->rowCount());
            requestData(node->textField());
            expand = true;
        }
    }
    m_current = node;
    // Asked again, since a local listing that found nothing has just turned the node into a leaf.
    // In a local tree the children are here by now; in a server tree the node is opened ahead of
    // their arrival.
    if (expand && !node->isLeaf() && (!m_localTree || node->rowCount() > 0))
        emit expandNode(node->index());
    emit setActualIndex(node->index());
    if (m_pathFollowed)
        m_pathList.clear();
}

void TreeModel::setCurrentNode(TreeModelItemProxy *node)
{
    if (!node)
        return;
    // Also moves the place from which followActualPath goes on when it is given no start.
    m_current = node;
    emit setActualIndex(node->index());
}

// Asks for the children below the text given: in a local tree by listing at once, else by a c/4
// record that carries the window number and the text twice.
void TreeModel::requestData(const QByteArray &textField)
{
    if (m_localTree) {
        requestLocalData(krsGlobals::readTextField(textField.constData(), textField.size()).trimmed());
        return;
    }
    log(QStringLiteral("TreeModel::requestData (") + QString::number(m_windowId) + QStringLiteral("): ")
        + krsGlobals::fromServerBytes(textField.constData(), textField.size()));
    bcallTyp request;
    std::memset(request.bytes, 0, sizeof request.bytes);
    const quint32 size = RequestSize;
    std::memcpy(request.bytes, &size, sizeof size);
    request.bytes[4] = 'c';
    request.bytes[5] = 4;
    std::memcpy(request.bytes + RequestWindow, &m_windowId, sizeof m_windowId);
    // The first text field runs from 12 to 267 and the second starts at 268, so a longer text is
    // cut at 256 bytes; after a shorter one the zeros remain.
    const int n = std::min<int>(textField.size(), RequestTextWidth);
    std::memcpy(request.bytes + RequestText, textField.constData(), size_t(n));
    std::memcpy(request.bytes + RequestTextAgain, textField.constData(), size_t(n));
    emit sendEvent(request);
}

void TreeModel::markPending(const QString &key)
{
    if (!m_pending.contains(key))
        m_pending.append(key);
}

void TreeModel::updateColumns()
{
    // Outside file mode the nodes keep the order the server sent them in.
    if (m_mode != FileMode) {
        setColumnCount(1);
        return;
    }
    const bool several = m_viewFlags & SeveralColumns;
    const bool files = m_separator == QLatin1Char('/');
    setColumnCount(several ? (files ? 5 : 2) : 1);
    const Qt::SortOrder order = (m_viewFlags & SortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Every end of a batch asks for the order again: a tree without new nodes since it was
    // last put in that same order is left as it is, not sorted through once more.
    const int request = (m_viewFlags & (SeveralColumns | SortByColumn3 | SortByColumn1 | SortByIcon | SortDescending))
                        | (files ? 0x100 : 0) | (columnCount() << 9);
    if (!m_unsorted && request == m_lastSort)
        return;
    // If several sort flags are set, column 3 (size) goes before column 1 (time), and that before
    // the icon name; without one of them column 0 decides.
    if (several && files && (m_viewFlags & SortByColumn3)) {
        sort(3, order);
    } else if (several && files && (m_viewFlags & SortByColumn1)) {
        sort(1, order);
    } else if (m_viewFlags & SortByIcon) {
        const int role = sortRole();
        setSortRole(TreeModelItemProxy::IconNameRole);
        sort(0, order);
        // Put back at once, or later sorts would go by icon name as well.
        setSortRole(role);
    } else {
        sort(0, order);
    }
    // Noted after sorting, because sort() itself sets m_lastSort to -1.
    m_unsorted = false;
    m_lastSort = request;
}

void TreeModel::sort(int column, Qt::SortOrder order)
{
    // Any other order than the record's is sorted again at the next end of a batch.
    m_lastSort = -1;
    if (columnCount() > 1)
        m_paths.clear();
    if (column >= columnCount())
        return;
    // Announces the layout change, through which forgetChildKeys drops the child tables.
    QStandardItemModel::sort(column, order);
}

void TreeModel::cleanUp()
{
    // The maps go first, so that the removal need not look for its rows in them.
    m_paths.clear();
    m_nodesByText.clear();
    m_current = nullptr;
    removeRows(0, rowCount());
    m_iconHash.clear();
    m_childKeys.clear();
    m_boundReported = false;
    // A key asked for before the clearing would open the whole branch of a new node with that key.
    m_pending.clear();
    m_nodeCount = 0;
    // m_pathList is kept, so a path not yet reached is followed in the refilled tree.
    m_pathFollowed = false;
    m_current = nullptr;
    m_highestLevel = 0;
}

// ---- local file tree ---------------------------------------------------------------------------

void TreeModel::setPathList(const QString &path)
{
    // "/home/user" gives "/", home, user; "C:/data" gives "C:/", data; an empty path gives just
    // "/". The first element is thus the key of a top node.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    m_pathList = parts;
    if (parts.isEmpty())
        m_pathList = QStringList{QStringLiteral("/")};
    else if (!parts.first().contains(QLatin1Char(':')))
        m_pathList.prepend(QStringLiteral("/"));
    else
        m_pathList[0] += QLatin1Char('/');
}

bool TreeModel::hasTopLevelKey(const QString &key) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const TreeModelItemProxy *top = node(index(row, 0));
        if (top && top->key() == key)
            return true;
    }
    return false;
}

void TreeModel::setupLocalTree(const QString &path)
{
    cleanUp();
    m_pathFollowed = false;
    setPathList(path);
    // The bare root stands for every drive of the computer; a path below it is listed level by
    // level on the way down.
    if (m_pathList == QStringList{QStringLiteral("/")}) {
        for (const QFileInfo &drive : QDir::drives())
            requestLocalData(drive.absoluteFilePath());
        m_pathList.clear();
        return;
    }
    QString target = path;
    if (!QFileInfo::exists(target)) {
        // A path that does not exist is replaced by the root, and the list is made again to match.
        target = QDir::rootPath();
        setPathList(target);
    }
    // For "/home/user" this lists "/", "/home" and "/home/user", in that order, because addNode
    // refuses a node whose parent is not in the tree.
    QString prefix = m_pathList.first();
    requestLocalData(prefix);
    // The size is read anew each time round: the end of a listing may have followed the path to
    // its target and emptied m_pathList, which ends the loop.
    for (int i = 1; i < m_pathList.size(); ++i) {
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        prefix += m_pathList.at(i);
        requestLocalData(prefix);
    }
    emit expandNode(QModelIndex());
}

// Lays out an s/7 record as the server would send it, so that local entries take the same way
// through processNode. Without details the permissions, time and size fields stay zero.
QByteArray TreeModel::localRecord(const QString &path, int level, quint8 flags, const QString &icon,
                                  const QFileInfo *details) const
{
    QByteArray record(NodeRecordSize, '\0');
    const quint32 size = NodeRecordSize;
    std::memcpy(record.data(), &size, sizeof size);
    record[4] = 's';
    record[5] = 7;
    std::memcpy(record.data() + 8, &m_windowId, sizeof m_windowId);
    record[NodeFlags] = char(flags);
    // The level has a single byte; without the limit 256 would turn into 0.
    record[NodeLevel] = char(qBound(0, level, 255));
    krsGlobals::writeTextField(icon, record.data() + NodeIcon, NodeIconWidth);
    krsGlobals::writeTextField(path, record.data() + NodeText, NodeTextWidth);
    std::memset(record.data() + NodeExtra, ' ', NodeExtraWidth);
    if (details) {
        krsGlobals::writeBlankPaddedField(permissionsText(*details), record.data() + NodePermissions, 10);
        krsGlobals::writeBlankPaddedField(details->lastModified().toString(QStringLiteral("dd.MM.yyyy hh.mm")),
                                          record.data() + NodeTime, 17);
        writeSizeField(details->size(), record.data() + NodeSize);
    }
    return record;
}

// Lists one directory as a complete batch: its own record, one record for each entry, then a
// closing record. For a directory without entries nothing is sent.
void TreeModel::requestLocalData(const QString &path)
{
    log(QStringLiteral("TreeModel::requestLocalData (") + QString::number(m_windowId) + QStringLiteral("): ") + path);
    const QFileInfo directory(path);
    QString absolute = directory.absoluteFilePath();
    // The slash at the end is kept, because the level below is counted from it.
    if (path.endsWith(QLatin1Char('/')) && !absolute.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/');
    // "/" has one slash and gives level 1; "/home" gives 1 + 1 = 2 and "/home/user" 2 + 1 = 3.
    const int level = absolute.count(QLatin1Char('/')) + (absolute.endsWith(QLatin1Char('/')) ? 0 : 1);
    const QFileInfoList entries = localEntries(absolute);
    if (entries.isEmpty()) {
        // An empty folder that is in the tree loses its expander.
        if (auto *folder = dynamic_cast<TreeModelItemProxy *>(m_paths.value(absolute)))
            folder->setLeaf();
        return;
    }
    const QString icon = networkFileSystem(absolute) ? QStringLiteral("dir_net") : QStringLiteral("dir_folder");
    // Goes before the entries, which need it as their parent. If the directory is already below
    // the top, addNode drops this record as a repeat.
    const QByteArray own = localRecord(absolute, level, ListedDirectory, icon, nullptr);
    QString error;
    // A root listed before stays the one node of its level.
    if (!(level == 1 && hasTopLevelKey(absolute)) && !processNode(own, error, true)) {
        log(error);
        return;
    }
    for (const QFileInfo &entry : entries) {
        const bool folder = entry.isDir();
        QString entryIcon = QStringLiteral("dir_file");
        if (folder) {
            entryIcon = networkFileSystem(entry.absoluteFilePath()) ? QStringLiteral("dir_net")
                                                                     : QStringLiteral("dir_folder");
            log(QStringLiteral("TreeModel::requestLocalData:") + entry.absoluteFilePath() + QStringLiteral(" fs:")
                + QString::fromLatin1(QStorageInfo(entry.absoluteFilePath()).fileSystemType()));
        }
        // A file is marked as a leaf; a folder is not, so hasChildren lets it be opened and it is
        // listed only then.
        const QByteArray child =
            localRecord(entry.absoluteFilePath(), level + 1, folder ? 0 : LeafNode, entryIcon, &entry);
        // An entry that is refused is logged, and the others still follow.
        if (!processNode(child, error, true))
            log(error);
    }
    // Ends the batch as a server would, which has the path followed and the rows sorted.
    QByteArray closing = own;
    closing[NodeFlags] = char(ClosingRecord);
    std::memset(closing.data() + NodeIcon, 0, size_t(NodeRecordSize - NodeIcon));
    processNode(closing, error, true);
}

// Carries just the path, the flags and whether it is a directory; the other fields stay zero.
bcallTyp TreeModel::listingRecord(const QString &path, quint8 flags, bool directory) const
{
    bcallTyp record;
    std::memset(record.bytes, 0, NodeRecordSize);
    record.setHeader(NodeRecordSize, 's', 7);
    std::memcpy(record.bytes + 8, &m_windowId, sizeof m_windowId);
    record.bytes[NodeFlags] = char(flags);
    record.bytes[NodeDirectory] = char(directory ? 1 : 0);
    krsGlobals::writeBlankPaddedField(path, record.bytes + NodeText, NodeTextWidth);
    return record;
}

// Has a directory walked by a LocalListing and sends what it found to the server, one record for
// each entry.
void TreeModel::sendLocalListing(const QString &path, bool closing)
{
    auto *listing = new LocalListing(path, m_listingCancelled); // deletes itself once walked
    // With this as context the connection ends with the model, so the function cannot run on a
    // deleted one.
    connect(listing, &LocalListing::finished, this,
            [this, path, closing](const QList<LocalListingEntry> &entries, bool complete) {
                for (const LocalListingEntry &entry : entries)
                    emit sendEvent(listingRecord(entry.path, 0, entry.directory));
                // A listing cut short at the limit is still sent as far as it went; the warning
                // names the limit and the path.
                if (!complete) {
                    const QString text = (m_context ? m_context->trl(338) : QString())
                        + QStringLiteral(" %1, %2").arg(LocalListing::MaxEntries).arg(path);
                    log(text);
                    emit showIssue(InteractionModel(m_context ? m_context->tr(338) : QString(), text,
                                                    krsGlobals::Warning));
                }
                // Sent last, after all entries and even after an incomplete listing, so that the
                // receiver learns of the end.
                if (closing)
                    emit sendEvent(listingRecord(QString(), ClosingRecord, false));
            });
    // Started only once connected, so that finished cannot be missed.
    listing->start();
}
