/*
 * Shows a list record as a tree with several columns and reports clicks as events with a fixed
 * byte layout. An incoming record goes to the model first, then processIncomingData applies what
 * concerns the view, such as title, folding, sorting and closing. A record f/8 replaces
 * m_listRecord, the view's own copy, from which folding and mouse handling read their flags later.
 * Nodes to fold are collected in m_toFold and folded after applyFolding, which could otherwise
 * open them again. A mouse press notes in m_pressFolded that it folded a node, so the release or
 * double click after it sends no row event.
 */
#include "view/multicoltreeview.h"

#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/customheaderbarinterface.h"
#include "view/zwqeevent.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <cstring>

namespace {

// bcflist (f/8)
constexpr int ListDisplayMode = 8;
constexpr int ListLayoutFlagsA = 10;
constexpr int ListLayoutFlagsB = 11;
// Read as a signed byte: -1 stands for no fixed column, and row events then carry the text of the
// whole row.
constexpr int ListClickColumn = 12;
constexpr int ListColumnCount = 13;
constexpr int ListSortColumn = 15;
constexpr int ListSortDescending = 16;
constexpr int ListRowCount = 24;
constexpr int ListMarkedRow = 28;
// Fields of the block are addressed from the start of the list record: the function byte lies at
// 10160 + 5 = 10165, the buttons at 10160 + 680 = 10840.
constexpr int ListWindowBlock = 10160;
constexpr int ListWindowBlockSize = 3080;
constexpr int ListWindowFunction = ListWindowBlock + 5;
constexpr int ListWindowButtons = ListWindowBlock + 680;
constexpr int IconNameField = 0;
// HeaderHidden is tested in ListLayoutFlagsA, KeepMarks and FoldAll in ListLayoutFlagsB.
constexpr quint8 HeaderHidden = 0x10;
constexpr quint8 KeepMarks = 0x01;
constexpr quint8 FoldAll = 0x08;
// bcflistfkt (f/9)
constexpr int RowFunction = 12;
constexpr int RowListFunction = 13;
constexpr int RowInd = 16;
constexpr int RowMarked = 22;
constexpr int RowData = 28;
constexpr int RowDataSize = 2048;
// bceevent (e/2)
constexpr int EventSize = 368;
// Equal to EventText, so a fold event ends just before the text field.
constexpr int FoldEventSize = 112;
constexpr int EventWindow = 8;
constexpr int EventSub = 12;
constexpr int EventSource = 16;
constexpr int EventKind = 18;
constexpr int EventWindowAgain = 32;
constexpr int EventButton = 36;
constexpr int EventClickCode = 38;
constexpr int EventModifier = 40;
constexpr int EventField = 41;
constexpr int EventSubAgain = 64;
constexpr int EventText = 112;
// 112 + 256 = 368 is EventSize: the text field reaches exactly to the end of a row event, so these
// three values can only change together.
constexpr int EventTextWidth = 256;
constexpr quint8 RowChosen = 1;
constexpr quint8 RowFolded = 3;
constexpr quint8 RowUnfolded = 4;
const QString WindowName = QStringLiteral("fList");

template <typename T>
void put(bcallTyp &event, int offset, T value)
{
    // memcpy allows any offset whatever the alignment of T and writes the machine's own byte
    // order. The caller has to keep offset plus size within the event.
    std::memcpy(event.bytes + offset, &value, sizeof value);
}

// Clears everything first, so fields the caller leaves out are 0. The size goes into the first
// four bytes, 368 for a row event and 112 for a fold event, followed by the record mark e/2.
bcallTyp emptyEvent(quint32 size)
{
    bcallTyp event;
    std::memset(event.bytes, 0, sizeof event.bytes);
    put<quint32>(event, 0, size);
    event.bytes[4] = 'e';
    event.bytes[5] = 2;
    return event;
}

// One code only: Alt, then Ctrl, then Meta, then Shift replace each other.
quint8 modifierCode(Qt::KeyboardModifiers modifiers)
{
    // The codes look like bits but are never combined: Ctrl with Shift gives 2, because the later
    // test overwrites the 1.
    quint8 code = 0;
    if (modifiers & Qt::AltModifier)
        code = 4;
    if (modifiers & Qt::ControlModifier)
        code = 1;
    if (modifiers & Qt::MetaModifier)
        code = 16;
    if (modifiers & Qt::ShiftModifier)
        code = 2;
    return code;
}

// Returns a copy the view owns. A null record or one of another type gives an empty list, so
// m_listRecord is never null and its readers need no test.
std::unique_ptr<ZWQbcflist> listOf(const ZWQobject *record)
{
    if (const auto *list = dynamic_cast<const ZWQbcflist *>(record))
        return std::make_unique<ZWQbcflist>(*list);
    return std::make_unique<ZWQbcflist>();
}

} // namespace

MultiColTreeView::MultiColTreeView(uint windowId, int appId, const ZWQobject *listRecord, GlobalContext *context,
                                   QWidget *parent, int flag)
    : TreeView(windowId, appId, listRecord, context, parent, flag), m_listRecord(listOf(listRecord))
{
    setObjectName(QStringLiteral("MultiColTreeView %1").arg(windowId));
    m_listModel = new MultiColTreeModel(context, m_listRecord.get(), this); // owned by the view
    setModel(m_listModel);
    // update has several overloads; the lambda picks the one that repaints a single index.
    connect(m_listModel, &MultiColTreeModel::updateItem, this, [this](const QModelIndex &index) { update(index); });
    connect(m_listModel, &MultiColTreeModel::expandNode, this, &TreeView::processExpandeNode);
    connect(m_listModel, &MultiColTreeModel::collapseNode, this, &TreeView::processCollapseNode);
    // This node is only noted and folded later, unlike the one from collapseNode, which goes
    // straight to TreeView.
    connect(m_listModel, &MultiColTreeModel::willCollapseNode, this, &MultiColTreeView::processSaveCollapseNode);
    connect(m_listModel, &MultiColTreeModel::sendEvent, this, &TreeView::sendEvent);
    // Qualified because ContentWindowBase has a header too: this one holds the columns, the other
    // is the title bar.
    QTreeView::header()->show();
    QTreeView::header()->setStretchLastSection(false);
}

MultiColTreeView::~MultiColTreeView() = default;

const char *MultiColTreeView::windowRecord() const
{
    return m_listRecord->getPackage();
}

// One text field holds both icon names, the open one at 0 and the closed one at 1. value() gives
// an empty string if the name is not there.
QString MultiColTreeView::closedBranchIconName() const
{
    return m_listRecord->texts(IconNameField).value(1);
}

QString MultiColTreeView::openBranchIconName() const
{
    return m_listRecord->texts(IconNameField).value(0);
}

void MultiColTreeView::checkClickColumn()
{
    const qint8 click = m_listRecord->value<qint8>(ListClickColumn);
    const int columns = m_listRecord->value<quint8>(ListColumnCount);
    // With 4 columns the values -1 to 3 pass, while 4 is set back to -1. Double clicks then stay
    // on the column they hit, and row events carry the whole row.
    if (click < columns)
        return;
    m_listRecord->setValue<qint8>(ListClickColumn, -1);
    if (!context())
        return;
    emit showIssue(InteractionModel(context()->tr(222),
                                    context()->trl(222) + QStringLiteral("\n flist.wwin.evnr = ")
                                        + QString::number(widgetId()) + QStringLiteral(" flist.klickfind = -1")
                                        + QStringLiteral(" flist.anzfeld = ") + QString::number(columns),
                                    krsGlobals::Warning));
}

// Acts on the whole tree and so overrides folds made one by one. Nodes that have to stay closed
// are folded by collapseSavedNodes afterwards.
void MultiColTreeView::applyFolding()
{
    if (m_listRecord->value<quint8>(ListLayoutFlagsB) & FoldAll)
        collapseAll();
    else
        expandAll();
}

void MultiColTreeView::collapseSavedNodes()
{
    // Persistent indexes follow their rows when others are inserted or removed, and turn invalid
    // when their own row goes. Clearing the list makes each request count once.
    for (const QPersistentModelIndex &index : qAsConst(m_toFold))
        if (index.isValid())
            collapse(index);
    m_toFold.clear();
}

void MultiColTreeView::processSaveCollapseNode(const QModelIndex &index)
{
    // A plain QModelIndex could point to the wrong row once the model changes, so a persistent one
    // is kept until collapseSavedNodes runs.
    m_toFold.append(QPersistentModelIndex(index));
    setNeedsRepaint(true);
}

bool MultiColTreeView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("fList %1: no record").arg(widgetId());
        return false;
    }
    // The model's answer is kept as the result for functions to which the view adds no verdict of
    // its own, such as 3 and 6 of f/8.
    bool result = m_listModel->processIncomingData(package, &errMessage);
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    CustomHeaderBarInterface *bar = ContentWindowBase::header();
    if (group == 'f' && number == 8) {
        m_listRecord = listOf(package);
        // From now on showContent folds or unfolds the tree by the record's flag, until list
        // function 14 of f/9 switches that off.
        m_applyFolding = true;
        const quint8 function = m_listRecord->value<quint8>(ListWindowFunction);
        switch (function) {
        case 1:
        case 6:
        case 8:
            setWindowRecord(m_listRecord->getPackage() + ListWindowBlock);
            if (bar) {
                bar->setWindowRecord(m_listRecord->getPackage() + ListWindowBlock,
                                     m_listRecord->getPackage() + ListWindowButtons);
                // A further f/8 record comes through here again; without UniqueConnection each one
                // would add a connection and header events would be sent several times.
                connect(bar->headerObject(), SIGNAL(sendEvent(bcallTyp)), this, SIGNAL(sendEvent(bcallTyp)),
                        Qt::UniqueConnection);
            }
            // Function 6 ends after the window block, leaving title, columns and folding alone.
            // Functions 1 and 8 go on with the steps of 5.
            if (function == 6)
                return result;
            Q_FALLTHROUGH();
        case 5: {
            if (bar)
                bar->setTitelTexts(m_listRecord->text(5), QString());
            // Functions 5 and 8 ask for attention, 1 does not.
            if (function != 1)
                emit makeImportantWindow(widgetId());
            checkClickColumn();
            QTreeView::header()->setVisible(!(m_listRecord->value<quint8>(ListLayoutFlagsA) & HeaderHidden));
            if (m_listRecord->value<qint32>(ListRowCount) == 0)
                m_listModel->resetData();
            applyFolding();
            // Saved nodes are folded after applyFolding, which may just have expanded the whole
            // tree, and before the window is shown.
            if (function == 5) {
                collapseSavedNodes();
                emit showWindow();
            }
            return true;
        }
        case 2:
        case 7:
            emit notifyToCloseWindow(widgetId(), function == 7);
            return true;
        case 3:
            return result;
        case 4:
            emit hideWindow();
            return true;
        case 22: {
            // Signed, so a byte of 255 is read as -1: the indicator then belongs to no column and
            // the model is not sorted.
            const int column = m_listRecord->value<qint8>(ListSortColumn);
            const Qt::SortOrder order =
                m_listRecord->value<quint8>(ListSortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder;
            QTreeView::header()->setSortIndicatorShown(true);
            QTreeView::header()->setSortIndicator(column, order);
            if (column >= 0)
                m_listModel->sort(column, order);
            return true;
        }
        default:
            errMessage = context() ? context()->msgFunctionNotImplemented(
                                         WindowName, widgetId(), QStringLiteral("flist.wwin.fkt = ")
                                                                     + QString::number(function))
                                   : QStringLiteral("flist.wwin.fkt = ") + QString::number(function);
            return false;
        }
    }
    if (group == 'f' && number == 9) {
        // The record carries two codes, a window function at 12 and a list function at 13. Both
        // are handled, the window function first, so one record can show the window and also
        // scroll to a row.
        const quint8 function = package->value<quint8>(RowFunction);
        if (function == 2 || function == 7) {
            emit notifyToCloseWindow(widgetId(), function == 7);
            result = true;
        } else if (function == 5) {
            applyFolding();
            emit showWindow();
            emit makeImportantWindow(widgetId());
            result = true;
        }
        const QModelIndex row = m_listModel->findIndex(package->value<qint32>(RowInd), 0);
        switch (package->value<quint8>(RowListFunction)) {
        case 2:
        case 12:
            if (row.isValid()) {
                // Function 2 marks the row only if the record asks for it and leaves the result to
                // the model. Function 12 marks any row it finds and always succeeds.
                if (package->value<quint8>(RowMarked) > 0 || package->value<quint8>(RowListFunction) == 12)
                    m_listModel->setRowMarked(row, true);
                scrollTo(row, QAbstractItemView::PositionAtCenter);
            }
            if (package->value<quint8>(RowListFunction) == 12)
                result = true;
            break;
        case 6:
            if (bar) {
                const char *data = package->getPackage() + RowData;
                // The title may fill at most 2048 bytes and must not run past the record: a record
                // of 100 bytes leaves 100 - 28 = 72.
                const int n = std::min(RowDataSize, package->recordSize() - RowData);
                bar->setTitelTexts((package->cms() & 0x01) ? krsGlobals::readTextFieldUtf8(data, n)
                                                           : krsGlobals::readTextField(data, n),
                                   QString());
                result = true;
            }
            break;
        case 7:
        case 8:
            m_listModel->markAll(package->value<quint8>(RowListFunction) == 7);
            result = true;
            break;
        case 13:
            m_listModel->setRowMarked(row, false);
            result = true;
            break;
        case 14:
            // Keeps later calls of showContent from overriding the folding, until the next f/8
            // record sets the flag again.
            m_applyFolding = false;
            break;
        case 15:
            // A row that is not found is passed over and still counts as handled; the same holds
            // for expanding below.
            if (row.isValid())
                collapse(row);
            result = true;
            break;
        case 16:
            if (row.isValid())
                expand(row);
            result = true;
            break;
        default:
            break;
        }
        // Comes after the row function and after applyFolding above, so nodes the model asked to
        // fold stay closed in the end.
        if (function == 5) {
            collapseSavedNodes();
            viewport()->update();
        }
        // The model saw the record first and may have left a message about a function that the
        // view has handled since.
        if (result)
            errMessage.clear();
        return result;
    }
    // Without a title bar this record is not taken here and ends in the message at the bottom.
    if (group == 'g' && number == 3 && bar) {
        if (bar->processButtonState(package->getPackage()))
            return true;
        errMessage = context() ? context()->msgUnknownElement(WindowName, widgetId(), QStringLiteral("headerButton"),
                                                              package->value<qint32>(20), QString())
                               : QStringLiteral("headerButton");
        return false;
    }
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    errMessage = context() ? context()->msgGroupNotProcessed(WindowName, widgetId())
                           : QStringLiteral("fList %1").arg(widgetId());
    return false;
}

bool MultiColTreeView::showContent()
{
    // Scrolls to the marked row only before the first showing, so later calls keep the user's
    // position. A negative number means that no row is marked.
    if (!wasShownOnce()) {
        const qint32 marked = m_listRecord->value<qint32>(ListMarkedRow);
        if (marked >= 0) {
            const QModelIndex row = m_listModel->findIndex(marked, 0);
            if (row.isValid())
                scrollTo(row, QAbstractItemView::PositionAtCenter);
        }
    }
    if (m_applyFolding)
        applyFolding();
    return TreeView::showContent();
}

void MultiColTreeView::repaintContent(QList<QObject *> *objects)
{
    // Folds the noted nodes before the base class repaints, so the repaint already has the final
    // tree.
    collapseSavedNodes();
    TreeView::repaintContent(objects);
}

void MultiColTreeView::sendRowEvent(const QModelIndex &index, quint8 button, quint8 clickCode,
                                    Qt::KeyboardModifiers modifiers)
{
    const int ind = index.data(TableModelItem::IndRole).toInt();
    bcallTyp event = emptyEvent(EventSize);
    put<quint32>(event, EventWindow, widgetId());
    put<qint32>(event, EventSub, ind);
    event.bytes[EventSource] = char(ListSource);
    event.bytes[EventKind] = char(RowChosen);
    put<quint32>(event, EventWindowAgain, widgetId());
    event.bytes[EventButton] = char(button);
    event.bytes[EventClickCode] = char(clickCode);
    event.bytes[EventModifier] = char(modifierCode(modifiers));
    // Fields count from 1 in the event: column 0 is sent as 1, column 2 as 3.
    event.bytes[EventField] = char(index.column() + 1);
    put<qint32>(event, EventSubAgain, ind);
    // With no click column the text is taken from the whole row, otherwise from the cell of the
    // given index. Either way it is limited to 256 bytes.
    if (m_listRecord->value<qint8>(ListClickColumn) == -1)
        m_listModel->copyRowToBuffer(index, event.bytes + EventText, EventTextWidth);
    else
        krsGlobals::writeTextField(index.data().toString(), event.bytes + EventText, EventTextWidth);
    // Marks the row here before the event goes out, for button code 1 only and unless KeepMarks is
    // set.
    if (button == 1 && !(m_listRecord->value<quint8>(ListLayoutFlagsB) & KeepMarks))
        m_listModel->setRowMarked(index, true);
    emit sendEvent(event);
}

void MultiColTreeView::mousePressEvent(QMouseEvent *event)
{
    // The press is left unaccepted and never reaches QTreeView, so Qt's own selecting and folding
    // on a press do not run.
    event->ignore();
    if (ignoresMouse())
        return;
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Children hang on column 0, so the tests for children and expansion need that index whichever
    // cell was hit.
    index = index.sibling(index.row(), 0);
    m_pressFolded = false;
    const int level = index.data(TableModelItem::LevelRole).toInt();
    // The fold area is the indentation up to and including the row's own level: with an
    // indentation of 20 and level 2, x has to be below 60. It needs the left button and a node
    // with children; other presses wait for the release.
    if (event->pos().x() < indentation() * (level + 1) && event->button() == Qt::LeftButton
        && m_listModel->hasChildren(index)) {
        const bool wasExpanded = isExpanded(index);
        setExpanded(index, !wasExpanded);
        bcallTyp fold = emptyEvent(FoldEventSize);
        put<quint32>(fold, EventWindow, widgetId());
        put<qint32>(fold, EventSub, index.data(TableModelItem::IndRole).toInt());
        fold.bytes[EventSource] = char(ListSource);
        fold.bytes[EventField] = 1;
        // The state before the toggle decides: a node that was open is reported as folded with 3,
        // a closed one as unfolded with 4.
        fold.bytes[EventKind] = char(wasExpanded ? RowFolded : RowUnfolded);
        emit sendEvent(fold);
        m_pressFolded = true;
    }
}

void MultiColTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    // Qt's own release handling runs only if no flag of this byte is set, and it does so even
    // after a press that folded a node.
    if (m_listRecord->value<quint8>(ListLayoutFlagsB) == 0)
        QTreeView::mouseReleaseEvent(event);
    if (m_pressFolded)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Makes the row current, which is where activateCurrent later takes it from.
    QTreeView::setCurrentIndex(index);
    sendRowEvent(index, ZWQeevent::mouseButton(event->button()), 0, event->modifiers());
}

void MultiColTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    if (m_pressFolded)
        return;
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const int click = m_listRecord->value<qint8>(ListClickColumn);
    // A valid click column redirects the double click: with click column 2, a hit in column 0
    // sends field 3 and the text of column 2. The sibling may not exist in the model, hence the
    // second validity test.
    if (click >= 0 && click < m_listRecord->value<quint8>(ListColumnCount) && index.column() != click)
        index = index.sibling(index.row(), click);
    if (!index.isValid())
        return;
    // Click code 6 sets this apart from the 0 of a release. Qt also delivers a release before and
    // after a double click, so the codes for one on a row are 0, 6, 0.
    sendRowEvent(index, ZWQeevent::mouseButton(event->button()), 6, event->modifiers());
}

void MultiColTreeView::activateCurrent()
{
    const QModelIndex index = QTreeView::currentIndex();
    // Sends what a release with button code 1 and no modifier would send, marking included.
    if (index.isValid())
        sendRowEvent(index, 1, 0, Qt::NoModifier);
}
