/*
 * Drives a client window with a real pointer against a test server session: hand-built records
 * create an editor and list windows, and the assertions read back widgets, cursor positions,
 * marked rows and the events the client sent. Both tests share one login made in initTestCase, so
 * windows opened by one remain for the next. Qt Test runs the slots in declaration order, and the
 * column width test depends on this, because it ends by inspecting the editor opened by the side
 * window test. The server's records are handled asynchronously, so results are polled with QTRY
 * macros before the next step relies on them.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "listtestrecords.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "service/globalcontext.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/extrawindowmanager.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/editors/texteditor.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

// These numbers serve both as the window numbers in the records and as the keys under which the
// view's windows are looked up. The width test uses 150 and 151, which keeps its lists apart from
// these windows.
constexpr quint32 ScreenSource = 140;
constexpr quint32 ScreenMessages = 141;
constexpr quint32 ScreenMethods = 142;

// Cell widths in column order, equal to the sizes in the message list definitions of both tests:
// marker, type, line, an empty cell, file and text. A change to a column there has to be repeated
// here.
const QList<quint16> ScreenMessageWidths = {1, 1, 6, 6, 260, 253};

const char *const ScreenSourceText = "// Kundenverwaltung\n"
                                     "var summe(9,4), name(X,40);\n"
                                     "\n"
                                     "class Kunde [1] (\"Kunde\")\n"
                                     "{\n"
                                     "    rechne(a(9,4), b(9,4))\n"
                                     "    {\n"
                                     "        var x(9,4);\n"
                                     "        x = a + b * 2;\n"
                                     "        return x;\n"
                                     "    }\n"
                                     "\n"
                                     "    zeige(t(X,20))\n"
                                     "    {\n"
                                     "        name = t /+ \"!\";\n"
                                     "        return 0;\n"
                                     "    }\n"
                                     "\n"
                                     "    pruefe()\n"
                                     "    {\n"
                                     "        summe = 0;\n"
                                     "        return summe;\n"
                                     "    }\n"
                                     "}\n";

QByteArray screenSourceEdit()
{
    // line numbers, compiler marks
    QByteArray record = EditRecords::edit(ScreenSource, 2, 0x01 | 0x02, "kunde.vlt", "quellen/kunde.vlt");
    // The editor's record carries the numbers of its message list and its method list. They must
    // be the numbers under which the test defines those two lists.
    setField<quint32>(record, 24, ScreenMessages);
    setField<quint32>(record, 28, ScreenMethods);
    setTextField(record, 88, 32, "fehler");
    record[952 + 5] = 1;
    return record;
}

QByteArray screenSourceText()
{
    return EditRecords::chunk(ScreenSource, 1, 5, ScreenSourceText);
}

// A framed list window with its title bar; the columns' widths in millimetres as shown.
QByteArray screenList(quint32 evnr, const QList<Column> &columns, const QByteArray &title)
{
    QByteArray record = ListTestRecords::listDefinition(evnr, columns, 1);
    // The offsets 72 and 7 are counted from the same base, 10160, inside the list definition
    // record.
    setTextField(record, 10160 + 72, 128, title);
    record[10160 + 7] = 0x01;
    return record;
}

QByteArray screenMessage(qint32 ind, char type, int line, const QString &text)
{
    return ListTestRecords::listRow(ScreenMessages, 1, ind,
                                    {QStringLiteral(" "), QString(QLatin1Char(type)),
                                     QStringLiteral("%1").arg(line, 6, 10, QLatin1Char('0')), QString(),
                                     QStringLiteral("quellen/kunde.vlt"), text},
                                    ScreenMessageWidths);
}

QByteArray screenRepaint(quint32 evnr)
{
    // Starts from a row record without cells and changes the byte at offset 12. The tests send it
    // after the rows it belongs to.
    QByteArray record = ListTestRecords::listRow(evnr, 0, 0, {}, {});
    record[12] = 5;
    return record;
}

} // namespace

// A person works with a script source and its compiler-message and method windows beside it,
// with the pointer of a real X server: the method window lists the source's methods, the
// server's compiler messages mark their lines, and clicks in both windows move the editor.
class TstEditorSideWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void personWorksWithTheSideWindows();
    void compilerListShowsWholeLinesAndFiles_data();
    void compilerListShowsWholeLinesAndFiles();

private:
    void keep(const QString &name);
    void clickRow(quint32 evnr, int row);
    TableView *table(quint32 evnr) const
    {
        // A window that has not been created yet gives a null pointer instead of a failure, so the
        // QTRY conditions can call this repeatedly while the records are still being handled.
        QWidget *window = m_login->view()->windows().value(evnr);
        return window ? window->findChild<TableView *>() : nullptr;
    }
    QList<int> markedRows(quint32 evnr) const;

    // Declared before the login so that it is destroyed after it: the login works on this
    // directory's path, and QTemporaryDir removes the directory when it goes.
    QTemporaryDir m_base;
    std::unique_ptr<TestServerLogin> m_login;
    ScreenInput m_screen{QStringLiteral("editorsidewindows_")};
};

void TstEditorSideWindowScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::Pointer);
    // A type has to be registered with Qt's meta-type system before it can be carried by queued
    // signals, so this comes before the login is created.
    qRegisterMetaType<TransferTask>();
    m_login = std::make_unique<TestServerLogin>(ContextFixture::basePath(m_base.path()));
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
}

void TstEditorSideWindowScreen::cleanupTestCase()
{
    // Ends the session while the test is still running instead of leaving it to the destruction of
    // the test object. If set-up was skipped the pointer is empty and this does nothing.
    m_login.reset();
}

void TstEditorSideWindowScreen::keep(const QString &name)
{
    // A failing QVERIFY records the failure and returns from this helper, not from the test that
    // called it.
    QVERIFY(m_screen.keep(m_login->view()->window(), name, 300));
}

void TstEditorSideWindowScreen::clickRow(quint32 evnr, int row)
{
    TableView *list = table(evnr);
    QVERIFY(list);
    // The row counts in the source model, while the view shows the filter model, so the index is
    // mapped before the view is asked about it. Sorting or filtering therefore does not change
    // which record is clicked.
    const QModelIndex index = list->filterModel()->mapFromSource(list->listModel()->index(row, 1));
    // Scrolling has to come before visualRect, which gives the position at the current scroll
    // offset. Otherwise the click could land outside the viewport.
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QVERIFY(rect.isValid());
    // Aims at the middle of the cell but at most 40 pixels from its left edge: a 20 pixel cell is
    // clicked at 10, a 300 pixel cell at 40 and not at 150, which might lie beyond the visible
    // part.
    m_screen.clickAt(list->viewport(), QPoint(rect.left() + qMin(rect.width() / 2, 40), rect.center().y()));
}

QList<int> TstEditorSideWindowScreen::markedRows(quint32 evnr) const
{
    // Returns source model rows in ascending order, so they compare directly with indexes into the
    // editor's method entries. The list window must already exist, since the table is used without
    // a null check.
    QList<int> rows;
    ZWQTableModel *model = table(evnr)->listModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data(ListRole::Marked).toBool())
            rows.append(i);
    }
    return rows;
}

void TstEditorSideWindowScreen::personWorksWithTheSideWindows()
{
    // The shares add up to one at both levels: 0.55 for the editor against 0.45 for the pair of
    // lists, and within that pair 0.4 for the messages against 0.6 for the methods.
    TestServerSession &session = *m_login->session;
    // The editor on the left, the compiler messages above the method window on the right.
    session.sendRecords({EditRecords::arrangement(2, 0, 0, 0, 0, 0.0),
                         screenList(ScreenMessages,
                                    {{"", 'X', 1, 1.0},
                                     {"T", 'X', 1, 6.0},
                                     {"Zeile", 'X', 6, 18.0},
                                     {"", 'X', 6, 1.0},
                                     {"Datei", 'X', 260, 42.0},
                                     {"Meldung", 'X', 253, 70.0}},
                                    "Meldungen"),
                         screenList(ScreenMethods, {{"Nr", 'X', 6, 18.0}, {"Methode", 'X', 250, 80.0}, {"", 'X', 250, 1.0}},
                                    "Methoden"),
                         screenSourceEdit(), screenSourceText(),
                         EditRecords::arrangement(1, 1, 1, 1, ScreenSource, 0.55),
                         EditRecords::arrangement(1, 2, 2, 1, ScreenMessages, 0.4),
                         EditRecords::arrangement(0, 2, 0, 1, ScreenMethods, 0.6),
                         EditRecords::arrangement(0, 1, 0, 2, 2, 0.45), EditRecords::showAll()});
    QWidget *top = m_login->view()->window();
    top->resize(1200, 700);
    QVERIFY(ScreenInput::showActive(top));
    // The windows appear only once the event loop has handled the records, so the test polls for
    // all three before it takes pointers from them.
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(ScreenSource) && table(ScreenMessages)
                                 && table(ScreenMethods),
                             30000);
    Editor *window = m_login->view()->windows().value(ScreenSource)->findChild<Editor *>();
    QVERIFY(window);
    AbfragenEditor *editor = window->getAbfragenEditor();
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isContentComplete(), 30000);
    // The source has three methods, so fewer than three entries means the syntax tree is not ready
    // for the steps below.
    QTRY_VERIFY_WITH_TIMEOUT(editor->syntaxBaum() && editor->getMethodEntries().size() >= 3, 30000);
    QVERIFY(table(ScreenMessages)->isVisible() && table(ScreenMethods)->isVisible());

    // The person clicks into the text: the editor becomes the active one and the method window
    // lists its methods.
    const auto lineCentre = [editor](int line) {
        return editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1))).center()
               + QPoint(30, 0);
    };
    m_screen.clickAt(editor->viewport(), lineCentre(2));
    EditorVerwalter *manager = m_login->view()->findChild<EditorVerwalter *>();
    // The click takes effect through the event loop, so the active editor is awaited before the
    // method window's content is checked.
    QTRY_COMPARE(manager->activeEditorId(), ScreenSource);
    // Taken once and reused below: the position of an entry in this list is also its row in the
    // method window, which the later clicks and mark checks rely on.
    const QList<MethodListEntry> entries = editor->getMethodEntries();
    QTRY_COMPARE(table(ScreenMethods)->listModel()->rowCount(), entries.size());
    keep(QStringLiteral("1_methods"));

    // The server's translation reports an error and a warning.
    session.sendRecords({screenMessage(0, 'E', 9, QStringLiteral("Operand unbekannt: b")),
                         screenMessage(1, 'W', 21, QStringLiteral("summe wird nie gelesen")),
                         screenRepaint(ScreenMessages)});
    QTRY_COMPARE(table(ScreenMessages)->listModel()->rowCount(), 2);
    QTRY_VERIFY(editor->lineMarkMap().contains(9, AbfragenEditor::CompilerError));
    QTRY_VERIFY(editor->lineMarkMap().contains(21, AbfragenEditor::CompilerWarning));
    keep(QStringLiteral("2_messages"));

    // A click on the warning takes the editor to its line; the server is not asked.
    const int sentBefore = session.receivedOf('e', 2).size();
    clickRow(ScreenMessages, 1);
    QTRY_COMPARE(editor->textCursor().blockNumber() + 1, 21);
    keep(QStringLiteral("3_warning_chosen"));
    // Skips the events received before the click and checks that none of the later ones names the
    // message window in the field at offset 8.
    for (const QByteArray &event : session.receivedOf('e', 2).mid(sentBefore))
        QVERIFY(field<quint32>(event, 8) != ScreenMessages);

    // A click on the method "zeige" takes the editor there and marks the row.
    int zeige = -1;
    for (int i = 0; i < entries.size(); ++i) {
        // The leading space and the opening parenthesis make the whole method name match, so a
        // longer name that merely ends in "zeige" is not taken.
        if (entries.at(i).name.contains(QStringLiteral(" zeige(")))
            zeige = i;
    }
    QVERIFY(zeige >= 0);
    clickRow(ScreenMethods, zeige);
    QTRY_COMPARE(editor->textCursor().blockNumber() + 1, entries.at(zeige).line);
    // Compares the whole list, so the test also fails if a second row is marked.
    QTRY_COMPARE(markedRows(ScreenMethods), QList<int>{zeige});
    keep(QStringLiteral("4_method_chosen"));

    // Clicking into the method "rechne" in the text marks its row in the method window.
    m_screen.clickAt(editor->viewport(), lineCentre(9));
    QTRY_COMPARE(editor->textCursor().blockNumber() + 1, 9);
    int rechne = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name.contains(QStringLiteral(" rechne(")))
            rechne = i;
    }
    // The mark must have moved: "zeige" may no longer be marked. Had no entry matched, the
    // expected row would stay at -1, which markedRows cannot return, and the comparison would
    // fail.
    QTRY_COMPARE(markedRows(ScreenMethods), QList<int>{rechne});
    keep(QStringLiteral("5_cursor_in_method"));
    // Counts from the same starting point as the check above, so it covers both the click in the
    // method window and the cursor move in the text.
    for (const QByteArray &event : session.receivedOf('e', 2).mid(sentBefore))
        QVERIFY(field<quint32>(event, 8) != ScreenMethods);
}

void TstEditorSideWindowScreen::compilerListShowsWholeLinesAndFiles_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<double>("lineMm");
    QTest::addColumn<double>("fileMm");

    // The values must have exactly the types declared for the columns, hence the unsigned suffix.
    // Each data row has its own window number and so gets a new list, free of widths and rows from
    // the other run.
    QTest::newRow("no widths from the server") << 150u << 0.0 << 0.0;
    QTest::newRow("the server's widths") << 151u << 18.0 << 42.0;
}

// The rows come after the list: a column the server gives no width is as wide as its texts,
// a column it gives one as wide as that.
void TstEditorSideWindowScreen::compilerListShowsWholeLinesAndFiles()
{
    QFETCH(quint32, evnr);
    QFETCH(double, lineMm);
    QFETCH(double, fileMm);
    TestServerSession &session = *m_login->session;
    session.sendRecords({EditRecords::arrangement(2, 0, 0, 0, 0, 0.0),
                         screenList(evnr,
                                    {{"", 'X', 1, 0.0},
                                     {"T", 'X', 1, 0.0},
                                     {"Zeile", 'X', 6, lineMm},
                                     {"", 'X', 6, 0.0},
                                     {"Datei", 'X', 260, fileMm},
                                     {"Meldung", 'X', 253, 0.0}},
                                    "Meldungen"),
                         EditRecords::arrangement(1, 1, 1, 1, evnr, 0.5), EditRecords::showAll()});
    QWidget *top = m_login->view()->window();
    top->resize(1200, 700);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(table(evnr) && table(evnr)->isVisible(), 30000);
    // A long path, so that a column sized without regard to its text would be too narrow for it.
    const QString file = QStringLiteral("quellen/verwaltung/lagerbuchhaltung.vlt");
    QList<QByteArray> rows;
    // The line numbers run from 123450 to 123452 and fill all six characters of their cell without
    // padding.
    for (int i = 0; i < 3; ++i) {
        rows << ListTestRecords::listRow(evnr, 1, i,
                                         {QStringLiteral(" "), QStringLiteral("E"),
                                          QStringLiteral("%1").arg(123450 + i, 6, 10, QLatin1Char('0')), QString(),
                                          file, QStringLiteral("Operand unbekannt")},
                                         ScreenMessageWidths);
    }
    rows << screenRepaint(evnr);
    session.sendRecords(rows);
    TableView *list = table(evnr);
    QTRY_COMPARE(list->listModel()->rowCount(), 3);
    // The row count can be right before the columns have their final widths, so the view gets time
    // to settle before it is measured.
    QTest::qWait(300);
    keep(QStringLiteral("6_compiler_list_") + QString::number(evnr));
    const QFontMetrics metrics(list->font());
    // Columns 2 and 4 are "Zeile" and "Datei", the two whose widths vary between the data rows.
    for (int column : {2, 4}) {
        const QModelIndex cell = list->filterModel()->mapFromSource(list->listModel()->index(0, column));
        const QString text = cell.data().toString();
        const double mm = column == 2 ? lineMm : fileMm;
        // A width from the server must be met exactly after conversion from millimetres to pixels.
        // Without one, the cell must be wider than its text, as equal width would leave no room
        // for the cell's margins.
        if (mm > 0.0)
            QCOMPARE(list->columnWidth(column), m_login->context()->mmToPixelX(mm));
        else
            QVERIFY2(list->visualRect(cell).width() > metrics.horizontalAdvance(text),
                     qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                    .arg(text)
                                    .arg(list->visualRect(cell).width())
                                    .arg(metrics.horizontalAdvance(text))));
    }
    // Squeezed beside the lists, the source's status row cannot hold its cursor's column; it is
    // drawn cut at a whole character with an ellipsis, not cut through a number ("Abs= 1").
    Editor *source = m_login->view()->windows().value(ScreenSource)->findChild<Editor *>();
    // This editor was opened by the side window test, which must have run earlier in the same
    // session.
    QVERIFY(source && source->infoBar());
    QLabel *column = source->infoBar()->columnLabel();
    const QFontMetrics columnMetrics(column->font());
    // Establishes the condition for the image comparison: the label is visible and its full text
    // really is wider than the space inside it.
    QVERIFY2(column->isVisible() && column->contentsRect().width() < columnMetrics.horizontalAdvance(column->text()),
             qPrintable(QStringLiteral("%1 px for \"%2\"").arg(column->width()).arg(column->text())));
    // A plain label with the same style, font, palette, alignment and size draws the text that Qt
    // has already shortened. Any difference in the images then comes from how the status row cuts
    // its text.
    QLabel reference;
    reference.setStyle(column->style());
    reference.setFont(column->font());
    reference.setPalette(column->palette());
    reference.setAlignment(column->alignment());
    reference.setFixedSize(column->size());
    reference.setText(columnMetrics.elidedText(column->text(), Qt::ElideRight, column->contentsRect().width()));
    // Without the ellipsis at its end the reference would not be shortened, and matching it would
    // prove nothing.
    QVERIFY(reference.text().endsWith(QChar(0x2026)));
    // Both images are brought to one format without alpha, so only the colours of the pixels are
    // compared.
    QCOMPARE(column->grab().toImage().convertToFormat(QImage::Format_RGB32),
             reference.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// The generated moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
KRS_TEST_MAIN_XVFB(TstEditorSideWindowScreen)
#include "tst_editorsidewindowscreen.moc"
