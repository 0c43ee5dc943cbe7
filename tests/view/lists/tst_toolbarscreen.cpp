/*
 * Drives a live toolbar with pointer and key input on an X display and checks the events it emits.
 * Hand-built records go through processIncomingData into a ToolBar, whose buttons are then
 * clicked, reached by key or picked from the overflow menu. Each route must end in one sendEvent
 * signal that carries the number stored in the button's record. The steps build on one another:
 * the key step starts from the focus the click leaves behind, and events are checked by their
 * position in a single spy.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "model/keymodel.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/elements/gknopf.h"
#include "view/lists/menu.h"
#include "view/lists/toolbar.h"
#include "view/lists/toolbarfocuswidget.h"
#include "view/windows/framefocusmanager.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint32 Bar = 80;

using ClientRecords::make;

// mkpath also succeeds when the folder already exists. Its result is not checked here; a folder
// that could not be created shows up when saving the toolbar picture fails.
QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

// The two text fields lie back to back and end with the record: 80 + 32 = 112 and 112 + 512 = 624.
// The evsub at offset 24 is the number the test later looks for in the sent event.
QByteArray toolRecord(quint8 function, qint32 evsub = 0, const QByteArray &text = QByteArray())
{
    QByteArray record = TestRecords::record('f', 4, 624);
    record[8] = char(function);
    record[9] = 2;
    setField<quint32>(record, 20, Bar);
    setField<qint32>(record, 24, evsub);
    setField<double>(record, 32, 1.0);
    setField<double>(record, 40, 0.5);
    TestRecords::setTextField(record, 80, 32, text);
    TestRecords::setTextField(record, 112, 512, "Hilfe zu " + text);
    return record;
}

// The X name of the key that the key model binds to a key function, for the few keys used here.
const char *keyName(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Tab:
        return "Tab";
    case Qt::Key_Space:
        return "space";
    case Qt::Key_Return:
        return "Return";
    case Qt::Key_Enter:
        return "KP_Enter";
    // Null makes the test stop at its QVERIFY2 instead of tapping a key it has no name for.
    default:
        return nullptr;
    }
}

} // namespace

class TstToolBarScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void realClicksKeysAndOverflowMenu();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstToolBarScreen::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstToolBarScreen::cleanupTestCase()
{
    m_fixture.reset();
}

// A person clicks a toolbar button, walks on with Tab and presses the activation key, then
// narrows the window and picks a hidden button from the overflow menu: each sends its event.
void TstToolBarScreen::realClicksKeysAndOverflowMenu()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keyboard = screen.keyboard();
    GlobalContext *context = m_fixture->context();
    const KeyModel &keys = context->keyModel();
    // A tap sends one key by itself, so a binding with modifiers counts as unusable too.
    const char *tab = keys.modifiers(1) == 0 ? keyName(keys.key(1)) : nullptr;
    const char *activate = keys.modifiers(GElement::ActivateKeyFunction) == 0
                               ? keyName(keys.key(GElement::ActivateKeyFunction))
                               : nullptr;
    QVERIFY2(tab && activate, "the key model binds Tab and activation to other keys");

    QList<QByteArray> records = {toolRecord(1)};
    // i runs from 0 to 4, so evsub runs from 31 to 35, and the container's element at index i
    // carries 31 + i.
    for (int i = 0; i < 5; ++i)
        records.append(toolRecord(3, 31 + i, "Knopf " + QByteArray::number(i + 1)));
    records.append(toolRecord(5));
    auto created = make(context, records.first());
    ToolBar bar(Bar, 1, created.get(), context, nullptr, true);
    for (const QByteArray &bytes : records) {
        auto record = make(context, bytes);
        QString message;
        QVERIFY2(bar.processIncomingData(record.get(), message), qPrintable(message));
    }
    bar.showContent();
    // Far wider than the hint, so no button starts out hidden; the narrowing further down needs
    // that starting point.
    bar.resize(bar.sizeHint().width() * 8, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    ToolbarFocusWidget *container = bar.container();
    const QList<GElement *> elements = container->elements();
    QTRY_VERIFY(!bar.isOverflowActive());
    QSignalSpy sent(&bar, &ToolBar::sendEvent);
    // Copies the 368 bytes of the signal's first argument. The button's number sits at offset 12
    // of the event, not at 24 as in the record.
    const auto evsubOf = [&](int i) { return field<qint32>(QByteArray(sent.at(i).at(0).value<bcallTyp>().bytes, 368), 12); };

    screen.click(container->mapToGlobal(elements.at(1)->pixelRect().center()));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(evsubOf(0), 32);
    // Keys go to the focused widget, so the Tab must not be sent before the click has moved the
    // focus here.
    QTRY_VERIFY(container->hasFocus());
    QVERIFY(bar.grab().save(artefactFolder() + QStringLiteral("/toolbar_xvfb.png")));

    QVERIFY(keyboard.tap(tab));
    QTRY_COMPARE(bar.frameFocusManager()->currentElement(), static_cast<FrameFocusInterface *>(elements.at(2)));
    // Sent only once the focus has reached the third button; any earlier, the second one would
    // answer with 32 instead of 33.
    QVERIFY(keyboard.tap(activate));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 30000);
    QCOMPARE(evsubOf(1), 33);

    // Narrow: the last buttons move into the overflow menu.
    bar.resize(elements.at(2)->pixelRect().right() + 4, bar.height());
    QTRY_VERIFY(bar.isOverflowActive());
    QVERIFY(elements.at(4)->isElementHidden());
    bool chosen = false;
    QTimer poll;
    poll.setInterval(100);
    // Started before the click that opens the menu, so the menu is still served if that click does
    // not return until the menu closes. Ticks without a filled popup do nothing, and chosen keeps
    // later ticks from clicking again.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || chosen || menu->actions().isEmpty())
            return;
        QAction *last = menu->actions().last();
        menu->grab().save(artefactFolder() + QStringLiteral("/toolbar_overflow_menu.png"));
        screen.click(menu->mapToGlobal(menu->actionGeometry(last).center()));
        chosen = true;
    });
    poll.start();
    screen.click(container->mapToGlobal(container->overflowButton()->pixelRect().center()));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 3, 30000);
    poll.stop();
    // The last menu entry belongs to the fifth button, hence 31 + 4 = 35.
    const QByteArray picked(sent.at(2).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(field<qint32>(picked, 12), 35);
    QCOMPARE(quint8(picked.at(16)), quint8(1));
    QCOMPARE(quint8(picked.at(18)), quint8(11));
}

KRS_TEST_MAIN_XVFB(TstToolBarScreen)
#include "tst_toolbarscreen.moc"
