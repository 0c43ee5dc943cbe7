// Two versions of a file compared as a person sees them, on the test's own X server: the server
// opens a text for editing and sends an older version of it from its history; the window shows
// both side by side, levelled line for line, with the differences marked. The person steps
// through the differences with the info bar's next and previous buttons and scrolls with the
// keyboard and the wheel: both sides move together, and a line stands at the same height on
// both. Screenshots beside the test program.
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "view/app/networkappviewdefault.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/editors/texteditor.h"
#include "view/elements/lineedit.h"
#include "view/elements/styledbutton.h"

#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 ComparedEdit = 140;

QByteArray comparedEditRecord(quint32 evnr, quint8 function = 1)
{
    // line numbers
    QByteArray record = EditRecords::edit(evnr, 0, 0x01, "auftrag.txt", "texte/auftrag.txt");
    record[952 + 5] = char(function);
    return record;
}

// f/13 function 37: the window compares its text with the version that follows.
QByteArray historyFunction(quint32 evnr, const QByteArray &version)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    setField<quint32>(record, 8, evnr);
    record[12] = 37;
    setTextField(record, 20, 256, version);
    return record;
}

// The first line a view shows, and the line at a height of the viewport.
int lineAt(const TextEditor *view, int y)
{
    return view->cursorForPosition(QPoint(4, y)).blockNumber();
}

} // namespace

class TstFileComparisonScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void personStepsThroughTheDifferencesOfTwoVersions();

private:
    void keep(const QString &name);
    // Both views show the same lines at the same heights, and each shown line is whole.
    void checkAligned(TextEditor *edited, TextEditor *older) const;

    QTemporaryDir m_base;
    std::unique_ptr<TestServerLogin> m_login;
    ScreenInput m_screen{QStringLiteral("filecomparison_")};
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    XTestPointer &m_pointer = m_screen.pointer();
};

void TstFileComparisonScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    m_login = std::make_unique<TestServerLogin>(ContextFixture::basePath(m_base.path()));
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
}

void TstFileComparisonScreen::cleanupTestCase()
{
    m_login.reset();
}

void TstFileComparisonScreen::keep(const QString &name)
{
    QVERIFY(m_screen.keep(m_login->view()->window(), name, 500));
}

void TstFileComparisonScreen::checkAligned(TextEditor *edited, TextEditor *older) const
{
    QCOMPARE(edited->verticalScrollBar()->value(), older->verticalScrollBar()->value());
    const int bottom = std::min(edited->viewport()->height(), older->viewport()->height()) - 4;
    for (int y : {4, bottom / 2, bottom})
        QCOMPARE(lineAt(edited, y), lineAt(older, y));
    // Line by line at the same height: the views draw with the same font and line spacing.
    const QTextBlock first = edited->document()->findBlockByNumber(lineAt(edited, 4) + 1);
    const QTextBlock other = older->document()->findBlockByNumber(first.blockNumber());
    QCOMPARE(edited->cursorRect(QTextCursor(first)).top(), older->cursorRect(QTextCursor(other)).top());
    // Nothing of either view lies outside the window.
    const QRect area = m_login->view()->window()->rect();
    for (const TextEditor *view : {edited, older}) {
        const QRect shown(view->mapTo(m_login->view()->window(), QPoint(0, 0)), view->size());
        QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())));
    }
}

// The edited text has 160 lines; the older version differs in a changed line (12), two lines
// the edit removed (after 40), a line the edit added (75) and a changed pair far down (140, 141).
void TstFileComparisonScreen::personStepsThroughTheDifferencesOfTwoVersions()
{
    QByteArray edited;
    QByteArray older;
    for (int line = 1; line <= 160; ++line) {
        const QByteArray row = "Position " + QByteArray::number(line) + ": Menge 10, Preis 4,20 EUR\n";
        edited += row;
        if (line == 12)
            older += "Position 12: Menge 12, Preis 3,90 EUR\n";
        else if (line == 40)
            older += row + "Entfallen A: Menge 1\nEntfallen B: Menge 2\n";
        else if (line == 140 || line == 141)
            older += "Position " + QByteArray::number(line) + ": alter Stand\n";
        else if (line != 75)
            older += row;
    }
    TestServerSession &session = *m_login->session;
    QList<QByteArray> records{EditRecords::arrangement(2, 0, 0, 0, 0), comparedEditRecord(ComparedEdit)};
    records << EditRecords::chunks(ComparedEdit, edited, 1) << EditRecords::arrangement(1, 1, 1, 1, ComparedEdit)
            << EditRecords::showAll();
    session.sendRecords(records);
    QWidget *top = m_login->view()->window();
    top->resize(1180, 720);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(ComparedEdit), 30000);
    Editor *window = m_login->view()->windows().value(ComparedEdit)->findChild<Editor *>();
    QVERIFY(window);
    TextEditor *text = window->textEditor();
    QTRY_VERIFY_WITH_TIMEOUT(text->isContentComplete(), 30000);

    // The server sends the older version from the file's history.
    session.sendRecords(QList<QByteArray>{historyFunction(ComparedEdit, "texte/auftrag.txt;3")}
                        + EditRecords::chunks(ComparedEdit, older, 5));
    QTRY_VERIFY_WITH_TIMEOUT(window->isDiffMode(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy() && !window->diffMarks().isEmpty(), 30000);
    TextEditor *other = window->comparisonEditor();
    QTRY_VERIFY(other && other->isVisible());
    // Levelled: as many lines on both sides, a filler where one side has none.
    QCOMPARE(text->blockCount(), other->blockCount());
    const QList<int> runs = window->diffMarks().keys();
    QCOMPARE(runs.size(), 4);
    for (int run : runs) {
        QVERIFY(run >= 0 && run < text->blockCount());
        QVERIFY(text->document()->findBlockByNumber(run).text() != other->document()->findBlockByNumber(run).text());
    }
    QCOMPARE(text->document()->findBlockByNumber(runs.at(0)).text(),
             QStringLiteral("Position 12: Menge 10, Preis 4,20 EUR"));
    QCOMPARE(other->document()->findBlockByNumber(runs.at(0)).text(),
             QStringLiteral("Position 12: Menge 12, Preis 3,90 EUR"));
    // Every line after a difference stands beside its counterpart.
    for (int line = 0; line < text->blockCount(); ++line) {
        const QString left = text->document()->findBlockByNumber(line).text();
        const QString right = other->document()->findBlockByNumber(line).text();
        if (left.startsWith(QLatin1String("Position")) && right.startsWith(QLatin1String("Position"))
            && !window->diffMarks().contains(line))
            QCOMPARE(left.section(QLatin1Char(':'), 0, 0), right.section(QLatin1Char(':'), 0, 0));
    }
    checkAligned(text, other);
    keep(QStringLiteral("1_compared"));

    // Next difference, from the top: the first, then the second run, in both views.
    text->setTextCursor(QTextCursor(text->document()->firstBlock()));
    StyledButton *next = window->infoBar()->button(InfoBar::NextDiffId);
    StyledButton *previous = window->infoBar()->button(InfoBar::PreviousDiffId);
    QVERIFY(next->isVisible() && previous->isVisible());
    m_screen.clickAt(next, next->rect().center());
    QTRY_COMPARE(text->textCursor().blockNumber(), runs.at(0));
    QCOMPARE(other->textCursor().blockNumber(), runs.at(0));
    m_screen.clickAt(next, next->rect().center());
    QTRY_COMPARE(text->textCursor().blockNumber(), runs.at(1));
    QCOMPARE(other->textCursor().blockNumber(), runs.at(1));
    QCOMPARE(window->infoBar()->rowEdit()->text(), QString::number(runs.at(1) + 1));
    // On to the last run, far below: both views scrolled there together.
    m_screen.clickAt(next, next->rect().center());
    m_screen.clickAt(next, next->rect().center());
    QTRY_COMPARE(text->textCursor().blockNumber(), runs.at(3));
    QCOMPARE(other->textCursor().blockNumber(), runs.at(3));
    QTRY_VERIFY(text->verticalScrollBar()->value() > 0);
    QTRY_COMPARE(other->verticalScrollBar()->value(), text->verticalScrollBar()->value());
    const int shownAt = text->cursorRect().top();
    QVERIFY(shownAt >= 0 && shownAt < text->viewport()->height());
    checkAligned(text, other);
    keep(QStringLiteral("2_last_difference"));

    // Previous goes back one run.
    m_screen.clickAt(previous, previous->rect().center());
    QTRY_COMPARE(text->textCursor().blockNumber(), runs.at(2));
    QCOMPARE(other->textCursor().blockNumber(), runs.at(2));
    QTRY_COMPARE(other->verticalScrollBar()->value(), text->verticalScrollBar()->value());
    checkAligned(text, other);
    keep(QStringLiteral("3_previous_difference"));

    // Keys in the edited text scroll it: Ctrl+Home to the top, then a page down.
    m_screen.clickAt(text->viewport(), QPoint(40, 10));
    QTRY_VERIFY(text->hasFocus());
    QVERIFY(m_keyboard.tapWithControl("Home"));
    QTRY_COMPARE(text->verticalScrollBar()->value(), 0);
    QVERIFY(m_keyboard.tap("Next"));
    QTRY_VERIFY(text->verticalScrollBar()->value() > 10);
    // Both views follow the cursor's scroll, which the text makes with its bar's signals blocked.
    QTRY_COMPARE(other->verticalScrollBar()->value(), text->verticalScrollBar()->value());
    keep(QStringLiteral("4_keys_in_the_text"));

    // The wheel over the older version scrolls both, down and back up.
    const int before = text->verticalScrollBar()->value();
    m_pointer.moveTo(other->viewport()->mapToGlobal(other->viewport()->rect().center()));
    QTest::qWait(50);
    for (int notch = 0; notch < 3; ++notch) {
        m_pointer.press(5);
        m_pointer.release(5);
        QTest::qWait(30);
    }
    QTRY_VERIFY(other->verticalScrollBar()->value() > before);
    QTRY_COMPARE(text->verticalScrollBar()->value(), other->verticalScrollBar()->value());
    checkAligned(text, other);
    keep(QStringLiteral("5_scrolled_by_wheel"));
    m_pointer.press(4);
    m_pointer.release(4);
    QTRY_VERIFY(other->verticalScrollBar()->value() < text->verticalScrollBar()->maximum());
    QTRY_COMPARE(text->verticalScrollBar()->value(), other->verticalScrollBar()->value());
    checkAligned(text, other);

    // Closing the comparison leaves the edited text as it came.
    StyledButton *close = window->infoBar()->button(InfoBar::CloseDiffId);
    m_screen.clickAt(close, close->rect().center());
    QTRY_VERIFY(!window->isDiffMode());
    QCOMPARE(text->toPlainText(), QString::fromLatin1(edited));
    session.sendRecord(comparedEditRecord(ComparedEdit, 7));
    QTRY_VERIFY_WITH_TIMEOUT(!m_login->view()->windows().value(ComparedEdit), 30000);
}

KRS_TEST_MAIN_XVFB(TstFileComparisonScreen)

#include "tst_filecomparisonscreen.moc"
