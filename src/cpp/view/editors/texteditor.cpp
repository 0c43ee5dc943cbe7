#include "view/editors/texteditor.h"

#include "model/keymodel.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "utilitys/transferredfiles.h"
#include "view/editors/textcommand.h"
#include "view/editors/undostack.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>

namespace {

// Text fields of the edit record (f/11) in the order of its record class.
constexpr int FieldEditName = 2;
constexpr int FieldFilePath = 3;
constexpr int FieldFullPath = 4;
constexpr int EditTypeOffset = 8;
constexpr int OptionsOffset = 10;
constexpr quint8 OptionLineNumbers = 0x01;
constexpr quint8 OptionLineMarks = 0x08;

// f/13
constexpr int FunctionOffset = 12;
constexpr int LineOffset = 16;
constexpr int FunctionText = 0;

// s/8
constexpr int ChunkFlags = 19;
constexpr int ChunkText = 20;
constexpr quint8 EditorFirstChunk = 0x01;
constexpr quint8 EditorLastChunk = 0x04;

// s/11 and c/6: the edit list from byte 8.
constexpr int ListFunction = 8;
constexpr int ListWindow = 16;
constexpr int ListCount = 20;
constexpr int ListLines = 24;
constexpr int EditListSize = 4024;

// e/2
constexpr quint8 EditorSource = 8;
constexpr quint8 KindModified = 1;
constexpr quint8 KindUnmodified = 4;

constexpr int RetryHiddenTransferMs = 2000;
const QString AutosaveSuffix = QStringLiteral(".krsautosave");

QString recordText(const ZWQbcfedit *record, int field)
{
    return record ? record->text(field) : QString();
}

// A selection's text as the document holds it: paragraph separators become line breaks.
QString plainSelection(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

TextEditor::TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent)
    : QPlainTextEdit(parent), m_editRecord(editRecord), m_editorNumber(editorNumber), m_context(context)
{
    m_editType = editRecord ? editRecord->value<quint8>(EditTypeOffset) : 0;
    m_document = QSharedPointer<QTextDocument>::create();
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.data())); // owned by the document
    m_undoStack = QSharedPointer<UndoStack>::create();
    initEditor();
}

TextEditor::TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
                       QWidget *parent)
    : QPlainTextEdit(parent), m_editRecord(editRecord), m_editorNumber(editorNumber), m_context(context)
{
    m_editType = editRecord ? editRecord->value<quint8>(EditTypeOffset) : 0;
    if (source) {
        m_document = source->sharedDocument();
        m_undoStack = source->sharedUndoStack();
        m_documentShared = true;
    } else {
        m_document = QSharedPointer<QTextDocument>::create();
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.data())); // owned by the document
        m_undoStack = QSharedPointer<UndoStack>::create();
    }
    initEditor();
}

TextEditor::~TextEditor() = default;

void TextEditor::initEditor()
{
    setDocument(m_document.data());
    // The base class still reaches the document while it is destroyed, after the members have
    // gone: the last references are let go only when the object itself goes.
    connect(this, &QObject::destroyed, [document = m_document, stack = m_undoStack]() {});
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    verticalScrollBar()->setSingleStep(2);
    m_document->setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TextEditor::checkNewBlockCount);
    m_lastBlockCount = blockCount();
    connect(m_undoStack.data(), &UndoStack::sendIsModified, this, &TextEditor::setIsModified);
    m_autosaveTimer = new QTimer(this); // child
    m_autosaveTimer->setInterval(AutosaveInterval);
    connect(m_autosaveTimer, &QTimer::timeout, this, &TextEditor::autosave);
    connect(m_undoStack.data(), &UndoStack::startAutosaveTimer, m_autosaveTimer, qOverload<>(&QTimer::start));
    applyFont();
}

void TextEditor::applyFont()
{
    if (m_context)
        setFont(m_context->font(-14, -1));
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

void TextEditor::pushCommand(TextCommand *command)
{
    // A change made at the unmodified or the saved state must stay a step of its own: merged
    // into the step there it would leave the index, and so the modified state, unchanged.
    const int index = m_undoStack->index();
    const bool atMark = index == m_undoStack->cleanIndex() || index == m_undoStack->saveMark();
    if (atMark)
        command->setMergeable(false);
    m_undoStack->push(command); // the stack owns its commands
    if (atMark)
        command->setMergeable(true);
}

void TextEditor::insertText(const QString &text)
{
    if (text.isEmpty())
        return;
    pushCommand(new TextCommand(this, textCursor().selectionStart(), text, TextCommand::Insert));
}

void TextEditor::removeText(const QString &text)
{
    if (text.isEmpty())
        return;
    pushCommand(new TextCommand(this, textCursor().selectionStart(), text, TextCommand::Remove));
}

void TextEditor::undo()
{
    if (m_undoStack->canUndo())
        m_undoStack->undo();
}

void TextEditor::redo()
{
    if (m_undoStack->canRedo())
        m_undoStack->redo();
}

void TextEditor::cut()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || isReadOnly())
        return;
    QApplication::clipboard()->setText(plainSelection(cursor));
    removeText(plainSelection(cursor));
}

void TextEditor::paste()
{
    if (isReadOnly())
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        removeText(plainSelection(cursor));
    insertText(text);
}

void TextEditor::insertFromMimeData(const QMimeData *source)
{
    // Pasting, dropping and the selection paste of the middle button all end here; the text
    // goes through the undo stack like typing.
    if (!source || !source->hasText() || isReadOnly())
        return;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        removeText(plainSelection(cursor));
    insertText(source->text());
}

void TextEditor::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (isReadOnly() || !data || !data->hasText()) {
        event->ignore();
        return;
    }
    QTextCursor drop = cursorForPosition(event->pos());
    if (event->source() == this || event->source() == viewport()) {
        const QTextCursor selection = textCursor();
        if (selection.hasSelection() && drop.position() >= selection.selectionStart()
            && drop.position() <= selection.selectionEnd()) {
            event->ignore();
            return;
        }
        // The drop cursor follows the removal of the dragged text before it.
        m_undoStack->beginMacro(QStringLiteral("moveText"));
        removeText(plainSelection(selection));
        setTextCursor(drop);
        insertText(data->text());
        m_undoStack->endMacro();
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
    // The standard menu would change the text past the undo stack.
    event->accept();
}

void TextEditor::removeSelectionOrCharacter(bool before)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        cursor.movePosition(before ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                            QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    if (cursor.hasSelection())
        removeText(plainSelection(cursor));
}

void TextEditor::keyPressEvent(QKeyEvent *event)
{
    m_currentLine = textCursor().blockNumber() + 1;
    m_lastBlockCount = blockCount();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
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
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier && !isReadOnly()) {
            const QTextCursor cursor = textCursor();
            if (cursor.hasSelection())
                removeText(plainSelection(cursor));
            insertText(QStringLiteral("\t"));
        }
        return;
    case Qt::Key_Backtab:
    case Qt::Key_Insert:
        // Overwrite mode and unindenting would change the text past the undo stack.
        return;
    default:
        break;
    }
    processPlainKey(event);
}

void TextEditor::processPlainKey(QKeyEvent *event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString typed = event->text();
    const bool plainModifiers = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (KeyModel::isPrintableKey(event)
        || (plainModifiers && !typed.isEmpty() && typed.at(0).isPrint())) {
        const QTextCursor cursor = textCursor();
        if (cursor.hasSelection())
            removeText(plainSelection(cursor));
        insertText(typed);
        return;
    }
    const bool onlyControl = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Backspace:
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
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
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
    if (!m_lineMarksEnabled || delta == 0)
        return;
    QMultiMap<int, int> shifted;
    for (auto it = m_lineMarks.constBegin(); it != m_lineMarks.constEnd(); ++it) {
        const bool moves = it.value() == ServerMarkKind && it.key() >= m_currentLine;
        shifted.insert(moves ? it.key() + delta : it.key(), it.value());
    }
    m_lineMarks = shifted;
    emit issuesUpdated();
}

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

void TextEditor::moveCursorToPos(int line, int column)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    if (line > 1)
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line - 1);
    if (column >= 2)
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column - 1);
    setTextCursor(cursor);
    setFocus(Qt::OtherFocusReason);
    const int first = firstVisibleBlock().isValid() ? firstVisibleBlock().blockNumber() : 0;
    const int lineHeight = qMax(1, fontMetrics().lineSpacing());
    const int visible = viewport()->height() / lineHeight;
    if (line - 1 < first || line - 1 > first + visible)
        centerCursor();
    emit makeImportantWindow(uint(m_editorNumber));
}

void TextEditor::cursorRowChanged(int row)
{
    if (row < 0)
        return;
    moveCursorToPos(row, 0);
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
        m_undoStack->markSaveIndex();
        save(false);
        return true;
    case 17:
        while (m_undoStack->index() != m_undoStack->cleanIndex() && m_undoStack->canUndo())
            undo();
        return true;
    case 18: {
        const QString title = m_context ? m_context->tr(70, 3) : QString();
        log(title + QStringLiteral(" edit(") + getEditName() + QLatin1Char(')'), krsGlobals::Information);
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
        moveCursorToPos(record.value<qint32>(LineOffset), 0);
        return true;
    case 26:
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

bool TextEditor::processMarkFkt(int function, int line, QString &errMessage)
{
    bool handled = true;
    if (function == 30) {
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
    viewport()->update();
    return handled;
}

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
        const int line = record.value<qint32>(ListLines + 4 * i);
        if (!m_lineMarks.contains(line, ServerMarkKind))
            m_lineMarks.insert(line, ServerMarkKind);
        emit issuesUpdated();
    }
    viewport()->update();
    return true;
}

bool TextEditor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    Q_UNUSED(errMessage)
    const quint8 flags = record.value<quint8>(ChunkFlags);
    const bool first = flags & EditorFirstChunk;
    const bool last = flags & EditorLastChunk;
    if (first || !m_decoder) {
        if (first) {
            if (m_receiveBuffer.isEmpty())
                m_contentComplete = false;
            if (!m_documentShared)
                m_undoStack->resetClean();
            m_receiveBuffer.clear();
            m_autosaveTimer->stop();
        }
        // One decoder per text: a character split between two chunks comes out whole.
        QTextCodec *codec = record.cms() == 1 ? QTextCodec::codecForName("UTF-8") : krsGlobals::serverCodec();
        if (!codec)
            codec = QTextCodec::codecForName("ISO-8859-15");
        m_decoder.reset(codec->makeDecoder());
    }
    const int length = qMax(0, record.packageLength() - ChunkText);
    m_receiveBuffer += m_decoder->toUnicode(record.getPackage() + ChunkText, length);
    if (first || last) {
        if (m_documentShared) {
            emit blockCountChanged(blockCount());
        } else {
            const QSignalBlocker counting(this);
            m_document->setPlainText(m_receiveBuffer);
            m_lastBlockCount = blockCount();
        }
    }
    if (!last)
        return true;
    if (m_pendingRow >= 0) {
        cursorRowChanged(m_pendingRow);
        m_pendingRow = -1;
    } else {
        QTextCursor start(document());
        start.movePosition(QTextCursor::Start);
        setTextCursor(start);
    }
    setFocus(Qt::OtherFocusReason);
    ensureCursorVisible();
    m_lastBlockCount = blockCount();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    m_contentComplete = true;
    m_decoder.reset();
    m_receiveBuffer.clear();
    if (m_documentShared) {
        if (m_undoStack->isModified())
            setIsModified(true);
        m_documentShared = false;
    }
    return true;
}

void TextEditor::setDataTransfer(ZWQbcfedit *record)
{
    m_editRecord = record;
    if (!record)
        return;
    m_document->setMetaInformation(QTextDocument::DocumentTitle, getEditName());
    const quint8 options = record->value<quint8>(OptionsOffset);
    m_lineNumbersShown = options & OptionLineNumbers;
    m_lineMarksEnabled = options & OptionLineMarks;
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0)
        emit showIssue(InteractionModel(m_context ? m_context->tr(problem) : QString(), detail, krsGlobals::Warning));
    if (m_transferWorker)
        return;
    m_transferWorker = new DataTransferWorker(m_editorNumber, false, this); // child
    m_transferWorker->init();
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
    m_transferTimer->setSingleShot(true);
    connect(m_transferTimer, &QTimer::timeout, m_transferWorker, &DataTransferWorkerBase::beginnTransfer);
}

void TextEditor::setEditRecord(ZWQbcfedit *record)
{
    if (!record || !m_editRecord || record == m_editRecord)
        return;
    m_editRecord->setText(FieldEditName, 0, record->text(FieldEditName));
    m_editRecord->setText(FieldFullPath, 0, record->text(FieldFullPath));
    m_editRecord->setText(FieldFilePath, 0, record->text(FieldFilePath));
}

void TextEditor::setFullPath(const QString &fullPath)
{
    if (!m_editRecord)
        return;
    const QString oldName = getEditName();
    const QString oldPath = getFilePath();
    const QString newName = fullPath.mid(fullPath.lastIndexOf(QLatin1Char('/')) + 1);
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
    const QString copy = localCopyPath(getFilePath(), reason);
    return copy.isEmpty() ? QString() : copy + AutosaveSuffix;
}

bool TextEditor::writeCopy(const QString &target, bool autosave)
{
    const QString filePath = getFilePath();
    const QString number = QString::number(m_editorNumber);
    const QString failed = m_context ? m_context->trl(174) : QString();
    if (autosave)
        log((m_context ? m_context->tr(67, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    if (autosave)
        log(QStringLiteral("Editor ") + number + QStringLiteral(": open file") + target, krsGlobals::Information);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        emit showIssue(InteractionModel(QString(),
                                        failed + QStringLiteral(", ") + target + QStringLiteral(": ") + file.errorString()
                                            + QLatin1Char(' ') + QString::number(file.error())
                                            + QStringLiteral(" (Datei wurde nicht gespeichert)"),
                                        krsGlobals::Error));
        return false;
    }
    QTextStream stream(&file);
    if (QTextCodec *codec = krsGlobals::serverCodec())
        stream.setCodec(codec);
    stream << m_document->toPlainText();
    if (autosave) {
        log(QStringLiteral("Editor ") + number + QStringLiteral(": filled file"), krsGlobals::Information);
        log((m_context ? m_context->tr(68, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    }
    stream.flush();
    const bool written = stream.status() == QTextStream::Ok && file.error() == QFile::NoError;
    file.close();
    if (autosave) {
        log(QStringLiteral("Editor ") + number + QStringLiteral(": closed file"), krsGlobals::Information);
        log((m_context ? m_context->tr(69, 3) : QString()) + filePath + QLatin1Char('.'), krsGlobals::Information);
    }
    if (!written || file.error() != QFile::NoError) {
        emit showIssue(InteractionModel(QString(),
                                        failed + QStringLiteral(", ") + target + QStringLiteral(": ") + file.errorString()
                                            + QLatin1Char(' ') + QString::number(file.error())
                                            + QStringLiteral(" (Datei wurde nicht gespeichert)"),
                                        krsGlobals::Error));
        return false;
    }
    // The local copy is the client's own, like a download; an autosave copy is kept for recovery.
    if (!autosave)
        TransferredFiles::note(target);
    return true;
}

void TextEditor::save(bool autosave)
{
    if (!autosave) {
        const QList<int> marked = m_lineMarks.keys(ServerMarkKind);
        if (!marked.isEmpty()) {
            bcallTyp list;
            list.setHeader(EditListSize, 'c', 6);
            list.bytes[ListFunction] = 1;
            put<qint32>(list, ListWindow, m_editorNumber);
            const int count = qMin(marked.size(), int(MaxListLines));
            put<qint32>(list, ListCount, count);
            for (int i = 0; i < count; ++i)
                put<qint32>(list, ListLines + 4 * i, marked.at(i));
            emit sendEvent(list);
        }
    }
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0) {
        emit showIssue(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                        (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ')
                                            + getEditName() + QStringLiteral(". ") + detail,
                                        krsGlobals::Error));
        return;
    }
    const QString serverPath = getFilePath().isEmpty() ? getFullPath() : getFilePath();
    QString reason;
    QString target = localCopyPath(serverPath, &reason);
    if (!target.isEmpty() && autosave)
        target += AutosaveSuffix;
    if (target.isEmpty()) {
        emit showIssue(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                        (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ')
                                            + getEditName() + QStringLiteral(". ") + reason,
                                        krsGlobals::Error));
        return;
    }
    if (!autosave)
        log(QStringLiteral("Editor ") + QString::number(m_editorNumber) + QStringLiteral(": open file") + target,
            krsGlobals::Information);
    if (!writeCopy(target, autosave))
        return;
    if (autosave) {
        emit showIssueIntern(InteractionModel(QStringLiteral("Autosave"), QStringLiteral("Autosavedatei erstellt."),
                                              krsGlobals::Information));
        m_autosaveTimer->stop();
        return;
    }
    const TransferTask task(0, target, getFullPath(), m_editorNumber, 8, 5, -1, -1);
    log(QStringLiteral("Editor ") + QString::number(m_editorNumber)
            + QStringLiteral(": start task to transfer file to server."),
        krsGlobals::Information);
    if (!m_transferWorker) {
        m_failedTasks.append(task);
        emit showIssue(InteractionModel(m_context ? m_context->tr(174) : QString(),
                                        getEditName() + QStringLiteral(": die Datei kann nicht übertragen werden, der "
                                                                       "Editor hat noch keinen Dateiauftrag."),
                                        krsGlobals::Error));
        return;
    }
    m_transferWorker->addTransferTask(task, true);
}

void TextEditor::saveFile(const QString &serverPath)
{
    const QString failedTitle = m_context ? m_context->tr(174) : QString();
    const QString failedText = (m_context ? m_context->trl(174) : QString()) + QLatin1Char(' ') + getEditName()
                               + QStringLiteral(". ");
    int problem = 0;
    QString detail;
    fileFolder(&problem, &detail);
    if (problem > 0) {
        emit showIssue(InteractionModel(failedTitle, failedText + detail, krsGlobals::Error));
        return;
    }
    QString reason;
    const QString target = localCopyPath(serverPath, &reason);
    if (target.isEmpty()) {
        emit showIssue(InteractionModel(failedTitle, failedText + reason, krsGlobals::Error));
        return;
    }
    if (!writeCopy(target, false))
        return;
    const TransferTask task(0, target, serverPath, m_editorNumber, 8, 5, -1, -1);
    if (!m_transferWorker) {
        m_failedTasks.append(task);
        return;
    }
    m_transferWorker->addTransferTask(task, true);
}

void TextEditor::autosave()
{
    save(true);
}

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
    connect(m_transferWorker, &DataTransferWorker::allTasksProcessed, this, &TextEditor::allFilesRequested,
            Qt::UniqueConnection);
    m_transferWorker->addTransferTask(task, false);
    if (!m_transferTimer->isActive())
        m_transferTimer->start(isVisible() ? 0 : RetryHiddenTransferMs);
}

void TextEditor::fileRequestReady(TransferTask successedTask)
{
    m_receivedFiles.insert(successedTask.serverPath, true);
}

void TextEditor::fileRequestFailed(TransferTask failedTask)
{
    if (!m_failedTasks.contains(failedTask))
        m_failedTasks.append(failedTask);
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
