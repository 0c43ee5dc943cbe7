/*
 * Builds on TextEditor to colour visible lines, list "#" sections, stamp saves and show compiler
 * messages. Scrolling and cursor moves restart a short timer whose timeout asks the highlighter
 * for the visible lines; focus, resize and design changes ask at once. Compiler messages take two
 * steps: processCompilerMessage records marks and queues a colour per line, then
 * showCompilerMessages turns that queue into line backgrounds and empties it. Marks, messages and
 * queued colours are keyed by line numbers counted from 1, while m_markedLines is keyed by block
 * numbers counted from 0.
 */
#include "view/editors/terminaleditor.h"

#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/veltmethodproxy.h"
#include "utilitys/user.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/undostack.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace {

// f/11
constexpr int TerminalFlagsOffset = 10;
// Tested in the byte at TerminalFlagsOffset. Only when this bit is set does setDataTransfer read
// the two icon names and widen the gutter.
constexpr quint8 TerminalMarkerColumnFlag = 0x02;
constexpr int TerminalErrorIconOffset = 88;
constexpr int TerminalWarningIconOffset = 152;
constexpr int TerminalMarkIconWidth = 32;
constexpr int TerminalEditNameOffset = 312;
constexpr int TerminalFilePathOffset = 440;
constexpr int TerminalEditNameWidth = 128;
constexpr int TerminalFilePathWidth = 256;
// s/8
constexpr int TerminalChunkFlags = 19;
// Tested in the byte at TerminalChunkFlags to tell when the whole text has arrived and can be
// scanned for sections.
constexpr quint8 TerminalLastChunk = 0x04;
// f/11 window part: the element number the mark icons are looked up with.
constexpr int TerminalWindowNumberOffset = 952;

constexpr int TerminalEditorMessages = 3;
constexpr int TerminalClearEventText = 230;

// Gives an empty string for a null record, so callers can pass editRecord() without checking it
// first.
QString TerminalrecordText(const ZWQbcfedit *record, int offset, int width)
{
    return record ? krsGlobals::readTextField(record->getPackage() + offset, width) : QString();
}

} // namespace

TerminalEditor::TerminalEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent)
    : TextEditor(context, editorNumber, editRecord, parent), m_highlighter(sharedDocument(), context)
{
    init();
}

TerminalEditor::TerminalEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
                               QWidget *parent)
    : TextEditor(context, editorNumber, editRecord, source, parent), m_highlighter(sharedDocument(), context)
{
    init();
}

TerminalEditor::~TerminalEditor() = default;

// Shared by both constructors, so a further view gets its own timer and connections as well as its
// own highlighter.
void TerminalEditor::init()
{
    m_markerColumn = false;
    connect(this, &TerminalEditor::highlight, &m_highlighter, &Highlighter::highlight);
    // actionTriggered reports scrolling by the user but not a value set from code. The cursor
    // connection below covers jumps and typing that move the view without such an action.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            qOverload<int>(&TerminalEditor::scrollPositionChanged));
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, qOverload<>(&TerminalEditor::scrollPositionChanged));
    m_scrollTimer = new QTimer(this); // child
    m_scrollTimer->setObjectName(QStringLiteral("ScrollbarTimer"));
    // Starting a running timer restarts it, so a burst of scroll events ends in a single highlight
    // request, ScrollDelay milliseconds after the last one.
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(ScrollDelay);
    connect(m_scrollTimer, &QTimer::timeout, this, &TerminalEditor::scrollBarFinishedChanged, Qt::UniqueConnection);
    if (contextActions().isEmpty())
        createContextMenu();
    retranslateActions();
    m_highlighter.setFileName(getEditName());
}

// Passes the number of the first visible block, counted from 0, and the line count from the last
// resize. That count is 0 until resizeEvent has measured a block.
void TerminalEditor::requestHighlight()
{
    emit highlight(firstVisibleBlock().blockNumber(), m_visibleLines);
}

void TerminalEditor::scrollPositionChanged(int action)
{
    Q_UNUSED(action)
    m_scrollTimer->start();
}

void TerminalEditor::scrollPositionChanged()
{
    m_scrollTimer->start();
}

// Does nothing while the text is still loading. Of the paths to requestHighlight, only the timer's
// makes this check.
void TerminalEditor::scrollBarFinishedChanged()
{
    if (isContentComplete())
        requestHighlight();
}

void TerminalEditor::processIconUpdate(const QString &iconName)
{
    Q_UNUSED(iconName)
}

void TerminalEditor::applyDesign()
{
    TextEditor::applyDesign();
    // The formats must be renewed before the request at the end, or the visible lines would be
    // coloured with the old design.
    m_highlighter.updateFormats();
    if (GlobalContext *context = globalContext()) {
        // Kept for later messages; colours already queued or shown are not changed here. Without a
        // context both stay as they were, and an invalid colour makes markLine remove a background
        // instead of setting one.
        m_errorColour = context->colorModel().color(-77, -1);
        m_warningColour = context->colorModel().color(-81, -1);
    }
    requestHighlight();
}

void TerminalEditor::focusInEvent(QFocusEvent *event)
{
    requestHighlight();
    TextEditor::focusInEvent(event);
}

void TerminalEditor::resizeEvent(QResizeEvent *event)
{
    TextEditor::resizeEvent(event);
    // The height of the first visible block stands for all lines. Zero means there is no layout to
    // measure yet, and returning then also avoids dividing by zero. With a widget 600 pixels high
    // and blocks of 20, the count is 30.
    const int height = int(blockBoundingRect(firstVisibleBlock()).height());
    if (height == 0)
        return;
    const int count = this->height() / height;
    if (count != m_visibleLines) {
        m_visibleLines = count;
        requestHighlight();
    }
}

// Rescans the sections only once the cursor has left the edited line, so a half-typed name does
// not reach the list. Typing "#" at the start of block 4 sets the pending line to 4; Enter moves
// the cursor to block 5 and triggers the scan. Leaving the line by mouse is noticed at the next
// key press.
void TerminalEditor::keyPressEvent(QKeyEvent *event)
{
    // Column, text and line must be read before the base class handles the key, because that
    // changes them.
    const QTextCursor before = textCursor();
    const bool sectionKey
        = (event->text() == QLatin1String("#") && before.positionInBlock() == 0)
          || (event->key() == Qt::Key_Backspace && before.block().text().startsWith(QLatin1Char('#')));
    const int line = before.blockNumber();
    TextEditor::keyPressEvent(event);
    // -1 means no scan is pending. The first edited line is kept until its scan has run.
    if (sectionKey && m_pendingSectionLine == -1)
        m_pendingSectionLine = line;
    if (m_pendingSectionLine != -1 && textCursor().blockNumber() != m_pendingSectionLine) {
        scanSections();
        m_pendingSectionLine = -1;
    }
}

void TerminalEditor::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        viewport()->setCursor(Qt::IBeamCursor);
    QPlainTextEdit::keyReleaseEvent(event);
}

// ---- text, records, saving ---------------------------------------------------------------------

bool TerminalEditor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    const bool taken = TextEditor::processDataRecord(record, errMessage);
    // Scanning waits for the last chunk, and only if the base class accepted it, so the list is
    // built once from the complete text.
    if (taken && (record.value<quint8>(TerminalChunkFlags) & TerminalLastChunk))
        scanSections();
    return taken;
}

void TerminalEditor::setDataTransfer(ZWQbcfedit *record)
{
    TextEditor::setDataTransfer(record);
    if (!record || !(record->value<quint8>(TerminalFlagsOffset) & TerminalMarkerColumnFlag))
        return;
    m_markerColumn = true;
    const QString error = TerminalrecordText(record, TerminalErrorIconOffset, TerminalMarkIconWidth);
    const QString warning = TerminalrecordText(record, TerminalWarningIconOffset, TerminalMarkIconWidth);
    // An empty name leaves the icon already set for that kind in place.
    if (!error.isEmpty())
        setMarkIcon(ErrorMark, error);
    if (!warning.isEmpty())
        setMarkIcon(WarningMark, warning);
    // lineNumberAreaWidth now includes the marker column, so the gutter has to be laid out again.
    updateLineNumberAreaWidth(0);
}

void TerminalEditor::setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath)
{
    TextEditor::setFileNames(fileName, fullPath, filePath);
    // The highlighter gets the name held in the edit record, not the fileName argument. It is read
    // after the base call, as in setEditRecord and setFullPath, so that changes made there are
    // seen.
    m_highlighter.setFileName(TerminalrecordText(editRecord(), TerminalEditNameOffset, TerminalEditNameWidth));
}

void TerminalEditor::setEditRecord(ZWQbcfedit *record)
{
    TextEditor::setEditRecord(record);
    m_highlighter.setFileName(TerminalrecordText(editRecord(), TerminalEditNameOffset, TerminalEditNameWidth));
}

void TerminalEditor::setFullPath(const QString &fullPath)
{
    TextEditor::setFullPath(fullPath);
    m_highlighter.setFileName(TerminalrecordText(editRecord(), TerminalEditNameOffset, TerminalEditNameWidth));
}

void TerminalEditor::save(bool autosave)
{
    // An autosave copy keeps the text as the person left it.
    if (!autosave)
        updateChangeMarker();
    TextEditor::save(autosave);
}

void TerminalEditor::saveFile(const QString &serverPath)
{
    // The marker has to be in the text before the base class saves it.
    updateChangeMarker();
    TextEditor::saveFile(serverPath);
}

void TerminalEditor::scanSections()
{
    m_sections.clear();
    const QStringList lines = toPlainText().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        // The name lies between "#" and the first colon: "#Main: x" has its colon at 5, so mid(1,
        // 4) gives "Main". Lines without a colon are skipped.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        MethodListEntry entry;
        entry.name = line.mid(1, colon - 1);
        entry.line = i + 1;
        m_sections.append(entry);
    }
    // Sent even when no section was found, so that listeners can drop their old entries.
    emit syntaxbaumChanged(uint(editorNumber()));
}

void TerminalEditor::updateChangeMarker()
{
    const QString text = toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int header = 0;
    // Counts the unbroken run of leading lines that hold a "*" with an "@" somewhere after it. "*
    // @author" counts, a plain "* text" ends the header.
    for (const QString &line : lines) {
        const int star = line.indexOf(QLatin1Char('*'));
        if (star < 0 || line.indexOf(QLatin1Char('@'), star + 1) < 0)
            break;
        ++header;
    }
    const int keptPosition = textCursor().position();
    const int keptLength = text.size();
    QTextCursor cursor(document());
    // The cursor starts in the first block, so three header lines need two moves to reach the last
    // one. With no header or a single line it stays in the first block.
    if (header > 1)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, header - 1);
    cursor.movePosition(QTextCursor::EndOfBlock);
    // As the header macro, so the save's confirmation counts the text unchanged behind it.
    UndoStack *stack = sharedUndoStack().data();
    // Must be matched by the endMacro() at the end, so no return may come in between.
    stack->beginHeaderMacro();
    GlobalContext *context = globalContext();
    // Named as the server named the user at login, as the script editor's change lines are.
    const QString user = context && context->getUser() ? context->getUser()->serverText1() : QString();
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const QString line = cursor.block().text();
    const int change = line.indexOf(QLatin1String("@change "));
    // A last header line without "@change ", or one that does not contain this user, is kept and a
    // new line goes below it. Otherwise only its date is replaced. Both edits work at the editor's
    // own cursor, which is why it is moved first.
    if (change < 0 || !line.contains(user)) {
        setTextCursor(cursor);
        insertText(QStringLiteral("\n* @change ") + date + QLatin1Char(' ') + user);
    } else {
        QTextCursor old(cursor.block());
        // The 8 is the length of "@change ", so the selection starts at the date.
        old.setPosition(cursor.block().position() + change + 8);
        // The new date has 16 characters; the limit keeps the selection inside the line when less
        // text follows.
        old.setPosition(qMin(old.position() + int(date.size()), cursor.block().position() + line.size()),
                        QTextCursor::KeepAnchor);
        setTextCursor(old);
        replaceText(old.selectedText(), date, false);
    }
    QTextCursor back = textCursor();
    // Keeps the cursor's distance from the end of the text, so behind the header it stays at the
    // same character. If 500 characters grow to 531, position 300 becomes 331. characterCount()
    // includes the final block separator, hence the minus 1.
    back.setPosition(qBound(0, int(toPlainText().size()) + keptPosition - keptLength, document()->characterCount() - 1));
    setTextCursor(back);
    stack->endMacro();
}

// ---- gutter ------------------------------------------------------------------------------------

int TerminalEditor::markerWidth()
{
    // A margin of 0 means not yet measured. The row height is stored once and returned until the
    // margin is set to 0 again.
    if (gutterMargin() == 0) {
        GlobalContext *context = globalContext();
        setGutterMargin(context ? context->fontMetrics(-14, -1)->rowHeight() : ZWFontMetrics(font()).rowHeight());
    }
    return gutterMargin();
}

int TerminalEditor::lineNumberAreaWidth()
{
    // Called even when the column is hidden, since it also stores the gutter margin before the
    // base class computes its width.
    const int marker = markerWidth();
    return TextEditor::lineNumberAreaWidth() + (m_markerColumn ? marker : 0);
}

void TerminalEditor::paintLineNumbers(QPainter *painter, const QRect &eventRect)
{
    LineNumberArea *area = lineNumberArea();
    if (!area)
        return;
    painter->setPen(area->textColor());
    const int marker = markerWidth();
    const int height = qMax(1, rowHeight());
    IconContainer *icons = globalContext() ? globalContext()->getIconContainer() : nullptr;
    const QMap<int, QString> iconNames = markIcons();
    const QMultiMap<int, int> &marks = lineMarkMap();
    const ZWQbcfedit *record = editRecord();
    const int windowNumber = record ? record->value<qint32>(TerminalWindowNumberOffset) : 0;
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    qreal bottom = top + blockBoundingRect(block).height();
    while (block.isValid() && top <= eventRect.bottom()) {
        if (block.isVisible() && bottom >= eventRect.top()) {
            const int line = block.blockNumber() + 1;
            const QRect markerCell(0, int(top), marker, height);
            // Leaves one marker width free on either side: an area of 80 with a marker of 16 gives
            // a number cell from 16 to 64.
            const QRect numberCell(marker, int(top), area->width() - 2 * marker, height);
            bool numberReplaced = false;
            // Returns true only if an icon was really painted, so a server mark without an icon
            // name still leaves the line number visible.
            const auto paintIcon = [&](int kind, const QRect &cell) {
                const QString name = iconNames.value(kind);
                if (!icons || name.isEmpty() || !marks.contains(line, kind))
                    return false;
                icons->elementIcon(name, record, windowNumber)
                    .paint(painter, cell, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
                return true;
            };
            numberReplaced = paintIcon(ServerMarkKind, numberCell);
            // Both kinds share one cell. The error is painted last and so lies on top if a line
            // has both.
            paintIcon(WarningMark, markerCell);
            paintIcon(ErrorMark, markerCell);
            if (!numberReplaced)
                painter->drawText(numberCell, Qt::AlignRight | Qt::AlignVCenter, lineNumberText(block));
        }
        block = block.next();
        top = bottom;
        bottom = top + blockBoundingRect(block).height();
    }
}

// ---- compiler messages -------------------------------------------------------------------------

int TerminalEditor::compilerMarkCount() const
{
    const QMultiMap<int, int> &marks = lineMarkMap();
    int count = 0;
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        if (it.value() == ErrorMark || it.value() == WarningMark)
            ++count;
    }
    return count;
}

// Stores the message, replacing an earlier one for the line, then sets mark and colour by type.
// "I" messages are stored without either; an unknown type, or a null message, is logged and gets
// no mark.
void TerminalEditor::markCompilerMessage(int line, QSharedPointer<VeltMeldungProxy> message)
{
    m_messages.insert(line, message);
    const QChar type = message ? message->getType() : QChar();
    int mark = -1;
    if (type == QLatin1Char('E')) {
        mark = ErrorMark;
        m_lineColours.insert(line, m_errorColour);
    } else if (type == QLatin1Char('W')) {
        mark = WarningMark;
        m_lineColours.insert(line, m_warningColour);
    } else if (type != QLatin1Char('I')) {
        if (GlobalContext *context = globalContext(); context && context->getLogger())
            context->getLogger()->log(QStringLiteral("Compilermeldung fehlertyp '") + type
                                          + QStringLiteral("' nicht erkannt."),
                                      krsGlobals::Warning);
        return;
    }
    if (mark < 0)
        return;
    QMultiMap<int, int> &marks = lineMarks();
    // The line's newest compiler mark is replaced; the server's line mark on it is sent back at
    // the next save and must stay.
    for (auto it = marks.find(line); it != marks.end() && it.key() == line; ++it) {
        if (it.value() == ErrorMark || it.value() == WarningMark) {
            // Changed in place, so a warning followed by an error on one line turns 2 into 0 and
            // still counts as one mark towards MaxCompilerMarks.
            it.value() = mark;
            return;
        }
    }
    marks.insert(line, mark);
}

void TerminalEditor::processCompilerMessage(QSharedPointer<VeltMeldungProxy> message, int updateKind)
{
    if (!message || compilerMarkCount() >= MaxCompilerMarks)
        return;
    const int line = message->getLine();
    switch (updateKind) {
    case 1:
    case 2:
        markCompilerMessage(line, message);
        break;
    case 3:
        lineMarks().remove(line, ErrorMark);
        lineMarks().remove(line, WarningMark);
        // An invalid colour is queued on purpose: markLine takes it as the order to remove the
        // line's background.
        m_lineColours.insert(line, QColor());
        // Removed only if it is the same message object, so a newer message for the line is kept.
        if (m_messages.value(line) == message)
            m_messages.remove(line);
        break;
    case 4:
        // Starts over with this message as the only one. The old backgrounds stay on screen until
        // the next markLine call sets a new selection list.
        clearCompilerMessages(false);
        markCompilerMessage(line, message);
        break;
    case 5: {
        GlobalContext *context = globalContext();
        emit showIssue(InteractionModel(
            context ? context->tr(TerminalClearEventText, TerminalEditorMessages) : QString(),
            (context ? context->trl(TerminalClearEventText, TerminalEditorMessages) : QString()) + QStringLiteral(" (")
                + TerminalrecordText(editRecord(), TerminalFilePathOffset, TerminalFilePathWidth) + QLatin1Char(')'),
            krsGlobals::Error));
        clearCompilerMessages(false);
        break;
    }
    default:
        // A line that already has a mark only gets its colour queued again; its mark and stored
        // message stay as they are.
        if (lineMarkMap().contains(line)) {
            if (message->getType() == QLatin1Char('E'))
                m_lineColours.insert(line, m_errorColour);
            else if (message->getType() == QLatin1Char('W'))
                m_lineColours.insert(line, m_warningColour);
        } else {
            markCompilerMessage(line, message);
        }
        break;
    }
}

void TerminalEditor::clearCompilerMessages(bool resetSelections)
{
    if (m_messages.isEmpty())
        return;
    QMultiMap<int, int> &marks = lineMarks();
    // Erases only compiler marks, as other kinds share the map. erase() returns the next valid
    // iterator, so the loop must not advance after it.
    for (auto it = marks.begin(); it != marks.end();) {
        if (it.value() == ErrorMark || it.value() == WarningMark)
            it = marks.erase(it);
        else
            ++it;
    }
    m_messages.clear();
    m_markedLines.clear();
    if (resetSelections)
        setExtraSelections({searchRangeHighlight()});
}

// Moves the caller's cursor down by a relative number of lines and leaves it there, so that a
// series of calls can walk the document once from top to bottom.
void TerminalEditor::markLine(QTextCursor &cursor, int lines, const QColor &colour)
{
    if (lines > 0)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, lines);
    // A line whose message went keeps no background.
    if (!colour.isValid()) {
        m_markedLines.remove(cursor.blockNumber());
        setExtraSelections(m_markedLines.values());
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = cursor;
    // A full-width background is wanted for the line, not for selected text, so the copied cursor
    // keeps only its position.
    mark.cursor.clearSelection();
    mark.format.setBackground(QBrush(colour, Qt::SolidPattern));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    QList<QTextEdit::ExtraSelection> shown = m_markedLines.values();
    shown.append(mark);
    m_markedLines.insert(cursor.blockNumber(), mark);
    setExtraSelections(shown);
}

void TerminalEditor::showCompilerMessages(bool announce)
{
    Q_UNUSED(announce)
    if (!m_lineColours.isEmpty()) {
        QTextCursor cursor(document());
        int previous = 1;
        for (auto it = m_lineColours.constBegin(); it != m_lineColours.constEnd(); ++it) {
            markLine(cursor, it.key() - previous, it.value());
            previous = it.key();
        }
        // Goes to the topmost queued line. This has to come before clear(), as firstKey() needs a
        // filled map.
        moveCursorToPos(m_lineColours.firstKey(), 0);
        m_lineColours.clear();
    }
    emit issuesUpdated();
    if (lineNumberArea())
        lineNumberArea()->update();
}

// ---- method window and global search -----------------------------------------------------------

void TerminalEditor::jumpToMethod(VeltMethodProxy *method)
{
    // Takes ownership: the object is deleted after use, so the caller must not touch it again. The
    // position reached is also passed to addCursorPosition, which jumpToSearchResult does not do.
    if (!method)
        return;
    moveCursorToPos(method->line(), 0);
    addCursorPosition(textCursor().position(), false);
    delete method;
}

// Returns the result of the last scan; edits since then are not included.
QList<MethodListEntry> TerminalEditor::getMethodEntries()
{
    return m_sections;
}

// Deletes the result after the jump, so the caller gives up ownership here too.
void TerminalEditor::jumpToSearchResult(SearchListProxy *result)
{
    if (!result)
        return;
    moveCursorToPos(result->getLine(), 0);
    delete result;
}
