/*
 * Drives FocusManager with real key events and checks where the focus lands, which member the
 * manager holds as current and what it sends out when key handling is off. Each test builds its
 * managers as local variables and fills them with line edits that implement FocusInterface. Tests
 * that need real focus show and activate the window first, because Qt gives the keyboard focus
 * only inside an active window. The boxes belong to that window, so they outlive the managers and
 * go when init() replaces it. One context serves the whole run, so the focus mode is put back to 0
 * before each test and data row.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/keymodel.h"
#include "model/krscon.h"
#include "view/windows/focusmanager.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <memory>

namespace {

// A member as windows are: a real widget that takes the focus, or passes it into its own
// manager when it has one.
class FocusBox : public QLineEdit, public FocusInterface
{
public:
    FocusBox(const QString &name, QWidget *parent) : QLineEdit(parent)
    {
        // The tests find a box by this name and compare it with the focused widget's name, so
        // names must be unique within one window.
        setObjectName(name);
        setFocusPolicy(Qt::StrongFocus);
    }

    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    // Counts the try before it can refuse, so refused tries show up in the count too. With a
    // manager of its own the box never takes the focus itself: a Backtab reason enters from the
    // far end, any other reason goes back to where the focus was. Without one it reports success
    // as soon as it has asked Qt for the focus, even if the window isn't shown.
    bool takeFocus(Qt::FocusReason reason) override
    {
        ++tries;
        if (refuses)
            return false;
        if (own)
            return focusInside(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                                : FocusInterface::SearchRestore);
        QLineEdit::setFocus(reason);
        return true;
    }
    // A box without its own manager has nothing inside to focus and returns false.
    bool focusInside(FocusInterface::SearchParameters params) override
    {
        return own && own->setFocus(params);
    }
    FocusManager *focusManager() const override { return own; }
    void installFocusFilter(QObject *filter) override { installEventFilter(filter); }
    bool hasShortcut() const override { return shortcut != 0; }
    int shortcutKey() const override { return shortcut; }
    // Notes which key function arrived and returns false; it does not act on the key.
    bool processFocusKey(uint keyFunction) override
    {
        lastKeyFunction = int(keyFunction);
        return false;
    }
    void processShortCut() override { ++shortcutsPressed; }

    // Not owned; it points to a manager local to the test. Set it before the box is added to a
    // parent manager, because adding is the step after which the parent link is expected to exist.
    FocusManager *own = nullptr;
    bool refuses = false;
    // 0 means that the box owns no shortcut; other values are key function codes.
    int shortcut = 0;
    int tries = 0;
    int shortcutsPressed = 0;
    int lastKeyFunction = 0;
};

// A tab host as the tab layout announces its windows.
class TabHostBox : public FocusBox
{
    Q_OBJECT

public:
    using FocusBox::FocusBox;

signals:
    // The box keeps no list of its windows, so a test plays the tab layout by emitting these
    // signals itself.
    void addedWindow(FocusInterface *window);
    void removedWindow(FocusInterface *window);
};

} // namespace

// QTest runs initTestCase() once and init() before each test function, and again for each row that
// a _data() function supplies. Rows therefore never share a window or managers, only the context.
class TstFocusManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void tabInOneGroup_data();
    void tabInOneGroup();
    void tabThroughWindows_data();
    void tabThroughWindows();
    void firstAndLastKeys();
    void shortcutsClimbTheTree();
    void disabledKeysGoToTheServer_data();
    void disabledKeysGoToTheServer();
    void wrappingSearchStopsAfterOneRound();
    void removingShiftsMemberManagers();
    void tabHostTakesItsWindows();
    void activationRemembersTheMember();
    void otherKeysGoToTheMember();

private:
    void setFocusMode(int mode);
    void pressKeyFunction(QWidget *widget, int code);
    FocusBox *box(const QString &name);
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Declared before the window so that it is destroyed after it: the widgets go first, while the
    // context still exists.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
};

// The record type must be registered before a QSignalSpy can keep it as a signal argument and hand
// it back through value<bcallTyp>().
void TstFocusManager::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    m_context->loadModels();
}

// Assigning the new window deletes the previous one with its boxes. The mode has to be reset here
// since it lives in the shared context and would otherwise carry over from the row before.
void TstFocusManager::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayout(new QVBoxLayout); // owned by the window
    setFocusMode(0);
}

// Works on a copy of the current configuration, so the other settings stay as they are, and
// changes only the byte at offset 10. Reading the mode back through the context proves that
// focusMode() takes its value from that byte and that the model was really replaced.
void TstFocusManager::setFocusMode(int mode)
{
    KrsCon configuration(m_context->krsCon());
    configuration.setValue<quint8>(10, quint8(mode));
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
    QCOMPARE(m_context->krsCon().focusMode(), mode);
}

// Takes the key and modifiers from the key model, so the tests name functions rather than keys;
// code 48, for instance, becomes Ctrl+S. The event is delivered before this returns, so its direct
// effects can be checked at once.
void TstFocusManager::pressKeyFunction(QWidget *widget, int code)
{
    const KeyModel &keys = m_context->keyModel();
    QTest::keyClick(widget, Qt::Key(keys.key(code)), Qt::KeyboardModifiers(keys.modifiers(code)));
}

// Puts the box into the window only. It joins no manager until the test adds it, and a box that is
// never added stays outside the focus order.
FocusBox *TstFocusManager::box(const QString &name)
{
    auto *member = new FocusBox(name, m_window.get()); // owned by the window
    m_window->layout()->addWidget(member);
    return member;
}

// The root holds a, b and c in that order. Key function 1 is Tab, 2 is Shift+Tab and 3 is the next
// group key. In this flat list modes 1 and 3 wrap at both ends, while modes 0 and 2 stop there.
void TstFocusManager::tabInOneGroup_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<QString>("to");

    // Between neighbours the mode makes no difference, so the same three rows are expected to hold
    // for modes 0 to 3.
    for (int mode = 0; mode < 4; ++mode) {
        const QByteArray m = "mode " + QByteArray::number(mode);
        QTest::newRow(m + ", Tab in the middle") << mode << "a" << 1 << "b";
        QTest::newRow(m + ", Shift+Tab in the middle") << mode << "b" << 2 << "a";
        QTest::newRow(m + ", next group key moves on like Tab") << mode << "a" << 3 << "b";
    }
    // At the ends of the root's list the mode decides.
    QTest::newRow("mode 0, Tab on the last stays") << 0 << "c" << 1 << "c";
    QTest::newRow("mode 1, Tab on the last wraps at the root") << 1 << "c" << 1 << "a";
    QTest::newRow("mode 2, Tab on the last stays") << 2 << "c" << 1 << "c";
    QTest::newRow("mode 3, Tab on the last wraps") << 3 << "c" << 1 << "a";
    QTest::newRow("mode 0, Shift+Tab on the first stays") << 0 << "a" << 2 << "a";
    QTest::newRow("mode 1, Shift+Tab on the first wraps") << 1 << "a" << 2 << "c";
    QTest::newRow("mode 2, Shift+Tab on the first stays") << 2 << "a" << 2 << "a";
    QTest::newRow("mode 3, Shift+Tab on the first wraps") << 3 << "a" << 2 << "c";
}

void TstFocusManager::tabInOneGroup()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(int, keyFunction);
    QFETCH(QString, to);
    setFocusMode(mode);
    FocusManager root(m_context, nullptr);
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        root.addElement(box(name));
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    auto *start = m_window->findChild<FocusBox *>(from);
    // The focus is set on the widget, not through the manager. That root then names the same box
    // as current shows that it follows focus changes it did not start.
    start->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(start));
    QCOMPARE(root.currentMember(), static_cast<FocusInterface *>(start));
    pressKeyFunction(start, keyFunction);
    // In the rows where the focus stays, this already holds before the key is pressed; it still
    // judges the result, because the key press has been handled by now.
    QTRY_COMPARE(focused()->objectName(), to);
    QCOMPARE(root.currentMember(),
             static_cast<FocusInterface *>(m_window->findChild<FocusBox *>(to)));
}

// Window one holds x1 and x2, window two y1 and y2. At the end of a window, modes 0 and 1 go on to
// the neighbouring window, mode 2 stays put and mode 3 wraps inside the window.
void TstFocusManager::tabThroughWindows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<QString>("to");

    for (int mode = 0; mode < 4; ++mode) {
        const QByteArray m = "mode " + QByteArray::number(mode);
        QTest::newRow(m + ", Tab inside a window") << mode << "x1" << 1 << "x2";
    }
    // The last member of the first window's manager: the mode decides where Tab goes.
    QTest::newRow("mode 0, Tab leaves for the next window") << 0 << "x2" << 1 << "y1";
    QTest::newRow("mode 1, Tab moves to the next group") << 1 << "x2" << 1 << "y1";
    QTest::newRow("mode 2, Tab keeps the focus in the window") << 2 << "x2" << 1 << "x2";
    QTest::newRow("mode 3, Tab wraps inside the window") << 3 << "x2" << 1 << "x1";
    // Going back enters the previous window at its last member, x2, and not at x1.
    QTest::newRow("mode 0, Shift+Tab back into the previous window") << 0 << "y1" << 2 << "x2";
    QTest::newRow("mode 1, Shift+Tab back into the previous group") << 1 << "y1" << 2 << "x2";
    QTest::newRow("mode 2, Shift+Tab stays") << 2 << "y1" << 2 << "y1";
    QTest::newRow("mode 3, Shift+Tab wraps inside the window") << 3 << "y1" << 2 << "y2";
    // The last window: only mode 1 wraps forward at the root.
    QTest::newRow("mode 0, Tab on the last window's end stays") << 0 << "y2" << 1 << "y2";
    QTest::newRow("mode 1, Tab on the last window's end wraps") << 1 << "y2" << 1 << "x1";
    // Differs from the flat list, where mode 0 keeps Shift+Tab on the first member. Here x1 is
    // first in the first window, and the focus goes round backward to y2, the last member of the
    // last window.
    QTest::newRow("mode 0, Shift+Tab on the first window's start wraps")
        << 0 << "x1" << 2 << "y2";
}

// The nesting exists only in the managers: as widgets, the x and y boxes and the two window boxes
// are siblings in one layout. What makes w1 the parent of x1 is its own pointer, which leads to
// the manager holding x1.
void TstFocusManager::tabThroughWindows()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(int, keyFunction);
    QFETCH(QString, to);
    setFocusMode(mode);
    // The view's root holds two windows; each window's manager holds two members.
    FocusManager root(m_context, nullptr);
    FocusManager first(m_context, nullptr);
    FocusManager second(m_context, nullptr);
    first.addElement(box(QStringLiteral("x1")));
    first.addElement(box(QStringLiteral("x2")));
    second.addElement(box(QStringLiteral("y1")));
    second.addElement(box(QStringLiteral("y2")));
    FocusBox *w1 = box(QStringLiteral("w1"));
    FocusBox *w2 = box(QStringLiteral("w2"));
    w1->own = &first;
    w2->own = &second;
    root.addElement(w1);
    root.addElement(w2);
    // Adding a box that has its own manager must link both ways: the inner manager knows its
    // parent, and the parent finds the inner manager under the member's index.
    QCOMPARE(first.parentManager(), &root);
    QCOMPARE(root.memberManager(1), &second);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    auto *start = m_window->findChild<FocusBox *>(from);
    start->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(start));
    pressKeyFunction(start, keyFunction);
    QTRY_COMPARE(focused()->objectName(), to);
}

void TstFocusManager::firstAndLastKeys()
{
    FocusManager root(m_context, nullptr);
    FocusBox *a = box(QStringLiteral("a"));
    box(QStringLiteral("b"));
    FocusBox *c = box(QStringLiteral("c"));
    // Children come back in the order they were created, so the managers' order is a, b, c and the
    // two ends are known. This is also how b gets in without a variable of its own.
    for (FocusBox *member : m_window->findChildren<FocusBox *>())
        root.addElement(member);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    a->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(a));
    pressKeyFunction(a, FocusManager::KeyLast); // Ctrl+End
    QTRY_COMPARE(focused(), static_cast<QWidget *>(c));
    pressKeyFunction(c, FocusManager::KeyFirst); // Ctrl+Home
    QTRY_COMPARE(focused(), static_cast<QWidget *>(a));

    // Without members the keys do nothing.
    FocusManager empty(m_context, nullptr);
    QVERIFY(!empty.focusFirst());
    QVERIFY(!empty.focusLast());
    // With no members neither index is valid, and both calls must leave the current member null.
    empty.focusAt(0);
    empty.focusAt(-1);
    QCOMPARE(empty.currentMember(), nullptr);
}

// The key is pressed in a field of the inner manager, which has no member owning the shortcut, so
// the search has to go up to root. There the order is window, owner, second.
void TstFocusManager::shortcutsClimbTheTree()
{
    FocusManager root(m_context, nullptr);
    FocusManager inner(m_context, nullptr);
    FocusBox *window = box(QStringLiteral("window"));
    FocusBox *owner = box(QStringLiteral("owner"));
    FocusBox *second = box(QStringLiteral("second"));
    FocusBox *typing = box(QStringLiteral("typing"));
    window->own = &inner;
    inner.addElement(typing);
    root.addElement(window);
    root.addElement(owner);
    root.addElement(second);
    // Ctrl+S is key functions 48 and 51; both members own it, the first in list order wins.
    owner->shortcut = 51;
    second->shortcut = 48;
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    typing->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(typing));

    pressKeyFunction(typing, 48);
    QCOMPARE(owner->shortcutsPressed, 1);
    QCOMPARE(second->shortcutsPressed, 0);
    // Running a shortcut also moves the focus to the member that owns it, out of the inner window.
    QTRY_COMPARE(focused(), static_cast<QWidget *>(owner));
    QCOMPARE(root.currentMember(), static_cast<FocusInterface *>(owner));
    QCOMPARE(typing->text(), QString()); // the key never reached the field

    // A shortcut nobody owns is dropped at the root.
    typing->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(typing));
    pressKeyFunction(typing, 53); // Ctrl+R
    // Still 1 from the Ctrl+S press above; the counter is not reset in between.
    QCOMPARE(owner->shortcutsPressed, 1);
    QCOMPARE(focused(), static_cast<QWidget *>(typing));
    QCOMPARE(typing->text(), QString());
}

// The modifier byte is a set of bits: Ctrl 0x01, Shift 0x02, Alt 0x04 and Meta 0x10, so Ctrl+Alt
// gives 0x01 + 0x04 = 0x05. The text puts the modifier names in front of the key, with letters in
// lower case and other keys by name.
void TstFocusManager::disabledKeysGoToTheServer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint8>("modifierByte");
    QTest::addColumn<QString>("text");

    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << quint8(0) << "a";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << quint8(0) << "Tab";
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << quint8(0x02)
                               << "Shift+Backtab";
    QTest::newRow("Ctrl+S shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier) << quint8(0x01)
                                     << "Ctrl+s";
    QTest::newRow("Ctrl+Alt+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::AltModifier)
                                   << quint8(0x05) << "Ctrl+Alt+Down";
    QTest::newRow("Meta+F3") << int(Qt::Key_F3) << int(Qt::MetaModifier) << quint8(0x10)
                             << "Meta+F3";
}

void TstFocusManager::disabledKeysGoToTheServer()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint8, modifierByte);
    QFETCH(QString, text);
    FocusManager root(m_context, nullptr);
    FocusBox *a = box(QStringLiteral("a"));
    FocusBox *b = box(QStringLiteral("b"));
    root.addElement(a);
    root.addElement(b);
    // Gives the Ctrl+S row a shortcut that would run if key handling were still on.
    a->shortcut = 48;
    root.setKeyHandlingDisabled(true);
    QSignalSpy sent(&root, &FocusManager::sendEvent);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    a->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(a));

    // One press with its modifiers, as the keyboard delivers it after the modifier keys.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(a, &press);
    QCOMPARE(sent.count(), 1);
    const bcallTyp record = sent.at(0).at(0).value<bcallTyp>();
    // Starts as zeros, so the comparison also requires each byte not set below to be zero in the
    // record.
    QByteArray expected(368, '\0');
    const quint32 length = 368;
    // The record begins with its own length in the machine's byte order; 368 is 0x170, which on a
    // little-endian machine gives the bytes 0x70, 0x01, 0, 0.
    std::memcpy(expected.data(), &length, 4);
    expected[4] = 'e';
    expected[5] = 2;
    expected[17] = 4;
    expected[18] = 7;
    const quint32 keyCode = quint32(key);
    // The plain Qt key code, without modifiers, fills bytes 20 to 23; the modifiers travel
    // separately in byte 40.
    std::memcpy(expected.data() + 20, &keyCode, 4);
    expected[40] = char(modifierByte);
    const QByteArray utf8 = text.toUtf8();
    // The text starts at byte 112 and the zeros after it end it. "Ctrl+Alt+Down" has 13 bytes and
    // so fills 112 to 124.
    std::memcpy(expected.data() + 112, utf8.constData(), size_t(utf8.size()));
    QCOMPARE(QByteArray(record.bytes, 368), expected);
    // Nothing moved, nothing was typed and no shortcut ran.
    QCOMPARE(focused(), static_cast<QWidget *>(a));
    QCOMPARE(a->text(), QString());
    QCOMPARE(a->shortcutsPressed, 0);
}

// In mode 3 the search wraps, so with members that all refuse it needs its own end, or it would
// never return. The window isn't shown here; the result rests on what takeFocus() returns and on
// the manager's own record.
void TstFocusManager::wrappingSearchStopsAfterOneRound()
{
    setFocusMode(3);
    FocusManager root(m_context, nullptr);
    QList<FocusBox *> boxes;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        boxes.append(box(name));
        boxes.last()->refuses = true;
        root.addElement(boxes.last());
    }
    root.setCurrentMember(boxes.at(1));
    // Cleared only after the current member is set, so a try made by that call would not be
    // counted.
    for (FocusBox *member : boxes)
        member->tries = 0;
    // Starting at b, the round must reach each box exactly once, b included, and then give up with
    // false.
    QVERIFY(!root.focusByParameters(FocusInterface::SearchForward, false));
    for (FocusBox *member : boxes)
        QCOMPARE(member->tries, 1);
    QVERIFY(!root.focusByParameters(FocusInterface::SearchBackward, true));

    // One member that takes the focus is found from anywhere in the round.
    boxes.at(0)->refuses = false;
    // The search starts at index 2, the end of the list. b and c still refuse, so it has to wrap
    // to index 0 to find a.
    root.setCurrentMember(boxes.at(2));
    QVERIFY(root.focusByParameters(FocusInterface::SearchForward, true));
    QCOMPARE(root.currentMember(), static_cast<FocusInterface *>(boxes.at(0)));
}

// Member managers are looked up by index, so they must move along with the members. The start is
// plain at 0 with no manager, one at 1 and two at 2.
void TstFocusManager::removingShiftsMemberManagers()
{
    FocusManager root(m_context, nullptr);
    FocusManager one(m_context, nullptr);
    FocusManager two(m_context, nullptr);
    FocusBox *plain = box(QStringLiteral("plain"));
    FocusBox *first = box(QStringLiteral("first"));
    FocusBox *second = box(QStringLiteral("second"));
    first->own = &one;
    second->own = &two;
    root.addElement(plain);
    root.addElement(first);
    root.addElement(second);
    QCOMPARE(root.memberManager(1), &one);
    QCOMPARE(root.memberManager(2), &two);
    // Taking out index 0 moves both managers down by one, one to 0 and two to 1. The box itself
    // lives on in the window and is added again below.
    root.removeElement(plain);
    QCOMPARE(root.count(), 2);
    QCOMPARE(root.memberManager(0), &one);
    QCOMPARE(root.memberManager(1), &two);
    root.removeElement(first);
    // Removing a member must also clear the parent link of its manager, or keys from inside would
    // still climb to root.
    QCOMPARE(one.parentManager(), nullptr);
    QCOMPARE(root.memberManager(0), &two);
    // Inserting in front moves the managers up again.
    root.addElement(plain, 0);
    QCOMPARE(root.memberManager(1), &two);
    QCOMPARE(root.memberManager(0), nullptr);
}

// A window announced by a tab host leaves the root's member list and is kept in a separate list
// until the host lets it go.
void TstFocusManager::tabHostTakesItsWindows()
{
    FocusManager root(m_context, nullptr);
    auto *host = new TabHostBox(QStringLiteral("host"), m_window.get()); // owned by the window
    FocusBox *window = box(QStringLiteral("window"));
    FocusBox *other = box(QStringLiteral("other"));
    root.addElement(window);
    root.addTabHost(host);
    root.addElement(other);
    emit host->addedWindow(window);
    // The list was window, host, other; only window leaves it, and the rest keep their order.
    QCOMPARE(root.members(), (QList<FocusInterface *>{host, other}));
    QCOMPARE(root.windowsInTabHosts(), QList<FocusInterface *>{window});
    emit host->removedWindow(window);
    // The window comes back at the end of the list, not at its old place in front.
    QCOMPARE(root.members(), (QList<FocusInterface *>{host, other, window}));
    QVERIFY(root.windowsInTabHosts().isEmpty());
    root.removeTabHost(host);
    // The host is no longer connected, so its signal must change nothing: other stays a member.
    // The host widget itself still exists, as the window owns it.
    emit host->addedWindow(other);
    QCOMPARE(root.members(), (QList<FocusInterface *>{other, window}));
}

// A manager has a current member only while the focus is inside it; when the focus leaves, it
// keeps that member as the remembered one.
void TstFocusManager::activationRemembersTheMember()
{
    FocusManager root(m_context, nullptr);
    FocusManager first(m_context, nullptr);
    FocusManager second(m_context, nullptr);
    FocusBox *x1 = box(QStringLiteral("x1"));
    FocusBox *x2 = box(QStringLiteral("x2"));
    FocusBox *y1 = box(QStringLiteral("y1"));
    first.addElement(x1);
    first.addElement(x2);
    second.addElement(y1);
    FocusBox *w1 = box(QStringLiteral("w1"));
    FocusBox *w2 = box(QStringLiteral("w2"));
    w1->own = &first;
    w2->own = &second;
    root.addElement(w1);
    root.addElement(w2);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Sets the focus straight on the field, as a click would, so takeFocus() of the window boxes
    // plays no part and the managers must notice the change themselves.
    x2->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(first.currentMember(), static_cast<FocusInterface *>(x2));
    y1->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(second.currentMember(), static_cast<FocusInterface *>(y1));
    QCOMPARE(first.currentMember(), nullptr);
    QCOMPARE(first.rememberedMember(), static_cast<FocusInterface *>(x2));
    // The search starts again where the focus was.
    QVERIFY(first.focusByParameters(FocusInterface::SearchForward, false));
    QTRY_COMPARE(focused(), static_cast<QWidget *>(x2));
}

// Covers keys the manager doesn't use for moving the focus: a known key function is offered to the
// member through processFocusKey(), and ordinary text goes into the field.
void TstFocusManager::otherKeysGoToTheMember()
{
    FocusManager root(m_context, nullptr);
    FocusBox *a = box(QStringLiteral("a"));
    root.addElement(a);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    a->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), static_cast<QWidget *>(a));
    pressKeyFunction(a, 5); // Down: the member decides
    QCOMPARE(a->lastKeyFunction, 5);
    // Printable keys nobody catches reach the widget.
    QTest::keyClicks(a, QStringLiteral("ab"));
    QCOMPARE(a->text(), QStringLiteral("ab"));
}

// TabHostBox and the test class declare Q_OBJECT inside a .cpp file, which is why the .moc include
// must follow; TabHostBox is in an unnamed namespace, so its meta object can't be defined anywhere
// else.
KRS_TEST_MAIN(TstFocusManager)
#include "tst_focusmanager.moc"
