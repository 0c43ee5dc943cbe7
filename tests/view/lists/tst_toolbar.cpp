#include "krstest.h"

#include "clientrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "model/keymodel.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/lists/action.h"
#include "view/lists/menu.h"
#include "view/lists/toolbar.h"
#include "view/lists/toolbarfocuswidget.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/interactivewindow.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint8 ButtonSource = 3;
constexpr quint8 ClickKind = 11;

using ClientRecords::make;
using ClientRecords::blank;

// The command that shows the windows the program has built.
QByteArray showAll()
{
    QByteArray command = blank('f', 10);
    command[8] = 0x01;
    return command;
}

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

// A toolbar menu record (f/4 kind 2).
QByteArray toolRecord(quint32 evnr, quint8 function, qint32 evsub = 0, const QByteArray &text = QByteArray(),
                      double gapWidth = 0.0, double gapHeight = 0.0, quint8 flags = 0, quint8 state = 0,
                      quint8 keyFunction = 0)
{
    QByteArray record = TestRecords::record('f', 4, 624);
    record[8] = char(function);
    record[9] = 2;
    record[10] = char(flags);
    record[11] = char(state);
    record[16] = char(keyFunction);
    setField<quint32>(record, 20, evnr);
    setField<qint32>(record, 24, evsub);
    setField<double>(record, 32, gapWidth);
    setField<double>(record, 40, gapHeight);
    TestRecords::setTextField(record, 80, 32, text);
    TestRecords::setTextField(record, 112, 512, "Hilfe zu " + text);
    return record;
}

// An input field of the toolbar (g/11): a text field of twelve characters.
QByteArray toolField(quint32 evnr, qint32 evsub, quint8 function = 0)
{
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[8] = char(function);
    bytes[204] = 'X';
    setField<qint32>(bytes, 184, 1);
    setField<qint32>(bytes, 188, 12);
    setField<qint32>(bytes, 192, 'X');
    setField<qint32>(bytes, 196, 1);
    setField<qint32>(bytes, 200, 12);
    setField<qint32>(bytes, 204, 'X');
    bytes[208 + 7] = 1;
    setField<qint32>(bytes, 208 + 8, evsub);
    setField<qint32>(bytes, 208 + 12, qint32(evnr));
    TestRecords::setTextField(bytes, 364, 64, "Suche");
    return bytes;
}

QByteArray buttonState(quint32 evnr, qint32 evsub, quint8 state, quint8 flags)
{
    QByteArray bytes = TestRecords::record('g', 3, 24);
    bytes[8] = char(state);
    bytes[9] = char(flags);
    setField<quint32>(bytes, 12, evnr);
    setField<qint32>(bytes, 20, evsub);
    return bytes;
}

// The e/2 a toolbar button sends: the element's event source, then what the container adds.
QByteArray buttonEvent(quint32 evnr, qint32 evsub, quint8 button, bool mouse, quint8 source = ButtonSource)
{
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, evnr);
    setField<qint32>(expected, 12, evsub);
    expected[16] = char(source);
    expected[17] = 3;
    expected[18] = char(ClickKind);
    setField<qint32>(expected, 28, qint32(evnr));
    expected[36] = char(button);
    if (mouse) {
        setField<quint32>(expected, 32, evnr);
        setField<qint32>(expected, 64, evsub);
        setField<qint32>(expected, 68, qint32(evnr));
    }
    return expected;
}

void pressKeyFunction(GlobalContext *context, QWidget *widget, int code)
{
    const KeyModel &keys = context->keyModel();
    QVERIFY2(keys.key(code) != 0, "key function without a key");
    QTest::keyClick(widget, Qt::Key(keys.key(code)), Qt::KeyboardModifiers(keys.modifiers(code)));
}

QList<GElement *> shownElements(const ToolbarFocusWidget *container)
{
    QList<GElement *> shown;
    for (GElement *element : container->elements())
        if (!element->isElementHidden())
            shown.append(element);
    return shown;
}

} // namespace

class TstToolBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolbarFromServerRecords();
    void keysMoveAndActivate();
    void overflowHidesFromTheEnd();
    void serverStatesApartFromTheOverflow();
    void fieldsFirstHideButtons();
    void orientationAndGaps();
    void hoverAndTooltips();
    void pointerEnteringResetsTheWindowCursor();
    void recordsThatAreRefused_data();
    void recordsThatAreRefused();
    void truncatedAndHostileRecordsFromTheServer();
    void iconNamesFollowTheCacheRules();
    void overlappingButtonsBothAnswerAClick();

private:
    NetworkAppViewDefault *view() const { return m_view; }
    ToolBar *toolbar(quint32 evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<ToolBar *>() : nullptr;
    }
    QList<QByteArray> eventsFrom(int from, quint32 evnr) const
    {
        QList<QByteArray> events;
        for (const QByteArray &event : m_login->session->receivedOf('e', 2).mid(from))
            if (event.size() >= 16 && field<quint32>(event, 8) == evnr)
                events.append(event.left(368));
        return events;
    }
    QString issueTexts() const
    {
        QStringList texts;
        for (const InteractionModel &issue : m_login->issues)
            texts.append(issue.title() + QLatin1Char(' ') + issue.getText());
        return texts.join(QLatin1Char('|'));
    }
    // A toolbar outside any window, fed directly.
    std::unique_ptr<ToolBar> standalone(quint32 evnr, const QList<QByteArray> &records);

    std::unique_ptr<TestServerLogin> m_login;
    QPointer<NetworkAppViewDefault> m_view;
    // Standalone toolbars sit in it, so that a resize reaches them at once.
    std::unique_ptr<QWidget> m_host;
};

void TstToolBar::initTestCase()
{
    m_login = std::make_unique<TestServerLogin>();
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    m_view = m_login->view();
    QTRY_VERIFY(view()->isVisible());
    // Field events carry kinds the test server's program would take for the end of the program.
    m_login->server.setHandler('e', 2, TestServer::Handler());
    m_host = std::make_unique<QWidget>();
    m_host->resize(2400, 600);
    m_host->show();
}

void TstToolBar::cleanupTestCase()
{
    m_host.reset();
    m_login.reset();
}

std::unique_ptr<ToolBar> TstToolBar::standalone(quint32 evnr, const QList<QByteArray> &records)
{
    GlobalContext *context = m_login->context();
    auto created = make(context, records.first());
    auto bar = std::make_unique<ToolBar>(evnr, 1, created.get(), context, m_host.get(), true);
    for (const QByteArray &bytes : records) {
        auto record = make(context, bytes);
        QString message;
        if (!bar->processIncomingData(record.get(), message))
            qWarning() << "refused" << message;
    }
    return bar;
}

// A toolbar is built from its menu records, shown, and sends each click on a button as the
// button's event record, a right click with button 2.
void TstToolBar::toolbarFromServerRecords()
{
    constexpr quint32 Bar = 60;
    TestServerSession *server = m_login->session;
    server->sendRecords({toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 11, "Neu"),
                         toolRecord(Bar, 3, 12, "Öffnen", 0, 0, 0x40), toolRecord(Bar, 3, 13, "Löschen"),
                         toolField(Bar, 14), toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5), showAll()});
    QTRY_VERIFY2(toolbar(Bar), qPrintable(issueTexts()));
    ToolBar *bar = toolbar(Bar);
    ToolbarFocusWidget *container = bar->container();
    QTRY_COMPARE(container->elements().size(), 4);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(bar->window()));
    QVERIFY(bar->isToolWindow());
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    QCOMPARE(bar->tabName(), QStringLiteral("tab_toolmen"));
    QCOMPARE(bar->buttonCount(), 3);
    QCOMPARE(bar->gaps(), QSizeF(1.0, 0.5));
    auto *open = static_cast<GKnopf *>(container->elements().at(1));
    QCOMPARE(open->caption(), QStringLiteral("Öffnen"));
    QCOMPARE(open->recordToolTip(), QStringLiteral("Hilfe zu Öffnen"));
    QVERIFY(open->isMenuIndicatorShown());
    QCOMPARE(open->gpos()->parlayevnr, qint32(Bar));
    QCOMPARE(container->elements().at(3)->recordType(), quint8(11));
    // The overflow button stays last in the focus order.
    QCOMPARE(bar->frameFocusManager()->elements().last(),
             static_cast<FrameFocusInterface *>(container->overflowButton()));
    // Elements stand in a row, a gap apart.
    const QList<GElement *> elements = container->elements();
    for (int i = 1; i < elements.size(); ++i)
        QVERIFY(elements.at(i)->pixelRect().left() > elements.at(i - 1)->pixelRect().right());
    QVERIFY(bar->window()->grab().save(artefactFolder() + QStringLiteral("/toolbar.png")));

    int from = server->receivedOf('e', 2).size();
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, open->pixelRect().center());
    QTest::mouseClick(container, Qt::RightButton, Qt::NoModifier, elements.at(2)->pixelRect().center());
    QTest::mouseClick(container, Qt::MiddleButton, Qt::NoModifier, elements.at(0)->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, Bar).size() >= 3, 30000);
    QList<QByteArray> events = eventsFrom(from, Bar);
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).toHex(), buttonEvent(Bar, 12, 1, true).toHex());
    QCOMPARE(events.at(1).toHex(), buttonEvent(Bar, 13, 2, true).toHex());
    QCOMPARE(events.at(2).toHex(), buttonEvent(Bar, 11, 3, true).toHex());
    QCOMPARE(container->currentElement(), elements.at(0));

    // A disabled button takes no click; the state record changes it in place.
    server->sendRecord(buttonState(Bar, 12, GKnopf::Disabled, 0x01));
    QTRY_COMPARE(open->state(), quint8(GKnopf::Disabled));
    from = server->receivedOf('e', 2).size();
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, open->pixelRect().center());
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, elements.at(2)->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, Bar).size() >= 1, 30000);
    QCOMPARE(eventsFrom(from, Bar).size(), 1);
    QCOMPARE(eventsFrom(from, Bar).at(0).toHex(), buttonEvent(Bar, 13, 1, true).toHex());
    server->sendRecord(buttonState(Bar, 12, GKnopf::Normal, 0x01));
    QTRY_COMPARE(open->state(), quint8(GKnopf::Normal));

    // A change record renames the button in place.
    server->sendRecord(toolRecord(Bar, 4, 13, "Entfernen"));
    QTRY_COMPARE(static_cast<GKnopf *>(elements.at(2))->caption(), QStringLiteral("Entfernen"));

    // Text typed into the toolbar's field goes out with Return, as the field's event.
    auto *search = static_cast<GFeld *>(elements.at(3));
    QVERIFY(search->lineEdit());
    QCOMPARE(search->lineEdit()->parentWidget(), static_cast<QWidget *>(bar));
    from = server->receivedOf('e', 2).size();
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("Meier"));
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!eventsFrom(from, Bar).isEmpty()
                                 && quint8(eventsFrom(from, Bar).last().at(18)) == FeldManager::ValueEntered,
                             30000);
    const QByteArray typed = eventsFrom(from, Bar).last();
    QCOMPARE(field<qint32>(typed, 12), 14);
    QCOMPARE(field<qint32>(typed, 28), qint32(Bar));
    QCOMPARE(TestRecords::textField(typed, 112, 256).trimmed(), QByteArray("Meier"));

    // Closing: fkt 7 takes the window away.
    server->sendRecord(toolRecord(Bar, 7));
    QTRY_VERIFY(!view()->windows().contains(Bar));
}

// Tab and Shift+Tab walk the toolbar's buttons in row order; the activation key sends the
// focused button's event without the mouse fields.
void TstToolBar::keysMoveAndActivate()
{
    constexpr quint32 Bar = 61;
    TestServerSession *server = m_login->session;
    server->sendRecords({toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 21, "Eins"),
                         toolRecord(Bar, 3, 22, "Zwei"), toolRecord(Bar, 3, 23, "Drei"),
                         toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5), showAll()});
    QTRY_VERIFY2(toolbar(Bar), qPrintable(issueTexts()));
    ToolBar *bar = toolbar(Bar);
    ToolbarFocusWidget *container = bar->container();
    QTRY_COMPARE(container->elements().size(), 3);
    QTRY_VERIFY(bar->isVisible());
    GlobalContext *context = m_login->context();
    FrameFocusManager *focus = bar->frameFocusManager();
    const QList<GElement *> elements = container->elements();

    QVERIFY(focus->setFocus(FocusInterface::SearchForward));
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(elements.at(0)));
    pressKeyFunction(context, container, 1);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(elements.at(1)));
    QCOMPARE(container->currentElement(), elements.at(1));
    pressKeyFunction(context, container, 1);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(elements.at(2)));
    pressKeyFunction(context, container, 2);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(elements.at(1)));
    QVERIFY(static_cast<GKnopf *>(elements.at(1))->hasElementFocus());

    const int from = server->receivedOf('e', 2).size();
    pressKeyFunction(context, container, GElement::ActivateKeyFunction);
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, Bar).size() >= 1, 30000);
    QCOMPARE(eventsFrom(from, Bar).at(0).toHex(), buttonEvent(Bar, 22, 1, false).toHex());

    // While the focus is suspended, clicks do nothing.
    bar->setFocusSuspended(true);
    QSignalSpy sent(bar, &ToolBar::sendEvent);
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, elements.at(0)->pixelRect().center());
    QCOMPARE(sent.count(), 0);
    bar->setFocusSuspended(false);
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, elements.at(0)->pixelRect().center());
    QCOMPARE(sent.count(), 1);
    server->sendRecord(toolRecord(Bar, 2));
    QTRY_VERIFY(!view()->windows().contains(Bar));
}

// Shrinking a toolbar of five buttons hides the last buttons first, never the first, and shows
// the overflow button at the right end; widening brings them back in order. The overflow menu
// offers the hidden buttons and a chosen entry is sent as the button's click.
void TstToolBar::overflowHidesFromTheEnd()
{
    constexpr quint32 Bar = 70;
    QList<QByteArray> records = {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5)};
    for (int i = 0; i < 5; ++i)
        records.append(toolRecord(Bar, 3, 31 + i, "Knopf " + QByteArray::number(i + 1)));
    records.append(toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5));
    std::unique_ptr<ToolBar> bar = standalone(Bar, records);
    bar->showContent();
    bar->resize(bar->sizeHint().width() * 20, bar->sizeHint().height());
    ToolbarFocusWidget *container = bar->container();
    const QList<GElement *> elements = container->elements();
    QCOMPARE(elements.size(), 5);
    QVERIFY(!bar->isOverflowActive());
    QVERIFY(container->overflowButton()->isElementHidden());

    // Room for about three buttons and the overflow button.
    GlobalContext *context = m_login->context();
    const int fourEnds = context->mmToPixelX(elements.at(3)->gpos()->x + 0.5);
    bar->resize(fourEnds, bar->height());
    QVERIFY(bar->isOverflowActive());
    QVERIFY(!elements.at(0)->isElementHidden());
    QVERIFY(elements.at(4)->isElementHidden());
    QVERIFY(elements.at(3)->isElementHidden());
    QVERIFY(!container->overflowButton()->isElementHidden());
    QVERIFY(container->overflowButton()->pixelRect().right() <= bar->width());
    const int hidden = bar->hiddenButtonCount();
    QVERIFY(hidden >= 2);
    QCOMPARE(bar->hiddenElementCount(), hidden);
    for (GElement *shown : shownElements(container))
        QVERIFY(!shown->pixelRect().intersects(container->overflowButton()->pixelRect()));

    // Very narrow: every button but the first goes.
    bar->resize(2, bar->height());
    QVERIFY(shownElements(container) == QList<GElement *>{elements.at(0)});
    // New colours renew every button's look; the ones in the overflow stay hidden.
    bar->processModelUpdate(GlobalContext::Colors, GlobalContext::ModelInstalled, QString());
    QVERIFY(shownElements(container) == QList<GElement *>{elements.at(0)});

    // The menu lists the hidden buttons in toolbar order.
    QStringList offered;
    QTimer::singleShot(0, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                offered.append(action->text());
            menu->close();
        }
    });
    container->extendMenue();
    QCOMPARE(offered, QStringList({"Knopf 2", "Knopf 3", "Knopf 4", "Knopf 5"}));
    QSignalSpy sent(bar.get(), &ToolBar::sendEvent);
    container->processActionTriggered(container->overflowMenu()->actions().at(2));
    QCOMPARE(sent.count(), 1);
    const bcallTyp event = sent.at(0).at(0).value<bcallTyp>();
    QByteArray expected = buttonEvent(Bar, 34, 1, false, 1);
    QCOMPARE(QByteArray(event.bytes, 368).toHex(), expected.toHex());

    // Widening brings the hidden buttons back from the first on: the fourth before the fifth.
    bar->setToolSize(QSize(fourEnds, bar->height()));
    const QList<GElement *> shown = shownElements(container);
    QVERIFY(shown.size() >= 2 && shown.size() < 5);
    QVERIFY(shown == elements.mid(0, shown.size()));
    QVERIFY(bar->isOverflowActive());
    bar->setToolSize(QSize(bar->sizeHint().width() * 20, bar->height()));
    QVERIFY(!bar->isOverflowActive());
    QCOMPARE(shownElements(container).size(), 5);
    QVERIFY(container->overflowButton()->isElementHidden());
    bar->resize(bar->sizeHint().width() * 20, bar->height());
    QVERIFY(!bar->isOverflowActive());
    QCOMPARE(shownElements(container).size(), 5);
    QVERIFY(container->overflowButton()->isElementHidden());
    QVERIFY(bar->grab().save(artefactFolder() + QStringLiteral("/toolbar_wide.png")));
}

// A button the server hid (state 4) and one in the overflow are two things: the server can show
// its button again, a relayout does not show it, an overflowed button takes its states, and the
// overflow menu never offers a button the server hid.
void TstToolBar::serverStatesApartFromTheOverflow()
{
    constexpr quint32 Bar = 72;
    QList<QByteArray> records = {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5)};
    for (int i = 0; i < 5; ++i)
        records.append(toolRecord(Bar, 3, 31 + i, "Knopf " + QByteArray::number(i + 1)));
    records.append(toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5));
    std::unique_ptr<ToolBar> bar = standalone(Bar, records);
    bar->showContent();
    const int wide = bar->sizeHint().width() * 20;
    bar->resize(wide, bar->sizeHint().height());
    ToolbarFocusWidget *container = bar->container();
    const QList<GElement *> elements = container->elements();
    QCOMPARE(elements.size(), 5);
    GlobalContext *context = m_login->context();
    const auto state = [&](qint32 evsub, quint8 value) {
        auto record = make(context, buttonState(Bar, evsub, value, 0x01));
        QString message;
        return bar->processIncomingData(record.get(), message);
    };

    QVERIFY(state(32, GKnopf::Invisible));
    QVERIFY(elements.at(1)->isElementHidden());
    // A relayout and new colours keep the server's hiding.
    bar->resize(wide - 1, bar->height());
    bar->processModelUpdate(GlobalContext::Colors, GlobalContext::ModelInstalled, QString());
    QVERIFY(elements.at(1)->isElementHidden());
    QVERIFY(state(32, GKnopf::Normal));
    QVERIFY(!elements.at(1)->isElementHidden());

    // Only the first button fits: the others wait in the overflow and still take their states.
    bar->resize(2, bar->height());
    QVERIFY(shownElements(container) == QList<GElement *>{elements.at(0)});
    QVERIFY(state(34, GKnopf::Disabled));
    QCOMPARE(static_cast<GKnopf *>(elements.at(3))->state(), quint8(GKnopf::Disabled));
    QVERIFY(state(33, GKnopf::Invisible));
    QStringList offered;
    QTimer::singleShot(0, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                offered.append(action->text());
            menu->close();
        }
    });
    container->extendMenue();
    QCOMPARE(offered, QStringList({"Knopf 2", "Knopf 4", "Knopf 5"}));
    QSignalSpy sent(bar.get(), &ToolBar::sendEvent);
    Action hiddenByServer(nullptr);
    hiddenByServer.setEvsub(33);
    container->processActionTriggered(&hiddenByServer);
    QCOMPARE(sent.count(), 0);

    // Back in the row: the fourth shows its disabled state, the third stays hidden.
    bar->resize(wide, bar->height());
    QVERIFY(!bar->isOverflowActive());
    QVERIFY(elements.at(2)->isElementHidden());
    QVERIFY(!elements.at(3)->isElementHidden());
    QCOMPARE(static_cast<GKnopf *>(elements.at(3))->state(), quint8(GKnopf::Disabled));
}

// With buttons and an input field the toolbar first hides buttons until one is left, then any
// element from the end; the field carries its overflow mark while hidden.
void TstToolBar::fieldsFirstHideButtons()
{
    constexpr quint32 Bar = 71;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 41, "Eins"),
                         toolRecord(Bar, 3, 42, "Zwei"), toolField(Bar, 43), toolRecord(Bar, 3, 44, "Vier"),
                         toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5)});
    bar->showContent();
    bar->resize(bar->sizeHint().width() * 20, bar->sizeHint().height());
    ToolbarFocusWidget *container = bar->container();
    const QList<GElement *> elements = container->elements();
    QCOMPARE(elements.size(), 4);
    auto *field = static_cast<GFeld *>(elements.at(2));
    QVERIFY(field->inputWidget());
    QCOMPARE(field->inputWidget()->parentWidget(), static_cast<QWidget *>(bar.get()));
    QVERIFY(field->inputWidget()->isVisible());
    GlobalContext *context = m_login->context();
    // Just too short for the last button: it goes first although the field stands after it.
    bar->resize(context->mmToPixelX(elements.at(3)->gpos()->x + 1.0), bar->height());
    QVERIFY(elements.at(3)->isElementHidden());
    QVERIFY(!field->isElementHidden());
    QCOMPARE(field->value<quint8>(GFeld::HiddenByte), quint8(0));
    // A field text that leaves the field's size as it was is handled all the same.
    QByteArray feldtx = blank('g', 12);
    setField<quint32>(feldtx, 12, Bar);
    setField<qint32>(feldtx, 20, 43);
    auto text = make(context, feldtx);
    QString message;
    QVERIFY(bar->processIncomingData(text.get(), message));
    QVERIFY2(message.isEmpty(), qPrintable(message));
    // Narrow: buttons go until one is left, then the field.
    bar->resize(2, bar->height());
    QVERIFY(shownElements(container) == QList<GElement *>{elements.at(0)});
    QCOMPARE(field->value<quint8>(GFeld::HiddenByte), quint8(1));
    QVERIFY(!field->inputWidget()->isVisible());
    bar->resize(bar->sizeHint().width() * 20, bar->height());
    QCOMPARE(field->value<quint8>(GFeld::HiddenByte), quint8(0));
    QVERIFY(field->inputWidget()->isVisible());
    QCOMPARE(shownElements(container).size(), 4);
}

// The orientation turns the row into a column with buttons of one width; a gap of 0 in the
// record takes the design's, a negative gap is kept.
void TstToolBar::orientationAndGaps()
{
    constexpr quint32 Bar = 72;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 0.0, 0.0), toolRecord(Bar, 3, 51, "A"),
                         toolRecord(Bar, 3, 52, "Längerer Text"), toolRecord(Bar, 5, 0, QByteArray(), 0.0, 0.0)});
    bar->showContent();
    GlobalContext *context = m_login->context();
    const double designWidth = context->designModel().value<double>(376);
    const double designHeight = context->designModel().value<double>(384);
    QCOMPARE(bar->gaps(), QSizeF(designWidth, designHeight));
    const QList<GElement *> elements = bar->container()->elements();
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    QVERIFY(bar->extent().width() > bar->extent().height());
    QVERIFY(elements.at(0)->gpos()->width < elements.at(1)->gpos()->width);
    QCOMPARE(elements.at(0)->pixelRect().top(), elements.at(1)->pixelRect().top());

    bar->setOrientation(Qt::Vertical);
    QCOMPARE(bar->orientation(), Qt::Vertical);
    QVERIFY(bar->extent().height() > 0.0);
    QCOMPARE(elements.at(0)->gpos()->width, elements.at(1)->gpos()->width);
    QCOMPARE(elements.at(0)->pixelRect().left(), elements.at(1)->pixelRect().left());
    QVERIFY(elements.at(1)->pixelRect().top() > elements.at(0)->pixelRect().bottom());
    QVERIFY(bar->sizeHint().height() > 0);

    // A negative gap in the showing record is kept.
    auto show = make(context, toolRecord(Bar, 5, 0, QByteArray(), -0.5, 0.5));
    QString message;
    QVERIFY(bar->processIncomingData(show.get(), message));
    QCOMPARE(bar->gaps(), QSizeF(-0.5, 0.5));
    // A gap far beyond any screen is held to a metre, and the toolbar keeps a size.
    auto huge = make(context, toolRecord(Bar, 5, 0, QByteArray(), 1.0e300, -1.0e300));
    QVERIFY(bar->processIncomingData(huge.get(), message));
    QCOMPARE(bar->gaps(), QSizeF(1000.0, -1000.0));
    bar->setOrientation(Qt::Vertical);
    bar->setOrientation(Qt::Horizontal);
    QVERIFY(bar->sizeHint().width() >= 0 && bar->sizeHint().height() >= 0);
    auto sane = make(context, toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5));
    QVERIFY(bar->processIncomingData(sane.get(), message));
    // Repeated layouts keep the same extent.
    bar->setOrientation(Qt::Horizontal);
    const QSizeF once = bar->extent();
    bar->relayoutContent();
    bar->relayoutContent();
    QCOMPARE(bar->extent(), once);
}

// A cursor the window kept from elsewhere (its border, a wait) goes when the pointer comes onto
// the toolbar, and again after the pointer has left and come back.
void TstToolBar::pointerEnteringResetsTheWindowCursor()
{
    constexpr quint32 Bar = 76;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 81, "Eins"),
                         toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5)});
    bar->showContent();
    bar->setGeometry(0, 0, 400, bar->sizeHint().height());
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    const QPoint outside(m_host->width() - 10, m_host->height() - 10);
    ToolbarFocusWidget *container = bar->container();
    // Through the window, as the pointer comes: the widgets under it learn of its entering.
    QWindow *window = m_host->windowHandle();
    for (const Qt::CursorShape kept : {Qt::SizeHorCursor, Qt::WaitCursor}) {
        QTest::mouseMove(window, outside);
        m_host->setCursor(kept);
        QTest::mouseMove(window, outside + QPoint(-1, -1));
        QCOMPARE(m_host->cursor().shape(), kept);
        QTest::mouseMove(window, container->mapTo(m_host.get(), container->rect().center()));
        QCOMPARE(m_host->cursor().shape(), Qt::ArrowCursor);
    }
}

// Moving the mouse over a button gives it the hover look, leaving takes it away; the tooltip
// is the button's; while the toolbar's focus is suspended neither happens.
void TstToolBar::hoverAndTooltips()
{
    constexpr quint32 Bar = 75;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 81, "Eins"),
                         toolRecord(Bar, 3, 82, "Zwei"), toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5)});
    bar->showContent();
    bar->resize(bar->sizeHint().width() * 20, bar->sizeHint().height());
    ToolbarFocusWidget *container = bar->container();
    auto *second = static_cast<GKnopf *>(container->elements().at(1));
    const auto move = [&](const QPoint &at) {
        QMouseEvent event(QEvent::MouseMove, at, container->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(container, &event);
    };
    move(second->pixelRect().center());
    QCOMPARE(container->hoveredElement(), static_cast<GElement *>(second));
    QVERIFY(second->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(container, &leave);
    QVERIFY(!container->hoveredElement());
    QVERIFY(!second->isHovered());

    const QPoint at = second->pixelRect().center();
    QHelpEvent help(QEvent::ToolTip, at, container->mapToGlobal(at));
    QApplication::sendEvent(container, &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Hilfe zu Zwei"));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    bar->setFocusSuspended(true);
    move(second->pixelRect().center());
    QVERIFY(!container->hoveredElement());
    QHelpEvent blocked(QEvent::ToolTip, at, container->mapToGlobal(at));
    QApplication::sendEvent(container, &blocked);
    QVERIFY(!QToolTip::isVisible());
}

void TstToolBar::recordsThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("message");
    constexpr quint32 Bar = 73;
    QTest::newRow("unknown function") << toolRecord(Bar, 9) << false << QStringLiteral("fmenu.fkt = 9");
    QTest::newRow("change of a button it lacks") << toolRecord(Bar, 4, 99, "Weg") << false
                                                 << QStringLiteral("element nicht gefunden");
    QTest::newRow("state without the button bit") << buttonState(Bar, 61, 2, 0x02) << false
                                                  << QStringLiteral(" GKnopfsta");
    QTest::newRow("state of a button it lacks") << buttonState(Bar, 98, 2, 0x01) << false
                                                << QStringLiteral(" GKnopfsta");
    QByteArray list = blank('f', 12);
    list[8] = 3;
    setField<quint32>(list, 12, Bar);
    setField<qint32>(list, 20, 97);
    TestRecords::setTextField(list, 24, 40, "Meier Mueller Schulz Schmidt");
    QTest::newRow("value list for a field it lacks")
        << list << false << QStringLiteral("fvlist.typ = 3 fvlist.inh = 'Meier Mueller Schulz'");
    QByteArray feldtx = blank('g', 12);
    setField<qint32>(feldtx, 20, 96);
    QTest::newRow("field text for a field it lacks") << feldtx << true << QStringLiteral("GFeld");
    QTest::newRow("context menu record") << QByteArray() << false << QString();
    QTest::newRow("other group") << blank('s', 7) << false << QStringLiteral("Toolbar");
}

// Records the toolbar cannot apply answer with a message naming the toolbar; nothing changes.
void TstToolBar::recordsThatAreRefused()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, handled);
    QFETCH(QString, message);
    constexpr quint32 Bar = 73;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 61, "Eins")});
    if (record.isEmpty()) {
        record = toolRecord(Bar, 3, 62, "Menü");
        record[9] = 1;
    }
    auto package = make(m_login->context(), record);
    QVERIFY(package);
    QString answer;
    QCOMPARE(bar->processIncomingData(package.get(), answer), handled);
    QVERIFY2(answer.contains(message), qPrintable(answer));
    QCOMPARE(bar->container()->elements().size(), 1);
    QCOMPARE(static_cast<GKnopf *>(bar->container()->elements().at(0))->caption(), QStringLiteral("Eins"));
}

// Truncated menu records and records for a toolbar that does not exist reach the program as
// issues; the program goes on, and a later toolbar works.
void TstToolBar::truncatedAndHostileRecordsFromTheServer()
{
    constexpr quint32 Bar = 74;
    TestServerSession *server = m_login->session;
    // A button for a toolbar that was never made.
    QString message;
    QVERIFY(!view()->renderModel(make(m_login->context(), toolRecord(Bar, 3, 1, "Weg")), message));
    QVERIFY2(message.contains(QStringLiteral(" Toolbar ")) && message.contains(QStringLiteral("FMENU fkt = 3 typ=2")),
             qPrintable(message));

    // A creating record cut after its window number, then buttons cut inside the text fields
    // and a gap that is not a number.
    QByteArray creating = toolRecord(Bar, 1).left(24);
    setField<quint32>(creating, 0, 24);
    QByteArray cut = toolRecord(Bar, 3, 2, "Abgeschnittener Text").left(90);
    setField<quint32>(cut, 0, 90);
    QByteArray nan = toolRecord(Bar, 5);
    setField<double>(nan, 32, std::nan(""));
    server->sendRecords({creating, cut, toolRecord(Bar, 3, 3, "Ganz"), nan, showAll()});
    QTRY_VERIFY2(toolbar(Bar), qPrintable(issueTexts()));
    ToolBar *bar = toolbar(Bar);
    QTRY_COMPARE(bar->container()->elements().size(), 2);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(static_cast<GKnopf *>(bar->container()->elements().at(0))->caption(), QStringLiteral("Abgeschnit"));
    QVERIFY(std::isfinite(bar->gaps().width()));
    QVERIFY(std::isfinite(bar->extent().width()));
    const int from = server->receivedOf('e', 2).size();
    GElement *whole = bar->container()->elements().at(1);
    QTest::mouseClick(bar->container(), Qt::LeftButton, Qt::NoModifier, whole->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(eventsFrom(from, Bar).size() >= 1, 30000);
    QCOMPARE(eventsFrom(from, Bar).at(0).toHex(), buttonEvent(Bar, 3, 1, true).toHex());
    server->sendRecord(toolRecord(Bar, 7));
    QTRY_VERIFY(!view()->windows().contains(Bar));
}

// A button's icon name becomes a file of the icon cache: a name that could reach outside it
// leaves the button without icon, on adding and on updating; a plain name stays.
void TstToolBar::iconNamesFollowTheCacheRules()
{
    constexpr quint32 Bar = 75;
    const auto withIcon = [](QByteArray record, const QByteArray &icon) {
        record[10] = char(record[10] | 0x04);
        TestRecords::setTextField(record, 48, 32, icon);
        return record;
    };
    auto bar = standalone(Bar, {toolRecord(Bar, 1), withIcon(toolRecord(Bar, 3, 1, "Sicher"), "speichern_16"),
                                withIcon(toolRecord(Bar, 3, 2, "Weg"), "../../config/krs"),
                                withIcon(toolRecord(Bar, 3, 3, "Schräg"), "ico/neu")});
    const QList<GElement *> elements = bar->container()->elements();
    QCOMPARE(elements.size(), 3);
    QCOMPARE(static_cast<GKnopf *>(elements.at(0))->iconName(0), QStringLiteral("speichern_16"));
    QCOMPARE(static_cast<GKnopf *>(elements.at(1))->iconName(0), QString());
    QCOMPARE(static_cast<GKnopf *>(elements.at(2))->iconName(0), QString());
    auto update = make(m_login->context(), withIcon(toolRecord(Bar, 4, 1, "Sicher"), "..\\x"));
    QString message;
    QVERIFY2(bar->processIncomingData(update.get(), message), qPrintable(message));
    QCOMPARE(static_cast<GKnopf *>(bar->container()->elements().at(0))->iconName(0), QString());
}

// Every shown button under a release answers it: two whose rectangles overlap each send an
// event, in toolbar order; a hidden one under the same point sends nothing.
void TstToolBar::overlappingButtonsBothAnswerAClick()
{
    constexpr quint32 Bar = 78;
    std::unique_ptr<ToolBar> bar =
        standalone(Bar, {toolRecord(Bar, 1, 0, QByteArray(), 1.0, 0.5), toolRecord(Bar, 3, 51, "Erster"),
                         toolRecord(Bar, 3, 52, "Zweiter"), toolRecord(Bar, 3, 53, "Dritter"),
                         toolRecord(Bar, 5, 0, QByteArray(), 1.0, 0.5)});
    bar->showContent();
    bar->resize(bar->sizeHint().width() * 20, bar->sizeHint().height());
    ToolbarFocusWidget *container = bar->container();
    const QList<GElement *> elements = container->elements();
    QCOMPARE(elements.size(), 3);
    // The second and third button laid over the first.
    for (int i = 1; i < 3; ++i) {
        double x = elements.at(0)->gpos()->x + 0.5 * i;
        double y = elements.at(0)->gpos()->y;
        elements.at(i)->updatePosition(&x, &y);
    }
    const QPoint both = elements.at(0)->pixelRect().intersected(elements.at(1)->pixelRect()).center();
    QVERIFY(elements.at(2)->pixelRect().contains(both));
    elements.at(2)->setHidden(true);
    QSignalSpy sent(bar.get(), &ToolBar::sendEvent);
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, both);
    QCOMPARE(sent.count(), 2);
    QCOMPARE(QByteArray(sent.at(0).at(0).value<bcallTyp>().bytes, 368).toHex(), buttonEvent(Bar, 51, 1, true).toHex());
    QCOMPARE(QByteArray(sent.at(1).at(0).value<bcallTyp>().bytes, 368).toHex(), buttonEvent(Bar, 52, 1, true).toHex());
}

KRS_TEST_MAIN(TstToolBar)
#include "tst_toolbar.moc"
