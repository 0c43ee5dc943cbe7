/*
 * Drives a script editor on a real screen with pointer and keys, through one long run: open a
 * source, break a line, list and fix the error, fold a block, match braces and set a breakpoint.
 * Text changes make the editor request a parse; a small service runs it in a worker thread on a
 * copy of the text, hands tree and errors back in the GUI thread and counts the results. The test
 * waits on that count and on the editor's marks, and plays the server by building records itself.
 * Each step works on the text and state the step before it left.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "utilitys/krsglobals.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/velthighlighter.h"
#include "view/editors/veltmeldunglist.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QVector>

#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

// The record, the text chunk, the editor, its tree and the parser errors all carry this one
// number.
constexpr quint32 ScreenScript = 130;

QByteArray screenScriptRecord()
{
    // line numbers, compiler and debug marks
    QByteArray record = EditRecords::edit(ScreenScript, 1, 0x01 | 0x02 | 0x04, "kunde.vlt", "quellen/kunde.vlt");
    // The text fields sit at fixed offsets, each 32 bytes wide.
    setTextField(record, 88, 32, "fehler");
    setTextField(record, 216, 32, "haltepunkt");
    return record;
}

// An f/13 record as the server sends it: the function code in byte 12 and the line, counted from
// 1, as four bytes from 16.
QByteArray screenScriptFunction(quint8 function, qint32 line)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    record[12] = char(function);
    setField<qint32>(record, 16, line);
    return record;
}

const char *const Source = "// Kundenverwaltung\n"
                           "var summe(9,4), name(X,40);\n"
                           "\n"
                           "class Kunde [1] (\"Kunde\")\n"
                           "{\n"
                           "    rechne(a(9,4), b(9,4))\n"
                           "    {\n"
                           "        var x(9,4);\n"
                           "        x = a + b * 2;\n"
                           "        if (x > 10) {\n"
                           "            x = x - 1; // TODO Grenze pruefen\n"
                           "        }\n"
                           "        /* Ergebnis\n"
                           "           zurueck */\n"
                           "        return x;\n"
                           "    }\n"
                           "\n"
                           "    zeige(t(X,20))\n"
                           "    {\n"
                           "        name = t /+ \"!\";\n"
                           "        return 0;\n"
                           "    }\n"
                           "}\n";

// The parse service as the editor manager and the project tree will be: a parse per request in
// a worker thread of its own, the result taken over in the GUI thread, then the errors and the
// result go to the editor.
class ParseService : public QObject
{
public:
    // Editor and tree are only borrowed and must outlive the service. The wrapper gets no parent,
    // because an object with a parent cannot be moved to another thread.
    ParseService(AbfragenEditor *editor, SyntaxBaum *tree, const QString &folder)
        : m_editor(editor), m_tree(tree), m_wrapper(new ParserWrapper(folder))
    {
        m_wrapper->moveToThread(&m_thread);
        // Deleted on the thread's finish, the wrapper goes in the thread it lives in, not under a
        // parse still running there.
        connect(&m_thread, &QThread::finished, m_wrapper, &QObject::deleteLater);
        m_thread.start();
        // Both wrapper signals are queued to the GUI thread and arrive in the order they were
        // emitted, so errors sent before the finish are collected when takeResult runs.
        connect(m_wrapper, &ParserWrapper::sendParserErrors, this,
                [this](const QVector<VeltError> &errors) { m_errors += errors; }, Qt::QueuedConnection);
        connect(m_wrapper, &ParserWrapper::finished, this, &ParseService::takeResult, Qt::QueuedConnection);
        connect(editor, &AbfragenEditor::requestStartTask, this, &ParseService::serve);
        editor->setParseServiceConnected(true);
    }
    ~ParseService() override
    {
        // quit only ends the event loop, so a parse already running completes first. Without the
        // wait, the thread would be destroyed while running and could still write to the tree.
        m_thread.quit();
        m_thread.wait();
    }
    // Counts results handed to the editor, not requests. It rises after errors and tree have been
    // passed on, so whoever waits for it finds them delivered.
    int parses = 0;

private:
    void serve(int kind)
    {
        if (kind != AbfragenEditor::ParseTask)
            return;
        // One parse at a time. Requests that come meanwhile collapse into one flag: three of them
        // during a parse lead to one further parse, not three. Both flags are used in the GUI
        // thread alone and need no lock.
        if (m_running) {
            m_again = true;
            return;
        }
        m_running = true;
        m_errors.clear();
        // The text is copied here because a widget may not be read from the worker thread; the
        // lambda owns its copy, whatever is typed meanwhile.
        const QByteArray text = krsGlobals::toServerBytes(m_editor->toPlainText());
        ParserWrapper *wrapper = m_wrapper;
        SyntaxBaum *tree = m_tree;
        QMetaObject::invokeMethod(
            wrapper, [wrapper, tree, text]() { wrapper->startParse(tree, text, 2, QStringLiteral("quellen/kunde.vlt")); },
            Qt::QueuedConnection);
    }
    // The old errors go before the new ones are entered, and the editor hears of the changed tree
    // last, when tree and errors belong to the same parse.
    void takeResult()
    {
        m_tree->takeParseResult(m_wrapper);
        m_editor->clearParserErrors(ScreenScript);
        for (const VeltError &error : qAsConst(m_errors))
            m_editor->processParserError(ScreenScript, error);
        m_editor->processSyntaxbaumChanged(ScreenScript, QString(), false);
        ++parses;
        // Must be reset before serve is called again, which would otherwise just set m_again and
        // start nothing. serve reads the text afresh, so the further parse sees the latest state.
        m_running = false;
        if (m_again) {
            m_again = false;
            serve(AbfragenEditor::ParseTask);
        }
    }

    AbfragenEditor *m_editor;
    SyntaxBaum *m_tree;
    QThread m_thread;
    ParserWrapper *m_wrapper; // lives in the thread, deleted when it finishes
    // Errors of the parse under way, emptied when the next one starts.
    QVector<VeltError> m_errors;
    bool m_running = false;
    bool m_again = false;
};

} // namespace

class TstAbfragenEditorScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void writingAVeltSource();

private:
    void keep(const QString &name);
    QPoint gutterPoint(int line, int x) const;

    // Declared in order of dependence: members are destroyed in reverse, so the service goes
    // before the editor and tree it points to, and those before the record and the context.
    QTemporaryDir m_folder;
    std::unique_ptr<ContextFixture> m_fixture;
    ScreenInput m_screen{QStringLiteral("abfrageneditor_")};
    // Refers into m_screen, which therefore has to be declared first.
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<SyntaxBaum> m_tree;
    std::unique_ptr<AbfragenEditor> m_editor;
    std::unique_ptr<ParseService> m_service;
};

void TstAbfragenEditorScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    // The signal spy needs the registered type to store the events, and the queued parser signal
    // needs its argument type known to carry it between threads.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<VeltError>();
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstAbfragenEditorScreen::cleanupTestCase()
{
    // The service goes first, as its thread may still be parsing into the tree; the context that
    // the others were built with goes last. Resetting an empty pointer does nothing, so this also
    // holds when the setup ended early.
    m_service.reset();
    m_editor.reset();
    m_tree.reset();
    m_record.reset();
    m_fixture.reset();
}

// A failed check here returns from this helper only: the failure is recorded, but the calling test
// runs on.
void TstAbfragenEditorScreen::keep(const QString &name)
{
    QVERIFY(m_screen.keep(m_editor.get(), name, 150));
}

QPoint TstAbfragenEditorScreen::gutterPoint(int line, int x) const
{
    const QTextBlock block = m_editor->document()->findBlockByNumber(line - 1);
    const QRect rect = m_editor->cursorRect(QTextCursor(block));
    return QPoint(x, rect.center().y());
}

void TstAbfragenEditorScreen::writingAVeltSource()
{
    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, screenScriptRecord());
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(ScreenScript), edit, nullptr,
                                                QSharedPointer<TemplateStore>::create());
    AbfragenEditor *editor = m_editor.get();
    m_tree = std::make_unique<SyntaxBaum>(int(ScreenScript), 42, 1, QStringLiteral("quellen/kunde.vlt"), nullptr,
                                          context, false);
    // Tree and parse service are connected before any text arrives, so that no request of the
    // editor goes unanswered.
    connect(editor, &AbfragenEditor::syntaxBaumRequested, editor, [this]() { m_editor->setSyntaxBaum(m_tree.get()); });
    m_service = std::make_unique<ParseService>(editor, m_tree.get(), m_folder.path());
    QSignalSpy sent(editor, &AbfragenEditor::sendEvent);
    editor->setDataTransfer(edit);
    editor->applyDesign();
    editor->applyFont();
    editor->resize(900, 560);
    QVERIFY(ScreenInput::showActive(editor));
    QString error;
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(ScreenScript, 1, 5, Source));
    QVERIFY(editor->processDataRecord(*chunk, error));
    QVERIFY(editor->isContentComplete());
    // The first text starts the first parse.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->parses, 1, 30000);
    QCOMPARE(editor->highlighter()->errorCount(), 0);
    QVERIFY(editor->lineMarkMap().contains(11, AbfragenEditor::TodoMark));
    keep(QStringLiteral("1_opened"));

    // Type an error into line 9 with the keys: half a second later it is underlined and marked.
    m_screen.clickAt(editor->viewport(),
                     editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(8))).center(), 30, 80);
    // The click gives the view the focus, but the exact place is set here: one step left of the
    // line end is just before the semicolon, so typing " +" turns "2;" into "2 +;".
    QTextCursor at(editor->document()->findBlockByNumber(8));
    at.movePosition(QTextCursor::EndOfBlock);
    at.movePosition(QTextCursor::Left);
    editor->setTextCursor(at);
    const int before = m_service->parses;
    QVERIFY(m_keyboard.type(QStringLiteral(" +")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(8).text(), QStringLiteral("        x = a + b * 2 +;"));
    // Still within the delay after the last key: an unchanged count shows that typing does not
    // start a parse at once.
    QTest::qWait(200);
    QCOMPARE(m_service->parses, before);
    QTRY_VERIFY_WITH_TIMEOUT(m_service->parses > before, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(editor->highlighter()->errorCount() > 0, 30000);
    QVERIFY(!editor->lineMarkMap().keys(AbfragenEditor::ParserError).isEmpty());
    // The error may be reported on the broken line or the one after it, so the later steps use the
    // line found here instead of a fixed 9.
    const int errorLine = editor->lineMarkMap().keys(AbfragenEditor::ParserError).first();
    QVERIFY(errorLine >= 9 && errorLine <= 10);
    keep(QStringLiteral("2_error_underlined"));

    // The compiler lists it; a click on its mark shows the line's messages, and choosing it
    // takes the cursor there (the side list jumps through compilerErrorChosen).
    QByteArray row(VeltMeldungProxy::RowSize, '\0');
    // A compiler row has fixed columns: the kind in byte 1, then six digits for the line, 9
    // becoming 000009, and the message from byte 274. Each replacement is as long as what it
    // overwrites, which keeps the row at RowSize.
    row[1] = 'E';
    row.replace(2, 6, QByteArray::number(errorLine).rightJustified(6, '0'));
    const QByteArray text = "Ausdruck unvollstaendig: Operand fehlt";
    row.replace(274, text.size(), text);
    auto message = QSharedPointer<VeltMeldungProxy>::create(row);
    message->setRowNumber(0);
    connect(editor, &AbfragenEditor::compilerErrorChosen, editor,
            [editor, errorLine](int) { editor->moveCursorToPos(errorLine, 0); });
    editor->processCompilerMessage(message, 1);
    editor->showCompilerMessages(false);
    // Moved away first, so that the cursor check below can only pass if choosing the message
    // brought it back.
    editor->moveCursorToPos(1, 0);
    m_screen.clickAt(editor->lineNumberArea(), gutterPoint(errorLine, 3), 30, 80);
    QTRY_VERIFY(editor->messageList()->isVisible());
    QCOMPARE(editor->messageList()->model()->rowCount(), 1);
    QTRY_COMPARE(editor->textCursor().blockNumber(), errorLine - 1);
    keep(QStringLiteral("3_listed"));

    // Fixing it with the keys clears the underline and the mark.
    editor->messageList()->hide();
    // Again just before the semicolon: the two backspaces remove the plus and then the space.
    QTextCursor fix(editor->document()->findBlockByNumber(8));
    fix.movePosition(QTextCursor::EndOfBlock);
    fix.movePosition(QTextCursor::Left);
    editor->setTextCursor(fix);
    QVERIFY(m_keyboard.tap("BackSpace"));
    QVERIFY(m_keyboard.tap("BackSpace"));
    QTRY_COMPARE(editor->document()->findBlockByNumber(8).text(), QStringLiteral("        x = a + b * 2;"));
    // The compiler's message does not come from the parse, so it is cleared by hand; the parser's
    // own mark goes with the next result.
    editor->clearCompilerMessages(true);
    QTRY_VERIFY_WITH_TIMEOUT(editor->highlighter()->errorCount() == 0, 30000);
    QVERIFY(editor->lineMarkMap().keys(AbfragenEditor::ParserError).isEmpty());
    keep(QStringLiteral("4_fixed"));

    // The method body of lines 7 to 16 folds and unfolds from its marker in the gutter.
    const int width = editor->lineNumberArea()->width();
    // Starts as true so that the check for an unfolded block passes only if the tree really wrote
    // its answer.
    bool folded = true;
    QVERIFY(m_tree->isBlockStart(7, &folded));
    QVERIFY(!folded);
    // The fold marker is at the right edge of the gutter, the mark column at the left, hence width
    // - 3 here and 3 elsewhere.
    m_screen.clickAt(editor->lineNumberArea(), gutterPoint(7, width - 3), 30, 80);
    QTRY_VERIFY(!editor->document()->findBlockByNumber(8).isVisible());
    QVERIFY(editor->document()->findBlockByNumber(15).isVisible());
    keep(QStringLiteral("5_folded"));
    m_screen.clickAt(editor->lineNumberArea(), gutterPoint(7, width - 3), 30, 80);
    QTRY_VERIFY(editor->document()->findBlockByNumber(8).isVisible());

    // The cursor right after the closing brace of line 12 highlights it and its partner on 10.
    m_screen.clickAt(editor->viewport(),
                     editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(11))).center(), 30, 80);
    QTextCursor brace(editor->document()->findBlockByNumber(11));
    brace.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(brace);
    QTRY_VERIFY(editor->extraSelections().size() >= 3);
    QList<int> braceLines;
    for (const QTextEdit::ExtraSelection &selection : editor->extraSelections()) {
        // The list holds other selections too, so the braces are picked out by their text.
        if (selection.cursor.selectedText() == QStringLiteral("{") || selection.cursor.selectedText() == QStringLiteral("}"))
            braceLines << selection.cursor.blockNumber() + 1;
    }
    // The order counts: the brace at the cursor comes first, then its partner.
    QCOMPARE(braceLines, QList<int>({12, 10}));
    keep(QStringLiteral("6_partner"));

    // A click on the mark column of line 15 asks the server for a breakpoint; it sets it, and
    // the next save sends it with the text.
    sent.clear();
    m_screen.clickAt(editor->lineNumberArea(), gutterPoint(15, 3), 30, 80);
    QTRY_COMPARE(sent.count(), 1);
    const auto click = sent.first().at(0).value<bcallTyp>();
    QCOMPARE(int(click.bytes[18]), 20);
    const auto set = ClientRecords::make(context, screenScriptFunction(21, 15));
    QVERIFY(editor->processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(set.get()), error));
    QVERIFY(editor->lineMarkMap().contains(15, AbfragenEditor::Breakpoint));
    keep(QStringLiteral("7_breakpoint"));
    sent.clear();
    editor->save(false);
    bool listed = false;
    for (const auto &arguments : sent) {
        const auto event = arguments.at(0).value<bcallTyp>();
        qint32 first = 0;
        // Copied bytewise, since the number lies in a plain byte buffer.
        std::memcpy(&first, event.bytes + 24, 4);
        // Saving may send several events; the one wanted is c/6 with list 2, the breakpoints. Its
        // lines start at byte 24, and as only one breakpoint is set, the first entry must be 15.
        if (event.bytes[4] == 'c' && event.bytes[5] == 6 && event.bytes[8] == 2 && first == 15)
            listed = true;
    }
    QVERIFY(listed);
}

KRS_TEST_MAIN_XVFB(TstAbfragenEditorScreen)
#include "tst_abfrageneditorscreen.moc"
