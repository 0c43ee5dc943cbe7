/*
 * Builds server records by hand, sends them to a client that is logged in to a test server, and
 * follows one script from its opening to the uploaded file. The steps work on the same document
 * and leave their changes in it, so lines are found by their text and the final check sees what
 * the earlier steps typed. Window, parser and server answer in their own time: results are polled
 * for, and waitForParse() comes before steps that start from a settled syntax tree. Login, file
 * store and input devices are made once, and the test is skipped when the input devices cannot be
 * opened.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "screenshots.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xtestpointer.h"
#include "xvfbdisplay.h"

#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/veltmethodproxy.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/autovervollstaendigungview.h"
#include "view/editors/editor.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

// Ties the records together: text, fields and functions carry this id, and the client's view is
// asked for its window by it.
constexpr quint32 DemoWindow = 151;
// The same value goes into the edit record and into the symbols added by hand, so both name one
// edit type.
constexpr char DemoEditType = 1;

// Defines pruefe, which DemoSource calls; the test writes it to the server's folder under the path
// the source includes.
const QByteArray DemoInclude = "pruefe(wert(9,2))\n"
                               "{\n"
                               "    return wert;\n"
                               "}\n";

// A query: only a query has a header block, after at most one include and before its bodies.
const QByteArray DemoSource = "include \"inc/lager.vli\";\n"
                              "/**\n"
                              " * @brief  Lagerbuchung\n"
                              " * @change 01.01.2000 10:00 alt\n"
                              " */\n"
                              "header()\n"
                              "{\n"
                              "    dh.aname = \"x\";\n"
                              "}\n"
                              "var menge(9,2);\n"
                              "\n"
                              "buche(anzahl(9,2))\n"
                              "{\n"
                              "    menge = pruefe(anzahl);\n"
                              "    \n"
                              "    return;\n"
                              "}\n"
                              "\n"
                              "main()\n"
                              "{\n"
                              "    buche(menge);\n"
                              "    return;\n"
                              "}\n"
                              "\n"
                              "zaehle()\n";

// Builds the record that opens the editor window: names and paths of the file first, then the
// description of the window itself.
QByteArray demoEdit()
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = DemoEditType;
    record[10] = 0x01;
    // The three text fields lie end to end: 312 + 128 = 440, 440 + 256 = 696, and 696 + 256 = 952,
    // where the window's part begins.
    TestRecords::setTextField(record, 312, 128, "lager.vlt");
    TestRecords::setTextField(record, 440, 256, "quellen/lager.vlt");
    TestRecords::setTextField(record, 696, 256, "lager.vlt");
    const QByteArray window = TestRecords::window(DemoWindow, 8, 0x03, 0x04, "lager.vlt", {});
    // The window record's own first 48 bytes are left out; the 3080 bytes after them fill this
    // record from 952 exactly to its end at 4032.
    record.replace(952, 3080, window.mid(48, 3080));
    record[952 + 5] = 1;
    return record;
}

QByteArray demoText()
{
    // The source follows a head of 20 bytes and goes out whole in this one record, so the record's
    // size depends on the text.
    QByteArray record = TestRecords::record('s', 8, 20 + DemoSource.size());
    TestRecords::setField<quint32>(record, 8, DemoWindow);
    record[18] = 1;
    record[19] = 5;
    record.replace(20, DemoSource.size(), DemoSource);
    return record;
}

// s/8 of kind 4: the fields of the designator asked for under tag, all in one record.
QByteArray demoFields(quint32 tag, const QList<QByteArray> &names)
{
    // A head of 20 bytes is followed by a row of 128 bytes for each name: three names make 20 + 3
    // * 128 = 404 bytes.
    QByteArray record = TestRecords::record('s', 8, 20 + 128 * names.size());
    TestRecords::setField<quint32>(record, 8, DemoWindow);
    TestRecords::setField<quint32>(record, 12, tag);
    TestRecords::setField<quint16>(record, 16, quint16(names.size()));
    record[18] = 4;
    record[19] = 0x05;
    for (int i = 0; i < names.size(); ++i) {
        // The row starts as zeros, so the name ends at a null byte. The description begins at 21,
        // which leaves room for names of up to 20 characters.
        QByteArray row(128, '\0');
        row.replace(0, names.at(i).size(), names.at(i));
        const QByteArray description = names.at(i).toUpper();
        row.replace(21, description.size(), description);
        record.replace(20 + 128 * i, 128, row);
    }
    return record;
}

// f/13: an edit function of the server.
QByteArray demoFunction(quint8 function)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    TestRecords::setField<quint32>(record, 8, DemoWindow);
    record[12] = char(function);
    return record;
}

} // namespace

// A person works in the script editor of the real client window against the test server, with
// the keys and the pointer of a real X server: indenting, the fields of a record designator,
// the definition of a function in an include, a documentation comment, and saving.
class TstScriptEditorDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void personEditsAScript();

private:
    void keep(const QString &name);
    void clickAt(int line, int column);
    int lineOf(const QString &text) const;
    QString line(int number) const;
    void waitForParse();

    // The client's base path and the server's folder are kept apart, so the saved file found in
    // the server's folder has come through the upload.
    QTemporaryDir m_base;
    QTemporaryDir m_server;
    // The file store is made on the login's server and has to go before it; the order of these
    // members and cleanupTestCase() both see to that.
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    XTestKeyboard m_keyboard;
    XTestPointer m_pointer;
    // The editor belongs to the client's window. The pointer becomes null if the editor is
    // destroyed, so a later check can notice it.
    QPointer<AbfragenEditor> m_editor;
};

void TstScriptEditorDemo::initTestCase()
{
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        QSKIP("no X server for real input");
    QString reason;
    if (!m_keyboard.open(&reason) || !m_pointer.open(&reason))
        QSKIP(qPrintable(reason));
    qRegisterMetaType<TransferTask>();
    const QString base = m_base.path();
    // The path is set by a callback that holds its own copy of it.
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    // The editor's field requests are events of the same kind as the program's end: here they
    // are not taken for it.
    m_login->programs.config().answerEnd = false;
}

void TstScriptEditorDemo::cleanupTestCase()
{
    // When initTestCase() skips before the login is made, this function still runs and finds a
    // null pointer.
    if (m_login)
        m_login->programs.config().answerEnd = true;
    m_files.reset();
    m_login.reset();
}

void TstScriptEditorDemo::keep(const QString &name)
{
    // Gives pending painting time to finish before the picture is taken. A failed check in a
    // helper such as this one marks the test as failed but leaves the helper alone, so the caller
    // goes on.
    QTest::qWait(300);
    QVERIFY(Screenshots::keep(m_login->view()->window(), QStringLiteral("scripteditordemo_") + name));
}

void TstScriptEditorDemo::clickAt(int number, int column)
{
    QTextCursor cursor(m_editor->document()->findBlockByNumber(number - 1));
    cursor.setPosition(cursor.position() + column);
    // The pointer works on the screen, so the place is mapped from the viewport to global
    // coordinates; the line has to be in the visible part of the editor.
    m_pointer.moveTo(m_editor->viewport()->mapToGlobal(m_editor->cursorRect(cursor).center()));
    QTest::qWait(30);
    m_pointer.press();
    m_pointer.release();
    QTest::qWait(80);
}

// Returns the first line whose whole text matches, leading and trailing blanks included, counted
// from 1, or -1 when there is none. Callers check the result before they click on it.
int TstScriptEditorDemo::lineOf(const QString &text) const
{
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block.blockNumber() + 1;
    }
    return -1;
}

QString TstScriptEditorDemo::line(int number) const
{
    // A number beyond the end gives an invalid block with empty text, so a wait for a line not yet
    // written goes on.
    return m_editor->document()->findBlockByNumber(number - 1).text();
}

void TstScriptEditorDemo::waitForParse()
{
    GlobalSyntaxBaum *project = m_login->view()->findChild<EditorVerwalter *>()->syntaxTree().data();
    // Three things have to hold at once: the editor has a tree, its timer is not about to start a
    // parse, and the project is not parsing.
    const auto settled = [this, project] {
        return m_editor->syntaxBaum() != nullptr && !m_editor->parserTimer()->isActive() && !project->isParsing();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    // One parse can lead to another, as when an include arrives and the source is parsed again, so
    // the state has to hold once more after a short while.
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
}

// The numbers in the step comments are not the running order, which is 4, 1, 2, 3, 5. The comment
// comes first and moves the lines below it, so later steps look up their line anew.
void TstScriptEditorDemo::personEditsAScript()
{
    // The include is put into the server's folder before the window is opened, because the client
    // fetches it once the source is there.
    QDir().mkpath(m_server.path() + QStringLiteral("/inc"));
    QFile include(m_server.path() + QStringLiteral("/inc/lager.vli"));
    QVERIFY(include.open(QIODevice::WriteOnly));
    include.write(DemoInclude);
    include.close();

    TestServerSession &session = *m_login->session;
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    // The records go out in this order: the window, then the text that names it by its id, then
    // the f/10 record.
    session.sendRecords({demoEdit(), demoText(), showAll});
    QWidget *top = m_login->view()->window();
    top->resize(1000, 640);
    top->show();
    top->raise();
    top->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(top, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(DemoWindow), 30000);
    Editor *window = m_login->view()->windows().value(DemoWindow)->findChild<Editor *>();
    QVERIFY(window);
    m_editor = window->getAbfragenEditor();
    QVERIFY(m_editor);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->isContentComplete(), 30000);
    EditorVerwalter *manager = m_login->view()->findChild<EditorVerwalter *>();
    QVERIFY(manager);
    GlobalSyntaxBaum *project = manager->syntaxTree().data();
    // The include comes from the server's folder and is parsed; the source is parsed again with it.
    QTRY_VERIFY_WITH_TIMEOUT(project->tree(QStringLiteral("inc/lager.vli"))
                                 && project->tree(QStringLiteral("inc/lager.vli"))->parsed(),
                             60000);
    waitForParse();
    // The designator and the function are put straight into the symbol store instead of being sent
    // by the server. The designator's name ART differs from its type ARTIKEL, and the field
    // request later has to carry the type.
    Satzbezeichner article(QStringLiteral("ART"), QStringLiteral("Artikel"));
    article.setTypeName(QStringLiteral("ARTIKEL"));
    manager->serverSymbols()->addRecordDesignator(article, DemoEditType, false);
    VeltMethodProxy rounding(QStringLiteral("runden"), -1);
    rounding.addParameter(DeclarationEntry(QStringLiteral("wert"), {}, {}));
    manager->serverSymbols()->addFunction(rounding, DemoEditType, false);
    keep(QStringLiteral("1_opened"));

    // (4) "/**" and Return above buche write its documentation comment.
    waitForParse();
    const int function = lineOf(QStringLiteral("buche(anzahl(9,2))"));
    QVERIFY(function > 1);
    // The comment is typed into the line above the function, so that line has to be empty.
    QCOMPARE(line(function - 1), QString());
    clickAt(function - 1, 0);
    QVERIFY(m_keyboard.type(QStringLiteral("/**")));
    // Return is what writes the comment, so it waits until the editor reports the opening as
    // pending.
    QTRY_VERIFY(m_editor->isDocCommentPending());
    QVERIFY(m_keyboard.tap("Return"));
    // The function's name, its parameter and the return, the cursor behind the name.
    const QStringList comment = {QStringLiteral("/**"), QStringLiteral(" * @brief  buche "),
                                 QStringLiteral(" * @param  anzahl(9,2)"), QStringLiteral(" * @return "),
                                 QStringLiteral(" */"), QStringLiteral("buche(anzahl(9,2))")};
    // The comment begins in the former empty line, function - 1, and its closing line is the
    // fifth, at function + 3; the head moves down from function to function + 4. Once this line is
    // there the others are compared without waiting.
    QTRY_COMPARE(line(function + 3), comment.at(4));
    for (int i = 0; i < comment.size(); ++i)
        QCOMPARE(line(function - 1 + i), comment.at(i));
    QCOMPARE(m_editor->textCursor().blockNumber() + 1, function);
    // The @brief line ends with a blank, and the cursor stands before it, directly behind the
    // name.
    QCOMPARE(m_editor->textCursor().positionInBlock(), int(QStringLiteral(" * @brief  buche").size()));
    keep(QStringLiteral("2_doc_comment"));

    // (1) "{" and Return after a function head: the new line is indented.
    const int head = lineOf(QStringLiteral("zaehle()"));
    QVERIFY(head > 0);
    // The text zaehle() has eight characters, so column 8 is the end of the line.
    clickAt(head, 8);
    QVERIFY(m_keyboard.tap("End"));
    QVERIFY(m_keyboard.tap("Return"));
    QVERIFY(m_keyboard.type(QStringLiteral("{")));
    QTRY_COMPARE(line(head + 1), QStringLiteral("{"));
    // Return is held back until the brace has been parsed, so the result does not depend on how
    // fast the keys arrive.
    waitForParse();
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_COMPARE(line(head + 2), QStringLiteral("  "));
    QVERIFY(m_keyboard.type(QStringLiteral("return;")));
    QTRY_COMPARE(line(head + 2), QStringLiteral("  return;"));
    // Brace generation is on by default: the block is closed below the new line.
    QVERIFY(m_editor->generateBraces());
    QCOMPARE(line(head + 3), QStringLiteral("}"));
    keep(QStringLiteral("3_indented"));

    // (2) Ctrl+Space after a record designator: its fields, answered by the server.
    const int empty = lineOf(QStringLiteral("    "));
    QVERIFY(empty > 0);
    clickAt(empty, 4);
    QVERIFY(m_keyboard.type(QStringLiteral("menge = ART.")));
    QTRY_COMPARE(line(empty), QStringLiteral("    menge = ART."));
    // Picks the e/2 events that concern this window and have 2 in byte 18. The size is tested
    // first, so the reads at 8 and 18, and later at 112, stay inside the event.
    const auto fieldRequests = [&session] {
        QList<QByteArray> requests;
        for (const QByteArray &event : session.receivedOf('e', 2)) {
            if (event.size() > 112 && TestRecords::field<quint32>(event, 8) == DemoWindow && event[18] == 2)
                requests << event;
        }
        return requests;
    };
    QVERIFY(m_keyboard.tapWithControl("space"));
    QVERIFY(m_editor);
    QTRY_VERIFY_WITH_TIMEOUT(!fieldRequests().isEmpty(), 30000);
    const QByteArray request = fieldRequests().first();
    // The name is read from offset 112 up to its null byte.
    QCOMPARE(QByteArray(request.constData() + 112), QByteArray("ARTIKEL"));
    // The answer repeats the tag found at offset 12 of the request, the place where demoFields()
    // writes it too.
    session.sendRecord(demoFields(TestRecords::field<quint32>(request, 12), {"lager", "preis", "menge"}));
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->completionView()->isVisible(), 30000);
    QVERIFY(m_editor->completionView()->model());
    QTRY_COMPARE(m_editor->completionView()->model()->rowCount(), 3);
    // The cursor's rectangle is relative to the viewport; adding the viewport's position puts it
    // into the editor's coordinates for the comparison with the list, which must not cover the
    // typed line.
    const QRect typed = m_editor->cursorRect().translated(m_editor->viewport()->pos());
    QVERIFY(m_editor->completionView()->geometry().top() >= typed.bottom());
    keep(QStringLiteral("4_fields"));
    QTest::qWait(200);
    // The first proposal is current at once; Down goes on to the next.
    QVERIFY(m_editor->completionView()->currentIndex().isValid());
    const int firstRow = m_editor->completionView()->currentIndex().row();
    QVERIFY(m_keyboard.tap("Down"));
    QTRY_VERIFY(m_editor->completionView()->currentIndex().row() != firstRow);
    // The order of the proposals is left to the model, so the chosen name is read from the list
    // and used again to check the line and the saved text.
    const QString chosen = m_editor->completionView()->currentIndex().data().toString();
    QVERIFY(!chosen.isEmpty());
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_COMPARE(line(empty), QStringLiteral("    menge = ART.") + chosen);
    QVERIFY(m_keyboard.type(QStringLiteral(";")));
    QTRY_VERIFY(!m_editor->completionView()->isVisible());
    keep(QStringLiteral("5_field_inserted"));

    // (3) Ctrl+click on "pruefe": its definition lies in the include, which the server opens.
    waitForParse();
    const int call = lineOf(QStringLiteral("    menge = pruefe(anzahl);"));
    QVERIFY(call > 0);
    // Counts the e/2 events that mention the include's path. There may be some from before the
    // click, so the test compares with a count taken first and expects exactly one more.
    const auto openRequests = [&session] {
        int count = 0;
        for (const QByteArray &event : session.receivedOf('e', 2))
            count += event.contains("inc/lager.vli") ? 1 : 0;
        return count;
    };
    const int before = openRequests();
    clickAt(call, 0);
    // Adds the width of the text up to the middle of the name to the start of the line, so the
    // pointer rests inside pruefe.
    m_pointer.moveTo(m_editor->viewport()->mapToGlobal(
        m_editor->cursorRect(QTextCursor(m_editor->document()->findBlockByNumber(call - 1))).center()
        + QPoint(m_editor->fontMetrics().horizontalAdvance(QStringLiteral("    menge = pru")), 0)));
    QTest::qWait(50);
    QVERIFY(m_keyboard.hold("Control_L", true));
    // The hand shows that the editor has noticed Control and the name under the pointer; the press
    // waits for it.
    QTRY_COMPARE(m_editor->viewport()->cursor().shape(), Qt::PointingHandCursor);
    m_pointer.press();
    m_pointer.release();
    QTest::qWait(80);
    // Control is let go before the wait, so that it does not stay down for the steps that follow.
    QVERIFY(m_keyboard.hold("Control_L", false));
    QTRY_COMPARE_WITH_TIMEOUT(openRequests(), before + 1, 30000);
    keep(QStringLiteral("6_definition_asked"));


    // (5) The server's save: the text goes up with its header block and change line renewed.
    waitForParse();
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    session.sendRecord(demoFunction(16));
    const QString uploaded = m_server.path() + QStringLiteral("/lager.vlt");
    // Reads the file anew on each call and gives an empty array while it cannot be opened, so the
    // wait goes on until the upload has arrived.
    const auto received = [&uploaded] {
        QFile file(uploaded);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(received().contains("buche(anzahl(9,2))"), 30000);
    const QString text = QString::fromLatin1(received());
    // The editor has to show the same text that was uploaded, so the renewed lines are in the
    // document as well as in the file.
    QCOMPARE(text, m_editor->toPlainText());
    // The header block and the change line of the comment above it are renewed.
    QVERIFY2(text.contains(QStringLiteral("\n * @change ") + today), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\n    dh.adat  = '") + today + QStringLiteral("';\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\n    dh.size  = '")), qPrintable(text));
    // The last checks look for the traces of the earlier steps: the chosen field with its
    // semicolon, the comment directly above buche, and the indented block behind zaehle().
    QVERIFY2(text.contains(QStringLiteral("    menge = ART.") + chosen + QLatin1Char(';')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" */\nbuche(anzahl(9,2))")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("zaehle()\n{\n  return;")), qPrintable(text));
    keep(QStringLiteral("7_saved"));
}

KRS_TEST_MAIN_XVFB(TstScriptEditorDemo)
#include "tst_scripteditordemo.moc"
