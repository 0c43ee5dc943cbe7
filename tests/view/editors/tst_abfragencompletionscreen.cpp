/*
 * Types at an AbfragenEditor through an X display and checks what its completion popup offers,
 * where it stands and what Return writes into the text. The fixture is built once; the single test
 * fills the manager's stores with one record designator and its five fields, opens the editor on a
 * small script, waits until the parse has come to rest and only then sends keys. Pictures are
 * taken at five steps along the way. The steps build on one another: the field list is asked for
 * on the line that the first completion has just written.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/autovervollstaendigungview.h"

#include <QTextBlock>

#include <memory>

namespace {

constexpr quint32 PopupScript = 131;

QByteArray popupScriptRecord()
{
    return EditRecords::edit(PopupScript, 2, 0x01, "auftrag.vlt", "quellen/auftrag.vlt");
}

// Builds one field row as raw bytes: the name starts at byte 0, the description at byte 21, and
// the rest stays zero. A name of up to 20 bytes therefore ends in a zero before the description:
// "auftragsnummer" fills bytes 0 to 13 and leaves 14 to 20 empty.
QSharedPointer<RecordDesignatorField> popupField(const QByteArray &name, const QByteArray &description)
{
    QByteArray row(RecordDesignatorField::RowSize, '\0');
    row.replace(0, name.size(), name);
    row.replace(21, description.size(), description);
    return QSharedPointer<RecordDesignatorField>::create(row.constData());
}

// Block 6, the seventh line, holds four blanks and nothing else; the test types there. A line
// added or removed above it shifts the block number used throughout the test.
const QByteArray PopupSource = "// Auftragsbearbeitung\n"
                               "var gesamt(9,2);\n"
                               "\n"
                               "buche(menge(9,2), preis(9,2))\n"
                               "{\n"
                               "    gesamt = menge * preis;\n"
                               "    \n"
                               "    return;\n"
                               "}\n";

} // namespace

// The completion popup in a real window under Xvfb, typed at through the X server as a person
// would: the fields of a record designator after its ".", chosen with Down and Return.
class TstAbfragenCompletionScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void completingARecordDesignator();

private:
    void keep(const QString &name);

    std::unique_ptr<ContextFixture> m_fixture;
    ScreenInput m_screen{QStringLiteral("abfragencompletion_")};
    // Refers into m_screen, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    std::unique_ptr<EditorVerwalter> m_manager;
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<AbfragenEditor> m_editor;
};

void TstAbfragenCompletionScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::Keyboard);
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

// Takes the editor down before the manager whose stores it was given and before the record it
// reads. Resetting an empty pointer does nothing, so this also holds when the test stopped early.
void TstAbfragenCompletionScreen::cleanupTestCase()
{
    m_editor.reset();
    m_manager.reset();
    m_record.reset();
    m_fixture.reset();
}

// A failed QVERIFY returns from this function only: the test is marked as failed, but the caller
// goes on to its next step.
void TstAbfragenCompletionScreen::keep(const QString &name)
{
    QVERIFY(m_screen.keep(m_editor.get(), name, 150));
}

void TstAbfragenCompletionScreen::completingARecordDesignator()
{
    GlobalContext *context = m_fixture->context();
    m_manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    Satzbezeichner order(QStringLiteral("AUF"), QStringLiteral("Auftragskopf"));
    order.setTypeName(QStringLiteral("AUFTRAG"));
    m_manager->serverSymbols()->addRecordDesignator(order, 2, true);
    int number = -1;
    StructureStore &store = *m_manager->structureStore();
    // Called for the number it writes into its second argument. The field rows below are filed
    // under that number, which is how they become fields of AUFTRAG, the type AUF was given.
    store.fieldsOf(QStringLiteral("AUFTRAG"), &number);
    const QList<QPair<QByteArray, QByteArray>> fields = {
        {"auftragsnummer", "Nummer des Auftrags beim Kunden"}, {"kunde", "Kundennummer"},
        {"liefertermin", "vereinbarter Liefertermin (Datum)"}, {"menge", "bestellte Menge"},
        {"status", "Bearbeitungsstand: offen, geliefert, berechnet"}};
    // Only the first row carries a true flag. The names are in alphabetical order, so "kunde" is
    // the second proposal whether the list is sorted or kept as filed.
    for (int i = 0; i < fields.size(); ++i)
        store.updateDesignator(popupField(fields.at(i).first, fields.at(i).second), number, i == 0);

    m_record = ClientRecords::make(context, popupScriptRecord());
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<AbfragenEditor>(context, int(PopupScript), edit, m_manager->structureStore(),
                                                m_manager->templateStore());
    AbfragenEditor *editor = m_editor.get();
    editor->connectToEditingServices(m_manager.get());
    editor->setDataTransfer(edit);
    editor->applyDesign();
    editor->applyFont();
    editor->resize(760, 420);
    QVERIFY(ScreenInput::showActive(editor));
    GlobalSyntaxBaum *project = m_manager->syntaxTree().data();
    // Set up before the text is handed over, so that a quick result cannot slip by unseen.
    QSignalSpy results(project, qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QString error;
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(PopupScript, 0, 5, PopupSource));
    editor->processDataRecord(*chunk, error);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 30000);
    // One finished result is not enough: with the timer still active or a parse running, another
    // result could arrive between the key presses.
    QTRY_VERIFY_WITH_TIMEOUT(editor->syntaxBaum() != nullptr && !editor->parserTimer()->isActive()
                                 && !project->isParsing(),
                             30000);
    QTextCursor cursor(editor->document()->findBlockByNumber(6));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->setFocus();

    // Ctrl+Space on an empty statement: every kind of the scope under its heading.
    QVERIFY(m_keyboard.tapWithControl("space"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->completionView()->isVisible(), 10000);
    keep(QStringLiteral("1_scope"));
    QVERIFY(m_keyboard.type(QStringLiteral("me")));
    // A word anywhere in a proposal counts: the parameter and the function that names it.
    QTRY_COMPARE(editor->completionModel()->rowCount(), 2);
    keep(QStringLiteral("2_scope_filtered"));
    // The first proposal is current already.
    QVERIFY(m_keyboard.tap("Return"));
    // The proposal replaces the two letters typed, it is not appended to them: "me" becomes
    // "menge", not "memenge".
    QTRY_COMPARE(editor->document()->findBlockByNumber(6).text(), QStringLiteral("    menge"));
    QVERIFY(!editor->completionView()->isVisible());

    // The fields of a record designator after its ".".
    QVERIFY(m_keyboard.type(QStringLiteral(" = AUF.")));
    QTRY_VERIFY_WITH_TIMEOUT(editor->completionView()->isVisible(), 10000);
    QCOMPARE(editor->completionModel()->rowCount(), 5);
    // cursorRect() counts from the viewport's corner. Adding the viewport's position gives editor
    // coordinates, the ones the popup's geometry is compared in.
    const QRect typed = editor->cursorRect().translated(editor->viewport()->pos());
    const QRect popup = editor->completionView()->geometry();
    QVERIFY(popup.top() >= typed.bottom());
    QVERIFY(editor->rect().contains(popup));
    keep(QStringLiteral("3_fields"));
    QVERIFY(m_keyboard.type(QStringLiteral("l")));
    // An "l" inside a word does not count: "bestellte" and "geliefert" hold one too, yet only
    // liefertermin has a word that begins with it.
    QTRY_COMPARE(editor->completionModel()->rowCount(), 1);
    QVERIFY(m_keyboard.tap("BackSpace"));
    QTRY_COMPARE(editor->completionModel()->rowCount(), 5);
    // From the first proposal, current at once, one step down.
    QVERIFY(m_keyboard.tap("Down"));
    QTRY_COMPARE(editor->completionView()->currentIndex().row(), 1);
    keep(QStringLiteral("4_second_chosen"));
    QVERIFY(m_keyboard.tap("Return"));
    QTRY_COMPARE(editor->document()->findBlockByNumber(6).text(), QStringLiteral("    menge = AUF.kunde"));
    QVERIFY(!editor->completionView()->isVisible());
    keep(QStringLiteral("5_inserted"));
}

KRS_TEST_MAIN_XVFB(TstAbfragenCompletionScreen)
#include "tst_abfragencompletionscreen.moc"
