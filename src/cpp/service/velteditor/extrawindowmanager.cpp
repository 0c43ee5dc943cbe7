/*
 * Ties the list windows beside the script editors to the editors themselves. Edit records supply
 * window numbers, from which windows are attached to roles; row events then arrive at handleEvent,
 * which lets the role's handler act on an open editor or sends the choice on to the server. In the
 * other direction, list functions are emitted as signals to fill, title and mark the lists. A
 * choice sent on for a file that is not open is stored with its file and line, so that
 * replayPendingEvent can try it again. Windows must be registered before they are attached, since
 * the number decides the role.
 */
#include "service/velteditor/extrawindowmanager.h"

#include "engine/networkapp.h"
#include "model/multicoltreemodel.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/veltmethodproxy.h"
#include "utilitys/krsglobals.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/compileeditorinterface.h"
#include "view/editors/editor.h"
#include "view/editors/methodeditorinterface.h"
#include "view/lists/listfields.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/lists/zwqtablemodel.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/defaultwindowinterface.h"
#include "view/windows/interactivewindow.h"

#include <QWidget>

#include <cstring>

namespace {

// f/11: the side windows' numbers by type, and the insertion columns.
constexpr int SideWindowNumbers = 24;
// The types 0 to 4 are both the values of ExtraWindowType and the order of the numbers in the
// record, so the enum cannot be reordered alone.
constexpr int SideWindowCount = 5;
constexpr int SideInsertTextColumnByte = 52;
constexpr int SideClassTextColumnByte = 53;
constexpr int SideClassCommentColumnByte = 54;
constexpr int SideInsertCommentColumnByte = 55;

// e/2 of a list: a row chosen.
constexpr quint8 SideListSourceType = 7;
constexpr quint8 SideRowChosenKind = 1;
constexpr quint8 SideCtrlHeld = 0x01;

// f/9 functions the manager sends.
constexpr quint8 SideAddRow = 1;
constexpr quint8 SideClearList = 5;
constexpr quint8 SideTitleText = 6;
constexpr quint8 SideUnmarkAll = 8;
constexpr quint8 SideMarkRow = 12;
// Goes into the window-function byte, while the functions above go into the row-function byte; the
// 5 it shares with SideClearList therefore does not clash.
constexpr quint8 SideRepaintImportant = 5;

const QString SideWindowFrame = QStringLiteral("FE");

} // namespace

ExtraWindowManager::ExtraWindowManager(NetworkApp *app, QMap<uint, QWidget *> *viewWindows,
                                       QMultiHash<QString, Editor *> *editorsByPath, QObject *parent)
    : QObject(parent), m_app(app), m_editorsByPath(editorsByPath), m_viewWindows(viewWindows)
{
    // An interval of 0 with a single shot gives one batch of rows per turn of the event loop, so
    // input and painting get their turn between batches.
    m_methodFillTimer.setSingleShot(true);
    m_methodFillTimer.setInterval(0);
    connect(&m_methodFillTimer, &QTimer::timeout, this, &ExtraWindowManager::sendMethodRows);
}

ExtraWindowManager::~ExtraWindowManager() = default;

uint ExtraWindowManager::windowOfType(int type) const
{
    // Several records may name different windows for one role; the attached one plays it.
    if (attachedWindow(type) != nullptr)
        return m_typeWindowNumbers.value(type);
    // Nothing is attached, so a registered number must do. The map is sorted by number: with 7 and
    // 12 both registered for the type, 7 is returned.
    for (auto it = m_windowTypes.constBegin(); it != m_windowTypes.constEnd(); ++it) {
        if (it.value() == type)
            return it.key();
    }
    return 0;
}

QWidget *ExtraWindowManager::attachedWindow(int type) const
{
    // The QPointer turns null when the widget is deleted, while m_typeWindowNumbers keeps its
    // number until the removal is reported. Code that needs a living window therefore asks here
    // and does not rely on the number.
    return m_typeWindows.value(type).data();
}

void ExtraWindowManager::registerWindows(const ZWQbcfedit &record, QObject *editorManager)
{
    // Five 32-bit numbers lie one after another from byte 24, so type 4 is read at byte 40. A zero
    // names no window. Earlier numbers stay registered, and a number named again takes the newer
    // type.
    for (int type = 0; type < SideWindowCount; ++type) {
        const quint32 number = record.value<quint32>(SideWindowNumbers + 4 * type);
        if (number != 0)
            m_windowTypes.insert(number, type);
    }
    // The columns are taken from each record, also after the windows are registered, so the latest
    // record decides which cells are inserted.
    m_insertTextColumn = record.value<quint8>(SideInsertTextColumnByte);
    m_classTextColumn = record.value<quint8>(SideClassTextColumnByte);
    m_classCommentColumn = record.value<quint8>(SideClassCommentColumnByte);
    m_insertCommentColumn = record.value<quint8>(SideInsertCommentColumnByte);
    if (m_windowsRegistered || m_viewWindows == nullptr)
        return;
    // Side windows the server made before the first editor.
    for (uint number : m_windowTypes.keys()) {
        // A number without a window yet is passed over. This loop does not run again once the flag
        // is set, so a window made later needs its own call of windowCreated.
        auto *window = qobject_cast<InteractiveWindow *>(m_viewWindows->value(number, nullptr));
        if (window != nullptr)
            windowCreated(window, editorManager);
    }
    m_windowsRegistered = true;
}

void ExtraWindowManager::windowCreated(DefaultWindowInterface *window, QObject *editorManager)
{
    if (window == nullptr)
        return;
    QWidget *widget = window->widget();
    const uint number = window->widgetId();
    // An unregistered number falls back to the compiler role and would replace the window attached
    // there; isExtraWindow tells beforehand whether a number is registered.
    const int type = m_windowTypes.value(number, CompilerWindow);
    // A record may name a window of another kind for a role; it would push the list out.
    ContentWindowBase *content = window->contentWindow();
    QWidget *list = content != nullptr ? content->widget() : nullptr;
    // The search results are a tree, the four other roles are tables. tableOf and treeOf cast to
    // the same classes later.
    const bool fits = type == SearchWindow ? qobject_cast<MultiColTreeView *>(list) != nullptr
                                           : qobject_cast<TableView *>(list) != nullptr;
    if (!fits) {
        GlobalContext *context = m_app != nullptr ? m_app->globalContext() : nullptr;
        if (context != nullptr && context->getLogger() != nullptr)
            context->getLogger()->log(QStringLiteral("Editor-Seitenfenster evnr = %1 (Typ %2) ist kein passendes "
                                                     "Listenfenster und wird nicht angebunden.")
                                          .arg(number)
                                          .arg(type),
                                      krsGlobals::Warning);
        return;
    }
    // Both maps are written together, so the window and the number of a role belong to the same
    // attachment. An earlier window in that role is replaced.
    m_typeWindows.insert(type, widget);
    m_typeWindowNumbers.insert(type, number);
    // The unique connection keeps an event from being queued twice when the same window is
    // attached again.
    if (editorManager != nullptr)
        connect(widget, SIGNAL(sendEvent(bcallTyp)), editorManager, SLOT(processSendPackage(bcallTyp)),
                Qt::UniqueConnection);
    // The bare title is kept because refreshMethodWindow appends the editor's name to it at each
    // refresh; starting from the shown title would pile up names.
    if (type == MethodWindow)
        m_methodWindowTitle = window->titelText();
    // Its events now reach the server through the editor manager's queue only. The view that
    // holds the window is the editor manager's parent.
    if (QObject *view = editorManager != nullptr ? editorManager->parent() : nullptr)
        disconnect(widget, SIGNAL(sendEvent(bcallTyp)), view, SLOT(processEvent(bcallTyp)));
    // The slot takes only the number; Qt drops the signal's second argument.
    connect(widget, SIGNAL(removeWindow(uint, bool)), this, SLOT(processExtraWindowRemoved(uint)),
            Qt::UniqueConnection);
    if (type == CompilerWindow) {
        // Queued, so the messages are processed from the event loop after the list has finished
        // the update that emitted the signal. The overload must be named because a two-argument
        // form exists as well.
        if (auto *table = qobject_cast<TableView *>(list))
            connect(table, &TableView::recievedRowUpdate, this,
                    qOverload<int, int, int>(&ExtraWindowManager::processCompilerUpdate),
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

// ---- lookups -----------------------------------------------------------------------------------

TableView *ExtraWindowManager::tableOf(int type) const
{
    auto *window = qobject_cast<InteractiveWindow *>(attachedWindow(type));
    ContentWindowBase *content = window != nullptr ? window->contentWindow() : nullptr;
    auto *table = qobject_cast<TableView *>(content != nullptr ? content->widget() : nullptr);
    // Both models are checked here because rowBytes and cellText use the table's models without
    // testing them.
    return table != nullptr && table->filterModel() != nullptr && table->listModel() != nullptr ? table : nullptr;
}

MultiColTreeView *ExtraWindowManager::treeOf(int type) const
{
    auto *window = qobject_cast<InteractiveWindow *>(attachedWindow(type));
    ContentWindowBase *content = window != nullptr ? window->contentWindow() : nullptr;
    return qobject_cast<MultiColTreeView *>(content != nullptr ? content->widget() : nullptr);
}

QByteArray ExtraWindowManager::rowBytes(TableView *table, int ind) const
{
    // Rows are found by the ind their records carry, which is what the list's events name.
    ZWQTableModel *model = table->listModel();
    const int row = model->rowOfInd(ind);
    if (row < 0)
        return QByteArray();
    // The filter may hide the row, and then the mapped index is invalid. The bytes come from the
    // source model in that case, so a hidden row still yields its record.
    const QModelIndex shown = table->filterModel()->mapFromSource(model->index(row, 0));
    return shown.isValid() ? shown.data(ListRole::RawData).toByteArray()
                           : model->index(row, 0).data(ListRole::RawData).toByteArray();
}

QString ExtraWindowManager::cellText(TableView *table, int ind, int column) const
{
    ZWQTableModel *model = table->listModel();
    const int row = model->rowOfInd(ind);
    // The column comes from a byte of the edit record and may lie beyond this list's columns; the
    // text is then empty, just as for an unknown row.
    if (row < 0 || column < 0 || column >= model->columnCount())
        return QString();
    return model->index(row, column).data(Qt::DisplayRole).toString();
}

Editor *ExtraWindowManager::activeEditor() const
{
    // An id of 0 means that no editor is active. The lookup is made afresh at each call, so a
    // closed editor gives null once its window has left the map.
    if (m_activeEditorId == 0 || m_viewWindows == nullptr)
        return nullptr;
    auto *window = qobject_cast<InteractiveWindow *>(m_viewWindows->value(m_activeEditorId, nullptr));
    ContentWindowBase *content = window != nullptr ? window->contentWindow() : nullptr;
    auto *editor = qobject_cast<Editor *>(content != nullptr ? content->widget() : nullptr);
    // Plain texts have no side windows.
    return editor != nullptr && editor->getEditType() != 0 ? editor : nullptr;
}

// ---- list functions ----------------------------------------------------------------------------

QByteArray ExtraWindowManager::methodRow(int number, const QString &name, const QString &description)
{
    // The row has 6 + 2 * 250 = 506 bytes: the number at 0, the name at 6 and the description at
    // 256, with blanks as filling.
    QByteArray row(MethodRowNumberWidth + 2 * MethodRowTextWidth, ' ');
    VeltMethodProxy::writeRowNumber(number, row.data());
    krsGlobals::writeBlankPaddedField(name, row.data() + MethodRowNumberWidth, MethodRowTextWidth);
    krsGlobals::writeBlankPaddedField(description, row.data() + MethodRowNumberWidth + MethodRowTextWidth,
                                      MethodRowTextWidth);
    return row;
}

void ExtraWindowManager::sendListFunction(uint window, quint8 fkt, quint8 fkte, qint32 ind, const QByteArray &rowData)
{
    auto *record = new ZWQbcflistfktItem(); // handed on with the signal
    record->setValue<quint32>(ListFields::RowWindow, window);
    record->setValue<quint8>(ListFields::RowWindowFunction, fkt);
    record->setValue<quint8>(ListFields::RowFunction, fkte);
    record->setValue<qint32>(ListFields::RowInd, ind);
    // Row data longer than the record's field is cut; without this limit the copy would run past
    // the field.
    if (!rowData.isEmpty())
        std::memcpy(record->getPackage() + ListFields::RowData, rowData.constData(),
                    size_t(qMin(rowData.size(), ListFields::RowDataSize)));
    emit processListData(window, record);
}

// ---- events of the side windows ------------------------------------------------------------------

void ExtraWindowManager::processSendEvent(const bceeventTyp &event)
{
    handleEvent(event, true);
}

// Returns true when the choice was dealt with here. With forward false nothing is sent and no new
// pending choice is stored, which is what a replay needs.
bool ExtraWindowManager::handleEvent(const bceeventTyp &event, bool forward)
{
    // A new event ends the wait of an earlier jump. The flag is set again below only when a
    // compiler or search choice is forwarded.
    m_pendingEvent = false;
    bool send = true;
    bceeventTyp sent = event;
    const uint number = uint(event.evnr);
    // Events of other kinds or from other windows skip the handlers and are forwarded unchanged.
    if (event.evtyp == SideListSourceType && event.evfkt == SideRowChosenKind && m_windowTypes.contains(number)) {
        const int row = event.evsub;
        switch (m_windowTypes.value(number)) {
        case CompilerWindow:
            // Function 5 asks for the errors to be shown as well as the message to be processed.
            // False means that no open script editor took the row, so the server gets the choice.
            send = !processCompilerUpdate(row, 5, 0);
            if (send && forward) {
                if (TableView *table = tableOf(CompilerWindow)) {
                    m_pendingEvent = true;
                    // The event is stored as it came in, before its text is replaced in the copy,
                    // so a replay looks the row up again by its ind.
                    m_storedEvent = event;
                    m_hasStoredEvent = true;
                    const QByteArray bytes = rowBytes(table, row);
                    // The text ends at the first NUL byte; the bytes after it belong to the record
                    // and must not be decoded as part of the message. The field is zeroed first so
                    // that no old text remains behind a shorter one.
                    const int nul = bytes.indexOf('\0');
                    const QString text = QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
                    std::memset(sent.text, 0, sizeof sent.text);
                    krsGlobals::writeTextField(text, sent.text, bceeventTyp::TextSize);
                    const VeltMeldungProxy message(bytes);
                    m_pendingFile = message.getFileName();
                    m_pendingLine = message.getLine();
                }
            }
            break;
        case MethodWindow:
            // The choice never goes to the server, even when there is no active editor or no
            // matching entry.
            processMethodWindowPressed(row);
            send = false;
            break;
        case VeltTextWindow:
        case VeltClassWindow:
            // Without Ctrl the row goes to the server like an ordinary list choice; with Ctrl its
            // text is inserted, if an editor is active.
            if (event.mmods & SideCtrlHeld)
                send = !processVeltWindowPressed(ExtraWindowType(m_windowTypes.value(number)), row);
            break;
        case SearchWindow:
            send = !processSearchWindowPressed(row);
            if (send && forward) {
                MultiColTreeView *tree = treeOf(SearchWindow);
                if (tree != nullptr && tree->treeModel() != nullptr) {
                    m_pendingEvent = true;
                    m_storedEvent = event;
                    m_hasStoredEvent = true;
                    const QByteArray packed = tree->treeModel()->packRowData(row);
                    // The packed row is copied as raw bytes, not as text like a compiler message,
                    // and is limited to the size of the event's text field.
                    std::memcpy(sent.text, packed.constData(), size_t(qMin(packed.size(), bceeventTyp::TextSize)));
                    const SearchListProxy result(packed);
                    m_pendingFile = result.getFileName();
                    m_pendingLine = result.getLine();
                }
            }
            break;
        default:
            break;
        }
    }
    // Emitted for handled and forwarded events alike, and before the event is sent.
    emit finishedOutline();
    if (send && forward) {
        bcallTyp package;
        // The event is copied whole into the package's bytes, so bceeventTyp must not grow beyond
        // them.
        std::memcpy(package.bytes, &sent, sizeof sent);
        emit sendEvent(package);
    }
    return !send;
}

// Row functions 4 and 5 concern the whole list, other values the single row. Function 5 in fkt
// then decides which editors show their errors. The result is true when at least one editor was
// reached.
bool ExtraWindowManager::processCompilerUpdate(int row, int fkt, int fkte)
{
    TableView *table = tableOf(CompilerWindow);
    if (table == nullptr || m_editorsByPath == nullptr)
        return false;
    auto message = QSharedPointer<VeltMeldungProxy>::create(rowBytes(table, row));
    message->setRowNumber(row);
    const QString file = message->getFileName();
    const bool isInfo = message->getType() == QLatin1Char('I');
    bool handled = false;
    if (fkte != 4 && fkte != 5) {
        if (isInfo) {
            // An info message is not passed to the editors; only its file is remembered, for the
            // show step below.
            m_infoMessageFile = file;
        } else {
            // Several editors may have the same path open, and each gets the message. A plain text
            // among them ends the search with false, which leaves the choice to the server.
            for (Editor *editor : m_editorsByPath->values(file)) {
                if (editor->getEditType() == 0)
                    return false;
                if (CompileEditorInterface *compile = editor->getCompileEditor())
                    compile->processCompilerMessage(message, fkte);
                handled = true;
            }
        }
    } else {
        // The list was cleared, and with 4 refilled.
        for (Editor *editor : m_editorsByPath->values()) {
            if (editor->getEditType() == 0)
                continue;
            // With 5 all script editors lose their errors. With 4 only those of other files do,
            // while editors of the row's file receive the message.
            if (fkte == 5 || editor->getFilePath(true) != file)
                emit processClearCompilerErrors(editor);
            else if (CompileEditorInterface *compile = editor->getCompileEditor())
                compile->processCompilerMessage(message, fkte);
            emit processShowCompilerErrors(editor, false);
            handled = true;
        }
        if (isInfo)
            m_infoMessageFile = file;
    }
    if (fkt == 5) {
        bool show = false;
        // An info row for file A chosen with function 5 sets the remembered file above and matches
        // it here, so A's editors show the message. An error in B leaves A remembered; B's editors
        // then get false and A's get true below.
        if (!m_infoMessageFile.isEmpty() && m_infoMessageFile == file) {
            m_infoMessageFile.clear();
            show = true;
        }
        for (Editor *editor : m_editorsByPath->values(file)) {
            emit processShowCompilerErrors(editor, show);
            handled = true;
        }
        if (!show && !m_infoMessageFile.isEmpty()) {
            const QList<Editor *> informed = m_editorsByPath->values(m_infoMessageFile);
            // The name is cleared before the signals go out, so a receiver that leads back here
            // does not show the same message again.
            m_infoMessageFile.clear();
            for (Editor *editor : informed)
                emit processShowCompilerErrors(editor, true);
        }
    }
    return handled;
}

// ---- method window -------------------------------------------------------------------------------

void ExtraWindowManager::checkUpdateMethodWindow(uint widgetid, bool newWindow)
{
    // The request of an editor in the background leaves the list alone. The signal below is
    // emitted in either case.
    if (widgetid == m_activeEditorId || m_activeEditorId == 0)
        refreshMethodWindow(newWindow);
    emit finishedOutline();
}

void ExtraWindowManager::refreshMethodWindow(bool newWindow)
{
    const uint number = windowOfType(MethodWindow);
    Editor *editor = activeEditor();
    if (number == 0 || editor == nullptr || attachedWindow(MethodWindow) == nullptr)
        return;
    MethodEditorInterface *methods = editor->getMethodEditor();
    const QList<MethodListEntry> entries = methods != nullptr ? methods->getMethodEntries() : QList<MethodListEntry>();
    // A source without entries leaves the old rows in place, unless the window is new for this
    // editor; then the list is cleared and titled all the same.
    if (entries.isEmpty() && !newWindow)
        return;
    const QString title = m_methodWindowTitle + QStringLiteral(": ") + editor->getEditName();
    QByteArray titleBytes(ListFields::RowDataSize, '\0');
    krsGlobals::writeTextField(title, titleBytes.data(), ListFields::RowDataSize);
    // Title and clearing go out before any row, since a later clearing would remove the rows just
    // added.
    sendListFunction(number, 0, SideTitleText, 0, titleBytes);
    sendListFunction(number, 0, SideClearList, 0);
    // A fill still under way is superseded: the list was cleared.
    m_methodFillWindow = number;
    m_methodFillEntries = entries;
    m_methodFillNext = 0;
    // The first batch is sent at once, so a short list is complete without waiting for the timer.
    sendMethodRows();
}

void ExtraWindowManager::sendMethodRows()
{
    const uint number = m_methodFillWindow;
    // Between two turns the window may have been closed or replaced. The remaining rows would then
    // land in the wrong list, so the fill is dropped.
    if (number == 0 || number != windowOfType(MethodWindow) || attachedWindow(MethodWindow) == nullptr) {
        m_methodFillWindow = 0;
        m_methodFillEntries.clear();
        return;
    }
    // With 1,200 entries the turns send rows 0 to 499, 500 to 999 and 1,000 to 1,199.
    const int end = qMin(m_methodFillEntries.size(), m_methodFillNext + MethodRowsPerTurn);
    for (int i = m_methodFillNext; i < end; ++i) {
        const MethodListEntry &entry = m_methodFillEntries.at(i);
        // The row's ind counts from 0, the number written into it from 1;
        // processMethodWindowPressed subtracts the 1 again.
        sendListFunction(number, 0, SideAddRow, i, methodRow(i + 1, entry.name, entry.description));
    }
    m_methodFillNext = end;
    if (end < m_methodFillEntries.size()) {
        // The next turn continues at the row stored just above.
        m_methodFillTimer.start();
        return;
    }
    m_methodFillWindow = 0;
    m_methodFillEntries.clear();
    // Marking waits for the last batch, because the row to mark may not be in the list before.
    // Without a remembered row a last record without a row function is sent, with the same window
    // function.
    const int marked = m_outlineRows.value(m_activeEditorId, -1);
    if (marked >= 0)
        sendListFunction(number, SideRepaintImportant, SideMarkRow, marked);
    else
        sendListFunction(number, SideRepaintImportant, 0, 0);
}

void ExtraWindowManager::aktMethodChanged(int outlineNumber, uint editId)
{
    const uint number = windowOfType(MethodWindow);
    // Only the active editor moves the mark; the method changes of others are not remembered
    // either.
    if (editId != m_activeEditorId || number == 0 || attachedWindow(MethodWindow) == nullptr)
        return;
    sendListFunction(number, 0, SideUnmarkAll, 0);
    // A negative number only removes the mark. The remembered row stays and is marked again after
    // the next fill.
    if (outlineNumber >= 0) {
        sendListFunction(number, 0, SideMarkRow, outlineNumber);
        m_outlineRows.insert(m_activeEditorId, outlineNumber);
    }
}

void ExtraWindowManager::compilerErrorChosen(int listRow)
{
    const uint number = windowOfType(CompilerWindow);
    if (number == 0 || attachedWindow(CompilerWindow) == nullptr)
        return;
    // The old mark is removed first, so that only the chosen row remains marked.
    sendListFunction(number, 0, SideUnmarkAll, 0);
    sendListFunction(number, 0, SideMarkRow, listRow);
}

void ExtraWindowManager::processMethodWindowPressed(int row)
{
    TableView *table = tableOf(MethodWindow);
    if (table == nullptr)
        return;
    // The unique pointer frees the proxy on each early return; ownership passes on only with the
    // signal at the end.
    auto proxy = std::make_unique<VeltMethodProxy>(VeltMethodProxy::fromMethodRow(rowBytes(table, row)));
    // For a row of this list the line field holds the entry's number, not a source line. Number 3
    // leads to entry 2, whose line then replaces it below.
    const int n = proxy->line();
    Editor *editor = activeEditor();
    if (editor == nullptr)
        return;
    // Remembered before the entry is checked, so the row is marked again after a refill even if no
    // jump follows.
    m_outlineRows.insert(m_activeEditorId, row);
    MethodEditorInterface *methods = editor->getMethodEditor();
    if (n <= 0 || methods == nullptr)
        return;
    const QList<MethodListEntry> entries = methods->getMethodEntries();
    // The editor's entries may have become fewer since the list was filled; a number beyond them
    // is ignored.
    if (entries.size() <= n - 1)
        return;
    proxy->setLine(entries.at(n - 1).line);
    emit processMethodChosen(editor, proxy.release());
}

// ---- insertion lists and search results ---------------------------------------------------------

bool ExtraWindowManager::processVeltWindowPressed(ExtraWindowManager::ExtraWindowType type, int row)
{
    TableView *table = m_activeEditorId != 0 ? tableOf(type) : nullptr;
    Editor *editor = activeEditor();
    if (table == nullptr || editor == nullptr)
        return false;
    QString text;
    QString kommentar;
    bool emptyClass = false;
    if (type == VeltTextWindow) {
        text = cellText(table, row, m_insertTextColumn);
        kommentar = cellText(table, row, m_insertCommentColumn);
    } else if (type == VeltClassWindow) {
        text = cellText(table, row, m_classTextColumn);
        // Only edit type 2 can report an empty class, and it does so until a matching symbol table
        // is found below.
        emptyClass = editor->getEditType() == 2;
        if (emptyClass) {
            // The text KUNDE becomes ('KUNDE'), the form in which it is compared with a symbol
            // table's arguments. Spacing and case must match exactly.
            const QString arguments = QStringLiteral("('") + text + QStringLiteral("')");
            AbfragenEditor *script = editor->getAbfragenEditor();
            SyntaxBaum *tree = script != nullptr ? script->syntaxBaum() : nullptr;
            // Without a script editor or a syntax tree the map is empty, so the class still counts
            // as empty.
            const SyntaxBaum::TableMap tables = tree != nullptr ? tree->getSymbolTables() : SyntaxBaum::TableMap();
            for (const QSharedPointer<SourceSymbolTable> &symbols : tables) {
                if (symbols && symbols->className == SideWindowFrame && symbols->argumentText == arguments) {
                    emptyClass = false;
                    break;
                }
            }
        }
        kommentar = cellText(table, row, m_classCommentColumn);
    } else {
        return false;
    }
    emit processInsertText(editor, text, kommentar, emptyClass);
    return true;
}

bool ExtraWindowManager::processSearchWindowPressed(int row)
{
    MultiColTreeView *tree = treeOf(SearchWindow);
    if (tree == nullptr || tree->treeModel() == nullptr || m_editorsByPath == nullptr)
        return false;
    auto result = std::make_unique<SearchListProxy>(tree->treeModel()->packRowData(row));
    // One editor takes the jump, even if several have the path open, whereas compiler messages go
    // to all of them.
    Editor *editor = m_editorsByPath->value(result->getFileName(), nullptr);
    if (editor == nullptr)
        return false;
    emit processGlobalSearch(editor, result.release());
    return true;
}

void ExtraWindowManager::processExtraWindowRemoved(uint widgetId)
{
    // The role it was attached in; records may have named it for another since.
    int type = m_windowTypes.value(widgetId, CompilerWindow);
    for (auto it = m_typeWindowNumbers.constBegin(); it != m_typeWindowNumbers.constEnd(); ++it) {
        if (it.value() == widgetId)
            type = it.key();
    }
    // The messages shown in the editors came from this list, so they are cleared when it closes.
    // Plain texts are passed over.
    if (type == CompilerWindow && m_editorsByPath != nullptr) {
        for (Editor *editor : m_editorsByPath->values()) {
            if (editor->getEditType() == 0)
                continue;
            if (CompileEditorInterface *compile = editor->getCompileEditor())
                compile->clearCompilerMessages(false);
        }
        m_methodWindowTitle.clear();
    } else if (type == MethodWindow) {
        m_methodWindowTitle.clear();
    }
    // Another window attached in that role stays.
    if (m_typeWindowNumbers.value(type, widgetId) == widgetId) {
        // Both entries go together, which makes attachedWindow return null and windowOfType fall
        // back to the registered numbers.
        m_typeWindows.remove(type);
        m_typeWindowNumbers.remove(type);
    }
}

void ExtraWindowManager::replayPendingEvent()
{
    // Handled here if its file is open by now. The server has the choice already: sent again,
    // every focus change before its file opens would repeat it.
    // Not handled, the jump keeps waiting for its file's editor.
    bool handled = false;
    if (m_hasStoredEvent) {
        // A copy, because handling emits signals, and a receiver could store another choice in the
        // member meanwhile.
        const bceeventTyp stored = m_storedEvent;
        handled = handleEvent(stored, false);
    }
    if (handled)
        m_hasStoredEvent = false;
    // handleEvent has cleared the flag, so it must be set afterwards. Without a stored event
    // handled stays false, and the jump of an edit request keeps waiting too.
    m_pendingEvent = !handled;
}
