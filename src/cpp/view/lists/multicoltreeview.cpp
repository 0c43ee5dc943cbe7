/*
 * Shows a list whose rows fold out as a tree with several columns, and reports what the person
 * does with it. Each incoming record goes to the list model first; the view then acts on the
 * record's function codes for layout, folding, marks, sorting and closing. In the other direction,
 * clicks, folds, marked rows and column widths are written into event records and sent. Marks made
 * with Shift or Control are collected in the model and sent later, while some folds wait in a
 * queue until the list is shown or repainted. The list record last received supplies the flags and
 * sizes for these steps.
 */
#include "view/lists/multicoltreeview.h"

#include "model/designmodel.h"
#include "model/multicoltreemodel.h"
#include "model/zwfontmetrics.h"
#include "model/tablemodelitem.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/listrecord.h"
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/lists/customtreeitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/zwqeevent.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace {

// bcflist (f/8)
constexpr int ListClickColumn = 12;
constexpr int ListRowCount = 24;
// Holds the ind of the row to scroll to at the first showing; a negative value means there is
// none.
constexpr int ListMarkedRow = 28;
// One double of eight bytes per column, so column 3 is read at 1808 + 24 = 1832.
constexpr int ListColumnWidthsMm = 1808;
constexpr int FoldOutIconMargin = 32;
constexpr int FoldOutIconSize = 40;
constexpr quint8 FoldOutIconsApply = 0x01;
constexpr quint8 FoldOutIconInset = 0x08;
constexpr quint8 FoldOutIconFrame = 0x20;
constexpr quint8 FoldOutNoCellFrame = 0x40;
constexpr int FoldOutDesignIconSize = 328;
constexpr int FoldOutDesignFrameLine = 368;
constexpr quint8 FoldOutHeaderClick = 2;
constexpr int MaxListColumns = 48;
constexpr quint8 BlankAfterColumns = 0x02;
constexpr int ListWindowButtons = ListRecord::WindowBlock + 680;
constexpr int ListDisplayMode = 8;
constexpr quint8 FoldOutDialogDisplay = 1;
constexpr quint8 FoldOutDialogWindow = 0x20;
constexpr int IconNameField = 0;
constexpr quint8 HeaderHidden = 0x10;
constexpr quint8 KeepMarks = 0x01;
constexpr quint8 FoldAll = 0x08;
constexpr quint8 MarkingMode = 0x20;
// bcflistfkt (f/9)
constexpr int FoldOutFunction = 12;
// Separate from the window function in the byte before it: one record can carry both, and the view
// acts on the window function first.
constexpr int FoldOutListFunction = 13;
constexpr int FoldOutRowInd = 16;
constexpr int FoldOutRowMarked = 22;
constexpr int FoldOutRowData = 28;
constexpr int FoldOutRowDataSize = 2048;
// bceevent (e/2)
constexpr quint8 RowChosen = 1;
constexpr quint8 RowFolded = 3;
constexpr quint8 RowUnfolded = 4;
// bcelistmark (e/6) and bcelistbr (e/7)
constexpr int MarkFirst = 12;
constexpr int MarkCount = 16;
constexpr int MarkInds = 20;
constexpr int WidthCount = 12;
constexpr int WidthValues = 16;
// The wait starts again with each reported change, so a drag on a column edge gives one width
// report after it has rested.
constexpr int ResizeSettleMs = 500;
const QString ListWindowName = QStringLiteral("fList");
const QString AllMarkedText = QStringLiteral("Die Funktion BCF_LIF_FKT_MAE(Alle markierungen in der Liste einschalten) "
                                             "wurde für die Klappliste noch nicht getestet");
const QString NoneMarkedText = QStringLiteral("Die Funktion BCF_LIF_FKT_MAA(Alle markierungen in der Liste aus) "
                                              "wurde für die Klappliste noch nicht getestet");
const QString MarksInvertedText = QStringLiteral("Die Funktion BCF_LIF_FKT_MAU(Alle markierungen in der Liste umdrehen) "
                                                 "wurde für die Klappliste noch nicht getestet");

// Zeroes the whole buffer, so fields a caller leaves alone are sent as 0. The size is a parameter
// because a fold event ends before the text field.
bcallTyp emptyEvent(quint32 size)
{
    bcallTyp event;
    std::memset(event.bytes, 0, sizeof event.bytes);
    put<quint32>(event, 0, size);
    event.bytes[4] = 'e';
    event.bytes[5] = 2;
    return event;
}

// One code only, the first that applies: Alt, Ctrl, Meta, Shift (a plain list lets the last win).
quint8 modifierCode(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::AltModifier)
        return 4;
    if (modifiers & Qt::ControlModifier)
        return 1;
    if (modifiers & Qt::MetaModifier)
        return 16;
    if (modifiers & Qt::ShiftModifier)
        return 2;
    return 0;
}

// Copies the record, so the view does not depend on how long the incoming package lives. A record
// of another type, or none, gives an empty list record.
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
    if (m_listRecord->value<quint8>(ListRecord::LayoutFlagsA) & FoldOutIconFrame)
        treeDelegate()->setIconFrame(true);
    m_listModel = new MultiColTreeModel(context, m_listRecord.get(), this); // owned by the view
    setModel(m_listModel);
    treeDelegate()->setListModel(m_listModel);
    connect(m_listModel, &MultiColTreeModel::updateItem, this, [this](const QModelIndex &index) { update(index); });
    connect(m_listModel, &MultiColTreeModel::expandNode, this, &TreeView::processExpandeNode);
    connect(m_listModel, &MultiColTreeModel::collapseNode, this, &TreeView::processCollapseNode);
    // This signal does not fold at once as collapseNode does; the node is queued for
    // collapseSavedNodes.
    connect(m_listModel, &MultiColTreeModel::willCollapseNode, this, &MultiColTreeView::processSaveCollapseNode);
    connect(m_listModel, &MultiColTreeModel::sendEvent, this, &TreeView::sendEvent);
    QTreeView::header()->show();
    QTreeView::header()->setStretchLastSection(false);
    m_resizeTimer = new QTimer(this); // owned by the view
    m_resizeTimer->setObjectName(QStringLiteral("column width report"));
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(ResizeSettleMs);
    connect(m_resizeTimer, &QTimer::timeout, this, &MultiColTreeView::finishedResizeSections);
    // Two ways lead to the width report: the header's own signal counts only while the mouse holds
    // the header, whereas sectionDidChangeSize starts the timer directly.
    connect(QTreeView::header(), &QHeaderView::sectionResized, this, &MultiColTreeView::sectionResized);
    connect(headerView(), &HeaderView::sectionDidChangeSize, m_resizeTimer, QOverload<>::of(&QTimer::start));
    connect(headerView(), &HeaderView::sectionTriggered, this, &MultiColTreeView::processHeaderElementTriggered);
    if (context) {
        QTreeView::header()->setStyle(style());
        connect(context, &GlobalContext::notifyIconReceived, m_listModel, &MultiColTreeModel::processIconUpdate,
                Qt::UniqueConnection);
    }
    // Watching itself lets the view see its key releases in eventFilter, and watching the header's
    // viewport tells it when the mouse holds a column edge.
    installEventFilter(this);
    QTreeView::header()->viewport()->installEventFilter(this);
    applyDialogDisplay();
    updateColors();
    treeDelegate()->applyColors();
    updateFont();
    updateIconSize();
    treeDelegate()->applyButtonDesign();
    viewport()->update();
}

// Gives 0 for "no usable size", which callers take as a reason to leave the icon size alone. A
// size of 5 mm with a scale of 1.5 is converted as 7.5 mm; a scale of 0, or of 100 and more,
// counts as 1.
int MultiColTreeView::recordIconPixels() const
{
    const double size = m_listRecord->value<double>(FoldOutIconSize);
    // Written as a negated comparison so that a value that is not a number is refused too.
    if (!(size > 0.0) || size > 1000.0 || !context())
        return 0;
    const double scale = context()->krsCon().symbolScaleFactor();
    return context()->mmToPixelX(size * (scale > 0.0 && scale < 100.0 ? scale : 1.0));
}

void MultiColTreeView::updatePreferredWidth()
{
    // The list's columns keep the widths its record gave (or the person set): a resize or the
    // end of a batch does not fit them to their content again, which cut texts such as
    // "Ausland" in a column the record made 60 mm wide.
    int width = 2 * m_frameWidth;
    // Columns of 100, 60 and 40 pixels with a frame of 1 give 202.
    for (int column = 0; column < model()->columnCount(); ++column)
        width += columnWidth(column);
    setPreferredWidth(width);
}

void MultiColTreeView::updateColors()
{
    TreeView::updateColors();
    treeDelegate()->applyColors();
}

void MultiColTreeView::updateFont()
{
    TreeView::updateFont();
    treeDelegate()->setRowHeight(fontMetrics().lineSpacing());
    m_blankWidth = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // Replaces the plain line spacing set above with a height that also covers icons and frames,
    // so it has to come after it.
    updateRowHeight();
    viewport()->update();
}

void MultiColTreeView::updateIconSize()
{
    TreeView::updateIconSize();
    treeDelegate()->applySizes();
    updateFrameWidth();
    GlobalContext *g = context();
    // The design's icon size steps in only where the record gives 0; another value there leaves
    // the icon size to the code that reads the record.
    if (g && !(m_listRecord->value<double>(FoldOutIconSize) != 0.0)) {
        const double scale = g->krsCon().symbolScaleFactor();
        const int pixels = g->mmToPixelX(g->designModel().value<double>(FoldOutDesignIconSize)
                                         * (scale > 0.0 && scale < 100.0 ? scale : 1.0));
        setIconSize(QSize(pixels, pixels));
    }
}

// No frame is drawn when the record switches it off, and none can be measured without a context.
// The row height includes this width twice, so a change here needs updateRowHeight afterwards.
void MultiColTreeView::updateFrameWidth()
{
    GlobalContext *g = context();
    m_frameWidth = (m_listRecord->value<quint8>(ListRecord::LayoutFlagsA) & FoldOutNoCellFrame) || !g
                       ? 0
                       : g->mmToPixelX(g->designModel().value<double>(FoldOutDesignFrameLine));
}

void MultiColTreeView::updateRowHeight()
{
    const ZWFontMetrics *metrics = context() ? context()->fontMetrics(-12) : nullptr;
    const int h = metrics ? metrics->horizontalAdvance(QLatin1Char('i')) + metrics->lineSpacing()
                          : fontMetrics().horizontalAdvance(QLatin1Char('i')) + fontMetrics().lineSpacing();
    // The taller of text and icon decides: a line of 16 plus 4 for the narrow letter against an
    // icon of 24 gives 24, and a frame of 1 makes it 26.
    treeDelegate()->setRowHeight(std::max(h, recordIconPixels()) + 2 * m_frameWidth);
    // Every row unfolded, under the column titles: a dialog showing the list fits it whole.
    int rows = 0;
    for (QModelIndex row = m_listModel->index(0, 0); row.isValid(); row = m_listModel->nextInDisplayOrder(row))
        ++rows;
    const int titles = QTreeView::header()->isHidden() ? 0 : QTreeView::header()->sizeHint().height();
    // Ten rows of 26 under titles of 22 with a frame of 1 ask for 260 + 22 + 2 = 284. An empty
    // list is given the height of one row.
    setPreferredHeight(treeDelegate()->rowHeight() * std::max(rows, 1) + titles + 2 * m_frameWidth);
    scheduleDelayedItemsLayout();
}

void MultiColTreeView::processModelUpdate(GlobalContext::ContextModelType type,
                                          GlobalContext::ContextChangeType change, const QString &name)
{
    if (type == GlobalContext::ClientConfiguration) {
        // The pixel size includes a scale factor taken from the context, so it is worked out again
        // when the configuration changes.
        if (const int pixels = recordIconPixels())
            setIconSize(QSize(pixels, pixels));
    } else if (type == GlobalContext::Buttons) {
        treeDelegate()->applyButtonDesign();
        viewport()->update();
    }
    TreeView::processModelUpdate(type, change, name);
}

void MultiColTreeView::processUpdateRowSelection(const QModelIndex &index, bool selected)
{
    if (selectionModel() && index.isValid())
        selectionModel()->select(index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// The header fills in what it knows of the click; the copy is completed with this window, the
// section and the kind. The section is counted from 0 here, while the list column in a row event
// is counted from 1.
void MultiColTreeView::processHeaderElementTriggered(int section, const bcallTyp &event)
{
    bcallTyp completed = event;
    put<quint32>(completed, EventRecord::Window, widgetId());
    put<quint32>(completed, EventRecord::MouseWindow, widgetId());
    put<qint32>(completed, EventRecord::Element, section);
    put<qint32>(completed, EventRecord::SecondElement, section);
    completed.bytes[EventRecord::Source] = char(ListSource);
    completed.bytes[EventRecord::Kind] = char(FoldOutHeaderClick);
    emit sendEvent(completed);
}

MultiColTreeView::~MultiColTreeView() = default;

// A stored size wins once it is valid and not empty; until then the list asks for the size it has.
QSize MultiColTreeView::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return stored.isValid() && !stored.isEmpty() ? stored : viewport()->size();
}

QSize MultiColTreeView::minimumSizeHint() const
{
    // A fold-out list shows its rows unfolded as they stand; it is not narrowed to a tree's least.
    return ContentWindowBase::minimumSizeHint();
}

// Points into the list record held here, so it must not be kept beyond the next f/8 record, which
// replaces that object.
const char *MultiColTreeView::windowRecord() const
{
    return m_listRecord->getPackage();
}

// The record names the open icon first and the closed one second; a missing name comes back empty.
QString MultiColTreeView::closedBranchIconName() const
{
    return m_listRecord->texts(IconNameField).value(1);
}

QString MultiColTreeView::openBranchIconName() const
{
    return m_listRecord->texts(IconNameField).value(0);
}

QString MultiColTreeView::branchIconRequester() const
{
    return krsGlobals::commandName('f', 8) + QStringLiteral(", evnr = ") + QString::number(widgetId());
}

// A click column is valid below the column count, and -1 stands for the whole row. With 3 columns
// a click column of 3 is reset to -1, so row events then carry the text of the row instead of one
// cell. The correction is made without a context too, but the warning needs its texts.
void MultiColTreeView::checkClickColumn()
{
    const qint8 click = m_listRecord->value<qint8>(ListClickColumn);
    const int columns = m_listRecord->value<quint8>(ListRecord::ColumnCount);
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

// Either sign is enough, the display mode or the bit in the window part. Nothing here takes the
// dialog state back when a later record lacks both.
void MultiColTreeView::applyDialogDisplay()
{
    if (m_listRecord->value<quint8>(ListDisplayMode) == FoldOutDialogDisplay
        || (m_listRecord->value<quint8>(ListRecord::WindowBlock + WwinDialogFlags) & FoldOutDialogWindow))
        setDialogContent();
}

void MultiColTreeView::applyFolding()
{
    if (m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) & FoldAll)
        collapseAll();
    else
        expandAll();
}

// The queue holds persistent indexes, which follow their rows when others are inserted or removed;
// a row that has gone meanwhile leaves an invalid index and is passed over.
void MultiColTreeView::collapseSavedNodes()
{
    for (const QPersistentModelIndex &index : qAsConst(m_toFold))
        if (index.isValid())
            collapse(index);
    m_toFold.clear();
}

void MultiColTreeView::processSaveCollapseNode(const QModelIndex &index)
{
    m_toFold.append(QPersistentModelIndex(index));
    setNeedsRepaint(true);
}

// Returns whether the record was handled. The model's answer is the starting value, which many
// branches replace because the view itself carries out the function. Records outside the groups
// tested below are refused with a message, whatever the model answered.
bool MultiColTreeView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("fList %1: no record").arg(widgetId());
        return false;
    }
    // The model comes first, so that rows looked up, marked or counted below are those that stand
    // after this record.
    bool result = m_listModel->processIncomingData(package, &errMessage);
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    CustomHeaderBarInterface *bar = ContentWindowBase::header();
    if (group == 'f' && number == 8) {
        m_listRecord = listOf(package);
        // A new list record asks for its folding to be applied at the next showing; row function
        // 14 withdraws that.
        m_applyFolding = true;
        const quint8 function = m_listRecord->value<quint8>(ListRecord::WindowFunction);
        // Functions 1, 6 and 8 renew the window part. Function 6 then stops after the icon size,
        // while 1 and 8 go on through the layout that function 5 uses as well.
        switch (function) {
        case 1:
        case 6:
        case 8:
            setWindowRecord(m_listRecord->getPackage() + ListRecord::WindowBlock);
            if (bar) {
                bar->setWindowRecord(m_listRecord->getPackage() + ListRecord::WindowBlock,
                                     m_listRecord->getPackage() + ListWindowButtons);
                // List records can come repeatedly for the same bar; the unique connection keeps
                // one click on it from being sent several times.
                connect(bar->headerObject(), SIGNAL(sendEvent(bcallTyp)), this, SIGNAL(sendEvent(bcallTyp)),
                        Qt::UniqueConnection);
            }
            if (function == 6) {
                if (const int pixels = (m_listRecord->value<quint8>(ListRecord::LayoutFlagsA) & FoldOutIconsApply)
                                           ? recordIconPixels()
                                           : 0)
                    setIconSize(QSize(pixels, pixels));
                // Leaves before the layout below, so folding, column widths and rows stay as they
                // are.
                return result;
            }
            Q_FALLTHROUGH();
        case 5: {
            if (bar)
                bar->setTitelTexts(m_listRecord->text(5), QString());
            const quint8 flagsA = m_listRecord->value<quint8>(ListRecord::LayoutFlagsA);
            CustomTreeItemDelegate *delegate = treeDelegate();
            delegate->setIconFrame(flagsA & FoldOutIconFrame);
            delegate->setCellFrame(!(flagsA & FoldOutNoCellFrame));
            const double margin = m_listRecord->value<double>(FoldOutIconMargin);
            // A margin that is not above 0 and below 1000 mm, or is not a number, counts as none.
            delegate->setIconMargin(context() && margin > 0.0 && margin < 1000.0 ? context()->mmToPixelX(margin) : 0);
            delegate->setIconInset(flagsA & FoldOutIconInset);
            if (flagsA & FoldOutIconsApply) {
                if (const int pixels = recordIconPixels())
                    setIconSize(QSize(pixels, pixels));
            } else {
                setIconSize(QSize(0, 0));
            }
            delegate->setListModel(m_listModel);
            // Frames and icons of this record decide the rows' height from now on.
            updateFrameWidth();
            updateRowHeight();
            if (function != 1)
                emit makeImportantWindow(widgetId());
            applyDialogDisplay();
            checkClickColumn();
            QTreeView::header()->setVisible(!(m_listRecord->value<quint8>(ListRecord::LayoutFlagsA) & HeaderHidden));
            // A record announcing no rows empties the list; with another count the rows present
            // stay.
            if (m_listRecord->value<qint32>(ListRowCount) == 0)
                m_listModel->removeAllRows();
            // Folding comes before the widths, because a column without a width of its own is
            // fitted to the rows that are unfolded at that moment.
            applyFolding();
            applyColumnWidths();
            if (function == 5) {
                // Has to follow applyFolding, whose expandAll would open the queued nodes again.
                collapseSavedNodes();
                emit showWindow();
            }
            return true;
        }
        case 2:
        case 7:
            // Functions 2 and 7 both close the window; the second argument tells the receiver
            // which of them it was.
            emit notifyToCloseWindow(widgetId(), function == 7);
            return true;
        case 3:
            return result;
        case 4:
            emit hideWindow();
            return true;
        case 22: {
            // Read as a signed byte: a negative column is passed to the sort indicator, but the
            // rows are not sorted.
            const int column = m_listRecord->value<qint8>(ListRecord::SortColumn);
            const Qt::SortOrder order =
                m_listRecord->value<quint8>(ListRecord::SortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder;
            QTreeView::header()->setSortIndicatorShown(true);
            QTreeView::header()->setSortIndicator(column, order);
            if (column >= 0)
                m_listModel->sort(column, order);
            return true;
        }
        default:
            errMessage = context() ? context()->msgFunctionNotImplemented(
                                         ListWindowName, widgetId(), QStringLiteral("flist.wwin.fkt = ")
                                                                     + QString::number(function))
                                   : QStringLiteral("flist.wwin.fkt = ") + QString::number(function);
            return false;
        }
    }
    if (group == 'f' && number == 9) {
        // The window function is handled here and the row function in the switch below, so a
        // record with both has both carried out.
        const quint8 function = package->value<quint8>(FoldOutFunction);
        if (function == 2 || function == 7) {
            emit notifyToCloseWindow(widgetId(), function == 7);
            result = true;
        } else if (function == 5) {
            applyFolding();
            applyColumnWidths();
            emit showWindow();
            emit makeImportantWindow(widgetId());
            result = true;
        }
        const QModelIndex row = m_listModel->findIndex(package->value<qint32>(FoldOutRowInd), 0);
        switch (package->value<quint8>(FoldOutListFunction)) {
        case 2:
        case 12:
            // Function 12 marks the row in any case, function 2 only when the record's marked byte
            // is above 0; both bring the row to the centre. An unknown ind changes nothing, though
            // function 12 still counts as handled.
            if (row.isValid()) {
                if (package->value<quint8>(FoldOutRowMarked) > 0 || package->value<quint8>(FoldOutListFunction) == 12)
                    m_listModel->setRowMarked(row, true);
                scrollTo(row, QAbstractItemView::PositionAtCenter);
            }
            if (package->value<quint8>(FoldOutListFunction) == 12)
                result = true;
            break;
        case 6:
            if (bar) {
                const char *data = package->getPackage() + FoldOutRowData;
                // The text ends with the record or with the data area, whichever comes first: a
                // record of 128 bytes leaves 100 bytes of title.
                const int n = std::min(FoldOutRowDataSize, package->recordSize() - FoldOutRowData);
                bar->setTitelTexts((package->cms() & 0x01) ? krsGlobals::readTextFieldUtf8(data, n)
                                                           : krsGlobals::readTextField(data, n),
                                   QString());
                result = true;
            }
            break;
        case 7:
        case 8: {
            const bool on = package->value<quint8>(FoldOutListFunction) == 7;
            m_listModel->markAll(on);
            emit showIssue(InteractionModel(QString(), on ? AllMarkedText : NoneMarkedText, krsGlobals::Information));
            result = true;
            break;
        }
        case 9:
            if (m_listModel->rowCount() > 0) {
                m_listModel->toggleRange(m_listModel->index(0, 0),
                                         m_listModel->index(m_listModel->rowCount() - 1, 0));
                result = true;
            }
            emit showIssue(InteractionModel(QString(), MarksInvertedText, krsGlobals::Information));
            break;
        case 10:
            if (row.isValid())
                m_listModel->markRange(m_listModel->index(0, 0), row, true);
            result = true;
            break;
        // The range runs to the last row of the display order, which may be a child deep below the
        // last top row.
        case 11:
            if (row.isValid())
                m_listModel->markRange(row, lastRowInDisplayOrder(), true);
            result = true;
            break;
        case 13:
            m_listModel->setRowMarked(row, false);
            result = true;
            break;
        case 14:
            // The folds then stay as they are at the next showing, until another list record sets
            // the flag again.
            m_applyFolding = false;
            break;
        case 15:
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
        // The queued folds come last, after the row function of the same record and after
        // applyFolding above.
        if (function == 5) {
            collapseSavedNodes();
            viewport()->update();
        }
        // The model may have left a message for a function that it does not know but the view has
        // carried out.
        if (result)
            errMessage.clear();
        return result;
    }
    if (group == 'g' && number == 3 && bar) {
        // The record is passed on to the header bar; when the bar does not take it, the message
        // names the element read at offset 20.
        if (bar->processButtonState(package->getPackage()))
            return true;
        errMessage = context() ? context()->msgUnknownElement(ListWindowName, widgetId(), QStringLiteral("headerButton"),
                                                              package->value<qint32>(20), QString())
                               : QStringLiteral("headerButton");
        return false;
    }
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    // Reached by the groups not handled above, and by a button record when there is no header bar.
    errMessage = context() ? context()->msgGroupNotProcessed(ListWindowName, widgetId())
                           : QStringLiteral("fList %1").arg(widgetId());
    return false;
}

bool MultiColTreeView::showContent()
{
    // The record's marked row is brought into view at the first showing only, so a later one
    // leaves the person's scroll position alone.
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
    // Read before the base class shows the window, since wasShownOnce may answer differently
    // afterwards.
    const bool first = !wasShownOnce();
    const bool shown = TreeView::showContent();
    // After the tree window's first show, which fits the first column to its content.
    if (first)
        applyColumnWidths();
    return shown;
}

void MultiColTreeView::repaintContent(QList<QObject *> *objects)
{
    // Queued folds are carried out before the repaint, so that it draws the rows in their folded
    // state.
    collapseSavedNodes();
    TreeView::repaintContent(objects);
}

// Reports a row as chosen. The click code goes into the mouse state, 6 for a double click and 0
// otherwise. The index decides the column and, unless the whole row is sent, also the text.
void MultiColTreeView::sendRowEvent(const QModelIndex &index, quint8 button, quint8 clickCode,
                                    Qt::KeyboardModifiers modifiers)
{
    const int ind = index.data(TableModelItem::IndRole).toInt();
    bcallTyp event = emptyEvent(EventRecord::Size);
    put<quint32>(event, EventRecord::Window, widgetId());
    put<qint32>(event, EventRecord::Element, ind);
    event.bytes[EventRecord::Source] = char(ListSource);
    event.bytes[EventRecord::Kind] = char(RowChosen);
    put<quint32>(event, EventRecord::MouseWindow, widgetId());
    event.bytes[EventRecord::Button] = char(button);
    event.bytes[EventRecord::MouseState] = char(clickCode);
    event.bytes[EventRecord::Modifiers] = char(modifierCode(modifiers));
    // Counted from 1: a click in column 0 is sent as 1.
    event.bytes[EventRecord::ListColumn] = char(index.column() + 1);
    put<qint32>(event, EventRecord::SecondElement, ind);
    // With -1 the text of the whole row is sent, otherwise that of the cell the index names. A
    // double click has already moved the index to the click column, while a single click sends the
    // cell under the mouse.
    if (m_listRecord->value<qint8>(ListClickColumn) == -1)
        m_listModel->copyRowToBuffer(index, event.bytes + EventRecord::Text, EventRecord::TextSize);
    else
        krsGlobals::writeTextField(index.data().toString(), event.bytes + EventRecord::Text, EventRecord::TextSize);
    // A left click also marks its row unless the record says that marks are kept as they are. The
    // mark is set before the event goes out, so receivers find it in place.
    if (button == 1 && !(m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) & KeepMarks))
        m_listModel->setRowMarked(index, true);
    emit sendEvent(event);
}

void MultiColTreeView::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    if (ignoresMouse())
        return;
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Level, children and fold state are asked of the first column, whichever column was pressed.
    index = index.sibling(index.row(), 0);
    m_pressFolded = false;
    const int level = index.data(TableModelItem::LevelRole).toInt();
    // The fold area grows with the level: with an indentation of 20, a row of level 2 folds on a
    // press at x from 0 to 59. Rows without children do not fold, so a press there stays an
    // ordinary click.
    if (event->pos().x() < indentation() * (level + 1) && event->button() == Qt::LeftButton
        && m_listModel->hasChildren(index)) {
        const bool wasExpanded = isExpanded(index);
        setExpanded(index, !wasExpanded);
        // A fold event carries no text: the record ends where its text would start.
        bcallTyp fold = emptyEvent(EventRecord::Text);
        put<quint32>(fold, EventRecord::Window, widgetId());
        put<qint32>(fold, EventRecord::Element, index.data(TableModelItem::IndRole).toInt());
        fold.bytes[EventRecord::Source] = char(ListSource);
        fold.bytes[EventRecord::ListColumn] = 1;
        // The kind names the state after the press: a row that was unfolded is reported as folded.
        fold.bytes[EventRecord::Kind] = char(wasExpanded ? RowFolded : RowUnfolded);
        emit sendEvent(fold);
        // The release and a double click that belong to this press check the flag and return, so
        // folding a row does not choose it too.
        m_pressFolded = true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifiers are compared as a whole, so Shift and Control held together start no marking.
    // The snapshot is taken at the press because a drag that shrinks again needs the marks from
    // before it.
    if (markingMode() && event->buttons() == Qt::LeftButton
        && (modifiers == Qt::ShiftModifier || modifiers == Qt::ControlModifier))
        // Rows the server marked count as well as rows the user marked.
        m_dragSnapshot = m_listModel->rowsShownMarked();
}

void MultiColTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    if (m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) == 0)
        QTreeView::mouseReleaseEvent(event);
    // Set by the press that folded a row; the next press on a row clears it.
    if (m_pressFolded)
        return;
    const QModelIndex index = indexAt(event->pos());
    // markByClick also sends waiting marks on an ordinary click, so they go out before the event
    // for the chosen row.
    if (markByClick(event, index) || !index.isValid())
        return;
    QTreeView::setCurrentIndex(index);
    sendRowEvent(index, ZWQeevent::mouseButton(event->button()), 0, event->modifiers());
}

// Answers true when the release belonged to marking, in which case the caller sends no row event.
// Control toggles one row. Shift works in pairs: the first click marks its row and sets an anchor,
// the second marks from the anchor to its own row and ends the range.
bool MultiColTreeView::markByClick(QMouseEvent *event, const QModelIndex &index)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (markingMode() && event->button() == Qt::LeftButton
        && (modifiers == Qt::ShiftModifier || modifiers == Qt::ControlModifier)) {
        // The position differs from the origin only after mouseMoveEvent has marked during a drag,
        // so it tells a drag from a click.
        if (m_lastMousePosition != QPoint(0, 0)) {
            // The release that ends a marking drag leaves the marks as the drag set them.
            m_firstAnchor = QPersistentModelIndex();
            m_secondAnchor = QPersistentModelIndex();
            m_dragSnapshot.clear();
        } else if (modifiers == Qt::ControlModifier) {
            m_listModel->toggleRowMark(index);
        } else if (!m_firstAnchor.isValid()) {
            m_firstAnchor = index;
            m_listModel->setRowMarked(index, true);
        } else {
            // Off the rows there is no second row to mark up to, but the range ends all the same.
            if (index.isValid()) {
                m_secondAnchor = index;
                markBetweenAnchors(true);
            }
            m_firstAnchor = QPersistentModelIndex();
            m_secondAnchor = QPersistentModelIndex();
            m_dragSnapshot.clear();
        }
        m_lastMousePosition = QPoint(0, 0);
        return true;
    }
    // An ordinary click ends the marking, and the collected marks are sent at this point.
    if (markingMode())
        sendQueuedMarks();
    m_lastMousePosition = QPoint(0, 0);
    return false;
}

void MultiColTreeView::mouseMoveEvent(QMouseEvent *event)
{
    TreeView::mouseMoveEvent(event);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (ignoresMouse() || !markingMode() || event->buttons() != Qt::LeftButton
        || (modifiers != Qt::ShiftModifier && modifiers != Qt::ControlModifier))
        return;
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    index = index.sibling(index.row(), 0);
    if (!m_firstAnchor.isValid()) {
        m_firstAnchor = index;
        // The first row is toggled, and the value that comes back holds for the whole drag: it
        // decides whether the rows passed over are marked or unmarked.
        m_dragMode = m_listModel->toggleRowMark(index);
    } else if (index != m_secondAnchor) {
        // The old range is taken back before the new one is drawn; otherwise rows would keep the
        // drag's mark after the mouse had turned back.
        if (m_secondAnchor.isValid())
            restoreOutsideRange();
        m_secondAnchor = index;
        markBetweenAnchors(m_dragMode);
    }
    m_lastMousePosition = event->pos();
}

// Undoes the drag between the two anchors. Example: a drag marks rows 2 to 5, and row 4 was marked
// before the press. When the mouse returns to row 3, rows 2 to 5 are unmarked, row 4 is marked
// again from the snapshot, and the caller then marks rows 2 to 3.
void MultiColTreeView::restoreOutsideRange()
{
    // The drag may run upwards, and the walk below only goes forward, so the upper anchor has to
    // be found first.
    const bool firstAbove = MultiColTreeModel::comesBefore(m_firstAnchor, m_secondAnchor);
    const QModelIndex upper = firstAbove ? m_firstAnchor : m_secondAnchor;
    const QModelIndex lower = firstAbove ? m_secondAnchor : m_firstAnchor;
    QSet<QPersistentModelIndex> range;
    for (QModelIndex row = upper; row.isValid(); row = m_listModel->nextInDisplayOrder(row)) {
        range.insert(QPersistentModelIndex(row));
        if (row == lower)
            break;
    }
    markBetweenAnchors(!m_dragMode);
    // The range is drawn again at once; rows it gives back take the marks they had at the press.
    QSet<QPersistentModelIndex> restore;
    for (const QPersistentModelIndex &row : qAsConst(range))
        if (m_dragSnapshot.contains(row) == m_dragMode)
            restore.insert(row);
    m_listModel->setMarks(restore, m_dragMode);
}

// Goes from the last top row to its last child, and on until a row has no children. An empty list
// gives an invalid index.
QModelIndex MultiColTreeView::lastRowInDisplayOrder() const
{
    QModelIndex last;
    for (QModelIndex parent; m_listModel->rowCount(parent) > 0;) {
        last = m_listModel->index(m_listModel->rowCount(parent) - 1, 0, parent);
        parent = last;
    }
    return last;
}

bool MultiColTreeView::markingMode() const
{
    return m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) & MarkingMode;
}

void MultiColTreeView::markBetweenAnchors(bool value)
{
    if (!m_firstAnchor.isValid() || !m_secondAnchor.isValid())
        return;
    // markRange is given the upper row first, so the anchors change places when the drag ran
    // upwards. Without both anchors nothing is marked.
    if (MultiColTreeModel::comesBefore(m_secondAnchor, m_firstAnchor))
        m_listModel->markRange(m_secondAnchor, m_firstAnchor, value);
    else
        m_listModel->markRange(m_firstAnchor, m_secondAnchor, value);
}

// Splits the marked inds into records of at most MarksPerRecord each and queues them. Nothing is
// queued while no row is marked or the marks have not changed.
void MultiColTreeView::collectMarkedRows()
{
    if (!m_listModel->hasMarkedRows() || !m_listModel->takeMarksChanged())
        return;
    const QList<int> inds = m_listModel->markedIndsInRowOrder();
    for (int start = 0; start < inds.size(); start += MarksPerRecord) {
        const int count = qMin(MarksPerRecord, inds.size() - start);
        bcallTyp record;
        std::memset(record.bytes, 0, MarkRecordSize);
        record.setHeader(MarkRecordSize, 'e', 6);
        put<quint32>(record, EventRecord::Window, widgetId());
        // Only the first record in the queue carries 1, which tells where a new set of marks
        // begins; the records that continue it carry 0.
        record.bytes[MarkFirst] = char(m_queuedMarks.isEmpty() ? 1 : 0);
        put<qint32>(record, MarkCount, count);
        // Four bytes per ind, so the third one stands at 20 + 8 = 28.
        for (int i = 0; i < count; ++i)
            put<quint32>(record, MarkInds + 4 * i, quint32(inds.at(start + i)));
        m_queuedMarks.append(record);
    }
}

void MultiColTreeView::sendQueuedMarks()
{
    collectMarkedRows();
    // The queue is copied and emptied before sending, so a receiver that leads back here does not
    // send the same records twice.
    const QList<bcallTyp> queued = m_queuedMarks;
    m_queuedMarks.clear();
    for (const bcallTyp &record : queued)
        emit sendEvent(record);
}

bool MultiColTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QTreeView::header()->viewport()) {
        // A drag on a section edge or a double click on it: the user resizes a column.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_headerHeld = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerHeld = false;
        return TreeView::eventFilter(watched, event);
    }
    // The release of a key, whichever it is, ends a range begun with Shift or Control: the anchors
    // go, the collected marks are sent, and the snapshot is dropped last.
    if (watched == this && event->type() == QEvent::KeyRelease) {
        m_firstAnchor = QPersistentModelIndex();
        m_secondAnchor = QPersistentModelIndex();
        if (markingMode())
            sendQueuedMarks();
        m_dragSnapshot.clear();
    }
    return TreeView::eventFilter(watched, event);
}

void MultiColTreeView::sectionResized()
{
    // Only what the user does on the header is reported, not the widths the window sets itself.
    if (m_headerHeld)
        m_resizeTimer->start();
}

// Sets each column from the record's millimetres or, without a usable width, from its content. The
// list is never given more than MaxListColumns widths, since the record has no room for others.
void MultiColTreeView::applyColumnWidths()
{
    cancelPendingFit();
    GlobalContext *g = context();
    if (!g)
        return;
    QHeaderView *header = QTreeView::header();
    const bool blank = m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) & BlankAfterColumns;
    const int blankWidth = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int columns = qMin(m_listModel->columnCount(), MaxListColumns);
    for (int column = 0; column < columns; ++column) {
        const double mm = m_listRecord->value<double>(ListColumnWidthsMm + 8 * column);
        // A column sized by its content shows its whole title too.
        const int content = qMax(sizeHintForColumn(column), header->isHidden() ? 0 : header->sectionSizeHint(column));
        // The extra blank applies only to a width taken from the content; a width from the record
        // replaces this value whole.
        int width = content + (blank ? blankWidth : 0);
        // Whole millimetres; a width that is not a number or not positive leaves the content's.
        if (mm > 0.0 && mm < 1.0e6)
            width = column == 0 ? qMax(content, g->mmToPixelX(std::floor(mm))) : g->mmToPixelX(std::floor(mm));
        // A column with neither content nor a given width keeps its present size.
        if (width > 0)
            header->resizeSection(column, width);
    }
    // Both sums follow the loop, since the preferred width adds up the column widths just set.
    updatePreferredWidth();
    updateRowHeight();
}

int MultiColTreeView::sizeHintForColumn(int column) const
{
    // The cells keep a narrow character's room at either side of their text and icons, more
    // than the item view's own margins: without it a column fitted to its content cut the last
    // letter of its widest text.
    const ZWFontMetrics *metrics = context() ? context()->fontMetrics(-12) : nullptr;
    const int inset = metrics ? metrics->narrowWidth() : fontMetrics().horizontalAdvance(QLatin1Char('i'));
    const int content = TreeView::sizeHintForColumn(column);
    // A content of 80 with an inset of 4 gives 88. Zero or a negative value means nothing was
    // measured and is passed on without the inset.
    return content > 0 ? content + 2 * inset : content;
}

// Runs when the resize timer ends and reports the widths in millimetres, as the list record gives
// them. The count byte stops at 255, and at most MaxReportedWidths values are written, column 2 at
// 16 + 16 = 32. Without a context the widths are sent as 0.
void MultiColTreeView::finishedResizeSections()
{
    bcallTyp record;
    std::memset(record.bytes, 0, WidthRecordSize);
    record.setHeader(WidthRecordSize, 'e', 7);
    put<quint32>(record, EventRecord::Window, widgetId());
    const int columns = m_listModel->columnCount();
    record.bytes[WidthCount] = char(quint8(qMin(columns, 255)));
    QHeaderView *header = QTreeView::header();
    for (int column = 0; column < qMin(columns, MaxReportedWidths); ++column) {
        const double width = context() ? context()->pixelToMmX(header->sectionSize(column)) : 0.0;
        put<double>(record, WidthValues + 8 * column, width);
    }
    emit sendEvent(record);
}

void MultiColTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (ignoresMouse()) {
        event->ignore();
        return;
    }
    if (m_listRecord->value<quint8>(ListRecord::LayoutFlagsB) == 0)
        TreeView::mouseDoubleClickEvent(event);
    // The second press may have folded the row again, and such a double click chooses nothing.
    if (m_pressFolded)
        return;
    QModelIndex index = indexAt(event->pos());
    if (markByClick(event, index) || !index.isValid())
        return;
    const int click = m_listRecord->value<qint8>(ListClickColumn);
    // With a click column of 2, a double click anywhere in the row sends the text of column 2. A
    // value of -1, or one beyond the columns, leaves the cell that was hit.
    if (click >= 0 && click < m_listRecord->value<quint8>(ListRecord::ColumnCount) && index.column() != click)
        index = index.sibling(index.row(), click);
    if (!index.isValid())
        return;
    sendRowEvent(index, ZWQeevent::mouseButton(event->button()), 6, event->modifiers());
}

void MultiColTreeView::activateCurrent()
{
    const QModelIndex index = QTreeView::currentIndex();
    // The keyboard's choice is sent like a plain left click, button 1 without modifiers, so it
    // marks the row under the same condition as a click does.
    if (index.isValid())
        sendRowEvent(index, 1, 0, Qt::NoModifier);
}
