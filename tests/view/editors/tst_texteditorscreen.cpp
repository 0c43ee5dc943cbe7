#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestconnection.h"
#include "xvfbdisplay.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/editor.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/windows/interactivewindowheader.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCodec>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace {

using TestRecords::setField;

constexpr quint32 ScreenEdit = 120;
constexpr quint32 DragEdit = 121;

// Keys held together, as a person presses Ctrl+Shift+Down: the shared keyboard holds one
// modifier at most.
class ChordKeys
{
public:
    bool open(QString *reason)
    {
        if (!m_x.load(reason))
            return false;
        m_toKeycode = m_x.x11<unsigned char (*)(void *, unsigned long)>("XKeysymToKeycode");
        m_fakeKey = m_x.xtest<int (*)(void *, unsigned int, int, unsigned long)>("XTestFakeKeyEvent");
        if (!m_toKeycode || !m_fakeKey) {
            *reason = QStringLiteral("X11 or XTest entry points missing");
            return false;
        }
        return m_x.connect(reason);
    }
    // Keysyms: the modifiers first, the key last.
    bool press(const QList<unsigned long> &keysyms)
    {
        for (unsigned long keysym : keysyms)
            m_fakeKey(m_x.display(), m_toKeycode(m_x.display(), keysym), 1, 0);
        for (int i = keysyms.size() - 1; i >= 0; --i)
            m_fakeKey(m_x.display(), m_toKeycode(m_x.display(), keysyms.at(i)), 0, 0);
        m_x.sync();
        QTest::qWait(60);
        return true;
    }

private:
    XTestConnection m_x;
    unsigned char (*m_toKeycode)(void *, unsigned long) = nullptr;
    int (*m_fakeKey)(void *, unsigned int, int, unsigned long) = nullptr;
};

constexpr unsigned long Control = 0xffe3;
constexpr unsigned long Shift = 0xffe1;
constexpr unsigned long Alt = 0xffe9;
constexpr unsigned long Up = 0xff52;
constexpr unsigned long Down = 0xff54;
constexpr unsigned long Left = 0xff51;
constexpr unsigned long Right = 0xff53;
constexpr unsigned long KeyZ = 0x7a;

QByteArray screenEditRecord(quint8 saveKey)
{
    TestRecords::HeaderButton save;
    save.flags = 0x08;
    save.image = "Speichern";
    save.text = "Text speichern";
    save.key = saveKey;
    // line numbers
    return EditRecords::edit(ScreenEdit, 0, 0x01, "lang.txt", "texte/lang.txt", {save});
}

QByteArray screenFunction(quint8 function, qint32 line = 0)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    setField<quint32>(record, 8, ScreenEdit);
    record[12] = char(function);
    setField<qint32>(record, 16, line);
    return record;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TstTextEditorScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void personEditsALongText();
    void dragMovesTextInOneStep();

private:
    void keep(const QString &name);
    // The point in the gutter (or the text) on the line's middle.
    QPoint lineAt(TextEditor *editor, int line, int x) const;

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    ScreenInput m_screen{QStringLiteral("texteditor_")};
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    ChordKeys m_chords;
};

void TstTextEditorScreen::initTestCase()
{
    QString reason;
    if (!m_screen.open(ScreenInput::PointerAndKeyboard, &reason) || !m_chords.open(&reason))
        QSKIP(qPrintable(reason));
    qRegisterMetaType<TransferTask>();
    m_login = std::make_unique<TestServerLogin>(ContextFixture::basePath(m_base.path()));
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
}

void TstTextEditorScreen::cleanupTestCase()
{
    m_files.reset();
    m_login.reset();
}

void TstTextEditorScreen::keep(const QString &name)
{
    // Longer than the sign of a search that wrapped around (400 ms) stays over the text.
    QVERIFY(m_screen.keep(m_login->view()->window(), name, 500));
}

QPoint TstTextEditorScreen::lineAt(TextEditor *editor, int line, int x) const
{
    const QRect rect = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(line - 1)));
    return QPoint(x, rect.center().y());
}

// A person opens a text of 5,000 lines, types, replaces all and takes it back and again,
// searches with every option, swaps and copies lines, walks the cursor history, clicks a line
// number and saves with Ctrl+S: the server receives the text byte by byte.
void TstTextEditorScreen::personEditsALongText()
{
    TestServerSession &session = *m_login->session;
    const KeyModel &keys = m_login->context()->keyModel();
    quint8 saveCode = 0;
    for (int code = 36; code <= 54 && !saveCode; ++code) {
        if (keys.key(code) == Qt::Key_S && keys.modifiers(code) == int(Qt::ControlModifier))
            saveCode = quint8(code);
    }
    QVERIFY(saveCode);
    QByteArray text;
    for (int line = 1; line <= 5000; ++line)
        text += "Zeile " + QByteArray::number(line) + ": alpha beta Gamma \xe4\xf6\xfc \xa4\n";
    QList<QByteArray> records{EditRecords::arrangement(2, 0, 0, 0, 0), screenEditRecord(saveCode)};
    records << EditRecords::chunks(ScreenEdit, text) << EditRecords::arrangement(1, 1, 1, 1, ScreenEdit)
            << EditRecords::showAll();
    session.sendRecords(records);
    QWidget *top = m_login->view()->window();
    top->resize(1000, 700);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(ScreenEdit), 30000);
    Editor *window = m_login->view()->windows().value(ScreenEdit)->findChild<Editor *>();
    QVERIFY(window);
    TextEditor *editor = window->textEditor();
    QTRY_VERIFY_WITH_TIMEOUT(editor->isContentComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), 30000);
    QCOMPARE(editor->blockCount(), 5001);
    QVERIFY(editor->lineNumberAreaWidth() > 0);
    keep(QStringLiteral("1_opened"));

    // Click into line 3 after "Zeile 3" and type.
    m_screen.clickAt(editor->viewport(),
                     editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(2))).center());
    QTRY_VERIFY(editor->hasFocus());
    QTextCursor at(editor->document()->findBlockByNumber(2));
    editor->setTextCursor(at);
    QVERIFY(m_keyboard.type(QStringLiteral("Neu ")));
    QTRY_COMPARE(editor->document()->findBlockByNumber(2).text().left(10), QStringLiteral("Neu Zeile "));
    keep(QStringLiteral("2_typed"));

    // Replace all (as the search bar asks the editor), take it back with Ctrl+Z and redo it.
    editor->replace(QStringLiteral("beta"), QStringLiteral("BETA"), {}, true);
    QCOMPARE(editor->toPlainText().count(QStringLiteral("BETA")), 5000);
    QVERIFY(m_chords.press({Control, KeyZ}));
    QTRY_COMPARE(editor->toPlainText().count(QStringLiteral("beta")), 5000);
    QVERIFY(editor->document()->findBlockByNumber(2).text().startsWith(QStringLiteral("Neu ")));
    m_chords.press({Control, Shift, KeyZ});
    QTRY_COMPARE(editor->toPlainText().count(QStringLiteral("BETA")), 5000);
    keep(QStringLiteral("3_replaced"));

    // Search with every option from the start of line 10.
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(9)));
    QVERIFY(editor->searchFor(QStringLiteral("gamma"), false, QString(), {}));
    QCOMPARE(editor->textCursor().blockNumber(), 9);
    QVERIFY(!editor->searchFor(QStringLiteral("gamma"), false, QString(), TextEditor::FindCaseSensitive));
    QVERIFY(editor->searchFor(QStringLiteral("Zeile 12:"), false, QString(), TextEditor::FindWholeWords));
    QCOMPARE(editor->textCursor().blockNumber(), 11);
    QVERIFY(!editor->searchFor(QStringLiteral("eile"), false, QString(), TextEditor::FindWholeWords));
    QVERIFY(editor->searchFor(QStringLiteral("Zeile 4999"), false, QString(), TextEditor::FindBackward));
    QCOMPARE(editor->textCursor().blockNumber(), 4998);
    QCOMPARE(editor->searchHits().size(), 1);
    editor->moveCursorToPos(20, 0);
    editor->replace(QStringLiteral("gamma"), QStringLiteral("delta"), TextEditor::FindPreserveCase, false);
    QCOMPARE(editor->document()->findBlockByNumber(19).text(), QStringLiteral("Zeile 20: alpha BETA Delta \u00e4\u00f6\u00fc \u20ac"));
    keep(QStringLiteral("4_searched"));

    // Swap line 20 down and copy it up, with the keys.
    m_chords.press({Control, Shift, Down});
    QTRY_COMPARE(editor->document()->findBlockByNumber(20).text().left(9), QStringLiteral("Zeile 20:"));
    QCOMPARE(editor->document()->findBlockByNumber(19).text().left(9), QStringLiteral("Zeile 21:"));
    m_chords.press({Control, Alt, Up});
    QTRY_COMPARE(editor->blockCount(), 5002);
    QCOMPARE(editor->document()->findBlockByNumber(20).text(), editor->document()->findBlockByNumber(21).text());
    keep(QStringLiteral("5_lines"));

    // A click on line number 4 goes there; Alt+Left comes back, Alt+Right goes again.
    const int before = editor->textCursor().blockNumber();
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(1)));
    editor->addCursorPosition(editor->textCursor().position(), false);
    m_screen.clickAt(editor->lineNumberArea(), lineAt(editor, 4, 3));
    QTRY_COMPARE(editor->textCursor().blockNumber(), 3);
    m_chords.press({Alt, Left});
    QTRY_COMPARE(editor->textCursor().blockNumber(), 1);
    m_chords.press({Alt, Right});
    QTRY_COMPARE(editor->textCursor().blockNumber(), 3);
    Q_UNUSED(before)
    keep(QStringLiteral("6_history"));

    // Ctrl+S presses the header's save button; the server asks for the save, the text arrives.
    auto *header = m_login->view()->windows().value(ScreenEdit)->findChild<InteractiveWindowHeader *>();
    QVERIFY(header);
    QSignalSpy pressed(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    QVERIFY(m_keyboard.tapWithControl("s"));
    QTRY_COMPARE(pressed.count(), 1);
    // The key pressed the button; the next letters still go into the text.
    QTRY_VERIFY(editor->hasFocus());
    const int typedLine = editor->textCursor().blockNumber();
    QVERIFY(m_keyboard.type(QStringLiteral("nach ")));
    QTRY_VERIFY(editor->document()->findBlockByNumber(typedLine).text().contains(QStringLiteral("nach ")));
    const QString plain = editor->toPlainText();
    session.sendRecord(screenFunction(16));
    const QByteArray wanted = QTextCodec::codecForName("ISO-8859-15")->fromUnicode(plain);
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_server.path() + QStringLiteral("/lang.txt")), wanted, 30000);
    session.sendRecord(screenFunction(18));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->sharedUndoStack()->isModified(), 30000);
    keep(QStringLiteral("7_saved"));
}

// A person drags the selected word to the end of the next line with the real pointer, once as
// the text stands, once while it is compared with another and once with the middle button: each
// move is one undo step, while comparing one of the comparison's stack alone. Dropped inside
// itself, the word is moved into its own place: the text reads as before, yet it is one step and
// the server hears of a change.
void TstTextEditorScreen::dragMovesTextInOneStep()
{
    GlobalContext *context = m_login->context();
    const auto record =
        ClientRecords::make(context, EditRecords::edit(DragEdit, 0, 0x01, "ziehen.txt", "texte/ziehen.txt"));
    auto *edit = dynamic_cast<ZWQbcfedit *>(record.get());
    TextEditor editor(context, int(DragEdit), edit);
    editor.setDataTransfer(edit);
    editor.applyDesign();
    editor.applyFont();
    editor.resize(500, 200);
    QVERIFY(ScreenInput::showActive(&editor));
    editor.setFocus();
    QString error;
    const auto chunk = ClientRecords::make(context, EditRecords::chunk(DragEdit, 1, 5, "eins zwei\ndrei"));
    QVERIFY(editor.processDataRecord(*chunk, error));
    const QString original = editor.toPlainText();
    const auto pointAt = [&editor](int position) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(position);
        return editor.viewport()->mapToGlobal(editor.cursorRect(cursor).center());
    };
    // The drag runs its own loop once the pointer moves: the rest of the way is queued first.
    const auto dragWord = [&](int button, int target, const QString &moved) {
        QTextCursor word(editor.document());
        word.setPosition(5);
        word.setPosition(9, QTextCursor::KeepAnchor);
        editor.setTextCursor(word);
        const QPoint from = pointAt(7);
        const QPoint to = pointAt(target);
        m_screen.pointer().moveTo(from);
        QTest::qWait(30);
        m_screen.pointer().press(button);
        QTimer::singleShot(100, &editor, [this, from] { m_screen.pointer().moveTo(from + QPoint(8, 4)); });
        QTimer::singleShot(200, &editor, [this, to] { m_screen.pointer().moveTo(to + QPoint(0, 2)); });
        QTimer::singleShot(300, &editor, [this, to] { m_screen.pointer().moveTo(to); });
        QTimer::singleShot(500, &editor, [this, button] { m_screen.pointer().release(button); });
        m_screen.pointer().moveTo(from + QPoint(4, 2));
        QTRY_COMPARE_WITH_TIMEOUT(editor.toPlainText(), moved, 15000);
    };
    const QString moved = QStringLiteral("eins \ndreizwei");
    UndoStack *stack = editor.sharedUndoStack().data();
    dragWord(1, original.size(), moved);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->command(0)->text(), QStringLiteral("moveText"));
    m_screen.keep(&editor, QStringLiteral("8_dragged"), 150);
    QVERIFY(m_chords.press({Control, KeyZ}));
    QTRY_COMPARE(editor.toPlainText(), original);

    QUndoStack compared;
    editor.setDiffUndoStack(&compared);
    editor.toggleDiffMode();
    dragWord(1, original.size(), moved);
    QCOMPARE(compared.count(), 1);
    QCOMPARE(stack->count(), 1);
    QVERIFY(stack->canRedo());
    QVERIFY(m_chords.press({Control, KeyZ}));
    QTRY_COMPARE(editor.toPlainText(), original);
    editor.toggleDiffMode();
    editor.setDiffUndoStack(nullptr);

    // The middle button drags the selection as well.
    dragWord(2, original.size(), moved);
    QVERIFY(m_chords.press({Control, KeyZ}));
    QTRY_COMPARE(editor.toPlainText(), original);

    QTRY_VERIFY(!stack->isModified());
    QSignalSpy sent(&editor, &TextEditor::sendEvent);
    const int steps = stack->index();
    dragWord(1, 7, original);
    QTRY_COMPARE(stack->index(), steps + 1);
    QCOMPARE(stack->command(steps)->text(), QStringLiteral("moveText"));
    QCOMPARE(editor.toPlainText(), original);
    QVERIFY(stack->isModified());
    QCOMPARE(sent.count(), 1);
    const QByteArray event(sent.first().first().value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::groupOf(event), 'e');
    QCOMPARE(TestRecords::numberOf(event), quint8(2));
    QCOMPARE(int(event.at(18)), 1);
    QVERIFY(m_chords.press({Control, KeyZ}));
    QTRY_VERIFY(!stack->isModified());
    QCOMPARE(editor.toPlainText(), original);
}

KRS_TEST_MAIN_XVFB(TstTextEditorScreen)

#include "tst_texteditorscreen.moc"
