/*
 * Drives the bar with simulated keys and clicks and checks the signals it sends, the settings it
 * writes and what its labels show. Each test gets a new, visible bar from init() and gives it up
 * in cleanup(), while the context and its settings live on from test to test. Searches wait for a
 * pause in typing and messages take turns in one label, so checks that depend on time poll with a
 * limit. Tests that change settings therefore work on what earlier ones left, or remove the group
 * first.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "records/eventrecord.h"
#include "service/globalcontext.h"
#include "view/editors/infobar.h"
#include "view/elements/lineedit.h"
#include "view/elements/styledbutton.h"
#include "view/lists/action.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>

#include <cstring>


class TstInfoBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttons_data();
    void buttons();
    void typingSearchesOnceAfterThePause();
    void proposalsDoNotOverwriteTyping();
    void openAndCloseTheSearch();
    void searchOptionsAreKept();
    void editorSettingIsKept();
    void messagesWaitTheirTurn();
    void singleViewHidesTheLabelAfterItsLastMessage_data();
    void singleViewHidesTheLabelAfterItsLastMessage();
    void viewCount();
    void longMessageShownWhole();
    void cursorPositionAndHistory();
    void diffArea();

private:
    // Declared before the bar and so destroyed after it, because the bar works with the context
    // this fixture holds.
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<InfoBar> m_bar;
};

void TstInfoBar::initTestCase()
{
    // A signal spy stores arguments by their metatype, so the flags have to be registered before a
    // spy watches a signal that carries them.
    qRegisterMetaType<InfoBar::FindFlags>();
    m_fixture = std::make_unique<ContextFixture>();
}

void TstInfoBar::init()
{
    m_bar = std::make_unique<InfoBar>(m_fixture->context());
    m_bar->resize(700, 60);
    m_bar->show();
    // isVisible() is true for a child when its window is shown as well, so the tests start once
    // the window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

void TstInfoBar::cleanup()
{
    // A bar kept for the next test would bring its typed text, waiting messages and open areas
    // along; the test of the proposals also needs one that has had none since construction.
    m_bar.reset();
}

void TstInfoBar::buttons_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    const QString find = QStringLiteral("alt");
    const QString replacement = QStringLiteral("neu");
    // The flags travel as a variant of their own type, by which buttons() recognises them.
    const QVariant none = QVariant::fromValue(InfoBar::FindFlags());
    const QVariant backwards = QVariant::fromValue(InfoBar::FindFlags(InfoBar::FindBackward));
    // A plain search carries false and an empty replacement; the backward row differs from this
    // one in its flags alone.
    QTest::newRow("forward") << 1 << "searchFor" << QVariantList{find, false, QString(), none};
    QTest::newRow("backward") << 2 << "searchFor" << QVariantList{find, false, QString(), backwards};
    // One signal serves two buttons: its last argument is false for a single replacement and true
    // for all.
    QTest::newRow("replace") << 3 << "replace" << QVariantList{find, replacement, none, false};
    QTest::newRow("replace and next") << 4 << "replaceSearchNext" << QVariantList{find, replacement, none};
    QTest::newRow("replace all") << 5 << "replace" << QVariantList{find, replacement, none, true};
    QTest::newRow("close comparison") << 6 << "closeDiff" << QVariantList{};
    QTest::newRow("previous difference") << 7 << "nextDiff" << QVariantList{false};
    QTest::newRow("next difference") << 8 << "nextDiff" << QVariantList{true};
    QTest::newRow("take all") << 9 << "copyAll" << QVariantList{};
    QTest::newRow("last position") << 10 << "lastPosClicked" << QVariantList{};
    QTest::newRow("next position") << 11 << "nextPosClicked" << QVariantList{};
    QTest::newRow("selection") << 13 << "toggleSelectionState" << QVariantList{};
}

// Every button reports its press with its id; the bar turns it into its signal.
void TstInfoBar::buttons()
{
    QFETCH(int, id);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);
    // The rows cover buttons of the search and of the comparison, so both areas are opened first;
    // a button in a closed area would fail the visibility check.
    m_bar->startSearch();
    // The call toggles, so it would close an area that is already open.
    if (!m_bar->isDiffShown())
        m_bar->toggleDiffMode();
    m_bar->findEdit()->setText(QStringLiteral("alt"));
    m_bar->replaceEdit()->setText(QStringLiteral("neu"));
    const QMetaObject *meta = m_bar->metaObject();
    QMetaMethod wanted;
    // The rows name their signal as text, so it is looked up among the bar's own methods;
    // methodOffset() leaves out those of the base classes. The loop runs to its end, so with
    // several methods of one name the last is taken.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == signal.toLatin1())
            wanted = meta->method(i);
    }
    QVERIFY(wanted.isValid());
    // The spy is made after the areas are opened and the fields filled, so a signal sent by those
    // steps does not count towards the one expected from the click.
    QSignalSpy spy(m_bar.get(), wanted);
    StyledButton *button = m_bar->button(id);
    QVERIFY(button);
    QVERIFY2(button->isVisible(), qPrintable(QString::number(id)));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().size(), arguments.size());
    for (int i = 0; i < arguments.size(); ++i) {
        // The flags are unpacked and compared as numbers; the strings and booleans are compared as
        // variants.
        if (arguments.at(i).userType() == qMetaTypeId<InfoBar::FindFlags>())
            QCOMPARE(int(spy.first().at(i).value<InfoBar::FindFlags>()), int(arguments.at(i).value<InfoBar::FindFlags>()));
        else
            QCOMPARE(spy.first().at(i), arguments.at(i));
    }
}

// Three letters typed quickly start one search, half a second after the last; Return searches
// at once.
void TstInfoBar::typingSearchesOnceAfterThePause()
{
    m_bar->startSearch();
    QSignalSpy searches(m_bar.get(), &InfoBar::searchFor);
    // With 50 ms before each key the three letters take about 150 ms, well short of the pause, so
    // no search may have gone out yet.
    QTest::keyClicks(m_bar->findEdit(), QStringLiteral("abc"), Qt::NoModifier, 50);
    QCOMPARE(searches.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(searches.size(), 1, 3000);
    QCOMPARE(searches.first().at(0).toString(), QStringLiteral("abc"));
    // Waits longer than one more pause: a timer that kept running would send a second search by
    // then.
    QTest::qWait(InfoBar::SearchDelay + 200);
    QCOMPARE(searches.size(), 1);
    // The count is checked without waiting, so the search has to leave while the key is being
    // handled.
    QTest::keyClick(m_bar->findEdit(), Qt::Key_Return);
    QCOMPARE(searches.size(), 2);
    // Return in the replace field asks for a replacing search.
    m_bar->replaceEdit()->setText(QStringLiteral("xyz"));
    QTest::keyClick(m_bar->replaceEdit(), Qt::Key_Return);
    QCOMPARE(searches.size(), 3);
    // Argument 1 marks the search as a replacing one and argument 2 carries the replacement.
    QCOMPARE(searches.last().at(1).toBool(), true);
    QCOMPARE(searches.last().at(2).toString(), QStringLiteral("xyz"));
    // Ctrl+F in a field asks the editor to search anew and keeps the find field in focus.
    QSignalSpy again(m_bar.get(), &InfoBar::reinitSearch);
    QTest::keyClick(m_bar->replaceEdit(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(again.size(), 1);
}

// The first proposal after construction is dropped; a proposal after a search fills the field,
// but never while the person has typed since.
void TstInfoBar::proposalsDoNotOverwriteTyping()
{
    m_bar->setFindString(QStringLiteral("erste"));
    QCOMPARE(m_bar->findEdit()->text(), QString());
    m_bar->setFindString(QStringLiteral("zweite"));
    QCOMPARE(m_bar->findEdit()->text(), QStringLiteral("zweite"));
    m_bar->startSearch();
    // The x takes the place of zweite instead of being added to it, as the last check expects x
    // alone.
    QTest::keyClicks(m_bar->findEdit(), QStringLiteral("x"));
    m_bar->setFindString(QStringLiteral("dritte"));
    QCOMPARE(m_bar->findEdit()->text(), QStringLiteral("x"));
}

void TstInfoBar::openAndCloseTheSearch()
{
    QVERIFY(!m_bar->findEdit()->isVisible());
    QVERIFY(m_bar->columnLabel()->isVisible());
    QSignalSpy requested(m_bar.get(), &InfoBar::requestSelectionState);
    QSignalSpy searches(m_bar.get(), &InfoBar::searchFor);
    // This call sends two signals, a request for the selection state and a search, which the two
    // spies count.
    m_bar->startSearch(true);
    QVERIFY(m_bar->isSearchOpen());
    QVERIFY(m_bar->findEdit()->isVisible());
    QVERIFY(m_bar->closeSearchButton()->isVisible());
    QVERIFY(!m_bar->columnLabel()->isVisible());
    // The open search takes a second row, so the least height doubles; after closing it is one bar
    // height again.
    QCOMPARE(m_bar->minimumHeight(), 2 * m_bar->barHeight());
    // The search button shows the open search as state 2 and returns to 0 when it is closed.
    QCOMPARE(int(m_bar->searchButton()->state()), 2);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(searches.size(), 1);
    QSignalSpy closed(m_bar.get(), &InfoBar::closeSearch);
    // Nothing is connected to closeSearch here, so the checks after the click show that the bar
    // closes the area by itself as well as sending the signal.
    QTest::mouseClick(m_bar->closeSearchButton(), Qt::LeftButton);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!m_bar->isSearchOpen());
    QVERIFY(!m_bar->findEdit()->isVisible());
    QVERIFY(m_bar->columnLabel()->isVisible());
    QCOMPARE(m_bar->minimumHeight(), m_bar->barHeight());
    QCOMPARE(int(m_bar->searchButton()->state()), 0);
    // Opening twice and closing twice leaves the layout as it was.
    m_bar->startSearch();
    m_bar->startSearch();
    m_bar->endSearch();
    m_bar->endSearch();
    QVERIFY(!m_bar->findEdit()->isVisible());
}

// The options go to the settings file as they are chosen; a missing group is written as all off.
void TstInfoBar::searchOptionsAreKept()
{
    QSettings *settings = m_fixture->context()->getSettings();
    QSignalSpy changed(m_bar.get(), &InfoBar::searchOptionsChanged);
    const QList<Action *> options = m_bar->optionActions();
    // The options are triggered by their place in this list, so their number is checked first.
    QCOMPARE(options.size(), 4);
    options.at(1)->trigger(); // case sensitive
    options.at(2)->trigger(); // whole words
    QCOMPARE(changed.size(), 2);
    // Two triggers give two signals, and the flags add up: the second option does not replace the
    // first.
    QCOMPARE(int(m_bar->findFlags()), int(InfoBar::FindCaseSensitive | InfoBar::FindWholeWords));
    QCOMPARE(settings->value(QStringLiteral("SEARCHOPT/FindCaseSensitively")).toBool(), true);
    QCOMPARE(settings->value(QStringLiteral("SEARCHOPT/FindWholeWords")).toBool(), true);

    // A second bar on the same context has the options as soon as it is built, without a call of
    // loadSearchOptions().
    InfoBar another(m_fixture->context());
    QCOMPARE(int(another.findFlags()), int(InfoBar::FindCaseSensitive | InfoBar::FindWholeWords));

    settings->remove(QStringLiteral("SEARCHOPT"));
    m_bar->loadSearchOptions();
    QCOMPARE(int(m_bar->findFlags()), 0);
    // The default is true, so false can come back only if the entry was really written; a missing
    // key would fail here.
    QCOMPARE(settings->value(QStringLiteral("SEARCHOPT/PreserveCase"), true).toBool(), false);
}

void TstInfoBar::editorSettingIsKept()
{
    QSettings *settings = m_fixture->context()->getSettings();
    settings->remove(QStringLiteral("EDITORSETTINGS"));
    // With the group removed the braces are on, so a first start generates them.
    QCOMPARE(m_bar->loadEditorSettings(), int(InfoBar::GenerateBraces));
    QSignalSpy changed(m_bar.get(), &InfoBar::editorSettingsChanged);
    // The action toggles: from on it goes to off, and the new value is in the settings at once.
    m_bar->bracesAction()->trigger();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(settings->value(QStringLiteral("EDITORSETTINGS/GenerateBraces")).toBool(), false);
    QCOMPARE(m_bar->loadEditorSettings(), 0);
    // Toggles the option back to on, since the settings outlive this bar and later tests would
    // find it off.
    m_bar->bracesAction()->trigger();
}

void TstInfoBar::singleViewHidesTheLabelAfterItsLastMessage_data()
{
    QTest::addColumn<int>("views");
    QTest::addColumn<bool>("countShown");
    QTest::newRow("one view") << 1 << false;
    QTest::newRow("two views") << 2 << true;
}

// When the last message has had its time, a single view shows nothing there, a shared one its
// count again.
void TstInfoBar::singleViewHidesTheLabelAfterItsLastMessage()
{
    QFETCH(int, views);
    QFETCH(bool, countShown);
    // The first argument says whether the file has several views and the second how many, so the
    // rows give (false, 1) and (true, 2).
    m_bar->setViewCount(views > 1, views);
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), QStringLiteral("eine"), krsGlobals::Information));
    QVERIFY(m_bar->messageLabel()->isVisible());
    // The message stays in the queue while it is shown, so an empty queue means its time is over
    // and the label has reached its final state.
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->messageQueue().isEmpty(), 4000);
    QCOMPARE(m_bar->messageLabel()->isVisible(), countShown);
    if (countShown)
        QVERIFY(m_bar->messageLabel()->text().endsWith(QStringLiteral(" (anz= 2)")));
}

// A second message waits until the first has been shown for its time.
void TstInfoBar::messagesWaitTheirTurn()
{
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), QStringLiteral("erste"), krsGlobals::Information));
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), QStringLiteral("zweite"), krsGlobals::Information));
    QVERIFY(m_bar->messageLabel()->isVisible());
    QCOMPARE(m_bar->messageLabel()->text(), QStringLiteral("erste"));
    // Halfway through the first message's time the second has to be waiting still.
    QTest::qWait(InfoBar::MessageTime / 2);
    QCOMPARE(m_bar->messageLabel()->text(), QStringLiteral("erste"));
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->messageLabel()->text(), QStringLiteral("zweite"), 3000);
    // No view count was set on this bar, so the label disappears once the second message has had
    // its time.
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->messageLabel()->isVisible(), 4000);
    QVERIFY(m_bar->messageQueue().isEmpty());
}

// With several windows on one file the label names their count once no message is showing.
void TstInfoBar::viewCount()
{
    // The count follows a translated text, which is fetched from the same context so that no
    // wording is fixed in the test.
    const QString text = m_fixture->context()->tr(26, 3);
    m_bar->setEditName(QStringLiteral("a.txt"));
    m_bar->setViewCount(true, 4);
    QVERIFY(m_bar->messageLabel()->isVisible());
    QCOMPARE(m_bar->messageLabel()->text(), text + QStringLiteral(" (anz= 4)"));
    QVERIFY(m_bar->messageLabel()->toolTip().endsWith(QStringLiteral(", a.txt")));
    // A message takes the label over from the count and hands it back when its time is over.
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), QStringLiteral("Notiz"), krsGlobals::Information));
    QCOMPARE(m_bar->messageLabel()->text(), QStringLiteral("Notiz"));
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->messageLabel()->text(), text + QStringLiteral(" (anz= 4)"), 4000);
    QVERIFY(m_bar->messageLabel()->isVisible());
    // With a single view and no message there is nothing left to name, so the label is hidden at
    // once, without a wait.
    m_bar->setViewCount(false, 1);
    QVERIFY(!m_bar->messageLabel()->isVisible());
}

// The notice of Ctrl+Space without server functions is far longer than the numbers beside it:
// the label shows it from its first letter to its last, with the search closed and open.
void TstInfoBar::longMessageShownWhole()
{
    const QString notice = m_fixture->context()->trl(234, 3) + QStringLiteral(" Typ = 2");
    QLabel *label = m_bar->messageLabel();
    // An editor as wide as such a window usually is: room for the notice beside the search.
    m_bar->resize(label->fontMetrics().horizontalAdvance(notice) + 400, m_bar->height());
    // The contents rectangle is the room left for text inside the label's frame; the text is cut
    // off when it is narrower than the text's advance.
    const auto fits = [label] {
        return label->isVisible()
            && label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), notice, krsGlobals::Warning));
    QCOMPARE(label->text(), notice);
    // The layout may give the label its new width later, when events are handled, so the check is
    // repeated and a failure prints both widths.
    QTRY_VERIFY2(fits(), qPrintable(QStringLiteral("%1 px for %2 px").arg(label->contentsRect().width())
                                        .arg(label->fontMetrics().horizontalAdvance(notice))));
    // The first notice has to leave the queue, otherwise the second would wait behind it and the
    // check with the search open would judge the first.
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->messageQueue().isEmpty(), 4000);
    m_bar->startSearch();
    m_bar->showEditorMessage(InteractionModel(QStringLiteral("T"), notice, krsGlobals::Warning));
    QTRY_VERIFY(fits());
}

void TstInfoBar::cursorPositionAndHistory()
{
    m_bar->setCursorPosition(QPoint(12, 5), 230);
    QCOMPARE(m_bar->rowEdit()->text(), QStringLiteral("12"));
    QCOMPARE(m_bar->columnLabel()->text(),
             QStringLiteral(", ") + m_fixture->context()->tr(2, 3) + QStringLiteral(" 5 / Abs= 230"));
    QSignalSpy rows(m_bar.get(), &InfoBar::rowChanged);
    m_bar->rowEdit()->setFocus();
    m_bar->rowEdit()->setText(QStringLiteral("40"));
    QTest::keyClick(m_bar->rowEdit(), Qt::Key_Return);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().first().toInt(), 40);
    // Emptied, the line asked for is 0.
    m_bar->rowEdit()->setText(QString());
    QTest::keyClick(m_bar->rowEdit(), Qt::Key_Return);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.last().first().toInt(), 0);
    // The first argument stands for the way back and the second for the way forward: false, true
    // puts the button for the last position into state 3, disabled, and leaves the other in state
    // 0.
    m_bar->cursorStackChanged(false, true);
    QCOMPARE(int(m_bar->button(InfoBar::LastPosId)->state()), 3);
    QCOMPARE(int(m_bar->button(InfoBar::NextPosId)->state()), 0);
    QVERIFY(!m_bar->button(InfoBar::LastPosId)->isEnabled());
    m_bar->cursorStackChanged(true, true);
    QVERIFY(m_bar->button(InfoBar::LastPosId)->isEnabled());
}

void TstInfoBar::diffArea()
{
    QVERIFY(!m_bar->button(InfoBar::CopyAllId)->isVisible());
    // One call opens the area and the next closes it, so the test ends with the area as it found
    // it.
    m_bar->toggleDiffMode();
    QVERIFY(m_bar->button(InfoBar::CopyAllId)->isVisible());
    QVERIFY(m_bar->button(InfoBar::NextDiffId)->isVisible());
    // The hint uses the label of the comparison area, which is why it goes when the area is
    // closed.
    m_bar->showAutosaveHint();
    QVERIFY(m_bar->diffLabel()->isVisible());
    QCOMPARE(m_bar->diffLabel()->text(), m_fixture->context()->tr(21, 3));
    m_bar->toggleDiffMode();
    QVERIFY(!m_bar->button(InfoBar::CopyAllId)->isVisible());
    QVERIFY(!m_bar->diffLabel()->isVisible());
    // Closing the area ends the hint itself and does not just hide its label.
    QVERIFY(!m_bar->isAutosaveHintShown());
}

KRS_TEST_MAIN(TstInfoBar)
#include "tst_infobar.moc"
