/*
 * Opens editors for the server's edit records, files them by server path and passes server records
 * on to the editor whose number they carry. Editor events, symbol requests and open-file requests
 * leave through sendEvent; answers come back through processServerData, which feeds the symbol
 * store or the asking editor and hands a completed include to the syntax tree. Background work
 * waits in four lists, and startNextEditThreadTask runs one task at a time until a finished signal
 * asks for the next. The constructor must connect those signals before any task runs, because a
 * parse ends only through them.
 */
#include "service/velteditor/editorverwalter.h"

#include "engine/networkapp.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "records/zwqsdatacsb.h"
#include "records/zwqsdatafkt.h"
#include "service/velteditor/extrawindowmanager.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltmethodproxy.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/compileeditorinterface.h"
#include "view/editors/editor.h"
#include "view/editors/globalsearcheditorinterface.h"
#include "view/editors/methodeditorinterface.h"
#include "view/editors/texteditor.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/windows/defaultwindowinterface.h"
#include "view/windows/widgetdatainterface.h"
#include "view/windows/windowinterface.h"

#include <QDir>
#include <QEvent>
#include <QMetaMethod>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <cstring>

namespace {

// f/11 text fields in the order of its record class: file path (440) and save path (696).
constexpr int FieldFilePath = 3;
constexpr int FieldFullPath = 4;

// s/8
constexpr int DataKind = 18;
constexpr int DataCount = 16;
// s/10
constexpr int AnswerCode = 8;
constexpr int AnswerNumber = 20;
constexpr int AnswerLocalPath = 336;
constexpr int PathWidth = 256;
constexpr int DataFlags = 19;
// d/2
constexpr int ChunkNumber = 8;
// Bit 1 marks the last chunk of a file, bit 2 drops the remembered include without parsing it; see
// the d/2 branch of processServerData.
constexpr int ChunkFlags = 22;

constexpr quint8 EditorSource = 8;
constexpr quint8 KindActive = 0;
constexpr quint8 KindSymbols = 6;
constexpr quint8 KindFirstOfFile = 7;
constexpr quint8 KindOpenFile = 24;
constexpr int ManagerEditorTextGroup = 3;
constexpr int SymbolRequestText = 251;
// Template files come through the same transfers; they are no includes to parse.
const QString TemplateFileMark = QStringLiteral("WJX.sni");

// Appended to the file folder by the destructor. writeRequestFailure puts its markers under the
// same folder name, so the two spellings must stay in step.
const QString StatusFolder = QStringLiteral("/.statushelp/");

// Copies the value bytewise in host order, so the offset need not be aligned. There is no range
// check: the caller must leave sizeof(T) bytes after the offset, and T must match the width of the
// record's field.
template <typename T>
void put(bcallTyp &record, int offset, T value)
{
    std::memcpy(record.bytes + offset, &value, sizeof value);
}

bool isScriptEditType(int editType)
{
    // Types 0 and 9 get neither server symbols nor the side-window connections for scripts. Type 9
    // still gets the method-window connection in createEditor, which tests for 0 alone.
    return editType != 0 && editType != 9;
}

} // namespace

// The stores are created before the syntax tree that receives them, and the thread starts last,
// when the parser has been moved to it and the signals are connected.
EditorVerwalter::EditorVerwalter(NetworkApp *app, QMap<uint, QWidget *> *windows, QObject *parent)
    : QObject(parent), m_viewWindows(windows), m_app(app)
{
    // Without an application the id stays 0 and the context null, which is why later methods test
    // m_globalContext before they use it.
    if (app) {
        m_appId = app->appId();
        m_globalContext = app->globalContext();
    }
    m_editThread = new QThread(this); // child; quit and joined by the destructor
    m_editThread->setObjectName(QStringLiteral("EditorThread"));
    if (app)
        connect(this, &EditorVerwalter::notifyUserIsActive, app, &NetworkApp::processUserActive);
    m_structureStore = QSharedPointer<StructureStore>::create();
    m_serverSymbols = QSharedPointer<ServerSymbolStore>::create();
    m_templateStore = QSharedPointer<TemplateStore>::create();
    // The side-window manager gets the address of the path map, not a copy, so it sees editors
    // come and go and must not outlive the map.
    m_extraWindows = std::make_unique<ExtraWindowManager>(app, m_viewWindows, &m_editorsByPath);
    m_syntaxTree = QSharedPointer<GlobalSyntaxBaum>::create(m_globalContext, m_serverSymbols,
                                                            m_structureStore, nullptr);
    // This connection ends a parse task: without it m_threadBusy would stay true after the first
    // parse and the waiting lists would never move on.
    connect(m_syntaxTree.data(), qOverload<>(&GlobalSyntaxBaum::finished), this,
            &EditorVerwalter::startNextEditThreadTask);
    m_syntaxTree->moveParserToThread(m_editThread);
    connect(m_syntaxTree.data(), &GlobalSyntaxBaum::requestFile, this, &EditorVerwalter::requestedInclude);
    connect(m_syntaxTree.data(), &GlobalSyntaxBaum::showIssue, this, &EditorVerwalter::showIssue);
    ExtraWindowManager *side = m_extraWindows.get();
    connect(side, &ExtraWindowManager::processListData, this, &EditorVerwalter::processListData);
    connect(side, &ExtraWindowManager::processShowCompilerErrors, this, &EditorVerwalter::processShowCompilerErrors);
    connect(side, &ExtraWindowManager::processClearCompilerErrors, this, &EditorVerwalter::processClearCompilerErrors);
    connect(side, &ExtraWindowManager::processInsertText, this, &EditorVerwalter::processInsertText);
    connect(side, &ExtraWindowManager::processMethodChosen, this, &EditorVerwalter::processMethodChosen);
    connect(side, &ExtraWindowManager::processGlobalSearch, this, &EditorVerwalter::processGlobalSearch);
    connect(side, &ExtraWindowManager::sendEvent, this, &EditorVerwalter::sendEvent);
    connect(side, &ExtraWindowManager::showIssue, this, &EditorVerwalter::showIssue);
    connect(side, &ExtraWindowManager::requestFile, this, &EditorVerwalter::requestFile);
    // Besides refreshing the window, this connection decides how a MethodWindow task ends:
    // runEditThreadTask asks whether the signal has a receiver and, if so, leaves it to
    // finishedOutline to request the next task.
    connect(this, &EditorVerwalter::updateMethodWindow, side,
            qOverload<uint, bool>(&ExtraWindowManager::checkUpdateMethodWindow));
    connect(this, &EditorVerwalter::processEvent, side, &ExtraWindowManager::processSendEvent);
    connect(side, &ExtraWindowManager::finishedOutline, this, &EditorVerwalter::startNextEditThreadTask);
    m_editThread->start();
}

EditorVerwalter::~EditorVerwalter()
{
    // A parse under way would hold up the end of the thread: it stops at its next token.
    if (m_syntaxTree && m_syntaxTree->parser())
        m_syntaxTree->parser()->requestStop();
    // The parser wrapper goes with the thread.
    m_editThread->quit();
    // Blocks until the thread has left its event loop, so that nothing still runs there when the
    // stores and the syntax tree are released with the members.
    m_editThread->wait();
    // Released here while m_editorsByPath, to which it holds a pointer, still exists.
    m_extraWindows.reset();
    if (!m_globalContext)
        return;
    QString folder;
    QString detail;
    const int problem = m_globalContext->path(folder, GlobalContext::FileFolder, detail);
    // A positive result is the number of a message text, with detail as its supplement; the marker
    // folder is then left as it is.
    if (problem > 0) {
        emit showIssue(InteractionModel(m_globalContext->tr(problem), detail, krsGlobals::Warning));
        return;
    }
    // The failure markers from writeRequestFailure last no longer than the manager: those directly
    // in this folder are deleted here.
    QDir status(folder + StatusFolder);
    if (!status.exists())
        return;
    for (const QFileInfo &entry : status.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Hidden files are listed, but names with a leading dot are kept: "a.inc.status" goes,
        // ".keep" stays.
        if (!entry.fileName().startsWith(QLatin1Char('.')))
            QFile::remove(entry.absoluteFilePath());
    }
}

void EditorVerwalter::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_globalContext && m_globalContext->getLogger())
        m_globalContext->getLogger()->log(text, type);
}

// Builds the common part of the e/2 events the manager sends: header, window number, source and
// kind. A caller that needs more, such as processEditRequest, writes its further fields into the
// returned record.
bcallTyp EditorVerwalter::editorEvent(uint number, quint8 source, quint8 kind) const
{
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, number);
    event.bytes[EventRecord::Source] = char(source);
    event.bytes[EventRecord::Kind] = char(kind);
    return event;
}

Editor *EditorVerwalter::createEditor(ZWQobject *record)
{
    // The cast also yields null for a null record, so both cases end in the same early return.
    auto *edit = dynamic_cast<ZWQbcfedit *>(record);
    if (!edit)
        return nullptr;
    // The record names the editor's side windows.
    m_extraWindows->registerWindows(*edit, this);
    const QString path = edit->text(FieldFilePath);
    const QString secondPath = edit->text(FieldFullPath);
    const uint number = edit->value<quint32>(EditBlock);
    // Taken before the new editor is inserted, so it counts the editors already open on this path.
    // 0 makes this one the first of its file; with one open, count is 1 and both views are told 2.
    const int count = m_editorsByPath.count(path);
    Editor *sameFile = nullptr;
    const QList<Editor *> onPath = m_editorsByPath.values(path);
    for (Editor *open : onPath) {
        // Text is shared only when the second path matches too. An editor with the same first path
        // but another second path does not serve as the source, and the new editor then gets a
        // text of its own.
        if (open->getFilePath(false) == secondPath) {
            sameFile = open;
            break;
        }
    }
    Editor *editor = nullptr;
    const ScriptEditorStores stores{m_structureStore, m_templateStore};
    // The view wraps the editor in its window, which then owns it.
    if (sameFile) {
        editor = new Editor(number, m_appId, edit, m_globalContext, m_editThread, sameFile, nullptr, true, stores);
        editor->setViewCount(true, count + 1);
        // The new editor is not in the map yet, so the total is passed explicitly, and the new
        // editor got its own count in the line above.
        updateViewCounts(path, editor->getFilePath(false), count + 1);
    } else {
        editor = new Editor(number, m_appId, edit, m_globalContext, m_editThread, nullptr, true, stores);
    }
    if (AbfragenEditor *script = editor->getAbfragenEditor())
        script->connectToEditingServices(this);
    editor->setEditRecord(edit);
    editor->setFindString(m_findString);
    // Together with the next connection this spreads a search text: one editor reports it,
    // setFindString stores it and sends it to every editor. Editors opened later get the stored
    // text from the call above.
    connect(this, &EditorVerwalter::sendFindString, editor, &Editor::setFindString);
    connect(editor, &Editor::sendFindString, this, &EditorVerwalter::setFindString);
    connect(editor, &Editor::focusEvent, this, &EditorVerwalter::setActiveEditor);
    connect(editor, &Editor::notifyToCloseEditor, this, &EditorVerwalter::editorRemoved);
    connect(editor, &Editor::sendEditRequest, this, &EditorVerwalter::processEditRequest);
    connect(editor, &Editor::searchOptionsChanged, this, &EditorVerwalter::searchOptionsChanged);
    connect(editor, &Editor::editorSettingsChanged, this, &EditorVerwalter::editorSettingsChanged);
    connect(editor, &Editor::sendLayoutId, this, &EditorVerwalter::setEditLayoutId);
    const int editType = editor->getEditType();
    if (isScriptEditType(editType)) {
        if (AbfragenEditor *script = editor->getAbfragenEditor()) {
            connect(script, &AbfragenEditor::aktMethodChanged, m_extraWindows.get(),
                    &ExtraWindowManager::aktMethodChanged);
            connect(script, &AbfragenEditor::compilerErrorChosen, m_extraWindows.get(),
                    &ExtraWindowManager::compilerErrorChosen);
        }
        requestServerSymbols(editType, number);
    }
    // Script and terminal editors: a new syntax tree renews the method window.
    if (editType != 0) {
        // The string form of connect looks the signal up in the object's run-time class, so
        // TextEditor itself need not declare it. A changed signature is therefore not caught by
        // the compiler, only reported as a warning at run time.
        MethodEditorInterface *methods = editor->getMethodEditor();
        if (TextEditor *source = methods != nullptr ? methods->toEditor() : nullptr)
            connect(source, SIGNAL(syntaxbaumChanged(uint)), m_extraWindows.get(),
                    SLOT(checkUpdateMethodWindow(uint)));
    }
    if (count == 0)
        emit sendEvent(editorEvent(number, EditorSource, KindFirstOfFile));
    editor->installEventFilter(this);
    // Keys and clicks reach the inner editor and its viewport, not the window's content.
    if (TextEditor *inner = editor->textEditor()) {
        inner->installEventFilter(this);
        inner->viewport()->installEventFilter(this);
    }
    // Inserted only now, because the count and the search for a shared text above must not find
    // the new editor itself.
    m_editorsByPath.insert(path, editor);
    // A choice in a side window waited for this file to open: the editor starts at its line.
    if (m_extraWindows->pendingEvent()) {
        // The flag is cleared before the path is compared, so only the editor created next can
        // take up the waiting line.
        m_extraWindows->setPendingEvent(false);
        if (editor->getFilePath(true) == m_extraWindows->pendingFile()) {
            editor->setStartRow(m_extraWindows->pendingLine());
            m_extraWindows->setPendingFile(QString());
        }
    }
    return editor;
}

// A negative count means "count those registered". createEditor passes the coming total instead:
// with one editor registered and count 2, the size alone would say single view, but count > 1
// makes it multiple. After a removal that leaves one editor, -1 gives count 1 and multiple false.
void EditorVerwalter::updateViewCounts(const QString &path, const QString &secondPath, int count)
{
    const QList<Editor *> editors = m_editorsByPath.values(path);
    if (count < 0)
        count = editors.size();
    const bool multiple = editors.size() > 1 || count > 1;
    for (Editor *editor : editors) {
        if (editor->getFilePath(false) == secondPath)
            editor->setViewCount(multiple, count);
    }
}

// The editor leaves the map first. Only then do the view counts come out right, and only then can
// editorOfNumber tell whether another open editor still uses the number.
void EditorVerwalter::editorRemoved(const QString &editPath, uint id, Editor *removed)
{
    // By the editor, not by its path: a save under another name changes the path it reports.
    QString registeredPath = editPath;
    // Walks the whole map because the key may no longer match the reported path; erase returns the
    // next valid iterator, so the loop must not advance as well.
    for (auto it = m_editorsByPath.begin(); it != m_editorsByPath.end();) {
        if (it.value() == removed) {
            registeredPath = it.key();
            it = m_editorsByPath.erase(it);
        } else {
            ++it;
        }
    }
    updateViewCounts(registeredPath, removed ? removed->getFilePath(false) : QString(), -1);
    // A dialog refused for a number already open goes with its editor; what is kept under that
    // number belongs to the editor still open.
    if (!editorOfNumber(id))
        forgetEditorNumber(id);
    // Sent after forgetEditorNumber, which may have chosen another active editor, so the method
    // window is refreshed for the current number.
    emit updateMethodWindow(m_activeEditorId, false);
    // The next editor starts from a clean state; the removed editor's tasks stay queued.
    if (m_editorsByPath.isEmpty()) {
        // With the symbols gone, the next script editor finds none for its type and requests them
        // again.
        m_serverSymbols->clear();
        m_syntaxTree->reset();
    }
}

void EditorVerwalter::forgetEditorNumber(uint id)
{
    m_shownEditors.remove(id);
    int layout = 0;
    // The map is keyed by layout, so the editor's entry is searched by value. If none is found,
    // layout stays 0 and the removal below finds no such pair.
    for (auto it = m_editorsOfLayout.constBegin(); it != m_editorsOfLayout.constEnd(); ++it) {
        if (it.value() == id) {
            layout = it.key();
            break;
        }
    }
    m_editorsOfLayout.remove(layout, id);
    m_syntaxTree->editorRemoved(id);
    m_extraWindows->forgetEditor(id);
    // Any remaining editor takes over, the first in hash order, so that requests bound to the
    // active number still reach an open one. This bypasses setActiveEditor, hence no event goes to
    // the server.
    if (id == m_activeEditorId && !m_editorsByPath.isEmpty()) {
        m_activeEditorId = m_editorsByPath.constBegin().value()->widgetId();
        m_extraWindows->setActiveEditorId(m_activeEditorId);
    }
}

void EditorVerwalter::setActiveEditor(uint widgetId)
{
    // Focus events repeat for the same editor; without this return each one would send an event to
    // the server and refresh the method window.
    if (widgetId == m_activeEditorId)
        return;
    m_activeEditorId = widgetId;
    m_extraWindows->setActiveEditorId(widgetId);
    auto *window = m_viewWindows ? dynamic_cast<WindowInterface *>(m_viewWindows->value(widgetId, nullptr)) : nullptr;
    if (window && window->parentLayoutType() == krsGlobals::TabLayout) {
        // Of the editors in one tab layout only the active one is visible. If layout 7 holds
        // editors 3 and 5 and 5 becomes active, both entries are removed and 5 is entered again
        // with layout 7.
        const int layout = window->layoutId();
        for (uint id : m_editorsOfLayout.values(layout))
            m_shownEditors.remove(id);
        m_shownEditors.insert(widgetId, layout);
    }
    emit sendEvent(editorEvent(widgetId, 0, KindActive));
    if (m_extraWindows->pendingEvent())
        m_extraWindows->replayPendingEvent();
    emit updateMethodWindow(widgetId, true);
    // The newly active editor's waiting work moves ahead: one task from each of two lists.
    const EditThreadTask probe(widgetId);
    // The probe carries only the editor number, so the search relies on how EditThreadTask
    // compares tasks. A match is appended behind the active editor's existing tasks, one from the
    // shown list before one from the parse list.
    for (QList<EditThreadTask> *list : {&m_shownEditorTasks, &m_parseTasks}) {
        const int index = list->indexOf(probe);
        if (index >= 0)
            m_activeEditorTasks.append(list->takeAt(index));
    }
}

void EditorVerwalter::setEditLayoutId(int layoutId, krsGlobals::LayoutType type, int editId)
{
    m_editorsOfLayout.insert(layoutId, uint(editId));
    m_shownEditors.insert(uint(editId), layoutId);
    // In a tab layout an editor counts as shown only once it becomes the active one.
    if (type == krsGlobals::TabLayout) {
        // The editor was entered in both maps above, so this loop takes it out of the shown ones
        // again along with its neighbours; setActiveEditor puts the active one back.
        for (uint id : m_editorsOfLayout.values(layoutId))
            m_shownEditors.remove(id);
    }
}

Editor *EditorVerwalter::editorOfNumber(uint number) const
{
    // A linear search, since the map is keyed by path. Callers must expect null: answers can
    // arrive after their editor has closed.
    for (Editor *editor : m_editorsByPath) {
        if (editor->widgetId() == number)
            return editor;
    }
    return nullptr;
}

void EditorVerwalter::writeRequestFailure(const QString &localPath)
{
    // Turns "/x/files/a/b.inc" into "/x/files/.statushelp/a/b.inc.status". A path without
    // "/files/" only gets the suffix and still has to pass the guard below.
    QString status = localPath;
    status.replace(QStringLiteral("/files/"), QStringLiteral("/files/.statushelp/"));
    status += QStringLiteral(".status");
    QString folder;
    QString detail;
    if (m_globalContext)
        m_globalContext->path(folder, GlobalContext::FileFolder, detail);
    // The server names the path; the marker is written inside the file folder or not at all.
    const TransferPathGuard guard(folder, m_globalContext ? &m_globalContext->pickedPaths() : nullptr);
    QString resolved;
    QString reason;
    // An empty folder gives the guard nothing to measure against, so it ends the attempt before
    // the guard is asked. From here on only the resolved path is used, not the one built from the
    // server's text.
    if (folder.isEmpty() || !guard.allows(status, &resolved, &reason)) {
        log(QStringLiteral("EditorVerwalter: ") + reason, krsGlobals::Warning);
        return;
    }
    QDir().mkpath(QFileInfo(resolved).absolutePath());
    QFile marker(resolved);
    // ReadWrite creates a missing marker and does not truncate an existing one, which is simply
    // overwritten from its start.
    if (!marker.open(QIODevice::ReadWrite)) {
        log(QStringLiteral("EditorVerwalter: ") + resolved + QStringLiteral(": ") + marker.errorString(),
            krsGlobals::Warning);
        return;
    }
    marker.write(" Fehler beim anfragen");
    marker.close();
}

bool EditorVerwalter::processServerData(ZWQobject *package, QString &errMessage)
{
    if (!package)
        return false;
    // Group and number select the record type, and the editor number inside the record selects the
    // receiver. A record of another type, or one whose editor is closed, returns false.
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 's' && number == 8)
        return takeSymbols(package);
    if (group == 's' && number == 10) {
        Editor *editor = editorOfNumber(package->value<quint32>(AnswerNumber));
        // The path field ends at 336 + 256 = 592 bytes; a shorter record is refused so that
        // reading the path stays within it.
        if (!editor || package->recordSize() < AnswerLocalPath + PathWidth)
            return false;
        const qint32 code = package->value<qint32>(AnswerCode);
        const QString localPath =
            krsGlobals::readTextField(package->getPackage() + AnswerLocalPath, PathWidth);
        // Codes 1 and 3 leave a marker on disk, whatever the editor then makes of the answer.
        if (code == 1 || code == 3)
            writeRequestFailure(localPath);
        const bool ok = editor->processIncomingData(package, errMessage);
        // The search starts at index 1, so a slash at the very front does not count: "/a.inc"
        // names no include here, "/files/a.inc" does.
        if (ok && localPath.indexOf(QLatin1Char('/'), 1) > 0) {
            // The local file name carries the server path with '~' for '/': "/u/files/lib~a.inc"
            // gives "lib~a.inc" and then "lib/a.inc", the name the syntax tree is given.
            QString name = localPath.mid(localPath.lastIndexOf(QLatin1Char('/')) + 1);
            name.replace(QLatin1Char('~'), QLatin1Char('/'));
            const uint requester = package->value<quint32>(AnswerNumber);
            // 2: the local copy is current and no data follows; otherwise the last chunk ends it.
            if (code == 2) {
                includeArrived(name);
                m_receivedFiles.remove(requester);
            } else {
                // Remembered until the chunk that ends the transfer, since the chunk branch below
                // takes only the editor number from its record. A new answer for the same editor
                // replaces the old name.
                m_receivedFiles.insert(requester, name);
            }
        }
        return ok;
    }
    if (group == 'd' && number == 2) {
        const uint requester = package->value<quint32>(ChunkNumber);
        Editor *editor = editorOfNumber(requester);
        if (!editor)
            return false;
        // The editor takes the chunk first; the include is parsed only if its last chunk was
        // accepted.
        const bool ok = editor->processIncomingData(package, errMessage);
        if (ok) {
            const quint8 flags = package->value<quint8>(ChunkFlags);
            // take() removes the name, so one transfer starts at most one parse. With both bits
            // set and a name waiting, the last-chunk case wins.
            if ((flags & 1) != 0 && m_receivedFiles.contains(requester))
                includeArrived(m_receivedFiles.take(requester));
            else if ((flags & 2) != 0)
                m_receivedFiles.remove(requester);
        }
        return ok;
    }
    return false;
}

void EditorVerwalter::includeArrived(const QString &name)
{
    if (!name.isEmpty() && !name.contains(TemplateFileMark))
        m_syntaxTree->parseInclude(name);
}

// Distributes one symbol record to the store. The clear flag is passed on with the first entry
// only: for three entries the calls get true, false, false, otherwise each entry would wipe out
// the one before.
bool EditorVerwalter::takeSymbols(ZWQobject *package)
{
    const quint8 kind = package->value<quint8>(DataKind);
    const bool clearFirst = (package->value<quint8>(DataFlags) & 1) != 0;
    const uint number = package->value<quint32>(8);
    // The server may correct the edit type of the editor that asked; it then takes it.
    const auto correctedEditType = [&](int editType, bool functions) {
        Editor *editor = editorOfNumber(number);
        if (editor != nullptr && editor->getEditType() != editType) {
            // The type is read back from the editor instead of returning the argument, so the
            // symbols are filed under the type the editor really has afterwards.
            editor->setEditType(editType);
            if (functions)
                m_syntaxTree->setSymbolFilePath(editor->getFilePath(true));
            return editor->getEditType();
        }
        return editType;
    };
    if (kind == ZWQsdataFKT::FunctionKind || kind == ZWQsdataFKT::MethodKind) {
        auto *record = dynamic_cast<ZWQsdataFKT *>(package);
        if (record == nullptr)
            return false;
        const QList<VeltMethodProxy> functions = record->methods();
        // These entries are stored without an edit type, so this branch returns before any type
        // correction.
        if (kind == ZWQsdataFKT::MethodKind) {
            for (int i = 0; i < functions.size(); ++i)
                m_serverSymbols->addCallFunction(functions.at(i), clearFirst && i == 0);
            return true;
        }
        // An empty list counts as taken: there is no first entry to read the edit type from, and
        // the store stays unchanged.
        if (functions.isEmpty())
            return true;
        const int editType = correctedEditType(functions.first().editType(), true);
        for (int i = 0; i < functions.size(); ++i)
            m_serverSymbols->addFunction(functions.at(i), editType, clearFirst && i == 0);
        return true;
    }
    if (kind == ZWQsdataCSB::Kind) {
        auto *record = dynamic_cast<ZWQsdataCSB *>(package);
        if (record == nullptr)
            return false;
        const QList<QSharedPointer<Satzbezeichner>> designators = record->designators();
        if (designators.isEmpty())
            return true;
        // The first entry's edit type stands for the whole record; designators correct the
        // editor's type but leave the symbol file path alone.
        const int editType = correctedEditType(designators.first()->editType(), false);
        for (int i = 0; i < designators.size(); ++i)
            m_serverSymbols->addRecordDesignator(*designators.at(i), editType, clearFirst && i == 0);
        return true;
    }
    return false;
}

// Symbols are kept per edit type, so a further editor of a type already loaded asks nothing. The
// answer comes later as s/8 records with this widget number, which takeSymbols uses to find the
// editor.
void EditorVerwalter::requestServerSymbols(int editType, uint widgetId)
{
    if (m_serverSymbols->hasSymbols(editType))
        return;
    if (m_globalContext && m_globalContext->getLogger()) {
        m_globalContext->getLogger()->log(InteractionModel(
            m_globalContext->tr(SymbolRequestText, ManagerEditorTextGroup),
            m_globalContext->getAppName(m_appId) + QStringLiteral(": ")
                + m_globalContext->trl(SymbolRequestText, ManagerEditorTextGroup)
                + QStringLiteral(" evnr = ") + QString::number(widgetId)
                + QStringLiteral(", editTyp = ") + QString::number(editType) + QLatin1Char('.'),
            krsGlobals::Debug));
    }
    emit sendEvent(editorEvent(widgetId, EditorSource, KindSymbols));
}

void EditorVerwalter::requestedInclude(int evnr, const QString &filePath, const QString &fileName,
                                       bool checkTime)
{
    Editor *editor = editorOfNumber(uint(evnr));
    // The asking editor may have closed while the parser was still at work; any open editor can
    // carry the transfer instead.
    if (editor == nullptr && !m_editorsByPath.isEmpty())
        editor = m_editorsByPath.constBegin().value();
    if (editor == nullptr)
        return;
    // The task carries the number of the editor chosen here, not evnr, because the answer and its
    // chunks are matched to an open editor by that number.
    editor->requestFile(TransferTask(krsGlobals::Download, filePath, fileName, int(editor->widgetId()), -1,
                                     -1, -1, -1),
                        checkTime);
}

void EditorVerwalter::requestFile(const TransferTask &task, bool checkTime)
{
    // Side windows have no transfer of their own, so the active editor carries it; without one the
    // request is dropped.
    if (Editor *editor = editorOfNumber(m_activeEditorId))
        editor->requestFile(task, checkTime);
}

void EditorVerwalter::setFindString(const QString &findString)
{
    // Stored as well as sent, because editors opened later take it from here in createEditor.
    m_findString = findString;
    emit sendFindString(findString);
}

void EditorVerwalter::processEditRequest(int id, const QString &fileName, int editType, int showRow)
{
    const QList<Editor *> open = m_editorsByPath.values(fileName);
    if (!open.isEmpty()) {
        // values() lists the one inserted last first.
        open.first()->select(showRow);
        setActiveEditor(uint(id));
        return;
    }
    // The server opens the file; its editor then starts at the row.
    if (showRow >= 0) {
        // createEditor picks this up when the editor for the file is built. A negative row means
        // no jump is wanted, so nothing is left waiting.
        m_extraWindows->setPendingFile(fileName);
        m_extraWindows->setPendingLine(showRow);
        m_extraWindows->setPendingEvent(true);
    }
    bcallTyp event = editorEvent(uint(id), EditorSource, KindOpenFile);
    put<qint32>(event, EventRecord::Element, editType);
    // The cut is made after conversion, in bytes, because the size of the text field is a byte
    // count; this keeps the copy below within the field.
    const QByteArray name = krsGlobals::toServerBytes(fileName).left(EventRecord::TextSize);
    std::memcpy(event.bytes + EventRecord::Text, name.constData(), size_t(name.size()));
    emit sendEvent(event);
}

void EditorVerwalter::processShowCompilerErrors(Editor *edit, bool showMeldung)
{
    if (CompileEditorInterface *compile = edit != nullptr ? edit->getCompileEditor() : nullptr)
        compile->showCompilerMessages(showMeldung);
}

void EditorVerwalter::processClearCompilerErrors(Editor *edit)
{
    if (CompileEditorInterface *compile = edit != nullptr ? edit->getCompileEditor() : nullptr)
        compile->clearCompilerMessages(true);
}

void EditorVerwalter::processMethodChosen(Editor *edit, VeltMethodProxy *method)
{
    // The method object changes owner with this call: an editor that can jump receives it,
    // otherwise it is deleted here, so the sender must not use it afterwards.
    if (MethodEditorInterface *methods = edit != nullptr ? edit->getMethodEditor() : nullptr)
        methods->jumpToMethod(method);
    else
        delete method;
}

void EditorVerwalter::processGlobalSearch(Editor *edit, SearchListProxy *searchRes)
{
    // Same ownership rule as in processMethodChosen: the result goes to the editor or is deleted
    // here.
    if (GlobalSearchEditorInterface *search = edit != nullptr ? edit->getGlobalSearchEditor() : nullptr)
        search->jumpToSearchResult(searchRes);
    else
        delete searchRes;
}

void EditorVerwalter::processInsertText(Editor *edit, const QString &text, const QString &kommentar,
                                         bool emptyClass)
{
    if (AbfragenEditor *script = edit != nullptr ? edit->getAbfragenEditor() : nullptr)
        script->insertClassTemplate(text, kommentar, emptyClass);
}

void EditorVerwalter::processListData(uint evnr, ZWQbcflistfkt *package)
{
    // The list takes a copy of what it keeps, as it does with the server's records.
    const std::unique_ptr<ZWQbcflistfkt> owned(package);
    auto *window = m_viewWindows != nullptr ? dynamic_cast<WidgetDataInterface *>(m_viewWindows->value(evnr, nullptr))
                                            : nullptr;
    // Required by the interface; the error text is not passed on for these locally built records.
    QString ignored;
    if (window != nullptr && owned)
        window->processIncomingData(owned.get(), ignored);
}

void EditorVerwalter::processExtraWindowCreated(uint widgetId)
{
    // The slot may be called for ordinary windows too; only numbers the side-window manager knows
    // from registerWindows go further.
    if (!m_extraWindows->isExtraWindow(widgetId) || m_viewWindows == nullptr)
        return;
    if (auto *window = dynamic_cast<DefaultWindowInterface *>(m_viewWindows->value(widgetId, nullptr)))
        m_extraWindows->windowCreated(window, this);
}

void EditorVerwalter::searchOptionsChanged()
{
    // The active editor changed them itself.
    for (Editor *editor : qAsConst(m_editorsByPath)) {
        if (editor->widgetId() != m_activeEditorId)
            editor->reloadSearchOptions();
    }
}

void EditorVerwalter::editorSettingsChanged()
{
    // Unlike the search options, these are reloaded by every editor, including the one that
    // reported the change.
    for (Editor *editor : qAsConst(m_editorsByPath))
        editor->reloadEditorSettings();
}

bool EditorVerwalter::eventFilter(QObject *watched, QEvent *event)
{
    // Only observed, not consumed: the base class decides below, so the key or click still reaches
    // its widget.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        emit notifyUserIsActive();
    return QObject::eventFilter(watched, event);
}

QList<EditThreadTask> EditorVerwalter::waitingTasks() const
{
    // This order must match the candidate list in startNextEditThreadTask.
    return m_activeEditorTasks + m_shownEditorTasks + m_parseTasks + m_methodWindowTasks;
}

void EditorVerwalter::editorRequestsTask(const EditThreadTask &task)
{
    // The order of the tests sets the priority: active editor, shown editor, then by kind. An
    // Event task of an editor that is neither active nor shown fits no list and is dropped.
    if (task.editId == m_activeEditorId)
        m_activeEditorTasks.append(task);
    else if (m_shownEditors.contains(task.editId))
        m_shownEditorTasks.append(task);
    else if (task.kind == EditThreadTask::Parse)
        m_parseTasks.append(task);
    else if (task.kind == EditThreadTask::MethodWindow)
        m_methodWindowTasks.append(task);
    else
        return;
    // While a task runs, appending is enough, since its end fetches the next one. Starting here as
    // well would run two at once.
    if (!m_threadBusy)
        startNextEditThreadTask();
}

void EditorVerwalter::processSendPackage(const bcallTyp &package)
{
    // Only e/2 events have to wait their turn behind running tasks; other packages go straight to
    // the server connection through sendEvent.
    const bchcmd header = package.header();
    if (header.cmgr != 'e' || header.cmd != 2) {
        emit sendEvent(package);
        return;
    }
    bceeventTyp event;
    std::memcpy(static_cast<void *>(&event), package.bytes, sizeof event);
    // Queued with the active editor's tasks, so an event runs before waiting parses of other
    // editors but after what is already in that list.
    m_activeEditorTasks.append(EditThreadTask(event));
    if (!m_threadBusy)
        startNextEditThreadTask();
}

void EditorVerwalter::startNextEditThreadTask()
{
    // Method-window and event tasks complete within their run and ask for the next task from
    // there; those requests turn into rounds of this loop instead of nested calls.
    if (m_servingTasks) {
        // Reached when a task finishes inside runEditThreadTask below; the note makes the loop go
        // round once more.
        m_nextTaskWanted = true;
        return;
    }
    m_servingTasks = true;
    do {
        // Reset before each run, so that only a request made during this round leads to another.
        m_nextTaskWanted = false;
        QList<EditThreadTask> *list = nullptr;
        // The search starts at the first list in every round, so a task added for the active
        // editor meanwhile goes ahead of older ones in the other lists.
        for (QList<EditThreadTask> *candidate :
             {&m_activeEditorTasks, &m_shownEditorTasks, &m_parseTasks, &m_methodWindowTasks}) {
            if (!candidate->isEmpty()) {
                list = candidate;
                break;
            }
        }
        if (list == nullptr) {
            m_threadBusy = false;
            break;
        }
        // Set before the run, so that requests made during it only queue. After a parse has been
        // started the loop ends with this still true; the finished signal later calls this method
        // again.
        m_threadBusy = true;
        runEditThreadTask(list->takeFirst());
    } while (m_nextTaskWanted);
    m_servingTasks = false;
}

void EditorVerwalter::runEditThreadTask(const EditThreadTask &task)
{
    switch (task.kind) {
    case EditThreadTask::Parse:
        // Ends through GlobalSyntaxBaum::finished, so no next round is requested here.
        m_syntaxTree->parseAbfrage(task.fileName, false);
        break;
    case EditThreadTask::MethodWindow:
        // The side windows end such a task within the signal; without them it ends here.
        emit updateMethodWindow(task.editId, false);
        // With no receiver nobody would report the end, and the queue would stand still with
        // m_threadBusy set.
        if (!isSignalConnected(QMetaMethod::fromSignal(&EditorVerwalter::updateMethodWindow)))
            m_nextTaskWanted = true;
        break;
    case EditThreadTask::Event:
        emit processEvent(task.event);
        if (!isSignalConnected(QMetaMethod::fromSignal(&EditorVerwalter::processEvent)))
            m_nextTaskWanted = true;
        break;
    default:
        // A task of another kind has nothing to run, but must still ask for the next one so that
        // those behind it are reached.
        m_nextTaskWanted = true;
        break;
    }
}
