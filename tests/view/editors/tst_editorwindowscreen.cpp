#include "krstest.h"

#include "asidelook.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestpointer.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "service/datatransferdialog.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "utilitys/readablecolor.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/terminaleditor.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/elements/lineedit.h"
#include "view/elements/styledbutton.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/smartwindowstack.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

namespace {

constexpr quint32 CompareEdit = 130;
constexpr quint32 TerminalEdit = 131;
constexpr quint32 SharedEdit = 132;
constexpr quint32 FurtherEdit = 133;
constexpr quint32 InterruptedEdit = 134;
constexpr quint32 TypingEdit = 135;

QByteArray compareEditRecord(quint32 evnr, quint8 type, const QByteArray &name)
{
    // line numbers
    return EditRecords::edit(evnr, type, 0x01, name, "texte/" + name);
}

int fullWidthMarks(const TextEditor *editor)
{
    int count = 0;
    for (const QTextEdit::ExtraSelection &selection : editor->extraSelections())
        count += selection.format.property(QTextFormat::FullWidthSelection).toBool() ? 1 : 0;
    return count;
}

// The global rectangle of a widget that the person sees: cut by every parent (a scrolled window
// area shows only its viewport) and by the screen.
QRect seenPart(const QWidget *widget)
{
    QRect seen = widget->screen()->geometry();
    for (const QWidget *part = widget; part; part = part->parentWidget())
        seen &= QRect(part->mapToGlobal(QPoint()), part->size());
    return seen;
}

bool wholeInSight(const QWidget *widget)
{
    return widget->isVisible() && seenPart(widget) == QRect(widget->mapToGlobal(QPoint()), widget->size());
}

// A point of the area at the height y (in its own coordinates) that no part of the window
// covers: where a person clicks into the text beside a window that waits there.
QPoint pointBeside(QWidget *area, int y, const QWidget *window)
{
    const QRect covered = window->frameGeometry().adjusted(-4, -4, 4, 4);
    for (int x = 10; x < area->width() - 10; x += 20) {
        if (!covered.contains(area->mapToGlobal(QPoint(x, y))))
            return QPoint(x, y);
    }
    return QPoint(10, y);
}

// Waits until the keyboard is back in the editor, its cursor at position and nothing selected;
// false with what came instead.
bool keysBackAt(const TextEditor *editor, int position, QString *instead)
{
    const auto back = [&] {
        return editor->window()->isActiveWindow() && editor->hasFocus() && editor->textCursor().position() == position
            && !editor->textCursor().hasSelection();
    };
    if (QTest::qWaitFor(back, KrsTest::stretchedWait(10000)))
        return true;
    const QWidget *active = QApplication::activeWindow();
    const QWidget *focus = QApplication::focusWidget();
    *instead = QStringLiteral("the active window is %1, the keyboard in %2, the cursor at %3 of %4 (selected: \"%5\")")
                   .arg(active ? QStringLiteral("\"%1\" (%2)").arg(active->windowTitle(), QString::fromLatin1(active->metaObject()->className()))
                               : QStringLiteral("none"),
                        focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"))
                   .arg(editor->textCursor().position())
                   .arg(position)
                   .arg(editor->textCursor().selectedText());
    return false;
}

} // namespace

class TstEditorWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void personComparesWithTheAutosaveCopy();
    void terminalEditColoursItsLines();
    void furtherWindowOfAComparedText();
    void lineNumbersStandClearOfTheText_data();
    void lineNumbersStandClearOfTheText();
    void messageWhileTypingTakesNoKeys();
    void typingThroughPushedDownloads_data();
    void typingThroughPushedDownloads();
    void progressWindowTurnedToCancelsBySpace();
    void progressWindowCancelsEachTransfer();

private:
    Editor *typingEditor();
    // The typing editor, shown in front with the keyboard in it; null when it does not come.
    TextEditor *typingEditorWithKeys();
    QByteArray localFile(const QString &name) const;
    QString lineText(int line) const;
    static DataTransferDialog *shownProgressWindow();
    void keep(const QString &name);
    QPoint middleOfLine(TextEditor *editor, int line) const;
    Editor *openEdit(quint32 evnr, quint8 type, const QByteArray &name, const QByteArray &text);

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    ScreenInput m_screen{QStringLiteral("editorwindow_")};
    XTestKeyboard &m_keyboard = m_screen.keyboard();
};

void TstEditorWindowScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    qRegisterMetaType<TransferTask>();
    m_login = std::make_unique<TestServerLogin>(ContextFixture::basePath(m_base.path()));
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
}

void TstEditorWindowScreen::cleanup()
{
    // A test that failed with a message on the screen leaves the next one the keyboard.
    if (m_login && m_login->app && m_login->app->issueManager())
        m_login->app->issueManager()->closeAllIssues();
}

void TstEditorWindowScreen::cleanupTestCase()
{
    m_files.reset();
    m_login.reset();
}

void TstEditorWindowScreen::keep(const QString &name)
{
    // Longer than the sign of a search that wrapped around stays.
    QVERIFY(m_screen.keep(m_login->view()->window(), name, 500));
}

QPoint TstEditorWindowScreen::middleOfLine(TextEditor *editor, int line) const
{
    return editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1))).center()
           + QPoint(20, 0);
}

Editor *TstEditorWindowScreen::openEdit(quint32 evnr, quint8 type, const QByteArray &name, const QByteArray &text)
{
    TestServerSession &session = *m_login->session;
    QList<QByteArray> records{EditRecords::arrangement(2, 0, 0, 0, 0), compareEditRecord(evnr, type, name)};
    records << EditRecords::chunks(evnr, text) << EditRecords::arrangement(1, 1, 1, 1, evnr) << EditRecords::showAll();
    session.sendRecords(records);
    QWidget *top = m_login->view()->window();
    top->resize(1100, 700);
    if (!ScreenInput::showActive(top))
        return nullptr;
    if (!QTest::qWaitFor([&] { return m_login->view()->windows().value(evnr) != nullptr; }, 30000))
        return nullptr;
    Editor *window = m_login->view()->windows().value(evnr)->findChild<Editor *>();
    if (!window || !QTest::qWaitFor([&] { return window->textEditor()->isContentComplete(); }, 30000))
        return nullptr;
    return window;
}

// An edit whose autosave copy lies in the file folder opens beside the copy with its
// differences marked. The person steps to the next difference, takes a line over from the copy
// with the keyboard, takes it back with Ctrl+Z, searches through the info bar and closes the
// comparison.
void TstEditorWindowScreen::personComparesWithTheAutosaveCopy()
{
    QByteArray text;
    QByteArray saved;
    for (int line = 1; line <= 120; ++line) {
        const QByteArray row = "Zeile " + QByteArray::number(line) + ": alpha beta Gamma\n";
        text += row;
        if (line == 8)
            saved += "Zeile 8: alpha GERETTET Gamma\n";
        else if (line == 20)
            saved += row + "Eingefuegt 1\nEingefuegt 2\n";
        else if (line != 30)
            saved += row;
    }
    QDir().mkpath(m_base.path() + QStringLiteral("/cache/files"));
    QFile copy(m_base.path() + QStringLiteral("/cache/files/texte~vergleich.txt.krsautosave"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(saved);
    copy.close();

    Editor *window = openEdit(CompareEdit, 0, "vergleich.txt", text);
    QVERIFY(window);
    TextEditor *editor = window->textEditor();
    QVERIFY(window->isDiffMode());
    QVERIFY(window->isAutosaveShown());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy() && !window->diffMarks().isEmpty(), 30000);
    TextEditor *other = window->comparisonEditor();
    QTRY_VERIFY(other->isVisible());
    QCOMPARE(window->diffMarks().keys(), (QList<int>{7, 20, 31}));
    QCOMPARE(editor->blockCount(), other->blockCount());
    QCOMPARE(fullWidthMarks(editor), 4);
    QCOMPARE(fullWidthMarks(other), 4);
    QVERIFY(window->infoBar()->diffLabel()->isVisible());
    keep(QStringLiteral("1_compared"));

    // The next-difference button goes to line 8 in both views.
    editor->setTextCursor(QTextCursor(editor->document()->firstBlock()));
    StyledButton *next = window->infoBar()->button(InfoBar::NextDiffId);
    QVERIFY(next->isVisible());
    m_screen.clickAt(next, next->rect().center());
    QTRY_COMPARE(editor->textCursor().blockNumber(), 7);
    QCOMPARE(other->textCursor().blockNumber(), 7);
    QCOMPARE(window->infoBar()->rowEdit()->text(), QStringLiteral("8"));

    // Take line 8 over: select it in the copy, which is only read, with the mouse from its start
    // to its end, copy it, select line 8 of the text and paste.
    const QTextBlock taken = other->document()->findBlockByNumber(7);
    QTextCursor takenEnd(taken);
    takenEnd.movePosition(QTextCursor::EndOfBlock);
    const QPoint from = other->viewport()->mapToGlobal(other->cursorRect(QTextCursor(taken)).center());
    const QPoint to = other->viewport()->mapToGlobal(other->cursorRect(takenEnd).center() + QPoint(4, 0));
    XTestPointer &pointer = m_screen.pointer();
    pointer.moveTo(from);
    pointer.press();
    pointer.moveTo((from + to) / 2);
    pointer.moveTo(to);
    pointer.release();
    QTRY_VERIFY(other->hasFocus());
    QTRY_COMPARE(other->textCursor().selectedText(), QStringLiteral("Zeile 8: alpha GERETTET Gamma"));
    QVERIFY(m_keyboard.tapWithControl("c"));
    m_screen.clickAt(editor->viewport(), middleOfLine(editor, 8));
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(m_keyboard.tap("Home"));
    QVERIFY(m_keyboard.tapWithShift("End"));
    QTRY_COMPARE(editor->textCursor().selectedText(), QStringLiteral("Zeile 8: alpha beta Gamma"));
    QVERIFY(m_keyboard.tapWithControl("v"));
    QTRY_COMPARE(editor->document()->findBlockByNumber(7).text(), QStringLiteral("Zeile 8: alpha GERETTET Gamma"));
    // Half a second later the texts are compared again: line 8 is no difference any more.
    QTRY_VERIFY_WITH_TIMEOUT(!window->diffMarks().isEmpty() && !window->diffMarks().contains(7)
                                 && !window->isComparisonBusy(),
                             10000);
    QCOMPARE(window->diffMarks().size(), 2);
    keep(QStringLiteral("2_taken_over"));

    // Ctrl+Z takes the line back; compared again, it is a difference again.
    QVERIFY(m_keyboard.tapWithControl("z"));
    QTRY_COMPARE(editor->document()->findBlockByNumber(7).text(), QStringLiteral("Zeile 8: alpha beta Gamma"));
    QTRY_VERIFY_WITH_TIMEOUT(window->diffMarks().contains(7) && !window->isComparisonBusy(), 10000);
    QVERIFY(!editor->sharedUndoStack()->isModified());
    keep(QStringLiteral("3_taken_back"));

    // Ctrl+F opens the info bar's search; what is typed is searched half a second later and the
    // cursor position in the bar follows.
    editor->setFocus();
    QVERIFY(m_keyboard.tapWithControl("f"));
    QTRY_VERIFY(window->infoBar()->isSearchOpen());
    QTRY_VERIFY(window->infoBar()->findEdit()->hasFocus());
    window->infoBar()->findEdit()->selectAll();
    QVERIFY(m_keyboard.type(QStringLiteral("Zeile 57:")));
    QTRY_COMPARE_WITH_TIMEOUT(editor->textCursor().selectedText(), QStringLiteral("Zeile 57:"), 5000);
    // The row is the line's number in its own text: the fillers above it do not count.
    QTRY_COMPARE(window->infoBar()->rowEdit()->text(), QStringLiteral("57"));
    QVERIFY(editor->textCursor().blockNumber() + 1 > 57);
    QCOMPARE(editor->document()->findBlock(editor->textCursor().position()).text().left(9),
             QStringLiteral("Zeile 57:"));
    // The difference marks stay with the search's own highlights.
    QCOMPARE(fullWidthMarks(editor), 4);
    keep(QStringLiteral("4_searched"));

    // The close button ends the comparison: the filler lines go, the copy is removed.
    StyledButton *close = window->infoBar()->button(InfoBar::CloseDiffId);
    m_screen.clickAt(close, close->rect().center());
    QTRY_VERIFY(!window->isDiffMode());
    QCOMPARE(editor->toPlainText(), QString::fromLatin1(text));
    // The cursor stays on the line found; the text keeps the focus.
    QCOMPARE(editor->textCursor().block().text().left(9), QStringLiteral("Zeile 57:"));
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(!copy.exists());
    keep(QStringLiteral("5_closed"));
    m_login->session->sendRecord([] {
        QByteArray record = compareEditRecord(CompareEdit, 0, "vergleich.txt");
        record[952 + 5] = 7;
        return record;
    }());
    QTRY_VERIFY_WITH_TIMEOUT(!m_login->view()->windows().value(CompareEdit), 30000);
}

// A terminal edit colours its visible lines: comment lines, directives, tokens, strings.
void TstEditorWindowScreen::terminalEditColoursItsLines()
{
    QByteArray text = "* Lauf der Nacht\n*$include stamm.trm\n";
    for (int line = 1; line <= 80; ++line)
        text += "$wert" + QByteArray::number(line) + " = 'Text " + QByteArray::number(line)
                + "' , #marke @ziel %p: Bemerkung\n";
    Editor *window = openEdit(TerminalEdit, 9, "nacht.trm", text);
    QVERIFY(window);
    auto *editor = qobject_cast<TerminalEditor *>(window->textEditor());
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    editor->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->document()->findBlockByNumber(5).layout()->formats().isEmpty(), 10000);
    QCOMPARE(editor->document()->firstBlock().layout()->formats().size(), 1);
    QVERIFY(editor->document()->findBlockByNumber(2).layout()->formats().size() >= 5);
    keep(QStringLiteral("6_terminal"));
}

// Two windows of one file side by side; the left one compares the text with its autosave copy
// and holds two filler lines in it. The right one shows the same lines with the file's own
// numbers and takes no keys while the fillers stand; once the comparison is closed it does.
void TstEditorWindowScreen::furtherWindowOfAComparedText()
{
    QByteArray text;
    QByteArray saved;
    for (int line = 1; line <= 40; ++line) {
        const QByteArray row = "Satz " + QByteArray::number(line) + ": eins zwei drei\n";
        text += row;
        saved += row;
        if (line == 5)
            saved += "Neu A\nNeu B\n";
    }
    QFile copy(m_base.path() + QStringLiteral("/cache/files/texte~zweifach.txt.krsautosave"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(saved);
    copy.close();
    TestServerSession &session = *m_login->session;
    QList<QByteArray> records{EditRecords::arrangement(2, 0, 0, 0, 0, 0.0),
                              compareEditRecord(SharedEdit, 0, "zweifach.txt")};
    records << EditRecords::chunks(SharedEdit, text) << compareEditRecord(FurtherEdit, 0, "zweifach.txt");
    records << EditRecords::chunks(FurtherEdit, text) << EditRecords::arrangement(1, 1, 1, 1, SharedEdit, 0.6)
            << EditRecords::arrangement(1, 2, 2, 1, FurtherEdit, 0.4)
            << EditRecords::arrangement(0, 1, 0, 2, 2, 0.6) << EditRecords::showAll();
    session.sendRecords(records);
    QWidget *top = m_login->view()->window();
    top->resize(1270, 700);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(SharedEdit)
                                 && m_login->view()->windows().value(FurtherEdit),
                             30000);
    Editor *first = m_login->view()->windows().value(SharedEdit)->findChild<Editor *>();
    Editor *further = m_login->view()->windows().value(FurtherEdit)->findChild<Editor *>();
    QVERIFY(first && further);
    QTRY_VERIFY_WITH_TIMEOUT(first->isDiffMode() && !first->isComparisonBusy() && !first->diffMarks().isEmpty(),
                             30000);
    TextEditor *editor = further->textEditor();
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->toPlainText(), first->textEditor()->toPlainText());
    // The two fillers after line 5 show no number; line 6 is the file's line 6.
    QCOMPARE(editor->lineNumberText(editor->document()->findBlockByNumber(5)), QString());
    QCOMPARE(editor->lineNumberText(editor->document()->findBlockByNumber(7)), QStringLiteral("6"));
    QVERIFY(editor->isReadOnly());
    // Both windows fit the screen whole: the window area does not scroll sideways, and the
    // scroll bars and the right end of each info bar are in sight.
    auto *area = m_login->view()->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(area);
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
    // (The compared text scrolls with the copy beside it, whose bar it shows.)
    for (TextEditor *view : {first->comparisonEditor(), editor}) {
        QScrollBar *bar = view->verticalScrollBar();
        QTRY_VERIFY2(wholeInSight(bar), qPrintable(view->parentWidget()->objectName()));
    }
    for (Editor *window : {first, further})
        QTRY_VERIFY2(wholeInSight(window->infoBar()->button(InfoBar::SettingsId)), qPrintable(window->objectName()));

    // The person clicks on line 10 of the right window and types: the bar reads the file's line,
    // the text stays.
    const QString before = editor->toPlainText();
    m_screen.clickAt(editor->viewport(), middleOfLine(editor, 12));
    QTRY_VERIFY(editor->hasFocus());
    QTRY_COMPARE(further->infoBar()->rowEdit()->text(), QStringLiteral("10"));
    QVERIFY(m_keyboard.type(QStringLiteral("xy")));
    QTest::qWait(200);
    QCOMPARE(editor->toPlainText(), before);
    keep(QStringLiteral("7_further_window"));

    // The comparison closed, the right window edits the text without fillers.
    StyledButton *close = first->infoBar()->button(InfoBar::CloseDiffId);
    m_screen.clickAt(close, close->rect().center());
    QTRY_VERIFY(!first->isDiffMode());
    QVERIFY(!editor->isReadOnly());
    QCOMPARE(editor->toPlainText(), QString::fromLatin1(text));
    m_screen.clickAt(editor->viewport(), middleOfLine(editor, 10));
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(m_keyboard.tap("End"));
    QVERIFY(m_keyboard.type(QStringLiteral("xy")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(9).text(), QStringLiteral("Satz 10: eins zwei dreixy"));
    QCOMPARE(first->textEditor()->document()->findBlockByNumber(9).text(), QStringLiteral("Satz 10: eins zwei dreixy"));
    keep(QStringLiteral("8_further_window_edits"));
}

void TstEditorWindowScreen::lineNumbersStandClearOfTheText_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<quint8>("type");
    QTest::addColumn<bool>("sideways");

    QTest::newRow("plain text") << 140u << quint8(0) << false;
    QTest::newRow("terminal") << 141u << quint8(9) << false;
    QTest::newRow("script") << 142u << quint8(3) << false;
    QTest::newRow("plain text scrolled sideways") << 143u << quint8(0) << true;
    QTest::newRow("script scrolled sideways") << 144u << quint8(3) << true;
}

// Where a line's number ends and its text begins, the person sees the text's own margin, with
// two-digit numbers as with one, and also when the text is scrolled sideways through a letter.
void TstEditorWindowScreen::lineNumbersStandClearOfTheText()
{
    QFETCH(quint32, evnr);
    QFETCH(quint8, type);
    QFETCH(bool, sideways);
    const QByteArray name = "abstand" + QByteArray::number(evnr) + ".txt";
    QByteArray text;
    for (int line = 1; line <= 14; ++line)
        text += "Satz " + QByteArray::number(line) + " eins zwei" + (sideways ? QByteArray(300, 'W') : QByteArray())
                + "\n";
    Editor *window = openEdit(evnr, type, name, text);
    QVERIFY(window);
    TextEditor *editor = window->textEditor();
    QTRY_VERIFY(editor->isVisible() && editor->lineNumberArea()->width() > 0);
    const QWidget *gutter = editor->lineNumberArea();
    const int digit = QFontMetrics(gutter->font()).horizontalAdvance(QLatin1Char('0'));
    if (sideways) {
        // Half a "W" out of sight at the left.
        const int w = QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('W'));
        QTRY_VERIFY(editor->horizontalScrollBar()->maximum() > 40 * w);
        editor->horizontalScrollBar()->setValue(20 * w + w / 2);
    }
    const int clear = int(editor->document()->documentMargin());
    for (int line : {9, 12}) {
        int numberEnd = -1;
        int textStart = -1;
        // What the screen shows once the number and the text are painted there, the gutter as
        // wide as the line count asks; a loaded machine paints them late.
        const auto measure = [&] {
            const QPoint origin = gutter->mapToGlobal(QPoint());
            const int edge = editor->viewport()->mapToGlobal(QPoint()).x() - origin.x();
            const QRect cursor = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1)));
            const int top = editor->viewport()->mapToGlobal(cursor.topLeft()).y();
            const QImage shown =
                editor->screen()->grabWindow(0, origin.x(), top, edge + 6 * digit, cursor.height()).toImage();
            const QColor gutterPaper = shown.pixelColor(0, 0);
            const QColor textPaper = shown.pixelColor(shown.width() - 1, 0);
            const auto inked = [&shown](int x, const QColor &paper) {
                for (int y = 0; y < shown.height(); ++y) {
                    if (ReadableColor::contrast(shown.pixelColor(x, y), paper) > 1.5)
                        return true;
                }
                return false;
            };
            numberEnd = -1;
            for (int x = 0; x < edge; ++x) {
                if (inked(x, gutterPaper))
                    numberEnd = x;
            }
            textStart = -1;
            for (int x = edge; x < shown.width() && textStart < 0; ++x) {
                if (inked(x, textPaper))
                    textStart = x;
            }
            return numberEnd >= 0 && textStart >= 0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(measure(), qPrintable(QString::number(line)), 30000);
        const int gap = textStart - numberEnd - 1;
        QVERIFY2(gap >= clear, qPrintable(QStringLiteral("line %1: %2 px between number and text, margin %3 px")
                                                 .arg(line).arg(gap).arg(clear)));
    }
    keep(QStringLiteral("9_line_numbers_") + QString::number(evnr));
    QByteArray close = compareEditRecord(evnr, type, name);
    close[952 + 5] = 7;
    m_login->session->sendRecord(close);
    QTRY_VERIFY_WITH_TIMEOUT(!m_login->view()->windows().contains(evnr), 30000);
}

// The server leaves a save unanswered while the person types on: the message of the given-up
// save comes in the middle of a word. Every letter lands where it was typed, also the ones on
// their way as the message opened and a blank that would have pressed its button; a click moves
// the cursor; the message stays to be read and answered.
void TstEditorWindowScreen::messageWhileTypingTakesNoKeys()
{
    QByteArray text;
    for (int line = 1; line <= 20; ++line)
        text += "Zeile " + QByteArray::number(line) + "\n";
    Editor *window = openEdit(InterruptedEdit, 0, "unterbrochen.txt", text);
    QVERIFY(window);
    TextEditor *editor = window->textEditor();
    IssueManager *issues = m_login->app->issueManager();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(m_keyboard.tapWithControl("Home") && m_keyboard.tap("Down") && m_keyboard.tap("Down") && m_keyboard.tap("End"));
    QTRY_COMPARE(editor->textCursor().blockNumber(), 2);
    QVERIFY(m_keyboard.type(QStringLiteral("ab")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(2).text(), QStringLiteral("Zeile 3ab"));

    FileTransferPeer &peer = m_files->peer();
    const int requests = peer.requests().size();
    peer.config().unansweredRequests = requests + 1;
    m_login->session->sendRecord([] {
        QByteArray save = TestRecords::record('f', 13, 276);
        setField<quint32>(save, 8, InterruptedEdit);
        save[12] = 16;
        return save;
    }());
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), requests + 1, 30000);
    editor->transferWorker()->setAnswerTimeout(50);
    QVERIFY(m_keyboard.type(QStringLiteral("c d")));
    QTRY_VERIFY_WITH_TIMEOUT(issues->isIssueVisible(), 30000);
    InteractiveDialog *message = issues->currentDialog();
    // Opened over the text, modal, it would take the letters on their way and answer itself with
    // the next blank.
    QVERIFY2(message->windowModality() == Qt::NonModal && !message->isActiveWindow(),
             "the message the program raised on its own took the keyboard of the person typing");
    QString look = AsideLook::problem(message, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));
    QVERIFY(m_keyboard.type(QStringLiteral(" ef")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(2).text(), QStringLiteral("Zeile 3abc d ef"));
    // A click right of the line's end puts the cursor there.
    m_screen.clickAt(editor->viewport(), QPoint(editor->viewport()->width() - 20, middleOfLine(editor, 14).y()));
    QVERIFY(m_keyboard.type(QStringLiteral("gh")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(13).text(), QStringLiteral("Zeile 14gh"));
    QCOMPARE(editor->document()->findBlockByNumber(2).text(), QStringLiteral("Zeile 3abc d ef"));
    QCOMPARE(issues->currentDialog(), message);
    QVERIFY(message->isVisible());
    // The click into the text raised the person's window: the message stays above it.
    look = AsideLook::problem(message, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));
    const int typedAt = editor->textCursor().position();
    keep(QStringLiteral("9_message_while_typing"));

    // The person turns to the message: now it has the keys, and the blank answers it. The keys
    // go back to the text, where the person left it.
    QPointer<InteractiveDialog> read(message);
    m_screen.clickAt(message, QPoint(message->width() / 2, message->height() / 3));
    QTRY_VERIFY(message->isActiveWindow());
    keep(QStringLiteral("10_message_turned_to"));
    QVERIFY(m_keyboard.type(QStringLiteral(" ")));
    QTRY_VERIFY(!read || !read->isVisible());
    QTRY_VERIFY(editor->window()->isActiveWindow());
    QString instead;
    QVERIFY2(keysBackAt(editor, typedAt, &instead), qPrintable(instead));
    QVERIFY(m_keyboard.type(QStringLiteral("i")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(13).text(), QStringLiteral("Zeile 14ghi"));
    editor->transferWorker()->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);
    peer.config().unansweredRequests = 0;
}

TextEditor *TstEditorWindowScreen::typingEditorWithKeys()
{
    Editor *window = typingEditor();
    if (!window || !ScreenInput::showActive(window->window()))
        return nullptr;
    TextEditor *editor = window->textEditor();
    editor->setFocus();
    return QTest::qWaitFor([editor] { return editor->hasFocus(); }) ? editor : nullptr;
}

Editor *TstEditorWindowScreen::typingEditor()
{
    if (QWidget *shown = m_login->view()->windows().value(TypingEdit)) {
        if (auto *window = shown->findChild<Editor *>())
            return window;
    }
    QByteArray text;
    for (int line = 1; line <= 20; ++line)
        text += "Zeile " + QByteArray::number(line) + "\n";
    return openEdit(TypingEdit, 0, "tippen.txt", text);
}

QByteArray TstEditorWindowScreen::localFile(const QString &name) const
{
    return (m_base.path() + QStringLiteral("/cache/files/") + name).toLatin1();
}

QString TstEditorWindowScreen::lineText(int line) const
{
    QWidget *shown = m_login->view()->windows().value(TypingEdit);
    const Editor *window = shown ? shown->findChild<Editor *>() : nullptr;
    return window ? window->textEditor()->document()->findBlockByNumber(line - 1).text() : QString();
}

DataTransferDialog *TstEditorWindowScreen::shownProgressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<DataTransferDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void TstEditorWindowScreen::typingThroughPushedDownloads_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("line"); // where the person types
    QTest::newRow("a download that succeeds") << QStringLiteral("arrives") << 4;
    QTest::newRow("one refused for more data than announced") << QStringLiteral("too_long") << 6;
    QTest::newRow("one refused for a last chunk before the announced size") << QStringLiteral("too_short") << 8;
    QTest::newRow("one cut off and given up") << QStringLiteral("given_up") << 10;
}

// The server pushes a download while the person types on in the editor, without a pause for it:
// every letter lands where it was typed, no key cancels the download in the person's name (the
// server hears of no cancel), and what the program has to say about a download that failed waits
// beside the text, to be read afterwards. The message goes where the program sends it, to the
// message queue of its main window.
void TstEditorWindowScreen::typingThroughPushedDownloads()
{
    QFETCH(QString, ending);
    QFETCH(int, line);
    Editor *window = typingEditor();
    QVERIFY(window);
    TextEditor *editor = window->textEditor();
    // The main window, with the list of programs, stands on the screen behind the editor.
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Programme"));
    mainWindow.setGeometry(QRect(editor->window()->geometry().topRight() - QPoint(200, -40), QSize(300, 240)));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    SmartWindowStack stack;
    stack.pushWindow(&mainWindow);
    IssueManager mainIssues(0, &stack, m_login->context());
    const QMetaObject::Connection toMainWindow = connect(m_login->app.get(), &NetworkApp::showIssue, &mainIssues,
                                                         &IssueManager::addIssue, Qt::QueuedConnection);
    const auto disconnectMainWindow = qScopeGuard([&] {
        disconnect(toMainWindow);
        stack.removeWindow(&mainWindow, false);
    });
    QVERIFY(ScreenInput::showActive(editor->window()));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(m_keyboard.tapWithControl("Home"));
    for (int down = 1; down < line; ++down)
        QVERIFY(m_keyboard.tap("Down"));
    QVERIFY(m_keyboard.tap("End"));
    QTRY_COMPARE(editor->textCursor().blockNumber(), line - 1);
    const QString start = QStringLiteral("Zeile ") + QString::number(line);

    constexpr int Chunk = DataTransferWorker::ChunkData;
    const QString name = QStringLiteral("gepusht_") + QString::number(line) + QStringLiteral(".dat");
    QByteArray data(40 * Chunk + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + line) & 0xff);
    QDir().mkpath(m_server.path());
    QFile remote(m_server.path() + QLatin1Char('/') + name);
    QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write(data) == data.size());
    remote.close();
    FileTransferPeer &peer = m_files->peer();
    const int errorsBefore = peer.errors().size();
    if (ending == QLatin1String("too_long"))
        peer.config().announcedTotal = 2 * Chunk + 10;
    else if (ending == QLatin1String("too_short"))
        peer.config().announcedTotal = data.size() + Chunk;
    else if (ending == QLatin1String("given_up"))
        peer.config().stopAfterChunks = 2;
    const auto resetPeer = qScopeGuard([&] {
        peer.config().announcedTotal.reset();
        peer.config().stopAfterChunks = -1;
        m_login->app->setTransferTimeout(DataTransferWorker::ServerTimeoutMs);
    });
    const QString local = QString::fromLatin1(localFile(name));
    m_files->orderDownload(*m_login->session, name.toLatin1(), localFile(name));

    // The person types a word at a time, each as soon as the one before stands in the text.
    const bool succeeds = ending == QLatin1String("arrives");
    bool progressSeen = false;
    bool shotKept = false;
    bool shortWait = false;
    const auto ended = [&] {
        if (succeeds) {
            QFile file(local);
            return progressSeen && !shownProgressWindow() && file.open(QIODevice::ReadOnly) && file.readAll() == data;
        }
        return mainIssues.isIssueVisible();
    };
    QString typed;
    int wordsAfterTheEnd = 0;
    for (int word = 1; word <= 300 && wordsAfterTheEnd < 3; ++word) {
        const QString piece = QStringLiteral(" w") + QString::number(word);
        QVERIFY(m_keyboard.type(piece));
        typed += piece;
        QVERIFY2(QTest::qWaitFor([&] { return lineText(line) == start + typed; }, 10000),
                 qPrintable(QStringLiteral("typed \"%1\", the line holds \"%2\"").arg(start + typed, lineText(line))));
        if (DataTransferDialog *progress = shownProgressWindow()) {
            progressSeen = true;
            QVERIFY2(!progress->isActiveWindow(), "the progress window took the keyboard");
            if (!shotKept) {
                const QString look = AsideLook::problem(progress, editor->window());
                QVERIFY2(look.isEmpty(), qPrintable(look));
                keep(QStringLiteral("11_") + ending + QStringLiteral("_progress_beside_the_text"));
                shotKept = true;
            }
        }
        // Once the server has fallen silent, the program's wait for it runs short.
        if (ending == QLatin1String("given_up") && progressSeen && peer.chunksSent() == 2 && !shortWait) {
            m_login->app->setTransferTimeout(200);
            shortWait = true;
        }
        if (ended())
            ++wordsAfterTheEnd;
    }
    QVERIFY2(wordsAfterTheEnd > 0, "the download did not end while the person typed");
    QCOMPARE(lineText(line), start + typed);
    QVERIFY(editor->hasFocus());
    QVERIFY(progressSeen);

    // No key cancelled the download: the server hears only of what the program found itself.
    const QString cancelled = m_login->context()->trl(196);
    if (succeeds) {
        QCOMPARE(peer.errors().size(), errorsBefore);
        QCOMPARE(m_login->issueNumbers().count(236), 0);
        return;
    }
    QTRY_COMPARE(peer.errors().size(), errorsBefore + 1);
    const QString told = QString::fromLatin1(TestRecords::textField(peer.errors().last(), 16, 512)).trimmed();
    QVERIFY2(!told.contains(cancelled.trimmed()), qPrintable(told));
    QVERIFY2(told.contains(name), qPrintable(told));

    // The message is there to be read, beside the text, and the person turns to it and answers it.
    InteractiveDialog *message = mainIssues.currentDialog();
    QVERIFY(message && message->isVisible());
    QVERIFY(!message->isActiveWindow());
    QCOMPARE(m_login->issues.last().ptxNr(), 236);
    QVERIFY(m_login->issues.last().isUnasked());
    keep(QStringLiteral("12_") + ending + QStringLiteral("_message_beside_the_text"));
    QString look = AsideLook::problem(message, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));

    // The person clicks back into the text to type on, and ends up at the line's end again: the
    // message stays above the text, to be read.
    const int y = middleOfLine(editor, line).y();
    m_screen.clickAt(editor->viewport(), pointBeside(editor->viewport(), y, message));
    QVERIFY(m_keyboard.tap("End"));
    const int typedAt = editor->document()->findBlockByNumber(line - 1).position() + lineText(line).size();
    QTRY_COMPARE(editor->textCursor().position(), typedAt);
    look = AsideLook::problem(message, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));
    QVERIFY(message->isVisible() && !message->isActiveWindow());
    keep(QStringLiteral("12_") + ending + QStringLiteral("_message_above_the_text_clicked_into"));
    QVERIFY(m_keyboard.type(QStringLiteral(" v")));
    typed += QStringLiteral(" v");
    QTRY_COMPARE(lineText(line), start + typed);

    QPointer<InteractiveDialog> read(message);
    m_screen.clickAt(message, QPoint(message->width() / 2, message->height() / 3));
    QTRY_VERIFY(message->isActiveWindow());
    QVERIFY(m_keyboard.type(QStringLiteral(" ")));
    QTRY_VERIFY(!read || !read->isVisible());
    QCOMPARE(lineText(line), start + typed);
    // Answered, the message gives the keys back to the text, where the person left it.
    QString instead;
    QVERIFY2(keysBackAt(editor, typedAt + 2, &instead), qPrintable(instead));
    QVERIFY(m_keyboard.type(QStringLiteral(" z")));
    QVERIFY2(QTest::qWaitFor([&] { return lineText(line) == start + typed + QStringLiteral(" z"); }, 10000),
             qPrintable(QStringLiteral("typed \" z\" after the answer, the line holds \"%1\"").arg(lineText(line))));
}

// A person who turns to the progress window of a pushed download, with a click on it, works it by
// keyboard as before: the space bar on its cancel button stops the download and the server hears
// that the person cancelled it. Until then the letters went to the text.
void TstEditorWindowScreen::progressWindowTurnedToCancelsBySpace()
{
    TextEditor *editor = typingEditorWithKeys();
    QVERIFY(editor);
    QVERIFY(m_keyboard.tapWithControl("Home") && m_keyboard.tap("Down") && m_keyboard.tap("End"));
    QTRY_COMPARE(editor->textCursor().blockNumber(), 1);
    constexpr int Chunk = DataTransferWorker::ChunkData;
    QFile remote(m_server.path() + QStringLiteral("/abbrechen.dat"));
    QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write(QByteArray(20 * Chunk, 'x')) == 20 * Chunk);
    remote.close();
    FileTransferPeer &peer = m_files->peer();
    const int errorsBefore = peer.errors().size();
    peer.config().stopAfterChunks = 2;
    const auto resetPeer = qScopeGuard([&] { peer.config().stopAfterChunks = -1; });
    const QString local = QString::fromLatin1(localFile(QStringLiteral("abbrechen.dat")));
    m_files->orderDownload(*m_login->session, "abbrechen.dat", localFile(QStringLiteral("abbrechen.dat")));
    QTRY_VERIFY(shownProgressWindow());
    QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));
    DataTransferDialog *progress = shownProgressWindow();
    QVERIFY(m_keyboard.type(QStringLiteral("a b")));
    QTRY_COMPARE(lineText(2), QStringLiteral("Zeile 2a b"));
    QVERIFY(!progress->isActiveWindow());
    QCOMPARE(peer.errors().size(), errorsBefore);
    QString look = AsideLook::problem(progress, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));
    // A click back into the text, and the line's end again: the progress window stays above.
    m_screen.clickAt(editor->viewport(), pointBeside(editor->viewport(), middleOfLine(editor, 2).y(), progress));
    QVERIFY(m_keyboard.tap("End"));
    const int typedAt = editor->document()->findBlockByNumber(1).position() + lineText(2).size();
    QTRY_COMPARE(editor->textCursor().position(), typedAt);
    look = AsideLook::problem(progress, editor->window());
    QVERIFY2(look.isEmpty(), qPrintable(look));

    m_screen.clickAt(progress, QPoint(progress->width() / 2, progress->textLabel()->geometry().center().y()));
    QTRY_VERIFY(progress->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(progress->cancelButton()));
    keep(QStringLiteral("13_progress_turned_to"));
    QVERIFY(m_keyboard.tap("space"));
    QTRY_COMPARE(peer.errors().size(), errorsBefore + 1);
    QVERIFY2(QString::fromLatin1(TestRecords::textField(peer.errors().last(), 16, 512)).contains(m_login->context()->trl(196).trimmed()),
             TestRecords::textField(peer.errors().last(), 16, 512).constData());
    QTRY_VERIFY(!progress->isVisible());
    QCOMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));
    QCOMPARE(lineText(2), QStringLiteral("Zeile 2a b"));
    // Cancelled, the window gives the keys back to the text, where the person left it.
    QString instead;
    QVERIFY2(keysBackAt(editor, typedAt, &instead), qPrintable(instead));
    QVERIFY(m_keyboard.type(QStringLiteral("c")));
    QVERIFY2(QTest::qWaitFor([&] { return lineText(2) == QStringLiteral("Zeile 2a bc"); }, 10000),
             qPrintable(QStringLiteral("typed \"c\" after the cancel, the line holds \"%1\"").arg(lineText(2))));
}

// The server pushes one download after the other; the person stops each with a click on the
// progress window's cancel button: each is cancelled, and the server hears of each cancel once.
void TstEditorWindowScreen::progressWindowCancelsEachTransfer()
{
    TextEditor *editor = typingEditorWithKeys();
    QVERIFY(editor);
    constexpr int Chunk = DataTransferWorker::ChunkData;
    FileTransferPeer &peer = m_files->peer();
    peer.config().stopAfterChunks = 2;
    const auto resetPeer = qScopeGuard([&] { peer.config().stopAfterChunks = -1; });
    for (int transfer = 1; transfer <= 2; ++transfer) {
        const QString name = QStringLiteral("nacheinander_") + QString::number(transfer) + QStringLiteral(".dat");
        QFile remote(m_server.path() + QLatin1Char('/') + name);
        QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write(QByteArray(20 * Chunk, 'n')) == 20 * Chunk);
        remote.close();
        const int errorsBefore = peer.errors().size();
        const QString local = QString::fromLatin1(localFile(name));
        m_files->orderDownload(*m_login->session, name.toLatin1(), localFile(name));
        QTRY_VERIFY(shownProgressWindow());
        QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));
        DataTransferDialog *progress = shownProgressWindow();
        QSignalSpy stopped(progress, &DataTransferDialog::notifyCancelTransfer);
        QSignalSpy released(progress->cancelButton(), &StyledButton::released);
        StyledButton *cancel = progress->cancelButton();
        m_screen.clickAt(cancel, cancel->rect().center());
        QVERIFY2(QTest::qWaitFor([&] { return !released.isEmpty(); }, KrsTest::stretchedWait(10000)),
                 qPrintable(QStringLiteral("transfer %1: the click did not reach the cancel button").arg(transfer)));
        QVERIFY2(stopped.size() == 1,
                 qPrintable(QStringLiteral("transfer %1: the cancel button stopped it %2 times, the window is %3")
                                .arg(transfer)
                                .arg(stopped.size())
                                .arg(progress->isVisible() ? QStringLiteral("still shown") : QStringLiteral("gone"))));
        QTRY_VERIFY(!progress->isVisible());
        QTRY_COMPARE(peer.errors().size(), errorsBefore + 1);
        const QByteArray told = TestRecords::textField(peer.errors().last(), 16, 512);
        QVERIFY2(QString::fromLatin1(told).contains(m_login->context()->trl(196).trimmed()), told.constData());
        QCOMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));
    }
}

KRS_TEST_MAIN_XVFB_BOTH(TstEditorWindowScreen)

#include "tst_editorwindowscreen.moc"
