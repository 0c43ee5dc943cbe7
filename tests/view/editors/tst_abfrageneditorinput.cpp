/*
 * Drives an AbfragenEditor with simulated keys, clicks and direct calls, and compares its text,
 * cursor, undo steps and signals with expected values. A marked-up string becomes text plus cursor
 * in unmark(), open() feeds that text to a fresh editor as a server record, and withMarks() turns
 * the outcome back into a marked string. An editor, its syntax tree and its parser wrapper live in
 * members of the test class, so a new open() replaces those of the previous one. Parsing happens
 * only where a test wants it: open() or reparse() runs it synchronously, so block and line data
 * are ready when the call returns. Line numbers given to the editor and the tree count from 1,
 * while QTextDocument block numbers count from 0.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/indenter.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltconverter.h"
#include "service/velteditor/velterror.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/velthighlighter.h"
#include "view/editors/textdocument.h"
#include "view/editors/undostack.h"

#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolTip>

#include <cstring>
#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

// The window number ties the pieces together: the text chunk carries it, the editor and the tree
// are built with it, and parse results and errors are delivered under it. The same value is
// expected back in the outgoing records and requests.
constexpr quint32 InputWindow = 73;

// Builds the record that opens a script editor. The three path fields follow one another without a
// gap (312 + 128 = 440, 440 + 256 = 696, 696 + 256 = 952), and the window part fills the rest: 952
// + 3080 = 4032, the record's size. The window record has to supply all 3080 bytes from offset 48,
// because a shorter piece would make replace() shrink the record.
QByteArray inputScriptRecord(quint8 editType, const QByteArray &path)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(editType);
    record[10] = char(0x01);
    setTextField(record, 312, 128, path);
    setTextField(record, 440, 256, path);
    setTextField(record, 696, 256, path);
    const QByteArray window = TestRecords::window(InputWindow, 8, 0x03, 0x04, path, {});
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

// Packs the whole text into a single chunk: 20 bytes of head, then the text bytes. The record is
// created with 20 + bytes.size() bytes, so the replace() swaps equal lengths and the size stays
// right, also for an empty text.
QByteArray inputTextChunk(const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, InputWindow);
    record[18] = 1; // the last chunk
    record[19] = char(5);
    record.replace(20, bytes.size(), bytes);
    return record;
}

// "@" marks the cursor, "[" and "]" (when both are there) a selection from "[" to "]".
struct MarkedText
{
    // The text without its marks. The two positions are offsets into this cleaned text, and an
    // anchor behind the position would stand for a backward selection.
    QString text;
    int anchor = -1;
    int position = -1;
};

// Splits a marked string into text and cursor. "x = [summe];" gives "x = summe;" with anchor 4 and
// position 9; a string without marks puts the cursor at 0.
MarkedText unmark(const QString &marked)
{
    MarkedText result;
    result.text = marked;
    // The last "@" is the mark, so tags such as "@change" may stand before it. A text that
    // contains such a tag therefore needs a cursor mark behind it, or the tag would lose its own
    // "@".
    const int at = result.text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        result.text.remove(at, 1);
        result.anchor = result.position = at;
        // Returning here leaves square brackets in the text alone when "@" is given, so "@x =
        // kunde.name[1] + 2;" keeps its index.
        return result;
    }
    const int from = result.text.indexOf(QLatin1Char('['));
    if (from < 0) {
        result.anchor = result.position = 0;
        return result;
    }
    // The opening mark goes first, so the index found for "]" afterwards is already the one in the
    // final text.
    result.text.remove(from, 1);
    const int to = result.text.indexOf(QLatin1Char(']'));
    result.text.remove(to, 1);
    result.anchor = from;
    result.position = to;
    return result;
}

const char *const Program = "var summe(9,4);\n"
                            "\n"
                            "rechne(a(9,4), *b(9,4))\n"
                            "{\n"
                            "    summe = a + b;\n"
                            "    return summe;\n"
                            "}\n"
                            "\n"
                            "lauf()\n"
                            "{\n"
                            "    rechne(1, summe);\n"
                            "    return;\n"
                            "}\n";

} // namespace

// Qt Test runs the private slots. A slot ending in "_data" supplies the rows for the slot of the
// same name, initTestCase() runs once before the tests, and cleanup() runs after each test
// function or row.
class TstAbfragenEditorInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void bracketsOpenStartTheParseOnLeavingTheLine_data();
    void bracketsOpenStartTheParseOnLeavingTheLine();
    void openedDocCommentHoldsTheParseUntilUpOrDown();
    void returnIndentsTheNewLine_data();
    void returnIndentsTheNewLine();
    void closingBraceAligns_data();
    void closingBraceAligns();
    void ctrlIReindentsInOneStep();
    void conversionsReplaceWholeLines_data();
    void conversionsReplaceWholeLines();
    void ctrlWSendsTheVariableRequest();
    void callTipShownAndHidden_data();
    void callTipShownAndHidden();
    void callTipLiftedByTheBarsBelowTheEditor();
    void callTipsComeFromTheParse();
    void ctrlKJumpsToThePartner();
    void ctrlDoubleClickSelectsTheWholePath();
    void ctrlClickJumpsToDefinitionsAndIncludes();
    void pointerShowsWhereALinkIs();
    void pastedLinesAreIndented();
    void contextMenuEntries();
    void docComments_data();
    void docComments();
    void sourceHeaderRenewed_data();
    void sourceHeaderRenewed();
    void savingRenewsHeaderAndChangeEntry();
    void headerBlockOnlyInAQuery_data();
    void headerBlockOnlyInAQuery();
    void findingsFollowTheRenewedHeader();
    void findingsFollowALineBreakAtTheirLineStart();
    void blocksFollowLinesTypedInAndAboveThem();
    void changeEntry_data();
    void changeEntry();
    void classTemplates();

private:
    // The returned pointer stays owned by m_editor and dies with the next open() or cleanup().
    // Pass parse as false when the text must be typed into before any parse, or when something has
    // to be connected first.
    AbfragenEditor *open(const QString &marked, quint8 editType = 2, bool parse = true);
    void reparse();
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString());
    QString withMarks() const;

    // Declared first and so destroyed last: the editor, the tree and the records are made with its
    // context.
    std::unique_ptr<ContextFixture> m_fixture;
    QTemporaryDir m_folder;
    User m_user;
    // Owns the object that the editor receives as a plain pointer, so it has to outlive the
    // editor.
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<SyntaxBaum> m_tree;
    std::unique_ptr<ParserWrapper> m_wrapper;
    std::unique_ptr<AbfragenEditor> m_editor;
    // Set by open() and reused by reparse(): edit type 1 gives 1, any other gives 2, so edit type
    // 50 is parsed as 2.
    int m_parseType = 2;
};

void TstAbfragenEditorInput::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariants and needs their types registered before it
    // can record them. ctrlWSendsTheVariableRequest() reads a bcallTyp back that way.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
    // These two texts are what the header tests expect in the aname and aknam lines, and "anna" is
    // also the name that decides whether a change entry is the user's own.
    m_user.setServerText1(QStringLiteral("anna"));
    m_user.setServerText2(QStringLiteral("AN"));
    m_fixture->context()->setUser(&m_user);
}

// Also called at the start of open(), where the pointers may still be empty; resetting an empty
// unique_ptr does nothing.
void TstAbfragenEditorInput::cleanup()
{
    // The editor goes first because it works with the tree through a plain pointer and was given
    // the object inside m_record.
    m_editor.reset();
    m_tree.reset();
    m_wrapper.reset();
    m_record.reset();
}

// Builds the editor the way a session would: create it, hand over the opening record, show it,
// then deliver the text as a server chunk. Only after that can the cursor be set, since its
// offsets refer to the loaded text.
AbfragenEditor *TstAbfragenEditorInput::open(const QString &marked, quint8 editType, bool parse)
{
    cleanup();
    GlobalContext *context = m_fixture->context();
    const MarkedText text = unmark(marked);
    m_record = ClientRecords::make(context, inputScriptRecord(editType, "srv/e.vlt"));
    // Only another view of the object that m_record owns, so nothing here may delete it.
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(InputWindow), edit, nullptr,
                                                QSharedPointer<TemplateStore>::create());
    m_parseType = editType == 1 ? 1 : 2;
    m_tree = std::make_unique<SyntaxBaum>(int(InputWindow), m_parseType, 42, QStringLiteral("srv/e.vlt"), nullptr,
                                          context, false);
    m_wrapper = std::make_unique<ParserWrapper>(m_folder.path());
    // Answers the editor's request for a syntax tree with the one made above, so no manager is
    // needed. It is connected before any data arrives so that a request made during loading finds
    // an answer. With the editor as context object the connection ends when the editor is
    // destroyed.
    connect(m_editor.get(), &AbfragenEditor::syntaxBaumRequested, m_editor.get(), [this]() {
        m_tree->setDocument(m_editor->sharedDocument());
        m_editor->setSyntaxBaum(m_tree.get());
    });
    m_editor->setDataTransfer(edit);
    m_editor->applyDesign();
    m_editor->resize(600, 400);
    m_editor->show();
    // The text goes through the server encoding and processDataRecord(), so the tests start from a
    // document loaded as a record and not one filled by setPlainText().
    const auto chunk = ClientRecords::make(context, inputTextChunk(krsGlobals::toServerBytes(text.text)));
    QString error;
    m_editor->processDataRecord(*chunk, error);
    QTextCursor cursor(m_editor->document());
    // Setting the anchor first and then moving with KeepAnchor preserves the direction of the
    // selection. With equal offsets no selection arises.
    cursor.setPosition(text.anchor);
    cursor.setPosition(text.position, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
    if (parse)
        reparse();
    return m_editor.get();
}

// The parse the editor asks for, done at once in this thread.
void TstAbfragenEditorInput::reparse()
{
    // The source comes from the tree, which reads the editor's document, so the tree must have
    // been attached through syntaxBaumRequested before this runs.
    m_wrapper->startParse(m_tree.get(), m_tree->sourceText(m_folder.path()), m_parseType,
                          QStringLiteral("srv/e.vlt"));

    // The tree takes the result over first and the editor is told afterwards; the other way round
    // the editor would refresh from the old blocks.
    m_tree->takeParseResult(m_wrapper.get());
    m_editor->processSyntaxbaumChanged(InputWindow, QString(), false);
}

void TstAbfragenEditorInput::press(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(m_editor.get(), &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(m_editor.get(), &release);
}

// The reverse of unmark(), so a result can be compared with one marked string. It does not show
// the direction of a selection: "[" is put at the smaller offset even when the cursor stands
// there.
QString TstAbfragenEditorInput::withMarks() const
{
    QString text = m_editor->toPlainText();
    const QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection()) {
        text.insert(cursor.position(), QLatin1Char('@'));
        return text;
    }
    // The closing mark goes in first. Inserting "[" earlier in the text would otherwise shift
    // selectionEnd() by one.
    text.insert(cursor.selectionEnd(), QLatin1Char(']'));
    text.insert(cursor.selectionStart(), QLatin1Char('['));
    return text;
}

void TstAbfragenEditorInput::bracketsOpenStartTheParseOnLeavingTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leaveKey");
    QTest::addColumn<bool>("parseStarted");
    // The typed text is what counts in these rows: an opener without its closer makes the leaving
    // key start the parse timer, a balanced pair or a plain letter does not.
    QTest::newRow("brace left open, Down") << "x = 1;@\ny = 2;" << "{" << int(Qt::Key_Down) << true;
    QTest::newRow("brace closed again, Down") << "x = 1;@\ny = 2;" << "{}" << int(Qt::Key_Down) << false;
    QTest::newRow("parenthesis open, Up") << "x = 1;\ny = 2;@" << "(" << int(Qt::Key_Up) << true;
    QTest::newRow("comment opened, Down") << "x = 1;@\ny = 2;" << "/*" << int(Qt::Key_Down) << true;
    QTest::newRow("comment opened and closed, Down") << "x = 1;@\ny = 2;" << "/**/" << int(Qt::Key_Down) << false;
    QTest::newRow("nothing open, Down") << "x = 1;@\ny = 2;" << "a" << int(Qt::Key_Down) << false;
    // A "\b" in the typed text stands for the Backspace key. After it the text reads "x = " and
    // holds no bracket at all, yet a parse is expected: a deleted bracket is enough to ask for
    // one.
    QTest::newRow("backspace over a parenthesis counts as typing it") << "x = (@\ny = 2;" << "\b" << int(Qt::Key_Down)
                                                                       << true;
    QTest::newRow("backspace over a closer counts as typing it") << "x = (1)@\ny = 2;" << "\b" << int(Qt::Key_Down) << true;
}

void TstAbfragenEditorInput::bracketsOpenStartTheParseOnLeavingTheLine()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(int, leaveKey);
    QFETCH(bool, parseStarted);
    // Opened without a parse, so the bracket state comes from the typed keys.
    AbfragenEditor *editor = open(text, 2, false);
    for (const QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, QString(c));
    }
    // The text change itself starts the timer as well: only the key that leaves the line counts.
    QCoreApplication::processEvents();
    // Stopped only after the pending events have run, since a text change handled later would
    // start the timer again and hide what the leaving key does.
    editor->parserTimer()->stop();
    QTest::keyClick(editor, Qt::Key(leaveKey));
    QCOMPARE(editor->parserTimer()->isActive(), parseStarted);
    // Whether or not a parse was started, leaving the line clears the state, so the next line
    // begins with nothing open.
    QVERIFY(!editor->textDocument()->hasOpenBrackets());
}

void TstAbfragenEditorInput::openedDocCommentHoldsTheParseUntilUpOrDown()
{
    AbfragenEditor *editor = open(QStringLiteral("x = 1;\n@\ny = 2;"), 2, false);
    editor->setParseServiceConnected(true);
    QSignalSpy requests(editor, &AbfragenEditor::requestStartTask);
    QTest::keyClicks(editor, QStringLiteral("/**"));
    QVERIFY(editor->isDocCommentPending());
    // The zero count below has weight only if this wait is longer than the editor's parse delay;
    // keep it above that delay if the delay changes.
    QTest::qWait(1200);
    QCOMPARE(requests.count(), 0);
    QTest::keyClick(editor, Qt::Key_Up);
    QVERIFY(!editor->isDocCommentPending());
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 3000);
}

void TstAbfragenEditorInput::returnIndentsTheNewLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("inside a body") << "f()\n{\n  x = 1;@\n}\n" << "f()\n{\n  x = 1;\n  @\n}\n";
    // The block under a brace behind code starts one step right of the brace.
    QTest::newRow("after a header's brace")
        << "f()\n{\n  if (x > 1) {@\n  }\n  return;\n}\n"
        << "f()\n{\n  if (x > 1) {\n" + QString(15, ' ') + "@\n  }\n  return;\n}\n";
    // The brace stands at column 13: two blanks plus the eleven characters of "if (x > 1) ". One
    // step of two further right gives the 15 blanks of the new line, and the brace added for the
    // unclosed block goes back to column 13.
    QTest::newRow("after a header's brace, block left open")
        << "f()\n{\n  if (x > 1) {@"
        << "f()\n{\n  if (x > 1) {\n" + QString(15, ' ') + "@\n" + QString(13, ' ') + "}";
    // With the brace on a line of its own at column 2, the new line starts at column 4 and the
    // added brace at column 2.
    QTest::newRow("brace of its own, block left open") << "f()\n{\n  if (x > 1)\n  {@"
                                                       << "f()\n{\n  if (x > 1)\n  {\n    @\n  }";
    // The selected "1; y = 2" disappears and the rest of the line, "; z = 3;", moves down behind
    // the new indentation of two blanks.
    QTest::newRow("selection removed first") << "f()\n{\n  x = [1; y = 2]; z = 3;\n}\n"
                                             << "f()\n{\n  x = \n  @; z = 3;\n}\n";
}

void TstAbfragenEditorInput::returnIndentsTheNewLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The parse is needed here: the rows differ in whether the block is closed further down, not
    // only in the line holding the cursor.
    AbfragenEditor *editor = open(before);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(withMarks(), after);
    // One undo brings the text back.
    editor->undo();
    // Rows with a selection are left out, because there the selected text is removed in addition
    // to the line break.
    if (!before.contains(QLatin1Char('[')))
        QCOMPARE(editor->toPlainText(), unmark(before).text);
}

void TstAbfragenEditorInput::closingBraceAligns_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("undoSteps");
    // The ten blanks before the cursor shrink to four. The brace lines up with the start of the
    // "if" line, not with its opening brace at column 11.
    QTest::newRow("blank line too deep") << "f()\n{\n    if (x) {\n        x = 1;\n          @\n}\n"
                                         << "f()\n{\n    if (x) {\n        x = 1;\n    }@\n}\n" << 1;
    QTest::newRow("empty line") << "f()\n{\n    x = 1;\n@\n"
                                << "f()\n{\n    x = 1;\n}@\n" << 1;
    QTest::newRow("blank line already right") << "f()\n{\n    x = 1;\n@\n" << "f()\n{\n    x = 1;\n}@\n" << 1;
    // Code before the cursor keeps the brace where it was typed; only a blank line is realigned.
    QTest::newRow("text before the cursor") << "f()\n{\n    x = 1; @\n" << "f()\n{\n    x = 1; }@\n" << 1;
}

void TstAbfragenEditorInput::closingBraceAligns()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, undoSteps);
    AbfragenEditor *editor = open(before);
    // Loading may already have left steps on the stack, so the test compares the difference and
    // not the absolute count.
    const int steps = editor->sharedUndoStack()->count();
    QTest::keyClicks(editor, QStringLiteral("}"));
    QCOMPARE(withMarks(), after);
    // Changing the blanks and inserting the brace must share one undo step, so that a single undo
    // restores the line exactly as it was before the key.
    QCOMPARE(editor->sharedUndoStack()->count() - steps, undoSteps);
    editor->undo();
    QCOMPARE(editor->toPlainText(), unmark(before).text);
}

void TstAbfragenEditorInput::ctrlIReindentsInOneStep()
{
    // The selection covers all the lines but not the final line break. The expected indentations
    // are 0, 0, 2, 2, 4, 2, 2 and 0 blanks.
    const QString bad = QStringLiteral("[f()\n{\nif (x > 1)\n{\nx = 1;\n}\n      return;\n}]\n");
    AbfragenEditor *editor = open(bad);
    const int steps = editor->sharedUndoStack()->count();
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("f()\n{\n  if (x > 1)\n  {\n    x = 1;\n  }\n  return;\n}\n"));
    QCOMPARE(editor->sharedUndoStack()->count() - steps, 1);
    editor->undo();
    QCOMPARE(editor->toPlainText(), unmark(bad).text);
    // The letter without Ctrl is typed.
    QTest::keyClick(editor, Qt::Key_I);
    QVERIFY(editor->toPlainText().contains(QLatin1Char('i')));
}

void TstAbfragenEditorInput::conversionsReplaceWholeLines_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("lastLine");
    // An empty value means that the converted lines themselves must end up selected as whole
    // lines.
    QTest::addColumn<QString>("selectionAfter");
    const QString lines = QStringLiteral("a = 1;\nb = 2;\nx = 1; /* eins */\ny = 2; /* zwei */\nz = 3; /* drei */\nc = 4;\n");
    // Ctrl+B keeps the selection where it was, its end moved by the growth.
    QTest::newRow("Ctrl+B, middle of line 3 to middle of line 5")
        << int(Qt::Key_B) << QStringLiteral("a = 1;\nb = 2;\nx = [1; /* eins */\ny = 2; /* zwei */\nz =] 3; /* drei */\nc = 4;\n")
        << 3 << 5 << QStringLiteral("1; // eins \ny = 2; // zwei \nz");
    QTest::newRow("Ctrl+B, selected backwards")
        << int(Qt::Key_B) << QStringLiteral("a = 1;\nb = 2;\nx = ]1; /* eins */\ny = 2; /* zwei */\nz =[ 3; /* drei */\nc = 4;\n")
        << 3 << 5 << QStringLiteral("1; // eins \ny = 2; // zwei \nz");
    // Ctrl+N: from the end of line 3 to the start of line 6 converts lines 4 and 5 only.
    QTest::newRow("Ctrl+N, end of line 3 to start of line 6")
        << int(Qt::Key_N) << QStringLiteral("a = 1;\nb = 2;\n5 = summe;[\nwenn(a = b und c = d)\n3 = x;\n]7 = y;\n")
        << 4 << 5 << QString();
    QTest::newRow("Ctrl+N, from an empty line 3 to the start of line 6")
        << int(Qt::Key_N) << QStringLiteral("a = 1;\nb = 2;\n[\nwenn(a = b und c = d)\n3 = x;\n]7 = y;\n")
        << 4 << 5 << QString();
    QTest::newRow("Ctrl+T converts as Ctrl+N")
        << int(Qt::Key_T) << QStringLiteral("a = 1;\n[5 = summe;\n4 = x;]\n") << 2 << 3 << QString();
}

// Checks which lines are replaced and what is selected afterwards. The expected wording comes from
// the editor's own converter, so a change in the conversion rules does not fail this test.
void TstAbfragenEditorInput::conversionsReplaceWholeLines()
{
    QFETCH(int, key);
    QFETCH(QString, before);
    QFETCH(int, firstLine);
    QFETCH(int, lastLine);
    QFETCH(QString, selectionAfter);
    QString marked = before;
    // "]" before "[" marks a selection made backwards.
    const bool backwards = marked.indexOf(QLatin1Char(']')) < marked.indexOf(QLatin1Char('['));
    // unmark() expects "[" before "]". The marks are swapped through the character \x01, which
    // occurs in none of the rows, and the direction is restored on the cursor further down.
    if (backwards) {
        marked.replace(QLatin1Char(']'), QLatin1Char('\x01'));
        marked.replace(QLatin1Char('['), QLatin1Char(']'));
        marked.replace(QLatin1Char('\x01'), QLatin1Char('['));
    }
    MarkedText text = unmark(marked);
    AbfragenEditor *editor = open(marked, 2, false);
    // open() has selected the range forwards. Anchor and position are exchanged here so that the
    // key meets a cursor standing in front of its anchor.
    if (backwards) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(text.position);
        cursor.setPosition(text.anchor, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    // What the converter makes of those lines, the others as they were.
    QStringList expected = text.text.split(QLatin1Char('\n'));
    QStringList part = expected.mid(firstLine - 1, lastLine - firstLine + 1);
    // Ctrl+B converts comments only; Ctrl+N and Ctrl+T convert the program text first and then the
    // comments. The order has to match the editor's, since the second conversion works on the
    // result of the first.
    if (key != Qt::Key_B)
        editor->converter()->convertProgram(part);
    editor->converter()->convertComments(part);
    expected.erase(expected.begin() + firstLine - 1, expected.begin() + lastLine);
    // Inserting from the last line to the first at one fixed index keeps the order, and it still
    // works if the converter changed the number of lines.
    for (int i = part.size() - 1; i >= 0; --i)
        expected.insert(firstLine - 1, part.at(i));
    const int steps = editor->sharedUndoStack()->count();
    QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), expected.join(QLatin1Char('\n')));
    QVERIFY(editor->toPlainText() != text.text);
    QVERIFY(editor->sharedUndoStack()->count() - steps <= 2);
    QString selected = editor->textCursor().selectedText();
    // QTextCursor returns line breaks in selected text as U+2029, so they are turned into "\n"
    // before the comparison.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!selectionAfter.isEmpty()) {
        QCOMPARE(selected, selectionAfter);
        // A cursor position before the anchor means a backward selection, and the conversion has
        // to keep that direction.
        QCOMPARE(editor->textCursor().position() < editor->textCursor().anchor(), backwards);
    } else {
        QCOMPARE(selected, part.join(QLatin1Char('\n')));
    }
    // Only the line break between two lines selected: no whole line, nothing converted.
    QTextCursor lineBreak(editor->document()->findBlockByNumber(0));
    lineBreak.movePosition(QTextCursor::EndOfBlock);
    lineBreak.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    editor->setTextCursor(lineBreak);
    const QString unchanged = editor->toPlainText();
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), unchanged);
    // Without a selection nothing changes.
    QTextCursor none = editor->textCursor();
    none.clearSelection();
    editor->setTextCursor(none);
    const QString converted = editor->toPlainText();
    QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), converted);
}

void TstAbfragenEditorInput::ctrlWSendsTheVariableRequest()
{
    AbfragenEditor *editor = open(QStringLiteral("x = 1;\nsumme = [summe]_alt + 1;\n"), 2, false);
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(sent.count(), 1);
    const auto record = sent.first().at(0).value<bcallTyp>();
    // The expected record starts as zeros and is compared in full, so a byte set by the editor but
    // not listed here fails the test.
    QByteArray expected(EventRecord::Size, '\0');
    const quint32 length = EventRecord::Size;
    std::memcpy(expected.data(), &length, 4);
    expected[4] = 'e';
    expected[5] = 2;
    const quint32 window = InputWindow;
    std::memcpy(expected.data() + 8, &window, 4);
    // The line of the selection, counted from 1: the selected word is on the second line.
    const qint32 line = 2;
    std::memcpy(expected.data() + 12, &line, 4);
    expected[16] = 8;
    expected[18] = 23;
    // Only the five selected characters go out, although the name in the text continues as
    // "summe_alt".
    expected.replace(112, 5, "summe");
    QCOMPARE(QByteArray(record.bytes, EventRecord::Size), expected);
    QCOMPARE(editor->toPlainText(), QStringLiteral("x = 1;\nsumme = summe_alt + 1;\n"));
    // Without a selection nothing goes out; the context menu's entry is off then too.
    sent.clear();
    QTextCursor plain = editor->textCursor();
    plain.clearSelection();
    editor->setTextCursor(plain);
    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    // Called directly as well, to show that the refusal is reported by the return value and not
    // just by the missing signal.
    QVERIFY(!editor->sendDebugVariable());
    QCOMPARE(sent.count(), 0);
}

void TstAbfragenEditorInput::callTipShownAndHidden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("depth");
    QTest::newRow("name after a blank") << "x = rechne@" << "(" << true << 1;
    QTest::newRow("name at the line start") << "rechne@" << "(" << true << 1;
    // The name must stand at the line start or after a blank. Here "=" touches it, so no tip
    // appears and the depth stays 0 despite the typed parenthesis.
    QTest::newRow("name joined to an equals sign") << "x =rechne@" << "(" << false << 0;
    QTest::newRow("unknown name") << "x = zeige@" << "(" << false << 0;
    // The depth counts the parentheses open since the tip appeared: "(f(1" leaves two, and the ")"
    // in the next row brings it back to one.
    QTest::newRow("nested brackets count") << "x = rechne@" << "(f(1" << true << 2;
    QTest::newRow("closed again") << "x = rechne@" << "(f(1)" << true << 1;
    QTest::newRow("letters T, N, B keep it") << "x = rechne@" << "(TNB" << true << 1;
}

void TstAbfragenEditorInput::callTipShownAndHidden()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, shown);
    QFETCH(int, depth);
    // The added second line gives the Down key at the end a line to move to, which is what hides
    // the tip.
    AbfragenEditor *editor = open(text + QStringLiteral("\ny = 1;"), 2, false);
    editor->setCallTips({{QStringLiteral("rechne"), QStringLiteral("rechne(a(9,4), *b(9,4))")}});
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->isCallTipShown(), shown);
    QCOMPARE(editor->callTipDepth(), depth);
    if (shown) {
        QCOMPARE(editor->callTipText(), QStringLiteral("rechne(a(9,4), *b(9,4))"));
        // QToolTip shows and hides through the event loop, so its visibility is polled, while the
        // editor's own state is compared at once.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("rechne(a(9,4), *b(9,4))"));
    }
    QTest::keyClick(editor, Qt::Key_Down);
    QVERIFY(!editor->isCallTipShown());
    if (shown)
        QTRY_VERIFY(!QToolTip::isVisible());
}

// The tip is lifted by what the editor's parent holds below it, as the edit window's bars.
void TstAbfragenEditorInput::callTipLiftedByTheBarsBelowTheEditor()
{
    AbfragenEditor *editor = open(QStringLiteral("x = rechne@\ny = 1;"), 2, false);
    // Declared before the guard and so destroyed after it. As a QWidget deletes its children, an
    // editor still inside the holder would be deleted here and again by m_editor.
    QWidget holder;
    holder.resize(editor->width(), editor->height() + 60);
    editor->setParent(&holder);
    // The test keeps the editor: it leaves the holder before the holder goes, even on a failed check.
    const auto giveBack = qScopeGuard([editor]() { editor->setParent(nullptr); });
    holder.show();
    // Changing the parent hides a widget, and it comes back only with the holder, so the focus has
    // to be set again before keys are typed.
    editor->setFocus();
    editor->setCallTips({{QStringLiteral("rechne"), QStringLiteral("rechne(a(9,4), *b(9,4))")}});
    // Measured before the parenthesis is typed: the tip belongs at the cursor's place before that
    // key, raised by the 60 pixels the holder is taller than the editor.
    const QPoint corner = editor->viewport()->mapToGlobal(editor->cursorRect().topRight());
    QTest::keyClicks(editor, QStringLiteral("("));
    QVERIFY(editor->isCallTipShown());
    QCOMPARE(editor->callTipPosition(), corner - QPoint(0, 60));
}

void TstAbfragenEditorInput::callTipsComeFromTheParse()
{
    AbfragenEditor *editor = open(QString::fromLatin1(Program) + QStringLiteral("@"), 2, false);
    // A local manager is enough: Qt drops its connections when it goes out of scope, before
    // cleanup() destroys the editor.
    EditorVerwalter manager(nullptr, nullptr, nullptr);
    editor->connectToEditingServices(&manager);
    // Has to be set before reparse() so that the method list counts as changed when the result is
    // passed on. No setCallTips() is used here, so a tip can only come from the parsed program.
    m_tree->setMethodListChanged(true);
    reparse();
    QTest::keyClicks(editor, QStringLiteral("x = rechne("));
    QVERIFY(editor->isCallTipShown());
    QVERIFY2(editor->callTipText().contains(QStringLiteral("rechne")), qPrintable(editor->callTipText()));
}

void TstAbfragenEditorInput::ctrlKJumpsToThePartner()
{
    AbfragenEditor *editor = open(QString::fromLatin1(Program));
    // Just after the "}" of line 7: to the "{" of line 4, one column behind it.
    editor->moveCursorToPos(7, 2);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(editor->textCursor().blockNumber() + 1, 4);
    QCOMPARE(editor->textCursor().positionInBlock(), 1);
    // Just before the "{" of line 10: to its "}" on line 13.
    editor->moveCursorToPos(10, 1);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(editor->textCursor().blockNumber() + 1, 13);
    // No bracket at the cursor: to the next brace, the one that closes the block around it.
    editor->moveCursorToPos(5, 8);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(editor->textCursor().blockNumber() + 1, 7);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
}

void TstAbfragenEditorInput::ctrlDoubleClickSelectsTheWholePath()
{
    AbfragenEditor *editor = open(QStringLiteral("@x = kunde.name[1] + 2;\n"), 2, false);
    // The cursor is at offset 0, so moving right by the width of "x = kunde.na" lands inside
    // "name", behind the dot. A selection that stopped at the dot would miss "kunde".
    const QPoint at = editor->cursorRect(editor->textCursor()).center() + QPoint(editor->fontMetrics().horizontalAdvance(QStringLiteral("x = kunde.na")), 0);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("kunde.name[1]"));
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(editor->textCursor().selectedText() != QStringLiteral("kunde.name[1]"));
    // selectIdentifierAt directly: the plain set stops at the dot.
    QTextCursor cursor(editor->document());
    // Offset 8 lies between "d" and "e" of "kunde", which covers the offsets 4 to 9.
    cursor.setPosition(8);
    QCOMPARE(editor->selectIdentifierAt(cursor, false).selectedText(), QStringLiteral("kunde"));
    QCOMPARE(editor->selectIdentifierAt(cursor, true).selectedText(), QStringLiteral("kunde.name[1]"));
    // At offset 0 there is no character before the cursor and at offset 2 there is a blank, so
    // both yield no selection. Offset 1, directly behind "x", does find the name.
    cursor.setPosition(0);
    QVERIFY(!editor->selectIdentifierAt(cursor, true).hasSelection());
    cursor.setPosition(2);
    QVERIFY(!editor->selectIdentifierAt(cursor, false).hasSelection());
    // A name that starts the line keeps its first character, from just after it and from inside it.
    cursor.setPosition(1);
    QCOMPARE(editor->selectIdentifierAt(cursor, false).selectedText(), QStringLiteral("x"));
    // This replaces the editor and its document, so a new cursor is needed; the one above belonged
    // to the old document.
    editor = open(QStringLiteral("@kunde.name = 1;\n"), 2, false);
    QTextCursor inName(editor->document());
    // Offsets 1 and 3 lie inside "kunde", and 5 is just behind it, before the dot. All three must
    // give the same name.
    for (int position : {1, 3, 5}) {
        inName.setPosition(position);
        QCOMPARE(editor->selectIdentifierAt(inName, false).selectedText(), QStringLiteral("kunde"));
        QCOMPARE(editor->selectIdentifierAt(inName, true).selectedText(), QStringLiteral("kunde.name"));
    }
}

void TstAbfragenEditorInput::ctrlClickJumpsToDefinitionsAndIncludes()
{
    const QString source = QStringLiteral("include \"lib/teil.vli\";\n") + QString::fromLatin1(Program);
    AbfragenEditor *editor = open(source, 2, false);
    EditorVerwalter manager(nullptr, nullptr, nullptr);
    editor->connectToEditingServices(&manager);
    reparse();
    QSignalSpy requests(editor, &AbfragenEditor::sendEditRequest);
    // Takes the line from 1 and the column from 0 and returns viewport coordinates, as the mouse
    // events need them. Column 7 of the call line is inside "rechne", which starts after four
    // blanks.
    const auto pointAt = [editor](int line, int column) {
        QTextCursor cursor(editor->document()->findBlockByNumber(line - 1));
        cursor.setPosition(cursor.position() + column);
        return editor->cursorRect(cursor).center();
    };
    // The call of rechne on line 12 jumps to its definition on line 4.
    editor->moveCursorToPos(1, 1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(12, 7));
    QCOMPARE(editor->textCursor().blockNumber() + 1, 4);
    QCOMPARE(requests.count(), 0);
    // The include line asks for the included file in an editor of its own.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(1, 11));
    // Column 11 of the include line is the "b" of "lib", inside the quoted path. The count of one
    // also shows that the jump to rechne sent no request, because that stays within the document.
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).toInt(), int(InputWindow));
    QCOMPARE(requests.first().at(1).toString(), QStringLiteral("lib/teil.vli"));
    QCOMPARE(requests.first().at(2).toInt(), 50);
    QCOMPARE(requests.first().at(3).toInt(), -1);
    // A name without a definition goes on as a plain click.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(13, 6));
    QCOMPARE(editor->textCursor().blockNumber() + 1, 13);
}

void TstAbfragenEditorInput::pointerShowsWhereALinkIs()
{
    const QString source = QString::fromLatin1(Program);
    AbfragenEditor *editor = open(source, 2, false);
    EditorVerwalter manager(nullptr, nullptr, nullptr);
    editor->connectToEditingServices(&manager);
    reparse();
    QTextCursor call(editor->document()->findBlockByNumber(10));
    call.setPosition(call.position() + 7);
    const QPoint over = editor->cursorRect(call).center();
    // Built by hand because QTest::mouseMove() takes no keyboard modifiers, and the link pointer
    // depends on Ctrl being held.
    QMouseEvent move(QEvent::MouseMove, over, editor->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::ControlModifier);
    QCoreApplication::sendEvent(editor->viewport(), &move);
    // The link check is delayed by a timer, so the pointer shape is polled next. The release of
    // Ctrl, in contrast, must restore the normal pointer at once.
    QVERIFY(editor->mouseCheckTimer()->isActive());
    QTRY_COMPARE(editor->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::keyRelease(editor, Qt::Key_Control);
    QCOMPARE(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    // Over a blank: no link.
    const QPoint blank = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(1))).center();
    QMouseEvent away(QEvent::MouseMove, blank, editor->viewport()->mapToGlobal(blank), Qt::NoButton, Qt::NoButton,
                     Qt::ControlModifier);
    QCoreApplication::sendEvent(editor->viewport(), &away);
    // Gives a delayed link check the chance to run. Without the wait the pointer would still have
    // its old shape and the comparison would show nothing.
    QTest::qWait(50);
    QCOMPARE(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
}

void TstAbfragenEditorInput::pastedLinesAreIndented()
{
    // The pasted text replaces "x = 1;" at column 2. Its lines with 0, 0, 2 and 0 blanks end up
    // with 2, 2, 4 and 2, a shift of two for the whole piece.
    AbfragenEditor *editor = open(QStringLiteral("f()\n{\n  [x = 1;]\n  return;\n}\n"));
    // The lines keep their indentation among themselves.
    editor->insertTextAtCursor(QStringLiteral("if (a)\n{\n  b = 1;\n}"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("f()\n{\n  if (a)\n  {\n    b = 1;\n  }\n  return;\n}\n"));
    // One line goes in as the text editor puts it.
    editor->moveCursorToPos(7, 3);
    editor->insertTextAtCursor(QStringLiteral("  y = 2;  "));
    QCOMPARE(editor->document()->findBlockByNumber(6).text(), QStringLiteral("  y = 2;return;"));
}

void TstAbfragenEditorInput::contextMenuEntries()
{
    AbfragenEditor *editor = open(QStringLiteral("x = [summe];\n"), 2, false);
    const QList<QAction *> actions = editor->contextActions();
    // The two entries checked here are addressed by index, so an action inserted before them means
    // adjusting 9 and 10 as well as this count.
    QCOMPARE(actions.size(), 11);
    QCOMPARE(actions.at(9)->text(), m_fixture->context()->trl(63, 3));
    QCOMPARE(actions.at(10)->text(), m_fixture->context()->trl(64, 3));
    // Without this check two empty translations would count as equal to two empty action texts.
    QVERIFY(!actions.at(9)->text().isEmpty() && !actions.at(10)->text().isEmpty());
    // The enabled state is worked out in this call, not when the selection changes, which is why
    // it is repeated after the selection is cleared.
    editor->updateContextMenu(QPoint(10, 10));
    QVERIFY(actions.at(9)->isEnabled());
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    actions.at(9)->trigger();
    QCOMPARE(sent.count(), 1);
    QTextCursor plain = editor->textCursor();
    plain.clearSelection();
    editor->setTextCursor(plain);
    editor->updateContextMenu(QPoint(10, 10));
    QVERIFY(!actions.at(9)->isEnabled());
}

void TstAbfragenEditorInput::docComments_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The parameters are copied with their declarations, "*" and size included, and the cursor
    // ends behind the function's name, ready for a description.
    QTest::newRow("function with two parameters")
        << "var summe(9,4);\n/**@\nrechne(a(9,4), *b(9,4))\n{\n    return a;\n}\n"
        << "var summe(9,4);\n/**\n * @brief  rechne@ \n * @param  a(9,4)\n * @param  *b(9,4)\n * @return \n */\nrechne(a(9,4), *b(9,4))\n{\n    return a;\n}\n";
    QTest::newRow("indented, two lines above")
        << "var summe(9,4);\n  /**@\n\nf()\n{\n    return;\n}\n"
        << "var summe(9,4);\n  /**\n   * @brief  f@ \n   * @return \n   */\n\nf()\n{\n    return;\n}\n";
    // The function follows five lines below, behind a variable, and is no longer taken as the
    // comment's subject: only an empty @brief line is written.
    QTest::newRow("no function near")
        << "/**@\nvar summe(9,4);\n\n\n\nf()\n{\n    return;\n}\n"
        << "/**\n * @brief  @ \n */\nvar summe(9,4);\n\n\n\nf()\n{\n    return;\n}\n";
    // Inside a body the comment gets a bare line without tags, even though g() follows three lines
    // further down.
    QTest::newRow("inside a function")
        << "f()\n{\n    /**@\n    return;\n}\ng()\n{\n    return;\n}\n"
        << "f()\n{\n    /**\n     * @ \n     */\n    return;\n}\ng()\n{\n    return;\n}\n";
}

void TstAbfragenEditorInput::docComments()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // "/**" is typed: the parse waits until Return writes the comment.
    MarkedText text = unmark(before);
    QString withoutOpener = before;
    withoutOpener.remove(withoutOpener.indexOf(QStringLiteral("/**@")), 3);
    AbfragenEditor *editor = open(withoutOpener);
    QTest::keyClicks(editor, QStringLiteral("/**"));
    QVERIFY(editor->isDocCommentPending());
    QCOMPARE(editor->toPlainText(), text.text);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isDocCommentPending());
    QString expected = after;
    // The date of a header comment changes; none of these rows has one.
    QCOMPARE(withMarks(), expected);
    QCOMPARE(editor->textDocument()->bracketCount(TextDocument::BlockComment), 0);
}

void TstAbfragenEditorInput::sourceHeaderRenewed_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("expected");
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList all = {"    dh.aname = \"anna\";", "    dh.aknam = \"AN\";", "    dh.adat  = '" + date + "';",
                             "    dh.adatv = '?\?:?\?';", "    dh.size  = '*';"};
    QTest::newRow("all present")
        << "header()\n{\n    dh.aname = \"x\";\n    dh.aknam = \"y\";\n    dh.adat  = '01.01.2000';\n    dh.adatv = '10:00';\n    dh.size  = '1';\n}\n"
        << all;
    QTest::newRow("missing ones appended") << "header()\n{\n    dh.aname = \"x\";\n}\n" << all;
    // A header written on one line gives no inner indentation to follow, so its lines are expected
    // two blanks deep instead of four.
    QStringList shallow = all;
    for (QString &line : shallow)
        line.remove(0, 2);
    QTest::newRow("empty one-line header") << "header() { }\n" << shallow;
    // The lines go one level below the brace, where Return after it would put them.
    QTest::newRow("empty body, brace indented below the header") << "header()\n  {\n  }\n" << all;
    // ".adat" is part of ".adatv": the adatv line standing first is taken for adat.
    QTest::newRow("adatv above adat")
        << "header()\n{\n    dh.adatv = '10:00';\n    dh.adat  = '01.01.2000';\n}\n"
        << QStringList({"    dh.adat  = '" + date + "';", "    dh.adat  = '01.01.2000';", "    dh.aname = \"anna\";",
                        "    dh.aknam = \"AN\";", "    dh.adatv = '?\?:?\?';", "    dh.size  = '*';"});
}

void TstAbfragenEditorInput::sourceHeaderRenewed()
{
    QFETCH(QString, header);
    QFETCH(QStringList, expected);
    const QString body = QStringLiteral("main()\n{\n    return;\n}\n");
    // The mark at the very end lets the test check that the cursor moves along with text inserted
    // above it.
    AbfragenEditor *editor = open(header + body + QStringLiteral("@"), 1);
    const int steps = editor->sharedUndoStack()->count();
    const QString before = editor->toPlainText();
    editor->updateSourceHeader();
    QStringList lines = editor->toPlainText().split(QLatin1Char('\n'));
    // From here on the local name hides the method open(). The pattern finds the first line that
    // starts or ends with an opening brace, which covers both a brace on its own line and one
    // behind "header()".
    const int open = lines.indexOf(QRegularExpression(QStringLiteral("^(\\{.*|.*\\{\\s*)$")));
    const int close = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*\\}$")));
    QVERIFY(open >= 0 && close > open);
    const QStringList inside = lines.mid(open + 1, close - open - 1);
    QCOMPARE(inside.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(expected.at(i))).match(inside.at(i)).hasMatch(),
                 qPrintable(inside.at(i) + QStringLiteral(" vs ") + expected.at(i)));
    // The size is the text's final length.
    const QString sizeLine = inside.last();
    // Takes the number between the quotes: "dh.size  = '123';" gives 123. It is the length of the
    // whole text including this line, so its own digits are counted too.
    const int size = sizeLine.section(QLatin1Char('\''), 1, 1).toInt();
    // Rows that bring their own size line are checked only against the pattern above.
    if (!header.contains(QStringLiteral(".size")))
        QCOMPARE(size, editor->toPlainText().size());
    QVERIFY(editor->toPlainText().endsWith(body));
    QCOMPARE(editor->textCursor().position(), editor->toPlainText().size());
    // The whole renewal is one step.
    QCOMPARE(editor->sharedUndoStack()->count() - steps, 1);
    editor->undo();
    QCOMPARE(editor->toPlainText(), before);
}

void TstAbfragenEditorInput::savingRenewsHeaderAndChangeEntry()
{
    // A query: its header, with painting off while it is renewed.
    AbfragenEditor *editor = open(QStringLiteral("header()\n{\n  dh.aname = \"x\";\n}\nmain()\n{\n  return;\n}\n"), 1);
    // This spy belongs to the first editor of the test; the second open() below destroys that
    // editor, so the signal counts must be read before it.
    QSignalSpy painting(editor, &AbfragenEditor::enablePaintevents);
    editor->save(false);
    QVERIFY2(editor->toPlainText().contains(QStringLiteral("  dh.aname = \"anna\";\n  dh.aknam = \"AN\";")),
             qPrintable(editor->toPlainText()));
    QCOMPARE(painting.count(), 2);
    QCOMPARE(painting.at(0).at(0).toBool(), false);
    QCOMPARE(painting.at(1).at(0).toBool(), true);
    // An autosave leaves the text as it is.
    const QString saved = editor->toPlainText();
    editor->save(true);
    QCOMPARE(editor->toPlainText(), saved);
    // Another edit type: the change line of its leading documentation comment.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    // The entry names the same user as the context, so its date is replaced in place and stays on
    // the second line, which is block 1.
    editor = open(QStringLiteral("/**\n * @change 01.01.2000 10:00 anna\n */\nf()\n{\n  return;\n}\n@"), 50);
    editor->saveFile(QStringLiteral("srv/e.vlt"));
    QCOMPARE(editor->document()->findBlockByNumber(1).text(), QStringLiteral(" * @change ") + now + QStringLiteral(" anna"));
}

void TstAbfragenEditorInput::headerBlockOnlyInAQuery_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<bool>("renewed");
    // A query takes its header after at most one include; a source of another kind has none.
    QTest::newRow("query") << 1 << true;
    QTest::newRow("source") << 2 << false;
}

// An include and the header's documentation comment before the header block, as a query
// begins: saving renews the block and the comment's change line.
void TstAbfragenEditorInput::headerBlockOnlyInAQuery()
{
    QFETCH(int, editType);
    QFETCH(bool, renewed);
    const QString source = QStringLiteral("include \"inc/lager.vli\";\n/**\n * @brief  Lager\n"
                                          " * @change 01.01.2000 10:00 anna\n */\nheader()\n{\n"
                                          "    dh.aname = \"x\";\n}\nvar menge(9,2);\n"
                                          "main()\n{\n    return;\n}\n@");
    AbfragenEditor *editor = open(source, quint8(editType), false);
    // Attached between open() and reparse(), which is why open() is told not to parse: errors sent
    // earlier would be missed.
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    reparse();
    QStringList errorLines;
    // One signal carries a whole vector of errors, so both levels are walked to collect the line
    // numbers.
    for (const QList<QVariant> &batch : qAsConst(errors)) {
        for (const VeltError &error : batch.at(0).value<QVector<VeltError>>())
            errorLines << QString::number(error.line());
    }
    QCOMPARE(errorLines.isEmpty(), renewed);
    if (!renewed)
        QVERIFY2(errorLines.contains(QStringLiteral("6")), qPrintable(errorLines.join(',')));
    const QString before = editor->toPlainText();
    editor->save(false);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    if (!renewed) {
        // The change line in the comment stays untouched too, not just the header block.
        QCOMPARE(editor->toPlainText(), before);
        return;
    }
    const QStringList lines = editor->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.at(3), QStringLiteral(" * @change ") + now + QStringLiteral(" anna"));
    QCOMPARE(lines.mid(7, 5), (QStringList{"    dh.aname = \"anna\";", "    dh.aknam = \"AN\";",
                                           "    dh.adat  = '" + now.left(10) + "';",
                                           "    dh.adatv = '" + now.mid(11) + "';",
                                           "    dh.size  = '" + QString::number(editor->toPlainText().size()) + "';"}));
    QCOMPARE(lines.at(12), QStringLiteral("}"));
}

// Saving renews the header with four lines more: the fold of main's body, the parser error in
// it and its underline stand on their lines in the new text, before any new parse.
void TstAbfragenEditorInput::findingsFollowTheRenewedHeader()
{
    const QString source = QStringLiteral("include \"inc/lager.vli\";\n/**\n * @brief  Lager\n"
                                          " * @change 01.01.2000 10:00 anna\n */\nheader()\n{\n"
                                          "    dh.aname = \"x\";\n}\nvar menge(9,2);\n"
                                          "main()\n{\n    menge = ;\n    return;\n}\n@");
    AbfragenEditor *editor = open(source, 1);
    QVERIFY(editor->setBlockFolded(12, true));
    editor->processParserError(InputWindow, VeltError(13, 13, 13, 12, 'E', QStringLiteral("Ausdruck fehlt"),
                                                      QStringLiteral("srv/e.vlt")));
    editor->save(false);
    QCOMPARE(editor->document()->findBlockByNumber(12 + 4 - 1).text(), QStringLiteral("{"));
    bool folded = false;
    QVERIFY(m_tree->isBlockStart(16, &folded));
    QVERIFY(folded);
    QVERIFY(!m_tree->isBlockStart(12, &folded));
    // The first line of a folded block stays visible and hiding starts with the next one, so block
    // 15 is shown and block 16 is not.
    QVERIFY(editor->document()->findBlockByNumber(15).isVisible());
    QVERIFY(!editor->document()->findBlockByNumber(16).isVisible());
    QVERIFY(editor->lineMarkMap().contains(17, AbfragenEditor::ParserError));
    QVERIFY(!editor->lineMarkMap().contains(13, AbfragenEditor::ParserError));
    QString message;
    QVERIFY(editor->highlighter()->errorMessageAt(17, 12, message));
    QCOMPARE(message, QStringLiteral("Ausdruck fehlt"));
    QVERIFY(!editor->highlighter()->errorMessageAt(13, 12, message));
    // Taking lines out moves them back.
    QTextCursor cursor(editor->document()->findBlockByNumber(1));
    cursor.setPosition(editor->document()->findBlockByNumber(3).position(), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Delete);
    QVERIFY(m_tree->isBlockStart(14, &folded));
    QVERIFY(editor->lineMarkMap().contains(15, AbfragenEditor::ParserError));
    QVERIFY(editor->highlighter()->errorMessageAt(15, 12, message));
}

void TstAbfragenEditorInput::changeEntry_data()
{
    QTest::addColumn<QString>("commentLine");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("own entry renewed in place") << " * @change 01.01.2000 10:00 anna" << true;
    // Entries of other users are kept as history, so the text grows by one line in this row and in
    // the next.
    QTest::newRow("another user's entry gets one below") << " * @change 01.01.2000 10:00 bert" << false;
    QTest::newRow("no entry yet") << " * Rechnet." << false;
}

void TstAbfragenEditorInput::changeEntry()
{
    QFETCH(QString, commentLine);
    QFETCH(bool, inPlace);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    // The varying line is the third one, index 2. Without the cursor mark at the end unmark()
    // would remove the "@" of a tag instead.
    const QString source = QStringLiteral("/**\n * @brief  f\n") + commentLine
                           + QStringLiteral("\n */\nf()\n{\n    return;\n}\n@");
    AbfragenEditor *editor = open(source, 50);
    editor->updateChangeEntry();
    const QStringList lines = editor->toPlainText().split(QLatin1Char('\n'));
    if (inPlace) {
        QCOMPARE(lines.at(2), QStringLiteral(" * @change ") + now + QStringLiteral(" anna"));
        QCOMPARE(lines.size(), unmark(source).text.split(QLatin1Char('\n')).size());
    } else {
        QCOMPARE(lines.at(2), commentLine);
        QCOMPARE(lines.at(3), QStringLiteral(" * @change ") + now + QStringLiteral(" anna"));
        QCOMPARE(lines.at(4), QStringLiteral(" */"));
    }
    QCOMPARE(editor->textCursor().position(), editor->toPlainText().size());
    // A source without a documentation comment stays as it is.
    open(QStringLiteral("f()\n{\n    return;\n}\n"), 50);
    // The call above destroyed the previous editor, so the pointer has to be fetched again before
    // it is used.
    editor = m_editor.get();
    editor->updateChangeEntry();
    QCOMPARE(editor->toPlainText(), QStringLiteral("f()\n{\n    return;\n}\n"));
}

void TstAbfragenEditorInput::classTemplates()
{
    // The comment stands six indentation units behind the text.
    const QString gap(12, QLatin1Char(' '));
    AbfragenEditor *editor = open(QStringLiteral("x = 1;\n@  \n"), 2, false);
    const int steps = editor->sharedUndoStack()->count();
    editor->insertClassTemplate(QStringLiteral("Kunde"), QStringLiteral("Kundenmaske"), true);
    QCOMPARE(editor->toPlainText(), QStringLiteral("x = 1;\n  class FE('Kunde')") + gap
                                        + QStringLiteral("// Kundenmaske \n{\n    LO()\n    {\n      return;\n    }\n  }\n  \n"));
    QCOMPARE(editor->sharedUndoStack()->count() - steps, 1);
    editor->undo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("x = 1;\n  \n"));
    // Column 3 is behind the two blanks, so the inserted statement uses them as its indentation,
    // and the new line with the cursor gets the same two.
    editor->moveCursorToPos(2, 3);
    editor->insertClassTemplate(QStringLiteral("kunde.zeige();"), QStringLiteral("zeigen"), false);
    QCOMPARE(withMarks(), QStringLiteral("x = 1;\n  kunde.zeige();") + gap + QStringLiteral("// zeigen\n  @\n"));
}

// Return at the start of a line that carries a fold and the only parser error pushes that line
// down: its fold, mark and underline go with it, none stays on the new empty line.
void TstAbfragenEditorInput::findingsFollowALineBreakAtTheirLineStart()
{
    AbfragenEditor *editor = open(QString::fromLatin1(Program));
    // Line 4 opens rechne's body.
    QVERIFY(editor->setBlockFolded(4, true));
    editor->processParserError(InputWindow, VeltError(4, 4, 1, 1, 'E', QStringLiteral("Klammer erwartet"),
                                                      QStringLiteral("srv/e.vlt")));
    QVERIFY(editor->setBlockFolded(4, false));
    QTextCursor cursor(editor->document()->findBlockByNumber(3));
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->document()->findBlockByNumber(4).text(), QStringLiteral("{"));
    bool folded = true;
    QVERIFY(m_tree->isBlockStart(5, &folded));
    QVERIFY(!m_tree->isBlockStart(4, &folded));
    QVERIFY(editor->lineMarkMap().contains(5, AbfragenEditor::ParserError));
    QVERIFY(!editor->lineMarkMap().contains(4, AbfragenEditor::ParserError));
    QString message;
    QVERIFY(editor->highlighter()->errorMessageAt(5, 1, message));
    QCOMPARE(message, QStringLiteral("Klammer erwartet"));
    QVERIFY(!editor->highlighter()->errorMessageAt(4, 1, message));
}

// A line typed inside a block makes it one line longer; lines typed above a folded block move
// it down folded.
void TstAbfragenEditorInput::blocksFollowLinesTypedInAndAboveThem()
{
    AbfragenEditor *editor = open(QString::fromLatin1(Program));
    // lauf's body runs from line 10 to line 13.
    QTextCursor cursor(editor->document()->findBlockByNumber(10));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Return);
    QSharedPointer<AbfragenBlock> body = m_tree->foldBlock(10);
    QVERIFY(body);
    QCOMPARE(body->startLine(), 10);
    QCOMPARE(body->endLine(), 14);
    // The tree's own fold served only to read the block's lines. It is undone here so that the
    // fold below goes through the editor.
    QVERIFY(m_tree->unfoldBlock(10));
    QVERIFY(editor->setBlockFolded(10, true));
    bool folded = false;
    QVERIFY(m_tree->isBlockStart(10, &folded));
    QVERIFY(folded);
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(1)));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(m_tree->isBlockStart(12, &folded));
    QVERIFY(folded);
    QVERIFY(!m_tree->isBlockStart(10, &folded));
    QVERIFY(editor->document()->findBlockByNumber(11).isVisible());
    QVERIFY(!editor->document()->findBlockByNumber(12).isVisible());
    // Opening has to work under the new line number, which shows that the editor and the tree
    // agree on where the block is now.
    QVERIFY(editor->setBlockFolded(12, false));
    QVERIFY(editor->document()->findBlockByNumber(12).isVisible());
    QVERIFY(m_tree->isBlockStart(12, &folded));
    QVERIFY(!folded);
}

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included at the end of this same file.
KRS_TEST_MAIN(TstAbfragenEditorInput)
#include "tst_abfrageneditorinput.moc"
