/*
 * Drives a script editor by simulated key presses and mouse clicks and checks what its completion
 * popup offers, where it lies and what a choice does to the text. init() builds a context, an
 * editor manager and stores filled with two record designators, and stands in for the server that
 * delivers the include. A case then calls open() to create the editor and feed it a text record,
 * usually waits in parsed() until source and include are through the parser, puts the cursor with
 * place() and types. The results are read back through rows() and lineText(), while server answers
 * are byte records built by the helpers and handed to processDataRecord(). The order matters:
 * scope proposals come from the syntax tree, so a key pressed before parsed() returns would meet a
 * tree without the include.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/templatestore.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/autovervollstaendigungview.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>

#include <memory>

// The completion popup of the script editor against the real parse service: the editor's text
// is parsed by the editor manager's thread, includes are served from the file folder as the
// manager would after a transfer, and the server's record designators and field answers are
// played by the test.
class TstAbfragenCompletion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without
    // that ending runs once per row. init() and cleanup() enclose each of those runs, so rows
    // share neither editor nor manager.
    void initTestCase();
    void init();
    void cleanup();
    void wordBefore_data();
    void wordBefore();
    void dotShowsTheDesignatorsFields();
    void typingNarrowsTheList();
    void keysWhileOpen_data();
    void keysWhileOpen();
    void leavingTheStartCloses_data();
    void leavingTheStartCloses();
    void mousePressCloses();
    void ctrlSpaceListsScopeProposals();
    void manyDesignatorsReachThePopupAPageAtATime();
    void returnTakesTheFirstProposalAfterTheFocusWasAway();
    void statementStartOutsideFunctionsOffersReservedWordsOnly();
    void afterAnAssignmentOutsideFunctions();
    void unfinishedStatementKeepsItsFunctionsScope_data();
    void unfinishedStatementKeepsItsFunctionsScope();
    void aRenamedFunctionIsForgotten();
    void unknownWordIsReported();
    void fieldsAskedFromTheServerResumeTheCompletion();
    void answerForAnotherRequestIsShownOnly();
    void answerWithoutFieldsShowsAnEmptyList();
    void onlyTheAskingViewRequests();
    void designatorUnderTheMouseCompletes();
    void documentationTags();
    void templates();
    void popupStaysOffTheTypedLine_data();
    void popupStaysOffTheTypedLine();
    void popupHeightCountsProposalsAndItsMargin_data();
    void popupHeightCountsProposalsAndItsMargin();
    void groupedPopupOfFewProposalsIsAsHighAsThem();
    void popupNearTheRightEdgeReachesIt();

private:
    // Creates the editor into m_editor and returns the bare pointer; the fixture keeps the
    // ownership. Call it once per case, since it replaces m_record before the editor that was
    // given the old record.
    AbfragenEditor *open(const QByteArray &text, quint8 options = 0);
    // Runs the event loop until the parses have come to rest. Returns false on a timeout, so wrap
    // it in QVERIFY.
    bool parsed();
    // The line counts from 1, as in the comments on the sources, the column from 0.
    void place(int line, int column);
    QStringList rows() const;
    QString lineText(int line) const;

    // cleanup() releases these in a fixed order, because the editor was given pointers into the
    // manager's stores, the record and the fixture's context.
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<EditorVerwalter> m_manager;
    // Owns the object that open() hands to the editor as a bare ZWQbcfedit pointer, so it has to
    // outlive m_editor.
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<AbfragenEditor> m_editor;
    QString m_folder;
};

namespace {

// Ties the records to the editor: the same number is passed to its constructor, written at offset
// 8 of the text and field records, and expected back at offset 8 of the editor's field request.
constexpr quint32 CompletionWindow = 73;
// Written into the edit record and also given when designators are registered, so that those in
// the symbol store belong to the type of text being edited.
constexpr int SourceEditType = 2;

// Line 6 is an empty line inside the function, line 3 one outside.
const QByteArray CompletionSource = "include \"inc/x.vli\";\n"
                                    "var ersteA(9,4);\n"
                                    "\n"
                                    "rechneA(nummer(9,2))\n"
                                    "{\n"
                                    "    \n"
                                    "    ersteA = nummer;\n"
                                    "    return;\n"
                                    "}\n";
// Delivered by the handler in init(). A list containing XKONST therefore shows that the include
// was fetched, parsed and joined to the source.
const QByteArray CompletionInclude = "const XKONST = 7;\n";

// Two functions, each with an empty line in its body (6 and 13).
const QByteArray TwoFunctionSource = "include \"inc/x.vli\";\n"
                                     "var ersteA(9,4);\n"
                                     "\n"
                                     "rechneA(nummer(9,2))\n"
                                     "{\n"
                                     "    \n"
                                     "    ersteA = nummer;\n"
                                     "    return;\n"
                                     "}\n"
                                     "\n"
                                     "zweiteB(menge(9,2))\n"
                                     "{\n"
                                     "    \n"
                                     "    return;\n"
                                     "}\n";

// Builds the record from which the editor learns its file and options. The window part is cut out
// of a separate window record, without that record's first 48 bytes, and laid over the tail: 952 +
// 3080 = 4032, exactly the record's size. A shorter cut would shrink the record, because replace()
// removes 3080 bytes whatever it inserts.
QByteArray completionEditRecord(quint8 options)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(SourceEditType);
    record[10] = char(options);
    TestRecords::setTextField(record, 312, 128, "c.vlt");
    TestRecords::setTextField(record, 440, 256, "srv/c.vlt");
    TestRecords::setTextField(record, 696, 256, "c.vlt");
    const QByteArray window = TestRecords::window(CompletionWindow, 8, 0x03, 0x04, "c.vlt", {});
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

// The editor's text as a record: 20 bytes of header, then the bytes of the text. Byte 19 gets 5,
// the same value that the field answers below carry when a single record is both first and last.
QByteArray completionText(const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    TestRecords::setField<quint32>(record, 8, CompletionWindow);
    record[19] = char(5);
    record.replace(20, bytes.size(), bytes);
    return record;
}

// One field as a row of fixed size: the name from offset 0 and the description from 21, each ended
// by a zero byte, with blanks in between. For "preis" the name fills bytes 0 to 4 with the zero at
// 5, and "PREIS" fills 21 to 25 with the zero at 26. A name may have at most 20 characters, or the
// description overwrites its terminator.
QByteArray fieldRow(const QByteArray &name, const QByteArray &description)
{
    QByteArray row(RecordDesignatorField::RowSize, ' ');
    row.replace(0, name.size(), name);
    row[name.size()] = '\0';
    row.replace(21, description.size(), description);
    row[21 + description.size()] = '\0';
    row[107] = '\0';
    return row;
}

// s/8 of kind 4: the fields of the designator at tag.
QByteArray fieldAnswer(quint32 tag, const QList<QByteArray> &names, quint8 flags)
{
    // The header's 20 bytes are followed by 128 bytes per field, so two names give 276 bytes. The
    // count at offset 16 is stored separately from the length, which lets a test make the two
    // disagree. In the flags 0x01 marks the first record of an answer and 0x04 the last; 0x05 is
    // an answer in one record.
    QByteArray record = TestRecords::record('s', 8, 20 + 128 * names.size());
    TestRecords::setField<quint32>(record, 8, CompletionWindow);
    TestRecords::setField<quint32>(record, 12, tag);
    TestRecords::setField<quint16>(record, 16, quint16(names.size()));
    record[18] = char(4);
    record[19] = char(flags);
    for (int i = 0; i < names.size(); ++i)
        record.replace(20 + 128 * i, 128, fieldRow(names.at(i), names.at(i).toUpper()));
    return record;
}

QSharedPointer<RecordDesignatorField> storedField(const QByteArray &name)
{
    // The row is a temporary that lives until the end of this statement, so its bytes are still
    // there while the constructor reads them.
    return QSharedPointer<RecordDesignatorField>::create(fieldRow(name, name.toUpper()).constData());
}

} // namespace

void TstAbfragenCompletion::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, which needs the types known to the meta-type
    // system. Without this the cases that read sendEvent and showIssueIntern arguments would have
    // nothing to look at.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
}

// Runs before each case and each data row. If a check in here fails, Qt Test does not run the test
// function that follows.
void TstAbfragenCompletion::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    QString detail;
    QCOMPARE(m_fixture->context()->path(m_folder, GlobalContext::FileFolder, detail), 0);
    m_manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    GlobalSyntaxBaum *project = m_manager->syntaxTree().data();
    // Nothing here checks the pauses before a parse: waited out, they were a second of each case.
    project->setIncludeWaitInterval(0);
    // The server: an include asked for lands in the file folder and is announced. It replaces
    // the file at once, as a transfer renames its finished copy: a parse of the include asked
    // for earlier may still be reading it.
    connect(project, &GlobalSyntaxBaum::requestFile, this,
            [project](int, const QString &path, const QString &name, bool) {
                // Requests for another name stay unanswered.
                if (name != QLatin1String("inc/x.vli"))
                    return;
                // The name has a folder part, "inc/", which a fresh file folder need not contain,
                // and QSaveFile does not create folders.
                QDir().mkpath(QFileInfo(path).absolutePath());
                QSaveFile file(path);
                // A failed check in here leaves only the lambda, not the case: the failure is
                // recorded, but the include is then not announced.
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(CompletionInclude);
                QVERIFY(file.commit());
                // Announced from the event loop rather than from within the signal, so the service
                // is not entered again while it is still emitting the request. The name is
                // captured by value because the reference is gone by then, and with project as the
                // context object the call is dropped if the service is destroyed first.
                QTimer::singleShot(0, project, [project, name] { project->parseInclude(name); });
            });
    // The word typed in the text and the type name differ on purpose: "KU" is what stands before
    // the dot, "KUNDE" is the key under which the fields are stored below. For "ARTIKEL" no fields
    // are stored, so "ART." is the case that must ask the server.
    Satzbezeichner customer(QStringLiteral("KU"), QStringLiteral("Kunden"));
    customer.setTypeName(QStringLiteral("KUNDE"));
    Satzbezeichner article(QStringLiteral("ART"), QStringLiteral("Artikel"));
    article.setTypeName(QStringLiteral("ARTIKEL"));
    m_manager->serverSymbols()->addRecordDesignator(customer, SourceEditType, true);
    m_manager->serverSymbols()->addRecordDesignator(article, SourceEditType, false);
    int number = -1;
    StructureStore &store = *m_manager->structureStore();
    // Called for the number it writes, not for the list it returns: the updates below address the
    // structure by that number. The flag is true for the first field and false for those that join
    // it.
    store.fieldsOf(QStringLiteral("KUNDE"), &number);
    store.updateDesignator(storedField("name"), number, true);
    store.updateDesignator(storedField("nummer"), number, false);
    store.updateDesignator(storedField("ort"), number, false);
}

// Goes from user to used: the editor works with the manager's stores, the record and the context,
// so it has to go first and the fixture that owns the context last.
void TstAbfragenCompletion::cleanup()
{
    m_editor.reset();
    m_manager.reset();
    m_record.reset();
    m_fixture.reset();
}

// The editor is wired up before it gets any text: timer, services, edit object, design and font
// come first, and the text arrives last as a data record, the way it would from the server.
// Showing the editor matters too, since isVisible() of the popup is false while its parent is
// hidden.
AbfragenEditor *TstAbfragenCompletion::open(const QByteArray &text, quint8 options)
{
    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, completionEditRecord(options));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(CompletionWindow), edit,
                                                m_manager->structureStore(), m_manager->templateStore());
    // Each case would otherwise sit through the pause between the last change and the parse. The
    // one case that wants to see this timer running sets the usual delay again.
    m_editor->parserTimer()->setInterval(0);
    m_editor->connectToEditingServices(m_manager.get());
    m_editor->setDataTransfer(edit);
    m_editor->applyDesign();
    m_editor->applyFont();
    m_editor->resize(640, 420);
    m_editor->show();
    QString error;
    const auto record = ClientRecords::make(context, completionText(text));
    m_editor->processDataRecord(*record, error);
    return m_editor.get();
}

bool TstAbfragenCompletion::parsed()
{
    // At rest means that the include has a tree, the service is idle, the editor holds a tree and
    // no parse is waiting on its timer. A text that does not include inc/x.vli cannot meet the
    // first condition, so a case with such a text must do without this function.
    GlobalSyntaxBaum *project = m_manager->syntaxTree().data();
    // The source, then the include, then the source again with it.
    const auto settled = [this, project] {
        return project->tree(QStringLiteral("inc/x.vli")) != nullptr && !project->isParsing()
               && m_editor->syntaxBaum() != nullptr && !m_editor->parserTimer()->isActive();
    };
    // The condition can hold for a moment between two parses, when one has ended and the next is
    // not yet under way. So after it first holds the event loop runs for another 50 ms, and then
    // it has to hold again. The comma operator is there because qWait() returns nothing.
    return QTest::qWaitFor(settled, KrsTest::stretchedWait(30000))
           && (QTest::qWait(50), QTest::qWaitFor(settled, KrsTest::stretchedWait(30000)));
}

// place(6, 4) takes block 5 and steps four characters right, behind the indentation. A column
// greater than the line's length would carry the cursor on into the next line, since Right also
// crosses line ends.
void TstAbfragenCompletion::place(int line, int column)
{
    QTextCursor cursor(m_editor->document()->findBlockByNumber(line - 1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    m_editor->setTextCursor(cursor);
}

// The texts of the first column as the model hands them out at this moment. Headings are included
// when the list is grouped, and proposals of a long list that have not been fetched yet are
// missing.
QStringList TstAbfragenCompletion::rows() const
{
    QStringList texts;
    const AutovervollstaendigungModel *model = m_editor->completionModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

QString TstAbfragenCompletion::lineText(int line) const
{
    return m_editor->document()->findBlockByNumber(line - 1).text();
}

// The position goes in as the index of the character to start from and comes out as the index
// before the word, so -1 means that the word begins the line. In "k.x[a[1]]" the start 8 is the
// last bracket; its partner is at 3, the word "x" is at 2, and 1 is the dot. An unmatched closing
// bracket gives -2 instead, and a start below 0 counts as the first character.
void TstAbfragenCompletion::wordBefore_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("after");
    QTest::newRow("whole line") << "abc" << 2 << "abc" << -1;
    QTest::newRow("after a dot") << "a.bc" << 3 << "bc" << 1;
    QTest::newRow("index skipped") << "x[3]" << 3 << "x" << -1;
    QTest::newRow("nested index skipped") << "k.x[a[1]]" << 8 << "x" << 1;
    QTest::newRow("starts with a digit") << "9ab" << 2 << "" << -1;
    QTest::newRow("underscore inside") << "=a_b1" << 4 << "a_b1" << 0;
    QTest::newRow("bracket without opening") << "x]" << 1 << "" << -2;
    QTest::newRow("negative position") << "ab" << -3 << "a" << -1;
    QTest::newRow("umlaut letters") << "größe" << 4 << "größe" << -1;
}

void TstAbfragenCompletion::wordBefore()
{
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(QString, word);
    QFETCH(int, after);
    // wordBefore() changes position through its reference, so the second comparison is only
    // meaningful after this call.
    QCOMPARE(AbfragenEditor::wordBefore(line, position), word);
    QCOMPARE(position, after);
}

// The fields of KUNDE are already in the store, so typing the dot opens the list at once, without
// a request to the server. The cursor rectangle is relative to the viewport and the popup's
// geometry to the editor, hence the shift by the viewport's position before the two are compared.
void TstAbfragenCompletion::dotShowsTheDesignatorsFields()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU.");
    QVERIFY(m_editor->isCompletionActive());
    QVERIFY(m_editor->completionView()->isVisible());
    QCOMPARE(rows(), (QStringList{"name", "nummer", "ort"}));
    QCOMPARE(lineText(6), QStringLiteral("    KU."));
    QVERIFY(m_fixture->log().contains("Vervollst.: vervollstaendige sbz KU. (zeige 3 Ergebnisse)"));
    // The popup lies below the typed line, inside the view.
    const QRect line = m_editor->cursorRect().translated(m_editor->viewport()->pos());
    const QRect popup = m_editor->completionView()->geometry();
    QVERIFY(popup.top() >= line.bottom());
    QVERIFY(m_editor->rect().contains(popup));
}

void TstAbfragenCompletion::typingNarrowsTheList()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU.n");
    QCOMPARE(rows(), (QStringList{"name", "nummer"}));
    // Remembered to show that the popup keeps to the column where the word starts and does not
    // wander along with the cursor.
    const int left = m_editor->completionView()->x();
    QTest::keyClicks(m_editor.get(), "u");
    QCOMPARE(rows(), QStringList{"nummer"});
    // The popup stays where the completion started.
    QCOMPARE(m_editor->completionView()->x(), left);
    // Four blanks and "KU." make seven characters, so the word to be completed begins at column 7.
    QCOMPARE(m_editor->completionStart().positionInBlock(), 7);
    // Filtered to nothing: hidden, still open, so deleting widens the list again.
    QTest::keyClicks(m_editor.get(), "x");
    QVERIFY(m_editor->isCompletionActive());
    QVERIFY(!m_editor->completionView()->isVisible());
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QVERIFY(m_editor->completionView()->isVisible());
    QCOMPARE(rows(), QStringList{"nummer"});
    // The text is "KU.nu" here; two deletions take it back to "KU.", and with an empty word the
    // whole list returns.
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QCOMPARE(rows(), (QStringList{"name", "nummer", "ort"}));
    // A character that ends the word closes the completion and tries to start again.
    QTest::keyClicks(m_editor.get(), "na(");
    // The parenthesis cannot belong to a field name, and before it stands no designator with a
    // dot, so the new attempt finds nothing to open.
    QVERIFY(!m_editor->isCompletionActive());
    QCOMPARE(lineText(6), QStringLiteral("    KU.na("));
}

void TstAbfragenCompletion::keysWhileOpen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("open");
    QTest::newRow("Return chooses the first") << "KU." << QList<int>{Qt::Key_Return} << "    KU.name" << false;
    QTest::newRow("Down Return chooses the second") << "KU." << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                                    << "    KU.nummer" << false;
    QTest::newRow("Down Down Enter chooses the third")
        << "KU." << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << "    KU.ort" << false;
    QTest::newRow("Up comes back") << "KU." << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}
                                   << "    KU.nummer" << false;
    // "o" leaves ort as the sole row, so Down has nowhere to go. The result is "KU.ort" and not
    // "KU.oort", because choosing replaces what was typed since the start.
    QTest::newRow("a chosen proposal replaces the typed word")
        << "KU.o" << QList<int>{Qt::Key_Down, Qt::Key_Return} << "    KU.ort" << false;
    QTest::newRow("Escape closes, text kept") << "KU.nu" << QList<int>{Qt::Key_Escape} << "    KU.nu" << false;
    QTest::newRow("Tab goes to the text") << "KU." << QList<int>{Qt::Key_Tab} << "    KU. " << true;
    QTest::newRow("after Down letters go to the popup")
        << "KU." << QList<int>{Qt::Key_Down, Qt::Key_O} << "    KU." << true;
    QTest::newRow("Return on a popup filtered away is a new line")
        << "KU.nz" << QList<int>{Qt::Key_Return} << "    KU.nz" << false;
    QTest::newRow("Backspace over the dot closes") << "KU." << QList<int>{Qt::Key_Backspace} << "    KU" << false;
    QTest::newRow("a second dot closes") << "KU." << QList<int>{Qt::Key_Period} << "    KU.." << false;
    QTest::newRow("Space goes to the text") << "KU.na" << QList<int>{Qt::Key_Space} << "    KU.na " << false;
}

void TstAbfragenCompletion::keysWhileOpen()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, line);
    QFETCH(bool, open);
    // The column variable named open hides the method, hence the explicit this.
    this->open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), typed);
    QVERIFY(m_editor->isCompletionActive());
    // The keys are sent to the editor, even after Down. That the letter O then leaves the text
    // alone shows that the editor passes it on to the popup.
    for (int key : keys)
        QTest::keyClick(m_editor.get(), Qt::Key(key));
    QCOMPARE(lineText(6), line);
    QCOMPARE(m_editor->isCompletionActive(), open);
    QCOMPARE(m_editor->completionView()->isVisible(), open);
    // Closing also empties the model, so no proposals of an old completion are left for the next
    // one.
    if (!open)
        QCOMPARE(m_editor->completionModel()->rowCount(), 0);
}

// After "KU." the cursor is at the end of the line, so End does not move it and the completion
// stays. Left takes it from column 7 to 6, before the start, and Home and PageDown leave the word
// altogether; those three close it.
void TstAbfragenCompletion::leavingTheStartCloses_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("open");
    QTest::newRow("Right stays") << int(Qt::Key_End) << true;
    QTest::newRow("Left before the start") << int(Qt::Key_Left) << false;
    QTest::newRow("Home") << int(Qt::Key_Home) << false;
    QTest::newRow("PageDown to another line") << int(Qt::Key_PageDown) << false;
}

void TstAbfragenCompletion::leavingTheStartCloses()
{
    QFETCH(int, key);
    QFETCH(bool, open);
    this->open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU.");
    QTest::keyClick(m_editor.get(), Qt::Key(key));
    QCOMPARE(m_editor->isCompletionActive(), open);
    QCOMPARE(m_editor->completionView()->isVisible(), open);
}

void TstAbfragenCompletion::mousePressCloses()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU.");
    QVERIFY(m_editor->isCompletionActive());
    const int position = m_editor->textCursor().position();
    QTest::mouseClick(m_editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!m_editor->isCompletionActive());
    QVERIFY(!m_editor->completionView()->isVisible());
    // The press only closed the popup.
    QCOMPARE(m_editor->textCursor().position(), position);
}

// The whole path of a scope completion: open with Ctrl+Space, look at the groups, cancel, open
// again, narrow by typing, choose, undo.
void TstAbfragenCompletion::ctrlSpaceListsScopeProposals()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_editor->isCompletionActive());
    QVERIFY(m_editor->completionView()->isVisible());
    const QStringList shown = rows();
    // The parameter, the global variable and function of the source, the include's constant,
    // reserved words, each kind under its heading.
    for (const char *expected : {"nummer", "ersteA", "rechneA(nummer(9,2))", "XKONST", "return", "KU"})
        QVERIFY2(shown.contains(QLatin1String(expected)), qPrintable(shown.join(',')));
    // Row 0 is a heading, which cannot be chosen. That is why the current row is expected to be 1
    // below.
    QVERIFY(m_editor->completionModel()->isCategoryRow(m_editor->completionModel()->index(0, 0)));
    QVERIFY(m_editor->completionView()->rootIsDecorated());
    // The first proposal, under the first heading, is current at once; Down goes on from it.
    QCOMPARE(m_editor->completionView()->currentIndex().row(), 1);
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QVERIFY(m_editor->completionView()->currentIndex().row() > 1);
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    // Opened afresh, so that the filter and the choice do not depend on where Down had moved the
    // current row. With "ers" typed just one proposal is left, and it is shown without a heading.
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClicks(m_editor.get(), "ers");
    QCOMPARE(rows(), QStringList{"ersteA"});
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(lineText(6), QStringLiteral("    ersteA"));
    // One undo step takes the chosen word back to the typed one.
    m_editor->undo();
    QCOMPARE(lineText(6), QStringLiteral("    ers"));
}

void TstAbfragenCompletion::manyDesignatorsReachThePopupAPageAtATime()
{
    // At a million record designators Ctrl+Space froze the editor: the popup's tree view laid
    // out every matching row, and the filter looked at each, at every key.
    constexpr int Count = 20000;
    // The numbers are padded to five digits, a00000 to a19999, so that a typed prefix picks a
    // predictable block of ten.
    for (int i = 0; i < Count; ++i)
        m_manager->serverSymbols()->addRecordDesignator(
            Satzbezeichner(QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Satz")),
            SourceEditType, false);
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    // The letter is typed before the list is opened, so the filter word is "a" from the beginning
    // and the 20000 new designators all match it.
    QTest::keyClick(m_editor.get(), Qt::Key_A);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    AutovervollstaendigungModel *model = m_editor->completionModel();
    AutovervollstaendigungView *view = m_editor->completionView();
    QVERIFY(view->isVisible());
    // proposalCount() covers the loaded proposals whether or not they have been handed to the
    // view; KU, ART and the scope's own names put it above Count.
    QCOMPARE(model->proposalCount() > Count, true);
    // The two limits are different: the rows given to the view, and the rows the filter had to
    // look at. Half of Count is a generous bound that a model working through the full list would
    // still exceed.
    QVERIFY2(model->rowCount() < Count / 2, qPrintable(QString::number(model->rowCount())));
    QVERIFY2(model->rowsExamined() < Count / 2, qPrintable(QString::number(model->rowsExamined())));
    QVERIFY(rows().contains(QStringLiteral("a00000")));
    QVERIFY(!rows().contains(QStringLiteral("a19999")));
    // Scrolled to the end, the popup is handed the rest.
    for (int step = 0; model->canFetchMore(QModelIndex()) && step < Count; ++step) {
        // Reaching the end of the scroll bar makes the view fetch another page, and after the
        // events are processed the maximum has grown. The bound on the steps ends the loop should
        // fetching ever stop making progress.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    QVERIFY(!model->canFetchMore(QModelIndex()));
    QVERIFY(rows().contains(QStringLiteral("a19999")));
    // Together with the "a" typed earlier the word is "a0012", which fits exactly the ten names
    // from a00120 to a00129.
    QTest::keyClicks(m_editor.get(), "0012");
    QCOMPARE(rows(), (QStringList{"a00120", "a00121", "a00122", "a00123", "a00124", "a00125", "a00126", "a00127",
                                  "a00128", "a00129"}));
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(lineText(6), QStringLiteral("    a00120"));
}

// A warning shown while the popup is open takes the focus for a moment; Return afterwards
// still takes the first proposal.
void TstAbfragenCompletion::returnTakesTheFirstProposalAfterTheFocusWasAway()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_editor->completionView()->isVisible());
    // A separate top-level window, shown and hidden again, takes the activation away from the
    // editor the way a message would.
    QWidget warning;
    warning.show();
    warning.activateWindow();
    warning.setFocus();
    warning.hide();
    m_editor->activateWindow();
    m_editor->setFocus();
    // Read from the popup instead of being written down here, so the check does not depend on
    // which proposal happens to sort first. It must be taken before Return, because closing
    // empties the model.
    const QModelIndex current = m_editor->completionView()->currentIndex();
    QVERIFY(current.isValid());
    QVERIFY(!m_editor->completionModel()->isCategoryRow(current));
    int length = 0;
    const QString first = m_editor->completionModel()->chosenText(current, &length);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(lineText(6), QStringLiteral("    ") + first);
}

void TstAbfragenCompletion::statementStartOutsideFunctionsOffersReservedWordsOnly()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(3, 0);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_editor->isCompletionActive());
    const QStringList shown = rows();
    // Equal sizes say more than a search for single words: neither a heading nor a designator can
    // be among the rows.
    QCOMPARE(shown.size(), GlobalSyntaxBaum::reservedWords().size());
    QVERIFY(!shown.contains(QStringLiteral("ersteA")));
    QVERIFY(!m_editor->completionView()->rootIsDecorated());
}

void TstAbfragenCompletion::afterAnAssignmentOutsideFunctions()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(3, 0);
    QTest::keyClicks(m_editor.get(), "const Y = ");
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    const QStringList shown = rows();
    // Constants and the server's designators may stand there; variables and functions not.
    for (const char *expected : {"XKONST", "KU", "return"})
        QVERIFY2(shown.contains(QLatin1String(expected)), qPrintable(shown.join(',')));
    QVERIFY(!shown.contains(QStringLiteral("ersteA")));
    QVERIFY(!shown.contains(QStringLiteral("nummer")));
    QVERIFY(m_editor->completionView()->rootIsDecorated());
}

// The text is typed on the given line at column 4, and a line break in it stands for the Return
// key. completeAt 0 asks for proposals where typing ended; another value first moves to column 0
// of that line. Each row names the proposals of the function it expects and, as a counter-check,
// the parameter of the other one.
void TstAbfragenCompletion::unfinishedStatementKeepsItsFunctionsScope_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("notOffered");
    QTest::addColumn<int>("completeAt");
    const QStringList first = {"nummer", "ersteA", "rechneA(nummer(9,2))", "XKONST", "KU"};
    const QStringList second = {"menge", "ersteA", "zweiteB(menge(9,2))", "XKONST", "KU"};
    QTest::newRow("assignment without its value") << 6 << "ersteA = " << first << QStringList{"menge"} << 0;
    QTest::newRow("call left open") << 6 << "rechneA(" << first << QStringList{"menge"} << 0;
    QTest::newRow("no semicolon, next line") << 6 << "ersteA = nummer\n" << first << QStringList{"menge"} << 0;
    QTest::newRow("in the second function") << 13 << "ersteA = " << second << QStringList{"nummer"} << 0;
    QTest::newRow("condition left open") << 13 << "if (menge > " << second << QStringList{"nummer"} << 0;
    QTest::newRow("no semicolon, in the second function") << 13 << "ersteA = menge\n" << second << QStringList{"nummer"} << 0;
    QTest::newRow("the other function's statement left open") << 6 << "ersteA = nummer" << second << QStringList{"nummer"} << 13;
    QTest::newRow("the other function's call left open") << 13 << "zweiteB(" << first << QStringList{"menge"} << 6;
    // The line typed above moves the second function down by one: its body is line 14 now.
    QTest::newRow("the other function moved down") << 6 << "ersteA = nummer\n" << second << QStringList{"nummer"}
                                                   << 14;
    // Between the functions the line stays outside them: at a statement's start only the
    // reserved words.
    QTest::newRow("between the functions") << 6 << "ersteA = nummer" << QStringList{"return", "if"}
                                           << QStringList{"menge", "nummer", "ersteA", "XKONST"} << 10;
}

// While a statement is being written the text does not parse; Ctrl+Space there still offers
// what the function's body may use.
void TstAbfragenCompletion::unfinishedStatementKeepsItsFunctionsScope()
{
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, notOffered);
    QFETCH(int, completeAt);
    open(TwoFunctionSource);
    // The first parse has to succeed with the text intact: it is the one that sees both functions
    // whole before the typing below breaks a statement.
    QVERIFY(parsed());
    // Typing restarts the editor's pause, which is seen running below and then cut short.
    m_editor->parserTimer()->setInterval(AbfragenEditor::ParseDelayMs);
    place(line, 4);
    // "ersteA = nummer" with a break at its end splits into that text and an empty part. A part
    // that differs from the first one is preceded by Return, so the parts of one row have to be
    // distinct.
    for (const QString &part : typed.split(QLatin1Char('\n'))) {
        if (part != typed.section(QLatin1Char('\n'), 0, 0))
            QTest::keyClick(m_editor.get(), Qt::Key_Return);
        QTest::keyClicks(m_editor.get(), part);
    }
    // The text as it stands now is parsed, with errors.
    QCoreApplication::processEvents();
    // With the interval of 0 set by open() the timer would already have fired in processEvents(),
    // and there would be nothing to see.
    QVERIFY(m_editor->parserTimer()->isActive());
    // Changing the interval of a running QTimer restarts it with the new value, so the parse
    // begins at the next turn of the event loop.
    m_editor->parserTimer()->setInterval(0);
    QVERIFY(parsed());
    if (completeAt > 0)
        place(completeAt, 0);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_editor->isCompletionActive());
    QVERIFY(m_editor->completionView()->isVisible());
    const QStringList shown = rows();
    for (const QString &expected : offered)
        QVERIFY2(shown.contains(expected), qPrintable(expected + QStringLiteral(" not in ") + shown.join(',')));
    for (const QString &unexpected : notOffered)
        QVERIFY2(!shown.contains(unexpected), qPrintable(unexpected + QStringLiteral(" in ") + shown.join(',')));
}

// The second function is renamed while the first still holds an unfinished statement, so the text
// has an error at the time its head changes. What an earlier parse knew under the name zweiteB,
// its parameter included, must not be offered in the body of dritteC.
void TstAbfragenCompletion::aRenamedFunctionIsForgotten()
{
    open(TwoFunctionSource);
    QVERIFY(parsed());
    // The first function's statement stays open; the second function gets another name.
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "ersteA = nummer");
    QCoreApplication::processEvents();
    QVERIFY(parsed());
    QTextCursor head(m_editor->document()->findBlockByNumber(10));
    head.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(head);
    QTest::keyClicks(m_editor.get(), "dritteC(x(9,2))");
    QCOMPARE(lineText(11), QStringLiteral("dritteC(x(9,2))"));
    QCoreApplication::processEvents();
    QVERIFY(parsed());
    place(13, 4);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    const QStringList shown = rows();
    QVERIFY2(!shown.contains(QStringLiteral("menge")), qPrintable(shown.join(',')));
    QVERIFY2(!shown.contains(QStringLiteral("zweiteB(menge(9,2))")), qPrintable(shown.join(',')));
}

void TstAbfragenCompletion::unknownWordIsReported()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    // Created before typing so that the spy sees the issue; the dot at the end is what sets off
    // the lookup.
    QSignalSpy issues(m_editor.get(), &TextEditor::showIssueIntern);
    QTest::keyClicks(m_editor.get(), "gibtsnicht.");
    QVERIFY(!m_editor->isCompletionActive());
    QCOMPARE(issues.count(), 1);
    // The signal's first argument is the issue itself. Its title is compared with the context's
    // own text, so the check holds in whatever language the context provides.
    const auto issue = issues.first().first().value<InteractionModel>();
    QCOMPARE(issue.title(), m_fixture->context()->tr(66, 3));
    QVERIFY2(issue.getText().endsWith(" gibtsnicht"), qPrintable(issue.getText()));
}

// Follows a request in both directions: the bytes the editor sends, the answer in two records, the
// stored result, and a second use that must do without another request.
void TstAbfragenCompletion::fieldsAskedFromTheServerResumeTheCompletion()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QSignalSpy sent(m_editor.get(), &TextEditor::sendEvent);
    QTest::keyClicks(m_editor.get(), "ART.");
    // The editor may send other events too, so those with 'e' in byte 4 and 2 in byte 18 are
    // picked out. The spy keeps collecting, so the count covers the whole case and not just the
    // time since the last look.
    const auto fieldRequests = [&sent] {
        QList<bcallTyp> requests;
        for (const auto &arguments : sent) {
            const auto event = arguments.first().value<bcallTyp>();
            if (event.bytes[4] == 'e' && event.bytes[18] == 2)
                requests << event;
        }
        return requests;
    };
    QCOMPARE(fieldRequests().size(), 1);
    const bcallTyp event = fieldRequests().first();
    QCOMPARE(event.bytes[4], 'e');
    QCOMPARE(int(quint8(event.bytes[5])), 2);
    quint32 evnr = 0;
    quint32 tag = 0;
    // Copied byte by byte rather than read through a cast pointer, which keeps clear of alignment
    // and aliasing rules.
    std::memcpy(&evnr, event.bytes + 8, 4);
    std::memcpy(&tag, event.bytes + 12, 4);
    QCOMPARE(evnr, CompletionWindow);
    QCOMPARE(int(quint8(event.bytes[16])), 8);
    QCOMPARE(int(quint8(event.bytes[18])), 2);
    // The request names the type, not the word "ART" from the text. The constructor reads up to
    // the first zero byte, so whatever follows in the record does not matter.
    QCOMPARE(QByteArray(event.bytes + 112), QByteArray("ARTIKEL"));
    QVERIFY(m_editor->hasPendingSbzRequest());
    // The tag sent with the request is how the answer is recognised. Further down it also turns
    // out to be the number under which the store keeps the structure.
    QCOMPARE(m_editor->pendingSbz().tag, int(tag));
    QVERIFY(m_fixture->log().contains("Vervollst.: frage felder an (sbz= ARTIKEL)"));

    // Two records: the first shows what came, the last resumes the completion from the store.
    GlobalContext *context = m_fixture->context();
    QString error;
    auto first = ClientRecords::make(context, fieldAnswer(tag, {"preis", "menge"}, 0x01));
    QVERIFY(m_editor->processDataRecord(*first, error));
    QVERIFY(m_editor->isCompletionActive());
    QCOMPARE(rows(), (QStringList{"preis", "menge"}));
    auto last = ClientRecords::make(context, fieldAnswer(tag, {"lager"}, 0x04));
    QVERIFY(m_editor->processDataRecord(*last, error));
    QVERIFY(!m_editor->hasPendingSbzRequest());
    QVERIFY(m_editor->completionView()->isVisible());
    QCOMPARE(rows(), (QStringList{"preis", "menge", "lager"}));
    int number = -1;
    QCOMPARE(m_manager->structureStore()->fieldsOf(QStringLiteral("ARTIKEL"), &number).size(), 3);
    QCOMPARE(number, int(tag));
    // Down moves from preis to menge, the second row, which Return then puts behind the dot.
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(lineText(6), QStringLiteral("    ART.menge"));
    // Known now: the next dot completes without asking.
    QTest::keyClicks(m_editor.get(), ";ART.");
    QCOMPARE(fieldRequests().size(), 1);
    QCOMPARE(rows(), (QStringList{"preis", "menge", "lager"}));
}

void TstAbfragenCompletion::answerForAnotherRequestIsShownOnly()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "ART.");
    QVERIFY(m_editor->hasPendingSbzRequest());
    // Taken from the pending request so that the test can build one answer that misses it and one
    // that meets it.
    const int tag = m_editor->pendingSbz().tag;
    QString error;
    // The flags mark this answer as complete, yet its tag is off by 7. Its field is displayed, but
    // the pending request has to stay, or the real answer would later find nothing to resume.
    auto other = ClientRecords::make(m_fixture->context(), fieldAnswer(quint32(tag + 7), {"fremd"}, 0x05));
    QVERIFY(m_editor->processDataRecord(*other, error));
    QVERIFY(m_editor->hasPendingSbzRequest());
    QCOMPARE(rows(), QStringList{"fremd"});
    // A count beyond the entries the record holds is cut to them; this one resumes.
    QByteArray overcounted = fieldAnswer(quint32(tag), {"preis", "menge"}, 0x05);
    // The record is 276 bytes long, so after the header there is room for (276 - 20) / 128 = 2
    // rows, however large the count claims to be.
    TestRecords::setField<quint16>(overcounted, 16, 500);
    auto answer = ClientRecords::make(m_fixture->context(), overcounted);
    QVERIFY(m_editor->processDataRecord(*answer, error));
    QVERIFY(!m_editor->hasPendingSbzRequest());
    QCOMPARE(rows(), (QStringList{"preis", "menge"}));
}

// No request is pending here, and the answer consists of the 20 header bytes alone. The popup is
// expected to open with no rows, unlike a list that typing has filtered to nothing, which is
// hidden.
void TstAbfragenCompletion::answerWithoutFieldsShowsAnEmptyList()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QString error;
    auto answer = ClientRecords::make(m_fixture->context(), fieldAnswer(99, {}, 0x05));
    QVERIFY(m_editor->processDataRecord(*answer, error));
    QVERIFY(m_editor->isCompletionActive());
    QCOMPARE(m_editor->completionModel()->rowCount(), 0);
    QVERIFY(m_editor->completionView()->isVisible());
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    QVERIFY(!m_editor->completionView()->isVisible());
}

void TstAbfragenCompletion::onlyTheAskingViewRequests()
{
    open(CompletionSource);
    QVERIFY(parsed());
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    // A second view built upon the first, sharing its syntax tree. As a local variable it is
    // destroyed at the end of the case, before cleanup() releases the first editor and the stores.
    AbfragenEditor second(m_fixture->context(), int(CompletionWindow), edit, m_editor.get(),
                          m_manager->structureStore(), m_manager->templateStore());
    QCOMPARE(second.syntaxBaum(), m_editor->syntaxBaum());
    QSignalSpy firstSent(m_editor.get(), &TextEditor::sendEvent);
    QSignalSpy secondSent(&second, &TextEditor::sendEvent);
    // Only the first view gets the keys; both show the same text, so the second sees the change
    // without having been typed into.
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "ART.");
    const auto requests = [](const QSignalSpy &spy) {
        int count = 0;
        for (const auto &arguments : spy)
            count += arguments.first().value<bcallTyp>().bytes[18] == 2 ? 1 : 0;
        return count;
    };
    QCOMPARE(requests(firstSent), 1);
    QCOMPARE(requests(secondSent), 0);
    QVERIFY(!second.hasPendingSbzRequest());
}

void TstAbfragenCompletion::designatorUnderTheMouseCompletes()
{
    open(CompletionSource);
    QVERIFY(parsed());
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU");
    QTextCursor word = m_editor->textCursor();
    // Two steps back with the anchor kept select "KU", the word that the mouse would be over.
    word.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);
    QVERIFY(m_editor->completeRecordDesignatorAt(m_editor->textCursor(), word.selectedText()));
    QCOMPARE(rows(), (QStringList{"name", "nummer", "ort"}));
    // An unknown word returns false, and the list opened just before is closed as well, so fields
    // of another designator do not linger.
    QVERIFY(!m_editor->completeRecordDesignatorAt(m_editor->textCursor(), QStringLiteral("nix")));
    QVERIFY(!m_editor->isCompletionActive());
}

void TstAbfragenCompletion::documentationTags()
{
    // This text has no include, so parsed() could not succeed. The tags are expected without
    // waiting for a tree.
    open("/**\n * \n */\nf()\n{\n}\n");
    place(2, 3);
    QTest::keyClicks(m_editor.get(), "@");
    QVERIFY(!m_editor->isCompletionActive());
    // The sign alone opens nothing; it takes Ctrl+Space behind it. The list then holds the bare
    // tag names, and the sign already typed is kept when one is chosen.
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_editor->isCompletionActive());
    QCOMPARE(rows(), (QStringList{"brief", "param", "return"}));
    QTest::keyClicks(m_editor.get(), "p");
    QCOMPARE(rows(), QStringList{"param"});
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(lineText(2), QStringLiteral(" * @param"));
}

void TstAbfragenCompletion::templates()
{
    const QString path = m_fixture->folder() + QStringLiteral("/WJX.sni~velt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A template is a comment with @template and its name, followed by the lines to be inserted,
    // up to the next such comment. Here that gives schleife and wenn, with three and more lines of
    // body.
    file.write("// Vorlagen\n/**\n @template schleife\n*/\nfor (i = 0; i < 10; i++)\n{\n}\n"
               "/**\n @template wenn\n*/\nif (a)\n{\n}\n");
    file.close();
    m_manager->templateStore()->loadTemplates(path);
    open(CompletionSource);
    place(6, 4);
    QTest::keyClick(m_editor.get(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(m_editor->isCompletionActive());
    QVERIFY(m_editor->completionView()->isVisible());
    const QStringList names = rows();
    // Compared as sets, because the order of the templates is not part of what is checked.
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"schleife", "wenn"}));
    QTest::keyClicks(m_editor.get(), "we");
    QCOMPARE(rows(), QStringList{"wenn"});
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    // The first line goes in behind the four blanks already there, while the following lines keep
    // the indentation they have in the file.
    QCOMPARE(lineText(6), QStringLiteral("    if (a)"));
    QCOMPARE(lineText(7), QStringLiteral("{"));
    QCOMPARE(lineText(8), QStringLiteral("}"));
    // The cursor stays where the template begins, for reading it from its first line.
    QCOMPARE(m_editor->textCursor().blockNumber(), 5);
    // Column 4 is where the template was put in, not its end.
    QCOMPARE(m_editor->textCursor().positionInBlock(), 4);
    // A read-only text stays as it is.
    m_editor->setReadOnly(true);
    const QString before = m_editor->toPlainText();
    QTest::keyClick(m_editor.get(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(m_editor.get(), Qt::Key_Down);
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QCOMPARE(m_editor->toPlainText(), before);
    QVERIFY(!m_editor->isCompletionActive());
}

// The rows differ in the room around the cursor: plenty below, little below but enough above, and
// a window so low that neither side holds the full popup and the larger one has to serve.
void TstAbfragenCompletion::popupStaysOffTheTypedLine_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("below");
    QTest::newRow("room below") << 420 << 6 << true;
    QTest::newRow("near the bottom, above") << 420 << 19 << false;
    QTest::newRow("no room either way, larger half above") << 150 << 7 << false;
}

void TstAbfragenCompletion::popupStaysOffTheTypedLine()
{
    QFETCH(int, height);
    QFETCH(int, line);
    QFETCH(bool, below);
    QByteArray text = CompletionSource;
    text.replace("    \n", QByteArray("    \n").repeated(20));
    open(text);
    QVERIFY(parsed());
    m_editor->resize(640, height);
    place(line, 4);
    // Done before typing, so that scrolling does not move the line after the popup has been
    // placed.
    m_editor->ensureCursorVisible();
    QTest::keyClicks(m_editor.get(), "KU.");
    QVERIFY(m_editor->completionView()->isVisible());
    const QRect typed = m_editor->cursorRect().translated(m_editor->viewport()->pos());
    const QRect popup = m_editor->completionView()->geometry();
    if (below)
        QVERIFY(popup.top() >= typed.bottom());
    else
        QVERIFY2(popup.bottom() < typed.top(), qPrintable(QStringLiteral("%1 %2").arg(popup.bottom()).arg(typed.top())));
    // Even when squeezed into the larger half the popup must have room for one row.
    QVERIFY(popup.height() >= m_editor->completionModel()->getRowHeight());
}

void TstAbfragenCompletion::popupHeightCountsProposalsAndItsMargin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("fields after a dot, a flat list") << "KU." << false;
    QTest::newRow("the scope's proposals under their headings") << "" << true;
}

// Three fields after "KU." give a height of three rows plus three scroll-bar extents plus 2;
// longer lists stop at 15 rows. The column's size hint is read through the QAbstractItemView base
// because QTreeView's override is protected.
void TstAbfragenCompletion::popupHeightCountsProposalsAndItsMargin()
{
    QFETCH(QString, typed);
    QFETCH(bool, grouped);
    open(CompletionSource);
    QVERIFY(parsed());
    // High enough that the editor's own size does not cut the popup and the formula below decides
    // alone.
    m_editor->resize(640, 900);
    place(6, 4);
    if (typed.isEmpty())
        QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    else
        QTest::keyClicks(m_editor.get(), typed);
    AutovervollstaendigungView *view = m_editor->completionView();
    AutovervollstaendigungModel *model = m_editor->completionModel();
    QVERIFY(view->isVisible());
    QCOMPARE(view->rootIsDecorated(), grouped);
    // Headings take no row of their own in the count: the margin of three scroll-bar
    // extents gives them room.
    const int rows = std::min(grouped ? model->proposalCount() : model->rowCount(), 15);
    const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    QCOMPARE(view->height(), 3 * extent + model->getRowHeight() * rows + 2);
    // As wide as the model's columns and the same margin; a description beyond it is scrolled to.
    QCOMPARE(view->width(), model->columnWidth(0) + model->columnWidth(1) + 3 * extent);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // The descriptions start right after the names, however wide the popup is.
    QCOMPARE(view->columnWidth(0), static_cast<QAbstractItemView *>(view)->sizeHintForColumn(0));
}

// A scope's lists always hold more than a popup's worth of reserved words: the test leaves the
// popup a few proposals under two headings, so their count, not the rows with the headings,
// decides the height.
void TstAbfragenCompletion::groupedPopupOfFewProposalsIsAsHighAsThem()
{
    open(CompletionSource);
    QVERIFY(parsed());
    m_editor->resize(640, 900);
    place(6, 4);
    QTest::keyClick(m_editor.get(), Qt::Key_Space, Qt::ControlModifier);
    AutovervollstaendigungView *view = m_editor->completionView();
    AutovervollstaendigungModel *model = m_editor->completionModel();
    QVERIFY(view->isVisible());
    QVERIFY(view->rootIsDecorated());
    // From here the model is filled by hand. The map is a copy, but it holds pointers, so append()
    // reaches the model's own lists.
    model->clear();
    const QMap<int, ProposalList *> lists = model->proposalLists();
    for (const char *word : {"break", "case", "if", "return", "while"})
        lists.value(AutovervollstaendigungModel::ReservedWords)->append(QString::fromLatin1(word), QString());
    lists.value(AutovervollstaendigungModel::LocalVariables)->append(QStringLiteral("nummer"), QStringLiteral("(9,2)"));
    lists.value(AutovervollstaendigungModel::GlobalVariables)->append(QStringLiteral("ersteA"), QStringLiteral("(9,4)"));
    // Setting the filter word makes the model work out its rows from the lists just filled.
    model->setFilterWord(QString());
    // Five reserved words, one local and one global variable are 7 proposals; a heading for each
    // of the three lists brings the rows to 10.
    QCOMPARE(model->proposalCount(), 7);
    QCOMPARE(model->rowCount(), 10);
    // The lists were changed behind the popup's back, so it has to be told to take its size anew.
    // Counting the 10 rows instead of the 7 proposals would make it three rows too high.
    view->fitToContents();
    QVERIFY(view->rootIsDecorated());
    const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    QCOMPARE(view->height(), 3 * extent + model->getRowHeight() * 7 + 2);
}

void TstAbfragenCompletion::popupNearTheRightEdgeReachesIt()
{
    // Goes through open() into byte 10 of the edit record and brings the gutter that this case is
    // about.
    constexpr quint8 LineNumbers = 0x01;
    open(CompletionSource, LineNumbers);
    QVERIFY(parsed());
    m_editor->resize(900, 420);
    // A narrow least width, so that the rest of the viewport is taken as it is.
    m_editor->completionView()->setUnitWidth(20);
    place(6, 4);
    QTest::keyClicks(m_editor.get(), "KU.");
    AutovervollstaendigungView *view = m_editor->completionView();
    QVERIFY(view->isVisible());
    // Measured once with ample room: the popup's natural width and the x at which the word starts.
    // Both are needed to compute a viewport that is just too narrow.
    const int width = view->width();
    const int left = m_editor->cursorRect(m_editor->completionStart()).left();
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    // The popup would still fit the viewport, but its start lies right of the gutter: with
    // the gutter's width counted it does not, and it is fitted to the rest of the viewport.
    const int gutter = m_editor->lineNumberAreaWidth();
    // Half of the gutter has to be at least one pixel and still less than the whole, or the
    // calculation below would not fall between the two limits.
    QVERIFY(gutter > 2);
    // Example: with left 60, width 200 and gutter 30 the viewport becomes 275, which leaves 215
    // from the start of the word. The popup's 200 would fit there, but 200 + 30 does not, so the
    // popup is expected to be 215 wide.
    const int viewport = left + width + gutter / 2;
    // The editor is wider than its viewport by gutter and frame, so it is resized by the
    // difference and the viewport comes out at exactly the wanted width.
    m_editor->resize(m_editor->width() + viewport - m_editor->viewport()->width(), 420);
    QCOMPARE(m_editor->viewport()->width(), viewport);
    place(6, 7);
    // The dot is removed and typed again, which starts a new completion and has the popup measured
    // against the new size.
    QTest::keyClick(m_editor.get(), Qt::Key_Backspace);
    QTest::keyClicks(m_editor.get(), ".");
    QVERIFY(view->isVisible());
    // The least width is 4.5 units, here 4.5 * 20 = 90. The remaining room must exceed it, or the
    // minimum and not the room would set the width.
    QVERIFY(viewport - left > int(view->unitWidth() * 4.5));
    QCOMPARE(view->width(), viewport - left);
}

// The class with Q_OBJECT is defined in this .cpp file and not in a header, so the code moc
// generates for it has to be included after the definition.
KRS_TEST_MAIN(TstAbfragenCompletion)
#include "tst_abfragencompletion.moc"
