/*
 * Drives the script editor with synthesized keyboard and pointer input and checks the resulting
 * text, cursor and pointer shape. One long slot opens a small script and then carries that same
 * document through go-to-definition, indentation, brace alignment and comment generation. Each
 * step relies on the line numbers and text the step before left behind, so the steps can't be
 * reordered or run alone. Parsing finishes asynchronously, and a spy shared through a member tells
 * the slot when results have arrived.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/syntaxbaum.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"
#include "view/editors/abfrageneditor.h"

#include <QTextBlock>

#include <memory>

namespace {

constexpr quint32 KeysWindow = 131;

QByteArray keysScriptRecord()
{
    // line numbers, compiler and debug marks
    return EditRecords::edit(KeysWindow, 2, 0x01 | 0x02 | 0x04, "rechnen.vlt", "quellen/rechnen.vlt");
}

// The steps address this text by fixed line numbers: 2 is blank, 3 defines rechne and 11 calls it.
// Adding or removing a line here shifts every position used below.
const char *const KeysSource = "var summe(9,4);\n"
                               "\n"
                               "rechne(a(9,4), *b(9,4))\n"
                               "{\n"
                               "  summe = a + b;\n"
                               "  return summe;\n"
                               "}\n"
                               "\n"
                               "lauf()\n"
                               "{\n"
                               "  rechne(1, summe);\n"
                               "  return;\n"
                               "}\n";

} // namespace

class TstAbfragenEditorInputScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typingWithTheScriptEditorsHelp();

private:
    void keep(const QString &name);
    // Takes a line counted from 1 and a column counted from 0, and returns viewport coordinates.
    QPoint pointAt(int line, int column) const;
    QString line(int number) const;
    // Waits for the parse that follows the last change, as a person would pause.
    void waitForParse();

    std::unique_ptr<ContextFixture> m_fixture;
    User m_user;
    // Must stay declared ahead of the two references below, which are bound to objects obtained
    // from it.
    ScreenInput m_screen{QStringLiteral("abfrageneditorinput_")};
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    XTestPointer &m_pointer = m_screen.pointer();
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<EditorVerwalter> m_manager;
    std::unique_ptr<AbfragenEditor> m_editor;
    std::unique_ptr<QSignalSpy> m_results;
};

void TstAbfragenEditorInputScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
    m_user.setServerText1(QStringLiteral("anna"));
    // The context receives the address of a member. cleanupTestCase destroys the fixture while
    // m_user still exists.
    m_fixture->context()->setUser(&m_user);
}

void TstAbfragenEditorInputScreen::cleanupTestCase()
{
    // Runs against the order of creation: the spy watches the manager's syntax tree, and the
    // editor was built with the record and the manager's stores, so both go before what they were
    // given.
    m_results.reset();
    m_editor.reset();
    m_manager.reset();
    m_record.reset();
    m_fixture.reset();
}

void TstAbfragenEditorInputScreen::keep(const QString &name)
{
    // A failing QVERIFY returns from this helper only; the calling slot carries on, although the
    // test is already marked as failed.
    QVERIFY(m_screen.keep(m_editor.get(), name, 150));
}

QPoint TstAbfragenEditorInputScreen::pointAt(int number, int column) const
{
    QTextCursor cursor(m_editor->document()->findBlockByNumber(number - 1));
    cursor.setPosition(cursor.position() + column);
    return m_editor->cursorRect(cursor).center();
}

QString TstAbfragenEditorInputScreen::line(int number) const
{
    return m_editor->document()->findBlockByNumber(number - 1).text();
}

void TstAbfragenEditorInputScreen::waitForParse()
{
    // Only a result arriving after this call counts: with 2 recorded on entry, the wait ends at 3.
    // Call it straight after the change, because a parse that has already finished would leave it
    // waiting until the timeout.
    const int before = m_results->count();
    QTRY_VERIFY_WITH_TIMEOUT(m_results->count() > before, 30000);
    QTest::qWait(50);
}

void TstAbfragenEditorInputScreen::typingWithTheScriptEditorsHelp()
{
    GlobalContext *context = m_fixture->context();
    m_manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    m_record = ClientRecords::make(context, keysScriptRecord());
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(KeysWindow), edit, m_manager->structureStore(),
                                                m_manager->templateStore());
    AbfragenEditor *editor = m_editor.get();
    editor->connectToEditingServices(m_manager.get());
    // Created before the script text is delivered, so the first parse is recorded too.
    m_results = std::make_unique<QSignalSpy>(m_manager->syntaxTree().data(),
                                             qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QSignalSpy requests(editor, &AbfragenEditor::sendEditRequest);
    editor->setDataTransfer(edit);
    editor->applyDesign();
    editor->applyFont();
    editor->resize(820, 560);
    QVERIFY(ScreenInput::showActive(editor));
    QString error;
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(KeysWindow, 1, 5, KeysSource));
    QVERIFY(editor->processDataRecord(*chunk, error));
    waitForParse();
    keep(QStringLiteral("1_opened"));

    // Ctrl+click on the call of rechne in line 11 goes to its definition in line 3.
    // Control pressed with the pointer resting on the name turns the pointer into a hand.
    m_screen.clickAt(editor->viewport(), pointAt(11, 0), 30, 80);
    // Column 5 is the "h" of rechne, which covers columns 2 to 7 after the two-space indentation.
    m_pointer.moveTo(editor->viewport()->mapToGlobal(pointAt(11, 5)));
    QTest::qWait(50);
    QCOMPARE(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    QVERIFY(m_keyboard.hold("Control_L", true));
    QTRY_COMPARE(editor->viewport()->cursor().shape(), Qt::PointingHandCursor);
    m_screen.clickAt(editor->viewport(), pointAt(11, 5), 30, 80);
    // Control has to be released before the typing below, or the keys would arrive as shortcuts.
    QVERIFY(m_keyboard.hold("Control_L", false));
    QTRY_COMPARE(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    QTRY_COMPARE(editor->textCursor().blockNumber() + 1, 3);
    // The jump stayed inside the open document: no edit request has been sent since the spy was
    // set up.
    QCOMPARE(requests.count(), 0);
    keep(QStringLiteral("2_definition"));

    // A condition typed at the end of line 11 with its brace: after a pause Return starts the
    // new line one level right of the brace.
    m_screen.clickAt(editor->viewport(), pointAt(11, 0), 30, 80);
    QTextCursor end(editor->document()->findBlockByNumber(10));
    end.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(end);
    QVERIFY(m_keyboard.tap("Return"));
    QVERIFY(m_keyboard.type(QStringLiteral("if (summe > 10) {")));
    // The typed text has no leading blanks; the two expected here come from the indentation Return
    // inserted.
    QTRY_COMPARE(line(12), QStringLiteral("  if (summe > 10) {"));
    waitForParse();
    QVERIFY(m_keyboard.tap("Return"));
    // The brace stands in column 18, after two blanks and the 16 characters of "if (summe > 10) ",
    // so one level of two further gives 20.
    QTRY_COMPARE(line(13), QString(20, QLatin1Char(' ')));
    QVERIFY(m_keyboard.type(QStringLiteral("summe = 0;")));
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_COMPARE(line(14), QString(20, QLatin1Char(' ')));
    keep(QStringLiteral("3_indented"));

    // The closing brace typed on the blank line moves to the indentation of its "if".
    waitForParse();
    QVERIFY(m_keyboard.type(QStringLiteral("}")));
    QTRY_COMPARE(line(14), QStringLiteral("  }"));
    // Two blanks plus the brace put the cursor at 3, directly behind what was typed.
    QCOMPARE(editor->textCursor().positionInBlock(), 3);
    keep(QStringLiteral("4_brace_aligned"));

    // "/**" typed on the empty line above rechne holds the parse; Return writes its comment.
    waitForParse();
    m_screen.clickAt(editor->viewport(), pointAt(2, 0), 30, 80);
    QCOMPARE(editor->textCursor().blockNumber() + 1, 2);
    QVERIFY(m_keyboard.type(QStringLiteral("/**")));
    QTRY_VERIFY(editor->isDocCommentPending());
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_COMPARE(line(3), QStringLiteral(" * @brief  rechne "));
    QCOMPARE(line(2), QStringLiteral("/**"));
    QCOMPARE(line(4), QStringLiteral(" * @param  a(9,4)"));
    QCOMPARE(line(5), QStringLiteral(" * @param  *b(9,4)"));
    QCOMPARE(line(6), QStringLiteral(" * @return "));
    QCOMPARE(line(7), QStringLiteral(" */"));
    QCOMPARE(line(8), QStringLiteral("rechne(a(9,4), *b(9,4))"));
    QVERIFY(!editor->isDocCommentPending());
    // The cursor waits behind the name for the description.
    QVERIFY(m_keyboard.type(QStringLiteral(" addiert")));
    // The blank that ended the generated line now follows the typed word, which shows that the
    // cursor stood directly behind the name and not at the end of the line.
    QTRY_COMPARE(line(3), QStringLiteral(" * @brief  rechne addiert "));
    // The parse that the comment held back follows: the folds move below it.
    waitForParse();
    bool folded = true;
    QVERIFY(editor->syntaxBaum()->isBlockStart(9, &folded));
    keep(QStringLiteral("5_doc_comment"));
}

KRS_TEST_MAIN_XVFB(TstAbfragenEditorInputScreen)
#include "tst_abfrageneditorinputscreen.moc"
