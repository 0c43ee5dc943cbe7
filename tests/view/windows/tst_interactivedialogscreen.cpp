// Dialogs on a real X server, as a person uses them: the header on the dialog's drawn frame with
// its title and cancel button, clicked and dragged with the X server's own pointer, and the keys
// that move through the form's fields and answer the dialog, byte for byte.
#include "krstest.h"

#include "contextfixture.h"
#include "dialogrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "searchableform.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/windows/dialogframewidget.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindowheader.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

#include <cstdlib>
#include <memory>

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint8 KeyReturn = 38;
constexpr quint8 KeyEscape = 37;

// f/7 with the fields "Meier", "Berlin" and an empty one, a first button that Return presses and
// a second one that owns the given key.
QByteArray inputDialog(quint32 window, quint8 secondKey)
{
    return DialogRecords::input(window, {{"Feld 0", "Meier"}, {"Feld 1", "Berlin"}, {"Feld 2", ""}}, secondKey);
}

QByteArray message(bool answerWanted)
{
    QByteArray record = TestRecords::message(2, 1, "Hinweis", "Der Satz ist gesperrt.");
    record[10] = char(answerWanted ? 0x01 : 0x00);
    return record;
}

std::unique_ptr<ZWQobject> recordObject(const QByteArray &bytes)
{
    switch (TestRecords::numberOf(bytes)) {
    case 1:
        return std::make_unique<ZWQbcfausw>(bytes.constData());
    case 3:
        return std::make_unique<ZWQbcfmelde>(bytes.constData());
    default:
        return std::make_unique<ZWQbcfdialog>(bytes.constData());
    }
}

// The answers the server must read, every byte of them.
QByteArray inputAnswer(quint32 window, quint32 evsub, const QList<QByteArray> &texts)
{
    QByteArray answer = TestRecords::record('e', 4, 4112);
    setField<quint32>(answer, 8, window);
    setField<quint32>(answer, 12, evsub);
    for (int i = 0; i < texts.size(); ++i)
        setTextField(answer, 16 + 256 * i, 256, texts.at(i));
    return answer;
}

QByteArray choiceAnswer(quint32 window, quint32 evsub)
{
    QByteArray answer = TestRecords::record('e', 2, 368);
    setField<quint32>(answer, 8, window);
    setField<quint32>(answer, 12, evsub);
    answer[16] = 5;
    return answer;
}

QByteArray messageAnswer(quint8 button)
{
    QByteArray answer = TestRecords::record('r', 4, 36);
    answer[9] = char(button);
    return answer;
}

QByteArray sentRecord(const QSignalSpy &spy, int index)
{
    const bcallTyp event = spy.at(index).at(0).value<bcallTyp>();
    return QByteArray(event.bytes, int(event.lenc()));
}

} // namespace

class TstInteractiveDialogScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void headerCancelButtonAnswersAsTheDialog_data();
    void headerCancelButtonAnswersAsTheDialog();
    void draggingTheHeaderMovesTheDialog();
    void draggingTheTopEdgeResizesTheDialog_data();
    void draggingTheTopEdgeResizesTheDialog();
    void keysMoveThroughTheFieldsAndAnswer_data();
    void keysMoveThroughTheFieldsAndAnswer();
    void dialogGivesItsFocusBackToTheForm();
    void keysOfTheDialogItselfGoThroughTheForm_data();
    void keysOfTheDialogItselfGoThroughTheForm();
    void dialogPaintsEveryPixelItCovers_data();
    void dialogPaintsEveryPixelItCovers();
    void typingIntoTheHeaderSearchFieldReachesTheContent();
    void choiceIsAnsweredByKeyboard_data();
    void choiceIsAnsweredByKeyboard();

private:
    // A shown dialog of the issue queue's kind for a server record, over the page.
    InteractiveDialog *openDialog(const QByteArray &record);
    QWidget *focused() const { return QApplication::focusWidget(); }
    // The X server's pointer, opened once; the reason when it cannot be used here.
    QString openPointer();

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<ScreenInput> m_screen;
    std::unique_ptr<QWidget> m_page;
    std::unique_ptr<InteractiveDialog> m_dialog;
};

void TstInteractiveDialogScreen::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    // The client's own design on this screen's measures, as the program starts: colours, fonts,
    // the keys of the key functions, and the renderer that draws the buttons' frames.
    const QScreen *screen = QGuiApplication::primaryScreen();
    ContextFixture::installHardwareInfo(m_fixture->context(),
                                        screen->physicalSize().width() / screen->geometry().width(),
                                        screen->physicalSize().height() / screen->geometry().height());
    m_fixture->context()->loadModels();
    m_page = std::make_unique<QWidget>();
    m_page->setGeometry(40, 40, 700, 500);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TstInteractiveDialogScreen::cleanupTestCase()
{
    m_dialog.reset();
    m_page.reset();
    m_screen.reset();
    m_fixture.reset();
}

QString TstInteractiveDialogScreen::openPointer()
{
    if (m_screen)
        return QString();
    m_screen = std::make_unique<ScreenInput>();
    QString reason;
    if (!m_screen->open(ScreenInput::Pointer, &reason))
        m_screen.reset();
    return reason;
}

InteractiveDialog *TstInteractiveDialogScreen::openDialog(const QByteArray &record)
{
    m_dialog.reset();
    m_dialog = std::make_unique<InteractiveDialog>(new FrameWidget(0, 0, m_fixture->context(), 1), m_page.get(),
                                                   m_page.get());
    const std::unique_ptr<ZWQobject> object = recordObject(record);
    QString error;
    if (!m_dialog->processIncomingData(object.get(), error)) {
        qWarning() << error;
        return nullptr;
    }
    m_dialog->openDialog();
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        return nullptr;
    return m_dialog.get();
}

void TstInteractiveDialogScreen::headerCancelButtonAnswersAsTheDialog_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing goes out

    QTest::newRow("message without an answer") << message(false) << "Hinweis" << QByteArray();
    QTest::newRow("message asking for an answer") << message(true) << "Hinweis" << messageAnswer(0);
    QTest::newRow("choice") << DialogRecords::choice(41, {"Ja", "Nein"}) << "Auswahl" << choiceAnswer(41, 0);
    QTest::newRow("input") << inputDialog(42, 0) << "Adresse"
                           << inputAnswer(42, 0, {"Meier", "Berlin", ""});
}

// The dialog's header stands on its drawn frame above the form with the title and the one
// cancel button the dialog gives it; a click of the pointer on that button closes the dialog
// with the cancel of its kind, and a message that asks for no answer sends nothing.
void TstInteractiveDialogScreen::headerCancelButtonAnswersAsTheDialog()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, title);
    QFETCH(QByteArray, expected);
    const QString missing = openPointer();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));

    InteractiveDialog *dialog = openDialog(record);
    QVERIFY(dialog);
    InteractiveWindowHeader *header = dialog->header();
    QVERIFY(header && header->isVisible());
    QVERIFY(dialog->frameWidget()->isAncestorOf(header));
    QVERIFY(dialog->frameWidget()->isAncestorOf(dialog->content()->widget()));
    QVERIFY(header->geometry().bottom() <= dialog->content()->widget()->geometry().top());
    QCOMPARE(header->titelText(), title);
    QCOMPARE(header->shownTitle(), title);
    const int cancelIndex = header->titleIndex() + 1;
    QCOMPARE(header->rowIndexes(), QList<int>({header->titleIndex(), cancelIndex}));
    const GKnopf *cancel = header->buttonAt(cancelIndex);
    QVERIFY(cancel);
    QCOMPARE(header->evsubAt(cancelIndex), 0);
    QCOMPARE(cancel->recordToolTip(), m_fixture->context()->tr(62));
    QCOMPARE(cancel->shortcutKey(), int(KeyEscape));
    const QRect button = header->elementRect(cancelIndex);
    QVERIFY(button.isValid() && header->rect().contains(button));
    QVERIFY(button.left() > header->elementRect(header->titleIndex()).left());

    QSignalSpy sent(dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(dialog, &InteractiveDialog::closed);
    m_screen->click(header->mapToGlobal(button.center()), 50);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->chosenAnswer(), 0);
    if (expected.isEmpty()) {
        QCOMPARE(sent.count(), 0);
        return;
    }
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sentRecord(sent, 0), expected);
}

// The person takes the dialog by its header and pulls it across the page: the dialog follows the
// pointer, keeps its size and stays open.
void TstInteractiveDialogScreen::draggingTheHeaderMovesTheDialog()
{
    const QString missing = openPointer();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    InteractiveDialog *dialog = openDialog(inputDialog(43, KeyEscape));
    QVERIFY(dialog);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(dialog, QStringLiteral("interactivedialog_input_with_header")));

    QSignalSpy sent(dialog, &InteractiveDialog::sendEvent);
    InteractiveWindowHeader *header = dialog->header();
    const QRect title = header->elementRect(header->titleIndex());
    QVERIFY(title.isValid());
    const QPoint grip = header->mapToGlobal(title.center());
    const QRect before = dialog->geometry();
    m_screen->pointer().moveTo(grip);
    QTest::qWait(50);
    m_screen->pointer().press();
    for (int step = 1; step <= 8; ++step) {
        m_screen->pointer().moveTo(grip + QPoint(step * 8, step * 5));
        QTest::qWait(20);
    }
    m_screen->pointer().release();
    QTRY_COMPARE(dialog->pos(), before.topLeft() + QPoint(64, 40));
    QCOMPARE(dialog->size(), before.size());
    QVERIFY(dialog->isVisible());
    QCOMPARE(sent.count(), 0);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(dialog, QStringLiteral("interactivedialog_input_moved")));
}

void TstInteractiveDialogScreen::draggingTheTopEdgeResizesTheDialog_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("resizable");

    QTest::newRow("input dialog") << inputDialog(48, KeyEscape) << true;
    QTest::newRow("message keeps its size") << message(true) << false;
}

// The dialog has no system frame: over the border zone above its header the pointer shows the
// vertical resize shape, and pulling there moves the top edge while the bottom stays; pulled
// down, the dialog stops at its minimum height. A message has a fixed size: the same pull moves
// it.
void TstInteractiveDialogScreen::draggingTheTopEdgeResizesTheDialog()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, resizable);
    const QString missing = openPointer();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    InteractiveDialog *dialog = openDialog(record);
    QVERIFY(dialog);
    // Room above it to pull the edge up into.
    dialog->move(dialog->x(), 150);
    QTest::qWait(200);
    const QRect before = dialog->geometry();
    QCOMPARE(before.top(), 150);
    const int border = dialog->frameWidget()->layout()->contentsMargins().top();
    QVERIFY(border >= 3);
    // The pointer comes from inside, as a hand would, so that the border shows its shape first.
    const auto hover = [this, border](const QPoint &edge) {
        m_screen->pointer().moveTo(edge + QPoint(0, border + 20));
        QTest::qWait(50);
        m_screen->pointer().moveTo(edge);
    };
    const auto pull = [this](const QPoint &from, int dy) {
        m_screen->pointer().press();
        const int steps = 6;
        for (int step = 1; step <= steps; ++step) {
            m_screen->pointer().moveTo(from + QPoint(0, dy * step / steps));
            QTest::qWait(20);
        }
        m_screen->pointer().release();
        QTest::qWait(50);
    };
    const QPoint edge = dialog->mapToGlobal(QPoint(dialog->width() / 2, 1));
    hover(edge);
    QTRY_COMPARE(dialog->cursor().shape(), resizable ? Qt::SizeVerCursor : Qt::ArrowCursor);

    pull(edge, -40);
    if (!resizable) {
        QTRY_COMPARE(dialog->pos(), before.topLeft() + QPoint(0, -40));
        QCOMPARE(dialog->size(), before.size());
        return;
    }
    QTRY_COMPARE(dialog->geometry().top(), before.top() - 40);
    QCOMPARE(dialog->geometry().bottom(), before.bottom());
    QCOMPARE(dialog->width(), before.width());
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(dialog, QStringLiteral("interactivedialog_input_taller")));

    // Far down past the minimum: the height stops there and the bottom still stays.
    const QRect taller = dialog->geometry();
    const QPoint top = dialog->mapToGlobal(QPoint(dialog->width() / 2, 1));
    hover(top);
    QTRY_COMPARE(dialog->cursor().shape(), Qt::SizeVerCursor);
    pull(top, taller.height() - dialog->minimumHeight() + 60);
    QTRY_COMPARE(dialog->height(), dialog->minimumHeight());
    QCOMPARE(dialog->geometry().bottom(), before.bottom());
    QCOMPARE(dialog->width(), before.width());
    QVERIFY(dialog->isVisible());
}

void TstInteractiveDialogScreen::keysMoveThroughTheFieldsAndAnswer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint8>("secondKey");
    QTest::addColumn<quint32>("evsub");

    QTest::newRow("return presses the first button") << int(Qt::Key_Return) << KeyEscape << 1u;
    QTest::newRow("esc presses the button that owns it") << int(Qt::Key_Escape) << KeyEscape << 2u;
    QTest::newRow("esc without such a button cancels") << int(Qt::Key_Escape) << quint8(0) << 0u;
}

// The form's first field has the focus when the dialog opens; Tab and Shift+Tab go from field to
// field through the focus tree, and Return and Esc, pressed where the focus is, answer with the
// fields as typed.
void TstInteractiveDialogScreen::keysMoveThroughTheFieldsAndAnswer()
{
    QFETCH(int, key);
    QFETCH(quint8, secondKey);
    QFETCH(quint32, evsub);

    InteractiveDialog *dialog = openDialog(inputDialog(44, secondKey));
    QVERIFY(dialog);
    const QList<GFeld *> fields = dialog->fields();
    QCOMPARE(fields.size(), 3);
    QTRY_COMPARE(focused(), fields.at(0)->inputWidget());
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTRY_COMPARE(focused(), fields.at(1)->inputWidget());
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTRY_COMPARE(focused(), fields.at(2)->inputWidget());
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(focused(), fields.at(1)->inputWidget());
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), QStringLiteral("Hamburg"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTRY_COMPARE(focused(), fields.at(2)->inputWidget());
    QTest::keyClicks(focused(), QStringLiteral("geheim"));

    QSignalSpy sent(dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(dialog, &InteractiveDialog::closed);
    QTest::keyClick(focused(), Qt::Key(key));
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sentRecord(sent, 0), inputAnswer(44, evsub, {"Meier", "Hamburg", "geheim"}));
}

// The dialog that gets the focus itself hands it back to the field that had it.
void TstInteractiveDialogScreen::dialogGivesItsFocusBackToTheForm()
{
    InteractiveDialog *dialog = openDialog(inputDialog(45, KeyEscape));
    QVERIFY(dialog);
    const QList<GFeld *> fields = dialog->fields();
    QTRY_COMPARE(focused(), fields.at(0)->inputWidget());
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTRY_COMPARE(focused(), fields.at(1)->inputWidget());
    dialog->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), fields.at(1)->inputWidget());
}

void TstInteractiveDialogScreen::keysOfTheDialogItselfGoThroughTheForm_data()
{
    QTest::addColumn<bool>("answerWanted");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing goes out

    QTest::newRow("return presses Ok") << true << int(Qt::Key_Return) << messageAnswer(1);
    QTest::newRow("return without an answer") << false << int(Qt::Key_Return) << QByteArray();
    // Esc is the dialog's own, not its header button's: it answers even so.
    QTest::newRow("esc without an answer") << false << int(Qt::Key_Escape) << messageAnswer(0);
}

// Keys the dialog receives itself go through the form's tree: Return presses the Ok button, and
// Esc on a message that asks for no answer still answers with button 0.
void TstInteractiveDialogScreen::keysOfTheDialogItselfGoThroughTheForm()
{
    QFETCH(bool, answerWanted);
    QFETCH(int, key);
    QFETCH(QByteArray, expected);

    InteractiveDialog *dialog = openDialog(message(answerWanted));
    QVERIFY(dialog);
    QSignalSpy sent(dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(dialog, &InteractiveDialog::closed);
    QTest::keyClick(dialog, Qt::Key(key));
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(sent.count(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(sentRecord(sent, 0), expected);
}

void TstInteractiveDialogScreen::dialogPaintsEveryPixelItCovers_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");

    QTest::newRow("message") << message(true) << "interactivedialog_message_on_screen";
    QTest::newRow("input") << inputDialog(46, KeyEscape) << "interactivedialog_input_on_screen";
}

// The frameless dialog may be blended by a compositing manager; this X server has none, so a
// pixel the dialog left unpainted would show black. What the X server shows of the dialog's
// border zone is the dialog's own colour.
void TstInteractiveDialogScreen::dialogPaintsEveryPixelItCovers()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    InteractiveDialog *dialog = openDialog(record);
    QVERIFY(dialog);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(dialog, name));
    const QRect area = dialog->frameGeometry();
    const QImage shown = dialog->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QCOMPARE(shown.size(), area.size());
    // The frame line, the border zone, the header and the form: nothing of this design is black.
    int black = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            black += (shown.pixel(x, y) & 0xffffff) == 0 ? 1 : 0;
    }
    QCOMPARE(black, 0);
}

// A server window shown as a dialog whose content searches: the person opens the header's
// search field, clicks into it and types, and the content gets the pattern.
void TstInteractiveDialogScreen::typingIntoTheHeaderSearchFieldReachesTheContent()
{
    const QString missing = openPointer();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    auto *form = new SearchableForm(47, m_fixture->context()); // re-parented into the dialog
    const QByteArray window = TestRecords::window(47, 1, 0x01, 0, "Suche", {});
    ZWQbcwwin record(window.constData());
    m_dialog.reset();
    m_dialog = std::make_unique<InteractiveDialog>(&record, form, m_page.get(), m_page.get());
    InteractiveDialog *dialog = m_dialog.get();
    dialog->openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    InteractiveWindowHeader *header = dialog->header();
    QVERIFY(header->searchButton());

    // The person presses the search button: the field opens and the content searches.
    QRect button = header->elementRect(InteractiveWindowHeader::SearchButtonIndex);
    QVERIFY(button.isValid());
    m_screen->click(header->mapToGlobal(button.center()), 50);
    QTRY_COMPARE(form->states, QList<int>{SearchInterface::SearchOn});
    QTRY_VERIFY(!header->searchField()->isElementHidden());
    QTest::qWait(100);
    const QRect field = header->elementRect(InteractiveWindowHeader::SearchFieldIndex);
    QVERIFY(field.isValid());
    m_screen->click(header->mapToGlobal(field.center()), 50);
    QTRY_COMPARE(focused(), header->searchField()->inputWidget());
    QTest::keyClicks(focused(), QStringLiteral("Mei"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_COMPARE(form->searchPattern(), QStringLiteral("Mei"));
    QTest::qWait(100);
    QVERIFY(Screenshots::keep(dialog, QStringLiteral("interactivedialog_header_search")));

    // The content's own pattern shows in the header's field.
    emit form->searchPatternChanged(QStringLiteral("Meier"));
    QCOMPARE(header->searchField()->inputText(), QStringLiteral("Meier"));
}

void TstInteractiveDialogScreen::choiceIsAnsweredByKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<quint32>("evsub");

    QTest::newRow("space on the first answer") << QStringList{QStringLiteral("space")} << 1u;
    QTest::newRow("tab to the second, space") << QStringList{QStringLiteral("Tab"), QStringLiteral("space")} << 2u;
    QTest::newRow("tab there and back") << QStringList{QStringLiteral("Tab"), QStringLiteral("ISO_Left_Tab"),
                                                       QStringLiteral("space")}
                                        << 1u;
}

// A question of the server whose answers own no key: the first answer has the keyboard when the
// dialog opens, Tab walks to the next one and the space bar answers with the one that has it.
void TstInteractiveDialogScreen::choiceIsAnsweredByKeyboard()
{
    QFETCH(QStringList, keys);
    QFETCH(quint32, evsub);
    ScreenInput screen(QStringLiteral("choice_keys_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Keyboard);

    InteractiveDialog *dialog = openDialog(DialogRecords::choice(46, {"Ja", "Nein"}));
    QVERIFY(dialog);
    QVERIFY(ScreenInput::showActive(dialog));
    QSignalSpy sent(dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(dialog, &InteractiveDialog::closed);
    const QList<GKnopf *> buttons = dialog->buttons();
    QCOMPARE(buttons.size(), 2);
    QTRY_VERIFY(buttons.first()->hasElementFocus());
    QVERIFY(screen.keep(dialog, QStringLiteral("opened"), 100));
    for (const QString &key : keys) {
        QVERIFY(screen.keyboard().tap(key.toLatin1().constData()));
        QTest::qWait(100);
    }
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sentRecord(sent, 0), choiceAnswer(46, evsub));
}

KRS_TEST_MAIN_XVFB(TstInteractiveDialogScreen)
#include "tst_interactivedialogscreen.moc"
