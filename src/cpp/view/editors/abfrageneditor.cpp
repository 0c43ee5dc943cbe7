#include "view/editors/abfrageneditor.h"

#include "engine/dynamiczwstyle.h"
#include "model/iconcontainer.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "records/zwqrecordbase.h"
#include "records/zwqrecords.h"
#include "records/zwqsdataedf.h"
#include "service/globalcontext.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/completioncontext.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/editthreadtask.h"
#include "service/velteditor/definitiontarget.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/indenter.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/veltconverter.h"
#include "service/velteditor/veltmethodproxy.h"
#include "service/velteditor/where.h"
#include "service/velteditor/sourcesymboltable.h"
#include "utilitys/user.h"
#include "utilitys/krsglobals.h"
#include "view/editors/autovervollstaendigungview.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/textdocument.h"
#include "view/editors/undostack.h"
#include "view/editors/velthighlighter.h"
#include "view/editors/veltmeldunglist.h"
#include "view/lists/menu.h"
#include "view/lists/customtreeitemdelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPolygon>
#include <QReadLocker>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <QToolTip>

#include <algorithm>

namespace {

// f/11: option bits and the icon names of the line marks (text field 1, 32 bytes each from 88).
constexpr int ScriptOptionsOffset = 10;
constexpr quint8 OptionTodoIcon = 0x01;
constexpr quint8 OptionCompilerIcons = 0x02;
constexpr quint8 OptionDebugIcons = 0x04;
constexpr int IconNames = 1;
constexpr int IconCompilerError = 0; // 88
constexpr int IconTodo = 1;          // 120
constexpr int IconCompilerWarning = 2; // 152
constexpr int IconBreakpoint = 4;    // 216
constexpr int IconDebugPosition = 5; // 248
constexpr int IconDebugMark = 6;     // 280
constexpr int ScriptEditType = 8;

// f/13
constexpr int ScriptFunctionOffset = 12;
constexpr int ScriptLineOffset = 16;

// s/11 and c/6 edit lists.
constexpr int ScriptListFunction = 8;
constexpr int ScriptListWindow = 16;
constexpr int ScriptListCount = 20;
constexpr int ScriptListLines = 24;
// The line numbers start at byte 24 and take 4 bytes each, so the record holds (4024 - 24) / 4 =
// 1000 of them.
constexpr int ScriptListSize = 4024;
constexpr quint8 ListBreakpoints = 2;
constexpr quint8 ListFolds = 3;
// Adds folds to those already closed. ListFolds in contrast replaces them: processEditList opens
// all earlier folds before it applies the new lines.
constexpr quint8 ListFoldsAdded = 5;

// s/10 and d/2 of a template transfer.
constexpr int FileStateOffset = 8;
constexpr int FilePathField = 1; // 336
constexpr int ChunkFlagOffset = 22;
constexpr quint8 ChunkLast = 0x01;
constexpr quint8 ChunkBroken = 0x02;

// e/2 of a click on the mark area.
constexpr quint8 KindMarkerClick = 20;

// e/2 asking for a record designator's fields, and the s/8 answer.
constexpr quint8 KindDesignatorFields = 2;
constexpr int FieldAnswerTag = 12;
constexpr int FieldAnswerKindOffset = 18;
constexpr int FieldAnswerFlags = 19;
// A field answer may be spread over several records. The first bit opens the completion, the last
// bit lets takeFieldAnswer resume the waiting query; an answer in a single record carries both,
// 0x01 | 0x04 = 0x05.
constexpr quint8 FieldAnswerFirst = 0x01;
constexpr quint8 FieldAnswerLast = 0x04;
constexpr int CompletionTextGroup = 3;
constexpr int CompletionErrorText = 66;

// File transfers whose path contains this folder are taken for templates by watchTemplateFile; a
// transfer of any other path ends the watching.
const QString TemplateFolderMark = QStringLiteral("WJX.sni");
const QString QueryTemplates = QStringLiteral("WJX.sni/bui");
const QString SourceTemplates = QStringLiteral("WJX.sni/velt");

// Mark kinds in the order the gutter paints them, and whether they take the number's place.
struct GutterMark
{
    int kind;
    // True paints the icon over the number's place and suppresses the number of that line; false
    // paints it in the mark column at the left edge.
    bool numberArea;
    // Moves the icon right by a quarter of its size, 4 pixels for a 16 pixel icon, so that it does
    // not lie exactly on another mark of the same column.
    bool shifted;
};
// The order is the stacking order: a later entry is painted over an earlier one on the same line.
// A compiler error thus covers a warning and a breakpoint, and a debug mark covers the debug
// position.
constexpr GutterMark GutterMarks[] = {
    {AbfragenEditor::CompilerWarning, false, false}, {AbfragenEditor::Breakpoint, false, true},
    {AbfragenEditor::InactiveBreakpoint, false, true}, {AbfragenEditor::CompilerError, false, false},
    {AbfragenEditor::ParserError, false, false},     {AbfragenEditor::ServerMark, true, false},
    {AbfragenEditor::DebugPosition, true, false},    {AbfragenEditor::DebugMark, true, false},
    {AbfragenEditor::TodoMark, true, false}};

// The kinds are 0 for round, 1 for curly and 2 for square brackets, the same numbers
// findEnclosingBlock takes. The index is not checked here; findPartnerBrace refuses other kinds
// before it calls.
QChar bracketChar(int kind, bool closing)
{
    static const char opening[] = {'(', '{', '['};
    static const char closers[] = {')', '}', ']'};
    return QLatin1Char(closing ? closers[kind] : opening[kind]);
}

// Accepts a null record and answers false for it, so callers can hand on a package pointer without
// a test of their own.
bool isRecordOf(const ZWQobject *record, char group, quint8 number)
{
    if (record == nullptr)
        return false;
    const bchcmd header = record->header();
    return header.cmgr == group && header.cmd == number;
}

} // namespace

// Both constructors leave the set-up to init(), which runs once the TextEditor part is complete.
// Virtual calls made from there reach the overrides of this class, but not those of a class
// derived from it.
AbfragenEditor::AbfragenEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord,
                               const QSharedPointer<StructureStore> &structureStore,
                               const QSharedPointer<TemplateStore> &templateStore, QWidget *parent)
    : TextEditor(context, editorNumber, editRecord, parent), m_structureStore(structureStore),
      m_templateStore(templateStore)
{
    init();
}

AbfragenEditor::AbfragenEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord,
                               AbfragenEditor *source, const QSharedPointer<StructureStore> &structureStore,
                               const QSharedPointer<TemplateStore> &templateStore, QWidget *parent)
    : TextEditor(context, editorNumber, editRecord, source, parent), m_structureStore(structureStore),
      m_templateStore(templateStore)
{
    init();
    // A further view may get no text record of its own, the shared text being there already:
    // it takes the tree of the first at once, or it would offer no completion or method list.
    if (source != nullptr && source->syntaxBaum() != nullptr)
        setSyntaxBaum(source->syntaxBaum());
}

// The message list is a child of the viewport and is deleted by the widget base class, after this
// class's members and with them the two icons are gone. It got plain pointers to those icons, so
// they are taken back first.
AbfragenEditor::~AbfragenEditor()
{
    if (m_messageList != nullptr) {
        m_messageList->setErrorIcon(nullptr);
        m_messageList->setWarningIcon(nullptr);
    }
}

// Creates the helpers and wires them. Some steps depend on earlier ones: the converter takes the
// indenter, the message list needs the viewport, and the menu actions have to exist before
// retranslateActions() gives them their texts. The helpers have this editor, its viewport or each
// other as parent and are freed with it.
void AbfragenEditor::init()
{
    drawFoldImages();
    m_highlighter = new VeltHighlighter(sharedDocument(), context(), this); // child
    m_highlighter->updateFormats();
    m_highlighter->setPlainTextColor(palette().color(QPalette::Text));
    m_parserTimer = new QTimer(this); // child
    m_parserTimer->setObjectName(QStringLiteral("AbfragenSyntaxBaum::ParserTimer"));
    m_parserTimer->setSingleShot(true);
    m_parserTimer->setInterval(ParseDelayMs);
    connect(m_parserTimer, &QTimer::timeout, this, &AbfragenEditor::processContentsChanged, Qt::UniqueConnection);
    // Queued: the timer starts once the change is complete.
    connect(document(), &QTextDocument::contentsChanged, this, &AbfragenEditor::startParserTimer,
            Qt::QueuedConnection);
    // Taken before the connection is made, as followLineChanges works with the difference to this
    // count; without it the first edit would appear to add all lines of the text.
    m_followedBlockCount = document()->blockCount();
    // A direct connection, unlike that of the parser timer: the handler compares the block count
    // of this very change and looks up its position, and both may be outdated once control returns
    // to the event loop.
    connect(document(), &QTextDocument::contentsChange, this, &AbfragenEditor::followLineChanges);
    connect(this, &AbfragenEditor::highlight, m_highlighter, &VeltHighlighter::highlight);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &AbfragenEditor::scrollPositionChanged);
    // Also the scrolls no action or cursor move starts (the compared view following the other one):
    // else the lines they bring in would stay uncoloured.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { scrollPositionChanged(); });
    // A cursor moved by keys can bring new lines into view too, so it restarts the same settle
    // timer as the scroll bar.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this]() { scrollPositionChanged(); });
    m_scrollbarTimer = new QTimer(this); // child
    m_scrollbarTimer->setObjectName(QStringLiteral("ScrollbarTimer"));
    m_scrollbarTimer->setSingleShot(true);
    m_scrollbarTimer->setInterval(ScrollSettleMs);
    connect(m_scrollbarTimer, &QTimer::timeout, this, &AbfragenEditor::scrollBarFinishedChanged,
            Qt::UniqueConnection);
    m_mouseCheckTimer = new QTimer(this); // child
    m_mouseCheckTimer->setSingleShot(true);
    m_mouseCheckTimer->setInterval(HoverCheckMs);
    connect(m_mouseCheckTimer, &QTimer::timeout, this, &AbfragenEditor::processMouseCheck, Qt::QueuedConnection);
    // Ctrl-hover needs the moves without a button held.
    viewport()->setMouseTracking(true);
    m_completionModel = new AutovervollstaendigungModel(context(), this); // child
    m_completionView = new AutovervollstaendigungView(context(), this); // child
    // The tree view lays out every row it is told of at each filter step; it is told of a page
    // at a time and fetches the next when scrolled to the end.
    m_completionModel->setRowPage(AutovervollstaendigungView::RowsHandedAtOnce);
    connect(m_completionView, &AutovervollstaendigungView::selectedRow, this,
            &AbfragenEditor::processVervollstaendigungChosen);
    // Each parse that renews the method list tells the completion where the functions stand.
    connect(this, &AbfragenEditor::syntaxbaumChanged, m_completionModel, [this]() {
        if (m_syntaxBaum)
            m_completionModel->rememberFunctions(m_syntaxBaum, document(), getFilePath());
    });
    m_messageList = new VeltMeldungList(viewport()); // child of the viewport
    m_messageList->hide();
    // A widget's style does not pass to its children: the list takes the program's own.
    if (context() != nullptr && context()->getStyle() != nullptr)
        m_messageList->setStyle(context()->getStyle());
    setLineMarksEnabled(false);
    m_debugMarksEnabled = false;
    m_indenter = new Indenter(this, 2); // child
    m_converter = new VeltConverter(m_indenter); // child of the indenter
    m_templateTransferActive = false;
    setGutterMargin(0);
    // Two type numbers are kept side by side: editType() as the server counts them, and this
    // mapped one, by which completion, call tips and record designators are looked up.
    m_fileType = AutovervollstaendigungModel::mapEditType(editType());
    m_methodStartLine = 0;
    m_methodEndLine = 0;
    m_methodNumber = 0;
    createContextMenu();
    retranslateActions();
}

// Both images come from one symbol turned by different angles: 180 degrees stands for an open
// block, 90 degrees for a folded one. Without a context the images stay null and the gutter paints
// no fold marker.
void AbfragenEditor::drawFoldImages()
{
    if (context() == nullptr)
        return;
    m_foldImage180 = context()->symbolImageColored(1, 180.0f, 1.0f, QColor(), QColor());
    m_foldImage90 = context()->symbolImageColored(1, 90.0f, 1.0f, QColor(), QColor());
}

// Ties the editor to the shared parse service: parse requests go to the manager, results and
// parser errors come back from the service. The service is held weakly here, so it can end before
// the editor. Without a manager or service nothing is connected. Call it once per editor: the
// lambda connections cannot be made unique, and a second call would send each request twice.
void AbfragenEditor::connectToEditingServices(EditorVerwalter *manager)
{
    const QSharedPointer<GlobalSyntaxBaum> service = manager != nullptr ? manager->syntaxTree() : nullptr;
    if (!service)
        return;
    m_globalSyntaxBaum = service;
    connect(this, &AbfragenEditor::requestStartTask, manager,
            [manager](int kind, uint editor, const QString &fileName, int value) {
                manager->editorRequestsTask(EditThreadTask(kind, editor, fileName, value));
            });
    // Sender and receiver are this editor, so the emit works as a direct call: when
    // processDataRecord returns from it, the tree is already set if the service could supply one.
    connect(this, &AbfragenEditor::syntaxBaumRequested, this,
            [this](uint editor, int type, int fileType, const QString &path) {
                if (const QSharedPointer<GlobalSyntaxBaum> parses = m_globalSyntaxBaum.toStrongRef())
                    setSyntaxBaum(parses->getSyntaxBaum(editor, type, fileType, path, sharedDocument()));
            });
    // The function is stored for later calls. A strong pointer captured in it would keep the
    // service alive as long as the editor, so it takes a weak one and answers an empty list once
    // the service is gone.
    const QWeakPointer<GlobalSyntaxBaum> weak = service;
    setRecordDesignatorSource([weak](int fileType) {
        const QSharedPointer<GlobalSyntaxBaum> parses = weak.toStrongRef();
        return parses ? parses->getRecordDesignatorNames(fileType) : QStringList();
    });
    connect(this, &AbfragenEditor::sourceRenamed, service.data(), &GlobalSyntaxBaum::renameSource);
    connect(service.data(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished), this,
            &AbfragenEditor::processSyntaxbaumChanged, Qt::UniqueConnection);
    connect(service.data(), &GlobalSyntaxBaum::sendParserError, this, &AbfragenEditor::processParserError);
    connect(service.data(), &GlobalSyntaxBaum::clearParserErrors, this, &AbfragenEditor::clearParserErrors);
    setParseServiceConnected(true);
}

// The first tree stays; later calls are ignored until it is destroyed. The destroyed signal resets
// the pointer, so the next data record finds none and asks the service for a new one.
void AbfragenEditor::setSyntaxBaum(SyntaxBaum *tree)
{
    if (m_syntaxBaum != nullptr || tree == nullptr)
        return;
    m_syntaxBaum = tree;
    connect(tree, &QObject::destroyed, this, [this]() { m_syntaxBaum = nullptr; });
    // Several views of one document may share a tree, and its request for fields reaches all of
    // them. m_askingTree is set just while this editor is querying, so the view that asked is the
    // one that sends the request to the server.
    connect(tree, &SyntaxBaum::requestSbzFelder, this, [this](const CompleteSBZ &sbz) {
        if (m_askingTree)
            requestSbzFelder(sbz);
    });
}

// ---- parse cycle -------------------------------------------------------------------------------

void AbfragenEditor::startParserTimer()
{
    // Starting a running timer restarts it. A burst of typing therefore leads to one parse,
    // ParseDelayMs after the last change, and not to one for each key.
    m_parserTimer->start();
}

void AbfragenEditor::processContentsChanged()
{
    if (m_docCommentPending) {
        m_parserTimer->start();
        return;
    }
    if (m_parseService)
        emit requestStartTask(ParseTask, uint(editorNumber()), getFilePath(), -1);
}

void AbfragenEditor::processSyntaxbaumChanged(uint evnr, const QString &error, bool highlightOnly)
{
    if (evnr != uint(editorNumber()))
        return;
    processNewTodos(todos());
    if (m_syntaxBaum) {
        // Shared, not copied: the editor thread made them ready for the highlighter.
        const QStringList designators = m_recordDesignators ? m_recordDesignators(m_fileType) : QStringList();
        m_highlighter->setSyntaxData(m_syntaxBaum->getIdentifierKinds(), designators,
                                     m_syntaxBaum->getLocalNameLines(), m_syntaxBaum->getLocalDefinitionLines());
    }
    emitHighlight();
    if (m_syntaxBaum) {
        // A list of its own is needed here: setBlockFolded may remove a line from the tree's folds
        // while the loop runs, as it does for a block that now fits on one line. Lines that are
        // already hidden are recognised and left as they are.
        const QList<int> folded = m_syntaxBaum->getFoldLines(-1);
        for (int line : folded)
            setBlockFolded(line, true);
    }
    repaintGutter();
    // Call tips, completion and method window depend on the methods alone, so they are left
    // untouched by parses that did not change the method list. A parse meant for highlighting
    // renews the first two but does not ask for the method window.
    if (m_syntaxBaum && m_syntaxBaum->methodListChanged()) {
        if (const QSharedPointer<GlobalSyntaxBaum> parses = m_globalSyntaxBaum.toStrongRef())
            m_callTips = parses->collectMethodMap(m_fileType, m_syntaxBaum);
        emit syntaxbaumChanged(uint(editorNumber()));
        if (!highlightOnly)
            emit requestStartTask(MethodWindowTask, uint(editorNumber()), getFilePath(), -1);
    }
    if (!error.isEmpty()) {
        const QString title = context() != nullptr ? context()->tr(22, 3) : QString();
        const QString text = (context() != nullptr ? context()->trl(22, 3) : QString()) + QLatin1Char('\n')
                             + getFilePath() + QStringLiteral(": ") + error;
        emit showIssue(InteractionModel(title, text, krsGlobals::Error));
    }
}

QList<SharedAbfragenPosition> AbfragenEditor::todos() const
{
    return m_syntaxBaum ? m_syntaxBaum->getTodos() : QList<SharedAbfragenPosition>();
}

void AbfragenEditor::processNewTodos(const QList<SharedAbfragenPosition> &todoList)
{
    QMultiMap<int, int> &marks = lineMarks();
    bool removed = false;
    for (int line : marks.keys(TodoMark)) {
        removed |= marks.remove(line, TodoMark) > 0;
    }
    for (const SharedAbfragenPosition &todo : todoList) {
        if (todo)
            marks.insert(todo->line(), TodoMark);
    }
    if (removed || !todoList.isEmpty()) {
        m_highlighter->setTodos(todoList);
        emit issuesUpdated();
    }
}

void AbfragenEditor::checkNewBlockCount(int blockCount)
{
    const int delta = blockCount - lastBlockCount();
    setLastBlockCount(blockCount);
    if (delta == 0)
        return;
    QList<int> moving = {DebugPosition, DebugMark};
    if (lineMarksEnabled())
        moving << ServerMark;
    if (m_debugMarksEnabled)
        moving << Breakpoint << InactiveBreakpoint;
    if (!m_compilerMessageLines.isEmpty())
        moving << CompilerError << CompilerWarning;
    if (m_syntaxBaum && !m_syntaxBaum->getTodos().isEmpty())
        moving << TodoMark;
    QMultiMap<int, int> &marks = lineMarks();
    const int from = currentLine();
    QList<QPair<int, int>> moved;
    const QList<int> lines = marks.uniqueKeys();
    for (int line : lines) {
        if (line < from)
            continue;
        for (int kind : qAsConst(moving)) {
            // remove() tells how many equal marks the line had, and as many are recorded, so that
            // several marks of one kind on a line are not merged into one.
            for (int n = marks.remove(line, kind); n > 0; --n)
                moved.append({line + delta, kind});
        }
    }
    for (const auto &mark : qAsConst(moved))
        marks.insert(mark.first, mark.second);
    // The messages stay with their marks: a click on a mark lists those of its line.
    moveMessageLines([from, delta](int line) { return line < from ? line : line + delta; });
    if (!moved.isEmpty())
        emit issuesUpdated();
}

// What the last parse found stays on its lines until the next parse: fold markers, parser
// error marks and their underlines move with every change of the line count, also with those
// made for the person (a renewed header, a template).
void AbfragenEditor::followLineChanges(int position, int removed, int added)
{
    const int count = document()->blockCount();
    const int delta = count - m_followedBlockCount;
    // Updated before the early return below, so that a newly loaded text also becomes the base for
    // the next difference.
    m_followedBlockCount = count;
    // A whole new text has no earlier findings to keep.
    if (delta == 0 || (position == 0 && added + 1 >= document()->characterCount()))
        return;
    Q_UNUSED(removed)
    const QTextBlock block = document()->findBlock(position);
    const int line = block.blockNumber() + 1;
    const int firstLine = delta > 0 && position == block.position() ? line : line + 1;
    // Lines that were deleted collapse onto the line before the first moved one. With firstLine 6
    // and three lines removed, a mark on 10 goes to 7, while one on 7 would go to 4 and is held at
    // 5.
    const auto moved = [firstLine, delta](int at) { return at < firstLine ? at : qMax(firstLine - 1, at + delta); };
    // The tree counts the lines it parses, the fillers of a comparison among them: its folds
    // keep to their blocks when fillers come and go.
    if (m_syntaxBaum && m_syntaxBaum->followsLinesFor(this))
        m_syntaxBaum->shiftLines(firstLine, delta);
    m_completionModel->shiftLines(firstLine, delta);
    // The marks take the lines of the text without fillers while these change.
    if (lineMarksHeld())
        return;
    for (int &held : m_heldFolds)
        held = moved(held);
    m_highlighter->shiftErrorLines(firstLine, delta);
    QMultiMap<int, int> &marks = lineMarks();
    QList<int> errorLines;
    // Errors are taken out first and put back in a loop of their own, so that a shifted mark is
    // not found and shifted again.
    for (int at : marks.keys(ParserError)) {
        if (at >= firstLine && marks.remove(at, ParserError) > 0)
            errorLines << moved(at);
    }
    for (int at : qAsConst(errorLines))
        marks.insert(at, ParserError);
    if (!errorLines.isEmpty())
        emit issuesUpdated();
    repaintGutter();
}

// Reports the method around the cursor. The line range of the last method found is kept, and the
// tree is asked again only when the cursor leaves it, which spares a search for each cursor step
// within a method.
void AbfragenEditor::processCursorPositionChanged()
{
    TextEditor::processCursorPositionChanged();
    if (!m_syntaxBaum)
        return;
    const int line = textCursor().blockNumber() + 1;
    if (line >= m_methodStartLine && line <= m_methodEndLine)
        return;
    int start = 0;
    int end = 0;
    int number = 0;
    if (m_syntaxBaum->findMethodAtLine(line, &start, &end, &number)) {
        // A start of -1 means that no method surrounds the line. The range is then set to 0..0,
        // which no 1-based line falls into, so the next cursor move asks the tree again.
        if (start == -1) {
            start = 0;
            end = 0;
        }
        m_methodStartLine = start;
        m_methodEndLine = end;
        m_methodNumber = number;
        emit aktMethodChanged(m_methodNumber, uint(editorNumber()));
    }
}

// ---- scrolling, focus, size, design --------------------------------------------------------------

void AbfragenEditor::emitHighlight()
{
    const QTextBlock first = firstVisibleBlock();
    // Folded lines take no room on screen: the lines asked for reach down to the last one shown.
    QTextBlock last = first;
    // Counts shown lines but steps over hidden ones too. With 40 lines fitting on screen and a
    // fold hiding 100 of the lines between them, the highlighter is asked for 140 blocks, not 40,
    // and the lines below the fold get their colours.
    for (int shown = 0; shown < m_visibleLineCount && last.next().isValid();) {
        last = last.next();
        if (last.isVisible())
            ++shown;
    }
    const int count = first.isValid() ? qMax(m_visibleLineCount, last.blockNumber() - first.blockNumber())
                                      : m_visibleLineCount;
    // The highlighter lives in this thread, so the emit runs it to its end before it returns. The
    // flag therefore covers the colouring and nothing else.
    setColoursOnly(true);
    emit highlight(first.isValid() ? first.blockNumber() : 0, count);
    setColoursOnly(false);
}

// Starts the settle timer and leaves the colouring to scrollBarFinishedChanged, so that dragging
// the scroll bar does not colour each position passed on the way. The position is not used, as the
// first visible block is looked up when the timer fires.
void AbfragenEditor::scrollPositionChanged(int position)
{
    Q_UNUSED(position)
    m_scrollbarTimer->start();
}

void AbfragenEditor::scrollBarFinishedChanged()
{
    // While the text is still arriving nothing is coloured from here; the result of a parse brings
    // its own call of emitHighlight().
    if (isContentComplete())
        emitHighlight();
}

void AbfragenEditor::focusInEvent(QFocusEvent *event)
{
    emitHighlight();
    TextEditor::focusInEvent(event);
}

void AbfragenEditor::paintEvent(QPaintEvent *event)
{
    TextEditor::paintEvent(event);
    // Painted after the base class has drawn the text and its backgrounds, which would otherwise
    // cover the waves.
    paintErrorWaves(event->rect());
}

namespace {

// The wave-underlined spans of a block's formats, sorted, those that overlap or touch joined.
QVector<QPair<int, int>> waveSpans(const QVector<QTextLayout::FormatRange> &ranges)
{
    // Spans are held as start and end, the end excluded. Formats 3..7, 7..9 and 12..14 come out as
    // 3..9 and 12..14. Touching spans are joined so that one wave runs through instead of starting
    // its steps anew.
    QVector<QPair<int, int>> spans;
    for (const QTextLayout::FormatRange &range : ranges) {
        if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline && range.length > 0)
            spans.append({range.start, range.start + range.length});
    }
    std::sort(spans.begin(), spans.end());
    int joined = 0;
    for (int i = 1; i < spans.size(); ++i) {
        if (spans.at(i).first <= spans.at(joined).second)
            spans[joined].second = qMax(spans.at(joined).second, spans.at(i).second);
        else
            spans[++joined] = spans.at(i);
    }
    // joined is the index of the last merged span, so joined + 1 are kept. An empty list needs its
    // own case, as it would otherwise grow to one span of zeros.
    spans.resize(spans.isEmpty() ? 0 : joined + 1);
    return spans;
}

} // namespace

// Draws the error underlines as polylines on the viewport. The places come from the wave-underline
// formats in each block's layout, so it shows what was last coloured and needs no error list. An
// invalid wave colour turns the drawing off.
void AbfragenEditor::paintErrorWaves(const QRect &rect)
{
    const QColor colour = m_highlighter != nullptr ? m_highlighter->errorWaveColor() : QColor();
    if (!colour.isValid())
        return;
    QPainter painter(viewport());
    const QRect cover = marginCover();
    // In a text scrolled sideways a span can begin left of the visible area. Clipping away the
    // width of the margin cover keeps its wave out of the margin.
    const QRect clip = viewport()->rect().adjusted(cover.width(), 0, 0, 0);
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    const QPointF offset = contentOffset();
    const QFontMetrics metrics(font());
    // Below the baseline as far as the descent allows, two or three pixels high.
    const int height = qBound(1, metrics.descent() - 2, 2);
    const QRect exposed = rect & clip;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        // Blocks follow each other from top to bottom, so the first one below the exposed area
        // ends the walk; a long document costs no more than its visible part.
        if (box.top() > exposed.bottom())
            break;
        if (!block.isVisible() || box.bottom() < exposed.top() || block.layout() == nullptr)
            continue;
        const QTextLayout *layout = block.layout();
        const QVector<QPair<int, int>> spans = waveSpans(layout->formats());
        if (spans.isEmpty())
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal lineTop = box.top() + line.y();
            if (lineTop > exposed.bottom() || lineTop + line.height() < exposed.top())
                continue;
            // Each place asked of a line walks the line from its start: in a long line of errors
            // only the spans within the exposed columns are asked for theirs.
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int shownFrom = qMax(lineStart, line.xToCursor(exposed.left() - box.left(), QTextLine::CursorOnCharacter));
            const int shownTo = qMin(lineEnd, line.xToCursor(exposed.right() - box.left(), QTextLine::CursorOnCharacter) + 1);
            // The spans are sorted and do not overlap, so their ends ascend as well, which the
            // binary search relies on. It finds the first span ending after the first exposed
            // column.
            auto span = std::lower_bound(spans.cbegin(), spans.cend(), shownFrom,
                                         [](const QPair<int, int> &s, int from) { return s.second <= from; });
            for (; span != spans.cend() && span->first < shownTo; ++span) {
                // A block may be wrapped into several layout lines. A span reaching over the wrap
                // is cut to each line and drawn there in its part.
                const int from = qMax(span->first, lineStart);
                const int to = qMin(span->second, lineEnd);
                if (to <= from)
                    continue;
                const int left = qFloor(box.left() + line.cursorToX(from));
                const int right = qCeil(box.left() + line.cursorToX(to));
                const int top = qFloor(lineTop + line.ascent()) + 1;
                // The wave keeps its steps from the span's start, however little of it is exposed.
                const int firstStep = qMax(0, (exposed.left() - left) / height - 1);
                QPolygon wave;
                // Even steps lie at the top, odd ones at the bottom. With left 100, height 2 and
                // an exposed area from 150, firstStep is (150 - 100) / 2 - 1 = 24 and drawing
                // begins at x = 148. The number of the step, not the place where drawing begins,
                // gives the phase, so a partly repainted wave meets the rest.
                for (int x = left + firstStep * height, step = firstStep; x <= right; x += height, ++step) {
                    wave << QPoint(qMin(x, right), step % 2 == 0 ? top : top + height);
                    // Tested after the point was added, so that the last segment runs past the
                    // exposed edge and leaves no gap there.
                    if (x > exposed.right())
                        break;
                }
                painter.drawPolyline(wave);
            }
        }
    }
}

// Fits the popups to the new viewport and works out how many lines are visible. The height of the
// first visible row stands for all rows: 610 pixels at 20 per row give 30 lines. Colouring is
// asked for when that number changes, as a taller view shows lines not coloured so far.
void AbfragenEditor::resizeEvent(QResizeEvent *event)
{
    TextEditor::resizeEvent(event);
    m_completionView->setMaximumWidth(viewport()->width());
    const int scrollBar = context() != nullptr ? context()->scrollBarExtent(false) : 0;
    const int width = viewport()->width() - lineNumberAreaWidth() - scrollBar;
    m_messageList->setWidthLimit(width);
    m_messageList->resize(width, m_messageList->height());
    if (m_messageList->isVisible())
        m_messageList->alignRight(viewport()->width() - scrollBar);
    const QTextBlock first = firstVisibleBlock();
    const int height = first.isValid() ? qRound(blockBoundingRect(first).height()) : 0;
    if (height <= 0)
        return;
    const int fitting = viewport()->height() / height;
    if (fitting != m_visibleLineCount) {
        m_visibleLineCount = fitting;
        emitHighlight();
    }
}

// Looks the colours up anew and hands them on to the highlighter, the message list and the
// completion popup. The recolouring at the end is needed because text already coloured keeps its
// old formats until the highlighter goes over it again.
void AbfragenEditor::applyDesign()
{
    TextEditor::applyDesign();
    GlobalContext *designs = context();
    const auto colour = [designs](int index) {
        return designs != nullptr ? designs->colorModel().color(index, -1) : QColor();
    };
    m_errorColor = colour(-77);
    m_warningColor = colour(-81);
    m_braceMatchColor = colour(-119);
    m_messageList->setErrorColors(colour(-77), colour(-94));
    m_messageList->setWarningColors(colour(-81), colour(-100));
    drawFoldImages();
    m_highlighter->updateFormats();
    m_highlighter->setPlainTextColor(palette().color(QPalette::Text));
    m_completionView->setPalette(palette());
    m_completionView->itemDelegateOfRows()->applyColors();
    emitHighlight();
}

void AbfragenEditor::applyFont()
{
    TextEditor::applyFont();
    if (context() != nullptr && m_messageList != nullptr)
        m_messageList->setListFont(context()->font(-3, -1));
    if (context() != nullptr && m_completionView != nullptr) {
        const QFont popupFont = context()->font(-14, -1);
        m_completionView->setFont(popupFont);
        // The unit is the width of a translated text in the popup's font, so it changes with font
        // and language. showCompletionPopup derives the least width of the popup from it.
        m_completionView->setUnitWidth(QFontMetrics(popupFont).horizontalAdvance(context()->tr(251)));
    }
}

// Answers tool tip requests with the highlighter's error message at the pointer. The pixel
// position becomes a line by the row height of the first visible block and a column by the average
// character width. Where there is no error, a tip still showing is taken away and the event is
// ignored.
bool AbfragenEditor::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QPlainTextEdit::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QTextBlock first = firstVisibleBlock();
    const qreal height = first.isValid() ? blockBoundingRect(first).height() : 0;
    const QFont font = context() != nullptr ? context()->font(-14, -1) : this->font();
    const int average = qMax(1, QFontMetrics(font).averageCharWidth());
    QString text;
    if (height > 0) {
        const int line = qRound(help->y() / height) + first.blockNumber();
        const int column = (help->x() - lineNumberAreaWidth()) / average;
        if (m_highlighter->errorMessageAt(line, column, text)) {
            QToolTip::showText(help->globalPos(), text);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// Works through what a click may mean before the base class gets it. It closes the message list;
// with a completion open it ends that and goes no further, so the cursor stays; with Control held
// it jumps to a definition if one is found. Everything else reaches TextEditor. A blocked editor
// hands the event back.
void AbfragenEditor::mousePressEvent(QMouseEvent *event)
{
    if (isBlocked()) {
        event->ignore();
        return;
    }
    m_docCommentPending = false;
    if (m_messageList->isVisible()) {
        m_messageList->hide();
        // Deleting the model takes it from the list together with the selection models made for
        // it; setting none instead would give the list new ones over no model, kept for its life.
        delete m_messageList->model();
    }
    if (m_completionActive) {
        closeCompletion();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && findDefinitionAt(event->pos(), true))
        return;
    TextEditor::mousePressEvent(event);
}

// ---- names and types -----------------------------------------------------------------------------

void AbfragenEditor::setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath)
{
    TextEditor::setFileNames(fileName, fullPath, filePath);
    m_highlighter->setFileName(getEditName());
    // Sent after the base class has taken the names, as getFilePath() then gives the new path.
    // GlobalSyntaxBaum::renameSource receives it together with this editor's number.
    emit sourceRenamed(uint(editorNumber()), getFilePath());
}

void AbfragenEditor::setEditRecord(ZWQbcfedit *record)
{
    TextEditor::setEditRecord(record);
    m_highlighter->setFileName(getEditName());
    emit sourceRenamed(uint(editorNumber()), getFilePath());
}

void AbfragenEditor::setFullPath(const QString &fullPath)
{
    TextEditor::setFullPath(fullPath);
    m_highlighter->setFileName(getEditName());
    emit sourceRenamed(uint(editorNumber()), getFilePath());
}

// Takes a type named later by the server, after the first records may already have come. An
// existing tree is told at once; for a tree still to be requested, m_parseType keeps the number,
// and processDataRecord falls back to editType() as long as it is negative.
void AbfragenEditor::setEditType(int type)
{
    // The editor manager keeps the server's symbols under the type the editor then reports.
    takeEditType(type);
    m_fileType = AutovervollstaendigungModel::mapEditType(type);
    // The next parse reads the source as the server now names it.
    m_parseType = type;
    if (m_syntaxBaum) {
        m_syntaxBaum->setFileType(type);
        m_syntaxBaum->setMappedEditType(m_fileType);
    }
}

bool AbfragenEditor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    if (record.value<quint8>(FieldAnswerKindOffset) == ZWQsdataEDF::Kind)
        return takeFieldAnswer(record, errMessage);
    // The base class handles the record first, then the tree is requested, so the service is
    // handed the shared document with this record already processed. The request repeats with
    // later records as long as there is no tree.
    const bool result = TextEditor::processDataRecord(record, errMessage);
    if (m_syntaxBaum == nullptr)
        emit syntaxBaumRequested(uint(editorNumber()), m_parseType < 0 ? editType() : m_parseType, m_fileType,
                                 getFilePath());
    return result;
}

// ---- syntax-tree queries -------------------------------------------------------------------------

QSharedPointer<AbfragenBlock> AbfragenEditor::findEnclosingBlock(int line, int column, int mode, int kind,
                                                                 bool matchColumn) const
{
    // An empty pointer is the answer both for a missing tree and for a position without a block,
    // so callers need a single test.
    if (!m_syntaxBaum)
        return {};
    return m_syntaxBaum->findEnclosingBlock(line, column, mode, kind, matchColumn);
}

SharedAbfragenPosition AbfragenEditor::findBlockAt(int line, int column) const
{
    if (!m_syntaxBaum)
        return {};
    return m_syntaxBaum->findBlockAt(line, column, 1, true, AbfragenPosition::Openers);
}

// ---- folding -------------------------------------------------------------------------------------

bool AbfragenEditor::hideBlockLines(int line, int *hiddenCount, bool *alreadyHidden)
{
    if (!m_syntaxBaum)
        return false;
    // foldBlock() enters the fold in the tree and returns its block; hiding the lines is done
    // below. After a failure the caller must not assume that any line was hidden.
    const QSharedPointer<AbfragenBlock> block = m_syntaxBaum->foldBlock(line);
    if (!block)
        return false;
    if (block->lineSpan() < 1) {
        // A block on one line, or one never closed, has nothing to hide: it must not stay in
        // the fold list nor count lines it cannot hide.
        m_syntaxBaum->unfoldBlock(line);
        return false;
    }
    const int last = block->endLine();
    QTextDocument *text = document();
    // A tree parsed from a longer text can name lines the document no longer has; such a block is
    // left alone.
    if (text->blockCount() < last - 1)
        return false;
    *hiddenCount = (last - 1) - line;
    QTextBlock hidden = text->findBlockByNumber(line);
    if (hidden.isValid() && hidden.blockNumber() <= last - 2 && !hidden.isVisible()) {
        *alreadyHidden = true;
        return true;
    }
    *alreadyHidden = false;
    int from = -1;
    int to = -1;
    for (; hidden.isValid() && hidden.blockNumber() <= last - 2; hidden = hidden.next()) {
        hidden.setVisible(false);
        if (from < 0)
            from = hidden.position();
        to = hidden.position() + hidden.length();
    }
    // Changing the visibility of a block does not lay the text out again. Marking the range dirty
    // makes the document recompute the heights, and the lines below move up.
    if (from >= 0)
        text->markContentsDirty(from, to - from);
    return true;
}

// Folds or unfolds the block opening on the 1-based line and returns whether the tree had one. The
// count of loaded blocks is adjusted by the lines that vanished or came back. Of after, 0 means
// that nothing changed and the count is to stay.
bool AbfragenEditor::setBlockFolded(int line, bool fold)
{
    const int before = loadedBlockCount();
    int after = 0;
    bool result = false;
    if (fold) {
        int hidden = 0;
        bool already = false;
        result = hideBlockLines(line, &hidden, &already);
        after = already ? 0 : before - hidden;
    } else if (m_syntaxBaum) {
        const QSharedPointer<AbfragenBlock> block = m_syntaxBaum->unfoldBlock(line);
        if (block) {
            result = true;
            const int last = block->endLine();
            const QList<int> stillFolded = m_syntaxBaum->getFoldLines(-1);
            QTextDocument *text = document();
            if (text->blockCount() < last - 1) {
                after = before;
            } else {
                int shown = 0;
                int from = -1;
                int to = -1;
                bool unchanged = false;
                // Shows the inner lines again, from the one after the opening line to the one
                // before the closing line. i is a 0-based block number and at the same time the
                // 1-based number of the line above it, which is why it can be compared with the
                // fold lines directly.
                for (int i = line; i < last - 1; ++i) {
                    if (stillFolded.contains(i)) {
                        // Asked again for a block it holds folded, the tree answers with it
                        // and keeps it folded: its hidden lines stay hidden.
                        const QSharedPointer<AbfragenBlock> inner = m_syntaxBaum->foldBlock(i);
                        if (inner && inner->endLine() - 1 > i) {
                            i = inner->endLine() - 2;
                            continue;
                        }
                    }
                    QTextBlock shownBlock = text->findBlockByNumber(i);
                    if (!shownBlock.isValid())
                        break;
                    // If the first inner line is visible already, the block was not hidden. The
                    // loop ends and the loaded count is left as it is.
                    if (i == line && shownBlock.isVisible()) {
                        unchanged = true;
                        break;
                    }
                    shownBlock.setVisible(true);
                    ++shown;
                    if (from < 0)
                        from = shownBlock.position();
                    to = shownBlock.position() + shownBlock.length();
                }
                if (from >= 0)
                    text->markContentsDirty(from, to - from);
                after = unchanged ? 0 : before + shown;
            }
        }
    }
    // Both counts have to be positive: a document that has nothing loaded yet, or a call that
    // changed nothing, must not overwrite the count.
    if (before > 0 && after > 0)
        setLoadedBlockCount(after);
    update();
    viewport()->update();
    repaintGutter();
    return result;
}

// Toggles a fold by a click in the gutter. The server is told at once only while the text is
// unmodified, since its line numbers are then still those of this document. After edits the folds
// go out with the next save instead. The list is read before the toggle and adjusted by hand to
// the state after it.
void AbfragenEditor::toggleFoldAt(int line)
{
    if (!m_syntaxBaum)
        return;
    QList<int> folds = m_syntaxBaum->getFoldLines(-1);
    const bool unfold = folds.contains(line);
    if (setBlockFolded(line, !unfold) && !undoStack()->isModified()) {
        if (unfold)
            folds.removeAll(line);
        else
            folds.append(line);
        sendLineList(ListFolds, folds);
    }
    emitHighlight();
}

// Opens the folds the tree names for this line, which may be several nested ones. Elsewhere -1 is
// passed to getFoldLines to get all folds. The newly shown lines may lack colours, hence the call
// at the end.
void AbfragenEditor::revealLine(int line)
{
    if (!m_syntaxBaum)
        return;
    const QList<int> folds = m_syntaxBaum->getFoldLines(line);
    for (int fold : folds)
        setBlockFolded(fold, false);
    if (!folds.isEmpty())
        emitHighlight();
}

void AbfragenEditor::moveCursorToPos(int line, int column)
{
    // Has to come before the move, as the target may lie in a folded block and the cursor would
    // end on a line that is not shown.
    revealLine(line);
    TextEditor::moveCursorToPos(line, column);
}

// ---- partner brackets ----------------------------------------------------------------------------

bool AbfragenEditor::findPartnerBrace(AbfragenPosition &position, const QString &lineText, int kind,
                                      AbfragenPosition &partner, bool highlightMode) const
{
    // The cursor stands between index c - 1 and c of the line, and a bracket on either side may
    // count. For highlighting, a closing one must be on the left or an opening one on the right; a
    // jump also accepts the other two cases. The tree counts columns from 1: in "f(x)" with the
    // cursor at 4, the ")" has index 3 and is asked for as column 4. On success position holds the
    // index of the bracket found, and partner the other end.
    if (!m_syntaxBaum || kind < 0 || kind > 2)
        return false;
    const int line = position.line();
    const int c = position.column();
    const int from = qMax(c - 1, 0);
    const auto take = [&](const QSharedPointer<AbfragenBlock> &block, bool toStart, int column) {
        if (!block)
            return false;
        partner = toStart ? AbfragenPosition(block->startLine(), block->startColumn(), 0)
                          : AbfragenPosition(block->endLine(), block->endColumn(), 1);
        position = AbfragenPosition(line, column, position.closing());
        return true;
    };
    const int closing = lineText.indexOf(bracketChar(kind, true), from);
    if (closing >= 0 && closing == c - 1) {
        if (take(findEnclosingBlock(line, c, true, kind, true), true, c - 1))
            return true;
    } else if (closing >= 0 && closing == c && !highlightMode) {
        if (take(findEnclosingBlock(line, c + 1, true, kind, true), true, c))
            return true;
    }
    // Opening brackets are tried after closing ones. With the cursor between ")" and "(", the
    // closing bracket on the left wins if the tree knows its block.
    const int opening = lineText.indexOf(bracketChar(kind, false), from);
    if (opening >= 0 && opening == c) {
        if (take(findEnclosingBlock(line, c + 1, false, kind, true), false, c))
            return true;
    } else if (opening >= 0 && opening == c - 1 && !highlightMode) {
        if (take(findEnclosingBlock(line, c, false, kind, true), false, c - 1))
            return true;
    }
    return false;
}

// Adds two one-character selections, for the bracket at the cursor and for its partner. Curly
// brackets are tried first, then round, then square ones, and the first pair found ends the
// search. Returns false and leaves the selections untouched if there is none.
bool AbfragenEditor::highlightPartnerBraces(int line, int column, const QString &lineText,
                                            QList<QTextEdit::ExtraSelection> &selections) const
{
    AbfragenPosition position(line, column, 0);
    AbfragenPosition partner(0, 0, 0);
    bool found = false;
    for (int kind : {1, 0, 2}) {
        position = AbfragenPosition(line, column, 0);
        if (findPartnerBrace(position, lineText, kind, partner, true)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    QTextEdit::ExtraSelection near;
    near.cursor = textCursor();
    near.cursor.movePosition(QTextCursor::StartOfBlock);
    near.cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, position.column());
    near.cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection far;
    far.cursor = textCursor();
    const int lines = partner.line() - line;
    far.cursor.movePosition(lines >= 0 ? QTextCursor::Down : QTextCursor::Up, QTextCursor::MoveAnchor, qAbs(lines));
    // Down and Up pass over folded lines; the block is looked up by number instead.
    const QTextBlock target = document()->findBlockByNumber(partner.line() - 1);
    if (target.isValid())
        far.cursor.setPosition(target.position());
    far.cursor.movePosition(QTextCursor::StartOfBlock);
    // The partner's column comes from the tree and counts from 1, whereas the near bracket's
    // column is already an index; hence the subtraction here and none above.
    far.cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, partner.column() - 1);
    far.cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    for (QTextEdit::ExtraSelection *selection : {&near, &far}) {
        selection->format.setBackground(QBrush(m_braceMatchColor, Qt::SolidPattern));
        selection->format.setProperty(QTextFormat::FullWidthSelection, false);
    }
    selections << near << far;
    return true;
}

// Tries the three bracket kinds at the cursor in the same order as the highlighting, but with the
// wider rule that accepts a bracket on either side. A partner in a folded block is revealed by
// moveCursorToPos. The result is false on each path, and the callers here do not use it.
bool AbfragenEditor::jumpToPartnerBrace()
{
    const QTextCursor cursor = textCursor();
    AbfragenPosition partner(0, 0, 0);
    for (int kind : {1, 0, 2}) {
        AbfragenPosition position(cursor.blockNumber() + 1, cursor.positionInBlock(), 0);
        if (findPartnerBrace(position, cursor.block().text(), kind, partner, false)) {
            moveCursorToPos(partner.line(), partner.column() + (partner.closing() != 0 ? 0 : 1));
            return false;
        }
    }
    // No bracket at the cursor: to the start of the block that holds it.
    if (m_syntaxBaum) {
        const SharedAbfragenPosition block = m_syntaxBaum->findBlockAt(
            cursor.blockNumber() + 1, cursor.positionInBlock(), 1, false, AbfragenPosition::AnyKind);
        if (block)
            moveCursorToPos(block->line(), block->column());
    }
    return false;
}

// Rebuilds the extra selections for the current line or adds a lasting mark. setExtraSelections
// replaces the whole list, so lasting marks are kept in m_markSelections and appended again each
// time; otherwise the next cursor move would wipe them out. In a comparison the selections are
// left alone.
void AbfragenEditor::highlightLine(int line, const QColor &colour, bool mark, bool current)
{
    if (isDiffMode())
        return;
    QList<QTextEdit::ExtraSelection> selections;
    if (current && !mark) {
        selections = currentLineSelections();
        const QTextCursor cursor = textCursor();
        highlightPartnerBraces(cursor.blockNumber() + 1, cursor.positionInBlock(), cursor.block().text(),
                               selections);
    } else {
        selections = extraSelections();
    }
    QList<QTextEdit::ExtraSelection> marked = m_markSelections.values();
    if (current && mark) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = textCursor();
        selection.cursor.clearSelection();
        selection.format.setBackground(QBrush(colour, Qt::SolidPattern));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        m_markSelections.insert(line, selection);
        marked.append(selection);
    } else {
        m_markSelections.remove(line);
    }
    setExtraSelections(selections + marked);
}

// ---- gutter ------------------------------------------------------------------------------------

int AbfragenEditor::iconSize()
{
    // Measured on first use and kept as long as it is positive. The gutter's columns, its icons
    // and the hit tests of the mouse all use this one value and so agree with each other.
    if (m_iconSize <= 0) {
        const QFont font = context() != nullptr ? context()->font(-14, -1) : this->font();
        m_iconSize = QFontMetrics(font).height();
    }
    return m_iconSize;
}

// The gutter has up to three columns: marks, numbers and fold markers. With icons of 16 pixels and
// numbers of 30, it is 30 + 16 wide without marks and 62 with them. paintLineNumbers and the mouse
// handlers divide the width in the same way, so a change here has to be made there too.
int AbfragenEditor::lineNumberAreaWidth()
{
    int width = 0;
    if (lineNumbersShown() || lineMarksEnabled())
        width += TextEditor::lineNumberAreaWidth() + iconSize();
    if (m_debugMarksEnabled || m_compilerIconsEnabled)
        width += iconSize();
    return width;
}

void AbfragenEditor::repaintGutter()
{
    if (lineNumberArea() != nullptr)
        lineNumberArea()->update();
}

// Paints from the first visible block down to the end of the exposed area, each row as high as the
// first visible one. Per line come the fold marker at the right, then the marks in the order of
// GutterMarks, then the number unless a mark has taken its place.
void AbfragenEditor::paintLineNumbers(QPainter *painter, const QRect &eventRect)
{
    painter->setPen(lineNumberArea()->textColor());
    QTextBlock block = firstVisibleBlock();
    int line = block.blockNumber() + 1;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int height = qRound(blockBoundingRect(block).height());
    const int s = iconSize();
    const int w = lineNumberArea()->width();
    // The numbers start right of the mark column only where there is one: without it, the
    // column's room would be taken from the numbers, which the width leaves no room to lose.
    const int numbersLeft = m_debugMarksEnabled || m_compilerIconsEnabled ? s : 0;
    const QMultiMap<int, int> &marks = lineMarkMap();
    const QMap<int, QString> icons = markIcons();
    IconContainer *cache = context() != nullptr ? context()->getIconContainer() : nullptr;
    while (block.isValid() && top <= eventRect.bottom()) {
        if (block.isVisible() && top + height >= eventRect.top()) {
            const int y = int(top);
            const QRect numberArea(numbersLeft, y, w - numbersLeft - s, height);
            bool folded = false;
            if (m_syntaxBaum && m_syntaxBaum->isBlockStart(line, &folded)) {
                const QImage &image = folded ? m_foldImage90 : m_foldImage180;
                if (!image.isNull())
                    painter->drawImage(QRect(w - height, y, height, height), image);
            }
            bool numberHidden = false;
            if (marks.contains(line)) {
                for (const GutterMark &mark : GutterMarks) {
                    if (!marks.contains(line, mark.kind))
                        continue;
                    const QString name = icons.value(mark.kind);
                    // A kind without an icon name, or an editor without an icon cache, paints
                    // nothing. The flag below is then not set either, so the line keeps its
                    // number.
                    if (name.isEmpty() || cache == nullptr)
                        continue;
                    QRect area = mark.numberArea ? numberArea
                                                 : QRect(mark.shifted ? int(s * 0.25) : 0, y, s, height);
                    const QIcon icon = cache->elementIcon(name, editRecord(), editorNumber());
                    icon.paint(painter, area, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
                    numberHidden |= mark.numberArea;
                }
            }
            if (!numberHidden)
                lineNumberArea()->drawNumber(painter, numberArea, lineNumberText(block));
        }
        // Hidden blocks take no height, but the line number still advances with them. After a fold
        // the numbers thus jump, for instance from 10 to 15.
        if (block.isVisible())
            top += height;
        block = block.next();
        ++line;
    }
}

// Walks down row by row until the bottom edge passes y. With the first row at 0, rows of 20 pixels
// and y = 45, the edge goes 20, 40, 60; the third visible line is the answer and lineTop becomes
// 40. Folded blocks are skipped without adding height. The result is a 1-based line, or -1 below
// the text.
int AbfragenEditor::lineUnderPointer(int y, int *lineTop)
{
    QTextBlock block = firstVisibleBlock();
    const qreal height = blockBoundingRect(block).height();
    qreal bottom = blockBoundingGeometry(block).translated(contentOffset()).top();
    QTextBlock reached = block;
    while (block.isValid() && y >= bottom) {
        reached = block;
        bottom += height;
        block = block.next();
        while (block.isValid() && !block.isVisible() && y >= bottom)
            block = block.next();
    }
    if (lineTop != nullptr)
        *lineTop = int(bottom - height);
    // Below the last line is no line.
    return y >= bottom ? -1 : reached.blockNumber() + 1;
}

// Divides the gutter as it is painted: marks on the left if that column exists, fold markers in
// the last icon width, line selection in between. Other buttons and a blocked editor leave the
// event to others.
void AbfragenEditor::lineNumberAreaMousePress(QMouseEvent *event)
{
    if (isBlocked() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    int top = 0;
    const int line = lineUnderPointer(event->pos().y(), &top);
    const int s = iconSize();
    const int x = event->pos().x();
    if ((m_debugMarksEnabled || m_compilerIconsEnabled) && x < s)
        processMarkerClick(line, x, top);
    else if (x > lineNumberArea()->width() - s)
        toggleFoldAt(line);
    else
        processLineClick(line);
}

// True for the whole mark column as well, not just over a fold marker. At the right edge it is
// true only where the tree has a block starting on the line.
bool AbfragenEditor::hasFoldMarker(QMouseEvent *event)
{
    const int line = lineUnderPointer(event->pos().y(), nullptr);
    const int s = iconSize();
    const int x = event->pos().x();
    if ((m_debugMarksEnabled || m_compilerIconsEnabled) && x < s)
        return true;
    if (x > lineNumberArea()->width() - s && m_syntaxBaum)
        return m_syntaxBaum->hasBlockStart(line);
    return false;
}

// ---- server records ------------------------------------------------------------------------------

bool AbfragenEditor::processEditFkt(const ZWQbcfeditfkt &record, QString &errMessage)
{
    const int function = record.value<quint8>(ScriptFunctionOffset);
    // The server counts the lines of its text, not the fillers of a comparison.
    const int line = levelledLineNumber(record.value<qint32>(ScriptLineOffset));
    switch (function) {
    case 18: {
        // No parse starts while the confirmation is handled; a text still waiting for its parse
        // gets it afterwards, else every later save would find no tree of it to renew the header by.
        const bool parsePending = m_parserTimer->isActive();
        m_parserTimer->stop();
        const bool handled = TextEditor::processEditFkt(record, errMessage);
        if (parsePending)
            m_parserTimer->start();
        return handled;
    }
    case 19:
    case 20:
    case 32:
    case 33:
    case 34:
    case 35:
        return processDebugPositionFkt(function, line);
    case 21:
    case 22:
    case 23:
    case 24:
        return processBreakpointFkt(function, line);
    default:
        return TextEditor::processEditFkt(record, errMessage);
    }
}

// Function 21 sets an active breakpoint and 22 an inactive one; 23 clears both kinds on the line,
// and the remaining case, 24, clears them in the whole text and ignores the line. Setting a mark
// that is already there signals nothing. Clearing signals each time, as changed stays true.
bool AbfragenEditor::processBreakpointFkt(int function, int line)
{
    QMultiMap<int, int> &marks = lineMarks();
    bool changed = true;
    if (function == 21 || function == 22) {
        const int kind = function == 21 ? Breakpoint : InactiveBreakpoint;
        changed = !marks.contains(line, kind);
        if (changed)
            marks.insert(line, kind);
    } else if (function == 23) {
        marks.remove(line, Breakpoint);
        marks.remove(line, InactiveBreakpoint);
    } else {
        for (int marked : marks.keys(Breakpoint))
            marks.remove(marked, Breakpoint);
        for (int marked : marks.keys(InactiveBreakpoint))
            marks.remove(marked, InactiveBreakpoint);
    }
    if (changed)
        emit issuesUpdated();
    repaintGutter();
    return true;
}

// Functions 19, 20, 34 and 35 first remove the old debug position, so that at most one is shown.
// 19 and 34 then set the new one and move the cursor there, opening folds on the way, while 20 and
// 35 leave none. Function 32 adds a debug mark, 33 removes all of them.
bool AbfragenEditor::processDebugPositionFkt(int function, int line)
{
    QMultiMap<int, int> &marks = lineMarks();
    if (function == 19 || function == 20 || function == 34 || function == 35) {
        for (int marked : marks.keys(DebugPosition))
            marks.remove(marked, DebugPosition);
    }
    if (function == 19 || function == 34) {
        marks.insert(line, DebugPosition);
        moveCursorToPos(line, 0);
    } else if (function == 32) {
        marks.insert(line, DebugMark);
    } else if (function == 33) {
        for (int marked : marks.keys(DebugMark))
            marks.remove(marked, DebugMark);
    }
    emit issuesUpdated();
    repaintGutter();
    return true;
}

// Takes a list of lines from the server, either breakpoints or folds; other kinds go to the base
// class. Each line is converted to the document's counting before use, as fillers of a comparison
// may have pushed it down.
bool AbfragenEditor::processEditList(const ZWQobject &record, QString &errMessage)
{
    const quint8 function = record.value<quint8>(ScriptListFunction);
    // The list has room for its slots and no more, whatever count it claims.
    const int count = qBound(0, record.value<qint32>(ScriptListCount), int(MaxListLines));
    const auto lineAt = [&record](int i) { return record.value<qint32>(ScriptListLines + 4 * i); };
    if (function == ListBreakpoints) {
        if (!lineMarks().keys(Breakpoint).isEmpty())
            processBreakpointFkt(24, 0);
        for (int i = 0; i < count; ++i)
            processBreakpointFkt(21, levelledLineNumber(lineAt(i)));
        return true;
    }
    if (function == ListFolds || function == ListFoldsAdded) {
        if (!m_syntaxBaum)
            return true;
        // The tree's blocks stand on the lines of the document, fillers of a comparison included.
        const auto foldLineAt = [this, &lineAt](int i) { return levelledLineNumber(lineAt(i)); };
        if (m_syntaxBaum->parsed()) {
            if (function == ListFolds) {
                // The list replaces the folds: those known so far open, their lines show again.
                for (int line : m_syntaxBaum->getFoldLines(-1))
                    setBlockFolded(line, false);
                m_syntaxBaum->indexBlocks();
            }
            for (int i = 0; i < count; ++i)
                setBlockFolded(foldLineAt(i), true);
        } else {
            // Before the first parse there are no blocks that could be folded. The tree keeps the
            // lines for later, and processSyntaxbaumChanged folds what the tree names once the
            // parse is done.
            for (int i = 0; i < count; ++i)
                m_syntaxBaum->addPendingFoldLine(foldLineAt(i));
        }
        return true;
    }
    return TextEditor::processEditList(record, errMessage);
}

// Sends fold or breakpoint lines as a c/6 record. ownLineNumber takes a 0-based block number, so 1
// is subtracted from each line before the call; the record then carries the server's own counting.
void AbfragenEditor::sendLineList(int listKind, const QList<int> &lines)
{
    bcallTyp list;
    list.setHeader(ScriptListSize, 'c', 6);
    list.bytes[ScriptListFunction] = char(listKind);
    put<qint32>(list, ScriptListWindow, editorNumber());
    // A record has room for so many lines; those beyond stay unreported.
    const int count = qMin(lines.size(), int(MaxListLines));
    put<qint32>(list, ScriptListCount, count);
    // The server counts the lines of its file, without a comparison's fillers.
    for (int i = 0; i < count; ++i)
        put<qint32>(list, ScriptListLines + 4 * i, ownLineNumber(lines.at(i) - 1));
    emit sendEvent(list);
}

// Renews the author, date and size lines before a save. Types 1 and 2 have a header body with such
// lines; for other types just the change entry in the leading comment is written. Nothing is
// touched while the tree describes another state of the text.
void AbfragenEditor::updateHeaderFor(bool realSave)
{
    Q_UNUSED(realSave)
    if (m_syntaxBaum && !m_syntaxBaum->describesDocument()) {
        // The tree's lines are those of an earlier text: written there, the renewed lines
        // would land anywhere in this one.
        logDebug(getFilePath() + QStringLiteral(": Kopf nicht erneuert, der Text ist seit der letzten Analyse geändert"));
        return;
    }
    if (editType() != 1 && editType() != 2) {
        updateChangeEntry();
        return;
    }
    // Painting is turned back on only if it was on before, so a caller that has switched it off
    // itself keeps it off. The header is changed in several steps, and each would otherwise show.
    const bool painting = updatesEnabled();
    if (painting)
        emit enablePaintevents(false);
    updateSourceHeader();
    if (painting)
        emit enablePaintevents(true);
}

void AbfragenEditor::save(bool autosave)
{
    if (autosave) {
        TextEditor::save(true);
        return;
    }
    if (m_syntaxBaum) {
        m_heldFolds = m_syntaxBaum->getFoldLines(-1);
        for (int line : qAsConst(m_heldFolds))
            setBlockFolded(line, false);
        sendLineList(ListFolds, m_heldFolds);
    }
    const QList<int> breakpoints = lineMarks().keys(Breakpoint);
    if (!breakpoints.isEmpty())
        sendLineList(ListBreakpoints, breakpoints);
    // The renewed header moves the held folds with the lines below it.
    updateHeaderFor(true);
    TextEditor::save(false);
    // The list is emptied before folding starts, so that later line changes do not move folds no
    // longer held. A moved-from list has no guaranteed content, hence the explicit clear().
    const QList<int> folds = std::move(m_heldFolds);
    m_heldFolds.clear();
    for (int line : folds)
        setBlockFolded(line, true);
}

void AbfragenEditor::saveFile(const QString &serverPath)
{
    updateHeaderFor(true);
    TextEditor::saveFile(serverPath);
}

// Takes the options of the edit record: which icons to use and whether the mark column exists. A
// null record still reaches the base class and the template request, but changes no option. The
// gutter width is recomputed at the end, as each of the two mark options widens it.
void AbfragenEditor::setDataTransfer(ZWQbcfedit *record)
{
    TextEditor::setDataTransfer(record);
    requestTemplateFiles();
    if (record == nullptr)
        return;
    const quint8 options = record->value<quint8>(ScriptOptionsOffset);
    QMap<int, QString> &icons = markIconsRef();
    const auto name = [record](int index) { return record->text(IconNames, index); };
    IconContainer *cache = context() != nullptr ? context()->getIconContainer() : nullptr;
    if (options & OptionTodoIcon) {
        if (!name(IconTodo).isEmpty())
            icons.insert(TodoMark, name(IconTodo));
        else if (!name(IconCompilerWarning).isEmpty())
            icons.insert(TodoMark, name(IconCompilerWarning));
    }
    if (options & OptionCompilerIcons) {
        m_compilerIconsEnabled = true;
        const auto take = [&](int index, int kind, std::unique_ptr<QIcon> &icon, bool error) {
            const QString iconName = name(index);
            if (iconName.isEmpty())
                return;
            icons.insert(kind, iconName);
            if (cache == nullptr)
                return;
            // The editor owns the icon and the message list gets a plain pointer to it. Assigning
            // a new icon frees the old one, so the list has to be given the new pointer right
            // after.
            icon = std::make_unique<QIcon>(cache->elementIcon(iconName, record, editorNumber()));
            if (error)
                m_messageList->setErrorIcon(icon.get());
            else
                m_messageList->setWarningIcon(icon.get());
        };
        take(IconCompilerError, CompilerError, m_errorIcon, true);
        take(IconCompilerWarning, CompilerWarning, m_warningIcon, false);
    }
    if (options & OptionDebugIcons) {
        m_debugMarksEnabled = true;
        const QString requestContext = QStringLiteral("bcfedit,evnr= ") + QString::number(editorNumber());
        QStringList wanted = {name(IconDebugPosition), name(IconDebugMark)};
        icons.insert(DebugPosition, wanted.at(0));
        icons.insert(DebugMark, wanted.at(1));
        if (!name(IconBreakpoint).isEmpty()) {
            icons.insert(Breakpoint, name(IconBreakpoint));
            // The inactive breakpoint has no name field in the record; its icon is found under the
            // active one's name with this ending.
            icons.insert(InactiveBreakpoint, name(IconBreakpoint) + QStringLiteral("inaktiv"));
            wanted << name(IconBreakpoint) << name(IconBreakpoint) + QStringLiteral("inaktiv");
        }
        // Icons not in the cache yet are requested here. Their arrival leads to processIconUpdate,
        // which repaints the gutter, so nothing has to wait for them.
        if (cache != nullptr) {
            for (const QString &iconName : qAsConst(wanted)) {
                if (!cache->hasIcon(iconName))
                    cache->requestIcon(iconName, requestContext);
            }
        }
    }
    updateLineNumberAreaWidth(0);
}

// Requests the template files that suit the edit type: type 2 gets query and source templates,
// types 1, 50 and 51 source templates only. A kind the shared store already knows is not requested
// again, so further editors cause no new transfer.
void AbfragenEditor::requestTemplateFiles()
{
    int problem = 0;
    QString detail;
    const QString folder = fileFolder(&problem, &detail);
    if (problem >= 1) {
        emit showIssue(InteractionModel(context() != nullptr ? context()->tr(problem) : QString(), detail,
                                        krsGlobals::Warning));
    } else if (!folder.isEmpty()) {
        QDir().mkpath(folder + QStringLiteral("/.statushelp/"));
    }
    QList<QPair<int, QString>> kinds;
    if (editType() == 2)
        kinds.append({1, QueryTemplates});
    if (editType() == 1 || editType() == 2 || editType() == 50 || editType() == 51)
        kinds.append({0, SourceTemplates});
    for (const auto &kind : qAsConst(kinds)) {
        if (m_templateStore.isNull() || m_templateStore->isKnownKind(kind.first))
            continue;
        // The local copy lies directly in the folder, so the path separator is replaced:
        // "WJX.sni/velt" is stored as "WJX.sni~velt" and needs no subfolder.
        QString local = kind.second;
        local.replace(QLatin1Char('/'), QLatin1Char('~'));
        TransferTask task(krsGlobals::Download, folder + QLatin1Char('/') + local, kind.second,
                          editorNumber(), -1, -1, -1, -1);
        requestFile(task, true);
    }
}

// Called when an icon has arrived. keys() can return several kinds for one name, so error and
// warning are checked independently. The message list gets its pointer again, because the icon
// object it knew has just been replaced.
void AbfragenEditor::processIconUpdate(const QString &iconName)
{
    const QMap<int, QString> icons = markIcons();
    const QList<int> kinds = icons.keys(iconName);
    IconContainer *cache = context() != nullptr ? context()->getIconContainer() : nullptr;
    if (!kinds.isEmpty() && cache != nullptr && cache->hasIcon(iconName)) {
        const QIcon icon = cache->elementIcon(iconName, editRecord(), editorNumber());
        if (kinds.contains(CompilerError)) {
            m_errorIcon = std::make_unique<QIcon>(icon);
            m_messageList->setErrorIcon(m_errorIcon.get());
        }
        if (kinds.contains(CompilerWarning)) {
            m_warningIcon = std::make_unique<QIcon>(icon);
            m_messageList->setWarningIcon(m_warningIcon.get());
        }
    }
    TextEditor::processIconUpdate(iconName);
    repaintGutter();
}

// The base class has to handle the package first: after the last chunk watchTemplateFile has the
// file loaded, and that chunk must have been taken by then.
void AbfragenEditor::processFilePackage(ZWQobject *package)
{
    TextEditor::processFilePackage(package);
    watchTemplateFile(package);
}

// Follows a template file through its transfer. An s/10 record names the file: state 0 announces
// chunks, state 2 loads the file at once, other states end the watching. The d/2 chunks are not
// matched by path here, so m_templateTransferActive decides whether they belong to a template.
void AbfragenEditor::watchTemplateFile(ZWQobject *package)
{
    if (isRecordOf(package, 's', 10)) {
        const auto *record = dynamic_cast<const ZWQrecordBase *>(package);
        const QString path = record != nullptr ? record->text(FilePathField) : QString();
        // Another file's transfer begins. Without the reset its last chunk would be taken for the
        // end of the template and load it once more.
        if (!path.contains(TemplateFolderMark)) {
            m_templateTransferActive = false;
            return;
        }
        m_templateFileName = path;
        const qint32 state = package->value<qint32>(FileStateOffset);
        if (state == 0) {
            m_templateTransferActive = true;
        } else if (state == 2) {
            if (!m_templateStore.isNull())
                m_templateStore->loadTemplates(m_templateFileName);
        } else {
            m_templateTransferActive = false;
        }
    } else if (isRecordOf(package, 'd', 2) && m_templateTransferActive) {
        const quint8 flags = package->value<quint8>(ChunkFlagOffset);
        if (flags & ChunkBroken)
            m_templateTransferActive = false;
        else if ((flags & ChunkLast) && !m_templateStore.isNull())
            m_templateStore->loadTemplates(m_templateFileName);
    }
}

// A click on a line without compiler messages is passed to the server with the line; no mark is
// set here, as breakpoints are shown when the server's record arrives. With messages, the first is
// announced and all of them are listed beside the gutter.
void AbfragenEditor::processMarkerClick(int line, int x, int y)
{
    Q_UNUSED(x)
    const QList<QSharedPointer<VeltMeldungProxy>> messages = compilerMessagesAt(line);
    if (messages.isEmpty()) {
        bcallTyp event = editorEvent(KindMarkerClick);
        // The server counts the lines of its text, not the fillers of a comparison.
        put<qint32>(event, EventRecord::Element, ownLineNumber(line - 1));
        emit sendEvent(event);
        return;
    }
    emit compilerErrorChosen(messages.first()->rowNumber());
    // The list shows one line at a time: the model of the line shown before goes, and with it
    // the selection models the list made for it.
    QAbstractItemModel *shown = m_messageList->model();
    m_messageList->setModel(new QStandardItemModel(0, 0, this)); // owned by this editor
    delete shown;
    for (const auto &message : messages)
        m_messageList->addMessage(message);
    const int scrollBar = context() != nullptr ? context()->scrollBarExtent(false) : 0;
    m_messageList->showAt(width() - int(1.5 * scrollBar) - lineNumberAreaWidth(), y);
}

// ---- compiler messages -------------------------------------------------------------------------

QList<QSharedPointer<VeltMeldungProxy>> AbfragenEditor::compilerMessagesAt(int line) const
{
    // QMultiMap returns the values of a key with the latest first. The reversal gives the order of
    // arrival, so the first entry is the earliest message of the line.
    QList<QSharedPointer<VeltMeldungProxy>> messages = m_compilerMessageLines.values(line);
    std::reverse(messages.begin(), messages.end());
    return messages;
}

void AbfragenEditor::moveMessageLines(const std::function<int(int)> &lineOf)
{
    if (m_compilerMessageLines.isEmpty())
        return;
    QMultiMap<int, QSharedPointer<VeltMeldungProxy>> moved;
    // Taken from the last: the messages of a line keep their order.
    for (auto it = m_compilerMessageLines.constEnd(); it != m_compilerMessageLines.constBegin();) {
        --it;
        moved.insert(lineOf(it.key()), it.value());
    }
    m_compilerMessageLines = moved;
}

// Turns the message lines into the server's counting, independent of fillers. Call it before the
// fillers change, as the conversion uses those present now; placeOwnLines is its counterpart once
// they have changed.
void AbfragenEditor::holdOwnLines()
{
    // The messages stand on the lines of their marks, which the comparison's fillers move.
    moveMessageLines([this](int line) { return ownLineNumber(line - 1); });
}

// Puts messages held in the server's counting back onto document lines, using the fillers present
// at the time of the call. Without a preceding holdOwnLines the fillers would be added twice.
void AbfragenEditor::placeOwnLines()
{
    moveMessageLines([this](int line) { return levelledLineNumber(line); });
}

int AbfragenEditor::compilerMarkCount() const
{
    return m_compilerMarks;
}

// Applies one message from the compiler. Kinds 1 and 2 add it, 3 takes it back, 4 drops all
// earlier ones and then adds it, 5 reports a failure and clears everything. Other kinds recolour a
// line that already has a mark, or add the message to one without. The colours are collected and
// appear with showCompilerMessages.
void AbfragenEditor::processCompilerMessage(QSharedPointer<VeltMeldungProxy> message, int updateKind)
{
    if (message.isNull() || compilerMarkCount() >= MaxCompilerMarks)
        return;
    const int line = levelledLineNumber(message->getLine());
    switch (updateKind) {
    case 1:
    case 2:
        markCompilerMessage(line, message);
        break;
    case 3: {
        // remove() returns how many marks went, so m_compilerMarks stays equal to the error and
        // warning marks in the map. The limit on further messages is checked against this number.
        m_compilerMarks -= lineMarks().remove(line, CompilerError);
        m_compilerMarks -= lineMarks().remove(line, CompilerWarning);
        // An invalid colour is the sign that the line's background is to be removed; markLine
        // treats it differently from a colour to be painted.
        m_pendingColours.insert(line, QColor());
        m_compilerMessageLines.remove(line, message);
        break;
    }
    case 4:
        clearCompilerMessages(false);
        markCompilerMessage(line, message);
        break;
    case 5: {
        const QString title = context() != nullptr ? context()->tr(230, 3) : QString();
        const QString text = (context() != nullptr ? context()->trl(230, 3) : QString()) + QStringLiteral(" (")
                             + getFilePath() + QLatin1Char(')');
        emit showIssue(InteractionModel(title, text, krsGlobals::Error));
        clearCompilerMessages(false);
        break;
    }
    default:
        if (lineMarkMap().contains(line)) {
            if (message->getType() == QLatin1Char('E'))
                m_pendingColours.insert(line, m_errorColor);
            else if (message->getType() == QLatin1Char('W'))
                m_pendingColours.insert(line, m_warningColor);
        } else {
            markCompilerMessage(line, message);
        }
    }
}

void AbfragenEditor::markCompilerMessage(int line, QSharedPointer<VeltMeldungProxy> message)
{
    m_compilerMessageLines.insert(line, message);
    const QChar type = message.isNull() ? QChar() : message->getType();
    if (type == QLatin1Char('E')) {
        lineMarks().insert(line, CompilerError);
        ++m_compilerMarks;
        m_pendingColours.insert(line, m_errorColor);
    } else if (type == QLatin1Char('W')) {
        lineMarks().insert(line, CompilerWarning);
        ++m_compilerMarks;
        m_pendingColours.insert(line, m_warningColor);
    } else if (type != QLatin1Char('I')) {
        log(QStringLiteral("Compilermeldung fehlertyp '") + type + QStringLiteral("' nicht erkannt."),
            krsGlobals::Warning);
    }
}

// Moves the given cursor on by a number of blocks and colours or clears the line it reaches. The
// cursor is the caller's and stays where it ends, so several lines can be done in one pass
// downwards with relative steps.
void AbfragenEditor::markLine(QTextCursor &cursor, int lines, const QColor &colour)
{
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, lines);
    if (!colour.isValid()) {
        // The line's message was taken back: the line loses its mark, where a background of
        // no colour would paint it black over the whole width.
        if (!m_markSelections.contains(cursor.blockNumber()))
            return;
        const QTextEdit::ExtraSelection former = m_markSelections.take(cursor.blockNumber());
        QList<QTextEdit::ExtraSelection> selections = extraSelections();
        // The list of shown selections has no keys, so the one to remove is recognised by equal
        // cursor and equal format. Other selections on the same line stay.
        selections.erase(std::remove_if(selections.begin(), selections.end(),
                                        [&former](const QTextEdit::ExtraSelection &shown) {
                                            return shown.cursor == former.cursor && shown.format == former.format;
                                        }),
                         selections.end());
        setExtraSelections(selections);
        return;
    }
    QTextEdit::ExtraSelection selection;
    selection.cursor = cursor;
    selection.cursor.clearSelection();
    selection.format.setBackground(QBrush(colour, Qt::SolidPattern));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    m_markSelections.insert(cursor.blockNumber(), selection);
    addExtraSelection(selection);
}

// Removes all messages with their marks and stored backgrounds. The selections on screen are reset
// only on request: then just the first one of the current line is kept. Without any message the
// method returns at once and leaves the selections alone.
void AbfragenEditor::clearCompilerMessages(bool resetSelections)
{
    if (m_compilerMessageLines.isEmpty())
        return;
    QMultiMap<int, int> &marks = lineMarks();
    // uniqueKeys() is a separate list, so marks can be removed from the map while it is being
    // walked. The counter goes down by what was really removed.
    for (int line : marks.uniqueKeys()) {
        m_compilerMarks -= marks.remove(line, CompilerError);
        m_compilerMarks -= marks.remove(line, CompilerWarning);
    }
    m_compilerMessageLines.clear();
    m_markSelections.clear();
    if (resetSelections)
        setExtraSelections(currentLineSelections().mid(0, 1));
}

// Shows the colours collected since the last call, moves the cursor to the first of these lines
// and gives the finished notice if wanted. The notice is shown once each time it has been armed,
// however often the method is called.
void AbfragenEditor::showCompilerMessages(bool announce)
{
    if (!m_pendingColours.isEmpty()) {
        QTextCursor cursor(document());
        int previous = 1;
        for (auto it = m_pendingColours.constBegin(); it != m_pendingColours.constEnd(); ++it) {
            // Lines move by blocks: folded ones count as well.
            markLine(cursor, it.key() - previous, it.value());
            previous = it.key();
        }
        moveCursorToPos(m_pendingColours.firstKey(), 0);
        m_pendingColours.clear();
    }
    if (announce && m_compileNoticeArmed) {
        m_compileNoticeArmed = false;
        emit showIssueIntern(InteractionModel(context() != nullptr ? context()->tr(75, 3) : QString(),
                                              context() != nullptr ? context()->trl(75, 3) : QString(),
                                              krsGlobals::Information));
    }
    emit issuesUpdated();
    viewport()->update();
}

// The signal reaches each connected editor, hence the check of the number. An error is kept in two
// places, as a mark in the gutter and in the highlighter, which supplies the underline and the
// tool tip text; clearParserErrors has to clear both.
void AbfragenEditor::processParserError(uint evnr, const VeltError &error)
{
    if (evnr != uint(editorNumber()) || compilerMarkCount() >= MaxCompilerMarks)
        return;
    lineMarks().insert(error.line(), ParserError);
    m_highlighter->addError(error);
    emit issuesUpdated();
    repaintGutter();
}

void AbfragenEditor::clearParserErrors(uint evnr)
{
    if (evnr != uint(editorNumber()))
        return;
    QMultiMap<int, int> &marks = lineMarks();
    for (int line : marks.keys(ParserError))
        marks.remove(line, ParserError);
    emit issuesUpdated();
    m_highlighter->clearErrors();
    repaintGutter();
}

// ---- method window and global search ---------------------------------------------------------------

QList<MethodListEntry> AbfragenEditor::getMethodEntries()
{
    return m_syntaxBaum ? m_syntaxBaum->getMethodEntries() : QList<MethodListEntry>();
}

// Takes ownership of the entry and frees it on each way out. The kept method range is reset, so
// that the next cursor move asks the tree again, and the new position is added to the cursor
// positions.
void AbfragenEditor::jumpToMethod(VeltMethodProxy *method)
{
    std::unique_ptr<VeltMethodProxy> owned(method);
    if (!owned)
        return;
    moveCursorToPos(owned->line(), 0);
    m_methodStartLine = 0;
    m_methodEndLine = 0;
    addCursorPosition(textCursor().position(), false);
}

void AbfragenEditor::jumpToSearchResult(SearchListProxy *result)
{
    // The result passed in belongs to this method from here on and is deleted when it returns, so
    // the caller must not use it afterwards.
    std::unique_ptr<SearchListProxy> owned(result);
    if (owned)
        moveCursorToPos(owned->getLine(), 0);
}

// ---- keys ----------------------------------------------------------------------------------------

namespace {

// The selected text with Qt's paragraph separators as line breaks.
QString scriptSelectionText(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Outside the text a null character is returned, which equals no bracket. Backspace can thus look
// two characters back even in the first columns.
QChar charAt(const QString &text, int index)
{
    return index >= 0 && index < text.size() ? text.at(index) : QChar();
}

} // namespace

// Handles a key in stages: position and line count are noted for moving marks later, an open
// completion may take the key, the switch keeps track of brackets and runs commands, and what is
// left goes to TextEditor. passOn says whether the base class still gets the key; a case that has
// changed the text itself sets it to false, or the character would be typed twice.
void AbfragenEditor::keyPressEvent(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    const int col = cursor.positionInBlock();
    setCurrentPosition(cursor.blockNumber() + 1, col + 1);
    setLastBlockCount(blockCount());
    const int line = cursor.blockNumber() + 1;
    const QString text = cursor.block().text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool editable = !isReadOnly();
    TextDocument *doc = textDocument();
    // Reports a typed bracket with its place to the document, plus one for opening and minus one
    // for closing. The sums tell further down whether brackets are still open.
    const auto count = [doc, line](int kind, int delta, int column) { doc->countBracket(kind, delta, line, column); };
    int lineOffset = 0;
    bool passOn = true;
    bool completionTookKey = false;
    if (m_completionActive) {
        passOn = completionKeyPress(event);
        logDebug(QStringLiteral("autovervollstaendigung aktiviert. taste noch verarbeiten =")
                 + (passOn ? QStringLiteral("true") : QStringLiteral("false")));
        completionTookKey = !passOn;
    }
    const bool command = (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;

    // A key the completion has used is replaced by 0, which matches no case, so it neither counts
    // brackets nor starts a command.
    switch (completionTookKey ? 0 : event->key()) {
    case Qt::Key_ParenLeft:
        count(TextDocument::Round, 1, col);
        // The depth counts the brackets opened since the tip appeared. In "f(g(" it is 2, and the
        // second ")" brings it to 0, from which point the tip is not shown again. showCallTip sets
        // the depth to 0, so the bracket being typed is counted after it.
        if (m_callTipShown) {
            ++m_callTipDepth;
        } else {
            showCallTip(cursor);
            if (m_callTipShown)
                ++m_callTipDepth;
        }
        break;
    case Qt::Key_ParenRight:
        count(TextDocument::Round, -1, col);
        if (m_callTipShown)
            --m_callTipDepth;
        break;
    case Qt::Key_BracketLeft:
        count(TextDocument::Square, 1, col);
        break;
    case Qt::Key_BracketRight:
        count(TextDocument::Square, -1, col);
        break;
    case Qt::Key_BraceLeft:
        count(TextDocument::Curly, 1, col);
        break;
    case Qt::Key_BraceRight: {
        QString indentation;
        // A brace typed on a blank line is aligned with its block. If the indentation differs from
        // the current column, the whole line is replaced by indentation and brace in one step, and
        // the key is not passed on. If the column already fits, the brace is typed in the usual
        // way.
        if (editable && text.trimmed().isEmpty() && m_indenter->alignClosingBrace(line, col, &indentation)
            && col != indentation.size()) {
            QTextCursor whole = cursor;
            whole.movePosition(QTextCursor::StartOfBlock);
            whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            setTextCursor(whole);
            replaceText(text, indentation + QLatin1Char('}'));
            passOn = false;
        }
        count(TextDocument::Curly, -1, col);
        break;
    }
    case Qt::Key_Asterisk:
        if (col > 0 && col <= text.size()) {
            if (text.at(col - 1) == QLatin1Char('/')) {
                count(TextDocument::BlockComment, 1, col - 1);
            } else if (text.at(col - 1) == QLatin1Char('*') && col > 1 && text.at(col - 2) == QLatin1Char('/')) {
                m_parserTimer->stop();
                m_docCommentPending = true;
            }
        }
        break;
    case Qt::Key_Slash:
        if (col > 0 && col <= text.size() && text.at(col - 1) == QLatin1Char('*'))
            count(TextDocument::BlockComment, -1, col - 1);
        break;
    case Qt::Key_Backspace:
        if (col >= 1) {
            const QChar gone = charAt(text, col - 1);
            const QChar before = charAt(text, col - 2);
            if (gone == QLatin1Char('('))
                count(TextDocument::Round, 1, col);
            else if (gone == QLatin1Char('['))
                count(TextDocument::Square, 1, col);
            else if (gone == QLatin1Char('{'))
                count(TextDocument::Curly, 1, col);
            else if (gone == QLatin1Char('*') && col >= 2 && before == QLatin1Char('/'))
                count(TextDocument::BlockComment, 1, col - 1);
            else if (gone == QLatin1Char(')'))
                count(TextDocument::Round, -1, col);
            else if (gone == QLatin1Char(']'))
                count(TextDocument::Square, -1, col);
            else if (gone == QLatin1Char('}'))
                count(TextDocument::Curly, -1, col);
            else if (gone == QLatin1Char('/') && col >= 2 && before == QLatin1Char('*'))
                count(TextDocument::BlockComment, -1, col - 1);
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!editable)
            break;
        // The selection has to go first, as the indenter works from the place of the cursor. It
        // writes the line break and the indentation itself, so the base class does not get the
        // key.
        if (cursor.hasSelection())
            removeText(scriptSelectionText(cursor));
        m_indenter->indentNewLine();
        passOn = false;
        break;
    case Qt::Key_Period:
    case Qt::Key_Space:
        // The period is typed first, because startCompletion reads the text left of the cursor and
        // needs the dot there. The completion start set in between then lies right after it.
        if (event->key() == Qt::Key_Period) {
            TextEditor::keyPressEvent(event);
            endDefinitionHover();
            startCompletion();
            passOn = false;
        }
        if (command && !m_completionActive) {
            endDefinitionHover();
            // With Control and Space the fields or members before the cursor are tried first. If
            // that shows nothing, the general list of proposals is opened.
            if (!startCompletion())
                openCompletion(false);
            passOn = false;
        }
        break;
    case Qt::Key_I:
        if (control) {
            if (editable)
                m_indenter->indentSelection();
            passOn = false;
        }
        break;
    case Qt::Key_K:
        if (control) {
            jumpToPartnerBrace();
            passOn = false;
        }
        break;
    case Qt::Key_W:
        if (control && cursor.hasSelection())
            passOn = !sendDebugVariable();
        break;
    case Qt::Key_T:
    case Qt::Key_N:
    case Qt::Key_B:
        // The three keys share their steps: T shows the templates, T and N convert the selected
        // lines as program text, and all three convert the selected comments. A read-only text
        // allows the templates only. Without a selection the conversions do nothing.
        if (control) {
            passOn = false;
            if (event->key() == Qt::Key_T)
                showTemplates();
            if (editable && event->key() != Qt::Key_B)
                convertSelectedProgram();
            if (editable)
                convertSelectedKeywords();
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_docCommentPending = false;
        // The cursor has not moved yet when the check for open brackets is made below. The offset
        // lets that check look at the line the key leads to.
        lineOffset = event->key() == Qt::Key_Up ? -1 : 1;
        if (m_callTipShown) {
            m_callTipShown = false;
            QToolTip::hideText();
        }
        break;
    case Qt::Key_Control:
        // The pointer may already rest on a name when Control goes down, with no mouse move to
        // start the check, so it is made here as well. Releasing the key restores the text cursor.
        if (findDefinitionAt(viewport()->mapFromGlobal(QCursor::pos()), false))
            viewport()->setCursor(Qt::PointingHandCursor);
        break;
    default:
        break;
    }

    // While brackets are being typed on a tracked line the text is incomplete. Leaving that line
    // with brackets still open starts the parse timer.
    if (doc->hasOpenBrackets() && !doc->isTrackedLine(currentLine() + lineOffset))
        m_parserTimer->start();

    if (passOn) {
        TextEditor::keyPressEvent(event);
        if (m_callTipShown && m_callTipDepth > 0)
            QToolTip::showText(m_callTipPos, m_callTipText, this);
    } else {
        // The case has changed the text itself. Its new line count becomes the base for
        // checkNewBlockCount, so these lines are not counted once more with the next key.
        setLastBlockCount(blockCount());
    }
    // The filter is renewed after the key has changed the text. If the cursor has left the start
    // line or gone left of the start column, leftCompletionStart has closed the completion and
    // nothing is filtered.
    if (m_completionActive && !leftCompletionStart())
        updateCompletionFilter();
}

void AbfragenEditor::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        viewport()->setCursor(Qt::IBeamCursor);
    QPlainTextEdit::keyReleaseEvent(event);
}

// Shows the tip of the method whose opening bracket is being typed. The cursor is the one from
// before the key, so the text on its left ends with the name; the word begins after the last
// blank, "foo" in "x = foo". A name without an entry shows nothing, and m_callTipShown stays as it
// was.
void AbfragenEditor::showCallTip(const QTextCursor &cursor)
{
    const int column = cursor.positionInBlock();
    if (column == 0)
        return;
    const QString left = cursor.block().text().left(column);
    const QString word = left.mid(left.lastIndexOf(QLatin1Char(' ')) + 1);
    const auto tip = m_callTips.constFind(word);
    if (tip == m_callTips.constEnd())
        return;
    m_callTipText = *tip;
    // The viewport already lies right of the gutter; the bars below the editor in its parent
    // lift the tip by their height.
    m_callTipPos = viewport()->mapToGlobal(cursorRect(cursor).topRight());
    if (parentWidget())
        m_callTipPos.ry() += height() - parentWidget()->height();
    m_callTipShown = true;
    m_callTipDepth = 0;
    QToolTip::showText(m_callTipPos, m_callTipText, this);
}

// Sends the selected text with its line to the server as a debug variable. Returns false without a
// selection, and the key handler then lets the key go on.
bool AbfragenEditor::sendDebugVariable()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    bcallTyp request = editorEvent(KindDebugVariable);
    // The server counts the lines of its text, not the fillers of a comparison.
    put<qint32>(request, EventRecord::Element, ownLineNumber(cursor.blockNumber()));
    krsGlobals::writeTextField(scriptSelectionText(cursor), request.bytes + EventRecord::Text, EventRecord::TextSize);
    emit sendEvent(request);
    return true;
}

// ---- pointer -------------------------------------------------------------------------------------

void AbfragenEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (isBlocked()) {
        event->ignore();
        return;
    }
    // The position is stored and looked up when the pointer has rested for HoverCheckMs. Each move
    // restarts the timer, so the tree is not searched for every pixel.
    if (event->modifiers() == Qt::ControlModifier) {
        m_hoverX = event->pos().x();
        m_hoverY = event->pos().y();
        m_mouseCheckTimer->start();
    }
    TextEditor::mouseMoveEvent(event);
}

void AbfragenEditor::processMouseCheck()
{
    const bool known = findDefinitionAt(QPoint(m_hoverX, m_hoverY), false);
    viewport()->setCursor(known ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// With Control the extended identifier is selected, including dots and index brackets: a double
// click in "a.b[1]" takes all of it, where a lookup of definitions uses the plain word.
void AbfragenEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) && event->button() == Qt::LeftButton) {
        setTextCursor(selectIdentifierAt(textCursor(), true));
        event->accept();
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
    event->accept();
}

// Stops a pending hover check, which could otherwise open a popup over the completion about to
// start, and notes the cursor as the place where that completion begins.
void AbfragenEditor::endDefinitionHover()
{
    m_mouseCheckTimer->stop();
    setCompletionStart(textCursor());
    viewport()->setCursor(Qt::IBeamCursor);
}

// ---- identifiers and definitions -----------------------------------------------------------------

bool AbfragenEditor::isIdentifierChar(QChar c, bool extended)
{
    if (c.isLetterOrNumber() || c == QLatin1Char('_'))
        return true;
    return extended && (c == QLatin1Char('.') || c == QLatin1Char('[') || c == QLatin1Char(']'));
}

// Selects the identifier around the character left of the cursor. In "foo + bar" with the cursor
// at 2, it goes back to 0 and on to 3 and selects "foo". If that character belongs to no
// identifier, the result has no selection, and gotoDefinition takes this as nothing found.
QTextCursor AbfragenEditor::selectIdentifierAt(const QTextCursor &cursor, bool extended) const
{
    const int p = cursor.positionInBlock();
    const int n = p - 1;
    if (n < 0)
        return cursor;
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    QTextCursor result(block);
    if (n >= text.size() || !isIdentifierChar(text.at(n), extended)) {
        result.setPosition(block.position() + qMin(p, text.size()));
        return result;
    }
    int start = n;
    while (start > 0 && isIdentifierChar(text.at(start - 1), extended))
        --start;
    int end = p;
    while (end < text.size() && isIdentifierChar(text.at(end), extended))
        ++end;
    result.setPosition(block.position() + start);
    result.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    return result;
}

bool AbfragenEditor::findDefinitionAt(const QPoint &point, bool jump)
{
    return gotoDefinition(selectIdentifierAt(cursorForPosition(point), false), jump);
}

// Looks a word up in three stages: an include on the line, a definition known to the parse
// service, then a record designator. With jump false the first two just answer whether there is a
// target, which the hand pointer needs. The last stage does not depend on jump and may show the
// fields on hovering too.
bool AbfragenEditor::gotoDefinition(const QTextCursor &cursor, bool jump)
{
    if (!cursor.hasSelection() || !m_syntaxBaum)
        return false;
    const int line = cursor.blockNumber() + 1;
    const QString word = cursor.selectedText();
    // Goes in as the selected word and comes back as the name of the included file, so it must be
    // a copy; word is needed unchanged for the next stages.
    QString include = word;
    if (m_syntaxBaum->getIncludeAtLine(include, line)) {
        if (jump)
            emit sendEditRequest(editorNumber(), include, 50, -1);
        return true;
    }
    Where where;
    const QSharedPointer<GlobalSyntaxBaum> parses = m_globalSyntaxBaum.toStrongRef();
    DefinitionTarget target;
    if (parses && m_syntaxBaum->findFunctionAtLine(line, where) && parses->findDefinition(m_syntaxBaum, word, &target)) {
        if (jump) {
            // An empty name, this file's path and the tree's own name all mean the text at hand,
            // where the cursor is just moved. Any other file is requested together with the line.
            if (target.fileName.isEmpty() || target.fileName == getFilePath() || target.fileName == m_syntaxBaum->fileName())
                cursorRowChanged(target.line);
            else
                emit sendEditRequest(editorNumber(), target.fileName, 50, target.line);
        }
        return true;
    }
    // A record designator: its fields, from the server when the editors do not know them yet.
    return completeRecordDesignatorAt(cursor, word);
}

// ---- conversions and pasted text -----------------------------------------------------------------

void AbfragenEditor::convertSelectedKeywords()
{
    // Widens the selection to whole lines, lets the converter work on them and replaces the text
    // only if it has changed, which avoids an empty undo step. The person's own selection is put
    // back afterwards.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QStringList lines = toPlainText().split(QLatin1Char('\n'));
    const int s = cursor.selectionStart();
    const int e = cursor.selectionEnd();
    const int p = cursor.position();
    QTextCursor region(document());
    region.setPosition(s);
    region.movePosition(QTextCursor::StartOfBlock);
    const int first = region.blockNumber();
    region.setPosition(e, QTextCursor::KeepAnchor);
    region.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(region);
    const int last = region.blockNumber();
    QStringList part = lines.mid(first, last - first + 1);
    const QString before = part.join(QLatin1Char('\n'));
    m_converter->convertComments(part);
    const QString after = part.join(QLatin1Char('\n'));
    if (after != before)
        replaceText(scriptSelectionText(region), after);
    // The selection as it was, its later end moved by the growth of the text.
    const int growth = after.size() - before.size();
    // The anchor is the end at which the cursor does not stand, so the direction of the selection
    // survives. For 10 to 20 with the cursor at 20 and a growth of 3, the anchor stays 10 and the
    // position becomes 23.
    int anchor = p == e ? s : e;
    int position = p;
    if (anchor > position)
        anchor += growth;
    else
        position += growth;
    QTextCursor restored(document());
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less. The bounds below keep both ends within the text if it has become shorter.
    const int end = document()->characterCount() - 1;
    restored.setPosition(qBound(0, anchor, end));
    restored.setPosition(qBound(0, position, end), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

void AbfragenEditor::convertSelectedProgram()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QStringList lines = toPlainText().split(QLatin1Char('\n'));
    QTextCursor region(document());
    region.setPosition(cursor.selectionStart());
    if (region.atBlockEnd())
        region.movePosition(QTextCursor::NextBlock);
    region.movePosition(QTextCursor::StartOfBlock);
    const int regionStart = region.position();
    const int first = region.blockNumber();
    region.setPosition(cursor.selectionEnd(), QTextCursor::KeepAnchor);
    region.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    if (region.position() == cursor.selectionEnd())
        region.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    region.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const int last = region.blockNumber();
    if (last < first)
        return;
    setTextCursor(region);
    QStringList part = lines.mid(first, last - first + 1);
    m_converter->convertProgram(part);
    const QString after = part.join(QLatin1Char('\n'));
    const QString before = scriptSelectionText(region);
    if (after != before)
        replaceText(before, after);
    // The converted text is selected again as a whole, because convertSelectedKeywords, called
    // next by the same key, works on the selection it finds.
    QTextCursor converted(document());
    converted.setPosition(regionStart);
    converted.setPosition(qMin(regionStart + int(after.size()), document()->characterCount() - 1),
                          QTextCursor::KeepAnchor);
    setTextCursor(converted);
}

void AbfragenEditor::insertTextAtCursor(const QString &text)
{
    // A text of one line is inserted as it is. Several lines go through the indenter, which adapts
    // them to the place, and a selection is removed first because it would otherwise remain beside
    // them.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        TextEditor::insertTextAtCursor(text);
        return;
    }
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        removeText(scriptSelectionText(cursor));
    m_indenter->reindentLines(lines);
}

void AbfragenEditor::setGenerateBraces(bool generate)
{
    TextEditor::setGenerateBraces(generate);
    m_indenter->setGenerateBraces(generate ? 1 : 0);
}

// ---- context menu --------------------------------------------------------------------------------

void AbfragenEditor::createContextMenu()
{
    TextEditor::createContextMenu();
    contextMenu()->addSeparator();
    QAction *variable = contextMenu()->addAction(QString());
    connect(variable, &QAction::triggered, this, [this]() { sendDebugVariable(); });
    QAction *partner = contextMenu()->addAction(QString());
    connect(partner, &QAction::triggered, this, [this]() { jumpToPartnerBrace(); });
    // updateContextMenu enables an entry by its index in this list, so the order in which actions
    // are appended matters, here as well as in the base class. The texts are empty at first and
    // are set by retranslateActions.
    contextActionsRef() << variable << partner;
}

void AbfragenEditor::updateContextMenu(const QPoint &position)
{
    const QList<QAction *> actions = contextActions();
    if (actions.size() > 9)
        actions.at(9)->setEnabled(textCursor().hasSelection());
    TextEditor::updateContextMenu(position);
}

// ---- source header, change entries, documentation comments, templates ---------------------------

QString AbfragenEditor::userText(int which) const
{
    // Of the two user texts 4 selects the first and any other number the second. Without a context
    // or user the answer is an empty text, and the lines written with it have an empty place
    // there.
    const User *user = context() != nullptr ? context()->getUser() : nullptr;
    if (user == nullptr)
        return QString();
    return which == 4 ? user->serverText1() : user->serverText2();
}

// Finds the lines of the header's brace block and writes them to the three pointers on success. A
// tree that describes another state of the text is refused, as its line numbers would point to
// other lines. The header's line comes from the symbol table with index -1.
bool AbfragenEditor::headerBody(int *headerLine, int *bodyStart, int *bodyEnd) const
{
    if (!m_syntaxBaum || !m_syntaxBaum->describesDocument())
        return false;
    const QSharedPointer<SourceSymbolTable> global = m_syntaxBaum->getSymbolTable(-1);
    if (!global || global->headerLine < 1)
        return false;
    *headerLine = global->headerLine;
    // The header's body: the brace block that opens first from its line on.
    for (QTextBlock block = document()->findBlockByNumber(*headerLine - 1); block.isValid(); block = block.next()) {
        const int brace = block.text().indexOf(QLatin1Char('{'));
        if (brace < 0) {
            if (block.blockNumber() + 1 > *headerLine + 2)
                return false;
            continue;
        }
        const auto body = findEnclosingBlock(block.blockNumber() + 1, brace + 1, 0, 1, true);
        if (!body)
            return false;
        *bodyStart = body->startLine();
        *bodyEnd = body->endLine();
        return true;
    }
    return false;
}

// Renews five lines in the header's body, replacing those that exist and adding the others before
// the closing brace, then updates the change entry of the comment above. It is all one undo step.
// The cursor goes back to its text, and the view to about the same lines.
void AbfragenEditor::updateSourceHeader()
{
    int headerLine = 0;
    int bodyStart = 0;
    int bodyEnd = 0;
    if (!headerBody(&headerLine, &bodyStart, &bodyEnd))
        return;
    const QString prefix = editType() == 1 ? QStringLiteral("dh.") : QStringLiteral("buih.");
    const int position = textCursor().position();
    const QTextBlock firstShown = firstVisibleBlock();
    const int firstLine = firstShown.isValid() ? firstShown.blockNumber() + 1 : 1;
    const qreal rowHeight = firstShown.isValid() ? blockBoundingRect(firstShown).height() : 0;
    // The last line on screen. With 600 pixels, rows of 20 and 5 as the first line, it is 600 / 20
    // - 1 + 5 = 34.
    const int bottomLine = rowHeight > 0 ? int(viewport()->height() / rowHeight - 1 + firstLine) : firstLine;
    const int oldLength = document()->characterCount();

    // Return after the opening brace: a brace behind code counts from its line's indentation,
    // a brace of its own from its column.
    const QString braceLine = document()->findBlockByNumber(bodyStart - 1).text();
    const int brace = qMax(braceLine.indexOf(QLatin1Char('{')), 0);
    const QString bodyIndentation = (braceLine.left(brace).trimmed().isEmpty() ? Indenter::blanks(brace)
                                                                               : Indenter::getIndentation(braceLine))
                                    + m_indenter->indentUnit();
    QTextCursor cursor(document()->findBlockByNumber(bodyStart - 1));
    setTextCursor(cursor);
    // Ended by endMacro() at the end of the method. The returns above come before this line, so
    // each macro begun here is closed.
    undoStack()->beginHeaderMacro();
    if (bodyStart == bodyEnd) {
        // "header() { }": the closing brace goes onto a line of its own.
        const QString text = cursor.block().text();
        const int closing = text.lastIndexOf(QLatin1Char('}'));
        cursor.setPosition(cursor.block().position() + (closing >= 0 ? closing : text.size()));
        setTextCursor(cursor);
        insertText(QLatin1Char('\n') + Indenter::getIndentation(text));
        ++bodyEnd;
    }

    // The index in this list is also the number of the case that builds the value below, and
    // missing lines are added in this order. A change of one list needs the same change in the
    // other.
    const QStringList names = {QStringLiteral(".aname"), QStringLiteral(".aknam"), QStringLiteral(".adat"),
                               QStringLiteral(".adatv"), QStringLiteral(".size")};
    QVector<int> found(names.size(), 0);
    int left = names.size();
    for (int line = bodyStart; line < bodyEnd && left > 0; ++line) {
        const QString text = document()->findBlockByNumber(line - 1).text();
        if (text.trimmed().isEmpty())
            continue;
        for (int i = 0; i < names.size(); ++i) {
            if (found.at(i) == 0 && text.contains(names.at(i))) {
                found[i] = line;
                --left;
                break;
            }
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    const QString sizeLineEmpty = prefix + QStringLiteral("size  = '';");
    int insertAt = bodyEnd;
    for (int i = 0; i < names.size(); ++i) {
        const bool present = found.at(i) > 0;
        QTextCursor place(document()->findBlockByNumber((present ? found.at(i) : insertAt - 1) - 1));
        if (!present) {
            // The tree's blocks are those of the text before the renewal: a new line takes the
            // indentation of the one above, one level deeper right below the opening brace.
            const QString above = place.block().text();
            const QString indentation = insertAt - 1 <= bodyStart ? bodyIndentation : Indenter::getIndentation(above);
            place.movePosition(QTextCursor::EndOfBlock);
            setTextCursor(place);
            insertText(QLatin1Char('\n') + indentation);
        }
        QString value;
        switch (i) {
        case 0:
            value = prefix + QStringLiteral("aname = \"") + userText(4) + QStringLiteral("\";");
            break;
        case 1:
            value = prefix + QStringLiteral("aknam = \"") + userText(5) + QStringLiteral("\";");
            break;
        case 2:
            value = prefix + QStringLiteral("adat  = '") + now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("';");
            break;
        case 3:
            value = prefix + QStringLiteral("adatv = '") + now.toString(QStringLiteral("hh:mm")) + QStringLiteral("';");
            break;
        default: {
            // The size counts the text without the document's final separator. If the size line is
            // new, only its line break and indentation are in the text, so its own length is
            // added: with the prefix "dh." the line without digits has 14 characters, and 500
            // becomes 500 + 3 + 14 = 517.
            int length = document()->characterCount() - 1;
            if (!present)
                length += QString::number(length).size() + sizeLineEmpty.size();
            value = prefix + QStringLiteral("size  = '") + QString::number(length) + QStringLiteral("';");
            break;
        }
        }
        if (present) {
            const QString old = place.block().text();
            place.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            setTextCursor(place);
            // The whole line is replaced but its own indentation is kept, so a header indented by
            // hand stays that way.
            replaceText(old, Indenter::getIndentation(old) + value);
        } else {
            insertText(value);
            ++insertAt;
        }
    }

    // The comment's lines come from the parse made before this renewal. They still hold, because
    // the comment starts above the header and the new lines were added below it.
    const auto comment = m_syntaxBaum->findDocCommentBlock(1, 1);
    if (comment && comment->startLine() < headerLine) {
        QTextCursor change(document()->findBlockByNumber(qMax(comment->endLine() - 2, 0)));
        findChangeLine(change, comment->startLine());
        change.movePosition(QTextCursor::EndOfBlock);
        writeChangeEntry(change);
    }

    // Placing the cursor on the former last visible line first scrolls the view back to that
    // region. After that the cursor returns to its own place, moved by the growth of the text,
    // since the changes lie above it.
    QTextCursor back(document()->findBlockByNumber(qBound(0, bottomLine - 1, blockCount() - 1)));
    setTextCursor(back);
    back.setPosition(qBound(0, position + document()->characterCount() - oldLength, document()->characterCount() - 1));
    setTextCursor(back);
    undoStack()->endMacro();
}

// The shorter renewal for edit types without a header body: one change entry in the leading
// documentation comment. Without such a comment, or with a tree of another text, nothing is
// written. The cursor is moved on by the growth of the text, so it stays at the same word.
void AbfragenEditor::updateChangeEntry()
{
    if (!m_syntaxBaum || !m_syntaxBaum->describesDocument())
        return;
    const auto comment = m_syntaxBaum->findDocCommentBlock(1, 1);
    if (!comment)
        return;
    const int position = textCursor().position();
    const int oldLength = document()->characterCount();
    QTextCursor change(document()->findBlockByNumber(qMax(comment->endLine() - 2, 0)));
    findChangeLine(change, comment->startLine());
    change.movePosition(QTextCursor::EndOfBlock);
    undoStack()->beginHeaderMacro();
    writeChangeEntry(change);
    QTextCursor back(document());
    back.setPosition(qBound(0, position + document()->characterCount() - oldLength, document()->characterCount() - 1));
    setTextCursor(back);
    undoStack()->endMacro();
}

// Searches upwards from the cursor to the comment's first line, so the lowest entry, usually the
// latest, is found first. If there is none the cursor stays, and the caller writes at that place.
void AbfragenEditor::findChangeLine(QTextCursor &cursor, int firstLine) const
{
    for (QTextBlock block = cursor.block(); block.isValid() && block.blockNumber() + 1 >= firstLine;
         block = block.previous()) {
        if (block.text().contains(QLatin1String("@change"))) {
            cursor.setPosition(block.position());
            return;
        }
    }
}

// Renews the time of the entry at the cursor if it already names this user; otherwise it adds an
// entry below with the same indentation. Repeated saves by one person thus leave a single line.
void AbfragenEditor::writeChangeEntry(QTextCursor &cursor)
{
    const QString line = cursor.block().text();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const QString user = userText(4);
    const int change = line.indexOf(QLatin1String("@change "));
    if (change >= 0 && line.contains(user)) {
        // The time stamp follows directly after "@change ", which is 8 characters long. With the
        // tag at index 2 it covers 10 to 26, as the stamp has 16 characters. A shorter line limits
        // the end.
        const int from = change + 8;
        const int to = qMin(from + int(now.size()), int(line.size()));
        cursor.setPosition(cursor.block().position() + from);
        cursor.setPosition(cursor.block().position() + to, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        replaceText(line.mid(from, to - from), now);
        return;
    }
    cursor.movePosition(QTextCursor::EndOfBlock);
    setTextCursor(cursor);
    insertText(QLatin1Char('\n') + Indenter::getIndentation(line) + QStringLiteral("* @change ") + now
               + QLatin1Char(' ') + user);
}

bool AbfragenEditor::generateDocComment(int line, QString *text, int *cursorOffset)
{
    m_docCommentPending = false;
    // The indentation is copied before text grows, as each further line of the comment begins with
    // it.
    const QString s = *text;
    const QString lineText = document()->findBlockByNumber(line - 1).text();
    bool inside = false;
    Where where;
    where.file = getFilePath();
    // text already holds the first line's indentation.
    if (lineText.trimmed().startsWith(QLatin1Char('*'))) {
        *text += QStringLiteral(" * ");
    } else if (m_syntaxBaum && m_syntaxBaum->findFunctionNearLine(line, where, &inside)
               && where.functionLine - line <= 2) {
        const QString date = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        if (where.functionName == QLatin1String("header")) {
            *text += QStringLiteral(" * @brief  ");
            *cursorOffset = text->size();
            *text += QStringLiteral(" \n") + s + QStringLiteral(" * @file   ") + getFilePath() + QStringLiteral(" \n") + s
                     + QStringLiteral(" * @author ") + userText(4) + QStringLiteral(" \n") + s
                     + QStringLiteral(" * @date   ") + date + QLatin1Char('\n') + s + QStringLiteral(" */");
        } else {
            *text += QStringLiteral(" * @brief  ") + where.functionName;
            *cursorOffset = text->size();
            *text += QStringLiteral(" \n");
            // Points into a symbol table and not to a copy. The lock taken below therefore lasts
            // until the parameter lines have been written, and the copied map keeps the tables
            // themselves alive.
            const VeltMethodProxy *method = nullptr;
            const SyntaxBaum::TableMap tables = m_syntaxBaum->getSymbolTables();
            // A parse may be adding to the global table meanwhile.
            QReadLocker symbols(&m_syntaxBaum->symbolLock());
            for (const QSharedPointer<SourceSymbolTable> &table : tables) {
                // Methods are stored under the line of their function, so a direct lookup is
                // enough once the class matches. For another class a default iterator stands in;
                // it is not compared, as the test below checks the class name first.
                const auto found = table && table->className == where.className
                                       ? table->methods.constFind(where.functionLine)
                                       : QMap<int, VeltMethodProxy>::const_iterator();
                if (table && table->className == where.className && found != table->methods.constEnd()) {
                    method = &found.value();
                    break;
                }
            }
            if (method != nullptr) {
                for (const DeclarationEntry &parameter : method->parameters()) {
                    *text += s + QStringLiteral(" * @param  ") + (parameter.byReference ? QStringLiteral("*") : QString())
                             + parameter.name
                             + (parameter.typeName.isEmpty() ? QString() : QLatin1Char('(') + parameter.typeName + QLatin1Char(')'))
                             + QLatin1Char('\n');
                }
            } else {
                *text += s + QStringLiteral(" * @param  \n");
            }
            *text += s + QStringLiteral(" * @return \n") + s + QStringLiteral(" */");
        }
    } else {
        // Within a function no block is generated beyond an empty comment line, and the case is
        // logged. Outside, the log also names the next function found, to show why the one
        // expected was not near enough.
        if (inside) {
            log(getFilePath() + QStringLiteral(" Doxygengenerator hat versucht innerhalb einer Funktion zu generieren."),
                krsGlobals::Debug);
            *text += QStringLiteral(" * ");
        } else {
            Where next;
            QString nextFunction;
            if (m_syntaxBaum && m_syntaxBaum->findFunctionAtLine(line, next))
                nextFunction = QString::number(next.functionLine) + QLatin1Char(' ') + next.functionName;
            log(getFilePath() + QStringLiteral(" Doxygengenerator:") + QStringLiteral("In den zwei Zeilen nach '/**' (in Zeile ")
                    + QString::number(line) + QStringLiteral(") wurde keine Funktion gefunden. Generiere nur '@brief'")
                    + QStringLiteral(" nächste Funktion Zeile") + nextFunction,
                krsGlobals::Debug);
            *text += QStringLiteral(" * @brief  ");
        }
        *cursorOffset = text->size();
        *text += QStringLiteral(" \n") + s + QStringLiteral(" */");
    }
    textDocument()->countBracket(TextDocument::BlockComment, -1, textCursor().blockNumber() + 1, textCursor().positionInBlock());
    return true;
}

// Inserts a template chosen for a class. In the simple case it is the text with its comment and an
// indented new line. For an empty class a whole skeleton is written within one macro, so a single
// undo removes it.
void AbfragenEditor::insertClassTemplate(const QString &text, const QString &comment, bool emptyClass)
{
    const QString c = Indenter::blanks(TemplateIndentUnits * m_indenter->indentWidth()) + QStringLiteral("// ") + comment;
    if (!emptyClass) {
        insertText(text + c);
        m_indenter->indentNewLine();
        setFocus();
        return;
    }
    // Read before the first insertion, since the cursor's line is a different one after each of
    // them.
    const QString i = Indenter::getIndentation(textCursor().block().text());
    undoStack()->beginMacro(QStringLiteral("insert class"));
    insertText(i + QStringLiteral("class FE('") + text + QStringLiteral("')") + c + QStringLiteral(" \n"));
    insertText(QStringLiteral("{\n"));
    insertText(i + QStringLiteral("  LO()\n"));
    insertText(i + QStringLiteral("  {\n"));
    insertText(i + QStringLiteral("    return;\n"));
    insertText(i + QStringLiteral("  }\n"));
    insertText(i + QStringLiteral("}\n"));
    undoStack()->endMacro();
}

// ---- completion ----------------------------------------------------------------------------------

namespace {

bool isCompletionWordChar(QChar c)
{
    return c.isLetter() || c.isDigit() || c == QLatin1Char('_');
}

// The "[" that opens the index closed by the "]" at close, nested indexes skipped; -1 when
// none does.
int openingIndexBracket(const QString &line, int close)
{
    // Walks left and counts closing brackets up, opening ones down. In "a[b[1]]" from index 6 the
    // depth is 1, then 2 at index 5, back to 1 at index 3 and 0 at index 1, which is the answer.
    int depth = 0;
    for (int i = close; i >= 0; --i) {
        if (line.at(i) == QLatin1Char(']'))
            ++depth;
        else if (line.at(i) == QLatin1Char('[') && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

// Rebuilds the cursor from the stored block number and column. The column is limited to the length
// of the line, which may have become shorter since it was stored; an invalid block gives the
// cursor back as it is.
QTextCursor AbfragenEditor::completionStart() const
{
    QTextCursor start(document()->findBlockByNumber(m_startLine));
    if (start.block().isValid())
        start.setPosition(start.block().position() + std::min(m_startColumn, start.block().length() - 1));
    return start;
}

void AbfragenEditor::setCompletionStart(const QTextCursor &cursor)
{
    m_startLine = cursor.blockNumber();
    m_startColumn = cursor.positionInBlock();
}

QSharedPointer<GlobalSyntaxBaum> AbfragenEditor::parseService() const
{
    return m_globalSyntaxBaum.toStrongRef();
}

void AbfragenEditor::logDebug(const QString &text) const
{
    // The script editor writes its debug lines for its whole life.
    log(text, krsGlobals::Debug);
}

// Returns the word ending at position and moves position to the character before it, so that
// repeated calls read a chain from right to left. An index behind the name is skipped: in
// "ab.cd[3]" from 7 the result is "cd" and position becomes 2, the dot. Positions outside the line
// are pulled in first, and an empty line gives an empty word.
QString AbfragenEditor::wordBefore(const QString &line, int &position)
{
    if (position < 0)
        position = 0;
    if (position >= line.size()) {
        position = line.size() - 1;
        if (position < 0)
            return QString();
    }
    if (line.at(position) == QLatin1Char(']')) {
        position = openingIndexBracket(line, position) - 1;
        if (position < 0)
            return QString();
    }
    const int end = position;
    while (position >= 0 && isCompletionWordChar(line.at(position)))
        --position;
    // No word characters at all, or a word not beginning with a letter, counts as no name.
    // Position has moved in that case too, so a caller's loop does not stand still.
    if (position >= end || !line.at(position + 1).isLetter())
        return QString();
    return line.mid(position + 1, end - position);
}

bool AbfragenEditor::startCompletion()
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int e = cursor.positionInBlock() - 1;
    if (e < 0)
        return false;
    if (!m_completionActive)
        m_completionModel->clear();
    if (line.contains(QLatin1Char('.'))) {
        bool afterDot = false;
        QChar c = line.at(e);
        if (c == QLatin1Char('.')) {
            afterDot = true;
            if (--e < 0)
                return false;
            c = line.at(e);
        }
        if (c == QLatin1Char(']')) {
            e = openingIndexBracket(line, e) - 1;
            if (e < 0)
                return false;
            c = line.at(e);
        }
        if (!isCompletionWordChar(c))
            return false;
        // Reads the dotted chain backwards. For "abc.de.fg" the qualifiers become "fg" and "de",
        // in this order, and "abc" remains as the designator. A dot directly before the cursor was
        // already stepped over and is reported through afterDot.
        QString designator = wordBefore(line, e);
        QStringList qualifiers;
        // Each step moves left, so a line of dots ends too.
        while (e >= 0 && line.at(e) == QLatin1Char('.')) {
            qualifiers << designator;
            if (--e < 0) {
                designator.clear();
                break;
            }
            designator = wordBefore(line, e);
        }
        const QSharedPointer<GlobalSyntaxBaum> service = parseService();
        if (!service)
            return false;
        QString error;
        // While this is set, a request by the tree for unknown fields is sent on to the server by
        // this editor. It is cleared right after the call, so that queries of other views on the
        // same tree cause no request here.
        m_askingTree = true;
        const bool completed = service->collectCompletions(m_syntaxBaum, cursor.blockNumber() + 1, designator, afterDot,
                                                           qualifiers, m_completionModel, &error);
        m_askingTree = false;
        if (completed) {
            // Opened with the model kept, as the collection has just filled it; filling it anew
            // would replace the fields by the general proposals.
            openCompletion(true);
            if (m_completionModel->rowCount() > 0 && m_completionModel->proposalCount() != 0) {
                logDebug(QStringLiteral("Vervollst.: vervollstaendige sbz ") + designator + QLatin1Char('.')
                         + qualifiers.join(QLatin1Char('.')) + QStringLiteral(" (zeige ")
                         + QString::number(m_completionModel->rowCount()) + QStringLiteral(" Ergebnisse)"));
                showCompletionPopup();
                return true;
            }
            closeCompletion();
            logDebug(QStringLiteral("Vervollst.: vervollstaendigung abgebrochen. Liste wurde leer-gefiltert."));
            return false;
        }
        if (!error.isEmpty()) {
            const InteractionModel issue(context() != nullptr ? context()->tr(CompletionErrorText, CompletionTextGroup)
                                                              : QString(),
                                         error, krsGlobals::Information);
            emit showIssueIntern(issue);
            logDebug(issue.title() + QLatin1Char(' ') + issue.getText());
        }
        return false;
    }
    // Documentation tags after an "@" inside a "/**" comment.
    const int g = line.indexOf(QLatin1Char('@'));
    if (g < 0 || g > e || !line.trimmed().startsWith(QLatin1Char('*')))
        return false;
    QTextBlock block = cursor.block();
    while (block.text().trimmed().startsWith(QLatin1Char('*')) && block.blockNumber() > 0)
        block = block.previous();
    if (block.text().trimmed().startsWith(QLatin1String("/**"))) {
        m_completionModel->addDocTagProposals();
        m_completionModel->setFilterWord(line.mid(g, e - g));
        if (m_completionModel->rowCount() > 0)
            openCompletion(false);
    }
    return false;
}

// Starts a completion. With keepModel the caller has filled the model already; otherwise the
// general proposals are collected here. The popup itself is not shown yet, which is left to
// showCompletionPopup once the filter is set.
void AbfragenEditor::openCompletion(bool keepModel)
{
    m_completionActive = true;
    // After a lookup of a record designator the start stays at the word that was pointed at, not
    // at the text cursor, while the server's fields are awaited.
    if (!m_startCursorFixed)
        setCompletionStart(textCursor());
    if (!keepModel) {
        const QSharedPointer<GlobalSyntaxBaum> service = parseService();
        // The project's notices while it collects for this editor are this editor's.
        const QMetaObject::Connection told =
            service ? connect(service.data(), &GlobalSyntaxBaum::showIssueIntern, this,
                              [this](const InteractionModel &issue) {
                                  log(issue.title() + QLatin1Char(' ') + issue.getText(),
                                      krsGlobals::MessageType(issue.type()));
                                  emit showIssueIntern(issue);
                              })
                    : QMetaObject::Connection();
        m_completionModel->fillProposals(service.data(), m_syntaxBaum, textCursor(), getFilePath());
        // The service is shared by all editors, so the connection lasts just for this one
        // collection. Left in place, notices meant for other editors would appear here, and once
        // more with each completion.
        disconnect(told);
    }
    m_completionModel->setCaseSensitive(true);
    logDebug(QStringLiteral("Vervollst.: autoverv. gestartet"));
    if (m_completionView->model() != m_completionModel)
        m_completionView->setModel(m_completionModel);
}

// Resets the whole state of the completion: flag, navigation, popup and rows. The navigation flag
// matters for the next popup, in which typed letters have to go to the text again.
void AbfragenEditor::dropCompletion()
{
    m_completionActive = false;
    m_popupNavigating = false;
    m_completionView->hide();
    m_completionModel->clear();
}

void AbfragenEditor::closeCompletion()
{
    dropCompletion();
}

bool AbfragenEditor::cancelCompletion()
{
    if (!m_completionActive)
        return false;
    closeCompletion();
    return true;
}

// Decides on a key while the completion is open and returns true if the editor still has to
// process it. A period or "[" ends the current name and is then typed; Escape just closes the
// list.
bool AbfragenEditor::completionKeyPress(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Period:
    case Qt::Key_BracketLeft:
        closeCompletion();
        return true;
    case Qt::Key_Escape:
        closeCompletion();
        return false;
    case Qt::Key_Backspace: {
        const QTextCursor cursor = textCursor();
        const int column = cursor.positionInBlock();
        // Looks at the character about to be deleted. Removing the dot takes away what the fields
        // belong to, so the completion closes. At the start of a line there is no character to
        // look at, and it is dropped as well.
        if (column == 0)
            dropCompletion();
        else if (cursor.block().text().at(column - 1) == QLatin1Char('.'))
            closeCompletion();
        return true;
    }
    case Qt::Key_Space:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A popup filtered to nothing is out of sight: the keys are the text's again.
        if (!m_completionView->isVisible()) {
            closeCompletion();
            return true;
        }
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
            m_popupNavigating = true;
        m_completionView->handleKey(event);
        return false;
    default:
        // Typed characters go to the text and narrow the list until the person has moved in it
        // with the arrow keys. From then on the list gets the keys itself.
        if (!m_popupNavigating)
            return true;
        m_completionView->handleKey(event);
        return false;
    }
}

// The completion belongs to one line and to the text from its start column on. A cursor on another
// line or left of that column ends it, and the answer true tells the caller not to filter any
// more.
bool AbfragenEditor::leftCompletionStart()
{
    const QTextCursor cursor = textCursor();
    if (cursor.blockNumber() == m_startLine && cursor.positionInBlock() >= m_startColumn)
        return false;
    dropCompletion();
    return true;
}

// Takes the word left of the cursor as the new filter. If the character there belongs to no word
// but there was a filter before, a word has just been ended, and the completion is started anew
// for the new place.
void AbfragenEditor::updateCompletionFilter()
{
    const QString old = m_completionModel->getFilterWord();
    QString word;
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int p = cursor.positionInBlock() - 1;
    if (p >= 0) {
        if (isCompletionWordChar(line.at(p))) {
            word = wordBefore(line, p);
        } else if (!old.isEmpty()) {
            closeCompletion();
            startCompletion();
        }
    }
    logDebug(QStringLiteral("Vervollst.: altes filterwort = '") + old + QStringLiteral("', neues filterwort ='")
             + word + QLatin1Char('\''));
    m_completionModel->setFilterWord(word);
    // Three outcomes: with rows the popup is shown; with none but an earlier filter it is hidden
    // and the completion stays open; with none and no earlier filter there was nothing to offer,
    // and it ends.
    if (m_completionModel->rowCount() > 0) {
        showCompletionPopup();
    } else if (!old.isEmpty()) {
        // Still open: deleting characters widens the list again.
        logDebug(QStringLiteral("Vervollst.: leergefiltert"));
        m_completionView->hide();
    } else {
        logDebug(QStringLiteral("Vervollst.: keine vervollständigung"));
        dropCompletion();
    }
    setFocus();
}

// Places the popup below the start of the completed word, not below the cursor, so it stands still
// while typing goes on. It moves above the line or shrinks if there is too little room.
void AbfragenEditor::showCompletionPopup()
{
    if (m_completionView->model() != m_completionModel)
        m_completionView->setModel(m_completionModel);
    const QPoint p = cursorRect(completionStart()).bottomLeft();
    m_completionView->fitToContents();
    const int vh = viewport()->height();
    const int vw = viewport()->width();
    int x = p.x();
    int y = p.y();
    int w = m_completionView->width();
    int h = m_completionView->height();
    if (p.y() + h > vh) {
        const QTextBlock first = firstVisibleBlock();
        const int lineHeight = first.isValid() ? qRound(blockBoundingRect(first).height()) : 0;
        // With a viewport of 400, the line's bottom at 300, rows of 20 and a popup of 150, the
        // lower edge would be 450, so it goes above to 300 - 150 - 20 = 130. A popup of 350 fits
        // on neither side; it then starts at 0 and is cut to 280.
        y = p.y() - h - lineHeight;
        if (y < 0) {
            // The larger half; above the line it ends where the line starts, so the typed
            // line stays in sight.
            if (p.y() >= vh * 0.5) {
                y = 0;
                h = p.y() - lineHeight;
            } else {
                y = p.y();
                h = vh - p.y();
            }
        }
    }
    // Too wide for the room at the right, the popup is made narrower first. Below 4.5 units that
    // stops, as the entries would hardly be readable, and its left edge moves left instead.
    if (x + lineNumberAreaWidth() + w > vw) {
        w = vw - p.x();
        const int least = int(m_completionView->unitWidth() * 4.5);
        if (w < least) {
            const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
            w = least;
            x = extent + vw - least;
        }
    }
    m_completionView->resize(w, h);
    // Until the person moves in the list, Return takes its first proposal, however the list
    // was narrowed and whatever took the focus meanwhile.
    if (!m_popupNavigating || !m_completionView->currentIndex().isValid())
        m_completionView->makeFirstProposalCurrent();
    // Viewport coordinates into the editor's, whose child the popup is.
    x += viewport()->x();
    y += viewport()->y();
    if (m_completionView->isVisible()) {
        m_completionView->move(x, y);
        m_completionView->update();
    } else {
        m_completionView->showAt(x, y);
    }
}

// Uses the completion popup for the templates of this edit type. The empty filter shows all of
// them, whatever word stands before the cursor. Without templates the state is reset, so no
// completion without rows remains open.
void AbfragenEditor::showTemplates()
{
    const QList<QPair<QString, QString>> templates =
        m_templateStore ? m_templateStore->getTemplates(editType()) : QList<QPair<QString, QString>>();
    // Templates replace whatever an open completion offered.
    m_completionModel->clear();
    m_completionActive = true;
    setCompletionStart(textCursor());
    m_completionView->setModel(m_completionModel);
    for (const auto &entry : templates)
        m_completionModel->addTypeDefinitionProposal({entry.first, entry.second});
    m_completionModel->setFilterWord(QString());
    if (m_completionModel->rowCount() == 0) {
        dropCompletion();
        return;
    }
    showCompletionPopup();
}

// Shows the fields of a record designator at the given place. If they are not known yet, the
// tree's question leads to requestSbzFelder during the call; the result is then false, and the
// popup appears with the server's answer in takeFieldAnswer. Returns true only when the popup is
// shown at once.
bool AbfragenEditor::completeRecordDesignatorAt(const QTextCursor &start, const QString &word)
{
    const QSharedPointer<GlobalSyntaxBaum> service = parseService();
    if (!service || m_syntaxBaum == nullptr || word.isEmpty())
        return false;
    if (m_completionActive)
        closeCompletion();
    m_completionModel->clear();
    setCompletionStart(start);
    m_startCursorFixed = true;
    CompletionContext completion;
    completion.fileType = m_syntaxBaum->fileType();
    completion.model = m_completionModel;
    completion.word = word;
    QString designator;
    // If the service finds a designator for the word, its name replaces the word in the query;
    // otherwise the word is used as written.
    if (service->findRecordDesignator(word, completion.fileType, &designator))
        completion.word = designator;
    completion.trees = &service->trees();
    QStringList visited;
    QString message;
    m_askingTree = true;
    const bool completed = m_syntaxBaum->completeRecordDesignator(completion, &visited, &message);
    m_askingTree = false;
    bool shown = false;
    if (completed) {
        openCompletion(true);
        if (m_completionModel->rowCount() > 0) {
            showCompletionPopup();
            shown = true;
        } else {
            closeCompletion();
        }
    }
    // The start stays where it was put only for the fields the server is asked for.
    if (!m_pendingSbzRequest)
        m_startCursorFixed = false;
    return shown;
}

// Puts the chosen proposal in place of the word typed so far. Category rows are headings and
// cannot be chosen; the popup stays open for them.
void AbfragenEditor::processVervollstaendigungChosen()
{
    const QModelIndex current = m_completionView->currentIndex();
    if (!current.isValid() || m_completionModel->isCategoryRow(current))
        return;
    // A text shown read-only (too large, or the server's) is not changed by a choice either.
    if (isReadOnly()) {
        dropCompletion();
        return;
    }
    int nameLength = 0;
    const QString text = m_completionModel->chosenText(current, &nameLength);
    const QString word = m_completionModel->getFilterWord();
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    const int end = cursor.position();
    // The word to replace is as long as the filter and ends at the cursor. It must not reach over
    // the start of the line, where the replacement would take the line break with it.
    const int begin = std::max(cursor.block().position(), end - int(word.size()));
    cursor.setPosition(begin);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    if (cursor.hasSelection())
        replaceText(cursor.selectedText(), text, false);
    else
        insertText(text);
    dropCompletion();
    QTextCursor after = textCursor();
    // The cursor goes behind the first nameLength characters of the inserted text, not to its end.
    // With the word beginning at 10 and a length of 8 it stands at 18, where arguments can be
    // typed if more text follows.
    after.setPosition(std::min(begin + nameLength, document()->characterCount() - 1));
    setTextCursor(after);
    setFocus();
}

// Asks the server for the fields of a designator and keeps the request. Its tag goes along, so
// that takeFieldAnswer can tell the awaited answer from another; the flag also keeps the start of
// the completion in place until then.
void AbfragenEditor::requestSbzFelder(const CompleteSBZ &sbz)
{
    bcallTyp event = editorEvent(KindDesignatorFields);
    put<quint32>(event, EventRecord::Element, quint32(sbz.tag));
    // The limit applies to bytes in the server's encoding, so the name is converted first and cut
    // afterwards. Cutting the text before that could still give more bytes than the field holds.
    const QByteArray name = krsGlobals::toServerBytes(sbz.designator).left(EventRecord::TextSize);
    std::memcpy(event.bytes + EventRecord::Text, name.constData(), size_t(name.size()));
    emit sendEvent(event);
    m_pendingSbzRequest = true;
    m_pendingSbz = sbz;
    log(QStringLiteral("Vervollst.: frage felder an (sbz= ") + sbz.designator + QLatin1Char(')'), krsGlobals::Debug);
}

// Takes one record of a field answer. Each record passes its fields to the structure store; the
// last one, if it carries the awaited tag, resumes the query that had to wait. A record that is
// not of the expected class sets the error text and returns false.
bool AbfragenEditor::takeFieldAnswer(const ZWQobject &record, QString &errMessage)
{
    const auto *answer = dynamic_cast<const ZWQsdataEDF *>(&record);
    if (answer == nullptr) {
        errMessage = QStringLiteral("Feldliste ohne Felder (evnr = ") + QString::number(editorNumber())
                     + QLatin1Char(')');
        return false;
    }
    const quint8 flags = record.value<quint8>(FieldAnswerFlags);
    const bool first = (flags & FieldAnswerFirst) != 0;
    const bool last = (flags & FieldAnswerLast) != 0;
    const int tag = int(record.value<quint32>(FieldAnswerTag));
    if (first)
        openCompletion(true);
    m_completionModel->clearRows();
    const QList<QSharedPointer<RecordDesignatorField>> fields = answer->fields();
    log(QStringLiteral("empfange ") + QString::number(fields.size()) + QStringLiteral(" felder für ")
            + m_pendingSbz.designator,
        krsGlobals::Debug);
    for (int i = 0; i < fields.size(); ++i) {
        // The last argument is true for the first field of the whole answer only, not for the
        // first of each record, so the store can tell the beginning of a list from its
        // continuation.
        if (m_structureStore)
            m_structureStore->updateDesignator(fields.at(i), tag, first && i == 0);
        m_completionModel->addFieldProposal(*fields.at(i));
    }
    bool shown = true;
    if (m_pendingSbzRequest && tag == m_pendingSbz.tag && last) {
        // The fields shown so far were provisional. The resumed query fills the model itself, now
        // with the designator's fields in the store, and takes the original question with its
        // qualifiers into account.
        m_completionModel->clear();
        log(QStringLiteral("vervollständige ") + m_pendingSbz.designator + QStringLiteral(" nach erhalt der felder"),
            krsGlobals::Debug);
        const QSharedPointer<GlobalSyntaxBaum> service = parseService();
        m_askingTree = true;
        shown = service && service->resumeCompletion(m_pendingSbz, m_completionModel);
        m_askingTree = false;
        // The answer has come, so the next completion may again begin at the text cursor, and a
        // later record with the same tag does not resume the query a second time.
        m_startCursorFixed = false;
        m_pendingSbzRequest = false;
    } else {
        m_completionModel->setFilterWord(QString());
    }
    // A popup with the completion closed would stay with no key that closes it.
    if (shown && m_completionActive)
        showCompletionPopup();
    return true;
}
