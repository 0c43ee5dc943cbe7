#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/zwfontmetrics.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/textdocument.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/lists/menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCodec>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QUndoStack>

#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 Window = 61;

QByteArray editRecord(quint8 options, const QByteArray &markIcon = QByteArray(), double marginMm = 0.0)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[10] = char(options);
    setField<double>(record, 64, marginMm);
    setTextField(record, 184, 32, markIcon);
    setTextField(record, 312, 128, "t.txt");
    setTextField(record, 440, 256, "srv/t.txt");
    setTextField(record, 696, 256, "t.txt");
    const QByteArray window = TestRecords::window(Window, 8, 0x03, 0x04, "t.txt", {});
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

QByteArray chunk(quint8 flags, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, Window);
    record[19] = char(flags);
    record.replace(20, bytes.size(), bytes);
    return record;
}

QString lines(int count)
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("Zeile %1").arg(i);
    return all.join(QLatin1Char('\n'));
}

int kindOf(const bcallTyp &event)
{
    return quint8(event.bytes[18]);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TstTextEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gutterWidth_data();
    void gutterWidth();
    void gutterClicks();
    void lineCommands_data();
    void lineCommands();
    void keys_data();
    void keys();
    void overwriteMode_data();
    void overwriteMode();
    void search_data();
    void search();
    void searchMarksWithoutSearchingAgain();
    void searchInSelection();
    void replacing();
    void replaceAllIsOneStep();
    void cursorHistory();
    void cursorHistoryRestartKeepsTheReplaceableEntry();
    void rightClickMenuAndPresses();
    void designAndBlocking();
    void textThatCannotGoBackIsNotSaved();
    void textIsWrittenBackByteByByte_data();
    void textIsWrittenBackByteByByte();
    void savingLogsItsSteps_data();
    void savingLogsItsSteps();
    void copyThatCannotBeWrittenIsToldBeside_data();
    void copyThatCannotBeWrittenIsToldBeside();
    void oversizedTextIsShownButNotSaved();
    void overlongLineIsKeptAsItCame();
    void textArrivesChunkByChunk_data();
    void textArrivesChunkByChunk();
    void theSidewaysScrollBarFollowsTheWidestLine();
    void aNewWidthLaysOutNoLineAgain_data();
    void aNewWidthLaysOutNoLineAgain();
    void aTextArrivingLaysOutOnlyTheLinesInView();
    void bytesWithoutCharacterAreReported();
    void editsWhileComparing();
    void serverMarksReachTheGutter_data();
    void serverMarksReachTheGutter();
    void serverMarkIconIsTheEditsOwn_data();
    void serverMarkIconIsTheEditsOwn();
    void gutterMarginOfTheEdit_data();
    void gutterMarginOfTheEdit();
    void jumpJustAboveTheViewScrollsALine();
    void historyForwardShowsTheEntrysLastLineAtTheBottom();

private:
    // An editor on the record, with text loaded as the server sends it.
    TextEditor *open(quint8 options, const QString &text, const QByteArray &markIcon = QByteArray());
    void load(const QByteArray &bytes);
    // The text in chunks of at most 16,000 bytes, as a server sends a long one.
    void loadInChunks(const QByteArray &bytes);
    void place(int line, int column, int anchorLine = -1, int anchorColumn = -1);
    QPoint lineCentre(int line) const;

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<ZWQobject> m_record;
    std::unique_ptr<TextEditor> m_editor;
};

void TstTextEditor::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
}

void TstTextEditor::init()
{
    QApplication::clipboard()->clear();
}

void TstTextEditor::cleanup()
{
    m_editor.reset();
    m_record.reset();
}

TextEditor *TstTextEditor::open(quint8 options, const QString &text, const QByteArray &markIcon)
{
    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, editRecord(options, markIcon));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    m_editor = std::make_unique<TextEditor>(context, int(Window), edit);
    m_editor->setDataTransfer(edit);
    m_editor->applyDesign();
    m_editor->resize(400, 300);
    m_editor->show();
    load(text.toLatin1());
    return m_editor.get();
}

void TstTextEditor::load(const QByteArray &bytes)
{
    const auto record = ClientRecords::make(m_fixture->context(), chunk(5, bytes));
    QString message;
    QVERIFY(record);
    QVERIFY(m_editor->processDataRecord(*record, message));
}

void TstTextEditor::loadInChunks(const QByteArray &bytes)
{
    for (int offset = 0; offset < bytes.size(); offset += 16000) {
        const quint8 flags = quint8((offset == 0 ? 1 : 0) | (offset + 16000 >= bytes.size() ? 4 : 0));
        const auto record = ClientRecords::make(m_fixture->context(), chunk(flags, bytes.mid(offset, 16000)));
        QString message;
        QVERIFY(m_editor->processDataRecord(*record, message));
    }
}

void TstTextEditor::place(int line, int column, int anchorLine, int anchorColumn)
{
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    if (anchorLine > 0)
        cursor.setPosition(document->findBlockByNumber(anchorLine - 1).position() + anchorColumn);
    const int position = document->findBlockByNumber(line - 1).position() + column;
    cursor.setPosition(position, anchorLine > 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    m_editor->setTextCursor(cursor);
}

QPoint TstTextEditor::lineCentre(int line) const
{
    const QTextBlock block = m_editor->document()->findBlockByNumber(line - 1);
    const QRect rect = m_editor->cursorRect(QTextCursor(block));
    return QPoint(2, rect.center().y());
}

void TstTextEditor::gutterWidth_data()
{
    QTest::addColumn<quint8>("options");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("digits");

    QTest::newRow("neither numbers nor marks") << quint8(0) << 12 << 0;
    QTest::newRow("numbers, nine lines") << quint8(1) << 9 << 1;
    QTest::newRow("numbers, ten lines") << quint8(1) << 10 << 2;
    QTest::newRow("marks, empty text") << quint8(8) << 0 << 1;
    QTest::newRow("numbers, 5000 lines") << quint8(1) << 5000 << 4;
}

// The gutter has no width unless the edit asks for numbers or marks; else as many digits as
// the line count has; the room between the numbers and the text is the text's own margin.
void TstTextEditor::gutterWidth()
{
    QFETCH(quint8, options);
    QFETCH(int, lineCount);
    QFETCH(int, digits);
    TextEditor *editor = open(options, lines(lineCount));
    const int digit = ZWFontMetrics(m_fixture->context()->font(-14, -1)).digitWidth();
    const int expected = digits == 0 ? 0 : digits * digit + 3;
    QCOMPARE(editor->lineNumberAreaWidth(), expected);
    QCOMPARE(editor->viewport()->geometry().left(), editor->contentsRect().left() + expected);
    QCOMPARE(editor->lineNumberArea()->width(), expected);
    if (digits > 0) {
        // The numbers in a colour of their own: without design files both colours are black.
        QPalette colours = editor->lineNumberArea()->palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        editor->lineNumberArea()->setPalette(colours);
        const QImage painted = editor->lineNumberArea()->grab().toImage();
        const QRgb background = editor->lineNumberArea()->palette().color(QPalette::Window).rgb();
        bool numberDrawn = false;
        for (int y = 0; y < qMin(painted.height(), 40) && !numberDrawn; ++y) {
            for (int x = 0; x < painted.width(); ++x)
                numberDrawn = numberDrawn || painted.pixel(x, y) != background;
        }
        QVERIFY(numberDrawn);
    }
}

// A click on the cursor's line reports it once when the edit keeps marks; on another line it
// moves the cursor there; below the text to the last line.
void TstTextEditor::gutterClicks()
{
    TextEditor *editor = open(0x09, lines(20));
    QSignalSpy sent(editor, &TextEditor::sendEvent);
    place(3, 2);
    QTest::mouseClick(editor->lineNumberArea(), Qt::LeftButton, Qt::NoModifier, lineCentre(3));
    QCOMPARE(sent.count(), 1);
    const bcallTyp event = sent.first().first().value<bcallTyp>();
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, Window);
    setField<quint32>(expected, 12, 3);
    expected[16] = 8;
    expected[18] = 21;
    QCOMPARE(QByteArray(event.bytes, 368), expected);
    QTest::mouseClick(editor->lineNumberArea(), Qt::LeftButton, Qt::NoModifier, lineCentre(7));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(editor->textCursor().blockNumber(), 6);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
    QTest::mouseClick(editor->lineNumberArea(), Qt::LeftButton, Qt::NoModifier, lineCentre(1));
    QCOMPARE(editor->textCursor().blockNumber(), 0);
    // The right button does nothing in the gutter.
    QTest::mouseClick(editor->lineNumberArea(), Qt::RightButton, Qt::NoModifier, lineCentre(5));
    QCOMPARE(editor->textCursor().blockNumber(), 0);
    editor->processLineClick(-1);
    QCOMPARE(editor->textCursor().blockNumber(), 19);

    // Without marks a click on the cursor's line sends nothing.
    editor = open(0x01, lines(5));
    QSignalSpy quiet(editor, &TextEditor::sendEvent);
    place(2, 0);
    editor->processLineClick(2);
    QCOMPARE(quiet.count(), 0);
    // A blocked editor's gutter takes no clicks.
    editor->setBlocked(true);
    QTest::mouseClick(editor->lineNumberArea(), Qt::LeftButton, Qt::NoModifier, lineCentre(4));
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    editor->setBlocked(false);
    QTest::mouseClick(editor->lineNumberArea(), Qt::LeftButton, Qt::NoModifier, lineCentre(4));
    QCOMPARE(editor->textCursor().blockNumber(), 3);
}

void TstTextEditor::lineCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("cursor"); // line, column, optionally anchor line and column
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("after"); // line and column of the cursor

    const int ctrl = Qt::ControlModifier;
    const QString five = QStringLiteral("eins\nzwei\ndrei\nvier\nfuenf");
    QTest::newRow("tab at an odd column") << QStringLiteral("abcdef") << QList<int>{1, 3} << int(Qt::Key_Tab) << 0
                                          << QStringLiteral("abc def") << QList<int>{1, 4};
    QTest::newRow("tab at an even column") << QStringLiteral("abcdef") << QList<int>{1, 4} << int(Qt::Key_Tab) << 0
                                           << QStringLiteral("abcd  ef") << QList<int>{1, 6};
    QTest::newRow("tab over lines 2 to 4") << five << QList<int>{5, 0, 2, 2} << int(Qt::Key_Tab) << 0
                                           << QStringLiteral("eins\n  zwei\n  drei\n  vier\nfuenf")
                                           << QList<int>{5, 0};
    QTest::newRow("backtab five blanks") << QStringLiteral("     x") << QList<int>{1, 6} << int(Qt::Key_Backtab)
                                         << int(Qt::ShiftModifier) << QStringLiteral("    x") << QList<int>{1, 5};
    QTest::newRow("backtab four blanks") << QStringLiteral("    x") << QList<int>{1, 5} << int(Qt::Key_Backtab)
                                         << int(Qt::ShiftModifier) << QStringLiteral("  x") << QList<int>{1, 3};
    QTest::newRow("backtab without blanks") << QStringLiteral("x  y") << QList<int>{1, 4} << int(Qt::Key_Backtab)
                                            << int(Qt::ShiftModifier) << QStringLiteral("x  y") << QList<int>{1, 4};
    QTest::newRow("backtab over lines") << QStringLiteral("   a\nb  \n  c\nd") << QList<int>{3, 3, 1, 0}
                                        << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                        << QStringLiteral("  a\nb  \nc\nd") << QList<int>{3, 1};
    QTest::newRow("ctrl+d on the first line") << five << QList<int>{1, 2} << int(Qt::Key_D) << ctrl
                                              << QStringLiteral("\nzwei\ndrei\nvier\nfuenf") << QList<int>{1, 0};
    QTest::newRow("ctrl+d on another line") << five << QList<int>{2, 2} << int(Qt::Key_D) << ctrl
                                            << QStringLiteral("eins\ndrei\nvier\nfuenf") << QList<int>{2, 2};
    QTest::newRow("ctrl+d on an empty line") << QStringLiteral("a\n\nb") << QList<int>{2, 0} << int(Qt::Key_D) << ctrl
                                             << QStringLiteral("a\nb") << QList<int>{2, 0};
    QTest::newRow("ctrl+d on an empty last line") << QStringLiteral("a\n") << QList<int>{2, 0} << int(Qt::Key_D)
                                                  << ctrl << QStringLiteral("a\n") << QList<int>{2, 0};
    QTest::newRow("ctrl+d above a shorter line") << QStringLiteral("aaaa\nbbbbbbbbbbbb\naaaaaaa\nvier")
                                                 << QList<int>{2, 10} << int(Qt::Key_D) << ctrl
                                                 << QStringLiteral("aaaa\naaaaaaa\nvier") << QList<int>{2, 4};
    QTest::newRow("ctrl+d over the last line") << five << QList<int>{5, 1, 3, 2} << int(Qt::Key_D) << ctrl
                                               << QStringLiteral("eins\nzwei\n") << QList<int>{3, 0};
    QTest::newRow("copy up under a longer line") << QStringLiteral("langezeile\nab") << QList<int>{2, 2}
                                                 << int(Qt::Key_Up) << int(Qt::ControlModifier | Qt::AltModifier)
                                                 << QStringLiteral("langezeile\nab\nab") << QList<int>{2, 2};
    QTest::newRow("copy down") << QStringLiteral("eins\nzwei") << QList<int>{1, 3} << int(Qt::Key_Down)
                               << int(Qt::ControlModifier | Qt::AltModifier) << QStringLiteral("eins\neins\nzwei")
                               << QList<int>{2, 3};
    QTest::newRow("swap down") << five << QList<int>{2, 3} << int(Qt::Key_Down)
                               << int(Qt::ControlModifier | Qt::ShiftModifier)
                               << QStringLiteral("eins\ndrei\nzwei\nvier\nfuenf") << QList<int>{3, 3};
    QTest::newRow("swap up") << five << QList<int>{3, 1} << int(Qt::Key_Up)
                             << int(Qt::ControlModifier | Qt::ShiftModifier)
                             << QStringLiteral("eins\ndrei\nzwei\nvier\nfuenf") << QList<int>{3, 1};
    QTest::newRow("swap the last line up") << five << QList<int>{5, 2} << int(Qt::Key_Up)
                                           << int(Qt::ControlModifier | Qt::ShiftModifier)
                                           << QStringLiteral("eins\nzwei\ndrei\nfuenf\nvier") << QList<int>{5, 2};
    QTest::newRow("swap the last line down") << five << QList<int>{5, 2} << int(Qt::Key_Down)
                                             << int(Qt::ControlModifier | Qt::ShiftModifier) << five
                                             << QList<int>{5, 2};
    QTest::newRow("swap in a one-line text") << QStringLiteral("nur") << QList<int>{1, 1} << int(Qt::Key_Up)
                                             << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("nur")
                                             << QList<int>{1, 1};
    QTest::newRow("switch case to lower") << QStringLiteral("Abc") << QList<int>{1, 3, 1, 0} << int(Qt::Key_U) << ctrl
                                          << QStringLiteral("abc") << QList<int>{1, 3};
    QTest::newRow("switch case to upper") << QStringLiteral("aBC") << QList<int>{1, 3, 1, 0} << int(Qt::Key_U) << ctrl
                                          << QStringLiteral("ABC") << QList<int>{1, 3};
    QTest::newRow("shift+up extends by a line") << QStringLiteral("ab\ncd") << QList<int>{2, 1} << int(Qt::Key_Up)
                                                << int(Qt::ShiftModifier) << QStringLiteral("ab\ncd")
                                                << QList<int>{1, 1};
}

// Each command changes the text as one undo step and puts the cursor where the person expects.
void TstTextEditor::lineCommands()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, cursor);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(QList<int>, after);
    TextEditor *editor = open(0, text);
    if (cursor.size() == 4)
        place(cursor.at(0), cursor.at(1), cursor.at(2), cursor.at(3));
    else
        place(cursor.at(0), cursor.at(1));
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor->toPlainText(), expected);
    QCOMPARE(editor->textCursor().blockNumber() + 1, after.at(0));
    QCOMPARE(editor->textCursor().positionInBlock(), after.at(1));
    // The switched text is no longer selected: the next key types after it.
    if (key == Qt::Key_U)
        QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->sharedUndoStack()->count(), expected == text ? 0 : 1);
    if (expected != text) {
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), text);
    }
}

void TstTextEditor::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");

    QTest::newRow("shift+a types a capital") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QString()
                                             << QStringLiteral("abAcd");
    QTest::newRow("ctrl+shift+alt+z is no redo") << int(Qt::Key_Z)
                                                 << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)
                                                 << QString() << QStringLiteral("abZcd");
    QTest::newRow("ctrl+backspace deletes and pastes") << int(Qt::Key_Backspace) << int(Qt::ControlModifier)
                                                       << QStringLiteral("  XY ") << QStringLiteral("aXYcd");
    QTest::newRow("paste loses outer white space") << int(Qt::Key_V) << int(Qt::ControlModifier)
                                                   << QStringLiteral("  x  ") << QStringLiteral("abxcd");
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << QString() << QStringLiteral("abd");
    QTest::newRow("ctrl+y is no redo") << int(Qt::Key_Y) << int(Qt::ControlModifier) << QString()
                                       << QStringLiteral("abcd");
}

void TstTextEditor::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    TextEditor *editor = open(0, QStringLiteral("abcd"));
    if (!clipboard.isEmpty())
        QApplication::clipboard()->setText(clipboard);
    // An undone edit waits: a key that is no redo must leave it undone.
    place(1, 2);
    QTest::keyClick(editor, Qt::Key_Q);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("abcd"));
    place(1, 2);
    // The text a keyboard gives with Shift, which a synthetic key alone does not carry.
    const QString typed = key == Qt::Key_A || key == Qt::Key_Z ? QStringLiteral("AZ").mid(key == Qt::Key_Z, 1)
                                                               : QString();
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (!typed.isEmpty()) {
        editor->sharedUndoStack()->setIndex(0);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
        QApplication::sendEvent(editor, &press);
    }
    QCOMPARE(editor->toPlainText(), expected);
    // Whatever changed the text went through the undo stack.
    editor->sharedUndoStack()->setIndex(0);
    QCOMPARE(editor->toPlainText(), QStringLiteral("abcd"));
}

void TstTextEditor::overwriteMode_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inside the line replaces") << 1 << QStringLiteral("axcd\nef");
    QTest::newRow("on the last character") << 3 << QStringLiteral("abcx\nef");
    QTest::newRow("at the line end the break stays") << 4 << QStringLiteral("abcdx\nef");
}

void TstTextEditor::overwriteMode()
{
    QFETCH(int, column);
    QFETCH(QString, expected);
    TextEditor *editor = open(0, QStringLiteral("abcd\nef"));
    QTest::keyClick(editor, Qt::Key_Insert);
    QVERIFY(editor->overwriteMode());
    place(1, column);
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(editor->toPlainText(), expected);
    editor->sharedUndoStack()->setIndex(0);
    QCOMPARE(editor->toPlainText(), QStringLiteral("abcd\nef"));
    // Insert again: typing inserts once more.
    QTest::keyClick(editor, Qt::Key_Insert);
    QVERIFY(!editor->overwriteMode());
    place(1, 1);
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(editor->toPlainText(), QStringLiteral("axbcd\nef"));
}

void TstTextEditor::search_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("hitAt");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<int>("marked");

    // "Wort wort Wortlaut wort": hits at 0, 5, 10 (only without whole words), 19.
    QTest::newRow("forward") << 0 << 1 << 5 << false << 4;
    QTest::newRow("forward wraps round") << 0 << 20 << 0 << true << 4;
    QTest::newRow("case sensitive") << int(TextEditor::FindCaseSensitive) << 1 << 10 << false << 2;
    QTest::newRow("whole words") << int(TextEditor::FindWholeWords) << 6 << 19 << false << 3;
    QTest::newRow("backwards") << int(TextEditor::FindBackward) << 9 << 5 << false << 4;
    QTest::newRow("backwards wraps round") << int(TextEditor::FindBackward) << 0 << 19 << true << 4;
}

// Every option finds its hit; all hits are marked, forwards, whatever the direction; the
// wrap-around is shown.
void TstTextEditor::search()
{
    QFETCH(int, flags);
    QFETCH(int, from);
    QFETCH(int, hitAt);
    QFETCH(bool, wrapped);
    QFETCH(int, marked);
    TextEditor *editor = open(0, QStringLiteral("Wort wort Wortlaut wort"));
    place(1, from);
    QSignalSpy overlay(editor, qOverload<const QString &, bool, uint>(&TextEditor::notifyShowOverlayPicture));
    QSignalSpy scrolled(editor, &TextEditor::verticalScrollbarValueChanged);
    QVERIFY(editor->searchFor(QStringLiteral("Wort"), false, QString(), TextEditor::FindFlags(flags)));
    // A comparison editor beside it follows every search.
    QVERIFY(!scrolled.isEmpty());
    QCOMPARE(editor->textCursor().selectionStart(), hitAt);
    QCOMPARE(editor->textCursor().selectedText().toLower(), QStringLiteral("wort"));
    QCOMPARE(overlay.count(), wrapped ? 1 : 0);
    if (wrapped)
        QCOMPARE(overlay.first().first().toString(), QStringLiteral("refresh_col"));
    QCOMPARE(editor->searchHits().size(), marked);
    QCOMPARE(editor->markedPattern(), QStringLiteral("Wort"));

    // No hit at all: nothing selected, not even the earlier hit, and no marks.
    QVERIFY(!editor->searchFor(QStringLiteral("fehlt"), false, QString(), TextEditor::FindFlags(flags)));
    QVERIFY(!editor->textCursor().hasSelection());
    QVERIFY(editor->searchHits().isEmpty());
    QVERIFY(editor->markedPattern().isEmpty());
}

void TstTextEditor::searchMarksWithoutSearchingAgain()
{
    TextEditor *editor = open(0, QStringLiteral("ab ab ab"));
    QVERIFY(editor->searchFor(QStringLiteral("ab"), false, QString(), {}));
    const QList<QTextEdit::ExtraSelection> first = editor->searchHits();
    QCOMPARE(first.size(), 3);
    const QTextCursor cursor = editor->textCursor();
    editor->markSearchHits(QStringLiteral("ab"), {}, true);
    QCOMPARE(editor->textCursor(), cursor);
    QCOMPARE(editor->searchHits().first().cursor, first.first().cursor);
    const int shown = editor->extraSelections().size();
    QVERIFY(shown >= 3);
    QVERIFY(editor->searchFor(QStringLiteral("b a"), false, QString(), {}));
    QCOMPARE(editor->searchHits().size(), 2);
}

// Inside the range: hits wholly inside are marked and found, the last hit does not wrap; a
// range replace-all is one command.
void TstTextEditor::searchInSelection()
{
    TextEditor *editor = open(0, QStringLiteral("x x\nx x\nx x"));
    place(2, 3, 1, 2); // from "x" at 1:2 to the end of "x" at 2:3
    editor->initSearchFromSelection();
    QVERIFY(editor->searchInSelection());
    // The cursor stays where the selection ended; from the range's end the search starts at
    // its start.
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), 7);
    QVERIFY(editor->searchFor(QStringLiteral("x"), false, QString(), {}));
    QCOMPARE(editor->searchHits().size(), 3);
    QCOMPARE(editor->textCursor().selectionStart(), 2);
    QVERIFY(editor->searchFor(QStringLiteral("x"), false, QString(), {}));
    QVERIFY(editor->searchFor(QStringLiteral("x"), false, QString(), {}));
    QCOMPARE(editor->textCursor().selectionStart(), 6);
    QVERIFY(!editor->searchFor(QStringLiteral("x"), false, QString(), {}));
    // Backwards from the last hit of the range.
    QVERIFY(editor->searchFor(QStringLiteral("x"), false, QString(), TextEditor::FindBackward));
    QCOMPARE(editor->textCursor().selectionStart(), 4);
    // A hit replaced by the same text is a replacement all the same.
    const int unchanged = editor->sharedUndoStack()->count();
    QVERIFY(editor->searchFor(QStringLiteral("x"), true, QStringLiteral("x"), {}));
    QCOMPARE(editor->sharedUndoStack()->count(), unchanged + 1);
    QCOMPARE(editor->toPlainText(), QStringLiteral("x x\nx x\nx x"));

    const int steps = editor->sharedUndoStack()->count();
    editor->replace(QStringLiteral("x"), QStringLiteral("yy"), {}, true);
    QCOMPARE(editor->toPlainText(), QStringLiteral("x yy\nyy yy\nx x"));
    QCOMPARE(editor->sharedUndoStack()->count(), steps + 1);
    QCOMPARE(editor->sharedUndoStack()->command(steps)->childCount(), 1);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("x x\nx x\nx x"));
    QVERIFY(!editor->searchInSelection());

    // The selection button takes the cursor's line; an empty line makes an empty range and the
    // search goes over the whole text.
    QSignalSpy state(editor, &TextEditor::sendSelectionState);
    place(3, 1);
    editor->processToggleSelectionState();
    QCOMPARE(state.last().first().toBool(), true);
    QCOMPARE(editor->searchRange().selectedText(), QStringLiteral("x x"));
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), 11);
    editor->processToggleSelectionState();
    QCOMPARE(state.last().first().toBool(), false);
}

void TstTextEditor::replacing()
{
    TextEditor *editor = open(0, QStringLiteral("Haus HAUS haus"));
    // A selection that differs in case only is left alone.
    place(1, 4, 1, 0);
    editor->replace(QStringLiteral("haus"), QStringLiteral("baum"), {}, false);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Haus HAUS haus"));
    // Preserve case: capital first letter, and all capitals on a longer word.
    place(1, 0);
    editor->replace(QStringLiteral("haus"), QStringLiteral("baum"), TextEditor::FindPreserveCase, false);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Baum HAUS haus"));
    editor->replace(QStringLiteral("haus"), QStringLiteral("gebaeude"), TextEditor::FindPreserveCase, false);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Baum GEBAEUDE haus"));
    // Replace and find the next: the hit after the replaced one is selected.
    place(1, 0);
    editor->replaceSearchNext(QStringLiteral("baum"), QStringLiteral("ast"), {});
    QCOMPARE(editor->toPlainText(), QStringLiteral("ast GEBAEUDE haus"));
    editor->replaceSearchNext(QStringLiteral("haus"), QStringLiteral("dach"), {});
    QCOMPARE(editor->toPlainText(), QStringLiteral("ast GEBAEUDE dach"));
}

void TstTextEditor::replaceAllIsOneStep()
{
    TextEditor *editor = open(0, lines(300));
    place(150, 3);
    UndoStack *stack = editor->sharedUndoStack().data();
    editor->replace(QStringLiteral("zeile"), QStringLiteral("Reihe"), {}, true);
    QCOMPARE(editor->toPlainText(), lines(300).replace(QStringLiteral("Zeile"), QStringLiteral("Reihe")));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->command(0)->text(), QStringLiteral("alles Ersetzen"));
    QCOMPARE(editor->textCursor().blockNumber(), 149);
    QTest::keyClicks(editor, QStringLiteral("!"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), lines(300));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->toPlainText(), lines(300).replace(QStringLiteral("Zeile"), QStringLiteral("Reihe")));
    // Nothing to replace is a step all the same.
    editor->replace(QStringLiteral("fehlt"), QStringLiteral("x"), {}, true);
    QCOMPARE(stack->count(), 2);
}

// A load restarts the history with its newest entry alone; an entry that typing may replace stays
// replaceable, so the typing after the load moves it instead of adding a second one.
void TstTextEditor::cursorHistoryRestartKeepsTheReplaceableEntry()
{
    TextEditor *editor = open(0, lines(50));
    editor->addCursorPosition(editor->document()->findBlockByNumber(10).position(), false);
    editor->addCursorPosition(editor->document()->findBlockByNumber(20).position(), true);
    QSignalSpy stack(editor, &TextEditor::cursorPosStackChanged);
    editor->resetCursorHistory();
    QCOMPARE(editor->cursorHistory().size(), 1);
    QCOMPARE(editor->historyIndex(), 0);
    QCOMPARE(stack.last(), (QList<QVariant>{false, false}));
    editor->addCursorPosition(editor->document()->findBlockByNumber(30).position(), true);
    QCOMPARE(editor->cursorHistory().size(), 1);
    QCOMPARE(editor->historyIndex(), 0);
    QCOMPARE(stack.last(), (QList<QVariant>{false, false}));
}

// Jumps stay in the history, typing keeps one entry that follows it; at most ten entries.
void TstTextEditor::cursorHistory()
{
    TextEditor *editor = open(0, lines(200));
    QSignalSpy stack(editor, &TextEditor::cursorPosStackChanged);
    for (int line = 10; line <= 120; line += 10)
        editor->cursorRowChanged(line);
    QCOMPARE(editor->cursorHistory().size(), 10);
    QCOMPARE(editor->historyIndex(), 9);
    QCOMPARE(stack.last(), (QList<QVariant>{true, false}));
    for (int i = 0; i < 9; ++i)
        editor->undoCursorPosIndex();
    QCOMPARE(editor->historyIndex(), 0);
    QCOMPARE(editor->textCursor().blockNumber(), 29);
    QCOMPARE(stack.last(), (QList<QVariant>{false, true}));
    editor->undoCursorPosIndex();
    QCOMPARE(editor->textCursor().blockNumber(), 29);
    QTest::keyClick(editor, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(editor->textCursor().blockNumber(), 39);
    // A new jump drops the entries ahead.
    editor->cursorRowChanged(5);
    QCOMPARE(editor->cursorHistory().size(), 3);
    // Typing adds one entry that follows the cursor.
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QCOMPARE(editor->cursorHistory().size(), 4);
    QCOMPARE(editor->cursorHistory().last().position, editor->textCursor().position() - 1);
    QTest::keyClick(editor, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(editor->textCursor().blockNumber(), 4);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
    QTest::keyClick(editor, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(editor->textCursor().blockNumber(), 39);
}

// The right button opens the menu with what fits, and tells the server; so does the middle one.
void TstTextEditor::rightClickMenuAndPresses()
{
    TextEditor *editor = open(0, QStringLiteral("abc def"));
    QCOMPARE(editor->contextActions().size(), 9);
    QCOMPARE(editor->contextActions().at(0)->text(), m_fixture->context()->trl(54, 3));
    QCOMPARE(editor->contextActions().at(8)->text(), m_fixture->context()->trl(62, 3));
    QSignalSpy sent(editor, &TextEditor::sendEvent);
    QTest::mouseClick(editor->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 5));
    QTRY_VERIFY(editor->contextMenu()->isVisible());
    const QList<QAction *> actions = editor->contextActions();
    QCOMPARE(actions.at(2)->isEnabled(), false);
    QCOMPARE(actions.at(3)->isEnabled(), false);
    QCOMPARE(actions.at(6)->isEnabled(), false);
    QCOMPARE(actions.at(8)->isEnabled(), false);
    QCOMPARE(actions.at(5)->isEnabled(), true);
    editor->contextMenu()->hide();
    QCOMPARE(sent.count(), 1);
    const QByteArray record(sent.first().first().value<bcallTyp>().bytes, 368);
    QCOMPARE(int(record.at(16)), 8);
    QCOMPARE(int(record.at(17)), 3);
    QCOMPARE(int(record.at(36)), 2);
    QCOMPARE(int(record.at(38)), 1);
    QCOMPARE(TestRecords::field<double>(record, 80), 20.0);
    QCOMPARE(TestRecords::field<double>(record, 104), 5.0);
    QTest::mouseClick(editor->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 5));
    QCOMPARE(sent.count(), 2);
    QCOMPARE(int(sent.last().first().value<bcallTyp>().bytes[36]), 3);
    // The switch-case entry acts on the selection.
    place(1, 3, 1, 0);
    actions.at(8)->trigger();
    QCOMPARE(editor->toPlainText(), QStringLiteral("ABC def"));
    // A left click that moves the cursor is a jump in the history; it sends nothing (the text
    // became modified meanwhile, which was told).
    QCOMPARE(sent.count(), 3);
    QCOMPARE(kindOf(sent.last().first().value<bcallTyp>()), 1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor->width() - 60, 5));
    QCOMPARE(sent.count(), 3);
    QVERIFY(!editor->cursorHistory().isEmpty());
    // A click into the selection that drags nothing places the cursor there; the press leaves
    // the cursor where it was, so the click is no jump in the history.
    place(1, 3, 1, 0);
    const int entries = editor->cursorHistory().size();
    QTextCursor second(editor->document());
    second.setPosition(1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->cursorRect(second).center());
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), 1);
    QCOMPARE(editor->cursorHistory().size(), entries);
}

void TstTextEditor::designAndBlocking()
{
    TextEditor *editor = open(1, QStringLiteral("a\nb"));
    GlobalContext *context = m_fixture->context();
    QCOMPARE(editor->palette().color(QPalette::Active, QPalette::Base), context->colorModel().color(-55));
    QCOMPARE(editor->palette().color(QPalette::Text), context->colorModel().color(-60));
    QCOMPARE(editor->lineNumberArea()->textColor(), context->colorModel().color(-60));
    QVERIFY(editor->lineHeight() > 0);
    QCOMPARE(editor->lineHeight(), qRound(editor->document()->documentLayout()->blockBoundingRect(
                                          editor->document()->lastBlock()).height()));
    editor->setBlocked(true);
    QVERIFY(editor->isBlocked());
    QVERIFY(editor->lineNumberArea()->isMouseIgnored());
    QSignalSpy sent(editor, &TextEditor::sendEvent);
    QTest::mouseClick(editor->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(sent.count(), 0);
    editor->setBlocked(false);
    QVERIFY(!editor->lineNumberArea()->isMouseIgnored());
    // The pointer is the I-beam over a text that can be edited, the standard one else.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(editor, &enter);
    QCOMPARE(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    editor->setReadOnly(true);
    QApplication::sendEvent(editor, &enter);
    QCOMPARE(editor->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// A character without a byte in the server's code page is reported with its place; nothing is
// written or sent.
void TstTextEditor::textThatCannotGoBackIsNotSaved()
{
    TextEditor *editor = open(0, QStringLiteral("eins\nzwei"));
    place(2, 2);
    editor->insertText(QStringLiteral("\u0142"));
    QSignalSpy issues(editor, &TextEditor::showIssue);
    editor->save(false);
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.first().first().value<InteractionModel>();
    QVERIFY2(issue.getText().contains(QStringLiteral("Zeile 2, Spalte 3")), qPrintable(issue.getText()));
    QVERIFY2(issue.getText().contains(QStringLiteral("U+0142")), qPrintable(issue.getText()));
    QString reason;
    QVERIFY(!QFile::exists(editor->localCopyPath(editor->getFilePath(), &reason)));
    QVERIFY(editor->failedTasks().isEmpty());
    // Taken out again, the text saves.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    editor->save(false);
    QCOMPARE(issues.count(), 1);
    QFile copy(editor->localCopyPath(editor->getFilePath(), &reason));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("eins\nzwei"));
}

void TstTextEditor::textIsWrittenBackByteByByte_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no-break space") << QByteArray("a\xa0z");
    QTest::newRow("code page letters") << QByteArray("\xe4\xf6\xfc\xdf\xa4");
    QTest::newRow("tab and trailing blanks") << QByteArray("\tx  \n  ");
    QTest::newRow("empty last line") << QByteArray("a\n");
}

void TstTextEditor::textIsWrittenBackByteByByte()
{
    QFETCH(QByteArray, bytes);
    TextEditor *editor = open(0, QString());
    load(bytes);
    QSignalSpy issues(editor, &TextEditor::showIssue);
    editor->autosave();
    QCOMPARE(issues.count(), 0);
    QString reason;
    QFile copy(editor->autosavePath(&reason));
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(reason));
    QCOMPARE(copy.readAll(), bytes);
    copy.remove();
}

void TstTextEditor::savingLogsItsSteps_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("steps");
    const QString editor = QStringLiteral("Editor ") + QString::number(Window);
    QTest::newRow("save") << 0
                          << QStringList{editor + ": open file", editor + ": filled file", editor + ": closed file",
                                         editor + ": start task to transfer file to server."};
    QTest::newRow("autosave") << 1
                              << QStringList{editor + ": open file", editor + ": filled file",
                                             editor + ": closed file"};
    QTest::newRow("save under another name") << 2 << QStringList{editor + ": start task to transfer file to server."};
}

// The log shows how far a save came before it failed: opened, filled and closed, in order.
void TstTextEditor::savingLogsItsSteps()
{
    QFETCH(int, kind);
    QFETCH(QStringList, steps);
    TextEditor *editor = open(0, QStringLiteral("eins"));
    const int before = m_fixture->log().size();
    if (kind == 2)
        editor->saveFile(QStringLiteral("srv/anders.txt"));
    else
        editor->save(kind == 1);
    QStringList found;
    for (const QString &line : m_fixture->log().mid(before).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QStringLiteral("Editor ") + QString::number(Window) + QStringLiteral(": "));
        if (at >= 0)
            found << line.mid(at);
    }
    QCOMPARE(found.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(found.at(i).startsWith(steps.at(i)), qPrintable(found.join(QLatin1Char('|'))));
    QString reason;
    QFile::remove(editor->autosavePath(&reason));
}

void TstTextEditor::copyThatCannotBeWrittenIsToldBeside_data()
{
    QTest::addColumn<int>("kind"); // 0 save, 1 autosave, 2 save under another name
    QTest::newRow("save") << 0;
    QTest::newRow("autosave") << 1;
    QTest::newRow("save under another name") << 2;
}

// The local copy cannot be written (a folder stands where it goes): the person is told, beside
// the text they may type on in (an autosave comes a minute after the typing began), and nothing
// is sent.
void TstTextEditor::copyThatCannotBeWrittenIsToldBeside()
{
    QFETCH(int, kind);
    TextEditor *editor = open(0, QStringLiteral("eins"));
    QString reason;
    const QString autosave = editor->autosavePath(&reason);
    QVERIFY2(!autosave.isEmpty(), qPrintable(reason));
    const QString copy = autosave.left(autosave.size() - int(qstrlen(".krsautosave")));
    const QString target = kind == 1 ? autosave
                           : kind == 0 ? copy
                                       : QFileInfo(copy).absolutePath() + QStringLiteral("/srv~anders.txt");
    // A copy an earlier save wrote makes way for the folder.
    QFile::remove(target);
    QVERIFY(QDir().mkpath(target));
    const auto removeFolder = qScopeGuard([&target] { QDir(target).removeRecursively(); });
    QSignalSpy issues(editor, &TextEditor::showIssue);
    QSignalSpy sent(editor, &TextEditor::sendEvent);
    if (kind == 2)
        editor->saveFile(QStringLiteral("srv/anders.txt"));
    else
        editor->save(kind == 1);
    QCOMPARE(issues.size(), 1);
    const InteractionModel issue = issues.first().first().value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    QVERIFY2(issue.getText().contains(target)
                 && issue.getText().endsWith(QStringLiteral(" (Datei wurde nicht gespeichert)")),
             qPrintable(issue.getText()));
    QVERIFY(issue.isUnasked());
    QCOMPARE(sent.size(), 0);
    QCOMPARE(editor->transferWorker()->workingState(), DataTransferWorkerBase::Idle);
}

void TstTextEditor::oversizedTextIsShownButNotSaved()
{
    TextEditor *editor = open(0, QString());
    QSignalSpy issues(editor, &TextEditor::showIssue);
    // 200 MB in chunks of a line each.
    const QByteArray line = QByteArray(16000, 'x') + '\n';
    const int chunks = 200 * 1024 * 1024 / line.size();
    const auto first = ClientRecords::make(m_fixture->context(), chunk(1, line));
    const auto middle = ClientRecords::make(m_fixture->context(), chunk(0, line));
    const auto last = ClientRecords::make(m_fixture->context(), chunk(4, line));
    QString message;
    QVERIFY(editor->processDataRecord(*first, message));
    for (int i = 1; i < chunks - 1; ++i)
        QVERIFY(editor->processDataRecord(*middle, message));
    QVERIFY(editor->processDataRecord(*last, message));
    QVERIFY(editor->isContentComplete());
    QVERIFY(editor->isTextTooLarge());
    QVERIFY(editor->isReadOnly());
    QCOMPARE(issues.count(), 1);
    QVERIFY(editor->document()->characterCount() <= TextEditor::MaxTextBytes + 1);
    editor->save(false);
    QCOMPARE(issues.count(), 2);
    QVERIFY(issues.last().first().value<InteractionModel>().getText().contains(QStringLiteral("nicht gespeichert")));
    // A new text is an edit as before.
    load("klein");
    QVERIFY(!editor->isTextTooLarge());
    QVERIFY(!editor->isReadOnly());
}

// A line too long to lay out again for every key is refused as a whole, told once, and goes
// back unchanged; the lines around it are edited as any.
void TstTextEditor::overlongLineIsKeptAsItCame()
{
    TextEditor *editor = open(0, QString());
    const QByteArray line(TextEditor::MaxEditableLine + 10, 'y');
    loadInChunks("kurz\n" + line + "\nende");
    QVERIFY(editor->isContentComplete());
    QSignalSpy issues(editor, &TextEditor::showIssue);
    place(2, 5);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    place(3, 0);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(issues.count(), 1);
    QVERIFY(issues.first().first().value<InteractionModel>().getText().contains(QStringLiteral("Zeile 2")));
    QCOMPARE(editor->sharedUndoStack()->count(), 0);
    place(3, 4);
    QTest::keyClicks(editor, QStringLiteral("!"));
    editor->autosave();
    QString reason;
    QFile copy(editor->autosavePath(&reason));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), "kurz\n" + line + "\nende!");
    copy.remove();
}

void TstTextEditor::textArrivesChunkByChunk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chunkSize");

    QTest::newRow("many lines") << lines(3000).toLatin1() << 4000;
    QTest::newRow("a line end split between two chunks") << QByteArray("eins\r\nzwei\r\ndrei") << 5;
    QTest::newRow("a lone carriage return at a chunk's end") << QByteArray("eins\rzwei") << 5;
    QTest::newRow("code page letters") << QByteArray("\xe4\xf6\xfc\n\xdf\xa4") << 2;
    QTest::newRow("empty last line") << QByteArray("a\nb\n") << 2;
    QTest::newRow("a line over several chunks") << QByteArray("kurz\neine lange Zeile\nund\nmehr") << 3;
    QTest::newRow("a line over several chunks, carriage returns") << QByteArray("eins\rzwei lang\rdrei") << 3;
}

// A long text is laid into the document as its chunks arrive, not all at once at the last: the
// document holds the first chunk, then the whole lines that have arrived after every further
// chunk (a line that grew at each chunk would be laid out again at each), and in the end the
// whole text as sent.
void TstTextEditor::textArrivesChunkByChunk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, chunkSize);
    TextEditor *editor = open(0, QString());
    QTextCodec *codec = QTextCodec::codecForName("ISO-8859-15");
    const auto plainText = [](const QString &text) {
        QTextDocument reference;
        reference.setPlainText(text);
        return reference.toPlainText();
    };
    QSignalSpy changes(editor->document(), &QTextDocument::contentsChange);
    int firstShown = 0;
    for (int offset = 0; offset < bytes.size(); offset += chunkSize) {
        const bool last = offset + chunkSize >= bytes.size();
        const quint8 flags = quint8((offset == 0 ? 1 : 0) | (last ? 4 : 0));
        const auto record = ClientRecords::make(m_fixture->context(), chunk(flags, bytes.mid(offset, chunkSize)));
        QString message;
        QVERIFY(editor->processDataRecord(*record, message));
        QString arrived = codec->toUnicode(bytes.left(offset + chunkSize));
        // A carriage return may begin a line end whose line feed is still to come.
        if (!last && arrived.endsWith(QLatin1Char('\r')))
            arrived.chop(1);
        if (offset == 0) {
            firstShown = arrived.size();
        } else if (!last) {
            int end = arrived.size();
            while (end > firstShown && arrived.at(end - 1) != QLatin1Char('\n') && arrived.at(end - 1) != QLatin1Char('\r'))
                --end;
            arrived.truncate(end);
        }
        QCOMPARE(editor->document()->toPlainText(), plainText(arrived));
    }
    QVERIFY(editor->isContentComplete());
    int largest = 0;
    for (const QList<QVariant> &change : qAsConst(changes))
        largest = qMax(largest, change.at(2).toInt());
    int longestLine = 0;
    for (const QByteArray &line : bytes.split('\n'))
        longestLine = qMax(longestLine, line.size());
    // A change holds one chunk and the part of its first line that came before.
    QVERIFY2(largest <= chunkSize + longestLine + 1, qPrintable(QString::number(largest)));
    if (bytes.contains('\r'))
        return;
    editor->autosave();
    QString reason;
    QFile copy(editor->autosavePath(&reason));
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(reason));
    QCOMPARE(copy.readAll(), bytes);
    copy.remove();
}

// A letter typed at the end of the widest line of a long text widens what the view scrolls
// sideways over, and taken back narrows it again: the scroll bar follows the widest line the
// text now has, not the widest it ever had.
void TstTextEditor::theSidewaysScrollBarFollowsTheWidestLine()
{
    constexpr int Lines = 20000;
    QStringList made;
    for (int i = 0; i < Lines; ++i)
        made << QStringLiteral("var v%1(9,4); // %2").arg(10000 + i).arg(QString(60, QLatin1Char('w')));
    TextEditor *editor = open(0, QString());
    loadInChunks(made.join(QLatin1Char('\n')).toLatin1());
    QCoreApplication::processEvents();
    const QScrollBar *sideways = editor->horizontalScrollBar();
    place(Lines / 2, made.at(Lines / 2 - 1).size());
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    const int before = sideways->maximum();
    QVERIFY(before > 0);
    QTest::keyClicks(editor, QStringLiteral("xxxxxxxx"));
    QTRY_VERIFY(sideways->maximum() > before);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->document()->findBlockByNumber(Lines / 2 - 1).text(), made.at(Lines / 2 - 1));
    QTRY_COMPARE(sideways->maximum(), before);
}

void TstTextEditor::aNewWidthLaysOutNoLineAgain_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<quint8>("options");
    QTest::addColumn<int>("count");

    QTest::newRow("wider") << 600 << quint8(0) << 3000;
    QTest::newRow("narrower") << 250 << quint8(0) << 3000;
    // The hundredth line widens the gutter by a digit, which narrows the view.
    QTest::newRow("gutter widened by a line") << 400 << quint8(1) << 99;
}

// Without line wrap a new width of the view changes no line: the lines laid out already keep
// their layout (laying every line of a long text out anew took seconds, when its window got its
// size after the text or the gutter widened, and gave each line a layout object), and short
// lines still need no horizontal scrolling.
void TstTextEditor::aNewWidthLaysOutNoLineAgain()
{
    QFETCH(int, width);
    QFETCH(quint8, options);
    QFETCH(int, count);
    TextEditor *editor = open(options, lines(count));
    editor->viewport()->repaint();
    const QTextBlock first = editor->document()->firstBlock();
    QVERIFY(first.layout()->lineCount() > 0);
    const int viewWidth = editor->viewport()->width();
    if (width == editor->width()) {
        place(count, QStringLiteral("Zeile %1").arg(count).size());
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->document()->blockCount(), count + 1);
    } else {
        editor->resize(width, editor->height());
    }
    QVERIFY(editor->viewport()->width() != viewWidth);
    QVERIFY(first.layout()->lineCount() > 0);
    editor->viewport()->repaint();
    QCOMPARE(editor->horizontalScrollBar()->maximum(), 0);
}

// A long text arriving chunk by chunk lays out the lines in view and the last page at its end, not
// the last page of every chunk (which stayed laid out: for a capped text some 67,000 lines). Meanwhile
// the view scrolls to the lines that have arrived; once all are in, its end shows the last line at
// the bottom again.
void TstTextEditor::aTextArrivingLaysOutOnlyTheLinesInView()
{
    constexpr int Lines = 20000;
    constexpr int Chunk = 16000;
    QByteArray bytes;
    for (int i = 1; i <= Lines; ++i)
        bytes += "Zeile " + QByteArray::number(i) + ": wert = feld + 42;\n";
    TextEditor *editor = open(0, QString());
    editor->viewport()->repaint();
    const int page = editor->viewport()->height() / editor->fontMetrics().lineSpacing() + 1;
    for (int offset = 0; offset < bytes.size(); offset += Chunk) {
        const quint8 flags = quint8((offset == 0 ? 1 : 0) | (offset + Chunk >= bytes.size() ? 4 : 0));
        const auto record = ClientRecords::make(m_fixture->context(), chunk(flags, bytes.mid(offset, Chunk)));
        QString message;
        QVERIFY(editor->processDataRecord(*record, message));
        if (offset == 10 * Chunk)
            QVERIFY(editor->verticalScrollBar()->maximum() >= editor->blockCount() - page);
    }
    QCoreApplication::processEvents();
    editor->viewport()->repaint();
    QCOMPARE(editor->blockCount(), Lines + 1);
    int laidOut = 0;
    for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next())
        laidOut += block.layout()->lineCount() > 0 ? 1 : 0;
    // The first lines and the last, a page or two of each.
    QVERIFY2(laidOut <= 6 * page, qPrintable(QString::number(laidOut)));
    // Scrolled to its end, the view shows the last line at its bottom, not alone at its top.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    const QRect last = editor->cursorRect(QTextCursor(editor->document()->lastBlock()));
    QVERIFY2(last.bottom() <= editor->viewport()->height(), qPrintable(QString::number(last.bottom())));
    QVERIFY2(last.bottom() > editor->viewport()->height() - 2 * editor->fontMetrics().lineSpacing(),
             qPrintable(QString::number(last.bottom())));
}

// A byte the text's encoding does not know is told when the text arrives; the text with its
// stand-in character is not saved, so the server's byte is never replaced unseen.
void TstTextEditor::bytesWithoutCharacterAreReported()
{
    TextEditor *editor = open(0, QString());
    QSignalSpy issues(editor, &TextEditor::showIssue);
    QByteArray utf8 = TestRecords::record('s', 8, 20 + 7, 1);
    setField<quint32>(utf8, 8, Window);
    utf8[19] = 5;
    utf8.replace(20, 7, QByteArray("ok\n\xff\xfeok"));
    const auto record = ClientRecords::make(m_fixture->context(), utf8);
    QString message;
    QVERIFY(editor->processDataRecord(*record, message));
    QCOMPARE(issues.count(), 1);
    QCOMPARE(issues.first().first().value<InteractionModel>().type(), int(krsGlobals::Warning));
    editor->autosave();
    QCOMPARE(issues.count(), 2);
    QVERIFY(issues.last().first().value<InteractionModel>().getText().contains(QStringLiteral("Zeile 2, Spalte 1")));
    QString reason;
    QVERIFY(!QFile::exists(editor->autosavePath(&reason)));
}

// While the window compares, the person's edits go to the comparison's own stack, each undone
// there alone and each asking for a new comparison; the text's own stack is left alone.
void TstTextEditor::editsWhileComparing()
{
    TextEditor *editor = open(0, QStringLiteral("eins\nzwei"));
    QUndoStack diff;
    editor->setDiffUndoStack(&diff);
    editor->toggleDiffMode();
    QVERIFY(editor->isDiffMode());
    QSignalSpy compare(editor, &TextEditor::findDifferences);
    QSignalSpy dropRows(editor, &TextEditor::removeDiffRows);
    place(1, 4);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("einsab\nzwei"));
    QCOMPARE(diff.count(), 1);
    QCOMPARE(editor->sharedUndoStack()->count(), 0);
    QCOMPARE(compare.count(), 2);
    // Swapping lines while comparing is one step of the comparison's stack as well.
    QTest::keyClick(editor, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("zwei\neinsab"));
    QCOMPARE(diff.count(), 2);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("einsab\nzwei"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("eins\nzwei"));
    QCOMPARE(dropRows.count(), 0);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("einsab\nzwei"));
    editor->toggleDiffMode();
    QVERIFY(!editor->isDiffMode());
    QTest::keyClicks(editor, QStringLiteral("c"));
    QCOMPARE(editor->sharedUndoStack()->count(), 1);
}

void TstTextEditor::serverMarksReachTheGutter_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QList<int>>("marked");

    QByteArray mark = TestRecords::record('f', 13, 276);
    setField<quint32>(mark, 8, Window);
    mark[12] = char(30);
    setField<qint32>(mark, 16, 3);
    QTest::newRow("a mark set") << mark << QList<int>{2, 3};
    QByteArray unmark = mark;
    unmark[12] = char(31);
    setField<qint32>(unmark, 16, 2);
    QTest::newRow("a mark taken away") << unmark << QList<int>{};
    QByteArray list = TestRecords::record('s', 11, 4024);
    list[8] = char(1);
    setField<quint32>(list, 16, Window);
    setField<qint32>(list, 20, 2);
    setField<qint32>(list, 24, 4);
    setField<qint32>(list, 28, 5);
    QTest::newRow("a new list of marks") << list << QList<int>{4, 5};
}

// The server's marks show in the gutter as they come, not at its next repaint for another cause.
void TstTextEditor::serverMarksReachTheGutter()
{
    QFETCH(QByteArray, record);
    QFETCH(QList<int>, marked);
    TextEditor *editor = open(8, lines(5), "mark");
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QByteArray first = TestRecords::record('f', 13, 276);
    setField<quint32>(first, 8, Window);
    first[12] = char(30);
    setField<qint32>(first, 16, 2);
    const auto markFirst = ClientRecords::make(m_fixture->context(), first);
    QString message;
    QVERIFY(editor->processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(markFirst.get()), message));
    QCoreApplication::processEvents();
    PaintCounter counter;
    editor->lineNumberArea()->installEventFilter(&counter);
    const auto received = ClientRecords::make(m_fixture->context(), record);
    QVERIFY(received);
    if (auto *function = dynamic_cast<ZWQbcfeditfkt *>(received.get()))
        QVERIFY(editor->processEditFkt(*function, message));
    else
        QVERIFY(editor->processEditList(*received, message));
    QCOMPARE(editor->lineMarkMap().keys(3), marked);
    QTRY_VERIFY(counter.paints > 0);
}

void TstTextEditor::serverMarkIconIsTheEditsOwn_data()
{
    QTest::addColumn<QByteArray>("windowIcon");

    QTest::newRow("the window has an icon") << QByteArray("Fenster");
    QTest::newRow("the window has none") << QByteArray();
}

// Marked lines show the icon the edit names for its marks, never the window's icon.
void TstTextEditor::serverMarkIconIsTheEditsOwn()
{
    QFETCH(QByteArray, windowIcon);
    QByteArray record = editRecord(8, "Merker");
    setTextField(record, 1408, 32, windowIcon);
    m_record = ClientRecords::make(m_fixture->context(), record);
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    QVERIFY(edit);
    m_editor = std::make_unique<TextEditor>(m_fixture->context(), int(Window), edit);
    m_editor->setDataTransfer(edit);
    QCOMPARE(m_editor->markIcons().value(3), QStringLiteral("Merker"));
}

void TstTextEditor::gutterMarginOfTheEdit_data()
{
    QTest::addColumn<double>("millimetres");

    QTest::newRow("none") << 0.0;
    QTest::newRow("negative") << -3.0;
    QTest::newRow("two") << 2.0;
    QTest::newRow("a hundred and fifty") << 150.0;
}

// The edit's gutter margin stands on both sides of the numbers, whatever positive width it has.
void TstTextEditor::gutterMarginOfTheEdit()
{
    QFETCH(double, millimetres);
    GlobalContext *context = m_fixture->context();
    m_record = ClientRecords::make(context, editRecord(1, QByteArray(), millimetres));
    auto *edit = dynamic_cast<ZWQbcfedit *>(m_record.get());
    QVERIFY(edit);
    m_editor = std::make_unique<TextEditor>(context, int(Window), edit);
    m_editor->setDataTransfer(edit);
    const int margin = millimetres > 0 ? context->mmToPixelX(millimetres) : 0;
    QCOMPARE(m_editor->gutterMargin(), margin);
    const int digit = ZWFontMetrics(context->font(-14, -1)).digitWidth();
    QCOMPARE(m_editor->lineNumberAreaWidth(), digit + 3 + 2 * margin);
}

// A jump to the line right above the view brings it in at the top; one far away is centred.
void TstTextEditor::jumpJustAboveTheViewScrollsALine()
{
    TextEditor *editor = open(1, lines(200));
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    const auto top = [editor]() { return editor->cursorForPosition(QPoint(0, 0)).blockNumber(); };
    editor->verticalScrollBar()->setValue(50);
    QCOMPARE(top(), 50);
    editor->cursorRowChanged(50);
    QCOMPARE(editor->textCursor().blockNumber(), 49);
    QCOMPARE(top(), 49);
    editor->cursorRowChanged(150);
    QVERIFY(top() < 149);
    QVERIFY(top() > 100);
}

// Going forward in the cursor history, the last line the entry's view held (counted over the
// whole window, its scroll bar included) stands at the bottom of the view.
void TstTextEditor::historyForwardShowsTheEntrysLastLineAtTheBottom()
{
    TextEditor *editor = open(0, QString(300, QLatin1Char('w')) + QLatin1Char('\n') + lines(200));
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTRY_VERIFY(editor->horizontalScrollBar()->isVisible());
    editor->cursorRowChanged(10);
    editor->cursorRowChanged(120);
    editor->undoCursorPosIndex();
    QCOMPARE(editor->textCursor().blockNumber(), 9);
    editor->redoCursorPosIndex();
    QCOMPARE(editor->textCursor().blockNumber(), 119);
    const int lineHeight = qRound(editor->document()->documentLayout()->blockBoundingRect(
        editor->document()->firstBlock()).height());
    const int bottomLine = editor->height() / lineHeight + editor->cursorHistory().at(1).firstLine - 1;
    const int fitting = editor->viewport()->height() / lineHeight;
    QCOMPARE(editor->cursorForPosition(QPoint(0, 0)).blockNumber(), bottomLine - fitting);
}

KRS_TEST_MAIN(TstTextEditor)

#include "tst_texteditor.moc"
