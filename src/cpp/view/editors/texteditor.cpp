/*
 * Extends QPlainTextEdit to an editor whose text arrives in chunks from a server and whose edits
 * run through an undo stack. Typing, pasting, dropping and the line commands place or select with
 * the cursor and then call insertText, removeText or replaceText; these meet in pushTextCommand,
 * which pushes to the main stack or, while comparing, to the comparison's. Server records enter
 * through the process methods, and saving writes a local copy before an upload task is queued.
 * Several views may share document and stack, so line marks, numbering and the read-only state
 * follow the document's signals.
 */
#include "view/editors/texteditor.h"

#include "model/iconcontainer.h"
#include "model/keymodel.h"
#include "model/zwfontmetrics.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "utilitys/transferredfiles.h"
#include "view/editors/diffcommand.h"
#include "view/editors/levelledlines.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/replaceallcommand.h"
#include "view/editors/textcommand.h"
#include "view/editors/textdocument.h"
#include "view/editors/undostack.h"
#include "view/lists/menu.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QTimer>

namespace {

// Text fields of the edit record (f/11) in the order of its record class.
constexpr int FieldEditName = 2;
constexpr int FieldFilePath = 3;
constexpr int FieldFullPath = 4;
constexpr int EditTypeOffset = 8;
constexpr int OptionsOffset = 10;
constexpr int GutterMarginOffset = 64;
constexpr int FieldMarkIcons = 1;    // the seven mark icon names from 88, 32 bytes each
constexpr int ServerMarkIconIndex = 3; // the kind-3 icon name at 184
constexpr int WindowNumberOffset = 952;
constexpr quint8 OptionLineNumbers = 0x01;
constexpr quint8 OptionLineMarks = 0x08;

// f/13
constexpr int FunctionOffset = 12;
constexpr int LineOffset = 16;
constexpr int FunctionText = 0;

// s/8
constexpr int ChunkFlags = 19;
// The text of a chunk begins right behind the flags byte (19 + 1), so processDataRecord takes the
// package's length less 20 as the length of the text.
constexpr int ChunkText = 20;
constexpr quint8 EditorFirstChunk = 0x01;
constexpr quint8 EditorLastChunk = 0x04;

// s/11 and c/6: the edit list from byte 8.
constexpr int ListFunction = 8;
constexpr int ListWindow = 16;
constexpr int ListCount = 20;
constexpr int ListLines = 24;
// The head takes the first 24 bytes; the other 4000 have room for 1000 line numbers of 4 bytes
// each. save() sends a list of this full size even when few lines are marked.
constexpr int EditListSize = 4024;

// e/2
constexpr quint8 EditorSource = 8;
constexpr quint8 KindModified = 1;
constexpr quint8 KindUnmodified = 4;
constexpr quint8 KindLineClick = 21;
constexpr int MouseSourceKind = 17;
constexpr quint8 MouseEventKind = 3;
constexpr int MouseButton = 36;
constexpr int MouseFlag = 38;
constexpr int MouseX = 80;
constexpr int MouseY = 88;
// mousePressEvent writes the same point of the view into both pairs of coordinates.
constexpr int MouseXAgain = 96;
constexpr int MouseYAgain = 104;

// The long editor texts of the context menu's entries, from undo on.
constexpr int ContextTextFirst = 54;
constexpr int ContextTextGroup = 3;

constexpr int RetryHiddenTransferMs = 2000;
const QString AutosaveSuffix = QStringLiteral(".krsautosave");

// Without a record the result is empty, so the name and path getters may be called before
// setDataTransfer has brought one.
QString recordText(const ZWQbcfedit *record, int field)
{
    return record ? record->text(field) : QString();
}

// A selection's text as the document holds it: paragraph separators become line breaks.
QString plainSelection(const QTextCursor &cursor)
{
    // selectedText() separates lines by U+2029. The commands and the clipboard work with '\n', and
    // the exchange is one character for one, so the length still equals the length of the
    // selection, which removal relies on.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The document's text exactly: toPlainText would turn no-break spaces into blanks.
QString exactText(const QTextDocument *document)
{
    // The result has one character for each document position before the closing separator, so an
    // index into it can serve as a cursor position. The replacement of all hits in replace()
    // depends on this.
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Only blanks count: a tab ends the run like any other character, so a line indented by tabs has
// no leading blanks for processBacktab to remove.
int leadingBlanks(const QString &line)
{
    int count = 0;
    while (count < line.size() && line.at(count) == QLatin1Char(' '))
        ++count;
    return count;
}

// The server's code page, and the start-up one until the login names it.
QTextCodec *editorCodec()
{
    // A codec the server has named goes first. The fallback matters for text that arrives or is
    // saved while none is known; reading and writing ask here alike, so that a byte returns as the
    // byte it was.
    if (QTextCodec *codec = krsGlobals::serverCodec())
        return codec;
    return QTextCodec::codecForName("ISO-8859-15");
}

// Pressing one of these alone changes no text and moves no cursor; keyPressEvent leaves them out
// of the cursor history.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
}

QColor designColor(GlobalContext *context, int index)
{
    return context ? context->colorModel().color(index) : QColor();
}

} // namespace

// Builds an editor with a document and an undo stack of its own. The gutter, the document and the
// stack must exist before initEditor(), which connects to them and measures the gutter.
TextEditor::TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent)
    : QPlainTextEdit(parent), m_editRecord(editRecord), m_editorNumber(editorNumber), m_context(context)
{
    m_editType = editRecord ? editRecord->value<quint8>(EditTypeOffset) : 0;
    m_lineNumberArea = new LineNumberArea(context, this); // child
    m_document = QSharedPointer<TextDocument>::create();
    // QPlainTextEdit takes a document only with this kind of layout, so it is set before
    // initEditor() hands the document over.
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.data())); // owned by the document
    m_undoStack = QSharedPointer<UndoStack>::create();
    initEditor();
}

// Builds a further view of the text in source: both then hold the same document and the same undo
// stack, so an edit in one shows in the other and can be undone from either. Without a source the
// editor starts with its own, like the other constructor.
TextEditor::TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
                       QWidget *parent)
    : QPlainTextEdit(parent), m_editRecord(editRecord), m_editorNumber(editorNumber), m_context(context)
{
    m_editType = editRecord ? editRecord->value<quint8>(EditTypeOffset) : 0;
    m_lineNumberArea = new LineNumberArea(context, this); // child
    if (source) {
        m_document = source->sharedDocument();
        m_undoStack = source->sharedUndoStack();
        // Until the last chunk has arrived this flag keeps processDataRecord from laying the text
        // in a second time and from resetting the undo history of the view that already edits it.
        m_documentShared = true;
    } else {
        m_document = QSharedPointer<TextDocument>::create();
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.data())); // owned by the document
        m_undoStack = QSharedPointer<UndoStack>::create();
    }
    initEditor();
}

TextEditor::~TextEditor()
{
    // The base class still changes the document and the view while it goes; this part may no
    // longer answer.
    // (Not all of them: the one that keeps the document until the object goes must stay.)
    disconnect(this, &QPlainTextEdit::blockCountChanged, this, nullptr);
    disconnect(this, &QPlainTextEdit::updateRequest, this, nullptr);
    disconnect(this, &QPlainTextEdit::cursorPositionChanged, this, nullptr);
    if (QScrollBar *bar = verticalScrollBar())
        disconnect(bar, nullptr, this, nullptr);
    // The document may live on in another view and go on sending signals, so this view's
    // connections are cut here, while its members still exist.
    disconnect(m_document.data(), nullptr, this, nullptr);
    // Balances the count that toggleDiffMode() added. Otherwise the remaining views of a shared
    // document would go on treating the text as levelled.
    if (m_diffMode)
        m_document->countComparingView(-1);
}

// Shared by both constructors. The document is set first, since what follows reads the block count
// and the scroll bar of the view that belongs to it.
void TextEditor::initEditor()
{
    setDocument(m_document.data());
    m_levelledLines = std::make_unique<LevelledLines>(m_document.data());
    // The base class still reaches the document while it is destroyed, after the members have
    // gone: the last references are let go only when the object itself goes.
    connect(this, &QObject::destroyed, [document = m_document, stack = m_undoStack]() {});
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    verticalScrollBar()->setSingleStep(2);
    // The document's own history is switched off: changes are recorded as commands on the undo
    // stack, and a second record beside it would let the two run apart.
    m_document->setUndoRedoEnabled(false);
    // While fillers go in or out the marks are held by their own line numbers, which a changed
    // block count does not touch. Shifting them here as well would move them twice, so the new
    // count is merely remembered.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int count) {
        if (m_lineMarksHeld > 0)
            m_lastBlockCount = count;
        else
            checkNewBlockCount(count);
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TextEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TextEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TextEditor::processCursorPositionChanged);
    // Connected to the document rather than to the view's own edits, so that a change made in
    // another view of the same text moves this view's remembered positions too.
    connect(m_document.data(), &QTextDocument::contentsChange, this, &TextEditor::shiftCursorHistory);
    connect(m_document.data(), &TextDocument::fillersChanging, this, &TextEditor::holdLineMarks);
    connect(m_document.data(), &TextDocument::fillersChanged, this, &TextEditor::placeLineMarks);
    connect(m_document.data(), &TextDocument::fillerHolderChanged, this, &TextEditor::updateEditable);
    updateEditable();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextEditor::verticalScrollbarValueChanged);
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &TextEditor::verticalScrollbarValueChanged);
    updateLineNumberAreaWidth(0);
    setMouseTracking(true);
    // The starting value for checkNewBlockCount, which works with the difference to the last known
    // count.
    m_lastBlockCount = blockCount();
    // The stack decides whether the text is modified, and every view sharing it hears of the
    // change.
    connect(m_undoStack.data(), &UndoStack::sendIsModified, this, &TextEditor::setIsModified);
    m_autosaveTimer = new QTimer(this); // child
    m_autosaveTimer->setInterval(AutosaveInterval);
    connect(m_autosaveTimer, &QTimer::timeout, this, &TextEditor::autosave);
    connect(m_undoStack.data(), &UndoStack::startAutosaveTimer, m_autosaveTimer, qOverload<>(&QTimer::start));
    // Sets up the empty range highlight, so that currentLineSelections() has a valid second
    // selection from the beginning.
    setSearchInSelection(false);
    m_contextMenu = new Menu(m_context, this); // child
    connect(m_contextMenu, &Menu::hidden, this, [this]() { setFocus(); });
    // The standard entries exist for edit type 0 alone; for other types m_contextActions stays
    // empty, which updateContextMenu allows for.
    if (m_editType == 0) {
        createContextMenu();
        retranslateActions();
    }
    applyFont();
}

void TextEditor::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, type);
}

QString TextEditor::getEditName() const
{
    return recordText(m_editRecord, FieldEditName);
}

QString TextEditor::getFilePath() const
{
    return recordText(m_editRecord, FieldFilePath);
}

QString TextEditor::getFullPath() const
{
    return recordText(m_editRecord, FieldFullPath);
}

bool TextEditor::isAutosaveRunning() const
{
    return m_autosaveTimer && m_autosaveTimer->isActive();
}

// Fills the fields shared by the events of this editor: window number, source and kind. Callers
// add what their kind needs, as processLineClick does with the line number.
bcallTyp TextEditor::editorEvent(quint8 kind) const
{
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, quint32(m_editorNumber));
    event.bytes[EventRecord::Source] = char(EditorSource);
    event.bytes[EventRecord::Kind] = char(kind);
    return event;
}

// ---- text changes ------------------------------------------------------------------------------

QUndoStack *TextEditor::editStack() const
{
    return m_diffMode && m_diffUndoStack ? m_diffUndoStack : m_undoStack.data();
}

// Example: with the clean index at 3 and the stack at 3, a typed "a" becomes step 4 on its own.
// The next "b" is typed at index 4, which is no mark, and may merge into "a". Undoing step 4 then
// leads exactly back to the clean state.
void TextEditor::pushCommand(QUndoCommand *command)
{
    // A change made at the unmodified or the saved state must stay a step of its own: merged
    // into the step there it would leave the index, and so the modified state, unchanged.
    auto *text = dynamic_cast<TextCommand *>(command);
    const int index = m_undoStack->index();
    const bool atMark = text && (index == m_undoStack->cleanIndex() || index == m_undoStack->saveMark());
    // With merging off the command's id is -1, for which QUndoStack attempts no merge. A merged
    // command would be deleted by the stack, so this is also what lets the pointer be used again
    // after the push.
    if (atMark)
        text->setMergeable(false);
    m_undoStack->push(command); // the stack owns its commands
    // Switched on again so that the typing that follows can merge into this step.
    if (atMark)
        text->setMergeable(true);
}

// Looks at the lines at both ends of the change, where text remains that must be laid out again.
// Lines lying wholly between them go away with the removal. Returns true when the edit must not be
// made; the caller then pushes nothing.
bool TextEditor::touchesOverlongLine(int position, int length)
{
    const QTextBlock start = document()->findBlock(position);
    const QTextBlock end = document()->findBlock(position + length);
    const bool overlong = (start.isValid() && start.length() > MaxEditableLine)
                          || (end.isValid() && end.length() > MaxEditableLine);
    if (!overlong)
        return false;
    // Laying such a line out again takes seconds for every key: it is kept as it came.
    QApplication::beep();
    // Each refused key beeps, but the message comes once per text: the first chunk of a newly
    // loaded text clears the flag.
    if (!m_overlongLineTold) {
        m_overlongLineTold = true;
        const int line = (start.length() > MaxEditableLine ? start : end).blockNumber() + 1;
        emit showIssue(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                        getEditName() + QStringLiteral(": Zeile %1 hat mehr als %2 Zeichen; sie wird "
                                                                       "nicht bearbeitet und bleibt, wie sie ist.")
                                                            .arg(line)
                                                            .arg(MaxEditableLine),
                                        krsGlobals::Warning));
    }
    return true;
}

// The one way from an edit to a command. For Insert, first is the new text; for Remove and Replace
// it is the text that goes away and second the one that comes. The change starts at
// selectionStart(), so callers must have selected the old text or placed the cursor before
// calling.
void TextEditor::pushTextCommand(int kind, const QString &first, const QString &second, bool preserveCase)
{
    const int position = textCursor().selectionStart();
    // An insertion takes nothing away, so only the line at the position counts; otherwise the line
    // at the end of the removed text is looked at too.
    if (touchesOverlongLine(position, kind == TextCommand::Insert ? 0 : first.size()))
        return;
    if (m_diffMode && m_diffUndoStack) {
        DiffCommand *command = kind == TextCommand::Replace
                                   ? new DiffCommand(this, position, first, second, preserveCase)
                                   : new DiffCommand(this, position, first, kind);
        // While comparing, the edit goes to the comparison's stack, whose positions count the
        // filler lines. The main stack stays untouched, and the texts are compared anew after each
        // edit.
        m_diffUndoStack->push(command); // the stack owns its commands
        const QString inserted = kind == TextCommand::Replace  ? second
                                 : kind == TextCommand::Insert ? first
                                                               : QString();
        if (inserted.contains(QLatin1Char('\n')))
            unmarkSplitFillers(position, inserted.size());
        emit findDifferences();
        return;
    }
    pushCommand(kind == TextCommand::Replace ? new TextCommand(this, position, first, second, preserveCase)
                                             : new TextCommand(this, position, first, kind));
}

void TextEditor::unmarkSplitFillers(int position, int length)
{
    // A line break typed into a filler line splits it, and every part takes its mark along: the
    // lines after the first are the person's, empty or not.
    const QTextBlock first = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + length);
    for (QTextBlock block = first.next(); block.isValid() && block.blockNumber() <= last.blockNumber();
         block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.boolProperty(LevelledLines::FillerProperty))
            continue;
        format.clearProperty(LevelledLines::FillerProperty);
        QTextCursor(block).setBlockFormat(format);
    }
}

void TextEditor::insertText(const QString &text)
{
    if (text.isEmpty())
        return;
    pushTextCommand(TextCommand::Insert, text, QString(), false);
}

// The text must be exactly what stands from selectionStart() on: it is removed by its length and
// put back from this string on undo.
void TextEditor::removeText(const QString &text)
{
    if (text.isEmpty())
        return;
    pushTextCommand(TextCommand::Remove, text, QString(), false);
}

// Either text may be empty, which makes the change a pure insertion or removal; with both empty
// there is nothing to record.
void TextEditor::replaceText(const QString &oldText, const QString &newText, bool preserveCase)
{
    if (oldText.isEmpty() && newText.isEmpty())
        return;
    pushTextCommand(TextCommand::Replace, oldText, newText, preserveCase);
}

// Gives the id of the comparison's command at index, or 0 when there is no stack, no such command
// or one of another class. QUndoStack answers an index out of range with null, so callers may ask
// for index() - 1 on an empty stack.
int TextEditor::diffCommandId(int index) const
{
    const QUndoCommand *command = m_diffUndoStack ? m_diffUndoStack->command(index) : nullptr;
    // A line command made while comparing is a macro of such edits.
    if (command && command->childCount() > 0)
        command = command->child(0);
    const auto *diff = dynamic_cast<const DiffCommand *>(command);
    return diff ? diff->commandId() : 0;
}

// While comparing there are three cases. An edit on top of the comparison's stack is undone there
// and the method ends. If filler lines are on top, they are taken out first, because the main
// stack's positions count the text without them, and the main stack is undone. With neither on top
// the main stack is undone directly. Afterwards the texts are compared again.
void TextEditor::undo()
{
    if (m_diffMode && m_diffUndoStack) {
        const int below = diffCommandId(m_diffUndoStack->index() - 1);
        if (below > 0) {
            if (below > DiffCommand::Filler) {
                m_diffUndoStack->undo();
                emit findDifferences();
                return;
            }
            if (m_undoStack->canUndo())
                emit removeDiffRows();
        }
    }
    // The bracket counters follow what is typed and deleted; an undo changes the text without
    // counting, so a running balance would no longer fit.
    if (m_document->hasOpenBrackets())
        m_document->resetTracking();
    // The range of a search in the selection may not survive the change, so the search returns to
    // the whole text.
    setSearchInSelection(false);
    if (m_undoStack->canUndo())
        m_undoStack->undo();
    if (m_diffMode)
        emit findDifferences();
}

// Mirrors undo(): the command at index() is the next one to redo, where undo() looks at the one
// below it. An edit made while comparing is redone on the comparison's stack; otherwise fillers
// leave before the main stack moves.
void TextEditor::redo()
{
    if (m_diffMode && m_diffUndoStack) {
        const int next = diffCommandId(m_diffUndoStack->index());
        if (next > 0) {
            if (next > DiffCommand::Filler) {
                m_diffUndoStack->redo();
                emit findDifferences();
                return;
            }
            if (m_undoStack->canRedo())
                emit removeDiffRows();
        }
    }
    if (m_document->hasOpenBrackets())
        m_document->resetTracking();
    setSearchInSelection(false);
    if (m_undoStack->canRedo())
        m_undoStack->redo();
    if (m_diffMode)
        emit findDifferences();
}

// Copies before removing, since the removal clears the selection the text is read from.
void TextEditor::cut()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || isReadOnly())
        return;
    QApplication::clipboard()->setText(plainSelection(cursor));
    removeText(plainSelection(cursor));
}

// Goes through insertTextAtCursor, so blanks and line breaks at both ends of the clipboard's text
// are dropped. Text coming through insertFromMimeData keeps them.
void TextEditor::paste()
{
    if (isReadOnly())
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    insertTextAtCursor(text);
}

void TextEditor::insertFromMimeData(const QMimeData *source)
{
    // Pasting, dropping and the selection paste of the middle button all end here; the text
    // goes through the undo stack like typing.
    if (!source || !source->hasText() || isReadOnly())
        return;
    const QTextCursor cursor = textCursor();
    // The removal leaves the cursor where the selection began, which is the place insertText reads
    // next. Its position is therefore right without being set here.
    if (cursor.hasSelection())
        removeText(plainSelection(cursor));
    insertText(source->text());
}

void TextEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextEditor::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (m_blocked || isReadOnly()) {
        event->ignore();
        return;
    }
    if (!data || !data->hasText()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // Taken before anything changes: a QTextCursor is kept up to date by its document, while a
    // plain number would be wrong once the dragged text has been removed.
    QTextCursor drop = cursorForPosition(event->pos());
    if (event->source() == this || event->source() == viewport()) {
        const QTextCursor selection = textCursor();
        // The drop cursor follows the removal of the dragged text before it, into its place when
        // it lay inside. While comparing, the move is one step of the comparison's stack, where
        // its two edits go.
        QUndoStack *stack = editStack();
        // Removal and insertion form one macro, so that a single undo brings the dragged text back
        // to its old place.
        stack->beginMacro(QStringLiteral("moveText"));
        removeText(plainSelection(selection));
        setTextCursor(drop);
        insertText(data->text());
        stack->endMacro();
        // Reports a move although the text has already been moved here. mouseMoveEvent does not
        // look at the result of its drag, so the text is not taken away a second time.
        event->setDropAction(Qt::MoveAction);
    } else {
        // A copy: a move would let the source take its text away past the undo stack.
        setTextCursor(drop);
        insertText(data->text());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
}

void TextEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu opens on the right button's press; the standard one would change the text past
    // the undo stack.
    event->accept();
}

// Left presses go to the base class and into the cursor history; the other buttons are reported to
// the server as an event. After any press it is settled whether a following movement drags the
// selection.
void TextEditor::mousePressEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    bcallTyp record;
    record.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(record, EventRecord::Window, quint32(m_editorNumber));
    record.bytes[EventRecord::Source] = char(EditorSource);
    record.bytes[MouseSourceKind] = char(MouseEventKind);
    record.bytes[MouseFlag] = 1;
    put<double>(record, MouseX, event->pos().x());
    put<double>(record, MouseY, event->pos().y());
    put<double>(record, MouseXAgain, event->pos().x());
    put<double>(record, MouseYAgain, event->pos().y());
    switch (event->button()) {
    case Qt::LeftButton: {
        // A press inside the selection keeps it, in case a drag follows.
        const int before = textCursor().position();
        QPlainTextEdit::mousePressEvent(event);
        // A jump by mouse is recorded as an entry of its own (not replaceable), so the way back
        // leads to it even if keys are typed right afterwards.
        if (textCursor().position() != before)
            addCursorPosition(textCursor().position(), false);
        break;
    }
    case Qt::RightButton:
        record.bytes[MouseButton] = 2;
        // The event's position counts from the viewport, the menu's from the whole editor, which
        // begins further left by the width of the gutter. The base class does not see this press,
        // so cursor and selection stay for the menu's entries to act on.
        updateContextMenu(QPoint(event->pos().x() + lineNumberAreaWidth(), event->pos().y()));
        emit sendEvent(record);
        break;
    case Qt::MiddleButton:
        record.bytes[MouseButton] = 3;
        QPlainTextEdit::mousePressEvent(event);
        emit sendEvent(record);
        break;
    default:
        emit sendEvent(record);
        QPlainTextEdit::mousePressEvent(event);
        break;
    }
    // A press inside the selection may start a drag of it; the editor's own drag goes through
    // the undo stack, the standard one would take the text away past it.
    m_dragPending = false;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        // Read after the base class has handled the press: a press outside the selection has
        // cleared it by now, and no drag is prepared.
        const int at = cursorForPosition(event->pos()).position();
        if (at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
            m_dragPending = true;
            m_dragText = plainSelection(cursor);
        }
    }
}

// exec() returns when the drag is over. The flag is cleared afterwards, because the release that
// ended the drag need not reach mouseReleaseEvent, and the next movement would otherwise start
// another drag.
void TextEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    // Without a button held the pointer only passes by.
    if (!m_dragPending || event->buttons() == Qt::NoButton) {
        QPlainTextEdit::mouseMoveEvent(event);
        return;
    }
    auto *drag = new QDrag(this); // deleted by Qt after the drag
    auto *data = new QMimeData; // owned by the drag
    data->setText(m_dragText);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_dragPending = false;
    event->ignore();
}

void TextEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    m_dragPending = false;
    QPlainTextEdit::mouseReleaseEvent(event);
}

// The text cursor shape shows that typing is possible; in a read-only view the pointer keeps its
// normal form. It is decided on entering, from the state at that moment.
void TextEditor::enterEvent(QEvent *event)
{
    if (!isReadOnly())
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
    QPlainTextEdit::enterEvent(event);
}

void TextEditor::leaveEvent(QEvent *event)
{
    viewport()->unsetCursor();
    QPlainTextEdit::leaveEvent(event);
}

void TextEditor::resizeEvent(QResizeEvent *event)
{
    // Without line wrap a new width changes no line, yet the base would lay out every line anew
    // for it, giving each a layout object of its own: for a long text that arrived before its
    // window got its size, or whose gutter widened, seconds and some hundred bytes a line.
    if (lineWrapMode() == NoWrap && event->oldSize().width() != event->size().width()) {
        // Example: a change from 400x300 to 600x320 reaches the base class as one from 600x300 to
        // 600x320. It sees the new height and an unchanged width.
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QPlainTextEdit::resizeEvent(&sameWidth);
    } else {
        QPlainTextEdit::resizeEvent(event);
    }
    const QRect contents = contentsRect();
    // The gutter is a child placed by hand in the margin on the left, so it has to be given the
    // new height here.
    m_lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
    event->accept();
    emit visibleHeightChanged(viewport()->height());
}

void TextEditor::setBlocked(bool blocked)
{
    m_blocked = blocked;
    m_lineNumberArea->setMouseIgnored(blocked);
}

// Serves Backspace (before) and Delete. Without a selection the neighbouring character is selected
// first, because pushTextCommand works from the start of the selection. At the start or end of the
// text the cursor cannot move, nothing gets selected and nothing happens.
void TextEditor::removeSelectionOrCharacter(bool before)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        cursor.movePosition(before ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                            QTextCursor::KeepAnchor);
        // Sets the view's cursor as well as the local one: pushTextCommand reads the position from
        // textCursor().
        setTextCursor(cursor);
    }
    if (cursor.hasSelection())
        removeText(plainSelection(cursor));
}

// Handles the editor's own key combinations and passes the rest to processPlainKey. Combinations
// that could change a read-only text are checked here or in the method they call.
void TextEditor::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    const bool historyKey = (key == Qt::Key_Left || key == Qt::Key_Right) && modifiers == Qt::AltModifier;
    const QTextCursor cursor = textCursor();
    // Noted before the key changes anything: checkNewBlockCount moves the marks from this line on
    // by the number of lines that came or went.
    m_currentLine = cursor.blockNumber() + 1;
    m_currentColumn = cursor.positionInBlock() + 1;
    m_lastBlockCount = blockCount();
    // Walking the history records nothing: a recorded entry would cut off the way forward. Nor
    // does a modifier pressed on its way to a combination.
    if (!historyKey && !isModifierKey(key))
        addCursorPosition(cursor.position(), true);
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_D:
        if (control) {
            deleteCurrentLine();
            return;
        }
        break;
    case Qt::Key_F:
        if (control) {
            initSearchFromSelection();
            return;
        }
        break;
    case Qt::Key_U:
        if (control) {
            switchCase();
            return;
        }
        break;
    case Qt::Key_Z:
        if (modifiers == Qt::ControlModifier) {
            undo();
            return;
        }
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
            redo();
            return;
        }
        break;
    // Returns in either case: a tab never gets into the text as a character, and the key does not
    // go on to the base class.
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier && !isReadOnly())
            processTab();
        return;
    case Qt::Key_Backtab:
        if (!isReadOnly())
            processBacktab();
        return;
    case Qt::Key_Insert:
        setOverwriteMode(!overwriteMode());
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Exactly Shift: with Control added the key falls through to the standard handling, which
        // selects by words.
        if (modifiers == Qt::ShiftModifier) {
            extendSelection(key);
            return;
        }
        if (modifiers == Qt::AltModifier) {
            if (key == Qt::Key_Left)
                undoCursorPosIndex();
            else
                redoCursorPosIndex();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Control with Alt is asked before Control with Shift, and Control alone last. In the
        // other order the plain Control test would swallow both line commands.
        if (control && alt) {
            if (!isReadOnly())
                copyLine(key == Qt::Key_Up);
            return;
        }
        if (control && shift) {
            if (!isReadOnly())
                swapLines(key == Qt::Key_Up);
            return;
        }
        // Control with Up or Down ends here without effect and does not reach the base class.
        if (control)
            return;
        if (modifiers == Qt::ShiftModifier) {
            extendSelection(key);
            return;
        }
        break;
    default:
        break;
    }
    processPlainKey(event);
}

// Turns typing and deleting into commands on the stack. In a read-only view the base class may
// handle the key, since it makes no change there; otherwise keys it would use to change the text
// must be caught before the last line.
void TextEditor::processPlainKey(QKeyEvent *event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString typed = event->text();
    // Control, Alt and Meta make a key a shortcut, so its text does not count as typed. Shift is
    // left out because it belongs to ordinary capitals.
    const bool plainModifiers = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (KeyModel::isPrintableKey(event)
        || (plainModifiers && !typed.isEmpty() && typed.at(0).isPrint())) {
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection()) {
            removeText(plainSelection(cursor));
        } else if (overwriteMode() && !cursor.atBlockEnd()) {
            // Overwriting selects the next character and replaces it in one command. At the end of
            // a line the character would be the line break, so the key inserts there instead and
            // lines are not joined.
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            replaceText(plainSelection(cursor), typed, false);
            return;
        }
        insertText(typed);
        return;
    }
    const bool onlyControl = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Backspace:
        // With Control the removed selection or character is followed by a paste of the clipboard.
        removeSelectionOrCharacter(true);
        if (onlyControl)
            paste();
        return;
    case Qt::Key_Delete:
        removeSelectionOrCharacter(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QTextCursor cursor = textCursor();
        // The removal and the line break are two commands at the same position, which TextCommand
        // can merge into one replacement.
        if (cursor.hasSelection())
            removeText(plainSelection(cursor));
        insertText(QStringLiteral("\n"));
        return;
    }
    default:
        break;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    // Ctrl+Alt is AltGr to the standard handling, which would insert its text past the stack.
    if ((modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier) && !typed.isEmpty()
        && typed.at(0).isPrint()) {
        const QTextCursor cursor = textCursor();
        if (cursor.hasSelection())
            removeText(plainSelection(cursor));
        insertText(typed);
        return;
    }
    // The remaining standard editing keys would change the text past the undo stack.
    if (event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine)
        || event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextEditor::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focusEvent(uint(m_editorNumber));
}

void TextEditor::checkNewBlockCount(int blockCount)
{
    const int delta = blockCount - m_lastBlockCount;
    m_lastBlockCount = blockCount;
    if (delta == 0)
        return;
    if (m_lineMarksEnabled) {
        // Built as a new map, since the key of an entry in a map cannot be changed, and moving
        // entries one by one could run into those not yet moved.
        QMultiMap<int, int> shifted;
        for (auto it = m_lineMarks.constBegin(); it != m_lineMarks.constEnd(); ++it) {
            const bool moves = it.value() == ServerMarkKind && it.key() >= m_currentLine;
            shifted.insert(moves ? it.key() + delta : it.key(), it.value());
        }
        m_lineMarks = shifted;
        emit issuesUpdated();
    }
}

// The autosave timer follows the modified state in any case. The server is told only once the text
// is complete; a change to modified before that is logged as an error, and one to unmodified
// passes silently.
void TextEditor::setIsModified(bool modified)
{
    if (modified)
        m_autosaveTimer->start();
    else
        m_autosaveTimer->stop();
    const QString prefix = QStringLiteral("Editor (evnr=") + QString::number(m_editorNumber);
    if (m_contentComplete) {
        emit sendFileChanged(modified);
        log(prefix + (modified ? QStringLiteral(") send IsModified = true.") : QStringLiteral(") send IsModified = false.")),
            krsGlobals::Information);
        emit sendEvent(editorEvent(modified ? KindModified : KindUnmodified));
    } else if (modified) {
        log(prefix + QStringLiteral(") isModified  mit nicht vollständigem Inhalt."), krsGlobals::Error);
    }
}

// ---- cursor ------------------------------------------------------------------------------------

int TextEditor::firstVisibleLine() const
{
    const QTextBlock first = firstVisibleBlock();
    return first.isValid() ? first.blockNumber() : 0;
}

void TextEditor::moveCursorToPos(int line, int column)
{
    // How many lines fit into the view; a line spacing of 0 is raised to 1 so that the division
    // holds.
    const double fitting = double(viewport()->height()) / qMax(1, fontMetrics().lineSpacing());
    const int first = firstVisibleLine();
    const int last = first + int(fitting);
    // By block, not by visual line: a jump into a long text lays out nothing on its way.
    QTextBlock block = document()->findBlockByNumber(qBound(0, line - 1, blockCount() - 1));
    if (!block.isValid())
        block = document()->firstBlock();
    QTextCursor cursor(block);
    if (column >= 2)
        cursor.setPosition(block.position() + qMin(column - 1, block.length() - 1));
    setTextCursor(cursor);
    setFocus(Qt::OtherFocusReason);
    // The line counted from 1 against the range counted from 0: the line just above the view
    // comes in at its top, the one at its lower edge is centred.
    if (line < first || line > last)
        centerCursor();
    emit makeImportantWindow(uint(m_editorNumber));
    // A view that is hidden or holds back its painting scrolls without a scroll request: the
    // compared view learns of the jump here.
    if (m_diffMode || m_readOnlyView)
        emit verticalScrollbarValueChanged(verticalScrollBar()->value());
}

// A negative row means no jump. The row is passed on as a line counted from 1, and the place
// reached gets its own entry in the cursor history.
void TextEditor::cursorRowChanged(int row)
{
    if (row < 0)
        return;
    moveCursorToPos(row, 0);
    addCursorPosition(textCursor().position(), false);
}

void TextEditor::setEditType(int type)
{
    Q_UNUSED(type)
}

// ---- server records ----------------------------------------------------------------------------

bool TextEditor::processEditFkt(const ZWQbcfeditfkt &record, QString &errMessage)
{
    const quint8 function = record.value<quint8>(FunctionOffset);
    switch (function) {
    case 16:
        // Marked before the copy is written: the text may be edited further until function 18
        // settles the save, and those later edits must not count as saved.
        m_undoStack->markSaveIndex();
        save(false);
        return true;
    case 17:
        // Undoes through the editor's own undo(), so a running comparison is taken into account.
        // The second condition ends the loop when there is no clean state to be reached below.
        while (m_undoStack->index() != m_undoStack->cleanIndex() && m_undoStack->canUndo())
            undo();
        return true;
    case 18: {
        const QString title = m_context ? m_context->tr(70, 3) : QString();
        log(title + QStringLiteral(" edit(") + getEditName() + QLatin1Char(')'), krsGlobals::Information);
        // The autosave copy goes only when the stack accepts the save as finished. Otherwise it
        // stays as the copy to recover from, and the person is told.
        if (m_undoStack->finishSave()) {
            removeAutosaveFile();
        } else {
            log(m_context ? m_context->trl(71, 3) : QString(), krsGlobals::Warning);
            emit showIssueIntern(InteractionModel(title, m_context ? m_context->tr(71, 3) : QString(),
                                                  krsGlobals::Information));
        }
        emit showIssueIntern(InteractionModel(title, m_context ? m_context->trl(70, 3) : QString(),
                                              krsGlobals::Information));
        emit notifyShowOverlayPicture(QStringLiteral("speichern"), true, 600);
        return true;
    }
    case 25:
        // The server counts the lines of the text, not the fillers of a comparison.
        moveCursorToPos(levelledLineNumber(record.value<qint32>(LineOffset)), 0);
        addCursorPosition(textCursor().position(), false);
        return true;
    case 26:
        // Like function 16, but the record names the path to save under, and no marks are sent.
        m_undoStack->markSaveIndex();
        saveFile(record.text(FunctionText));
        return true;
    case 30:
    case 31:
        return processMarkFkt(function, record.value<qint32>(LineOffset), errMessage);
    default:
        errMessage = m_context ? m_context->msgFunctionNotImplemented(QStringLiteral("fEdit"), uint(m_editorNumber),
                                                                      QStringLiteral(" feditfkt.fkt = ")
                                                                          + QString::number(function))
                               : QStringLiteral("feditfkt.fkt = ") + QString::number(function);
        return false;
    }
}

bool TextEditor::processMarkFkt(int function, int ownLine, QString &errMessage)
{
    // The server counts the lines of the text, not the fillers of a comparison.
    const int line = levelledLineNumber(ownLine);
    bool handled = true;
    if (function == 30) {
        // A multimap would take the same pair twice, and one removal would then have to deal with
        // several entries; so a line already marked is left alone.
        if (!m_lineMarks.contains(line, ServerMarkKind))
            m_lineMarks.insert(line, ServerMarkKind);
    } else if (function == 31) {
        m_lineMarks.remove(line, ServerMarkKind);
    } else {
        errMessage = m_context ? m_context->msgUnexpectedPackage(QStringLiteral("fedit"), uint(m_editorNumber),
                                                                 QStringLiteral("feditfkt.fkt = 30, 31"),
                                                                 QStringLiteral("feditfkt.fkt = ")
                                                                     + QString::number(function))
                               : QString();
        handled = false;
    }
    emit issuesUpdated();
    // The marks are painted by the gutter, which a repaint of the text does not reach.
    if (m_lineNumberArea)
        m_lineNumberArea->update();
    return handled;
}

// Replaces all of the server's marks by those in the list; marks of other kinds stay. An unknown
// function is refused before anything is removed.
bool TextEditor::processEditList(const ZWQobject &record, QString &errMessage)
{
    const quint8 function = record.value<quint8>(ListFunction);
    if (function != 1) {
        errMessage = m_context ? m_context->msgFunctionNotImplemented(QStringLiteral("fEdit"), uint(m_editorNumber),
                                                                      QStringLiteral("bc_editlist.fkt = ")
                                                                          + QString::number(function))
                               : QStringLiteral("bc_editlist.fkt = ") + QString::number(function);
        return false;
    }
    const QList<int> marked = m_lineMarks.keys(ServerMarkKind);
    for (int line : marked) {
        m_lineMarks.remove(line, ServerMarkKind);
        emit issuesUpdated();
    }
    // The list has room for its slots and no more, whatever count it claims.
    const int count = qBound(0, record.value<qint32>(ListCount), MaxListLines);
    for (int i = 0; i < count; ++i) {
        // Each slot has 4 bytes: the third line number (i = 2) stands at 24 + 8 = 32. It counts
        // the lines of the text and is turned into the line of the view.
        const int line = levelledLineNumber(record.value<qint32>(ListLines + 4 * i));
        if (!m_lineMarks.contains(line, ServerMarkKind))
            m_lineMarks.insert(line, ServerMarkKind);
        emit issuesUpdated();
    }
    if (m_lineNumberArea)
        m_lineNumberArea->update();
    return true;
}

// Takes in one chunk of the text. The first one resets the state of loading and is shown at once,
// later ones are appended, and the last one settles cursor, history and completeness. takeChunk
// decodes each into m_receiveBuffer, from which showReceivedText or appendReceivedText bring it
// into the document.
bool TextEditor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    Q_UNUSED(errMessage)
    const quint8 flags = record.value<quint8>(ChunkFlags);
    const bool first = flags & EditorFirstChunk;
    const bool last = flags & EditorLastChunk;
    if (first || !m_decoder) {
        if (first) {
            // A reload over a text that arrived keeps the text complete: the modified state that
            // the undo stack now withdraws must reach the server.
            if (m_receiveBuffer.isEmpty() && m_releasedLength == 0 && !m_receivedText)
                m_contentComplete = false;
            m_receivedText = false;
            // A shared stack belongs to a text already being edited in another view; resetting it
            // would lose that view's history.
            if (!m_documentShared)
                m_undoStack->resetClean();
            m_receiveBuffer.clear();
            m_shownLength = 0;
            m_releasedLength = 0;
            setAppending(false);
            m_autosaveTimer->stop();
            m_receivedBytes = 0;
            m_textTooLarge = false;
            m_undecodable = false;
            m_overlongLineTold = false;
            // Must follow the reset of m_textTooLarge: a text that was cut off made the editor
            // read-only, and the new one may be editable again.
            updateEditable();
        }
        // One decoder per text: a character split between two chunks comes out whole.
        QTextCodec *codec = record.cms() == 1 ? QTextCodec::codecForName("UTF-8") : editorCodec();
        m_decoder.reset(codec->makeDecoder());
    }
    const int length = qMax(0, record.packageLength() - ChunkText);
    // The length of the buffer before this chunk, so that appendReceivedText need not search the
    // older part for line ends again.
    const int chunkStart = m_receiveBuffer.size();
    takeChunk(record.getPackage() + ChunkText, length);
    if (m_documentShared) {
        // The document holds the text already: what arrives is only counted.
        m_releasedLength += m_receiveBuffer.size();
        m_receiveBuffer.clear();
        if (first || last)
            emit blockCountChanged(blockCount());
    } else if (first || (!m_appending && last)) {
        showReceivedText(last);
    } else if (m_appending && m_document->fillerHolder() == nullptr) {
        // The rest comes chunk by chunk, so no single turn of the event loop lays in a long text:
        // 30 MB laid in at the last chunk held the GUI thread 2 s; chunk by chunk no chunk took
        // 30 ms (the whole text 10 s instead of 2.3 s). While a comparison's fillers stand between
        // the lines, chunks only gather: the window takes the fillers out before the last chunk.
        appendReceivedText(last, chunkStart);
    }
    if (!last)
        return true;
    // A jump asked for before the text was there is made up for now that its line exists.
    if (m_pendingRow >= 0) {
        cursorRowChanged(m_pendingRow);
        m_pendingRow = -1;
    } else {
        // A new cursor stands at the start already; moving it there would lay out the first
        // line once more to find its column, which for one long line costs as much as showing it.
        setTextCursor(QTextCursor(document()));
    }
    setFocus(Qt::OtherFocusReason);
    ensureCursorVisible();
    // The loaded text becomes the base for counting: lines that came by loading are not to move
    // any marks.
    m_lastBlockCount = blockCount();
    m_loadedBlockCount = blockCount();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    // Set before the modified state is reported below, because setIsModified tells the server only
    // about a complete text.
    m_contentComplete = true;
    resetCursorHistory();
    m_decoder.reset();
    // The text is in the document now; only whether there was any is remembered.
    m_receivedText = !m_receiveBuffer.isEmpty() || m_releasedLength > 0;
    m_receiveBuffer.clear();
    m_receiveBuffer.squeeze();
    m_shownLength = 0;
    m_releasedLength = 0;
    setAppending(false);
    if (m_documentShared) {
        // The shared stack sent its modified signal before this view was complete, so the state is
        // passed on now.
        if (m_undoStack->isModified())
            setIsModified(true);
        // From here on the view is an equal one: a later reload that arrives through it changes
        // the document.
        m_documentShared = false;
    }
    return true;
}

// Widens the gutter for a number of lines that is still to come. Example: if the gutter now takes
// 55 where the numbers alone need 40, and the new numbers need 48, the margin becomes 48 + 55 - 40
// = 63.
void TextEditor::setGutterWidthFor(int lines)
{
    // Whatever a gutter shows besides the numbers keeps its width.
    const int width = gutterWidthFor(lines) + lineNumberAreaWidth() - gutterWidthFor(blockCount());
    if (viewportMargins() != QMargins(width, 0, 0, 0))
        setViewportMargins(width, 0, 0, 0);
}

// Gives the end of the part of the buffer that may be shown. A '\r' at the end is held back, as
// the next chunk may begin with the '\n' that belongs to it: "ab\r" is shown up to 2. With the
// last chunk nothing more can follow, so all of it counts.
int TextEditor::shownEnd(bool last) const
{
    const int end = m_receiveBuffer.size();
    return !last && end > 0 && m_receiveBuffer.at(end - 1) == QLatin1Char('\r') ? end - 1 : end;
}

// Puts the beginning of a text, or a whole one that came in a single chunk, in place of what the
// document held. No command is pushed, so loading cannot be undone.
void TextEditor::showReceivedText(bool last)
{
    const int end = shownEnd(last);
    {
        const QString text = m_receiveBuffer.left(end);
        // The gutter takes its new width before the text comes: a later change of the view's
        // width would give every line of the text a layout object of its own.
        setGutterWidthFor(text.count(QLatin1Char('\n')) + 1);
        // Loading is no edit: the marks stay on their lines.
        const QSignalBlocker counting(this);
        m_document->setTextAndReset(text);
        m_shownLength = end;
        // After this, further chunks go to appendReceivedText; when the text is complete already,
        // the state is switched off.
        setAppending(!last);
        m_lastBlockCount = blockCount();
    }
    // Sent by hand once the blocker is gone, since the view's own signal was held back.
    // m_lastBlockCount has the new value already, so checkNewBlockCount finds no difference and
    // leaves the marks.
    emit blockCountChanged(blockCount());
}

// Example: the buffer holds "de" from an earlier chunk, none of it shown, and "f\ngh" arrives, so
// chunkStart is 2. The search runs back from the end, 6, to 1 and stops behind the line break at
// 4. "def\n" goes into the document and "gh" waits for the next chunk.
void TextEditor::appendReceivedText(bool last, int chunkStart)
{
    // What the document holds leaves the buffer: of a capped text the buffer alone took 64 MiB
    // until the last chunk.
    m_receiveBuffer.remove(0, m_shownLength);
    m_releasedLength += m_shownLength;
    chunkStart -= m_shownLength;
    m_shownLength = 0;
    // A line end of "\r\n" split between two chunks stays one line end.
    int end = shownEnd(last);
    setAppending(!last);
    // Only whole lines go in before the last chunk: a line that grows chunk by chunk would be
    // laid out again at each of them, which for a line of megabytes takes minutes. What came
    // before this chunk holds no line end beyond the shown part but one held back.
    if (!last) {
        const int searched = qMax(m_shownLength, chunkStart - 1);
        while (end > searched && m_receiveBuffer.at(end - 1) != QLatin1Char('\n')
               && m_receiveBuffer.at(end - 1) != QLatin1Char('\r'))
            --end;
        // No line end was found in the searched part: the end is put back to what is shown, and
        // the chunk merely waits in the buffer.
        if (end == searched)
            end = m_shownLength;
    }
    if (end <= m_shownLength)
        return;
    const QString part = m_receiveBuffer.mid(m_shownLength, end - m_shownLength);
    {
        // Each '\n' adds one line to those present. As in showReceivedText, the gutter gets its
        // width before the lines arrive.
        setGutterWidthFor(blockCount() + int(part.count(QLatin1Char('\n'))));
        const QSignalBlocker counting(this);
        // A cursor of its own at the end of the document: the person's cursor and selection are
        // not used for loading.
        QTextCursor cursor(m_document.data());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(part);
        cursor.endEditBlock();
        m_shownLength = end;
        m_lastBlockCount = blockCount();
    }
    emit blockCountChanged(blockCount());
}

void TextEditor::setAppending(bool appending)
{
    if (appending == m_appending)
        return;
    m_appending = appending;
    // While the text arrives the view scrolls to its last line without measuring the last page:
    // that measure at every chunk laid out a page of lines that stayed laid out, for a capped
    // text some 67,000 layouts (20 MB) and a sixth of the time it took to arrive.
    setCenterOnScroll(appending);
}

// Decodes the bytes of one chunk into the buffer. A chunk that would exceed the limit is dropped
// whole, together with all that follow, so the text shown ends where the chunk before it ended.
// The flag stays until the first chunk of a new text.
void TextEditor::takeChunk(const char *bytes, int length)
{
    if (m_textTooLarge)
        return;
    if (m_receivedBytes + length > MaxTextBytes) {
        // What arrived stays to be read; saving it would cut the server's file short.
        m_textTooLarge = true;
        updateEditable();
        const QString title = m_context ? m_context->tr(174) : QString();
        emit showIssue(InteractionModel(title,
                                        getEditName() + QStringLiteral(": der Text ist größer als ")
                                            + QString::number(MaxTextBytes / (1024 * 1024))
                                            + QStringLiteral(" MiB; gezeigt wird nur sein Anfang, schreibgeschützt, "
                                                             "und er kann nicht gespeichert werden."),
                                        krsGlobals::Error));
        log(QStringLiteral("Editor ") + QString::number(m_editorNumber) + QStringLiteral(": text beyond ")
                + QString::number(MaxTextBytes) + QStringLiteral(" bytes, the rest is dropped"),
            krsGlobals::Error);
        return;
    }
    m_receivedBytes += length;
    m_receiveBuffer += m_decoder->toUnicode(bytes, length);
    // The decoder keeps its failure for the rest of the text, so the flag also prevents a message
    // for each further chunk.
    if (!m_undecodable && m_decoder->hasFailure()) {
        m_undecodable = true;
        emit showIssue(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                        getEditName() + QStringLiteral(": der Text enthält Bytes, die seine "
                                                                       "Codierung nicht kennt; sie stehen als U+FFFD "
                                                                       "im Text, der so nicht gespeichert werden kann."),
                                        krsGlobals::Warning));
    }
}

// Takes over the record and reads the options for the gutter from it. A later call refreshes
// these, while the transfer worker and its connections are made once; doing so again would run
// each transfer signal twice. A null record merely clears the pointer.
void TextEditor::setDataTransfer(ZWQbcfedit *record)
{
    m_editRecord = record;
    if (!record)
        return;
    m_document->setMetaInformation(QTextDocument::DocumentTitle, getEditName());
    const quint8 options = record->value<quint8>(OptionsOffset);
    m_lineNumbersShown = options & OptionLineNumbers;
    const double marginMm = record->value<double>(GutterMarginOffset);
    // The record gives the margin in millimetres. Without a context there is no scale to convert
    // it, and the margin is left out.
    m_gutterMargin = m_context && marginMm > 0.0 ? m_context->mmToPixelX(marginMm) : 0;
    m_lineMarksEnabled = options & OptionLineMarks;
    if (m_lineMarksEnabled) {
        const QString icon = record->text(FieldMarkIcons, ServerMarkIconIndex);
        if (!icon.isEmpty()) {
            m_markIcons.insert(ServerMarkKind, icon);
            IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
            // An icon not yet in the container is asked for now; the gutter looks it up again by
            // its name each time it paints.
            if (icons && !icons->hasIcon(icon))
                icons->requestIcon(icon, krsGlobals::commandName(uchar(record->cmgr()), record->cmd())
                                             + QStringLiteral(", evnr = ")
                                             + QString::number(record->value<quint32>(WindowNumberOffset)));
        }
    }
    updateLineNumberAreaWidth(0);
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0)
        emit showIssue(InteractionModel(m_context ? m_context->tr(problem) : QString(), detail, krsGlobals::Warning));
    if (m_transferWorker)
        return;
    m_transferWorker = new DataTransferWorker(m_editorNumber, false, this); // child
    m_transferWorker->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);
    m_transferWorker->init();
    // A direct connection passes the package group on before the worker continues.
    connect(m_transferWorker, &DataTransferWorkerBase::sendPackageGroup, this, &TextEditor::sendPackageGroup,
            Qt::DirectConnection);
    connect(m_transferWorker, &DataTransferWorkerBase::sendPackage, this,
            [this](const bcallTyp &package) { emit sendEvent(package); });
    connect(this, &TextEditor::beginFileTransfer, m_transferWorker,
            [this](TransferTask task) { m_transferWorker->addTransferTask(task, true); });
    connect(m_transferWorker, &DataTransferWorker::taskFailed, this, &TextEditor::fileRequestFailed);
    connect(m_transferWorker, &DataTransferWorker::taskSuccessed, this, &TextEditor::fileRequestReady);
    connect(m_transferWorker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage), this,
            &TextEditor::handleWorkerMessage);
    m_transferTimer = new QTimer(this); // child
    // Single shot: requestFile starts it anew for each batch of requests, and its timeout begins
    // the transfer.
    m_transferTimer->setSingleShot(true);
    connect(m_transferTimer, &QTimer::timeout, m_transferWorker, &DataTransferWorkerBase::beginnTransfer);
}

// Copies names and paths into the record already held instead of taking the new pointer, so
// whoever shares that record sees the new names too.
void TextEditor::setEditRecord(ZWQbcfedit *record)
{
    if (!record || !m_editRecord || record == m_editRecord)
        return;
    m_editRecord->setText(FieldEditName, 0, record->text(FieldEditName));
    m_editRecord->setText(FieldFullPath, 0, record->text(FieldFullPath));
    m_editRecord->setText(FieldFilePath, 0, record->text(FieldFilePath));
}

// Renames the file in all three fields. The name is what follows the last slash of the new full
// path; the file path keeps its own folder part. Example: "dir/a.txt" with the new full path
// "/x/b.txt" becomes "dir/b.txt".
void TextEditor::setFullPath(const QString &fullPath)
{
    if (!m_editRecord)
        return;
    const QString oldName = getEditName();
    const QString oldPath = getFilePath();
    const QString newName = fullPath.mid(fullPath.lastIndexOf(QLatin1Char('/')) + 1);
    // Cuts the old name off the end by its length; qMax covers a path shorter than the name.
    const QString newPath = oldPath.left(qMax(0, oldPath.size() - oldName.size())) + newName;
    m_editRecord->setText(FieldFullPath, 0, fullPath);
    m_editRecord->setText(FieldEditName, 0, newName);
    m_editRecord->setText(FieldFilePath, 0, newPath);
}

// ---- files -------------------------------------------------------------------------------------

QString TextEditor::fileFolder(int *problem, QString *detail) const
{
    QString folder;
    QString reason;
    int code = 0;
    if (m_context)
        code = m_context->path(folder, GlobalContext::FileFolder, reason);
    if (problem)
        *problem = code;
    if (detail)
        *detail = reason;
    return folder;
}

// Makes a single file name of the server's path, so that no subfolders are needed: "a/b.c" becomes
// "a~b.c". The result is empty when there is no folder or the guard refuses the place, in which
// case reason may say why.
QString TextEditor::localCopyPath(const QString &serverPath, QString *reason) const
{
    QString name = serverPath;
    name.replace(QLatin1Char('/'), QLatin1Char('~'));
    const QString folder = fileFolder(nullptr, nullptr);
    // The server names the file; it lands in the file folder and nowhere else.
    const TransferPathGuard guard(folder, m_context ? &m_context->pickedPaths() : nullptr);
    QString resolved;
    if (folder.isEmpty() || !guard.allows(folder + QLatin1Char('/') + name, &resolved, reason))
        return QString();
    return resolved;
}

QString TextEditor::autosavePath(QString *reason) const
{
    // An empty copy path stays empty: with the suffix attached it would look like a usable file
    // name.
    const QString copy = localCopyPath(getFilePath(), reason);
    return copy.isEmpty() ? QString() : copy + AutosaveSuffix;
}

// Says why the text cannot be written back as it came, or returns an empty string when it can.
// writeCopy asks before it touches the file.
QString TextEditor::unwritableText() const
{
    if (m_textTooLarge)
        return QStringLiteral("der Text kam nicht vollständig an");
    QTextCodec *codec = editorCodec();
    const QString text = exactText(m_document.data());
    // The characters put in for unknown bytes count only while they are still there. Once they
    // have been deleted, the text can be saved again.
    const bool undecoded = m_undecodable && text.contains(QChar::ReplacementCharacter);
    // The whole text is tested in one go first, which is enough in the normal case.
    if (!undecoded && (!codec || codec->canEncode(text)))
        return QString();
    // Only now, when something cannot go back, the lines are looked at one by one.
    int line = 1;
    for (QTextBlock block = m_document->firstBlock(); block.isValid(); block = block.next(), ++line) {
        const QString row = block.text();
        for (int column = 0; column < row.size(); ++column) {
            const QChar character = row.at(column);
            const bool lost = (undecoded && character == QChar::ReplacementCharacter)
                              || (codec && !codec->canEncode(character));
            if (lost)
                return QStringLiteral("Zeile %1, Spalte %2: das Zeichen U+%3 hat in der Codierung %4 kein Byte")
                    .arg(line)
                    .arg(column + 1)
                    .arg(character.unicode(), 4, 16, QLatin1Char('0'))
                    .arg(codec ? QString::fromLatin1(codec->name()) : QString());
        }
    }
    // Reached when the text as a whole was refused although no single character was.
    return QStringLiteral("das Zeichen hat in der Codierung kein Byte");
}

QString TextEditor::fileText() const
{
    // The filler lines of a comparison (in this window or in another one of the same text) hold
    // the text level with another: they are no lines of the file.
    if (m_readOnlyView || !isLevelled())
        return exactText(m_document.data());
    QString text;
    text.reserve(m_document->characterCount());
    // Line breaks go before each line except the first one written, so a filler at the top leaves
    // no empty line behind: a filler, "a", a filler and "b" give "a\nb".
    bool firstLine = true;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (m_levelledLines->isFiller(block))
            continue;
        if (!firstLine)
            text += QLatin1Char('\n');
        text += block.text();
        firstLine = false;
    }
    return text;
}

void TextEditor::tellSaveFailure(InteractionModel issue)
{
    // The save's answer, or the autosave's minute, comes while the person may type on: the
    // message waits beside the text instead of taking the keys.
    emit showIssue(InteractionModel::unasked(issue));
}

// Writes the text to target and returns whether that succeeded; each failure has already been told
// through tellSaveFailure, so callers merely return. With autosave the file is not noted as a
// transferred one.
bool TextEditor::writeCopy(const QString &target, bool autosave, bool logSteps)
{
    const QString filePath = getFilePath();
    const QString number = QString::number(m_editorNumber);
    const QString failed = m_context ? m_context->trl(174) : QString();
    const auto refuse = [&](const QString &reason) {
        tellSaveFailure(InteractionModel(QString(),
                                         failed + QStringLiteral(", ") + target + QStringLiteral(": ") + reason
                                             + QStringLiteral(" (Datei wurde nicht gespeichert)"),
                                         krsGlobals::Error));
        return false;
    };
    // Every character goes back as the byte it came as, or nothing is written: a replaced
    // character would change the server's file unseen.
    const QString lost = unwritableText();
    if (!lost.isEmpty())
        return refuse(lost);
    QTextCodec *codec = editorCodec();
    const QString text = fileText();
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    if (autosave)
        log((m_context ? m_context->tr(67, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    if (logSteps)
        log(QStringLiteral("Editor ") + number + QStringLiteral(": open file") + target, krsGlobals::Information);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return refuse(file.errorString() + QLatin1Char(' ') + QString::number(file.error()));
    // A short write is remembered rather than answered at once, so that the file is closed on the
    // same path in either case. Flushing can also fail, for example on a full disk, and is checked
    // with it below.
    const bool written = file.write(bytes) == bytes.size();
    if (logSteps)
        log(QStringLiteral("Editor ") + number + QStringLiteral(": filled file"), krsGlobals::Information);
    if (autosave)
        log((m_context ? m_context->tr(68, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    const bool flushed = file.flush();
    file.close();
    if (logSteps)
        log(QStringLiteral("Editor ") + number + QStringLiteral(": closed file"), krsGlobals::Information);
    if (autosave)
        log((m_context ? m_context->tr(69, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    if (!written || !flushed || file.error() != QFile::NoError)
        return refuse(file.errorString() + QLatin1Char(' ') + QString::number(file.error()));
    // The local copy is the client's own, like a download; an autosave copy is kept for recovery.
    if (!autosave)
        TransferredFiles::note(target);
    return true;
}

// Saves in two stages: the text is written to a local copy, then the transfer worker gets the task
// to upload it. An autosave ends after the first stage. Each early return leaves the text as it is
// and the modified state unchanged.
void TextEditor::save(bool autosave)
{
    if (!autosave) {
        // The marks go out before the file. Without any no list is sent, and at most MaxListLines
        // of them fit in.
        const QList<int> marked = m_lineMarks.keys(ServerMarkKind);
        if (!marked.isEmpty()) {
            bcallTyp list;
            list.setHeader(EditListSize, 'c', 6);
            list.bytes[ListFunction] = 1;
            put<qint32>(list, ListWindow, m_editorNumber);
            const int count = qMin(marked.size(), int(MaxListLines));
            put<qint32>(list, ListCount, count);
            // The server counts the lines of its file, without a comparison's fillers.
            for (int i = 0; i < count; ++i)
                put<qint32>(list, ListLines + 4 * i, ownLineNumber(marked.at(i) - 1));
            emit sendEvent(list);
        }
    }
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0) {
        tellSaveFailure(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                         (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ')
                                             + getEditName() + QStringLiteral(". ") + detail,
                                         krsGlobals::Error));
        return;
    }
    // A record without a file path still has its full path to name the local copy by.
    const QString serverPath = getFilePath().isEmpty() ? getFullPath() : getFilePath();
    QString reason;
    QString target = localCopyPath(serverPath, &reason);
    if (!target.isEmpty() && autosave)
        target += AutosaveSuffix;
    if (target.isEmpty()) {
        tellSaveFailure(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                         (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ')
                                             + getEditName() + QStringLiteral(". ") + reason,
                                         krsGlobals::Error));
        return;
    }
    if (!writeCopy(target, autosave, true))
        return;
    if (autosave) {
        emit showIssueIntern(InteractionModel(QStringLiteral("Autosave"), QStringLiteral("Autosavedatei erstellt."),
                                              krsGlobals::Information));
        // One copy is enough until something changes: the timer is started again by the undo
        // stack's signals.
        m_autosaveTimer->stop();
        return;
    }
    const TransferTask task(0, target, getFullPath(), m_editorNumber, 8, 5, -1, -1);
    log(QStringLiteral("Editor ") + QString::number(m_editorNumber)
            + QStringLiteral(": start task to transfer file to server."),
        krsGlobals::Information);
    // The worker is created by setDataTransfer. Without one the task is kept as failed and the
    // person is told, since the local copy alone has not reached the server.
    if (!m_transferWorker) {
        m_failedTasks.append(task);
        tellSaveFailure(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                         getEditName() + QStringLiteral(": die Datei kann nicht übertragen werden, der "
                                                                        "Editor hat noch keinen Dateiauftrag."),
                                         krsGlobals::Error));
        return;
    }
    m_transferWorker->addTransferTask(task, true);
}

// Saves under a path the server gives, which names both the local copy and the destination of the
// upload. It sends no marks and logs no single steps of writing.
void TextEditor::saveFile(const QString &serverPath)
{
    const QString failedTitle = m_context ? m_context->tr(174) : QString();
    const QString failedText = (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ') + getEditName()
                               + QStringLiteral(". ");
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0) {
        tellSaveFailure(InteractionModel(failedTitle, failedText + detail, krsGlobals::Error));
        return;
    }
    QString reason;
    const QString target = localCopyPath(serverPath, &reason);
    if (target.isEmpty()) {
        tellSaveFailure(InteractionModel(failedTitle, failedText + reason, krsGlobals::Error));
        return;
    }
    if (!writeCopy(target, false, false))
        return;
    const TransferTask task(0, target, serverPath, m_editorNumber, 8, 5, -1, -1);
    log(QStringLiteral("Editor ") + QString::number(m_editorNumber)
            + QStringLiteral(": start task to transfer file to server."),
        krsGlobals::Information);
    if (!m_transferWorker) {
        m_failedTasks.append(task);
        return;
    }
    m_transferWorker->addTransferTask(task, true);
}

// Runs at each timeout of the autosave timer. The comparison is disturbed only if its stack holds
// something: rows are taken out before the copy is written and the differences are found again
// after it.
void TextEditor::autosave()
{
    // The lines a comparison put in are no part of the text: the copy is written without them,
    // and the comparison levels the texts again afterwards.
    const bool levelled = m_diffMode && m_diffUndoStack && m_diffUndoStack->count() > 0;
    if (levelled)
        emit removeDiffRows();
    save(true);
    if (levelled)
        emit findDifferences();
}

// Stops the timer first, so that no new copy appears after the old one has been deleted. A missing
// copy is no error.
void TextEditor::removeAutosaveFile()
{
    m_autosaveTimer->stop();
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0)
        emit showIssue(InteractionModel(m_context ? m_context->tr(problem) : QString(), detail, krsGlobals::Warning));
    QString reason;
    const QString name = autosavePath(&reason);
    if (name.isEmpty() || !QFile::exists(name))
        return;
    if (QFile::remove(name))
        log(QStringLiteral("Autosave zur Datei ") + getFilePath() + QStringLiteral("gelöscht."),
            krsGlobals::Information);
}

// Queues the download of a file. The task is a copy, so the flags and the resolved path set here
// do not change the caller's. A path the guard refuses or a missing worker puts the task on the
// list of failed ones.
void TextEditor::requestFile(TransferTask task, bool timeCheckFirst)
{
    task.plainRequest = false;
    task.checkTime = timeCheckFirst;
    QString reason;
    const QString folder = fileFolder(nullptr, nullptr);
    const TransferPathGuard guard(folder, m_context ? &m_context->pickedPaths() : nullptr);
    QString resolved;
    if (!guard.allows(task.localPath, &resolved, &reason)) {
        log(QStringLiteral("Editor ") + QString::number(m_editorNumber) + QStringLiteral(": ") + reason,
            krsGlobals::Warning);
        if (!m_failedTasks.contains(task))
            m_failedTasks.append(task);
        return;
    }
    task.localPath = resolved;
    if (!m_transferWorker) {
        if (!m_failedTasks.contains(task))
            m_failedTasks.append(task);
        return;
    }
    // The unique connection keeps several requests from connecting repeatedly; allFilesRequested
    // cuts it again when the batch is done.
    connect(m_transferWorker, &DataTransferWorker::allTasksProcessed, this, &TextEditor::allFilesRequested,
            Qt::UniqueConnection);
    m_transferWorker->addTransferTask(task, false);
    // A running timer is left alone, so requests made in quick succession start one transfer. A
    // visible editor starts it in the next turn of the event loop, a hidden one after two seconds.
    if (!m_transferTimer->isActive())
        m_transferTimer->start(isVisible() ? 0 : RetryHiddenTransferMs);
}

void TextEditor::fileRequestReady(TransferTask successedTask)
{
    m_receivedFiles.insert(successedTask.serverPath, true);
}

// Keeps the failed task once, however often it fails. The worker is resumed after the failure has
// been noted, so that a further result finds the list up to date.
void TextEditor::fileRequestFailed(TransferTask failedTask)
{
    if (!m_failedTasks.contains(failedTask))
        m_failedTasks.append(failedTask);
    // A save the person asked for, which did not reach the server: the file could not be read,
    // the server refused it or went silent. The text stays modified for the next save.
    if (failedTask.direction == krsGlobals::Upload)
        emit showIssue(DataTransferWorker::failureIssue(failedTask));
    if (m_transferWorker)
        m_transferWorker->resumeAfterStop();
}

void TextEditor::allFilesRequested()
{
    if (m_transferWorker)
        disconnect(m_transferWorker, &DataTransferWorker::allTasksProcessed, this, &TextEditor::allFilesRequested);
}

void TextEditor::handleWorkerMessage(const QString &message, krsGlobals::MessageType type)
{
    log(message, type);
}

void TextEditor::processFilePackage(ZWQobject *package)
{
    if (m_transferWorker && package)
        m_transferWorker->processPackage(package);
}

// ---- gutter ------------------------------------------------------------------------------------

int TextEditor::rowHeight() const
{
    // The gutter's rows stand where the layout puts the lines.
    const QTextBlock first = document()->firstBlock();
    const int laidOut = first.isValid() ? qRound(document()->documentLayout()->blockBoundingRect(first).height()) : 0;
    // Before the first line has been laid out its height is 0, and the height of the font stands
    // in for it.
    return laidOut > 0 ? laidOut : QFontMetrics(document()->defaultFont()).height();
}

int TextEditor::lineNumberAreaWidth()
{
    return gutterWidthFor(blockCount());
}

// Example: 1234 lines have 4 digits; with digits 8 wide and a margin of 5 the width is 4 * 8 + 3 +
// 2 * 5 = 45. An empty or negative count is treated as one line, and with neither numbers nor
// marks shown the gutter has no width.
int TextEditor::gutterWidthFor(int lines) const
{
    if (!m_lineNumbersShown && !m_lineMarksEnabled)
        return 0;
    int digits = 1;
    for (int count = qMax(1, lines); count >= 10; count /= 10)
        ++digits;
    // The margin stands on both sides of the numbers, not in their place.
    return digits * gutterDigitWidth() + 3 + 2 * m_gutterMargin;
}

// Measured with the same font applyFont gives to the gutter, so the width is right even before
// that font has been set.
int TextEditor::gutterDigitWidth() const
{
    return m_context ? ZWFontMetrics(m_context->font(-14, -1)).digitWidth()
                     : fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

// The order makes the layers: highlights of long lines lie beneath the text the base class paints,
// and the cleared margin lies above it.
void TextEditor::paintEvent(QPaintEvent *event)
{
    paintOwnLineHighlights(event->rect());
    QPlainTextEdit::paintEvent(event);
    // Scrolled sideways, the text would run up to the numbers: its margin stays clear.
    const QRect margin = marginCover();
    if (!margin.isEmpty() && margin.intersects(event->rect())) {
        QPainter painter(viewport());
        painter.fillRect(margin, viewport()->palette().color(viewport()->backgroundRole()));
    }
}

void TextEditor::paintOwnLineHighlights(const QRect &exposed)
{
    // Beneath the text and every selection, as the toolkit draws the first of its selections;
    // its right margin kept clear as the toolkit keeps it.
    const QList<QTextEdit::ExtraSelection> selections = extraSelections();
    const QPointF offset = contentOffset();
    // The highlight reaches to the wider of view and document, shifted by the scrolling, less the
    // document's margin.
    const int right = int(offset.x() + qMax(qreal(viewport()->width()), document()->documentLayout()->documentSize().width())
                          - document()->documentMargin());
    QRect clip = exposed;
    clip.setRight(qMin(clip.right(), right));
    QVector<QRect> highlighted;
    for (const QTextEdit::ExtraSelection &selection : selections) {
        // Only selections marked by currentLineSelections are painted here; the base class paints
        // the others itself.
        if (!selection.format.boolProperty(OwnHighlightProperty))
            continue;
        const QTextBlock block = selection.cursor.block();
        if (!block.isVisible() || block.layout() == nullptr)
            continue;
        // Asked first, the block's place lays out a block a change of several lines left unlaid,
        // as the toolkit's paint would.
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        const QTextLine line = block.layout()->lineForTextPosition(selection.cursor.position() - block.position());
        if (!line.isValid())
            continue;
        // Geometry of the one layout line that holds the cursor, moved from the block's
        // coordinates to the viewport's.
        QRectF rect(box.left() + line.x(), box.top() + line.y(), 0, line.height());
        rect.setRight(right + 1);
        QPainter painter(viewport());
        painter.setClipRect(clip);
        painter.fillRect(rect, selection.format.background());
        highlighted.append(rect.toAlignedRect());
    }
    // Such a selection coming or going has the toolkit repaint around the cursor alone: the
    // whole of a line highlighted anew, and of one no longer, is repainted.
    if (highlighted == m_ownHighlights)
        return;
    for (const QRect &rect : qAsConst(m_ownHighlights) + highlighted) {
        // What lies inside the exposed area is being painted right now and needs no second
        // request.
        if (!exposed.contains(rect))
            viewport()->update(rect);
    }
    m_ownHighlights = highlighted;
}

// The strip at the left that scrolled text must not cover. It grows with the scrolling up to the
// document's margin: scrolled by 2 with a margin of 4 it is 2 wide. Unscrolled, or without a
// gutter beside it, there is nothing to clear.
QRect TextEditor::marginCover() const
{
    const int scrolled = horizontalScrollBar()->value();
    if (scrolled <= 0 || viewportMargins().left() <= 0)
        return QRect();
    const int margin = qMin(scrolled, int(document()->documentMargin()));
    return QRect(0, 0, margin, viewport()->height());
}

// Reads the block count itself, so callers with no count at hand may pass 0.
void TextEditor::updateLineNumberAreaWidth(int newBlockCount)
{
    Q_UNUSED(newBlockCount)
    const int width = lineNumberAreaWidth();
    const QRect contents = contentsRect();
    const QRect gutter(contents.left(), contents.top(), width, contents.height());
    // Margins set again lay the scroll bars out again, on every key that repaints the view.
    if (viewportMargins() == QMargins(width, 0, 0, 0) && m_lineNumberArea->geometry() == gutter)
        return;
    setViewportMargins(width, 0, 0, 0);
    m_lineNumberArea->setGeometry(gutter);
}

// Keeps the gutter in step with the view: scrolling moves its picture by the same distance, other
// requests repaint it only if its lines or their places may have changed. The position of the
// previous request is kept for that comparison.
void TextEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    const GutterPosition position{horizontalScrollBar()->value(), verticalScrollBar()->value(), blockCount(),
                                  firstVisibleBlock().blockNumber(), document()->lineCount()};
    const GutterPosition last = m_gutterPosition;
    m_gutterPosition = position;
    const bool whole = rect.contains(viewport()->rect());
    if (dy != 0) {
        m_lineNumberArea->scroll(0, dy);
        // The view scrolls its bar with the bar's signals blocked when the cursor moves out of
        // sight (keys, searches, jumps); the compared view follows only this signal. Either of
        // the two views may be the one that scrolls.
        if (m_diffMode || m_readOnlyView)
            emit verticalScrollbarValueChanged(verticalScrollBar()->value());
    } else if (!position.sameLines(last) || (whole && !m_coloursOnly && position.horizontal == last.horizontal)) {
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    } else {
        // With the same lines in the same places the gutter shows the same: beside a line typed
        // in, a blinking cursor or a selection, and where a view scrolled sideways or coloured
        // anew asks for all of itself. Marks and folds changed repaint it themselves (the view
        // asked for whole, or the gutter directly).
        return;
    }
    if (whole)
        updateLineNumberAreaWidth(0);
}

// Walks the lines from the first visible one down to the end of the exposed area, adding up their
// heights, so each number stands beside its line. A marked line shows the server's icon in place
// of its number, provided the icon is known.
void TextEditor::paintLineNumbers(QPainter *painter, const QRect &eventRect)
{
    QTextBlock block = firstVisibleBlock();
    int line = block.blockNumber() + 1;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    qreal bottom = top + blockBoundingRect(block).height();
    painter->setPen(m_lineNumberArea->textColor());
    m_lineHeight = rowHeight();
    QRect cell(m_gutterMargin, int(top), m_lineNumberArea->width() - 2 * m_gutterMargin, m_lineHeight);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    const QString markIcon = m_markIcons.value(ServerMarkKind);
    while (block.isValid() && top <= eventRect.bottom()) {
        if (block.isVisible() && bottom >= eventRect.top()) {
            cell.moveTop(int(top));
            // Marks are kept by the line of the view, with fillers counted, so they are compared
            // with line; the number painted is that of the text and comes from lineNumberText.
            if (icons && !markIcon.isEmpty() && m_lineMarks.contains(line, ServerMarkKind)) {
                const QIcon icon = icons->elementIcon(markIcon, m_editRecord, m_editorNumber);
                icon.paint(painter, cell, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
            } else {
                painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, lineNumberText(block));
            }
        }
        block = block.next();
        top = bottom;
        bottom = top + blockBoundingRect(block).height();
        ++line;
    }
}

// Finds the clicked line by stepping through the visible ones. Example: with the first at 0 and a
// height of 20, a click at 45 passes two lines and meets the third, as 45 < 60. Below the last
// line the result stays -1.
void TextEditor::lineNumberAreaMousePress(QMouseEvent *event)
{
    if (m_blocked || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_lineHeight = rowHeight();
    QTextBlock block = firstVisibleBlock();
    qreal y = blockBoundingGeometry(block).translated(contentOffset()).top();
    int line = -1;
    // The walk steps by the line height: the gutter's rows, not each block's own height.
    while (block.isValid()) {
        if (block.isVisible()) {
            if (event->pos().y() < y + m_lineHeight) {
                line = block.blockNumber() + 1;
                break;
            }
            y += m_lineHeight;
        }
        block = block.next();
    }
    processLineClick(line);
}

bool TextEditor::hasFoldMarker(QMouseEvent *event)
{
    Q_UNUSED(event)
    return false;
}

// A click on another line's number moves the cursor there. A click on the line the cursor is
// already in is reported to the server, provided line marks are enabled; so on a distant line the
// first click moves and the second reports.
void TextEditor::processLineClick(int line)
{
    if (line == textCursor().blockNumber() + 1) {
        if (!m_lineMarksEnabled)
            return;
        bcallTyp event = editorEvent(KindLineClick);
        // The server counts the lines of its text, not the fillers of a comparison.
        put<quint32>(event, EventRecord::Element, quint32(ownLineNumber(line - 1)));
        emit sendEvent(event);
        return;
    }
    // Below the last line is the last line.
    moveCursorToPos(line < 0 ? blockCount() : line, 0);
    addCursorPosition(textCursor().position(), false);
}

// ---- design ------------------------------------------------------------------------------------

void TextEditor::applyDesign()
{
    m_highlightCurrentLine = true;
    QPalette colours = QApplication::palette();
    const auto all = [&](QPalette::ColorRole role, int index) {
        colours.setColor(QPalette::All, role, designColor(m_context, index));
    };
    const auto activeAndInactive = [&](QPalette::ColorRole role, int index) {
        colours.setColor(QPalette::Active, role, designColor(m_context, index));
        colours.setColor(QPalette::Inactive, role, designColor(m_context, index));
    };
    all(QPalette::Window, -1);
    // The background depends on whether the editor is read-only at this moment.
    activeAndInactive(QPalette::Base, isReadOnly() ? -59 : -55);
    all(QPalette::Text, -60);
    all(QPalette::Highlight, -53);
    all(QPalette::HighlightedText, -54);
    colours.setColor(QPalette::Disabled, QPalette::Base, designColor(m_context, -59));
    activeAndInactive(QPalette::Button, -63);
    colours.setColor(QPalette::Disabled, QPalette::Button, designColor(m_context, -61));
    activeAndInactive(QPalette::ButtonText, -65);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, designColor(m_context, -71));
    setPalette(colours);
    // The menu starts from the editor's palette and changes it in a copy, so its colours for
    // disabled and chosen entries do not affect the text.
    QPalette menu = colours;
    menu.setColor(QPalette::Disabled, QPalette::Base, designColor(m_context, -59));
    menu.setColor(QPalette::Active, QPalette::Base, designColor(m_context, -55));
    menu.setColor(QPalette::Disabled, QPalette::Text, designColor(m_context, -60));
    menu.setColor(QPalette::Active, QPalette::Text, designColor(m_context, -54));
    m_contextMenu->setPalette(menu);
    m_lineNumberArea->applyPalette();
    m_lineHighlightColor = designColor(m_context, -59);
    m_cursorLineColor = designColor(m_context, -53);
    m_searchHitColor = designColor(m_context, -41);
}

// View, gutter and menu get the same font, and row height and gutter width are measured only after
// that, because both depend on it.
void TextEditor::applyFont()
{
    if (!m_context)
        return;
    const QFont font = m_context->font(-14, -1);
    setFont(font);
    m_lineNumberArea->setFont(font);
    m_contextMenu->setMenuFont(font);
    m_lineHeight = rowHeight();
    updateLineNumberAreaWidth(0);
}

// The order of the add() calls is fixed by two other places: updateContextMenu switches the
// entries by their index, and retranslateActions derives their text numbers from it. Separators
// are not in m_contextActions and do not count.
void TextEditor::createContextMenu()
{
    const auto add = [this](auto slot) {
        QAction *action = m_contextMenu->addAction(QString());
        connect(action, &QAction::triggered, this, slot);
        m_contextActions.append(action);
    };
    add([this]() { undo(); });
    add([this]() { redo(); });
    m_contextMenu->addSeparator();
    add([this]() { cut(); });
    add([this]() { copy(); });
    add([this]() { paste(); });
    m_contextMenu->addSeparator();
    add([this]() { selectAll(); });
    m_contextMenu->addSeparator();
    add([this]() { searchFromMenu(); });
    add([this]() { deleteCurrentLine(); });
    add([this]() { switchCase(); });
}

void TextEditor::retranslateActions()
{
    // Text numbers run on with the entries: paste, at index 4, takes text 54 + 4 = 58.
    for (int i = 0; i < m_contextActions.size(); ++i)
        m_contextActions.at(i)->setText(m_context ? m_context->trl(ContextTextFirst + i, ContextTextGroup) : QString());
}

// Sets which entries can be used just before the menu opens. Index 0 to 4 are undo, redo, cut,
// copy and paste, 5 is select all, 6 search, 7 delete line and 8 switch case. Select all is left
// as it is.
void TextEditor::updateContextMenu(const QPoint &position)
{
    if (m_contextActions.size() >= 9) {
        const bool selected = textCursor().hasSelection();
        const bool editable = !isReadOnly();
        m_contextActions.at(0)->setEnabled(editable && m_undoStack->canUndo());
        m_contextActions.at(1)->setEnabled(editable && m_undoStack->canRedo());
        m_contextActions.at(2)->setEnabled(editable && selected);
        m_contextActions.at(3)->setEnabled(selected);
        m_contextActions.at(4)->setEnabled(editable && !QApplication::clipboard()->text().isEmpty());
        m_contextActions.at(6)->setEnabled(selected);
        m_contextActions.at(7)->setEnabled(editable);
        m_contextActions.at(8)->setEnabled(editable && selected);
    }
    // Asks the menu and not m_contextActions, so entries added in another way open it as well.
    // popup() returns at once, and the caller goes on while the menu is open.
    if (!m_contextMenu->actions().isEmpty())
        m_contextMenu->popup(mapToGlobal(position));
}

// ---- cursor, line highlight, extra selections ---------------------------------------------------

void TextEditor::processCursorPositionChanged()
{
    const QTextCursor cursor = textCursor();
    if (m_highlightCurrentLine && !isReadOnly())
        highlightLine(cursor.blockNumber() + 1, m_cursorLineColor, false, true);
    m_currentColumn = cursor.positionInBlock() + 1;
    m_currentLine = cursor.blockNumber() + 1;
}

// Sets the highlight anew when the cursor has changed its line, or whenever m_lineHighlightForced
// is set. While comparing, the selections belong to the comparison and are not replaced here.
void TextEditor::highlightLine(int line, const QColor &colour, bool force, bool clear)
{
    Q_UNUSED(colour)
    Q_UNUSED(force)
    Q_UNUSED(clear)
    if (m_diffMode)
        return;
    if (!m_lineHighlightForced && line == m_currentLine)
        return;
    setExtraSelections(currentLineSelections());
}

// Gives the current line and the search range as the complete list of selections; hits of a search
// are not in it.
QList<QTextEdit::ExtraSelection> TextEditor::currentLineSelections() const
{
    QTextEdit::ExtraSelection current;
    current.cursor = textCursor();
    current.cursor.clearSelection();
    current.format.setBackground(QBrush(m_lineHighlightColor, Qt::SolidPattern));
    // Beyond OwnHighlightLength the line is marked for paintOwnLineHighlights instead of being
    // given to the toolkit as a selection of full width.
    if (current.cursor.block().length() > OwnHighlightLength)
        current.format.setProperty(OwnHighlightProperty, true);
    else
        current.format.setProperty(QTextFormat::FullWidthSelection, true);
    return {current, m_searchRangeHighlight};
}

void TextEditor::addExtraSelection(const QTextEdit::ExtraSelection &selection)
{
    QList<QTextEdit::ExtraSelection> selections = extraSelections();
    selections.append(selection);
    setExtraSelections(selections);
}

void TextEditor::appendExtraSelections(const QList<QTextEdit::ExtraSelection> &selections)
{
    setExtraSelections(extraSelections() + selections);
}

void TextEditor::setSingleExtraSelection(const QTextEdit::ExtraSelection &selection)
{
    setExtraSelections({selection});
}

void TextEditor::setVerticalScrollbarValue(int value)
{
    verticalScrollBar()->setValue(value);
}

void TextEditor::setDiffViewReadOnly()
{
    m_readOnlyView = true;
    m_levelledLines->setReadOnlyView(true);
    setReadOnly(true);
}

// Switches comparing on or off and keeps the document's count of comparing views in step; the
// destructor takes back a count still open. Leaving the comparison also deletes the autosave copy
// and stops its timer.
void TextEditor::toggleDiffMode()
{
    m_diffMode = !m_diffMode;
    m_document->countComparingView(m_diffMode ? 1 : -1);
    if (!m_diffMode)
        removeAutosaveFile();
}

void TextEditor::announceBlockCount()
{
    emit blockCountChanged(blockCount());
}

bool TextEditor::isLevelled() const
{
    // Only a compared text holds filler lines: the edited one, the comparison view, or the text
    // of a further view whose first view compares it.
    return m_diffMode || m_readOnlyView || m_document->isLevelled();
}

void TextEditor::updateEditable()
{
    // Its commands would act on lines that the comparison takes out by their places.
    const QObject *holder = m_document->fillerHolder();
    // Read-only for one of three reasons: it is the read-only side of a comparison, its text was
    // cut off at the size limit, or another view holds the fillers. The holder itself stays
    // editable.
    setReadOnly(m_readOnlyView || m_textTooLarge || (holder != nullptr && holder != this));
}

int TextEditor::ownLineNumber(int blockNumber) const
{
    if (!isLevelled())
        return blockNumber + 1;
    return m_levelledLines->ownLine(blockNumber);
}

int TextEditor::levelledLineNumber(int ownLine) const
{
    if (!isLevelled())
        return ownLine;
    return m_levelledLines->levelledLine(ownLine);
}

QString TextEditor::lineNumberText(const QTextBlock &block) const
{
    if (isLevelled() && m_levelledLines->isFiller(block))
        return QString();
    return QString::number(ownLineNumber(block.blockNumber()));
}

// The gutter is repainted too, since its numbers come from the mapping just discarded.
void TextEditor::invalidateLevelledLines()
{
    m_levelledLines->invalidate();
    if (m_lineNumberArea)
        m_lineNumberArea->update();
}

// Every view of the text holds its marks: the fillers are lines of the shared document.
TextEditor::HeldLineMarks::HeldLineMarks(TextEditor *editor) : m_editor(editor)
{
    emit m_editor->m_document->fillersChanging();
}

// Sent when the object goes out of scope, so an early return from the change of fillers also
// places the marks again.
TextEditor::HeldLineMarks::~HeldLineMarks()
{
    emit m_editor->m_document->fillersChanged();
}

// Turns the marks from lines of the view into lines of the text, which stay right while fillers
// come and go. Calls may be nested: the first one converts, the others only count, and the same
// number of placeLineMarks calls must follow.
void TextEditor::holdLineMarks()
{
    if (m_lineMarksHeld++ > 0)
        return;
    if (!m_lineMarks.isEmpty()) {
        QMultiMap<int, int> held;
        for (auto it = m_lineMarks.constBegin(); it != m_lineMarks.constEnd(); ++it)
            held.insert(ownLineNumber(it.key() - 1), it.value());
        m_lineMarks = held;
    }
    holdOwnLines();
}

void TextEditor::placeLineMarks()
{
    if (--m_lineMarksHeld > 0)
        return;
    // Must come before the marks are mapped: the old mapping was made for the old fillers. The
    // block count is taken over as well, so the next edit does not count fillers as lines typed.
    m_levelledLines->invalidate();
    m_lastBlockCount = blockCount();
    placeOwnLines();
    if (m_lineMarks.isEmpty())
        return;
    QMultiMap<int, int> placed;
    for (auto it = m_lineMarks.constBegin(); it != m_lineMarks.constEnd(); ++it)
        placed.insert(levelledLineNumber(it.key()), it.value());
    m_lineMarks = placed;
    emit issuesUpdated();
    if (m_lineNumberArea)
        m_lineNumberArea->update();
}

void TextEditor::setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath)
{
    if (!m_editRecord)
        return;
    m_editRecord->setText(FieldEditName, 0, fileName);
    m_editRecord->setText(FieldFullPath, 0, fullPath);
    m_editRecord->setText(FieldFilePath, 0, filePath);
}

// ---- cursor history ----------------------------------------------------------------------------

void TextEditor::addCursorPosition(int position, bool replaceable)
{
    ++m_historyIndex;
    while (m_cursorHistory.size() > m_historyIndex)
        m_cursorHistory.removeLast();
    const CursorEntry entry{position, firstVisibleLine() + 1};
    if (m_historyReplaceable && !m_cursorHistory.isEmpty()) {
        --m_historyIndex;
        m_cursorHistory[m_historyIndex] = entry;
    } else {
        m_cursorHistory.append(entry);
    }
    // The oldest entry makes room, and the index moves down with the others so that it still
    // points to the same place.
    if (m_historyIndex >= CursorHistorySize) {
        m_cursorHistory.removeFirst();
        --m_historyIndex;
    }
    emit cursorPosStackChanged(m_historyIndex > 0, false);
    m_historyReplaceable = replaceable;
}

// Goes to the entry at the index and tries to show the lines that were visible then. The position
// is bounded, since the text may have become shorter.
void TextEditor::gotoCursorPosition()
{
    if (m_historyIndex < 0 || m_historyIndex >= m_cursorHistory.size())
        return;
    const CursorEntry entry = m_cursorHistory.at(m_historyIndex);
    const int position = qBound(0, entry.position, document()->characterCount() - 1);
    QScrollBar *bar = verticalScrollBar();
    if (textCursor().position() < position) {
        // Forward: the last line the entry's view held stands at the bottom.
        const int lineHeight = qMax(1, qRound(blockBoundingRect(firstVisibleBlock()).height()));
        const int last = qMin(height() / lineHeight + entry.firstLine - 1, blockCount());
        bar->setValue(qBound(0, last - viewport()->height() / lineHeight, bar->maximum()));
    } else {
        // Back: the first line the entry's view held stands at the top.
        bar->setValue(qBound(0, entry.firstLine - 1, bar->maximum()));
    }
    QTextCursor cursor(document());
    cursor.setPosition(position);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

// Steps back by one entry. Clearing the flag first protects the entry reached: the next recorded
// place is appended behind it and does not overwrite it.
void TextEditor::undoCursorPosIndex()
{
    m_historyReplaceable = false;
    if (m_historyIndex <= 0)
        return;
    --m_historyIndex;
    gotoCursorPosition();
    emit cursorPosStackChanged(m_historyIndex != 0, true);
}

// The counterpart of undoCursorPosIndex: it goes forward until the newest entry is reached, and
// the signal tells whether more lies ahead.
void TextEditor::redoCursorPosIndex()
{
    m_historyReplaceable = false;
    if (m_historyIndex >= m_cursorHistory.size() - 1)
        return;
    ++m_historyIndex;
    gotoCursorPosition();
    emit cursorPosStackChanged(true, m_historyIndex != m_cursorHistory.size() - 1);
}

void TextEditor::resetCursorHistory()
{
    if (m_cursorHistory.isEmpty()) {
        m_historyIndex = -1;
    } else {
        gotoCursorPosition();
        const CursorEntry newest = m_cursorHistory.last();
        m_cursorHistory = {newest};
        m_historyIndex = 0;
    }
    emit cursorPosStackChanged(false, false);
}

// Example: 3 characters removed at 5 and 10 put in their place. An entry at 20 lies behind the
// removed part and moves to 27; one at 7 lay inside it and goes to 5; one at 4 stays.
void TextEditor::shiftCursorHistory(int position, int removed, int added)
{
    // Every change moves the entries behind it, not only one that changes the line count: a
    // word typed above an entry would otherwise leave it short of its place.
    const int last = document()->characterCount() - 1;
    for (CursorEntry &entry : m_cursorHistory) {
        // An entry right at an insertion stays before it: there the jump went.
        if (entry.position > position + removed)
            entry.position += added - removed;
        else if (entry.position > position)
            entry.position = position;
        entry.position = qBound(0, entry.position, qMax(0, last));
        entry.firstLine = qBound(1, entry.firstLine, blockCount());
    }
}

// ---- line commands ------------------------------------------------------------------------------

void TextEditor::deleteCurrentLine()
{
    if (isReadOnly())
        return;
    const QTextCursor cursor = textCursor();
    const int line = cursor.blockNumber();
    const int column = cursor.positionInBlock();
    QTextCursor selection(document());
    if (cursor.hasSelection()) {
        const QTextBlock first = document()->findBlock(cursor.selectionStart());
        const QTextBlock last = document()->findBlock(cursor.selectionEnd());
        // The length of a block includes its separator, so the sum less 1 is the end of its text.
        // One more takes the line break along, which exists only if another line follows.
        int end = last.position() + last.length() - 1;
        if (last.next().isValid())
            ++end;
        selection.setPosition(first.position());
        selection.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        const QTextBlock block = cursor.block();
        const int textEnd = block.position() + block.length() - 1;
        if (!block.text().isEmpty()) {
            // A line with text goes together with the break before it. The first line has none:
            // its text goes and an empty line remains.
            selection.setPosition(block.previous().isValid() ? block.position() - 1 : block.position());
            selection.setPosition(textEnd, QTextCursor::KeepAnchor);
        } else if (block.next().isValid()) {
            // An empty line consists of nothing but its break, so that one character is removed.
            // Without a following line there is nothing to select and the command ends below.
            selection.setPosition(block.position());
            selection.setPosition(block.position() + 1, QTextCursor::KeepAnchor);
        }
    }
    if (!selection.hasSelection())
        return;
    setTextCursor(selection);
    removeText(plainSelection(selection));
    QTextCursor moved = textCursor();
    // Removing the break before the line left the cursor on the line above; it goes down again
    // until it reaches the old line number or the text ends.
    while (moved.blockNumber() < line && moved.movePosition(QTextCursor::Down))
        ;
    // A line too short for the old column keeps the column the move down gave.
    if (moved.block().length() - 1 > column)
        moved.setPosition(moved.block().position() + column);
    setTextCursor(moved);
}

void TextEditor::copyLine(bool up)
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int column = cursor.positionInBlock();
    const QString text = block.text();
    QTextCursor at(document());
    at.setPosition(up ? block.position() : block.position() + block.length() - 1);
    setTextCursor(at);
    // Upward the text goes in before the line, followed by a break; downward it goes in behind the
    // line, with the break first. So neither the first nor the last line needs a case of its own.
    insertText(up ? text + QLatin1Char('\n') : QLatin1Char('\n') + text);
    const QTextBlock copy = document()->findBlockByNumber(up ? block.blockNumber() : block.blockNumber() + 1);
    QTextCursor placed(copy);
    placed.setPosition(copy.position() + qMin(column, copy.length() - 1));
    setTextCursor(placed);
}

// Moves the current line past its neighbour by removing it and inserting it again, as one step of
// the undo stack. Example: with A, B, C and the cursor in B, "B\n" is removed; upward it goes in
// before A, downward "\nB" goes in behind C.
void TextEditor::swapLines(bool up)
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextBlock neighbour = up ? block.previous() : block.next();
    // The first line goes no higher, the last no lower: nothing to swap with.
    if (!neighbour.isValid())
        return;
    QUndoStack *stack = editStack();
    stack->beginMacro(QStringLiteral("lines Tauschen"));
    const int column = cursor.positionInBlock();
    const int number = block.blockNumber();
    const QString text = block.text();
    QTextCursor edit(document());
    if (block.next().isValid()) {
        edit.setPosition(block.position());
        edit.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {
        // The last line has no break after it: it takes the one before it along.
        edit.setPosition(block.position() - 1);
        edit.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    setTextCursor(edit);
    removeText(plainSelection(edit));
    QTextCursor insertAt = textCursor();
    if (up) {
        // Block numbers are looked up again after the removal. The line above keeps its number,
        // even when the last line was taken away together with the break before it.
        const QTextBlock above = document()->findBlockByNumber(number - 1);
        insertAt.setPosition(above.position());
        setTextCursor(insertAt);
        insertText(text + QLatin1Char('\n'));
    } else {
        // The line that followed has moved up and now bears the number of the one removed.
        const QTextBlock below = document()->findBlockByNumber(number);
        insertAt.setPosition(below.position() + below.length() - 1);
        setTextCursor(insertAt);
        insertText(QLatin1Char('\n') + text);
    }
    const QTextBlock landed = textCursor().block();
    QTextCursor placed(landed);
    placed.setPosition(landed.position() + qMin(column, landed.length() - 1));
    setTextCursor(placed);
    stack->endMacro();
}

void TextEditor::processTab()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        // Fills up to the next even column: one blank at column 3, two at column 4, counted from
        // 0.
        insertText(cursor.positionInBlock() % 2 ? QStringLiteral(" ") : QStringLiteral("  "));
        return;
    }
    const int oldStart = cursor.selectionStart();
    const int oldEnd = cursor.selectionEnd();
    // Follows the insertions before it.
    QTextCursor end(document());
    end.setPosition(oldEnd);
    QUndoStack *stack = editStack();
    stack->beginMacro(QStringLiteral("tab"));
    int indented = 0;
    // A line that begins exactly where the selection ends has none of its text selected and is
    // left alone. The end is read anew on each round, because it moves with the blanks inserted
    // before it.
    for (QTextBlock block = document()->findBlock(oldStart); block.isValid() && block.position() < end.position();
         block = block.next()) {
        QTextCursor at(block);
        setTextCursor(at);
        insertText(QStringLiteral("  "));
        ++indented;
    }
    QTextCursor selection(document());
    // The start moved by the two blanks of its own line, the end by those of all indented lines:
    // with three lines, by 6.
    selection.setPosition(oldStart + 2);
    selection.setPosition(qMin(oldEnd + 2 * indented, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(selection);
    stack->endMacro();
}

// Takes one or two blanks from the start of the line, or of each selected line, so that an even
// number remains: 5 become 4, and 4 become 2. Lines without leading blanks stay as they are.
void TextEditor::processBacktab()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        const int blanks = leadingBlanks(block.text());
        if (blanks == 0)
            return;
        const int removed = blanks % 2 ? 1 : 2;
        // Within the removed blanks the cursor stays at the start of the line.
        const int position = qMax(block.position(), cursor.position() - removed);
        QTextCursor at(block);
        // The view's cursor goes to the start of the line, because removeText removes from there.
        setTextCursor(at);
        removeText(QString(removed, QLatin1Char(' ')));
        QTextCursor placed(document());
        placed.setPosition(position);
        setTextCursor(placed);
        return;
    }
    // Both ends follow the removals before them.
    QTextCursor start(document());
    start.setPosition(cursor.selectionStart());
    QTextCursor end(document());
    end.setPosition(cursor.selectionEnd());
    QUndoStack *stack = editStack();
    stack->beginMacro(QStringLiteral("backtab"));
    for (QTextBlock block = document()->findBlock(start.position()); block.isValid() && block.position() < end.position();
         block = block.next()) {
        const int blanks = leadingBlanks(block.text());
        // Skipped rather than ended: an empty or unindented line between the others does not stop
        // them from being moved.
        if (blanks == 0)
            continue;
        QTextCursor at(block);
        setTextCursor(at);
        removeText(QString(blanks % 2 ? 1 : 2, QLatin1Char(' ')));
    }
    QTextCursor selection(document());
    selection.setPosition(start.position());
    selection.setPosition(end.position(), QTextCursor::KeepAnchor);
    setTextCursor(selection);
    stack->endMacro();
}

// Moves the position and keeps the anchor, so the selection grows or shrinks by one character or
// line. Other keys leave it alone.
void TextEditor::extendSelection(int key)
{
    QTextCursor cursor = textCursor();
    switch (key) {
    case Qt::Key_Left:
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        break;
    case Qt::Key_Right:
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        break;
    case Qt::Key_Up:
        cursor.movePosition(QTextCursor::Up, QTextCursor::KeepAnchor);
        break;
    case Qt::Key_Down:
        cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
        break;
    default:
        return;
    }
    setTextCursor(cursor);
}

void TextEditor::switchCase()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || isReadOnly())
        return;
    const QString selected = plainSelection(cursor);
    // The first character decides for the whole selection: "Abc" becomes "abc" and "aBC" becomes
    // "ABC". A digit or blank in front is not upper case, so the text goes to capitals.
    const QString switched = selected.at(0).isUpper() ? selected.toLower() : selected.toUpper();
    const int start = cursor.selectionStart();
    replaceText(selected, switched, false);
    QTextCursor behind(document());
    // Uses the length of the new text, since changing the case can lengthen a string: "ß" becomes
    // "SS".
    behind.setPosition(start + switched.size());
    setTextCursor(behind);
}

// Drops white space at both ends. If nothing is left, a selection is still replaced by the empty
// text and so removed, while without a selection nothing happens.
void TextEditor::insertTextAtCursor(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        replaceText(plainSelection(cursor), trimmed, false);
    else
        insertText(trimmed);
}

// ---- search and replace ------------------------------------------------------------------------

QTextDocument::FindFlags TextEditor::documentFlags(FindFlags flags) const
{
    QTextDocument::FindFlags found;
    if (flags & FindBackward)
        found |= QTextDocument::FindBackward;
    if (flags & FindWholeWords)
        found |= QTextDocument::FindWholeWords;
    if (flags & FindCaseSensitive)
        found |= QTextDocument::FindCaseSensitively;
    return found;
}

// Searches from the cursor on and, if nothing is found, once more from the other end of the text.
// A search bound to a range does not wrap here, nor does one with once switched off. In the end
// the hits are marked, or the marks cleared when nothing was found.
bool TextEditor::searchFor(const QString &findString, bool replace, const QString &newString, FindFlags options,
                           bool once)
{
    if (findString.isEmpty()) {
        markSearchHits(findString, options, false);
        return false;
    }
    bool found = searchOnce(findString, replace, newString, options, once);
    if (!found && once && !m_searchInSelection) {
        // A search that fails after wrapping leaves the cursor at the wrap point with nothing
        // selected, so no stale hit looks like a result.
        QTextCursor wrapped = textCursor();
        wrapped.movePosition(options & FindBackward ? QTextCursor::End : QTextCursor::Start);
        setTextCursor(wrapped);
        found = searchOnce(findString, replace, newString, options, once);
        // The picture tells that the search began again at the other end; it is shown only if that
        // brought a hit.
        if (found) {
            emit notifyShowOverlayPicture(QStringLiteral("refresh_col"), true, 400);
            emit verticalScrollbarValueChanged(verticalScrollBar()->value());
        }
        emit verticalScrollbarValueChanged(verticalScrollBar()->value());
    }
    markSearchHits(findString, options, found);
    return found;
}

bool TextEditor::searchOnce(const QString &findString, bool replace, const QString &newString, FindFlags options,
                            bool once)
{
    bool found = false;
    if (m_searchInSelection && m_searchRange.hasSelection()) {
        found = searchInRange(findString, replace, !once, newString, options);
    } else {
        // The base class's find() selects the hit and scrolls to it; without a hit the cursor
        // stays.
        found = find(findString, documentFlags(options));
        if (found) {
            revealLine(textCursor().blockNumber() + 1);
            setTextCursor(textCursor());
            // The text removed is the one found, not the search string: without case sensitivity
            // the two may differ, and undo must bring back what stood there.
            if (replace && !isReadOnly())
                replaceText(plainSelection(textCursor()), newString, options & FindPreserveCase);
        }
    }
    // A comparison editor beside this one follows even when the scroll bar did not move.
    emit verticalScrollbarValueChanged(verticalScrollBar()->value());
    return found;
}

// Works on a copy of the range's text. A replacement is made in the copy, and the whole range is
// then exchanged in one command, even if only one hit changed. Without a hit for a single search
// nothing is touched.
bool TextEditor::searchInRange(const QString &findString, bool replace, bool all, const QString &newString,
                               FindFlags options)
{
    const int start = m_searchRange.selectionStart();
    const QString old = plainSelection(m_searchRange);
    QString copy = old;
    if (!all) {
        if (!searchInRangeText(copy, start, findString, replace, newString, options))
            return false;
    } else {
        // The old hits point into the text about to be replaced. Forgetting the pattern makes
        // markSearchHits search again instead of reusing them.
        m_searchHits.clear();
        m_markedPattern.clear();
        copy.replace(findString, newString,
                     options & FindCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    if (replace && !isReadOnly()) {
        const QTextCursor selection = textCursor();
        setTextCursor(m_searchRange);
        replaceText(old, copy, false);
        // Replacing its text leaves the old cursor without the new selection, so the range is
        // built again. Example: "foo foo" at 100 with "foo" replaced by "ab" becomes "ab ab", and
        // the range goes from 100 to 105.
        m_searchRange = QTextCursor(document());
        m_searchRange.setPosition(start);
        m_searchRange.setPosition(start + copy.size(), QTextCursor::KeepAnchor);
        if (!all)
            setTextCursor(selection);
    }
    // Comes before the hits are added, because it replaces all extra selections by that of the
    // range.
    renewRangeHighlight();
    appendExtraSelections(m_searchHits);
    return true;
}

// Finds one hit inside the range's text and selects it in the document. start is the range's place
// there, so an index in text plus start is a document position. With replace the change is made in
// text alone; the caller brings it into the document.
bool TextEditor::searchInRangeText(QString &text, int start, const QString &findString, bool replace,
                                   const QString &newString, FindFlags options)
{
    const Qt::CaseSensitivity sensitivity = options & FindCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QTextCursor cursor = textCursor();
    int at = -1;
    if (options & FindBackward) {
        // From before the current hit, so that the next step back does not find it again.
        int from = (cursor.hasSelection() ? cursor.selectionStart() - 1 : cursor.position() - findString.size()) - start;
        if (from >= text.size() || from < 0)
            from = -1;
        at = text.lastIndexOf(findString, from, sensitivity);
    } else {
        // From the range's end or outside it the search starts at the range's start; right
        // after the range's last hit it finds nothing.
        int from = cursor.position() - start;
        if (from > text.size() || from < 0 || (from == text.size() && !cursor.hasSelection()))
            from = 0;
        at = text.indexOf(findString, from, sensitivity);
    }
    if (at < 0)
        return false;
    revealLine(document()->findBlock(start + at).blockNumber() + 1);
    int end = at + findString.size();
    if (replace) {
        const QString replacement = options & FindPreserveCase
                                        ? TextCommand::adaptCase(text.mid(at, findString.size()), newString)
                                        : newString;
        text.replace(at, findString.size(), replacement);
        // adaptCase keeps the length, so newString gives the right end with and without it.
        end = at + newString.size();
    }
    QTextCursor hit(document());
    hit.setPosition(start + at);
    // The document still has the old text here, and a longer replacement may reach beyond its end.
    hit.setPosition(qMin(start + end, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(hit);
    return true;
}

void TextEditor::replace(const QString &findString, const QString &newString, FindFlags options, bool replaceAll)
{
    if (findString.isEmpty() || isReadOnly())
        return;
    if (!replaceAll) {
        // A selection that equals the search string is replaced where it stands; any other
        // selection is left alone. Without a selection the next hit is searched for and replaced.
        const QTextCursor cursor = textCursor();
        if (!cursor.hasSelection())
            searchFor(findString, true, newString, options, true);
        else if (plainSelection(cursor) == findString)
            replaceText(findString, newString, options & FindPreserveCase);
        return;
    }
    QUndoStack *stack = editStack();
    stack->beginMacro(QStringLiteral("alles Ersetzen"));
    const int remembered = textCursor().position();
    QTextCursor start(document());
    setTextCursor(start);
    if (!m_searchInSelection) {
        // One command for all hits, replaced where they stand: setting the whole text anew
        // would lay out every line again.
        const Qt::CaseSensitivity sensitivity = options & FindCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString old = exactText(m_document.data());
        QList<int> positions;
        QStringList hits;
        // Continues behind each hit, so hits do not overlap: "aa" in "aaaa" is found at 0 and 2.
        // All positions refer to the text before the replacement. The found texts are kept along
        // with them, since their case may differ from the search string.
        for (int at = old.indexOf(findString, 0, sensitivity); at >= 0;
             at = old.indexOf(findString, at + findString.size(), sensitivity)) {
            positions.append(at);
            hits.append(old.mid(at, findString.size()));
        }
        if (!positions.isEmpty()) {
            m_searchHits.clear();
            m_markedPattern.clear();
            auto *command = new ReplaceAllCommand(m_document.data(), positions, hits, newString);
            stack->push(command); // the stack owns its commands
            if (m_diffMode)
                emit findDifferences();
        }
    } else {
        searchFor(findString, true, newString, options, false);
    }
    QTextCursor back(document());
    // The remembered position may lie beyond the end when the replacements have made the text
    // shorter.
    back.setPosition(qBound(0, remembered, document()->characterCount() - 1));
    setTextCursor(back);
    stack->endMacro();
}

// Replaces the current hit and goes to the next one. The cursor is set to the start of the
// selection, so the search finds the selected hit itself again; the second search starts behind
// the replacement.
void TextEditor::replaceSearchNext(const QString &findString, const QString &newString, FindFlags options)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionStart());
    setTextCursor(cursor);
    if (!m_searchHits.isEmpty()) {
        QTextCursor &last = m_searchHits.last().cursor;
        last.setPosition(last.selectionStart());
    }
    if (searchFor(findString, true, newString, options, true))
        searchFor(findString, false, QString(), options, true);
}

// Collects all hits for highlighting. If the pattern is the one already marked, the stored hits
// are merely added again, without searching the text.
void TextEditor::markSearchHits(const QString &pattern, FindFlags flags, bool mark)
{
    if (mark && !pattern.isEmpty() && pattern == m_markedPattern) {
        appendExtraSelections(m_searchHits);
        return;
    }
    // The hits are gathered from the front to the back, whichever way the person searches; a
    // backward search from position 0 would find nothing.
    flags &= ~FindFlags(FindBackward);
    m_searchHits.clear();
    if (mark && !pattern.isEmpty()) {
        const bool inRange = m_searchInSelection && m_searchRange.hasSelection();
        const int rangeEnd = m_searchRange.selectionEnd();
        QTextCursor hit(document());
        hit.setPosition(inRange ? m_searchRange.selectionStart() : 0);
        const QTextDocument::FindFlags found = documentFlags(flags);
        QTextCharFormat format;
        format.setBackground(QBrush(m_searchHitColor, Qt::SolidPattern));
        // The document is searched, not the view: the visible cursor stays where it is.
        while (true) {
            // With a hit selected in the cursor, the search continues behind it, which moves the
            // loop forward. A null cursor ends it, as does a hit reaching beyond the range.
            hit = document()->find(pattern, hit, found);
            if (hit.isNull() || (inRange && hit.selectionEnd() > rangeEnd))
                break;
            revealLine(hit.blockNumber() + 1);
            QTextEdit::ExtraSelection selection;
            selection.cursor = hit;
            selection.format = format;
            m_searchHits.append(selection);
        }
    }
    renewRangeHighlight();
    appendExtraSelections(m_searchHits);
    // A pattern without hits is not remembered, so it is searched for again the next time, when
    // the text may have changed.
    m_markedPattern = m_searchHits.isEmpty() ? QString() : pattern;
}

// Builds the highlight of the search range and makes it the one extra selection. Whoever wants the
// search hits shown must append them afterwards. Without a search range the cursor has no
// selection, and the highlight is empty.
void TextEditor::renewRangeHighlight()
{
    QTextCursor highlight(document());
    if (m_searchInSelection) {
        m_searchRangeHighlight.format = QTextCharFormat();
        m_searchRangeHighlight.format.setBackground(QBrush(m_lineHighlightColor, Qt::SolidPattern));
        m_searchRangeHighlight.format.setProperty(QTextFormat::FullWidthSelection, false);
        highlight.setPosition(m_searchRange.selectionStart());
        highlight.setPosition(m_searchRange.selectionEnd(), QTextCursor::KeepAnchor);
    }
    m_searchRangeHighlight.cursor = highlight;
    setSingleExtraSelection(m_searchRangeHighlight);
}

// When switching on, m_searchRange must have been set before, as the highlight is built from it.
void TextEditor::setSearchInSelection(bool hasSelection)
{
    m_searchInSelection = hasSelection;
    if (hasSelection) {
        // The range is in searchRange; the cursor keeps its place.
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    renewRangeHighlight();
}

// Makes the current line, without its line break, the range to search in, or gives the range up.
// The signal follows in either case, so that the search controls show the state reached.
void TextEditor::processToggleSelectionState()
{
    if (!m_searchInSelection) {
        QTextCursor line = textCursor();
        line.movePosition(QTextCursor::StartOfBlock);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        setTextCursor(line);
        m_searchRange = line;
        setSearchInSelection(true);
    } else {
        setSearchInSelection(false);
    }
    emit sendSelectionState(m_searchInSelection);
}

void TextEditor::processRequestSelectionState()
{
    emit sendSelectionState(m_searchInSelection);
}

// Searches the whole text: an earlier range is given up, and the selected text, if there is some,
// is offered as the search string.
void TextEditor::searchFromMenu()
{
    setSearchInSelection(false);
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        emit setFindString(plainSelection(cursor));
    emit initSearch(true);
}

// What is selected decides its use: a selection across several lines becomes the range to search
// in, one within a line becomes the search string. Without a selection the search opens for the
// whole text.
void TextEditor::initSearchFromSelection()
{
    setSearchInSelection(false);
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        const bool severalLines =
            document()->findBlock(cursor.selectionStart()) != document()->findBlock(cursor.selectionEnd());
        if (severalLines) {
            m_searchRange = cursor;
            setSearchInSelection(true);
        } else {
            emit setFindString(plainSelection(cursor));
        }
    }
    emit initSearch(false);
}
