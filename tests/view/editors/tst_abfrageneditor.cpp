/*
 * Tests AbfragenEditor as a shown widget, with hand-made server records going in and the events it
 * sends coming out. The helpers at the top write and read those records by byte offset. open()
 * shows an editor on a given text next to a syntax tree without a parser behind it, and parsed()
 * plays the parser by handing a made-up result to that tree and reporting it to the editor. The
 * tests then look at line marks, folds, colours, pictures and sent events. cleanup() runs after
 * every test function, so no editor outlives its test; parsesThroughTheEditorManager alone goes
 * through a real EditorVerwalter and its parser thread.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "controller/appcontroller.h"
#include "engine/dynamiczwstyle.h"
#include "records/zwqrecords.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parseresult.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/veltmethodproxy.h"
#include "utilitys/readablecolor.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/undostack.h"
#include "view/editors/velthighlighter.h"
#include "view/editors/veltmeldunglist.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 ScriptWindow = 71;

// Builds the record that describes the edit window. The tests rely on two bytes: 8 holds the edit
// type and 10 the option bits, of which 0x01 gives the gutter its line numbers and 0x02 adds a
// column one icon wide. The three texts from 312 on lie end to end: 312 + 128 = 440, 440 + 256 =
// 696, 696 + 256 = 952, where the window part begins.
QByteArray scriptRecord(quint8 options, quint8 editType, const QByteArray &errorIcon = QByteArray())
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(editType);
    record[10] = char(options);
    setTextField(record, 88, 32, errorIcon);
    setTextField(record, 152, 32, "warn");
    setTextField(record, 216, 32, "bp");
    setTextField(record, 312, 128, "m.vlt");
    setTextField(record, 440, 256, "srv/m.vlt");
    setTextField(record, 696, 256, "m.vlt");
    const QByteArray window = TestRecords::window(ScriptWindow, 8, 0x03, 0x04, "m.vlt", {});
    // The window part is a window record without its first 48 bytes. Its 3080 bytes fill the
    // record exactly: 952 + 3080 = 4032.
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

// The text starts at byte 20, and the record is sized to it, so its length alone tells where the
// text ends. The window number at 8 has to be that of the editor.
QByteArray textChunk(const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, ScriptWindow);
    record[19] = char(5);
    record.replace(20, bytes.size(), bytes);
    return record;
}

// A command for one line: the function code in byte 12, the line as a 32-bit number at 16.
// Commands that concern no line are sent with 0.
QByteArray editFunction(quint8 function, qint32 line)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    record[12] = char(function);
    setField<qint32>(record, 16, line);
    return record;
}

QByteArray editList(quint8 function, const QList<qint32> &lines)
{
    QByteArray record = TestRecords::record('s', 11, 4024);
    record[8] = char(function);
    setField<qint32>(record, 20, lines.size());
    for (int i = 0; i < lines.size(); ++i)
        setField<qint32>(record, 24 + 4 * i, lines.at(i));
    return record;
}

QSharedPointer<VeltMeldungProxy> message(char type, int line, int row, const QByteArray &text = "msg")
{
    // Row layout of the compiler-message list: the type letter at 1, six digits of the line,
    // the text from byte 274.
    QByteArray bytes(VeltMeldungProxy::RowSize, '\0');
    bytes[1] = type;
    bytes.replace(2, 6, QByteArray::number(line).rightJustified(6, '0'));
    bytes.replace(274, text.size(), text);
    auto proxy = QSharedPointer<VeltMeldungProxy>::create(bytes);
    // The row number is not part of the row's bytes. The tests use it to tell messages apart, as
    // it is what compilerErrorChosen reports.
    proxy->setRowNumber(row);
    return proxy;
}

// Reads a list event by the layout that editList() writes: count at 20, lines from 24. The bytes
// are copied out because a number inside a byte array need not be aligned for its type.
QList<qint32> listedLines(const bcallTyp &event)
{
    QList<qint32> lines;
    qint32 count = 0;
    std::memcpy(&count, event.bytes + 20, 4);
    for (int i = 0; i < count; ++i) {
        qint32 line = 0;
        std::memcpy(&line, event.bytes + 24 + 4 * i, 4);
        lines << line;
    }
    return lines;
}

// Picks the events of one kind out of all that were sent, keeping their order: byte 4 holds the
// group letter, byte 5 the number. The cast to quint8 keeps a number above 127 from being compared
// as a negative one where char is signed. For the lists, group 'c' and number 6, byte 8 then tells
// folds (3) from breakpoints (2).
QList<bcallTyp> sentOfKind(const QSignalSpy &spy, char group, int number)
{
    QList<bcallTyp> found;
    for (const auto &arguments : spy) {
        const auto event = arguments.at(0).value<bcallTyp>();
        if (event.bytes[4] == group && quint8(event.bytes[5]) == number)
            found << event;
    }
    return found;
}

} // namespace

// The members are one editor and what it works on. The editor is given plain pointers to the
// record and the tree, so both have to stay in place while it lives. The fixture alone serves all
// tests, which means that whatever a test changes in its context is still there for the next one.
class TstAbfragenEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void parseRequestedHalfASecondAfterTheLastChange();
    void openDocCommentHoldsTheParse();
    void resultOfAnotherEditorChangesNothing();
    void designatorsAskedAtEveryResult();
    void localDefinitionsReachTheHighlighter();
    void correctedEditTypeReachesTheTree();
    void resultMarksTodosAndRefolds();
    void foldHidesInnerLines();
    void foldingTwiceHidesNothingMore();
    void blocksWithoutInnerLinesDoNotFold();
    void unfoldingOuterKeepsInnerFolded();
    void toggleSendsFoldList();
    void toggleWhileModifiedSendsNothing();
    void cursorSentIntoAFoldOpensIt();
    void linesShownBelowAFoldAreColoured();
    void partnerBracesHighlighted_data();
    void partnerBracesHighlighted();
    void tokenColoursAreReadable();
    void marksMoveWithInsertedLines();
    void breakpointsAndDebugPositions();
    void breakpointList();
    void foldListBeforeTheFirstResult();
    void foldListReplacesTheKnownFolds();
    void realSaveSendsFoldsAndBreakpoints();
    void compilerMessagesMarkTheirLines();
    void compilerMessageRemovedKeepsParserMark();
    void removedMessageTakesItsLineColourAway();
    void showingMovesToTheFirstMarkedLine();
    void markerClickListsOrReports();
    void markerClicksKeepOneListModel();
    void compilerMessagesMoveWithTheirMarks_data();
    void compilerMessagesMoveWithTheirMarks();
    void parserErrorsMarkAndClear();
    void parserErrorsFollowTheLimitOfCompilerMarks();
    void toolTipShowsTheErrorUnderThePointer();
    void errorWavesOfALongLineStayUnderTheirErrors();
    void gutterWidthFollowsTheOptions();
    void gutterPressGoesToItsLine_data();
    void gutterPressGoesToItsLine();
    void gutterNumbersAreWhole();
    void templatesRequestedOncePerApplication();
    void methodAndSearchJumps();
    void messageListGeometry();
    void messageListTakesTheProgramStyle();
    void resizeAsksForNewLinesOnly();
    void parsesThroughTheEditorManager();

private:
    AbfragenEditor *open(quint8 options, quint8 editType, const QString &text);
    void parsed(const ParseResult &result);
    ParseResult blocks(const QList<QList<int>> &spans) const;
    void place(int line, int column);

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<SyntaxBaum> m_tree;
    QSharedPointer<TemplateStore> m_templates;
    std::unique_ptr<AbfragenEditor> m_editor;
};

void TstAbfragenEditor::initTestCase()
{
    // QSignalSpy stores the arguments of a signal as variants, and the tests take these two types
    // back out of them.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
}

// Runs after each test function and is also called inside tests that open several editors in turn.
// The editor goes first, before the tree and the record it points at.
void TstAbfragenEditor::cleanup()
{
    m_editor.reset();
    m_tree.reset();
    m_record.reset();
}

AbfragenEditor *TstAbfragenEditor::open(quint8 options, quint8 editType, const QString &text)
{
    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, scriptRecord(options, editType, "err"));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_templates = QSharedPointer<TemplateStore>::create();
    m_editor = std::make_unique<AbfragenEditor>(context, int(ScriptWindow), edit, nullptr, m_templates);
    // File type 42 belongs to edit type 1, the one that all callers of open() pass. A test opening
    // with another edit type would get a tree that does not fit its editor.
    m_tree = std::make_unique<SyntaxBaum>(int(ScriptWindow), 42, 1, QStringLiteral("srv/m.vlt"), nullptr,
                                          context, false);
    // Connected before the text arrives, because the editor asks for its tree when it processes
    // the text. With the editor as context object the connection ends together with it.
    connect(m_editor.get(), &AbfragenEditor::syntaxBaumRequested, m_editor.get(),
            [this]() { m_editor->setSyntaxBaum(m_tree.get()); });
    m_editor->setParseServiceConnected(true);
    m_editor->setDataTransfer(edit);
    m_editor->applyDesign();
    m_editor->resize(500, 400);
    m_editor->show();
    const auto record = ClientRecords::make(context, textChunk(text.toLatin1()));
    QString error;
    m_editor->processDataRecord(*record, error);
    return m_editor.get();
}

ParseResult TstAbfragenEditor::blocks(const QList<QList<int>> &spans) const
{
    ParseResult result;
    for (const QList<int> &span : spans)
        result.braceBlocks << QSharedPointer<AbfragenBlock>::create(span.at(0), span.at(1), span.at(2), span.at(3));
    return result;
}

// The tree has to hold the result before the change is reported: the report carries only the
// window number and an error text, and the editor fetches the rest from the tree.
void TstAbfragenEditor::parsed(const ParseResult &result)
{
    m_tree->takeParseResult(result, nullptr);
    m_editor->processSyntaxbaumChanged(ScriptWindow, QString(), false);
}

// Lines count from 1 here and blocks from 0, hence the subtraction. The column is the number of
// characters left of the cursor; one larger than the line is long would carry the cursor on into
// the next line.
void TstAbfragenEditor::place(int line, int column)
{
    QTextCursor cursor(m_editor->document()->findBlockByNumber(line - 1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    m_editor->setTextCursor(cursor);
}

// Gives exactly count lines, from "x1 = 1;" onwards, since the text has no line break at its end.
// The number in a line is the line's own number, which makes failures easy to read.
static QString numbered(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("x%1 = %1;").arg(i);
    return lines.join(QLatin1Char('\n'));
}

void TstAbfragenEditor::parseRequestedHalfASecondAfterTheLastChange()
{
    AbfragenEditor *editor = open(0, 1, numbered(5));
    QSignalSpy requests(editor, &AbfragenEditor::requestStartTask);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A);
    QTest::qWait(300);
    QTest::keyClick(editor, Qt::Key_B);
    QTest::qWait(300);
    // 600 ms after the first key and 300 ms after the second there is still no request. Had the
    // second key not restarted the wait, one would have come at 500 ms; it is now due at about 800
    // ms.
    QCOMPARE(requests.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 2000);
    QCOMPARE(requests.first().at(0).toInt(), 1);
    QCOMPARE(requests.first().at(1).toUInt(), ScriptWindow);
    QCOMPARE(requests.first().at(2).toString(), QStringLiteral("srv/m.vlt"));
    // Longer than the half second of waiting, so a second request caused by the same two keys
    // would show up here.
    QTest::qWait(700);
    QCOMPARE(requests.count(), 1);
}

void TstAbfragenEditor::openDocCommentHoldsTheParse()
{
    AbfragenEditor *editor = open(0, 1, numbered(5));
    QSignalSpy requests(editor, &AbfragenEditor::requestStartTask);
    editor->setDocCommentPending(true);
    editor->insertText(QStringLiteral("/**"));
    // More than twice the usual wait: the request is held back, not merely late. The click into
    // the text then ends the pending state and sets it free.
    QTest::qWait(1200);
    QCOMPARE(requests.count(), 0);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    QVERIFY(!editor->isDocCommentPending());
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 2000);
}

void TstAbfragenEditor::resultOfAnotherEditorChangesNothing()
{
    AbfragenEditor *editor = open(0x01, 1, numbered(5));
    ParseResult result = blocks({{1, 5, 4, 1}});
    result.todoPositions << SharedAbfragenPosition::create(2, 3, 0);
    m_tree->takeParseResult(result, nullptr);
    editor->processSyntaxbaumChanged(ScriptWindow + 1, QString(), false);
    QVERIFY(!editor->lineMarkMap().contains(2, AbfragenEditor::TodoMark));
    editor->processSyntaxbaumChanged(ScriptWindow, QString(), false);
    QVERIFY(editor->lineMarkMap().contains(2, AbfragenEditor::TodoMark));
}

void TstAbfragenEditor::designatorsAskedAtEveryResult()
{
    m_fixture->context()->loadModels();
    AbfragenEditor *editor = open(0, 1, QStringLiteral("kunde = 1;"));
    QList<int> asked;
    // The source is handed the file type, 42, and not edit type 1. It is asked again at the second
    // result although nothing has changed, so designators that were added in the meantime are
    // picked up.
    editor->setRecordDesignatorSource([&asked](int fileType) {
        asked << fileType;
        return QStringList({QStringLiteral("kunde")});
    });
    parsed(blocks({}));
    parsed(blocks({}));
    QCOMPARE(asked, QList<int>({42, 42}));
    editor->highlighter()->highlight(0, 1);
    // The highlighter puts its colours into the block's layout and not into the document, so they
    // have to be read from there.
    const auto formats = editor->document()->firstBlock().layout()->formats();
    QVERIFY(!formats.isEmpty());
    QCOMPARE(formats.first().format, editor->highlighter()->format(VeltHighlighter::TypeDefinition));
}

// A structure declared inside a method is coloured as a type definition within its method's
// lines, and as any name outside them.
void TstAbfragenEditor::localDefinitionsReachTheHighlighter()
{
    m_fixture->context()->loadModels();
    AbfragenEditor *editor = open(0, 1, QStringLiteral("Posten = 1;\nPosten = 2;\nPosten = 3;"));
    ParseResult result = blocks({});
    result.localDefinitionLines.insert(QStringLiteral("Posten"), ParseResult::MethodSpan(2, 3));
    parsed(result);
    editor->highlighter()->highlight(0, 3);
    const auto formatOfLine = [editor](int line) {
        const auto formats = editor->document()->findBlockByNumber(line - 1).layout()->formats();
        // A line without any format counts as plain, so it can be compared like the others.
        return formats.isEmpty() ? QTextCharFormat() : formats.first().format;
    };
    const QColor definition = editor->highlighter()->format(VeltHighlighter::TypeDefinition).foreground().color();
    QCOMPARE(formatOfLine(2).foreground().color(), definition);
    QVERIFY(formatOfLine(1).foreground().color() != definition);
    QVERIFY(formatOfLine(3).foreground().color() != definition);
}

// The server names another edit type for the source: the tree's next parse reads it so, also
// when the tree is registered only afterwards.
void TstAbfragenEditor::correctedEditTypeReachesTheTree()
{
    AbfragenEditor *editor = open(0, 1, QStringLiteral("x = 1;"));
    editor->setEditType(2);
    QCOMPARE(editor->fileType(), 43);
    // The names differ between the two classes. The editor's fileType() gives the mapped number,
    // 43 for edit type 2, whereas the tree's fileType() gives the edit type itself and
    // mappedEditType() the 43.
    QCOMPARE(m_tree->fileType(), 2);
    QCOMPARE(m_tree->mappedEditType(), 43);

    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, scriptRecord(0, 1, "err"));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(ScriptWindow), edit, nullptr, m_templates);
    // This second editor is not connected to a tree, so the spy alone receives the request. It is
    // asked for once, as the text arrives, and carries the type set beforehand: 3 with 44, not the
    // 1 that stands in the record.
    QSignalSpy asked(m_editor.get(), &AbfragenEditor::syntaxBaumRequested);
    m_editor->setEditType(3);
    m_editor->setDataTransfer(edit);
    const auto record = ClientRecords::make(context, textChunk("x = 1;"));
    QString error;
    m_editor->processDataRecord(*record, error);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(1).toInt(), 3);
    QCOMPARE(asked.first().at(2).toInt(), 44);
}

void TstAbfragenEditor::resultMarksTodosAndRefolds()
{
    AbfragenEditor *editor = open(0x01, 1, numbered(10));
    QSignalSpy issues(editor, &AbfragenEditor::showIssue);
    ParseResult result = blocks({{2, 5, 6, 1}});
    result.todoPositions << SharedAbfragenPosition::create(8, 3, 0) << SharedAbfragenPosition::create(8, 9, 0);
    parsed(result);
    QCOMPARE(editor->lineMarkMap().values(8), QList<int>({1, 1}));
    QVERIFY(editor->setBlockFolded(2, true));
    // A new parse with the same block keeps it folded; an error is shown with the path.
    m_tree->takeParseResult(result, nullptr);
    editor->processSyntaxbaumChanged(ScriptWindow, QStringLiteral("kaputt(retc=3)"), false);
    QVERIFY(!editor->document()->findBlockByNumber(3).isVisible());
    QCOMPARE(issues.count(), 1);
    QVERIFY(issues.first().at(0).value<InteractionModel>().getText().endsWith(QStringLiteral("srv/m.vlt: kaputt(retc=3)")));
    // TODOs gone from the next result take their marks along.
    parsed(blocks({}));
    QVERIFY(!editor->lineMarkMap().contains(8));
}

void TstAbfragenEditor::foldHidesInnerLines()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    parsed(blocks({{3, 5, 7, 1}}));
    QVERIFY(editor->setBlockFolded(3, true));
    QTextDocument *document = editor->document();
    QVERIFY(document->findBlockByNumber(2).isVisible());
    for (int line = 4; line <= 6; ++line)
        QVERIFY(!document->findBlockByNumber(line - 1).isVisible());
    QVERIFY(document->findBlockByNumber(6).isVisible());
    QCOMPARE(m_tree->getFoldLines(-1), QList<int>({3}));
    QVERIFY(editor->setBlockFolded(3, false));
    for (int line = 1; line <= 10; ++line)
        QVERIFY(document->findBlockByNumber(line - 1).isVisible());
    QVERIFY(!editor->setBlockFolded(4, true));
}

void TstAbfragenEditor::foldingTwiceHidesNothingMore()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    parsed(blocks({{3, 5, 7, 1}}));
    QVERIFY(editor->setBlockFolded(3, true));
    QVERIFY(editor->setBlockFolded(3, true));
    QVERIFY(!editor->document()->findBlockByNumber(3).isVisible());
    QVERIFY(editor->document()->findBlockByNumber(6).isVisible());
}

void TstAbfragenEditor::blocksWithoutInnerLinesDoNotFold()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    // One line, never closed, and a closer before its opener.
    parsed(blocks({{2, 1, 2, 9}, {4, 3, 0, 0}, {6, 5, 5, 1}}));
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    // Both ways to fold are tried on each line. The refusal must leave no trace: no fold in the
    // tree, no list sent and no line hidden.
    for (int line : {2, 4, 6}) {
        QVERIFY(!editor->setBlockFolded(line, true));
        editor->toggleFoldAt(line);
    }
    QVERIFY(m_tree->getFoldLines(-1).isEmpty());
    QVERIFY(sentOfKind(sent, 'c', 6).isEmpty());
    for (int line = 1; line <= 10; ++line)
        QVERIFY(editor->document()->findBlockByNumber(line - 1).isVisible());
}

void TstAbfragenEditor::unfoldingOuterKeepsInnerFolded()
{
    AbfragenEditor *editor = open(0, 1, numbered(12));
    parsed(blocks({{2, 1, 11, 1}, {4, 1, 8, 1}}));
    QVERIFY(editor->setBlockFolded(4, true));
    QVERIFY(editor->setBlockFolded(2, true));
    QVERIFY(editor->setBlockFolded(2, false));
    QTextDocument *document = editor->document();
    QVERIFY(document->findBlockByNumber(3).isVisible());
    for (int line = 5; line <= 7; ++line)
        QVERIFY(!document->findBlockByNumber(line - 1).isVisible());
    QVERIFY(document->findBlockByNumber(7).isVisible());
    QVERIFY(document->findBlockByNumber(9).isVisible());
}

// Each toggle sends the whole list of folds and not just the change. With 2 and 30 folded before,
// folding 10 sends 2, 30, 10 with the new line at the end; opening 30 then sends 2, 10.
void TstAbfragenEditor::toggleSendsFoldList()
{
    AbfragenEditor *editor = open(0, 1, numbered(40));
    parsed(blocks({{2, 1, 5, 1}, {10, 1, 14, 1}, {30, 1, 33, 1}}));
    editor->setBlockFolded(2, true);
    editor->setBlockFolded(30, true);
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    QSignalSpy highlights(editor, &AbfragenEditor::highlight);
    editor->toggleFoldAt(10);
    editor->toggleFoldAt(30);
    const QList<bcallTyp> lists = sentOfKind(sent, 'c', 6);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(int(lists.at(0).bytes[8]), 3);
    QCOMPARE(listedLines(lists.at(0)), QList<qint32>({2, 30, 10}));
    QCOMPARE(listedLines(lists.at(1)), QList<qint32>({2, 10}));
    QCOMPARE(highlights.count(), 2);
}

void TstAbfragenEditor::toggleWhileModifiedSendsNothing()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    parsed(blocks({{2, 1, 6, 1}}));
    editor->insertText(QStringLiteral("y"));
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    QSignalSpy highlights(editor, &AbfragenEditor::highlight);
    editor->toggleFoldAt(2);
    QVERIFY(sentOfKind(sent, 'c', 6).isEmpty());
    QVERIFY(!editor->document()->findBlockByNumber(2).isVisible());
    QCOMPARE(highlights.count(), 1);
}

void TstAbfragenEditor::cursorSentIntoAFoldOpensIt()
{
    AbfragenEditor *editor = open(0, 1, numbered(20));
    parsed(blocks({{2, 1, 15, 1}, {4, 1, 9, 1}}));
    editor->setBlockFolded(4, true);
    editor->setBlockFolded(2, true);
    QString error;
    const auto record = ClientRecords::make(m_fixture->context(), editFunction(34, 6));
    QVERIFY(editor->processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(record.get()), error));
    QVERIFY(editor->document()->findBlockByNumber(5).isVisible());
    QCOMPARE(editor->textCursor().blockNumber(), 5);
    QVERIFY(m_tree->getFoldLines(-1).isEmpty());
}

void TstAbfragenEditor::linesShownBelowAFoldAreColoured()
{
    AbfragenEditor *editor = open(0, 1, numbered(300));
    QTRY_VERIFY(editor->visibleLineCount() > 4);
    parsed(blocks({{3, 1, 150, 1}}));
    editor->toggleFoldAt(3);
    QVERIFY(!editor->document()->findBlockByNumber(3).isVisible());
    // Every line on screen, down to the bottom of the viewport, has its colours.
    QTextBlock block = editor->document()->firstBlock();
    // The count grows for visible lines only, so the loop steps over the 146 hidden ones, 4 to
    // 149, and still checks a full screen plus one line.
    for (int shown = 0; shown <= editor->visibleLineCount(); block = block.next()) {
        QVERIFY(block.isValid());
        if (!block.isVisible())
            continue;
        QVERIFY2(!block.layout()->formats().isEmpty(), qPrintable(QStringLiteral("line %1").arg(block.blockNumber() + 1)));
        ++shown;
    }
}

void TstAbfragenEditor::partnerBracesHighlighted_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("selections");
    QTest::addColumn<int>("nearColumn");

    // "f(a) {" on line 1, "}" on line 3: blocks ( 1:2..1:4 and { 1:6..3:1.
    QTest::newRow("after the closing brace") << -1 << 2 << 0;
    QTest::newRow("before the opening brace") << 5 << 2 << 5;
    QTest::newRow("after the opening brace") << 6 << 0 << 0;
    QTest::newRow("between ) and the blank") << 4 << 2 << 3;
}

void TstAbfragenEditor::partnerBracesHighlighted()
{
    QFETCH(int, column);
    QFETCH(int, selections);
    QFETCH(int, nearColumn);
    AbfragenEditor *editor = open(0, 1, QStringLiteral("f(a) {\n  x;\n}"));
    ParseResult result = blocks({{1, 6, 3, 1}});
    result.parenthesisBlocks << QSharedPointer<AbfragenBlock>::create(1, 2, 1, 4);
    parsed(result);
    const int line = column < 0 ? 3 : 1;
    const int at = column < 0 ? 1 : column;
    place(line, at);
    QList<QTextEdit::ExtraSelection> found;
    const QString text = editor->document()->findBlockByNumber(line - 1).text();
    // The return value has to agree with the list: true when a pair was added, false when the list
    // was left as it was. Directly behind an opening brace nothing is found.
    QCOMPARE(editor->highlightPartnerBraces(line, at, text, found), selections > 0);
    QCOMPARE(found.size(), selections);
    if (selections > 0) {
        // The brace next to the cursor comes first and its partner second, each as a selection of
        // a single character.
        QCOMPARE(found.at(0).cursor.selectionStart() - found.at(0).cursor.block().position(), nearColumn);
        QCOMPARE(found.at(0).cursor.selectedText().size(), 1);
        QCOMPARE(found.at(1).cursor.selectedText().size(), 1);
        // The design's partner colour as background, and nothing else: the braces keep their
        // token colours.
        for (const QTextEdit::ExtraSelection &partner : found) {
            QCOMPARE(partner.format.background().color(), m_fixture->context()->colorModel().color(-119, -1));
            QCOMPARE(partner.format.background().style(), Qt::SolidPattern);
            QVERIFY(!partner.format.hasProperty(QTextFormat::ForegroundBrush));
            QCOMPARE(partner.format.property(QTextFormat::FullWidthSelection).toBool(), false);
        }
    }
}

void TstAbfragenEditor::tokenColoursAreReadable()
{
    // Each kind in its design colour as it stands; the built-in design's colours read on the
    // editor's background (it once tinted literals, local names and operators so lightly that
    // they all but vanished).
    m_fixture->context()->loadModels();
    AbfragenEditor *editor = open(0, 1, QStringLiteral("f(a) {\n  x = a + 1;\n}"));
    const QColor background = editor->palette().base().color();
    // Pairs each kind of token with the number of its colour in the design.
    const QPair<int, int> kinds[] = {{VeltHighlighter::Keyword, -116},   {VeltHighlighter::Literal, -113},
                                     {VeltHighlighter::Comment, -111},   {VeltHighlighter::LocalName, -114},
                                     {VeltHighlighter::Identifier, -60}, {VeltHighlighter::Operator, -117},
                                     {VeltHighlighter::TypeDefinition, -115}, {VeltHighlighter::DocComment, -112},
                                     {VeltHighlighter::ErrorMark, -58},  {VeltHighlighter::TodoTag, -118},
                                     {VeltHighlighter::Structure, -123}};
    for (const QPair<int, int> &kind : kinds) {
        const QColor colour = editor->highlighter()->format(kind.first).foreground().color();
        QCOMPARE(colour, m_fixture->context()->colorModel().color(kind.second, -1));
        QVERIFY2(ReadableColor::contrast(colour, background) >= ReadableColor::TextContrast,
                 qPrintable(QStringLiteral("kind %1: %2 on %3").arg(kind.first).arg(colour.name(), background.name())));
    }
}

void TstAbfragenEditor::marksMoveWithInsertedLines()
{
    AbfragenEditor *editor = open(0x04, 1, numbered(20));
    QString error;
    for (const auto &function : {editFunction(21, 10), editFunction(19, 10), editFunction(21, 3)}) {
        const auto record = ClientRecords::make(m_fixture->context(), function);
        editor->processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(record.get()), error);
    }
    editor->lineMarks().insert(12, AbfragenEditor::CompilerError);
    place(5, 0);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->lineMarkMap().values(11).size(), 2);
    QVERIFY(editor->lineMarkMap().contains(11, AbfragenEditor::Breakpoint));
    QVERIFY(editor->lineMarkMap().contains(11, AbfragenEditor::DebugPosition));
    QVERIFY(editor->lineMarkMap().contains(3, AbfragenEditor::Breakpoint));
    // Without compiler messages shown their marks stay.
    QVERIFY(editor->lineMarkMap().contains(12, AbfragenEditor::CompilerError));
}

void TstAbfragenEditor::breakpointsAndDebugPositions()
{
    AbfragenEditor *editor = open(0x04, 1, numbered(30));
    QString error;
    const auto run = [&](quint8 function, qint32 line) {
        const auto record = ClientRecords::make(m_fixture->context(), editFunction(function, line));
        return editor->processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(record.get()), error);
    };
    QVERIFY(run(21, 4));
    QVERIFY(run(21, 4));
    // A breakpoint set twice leaves one mark, whose value is 4. The marks of function 32 do add
    // up: the same line given twice holds two of them, until 33 takes them all away.
    QCOMPARE(editor->lineMarkMap().values(4), QList<int>({4}));
    run(32, 7);
    run(32, 7);
    QCOMPARE(editor->lineMarkMap().values(7).size(), 2);
    run(33, 0);
    QVERIFY(!editor->lineMarkMap().contains(7));
    run(19, 10);
    run(19, 20);
    QCOMPARE(editor->lineMarkMap().keys(AbfragenEditor::DebugPosition), QList<int>({20}));
    QCOMPARE(editor->textCursor().blockNumber(), 19);
    run(20, 0);
    QVERIFY(editor->lineMarkMap().keys(AbfragenEditor::DebugPosition).isEmpty());
    run(22, 5);
    run(23, 4);
    QVERIFY(!editor->lineMarkMap().contains(4));
    run(24, 0);
    QVERIFY(!editor->lineMarkMap().contains(5));
}

void TstAbfragenEditor::breakpointList()
{
    AbfragenEditor *editor = open(0x04, 1, numbered(30));
    QString error;
    const auto list = [&](quint8 function, const QList<qint32> &lines) {
        const auto record = ClientRecords::make(m_fixture->context(), editList(function, lines));
        return editor->processEditList(*record, error);
    };
    editor->lineMarks().insert(9, AbfragenEditor::InactiveBreakpoint);
    QVERIFY(list(2, {}));
    QVERIFY(editor->lineMarkMap().contains(9, AbfragenEditor::InactiveBreakpoint));
    QVERIFY(list(2, {3, 8}));
    // The list counts as a whole: 3 and 8 from the list before are gone, and 12 alone is left.
    QVERIFY(list(2, {12}));
    QCOMPARE(editor->lineMarkMap().keys(AbfragenEditor::Breakpoint), QList<int>({12}));
    // A list function the editor does not know is answered with false.
    QVERIFY(!list(9, {1}));
}

void TstAbfragenEditor::foldListBeforeTheFirstResult()
{
    AbfragenEditor *editor = open(0, 1, numbered(20));
    QString error;
    const auto record = ClientRecords::make(m_fixture->context(), editList(3, {5}));
    QVERIFY(editor->processEditList(*record, error));
    QVERIFY(editor->document()->findBlockByNumber(5).isVisible());
    parsed(blocks({{5, 1, 9, 1}}));
    QVERIFY(!editor->document()->findBlockByNumber(5).isVisible());
    QVERIFY(editor->document()->findBlockByNumber(8).isVisible());
}

void TstAbfragenEditor::foldListReplacesTheKnownFolds()
{
    AbfragenEditor *editor = open(0, 1, numbered(20));
    parsed(blocks({{2, 1, 6, 1}, {10, 1, 14, 1}, {16, 1, 19, 1}}));
    editor->setBlockFolded(2, true);
    editor->setBlockFolded(16, true);
    QString error;
    const auto list = [&](quint8 function, const QList<qint32> &lines) {
        const auto record = ClientRecords::make(m_fixture->context(), editList(function, lines));
        return editor->processEditList(*record, error);
    };
    QTextDocument *document = editor->document();
    QVERIFY(list(3, {10}));
    QCOMPARE(m_tree->getFoldLines(-1), QList<int>({10}));
    for (int line : {3, 5, 17, 18})
        QVERIFY(document->findBlockByNumber(line - 1).isVisible());
    QVERIFY(!document->findBlockByNumber(10).isVisible());
    // Added folds keep those already known.
    QVERIFY(list(5, {2}));
    QCOMPARE(m_tree->getFoldLines(-1), QList<int>({2, 10}));
    QVERIFY(!document->findBlockByNumber(2).isVisible());
    QVERIFY(!document->findBlockByNumber(10).isVisible());
}

void TstAbfragenEditor::realSaveSendsFoldsAndBreakpoints()
{
    AbfragenEditor *editor = open(0x04, 1, numbered(20));
    parsed(blocks({{5, 1, 9, 1}}));
    editor->setBlockFolded(5, true);
    editor->lineMarks().insert(3, AbfragenEditor::Breakpoint);
    editor->lineMarks().insert(4, AbfragenEditor::InactiveBreakpoint);
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    // The first save must send neither list; only save(false) does. Neither of the two may open
    // the fold.
    editor->save(true);
    QVERIFY(sentOfKind(sent, 'c', 6).isEmpty());
    QVERIFY(!editor->document()->findBlockByNumber(5).isVisible());
    editor->save(false);
    const QList<bcallTyp> lists = sentOfKind(sent, 'c', 6);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(int(lists.at(0).bytes[8]), 3);
    QCOMPARE(listedLines(lists.at(0)), QList<qint32>({5}));
    QCOMPARE(int(lists.at(1).bytes[8]), 2);
    QCOMPARE(listedLines(lists.at(1)), QList<qint32>({3}));
    QVERIFY(!editor->document()->findBlockByNumber(5).isVisible());
}

void TstAbfragenEditor::compilerMessagesMarkTheirLines()
{
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    // The second argument of processCompilerMessage says what happens to the message: 1 adds it, 3
    // takes it back and 4 lets it replace all others.
    editor->processCompilerMessage(message('E', 4, 0), 1);
    editor->processCompilerMessage(message('W', 4, 1), 1);
    editor->processCompilerMessage(message('I', 6, 2), 1);
    QVERIFY(editor->lineMarkMap().contains(4, AbfragenEditor::CompilerError));
    QVERIFY(editor->lineMarkMap().contains(4, AbfragenEditor::CompilerWarning));
    // An information gives its line no mark, yet the message is kept and can be looked up by its
    // line.
    QVERIFY(!editor->lineMarkMap().contains(6));
    QCOMPARE(editor->compilerMessagesAt(6).size(), 1);
    QCOMPARE(editor->pendingColours().value(4), m_fixture->context()->colorModel().color(-81, -1));
    // A full list of marks takes nothing more.
    for (int line = 1; line <= 120; ++line)
        editor->processCompilerMessage(message('E', line, line), 1);
    QCOMPARE(editor->lineMarkMap().keys(AbfragenEditor::CompilerError).size()
                 + editor->lineMarkMap().keys(AbfragenEditor::CompilerWarning).size(),
             100);
    editor->clearCompilerMessages(true);
    QVERIFY(editor->lineMarkMap().keys(AbfragenEditor::CompilerError).isEmpty());
    // Put in directly, without a message behind it. As no messages are left at this point, the
    // second clearing has nothing to take back and the mark stays.
    editor->lineMarks().insert(2, AbfragenEditor::CompilerError);
    editor->clearCompilerMessages(true);
    QVERIFY(editor->lineMarkMap().contains(2, AbfragenEditor::CompilerError));
}

void TstAbfragenEditor::compilerMessageRemovedKeepsParserMark()
{
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    const auto shown = message('E', 5, 0);
    editor->processCompilerMessage(shown, 1);
    editor->processParserError(ScriptWindow, VeltError(5, 5, 2, 1, 101, QStringLiteral("p"), QString()));
    // Takes back the same object that was added before, not a copy with the same content.
    editor->processCompilerMessage(shown, 3);
    QVERIFY(!editor->lineMarkMap().contains(5, AbfragenEditor::CompilerError));
    QVERIFY(editor->lineMarkMap().contains(5, AbfragenEditor::ParserError));
    QVERIFY(!editor->pendingColours().value(5).isValid());
    QVERIFY(editor->compilerMessagesAt(5).isEmpty());
}

// A message taken from the list leaves its line as plain as the lines never marked, once the
// cursor has moved on.
void TstAbfragenEditor::removedMessageTakesItsLineColourAway()
{
    m_fixture->context()->loadModels();
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    const auto shown = message('E', 5, 0);
    // Reads the background of a line from a picture of the editor: at half the viewport's width,
    // well to the right of the short text, and at the line's middle height. cursorRect() counts
    // from the viewport, whereas the picture shows the whole editor, hence the viewport's offset.
    const auto shownAt = [editor](int line) {
        const QImage image = editor->grab().toImage();
        const QRect row = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1)));
        const QRect viewport = editor->viewport()->geometry();
        return image.pixelColor(viewport.center().x(), viewport.top() + row.center().y());
    };
    editor->processCompilerMessage(shown, 1);
    editor->showCompilerMessages(false);
    const QColor plain = shownAt(15);
    QVERIFY(shownAt(5) != plain);
    editor->processCompilerMessage(shown, 3);
    editor->showCompilerMessages(false);
    editor->moveCursorToPos(12, 0);
    QCOMPARE(shownAt(5), plain);
}

void TstAbfragenEditor::showingMovesToTheFirstMarkedLine()
{
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    QSignalSpy updated(editor, &AbfragenEditor::issuesUpdated);
    // Without any message the update is still announced, but the cursor stays where it is.
    editor->showCompilerMessages(false);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(editor->textCursor().blockNumber(), 0);
    for (int line : {7, 3, 7})
        editor->processCompilerMessage(message('E', line, line), 1);
    editor->requestCompileNotice();
    QSignalSpy notices(editor, &AbfragenEditor::showIssueIntern);
    editor->showCompilerMessages(true);
    QCOMPARE(editor->textCursor().blockNumber(), 2);
    QCOMPARE(editor->markSelections().keys(), QList<int>({2, 6}));
    // Each mark is the line's position without a range, with the error colour as its full-width
    // background and nothing else: the line's token colours stay.
    const QColor error = m_fixture->context()->colorModel().color(-77, -1);
    for (int block : editor->markSelections().keys()) {
        const QTextEdit::ExtraSelection mark = editor->markSelections().value(block);
        QVERIFY(!mark.cursor.hasSelection());
        QCOMPARE(mark.cursor.position(), editor->document()->findBlockByNumber(block).position());
        QCOMPARE(mark.format.background().color(), error);
        QCOMPARE(mark.format.background().style(), Qt::SolidPattern);
        QVERIFY(mark.format.property(QTextFormat::FullWidthSelection).toBool());
        QCOMPARE(mark.format.properties().size(), 2);
    }
    // Showing turns the waiting colours into selections and leaves none behind.
    QVERIFY(editor->pendingColours().isEmpty());
    QCOMPARE(notices.count(), 1);
}

void TstAbfragenEditor::markerClickListsOrReports()
{
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    editor->processCompilerMessage(message('E', 4, 11, "first problem"), 1);
    editor->processCompilerMessage(message('W', 4, 12, "second"), 1);
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    QSignalSpy chosen(editor, &AbfragenEditor::compilerErrorChosen);
    editor->processMarkerClick(5, 1, 40);
    QCOMPARE(sent.count(), 1);
    const auto event = sent.first().at(0).value<bcallTyp>();
    QCOMPARE(int(event.bytes[18]), 20);
    qint32 line = 0;
    std::memcpy(&line, event.bytes + 12, 4);
    QCOMPARE(line, 5);
    editor->processMarkerClick(4, 1, 40);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().at(0).toInt(), 11);
    QVERIFY(editor->messageList()->isVisible());
    QCOMPARE(editor->messageList()->model()->rowCount(), 2);
    QCOMPARE(editor->messageList()->model()->index(0, 0).data().toString(), QStringLiteral("first problem"));
    QCOMPARE(editor->messageList()->y(), 40);
}

// A person clicks the marks of two lines in turn, and now and then into the text, which takes
// the list away: each click lists its own line, and the editor keeps the model shown and no
// other (none once the list is gone), the list the selection models of that model only.
void TstAbfragenEditor::markerClicksKeepOneListModel()
{
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    editor->processCompilerMessage(message('E', 4, 11, "first problem"), 1);
    editor->processCompilerMessage(message('W', 9, 12, "second"), 1);
    auto *gutter = editor->findChild<LineNumberArea *>();
    QVERIFY(gutter);
    VeltMeldungList *list = editor->messageList();
    const auto models = [editor] {
        // Direct children only: the editor owns the models itself, and models deeper down in its
        // widgets are not to be counted.
        return editor->findChildren<QStandardItemModel *>(QString(), Qt::FindDirectChildrenOnly);
    };
    // Counts all selection models below the list, those of its headers included. One left over
    // from a former model would show as a count above three.
    const auto selectionModels = [list] { return list->findChildren<QItemSelectionModel *>().size(); };
    const auto lineY = [editor](int line) {
        return editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1))).center().y();
    };
    for (int click = 1; click <= 12; ++click) {
        const int line = click % 2 ? 4 : 9;
        QTest::mousePress(gutter, Qt::LeftButton, Qt::NoModifier, QPoint(1, lineY(line)));
        QVERIFY(list->isVisible());
        QCOMPARE(list->model()->index(0, 0).data().toString(),
                 line == 4 ? QStringLiteral("first problem") : QStringLiteral("second"));
        QCOMPARE(models().size(), 1);
        QCOMPARE(models().first(), list->model());
        // The list and its two headers each select in the model shown.
        QTRY_COMPARE(selectionModels(), 3);
        if (click % 4 == 0) {
            QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, lineY(15)));
            QVERIFY(!list->isVisible());
            QCOMPARE(list->model(), nullptr);
            // QTRY_COMPARE runs the event loop while it waits, so a model that is deleted later
            // and not at once has time to go.
            QTRY_COMPARE(models().size(), 0);
        }
    }
}

void TstAbfragenEditor::compilerMessagesMoveWithTheirMarks_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    // Two messages on line 4, one on line 9: the lines they stand on after the key.
    QTest::newRow("line break above both") << 2 << int(Qt::Key_Return) << 5 << 10;
    QTest::newRow("line joined above both") << 3 << int(Qt::Key_Backspace) << 3 << 8;
    QTest::newRow("line break between them") << 6 << int(Qt::Key_Return) << 4 << 10;
}

// The messages of a marked line move with its mark when lines are added or removed above it: a
// click on the mark lists them, the line they left lists none.
void TstAbfragenEditor::compilerMessagesMoveWithTheirMarks()
{
    QFETCH(int, line);
    QFETCH(int, key);
    QFETCH(int, first);
    QFETCH(int, second);
    AbfragenEditor *editor = open(0x02, 1, numbered(20));
    editor->processCompilerMessage(message('E', 4, 11, "first problem"), 1);
    editor->processCompilerMessage(message('W', 4, 12, "second"), 1);
    editor->processCompilerMessage(message('E', 9, 13, "third"), 1);
    editor->showCompilerMessages(false);
    place(line, 0);
    QTest::keyClick(editor, Qt::Key(key));
    QCOMPARE(editor->lineMarkMap().keys(AbfragenEditor::CompilerError), (QList<int>{first, second}));
    const QList<QSharedPointer<VeltMeldungProxy>> moved = editor->compilerMessagesAt(first);
    QCOMPARE(moved.size(), 2);
    // The two messages of a line keep their order when they move: 11 stays ahead of 12.
    QCOMPARE(moved.first()->rowNumber(), 11);
    QCOMPARE(editor->compilerMessagesAt(second).size(), 1);
    QCOMPARE(editor->compilerMessagesAt(second).first()->rowNumber(), 13);
    if (first != 4)
        QVERIFY(editor->compilerMessagesAt(4).isEmpty());
    QSignalSpy chosen(editor, &AbfragenEditor::compilerErrorChosen);
    // The click has to find the messages under the new line; looked up under the old one, it would
    // send an event instead of opening the list.
    editor->processMarkerClick(first, 1, 40);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(editor->messageList()->model()->rowCount(), 2);
}

void TstAbfragenEditor::parserErrorsMarkAndClear()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    const VeltError error(3, 3, 2, 1, 101, QStringLiteral("kaputt"), QString());
    // Errors reported for another window are ignored, and so is a request to clear them: both need
    // the editor's own number.
    editor->processParserError(ScriptWindow + 1, error);
    QVERIFY(!editor->lineMarkMap().contains(3));
    editor->processParserError(ScriptWindow, error);
    QVERIFY(editor->lineMarkMap().contains(3, AbfragenEditor::ParserError));
    QString text;
    // An error is held in two places, as a mark on the line and as a message in the highlighter.
    // Clearing has to empty both.
    QVERIFY(editor->highlighter()->errorMessageAt(3, 1, text));
    editor->clearParserErrors(ScriptWindow + 1);
    QVERIFY(editor->lineMarkMap().contains(3, AbfragenEditor::ParserError));
    editor->clearParserErrors(ScriptWindow);
    QVERIFY(!editor->lineMarkMap().contains(3));
    QVERIFY(!editor->highlighter()->errorMessageAt(3, 1, text));
}

// Parser errors are recorded while fewer than 100 compiler error and warning marks stand, however
// many parser errors stand beside them; the limit follows the messages as they are taken back,
// replaced and cleared.
void TstAbfragenEditor::parserErrorsFollowTheLimitOfCompilerMarks()
{
    AbfragenEditor *editor = open(0, 1, numbered(300));
    int errorLine = 200;
    // Asks by trying: reports a parser error on a line that has had none so far and looks whether
    // its mark appears. The lines go up from 201 because 1 to 200 already carry parser errors, and
    // a mark found there would say nothing.
    const auto parserErrorTaken = [editor, &errorLine] {
        ++errorLine;
        editor->processParserError(ScriptWindow, VeltError(errorLine, errorLine, 1, 1, 101, QStringLiteral("p"), QString()));
        return editor->lineMarkMap().contains(errorLine, AbfragenEditor::ParserError);
    };
    // 25 errors on each of 200 lines. If parser errors counted towards the limit, it would be
    // passed many times over before the first compiler message comes.
    for (int i = 0; i < 5000; ++i)
        editor->processParserError(ScriptWindow, VeltError(1 + i % 200, 1 + i % 200, 1, 1, 101, QStringLiteral("p"), QString()));
    // Marks on the lines from the first given, of errors and warnings by turns.
    const auto mark = [editor](int first, int count) {
        QList<QSharedPointer<VeltMeldungProxy>> shown;
        for (int line = first; line < first + count; ++line) {
            shown << message(line % 2 == 0 ? 'E' : 'W', line, line);
            editor->processCompilerMessage(shown.last(), 1);
        }
        return shown;
    };
    // 99 compiler marks, one below the limit, so a parser error is still taken.
    const QList<QSharedPointer<VeltMeldungProxy>> shown = mark(1, 99);
    QVERIFY(parserErrorTaken());
    // One taken back leaves room for one more.
    editor->processCompilerMessage(shown.at(9), 3);
    QVERIFY(editor->compilerMessagesAt(10).isEmpty());
    mark(100, 1);
    QVERIFY(parserErrorTaken());
    mark(101, 1);
    QVERIFY(!parserErrorTaken());
    editor->clearCompilerMessages(true);
    QVERIFY(parserErrorTaken());
    // A message that replaces all others leaves its own mark alone.
    mark(1, 99);
    editor->processCompilerMessage(message('W', 7, 0), 4);
    mark(10, 98);
    QVERIFY(parserErrorTaken());
    mark(108, 1);
    QVERIFY(!parserErrorTaken());
    // Parser errors cleared leave the compiler marks as they stood.
    editor->clearParserErrors(ScriptWindow);
    QVERIFY(!parserErrorTaken());
}

// A long line of errors scrolled sideways: each error shown keeps its wave under it and none runs
// under the text between, and a repaint of a small part of the line (a blink of the cursor)
// draws the wave there as the whole view did.
void TstAbfragenEditor::errorWavesOfALongLineStayUnderTheirErrors()
{
    // As much as one data record of the text carries.
    constexpr int Statements = 2500;
    m_fixture->context()->loadModels();
    AbfragenEditor *editor = open(0, 1, QStringLiteral("x = ; ").repeated(Statements));
    // Each statement "x = ; " has six characters with its semicolon in fifth place, so the errors
    // stand in columns 5, 11, 17 and so on, each one column wide.
    for (int k = 0; k < Statements; ++k)
        editor->processParserError(ScriptWindow, VeltError(1, 1, 6 * k + 5, 6 * k + 5, 101, QStringLiteral("p"), QString()));
    editor->highlighter()->highlight(0, 1);
    const QTextBlock block = editor->document()->firstBlock();
    // Marks the characters that are to have a wave, read from the layout's formats. The count
    // below shows that each of the 2500 errors has exactly one character and none has spread.
    QVector<bool> waved(block.length(), false);
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() != QTextCharFormat::WaveUnderline)
            continue;
        for (int i = range.start; i < range.start + range.length && i < waved.size(); ++i)
            waved[i] = true;
    }
    QCOMPARE(waved.count(true), Statements);
    editor->resize(1000, 400);
    // Half way along, a long stretch of text and errors lies to the left of the view. A wave
    // placed by adding up inexact widths would have drifted visibly by then.
    editor->horizontalScrollBar()->setValue(editor->horizontalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const QColor wave = editor->highlighter()->errorWaveColor();
    QVERIFY(wave.isValid());
    const QImage shown = editor->viewport()->grab().toImage();
    const int ascent = QFontMetrics(editor->font()).ascent();
    // The columns of a character that hold a dot of the wave below the baseline.
    const auto wavyColumns = [&](const QImage &image, const QRect &place) {
        int columns = 0;
        for (int x = place.left() + 1; x < place.right(); ++x) {
            for (int y = place.top() + ascent + 1; y <= place.bottom() + 2 && y < image.height(); ++y) {
                if (image.pixelColor(x, y).rgb() == wave.rgb()) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    };
    // Takes the box of a character from the cursor's positions before and after it, so it follows
    // the real layout and the scrolling instead of an assumed character width.
    const auto placeOf = [editor, &block](int position) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + position);
        const QRect before = editor->cursorRect(cursor);
        cursor.setPosition(block.position() + position + 1);
        return QRect(QPoint(before.left(), before.top()), QPoint(editor->cursorRect(cursor).left(), before.bottom()));
    };
    int errorsShown = 0;
    int between = 0;
    // Starts at 1 and stops early, because each character is compared with the ones to its left
    // and right.
    for (int position = 1; position + 1 < block.length() - 1; ++position) {
        const QRect place = placeOf(position);
        // Characters cut off by the edge of the view, or too narrow to have an inner part, cannot
        // be measured.
        if (place.left() < 0 || place.right() >= shown.width() || place.width() < 3)
            continue;
        if (waved.at(position)) {
            ++errorsShown;
            QVERIFY2(wavyColumns(shown, place) >= place.width() - 2, qPrintable(QString::number(position)));
        } else if (!waved.at(position - 1) && !waved.at(position + 1)) {
            ++between;
            QCOMPARE(wavyColumns(shown, place), 0);
        }
    }
    // Without these two checks the loop would also pass when it had skipped everything.
    QVERIFY2(errorsShown > 5, qPrintable(QString::number(errorsShown)));
    QVERIFY2(between > 5, qPrintable(QString::number(between)));
    // An error across the whole view: strips of it painted on their own show the wave as the whole
    // view does, its steps counted from where it starts far off to the left.
    const int middle = 6 * (Statements / 2);
    // The middle is 7500, so this error runs from column 7100 to 7900 and starts and ends outside
    // the view.
    editor->processParserError(ScriptWindow, VeltError(1, 1, middle - 400, middle + 400, 101, QStringLiteral("p"), QString()));
    editor->highlighter()->highlight(0, 1);
    const QImage across = editor->viewport()->grab().toImage();
    QVERIFY(wavyColumns(across, QRect(0, placeOf(middle).top(), across.width(), placeOf(middle).height()))
            > across.width() - 8);
    // Six strips, each five pixels wide and one pixel further right than the last. Starting at
    // neighbouring pixels, they would show a wave that begins anew at the left edge of each
    // repaint.
    for (int left = across.width() / 3; left < across.width() / 3 + 6; ++left) {
        const QRect strip(left, 0, 5, across.height());
        QCOMPARE(editor->viewport()->grab(strip).toImage(), across.copy(strip));
    }
}

void TstAbfragenEditor::toolTipShowsTheErrorUnderThePointer()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    editor->processParserError(ScriptWindow, VeltError(3, 3, 1, 40, 101, QStringLiteral("Operand fehlt"), QString()));
    const QTextBlock first = editor->document()->firstBlock();
    const qreal height = editor->document()->documentLayout()->blockBoundingRect(first).height();
    // The line under the pointer is its y over the line height, rounded, from the first line.
    const QPoint onError(30, int(3 * height));
    QHelpEvent help(QEvent::ToolTip, onError, editor->mapToGlobal(onError));
    QVERIFY(QCoreApplication::sendEvent(editor, &help));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Operand fehlt"));
    const QPoint elsewhere(30, int(6 * height));
    QHelpEvent other(QEvent::ToolTip, elsewhere, editor->mapToGlobal(elsewhere));
    QCoreApplication::sendEvent(editor, &other);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TstAbfragenEditor::gutterWidthFollowsTheOptions()
{
    AbfragenEditor *editor = open(0, 1, numbered(10));
    QCOMPARE(editor->lineNumberAreaWidth(), 0);
    cleanup();
    // With line numbers alone the area is wider than an icon. Option 0x02 then adds exactly one
    // icon's width to it.
    editor = open(0x01, 1, numbered(10));
    const int numbers = editor->lineNumberAreaWidth();
    QVERIFY(numbers > editor->iconSize());
    cleanup();
    editor = open(0x03, 1, numbered(10));
    QCOMPARE(editor->lineNumberAreaWidth(), numbers + editor->iconSize());
    // The icon size is taken once: the font growing leaves the mark column as wide as it was.
    GlobalContext *context = m_fixture->context();
    context->loadModels();
    editor->applyFont();
    const int icon = editor->iconSize();
    // Changes the units in the context so that its fonts come out larger. The fixture is shared,
    // so the usual values are put back before anything is checked.
    ContextFixture::installHardwareInfo(context, 0.1, 0.1);
    context->refreshUnitModels();
    // Only noted here and checked further down: a QVERIFY that fails returns at once and would
    // leave the enlarged fonts to the tests that follow. The check is needed, because an unchanged
    // icon size proves nothing if the font has not grown.
    const bool grown = QFontMetrics(context->font(-14, -1)).height() > icon;
    editor->applyFont();
    AppController::installHardwareInfo(context);
    context->refreshUnitModels();
    QVERIFY(grown);
    QCOMPARE(editor->iconSize(), icon);
}

// A press in the gutter acts on the line under the pointer; below the last line there is none:
// the mark column reports line -1, the number area moves the cursor to the last line.
void TstAbfragenEditor::gutterPressGoesToItsLine_data()
{
    QTest::addColumn<bool>("markColumn");
    QTest::addColumn<bool>("belowTheText");
    // The code expected in byte 18 of the event: 20 for the mark column, 21 for the numbers. 0
    // means that no event may be sent at all, and the line is then not looked at.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::newRow("mark column, last line") << true << false << 20 << 3;
    QTest::newRow("mark column, below the text") << true << true << 20 << -1;
    QTest::newRow("number of the cursor's line") << false << false << 21 << 3;
    QTest::newRow("numbers, below the text") << false << true << 0 << 0;
}

void TstAbfragenEditor::gutterPressGoesToItsLine()
{
    QFETCH(bool, markColumn);
    QFETCH(bool, belowTheText);
    QFETCH(int, kind);
    QFETCH(int, line);
    // Line numbers, line marks and the compiler's mark column.
    AbfragenEditor *editor = open(0x0B, 1, numbered(3));
    auto *gutter = editor->findChild<LineNumberArea *>();
    QVERIFY(gutter);
    QTextCursor last(editor->document()->lastBlock());
    editor->setTextCursor(last);
    const int lastLineY = editor->cursorRect(last).center().y();
    // Makes sure that the point 40 pixels below the last line still lies inside the gutter;
    // otherwise the press would test nothing.
    QVERIFY(lastLineY + 40 < gutter->height());
    // The mark column starts at the left edge and is one icon wide, so x = 1 falls into it and two
    // pixels beyond the icon's width falls into the numbers.
    const QPoint at(markColumn ? 1 : editor->iconSize() + 2, belowTheText ? lastLineY + 40 : lastLineY);
    QVERIFY(at.x() < gutter->width() - editor->iconSize());
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    QTest::mousePress(gutter, Qt::LeftButton, Qt::NoModifier, at);
    // The cursor was on the last line before and has to be there afterwards in all four cases,
    // also when the press below the text moves it there.
    QCOMPARE(editor->textCursor().blockNumber(), 2);
    if (kind == 0) {
        QCOMPARE(sent.count(), 0);
        return;
    }
    QCOMPARE(sent.count(), 1);
    const auto event = sent.first().at(0).value<bcallTyp>();
    QCOMPARE(int(event.bytes[18]), kind);
    qint32 reported = 0;
    std::memcpy(&reported, event.bytes + 12, 4);
    QCOMPARE(reported, line);
}

// The numbers' ink, with and without the mark column: a number area narrower than its text
// clips the digits' left part away.
void TstAbfragenEditor::gutterNumbersAreWhole()
{
    // Counts the pixels of the gutter that are not background, which is taken from the bottom
    // right corner. Equal counts with and without the mark column mean that no part of a digit is
    // lost in either.
    const auto inkOf = [this](quint8 options) {
        AbfragenEditor *editor = open(options, 1, numbered(120));
        auto *gutter = editor->findChild<LineNumberArea *>();
        // The editor window gives the gutter its design colours; a bare editor has none.
        QPalette palette = gutter->palette();
        // White and black are set by hand so that the digits stand out from the background and
        // their pixels can be counted.
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        gutter->setPalette(palette);
        const QImage image = gutter->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != background;
        // Needed because this function runs twice within one test; the second editor must not meet
        // the first one's record and tree.
        cleanup();
        return ink;
    };
    const int withoutMarkColumn = inkOf(0x01);
    QVERIFY(withoutMarkColumn > 0);
    QCOMPARE(withoutMarkColumn, inkOf(0x03));
}

void TstAbfragenEditor::templatesRequestedOncePerApplication()
{
    GlobalContext *context = m_fixture->context();
    // The editor lives only inside this function, and its store is what remains to be looked at.
    // Each edit type gets a store of its own, since kinds asked for by an earlier editor would
    // still be known.
    const auto requestsOf = [&](quint8 type, const QSharedPointer<TemplateStore> &store) {
        m_record = ClientRecords::make(context, scriptRecord(0, type));
        auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
        AbfragenEditor editor(context, int(ScriptWindow), edit, nullptr, store);
        editor.setDataTransfer(edit);
    };
    const QSharedPointer<TemplateStore> queries = QSharedPointer<TemplateStore>::create();
    requestsOf(2, queries);
    // Both kinds were asked for: the store knows them.
    QVERIFY(queries->isKnownKind(0));
    QVERIFY(queries->isKnownKind(1));
    const QSharedPointer<TemplateStore> sources = QSharedPointer<TemplateStore>::create();
    // Edit type 1 asks for kind 0 alone, where type 2 asked for both. Type 7, further down, does
    // not ask for kind 0.
    requestsOf(1, sources);
    QVERIFY(sources->isKnownKind(0));
    QVERIFY(!sources->isKnownKind(1));
    const QSharedPointer<TemplateStore> plain = QSharedPointer<TemplateStore>::create();
    requestsOf(7, plain);
    QVERIFY(!plain->isKnownKind(0));
}

void TstAbfragenEditor::methodAndSearchJumps()
{
    AbfragenEditor *editor = open(0, 1, numbered(30));
    editor->jumpToMethod(new VeltMethodProxy(QStringLiteral("m"), 12));
    QCOMPARE(editor->textCursor().blockNumber(), 11);
    QCOMPARE(editor->toEditor(), editor);
    // No parse result has been handed over, so there are no methods to list, although the jump by
    // a given line has worked.
    QVERIFY(editor->getMethodEntries().isEmpty());
}

void TstAbfragenEditor::messageListGeometry()
{
    QWidget parent;
    parent.resize(800, 600);
    VeltMeldungList list(&parent);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    list.setListFont(font);
    list.setModel(new QStandardItemModel(0, 0, &list));
    const auto text = QByteArray("a message of some length");
    list.addMessage(message('E', 1, 0, text));
    const int textWidth = QFontMetrics(font).horizontalAdvance(QString::fromLatin1(text));
    QCOMPARE(list.columnWidthNeeded(), textWidth);
    QIcon icon;
    list.setErrorIcon(&icon);
    list.addMessage(message('E', 1, 1, text));
    // The icon adds one and a half font heights to the text's width. The second row has the same
    // text as the first, so the increase comes from the icon alone.
    QCOMPARE(list.columnWidthNeeded(), textWidth + int(QFontMetrics(font).height() * 1.5));
    list.addMessage(message('W', 1, 2, text));
    // A limit caps the width, and the list then ends at the x it was given: 500 - 100 = 400.
    list.setWidthLimit(100);
    list.showAt(500, 30);
    QCOMPARE(list.width(), 100);
    QCOMPARE(list.x(), 400);
    QCOMPARE(list.y(), 30);
    const int narrow = QFontMetrics(font).horizontalAdvance(QLatin1Char('i'));
    // Three rows plus the width of an "i" as a margin.
    QCOMPARE(list.height(), 3 * list.rowHeight(0) + narrow);
    // A limit of 0 means none. The list now takes the width it needs and two margins, but its
    // position is worked out from the needed width alone, so it ends two margins to the right of
    // 500.
    list.setWidthLimit(0);
    list.showAt(500, 30);
    QCOMPARE(list.width(), list.columnWidthNeeded() + 2 * narrow);
    QCOMPARE(list.x(), 500 - list.columnWidthNeeded());
    list.alignRight(600);
    QCOMPARE(list.x(), 600 - list.columnWidthNeeded());
    // The next line's messages come in a model of their own: the column starts anew.
    list.setModel(new QStandardItemModel(0, 0, &list));
    // Besides leaving the icon out of the width, this lets go of the pointer to the local icon,
    // which is destroyed before the list.
    list.setErrorIcon(nullptr);
    list.addMessage(message('E', 2, 0, "kurz"));
    QCOMPARE(list.columnWidthNeeded(), QFontMetrics(font).horizontalAdvance(QStringLiteral("kurz")));
}

// The list of a line's compiler messages is drawn in the program's style like the editor.
void TstAbfragenEditor::messageListTakesTheProgramStyle()
{
    GlobalContext *context = m_fixture->context();
    // Without a style in the context the comparison below would not show that the list takes over
    // the program's style.
    QVERIFY(context->getStyle());
    m_record = ClientRecords::make(context, scriptRecord(0, 2));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    AbfragenEditor editor(context, int(ScriptWindow), edit, nullptr, nullptr);
    QCOMPARE(editor.messageList()->style(), static_cast<QStyle *>(context->getStyle()));
}

void TstAbfragenEditor::resizeAsksForNewLinesOnly()
{
    AbfragenEditor *editor = open(0, 1, numbered(200));
    QTRY_VERIFY(editor->visibleLineCount() > 0);
    const int lineHeight = qRound(editor->document()->documentLayout()->blockBoundingRect(editor->document()->firstBlock()).height());
    QVERIFY(lineHeight > 2);
    // A height with room left over in its last line: one pixel more fits no further line.
    editor->resize(500, editor->height() - editor->viewport()->height() % lineHeight);
    QCoreApplication::processEvents();
    const int before = editor->visibleLineCount();
    QCOMPARE(before, editor->viewport()->height() / lineHeight);
    // What scrolling and the cursor asked for is done first, however long a loaded machine takes.
    auto *scrollSettle = editor->findChild<QTimer *>(QStringLiteral("ScrollbarTimer"));
    QVERIFY(scrollSettle);
    QTRY_VERIFY(!scrollSettle->isActive());
    QCoreApplication::processEvents();
    // Starts listening only once the editor has come to rest, so that requests left over from
    // opening it are not counted against the one-pixel change.
    QSignalSpy highlights(editor, &AbfragenEditor::highlight);
    editor->resize(500, editor->height() + 1);
    QCoreApplication::processEvents();
    QCOMPARE(editor->visibleLineCount(), before);
    QCOMPARE(highlights.count(), 0);
    editor->resize(500, editor->height() + 3 * lineHeight);
    QCoreApplication::processEvents();
    QCOMPARE(editor->visibleLineCount(), before + 3);
    // The scroll bar's new range may ask once more.
    QVERIFY(!highlights.isEmpty());
    // The second argument is the number of lines to colour, which has to include the three new
    // ones.
    QCOMPARE(highlights.first().at(1).toInt(), before + 3);
}

void TstAbfragenEditor::parsesThroughTheEditorManager()
{
    GlobalContext *context = m_fixture->context();
    // Declared before the editor and so destroyed after it: the editor uses the manager's stores
    // and services to its end.
    EditorVerwalter manager(nullptr, nullptr, nullptr);
    m_record = ClientRecords::make(context, scriptRecord(0x01, 2));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    AbfragenEditor editor(context, int(ScriptWindow), edit, manager.structureStore(), manager.templateStore());
    // Has to come before the text, because the editor gets its tree from the manager when the text
    // is processed.
    editor.connectToEditingServices(&manager);
    QVERIFY(editor.hasParseService());
    editor.setDataTransfer(edit);
    editor.resize(500, 400);
    editor.show();
    const QByteArray source = "class K [1] (\"K\")\n"
                              "{\n"
                              "    f(a(9,4))\n"
                              "    {\n"
                              "        a = a + ;\n"
                              "        return a;\n"
                              "    }\n"
                              "}\n";
    QString error;
    const auto record = ClientRecords::make(context, textChunk(source));
    editor.processDataRecord(*record, error);
    QVERIFY(editor.syntaxBaum() != nullptr);
    // The parse runs in the manager's thread half a second after the text came.
    QTRY_VERIFY_WITH_TIMEOUT(!editor.lineMarkMap().keys(AbfragenEditor::ParserError).isEmpty(), 30000);
    // The error mark and the finished tree do not arrive together, so each is waited for on its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(editor.syntaxBaum()->isBlockStart(4, nullptr), 30000);
    QCOMPARE(editor.lineMarkMap().keys(AbfragenEditor::ParserError).first(), 5);
    QSignalSpy requests(&editor, &AbfragenEditor::requestStartTask);
    QSignalSpy results(manager.syntaxTree().data(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QTextCursor cursor(editor.document()->findBlockByNumber(4));
    // The end of the line and one step back puts the cursor between the blank and the semicolon,
    // where the missing operand belongs.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::Left);
    editor.setTextCursor(cursor);
    editor.insertText(QStringLiteral("1"));
    QCOMPARE(editor.document()->findBlockByNumber(4).text(), QStringLiteral("        a = a + 1;"));
    // The errors are cleared before the result itself arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 30000);
    QVERIFY(editor.lineMarkMap().keys(AbfragenEditor::ParserError).isEmpty());
    QCOMPARE(editor.highlighter()->errorCount(), 0);
    // One parse, then the method window's refresh after its result.
    QCOMPARE(requests.first().at(0).toInt(), int(AbfragenEditor::ParseTask));
    QCOMPARE(results.last().at(0).toUInt(), ScriptWindow);
}

KRS_TEST_MAIN(TstAbfragenEditor)
#include "tst_abfrageneditor.moc"
