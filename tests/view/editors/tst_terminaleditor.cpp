#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "service/velteditor/veltmethodproxy.h"
#include "utilitys/user.h"
#include "view/editors/editor.h"
#include "view/editors/highlighter.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/terminaleditor.h"
#include "view/editors/textdocument.h"
#include "view/editors/undostack.h"

#include <QDateTime>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

// The same id goes into the window record, into the text chunk and to the Editor's constructor;
// the section test reads it back from syntaxbaumChanged.
constexpr quint32 TerminalWindow = 64;

// Of the flags, 0x01 stands for the line numbers and 0x02 for the marker column, so the usual 0x03
// gives both. The 9 in byte 8 comes back from the window as its edit type.
QByteArray terminalRecord(quint8 flags)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = 9;
    record[10] = char(flags);
    setTextField(record, 88, 32, "Fehler");
    setTextField(record, 152, 32, "Warnung");
    setTextField(record, 312, 128, "lauf.trm");
    // This path, not the bare name, is the one compilerMessageLimitAndClearing expects in brackets
    // at the end of the issue text.
    setTextField(record, 440, 256, "jobs/lauf.trm");
    setTextField(record, 696, 256, "lauf.trm");
    const QByteArray window = TestRecords::window(TerminalWindow, 8, 0x03, 0x04, "lauf.trm", {});
    // The window record loses its first 48 bytes and the next 3080 fill this record from byte 952
    // to its end: 952 + 3080 = 4032.
    record.replace(952, 3080, window.mid(48, 3080));
    record[952 + 5] = 1;
    return record;
}

// The bytes follow a head of 20, so the record's size depends on the text. The 5 in byte 19 is 1
// for the first chunk plus 4 for the last: the whole text comes in one record.
QByteArray terminalChunk(const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, TerminalWindow);
    record[18] = 1;
    record[19] = 5;
    record.replace(20, bytes.size(), bytes);
    return record;
}

QSharedPointer<VeltMeldungProxy> compilerMessage(char type, int line)
{
    QByteArray row(VeltMeldungProxy::RowSize, '\0');
    row[1] = type;
    const QByteArray number = QByteArray::number(line).rightJustified(6, '0');
    row.replace(2, 6, number);
    return QSharedPointer<VeltMeldungProxy>::create(row);
}

// An s/11 list that puts the server's line mark on one line.
QByteArray serverMarkList(qint32 line)
{
    QByteArray record = TestRecords::record('s', 11, 4024);
    record[8] = 1;
    // The number of entries comes first, then the lines themselves from byte 24 on, four bytes
    // each.
    setField<qint32>(record, 20, 1);
    setField<qint32>(record, 24, line);
    return record;
}

// A line can hold several marks, so this gives a list, empty for a line without any. Where two are
// expected, the tests check size and content instead of the order.
QList<int> marksOf(const TerminalEditor *editor, int line)
{
    return editor->lineMarkMap().values(line);
}

} // namespace

class TstTerminalEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowMakesTheTerminalEditor();
    void sectionsFromNumberSignLines();
    void sectionKeyRebuildsOnceOnLeavingTheLine();
    void visibleLinesAreColoured();
    void compilerMessagesMarkLines();
    void markerColumnWidth_data();
    void markerColumnWidth();
    void compilerMessageLimitAndClearing();
    void changeMarkerOnSave();
    void jumps();

private:
    // The editor belongs to m_window, so the pointer is good only until cleanup() or the next
    // open(). It is null when the window made another kind of text editor.
    TerminalEditor *open(const QByteArray &text, quint8 flags = 0x03);

    // Members are destroyed in reverse order of declaration: the window goes before the record,
    // and both before the fixture with the context they were made with.
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<Editor> m_window;
    User m_user;
};

void TstTerminalEditor::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    // The login name differs from the name the server gave back at login.
    m_user.setName(QStringLiteral("a.login"));
    // changeMarkerOnSave looks for this name at the end of the change line, so it fails if the
    // login name is written instead.
    m_user.setServerText1(QStringLiteral("anna"));
    m_fixture->context()->setUser(&m_user);
}

// The window was given a pointer into the record, so it goes first. Tests that open a second
// editor call this themselves, because open() replaces the record before it replaces the window.
void TstTerminalEditor::cleanup()
{
    m_window.reset();
    m_record.reset();
}

TerminalEditor *TstTerminalEditor::open(const QByteArray &text, quint8 flags)
{
    m_record = ClientRecords::make(m_fixture->context(), terminalRecord(flags));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_window = std::make_unique<Editor>(TerminalWindow, 1, edit, m_fixture->context(), nullptr);
    QString error;
    // The edit record has to be processed before the text chunk. It is the record the constructor
    // was given, and m_record keeps it alive afterwards, while the chunk's record ends with this
    // function.
    m_window->processIncomingData(m_record.get(), error);
    m_window->resize(600, 300);
    m_window->setVisible(true);
    const auto chunk = ClientRecords::make(m_fixture->context(), terminalChunk(text));
    m_window->processIncomingData(chunk.get(), error);
    return qobject_cast<TerminalEditor *>(m_window->textEditor());
}

void TstTerminalEditor::windowMakesTheTerminalEditor()
{
    TerminalEditor *editor = open("* Kopf\n");
    QVERIFY(editor);
    QCOMPARE(m_window->getEditType(), 9);
    QVERIFY(editor->isMarkerColumnShown());
    QCOMPARE(editor->markIcons().value(TerminalEditor::ErrorMark), QStringLiteral("Fehler"));
    QCOMPARE(editor->markIcons().value(TerminalEditor::WarningMark), QStringLiteral("Warnung"));
    QCOMPARE(editor->highlighter()->fileName(), QStringLiteral("lauf.trm"));
    // The cast yields the address of the interface part within the editor, which may differ from
    // the editor's own address when a class has several bases.
    QCOMPARE(m_window->getCompileEditor(), static_cast<CompileEditorInterface *>(editor));
    QCOMPARE(m_window->getMethodEditor()->toEditor(), editor);
    QCOMPARE(m_window->getGlobalSearchEditor(), static_cast<GlobalSearchEditorInterface *>(editor));
    // Without the marker flag the gutter has no marker column.
    cleanup();
    QVERIFY(!open("x", 0x01)->isMarkerColumnShown());
}

// "#name:" lines are sections; a number sign without colon, or a line starting with the colon,
// is none; "#:" is one without a name.
void TstTerminalEditor::sectionsFromNumberSignLines()
{
    TerminalEditor *editor = open("#Anfang: los\n#: leer\n#ohne\n:frei\ntext\n#Ende:x");
    const QList<MethodListEntry> sections = editor->getMethodEntries();
    QCOMPARE(sections.size(), 3);
    QCOMPARE(sections.at(0).name, QStringLiteral("Anfang"));
    QCOMPARE(sections.at(0).line, 1);
    QCOMPARE(sections.at(1).name, QString());
    QCOMPARE(sections.at(1).line, 2);
    QCOMPARE(sections.at(2).name, QStringLiteral("Ende"));
    QCOMPARE(sections.at(2).line, 6);
}

// A number sign typed into a line asks for a new section list, but the list is rebuilt only when
// the cursor leaves that line. Leaving a line in which no number sign was typed rebuilds nothing.
void TstTerminalEditor::sectionKeyRebuildsOnceOnLeavingTheLine()
{
    TerminalEditor *editor = open("eins\nzwei\ndrei");
    QSignalSpy rebuilt(editor, &TerminalEditor::syntaxbaumChanged);
    editor->setFocus();
    // The cursor stands at the start of the second line, so the keys turn "zwei" into "#K:zwei"
    // and the section is called "K".
    QTextCursor cursor(editor->document()->findBlockByNumber(1));
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("#"));
    QTest::keyClicks(editor, QStringLiteral("K:"));
    QCOMPARE(rebuilt.size(), 0);
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(rebuilt.first().first().toUInt(), TerminalWindow);
    QCOMPARE(editor->getMethodEntries().size(), 1);
    QCOMPARE(editor->getMethodEntries().first().name, QStringLiteral("K"));
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(rebuilt.size(), 1);
}

// The visible lines are coloured once the view settles; lines below the view are not.
void TstTerminalEditor::visibleLinesAreColoured()
{
    QByteArray text = "* Kommentar\n*$i datei\n$wert = 'a'\n";
    for (int i = 0; i < 200; ++i)
        text += "zeile: " + QByteArray::number(i) + '\n';
    TerminalEditor *editor = open(text);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(editor->visibleLineCount() > 0, 5000);
    editor->setFocus();
    // The colours come some time after the text, hence the waiting with a limit instead of a check
    // at once.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->document()->firstBlock().layout()->formats().isEmpty(), 5000);
    const QTextLayout::FormatRange comment = editor->document()->firstBlock().layout()->formats().first();
    // A highlighter without a document supplies the expected colour from the same context, so no
    // colour value is written into the test. Its formats are filled by updateFormats(), which has
    // to come first.
    Highlighter formats(QSharedPointer<TextDocument>(), m_fixture->context());
    formats.updateFormats();
    QCOMPARE(comment.format.foreground().color(), formats.format(Highlighter::CommentFormat).foreground().color());
    // Three lines come before the numbered ones, so block 190 is "zeile: 187", far below a window
    // 300 pixels high.
    QVERIFY(editor->document()->findBlockByNumber(190).layout()->formats().isEmpty());
    // Scrolling down colours the lines that come into view.
    editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->document()->findBlockByNumber(195).layout()->formats().isEmpty(), 5000);
}

// The second argument says what happens to the message: here 1 puts it on its line, 3 takes it
// away and 6 changes the colour alone. A line keeps one message and one compiler mark, those of
// the latest message put there; server marks are counted apart.
void TstTerminalEditor::compilerMessagesMarkLines()
{
    TerminalEditor *editor = open("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk");
    const auto error = compilerMessage('E', 3);
    const auto warning = compilerMessage('W', 3);
    editor->processCompilerMessage(error, 1);
    editor->processCompilerMessage(warning, 1);
    QCOMPARE(marksOf(editor, 3), QList<int>{TerminalEditor::WarningMark});
    QCOMPARE(editor->lineColours().value(3), editor->warningLineColour());
    QCOMPARE(editor->messages().value(3), warning);
    // The server's line mark stays beside a compiler mark that comes after it.
    QString refusal;
    QVERIFY(editor->processEditList(*ClientRecords::make(m_fixture->context(), serverMarkList(7)), refusal));
    editor->processCompilerMessage(compilerMessage('E', 7), 1);
    editor->processCompilerMessage(compilerMessage('W', 7), 1);
    QCOMPARE(marksOf(editor, 7).size(), 2);
    QVERIFY(marksOf(editor, 7).contains(TerminalEditor::ServerMarkKind));
    QVERIFY(marksOf(editor, 7).contains(TerminalEditor::WarningMark));
    // The removal goes by line, not by the kind of mark: a row of type 'E' takes away the warning
    // mark that had replaced the error mark.
    editor->processCompilerMessage(compilerMessage('E', 7), 3);
    QCOMPARE(marksOf(editor, 7), QList<int>{TerminalEditor::ServerMarkKind});
    editor->processCompilerMessage(compilerMessage('I', 5), 1);
    QVERIFY(marksOf(editor, 5).isEmpty());
    QVERIFY(editor->messages().contains(5));
    // A type the editor does not know is logged and kept without a mark.
    const auto unknown = compilerMessage('X', 6);
    editor->processCompilerMessage(unknown, 1);
    QVERIFY(marksOf(editor, 6).isEmpty());
    QCOMPARE(editor->messages().value(6), unknown);
    QVERIFY(m_fixture->log().contains(QStringLiteral("Compilermeldung fehlertyp 'X' nicht erkannt.")));
    // Another update of a marked line only changes its colour.
    editor->processCompilerMessage(compilerMessage('E', 3), 6);
    QCOMPARE(marksOf(editor, 3), QList<int>{TerminalEditor::WarningMark});
    QCOMPARE(editor->lineColours().value(3), editor->errorLineColour());
    QCOMPARE(editor->messages().value(3), warning);
    editor->processCompilerMessage(compilerMessage('E', 10), 2);
    QSignalSpy updated(editor, &TextEditor::issuesUpdated);
    editor->showCompilerMessages(false);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(editor->markedLines().keys(), (QList<int>{2, 9}));
    QCOMPARE(editor->textCursor().blockNumber(), 2);
    QVERIFY(editor->lineColours().isEmpty());
    // A removed message takes its marks; the server's mark on the line stays.
    editor->processCompilerMessage(compilerMessage('E', 10), 3);
    QVERIFY(marksOf(editor, 10).isEmpty());
    QCOMPARE(editor->lineColours().value(10), QColor());
    QVERIFY(editor->messages().contains(10)); // another object than the one removed
    // Nothing pending: the update is still announced, the cursor stays.
    editor->showCompilerMessages(false);
    editor->showCompilerMessages(false);
    // One announcement from before and two from these calls make three, so taking the message away
    // announced nothing itself.
    QCOMPARE(updated.size(), 3);
    QCOMPARE(editor->markedLines().keys(), (QList<int>{2}));
}

// Without a margin from the server, the margin beside the numbers and the marker column are
// one line of the editor font high, marker column or not.
void TstTerminalEditor::markerColumnWidth_data()
{
    // Counts the row heights in the gutter: one on each side of the numbers, and a third for the
    // marker column.
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<int>("margins");
    QTest::newRow("numbers and marker column") << quint8(0x03) << 3;
    QTest::newRow("numbers alone") << quint8(0x01) << 2;
}

void TstTerminalEditor::markerColumnWidth()
{
    QFETCH(quint8, flags);
    QFETCH(int, margins);
    TerminalEditor *editor = open("a\nb\nc", flags);
    ZWFontMetrics *metrics = m_fixture->context()->fontMetrics(-14, -1);
    // The two heights must differ, or the test could not tell which of them the gutter uses.
    QVERIFY(metrics->rowHeight() > QFontMetrics(m_fixture->context()->font(-14, -1)).height());
    // Three lines need a single digit; the 3 is a fixed number of pixels added to the digits.
    const int expected = metrics->digitWidth() + 3 + margins * metrics->rowHeight();
    QCOMPARE(editor->lineNumberAreaWidth(), expected);
    QCOMPARE(editor->gutterMargin(), metrics->rowHeight());
    QTRY_COMPARE(editor->lineNumberArea()->width(), expected);
}

void TstTerminalEditor::compilerMessageLimitAndClearing()
{
    QByteArray text;
    for (int i = 1; i <= 120; ++i)
        text += "z" + QByteArray::number(i) + '\n';
    TerminalEditor *editor = open(text);
    for (int line = 1; line <= 100; ++line)
        editor->processCompilerMessage(compilerMessage('E', line), 1);
    editor->processCompilerMessage(compilerMessage('W', 110), 1);
    editor->processCompilerMessage(compilerMessage('E', 111), 4);
    QVERIFY(marksOf(editor, 110).isEmpty());
    QVERIFY(marksOf(editor, 111).isEmpty());
    QCOMPARE(editor->lineMarkMap().size(), 100);
    QSignalSpy issues(editor, &TextEditor::showIssue);
    editor->clearCompilerMessages(true);
    QVERIFY(editor->lineMarkMap().isEmpty());
    QVERIFY(editor->messages().isEmpty());
    // Clearing without messages leaves the marks alone.
    editor->processCompilerMessage(compilerMessage('E', 4), 1);
    editor->processCompilerMessage(compilerMessage('E', 6), 5);
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().first().value<InteractionModel>().type(), int(krsGlobals::Error));
    QVERIFY(issues.first().first().value<InteractionModel>().getText().endsWith(QStringLiteral("(jobs/lauf.trm)")));
    QVERIFY(editor->lineMarkMap().isEmpty());
}

// A real save keeps one "@change" line per user at the end of the leading header, naming the
// user as the server does.
void TstTerminalEditor::changeMarkerOnSave()
{
    TerminalEditor *editor = open("* @file lauf\n* @author bert\n$a = 1");
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    editor->updateChangeMarker();
    QStringList lines = editor->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("* @change ") + today), qPrintable(lines.at(2)));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral(" anna")), qPrintable(lines.at(2)));
    QCOMPARE(lines.at(3), QStringLiteral("$a = 1"));
    // The user's line from the first call is renewed, not doubled, so the text keeps its four
    // lines. The call is still a step of its own, which is why two undos are needed below.
    editor->updateChangeMarker();
    QCOMPARE(editor->toPlainText().split(QLatin1Char('\n')).size(), 4);
    // One step to undo each, named as the header fill.
    QCOMPARE(editor->sharedUndoStack()->undoText(), QStringLiteral("fill Header"));
    editor->undo();
    editor->undo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("* @file lauf\n* @author bert\n$a = 1"));
    // Without a header the line follows the first line.
    cleanup();
    editor = open("$a = 1\n$b = 2");
    editor->updateChangeMarker();
    QVERIFY(editor->toPlainText().split(QLatin1Char('\n')).at(1).startsWith(QStringLiteral("* @change ")));
}

void TstTerminalEditor::jumps()
{
    TerminalEditor *editor = open("a\nb\nc\nd\ne");
    editor->jumpToMethod(new VeltMethodProxy(QStringLiteral("m"), 4));
    QCOMPARE(editor->textCursor().blockNumber(), 3);
    QVERIFY(!editor->cursorHistory().isEmpty());
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file,
// not in a header.
KRS_TEST_MAIN(TstTerminalEditor)
#include "tst_terminaleditor.moc"
