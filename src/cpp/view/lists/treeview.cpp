/*
 * Shows a tree sent by the server and turns mouse and key input on its nodes into event records.
 * Incoming records go to the model first; the view then reacts to the record's group and to the
 * model's signals by opening branches, selecting nodes and asking for its window to be shown.
 * Clicks meet in sendNodeEvent(), which decides between reporting, loading, opening and closing. A
 * branch without loaded children is remembered in m_pending and opened once the model announces
 * them. The copy of the last tree record supplies icon names, icon size and window settings.
 */
#include "view/lists/treeview.h"

#include "engine/dynamiczwstyle.h"
#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gelement.h"
#include "view/lists/customtreeitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/itemviewfocusmanager.h"
#include "view/windows/zwqeevent.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <cstring>

namespace {

// bcftree (f/5)
constexpr int TreeIconSize = 16;
constexpr int TreeClosedIcon = 24;
constexpr int TreeOpenIcon = 56;
// Both icon names are fields of this width lying side by side: the closed one starts at 24 and
// ends at 24 + 32 = 56, where the open one begins.
constexpr int TreeIconWidth = 32;
constexpr int TreeWindowBlock = 344;
// Places inside the window block are counted from its start, so this one is byte 344 + 5 = 349 of
// the tree record and the buttons start at 344 + 680 = 1024.
constexpr int TreeWindowFunction = TreeWindowBlock + 5;
constexpr int TreeWindowButtons = TreeWindowBlock + 680;
constexpr quint8 TreeDialogWindow = 0x20;
// When set, sendNodeEvent() may open or close a loaded branch itself. When clear, it leaves the
// branch as it is and reports a click only while the branch is open.
constexpr quint8 ClickToggles = 0x01;
// Makes a press ask for an event wherever it lands. sendNodeEvent() can still drop it, for
// instance on a closed, loaded branch while ClickToggles is clear.
constexpr quint8 PressAlwaysSends = 0x40;
constexpr quint8 ExtraTextFirst = 2;
constexpr quint8 LeftButton = 1;
constexpr quint8 RightButton = 2;
constexpr int TreeDesignIconSize = 328;
const QString TreeWindowName = QStringLiteral("fTree");

} // namespace

TreeView::TreeView(uint windowId, int appId, const ZWQobject *treeRecord, GlobalContext *context,
                   QWidget *parent, int flag)
    : QTreeView(parent), ContentWindowBase(windowId, appId, context, flag),
      m_treeRecord(treeRecord ? QByteArray(treeRecord->getPackage(), treeRecord->recordSize()) : QByteArray())
{
    // Later reads use fixed offsets without checking the length, so the copy gets the full record
    // length even when no record or a shorter one was passed.
    m_treeRecord.resize(TreeModel::TreeRecordSize);
    setObjectName(QStringLiteral("TreeView %1").arg(windowId));
    m_delegate = new CustomTreeItemDelegate(context, appId, this); // owned by the view
    setItemDelegate(m_delegate);
    m_model = new TreeModel(windowId, appId, context, this); // owned by the view
    setModel(m_model);
    connect(m_model, &TreeModel::setActualIndex, this, &TreeView::setActualItem);
    connect(m_model, &TreeModel::updateItem, this, [this](const QModelIndex &index) { update(index); });
    connect(m_model, &TreeModel::updateAllItems, viewport(), QOverload<>::of(&QWidget::update));
    // Queued, so the slot runs only after control is back in the event loop. sendNodeEvent() sets
    // m_pending after requestData(); a direct call from inside that request would find the old
    // value and not open the branch.
    connect(m_model, &TreeModel::notifyChildAddedToNode, this, &TreeView::processNodeHasChildrenNow,
            Qt::QueuedConnection);
    connect(m_model, &TreeModel::expandNode, this, &TreeView::processExpandeNode);
    connect(m_model, &TreeModel::collapseNode, this, &TreeView::processCollapseNode);
    connect(m_model, &TreeModel::showAll, this, &TreeView::showAll);
    connect(m_model, &TreeModel::sendEvent, this, &TreeView::sendEvent);
    connect(m_model, &TreeModel::showIssue, this, &TreeView::showIssue);
    setAcceptDrops(true);
    // Double clicks reach sendNodeEvent(), which opens and closes branches by its own rules; Qt's
    // own toggling would act on the same click a second time.
    setExpandsOnDoubleClick(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setAutoFillBackground(true);
    // Qt then measures one row and uses its height for the rest, which spares large trees the
    // work. It demands equal heights, which is why updateRowHeight() gives the delegate a single
    // value.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_header = new HeaderView(Qt::Horizontal, this); // owned by the view
    m_header->setAutoFillBackground(true);
    m_header->setBackgroundRole(QPalette::Window);
    m_header->setForegroundRole(QPalette::WindowText);
    setHeader(m_header);
    m_header->hide();
    m_header->setStretchLastSection(true);
    connect(m_header, &QHeaderView::sectionPressed, this, &TreeView::processHeaderElementTriggered);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setFrameShape(QFrame::NoFrame);
    if (DynamicZWStyle *style = context ? context->getStyle() : nullptr)
        setStyle(style);
    m_focusManager = new ItemViewFocusManager(context, this, this); // owned by the view
    m_focusManager->setObjectName(QStringLiteral("ItemView FocusManager %1").arg(windowId));
    setOwnFocusManager(m_focusManager);
    // As an event filter the focus manager sees the view's events before the view's own handlers
    // do.
    installEventFilter(m_focusManager);
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &TreeView::processModelUpdate,
                Qt::UniqueConnection);
    // Both signals share one slot, because it asks the view for the state of the branch instead of
    // being told.
    connect(this, &QTreeView::collapsed, this, &TreeView::collapseStateChanged);
    connect(this, &QTreeView::expanded, this, &TreeView::collapseStateChanged);
    // The fold-out list's record has its window part elsewhere: it decides for itself.
    if (treeRecord && treeRecord->cmgr() == 'f' && treeRecord->cmd() == 5
        && (quint8(m_treeRecord.at(TreeWindowBlock + WwinDialogFlags)) & TreeDialogWindow))
        setDialogContent();
    // Stays hidden until there is something to show: the record handling and showAll() emit
    // showWindow() for that.
    setVisible(false);
}

TreeView::~TreeView() = default;

bool TreeView::isFixedSize(Qt::Orientation orientation) const
{
    // A window part too short to hold the flags counts as no flags, so neither direction is fixed.
    const quint8 flags = quint8(windowPart().size() > WwinPlacementFlags ? windowPart().at(WwinPlacementFlags) : 0);
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

QSize TreeView::sizeHint() const
{
    return ContentWindowBase::sizeHint();
}

QSize TreeView::minimumSizeHint() const
{
    // At least the size the window record asks for, as a list's: the tree view's own least size
    // let a window placed beside it squeeze the tree until its texts were cut to a letter.
    QSize size = preferredSize();
    // The larger value wins for each direction separately: a preferred 100 x 300 and a stored 150
    // x 200 give 150 x 300. A stored size with a zero side is passed over entirely.
    const QSize stored = storedMinimumSizeHint();
    if (stored.isValid() && !stored.isEmpty())
        size = size.expandedTo(stored);
    return size;
}

QString TreeView::closedBranchIconName() const
{
    return krsGlobals::readTextField(m_treeRecord.constData() + TreeClosedIcon, TreeIconWidth).trimmed();
}

QString TreeView::openBranchIconName() const
{
    return krsGlobals::readTextField(m_treeRecord.constData() + TreeOpenIcon, TreeIconWidth).trimmed();
}

QString TreeView::branchIconName(bool open) const
{
    return open ? openBranchIconName() : closedBranchIconName();
}

// A node not marked as a leaf may have children the server has not sent yet: it shows the
// branch picture of its own state.
bool TreeView::mayHaveChildrenAt(const QPoint &point, bool *open) const
{
    const TreeModelItemProxy *node = itemAt(point);
    if (!node || !node->isNode() || node->isLeaf())
        return false;
    // The caller's variable is written only when the result is true, and the pointer may be null
    // if the state does not matter.
    if (open)
        *open = node->isExpandedNode();
    return true;
}

QString TreeView::branchIconRequester() const
{
    return krsGlobals::commandName('f', 5) + QStringLiteral(", evnr = ") + QString::number(widgetId());
}

TreeModelItemProxy *TreeView::itemFromIndex(const QModelIndex &index) const
{
    // Nodes sit in column 0, so an index from another column is led there first. The result is
    // null for an invalid index, a foreign model or an item of another class; callers have to
    // check it.
    auto *items = qobject_cast<QStandardItemModel *>(model());
    return items ? dynamic_cast<TreeModelItemProxy *>(items->itemFromIndex(index.sibling(index.row(), 0)))
                 : nullptr;
}

TreeModelItemProxy *TreeView::itemAt(const QPoint &point) const
{
    return itemFromIndex(indexAt(point));
}

bool TreeView::showContent()
{
    // Done once, before the first showing. The icon size comes before the row height, which is
    // computed from it; updateIconSize() renews the row height only when the record has no icon
    // size, hence the separate call.
    if (!wasShownOnce()) {
        updateColors();
        updateIconSize();
        updatePreferredWidth();
        updateRowHeight();
    }
    return ContentWindowBase::showContent();
}

// Zero means that the record gives no usable size, and updateIconSize() then takes the design's. A
// scale outside 0 to 100 counts as 1; with a scale of 1.5, a size of 20 pixels becomes 30.
int TreeView::recordIconPixels() const
{
    double size = 0;
    // Copied bytewise because a position in a byte array need not be aligned for a double.
    std::memcpy(&size, m_treeRecord.constData() + TreeIconSize, sizeof size);
    // A size that is no number or larger than any screen counts as none.
    if (!(size > 0.0) || size > 1000.0 || !context())
        return 0;
    const double scale = context()->krsCon().symbolScaleFactor();
    return int(context()->mmToPixelX(size) * (scale > 0.0 && scale < 100.0 ? scale : 1.0));
}

void TreeView::updateColors()
{
    updatePalette();
    m_delegate->applyColors();
    viewport()->update();
}

void TreeView::updateFont()
{
    ContentWindowBase::updateFont();
}

void TreeView::updateIconSize()
{
    // The design's size is only the fallback: a size from the record wins and is set by the
    // callers that handle the record or a configuration change.
    if (recordIconPixels() == 0 && context()) {
        const double scale = context()->krsCon().symbolScaleFactor();
        const int pixels = context()->mmToPixelX(context()->designModel().value<double>(TreeDesignIconSize)
                                                 * (scale > 0.0 && scale < 100.0 ? scale : 1.0));
        setIconSize(QSize(pixels, pixels));
        updateRowHeight();
    }
    updateSizes();
}

void TreeView::updateRowHeight()
{
    const ZWFontMetrics *metrics = context() ? context()->fontMetrics(-12) : nullptr;
    // The line height the list's rows take too: ascent, descent and a margin above and below.
    const int line = metrics ? metrics->rowHeight() : fontMetrics().height();
    const int narrow = metrics ? metrics->narrowWidth() : fontMetrics().horizontalAdvance(QLatin1Char('i'));
    const int rowHeight = std::max(line, iconSize().height()) + narrow;
    m_delegate->setRowHeight(rowHeight);
    const QWidget *barWidget = ContentWindowBase::header()
                                   ? qobject_cast<QWidget *>(ContentWindowBase::header()->headerObject())
                                   : nullptr;
    const int bar = barWidget ? barWidget->height() : 0;
    setPreferredHeight(rowHeight * (m_model ? m_model->nodeCount() : 0) + bar);
    // Uniform rows take their height from the first row again.
    scheduleDelayedItemsLayout();
}

void TreeView::processHeaderElementTriggered(int section)
{
    Q_UNUSED(section)
}

void TreeView::applyHeaderBarRecord()
{
    if (!ContentWindowBase::header())
        return;
    // Both pointers lead into m_treeRecord and hold only as long as that array is not replaced, so
    // the new record must be stored before this is called.
    ContentWindowBase::header()->setWindowRecord(m_treeRecord.constData() + TreeWindowBlock,
                                                m_treeRecord.constData() + TreeWindowButtons);
    // This runs again with later tree records; the unique connection keeps one event of the header
    // bar from being forwarded several times.
    connect(ContentWindowBase::header()->headerObject(), SIGNAL(sendEvent(bcallTyp)), this, SIGNAL(sendEvent(bcallTyp)),
            Qt::UniqueConnection);
}

bool TreeView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("fTree %1: no record").arg(widgetId());
        return false;
    }
    // The model must take the record before the view acts on it: the code below reads the first
    // node's level, isLocalTree() and the column contents from the updated model.
    bool result = m_model->processIncomingData(package, errMessage);
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'f' && number == 5) {
        m_treeRecord = QByteArray(package->getPackage(), package->recordSize());
        m_treeRecord.resize(TreeModel::TreeRecordSize);
        const quint8 function = quint8(m_treeRecord.at(TreeWindowFunction));
        // Functions 1 and 8 ask for the branch icons and go on to the full window setup of 5.
        // Function 6 asks for the icons too, but renews only the header bar and returns the
        // model's result.
        switch (function) {
        case 1:
        case 6:
        case 8:
            if (IconContainer *icons = context() ? context()->getIconContainer() : nullptr) {
                const QString requester = branchIconRequester();
                // The names become files of the icon cache: one that could leave its folder is
                // not asked for.
                for (const QString &name : {closedBranchIconName(), openBranchIconName()})
                    if (!name.isEmpty() && IconContainer::isSafeFileName(name) && !icons->hasIcon(name))
                        icons->requestIcon(name, requester);
            }
            if (function == 6) {
                applyHeaderBarRecord();
                return result;
            }
            Q_FALLTHROUGH();
        case 5: {
            setWindowRecord(m_treeRecord.constData() + TreeWindowBlock);
            applyHeaderBarRecord();
            if (const int pixels = recordIconPixels())
                setIconSize(QSize(pixels, pixels));
            // The first node's level is the zero point for textStart(), since the levels in the
            // records need not start at a fixed number. An empty tree keeps the previous base.
            if (TreeModelItemProxy *first = m_model->node(m_model->index(0, 0)))
                m_baseLevel = first->level();
            // The client's own files are all listed already: every folder shows what it holds.
            if (m_model->isLocalTree())
                expandAll();
            // The width is stored before the window is announced, so that whoever lays it out
            // finds a size hint matching the new contents.
            updatePreferredWidth();
            emit showWindow();
            emit makeImportantWindow(widgetId());
            return true;
        }
        case 2:
        case 7:
            emit notifyToCloseWindow(widgetId(), function == 7);
            return true;
        case 4:
            emit hideWindow();
            return true;
        default:
            errMessage = context() ? context()->msgFunctionNotImplemented(
                                         TreeWindowName, widgetId(), QStringLiteral("ftree.wwin.fkt = ")
                                                                     + QString::number(function))
                                   : QStringLiteral("ftree.wwin.fkt = ") + QString::number(function);
            return false;
        }
    }
    if (group == 'g' && number == 3) {
        if (!ContentWindowBase::header())
            return result;
        if (ContentWindowBase::header()->processButtonState(package->getPackage()))
            return true;
        errMessage = context() ? context()->msgUnknownElement(TreeWindowName, widgetId(), QStringLiteral("headerButton"),
                                                              package->value<qint32>(20), QString())
                               : QStringLiteral("headerButton");
        return false;
    }
    // Only a g/11 record with this bit belongs to the header bar. Without a bar it is refused, and
    // the message describes the element if the record is one.
    if (group == 'g' && number == 11 && (package->value<quint8>(15) & 0x01)) {
        if (ContentWindowBase::header())
            return ContentWindowBase::header()->processHeaderElement(package, errMessage);
        const auto *element = dynamic_cast<const GElement *>(package);
        errMessage = (context() ? context()->trl(283) : QString()) + QStringLiteral(" wwin.wwin.evnr = ")
                     + QString::number(widgetId()) + QLatin1Char(' ') + (element ? element->describe() : QString());
        return false;
    }
    if (group == 's' && number == 7) {
        setNeedsRepaint(true);
        // Fitting the columns means measuring their contents, so it waits for the record that ends
        // the batch. Earlier ones only mark the view for repainting and pass on the model's
        // result.
        if (package->value<quint8>(12) & TreeModelItemProxy::EndOfBatch) {
            updatePreferredWidth();
            return true;
        }
        return result;
    }
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    errMessage = context() ? context()->msgGroupNotProcessed(TreeWindowName, widgetId())
                           : QStringLiteral("fTree %1").arg(widgetId());
    return false;
}

// ---- node events -------------------------------------------------------------------------------

int TreeView::textStart(const TreeModelItemProxy *node) const
{
    // Gives the x where a node's text begins, one indentation step being kept for the branch
    // picture. With indentation 20 and base level 1, a node of level 3 starts at 20 * (3 - 1 + 1)
    // = 60.
    return indentation() * (node->level() - m_baseLevel + 1);
}

// Works in two stages: first the event record is filled if one is wanted, then a node that is not
// a leaf is loaded, opened or closed. The second stage may return early, and the prepared event is
// then not sent. Leaves and right clicks skip it, so they are reported even when eventFlag is
// false.
void TreeView::sendNodeEvent(TreeModelItemProxy *node, bool eventFlag, quint8 button, quint8 kind,
                             Qt::KeyboardModifiers modifiers, double x, double y)
{
    if (!node)
        return;
    bcallTyp event;
    // The right button asks for the node's context menu: it neither loads nor opens nor closes
    // a branch, and the server hears of it whatever state the branch is in.
    const bool menuRequest = button == RightButton;
    if (eventFlag || menuRequest || node->isLeaf()) {
        // Cleared first, so that fields not set below and the rest of a short text are zero
        // instead of leftover memory.
        std::memset(event.bytes, 0, sizeof event.bytes);
        put<quint32>(event, 0, EventRecord::Size);
        event.bytes[4] = 'e';
        event.bytes[5] = 2;
        put<quint32>(event, EventRecord::Window, widgetId());
        event.bytes[EventRecord::Source] = char(TreeSource);
        event.bytes[EventRecord::TextMode] = char(EventRecord::MouseEventMode);
        put<quint32>(event, EventRecord::MouseWindow, widgetId());
        event.bytes[EventRecord::Button] = char(button);
        event.bytes[EventRecord::MouseState] = char(kind);
        event.bytes[EventRecord::Modifiers] = char(ZWQeevent::modifierBits(modifiers));
        put<double>(event, EventRecord::X1, x);
        put<double>(event, EventRecord::Y1, y);
        put<double>(event, EventRecord::X2, x);
        put<double>(event, EventRecord::Y2, y);
        QByteArray text = node->textField();
        if (m_model->mode() == ExtraTextFirst) {
            QByteArray extra = node->extraField();
            // Padding keeps the node's text at a fixed place: a two-character extra field gets 30
            // blanks and the text starts at byte 32. A longer extra field is not cut here and
            // moves the text back.
            if (extra.size() < 32)
                extra.append(QByteArray(32 - extra.size(), ' '));
            text = extra + text;
        }
        // Keeps the copy below inside the record's text field; whatever is longer is lost.
        text.truncate(EventRecord::TextSize);
        std::memcpy(event.bytes + EventRecord::Text, text.constData(), size_t(text.size()));
        // From here on the flag means that the record is filled, which the final test relies on:
        // an event that was never written is not sent.
        eventFlag = true;
    }
    if (!node->isLeaf() && !menuRequest) {
        const QModelIndex index = node->index();
        if (node->rowCount() == 0 && m_model->isLocalTree()) {
            // A local folder is listed at once; the path leads the model to it as its current node.
            const QByteArray text = node->textField();
            // The path has to be set before the request, and the node is opened right away rather
            // than waiting for the model's queued notice.
            m_model->setPathList(krsGlobals::readTextField(text.constData(), text.size()).trimmed());
            m_model->requestData(text);
            m_pending = index;
            m_model->setCurrentNode(node);
            expand(index);
        } else if (node->rowCount() == 0) {
            // The view waits for this node alone; the model's pending list would open and load
            // everything below it as it arrives.
            m_model->requestData(node->textField());
            // Kept as a persistent index, so it follows the node if rows are inserted before the
            // answer arrives. There is one place only: asking for a second branch means the first
            // no longer opens by itself.
            m_pending = index;
        } else if (m_model->viewFlags() & ClickToggles) {
            // Positions up to the start of the text change nothing, and no event is sent either.
            // Past it a closed branch opens and the event may follow, while closing a branch ends
            // without one.
            if (x <= textStart(node))
                return;
            if (isExpanded(index)) {
                collapse(index);
                return;
            }
            expand(index);
        } else if (!isExpanded(index)) {
            return;
        }
    }
    if (eventFlag)
        emit sendEvent(event);
}

void TreeView::mousePressEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    // Probing at the indentation instead of the pointer's x finds the row wherever it was hit. It
    // happens before Qt's handler, which may itself open or close a branch.
    TreeModelItemProxy *node = itemAt(QPoint(indentation(), event->pos().y()));
    QTreeView::mousePressEvent(event);
    if (!node)
        return;
    const quint8 flags = m_model->viewFlags();
    // Without ClickToggles a press counts only on the text of a loaded branch: with the text
    // starting at 20, x = 35 asks for an event and x = 15 does not. Leaves need no flag, since
    // sendNodeEvent() reports them anyway.
    const bool eventFlag = (flags & PressAlwaysSends)
                           || (!(flags & ClickToggles) && event->pos().x() > textStart(node) && node->rowCount() > 0);
    // The x handed over is the indentation, not the pointer's. For a base-level node with
    // indentation 20 the text starts at 20 as well, so the toggle test in sendNodeEvent() returns
    // and a press leaves a loaded branch as it is.
    sendNodeEvent(node, eventFlag, ZWQeevent::mouseButton(event->button()), Press, event->modifiers(), indentation(),
                  event->pos().y());
}

void TreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    TreeModelItemProxy *node = itemAt(event->pos());
    QTreeView::mouseDoubleClickEvent(event);
    if (!node)
        return;
    const bool eventFlag = !(m_model->viewFlags() & ClickToggles) && event->pos().x() > textStart(node);
    // Unlike a press, a double click hands over the pointer's real x, so in a ClickToggles tree it
    // can open and close a loaded branch when it hits the text.
    sendNodeEvent(node, eventFlag, ZWQeevent::mouseButton(event->button()), DoubleClick, event->modifiers(), event->pos().x(),
                  event->pos().y());
}

void TreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The viewport does not track the pointer: the first move that arrives comes with a button
    // held, and it is the first move after the pointer entered all the same.
    if (m_resetCursor) {
        m_resetCursor = false;
        if (QWidget *top = window())
            top->unsetCursor();
    }
    if (!ignoresMouse())
        QTreeView::mouseMoveEvent(event);
    // Ignored even after the view has used it, so that Qt offers the move to the parent widget
    // too.
    event->ignore();
}

void TreeView::setVisible(bool visible)
{
    QTreeView::setVisible(visible);
    if (visible && m_model)
        if (TreeModelItemProxy *current = m_model->currentNode())
            setActualItem(current->index());
}

void TreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    updatePreferredWidth();
}

void TreeView::leaveEvent(QEvent *event)
{
    // The next mouse move, which means that the pointer is back, resets the window's cursor once
    // and clears this.
    m_resetCursor = true;
    QTreeView::leaveEvent(event);
}

void TreeView::keyPressEvent(QKeyEvent *event)
{
    QTreeView::keyPressEvent(event);
    // The menu key stands for a right press on the current node. As a menu request it neither
    // loads nor opens anything, and without a current node sendNodeEvent() does nothing.
    if (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)
        sendNodeEvent(itemFromIndex(QTreeView::currentIndex()), false, RightButton, Press, Qt::NoModifier, 0, 0);
}

// ---- keyboard moves ----------------------------------------------------------------------------

bool TreeView::hasItems() const
{
    return model()->rowCount() > 0;
}

bool TreeView::moveTo(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    QTreeView::setFocus(Qt::OtherFocusReason);
    setCurrentIndex(index);
    return true;
}

// Finds the lowest row shown under a node by following the last child as long as the branch is
// open: with A open over B and C, and C open over D, A leads to D. The row count is tested too,
// because an open branch without children would lead to an invalid index.
QModelIndex TreeView::lastVisible(const QModelIndex &index) const
{
    QModelIndex last = index;
    while (last.isValid() && isExpanded(last.sibling(last.row(), 0)) && model()->rowCount(last.sibling(last.row(), 0)) > 0) {
        const QModelIndex parent = last.sibling(last.row(), 0);
        last = model()->index(model()->rowCount(parent) - 1, 0, parent);
    }
    return last;
}

bool TreeView::moveToFirst(int flags)
{
    const QModelIndex current = QTreeView::currentIndex();
    if (flags == WithinRow)
        return current.isValid() && moveTo(current.sibling(current.row(), 0));
    return moveTo(model()->index(0, 0));
}

bool TreeView::moveToLast(int flags)
{
    const QModelIndex current = QTreeView::currentIndex();
    const int lastColumn = model()->columnCount() - 1;
    if (flags == WithinRow)
        return current.isValid() && moveTo(current.sibling(current.row(), lastColumn));
    // In an empty model the row becomes -1, the index invalid and the result false.
    const QModelIndex last = lastVisible(model()->index(model()->rowCount() - 1, 0));
    return last.isValid() && moveTo(last.sibling(last.row(), lastColumn));
}

bool TreeView::moveToNext(int flags)
{
    const QModelIndex current = QTreeView::currentIndex();
    if (!current.isValid())
        return moveTo(model()->index(0, 0));
    const int lastColumn = model()->columnCount(current.parent()) - 1;
    if (current.column() < lastColumn && !(flags & ByRows))
        return moveTo(current.sibling(current.row(), current.column() + 1));
    // Right in the last column stays: it never leaves the row.
    if (flags & WithinRow)
        return false;
    const QModelIndex first = current.sibling(current.row(), 0);
    // Without another column to go to, the order is the one on screen: first child of an open
    // branch, next sibling, then the next sibling of the nearest ancestor that has one. From the
    // last child of A this climbs to A and lands on B below it.
    if (isExpanded(first) && model()->rowCount(first) > 0)
        return moveTo(model()->index(0, 0, first));
    const QModelIndex sibling = first.sibling(first.row() + 1, 0);
    if (sibling.isValid())
        return moveTo(sibling);
    for (QModelIndex ancestor = first.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        const QModelIndex next = ancestor.sibling(ancestor.row() + 1, 0);
        if (next.isValid())
            return moveTo(next);
    }
    return false;
}

bool TreeView::moveToPrevious(int flags)
{
    const QModelIndex current = QTreeView::currentIndex();
    if (!current.isValid())
        return false;
    if (current.column() > 0 && !(flags & ByRows))
        return moveTo(current.sibling(current.row(), current.column() - 1));
    const QModelIndex first = current.sibling(current.row(), 0);
    if (first.row() == 0 || (flags & WithinRow)) {
        if (first.row() == 0 && !(flags & WithinRow) && first.parent().isValid())
            return moveTo(first.parent());
        return false;
    }
    const QModelIndex last = lastVisible(first.sibling(first.row() - 1, 0));
    // The row above a node is the lowest one shown under its previous sibling, not the sibling
    // itself. Landing in the last column mirrors moveToNext(), which leaves a row from there.
    return moveTo(last.sibling(last.row(), model()->columnCount(last.parent()) - 1));
}

void TreeView::activateCurrent()
{
    TreeModelItemProxy *node = itemFromIndex(QTreeView::currentIndex());
    if (!node)
        return;
    // Without loaded children this acts as a left press: a leaf is reported, any other node asks
    // for its children and opens when they come. A loaded branch is only opened or closed, with no
    // event.
    if (node->rowCount() == 0) {
        sendNodeEvent(node, false, LeftButton, Press, Qt::NoModifier, 0, 0);
        return;
    }
    setExpanded(node->index(), !isExpanded(node->index()));
}

void TreeView::selectAll()
{
    if (model()->rowCount() == 0 || !selectionModel())
        return;
    // A selection range lies under a single parent, so this covers the top-level rows and adds
    // them to what is already selected; children of open branches are not included.
    selectionModel()->select(QItemSelection(model()->index(0, 0),
                                            model()->index(model()->rowCount() - 1, model()->columnCount() - 1)),
                             QItemSelectionModel::Select);
}

void TreeView::setCurrentIndex(const QModelIndex &index)
{
    // Moves the current position without touching the selection, so keyboard moves keep it.
    // setActualItem() calls the base version instead, which selects as well.
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ---- model signals -----------------------------------------------------------------------------

void TreeView::collapseStateChanged(const QModelIndex &index)
{
    // The node keeps its own open state, which mayHaveChildrenAt() reports for choosing the branch
    // picture, so it has to follow each change in the view.
    if (TreeModelItemProxy *node = itemFromIndex(index))
        node->setExpandedNode(isExpanded(index.sibling(index.row(), 0)));
    // Opening a level opens thousands of nodes in one go: the columns are fitted once after
    // them, not once for each.
    m_columnsToFit.insert(index.column());
    if (!m_fitScheduled) {
        m_fitScheduled = true;
        QMetaObject::invokeMethod(this, &TreeView::fitOpenedColumns, Qt::QueuedConnection);
    }
}

void TreeView::fitOpenedColumns()
{
    m_fitScheduled = false;
    const int before = columnWidth(0);
    for (int column : qAsConst(m_columnsToFit))
        resizeColumnToContents(column);
    m_columnsToFit.clear();
    if (columnWidth(0) != before)
        viewport()->update();
}

void TreeView::processExpandeNode(const QModelIndex &index)
{
    // An invalid index stands for the root: depth 0 opens the top-level nodes and nothing below
    // them.
    if (index.isValid())
        expand(index);
    else
        expandToDepth(0);
}

void TreeView::processCollapseNode(const QModelIndex &index)
{
    collapse(index);
}

void TreeView::setActualItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Scrolling comes first: once the row is centred, making it current finds it visible and does
    // not move it to an edge.
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    QTreeView::setCurrentIndex(index);
}

void TreeView::processNodeHasChildrenNow(const QModelIndex &index)
{
    // Other nodes that receive children stay closed. The pending index is dropped after use, so
    // that children added later do not reopen a branch the user has closed.
    if (m_pending.isValid() && QModelIndex(m_pending) == index) {
        expand(index);
        m_pending = QPersistentModelIndex();
    }
}

void TreeView::showAll()
{
    setNeedsRepaint(true);
    updatePreferredWidth();
    emit showWindow();
    emit makeImportantWindow(widgetId());
}

void TreeView::updatePreferredWidth()
{
    int width = 0;
    for (int column = 0; column < model()->columnCount(); ++column) {
        resizeColumnToContents(column);
        width += columnWidth(column);
    }
    // The preferred width is the sum of the fitted columns: 120 and 40 give 160.
    setPreferredWidth(width);
}

void TreeView::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    // Width and height become known at different times, so each of the two setters combines its
    // new value with the last one of the other.
    setStoredSizeHint(QSize(width, m_preferredHeight));
}

void TreeView::setPreferredHeight(int height)
{
    m_preferredHeight = height;
    setStoredSizeHint(QSize(m_preferredWidth, height));
}

void TreeView::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                  const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    switch (type) {
    case GlobalContext::ClientConfiguration:
        // The scale factor may have changed, so a size from the record is computed again.
        // updateIconSize() renews the row height only for the design's size, which is why this
        // branch does it itself.
        if (const int pixels = recordIconPixels()) {
            setIconSize(QSize(pixels, pixels));
            updateRowHeight();
        } else {
            updateIconSize();
        }
        updateFont();
        break;
    case GlobalContext::ElementDesign:
        updateIconSize();
        break;
    case GlobalContext::Colors:
        updateColors();
        break;
    case GlobalContext::Fonts:
        updateFont();
        break;
    default:
        break;
    }
    // Sent for each type, even those the view ignores, and only after the view has brought itself
    // up to date.
    emit modelChanged(type);
}
