#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/linenumberarea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <memory>

// The script editor's gutter and text as the screen shows them after real keys: a key repaints
// the gutter only where its lines moved, and of the text only the line whose colours changed, so
// what the screen shows must stay what gutter and view paint anew, numbers and marks moved with
// the lines, every line in its colours.
namespace {

constexpr quint32 GutterScript = 131;
constexpr int DebugLine = 12;

QString gutterSource()
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("var wert%1(9,2); // Zeile %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// The top of a widget as the screen shows it: the horizontal scroll bar, once shown, covers the
// gutter's foot.
QImage onScreen(QWidget *widget, int height)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, topLeft.x(), topLeft.y(), widget->width(), height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The script editor of an edit record, built as the client builds it, 520 × 420 pixels.
struct ScriptEditor
{
    ScriptEditor(GlobalContext *context, const QByteArray &editRecord)
        : record(ClientRecords::make(context, editRecord)),
          edit(dynamic_cast<ZWQbcfedit *>(record.get())),
          editor(context, int(GutterScript), edit, nullptr, nullptr)
    {
        editor.setDataTransfer(edit);
        editor.applyDesign();
        editor.applyFont();
        editor.resize(520, 420);
    }
    const std::unique_ptr<ZWQobject> record;
    ZWQbcfedit *const edit;
    AbfragenEditor editor;
};

QImage paintedAnew(QWidget *widget, int height)
{
    return widget->grab(QRect(0, 0, widget->width(), height)).toImage().convertToFormat(QImage::Format_RGB32);
}

// The keys that reached the editor, Shift and Control left out: the X server hands them on in
// their own time, which a loaded machine stretches.
class GutterKeyCount : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control)
                ++presses;
        }
        return false;
    }
};

// The presses a step of the table sends.
int pressesOf(const QString &key)
{
    return key.startsWith(QLatin1String("type:")) ? key.size() - 5 : 1;
}

} // namespace

class TstScriptGutterScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void gutterFollowsKeys_data();
    void gutterFollowsKeys();
    void longCurrentLineIsHighlightedWhole();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    ScreenInput m_screen{QStringLiteral("scriptgutter_")};
};

void TstScriptGutterScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::Keyboard);
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
    // A blinking cursor would be on the screen or not, as the blink stood.
    QApplication::setCursorFlashTime(0);
}

void TstScriptGutterScreen::cleanupTestCase()
{
    m_fixture.reset();
}

void TstScriptGutterScreen::gutterFollowsKeys_data()
{
    // Keys: "type:" text, "tap:" a key, "ctrl:" a key with Control.
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("markLine");
    QTest::addColumn<int>("lineCount");

    const QString wide = QStringLiteral("type:") + QString(140, QLatin1Char('w'));
    QTest::newRow("line break above the mark") << 5 << QStringList{"tap:Return"} << DebugLine + 1 << 41;
    QTest::newRow("lines joined above the mark") << 5 << QStringList{"tap:Delete"} << DebugLine - 1 << 39;
    QTest::newRow("line break undone") << 5 << QStringList{"tap:Return", "ctrl:z"} << DebugLine << 40;
    QTest::newRow("line break below the mark") << 20 << QStringList{"tap:Return"} << DebugLine << 41;
    QTest::newRow("typed past the right edge") << 5 << QStringList{wide} << DebugLine << 40;
    QTest::newRow("line break after scrolling sideways")
        << 5 << QStringList{wide, "tap:Return"} << DebugLine + 1 << 41;
    QTest::newRow("typed past the edge on the marked line")
        << DebugLine << QStringList{wide, "tap:BackSpace"} << DebugLine << 40;
    // Keys that change one line's colours and leave the lines where they are.
    QTest::newRow("typed before the code of a line") << 7 << QStringList{"tap:Home", "type:x = 12; "} << DebugLine << 40;
    QTest::newRow("typed in the comment of the marked line") << DebugLine << QStringList{"type: if"} << DebugLine << 40;
    QTest::newRow("string opened and closed")
        << 9 << QStringList{"tap:Home", "type:'a", "type:b' "} << DebugLine << 40;
    QTest::newRow("key taken back") << 9 << QStringList{"tap:Home", "type:q", "tap:BackSpace"} << DebugLine << 40;
    QTest::newRow("comment opened over lines below")
        << 6 << QStringList{"tap:Home", "type:/*"} << DebugLine << 40;
}

void TstScriptGutterScreen::gutterFollowsKeys()
{
    QFETCH(int, line);
    QFETCH(QStringList, keys);
    QFETCH(int, markLine);
    QFETCH(int, lineCount);
    GlobalContext *context = m_fixture->context();
    // Line numbers and debug marks; the debug position hides its line's number.
    QByteArray editRecord = EditRecords::edit(GutterScript, 1, 0x01 | 0x04, "zeilen.vlt", "quellen/zeilen.vlt");
    TestRecords::setTextField(editRecord, 248, 32, "position");
    ScriptEditor script(context, editRecord);
    AbfragenEditor &editor = script.editor;
    QVERIFY(ScreenInput::showActive(&editor));
    QString error;
    const QString source = gutterSource();
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(GutterScript, 1, 5, source.toLatin1()));
    QVERIFY(editor.processDataRecord(*chunk, error));
    QByteArray position = TestRecords::record('f', 13, 276);
    position[12] = char(19);
    TestRecords::setField<qint32>(position, 16, DebugLine);
    const auto debugPosition = ClientRecords::make(context, position);
    QVERIFY(editor.processEditFkt(*dynamic_cast<ZWQbcfeditfkt *>(debugPosition.get()), error));
    QVERIFY(editor.lineMarkMap().contains(DebugLine, AbfragenEditor::DebugPosition));

    QTextCursor at(editor.document()->findBlockByNumber(line - 1));
    at.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(at);
    editor.setFocus();
    QTRY_VERIFY(editor.hasFocus());
    // The highlight pass follows a short pause after each key and scroll.
    auto *highlightTimer = editor.findChild<QTimer *>(QStringLiteral("ScrollbarTimer"));
    QVERIFY(highlightTimer);
    const auto settle = [&editor, highlightTimer] {
        if (!QTest::qWaitFor([highlightTimer] { return !highlightTimer->isActive(); }, 30000))
            return false;
        // The paints it and the keys asked for.
        QCoreApplication::sendPostedEvents();
        return editor.hasFocus();
    };
    QVERIFY(settle());
    GutterKeyCount arrived;
    editor.installEventFilter(&arrived);
    int sent = 0;
    const int horizontal = editor.horizontalScrollBar()->value();
    for (const QString &key : qAsConst(keys)) {
        const QString what = key.section(QLatin1Char(':'), 1);
        if (key.startsWith(QLatin1String("type:"))) {
            QVERIFY(m_screen.keyboard().type(what));
        } else if (key.startsWith(QLatin1String("ctrl:")))
            QVERIFY(m_screen.keyboard().tapWithControl(qPrintable(what)));
        else
            QVERIFY(m_screen.keyboard().tap(qPrintable(what)));
        sent += pressesOf(key);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.presses, sent, 30000);
        // The line runs past the right edge: the view scrolls sideways.
        if (what.size() > 100)
            QVERIFY(editor.horizontalScrollBar()->value() > horizontal);
    }
    QCOMPARE(editor.blockCount(), lineCount);
    if (keys.contains(QStringLiteral("ctrl:z")))
        QCOMPARE(editor.toPlainText(), source);
    QCOMPARE(editor.lineMarkMap().keys(AbfragenEditor::DebugPosition), (QList<int>{markLine}));

    // Settled, the screen beside the lines shows what the gutter paints anew.
    QVERIFY(settle());
    QWidget *gutter = editor.lineNumberArea();
    const int height = editor.viewport()->height();
    const QImage shown = onScreen(gutter, height);
    const QImage painted = paintedAnew(gutter, height);
    const QString shot = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(m_screen.keep(&editor, shot));
    QCOMPARE(shown.size(), painted.size());
    QVERIFY2(shown == painted, "the gutter on the screen is not what it paints for these lines");
    // The cursor is drawn steadily, so the screen and a fresh paint show it alike.
    QWidget *view = editor.viewport();
    const QImage text = onScreen(view, height);
    QCOMPARE(text.size(), paintedAnew(view, height).size());
    QVERIFY2(text == paintedAnew(view, height), "the text on the screen is not what the view paints for it");
}

void TstScriptGutterScreen::longCurrentLineIsHighlightedWhole()
{
    // The editor paints the current line's highlight of a long line itself: on the screen as
    // the toolkit's full-width selection would paint it, and moved with the cursor.
    GlobalContext *context = m_fixture->context();
    ScriptEditor script(context, EditRecords::edit(GutterScript, 1, 0x01, "lang.vlt", "quellen/lang.vlt"));
    AbfragenEditor &editor = script.editor;
    QVERIFY(ScreenInput::showActive(&editor));
    constexpr int LongLine = 8;
    QStringList lines = gutterSource().split(QLatin1Char('\n'));
    lines[LongLine - 1] = QStringLiteral("x = 1; ").repeated(TextEditor::OwnHighlightLength / 7 + 1);
    QString error;
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(GutterScript, 1, 5, lines.join('\n').toLatin1()));
    QVERIFY(editor.processDataRecord(*chunk, error));
    QTextCursor at(editor.document()->findBlockByNumber(LongLine - 2));
    editor.setTextCursor(at);
    editor.setFocus();
    QTRY_VERIFY(editor.hasFocus());
    QWidget *view = editor.viewport();
    const auto currentLine = [&editor] {
        for (const QTextEdit::ExtraSelection &selection : editor.extraSelections()) {
            if (selection.format.hasProperty(TextEditor::OwnHighlightProperty)
                || selection.format.hasProperty(QTextFormat::FullWidthSelection))
                return selection;
        }
        return QTextEdit::ExtraSelection();
    };
    // The long line's horizontal scroll bar takes the view's foot once the line is laid out.
    const auto shownAsPainted = [view] {
        return QTest::qWaitFor([view] {
            QCoreApplication::sendPostedEvents();
            return onScreen(view, view->height()) == paintedAnew(view, view->height());
        }, 30000);
    };
    // Down into the long line, up out of it and down again: what the screen shows is the line
    // highlighted whole, and no highlight left behind.
    for (const auto &[key, line] : {std::pair<const char *, int>{"Down", LongLine}, {"Up", LongLine - 1}, {"Down", LongLine}}) {
        QVERIFY(m_screen.keyboard().tap(key));
        QTRY_COMPARE_WITH_TIMEOUT(editor.textCursor().blockNumber() + 1, line, 30000);
        const QTextEdit::ExtraSelection selection = currentLine();
        QCOMPARE(selection.cursor.blockNumber() + 1, line);
        QCOMPARE(selection.format.boolProperty(TextEditor::OwnHighlightProperty), line == LongLine);
        QVERIFY2(shownAsPainted(), key);
    }
    QVERIFY(m_screen.keep(&editor, QStringLiteral("long_current_line")));

    // The toolkit's own full-width selection of that line paints the same pixels.
    const int height = view->height();
    const QImage own = paintedAnew(view, height);
    QList<QTextEdit::ExtraSelection> selections = editor.extraSelections();
    for (QTextEdit::ExtraSelection &selection : selections) {
        if (selection.format.boolProperty(TextEditor::OwnHighlightProperty)) {
            selection.format.clearProperty(TextEditor::OwnHighlightProperty);
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        }
    }
    editor.setExtraSelections(selections);
    QVERIFY(own == paintedAnew(view, height));
    editor.setExtraSelections({});
    QVERIFY(own != paintedAnew(view, height));
}

KRS_TEST_MAIN_XVFB(TstScriptGutterScreen)
#include "tst_scriptgutterscreen.moc"
