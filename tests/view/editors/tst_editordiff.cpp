#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"
#include "service/globalcontext.h"
#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/parseresult.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/templatestore.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/scrollsummaryview.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/editors/veltmeldunglist.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QUndoStack>

#include <cstring>
#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 DiffWindow = 77;
// A comparison runs in the editor thread and an input check waits for a timer: under the
// sanitizers on a busy machine both take ten times as long as on an idle one.
constexpr int SettleMs = 60000;

// The edits made while comparing are checked and the comparison they started has answered.
bool settled(const Editor *window)
{
    return !window->isInputCheckPending() && !window->isComparisonBusy();
}

QByteArray diffEditRecord(const QByteArray &name, quint8 type = 0, quint8 options = 0)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(type);
    record[10] = char(options);
    setTextField(record, 312, 128, name);
    setTextField(record, 440, 256, "texte/" + name);
    setTextField(record, 696, 256, name);
    const QByteArray window = TestRecords::window(DiffWindow, 8, 0x03, 0x04, name, {});
    record.replace(952, 3080, window.mid(48, 3080));
    record[952 + 5] = 1;
    return record;
}

QByteArray diffChunk(quint8 flags, const QByteArray &bytes, quint8 kind = 1)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, DiffWindow);
    record[18] = char(kind);
    record[19] = char(flags);
    record.replace(20, bytes.size(), bytes);
    return record;
}

QByteArray diffFunction(quint8 function, const QByteArray &text = QByteArray())
{
    QByteArray record = TestRecords::record('f', 13, 276);
    setField<quint32>(record, 8, DiffWindow);
    record[12] = char(function);
    setTextField(record, 20, 256, text);
    return record;
}

// s/11 list 1: the lines the server marks, all others unmarked.
QByteArray markList(const QList<qint32> &lines)
{
    QByteArray record = TestRecords::record('s', 11, 4024);
    record[8] = 1;
    setField<quint32>(record, 16, DiffWindow);
    setField<qint32>(record, 20, lines.size());
    for (int i = 0; i < lines.size(); ++i)
        setField<qint32>(record, 24 + 4 * i, lines.at(i));
    return record;
}

// The text of each line the server marked and the number the gutter shows there.
QStringList serverMarks(const TextEditor *editor)
{
    QStringList marked;
    for (const int line : editor->lineMarkMap().keys(TextEditor::ServerMarkKind)) {
        const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
        marked << block.text() + QLatin1Char('@') + editor->lineNumberText(block);
    }
    return marked;
}

// The numbers the gutter shows, block by block, "" for a line that shows none.
QString gutterNumbers(const TextEditor *editor)
{
    QStringList numbers;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        numbers << editor->lineNumberText(block);
    return numbers.join(QLatin1Char(','));
}

// The blocks a parse of the editor's text as it stands finds: each "{" line to its "}" line.
ParseResult braceBlocks(const QTextDocument *document)
{
    ParseResult result;
    QList<int> open;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int line = block.blockNumber() + 1;
        if (block.text() == QLatin1String("{"))
            open << line;
        else if (block.text() == QLatin1String("}") && !open.isEmpty())
            result.braceBlocks << QSharedPointer<AbfragenBlock>::create(open.takeLast(), 1, line, 1);
    }
    return result;
}

// The texts of the lines a fold hides.
QStringList hiddenLines(const QTextDocument *document)
{
    QStringList hidden;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            hidden << block.text();
    }
    return hidden;
}

int markedLines(const TextEditor *editor)
{
    int count = 0;
    for (const QTextEdit::ExtraSelection &selection : editor->extraSelections()) {
        if (selection.format.property(QTextFormat::FullWidthSelection).toBool())
            ++count;
    }
    return count;
}

} // namespace

class TstEditorDiff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void comparisonLevelsTheTexts_data();
    void comparisonLevelsTheTexts();
    void linesKeepTheirOwnNumbers_data();
    void linesKeepTheirOwnNumbers();
    void serverMarksKeepToTheirLines_data();
    void serverMarksKeepToTheirLines();
    void scriptMarksKeepToTheirLines_data();
    void scriptMarksKeepToTheirLines();
    void cursorLinesReachTheServerAsTextLines_data();
    void cursorLinesReachTheServerAsTextLines();
    void foldsKeepToTheirLines_data();
    void foldsKeepToTheirLines();
    void furtherViewCountsNoFillers_data();
    void furtherViewCountsNoFillers();
    void fillersStayOutOfTheFurtherViewsFile_data();
    void fillersStayOutOfTheFurtherViewsFile();
    void furtherViewChangesLoseNoText_data();
    void furtherViewChangesLoseNoText();
    void textArrivingWhileComparedStaysWhole_data();
    void textArrivingWhileComparedStaysWhole();
    void typingWhileComparingStaysAndUndoes();
    void positionAfterTypingIntoAFiller_data();
    void positionAfterTypingIntoAFiller();
    void lineBreakTypedIntoAFiller_data();
    void lineBreakTypedIntoAFiller();
    void copyAllTakesTheOtherTextInOneStep();
    void blockedWindowBlocksBothTexts();
    void arrivingIconsReachTheCompilerMessageList();
    void jumpsWrapAround();
    void viewsStayLevel();
    void autosaveCopyIsComparedAndHistoryWaits();
    void runsOffTheGuiThread();
    void windowWithoutEditorThreadStartsItsOwn();
    void reopenedRightAfterClosing();
    void fieldListIsNoText_data();
    void fieldListIsNoText();

private:
    Editor *open(const QByteArray &text, bool withThread = true);
    Editor *create(quint8 editType, bool withThread = true, quint8 options = 0);
    Editor *openFurtherView();
    bool feed(const QByteArray &bytes, QString *message = nullptr);
    bool feedText(const QByteArray &text, quint8 kind);
    bool compareWith(const QByteArray &history);

    QTemporaryDir m_base;
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<Editor> m_editor;
    // A second window on m_editor's file; it goes first.
    std::unique_ptr<Editor> m_further;
    QThread m_thread;
};

void TstEditorDiff::initTestCase()
{
    const QString base = m_base.path();
    m_fixture = std::make_unique<ContextFixture>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_thread.setObjectName(QStringLiteral("EditorThread"));
    m_thread.start();
    QDir().mkpath(base + QStringLiteral("/cache/files"));
}

void TstEditorDiff::cleanupTestCase()
{
    m_thread.quit();
    m_thread.wait();
}

void TstEditorDiff::cleanup()
{
    m_further.reset();
    m_editor.reset();
    m_record.reset();
}

Editor *TstEditorDiff::open(const QByteArray &text, bool withThread)
{
    create(0, withThread);
    feedText(text, 1);
    return m_editor.get();
}

Editor *TstEditorDiff::create(quint8 editType, bool withThread, quint8 options)
{
    m_record = ClientRecords::make(m_fixture->context(), diffEditRecord("d.txt", editType, options));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    const ScriptEditorStores stores{QSharedPointer<StructureStore>::create(), QSharedPointer<TemplateStore>::create()};
    m_editor = std::make_unique<Editor>(DiffWindow, 1, edit, m_fixture->context(), withThread ? &m_thread : nullptr,
                                        nullptr, true, stores);
    QString message;
    m_editor->processIncomingData(m_record.get(), message);
    m_editor->resize(700, 400);
    m_editor->setVisible(true);
    return m_editor.get();
}

Editor *TstEditorDiff::openFurtherView()
{
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    const ScriptEditorStores stores{QSharedPointer<StructureStore>::create(), QSharedPointer<TemplateStore>::create()};
    m_further = std::make_unique<Editor>(DiffWindow + 1, 1, edit, m_fixture->context(), &m_thread, m_editor.get(),
                                         nullptr, true, stores);
    QString message;
    m_further->processIncomingData(m_record.get(), message);
    m_further->resize(700, 400);
    m_further->setVisible(true);
    return m_further.get();
}

bool TstEditorDiff::feedText(const QByteArray &text, quint8 kind)
{
    // A record holds at most 16 KiB: a long text comes in several chunks.
    constexpr int Room = 16000;
    bool taken = true;
    for (int start = 0; start == 0 || start < text.size(); start += Room) {
        const quint8 flags = quint8((start == 0 ? 1 : 0) | (start + Room >= text.size() ? 4 : 0));
        taken = feed(diffChunk(flags, text.mid(start, Room), kind)) && taken;
    }
    return taken;
}

bool TstEditorDiff::feed(const QByteArray &bytes, QString *message)
{
    const auto record = ClientRecords::make(m_fixture->context(), bytes);
    QString error;
    const bool taken = m_editor->processIncomingData(record.get(), error);
    if (message)
        *message = error;
    return taken;
}

bool TstEditorDiff::compareWith(const QByteArray &history)
{
    if (!feed(diffFunction(37, "d.txt;1")) || !feed(diffChunk(5, history, 5)))
        return false;
    return QTest::qWaitFor([this] { return !m_editor->isComparisonBusy(); }, SettleMs);
}

void TstEditorDiff::comparisonLevelsTheTexts_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<QString>("leveledEdit");
    QTest::addColumn<QString>("leveledComparison");
    QTest::addColumn<int>("marks");

    QTest::newRow("equal") << QByteArray("a\nb\nc") << QByteArray("a\nb\nc") << "a\nb\nc" << "a\nb\nc" << 0;
    QTest::newRow("three lines against one") << QByteArray("a\nX\nb") << QByteArray("a\nP\nQ\nR\nb")
                                             << "a\nX\n\n\nb" << "a\nP\nQ\nR\nb" << 3;
    QTest::newRow("more in the edited text") << QByteArray("a\nP\nQ\nR\nb") << QByteArray("a\nX\nb")
                                             << "a\nP\nQ\nR\nb" << "a\nX\n \n \nb" << 3;
    QTest::newRow("changed line") << QByteArray("a\nb\nc") << QByteArray("a\nB\nc") << "a\nb\nc" << "a\nB\nc" << 1;
    QTest::newRow("lines at the end") << QByteArray("a") << QByteArray("a\nb\nc") << "a\n\n" << "a\nb\nc" << -1;
}

// Filler lines hold both texts level; every line of a difference is marked in both views; the
// fillers go when the comparison closes.
void TstEditorDiff::comparisonLevelsTheTexts()
{
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(QString, leveledEdit);
    QFETCH(QString, leveledComparison);
    QFETCH(int, marks);
    Editor *window = open(edited);
    // A plain text editor serves none of the side windows.
    QVERIFY(!window->getCompileEditor());
    QVERIFY(!window->getMethodEditor());
    QVERIFY(!window->getGlobalSearchEditor());
    QVERIFY(compareWith(compared));
    QVERIFY(window->isDiffMode());
    QVERIFY(window->infoBar()->isDiffShown());
    QCOMPARE(window->textEditor()->toPlainText(), leveledEdit);
    QCOMPARE(window->comparisonEditor()->toPlainText(), leveledComparison);
    // -1: how a last line without line end compares is the comparison's own matter.
    if (marks >= 0) {
        QCOMPARE(markedLines(window->textEditor()), marks);
        QCOMPARE(markedLines(window->comparisonEditor()), marks);
        QCOMPARE(window->diffMarks().isEmpty(), marks == 0);
    }
    QCOMPARE(markedLines(window->textEditor()), markedLines(window->comparisonEditor()));
    // The compared text is only read: the arrow keys do not walk a cursor through it.
    TextEditor *comparison = window->comparisonEditor();
    comparison->moveCursorToPos(1, 0);
    QTest::keyClick(comparison, Qt::Key_Right);
    QTest::keyClick(comparison, Qt::Key_Down);
    QCOMPARE(comparison->textCursor().position(), 0);
    QVERIFY(window->summaryView()->isDiffMode());
    // The fillers are no change of the text.
    QVERIFY(!window->textEditor()->sharedUndoStack()->canUndo());
    window->closeDiff();
    QVERIFY(!window->isDiffMode());
    QVERIFY(!window->comparisonEditor());
    QCOMPARE(window->textEditor()->toPlainText(), QString::fromLatin1(edited));
    QVERIFY(!window->infoBar()->isDiffShown());
    QVERIFY(!window->summaryView()->isDiffMode());
}

void TstEditorDiff::linesKeepTheirOwnNumbers_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<QString>("editNumbers");
    QTest::addColumn<QString>("comparisonNumbers");

    QTest::newRow("equal") << QByteArray("a\nb\nc") << QByteArray("a\nb\nc") << "1,2,3" << "1,2,3";
    QTest::newRow("fillers in the edited text") << QByteArray("a\nX\nb") << QByteArray("a\nP\nQ\nR\nb")
                                                << "1,2,,,3" << "1,2,3,4,5";
    QTest::newRow("fillers in the compared text") << QByteArray("a\nP\nQ\nR\nb") << QByteArray("a\nX\nb")
                                                  << "1,2,3,4,5" << "1,2,,,3";
    QTest::newRow("fillers at the end") << QByteArray("a") << QByteArray("a\nb\nc") << "1,," << "1,2,3";
    QTest::newRow("fillers on both sides")
        << QByteArray("a\nX\nb\nc\nd\nY\nZ\ne") << QByteArray("a\nP\nQ\nb\nc\nd\nW\ne")
        << "1,2,,3,4,5,6,7,8" << "1,2,3,4,5,6,7,,8";
}

// While comparing, a line shows and reports its number in its own text, filler lines none; a
// row typed into the bar or sent by the server is a line of the text without its fillers.
void TstEditorDiff::linesKeepTheirOwnNumbers()
{
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(QString, editNumbers);
    QFETCH(QString, comparisonNumbers);
    Editor *window = open(edited);
    QVERIFY(compareWith(compared));
    QCOMPARE(gutterNumbers(window->textEditor()), editNumbers);
    QCOMPARE(gutterNumbers(window->comparisonEditor()), comparisonNumbers);
    QSignalSpy reported(window, qOverload<const QPoint &, int>(&Editor::cursorPositionChanged));
    const QStringList lines = QString::fromLatin1(edited).split(QLatin1Char('\n'));
    for (int line = 1; line <= lines.size(); ++line) {
        emit window->infoBar()->rowChanged(line);
        QCOMPARE(window->textEditor()->textCursor().block().text(), lines.at(line - 1));
        window->cursorPositionChanged();
        QCOMPARE(reported.last().at(0).toPoint(), QPoint(line, 1));
        // The position counts the characters of the text without its fillers.
        int own = 0;
        for (int above = 0; above < line - 1; ++above)
            own += lines.at(above).size() + 1;
        QCOMPARE(reported.last().at(1).toInt(), own);
        window->select(line);
        QCOMPARE(window->textEditor()->textCursor().block().text(), lines.at(line - 1));
        QByteArray goTo = diffFunction(25);
        setField<qint32>(goTo, 16, line);
        QVERIFY(feed(goTo));
        QCOMPARE(window->textEditor()->textCursor().block().text(), lines.at(line - 1));
    }
    // Without the comparison, every block is its own line again.
    window->closeDiff();
    QCOMPARE(gutterNumbers(window->textEditor()),
             QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}).mid(0, lines.size()).join(QLatin1Char(',')));
}

void TstEditorDiff::serverMarksKeepToTheirLines_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<QList<qint32>>("marked");

    const QByteArray filler("a\nX\nb\nc");
    const QByteArray three("a\nP\nQ\nb\nc");
    QTest::newRow("fillers before") << filler << three << QList<qint32>{3, 4};
    QTest::newRow("fillers after") << filler << three << QList<qint32>{1, 2};
    QTest::newRow("fillers on both sides") << QByteArray("a\nX\nb\nc\nd\nY\nZ\ne")
                                           << QByteArray("a\nP\nQ\nb\nc\nd\nW\ne")
                                           << QList<qint32>{1, 3, 6, 8};
    QTest::newRow("fillers at the end") << QByteArray("a\nb") << QByteArray("a\nb\nc\nd")
                                        << QList<qint32>{1, 2};
    QTest::newRow("fillers in the compared text") << three << filler << QList<qint32>{2, 5};
}

// The server marks the lines of its text: while comparing, a mark stands on that line past the
// fillers, stays there when the fillers are taken out and put in again, and is cleared and
// listed by the same numbers.
void TstEditorDiff::serverMarksKeepToTheirLines()
{
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(QList<qint32>, marked);
    const QStringList lines = QString::fromLatin1(edited).split(QLatin1Char('\n'));
    QStringList expected;
    for (const qint32 line : qAsConst(marked))
        expected << lines.at(line - 1) + QLatin1Char('@') + QString::number(line);
    Editor *window = open(edited);
    QVERIFY(compareWith(compared));
    TextEditor *text = window->textEditor();
    for (const qint32 line : qAsConst(marked)) {
        QByteArray mark = diffFunction(30);
        setField<qint32>(mark, 16, line);
        QVERIFY(feed(mark));
    }
    QCOMPARE(serverMarks(text), expected);
    // Fillers out, and in again.
    const QString levelled = text->toPlainText();
    window->removeIncludedRows();
    QCOMPARE(text->lineMarkMap().keys(TextEditor::ServerMarkKind), marked);
    window->findDifferences();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    QCOMPARE(text->toPlainText(), levelled);
    QCOMPARE(serverMarks(text), expected);
    QByteArray clear = diffFunction(31);
    setField<qint32>(clear, 16, marked.last());
    QVERIFY(feed(clear));
    QCOMPARE(serverMarks(text), expected.mid(0, expected.size() - 1));
    QVERIFY(feed(markList(marked.mid(1))));
    QCOMPARE(serverMarks(text), expected.mid(1));
    window->closeDiff();
    QCOMPARE(text->lineMarkMap().keys(TextEditor::ServerMarkKind), marked.mid(1));
}

void TstEditorDiff::scriptMarksKeepToTheirLines_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<qint32>>("marked");

    const QByteArray edited("a\nX\nb\nc\nd\nY\nZ\ne");
    const QByteArray compared("a\nP\nQ\nb\nc\nd\nW\ne");
    const QList<qint32> lines{1, 3, 8};
    QTest::newRow("breakpoints") << edited << compared << int(AbfragenEditor::Breakpoint) << lines;
    QTest::newRow("inactive breakpoints") << edited << compared << int(AbfragenEditor::InactiveBreakpoint) << lines;
    QTest::newRow("breakpoint list") << edited << compared << -int(AbfragenEditor::Breakpoint) << lines;
    QTest::newRow("debug marks") << edited << compared << int(AbfragenEditor::DebugMark) << lines;
    QTest::newRow("compiler errors") << edited << compared << int(AbfragenEditor::CompilerError) << lines;
    QTest::newRow("compiler warnings") << edited << compared << int(AbfragenEditor::CompilerWarning) << lines;
}

// The script editor's own marks from the server's line numbers (breakpoints, debug marks,
// compiler messages) stand on the lines of its text past the fillers, and keep to them when
// the comparison takes its fillers out and puts them in again.
void TstEditorDiff::scriptMarksKeepToTheirLines()
{
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(int, kind);
    QFETCH(QList<qint32>, marked);
    const QStringList lines = QString::fromLatin1(edited).split(QLatin1Char('\n'));
    QStringList expected;
    for (const qint32 line : qAsConst(marked))
        expected << lines.at(line - 1);
    Editor *window = create(7);
    QVERIFY(feedText(edited, 1));
    auto *script = qobject_cast<AbfragenEditor *>(window->textEditor());
    QVERIFY(script);
    QVERIFY(compareWith(compared));
    QVERIFY(script->toPlainText() != QString::fromLatin1(edited));
    const int markKind = qAbs(kind);
    if (kind < 0) {
        // s/11 list 2: the breakpoints of the text.
        QByteArray list = markList(marked);
        list[8] = 2;
        QVERIFY(feed(list));
    }
    for (const qint32 line : qAsConst(marked)) {
        if (markKind == AbfragenEditor::CompilerError || markKind == AbfragenEditor::CompilerWarning) {
            QByteArray row(VeltMeldungProxy::RowSize, '\0');
            row[1] = markKind == AbfragenEditor::CompilerError ? 'E' : 'W';
            row.replace(2, 6, QByteArray::number(line).rightJustified(6, '0'));
            script->processCompilerMessage(QSharedPointer<VeltMeldungProxy>::create(row), 1);
        } else if (kind > 0) {
            const quint8 function = markKind == AbfragenEditor::Breakpoint           ? 21
                                    : markKind == AbfragenEditor::InactiveBreakpoint ? 22
                                                                                     : 32;
            QByteArray mark = diffFunction(function);
            setField<qint32>(mark, 16, line);
            QVERIFY(feed(mark));
        }
    }
    const auto markedTexts = [script, markKind]() {
        QStringList texts;
        for (const int line : script->lineMarkMap().keys(markKind))
            texts << script->document()->findBlockByNumber(line - 1).text();
        return texts;
    };
    // A compiler message is found on its mark's line (the click on the mark lists it there).
    const bool messages = markKind == AbfragenEditor::CompilerError || markKind == AbfragenEditor::CompilerWarning;
    const auto messageLines = [script, messages]() {
        QList<qint32> found;
        for (int line = 1; messages && line <= script->blockCount(); ++line) {
            if (!script->compilerMessagesAt(line).isEmpty())
                found << line;
        }
        return found;
    };
    QCOMPARE(markedTexts(), expected);
    if (messages)
        QCOMPARE(messageLines(), script->lineMarkMap().keys(markKind));
    if (!messages) {
        // A click on a mark tells the server the line of its text, past the fillers above it.
        QSignalSpy sent(script, &TextEditor::sendEvent);
        for (const int line : script->lineMarkMap().keys(markKind))
            script->processMarkerClick(line, 0, 0);
        QList<qint32> clicked;
        for (const QList<QVariant> &arguments : qAsConst(sent)) {
            const auto event = arguments.at(0).value<bcallTyp>();
            qint32 line = 0;
            std::memcpy(&line, event.bytes + 12, 4);
            clicked << line;
        }
        QCOMPARE(clicked, marked);
    }
    window->removeIncludedRows();
    QCOMPARE(script->lineMarkMap().keys(markKind), marked);
    if (messages)
        QCOMPARE(messageLines(), marked);
    window->findDifferences();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    QCOMPARE(markedTexts(), expected);
    if (messages)
        QCOMPARE(messageLines(), script->lineMarkMap().keys(markKind));
    window->closeDiff();
    QCOMPARE(script->lineMarkMap().keys(markKind), marked);
    if (messages)
        QCOMPARE(messageLines(), marked);
}

void TstEditorDiff::cursorLinesReachTheServerAsTextLines_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<bool>("further");

    const QByteArray bothSides("a\nX\nb\nc\nd\nY\nZ\ne");
    const QByteArray bothSidesCompared("a\nP\nQ\nb\nc\nd\nW\ne");
    const QByteArray middle("a\nX\nb\nc");
    const QByteArray middleCompared("a\nP\nQ\nR\nb\nc");
    // The gutter click on the cursor's line (21) and the debugger's variable request (23).
    for (const int kind : {21, 23}) {
        for (const int editType : {0, 7}) {
            if (kind == 23 && editType == 0)
                continue;
            const char *editor = editType == 0 ? "text editor" : "script editor";
            QTest::addRow("%d, %s, fillers on both sides", kind, editor) << editType << kind << bothSides
                                                                         << bothSidesCompared << false;
            QTest::addRow("%d, %s, fillers in the middle", kind, editor) << editType << kind << middle
                                                                         << middleCompared << false;
            QTest::addRow("%d, %s, fillers in the compared text", kind, editor)
                << editType << kind << middleCompared << middle << false;
            QTest::addRow("%d, %s, further view", kind, editor) << editType << kind << bothSides
                                                                << bothSidesCompared << true;
        }
    }
}

// The lines the editor reports from its cursor are those of the server's text: while comparing,
// past the fillers above them (also in a second window on the compared file), and the same once
// the comparison is closed.
void TstEditorDiff::cursorLinesReachTheServerAsTextLines()
{
    QFETCH(int, editType);
    QFETCH(int, kind);
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(bool, further);
    const QStringList lines = QString::fromLatin1(edited).split(QLatin1Char('\n'));
    // Option 8: the edit keeps line marks, which the gutter click reports.
    Editor *window = create(quint8(editType), true, 0x08);
    QVERIFY(feedText(edited, 1));
    TextEditor *text = further ? openFurtherView()->textEditor() : window->textEditor();
    auto *script = qobject_cast<AbfragenEditor *>(text);
    QCOMPARE(script != nullptr, editType != 0);
    // Each line of the text in turn: the cursor on it (the word selected for the request).
    const auto report = [&]() {
        QSignalSpy sent(text, &TextEditor::sendEvent);
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            if (text->lineNumberText(block).isEmpty())
                continue; // a filler is no line of the text
            QTextCursor cursor(block);
            if (kind == 23)
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
            if (kind == 21)
                text->processLineClick(block.blockNumber() + 1);
            else
                script->sendDebugVariable();
        }
        QStringList reported;
        for (const QList<QVariant> &arguments : qAsConst(sent)) {
            const auto event = arguments.at(0).value<bcallTyp>();
            if (event.bytes[18] != char(kind))
                continue;
            qint32 line = 0;
            std::memcpy(&line, event.bytes + 12, 4);
            reported << QString::number(line) + QLatin1Char(':')
                            + QString::fromLatin1(event.bytes + 112, int(qstrnlen(event.bytes + 112, 256)));
        }
        return reported;
    };
    QStringList expected;
    for (int line = 1; line <= lines.size(); ++line)
        expected << QString::number(line) + QLatin1Char(':') + (kind == 23 ? lines.at(line - 1) : QString());
    QVERIFY(compareWith(compared));
    QVERIFY(text->toPlainText() != QString::fromLatin1(edited)
            || window->comparisonEditor()->toPlainText() != QString::fromLatin1(compared));
    QCOMPARE(report(), expected);
    window->closeDiff();
    QCOMPARE(report(), expected);
}

void TstEditorDiff::foldsKeepToTheirLines_data()
{
    QTest::addColumn<bool>("comparing");
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("further");

    // 3 and 5: the server's fold lists, replacing and adding; 0: a click on the fold marker;
    // -3: a list that comes before the first parse; 1: folded before the comparison opens.
    for (const bool comparing : {true, false}) {
        const char *shown = comparing ? "comparing" : "not comparing";
        QTest::addRow("fold list, %s", shown) << comparing << 3 << false;
        QTest::addRow("added folds, %s", shown) << comparing << 5 << false;
        QTest::addRow("list before the parse, %s", shown) << comparing << -3 << false;
        QTest::addRow("fold marker clicked, %s", shown) << comparing << 0 << false;
    }
    QTest::newRow("folded before comparing") << true << 1 << false;
    // A second window on the file hears the same changes of the shared text and tree.
    QTest::newRow("folded before comparing, further view") << true << 1 << true;
    QTest::newRow("fold list, comparing, further view") << true << 3 << true;
}

// A fold the server names by a line of its text, or the person sets at a marker, hides the inner
// lines of that block also while the fillers of a comparison stand above it, and the server hears
// of it by the line of its text; a fold keeps to its block when the fillers come and go.
void TstEditorDiff::foldsKeepToTheirLines()
{
    QFETCH(bool, comparing);
    QFETCH(int, how);
    QFETCH(bool, further);
    // The inner block starts on line 6 of the text; two fillers above it move it to line 8 of
    // the levelled text, where line 6 starts the outer block.
    const QByteArray edited("a\nX\nb\n{\nc\n{\nd\n}\n}\ne");
    const QByteArray compared("a\nP\nQ\nR\nb\n{\nc\n{\nd\n}\n}\ne");
    constexpr int InnerBlock = 6;
    Editor *window = create(7);
    QVERIFY(feedText(edited, 1));
    auto *script = qobject_cast<AbfragenEditor *>(window->textEditor());
    QVERIFY(script);
    SyntaxBaum tree(int(DiffWindow), 42, 7, QStringLiteral("texte/d.txt"), nullptr, m_fixture->context(), false);
    script->setSyntaxBaum(&tree);
    QCOMPARE(script->syntaxBaum(), &tree);
    const auto parse = [&]() {
        tree.takeParseResult(braceBlocks(script->document()), nullptr);
        script->processSyntaxbaumChanged(uint(script->editorNumber()), QString(), false);
    };
    if (how != -3)
        parse();
    if (how == 1)
        QVERIFY(script->setBlockFolded(InnerBlock, true));
    if (further)
        QCOMPARE(qobject_cast<AbfragenEditor *>(openFurtherView()->textEditor())->syntaxBaum(), &tree);
    if (comparing) {
        QVERIFY(compareWith(compared));
        QCOMPARE(script->document()->findBlockByNumber(7).text(), QStringLiteral("{"));
        // The parse that follows the fillers finds the blocks on the levelled lines.
        if (how != -3)
            parse();
    }
    QCOMPARE(hiddenLines(script->document()).isEmpty(), how != 1);
    QSignalSpy sent(script, &TextEditor::sendEvent);
    if (how == 0) {
        const QTextBlock marker = script->document()->findBlockByNumber(comparing ? 7 : 5);
        QCOMPARE(marker.text(), QStringLiteral("{"));
        LineNumberArea *gutter = script->lineNumberArea();
        const QPoint at(gutter->width() - 3, script->cursorRect(QTextCursor(marker)).center().y());
        QTest::mousePress(gutter, Qt::LeftButton, Qt::NoModifier, at);
    } else if (how != 1) {
        QByteArray list = markList({InnerBlock});
        list[8] = char(qAbs(how));
        QVERIFY(feed(list));
        if (how == -3)
            parse();
    }
    QCOMPARE(hiddenLines(script->document()), QStringList({QStringLiteral("d")}));
    QCOMPARE(tree.getFoldLines(-1), QList<int>({comparing ? InnerBlock + 2 : InnerBlock}));
    if (how == 0) {
        QCOMPARE(sent.count(), 1);
        const auto folds = sent.first().at(0).value<bcallTyp>();
        QCOMPARE(int(folds.bytes[8]), 3);
        qint32 count = 0;
        qint32 line = 0;
        std::memcpy(&count, folds.bytes + 20, 4);
        std::memcpy(&line, folds.bytes + 24, 4);
        QCOMPARE(count, 1);
        QCOMPARE(line, InnerBlock);
    }
    if (!comparing)
        return;
    window->closeDiff();
    QCOMPARE(tree.getFoldLines(-1), QList<int>({InnerBlock}));
    parse();
    QCOMPARE(hiddenLines(script->document()), QStringList({QStringLiteral("d")}));
    QCOMPARE(tree.getFoldLines(-1), QList<int>({InnerBlock}));
}

void TstEditorDiff::furtherViewCountsNoFillers_data()
{
    QTest::addColumn<bool>("openedWhileComparing");
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("compared");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QList<qint32>>("marked");

    struct Texts {
        const char *name;
        QByteArray edited;
        QByteArray compared;
        QString numbers;
        QList<qint32> marked;
    };
    const QList<Texts> texts{
        {"fillers in the middle", "a\nX\nb\nc", "a\nP\nQ\nR\nb\nc", "1,2,,,3,4", {1, 3, 4}},
        {"fillers on both sides", "a\nX\nb\nc\nd\nY\nZ\ne", "a\nP\nQ\nb\nc\nd\nW\ne", "1,2,,3,4,5,6,7,8", {1, 3, 6, 8}},
        {"fillers at the end", "a\nb", "a\nb\nc\nd", "1,2,,", {1, 2}},
        {"fillers only in the compared text", "a\nP\nQ\nb", "a\nX\nb", "1,2,3,4", {2, 4}},
    };
    // Opened before, the further view takes the history request too (it reaches every view of
    // the file) but not the compared text; opened later, it finds the fillers in place.
    for (const bool later : {false, true}) {
        for (const Texts &row : texts) {
            QTest::addRow("%s, %s", later ? "opened while comparing" : "opened before", row.name)
                << later << row.edited << row.compared << row.numbers << row.marked;
        }
    }
}

// A second window on a file whose first window compares shows the same text with its fillers: it
// numbers, reports and reaches the lines of the text without them, as the first window does, and
// its marks keep to their lines while the fillers come and go.
void TstEditorDiff::furtherViewCountsNoFillers()
{
    QFETCH(bool, openedWhileComparing);
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, compared);
    QFETCH(QString, numbers);
    QFETCH(QList<qint32>, marked);
    const QStringList lines = QString::fromLatin1(edited).split(QLatin1Char('\n'));
    QStringList expected;
    for (const qint32 line : qAsConst(marked))
        expected << lines.at(line - 1) + QLatin1Char('@') + QString::number(line);
    Editor *window = open(edited);
    if (openedWhileComparing)
        QVERIFY(compareWith(compared));
    Editor *further = openFurtherView();
    TextEditor *text = further->textEditor();
    // Marked by the server's edit functions, which reach both windows.
    for (const qint32 line : qAsConst(marked)) {
        QByteArray mark = diffFunction(30);
        setField<qint32>(mark, 16, line);
        QVERIFY(feed(mark));
    }
    QCOMPARE(serverMarks(text), expected);
    if (!openedWhileComparing)
        QVERIFY(compareWith(compared));
    QCOMPARE(text->toPlainText(), window->textEditor()->toPlainText());
    QCOMPARE(gutterNumbers(text), numbers);
    QCOMPARE(serverMarks(text), expected);
    QSignalSpy reported(further, qOverload<const QPoint &, int>(&Editor::cursorPositionChanged));
    for (int line = 1; line <= lines.size(); ++line) {
        emit further->infoBar()->rowChanged(line);
        QCOMPARE(text->textCursor().block().text(), lines.at(line - 1));
        further->cursorPositionChanged();
        QCOMPARE(reported.last().at(0).toPoint(), QPoint(line, 1));
        further->select(1);
        QByteArray goTo = diffFunction(25);
        setField<qint32>(goTo, 16, line);
        QVERIFY(feed(goTo));
        QCOMPARE(text->textCursor().block().text(), lines.at(line - 1));
    }
    // Fillers out and in again, then the comparison closed.
    window->removeIncludedRows();
    QCOMPARE(text->lineMarkMap().keys(TextEditor::ServerMarkKind), marked);
    window->findDifferences();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    QCOMPARE(gutterNumbers(text), numbers);
    QCOMPARE(serverMarks(text), expected);
    window->closeDiff();
    QCOMPARE(text->toPlainText(), QString::fromLatin1(edited));
    QCOMPARE(text->lineMarkMap().keys(TextEditor::ServerMarkKind), marked);
    QStringList own;
    for (int line = 1; line <= lines.size(); ++line)
        own << QString::number(line);
    QCOMPARE(gutterNumbers(text), own.join(QLatin1Char(',')));
}

void TstEditorDiff::fillersStayOutOfTheFurtherViewsFile_data()
{
    QTest::addColumn<QString>("action");

    QTest::addColumn<quint8>("editType");

    QTest::newRow("saved by the further view") << "save" << quint8(0);
    QTest::newRow("saved by a further script view") << "save" << quint8(7);
    QTest::newRow("autosaved by the further view") << "autosave" << quint8(0);
    QTest::newRow("comparing window closed") << "close" << quint8(0);
}

// The fillers of a comparison in one window are no lines of the file: a further window that
// saves the shared text writes and lists the lines without them, and a comparing window that
// closes takes its fillers with it.
void TstEditorDiff::fillersStayOutOfTheFurtherViewsFile()
{
    QFETCH(QString, action);
    const QString copy = m_base.path() + QStringLiteral("/cache/files/texte~d.txt");
    // Left behind, the copies would be offered to the next window of the file.
    const auto removeCopies = qScopeGuard([&copy] {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral(".krsautosave"));
    });
    QFETCH(quint8, editType);
    const QByteArray edited("a\nX\nb\nc");
    create(editType);
    QVERIFY(feedText(edited, 1));
    QVERIFY(compareWith("a\nP\nQ\nR\nb\nc"));
    Editor *further = openFurtherView();
    TextEditor *text = further->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\n\nb\nc"));
    // A server mark, and in a script a breakpoint, on the last line.
    for (const quint8 function : {quint8(30), quint8(editType == 0 ? 30 : 21)}) {
        QByteArray mark = diffFunction(function);
        setField<qint32>(mark, 16, 4);
        QVERIFY(feed(mark));
    }
    QSignalSpy sent(further, &Editor::sendEvent);
    if (action == QLatin1String("close")) {
        m_editor.reset();
        QCOMPARE(text->toPlainText(), QString::fromLatin1(edited));
        QCOMPARE(gutterNumbers(text), QStringLiteral("1,2,3,4"));
        QCOMPARE(text->lineMarkMap().keys(TextEditor::ServerMarkKind), QList<int>{4});
        return;
    }
    if (action == QLatin1String("autosave")) {
        text->autosave();
        QFile written(copy + QStringLiteral(".krsautosave"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), edited);
        return;
    }
    const auto save = ClientRecords::make(m_fixture->context(), diffFunction(16));
    QString error;
    further->processIncomingData(save.get(), error);
    QFile written(copy);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), edited);
    // The marks go back to the server by the file's lines: list 1 the server's marks, list 2
    // the breakpoints.
    QMap<int, QList<qint32>> listed;
    for (const QList<QVariant> &arguments : qAsConst(sent)) {
        const auto event = arguments.at(0).value<bcallTyp>();
        if (event.bytes[4] != 'c' || quint8(event.bytes[5]) != 6)
            continue;
        qint32 count = 0;
        std::memcpy(&count, event.bytes + 20, 4);
        for (int i = 0; i < count; ++i) {
            qint32 line = 0;
            std::memcpy(&line, event.bytes + 24 + 4 * i, 4);
            listed[event.bytes[8]] << line;
        }
    }
    QCOMPARE(listed.value(1), QList<qint32>{4});
    QCOMPARE(listed.value(2), editType == 0 ? QList<qint32>() : QList<qint32>{4});
    // The shared text keeps its fillers while the first window compares.
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\n\nb\nc"));
}

void TstEditorDiff::furtherViewChangesLoseNoText_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("kept");

    // The first window compares "a\nX\nb\nc" with three lines in place of "X".
    QTest::newRow("keys in a further view") << "keys" << "a\nX\nb\nc";
    QTest::newRow("keys in a further view that follows into the comparison") << "follow" << "a\nX\nb\nc";
    QTest::newRow("text sent to a further view") << "text" << "a\nX\nb\nneu";
}

// Changes of the shared text in a further window while the first compares never cost the text a
// character when the first window takes its fillers out by the places it put them in at: the
// further window takes no keys while the fillers stand (also when it followed into the
// comparison mode itself), and a text sent to it has the fillers taken out first.
void TstEditorDiff::furtherViewChangesLoseNoText()
{
    QFETCH(QString, change);
    QFETCH(QString, kept);
    Editor *window = open("a\nX\nb\nc");
    Editor *further = nullptr;
    if (change == QLatin1String("follow"))
        further = openFurtherView();
    QVERIFY(compareWith("a\nP\nQ\nR\nb\nc"));
    if (!further)
        further = openFurtherView();
    TextEditor *text = further->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\n\nb\nc"));
    if (change == QLatin1String("text")) {
        // The first text a further window gets is the one it shares; a later one replaces it.
        for (const QByteArray &sent : {QByteArray("a\nX\nb\nc"), QByteArray("a\nX\nb\nneu")}) {
            const auto record = ClientRecords::make(m_fixture->context(), diffChunk(5, sent));
            QString error;
            QVERIFY(further->processIncomingData(record.get(), error));
            QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
        }
    } else {
        further->activateWindow();
        text->setFocus();
        QTextCursor cursor(text->document()->findBlockByNumber(4));
        cursor.movePosition(QTextCursor::EndOfBlock);
        text->setTextCursor(cursor);
        QTest::keyClicks(text, QStringLiteral("neu"));
        // The further window's own input check, half a second after keys it took.
        QTRY_VERIFY_WITH_TIMEOUT(settled(further), SettleMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), SettleMs);
    window->closeDiff();
    QCOMPARE(text->toPlainText(), kept);
    QCOMPARE(window->textEditor()->toPlainText(), kept);
    // Without the comparison, the further window edits the text again.
    if (change != QLatin1String("text")) {
        QTest::keyClicks(text, QStringLiteral("!"));
        QVERIFY(text->toPlainText().contains(QLatin1Char('!')));
        text->undo();
        QCOMPARE(text->toPlainText(), kept);
    }
}

void TstEditorDiff::textArrivingWhileComparedStaysWhole_data()
{
    QTest::addColumn<QByteArray>("lineEnd");

    QTest::newRow("line feeds") << QByteArray("\n");
    QTest::newRow("carriage returns and line feeds") << QByteArray("\r\n");
}

// A comparison that begins while a long text still arrives puts its fillers between lines the
// editor holds already; they go before the last chunk and come back with the comparison after it:
// the text stays whole, none of it lost, doubled or split at a line end.
void TstEditorDiff::textArrivingWhileComparedStaysWhole()
{
    QFETCH(QByteArray, lineEnd);
    QByteArray text;
    for (int line = 1; line <= 6000; ++line)
        text += "zeile " + QByteArray::number(line) + lineEnd;
    text += "ende";
    constexpr int Room = 16000;
    create(0);
    QVERIFY(feed(diffChunk(1, text.left(Room))));
    QVERIFY(feed(diffChunk(0, text.mid(Room, Room))));
    QVERIFY(feed(diffChunk(0, text.mid(2 * Room, Room))));
    // Three lines in place of the fifth: two fillers in the edited text, and fillers for the lines
    // yet to come.
    QByteArray history = text;
    history.replace("zeile 5" + lineEnd, "P\nQ\nR\n");
    QVERIFY(compareWith(history));
    QCOMPARE(m_editor->textEditor()->document()->findBlockByNumber(5).text(), QString());
    for (int start = 3 * Room; start < text.size(); start += Room)
        QVERIFY(feed(diffChunk(start + Room >= text.size() ? 4 : 0, text.mid(start, Room))));
    QTRY_VERIFY_WITH_TIMEOUT(!m_editor->isComparisonBusy(), SettleMs);
    QVERIFY(m_editor->isDiffMode());
    TextEditor *edited = m_editor->textEditor();
    QCOMPARE(edited->blockCount(), 6001 + 2);
    QCOMPARE(edited->document()->findBlockByNumber(4).text(), QStringLiteral("zeile 5"));
    QCOMPARE(edited->document()->findBlockByNumber(5).text(), QString());
    m_editor->closeDiff();
    QCOMPARE(edited->toPlainText(), QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Half a second after the last key the fillers go, the typed text stays as one ordinary step and
// the texts are compared again.
void TstEditorDiff::typingWhileComparingStaysAndUndoes()
{
    Editor *window = open("a\nX\nb\nc");
    QVERIFY(compareWith("a\nP\nQ\nb\nc"));
    TextEditor *text = window->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\nb\nc"));
    // An autosave while comparing writes the text without the filler line, which comes back.
    text->autosave();
    QFile copy(m_base.path() + QStringLiteral("/cache/files/texte~d.txt.krsautosave"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("a\nX\nb\nc"));
    copy.close();
    QTRY_VERIFY_WITH_TIMEOUT(window->diffUndoStack()->count() == 1 && !window->isComparisonBusy(), SettleMs);
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\nb\nc"));
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(text->document()->findBlockByNumber(3).position() + 1);
    text->setTextCursor(cursor);
    QTest::keyClicks(text, QStringLiteral("xy"));
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\nbxy\nc"));
    QTRY_VERIFY_WITH_TIMEOUT(window->diffUndoStack()->count() == 1 && !window->isComparisonBusy(), SettleMs);
    // Compared again: the changed line now belongs to the difference, the filler follows it.
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\nbxy\n\nc"));
    QCOMPARE(text->textCursor().blockNumber(), 2);
    QCOMPARE(markedLines(text), 3);
    QVERIFY(text->sharedUndoStack()->canUndo());
    // Typed into a filler line: the line stays as text.
    cursor.setPosition(text->document()->findBlockByNumber(3).position());
    text->setTextCursor(cursor);
    QTest::keyClicks(text, QStringLiteral("neu"));
    QTRY_VERIFY_WITH_TIMEOUT(window->diffUndoStack()->count() == 0 && !window->isComparisonBusy(), SettleMs);
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\nbxy\nneu\nc"));
    text->undo();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    window->closeDiff();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\nbxy\nc"));
    text->undo();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\nb\nc"));
    QVERIFY(!text->sharedUndoStack()->canUndo());
}

void TstEditorDiff::positionAfterTypingIntoAFiller_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("column");
    QTest::addColumn<QPoint>("line");
    QTest::addColumn<int>("position");

    // The edited text "a\nX\n<filler>\nb\nc" with "neu" typed into its filler: the line stays.
    QTest::newRow("in the typed line") << 2 << 3 << QPoint(3, 4) << 7;
    QTest::newRow("below it") << 3 << 1 << QPoint(4, 2) << 9;
    QTest::newRow("last line") << 4 << 0 << QPoint(5, 1) << 10;
    QTest::newRow("above it") << 1 << 1 << QPoint(2, 2) << 3;
}

// Text typed into a filler line stays in the text: before the input check folds it in, the bar
// already reports the line and position that the cursor has after it.
void TstEditorDiff::positionAfterTypingIntoAFiller()
{
    QFETCH(int, block);
    QFETCH(int, column);
    QFETCH(QPoint, line);
    QFETCH(int, position);
    Editor *window = open("a\nX\nb\nc");
    QVERIFY(compareWith("a\nP\nQ\nb\nc"));
    TextEditor *text = window->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\nb\nc"));
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(text->document()->findBlockByNumber(2).position());
    text->setTextCursor(cursor);
    QTest::keyClicks(text, QStringLiteral("neu"));
    QVERIFY(window->diffUndoStack()->count() > 1);
    const QTextBlock at = text->document()->findBlockByNumber(block);
    cursor.setPosition(at.position() + column);
    text->setTextCursor(cursor);
    QSignalSpy reported(window, qOverload<const QPoint &, int>(&Editor::cursorPositionChanged));
    window->cursorPositionChanged();
    QCOMPARE(reported.last().at(0).toPoint(), line);
    QCOMPARE(reported.last().at(1).toInt(), position);
    QCOMPARE(text->lineNumberText(text->document()->findBlockByNumber(2)), QStringLiteral("3"));
    // After the check the text holds the line and the cursor stands where it stood.
    QTRY_VERIFY_WITH_TIMEOUT(window->diffUndoStack()->count() == 0 && !window->isComparisonBusy(), SettleMs);
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\nneu\nb\nc"));
    window->cursorPositionChanged();
    QCOMPARE(reported.last().at(0).toPoint(), line);
    QCOMPARE(reported.last().at(1).toInt(), position);
}

void TstEditorDiff::lineBreakTypedIntoAFiller_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("undone");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a line break") << QStringLiteral("\r") << false << "a\nX\n\nb";
    QTest::newRow("text and a line break") << QStringLiteral("neu\r") << false << "a\nX\nneu\n\nb";
    QTest::newRow("a line break taken back") << QStringLiteral("\r") << true << "a\nX\nb";
}

// A line break typed into a filler line makes an empty line of the text, which the input check
// keeps; taken back before the check, it leaves nothing behind.
void TstEditorDiff::lineBreakTypedIntoAFiller()
{
    QFETCH(QString, typed);
    QFETCH(bool, undone);
    QFETCH(QString, kept);
    Editor *window = open("a\nX\nb");
    QVERIFY(compareWith("a\nP\nQ\nb"));
    TextEditor *text = window->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("a\nX\n\nb"));
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(text->document()->findBlockByNumber(2).position());
    text->setTextCursor(cursor);
    for (const QChar key : typed) {
        if (key == QLatin1Char('\r'))
            QTest::keyClick(text, Qt::Key_Return);
        else
            QTest::keyClick(text, key.toLatin1());
    }
    if (undone)
        text->undo();
    // The input check half a second after the last key, and the comparison it starts.
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), SettleMs);
    window->closeDiff();
    QCOMPARE(text->toPlainText(), kept);
}

// Taking the compared text over ends the comparison and is one step to undo.
void TstEditorDiff::copyAllTakesTheOtherTextInOneStep()
{
    Editor *window = open("eins\nzwei\ndrei");
    QVERIFY(compareWith("eins\nZWEI\nzwei\ndrei\nvier"));
    QTest::mouseClick(window->infoBar()->button(InfoBar::CopyAllId), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isDiffMode(), SettleMs);
    TextEditor *text = window->textEditor();
    QCOMPARE(text->toPlainText(), QStringLiteral("eins\nZWEI\nzwei\ndrei\nvier"));
    QCOMPARE(text->sharedUndoStack()->count(), 1);
    text->undo();
    QCOMPARE(text->toPlainText(), QStringLiteral("eins\nzwei\ndrei"));
}

// A blocked window takes no mouse in either text, the comparison's included, also when the
// comparison opens while the window is blocked.
void TstEditorDiff::blockedWindowBlocksBothTexts()
{
    Editor *window = open("eins\nzwei\ndrei");
    QVERIFY(compareWith("eins\nZWEI\nzwei\ndrei"));
    window->setBlocked(true);
    QVERIFY(window->textEditor()->lineNumberArea()->isMouseIgnored());
    QVERIFY(window->comparisonEditor()->lineNumberArea()->isMouseIgnored());
    window->setBlocked(false);
    QVERIFY(!window->comparisonEditor()->lineNumberArea()->isMouseIgnored());
    window->closeDiff();
    window->setBlocked(true);
    QVERIFY(compareWith("eins\nDREI"));
    QVERIFY(window->comparisonEditor()->lineNumberArea()->isMouseIgnored());
}

// The compiler message list of a script editor opened before its icons were at hand shows
// them as soon as they arrive, each in its own place.
void TstEditorDiff::arrivingIconsReachTheCompilerMessageList()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::useIconSet(context);
    QByteArray bytes = diffEditRecord("q.vlt", 1);
    bytes[10] = char(0x02);
    setTextField(bytes, 88, 32, "fehler");
    setTextField(bytes, 152, 32, "warnung");
    const auto record = ClientRecords::make(context, bytes);
    auto *edit = dynamic_cast<ZWQbcfedit *>(record.get());
    const ScriptEditorStores stores{QSharedPointer<StructureStore>::create(), QSharedPointer<TemplateStore>::create()};
    Editor window(DiffWindow, 1, edit, context, &m_thread, nullptr, true, stores);
    QString message;
    window.processIncomingData(record.get(), message);
    VeltMeldungList *list = window.getAbfragenEditor()->findChild<VeltMeldungList *>();
    QVERIFY(list && list->errorIcon() && list->warningIcon());
    const qint64 standInError = list->errorIcon()->pixmap(16).toImage().pixel(8, 8);
    const qint64 standInWarning = list->warningIcon()->pixmap(16).toImage().pixel(8, 8);

    const auto arrive = [context](const QString &name, QColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        auto *entry = new IconCacheEntry(name + QStringLiteral(".png"), image); // taken by the cache
        entry->setSize(16);
        context->getIconContainer()->insertIcon(entry);
        emit context->notifyIconReceived(name);
    };
    arrive(QStringLiteral("warnung"), Qt::blue);
    QCOMPARE(list->warningIcon()->pixmap(16).toImage().pixel(8, 8), QColor(Qt::blue).rgb());
    QCOMPARE(qint64(list->errorIcon()->pixmap(16).toImage().pixel(8, 8)), standInError);
    arrive(QStringLiteral("fehler"), Qt::red);
    QCOMPARE(list->errorIcon()->pixmap(16).toImage().pixel(8, 8), QColor(Qt::red).rgb());
    QCOMPARE(list->warningIcon()->pixmap(16).toImage().pixel(8, 8), QColor(Qt::blue).rgb());
    QVERIFY(qint64(QColor(Qt::blue).rgb()) != standInWarning);
}

void TstEditorDiff::jumpsWrapAround()
{
    Editor *window = open("a\nb\nc\nd\ne\nf\ng");
    QVERIFY(compareWith("a\nB\nc\nd\nE\nf\ng"));
    QCOMPARE(window->diffMarks().keys(), (QList<int>{1, 4}));
    TextEditor *text = window->textEditor();
    window->jumpToNextDiff(true);
    QCOMPARE(text->textCursor().blockNumber(), 1);
    QCOMPARE(window->comparisonEditor()->textCursor().blockNumber(), 1);
    window->jumpToNextDiff(true);
    QCOMPARE(text->textCursor().blockNumber(), 4);
    window->jumpToNextDiff(true);
    QCOMPARE(text->textCursor().blockNumber(), 1);
    window->jumpToNextDiff(false);
    QCOMPARE(text->textCursor().blockNumber(), 4);
    window->jumpToNextDiff(false);
    QCOMPARE(text->textCursor().blockNumber(), 1);
    // The info bar's search follows the view that has the focus.
    QVERIFY(!window->searchesComparison());
    // A search through the bar keeps the marks.
    window->infoBar()->searchFor(QStringLiteral("f"), false, QString(), {});
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("f"));
    QCOMPARE(markedLines(text), 2);
    window->setSearchFocusToDiffWidget(int(DiffWindow));
    QVERIFY(window->searchesComparison());
    QSignalSpy proposals(window, &Editor::sendFindString);
    window->infoBar()->searchFor(QStringLiteral("E"), false, QString(), InfoBar::FindCaseSensitive);
    QCOMPARE(window->comparisonEditor()->textCursor().selectedText(), QStringLiteral("E"));
    window->closeDiff();
    QVERIFY(!window->searchesComparison());
}

// Both views stand at the same height after every way the cursor travels far: a search down the
// text, one that wraps around to its top, a search in the compared view, the jumps between the
// differences and to a row, and a jump while the window is hidden, which scrolls without a
// scroll request.
void TstEditorDiff::viewsStayLevel()
{
    QByteArray edited;
    QByteArray compared;
    for (int i = 0; i < 400; ++i) {
        const QByteArray line = "Zeile " + QByteArray::number(i) + '\n';
        edited += line;
        compared += line;
        if (i == 5 || i == 380)
            compared += "nur alt " + QByteArray::number(i) + "\nnoch alt\n";
    }
    Editor *window = open(edited);
    QVERIFY(compareWith(compared));
    TextEditor *text = window->textEditor();
    TextEditor *other = window->comparisonEditor();
    QScrollBar *bar = text->verticalScrollBar();
    const auto level = [&] { return bar->value() == other->verticalScrollBar()->value(); };
    InfoBar *info = window->infoBar();

    // The search goes to the edited text (the compared view took the focus when it was shown).
    window->setSearchFocusToEdit(DiffWindow);
    info->searchFor(QStringLiteral("Zeile 390"), false, QString(), {});
    QCOMPARE(text->textCursor().block().text(), QStringLiteral("Zeile 390"));
    QVERIFY(bar->value() > 300);
    QVERIFY(level());
    // Not found below the cursor: found from the top.
    info->searchFor(QStringLiteral("Zeile 30"), false, QString(), {});
    QCOMPARE(text->textCursor().block().text(), QStringLiteral("Zeile 30"));
    QVERIFY(bar->value() < 100);
    QVERIFY(level());
    window->jumpToNextDiff(true);
    QVERIFY(bar->value() > 300);
    QVERIFY(level());
    window->select(2);
    QCOMPARE(bar->value(), 0);
    QVERIFY(level());
    window->setSearchFocusToDiffWidget(int(DiffWindow));
    info->searchFor(QStringLiteral("nur alt 380"), false, QString(), {});
    QCOMPARE(other->textCursor().block().text(), QStringLiteral("nur alt 380"));
    QVERIFY(other->verticalScrollBar()->value() > 300);
    QVERIFY(level());
    window->setSearchFocusToEdit(DiffWindow);
    window->setVisible(false);
    QByteArray goTo = diffFunction(25);
    setField<qint32>(goTo, 16, 200);
    QVERIFY(feed(goTo));
    QCOMPARE(text->textCursor().block().text(), QStringLiteral("Zeile 199"));
    QVERIFY(bar->value() > 100 && bar->value() < 300);
    QVERIFY(level());
}

// An autosave copy found when the text has arrived is set beside it; while it is shown a history
// version is refused, and closing the comparison removes the copy.
void TstEditorDiff::autosaveCopyIsComparedAndHistoryWaits()
{
    const QString copy = m_base.path() + QStringLiteral("/cache/files/texte~d.txt.krsautosave");
    QFile earlier(copy);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("vom Server\ngerettet");
    earlier.close();
    Editor *window = open("vom Server");
    QVERIFY(window->isDiffMode());
    QVERIFY(window->isAutosaveShown());
    QVERIFY(window->infoBar()->isAutosaveHintShown());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    QCOMPARE(window->comparisonEditor()->toPlainText(), QStringLiteral("vom Server\ngerettet"));
    QCOMPARE(window->diffMarks().size(), 1);
    QSignalSpy issues(window, &Editor::showIssue);
    QVERIFY(feed(diffChunk(5, "alt", 5)));
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().first().value<InteractionModel>().getText(), m_fixture->context()->trl(72, 3));
    QCOMPARE(window->comparisonEditor()->toPlainText(), QStringLiteral("vom Server\ngerettet"));
    window->closeDiff();
    QVERIFY(!QFile::exists(copy));
    // Without a comparison a history chunk is an unexpected record.
    QString message;
    QVERIFY(!feed(diffChunk(5, "alt", 5), &message));
    QVERIFY2(message.contains(QStringLiteral("BCS_DAT_TYP_HIS")), qPrintable(message));
}

// The comparison of two long texts runs in the editor thread; the window stays responsive and
// draws the marks when the answer arrives.
void TstEditorDiff::runsOffTheGuiThread()
{
    QByteArray edited;
    QByteArray compared;
    for (int i = 0; i < 20000; ++i) {
        edited += "Zeile " + QByteArray::number(i) + '\n';
        compared += "Zeile " + QByteArray::number(i % 97 == 0 ? -i : i) + '\n';
    }
    Editor *window = open(edited);
    QVERIFY(feed(diffFunction(37, "d.txt;2")));
    QVERIFY(feedText(compared, 5));
    QCOMPARE(window->comparisonEditor()->blockCount(), 20001);
    QVERIFY(window->isComparisonBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    // Every 97th line differs, the first of them (0) does not: "-0" is "0".
    QCOMPARE(window->diffMarks().size(), 20000 / 97);
}

// Never on the GUI thread: a window given no editor thread compares in one of its own, which
// ends with the window.
void TstEditorDiff::windowWithoutEditorThreadStartsItsOwn()
{
    Editor *window = open("a\nb\nc", false);
    QVERIFY(feed(diffFunction(37, "d.txt;3")));
    QVERIFY(feed(diffChunk(5, "a\nB\nc", 5)));
    QVERIFY(window->isComparisonBusy());
    auto *own = window->findChild<QThread *>();
    QVERIFY(own);
    QVERIFY(own->isRunning());
    QCOMPARE(own->objectName(), QStringLiteral("EditorThread"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    QCOMPARE(window->diffMarks().keys(), QList<int>{1});
}

// A history asked for again before the closed comparison's view is gone.
void TstEditorDiff::reopenedRightAfterClosing()
{
    Editor *window = open("a\nb\nc");
    QVERIFY(compareWith("a\nB\nc"));
    window->closeDiff();
    QVERIFY(compareWith("a\nb\nC"));
    QCOMPARE(window->diffMarks().keys(), QList<int>{2});
    QCOMPARE(window->comparisonEditor()->toPlainText(), QStringLiteral("a\nb\nC"));
}

void TstEditorDiff::fieldListIsNoText_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<bool>("taken");

    QTest::newRow("script editor") << 1 << true;
    QTest::newRow("plain text editor") << 0 << false;
    QTest::newRow("terminal editor") << 9 << false;
}

// The fields of a record designator answer the script editor's completion: their chunk flags
// neither mark the window for a repaint nor run the autosave check, which would take the copy
// of an earlier session for one of this session's and offer it before the text is there. An
// editor without a completion refuses them, its text untouched.
void TstEditorDiff::fieldListIsNoText()
{
    QFETCH(int, editType);
    QFETCH(bool, taken);
    const QString copy = m_base.path() + QStringLiteral("/cache/files/texte~d.txt.krsautosave");
    QFile earlier(copy);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("gerettet");
    earlier.close();
    Editor *window = create(quint8(editType));
    QByteArray field(128, '\0');
    field.replace(0, 5, "NAME\0");
    for (const quint8 flags : {quint8(1), quint8(4)}) {
        QByteArray answer = diffChunk(flags, field, 4);
        setField<quint16>(answer, 16, 1);
        QString message;
        QCOMPARE(feed(answer, &message), taken);
        QCOMPARE(message.isEmpty(), taken);
        QVERIFY(!window->needsRepaint());
        QVERIFY(!window->isDiffMode());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(window->textEditor()->toPlainText(), QString());
    }
    // The text that follows finds the copy still waiting to be compared.
    QVERIFY(feedText("vom Server", 1));
    QVERIFY(window->isDiffMode());
    QVERIFY(window->isAutosaveShown());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), SettleMs);
    window->closeDiff();
    QVERIFY(!QFile::exists(copy));
}

KRS_TEST_MAIN(TstEditorDiff)
#include "tst_editordiff.moc"
