#include "krstest.h"

#include "clientrecords.h"
#include "listtestrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/extrawindowmanager.h"
#include "service/velteditor/syntaxbaum.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/elements/lineedit.h"
#include "view/lists/action.h"
#include "view/editors/texteditor.h"
#include "view/lists/listfields.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"
#include "view/windows/customheaderbarinterface.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <memory>

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

namespace {

constexpr quint32 SourceA = 301;
constexpr quint32 SourceB = 302;
constexpr quint32 SourceC = 303;
constexpr quint32 Messages = 401;
constexpr quint32 Methods = 402;
constexpr quint32 Texts = 403;
constexpr quint32 Classes = 404;
constexpr quint32 Results = 405;
constexpr quint8 SourceEditType = 2;

const QList<quint16> MessageWidths = {1, 1, 6, 6, 260, 253};
const QList<quint16> TextWidths = {20, 30};
const QList<quint16> ResultWidths = {1, 255, 6, 40};

const char *const SourceText = "var summe(9,4);\n"
                               "\n"
                               "class Kunde [1] (\"Kunde\")\n"
                               "{\n"
                               "    rechne(a(9,4))\n"
                               "    {\n"
                               "        a = a + 1;\n"
                               "        return a;\n"
                               "    }\n"
                               "\n"
                               "    zeige(t(X,20))\n"
                               "    {\n"
                               "        summe = 0;\n"
                               "        return 0;\n"
                               "    }\n"
                               "}\n";

// f/11 of a script source in a new window, naming its side windows.
QByteArray sourceEdit(quint32 evnr, const QByteArray &path, const QList<quint32> &sideWindows,
                      bool swappedColumns = false, quint8 editType = SourceEditType)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(editType);
    record[10] = 0x01 | 0x02; // line numbers, compiler marks
    for (int type = 0; type < sideWindows.size() && type < 5; ++type)
        setField<quint32>(record, 24 + 4 * type, sideWindows.at(type));
    // Insertion columns: texts 0 and 1, classes 0 and 1.
    record[52] = swappedColumns ? 1 : 0;
    record[53] = 0;
    record[54] = 1;
    record[55] = swappedColumns ? 0 : 1;
    setTextField(record, 312, 128, path);
    setTextField(record, 440, 256, path);
    setTextField(record, 696, 256, path);
    const QByteArray window = TestRecords::window(evnr, 8, 0x03, 0x04, path, {});
    record.replace(952, 3080, window.mid(48, 3080));
    record[952 + 5] = 1;
    return record;
}

QByteArray wholeText(quint32 evnr, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, evnr);
    record[18] = 1;
    record[19] = 5;
    record.replace(20, bytes.size(), bytes);
    return record;
}

QByteArray sideList(quint32 evnr, const QList<Column> &columns, const QByteArray &title, quint8 flagsB = 0)
{
    QByteArray record = ListTestRecords::listDefinition(evnr, columns, 1, 0, flagsB);
    setTextField(record, 10160 + 72, 128, title);
    return record;
}

QList<Column> columnsOf(const QList<quint16> &widths)
{
    QList<Column> columns;
    for (quint16 width : widths)
        columns.append({QStringLiteral("S%1").arg(columns.size()), 'X', width, 0.0});
    return columns;
}

// A compiler message row as the server sends it.
QByteArray messageRow(qint32 ind, char type, int line, const QString &file, const QString &text, quint8 fkte = 1)
{
    return ListTestRecords::listRow(Messages, fkte, ind,
                                    {QStringLiteral(" "), QString(QLatin1Char(type)),
                                     QStringLiteral("%1").arg(line, 6, 10, QLatin1Char('0')), QString(), file, text},
                                    MessageWidths);
}

QByteArray repaint(quint32 evnr)
{
    QByteArray record = ListTestRecords::listRow(evnr, 0, 0, {}, {});
    record[12] = 5;
    return record;
}

} // namespace

// The side windows of the script editors, against the project's test server: the server makes
// them as list windows and names them in the edit records; compiler messages mark the editors
// and a choice jumps, the method window follows the active editor, insertion lists insert,
// search results jump; a choice for a file that is not open goes to the server and waits for
// its editor.
class TstEditorSideWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void compilerMessagesMarkTheEditorAndAChoiceJumps();
    void aMessageOfAFileNotOpenWaitsForItsEditor();
    void anEditorsMessageChoiceMarksTheListRow();
    void methodWindowFollowsTheActiveEditor();
    void aLongMethodListIsFilledInTurns();
    void insertionTextsKeepTheirLeadingBlanks();
    void insertionListsInsertWithCtrl_data();
    void insertionListsInsertWithCtrl();
    void searchResultsJumpOrGoToTheServer();
    void aClosedCompilerListClearsTheMarksAndComesBack();
    void aPlainTextsMessageGoesToTheServer();
    void relaysReachEveryEditor();
    void keysAndClicksInAnEditorReportActivity();
    void oddSideWindowNumbersDoNoHarm_data();
    void oddSideWindowNumbersDoNoHarm();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    EditorVerwalter *manager() const { return view()->findChild<EditorVerwalter *>(); }
    Editor *editor(quint32 evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<Editor *>() : nullptr;
    }
    AbfragenEditor *script(quint32 evnr) const { return editor(evnr) ? editor(evnr)->getAbfragenEditor() : nullptr; }
    TableView *table(quint32 evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<TableView *>() : nullptr;
    }
    MultiColTreeView *tree(quint32 evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<MultiColTreeView *>() : nullptr;
    }
    void openSource(quint32 evnr, const QByteArray &path, const QByteArray &text, const QList<quint32> &sideWindows,
                    bool swappedColumns = false);
    void activate(quint32 evnr);
    void clickRow(QAbstractItemView *list, const QModelIndex &index, Qt::KeyboardModifiers modifiers = {});
    void clickTableRow(quint32 evnr, qint32 ind, Qt::KeyboardModifiers modifiers = {});
    // e/2 records of the window that reached the server.
    int eventsOf(quint32 evnr) const;
    QByteArray lastEventOf(quint32 evnr) const;
    int cursorLine(quint32 evnr) const { return editor(evnr)->textEditor()->textCursor().blockNumber() + 1; }
    void settle();

    QTemporaryDir m_base;
    std::unique_ptr<TestServerLogin> m_login;
    const QList<quint32> m_sideWindows = {Messages, Methods, Texts, Classes, Results};
};

void TstEditorSideWindows::initTestCase()
{
    qRegisterMetaType<TransferTask>();
    qRegisterMetaType<bcallTyp>();
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    QVERIFY(m_login->startProgramInView());
    // The compiler list exists before the first editor; the others come after it.
    m_login->session->sendRecords({sideList(Messages, columnsOf(MessageWidths), "Meldungen")});
    QTRY_VERIFY(table(Messages));
    openSource(SourceA, "a.vlt", SourceText, m_sideWindows);
    m_login->session->sendRecords(
        {sideList(Methods, columnsOf({6, 250, 250}), "Methoden"), sideList(Texts, columnsOf(TextWidths), "Texte"),
         sideList(Classes, columnsOf(TextWidths), "Klassen"),
         sideList(Results, columnsOf(ResultWidths), "Suche", ListFields::FoldOut)});
    QTRY_VERIFY(table(Methods) && table(Texts) && table(Classes) && tree(Results));
    ExtraWindowManager *side = manager()->extraWindows();
    for (int type = 0; type < 5; ++type)
        QTRY_VERIFY2(side->attachedWindow(type), qPrintable(QString::number(type)));
    QCOMPARE(side->methodWindowTitle(), QStringLiteral("Methoden"));
}

void TstEditorSideWindows::cleanupTestCase()
{
    m_login.reset();
}

void TstEditorSideWindows::openSource(quint32 evnr, const QByteArray &path, const QByteArray &text,
                                      const QList<quint32> &sideWindows, bool swappedColumns)
{
    m_login->session->sendRecords({sourceEdit(evnr, path, sideWindows, swappedColumns), wholeText(evnr, text)});
    QTRY_VERIFY_WITH_TIMEOUT(editor(evnr) && editor(evnr)->textEditor()->isContentComplete(), 30000);
}

void TstEditorSideWindows::activate(quint32 evnr)
{
    // What a focus change in the editor reports.
    emit editor(evnr)->focusEvent(evnr);
    QTRY_COMPARE(manager()->activeEditorId(), evnr);
}

void TstEditorSideWindows::settle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->threadBusy(), 30000);
    QTest::qWait(50);
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->threadBusy(), 30000);
}

void TstEditorSideWindows::clickRow(QAbstractItemView *list, const QModelIndex &index, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(index.isValid());
    list->window()->show();
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QVERIFY2(rect.isValid(), "row not laid out");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void TstEditorSideWindows::clickTableRow(quint32 evnr, qint32 ind, Qt::KeyboardModifiers modifiers)
{
    TableView *list = table(evnr);
    QVERIFY(list);
    const int row = list->listModel()->rowOfInd(ind);
    QVERIFY(row >= 0);
    clickRow(list, list->filterModel()->mapFromSource(list->listModel()->index(row, 0)), modifiers);
}

int TstEditorSideWindows::eventsOf(quint32 evnr) const
{
    int count = 0;
    for (const QByteArray &record : m_login->session->receivedOf('e', 2))
        count += field<quint32>(record, 8) == evnr ? 1 : 0;
    return count;
}

QByteArray TstEditorSideWindows::lastEventOf(quint32 evnr) const
{
    QByteArray last;
    for (const QByteArray &record : m_login->session->receivedOf('e', 2)) {
        if (field<quint32>(record, 8) == evnr)
            last = record;
    }
    return last;
}

void TstEditorSideWindows::compilerMessagesMarkTheEditorAndAChoiceJumps()
{
    m_login->session->sendRecords({messageRow(0, 'E', 7, "a.vlt", "Operand fehlt"),
                                   messageRow(1, 'W', 13, "a.vlt", "Variable nie gelesen"),
                                   messageRow(2, 'E', 2, "b.vlt", "Klasse unbekannt"), repaint(Messages)});
    QTRY_COMPARE(table(Messages)->listModel()->rowCount(), 3);
    AbfragenEditor *a = script(SourceA);
    QTRY_COMPARE(a->compilerMessagesAt(7).size(), 1);
    QTRY_COMPARE(a->compilerMessagesAt(13).size(), 1);
    QCOMPARE(a->compilerMessagesAt(7).first()->getText(), QStringLiteral("Operand fehlt"));
    QVERIFY(a->lineMarkMap().contains(7, AbfragenEditor::CompilerError));
    QVERIFY(a->lineMarkMap().contains(13, AbfragenEditor::CompilerWarning));
    // The other file's message marks nothing here.
    QVERIFY(a->compilerMessagesAt(2).isEmpty());
    settle();

    // A click on the warning jumps the editor to its line; the server hears nothing of it.
    const int before = eventsOf(Messages);
    clickTableRow(Messages, 1);
    QTRY_COMPARE(cursorLine(SourceA), 13);
    settle();
    QTest::qWait(200);
    QCOMPARE(eventsOf(Messages), before);
    clickTableRow(Messages, 0);
    QTRY_COMPARE(cursorLine(SourceA), 7);
}

void TstEditorSideWindows::aMessageOfAFileNotOpenWaitsForItsEditor()
{
    settle();
    const int before = eventsOf(Messages);
    clickTableRow(Messages, 2);
    // Forwarded with the row's text; the jump waits for the file's editor.
    QVERIFY(m_login->session->waitForRecord('e', 2, m_login->session->receivedOf('e', 2).size() + 1));
    QTRY_COMPARE(eventsOf(Messages), before + 1);
    const QByteArray event = lastEventOf(Messages);
    QCOMPARE(field<qint32>(event, 12), 2);
    const QByteArray text = TestRecords::textField(event, 112, 256);
    QVERIFY2(text.contains("b.vlt") && text.contains("000002"), text.constData());
    ExtraWindowManager *side = manager()->extraWindows();
    QVERIFY(side->pendingEvent());
    QCOMPARE(side->pendingFile(), QStringLiteral("b.vlt"));
    QCOMPARE(side->pendingLine(), 2);
    // A focus change meanwhile neither sends the choice again nor loses the jump.
    const quint32 active = manager()->activeEditorId();
    emit editor(SourceA)->focusEvent(active == SourceA ? 0 : SourceA);
    emit editor(SourceA)->focusEvent(active);
    settle();
    QTest::qWait(100);
    QCOMPARE(eventsOf(Messages), before + 1);
    QVERIFY(side->pendingEvent());
    QCOMPARE(side->pendingFile(), QStringLiteral("b.vlt"));
    // The server opens the file: its editor starts at the message's line.
    openSource(SourceB, "b.vlt", "var x(9,4);\nvar y(9,4);\nvar z(9,4);\n", m_sideWindows);
    QVERIFY(!side->pendingEvent());
    QVERIFY(side->pendingFile().isEmpty());
    QTRY_COMPARE(cursorLine(SourceB), 2);
}

void TstEditorSideWindows::anEditorsMessageChoiceMarksTheListRow()
{
    settle();
    AbfragenEditor *a = script(SourceA);
    // A click on the message's mark in the gutter.
    a->processMarkerClick(13, 0, 10);
    ZWQTableModel *model = table(Messages)->listModel();
    const auto marked = [model](qint32 ind) {
        return model->index(model->rowOfInd(ind), 0).data(ListRole::Marked).toBool();
    };
    QTRY_VERIFY(marked(1));
    QVERIFY(!marked(0));
    a->processMarkerClick(7, 0, 10);
    QTRY_VERIFY(marked(0));
    QVERIFY(!marked(1));
}

void TstEditorSideWindows::methodWindowFollowsTheActiveEditor()
{
    AbfragenEditor *a = script(SourceA);
    QTRY_VERIFY_WITH_TIMEOUT(a->syntaxBaum() && a->getMethodEntries().size() >= 2, 30000);
    activate(SourceA);
    settle();
    const QList<MethodListEntry> entries = a->getMethodEntries();
    TableView *methods = table(Methods);
    QTRY_COMPARE(methods->listModel()->rowCount(), entries.size());
    // Rows numbered from 1, the entry's name beside it.
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray row = methods->listModel()->index(i, 0).data(ListRole::RawData).toByteArray();
        QCOMPARE(row.left(6), QByteArray::number(i + 1).rightJustified(6, ' '));
        QCOMPARE(QString::fromLatin1(row.mid(6, 250)).trimmed(), entries.at(i).name.trimmed());
    }
    QVERIFY(methods->header());
    QCOMPARE(methods->header()->titelText(), QStringLiteral("Methoden: ") + editor(SourceA)->getEditName());

    // A click on the last method jumps the editor to it; nothing goes to the server.
    const int before = eventsOf(Methods);
    const int last = entries.size() - 1;
    const int target = entries.at(last).line;
    QVERIFY(target > 1);
    clickTableRow(Methods, last);
    QTRY_COMPARE(cursorLine(SourceA), target);
    settle();
    QCOMPARE(eventsOf(Methods), before);
    QCOMPARE(manager()->extraWindows()->outlineRows().value(SourceA), last);

    // The cursor going into another method marks that method's row.
    const auto markedRows = [methods] {
        QList<int> rows;
        for (int i = 0; i < methods->listModel()->rowCount(); ++i) {
            if (methods->listModel()->index(i, 0).data(ListRole::Marked).toBool())
                rows.append(i);
        }
        return rows;
    };
    QTextCursor cursor(a->document()->findBlockByNumber(6));
    a->setTextCursor(cursor);
    QTRY_VERIFY(!markedRows().isEmpty());
    QCOMPARE(markedRows().size(), 1);
    const int rechne = markedRows().first();
    QVERIFY(rechne != last);
    QVERIFY2(entries.at(rechne).name.contains(QStringLiteral(" rechne(")), qPrintable(entries.at(rechne).name));
    QCOMPARE(manager()->extraWindows()->outlineRows().value(SourceA), rechne);
    // Outside every method: no row marked, the last one remembered.
    emit a->aktMethodChanged(-1, SourceA);
    QTRY_VERIFY(markedRows().isEmpty());
    QCOMPARE(manager()->extraWindows()->outlineRows().value(SourceA), rechne);
    // Another editor's method changes nothing here.
    emit a->aktMethodChanged(0, SourceB);
    QTest::qWait(50);
    QVERIFY(markedRows().isEmpty());
}

// A source of declarations has an entry a line: the method window takes its rows a part at a
// time, the event loop turning between the parts, and ends with all of them, once.
void TstEditorSideWindows::aLongMethodListIsFilledInTurns()
{
    constexpr quint32 Long = 310;
    // One data record holds the text.
    const int count = 2 * ExtraWindowManager::MethodRowsPerTurn + 7;
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "var v" + QByteArray::number(i) + "(9,4);\n";
    openSource(Long, "lang.vlt", text, m_sideWindows);
    AbfragenEditor *source = script(Long);
    QTRY_VERIFY_WITH_TIMEOUT(source->syntaxBaum() && source->getMethodEntries().size() == count, 60000);
    activate(Long);
    settle();
    TableView *methods = table(Methods);
    QTRY_COMPARE(methods->listModel()->rowCount(), count);

    ExtraWindowManager *side = manager()->extraWindows();
    int handed = 0;
    QObject counting; // the connection ends with the test
    connect(side, &ExtraWindowManager::processListData, &counting, [&handed](uint window, ZWQbcflistfkt *) {
        handed += window == Methods ? 1 : 0;
    });
    side->checkUpdateMethodWindow(Long);
    // The title, the clearing and the first part.
    QCOMPARE(handed, ExtraWindowManager::MethodRowsPerTurn + 2);
    // A fill begun while one is under way starts the list again; the first sends nothing more.
    side->checkUpdateMethodWindow(Long);
    const int whole = 2 + count + 1; // title, clearing, rows, the closing record
    QTRY_COMPARE(handed, ExtraWindowManager::MethodRowsPerTurn + 2 + whole);
    QTest::qWait(50);
    QCOMPARE(handed, ExtraWindowManager::MethodRowsPerTurn + 2 + whole);
    QCOMPARE(methods->listModel()->rowCount(), count);
    const QList<MethodListEntry> entries = source->getMethodEntries();
    for (int i : {0, ExtraWindowManager::MethodRowsPerTurn - 1, ExtraWindowManager::MethodRowsPerTurn, count - 1}) {
        const QByteArray row = methods->listModel()->index(i, 0).data(ListRole::RawData).toByteArray();
        QCOMPARE(row.left(6), QByteArray::number(i + 1).rightJustified(6, ' '));
        QCOMPARE(QString::fromLatin1(row.mid(6, 250)).trimmed(), entries.at(i).name.trimmed());
    }
    activate(SourceA);
    settle();
}

// The texts to insert are taken as the list shows them: leading blanks belong to the text.
void TstEditorSideWindows::insertionTextsKeepTheirLeadingBlanks()
{
    constexpr qint32 Indented = 7;
    activate(SourceA);
    settle();
    m_login->session->sendRecords(
        {ListTestRecords::listRow(Texts, 1, Indented, {"  nvl(wert)", " Nullwert ersetzen"}, TextWidths), repaint(Texts)});
    QTRY_VERIFY(table(Texts)->listModel()->rowOfInd(Indented) >= 0);
    ExtraWindowManager *side = manager()->extraWindows();
    QSignalSpy inserted(side, &ExtraWindowManager::processInsertText);
    QVERIFY(side->processVeltWindowPressed(ExtraWindowManager::VeltTextWindow, Indented));
    QCOMPARE(inserted.size(), 1);
    const QString text = inserted.first().at(1).toString();
    const QString comment = inserted.first().at(2).toString();
    QVERIFY2(text.startsWith(QStringLiteral("  nvl(wert)")), qPrintable(text));
    QVERIFY2(comment.startsWith(QStringLiteral(" Nullwert ersetzen")), qPrintable(comment));
    m_login->session->sendRecords({ListTestRecords::listRow(Texts, 3, Indented, {}, TextWidths), repaint(Texts)});
    QTRY_VERIFY(table(Texts)->listModel()->rowOfInd(Indented) < 0);
}

void TstEditorSideWindows::insertionListsInsertWithCtrl_data()
{
    QTest::addColumn<quint32>("list");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("swapped");

    QTest::newRow("text with Ctrl") << Texts << true << QStringLiteral("nvl(wert)")
                                    << QStringLiteral("Nullwert ersetzen") << false;
    QTest::newRow("text without Ctrl goes to the server") << Texts << false << QString() << QString() << false;
    // A later edit record names other columns: the later choices take them.
    QTest::newRow("text with the columns of a later record")
        << Texts << true << QStringLiteral("Nullwert ersetzen") << QStringLiteral("nvl(wert)") << true;
    QTest::newRow("class with Ctrl") << Classes << true << QStringLiteral("class FE('Kunde')")
                                     << QStringLiteral("Kundenmaske") << false;
    QTest::newRow("class without Ctrl goes to the server") << Classes << false << QString() << QString() << false;
}

void TstEditorSideWindows::insertionListsInsertWithCtrl()
{
    QFETCH(quint32, list);
    QFETCH(bool, ctrl);
    QFETCH(QString, inserted);
    QFETCH(QString, comment);
    QFETCH(bool, swapped);

    static quint32 next = 700;
    if (swapped) {
        const quint32 evnr = ++next;
        openSource(evnr, "spalten" + QByteArray::number(evnr) + ".vlt", "var s(9,4);\n", m_sideWindows, true);
    }
    activate(SourceA);
    settle();
    if (table(list)->listModel()->rowCount() == 0) {
        const QStringList entry = list == Texts ? QStringList{"nvl(wert)", "Nullwert ersetzen"}
                                                : QStringList{"Kunde", "Kundenmaske"};
        m_login->session->sendRecords({ListTestRecords::listRow(list, 1, 0, entry, TextWidths), repaint(list)});
        QTRY_COMPARE(table(list)->listModel()->rowCount(), 1);
    }
    AbfragenEditor *a = script(SourceA);
    QTextCursor end(a->document());
    end.movePosition(QTextCursor::End);
    a->setTextCursor(end);
    const QString textBefore = a->toPlainText();
    const int before = eventsOf(list);
    clickTableRow(list, 0, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    if (inserted.isEmpty()) {
        QTRY_COMPARE(eventsOf(list), before + 1);
        QCOMPARE(a->toPlainText(), textBefore);
        return;
    }
    QTRY_VERIFY(a->toPlainText() != textBefore);
    const QString added = a->toPlainText().mid(textBefore.size());
    // At the cursor, a class frame with the indentation of the cursor's line.
    QVERIFY2(added.trimmed().startsWith(inserted), qPrintable(added));
    QVERIFY2(added.contains(QStringLiteral("            // ") + comment), qPrintable(added));
    if (list == Classes)
        QVERIFY2(added.contains(QStringLiteral("  LO()\n")), qPrintable(added));
    settle();
    QCOMPARE(eventsOf(list), before);
    // One step back takes a whole class frame.
    if (list == Classes) {
        a->undo();
        QCOMPARE(a->toPlainText(), textBefore);
    }
    if (swapped) {
        // Back to the columns the other rows expect.
        const quint32 evnr = ++next;
        openSource(evnr, "spalten" + QByteArray::number(evnr) + ".vlt", "var s(9,4);\n", m_sideWindows);
    }
}

void TstEditorSideWindows::searchResultsJumpOrGoToTheServer()
{
    activate(SourceA);
    settle();
    m_login->session->sendRecords(
        {ListTestRecords::listRow(Results, 1, 10, {" ", "a.vlt", "     5", "rechne(a(9,4))"}, ResultWidths),
         ListTestRecords::listRow(Results, 1, 11, {" ", "c.vlt", "     9", "zeige"}, ResultWidths), repaint(Results)});
    MultiColTreeView *results = tree(Results);
    QTRY_COMPARE(results->treeModel()->rowCount(), 2);
    const auto indexOf = [results](qint32 ind) {
        for (int row = 0; row < results->model()->rowCount(); ++row) {
            const QModelIndex index = results->model()->index(row, 1);
            if (index.data(TableModelItem::IndRole).toInt() == ind)
                return index;
        }
        return QModelIndex();
    };
    const int before = eventsOf(Results);
    clickRow(results, indexOf(10));
    QTRY_COMPARE(cursorLine(SourceA), 5);
    settle();
    QCOMPARE(eventsOf(Results), before);

    clickRow(results, indexOf(11));
    QTRY_COMPARE(eventsOf(Results), before + 1);
    const QByteArray event = lastEventOf(Results);
    // The packed row as the event's text: the path from byte 1, the line from byte 256.
    QCOMPARE(event.mid(112 + 1, 5), QByteArray("c.vlt"));
    ExtraWindowManager *side = manager()->extraWindows();
    QCOMPARE(side->pendingFile(), QStringLiteral("c.vlt"));
    QCOMPARE(side->pendingLine(), 9);
    openSource(SourceC, "c.vlt", QByteArray("var a(9,4);\n").repeated(12), m_sideWindows);
    QTRY_COMPARE(cursorLine(SourceC), 9);
}

// A plain text editor has no compiler marks: a message of its file is not taken here, and
// choosing it asks the server.
void TstEditorSideWindows::aPlainTextsMessageGoesToTheServer()
{
    constexpr quint32 Plain = 350;
    m_login->session->sendRecords({sourceEdit(Plain, "notiz.txt", m_sideWindows, false, 0),
                                   wholeText(Plain, "eins\nzwei\ndrei\n")});
    QTRY_VERIFY_WITH_TIMEOUT(editor(Plain) && editor(Plain)->textEditor()->isContentComplete(), 30000);
    QVERIFY(!editor(Plain)->getCompileEditor());
    activate(SourceA);
    settle();
    m_login->session->sendRecords({messageRow(7, 'E', 2, "notiz.txt", "kein Velt"), repaint(Messages)});
    QTRY_VERIFY(table(Messages)->listModel()->rowOfInd(7) >= 0);
    settle();
    const int before = eventsOf(Messages);
    clickTableRow(Messages, 7);
    QTRY_COMPARE(eventsOf(Messages), before + 1);
    // Not taken here: the plain text does not move, and the choice waits like any forwarded one.
    QCOMPARE(manager()->extraWindows()->pendingFile(), QStringLiteral("notiz.txt"));
    QCOMPARE(editor(Plain)->textEditor()->textCursor().blockNumber(), 0);
}

void TstEditorSideWindows::relaysReachEveryEditor()
{
    activate(SourceA);
    const QList<quint32> editors = {SourceA, SourceB, SourceC};
    // A search text taken in one editor is every editor's, the sender's included.
    emit editor(SourceB)->sendFindString(QStringLiteral("summe"));
    QCOMPARE(manager()->findString(), QStringLiteral("summe"));
    for (quint32 evnr : editors)
        QCOMPARE(editor(evnr)->infoBar()->findEdit()->text(), QStringLiteral("summe"));
    // A search option changed in the active editor's bar reaches the others' bars.
    InfoBar *active = editor(SourceA)->infoBar();
    Action *caseSensitive = nullptr;
    for (Action *option : active->optionActions()) {
        if (option->data().toInt() == InfoBar::FindCaseSensitive)
            caseSensitive = option;
    }
    QVERIFY(caseSensitive);
    const bool wasOn = caseSensitive->isChecked();
    caseSensitive->trigger();
    QCOMPARE(caseSensitive->isChecked(), !wasOn);
    for (quint32 evnr : editors)
        QCOMPARE(bool(editor(evnr)->infoBar()->findFlags() & InfoBar::FindCaseSensitive), !wasOn);
    caseSensitive->trigger();
    for (quint32 evnr : editors)
        QCOMPARE(bool(editor(evnr)->infoBar()->findFlags() & InfoBar::FindCaseSensitive), wasOn);

    // The brace setting reaches every editor, the one it was changed in included.
    Action *braces = editor(SourceB)->infoBar()->bracesAction();
    QVERIFY(braces);
    const bool bracesWereOn = braces->isChecked();
    braces->trigger();
    for (quint32 evnr : editors)
        QCOMPARE(editor(evnr)->infoBar()->bracesAction()->isChecked(), !bracesWereOn);
    braces->trigger();
}

void TstEditorSideWindows::keysAndClicksInAnEditorReportActivity()
{
    QSignalSpy activity(manager(), &EditorVerwalter::notifyUserIsActive);
    TextEditor *inner = editor(SourceA)->textEditor();
    QTest::keyClick(inner, Qt::Key_Right);
    QCOMPARE(activity.count(), 1);
    QTest::mousePress(inner->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTest::mouseRelease(inner->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(activity.count(), 2);
    // Nothing else counts.
    QTest::mouseMove(inner->viewport(), QPoint(40, 20));
    QCOMPARE(activity.count(), 2);
}

void TstEditorSideWindows::oddSideWindowNumbersDoNoHarm_data()
{
    QTest::addColumn<QList<quint32>>("sideWindows");

    QTest::newRow("none") << QList<quint32>{0, 0, 0, 0, 0};
    QTest::newRow("unknown numbers") << QList<quint32>{9001, 9002, 9003, 9004, 9005};
    // Windows of another kind: editors and a list in a role that needs another view.
    QTest::newRow("editor windows") << QList<quint32>{SourceB, SourceA, SourceB, SourceA, SourceB};
    QTest::newRow("lists in the wrong roles") << QList<quint32>{Results, Texts, Results, Results, Messages};
    QTest::newRow("an unknown lower number as method window") << QList<quint32>{0, 399, 0, 0, 0};
    // 1 stands for the editor's own window, made after its record names it.
    QTest::newRow("its own window as compiler list") << QList<quint32>{1, 0, 0, 0, 0};
    QTest::newRow("its own window as search list") << QList<quint32>{0, 0, 0, 0, 1};
}

void TstEditorSideWindows::oddSideWindowNumbersDoNoHarm()
{
    QFETCH(QList<quint32>, sideWindows);

    static quint32 next = 500;
    const quint32 evnr = ++next;
    std::replace(sideWindows.begin(), sideWindows.end(), quint32(1), evnr);
    const QByteArray path = "odd" + QByteArray::number(evnr) + ".vlt";
    openSource(evnr, path, SourceText, sideWindows);
    activate(evnr);
    AbfragenEditor *odd = script(evnr);
    QTRY_VERIFY_WITH_TIMEOUT(odd->syntaxBaum() && !odd->getMethodEntries().isEmpty(), 30000);
    settle();
    // The method window attached before plays its role: it lists this editor's methods.
    QTRY_VERIFY(table(Methods)->header()->titelText().endsWith(QStringLiteral(": ") + editor(evnr)->getEditName()));
    QCOMPARE(table(Methods)->listModel()->rowCount(), odd->getMethodEntries().size());
    // Everything the side windows do, with the windows these numbers name.
    odd->processMarkerClick(7, 0, 10);
    QTextCursor cursor(odd->document()->findBlockByNumber(12));
    odd->setTextCursor(cursor);
    m_login->session->sendRecords({messageRow(qint32(evnr), 'E', 4, QString::fromLatin1(path), "Fehler"), repaint(Messages)});
    // The compiler list still marks the editor.
    QTRY_VERIFY(odd->lineMarkMap().contains(4, AbfragenEditor::CompilerError));
    settle();
    for (quint32 number : {Messages, Methods, Texts, Classes, Results}) {
        QVERIFY(view()->windows().value(number));
        bceeventTyp choice;
        choice.evnr = qint32(number);
        choice.evsub = 0;
        choice.evtyp = 7;
        choice.evfkt = 1;
        choice.mmods = 1;
        bcallTyp package;
        std::memcpy(package.bytes, &choice, sizeof choice);
        manager()->processSendPackage(package);
    }
    settle();
    // The editor and its manager still work: a parse of a change comes back.
    odd->insertText(QStringLiteral("// noch da\n"));
    QTRY_VERIFY_WITH_TIMEOUT(odd->toPlainText().contains(QStringLiteral("noch da")), 5000);
    settle();
    QVERIFY(manager()->editorCount() >= 3);
}

void TstEditorSideWindows::aClosedCompilerListClearsTheMarksAndComesBack()
{
    activate(SourceA);
    settle();
    AbfragenEditor *a = script(SourceA);
    AbfragenEditor *b = script(SourceB);
    m_login->session->sendRecords({messageRow(5, 'E', 2, "b.vlt", "Klasse unbekannt"), repaint(Messages)});
    QTRY_VERIFY(b->lineMarkMap().contains(2, AbfragenEditor::CompilerError));
    // Cleared and refilled with a message of another file: this file's marks go.
    m_login->session->sendRecords({messageRow(0, 'E', 7, "a.vlt", "Operand fehlt", 4), repaint(Messages)});
    QTRY_VERIFY(a->lineMarkMap().contains(7, AbfragenEditor::CompilerError));
    QTRY_VERIFY(!b->lineMarkMap().contains(2, AbfragenEditor::CompilerError));
    QVERIFY(b->compilerMessagesAt(2).isEmpty());
    // The server closes the compiler list: the marks go with it.
    QByteArray close = sideList(Messages, columnsOf(MessageWidths), "Meldungen");
    close[10160 + 5] = 2;
    m_login->session->sendRecord(close);
    QTRY_VERIFY(!view()->windows().contains(Messages));
    QTRY_VERIFY(!a->lineMarkMap().contains(7, AbfragenEditor::CompilerError));
    QVERIFY(!manager()->extraWindows()->attachedWindow(ExtraWindowManager::CompilerWindow));
    QVERIFY(manager()->extraWindows()->methodWindowTitle().isEmpty());
    // An editor's choice of a message with the list gone does nothing.
    a->processMarkerClick(7, 0, 10);
    // Made again under its number, it is attached again and marks again.
    m_login->session->sendRecords({sideList(Messages, columnsOf(MessageWidths), "Meldungen"),
                                   messageRow(0, 'E', 9, "a.vlt", "Operand fehlt"), repaint(Messages)});
    QTRY_VERIFY(manager()->extraWindows()->attachedWindow(ExtraWindowManager::CompilerWindow));
    QTRY_VERIFY(a->lineMarkMap().contains(9, AbfragenEditor::CompilerError));
}

KRS_TEST_MAIN(TstEditorSideWindows)
#include "tst_editorsidewindows.moc"
