/*
 * Runs an editor window made of a text editor, an overview strip and an info bar, with a second,
 * read-only editor beside the text while comparing. Records enter through processIncomingData and
 * go to the window's own handlers or to the inner editor. A comparison goes round in a loop:
 * findDifferences sends both texts to a FileDiff in another thread, highlightDifferences levels
 * them with filler lines and colours them, and foldComparisonEdits takes the fillers out again
 * before the next round. The fillers stand in the real text, so they must be out before it is
 * saved, replaced or compared.
 */
#include "view/editors/editor.h"

#include "engine/dynamiczwstyle.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/diffcommand.h"
#include "view/editors/infobar.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/scrollsummaryview.h"
#include "view/editors/terminaleditor.h"
#include "view/editors/textcommand.h"
#include "view/editors/textdocument.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/viewers/filediff.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/focusmanager.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cstring>

namespace {

// f/11: the edit part, then the window part.
constexpr int ChangedOffset = 13;
constexpr quint8 OpenedChanged = 2;
// The button count's own offset is relative to the window part, so the start of that part within
// the edit record is added.
constexpr int ButtonCountOffset = Editor::WindowBlock + ContentWindowBase::WwinButtonCount;

// s/8
constexpr int DataKind = 18;
constexpr int DataChunkFlags = 19;
// The chunk flags are separate bits in one byte and can be set together, so they are tested with a
// mask and not compared for equality.
constexpr quint8 FirstDataChunk = 0x01;
constexpr quint8 LastDataChunk = 0x04;
constexpr quint8 HistoryKind = 5;
constexpr quint8 FieldListKind = 4;

// s/11
constexpr int EditListFunction = 8;
constexpr quint8 CloseList = 10;

// g/3
constexpr int EditButtonState = 8;
constexpr int ButtonNumber = 20;

// e/2
constexpr quint8 EditorEventSource = 8;
constexpr quint8 ViewCloseKind = 3;

// Key function codes the window looks at before the header's buttons do.
constexpr int FirstShortcutCode = 36;
// Both ends belong to the range, so the search code 44 and the completion code 37, which
// eventFilter treats on their own, lie inside it.
constexpr int LastShortcutCode = 54;
constexpr int SearchShortcutCode = 44;
constexpr int CompletionShortcutCode = 37;

constexpr int WindowEditTypeOffset = 8;
constexpr quint8 WindowPlainEditType = 0;
constexpr quint8 WindowTerminalEditType = 9;
constexpr int WindowEditorTextGroup = 3;
constexpr int WindowAutosaveActiveText = 72;
constexpr int WindowClosedUnsavedText = 255;
constexpr int WindowHistoryFunction = 37;

// A null record becomes a default-constructed one, so the holders filled from here can be read
// without a null check.
std::unique_ptr<ZWQbcfedit> copyOfEditRecord(const ZWQbcfedit *record)
{
    return record ? std::make_unique<ZWQbcfedit>(*record) : std::make_unique<ZWQbcfedit>();
}

// The cursor selects nothing and just names the line; FullWidthSelection stretches the colour
// across the view, so that even an empty filler line is seen.
QTextEdit::ExtraSelection diffLineMarkOf(const QTextBlock &block, const QColor &colour)
{
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(QBrush(colour, Qt::SolidPattern));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    return mark;
}

} // namespace

Editor::Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
               QWidget *parent, bool flag, const ScriptEditorStores &stores)
    : QWidget(parent)
    , ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0)
    , m_editRecord(copyOfEditRecord(record))
    , m_innerRecord(copyOfEditRecord(record))
    , m_editorThread(editorThread)
{
    // The inner editor must exist before the next two calls, which use it unchecked. It works on
    // m_innerRecord, while the window reads m_editRecord, so each copy can be replaced at its own
    // time.
    m_innerEditor = createInnerEditor(record ? record->value<quint8>(WindowEditTypeOffset) : WindowPlainEditType, context,
                                      int(windowNumber), m_innerRecord.get(), nullptr, this, stores); // child
    setupLayout();
    connectEditor();
    // Set last: connectSearch runs as part of connectEditor and reads this to tell the first
    // wiring from a later change of the search target.
    m_wiringDone = true;
}

Editor::Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
               Editor *other, QWidget *parent, bool flag, const ScriptEditorStores &stores)
    : QWidget(parent)
    , ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0)
    , m_editRecord(copyOfEditRecord(record))
    , m_innerRecord(copyOfEditRecord(record))
    , m_editorThread(editorThread)
{
    // Child; it shares the other window's text and undo stack.
    m_innerEditor = createInnerEditor(record ? record->value<quint8>(WindowEditTypeOffset) : WindowPlainEditType, context,
                                      int(windowNumber), m_innerRecord.get(), other ? other->textEditor() : nullptr,
                                      this, stores);
    setupLayout();
    // The shared text is already there: the inner editor tells its own parts its length. The
    // bar is wired only below; told here too, its row field holds the longest line number.
    m_innerEditor->announceBlockCount();
    m_infoBar->setMaximumBlockCount(m_innerEditor->blockCount());
    if (other) {
        // Linked in both directions, because either window can be the one that receives an edit
        // function and has to tell its partner.
        connect(other, &Editor::sendEditFkt, this, &Editor::receiveEditFkt);
        connect(this, &Editor::sendEditFkt, other, &Editor::receiveEditFkt);
    }
    connectEditor();
    m_wiringDone = true;
}

// Type 9 gives a terminal editor and type 0 a plain one. Any other type gives a script editor,
// provided the stores are set and the source, if there is one, is a script editor too; otherwise
// the plain editor steps in, so type 5 without stores becomes a TextEditor. With a source the new
// editor is a further view of that editor's text.
TextEditor *Editor::createInnerEditor(int editType, GlobalContext *context, int editorNumber, ZWQbcfedit *record,
                                      TextEditor *source, QWidget *parent, const ScriptEditorStores &stores)
{
    if (editType == WindowTerminalEditType) {
        return source ? new TerminalEditor(context, editorNumber, record, source, parent)
                      : new TerminalEditor(context, editorNumber, record, parent);
    }
    // A script source needs the program's shared stores; a further view needs a script editor to
    // share the text with.
    auto *scriptSource = dynamic_cast<AbfragenEditor *>(source);
    if (editType != WindowPlainEditType && stores.isSet() && (source == nullptr || scriptSource != nullptr)) {
        return scriptSource ? new AbfragenEditor(context, editorNumber, record, scriptSource, stores.structures,
                                                 stores.templates, parent)
                            : new AbfragenEditor(context, editorNumber, record, stores.structures,
                                                 stores.templates, parent);
    }
    return source ? new TextEditor(context, editorNumber, record, source, parent)
                  : new TextEditor(context, editorNumber, record, parent);
}

// Null for a plain or terminal editor; callers use this both to reach the script editor and to ask
// whether there is one.
AbfragenEditor *Editor::getAbfragenEditor() const
{
    return dynamic_cast<AbfragenEditor *>(m_innerEditor);
}

Editor::~Editor()
{
    // Sent while the inner editor still exists, since the path is read from it.
    emit notifyToCloseEditor(m_innerEditor->getFilePath(), widgetId(), this);
    // The fillers are no lines of the text, which a further window may go on editing.
    if (m_diffMode)
        removeIncludedRows();
    releaseFileDiff();
    // The FileDiff's deletion has just been posted to this thread, which carries it out on its way
    // to the end. The wait is needed because a QThread must not be destroyed while it still runs.
    if (m_ownDiffThread) {
        m_ownDiffThread->quit();
        m_ownDiffThread->wait();
    }
    // Deleted here and not left to the base class, whose destructor runs only after the members,
    // m_comparisonRecord among them, are gone.
    delete m_comparisonEditor;
    m_comparisonEditor = nullptr;
    // The inner editor keeps a pointer to its record copy, which goes with the members.
    delete m_innerEditor;
    m_innerEditor = nullptr;
}

void Editor::setupLayout()
{
    setObjectName(QStringLiteral("Editor ") + QString::number(widgetId()));
    // The qualified call hides just the window. The class's own setVisible would also reach for
    // m_infoBar, which is not made until further down.
    QWidget::setVisible(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setFocusPolicy(Qt::StrongFocus);
    m_summaryView = new ScrollSummaryView(&m_innerEditor->lineMarkMap(), context(), this); // child
    m_mainLayout = new QVBoxLayout(this); // owned by the window
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_editorRow = new QHBoxLayout; // owned by the main layout
    m_editorRow->setContentsMargins(0, 0, 0, 0);
    m_editorRow->setSpacing(0);
    m_editorRow->addWidget(m_innerEditor, 1);
    m_editorRow->addWidget(m_summaryView);
    m_mainLayout->addLayout(m_editorRow, 1);
    m_infoBar = new InfoBar(context(), this); // child
    m_mainLayout->addWidget(m_infoBar);
    // Stays true until the first repaint or the end of the first text. Within that time a found
    // autosave copy can be offered for comparison; after it such a copy is deleted.
    m_autosavePending = true;
    m_diffMode = false;
    m_comparisonBusy = false;
    m_autosaveShown = false;
    // Design and font are applied once all parts exist, since both calls pass them on to the
    // overview strip without a null check.
    applyDesign();
    applyFont();
}

void Editor::applyDesign()
{
    updatePalette();
    m_innerEditor->applyDesign();
    if (GlobalContext *ctx = context()) {
        ColorModel &colours = ctx->colorModel();
        // The kind of a hunk is the index into this array, so highlightDifferences can pick the
        // colour directly.
        m_diffColors[DiffHunk::MoreRemoved] = colours.color(-77);
        m_diffColors[DiffHunk::MoreAdded] = colours.color(-81);
        m_diffColors[DiffHunk::SameSize] = colours.color(-79);
        if (m_infoBar)
            m_infoBar->applyPalette(palette(), colours);
    }
    if (m_comparisonEditor) {
        m_comparisonEditor->applyDesign();
        // Marks keep the colour they were built with, so the comparison is repeated to build them
        // anew. If one is already running, the call does nothing and the answer picks up the new
        // colours by itself.
        if (m_diffMode)
            findDifferences();
    }
    m_summaryView->applyDesign();
    update();
}

void Editor::applyFont()
{
    updateFont();
    m_innerEditor->applyFont();
    if (m_comparisonEditor)
        m_comparisonEditor->applyFont();
    if (m_infoBar) {
        if (GlobalContext *ctx = context())
            m_infoBar->applyFont(ctx->font(-1));
        // The info bar lies below the text, so the widths take the larger value and the heights
        // add up: an editor of 200 by 100 and a bar of 350 by 24 give a least size of 350 by 124.
        QSize least = m_innerEditor->minimumSizeHint();
        const QSize bar = m_infoBar->minimumSizeHint();
        least.setWidth(qMax(least.width(), bar.width()));
        least.setHeight(least.height() + qMax(bar.height(), m_infoBar->minimumHeight()));
        setStoredMinimumSizeHint(least);
    }
    m_summaryView->applyFont();
}

void Editor::connectEditor()
{
    connect(this, qOverload<const QPoint &, int>(&Editor::cursorPositionChanged), m_infoBar,
            &InfoBar::setCursorPosition);
    connect(m_infoBar, &InfoBar::sendFindString, this, &Editor::sendFindString);
    connect(m_infoBar, &InfoBar::toggleSelectionState, m_innerEditor, &TextEditor::processToggleSelectionState);
    connect(m_infoBar, &InfoBar::requestSelectionState, m_innerEditor, &TextEditor::processRequestSelectionState);
    connect(m_innerEditor, &TextEditor::sendSelectionState, m_infoBar, &InfoBar::setSelectionState);
    connect(m_infoBar, &InfoBar::closeDiff, this, &Editor::closeDiff);
    connect(m_infoBar, &InfoBar::copyAll, this, &Editor::copyAll);
    connect(m_infoBar, &InfoBar::nextDiff, this, &Editor::jumpToNextDiff);
    if (GlobalContext *ctx = context()) {
        if (DynamicZWStyle *style = ctx->getStyle())
            setStyle(style);
        connect(ctx, &GlobalContext::notifyModelReceived, this, &Editor::processModelUpdate, Qt::UniqueConnection);
        connect(ctx, &GlobalContext::notifyIconReceived, this, &Editor::processIconUpdate, Qt::UniqueConnection);
    }
    connectSearch();
    connect(m_innerEditor, &TextEditor::focusEvent, this, &Editor::setSearchFocusToEdit);
    connect(m_innerEditor, &TextEditor::enablePaintevents, this, &Editor::enablePaintevents);
    // Two overloads share this name. The one without arguments works out line, column and position
    // and then emits the one that carries them, which the info bar listens to above.
    connect(m_innerEditor, &QPlainTextEdit::cursorPositionChanged, this,
            qOverload<>(&Editor::cursorPositionChanged));
    m_innerEditor->setGenerateBraces(m_infoBar->loadEditorSettings() & InfoBar::GenerateBraces);
    connect(m_innerEditor, &TextEditor::showIssueIntern, m_infoBar, &InfoBar::showEditorMessage);
    connect(m_infoBar, &InfoBar::editorSettingsChanged, this, &Editor::editorSettingsChanged);
    connect(m_innerEditor, &QPlainTextEdit::blockCountChanged, m_infoBar, &InfoBar::setMaximumBlockCount);
    // A row from the bar counts the text's own lines, so levelledLineNumber turns it into the line
    // as it stands with fillers. A negative row is no line number and is passed on unchanged.
    connect(m_infoBar, &InfoBar::rowChanged, this, [this](int row) {
        m_innerEditor->cursorRowChanged(row < 0 ? row : m_innerEditor->levelledLineNumber(row));
    });
    connect(m_infoBar, &InfoBar::lastPosClicked, m_innerEditor, &TextEditor::undoCursorPosIndex);
    connect(m_infoBar, &InfoBar::nextPosClicked, m_innerEditor, &TextEditor::redoCursorPosIndex);
    connect(m_innerEditor, &TextEditor::cursorPosStackChanged, m_infoBar, &InfoBar::cursorStackChanged);
    connect(m_innerEditor, &TextEditor::sendEvent, this, &Editor::sendEvent);
    connect(m_innerEditor, &TextEditor::showIssue, this, &Editor::showIssue);
    connect(m_innerEditor, &TextEditor::sendFileChanged, this, &Editor::setFileChanged);
    connect(m_innerEditor, &TextEditor::notifyShowOverlayPicture, this, &Editor::notifyShowOverlayPicture);
    connect(m_innerEditor, &TextEditor::notifyHideOverlayPicture, this, &Editor::notifyHideOverlayPicture);
    connect(m_innerEditor, &TextEditor::focusEvent, this, &Editor::focusEvent);
    connect(m_innerEditor, &TextEditor::sendPackageGroup, this, &Editor::sendData, Qt::DirectConnection);
    connect(m_innerEditor, &TextEditor::makeImportantWindow, this, &Editor::makeImportantWindow);
    connect(m_innerEditor, &TextEditor::sendEditRequest, this, &Editor::sendEditRequest);
    connect(m_innerEditor, &QPlainTextEdit::blockCountChanged, m_summaryView, &ScrollSummaryView::setBlockCount);
    connect(m_innerEditor, &TextEditor::visibleHeightChanged, m_summaryView, &ScrollSummaryView::setVisibleHeight);
    connect(m_innerEditor, &TextEditor::issuesUpdated, m_summaryView, qOverload<>(&QWidget::update));
    // The strip was given the address of the inner editor's line mark map, so it has to hear when
    // that editor goes.
    connect(m_innerEditor, &QObject::destroyed, m_summaryView, &ScrollSummaryView::processEditorDeleted);
    connect(m_summaryView, &ScrollSummaryView::overviewPressed, m_innerEditor, &TextEditor::cursorRowChanged);
    // blockCountChanged reports later changes only, so the strip is told the present count once by
    // hand.
    m_summaryView->setBlockCount(m_innerEditor->blockCount());
}

void Editor::connectSearch()
{
    // Points the bar's search and replace at one of the two editors. The comparison editor is
    // taken only if it had the focus last, diff mode is on and it exists. The method can be called
    // again at any time, since it drops the former connections before it makes new ones.
    TextEditor *target = m_searchInComparison && m_diffMode && m_comparisonEditor ? m_comparisonEditor
                                                                                    : m_innerEditor;
    // The connections go with the editor they were made with.
    for (const QMetaObject::Connection &connection : qAsConst(m_searchConnections))
        disconnect(connection);
    m_searchConnections.clear();
    m_searchConnections << connect(target, &TextEditor::setFindString, this, &Editor::setFindString)
                        << connect(target, &TextEditor::setFindString, this, &Editor::sendFindString)
                        << connect(target, &TextEditor::initSearch, m_infoBar, &InfoBar::startSearch)
                        << connect(m_infoBar, &InfoBar::closeSearch, target, [target] { target->setSearchInSelection(); })
                        << connect(m_infoBar, &InfoBar::reinitSearch, target,
                                   [target] { target->setSearchInSelection(); })
                        << connect(m_infoBar, &InfoBar::searchFor, target,
                                   [target](const QString &find, bool replace, const QString &replacement,
                                            InfoBar::FindFlags flags) { target->searchFor(find, replace, replacement, flags); })
                        << connect(m_infoBar, &InfoBar::replace, target, &TextEditor::replace)
                        << connect(m_infoBar, &InfoBar::replaceSearchNext, target, &TextEditor::replaceSearchNext);
    // After the target's own handling, which renews its highlights.
    const auto restore = [this, target] { restoreDiffMarks(target); };
    // Qt calls the slots of a signal in the order in which they were connected, so these have to
    // follow the search and replace connections above. Made earlier, they would add the marks
    // before the target's handling renews its highlights.
    m_searchConnections << connect(m_infoBar, &InfoBar::searchFor, target, restore)
                        << connect(m_infoBar, &InfoBar::replace, target, restore)
                        << connect(m_infoBar, &InfoBar::replaceSearchNext, target, restore);
    // Made during the first wiring only and kept out of m_searchConnections: it does not depend on
    // the target, and made again at each change it would report one option change several times.
    if (!m_wiringDone)
        connect(m_infoBar, &InfoBar::searchOptionsChanged, this, &Editor::searchOptionsChanged);
}

// Focus in the comparison editor draws the search there. The flag is set before connectSearch,
// which reads it, and it spares the rewiring when the same editor gets the focus again.
void Editor::setSearchFocusToDiffWidget(int evnr)
{
    Q_UNUSED(evnr)
    if (m_searchInComparison)
        return;
    m_searchInComparison = true;
    if (m_comparisonEditor)
        connectSearch();
}

void Editor::setSearchFocusToEdit(uint evnr)
{
    Q_UNUSED(evnr)
    if (!m_searchInComparison)
        return;
    m_searchInComparison = false;
    connectSearch();
}

void Editor::setFindString(const QString &findString)
{
    m_infoBar->setFindString(findString);
}

void Editor::processIconUpdate(const QString &iconName)
{
    m_innerEditor->processIconUpdate(iconName);
    // The gutter paints the mark icons as they are at hand.
    if (m_innerEditor->lineNumberArea())
        m_innerEditor->lineNumberArea()->update();
}

void Editor::cursorPositionChanged()
{
    const QTextCursor cursor = m_innerEditor->textCursor();
    // While comparing, the line and position are those of the text without its filler lines
    // (each an empty line, one character, above the cursor).
    const int line = m_innerEditor->ownLineNumber(cursor.blockNumber());
    // With the cursor in block 7 and two fillers above it, the line shown is 6, and 7 + 1 - 6
    // gives back the two fillers. Each is one character long, its line break, so the position
    // shrinks by 2 as well.
    const int fillersAbove = cursor.blockNumber() + 1 - line;
    emit cursorPositionChanged(QPoint(line, cursor.positionInBlock() + 1), cursor.position() - fillersAbove);
}

void Editor::reloadEditorSettings()
{
    m_innerEditor->setGenerateBraces(m_infoBar->loadEditorSettings() & InfoBar::GenerateBraces);
}

void Editor::reloadSearchOptions()
{
    m_infoBar->loadSearchOptions();
}

void Editor::log(const QString &text, krsGlobals::MessageType type) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(text, type);
}

// Points into the record's own bytes, so the result must not be used once that record has been
// replaced.
const char *Editor::windowPartOf(const ZWQbcfedit *record) const
{
    return record->getPackage() + WindowBlock;
}

const char *Editor::windowRecord() const
{
    return m_editRecord->getPackage();
}

bool Editor::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = m_editRecord->value<quint8>(WindowBlock + WwinPlacementFlags);
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

QSize Editor::minimumSizeHint() const
{
    const QSize stored = storedMinimumSizeHint();
    return isUsable(stored) ? stored : QWidget::minimumSizeHint();
}

QSize Editor::sizeHint() const
{
    const QSize preferred = preferredSize();
    return isUsable(preferred) ? preferred : QWidget::sizeHint();
}

// The class of the inner editor decides which of these interfaces the window can offer. The cast
// gives null for an editor that does not implement it, and the caller has to check; the two
// getters below work the same way.
CompileEditorInterface *Editor::getCompileEditor() const
{
    return dynamic_cast<CompileEditorInterface *>(m_innerEditor);
}

MethodEditorInterface *Editor::getMethodEditor() const
{
    return dynamic_cast<MethodEditorInterface *>(m_innerEditor);
}

GlobalSearchEditorInterface *Editor::getGlobalSearchEditor() const
{
    return dynamic_cast<GlobalSearchEditorInterface *>(m_innerEditor);
}

QSharedPointer<TextDocument> Editor::sharedDocument() const
{
    return m_innerEditor->sharedDocument();
}

QSharedPointer<UndoStack> Editor::sharedUndoStack() const
{
    return m_innerEditor->sharedUndoStack();
}

// The flag picks between two paths the inner editor knows: true gives its file path, false its
// full path. The header's tooltip shows the full path first and then the other.
QString Editor::getFilePath(bool filePath) const
{
    return filePath ? m_innerEditor->getFilePath() : m_innerEditor->getFullPath();
}

int Editor::getEditType() const
{
    return m_innerEditor->editType();
}

void Editor::setEditType(int type)
{
    m_innerEditor->setEditType(type);
}

QString Editor::getEditName() const
{
    return m_innerEditor->getEditName();
}

void Editor::setEditRecord(ZWQbcfedit *record)
{
    m_innerEditor->setEditRecord(record);
    m_infoBar->setEditName(getEditName());
}

void Editor::setViewCount(bool shared, int count)
{
    m_sharedView = shared;
    m_viewCount = count;
    m_infoBar->setViewCount(shared, count);
}

void Editor::setStartRow(int row)
{
    m_innerEditor->setPendingRow(row);
}

void Editor::requestFile(TransferTask task, bool timeCheckFirst)
{
    m_innerEditor->requestFile(task, timeCheckFirst);
}

void Editor::setBlocked(bool blocked)
{
    ContentWindowBase::setBlocked(blocked);
    m_innerEditor->setBlocked(blocked);
    if (m_comparisonEditor)
        m_comparisonEditor->setBlocked(blocked);
}

void Editor::setHeaderBar(CustomHeaderBarInterface *header)
{
    ContentWindowBase::setHeaderBar(header);
    // The header's buttons carry the shortcuts (Ctrl+S saves): the keys typed into the text
    // come by the window to the header's focus manager.
    if (FocusManager *manager = focusManager()) {
        // Two filters form a chain: the window watches the inner editor's events, and the manager
        // watches those of the window.
        installEventFilter(manager);
        m_innerEditor->installEventFilter(this);
        m_infoBar->addButtonsToFocusManager(manager);
    }
    // The header is reached here as a plain QObject, so its signal is connected by name.
    // UniqueConnection keeps a second call with the same header from delivering each button press
    // twice.
    if (header && header->headerObject())
        connect(header->headerObject(), SIGNAL(notifyHeaderButtonTriggered(bcallTyp)), this,
                SLOT(processHeaderBtnTriggered(bcallTyp)), Qt::UniqueConnection);
}

void Editor::setContentFocus()
{
    emit focusEvent(widgetId());
    m_innerEditor->setFocus(Qt::OtherFocusReason);
}

// Unlike setContentFocus, this gives the focus to the window widget and not to the text. When the
// focus really changes, focusInEvent emits focusEvent once more.
void Editor::focusEditor()
{
    emit focusEvent(widgetId());
    setFocus(Qt::OtherFocusReason);
}

void Editor::setLayoutId(int layoutId, krsGlobals::LayoutType layoutType)
{
    emit sendLayoutId(layoutId, layoutType, int(widgetId()));
}

void Editor::repaintContent(QList<QObject *> *objects)
{
    // The check reads m_autosavePending and must come before the flag is cleared; the other way
    // round it would delete the copy that it should offer.
    checkAutosaveExists();
    m_autosavePending = false;
    ContentWindowBase::repaintContent(objects);
}

void Editor::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    m_innerEditor->setVisible(visible);
    m_infoBar->setVisible(visible);
}

// Sorts the keys typed into the text. Returning false lets a key go on to the text, returning true
// swallows it. Search is answered here, and so is the completion key if cancelCompletion reports
// success; the other codes from 36 to 54 go to the header's focus manager.
bool Editor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_innerEditor || event->type() != QEvent::KeyPress || !context())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QList<int> codes = context()->keyModel().keyCodes(key);
    QList<int> shortcuts;
    // One key event can stand for several codes. A single one within the range is enough to treat
    // the key as a shortcut; without any, it is ordinary typing.
    for (int code : codes) {
        if (code >= FirstShortcutCode && code <= LastShortcutCode)
            shortcuts.append(code);
    }
    if (shortcuts.isEmpty())
        return false;
    if (shortcuts.contains(SearchShortcutCode)) {
        m_innerEditor->initSearchFromSelection();
        return true;
    }
    if (shortcuts.contains(CompletionShortcutCode) && m_innerEditor->cancelCompletion())
        return true;
    FocusManager *manager = focusManager();
    if (!manager)
        return false;
    // Taken when no one passes it on up the tree.
    bool passedOn = false;
    // The lambda writes to a local variable, so this connection must not outlive the call; it is
    // cut right after the manager has run.
    const QMetaObject::Connection watch = connect(manager, &FocusManager::processShortcutToParent, this,
                                                  [&passedOn](const QList<int> &) { passedOn = true; });
    // A button pressed by its key takes the focus; the person goes on typing in the text.
    const QPointer<TextEditor> typing = m_innerEditor->hasFocus() ? m_innerEditor : nullptr;
    // The manager gets all codes of the key, not just those in the range. What the shortcut sets
    // off may delete the text editor, which is why the focus goes back through a QPointer that
    // would then be null.
    manager->checkAndProcessShortcut(codes);
    disconnect(watch);
    if (typing && typing->isVisible() && !typing->hasFocus())
        typing->setFocus(Qt::OtherFocusReason);
    return !passedOn;
}

void Editor::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    emit focusEvent(widgetId());
}

void Editor::select(int currentRow)
{
    emit makeImportantWindow(widgetId());
    m_innerEditor->cursorRowChanged(currentRow < 0 ? currentRow : m_innerEditor->levelledLineNumber(currentRow));
}

void Editor::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    if (!context())
        return;
    switch (type) {
    case GlobalContext::ClientConfiguration:
    case GlobalContext::Fonts:
        applyFont();
        break;
    case GlobalContext::ElementDesign:
        updateSizes();
        break;
    case GlobalContext::Colors:
        applyDesign();
        break;
    default:
        break;
    }
    // Sent for every type, also those the window itself ignores, and only after its own fonts and
    // colours are renewed, so that listeners find it up to date.
    emit modelChanged(type);
}

// ---- records -----------------------------------------------------------------------------------

bool Editor::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    const auto notProcessed = [&](const QString &name) {
        errMessage = ctx ? ctx->msgGroupNotProcessed(name, widgetId())
                         : name + QStringLiteral(" (evnr = ") + QString::number(widgetId()) + QLatin1Char(')');
        return false;
    };
    if (!package)
        return notProcessed(QStringLiteral("fEdit"));
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    // A record is told by its group letter and its number. A known pair goes to its handler, whose
    // answer is returned; a known letter with an unexpected number leaves the switch and ends in
    // the refusal at the bottom, while an unknown letter is refused at once.
    switch (group) {
    case 'b':
        if (number == 5) {
            bool taken = false;
            processWindowSize(*package, &taken, &errMessage);
            return taken;
        }
        break;
    case 'd':
        if (number == 2) {
            m_innerEditor->processFilePackage(package);
            return true;
        }
        break;
    case 'f':
        if (number == 11)
            return processEditRecord(*package, errMessage);
        // Letter and number alone do not prove the class. If the cast fails, the record is
        // reported as not processed instead of being read as something it is not.
        if (number == 13) {
            if (auto *function = dynamic_cast<ZWQbcfeditfkt *>(package))
                return processEditFunction(*function, errMessage, true);
        }
        break;
    case 'g':
        if (number == 3)
            return processButtonState(*package, errMessage);
        break;
    case 's':
        if (number == 8)
            return processDataRecord(*package, errMessage);
        if (number == 10) {
            m_innerEditor->processFilePackage(package);
            return true;
        }
        if (number == 11) {
            // One value of the function byte closes the window; judging any other is left to the
            // inner editor.
            if (package->value<quint8>(EditListFunction) == CloseList) {
                closeWindow(false);
                return true;
            }
            return m_innerEditor->processEditList(*package, errMessage);
        }
        break;
    default:
        return notProcessed(QStringLiteral("fEdit"));
    }
    return notProcessed(QStringLiteral("fedit"));
}

void Editor::closeWindow(bool removeReference)
{
    // The server closes the window whether or not the text was saved: what was typed since is
    // kept as the autosave copy, which the next window on the file offers for comparison.
    if (m_innerEditor->sharedUndoStack()->isModified()) {
        m_innerEditor->autosave();
        QString reason;
        const QString copy = m_innerEditor->autosavePath(&reason);
        // The autosave may have left no file, for want of a name or because nothing was written.
        // The window then closes without a message about the unsaved text.
        if (copy.isEmpty() || !QFile::exists(copy)) {
            emit notifyToCloseWindow(widgetId(), removeReference);
            return;
        }
        GlobalContext *ctx = context();
        emit showIssue(InteractionModel(ctx ? ctx->tr(WindowClosedUnsavedText, WindowEditorTextGroup) : QString(),
                                        getEditName()
                                            + (ctx ? ctx->trl(WindowClosedUnsavedText, WindowEditorTextGroup) : QString()),
                                        krsGlobals::Warning));
    }
    // The last step on purpose: the receiver may do away with the window, so no member is touched
    // after the signal.
    emit notifyToCloseWindow(widgetId(), removeReference);
}

void Editor::takeHeaderRecord()
{
    CustomHeaderBarInterface *bar = header();
    if (!bar)
        return;
    const char *wwin = windowPartOf(m_editRecord.get());
    bar->setWindowRecord(wwin, wwin + WwinButtons);
    bar->setTitelTooltip(getFilePath(false));
}

void Editor::takeWindowPart(const ZWQbcfedit &record)
{
    ContentWindowBase::setWindowRecord(windowPartOf(&record));
    // The window part brings the header's plain title; a changed text keeps its mark.
    if (m_fileChanged)
        setFileChanged(true);
}

// The function byte of the window part decides. Functions 1 and 6 load the record into the inner
// editor; 6 then stops, while 1 falls through to 5, which takes over the window part and shows the
// window. 2 and 7 close it, 4 hides it. Functions 1, 5 and 6 need a real edit record: one of
// another class ends in the error below.
bool Editor::processEditRecord(const ZWQobject &record, QString &errMessage)
{
    const auto *edit = dynamic_cast<const ZWQbcfedit *>(&record);
    const quint8 function = record.value<quint8>(WindowBlock + WwinFunction);
    switch (function) {
    case 1:
    case 6: {
        if (!edit)
            break;
        setToolTip(QString());
        // The inner editor moves to the new record before the old copy goes.
        std::unique_ptr<ZWQbcfedit> fresh = copyOfEditRecord(edit);
        m_innerEditor->setDataTransfer(fresh.get());
        m_innerRecord = std::move(fresh);
        // Comes before setFileChanged, which reads the title from m_editRecord. For function 1 the
        // record is replaced later, in the case it falls into, where takeWindowPart renews the
        // title.
        if (function == 6) {
            m_editRecord = copyOfEditRecord(edit);
        }
        if (CustomHeaderBarInterface *bar = header()) {
            const char *wwin = windowPartOf(edit);
            bar->setWindowRecord(wwin, wwin + WwinButtons);
            bar->setTitelTooltip(getFilePath(false) + QStringLiteral(", ") + getFilePath(true));
        }
        if (m_innerEditor->editType() != 0) {
            // At most as many entries as the window part has room for.
            const int count = qMin<int>(edit->value<quint8>(ButtonCountOffset), WwinMaxButtons);
            // Looks for the header entries that start a compilation or close a view and keeps
            // their index, which processHeaderBtnTriggered compares with the element number of a
            // pressed button. Of several marked entries the last one wins.
            for (int i = 0; i < count; ++i) {
                const int entry = WindowBlock + WwinButtons + i * WwinButtonSize;
                if (edit->value<quint8>(entry + CompileEntryByte) == CompileEntryMark)
                    m_compileEntry = i;
                if (edit->value<quint8>(entry + HeaderEntryFlags) & ViewCloseFlag)
                    m_viewCloseEntry = i;
            }
        }
        setFileChanged(edit->value<quint8>(ChangedOffset) == OpenedChanged);
        if (function == 6) {
            takeWindowPart(*edit);
            return true;
        }
        Q_FALLTHROUGH();
    }
    case 5:
        if (!edit)
            break;
        m_editRecord = copyOfEditRecord(edit);
        takeWindowPart(*edit);
        setToolTip(QString());
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTooltip(getFilePath(false) + QStringLiteral(", ") + getFilePath(true));
        emit showWindow();
        emit makeImportantWindow(widgetId());
        return true;
    case 2:
        closeWindow(false);
        return true;
    case 7:
        closeWindow(true);
        return true;
    case 4:
        emit hideWindow();
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fEdit"), widgetId(),
                                                                  QStringLiteral("fedit.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QStringLiteral("fedit.wwin.fkt = ") + QString::number(function);
    return false;
}

// fromServer tells where the function came from. One from the server is passed to the linked
// window before it is carried out here, except for 16 and 17. One that the linked window passed on
// arrives with false and goes no further, which keeps two windows from sending it to and fro for
// ever.
bool Editor::processEditFunction(ZWQbcfeditfkt &record, QString &errMessage, bool fromServer)
{
    const quint8 function = record.value<quint8>(12);
    // A save and the undo to the saved state act on the shared text and stack: one view does them.
    if (fromServer && function != 16 && function != 17)
        emit sendEditFkt(&record);
    if (function == WindowHistoryFunction) {
        openDiff(record.text(0));
        return true;
    }
    bool done = false;
    // The marks are filled when a comparison puts its fillers in and cleared when they are taken
    // out, so an empty map means that the text can be saved as it stands.
    if ((function == 16 || function == 26) && !m_diffMarks.isEmpty()) {
        // The saved text holds no filler lines; the comparison follows the saved text.
        unselectDiffs();
        removeIncludedRows();
        done = m_innerEditor->processEditFkt(record, errMessage);
        findDifferences();
    } else {
        done = m_innerEditor->processEditFkt(record, errMessage);
    }
    if (function == 26)
        takeHeaderRecord();
    return done;
}

void Editor::receiveEditFkt(ZWQbcfeditfkt *record)
{
    if (!record)
        return;
    const quint8 function = record->value<quint8>(12);
    // Of function 26 this window needs just the new path: text and undo stack are shared with the
    // window that carries it out.
    if (function == 26) {
        m_innerEditor->setFullPath(record->text(0));
        return;
    }
    // The end of a save is told only in the view that saved.
    if (function == 18)
        return;
    // The error text is dropped here, because the window that got the function from the server
    // reports its own result.
    QString dropped;
    processEditFunction(*record, dropped, false);
}

bool Editor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    if (record.value<quint8>(DataKind) == FieldListKind) {
        // The fields a script editor's completion asked for: its chunk flags are the answer's,
        // not the text's, and no text changes.
        if (getAbfragenEditor())
            return m_innerEditor->processDataRecord(record, errMessage);
        GlobalContext *ctx = context();
        const QString received = QStringLiteral("sdata.typ = Feldliste");
        errMessage = ctx ? ctx->msgUnexpectedPackage(QStringLiteral("fEdit"), widgetId(),
                                                     QStringLiteral("sdata.typ = Text"), received)
                         : received;
        return false;
    }
    // A long text comes in several chunks: the first has bit 0x01 set, the last 0x04, those
    // between neither. A text that fits into one chunk can have both, and then the fillers are
    // taken out once, by the branch for the first.
    const quint8 flags = record.value<quint8>(DataChunkFlags);
    const bool first = flags & FirstDataChunk;
    const bool last = flags & LastDataChunk;
    if (first) {
        setNeedsRepaint(true);
        if (m_diffMode) {
            unselectDiffs();
            removeIncludedRows();
        }
    }
    if (record.value<quint8>(DataKind) == HistoryKind) {
        // While an autosave copy is on show, the comparison side is taken. The history data is
        // then dropped with a message, yet counts as processed, so that no error is reported on
        // top.
        if (!m_autosaveShown)
            return processHistoryData(record, errMessage);
        GlobalContext *ctx = context();
        emit showIssue(InteractionModel(ctx ? ctx->tr(WindowAutosaveActiveText, WindowEditorTextGroup) : QString(),
                                        ctx ? ctx->trl(WindowAutosaveActiveText, WindowEditorTextGroup) : QString(),
                                        krsGlobals::Warning));
        return true;
    }
    // The inner editor replaces its whole text at the first and at the last chunk.
    if (last && !first && m_diffMode) {
        unselectDiffs();
        removeIncludedRows();
    }
    // So does the text that another window of the file compares.
    TextDocument *shared = m_innerEditor->textDocument();
    const QObject *holder = shared->fillerHolder();
    // A holder other than the own editor means that another window has its fillers in the shared
    // text. It is asked to take them out before the chunk is applied and to compare again
    // afterwards, even if applying the chunk failed, since its fillers are gone in either case.
    const bool othersFillers = (first || last) && holder != nullptr && holder != m_innerEditor;
    if (othersFillers)
        emit shared->fillersOutRequested();
    const bool taken = m_innerEditor->processDataRecord(record, errMessage);
    if (othersFillers)
        emit shared->comparisonRequested();
    if (!taken)
        return false;
    // Compared again after exactly those chunks that made the fillers go; the chunks between them
    // just add text.
    if (m_diffMode && (first || last))
        findDifferences();
    if (last) {
        setNeedsRepaint(false);
        // The text is complete now, so an autosave copy has something to be compared with. As in
        // repaintContent, the flag is cleared after the check.
        checkAutosaveExists();
        m_autosavePending = false;
    }
    return taken;
}

bool Editor::processButtonState(const ZWQobject &record, QString &errMessage)
{
    CustomHeaderBarInterface *bar = header();
    // Without a header bar there is no button to be unknown.
    if (!bar)
        return false;
    const int button = record.value<qint32>(ButtonNumber);
    if (!bar->processButtonState(record.getPackage())) {
        errMessage = context() ? context()->msgUnknownElement(QStringLiteral("fedit"), widgetId(),
                                                              QStringLiteral(" headerButton"), button, QString())
                               : QStringLiteral("headerButton ") + QString::number(button);
        return false;
    }
    // The state of button 1 is only written to the debug log; the header has already taken it over
    // above.
    if (button == 1) {
        const quint8 state = record.value<quint8>(EditButtonState);
        QString text = (context() ? context()->logPrefix(appId()) : QString()) + QStringLiteral(" Editor(")
                       + QString::number(widgetId()) + QStringLiteral(") Speichernknopf Status = ")
                       + QString::number(state);
        if (state == 1)
            text += QStringLiteral(" -> speichern geht nicht");
        else if (state == 2)
            text += QStringLiteral(" -> speichern Knopf ist an");
        log(text, krsGlobals::Debug);
    }
    return true;
}

void Editor::setFileChanged(bool changed)
{
    m_fileChanged = changed;
    const QString name = getEditName();
    if (changed) {
        setWindowTitle(name + QLatin1Char('*'));
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTexts(name + QLatin1Char('*'), QString());
        return;
    }
    setWindowTitle(name);
    // An unchanged text shows the title from the window record and not the edit name, which stands
    // in the header only together with the asterisk: a changed edit named abc reads abc*.
    if (CustomHeaderBarInterface *bar = header()) {
        const char *wwin = windowPartOf(m_editRecord.get());
        bar->setTitelTexts(krsGlobals::readTextField(wwin + WwinTitle, 128), QString());
    }
}

void Editor::processHeaderBtnTriggered(const bcallTyp &event)
{
    // Source and kind may be rewritten below, so the work is done on a copy and the event received
    // stays as it was.
    bcallTyp sent = event;
    qint32 element = 0;
    // The number lies somewhere inside a byte array and need not be aligned for an integer, so it
    // is copied bytewise instead of being read through a cast pointer.
    std::memcpy(&element, sent.bytes + EventRecord::Element, sizeof element);
    AbfragenEditor *script = getAbfragenEditor();
    if (m_compileEntry >= 0 && element == m_compileEntry && script != nullptr) {
        // The person hears when the translation this entry starts has ended.
        script->requestCompileNotice();
    } else if (m_sharedView && m_viewCloseEntry >= 0 && element == m_viewCloseEntry) {
        // In a shared view the marked close entry goes out as the editor's own view-close event.
        // In a window that is no shared view the same entry is sent just as it was pressed.
        sent.bytes[EventRecord::Source] = char(EditorEventSource);
        sent.bytes[EventRecord::Kind] = char(ViewCloseKind);
    }
    emit sendEvent(sent);
}

// Decides what becomes of an autosave copy of this file. It is offered for comparison while
// m_autosavePending holds and the window is no shared view, and deleted otherwise. Without a file
// path, without a usable name or without a copy on disk nothing happens.
void Editor::checkAutosaveExists()
{
    GlobalContext *ctx = context();
    QString folder;
    QString detail;
    const int problem = ctx ? ctx->path(folder, GlobalContext::FileFolder, detail) : 0;
    if (problem > 0)
        emit showIssue(InteractionModel(ctx->tr(problem), detail, krsGlobals::Warning));
    // An edit without a file path has no copy under its name to look for.
    if (m_innerEditor->getFilePath().isEmpty())
        return;
    QString reason;
    const QString name = m_innerEditor->autosavePath(&reason);
    if (name.isEmpty()) {
        log(QStringLiteral("Editor ") + QString::number(widgetId()) + QStringLiteral(": ") + reason,
            krsGlobals::Warning);
        return;
    }
    if (!QFile::exists(name))
        return;
    // Too late for an offer, or a further view of the text: the copy is deleted without being
    // shown.
    if (!m_autosavePending || m_sharedView) {
        QFile::remove(name);
        return;
    }
    QFile copy(name);
    if (!copy.open(QIODevice::ReadOnly))
        return;
    // Comes before loadDiffText, which refuses to work as long as there is no comparison editor.
    openDiff(name);
    const QByteArray bytes = copy.readAll();
    QTextCodec *codec = krsGlobals::serverCodec();
    if (!codec)
        codec = QTextCodec::codecForName("ISO-8859-15");
    if (loadDiffText(codec->toUnicode(bytes))) {
        m_infoBar->showAutosaveHint();
        m_autosaveShown = true;
        return;
    }
    // Closed before the removal, since Windows does not delete a file that is still open.
    copy.close();
    QFile::remove(name);
    closeDiff();
}

// ---- comparison --------------------------------------------------------------------------------

void Editor::openDiff(const QString &name)
{
    Q_UNUSED(name)
    GlobalContext *ctx = context();
    // The comparison editor, FileDiff, undo stack and input timer are made together here and given
    // up together in closeDiff, so a comparison editor that is not null vouches for the other
    // three. A call while a comparison is open makes nothing new and returns at the test of
    // m_diffMode.
    if (!m_comparisonEditor) {
        // Kept for the window's life: an earlier comparison editor still waiting for its deletion
        // points to it.
        if (!m_comparisonRecord)
            m_comparisonRecord = copyOfEditRecord(m_innerRecord.get());
        m_comparisonEditor = new TextEditor(ctx, int(widgetId()), m_comparisonRecord.get(), this); // child
        m_comparisonEditor->setObjectName(QStringLiteral("comparisonEditor"));
        m_comparisonEditor->setDiffViewReadOnly();
        if (ctx && ctx->getStyle())
            m_comparisonEditor->setStyle(ctx->getStyle());
        m_comparisonEditor->applyDesign();
        m_comparisonEditor->applyFont();
        m_comparisonEditor->setBlocked(isBlocked());
        connect(m_comparisonEditor, &TextEditor::focusEvent, this,
                [this](uint number) { setSearchFocusToDiffWidget(int(number)); });
        m_editorRow->insertWidget(m_editorRow->indexOf(m_innerEditor) + 1, m_comparisonEditor, 1);
        QString folder;
        QString detail;
        const int problem = ctx ? ctx->path(folder, GlobalContext::FileFolder, detail) : 0;
        if (problem > 0)
            emit showIssue(InteractionModel(ctx->tr(problem), detail, krsGlobals::Warning));
        folder += QLatin1Char('/');
        QThread *thread = m_editorThread;
        if (!thread) {
            // Never on the GUI thread: a window without the manager's thread gets one of its own.
            if (!m_ownDiffThread) {
                m_ownDiffThread = new QThread(this); // child; stopped by the destructor
                m_ownDiffThread->setObjectName(QStringLiteral("EditorThread"));
                m_ownDiffThread->start();
            }
            thread = m_ownDiffThread;
        }
        m_fileDiff = new FileDiff(folder); // no parent: it moves into the comparison thread
        m_fileDiff->moveToThread(thread);
        // Queued both ways: the comparison runs in the FileDiff's thread on its own copies of the
        // strings, and the answer comes back in the GUI thread, where highlightDifferences may
        // touch the widgets.
        connect(this, &Editor::compareStrings, m_fileDiff, &FileDiff::compareStrings, Qt::QueuedConnection);
        connect(m_fileDiff, &FileDiff::finished, this, &Editor::highlightDifferences, Qt::QueuedConnection);
        m_diffUndoStack = new QUndoStack(this); // child
        // What the person types while comparing gathers on this stack next to the filler lines,
        // where foldComparisonEdits later tells the two apart by their command id.
        m_innerEditor->setDiffUndoStack(m_diffUndoStack);
        m_diffInputTimer = new QTimer(this); // child
        // Each further edit starts the timer afresh, so the check runs once, DiffInputDelay after
        // the last edit, and not at every key.
        m_diffInputTimer->setSingleShot(true);
        m_diffInputTimer->setInterval(DiffInputDelay);
        connect(m_diffInputTimer, &QTimer::timeout, this, &Editor::checkInputWhileDiff);
        m_copiedAll = false;
    }
    if (m_diffMode)
        return;
    m_diffMode = true;
    m_comparisonEditor->setVisible(true);
    m_infoBar->toggleDiffMode();
    m_innerEditor->toggleDiffMode();
    m_innerEditor->verticalScrollBar()->setVisible(false);
    // The two editors scroll together through the connections below, so the bar of the right-hand
    // one serves both.
    m_innerEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_innerEditor, &TextEditor::verticalScrollbarValueChanged, m_comparisonEditor,
            &TextEditor::setVerticalScrollbarValue, Qt::UniqueConnection);
    connect(m_comparisonEditor, &TextEditor::verticalScrollbarValueChanged, m_innerEditor,
            &TextEditor::setVerticalScrollbarValue, Qt::UniqueConnection);
    connect(m_innerEditor, &TextEditor::findDifferences, this, &Editor::startDiffTimer, Qt::UniqueConnection);
    connect(m_innerEditor, &TextEditor::removeDiffRows, this, &Editor::removeIncludedRows, Qt::UniqueConnection);
    connect(m_summaryView, &ScrollSummaryView::overviewPressed, m_comparisonEditor, &TextEditor::cursorRowChanged,
            Qt::UniqueConnection);
    // A text sent to a further window of the file replaces the whole, fillers and all.
    connect(m_innerEditor->textDocument(), &TextDocument::fillersOutRequested, this, &Editor::removeIncludedRows,
            Qt::UniqueConnection);
    connect(m_innerEditor->textDocument(), &TextDocument::comparisonRequested, this, &Editor::findDifferences,
            Qt::UniqueConnection);
}

void Editor::setComparisonText(const QString &text)
{
    m_comparisonEditor->textDocument()->setTextAndReset(text);
    // A freshly set text holds no fillers. The flag tells later calls whether the text must be set
    // anew before it is used.
    m_comparisonFilled = false;
}

bool Editor::loadDiffText(const QString &text)
{
    if (!m_comparisonEditor)
        return false;
    // This member keeps the text without fillers, while the editor shows it with them. Comparing,
    // copying and resetting therefore go by the member and not by what the editor holds.
    m_comparisonText = text;
    setComparisonText(text);
    findDifferences();
    return true;
}

bool Editor::processHistoryData(const ZWQobject &record, QString &errMessage)
{
    // History data needs an open comparison, which the edit function 37 brings about through
    // openDiff. Data without it is refused.
    if (!m_comparisonEditor) {
        GlobalContext *ctx = context();
        errMessage = ctx ? ctx->msgUnexpectedPackage(QStringLiteral("fEdit"), widgetId(),
                                                     QStringLiteral("  bcfeditfkt.fkt = BCF_EDI_FKT_HIS"),
                                                     QStringLiteral("sdata.typ =  BCS_DAT_TYP_HIS"))
                         : QStringLiteral("sdata.typ =  BCS_DAT_TYP_HIS");
        return false;
    }
    removeIncludedRows();
    // The comparison editor gathers the chunks; the compared text is its text once complete.
    if (m_comparisonFilled)
        setComparisonText(m_comparisonText);
    m_comparisonEditor->processDataRecord(record, errMessage);
    if (record.value<quint8>(DataChunkFlags) & LastDataChunk) {
        setNeedsRepaint(false);
        // Taken over only with the last chunk; until then the member still holds the former text
        // and not half of the new one.
        m_comparisonText = m_comparisonEditor->toPlainText();
        findDifferences();
    }
    return true;
}

void Editor::findDifferences()
{
    // Only one comparison is started at a time, and a call made meanwhile is dropped. No edit of
    // the text is lost by that: the answer checks the present text against m_comparedText and
    // starts over if they differ.
    if (m_comparisonBusy || !m_diffMode || !m_fileDiff)
        return;
    // The texts are compared without the lines the last comparison put in.
    if (m_diffUndoStack && m_diffUndoStack->count() > 0)
        foldComparisonEdits();
    m_comparisonBusy = true;
    m_diffMarks.clear();
    m_comparedText = m_innerEditor->toPlainText();
    emit compareStrings(m_comparedText, m_comparisonText);
}

void Editor::highlightDifferences(int diffRetc)
{
    // The answer comes through the event queue, so the comparison may have been closed since it
    // was sent.
    if (!m_diffMode || !m_comparisonEditor || !m_fileDiff) {
        m_comparisonBusy = false;
        return;
    }
    if (m_innerEditor->toPlainText() != m_comparedText) {
        // Edited while the comparison ran: its lines are no longer the text's.
        m_comparisonBusy = false;
        m_comparedText.clear();
        findDifferences();
        return;
    }
    m_comparedText.clear();
    // Follows the filler lines put in above it.
    const QTextCursor remembered = m_innerEditor->textCursor();
    if (m_comparisonFilled)
        setComparisonText(m_comparisonText);
    // A positive result means that there are hunks to show, a negative one that the comparison
    // failed. Zero leaves both texts without marks and goes on to place the cursor and the scroll
    // bar.
    if (diffRetc > 0) {
        const TextEditor::HeldLineMarks marks(m_innerEditor);
        const QList<DiffHunk> hunks = m_fileDiff->hunks();
        QList<QTextEdit::ExtraSelection> inner = m_innerEditor->extraSelections();
        QList<QTextEdit::ExtraSelection> compared = m_comparisonEditor->extraSelections();
        QTextDocument *innerText = m_innerEditor->document();
        QTextDocument *comparedText = m_comparisonEditor->document();
        int innerFillers = 0;
        // One edit block per text: the views lay out and announce the changes once, not per line.
        QTextCursor innerBatch(innerText);
        innerBatch.beginEditBlock();
        QTextCursor comparedBatch(comparedText);
        comparedBatch.beginEditBlock();
        for (const DiffHunk &hunk : hunks) {
            // Both texts are level above the block: it starts on the same line in both.
            const int top = hunk.newLine + innerFillers;
            m_diffMarks.insert(top, hunk);
            const QColor colour = m_diffColors[qBound(0, int(hunk.kind), 2)];
            if (hunk.kind == DiffHunk::MoreRemoved) {
                // The fillers follow the lines that the inner text has in this hunk. With top 10,
                // added 2 and delta 3, each is put in at block 12 and pushes the one before it
                // down, so that they end up as blocks 12 to 14.
                const int at = top + hunk.added;
                for (int i = 0; i < hunk.delta; ++i) {
                    const QTextBlock below = innerText->findBlockByNumber(at);
                    const int position = below.isValid() ? below.position() : innerText->characterCount() - 1;
                    // Fillers of the inner text go in through the undo stack, which can take them
                    // out again one by one. The comparison editor needs no such record, as its
                    // whole text is set anew from m_comparisonText.
                    m_diffUndoStack->push(new DiffCommand(m_innerEditor, position)); // the stack owns it
                    QTextCursor filler(innerText->findBlockByNumber(at));
                    QTextBlockFormat format = filler.blockFormat();
                    // This block property is what tells a filler from an empty line that belongs
                    // to the text; foldComparisonEdits goes by it.
                    format.setProperty(FillerLineProperty, true);
                    filler.setBlockFormat(format);
                }
                innerFillers += hunk.delta;
            } else if (hunk.kind == DiffHunk::MoreAdded) {
                const int at = top + hunk.removed;
                for (int i = 0; i < hunk.delta; ++i) {
                    const QTextBlock below = comparedText->findBlockByNumber(at);
                    QTextCursor cursor(comparedText);
                    // Text put in before the line below leaves the cursor on that line, so it
                    // steps back to format the filler. At the end of the text there is no line
                    // below, and the break goes in before the filler instead.
                    if (below.isValid()) {
                        cursor.setPosition(below.position());
                        cursor.insertText(QStringLiteral(" \n"));
                        cursor.movePosition(QTextCursor::PreviousBlock);
                    } else {
                        cursor.movePosition(QTextCursor::End);
                        cursor.insertText(QStringLiteral("\n "));
                    }
                    QTextBlockFormat format = cursor.blockFormat();
                    format.setProperty(FillerLineProperty, true);
                    cursor.setBlockFormat(format);
                }
                m_comparisonFilled = m_comparisonFilled || hunk.delta > 0;
            }
            // The same block numbers are coloured on both sides, which works because the fillers
            // have just made the hunk equally high in both texts.
            for (int i = 0; i < hunk.size; ++i) {
                inner.append(diffLineMarkOf(innerText->findBlockByNumber(top + i), colour));
                compared.append(diffLineMarkOf(comparedText->findBlockByNumber(top + i), colour));
            }
        }
        comparedBatch.endEditBlock();
        innerBatch.endEditBlock();
        // The text is shared, so the holder is noted on the document itself: processDataRecord of
        // another window reads it there to know whether someone's fillers must go first.
        if (innerFillers > 0)
            m_innerEditor->textDocument()->setFillerHolder(m_innerEditor);
        m_innerEditor->invalidateLevelledLines();
        m_comparisonEditor->invalidateLevelledLines();
        // The new marks stand behind the selections that the editors already had: with 2 old ones
        // and 5 new, mid(2) gives the 5. This must come before setExtraSelections, after which the
        // size would count the new ones too.
        m_innerDiffMarks = inner.mid(m_innerEditor->extraSelections().size());
        m_comparedDiffMarks = compared.mid(m_comparisonEditor->extraSelections().size());
        m_comparisonEditor->setExtraSelections(compared);
        m_innerEditor->setExtraSelections(inner);
    } else if (diffRetc < 0) {
        log(QStringLiteral("Fehler beim Erstellen der Diff im Edit ") + getEditName(), krsGlobals::Error);
    }
    m_innerEditor->setTextCursor(remembered);
    m_summaryView->showDiffMarks(&m_diffMarks);
    // The compared view shows the same place; the focus stays where the person types.
    const QTextBlock line = m_comparisonEditor->document()->findBlockByNumber(remembered.blockNumber());
    if (line.isValid()) {
        QTextCursor lined(line);
        // A block's length includes its line break, so length - 1 is the end of the line: in a
        // line of 5 characters, column 9 becomes column 5.
        lined.setPosition(line.position() + qMin(remembered.positionInBlock(), line.length() - 1));
        m_comparisonEditor->setTextCursor(lined);
    }
    m_comparisonEditor->setVerticalScrollbarValue(m_innerEditor->verticalScrollBar()->value());
    m_comparisonBusy = false;
    emit makeImportantWindow(widgetId());
}

// The keys of m_diffMarks are the first lines of the hunks. With hunks at 10, 25 and 40 and the
// cursor at 25, next goes to 40 and previous to 10. Past either end the search wraps round: next
// from 40 leads to 10, previous from 10 to 40. The target is a block number counted from 0, hence
// the + 1 for moveCursorToPos.
void Editor::jumpToNextDiff(bool next)
{
    if (m_diffMarks.isEmpty())
        return;
    const int current = m_innerEditor->textCursor().blockNumber();
    int target = -1;
    if (next) {
        const auto after = m_diffMarks.upperBound(current);
        target = after != m_diffMarks.constEnd() ? after.key() : m_diffMarks.firstKey();
    } else {
        auto before = m_diffMarks.lowerBound(current);
        target = before != m_diffMarks.constBegin() ? (--before).key() : m_diffMarks.lastKey();
    }
    if (m_comparisonEditor)
        m_comparisonEditor->moveCursorToPos(target + 1, 0);
    m_innerEditor->moveCursorToPos(target + 1, 0);
}

void Editor::removeIncludedRows()
{
    unselectDiffs();
    if (!m_diffUndoStack || m_diffUndoStack->count() == 0) {
        m_diffMarks.clear();
        return;
    }
    // Changing the text may set off signals that lead back to findDifferences; marked as busy, it
    // returns at once and does not compare a text that is half cleared.
    m_comparisonBusy = true;
    foldComparisonEdits();
    m_diffMarks.clear();
    m_comparisonBusy = false;
}

// Empties the comparison's undo stack in one of two ways. Without edits by the person, undoing
// everything is enough to get rid of the fillers. With edits, the wanted text is gathered first,
// then everything is undone, and the difference is made again as one step on the ordinary undo
// stack.
void Editor::foldComparisonEdits()
{
    if (!m_diffUndoStack || m_diffUndoStack->count() == 0)
        return;
    const TextEditor::HeldLineMarks marks(m_innerEditor);
    bool edited = false;
    // Only the commands below the stack's index are in effect; those above it have been undone and
    // count for nothing. For a command with children, the first child stands for the whole group.
    for (int i = 0; i < m_diffUndoStack->index() && !edited; ++i) {
        const QUndoCommand *command = m_diffUndoStack->command(i);
        if (command && command->childCount() > 0)
            command = command->child(0);
        const auto *change = dynamic_cast<const DiffCommand *>(command);
        edited = change && change->commandId() == DiffCommand::Edit;
    }
    if (!edited) {
        // Taking the fillers out moves the cursor; the person's place is kept.
        const QTextCursor place = m_innerEditor->textCursor();
        // Going to index 0 undoes every command and so takes the fillers out. Clearing alone would
        // just forget the commands and leave the lines in the text.
        m_diffUndoStack->setIndex(0);
        m_diffUndoStack->clear();
        m_innerEditor->textDocument()->releaseFillers(m_innerEditor);
        m_innerEditor->setTextCursor(place);
        return;
    }
    // The person's edits stay; the filler lines they left empty go. The edits then become one
    // ordinary step of the undo stack.
    QTextDocument *text = m_innerEditor->document();
    const int cursorPosition = m_innerEditor->textCursor().position();
    int fillersBefore = 0;
    QString kept;
    kept.reserve(text->characterCount());
    bool firstLine = true;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // A length of 1 is the line break alone. A filler that the person has typed into is
        // longer, so it is kept as a line of the text.
        if (block.blockFormat().boolProperty(FillerLineProperty) && block.length() == 1) {
            if (block.position() < cursorPosition)
                ++fillersBefore;
            continue;
        }
        if (!firstLine)
            kept += QLatin1Char('\n');
        kept += block.text();
        firstLine = false;
    }
    // The edits are safe in kept by now, so everything can be undone, back to the text as it was
    // before the comparison put its lines in.
    m_diffUndoStack->setIndex(0);
    m_diffUndoStack->clear();
    m_innerEditor->textDocument()->releaseFillers(m_innerEditor);
    const QString original = text->toPlainText();
    // A line that still carries the property after the undo would be taken for a filler the next
    // time, so the property is removed.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().boolProperty(FillerLineProperty)) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.clearProperty(FillerLineProperty);
            cursor.setBlockFormat(format);
        }
    }
    // Narrows the change down to what differs: abcXdef against abcYYdef shares 3 characters in
    // front and 3 behind, so X is replaced by YY at position 3 and the rest of the text is left
    // untouched.
    int prefix = 0;
    const int shorter = qMin(original.size(), kept.size());
    while (prefix < shorter && original.at(prefix) == kept.at(prefix))
        ++prefix;
    int suffix = 0;
    // Stopping at shorter - prefix keeps the two matches from overlapping. For aa against aaa the
    // prefix already takes both characters of the shorter text, the suffix stays 0, and one a is
    // inserted at position 2.
    while (suffix < shorter - prefix
           && original.at(original.size() - 1 - suffix) == kept.at(kept.size() - 1 - suffix))
        ++suffix;
    const QString removed = original.mid(prefix, original.size() - prefix - suffix);
    const QString inserted = kept.mid(prefix, kept.size() - prefix - suffix);
    // Edits that cancel each other out leave nothing to do, and the undo stack gets no empty step.
    if (!removed.isEmpty() || !inserted.isEmpty()) {
        QUndoCommand *step = nullptr;
        if (removed.isEmpty())
            step = new TextCommand(m_innerEditor, prefix, inserted, TextCommand::Insert);
        else if (inserted.isEmpty())
            step = new TextCommand(m_innerEditor, prefix, removed, TextCommand::Remove);
        else
            step = new TextCommand(m_innerEditor, prefix, removed, inserted, false);
        m_innerEditor->pushCommand(step); // the stack owns it
    }
    QTextCursor cursor = m_innerEditor->textCursor();
    // Each empty filler that stood above the cursor took one character with it: position 120 with
    // three of them becomes 117. The bounds keep the result within the text.
    cursor.setPosition(qBound(0, cursorPosition - fillersBefore, text->characterCount() - 1));
    m_innerEditor->setTextCursor(cursor);
    m_innerEditor->invalidateLevelledLines();
}

// Takes away the colouring only; the filler lines stay until they are folded out. The emptied
// lists also keep restoreDiffMarks from bringing old marks back after a search.
void Editor::unselectDiffs()
{
    m_innerDiffMarks.clear();
    m_comparedDiffMarks.clear();
    m_innerEditor->setExtraSelections({});
    if (m_comparisonEditor)
        m_comparisonEditor->setExtraSelections({});
}

void Editor::restoreDiffMarks(TextEditor *editor)
{
    if (!m_diffMode || !editor)
        return;
    const QList<QTextEdit::ExtraSelection> &marks = editor == m_innerEditor ? m_innerDiffMarks : m_comparedDiffMarks;
    if (!marks.isEmpty())
        editor->appendExtraSelections(marks);
}

bool Editor::isInputCheckPending() const
{
    return m_diffInputTimer && m_diffInputTimer->isActive();
}

void Editor::startDiffTimer()
{
    // Also while a comparison runs: the check waits for its answer.
    if (m_diffInputTimer)
        m_diffInputTimer->start();
}

void Editor::checkInputWhileDiff()
{
    unselectDiffs();
    if (m_comparisonBusy) {
        // The answer to the running comparison comes first; the edits are looked at after it.
        m_diffInputTimer->start();
        return;
    }
    // Order matters: folding first turns the edits into an ordinary undo step and removes the
    // fillers, so that the new comparison sees the plain text.
    foldComparisonEdits();
    findDifferences();
    if (m_copiedAll)
        closeDiff();
}

void Editor::copyAll()
{
    if (!m_comparisonEditor)
        return;
    // The fillers have to go first, so that the old text handed to replaceText below is the plain
    // text and the exchange is not recorded with comparison lines in it.
    unselectDiffs();
    removeIncludedRows();
    QTextCursor start = m_innerEditor->textCursor();
    start.setPosition(0);
    m_innerEditor->setTextCursor(start);
    m_innerEditor->replaceText(m_innerEditor->toPlainText(), m_comparisonText, false);
    // Read by checkInputWhileDiff, which closes the comparison at the end of its next full run, as
    // there is nothing left to take over.
    m_copiedAll = true;
    findDifferences();
}

void Editor::releaseFileDiff()
{
    if (!m_fileDiff)
        return;
    // Cut before the deletion, so that no new comparison is asked for and no further answer is
    // sent. An answer already in the queue is caught by the test at the head of
    // highlightDifferences.
    disconnect(this, &Editor::compareStrings, m_fileDiff, nullptr);
    disconnect(m_fileDiff, nullptr, this, nullptr);
    // Deleted in its own thread, after a comparison still under way there.
    m_fileDiff->deleteLater();
    m_fileDiff = nullptr;
}

void Editor::closeDiff()
{
    if (!m_comparisonEditor)
        return;
    m_comparisonEditor->setVisible(false);
    m_comparisonEditor->clear();
    if (m_diffMode)
        m_infoBar->toggleDiffMode();
    // Remembered before the flag is cleared: the calls to toggleDiffMode switch back and forth,
    // and one made without an open comparison would turn the mode on.
    const bool wasComparing = m_diffMode;
    // The fillers go while the undo stack that holds them still exists; further down it is given
    // up.
    unselectDiffs();
    removeIncludedRows();
    m_diffMode = false;
    if (wasComparing)
        m_innerEditor->toggleDiffMode();
    m_summaryView->setDiffMode(false);
    disconnect(m_summaryView, &ScrollSummaryView::overviewPressed, m_comparisonEditor, nullptr);
    disconnect(m_innerEditor, &TextEditor::verticalScrollbarValueChanged, m_comparisonEditor, nullptr);
    disconnect(m_innerEditor, &TextEditor::findDifferences, this, &Editor::startDiffTimer);
    disconnect(m_innerEditor, &TextEditor::removeDiffRows, this, &Editor::removeIncludedRows);
    disconnect(m_innerEditor->textDocument(), &TextDocument::fillersOutRequested, this, &Editor::removeIncludedRows);
    disconnect(m_innerEditor->textDocument(), &TextDocument::comparisonRequested, this, &Editor::findDifferences);
    releaseFileDiff();
    m_innerEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_innerEditor->verticalScrollBar()->setVisible(true);
    m_autosaveShown = false;
    // This method can run inside the timer's own timeout, by way of checkInputWhileDiff, so the
    // timer is stopped and its deletion left to the event loop.
    m_diffInputTimer->stop();
    m_diffInputTimer->deleteLater();
    m_diffInputTimer = nullptr;
    // The inner editor lets go of the stack before the stack is deleted, so that it keeps no
    // pointer to a dead object.
    m_innerEditor->setDiffUndoStack(nullptr);
    m_diffUndoStack->deleteLater();
    m_diffUndoStack = nullptr;
    m_comparisonEditor->deleteLater();
    m_comparisonEditor = nullptr;
    m_comparisonText.clear();
    m_comparisonFilled = false;
    m_comparisonBusy = false;
    m_diffMarks.clear();
    m_copiedAll = false;
    // Done after m_comparisonEditor has become null, so that connectSearch can only choose the
    // inner editor.
    if (m_searchInComparison)
        setSearchFocusToEdit(widgetId());
    // The pressed button is gone: the person goes on in the text.
    if (isAncestorOf(QApplication::focusWidget()))
        m_innerEditor->setFocus(Qt::OtherFocusReason);
    // The fillers are gone and the text has the full width again, so the cursor's line may have
    // moved out of view.
    m_innerEditor->ensureCursorVisible();
}
