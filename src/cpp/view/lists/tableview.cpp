/*
 * Shows a server's list as a table window and reports back what the person does with it. Incoming
 * packages go to the list model first; after that a new list record replaces m_listRecord, the
 * source of the layout, sort, click and search settings, or a row, button or size package is acted
 * on. A sorting and filtering model stands between list model and view, so row numbers come in two
 * kinds: m_currentRow and the search matches count source rows, the mouse code and scrolling count
 * shown rows. Columns are laid out before the sort, and the current row is scrolled to after it.
 * Click, key and search events are built in one shared buffer, m_event, which is cleared before
 * each is filled.
 */
#include "view/lists/tableview.h"

#include "engine/dynamiczwstyle.h"
#include "model/zwfontmetrics.h"
#include "records/zwqflist.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gelement.h"
#include "view/lists/customitemdelegate.h"
#include "view/lists/headerview.h"
#include "view/lists/listfields.h"
#include "view/lists/listfocusmanager.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/lists/zwqtablemodel.h"
#include "view/windows/customheaderbarinterface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace LF = ListFields;

namespace {

const QString TableWindowName = QStringLiteral("fList");
// This and the next constant are byte offsets into the design model, where a double in millimetres
// is read; processDesignModel turns both into pixels.
constexpr int TableDesignIconSize = 328;
constexpr int TableDesignFrameLine = 368;
// Byte offset within the list record of the second block handed to the header bar, counted from
// the start of the window block.
constexpr int TableHeaderButtons = LF::WindowBlock + 680;
constexpr int EventSize = 368;

// Copies byte by byte, because the offsets in a record need not suit the alignment of the value's
// type. The caller must keep offset plus size within the record.
void putValue(bcallTyp &record, int offset, const void *value, size_t size)
{
    std::memcpy(record.bytes + offset, value, size);
}

// The type argument decides how many bytes are written, so callers name it outright:
// putField<quint32> writes four bytes whatever integer type the passed expression has.
template <typename T>
void putField(bcallTyp &record, int offset, T value)
{
    putValue(record, offset, &value, sizeof value);
}

// Packs the modifiers into one byte for key events, one bit each, so that combinations survive:
// Shift with Ctrl gives 2 | 1 = 3. Click events use the same numbers but keep a single modifier,
// see the end of fillClickEvent.
quint8 eventModifiers(Qt::KeyboardModifiers modifiers)
{
    quint8 result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= 2;
    if (modifiers & Qt::AltModifier)
        result |= 4;
    if (modifiers & Qt::ControlModifier)
        result |= 1;
    if (modifiers & Qt::MetaModifier)
        result |= 0x10;
    return result;
}

} // namespace

// Without a list record a default ZWQflist stands in, so m_listRecord is never null and the
// methods read it without asking.
TableView::TableView(uint windowId, int appId, const ZWQbcflist *listRecord, GlobalContext *context,
                     QWidget *parent, int flag)
    : QTableView(parent),
      ContentWindowBase(windowId, appId, context, flag),
      m_listRecord(listRecord ? std::make_unique<ZWQflist>(listRecord->getPackage()) : std::make_unique<ZWQflist>())
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("TableView %1").arg(windowId));
    // The model gets no parent here; its deletion is arranged in setModel, so that it outlives the
    // view that still reads from it.
    m_listModel = new ZWQTableModel(appId, context, m_listRecord.get()); // deleted after the view
    m_delegate = new CustomItemDelegate(context, appId, this);
    m_delegate->setObjectName(QStringLiteral("CustomItemDelegate in Liste %1").arg(windowId));
    setItemDelegate(m_delegate);
    m_delegate->setIconFrame(m_listRecord->value<quint8>(LF::FlagsA) & LF::IconFrame);
    setWordWrap(false);
    m_header = new HeaderView(Qt::Horizontal, this);
    setHorizontalHeader(m_header);
    // Gives m_event its header once at the start; the methods that fill it call this again for
    // every event.
    resetTemplate();
    setVisible(false);
    setAutoFillBackground(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_header->setSectionsClickable(false);
    m_header->setStretchLastSection(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(false);
    connect(m_header, &HeaderView::sectionDidChangeSize, this, &TableView::finishedResizeSections);
    connect(m_header, &HeaderView::sectionTriggered, this, &TableView::processHeaderElementTriggered);
    // A click on a header title takes two ways: first to the slot that changes the search column,
    // then through the view's own signal of the same name back to the header, which marks the
    // section. The view's signal alone does not reach the slot, so code that emits it merely moves
    // the mark.
    connect(m_header, &HeaderView::notifySectionSelectedForSearch, this, &TableView::processHeaderSelectSearchColumn);
    connect(m_header, &HeaderView::notifySectionSelectedForSearch, this, &TableView::notifySectionSelectedForSearch);
    connect(this, &TableView::notifySectionSelectedForSearch, m_header, &HeaderView::processSectionSelectedForSearch);
    verticalHeader()->hide();
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both the view and its header need the style set: titleWidth asks the header's style for its
    // inset and falls back to a pixel metric when it is of another class.
    if (DynamicZWStyle *style = context ? context->getStyle() : nullptr) {
        setStyle(style);
        m_header->setStyle(style);
    }
    setShowGrid(false);
    if (context) {
        connect(context, &GlobalContext::notifyModelReceived, this, &TableView::processModelUpdate);
        connect(context, &GlobalContext::notifyIconReceived, this, &TableView::processIconUpdate,
                Qt::UniqueConnection);
    }
    updatePalette();
    m_delegate->applyColors();
    viewport()->update();
    processFontModel();
    processDesignModel();
    m_delegate->applyButtonDesign();
    setTextElideMode(Qt::ElideRight);
    applyDialogDisplay();
    // The program's style elides a title that does not fit, inside its own inset; the header's
    // own eliding took its margins off twice more and cut titles that fit.
    m_header->setTextElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    // Comes after the font and design steps, since it lays out the columns at once through
    // processDataModelChanged and needs the m_narrowWidth, m_blankWidth and m_frameSpacing they
    // have just stored.
    setModel(m_listModel);
    m_focusManager = new ListFocusManager(context, this); // owned by the view
    m_focusManager->setObjectName(QStringLiteral("ItemView FocusManager %1").arg(windowId));
    setOwnFocusManager(m_focusManager);
    // From here on the focus manager sees the view's events before the view itself does; the
    // destructor takes the filter off again.
    installEventFilter(m_focusManager);
}

TableView::~TableView()
{
    // The widget's own destruction still sends events (the hide), which the focus manager must
    // not take for a list that is no longer one.
    removeEventFilter(m_focusManager);
    // Asks for the model's deletion by way of deleteLater, which waits for the event loop; the
    // model is therefore still there while the base classes take the view apart.
    emit notifyRemoveModel();
}

// Hides QTableView's method of the same name: the given model becomes the source, and the table
// itself is given a new SortFilterModel that belongs to the view. A null model changes nothing.
void TableView::setModel(ZWQTableModel *model)
{
    if (!model)
        return;
    m_filterModel = new SortFilterModel(this);
    m_filterModel->setObjectName(QStringLiteral("FilterModel"));
    // A new SortFilterModel starts out minding case; the list's search starts out ignoring it,
    // until the search flags or the person say otherwise.
    m_filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(model, &ZWQTableModel::sendEvent, this, &TableView::sendEvent);
    m_filterModel->setSourceModel(model);
    model->setObjectName(QStringLiteral("sourceModel"));
    QTableView::setModel(m_filterModel);
    // Two signals lead to the model's deletion, the destructor's own and QObject's destroyed. Both
    // firing does no harm, because repeated deleteLater calls delete an object once.
    connect(this, &TableView::notifyRemoveModel, model, &QObject::deleteLater);
    connect(this, &QObject::destroyed, model, &QObject::deleteLater);
    // Only now is there a column count to lay out, so the first widths and row heights are worked
    // out here.
    processDataModelChanged();
}

// The pointer belongs to the current list record. The next list package puts another record in its
// place, so a caller should fetch it anew and not keep it.
const char *TableView::windowRecord() const
{
    return m_listRecord->getPackage();
}

// One byte of the window block holds both answers: bit 0x10 fixes the height, bit 0x08 the width.
bool TableView::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = m_listRecord->value<quint8>(LF::WindowBlock + 14);
    return orientation == Qt::Vertical ? (flags & 0x10) : (flags & 0x08);
}

QSize TableView::sizeHint() const
{
    // The stored size gets its width from applyColumnLayout and its height from updateRowHeights.
    // While either side is zero or less it counts as empty, and the viewport's present size is
    // answered instead.
    const QSize stored = storedSizeHint();
    return stored.isValid() && !stored.isEmpty() ? stored : viewport()->size();
}

QSize TableView::minimumSizeHint() const
{
    // expandedTo takes the larger value of each side by itself, so the result can have its width
    // from the preferred size and its height from the stored minimum.
    QSize size = preferredSize();
    const QSize stored = storedMinimumSizeHint();
    if (stored.isValid() && !stored.isEmpty())
        size = size.expandedTo(stored);
    return size;
}

bool TableView::isMultiMark() const
{
    return m_listRecord->value<quint8>(LF::FlagsB) & LF::MultiMark;
}

void TableView::resetTemplate()
{
    // The clearing has to come before setHeader, which writes into the same bytes. Every event
    // begins here: m_event is shared by clicks, keys and search reports, and a field one of them
    // leaves alone would otherwise carry the value of the event before.
    std::memset(m_event.bytes, 0, EventSize);
    m_event.setHeader(EventSize, 'e', 2);
}

void TableView::sendTemplate()
{
    emit sendEvent(m_event);
}

// ---- records ------------------------------------------------------------------------------

bool TableView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = TableWindowName + QStringLiteral(" %1: kein Satz").arg(widgetId());
        return false;
    }
    // The list model takes every package first, so that its rows and columns are up to date when
    // the window reacts below. Its answer is kept in result and returned wherever the window has
    // no answer of its own.
    const bool result = m_listModel->processIncomingData(package, errMessage);
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    GlobalContext *g = context();
    CustomHeaderBarInterface *bar = header();
    if (group == 'f' && number == 8) {
        // A package with this group and number but of another class leaves the present record in
        // force.
        const auto *list = dynamic_cast<const ZWQbcflist *>(package);
        if (!list)
            return result;
        // The new record must be in place before anything below runs: the settings, the layout,
        // the sort and the search are all read from m_listRecord and not from the package.
        m_listRecord = std::make_unique<ZWQflist>(list->getPackage());
        const quint8 function = m_listRecord->value<quint8>(LF::WindowFunction);
        // The cases share their steps by falling through. 1, 6 and 8 give the header bar its
        // window block; 6 stops after the settings; 1 and 8 go on into the full rebuild of 5. Of
        // these, 5 and 8 also ask to bring the window to the front, and 5 alone starts the
        // record's search.
        switch (function) {
        case 1:
        case 8:
        case 6:
            if (bar) {
                bar->setWindowRecord(m_listRecord->getPackage() + LF::WindowBlock,
                                     m_listRecord->getPackage() + TableHeaderButtons);
                // The bar is known here just as an interface with a QObject behind it, hence the
                // connection by signal name. It must be unique: list records come repeatedly, and
                // each further connection would send every header event once more.
                connect(bar->headerObject(), SIGNAL(sendEvent(bcallTyp)), this, SIGNAL(sendEvent(bcallTyp)),
                        Qt::UniqueConnection);
            }
            if (function == 6) {
                applyListSettings();
                return result;
            }
            Q_FALLTHROUGH();
        case 5: {
            applyListSettings();
            if (function == 5 || function == 8)
                emit makeImportantWindow(widgetId());
            // Runs after the new record is in and before a click can be reported, so
            // fillClickEvent never meets a click column at or beyond the column count.
            checkClickColumn();
            const QString search = searchPattern();
            if (function == 5 && !search.isEmpty()) {
                processSearchPatternChanged(search);
                emit searchPatternChanged(search);
            }
            repaintContent();
            // Read and shown after repaintContent, since the sort in there decides where the row
            // stands. A negative value means that no row is to be shown.
            const qint32 marked = m_listRecord->value<qint32>(LF::MarkedInd);
            if (marked >= 0)
                showRow(marked, QAbstractItemView::EnsureVisible);
            return true;
        }
        case 2:
        // Both ask for the window to be closed; the flag that goes with it is true for 7 and false
        // for 2.
        case 7:
            emit notifyToCloseWindow(widgetId(), function == 7);
            return true;
        case 3:
            if (g && g->getLogger())
                g->getLogger()->log(QStringLiteral("TODO:Liste mit der Id: %1 wird Resized/Moved").arg(widgetId()),
                                    krsGlobals::Error);
            return false;
        case 4:
            emit hideWindow();
            return true;
        // Sorts again without a new layout or repaint. With a negative sort column nothing happens
        // at all, not even the scrolling to the current row that applySort ends with.
        case 22:
            if (m_listRecord->value<qint8>(LF::SortColumn) >= 0)
                applySort();
            return true;
        // An unknown function sets the message but still returns the list model's answer, as the
        // model may have made use of the package.
        default:
            errMessage = g ? g->msgFunctionNotImplemented(TableWindowName, widgetId(),
                                                          QStringLiteral("flist.wwin.fkt = %1").arg(function))
                           : QStringLiteral("flist.wwin.fkt = %1").arg(function);
            return result;
        }
    }
    if (group == 'f' && number == 9) {
        // A row by itself just raises the repaint flag. Layout, sort and repaint wait for a row
        // whose window function is 5, so a run of rows costs one rebuild and not one each.
        setNeedsRepaint(true);
        const quint8 function = package->value<quint8>(LF::RowFunction);
        const qint32 ind = package->value<qint32>(LF::RowInd);
        const quint8 windowFunction = package->value<quint8>(LF::RowWindowFunction);
        bool answer = result;
        // The row function is dealt with first and the window function after it, because one
        // package can carry both. A closing or repainting window function then decides the answer
        // by itself.
        switch (function) {
        case 4:
            // Forgets the current row, so that a later sort does not scroll to a row number that
            // may by now stand for another row. If the package marks its row, the shared code
            // below sets the current row again.
            m_currentRow = -1;
            Q_FALLTHROUGH();
        case 1:
        case 2:
            // Function 2 brings its row into view in any case, 1 and 4 do so if the package marks
            // the row.
            if (package->value<quint8>(LF::RowMarked) == 1 || function == 2)
                showRow(ind, QAbstractItemView::EnsureVisible);
            emit recievedRowUpdate(ind, windowFunction, function);
            break;
        case 3:
            emit recievedRowUpdate(ind, windowFunction, function);
            break;
        case 5:
            m_currentRow = -1;
            break;
        case 6:
            if (bar) {
                // The row's data serve as the window title here. Bit 0x01 of cms tells whether the
                // bytes are UTF-8 or the records' other text encoding.
                const char *data = package->getPackage() + LF::RowData;
                bar->setTitelTexts((package->cms() & 0x01) ? krsGlobals::readTextFieldUtf8(data, LF::RowDataSize)
                                                           : krsGlobals::readTextField(data, LF::RowDataSize),
                                   QString());
                answer = true;
            }
            break;
        case 12:
        case 13:
            showRow(ind, QAbstractItemView::EnsureVisible);
            break;
        default:
            break;
        }
        // Closing is checked before repainting and returns true even if the list model refused the
        // row.
        if (windowFunction == 2 || windowFunction == 7) {
            emit notifyToCloseWindow(widgetId(), windowFunction == 7);
            return true;
        }
        if (windowFunction == 5) {
            repaintContent();
            emit makeImportantWindow(widgetId());
            return true;
        }
        return answer;
    }
    // Button states are for the header bar. Without a bar the list model's answer stands; with
    // one, a button it does not know becomes an error that names the value at byte 20.
    if (group == 'g' && number == 3) {
        if (!bar)
            return result;
        if (bar->processButtonState(package->getPackage()))
            return true;
        errMessage = g ? g->msgUnknownElement(TableWindowName, widgetId(), QStringLiteral("headerButton"),
                                              package->value<qint32>(20), QString())
                       : QStringLiteral("headerButton");
        return false;
    }
    if (group == 'g' && number == 11) {
        // Bit 0x01 of byte 15 marks an element meant for the header. Elements without it have no
        // place in a list window and end in the not-processed message.
        if (!(package->value<quint8>(15) & 0x01)) {
            errMessage = g ? g->msgGroupNotProcessed(TableWindowName, widgetId()) : TableWindowName;
            return result;
        }
        if (bar)
            return bar->processHeaderElement(package, errMessage);
        const auto *element = dynamic_cast<const GElement *>(package);
        errMessage = (g ? g->trl(283) : QString()) + QStringLiteral(" wwin.wwin.evnr = %1 ").arg(widgetId())
                     + (element ? element->describe() : QString());
        return false;
    }
    // The size package is handled by the window base, which reports through taken whether it used
    // it; that, not the list model's answer, is returned.
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    // Reached by the groups the window does nothing with itself: these are an error only if the
    // list model did not take them either.
    if (!result)
        errMessage = g ? g->msgGroupNotProcessed(TableWindowName, widgetId()) : TableWindowName;
    return result;
}

void TableView::applyDialogDisplay()
{
    // Taken again from every list record, as the window base takes its flag from every window
    // block.
    m_dialogContent = m_listRecord->value<quint8>(LF::DisplayMode) == LF::DialogDisplay
                      || (m_listRecord->value<quint8>(LF::WindowDialogFlags) & LF::DialogWindow);
}

// Sets a click column that lies beyond the columns back to -1 and warns the person. With 3 columns
// a value of 3 is refused while 0 to 2 pass, and so does any negative value. After the reset,
// clicks send the raw bytes of the whole row.
void TableView::checkClickColumn()
{
    const qint8 click = m_listRecord->value<qint8>(LF::ClickColumn);
    const int columns = m_listRecord->value<quint8>(LF::ColumnCount);
    if (click < columns)
        return;
    m_listRecord->setValue<qint8>(LF::ClickColumn, -1);
    GlobalContext *g = context();
    const QString title = g ? g->tr(222) : QStringLiteral("flist");
    const QString text = (g ? g->trl(222) : QString())
                         + QStringLiteral("\n flist.wwin.evnr = %1 flist.klickfind = %2 flist.anzfeld = %3")
                               .arg(widgetId())
                               .arg(-1)
                               .arg(columns);
    emit showIssue(InteractionModel(title, text, krsGlobals::Warning, QString(), QString(), -1, 0));
}

// Hands the record's settings to the window base, the header bar, the search field and the
// delegate. It neither lays out nor sorts; callers that need that go on to repaintContent.
void TableView::applyListSettings()
{
    const ZWQbcflist &list = *m_listRecord;
    setWindowRecord(list.getPackage() + LF::WindowBlock);
    if (CustomHeaderBarInterface *bar = header()) {
        bar->setTitelTexts(list.text(LF::WindowTitleText), QString());
        bar->setTitelTooltip(list.text(LF::WindowTitleText));
    }
    const quint8 flagsA = list.value<quint8>(LF::FlagsA);
    const quint8 flagsB = list.value<quint8>(LF::FlagsB);
    setSearchEnabled(!(flagsB & LF::SearchDisabled));
    if (!(flagsA & LF::NoHeader) && !(flagsB & LF::SearchDisabled)) {
        // ColumnCount is one byte and could say up to 255, so it is cut to MaxColumns before it is
        // used to step through the titles.
        const int columns = std::min<int>(list.value<quint8>(LF::ColumnCount), LF::MaxColumns);
        QStringList titles;
        for (int i = 0; i < columns; ++i)
            titles.append(list.text(LF::TitleTexts, i));
        const quint8 flags = list.value<quint8>(LF::SearchFlags);
        const quint8 column = list.value<quint8>(LF::SearchColumn);
        emit sendSearchSettings(titles, flags, column, searchPattern());
        // The record counts search columns from 1 and uses 0 for none chosen, the header counts
        // sections from 0: a stored 3 marks section 2. This moves the mark in the header and does
        // not run a search.
        if (column != 0)
            emit notifySectionSelectedForSearch(column - 1, true);
        if ((!searchPattern().isEmpty() || flags != 0 || column != 0) && context() && context()->getLogger())
            context()->getLogger()->log(QStringLiteral("Liste %1 neue Suchinformationen erhalten:  Feld= %2 Flag= %3 "
                                                       "Text ='%4'.")
                                            .arg(widgetId())
                                            .arg(column)
                                            .arg(flags)
                                            .arg(searchPattern()),
                                        krsGlobals::Debug);
    }
    m_delegate->setIconFrame(flagsA & LF::IconFrame);
    m_delegate->setHalfSpaceIndent(flagsB & LF::HalfSpaceIndent);
    GlobalContext *g = context();
    if ((flagsA & LF::IconsApply) && g) {
        m_delegate->setIconMargin(g->mmToPixelX(list.value<double>(LF::IconMargin)));
        const double mm = list.value<double>(LF::IconSize);
        // A size of zero or less leaves the icon size as it was, which processDesignModel takes
        // from the design model.
        if (mm > 0.0) {
            const int p = int(g->mmToPixelX(mm) * g->krsCon().symbolScaleFactor());
            setIconSize(QSize(p, p));
            m_delegate->setIconSize(p);
        }
    } else {
        setIconSize(QSize(0, 0));
    }
    applyDialogDisplay();
    m_header->setVisible(!(flagsA & LF::NoHeader));
    m_delegate->setCellFrame(!(flagsA & LF::NoCellFrame));
    m_delegate->setIconInset(flagsA & LF::IconInset);
}

// ---- layout -------------------------------------------------------------------------------

void TableView::applyColumnLayout(int columns, int sortColumn, int searchColumn)
{
    GlobalContext *g = context();
    // The smallest of the three counts holds: the asked number, the widths a record has room for
    // and the columns the model really has. Without a filter model this is 0 and the loop does not
    // run.
    const int n = std::min({columns, int(LF::MaxColumns), m_filterModel ? m_filterModel->columnCount() : 0});
    const int headerHeight = m_listModel->headerHeight();
    // The toolkit measures up to a thousand rows of a column, and after a sort of a long list
    // those are rows nobody sees; the rows a screen holds are measured, and longestCellWidth
    // stands in for the rest.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    // Has to be set before the loop, because sizeHintForColumn takes the number of rows to measure
    // from the header. A viewport 600 pixels high with rows of 20 gives 600 / 20 + 1 = 31; the
    // added row covers one that is partly in view.
    m_header->setResizeContentsPrecision(std::max(1, viewport()->height() / rowHeight + 1));
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        // The widths lie one after another as doubles of 8 bytes. A width that is not above zero,
        // or is not finite, means that the column is measured instead.
        const double mm = m_listRecord->value<double>(LF::ColumnWidthsMm + 8 * i);
        int w = 0;
        // The exact comparison of doubles works because finishedResizeSections puts the same value
        // into the record, the event and m_reportedWidths. Any other width is cut down: 25.9 mm is
        // laid out as 25. The upper limit of 10000 mm keeps the pixel number within an int.
        if (mm > 0.0 && std::isfinite(mm) && g) {
            // Whole millimetres: the server counts its widths that way. A width this window
            // reported itself keeps its pixels: cut to whole millimetres, every column the
            // person left as it was would lose up to a millimetre of its text.
            const bool reported = size_t(i) < m_reportedWidths.size() && m_reportedWidths[size_t(i)].first == mm;
            w = reported ? m_reportedWidths[size_t(i)].second : g->mmToPixelX(std::floor(std::min(mm, 10000.0)));
        } else {
            // Makes room in the title for each mark the header draws. With a header height of 24
            // and a narrow width of 8 each mark adds 16 pixels, so a column both sorted and
            // searched by gets 32.
            int h = m_header->sectionSizeHint(i);
            if (i == sortColumn)
                h += headerHeight - m_narrowWidth;
            if (i == searchColumn)
                h += headerHeight - m_narrowWidth;
            // The widest of four needs wins: the cells in view, the row with the longest text, the
            // title with its marks by the size hint, and the title as the style draws it.
            w = std::max({sizeHintForColumn(i), longestCellWidth(i), h + 2 * m_narrowWidth, titleWidth(i, sortColumn)});
            if (m_listRecord->value<quint8>(LF::FlagsB) & LF::HalfSpaceIndent)
                w += m_blankWidth;
        }
        // The smallest width the window may take is that of its first column with the frame
        // spacing on both sides; the height, which updateRowHeights looks after, is kept.
        if (i == 0)
            setStoredMinimumSizeHint(QSize(w + 2 * m_frameSpacing, storedMinimumSizeHint().height()));
        setColumnWidth(i, w);
        sum += w + 2 * m_frameSpacing;
    }
    // Changes the width and keeps the height, for the same reason: this method owns one side of
    // the stored size and updateRowHeights the other.
    setStoredSizeHint(QSize(sum, storedSizeHint().height()));
}

int TableView::longestCellWidth(int column) const
{
    // The rows in view at layout time need not hold the widest text: after a sort a wider
    // number would be cut. The row with the longest text stands in for the others.
    const int row = m_listModel->rowWithLongestText(column);
    // Zero is a harmless answer in both cases below, as the caller takes the largest of several
    // widths: there may be no such row, or the filter may keep it out, in which case it has no
    // shown index to measure.
    if (row < 0)
        return 0;
    const QModelIndex index = m_filterModel->mapFromSource(m_listModel->index(row, column));
    return index.isValid() ? itemDelegate(index)->sizeHint(viewOptions(), index).width() : 0;
}

int TableView::titleWidth(int column, int sortColumn) const
{
    // The style draws a title inset on both sides and, in the sort column, beside the sort mark
    // as wide as the header is high; measured in the header's own font, which need not be the
    // cells' font the header's size hint is taken in.
    const auto *style = qobject_cast<const DynamicZWStyle *>(m_header->style());
    const int inset = style ? style->headerInset() : m_header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header);
    const QString title = m_listModel->headerData(column, Qt::Horizontal).toString();
    if (title.isEmpty())
        return 0;
    // The last pixel is spare room so that a title of just this width is not elided. A title of 50
    // pixels with an inset of 4 needs 50 + 8 + 1 = 59, and 83 in the sort column under a header 24
    // high.
    int width = m_header->fontMetrics().horizontalAdvance(title) + 2 * inset + 1;
    if (column == sortColumn)
        width += m_listModel->headerHeight();
    return width;
}

// Gives all rows one height and derives the stored heights of the window from it. Until the models
// exist it does nothing.
void TableView::updateRowHeights()
{
    if (!m_filterModel || !m_listModel)
        return;
    GlobalContext *g = context();
    const ZWFontMetrics *metrics = g ? g->fontMetrics(-12) : nullptr;
    const int line = metrics ? metrics->rowHeight() : fontMetrics().height();
    // The taller of a text line and an icon with its margins decides. A line of 16 against an icon
    // of 16 with margins of 2 gives 20, plus the frame spacing.
    const int h = std::max(line, m_delegate->iconSize() + 2 * m_delegate->iconMargin()) + m_frameSpacing;
    m_delegate->setRowHeight(h);
    // The minimum may not stay above the new height, or the two settings would contradict each
    // other; the maximum below is set to the same height, so no row can grow beyond it.
    verticalHeader()->setMinimumSectionSize(std::min(h, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(h);
    verticalHeader()->setMaximumSectionSize(h);
    const int headerHeight = m_listModel->headerHeight();
    setStoredMinimumSizeHint(QSize(storedMinimumSizeHint().width(), h + headerHeight + 3 * m_frameSpacing));
    // An empty list still asks for the height of one row, so that its window does not shrink to
    // the header.
    setStoredSizeHint(QSize(storedSizeHint().width(),
                            headerHeight + h * std::max(m_listModel->rowCount(), 1) + 2 * m_frameSpacing));
}

// Takes over a new font and stores the character widths that applyColumnLayout calculates with, so
// a caller that also lays out columns must call this first, as processModelUpdate does.
void TableView::processFontModel()
{
    updateFont();
    updateRowHeights();
    if (GlobalContext *g = context()) {
        if (const ZWFontMetrics *metrics = g->fontMetrics(-12)) {
            m_header->setMinimumSectionSize(metrics->wideWidth());
            m_narrowWidth = metrics->narrowWidth();
            m_blankWidth = metrics->horizontalAdvance(QLatin1Char(' '));
        }
    }
    if (wasShownOnce())
        viewport()->update();
}

void TableView::processDesignModel()
{
    m_delegate->applySizes();
    GlobalContext *g = context();
    // Lists without cell frames, and lists without a context, have no spacing; all widths and
    // heights that add m_frameSpacing then come out without it.
    m_frameSpacing = (m_listRecord->value<quint8>(LF::FlagsA) & LF::NoCellFrame) || !g
                         ? 0
                         : g->mmToPixelX(g->designModel().value<double>(TableDesignFrameLine));
    // An icon size in the list record goes before the design's, which is used only where the
    // record names none.
    if (g && !(m_listRecord->value<double>(LF::IconSize) > 0.0)) {
        const int p = g->mmToPixelX(g->designModel().value<double>(TableDesignIconSize) * g->krsCon().symbolScaleFactor());
        setIconSize(QSize(p, p));
        m_delegate->setIconSize(p);
    }
    updateSizes();
}

void TableView::processColorModel()
{
    updatePalette();
    m_delegate->applyColors();
    viewport()->update();
}

void TableView::processButtonModel()
{
    m_delegate->applyButtonDesign();
    viewport()->update();
}

void TableView::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                   const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    GlobalContext *g = context();
    switch (type) {
    case GlobalContext::ClientConfiguration:
        // The symbol scale is part of the client configuration, so a size taken from the record
        // has to be worked out again from its millimetres. Without one, processDesignModel does
        // the same for the design's size.
        if (m_listRecord->value<double>(LF::IconSize) > 0.0 && g) {
            const int p = g->mmToPixelX(m_listRecord->value<double>(LF::IconSize) * g->krsCon().symbolScaleFactor());
            setIconSize(QSize(p, p));
            m_delegate->applySizes();
        } else {
            processDesignModel();
        }
        // A new configuration also changes text sizes and the conversion of millimetres, so it
        // needs the new fonts and column widths of the next case too.
        Q_FALLTHROUGH();
    case GlobalContext::Fonts:
        processFontModel();
        applyColumnLayout(m_listRecord->value<quint8>(LF::ColumnCount), m_listRecord->value<qint8>(LF::SortColumn),
                          searchColumn());
        emit sizeChanged();
        break;
    case GlobalContext::ElementDesign:
        processDesignModel();
        emit sizeChanged();
        break;
    case GlobalContext::Colors:
        processColorModel();
        break;
    case GlobalContext::Buttons:
        processButtonModel();
        break;
    default:
        break;
    }
    // Sent for every type, also for those the window itself has no use for, and after its own
    // sizes and colours have been brought up to date.
    emit modelChanged(type);
}

void TableView::processDataModelChanged()
{
    // Takes the count from the model and not from the record, as it is the model's columns that
    // have just changed.
    applyColumnLayout(m_filterModel->columnCount(), m_listRecord->value<qint8>(LF::SortColumn), searchColumn());
    updateRowHeights();
    setNeedsRepaint(true);
    viewport()->update();
    emit resizeWindow(true);
}

bool TableView::showContent()
{
    // Before the first showing nothing has been laid out for the final size of the window, so the
    // layout, the row heights and the sort are done once here. Later changes come through
    // repaintContent.
    if (!wasShownOnce()) {
        applyColumnLayout(m_listRecord->value<quint8>(LF::ColumnCount), m_listRecord->value<qint8>(LF::SortColumn),
                          searchColumn());
        updateRowHeights();
        applySort();
    }
    return ContentWindowBase::showContent();
}

// Lays out, sorts and only then shows: applySort looks at the section sizes to decide whether it
// must lay out again, so these have to be current.
void TableView::repaintContent(QList<QObject *> *objects)
{
    if (m_filterModel) {
        applyColumnLayout(m_listRecord->value<quint8>(LF::ColumnCount), m_listRecord->value<qint8>(LF::SortColumn),
                          searchColumn());
        updateRowHeights();
    }
    applySort();
    emit showWindow();
    emit recievedRowUpdate(0, 5, 0);
    ContentWindowBase::repaintContent(objects);
}

// Puts the rows into the order the record asks for, renews the search marks and brings the current
// row back into view. A negative sort column leaves out the first two.
void TableView::applySort()
{
    const int s = m_listRecord->value<qint8>(LF::SortColumn);
    const int columns = std::min<int>(m_listRecord->value<quint8>(LF::ColumnCount), LF::MaxColumns);
    if (s >= 0 && columns > 0) {
        // A sort column beyond the last one falls back to the last: 7 in a list of 5 columns sorts
        // by column 4, counted from 0.
        const int c = std::min(s, columns - 1);
        m_header->setSortIndicatorShown(true);
        // A moved sort mark needs a new layout when the column it goes to is measured and not
        // given in millimetres, since the measured width includes room for the mark, or when the
        // section that had the mark has no width. This must be asked before sortByColumn, which
        // moves the mark in the header.
        if (c != m_header->sortIndicatorSection()
            && (!(m_listRecord->value<double>(LF::ColumnWidthsMm + 8 * c) > 0.0)
                || m_header->sectionSize(std::max(0, m_header->sortIndicatorSection())) == 0))
            applyColumnLayout(columns, c, searchColumn());
        sortByColumn(c, m_listRecord->value<quint8>(LF::SortOrder) ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (m_filterModel->searchState() == SortFilterModel::SearchOn && isSearchEnabled()) {
            // The current match is taken before the filter runs again and set afterwards, so that
            // sorting does not throw the person back to the first match. It points into the source
            // model, whose rows the sort leaves where they are.
            const QModelIndex kept = m_filterModel->currentMatch();
            m_filterModel->reapplyFilter();
            m_filterModel->setCurrentMatch(kept);
        }
    }
    // Comes last, because the sort and the filter have just changed which shown row belongs to the
    // source row. If the filter keeps the row out, the lookup gives -1 and scrollToRow does
    // nothing.
    if (m_currentRow >= 0)
        scrollToRow(m_filterModel->sourceRowToProxyRow(m_currentRow), QAbstractItemView::PositionAtCenter);
}

void TableView::showRow(int sourceRow, QAbstractItemView::ScrollHint hint)
{
    // Remembered as a source row, even if it cannot be shown at the moment: applySort looks its
    // place up again after each sort.
    m_currentRow = sourceRow;
    scrollToRow(m_filterModel->sourceRowToProxyRow(sourceRow), hint);
}

void TableView::scrollToRow(int proxyRow, QAbstractItemView::ScrollHint hint)
{
    if (proxyRow < 0 || !m_filterModel)
        return;
    for (int c = 0; c < m_filterModel->columnCount(); ++c) {
        const QModelIndex cell = m_filterModel->index(proxyRow, c);
        const QRect rect = visualRect(cell);
        // Takes the first column that is not wholly off to the left, so that bringing a row into
        // view does not scroll sideways back to column 0. A cell at -120 with a width of 100 ends
        // at -20 and is passed over; the next one, at -20 and 80 wide, is used.
        if (rect.x() + rect.width() >= 0) {
            scrollTo(cell, hint);
            return;
        }
    }
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    GlobalContext *g = context();
    if (g && g->hasModel(GlobalContext::HardwareInfo)) {
        const bool vertical = verticalScrollBar()->isVisible();
        const bool horizontal = horizontalScrollBar()->isVisible();
        const int state = vertical && horizontal ? 3 : vertical ? 2 : horizontal ? 1 : 0;
        // Reports only a change in which bars are shown. Asking for a new window size at every
        // resize would answer each resize with another; a dialog is not asked to resize at all.
        if (state != visibleScrollBars()) {
            setVisibleScrollBars(state);
            if (!isDialog())
                emit resizeWindow(true);
        }
    }
    event->ignore();
}

// ---- header -------------------------------------------------------------------------------

void TableView::processHeaderElementTriggered(int section, const bcallTyp &event)
{
    // The header's event is constant, so the window number and section are filled into a copy.
    // Both are written twice, at 8 and 32 and at 12 and 64, as fillClickEvent does with the window
    // and the row.
    bcallTyp record = event;
    const quint32 window = widgetId();
    putField<quint32>(record, 8, window);
    putField<quint32>(record, 32, window);
    putField<qint32>(record, 12, section);
    putField<qint32>(record, 64, section);
    record.bytes[16] = char(ListSource);
    // Byte 18 tells this window's events apart: 2 for a header element, 1 for a row, 5 for the
    // search settings and 7 for a key passed on while key handling is disabled.
    record.bytes[18] = 2;
    emit sendEvent(record);
}

// Reports the widths after the person has moved a column edge, and keeps them in two places: the
// record, so that the next layout uses them, and m_reportedWidths, so that applyColumnLayout
// recognises them and restores the exact pixels.
void TableView::finishedResizeSections()
{
    bcallTyp record;
    record.setHeader(LF::WidthsSize, 'e', 7);
    putField<quint32>(record, LF::WidthsWindow, widgetId());
    const int columns = m_filterModel->columnCount();
    record.bytes[LF::WidthsCount] = char(columns);
    GlobalContext *g = context();
    m_reportedWidths.assign(size_t(std::max(columns, 0)), {0.0, 0});
    for (int i = 0; i < columns; ++i) {
        const int pixels = m_header->sectionSize(i);
        // Without a context there is no conversion, and the pixels themselves are reported.
        const double mm = g ? g->pixelToMmX(pixels) : pixels;
        m_reportedWidths[size_t(i)] = {mm, pixels};
        m_listRecord->setValue<double>(LF::ColumnWidthsMm + 8 * i, mm);
        // Only the first 32 widths fit the record.
        if (i < LF::WidthsMax)
            putField<double>(record, LF::Widths + 8 * i, mm);
    }
    emit sendEvent(record);
}

// ---- row events -----------------------------------------------------------------------------

QString TableView::cellTextAt(const QModelIndex &index) const
{
    return index.data(Qt::DisplayRole).toString();
}

// Fills m_event for a click on a valid index without sending it. For a left click it also changes
// the marks in the list model, so it should be called once per click.
void TableView::fillClickEvent(QPoint position, const QModelIndex &index, quint8 clickCode, Qt::MouseButton button,
                               Qt::KeyboardModifiers modifiers)
{
    resetTemplate();
    // Rows are reported by their Ind, which stays with a row when the list is sorted or filtered,
    // and not by their place on the screen.
    const qint32 ind = index.data(ListRole::Ind).toInt();
    const quint32 window = widgetId();
    putField<quint32>(m_event, 8, window);
    putField<qint32>(m_event, 12, ind);
    m_event.bytes[16] = char(ListSource);
    m_event.bytes[18] = 1;
    putField<quint32>(m_event, 32, window);
    putField<qint32>(m_event, 64, ind);
    // Columns are counted from 1 in the event: a click into the first column sends 1.
    m_event.bytes[41] = char(index.column() + 1);
    GlobalContext *g = context();
    const double x = g ? g->pixelToMmX(position.x()) : position.x();
    const double y = g ? g->pixelToMmY(position.y()) : position.y();
    putField<double>(m_event, 80, x);
    putField<double>(m_event, 96, x);
    putField<double>(m_event, 88, y);
    putField<double>(m_event, 104, y);
    const int click = m_listRecord->value<qint8>(LF::ClickColumn);
    // Only -1 stands for the whole row; a column no row has gives an empty text.
    if (click == -1) {
        // The raw bytes are sent as they are, at most 256 of them, so a longer row is cut to the
        // size of the text field.
        const QByteArray raw = index.data(ListRole::RawData).toByteArray();
        std::memcpy(m_event.bytes + 112, raw.constData(), size_t(std::min(raw.size(), 256)));
    } else {
        const QString text = click == index.column() ? cellTextAt(index) : cellTextAt(index.sibling(index.row(), click));
        krsGlobals::writeTextField(text, m_event.bytes + 112, 256);
    }
    m_event.bytes[38] = char(clickCode);
    switch (button) {
    case Qt::LeftButton:
        m_event.bytes[36] = 1;
        // A plain click leaves the clicked row as the one marked row, unless the list is set to
        // keep its marks.
        if (!(m_listRecord->value<quint8>(LF::FlagsB) & LF::ClickKeepsMarks)) {
            m_listModel->unmarkAllRows();
            m_listModel->markRow(ind);
        }
        break;
    case Qt::RightButton:
        m_event.bytes[36] = 2;
        break;
    case Qt::MiddleButton:
        m_event.bytes[36] = 3;
        break;
    default:
        break;
    }
    // One modifier wins here instead of being combined: a later test overwrites an earlier one, so
    // Ctrl with Shift gives 2 and not 3.
    quint8 mods = 0;
    if (modifiers & Qt::AltModifier)
        mods = 4;
    if (modifiers & Qt::ControlModifier)
        mods = 1;
    if (modifiers & Qt::MetaModifier)
        mods = 0x10;
    if (modifiers & Qt::ShiftModifier)
        mods = 2;
    m_event.bytes[40] = char(mods);
}

void TableView::endGesture()
{
    // -1 stands for no anchor and for no row reached yet. m_pressRow and m_lastRow keep their old
    // numbers, so they mean something only while the Ind that belongs to them is set.
    m_anchorInd = -1;
    m_lastInd = -1;
    m_direction = 0;
}

// Marks follow the rows as the person sees them: once the list is sorted or filtered, rows that
// stand together on the screen lie apart in the list model, and a range in the model's order
// would take rows the person never passed over.
int TableView::proxyRowOfInd(qint32 ind) const
{
    // Answers -1 both for an Ind the model does not have and for a row the filter keeps out, whose
    // invalid index has the row -1; toggleProxyRows does nothing for either.
    const int position = m_listModel->rowOfInd(ind);
    if (position < 0)
        return -1;
    return m_filterModel->mapFromSource(m_listModel->index(position, 0)).row();
}

void TableView::toggleProxyRows(int from, int to)
{
    if (from < 0 || to < 0)
        return;
    QVector<int> positions;
    // Both ends belong to the range and may come in either order. The source positions are
    // gathered first and given to the model in one call, so it changes the marks once for the
    // whole range.
    for (int row = std::min(from, to); row <= std::max(from, to); ++row) {
        const QModelIndex source = m_filterModel->mapToSource(m_filterModel->index(row, 0));
        if (source.isValid())
            positions.append(source.row());
    }
    m_listModel->toggleRowsAt(positions);
}

// A drag inverts the marks of the rows from its start to the pointer, as they stood before the
// drag. The pointer may pass over rows between two move events: every row that enters or leaves
// that range changes, not only the one under the pointer.
void TableView::dragMarksTo(int proxyRow)
{
    const int anchor = m_pressRow;
    // Until the first move has been recorded m_lastRow is stale, so the anchor stands in; no row
    // then counts as marked by the drag before, and the anchor's own mark is inverted along with
    // the others.
    const int last = m_lastInd == -1 ? anchor : m_lastRow;
    const auto inRange = [anchor](int end, int row) { return row >= std::min(anchor, end) && row <= std::max(anchor, end); };
    QVector<int> positions;
    const int low = std::min({anchor, last, proxyRow});
    const int high = std::max({anchor, last, proxyRow});
    for (int row = low; row <= high; ++row) {
        // Rows inside both the old and the new range, or outside both, stay as they are. With the
        // anchor at 5 and the pointer going from 8 to 3, rows 6 to 8 flip back, 3 and 4 flip for
        // the first time, and 5 is left alone.
        const bool before = m_lastInd != -1 && inRange(last, row);
        if (before == inRange(proxyRow, row))
            continue;
        const QModelIndex source = m_filterModel->mapToSource(m_filterModel->index(row, 0));
        if (source.isValid())
            positions.append(source.row());
    }
    m_listModel->toggleRowsAt(positions);
}

// Answers whether the release goes on to report a click or the marked rows. False means that it
// was used up by the marking, with the gesture left open until Shift or Ctrl is let go.
bool TableView::handleMultiSelectClick(const QModelIndex &index, Qt::KeyboardModifiers modifiers)
{
    const qint32 k = index.data(ListRole::Ind).toInt();
    const int r = index.row();
    if (modifiers != Qt::ShiftModifier) {
        if (m_lastInd == -1 || m_lastInd == m_anchorInd) {
            if (modifiers == Qt::ControlModifier) {
                // A drag that came back to its start has already inverted this row in dragMarksTo,
                // so Ctrl toggles it only if no drag took place.
                if (m_lastInd == -1)
                    m_listModel->toggleRow(k);
                return false;
            }
            return true;
        }
        // A drag without Ctrl is finished with the button and its marks go out now; with Ctrl more
        // rows may follow, and the release of the key sends them.
        return modifiers != Qt::ControlModifier;
    }
    // The rows a Shift drag passed over were marked while the mouse moved; handling them again
    // would undo that.
    if (m_shiftDrag)
        return false;
    // The first Shift+click of a gesture toggles just the clicked row. Setting both Inds alike
    // tells the next one that it has a start to draw a range from.
    if (m_lastInd == -1) {
        m_lastInd = m_anchorInd;
        m_listModel->toggleRow(k);
        return false;
    }
    // Looked up again by its Ind, because a sort or filter since the last click may have put the
    // anchor in another shown row.
    const int anchorRow = proxyRowOfInd(m_anchorInd);
    if (m_lastInd == m_anchorInd) {
        // The anchor is toggled alone and once more with the range, so it ends as it was while the
        // rest flips. With row 2 marked, a Shift+click on row 5 leaves 2 to 5 marked. The clicked
        // row then becomes the anchor, and m_lastInd keeps the old one, so that further clicks
        // take the branch below.
        m_listModel->toggleRow(m_anchorInd);
        toggleProxyRows(anchorRow, r);
        m_direction = r - m_pressRow;
        m_anchorInd = k;
        m_pressRow = r;
        return false;
    }
    // Going on in the same direction keeps the anchor's mark by the same double toggle: from 5 to
    // 8 marks 6 to 8 as well. Turning back leaves that out, so after 2 to 5 a click on row 3
    // clears 3, 4 and 5, and row 2 alone stays marked.
    const int d = r - m_pressRow;
    if ((d > 0 && m_direction > 0) || (d < 0 && m_direction < 0))
        m_listModel->toggleRow(m_anchorInd);
    toggleProxyRows(anchorRow, r);
    m_pressRow = r;
    m_anchorInd = k;
    m_direction = d;
    return false;
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // The base class is not called: selection and current row are set below instead, and the
    // ignored event goes on to the parent widget.
    event->ignore();
    if (isBlocked() || isFocusSuspended())
        return;
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Marking gestures begin with the left button held alone, on a row, in a list that allows
    // several marks.
    if (!isMultiMark() || event->buttons() != Qt::LeftButton || !index.isValid())
        return;
    m_shiftDrag = false;
    const qint32 k = index.data(ListRole::Ind).toInt();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // With a gesture open, a press with Shift keeps the anchor and m_pressRow, which the release
    // needs as the start of the range; only a new gesture sets them.
    if (m_anchorInd == -1) {
        m_anchorInd = k;
        m_lastInd = -1;
    } else if (modifiers == Qt::ControlModifier || modifiers == Qt::NoModifier) {
        // A press without modifiers starts a gesture of its own, whatever an earlier one left:
        // the row a plain click marked, or a Shift let go outside the window.
        m_anchorInd = k;
        m_lastInd = -1;
    } else {
        return;
    }
    m_pressRow = index.row();
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    if (isBlocked() || isFocusSuspended())
        return;
    // Carries out what leaveEvent noted: a cursor set for the window while the pointer was away is
    // taken back at the first move over the list.
    if (m_resetCursor) {
        m_resetCursor = false;
        if (window())
            window()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
    if (!isMultiMark() || event->buttons() != Qt::LeftButton)
        return;
    m_shiftDrag = event->modifiers() == Qt::ShiftModifier;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    if (m_anchorInd == -1)
        return;
    const int row = index.row();
    // Moves within one row change nothing. Before the first recorded row the comparison is with
    // the pressed row, afterwards with the last one reached.
    if (m_lastInd == -1 ? row == m_pressRow : row == m_lastRow)
        return;
    if (m_lastInd == -1)
        m_direction = row - m_pressRow;
    // Must run before m_lastInd and m_lastRow are set, as it reads them as the earlier end of the
    // drag.
    dragMarksTo(row);
    m_lastInd = index.data(ListRole::Ind).toInt();
    m_lastRow = row;
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (isBlocked() || isFocusSuspended())
        return;
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        // Let go beside the rows, the button ends the gesture without an event; marks made by the
        // drag stay in the model.
        endGesture();
        return;
    }
    if (isMultiMark() && event->button() == Qt::LeftButton && !handleMultiSelectClick(index, event->modifiers()))
        return;
    // If rows were passed over or a range was begun, the marked rows are sent in place of a click.
    // Where sendMarkedRows answers false, the release is reported as an ordinary click.
    if (isMultiMark() && m_lastInd >= 0 && m_listModel->sendMarkedRows()) {
        endGesture();
        return;
    }
    // The order counts: this marks the clicked row, endGesture then clears the old gesture, and
    // only after that can the row be made the start of a new one.
    fillClickEvent(event->pos(), index, 0, event->button(), event->modifiers());
    endGesture();
    // The row a plain click marked is where a Shift+click takes its range from, as if it had
    // been the first Shift+click.
    if (isMultiMark() && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier
        && !(m_listRecord->value<quint8>(LF::FlagsB) & LF::ClickKeepsMarks)) {
        // With both Inds equal, a following Shift+click goes straight to the range branch of
        // handleMultiSelectClick.
        m_anchorInd = index.data(ListRole::Ind).toInt();
        m_lastInd = m_anchorInd;
        m_pressRow = index.row();
    }
    if (context() && context()->getLogger())
        context()->getLogger()->log(QStringLiteral("flist send event: evnr = %1, evsub = %2, evfi = %3, text = '%4'.")
                                        .arg(widgetId())
                                        .arg(index.data(ListRole::Ind).toInt())
                                        .arg(index.column() + 1)
                                        .arg(krsGlobals::readTextField(m_event.bytes + 112, 256)),
                                    krsGlobals::Debug);
    sendTemplate();
}

void TableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (isBlocked() || isFocusSuspended())
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    if (isMultiMark() && event->button() == Qt::LeftButton && !handleMultiSelectClick(index, event->modifiers()))
        return;
    if (isMultiMark() && m_lastInd >= 0 && m_listModel->sendMarkedRows()) {
        endGesture();
        return;
    }
    // Differs from a single click by the code 6. Qt delivers a press and a release before the
    // double click and another release after it, so mouseReleaseEvent runs on both sides of this.
    fillClickEvent(event->pos(), index, 6, event->button(), event->modifiers());
    if (context() && context()->getLogger())
        context()->getLogger()->log(QStringLiteral("flist send Doppelklick: evnr = %1, evsub = %2, evfi = %3, "
                                                   "text = '%4'.")
                                        .arg(widgetId())
                                        .arg(index.data(ListRole::Ind).toInt())
                                        .arg(index.column() + 1)
                                        .arg(krsGlobals::readTextField(m_event.bytes + 112, 256)),
                                    krsGlobals::Debug);
    sendTemplate();
}

void TableView::leaveEvent(QEvent *event)
{
    m_resetCursor = true;
    QTableView::leaveEvent(event);
}

// ---- keys -----------------------------------------------------------------------------------

void TableView::keyPressEvent(QKeyEvent *event)
{
    resetTemplate();
    m_event.bytes[17] = 4;
    putField<qint32>(m_event, 20, event->key());
    m_event.bytes[40] = char(eventModifiers(event->modifiers()));
    if (isKeyHandlingDisabled()) {
        // The keypad flag is dropped, as it would appear in the text. A single letter is written
        // small and a named key is left alone: Ctrl with A becomes "Ctrl+a" where the platform
        // writes its modifiers so, while "F5" stays.
        QString text = QKeySequence(int(event->modifiers() & ~Qt::KeypadModifier)).toString(QKeySequence::NativeText);
        QString key = QKeySequence(event->key()).toString(QKeySequence::NativeText);
        if (key.size() == 1)
            key = key.toLower();
        krsGlobals::writeTextField(text + key, m_event.bytes + 112, 256);
        m_event.bytes[18] = 7;
        sendTemplate();
        return;
    }
    // The base class moves the current cell first, so the index read after it is the one the key
    // has led to.
    QTableView::keyPressEvent(event);
    const QModelIndex current = QTableView::currentIndex();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The list reports the row but leaves the key unaccepted, so that it can still reach the
        // widgets around it.
        event->ignore();
        if (!current.isValid())
            return;
        putField<quint32>(m_event, 8, widgetId());
        putField<qint32>(m_event, 12, current.data(ListRole::Ind).toInt());
        m_event.bytes[16] = char(ListSource);
        krsGlobals::writeTextField(cellTextAt(current), m_event.bytes + 112, 256);
        m_event.bytes[18] = 1;
        sendTemplate();
    } else if (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier && current.isValid()) {
        // The menu key is reported as a right click at the corner of the list. fillClickEvent
        // clears m_event first, so nothing of the key fields written above goes out with it.
        fillClickEvent(QPoint(0, 0), current, 0, Qt::RightButton, Qt::NoModifier);
        sendTemplate();
    }
}

// Answers whether the event has been used up. Letting go of Shift or Ctrl is the moment a marking
// gesture is complete, so the marks are sent then.
bool TableView::takeOwnKey(QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isMultiMark() && (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control)) {
            m_listModel->sendMarkedRows();
            endGesture();
            // Taken here: passed on, the frame holding the list would report the marks again.
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Return and Enter go to the focus manager, which answers their key function.
    if (key->key() == Qt::Key_Menu || isKeyHandlingDisabled()) {
        keyPressEvent(key);
        return true;
    }
    return false;
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyRelease)
        return QTableView::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The same end of a gesture as in takeOwnKey, for keys released in a watched object; here the
    // event is passed on.
    if (isMultiMark() && (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control)) {
        m_listModel->sendMarkedRows();
        endGesture();
        return QTableView::eventFilter(watched, event);
    }
    // Of the codes, 54 and 44 switch between filtering and marking, and 45 and 46 step to the next
    // and the previous match. The release is never held back, so other receivers see it too.
    const int code = context() ? context()->keyCode(key) : 0;
    QModelIndex found;
    switch (code) {
    case 54:
        m_filterModel->setMatchMode(SortFilterModel::FilterRows);
        break;
    case 44:
        m_filterModel->setMatchMode(SortFilterModel::MarkMatches);
        break;
    case 45:
        found = m_filterModel->nextMatch();
        break;
    case 46:
        found = m_filterModel->previousMatch();
        break;
    default:
        break;
    }
    if (found.isValid())
        showRow(found.row(), QAbstractItemView::EnsureVisible);
    return false;
}

// ---- focus interface ------------------------------------------------------------------------

bool TableView::hasItems() const
{
    return m_listModel->rowCount() > 0;
}

bool TableView::moveToFirst(int flags)
{
    // None of the four move methods moves anything, and each tells its caller so with false;
    // stepping through rows by key is left to QTableView::keyPressEvent.
    Q_UNUSED(flags)
    return false;
}

bool TableView::moveToLast(int flags)
{
    Q_UNUSED(flags)
    return false;
}

bool TableView::moveToNext(int flags)
{
    Q_UNUSED(flags)
    return false;
}

bool TableView::moveToPrevious(int flags)
{
    Q_UNUSED(flags)
    return false;
}

void TableView::activateCurrent()
{
}

void TableView::setCurrentIndex(const QModelIndex &index)
{
    // Moves the current cell and leaves the selection alone, unlike a mouse press, which selects
    // the row as well.
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

QList<qint32> TableView::rowIds() const
{
    // Lists the rows as the person sees them, in the order of the sort and without those the
    // filter keeps out.
    QList<qint32> ids;
    for (int row = 0; row < m_filterModel->rowCount(); ++row)
        ids.append(m_filterModel->index(row, 0).data(ListRole::Ind).toInt());
    return ids;
}

qint32 TableView::currentRowId() const
{
    const QModelIndex index = QTableView::currentIndex();
    return index.isValid() ? index.data(ListRole::Ind).toInt() : -1;
}

// ---- search ---------------------------------------------------------------------------------

QString TableView::searchPattern() const
{
    // Read as the record reads its other texts (UTF-8); a blank before the text is part of it.
    QString pattern = m_listRecord->text(LF::SearchTextField);
    krsGlobals::chopTrailingSpaces(pattern);
    return pattern;
}

bool TableView::isSearchEnabled() const
{
    return !(m_listRecord->value<quint8>(LF::FlagsB) & LF::SearchDisabled);
}

int TableView::searchColumn() const
{
    // The header marks no column for a search column beyond the columns.
    const int column = int(m_listRecord->value<quint8>(LF::SearchColumn)) - 1;
    // Turns the record's count from 1 into one from 0, with -1 for no column. In a list of 5
    // columns a stored 3 gives 2, while 0 and 6 both give -1.
    return column < std::min<int>(m_listRecord->value<quint8>(LF::ColumnCount), LF::MaxColumns) ? column : -1;
}

void TableView::processHeaderSelectSearchColumn(int section, bool selected)
{
    // Deselecting a section stores 0, which the model receives as -1 for a search in all columns.
    const int k = selected ? section + 1 : 0;
    if (k < 0 || k > LF::MaxColumns)
        return;
    // Compared and laid out before the new column is stored, since the old value is what shows
    // that the search mark moves and the widths must change.
    if (m_listRecord->value<quint8>(LF::SearchColumn) != k)
        applyColumnLayout(m_listRecord->value<quint8>(LF::ColumnCount), m_listRecord->value<qint8>(LF::SortColumn), k - 1);
    m_listRecord->setValue<quint8>(LF::SearchColumn, quint8(k));
    m_filterModel->setSearchColumn(k - 1);
    m_filterModel->reapplyFilter();
    sendSearchInfo();
}

void TableView::processSearchPatternChanged(QString value)
{
    // A pattern that arrives while the search is off is dropped: neither the model nor the server
    // hears of it.
    if (m_filterModel->searchState() != SortFilterModel::SearchOn)
        return;
    // The server's search column as it stands: one beyond the columns finds nothing.
    m_filterModel->setSearchColumn(int(m_listRecord->value<quint8>(LF::SearchColumn)) - 1);
    m_filterModel->setFilterPattern(value);
    // Steps to a match at once and makes it the current row, so that a later sort scrolls back to
    // it. Matches are source indexes and have to be mapped before scrolling.
    const QModelIndex found = m_filterModel->nextMatch();
    if (found.isValid()) {
        m_currentRow = found.row();
        const QModelIndex proxy = m_filterModel->mapFromSource(found);
        scrollToRow(proxy.row(), QAbstractItemView::PositionAtCenter);
    }
    sendSearchInfo();
}

void TableView::processSearchModeChanged(SearchInterface::SearchMode mode)
{
    setSearchMode(mode);
    // Mode and case are both set before the filter runs again, so one pass over the rows takes in
    // both.
    m_filterModel->setMatchMode(mode == Filter ? SortFilterModel::FilterRows : SortFilterModel::MarkMatches);
    m_filterModel->setFilterCaseSensitivity((m_listRecord->value<quint8>(LF::SearchFlags) & LF::SearchCaseSensitive)
                                                ? Qt::CaseSensitive
                                                : Qt::CaseInsensitive);
    m_filterModel->reapplyFilter();
}

void TableView::processSearchStateChanged(SearchInterface::SearchState state)
{
    // The state has to be set first, because switching on runs the filter through
    // processSearchModeChanged. Switching off runs none here and is merely reported.
    m_filterModel->setSearchState(state == SearchOn ? SortFilterModel::SearchOn : SortFilterModel::SearchOff);
    if (state == SearchOn)
        processSearchModeChanged(m_filterModel->matchMode() == SortFilterModel::FilterRows ? Filter : Search);
    sendSearchInfo();
}

void TableView::processSearchActionTriggered(int evsub)
{
    QModelIndex found;
    // 0 switches between filtering and marking, 1 switches case, 2 and 3 step through the matches,
    // and from 5 on the number names a search column: 5 is section 0, 7 is section 2. 4 does
    // nothing.
    switch (evsub) {
    case 0:
        m_filterModel->setMatchMode(m_filterModel->matchMode() == SortFilterModel::FilterRows
                                        ? SortFilterModel::MarkMatches
                                        : SortFilterModel::FilterRows);
        setSearchMode(m_filterModel->matchMode() == SortFilterModel::FilterRows ? Filter : Search);
        m_filterModel->reapplyFilter();
        sendSearchInfo();
        return;
    case 1:
        m_filterModel->setFilterCaseSensitivity(m_filterModel->filterCaseSensitivity() == Qt::CaseSensitive
                                                    ? Qt::CaseInsensitive
                                                    : Qt::CaseSensitive);
        m_filterModel->reapplyFilter();
        sendSearchInfo();
        // A change of case gives a new set of matches, so the list goes on to step to one of them,
        // as for 2.
        Q_FALLTHROUGH();
    case 2:
        found = m_filterModel->nextMatch();
        viewport()->update();
        break;
    case 3:
        found = m_filterModel->previousMatch();
        break;
    default:
        if (evsub >= 5) {
            // Both calls are needed: the signal marks the section in the header, but the slot that
            // changes the search listens to the header's own signal and must be called directly.
            emit notifySectionSelectedForSearch(evsub - 5, true);
            processHeaderSelectSearchColumn(evsub - 5, true);
        }
        return;
    }
    if (found.isValid())
        showRow(found.row(), QAbstractItemView::EnsureVisible);
}

// Tells the server the whole state of the search as the filter model holds it now, so callers must
// have made their changes before.
void TableView::sendSearchInfo()
{
    resetTemplate();
    putField<quint32>(m_event, 8, widgetId());
    m_event.bytes[16] = char(ListSource);
    m_event.bytes[18] = 5;
    const QString pattern = m_filterModel->filterPattern();
    krsGlobals::writeTextField(pattern, m_event.bytes + 112, 256);
    // Adds 1 so that the record's way of counting is kept: a search in all columns, -1 in the
    // model, is sent as 0.
    m_event.bytes[41] = char(m_filterModel->searchColumn() + 1);
    // The three settings are summed as separate bits. Filtering without regard to case while the
    // search is on gives 1 + 4 = 5.
    qint32 flags = 0;
    if (m_filterModel->matchMode() == SortFilterModel::FilterRows)
        flags += 1;
    if (m_filterModel->filterCaseSensitivity() == Qt::CaseSensitive)
        flags += 2;
    if (m_filterModel->searchState() == SortFilterModel::SearchOn)
        flags += 4;
    putField<qint32>(m_event, 12, flags);
    sendTemplate();
    if (context() && context()->getLogger())
        context()->getLogger()->log(QStringLiteral("Liste %1 sende Suchinformationen an den Server. Feld(evfi) = %2 "
                                                   "Flag(evsub)= %3 Text = '%4'.")
                                        .arg(widgetId())
                                        .arg(m_filterModel->searchColumn() + 1)
                                        .arg(flags)
                                        .arg(pattern),
                                    krsGlobals::Debug);
}
