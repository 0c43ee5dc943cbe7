#include "krstest.h"

#include "contextfixture.h"

#include "model/keymodel.h"
#include "model/krscon.h"
#include "view/elements/gknopf.h"
#include "view/windows/framefocusinterface.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/framefocusresponsibleinterface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// A drawn element as the focus manager sees it.
class Item : public FrameFocusInterface
{
public:
    Item(const QString &name, quint8 type, double x, double y, int layout = 1)
        : name(name), type(type)
    {
        block.x = x;
        block.y = y;
        block.parlayevnr = layout;
    }

    bool canTakeFocus() const override { return takes; }
    quint8 elementType() const override { return type; }
    bc_gpos positionBlock() const override { return block; }
    bool isHidden() const override { return false; }
    void setFocusIndex(int index) override { focusIndexValue = index; }
    int focusIndex() const override { return focusIndexValue; }
    bool setFocus(int reason) override
    {
        focused = true;
        lastReason = reason;
        return false;
    }
    void clearFocus() override
    {
        const bool left = focused;
        focused = false;
        if (left)
            ++releases;
        // A field commits its value when it is left; a refused value marks it in error anew,
        // asking for the focus, as the field manager reports it.
        if (refuses && left) {
            ++refusals;
            auto *frameManager = qobject_cast<FrameFocusManager *>(manager);
            frameManager->setElementError(this, false, false);
            frameManager->setElementError(this, true, true);
        }
    }
    void commitInput() override { ++commits; }
    void setFocusManager(QObject *manager) override { this->manager = manager; }
    bool focusIntoChildren(int) override { return false; }
    bool processKeyFunction(int function, bool *sendClick) override
    {
        *sendClick = false;
        keyFunctions.append(function);
        return handlesKeys;
    }
    QRect pixelRect() const override { return QRect(int(block.x), int(block.y), 10, 5); }
    QPoint pixelPos() const override { return pixelRect().topLeft(); }
    bool isKeyCatcher() const override { return catcher; }
    void keyPress(QKeyEvent *event) override { typed += event->text(); }
    bool hasShortcut() const override { return shortcut != 0; }
    int shortcutKey() const override { return shortcut; }
    bool isActive() const override { return true; }
    bool moveFocusPart(int) override { return false; }
    bool setFocusPartAt(double) override { return false; }
    double focusPartX() const override { return 0.0; }

    QString name;
    quint8 type;
    bc_gpos block;
    bool takes = true;
    bool focused = false;
    bool catcher = false;
    bool handlesKeys = false;
    bool refuses = false;
    int refusals = 0;
    int releases = 0;
    int shortcut = 0;
    int lastReason = -1;
    int commits = 0;
    int focusIndexValue = -1;
    QString typed;
    QList<int> keyFunctions;
    QObject *manager = nullptr;
};

// The widget that owns and paints elements: a form layout, a header.
class Panel : public QWidget, public FrameFocusResponsibleInterface
{
public:
    explicit Panel(QWidget *parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(40, 20);
    }

    void clearElements() override { ++clears; }
    void installFocusFilter(QObject *filter) override { installEventFilter(filter); }
    void setFocusToWidget() override { QWidget::setFocus(Qt::OtherFocusReason); }
    void setCurrentElement(FrameFocusInterface *element) override
    {
        // A form layout leaves its own current element when another one becomes current.
        if (releasesOnChange && current && current != element)
            current->clearFocus();
        current = element;
    }
    void updateElementRect(const QRect &rect) override { update(rect); }
    void focusOutEvent(QFocusEvent *event) override { QWidget::focusOutEvent(event); }
    bool processKeyFunction(int keyFunction, FrameFocusInterface *element) override
    {
        activated.append(static_cast<Item *>(element)->name);
        return keyFunction == 21 && static_cast<Item *>(element)->handlesKeys;
    }
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *) const override { return false; }
    bool isLastFocusElement(FrameFocusInterface *) const override { return false; }

    FrameFocusInterface *current = nullptr;
    bool releasesOnChange = false;
    QStringList activated;
    int clears = 0;
};

// A window of the view: its manager is the header's, chained to the content's.
class WindowBox : public QWidget, public FocusInterface
{
public:
    WindowBox(FocusManager *own, QWidget *parent) : QWidget(parent), own(own) {}
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override
    {
        return focusInside(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                            : FocusInterface::SearchForward);
    }
    bool focusInside(FocusInterface::SearchParameters params) override { return own->setFocus(params); }
    FocusManager *focusManager() const override { return own; }
    void installFocusFilter(QObject *filter) override { installEventFilter(filter); }
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint) override { return false; }
    void processShortCut() override {}

    FocusManager *own;
};

// A layout element whose inner layout is of a given kind.
class LayoutKnopf : public GKnopf
{
public:
    LayoutKnopf(GlobalContext *context, int kind, double y) : GKnopf(context, 0), kind(kind)
    {
        gpos()->y = y;
    }
    int innerLayoutType() const override { return kind; }
    int kind;
};

QString names(const QList<FrameFocusInterface *> &elements)
{
    QStringList list;
    for (FrameFocusInterface *element : elements)
        list.append(static_cast<Item *>(element)->name);
    return list.join(QLatin1Char(' '));
}

class TstFrameFocusManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void positionOrder();
    void enclosingLayoutsOrder();
    void tabAtTheEnd_data();
    void tabAtTheEnd();
    void singleElementStays();
    void onlyFocusableElementIsEnteredAgain_data();
    void onlyFocusableElementIsEnteredAgain();
    void rowsUpAndDown();
    void rowUpLandsOnTheFirstFieldOfARowAcrossLayouts();
    void fieldStepEndsOnTheLastElement_data();
    void fieldStepEndsOnTheLastElement();
    void errorsOnly();
    void refusedOnLeavingTakesTheFocusBack_data();
    void refusedOnLeavingTakesTheFocusBack();
    void shortcutGoesToTheElementWhoseLayoutTakesIt();
    void removingAfterSortRemovesThatElement();
    void removingSomeKeepsTheRestInOrder();
    void stepsFollowTheLayoutRegistrations_data();
    void stepsFollowTheLayoutRegistrations();
    void printableKeysGoToTheKeyCatcher();
    void groupKeysMoveThroughWindowsAndHeaders_data();
    void groupKeysMoveThroughWindowsAndHeaders();

private:
    void setFocusMode(int mode);
    void pressKeyFunction(QWidget *widget, int code);
    Item *item(const QString &name, quint8 type, double x, double y, int layout = 1);
    void showWindow();
    Item *named(const QString &name) const;

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
    std::vector<std::unique_ptr<Item>> m_items;
};

} // namespace

void TstFrameFocusManager::initTestCase()
{
    qRegisterMetaType<QList<int>>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    m_context->loadModels();
}

void TstFrameFocusManager::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayout(new QHBoxLayout); // owned by the window
    setFocusMode(0);
}

void TstFrameFocusManager::cleanup()
{
    m_window.reset();
    m_items.clear();
}

void TstFrameFocusManager::setFocusMode(int mode)
{
    KrsCon configuration(m_context->krsCon());
    configuration.setValue<quint8>(10, quint8(mode));
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
}

void TstFrameFocusManager::pressKeyFunction(QWidget *widget, int code)
{
    const KeyModel &keys = m_context->keyModel();
    QTest::keyClick(widget, Qt::Key(keys.key(code)), Qt::KeyboardModifiers(keys.modifiers(code)));
}

Item *TstFrameFocusManager::item(const QString &name, quint8 type, double x, double y, int layout)
{
    m_items.push_back(std::make_unique<Item>(name, type, x, y, layout));
    return m_items.back().get();
}

Item *TstFrameFocusManager::named(const QString &name) const
{
    for (const auto &element : m_items) {
        if (element->name == name)
            return element.get();
    }
    return nullptr;
}

void TstFrameFocusManager::showWindow()
{
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TstFrameFocusManager::positionOrder()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    manager.addLayout(1, panel);
    // Added out of order: the window number first, then y, then x.
    Item *late = item(QStringLiteral("other-window"), 11, 0, 0);
    late->block.parevnr = 7;
    manager.addElement(late, -1);
    manager.addElement(item(QStringLiteral("row2-right"), 11, 20, 5), -1);
    manager.addElement(item(QStringLiteral("row1-right"), 11, 20, 0), -1);
    manager.addElement(item(QStringLiteral("row2-left"), 11, 0, 5), -1);
    manager.addElement(item(QStringLiteral("row1-left"), 11, 0, 0), 0);
    QCOMPARE(named(QStringLiteral("row1-left"))->focusIndex(), 0);
    QCOMPARE(late->focusIndex(), 1);
    QCOMPARE(late->manager, &manager);
    QVERIFY(!manager.isSorted());
    // Sorted lazily, on the first step.
    QVERIFY(manager.focusFirst());
    QVERIFY(manager.isSorted());
    QCOMPARE(names(manager.elements()),
             QStringLiteral("row1-left row1-right row2-left row2-right other-window"));
    for (int i = 0; i < manager.elementCount(); ++i)
        QCOMPARE(manager.elements().at(i)->focusIndex(), i);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("row1-left")));
    QCOMPARE(panel->current, manager.currentElement());
    QVERIFY(named(QStringLiteral("row1-left"))->focused);
    manager.addElement(item(QStringLiteral("top"), 11, 50, -1), -1);
    QVERIFY(!manager.isSorted());
}

void TstFrameFocusManager::enclosingLayoutsOrder()
{
    // Elements of two pages of a horizontal tab layout: the page layout's number decides
    // before the height, so the first page comes first although its element lies lower.
    LayoutKnopf tabs(m_context, FrameFocusManager::HorizontalTabLayout, 0);
    LayoutKnopf page1(m_context, 0, 40);
    LayoutKnopf page2(m_context, 0, 0);
    page1.setLayoutElement(&tabs);
    page2.setLayoutElement(&tabs);
    GKnopf onPage1(m_context, 0);
    GKnopf onPage2(m_context, 0);
    onPage1.setLayoutElement(&page1);
    onPage2.setLayoutElement(&page2);
    onPage1.gpos()->parlayevnr = 10;
    onPage2.gpos()->parlayevnr = 20;
    onPage1.gpos()->y = 1;
    onPage2.gpos()->y = 1;
    QVERIFY(FrameFocusManager::comesBefore(&onPage1, &onPage2));
    QVERIFY(!FrameFocusManager::comesBefore(&onPage2, &onPage1));

    // Without tabs the enclosing layouts' heights add up.
    LayoutKnopf column(m_context, 0, 30);
    GKnopf inside(m_context, 0);
    GKnopf outside(m_context, 0);
    inside.setLayoutElement(&column);
    inside.gpos()->parlayevnr = 5;
    inside.gpos()->y = 1;  // 31 in all
    outside.gpos()->y = 10;
    QVERIFY(FrameFocusManager::comesBefore(&outside, &inside));
    QVERIFY(!FrameFocusManager::comesBefore(&inside, &outside));
}

void TstFrameFocusManager::tabAtTheEnd_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("tabFromLast");
    QTest::addColumn<QString>("backtabFromFirst");
    QTest::newRow("mode 0 stays") << 0 << "c" << "a";
    QTest::newRow("mode 1 stays") << 1 << "c" << "a";
    QTest::newRow("mode 2 stays") << 2 << "c" << "a";
    QTest::newRow("mode 3 wraps, past elements that take no focus") << 3 << "a" << "c";
}

void TstFrameFocusManager::tabAtTheEnd()
{
    QFETCH(int, mode);
    QFETCH(QString, tabFromLast);
    QFETCH(QString, backtabFromFirst);
    setFocusMode(mode);
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    manager.addElement(item(QStringLiteral("a"), 11, 0, 0), -1);
    manager.addElement(item(QStringLiteral("b"), 2, 10, 0), -1);
    manager.addElement(item(QStringLiteral("c"), 11, 20, 0), -1);
    manager.addElement(item(QStringLiteral("closed"), 11, 30, 0), -1);
    named(QStringLiteral("closed"))->takes = false;
    showWindow();

    QVERIFY(manager.setFocus(FocusInterface::SearchForward));
    QCOMPARE(manager.currentElement(), named(QStringLiteral("a")));
    QTRY_VERIFY(panel->hasFocus());
    pressKeyFunction(panel, 1);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("b")));
    QVERIFY(!named(QStringLiteral("a"))->focused);
    QVERIFY(named(QStringLiteral("b"))->focused);
    pressKeyFunction(panel, 1);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("c")));
    pressKeyFunction(panel, 1);
    QCOMPARE(static_cast<Item *>(manager.currentElement())->name, tabFromLast);

    manager.setCurrentElement(named(QStringLiteral("a")), 1, true);
    QTest::keyClick(panel, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(static_cast<Item *>(manager.currentElement())->name, backtabFromFirst);
    QCOMPARE(named(backtabFromFirst)->focused, true);
}

void TstFrameFocusManager::singleElementStays()
{
    setFocusMode(3);
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    manager.addLayout(1, panel);
    Item *only = item(QStringLiteral("only"), 11, 0, 0);
    manager.addElement(only, -1);
    QVERIFY(manager.focusFirst());
    manager.focusNext(FocusInterface::SearchForward);
    manager.focusPrevious(FocusInterface::SearchBackward);
    QCOMPARE(manager.currentElement(), only);
    QVERIFY(only->focused);
}

void TstFrameFocusManager::onlyFocusableElementIsEnteredAgain_data()
{
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<int>("reason");
    QTest::newRow("Tab") << 1 << 1;
    QTest::newRow("Shift+Tab") << 2 << 2;
    QTest::newRow("next field") << 28 << 1;
    QTest::newRow("previous field") << 29 << 2;
}

// In the mode that wraps around, the search from the one element that takes the focus comes
// back to it: it is left, which hands its value in, and entered again from the side the key
// came from.
void TstFrameFocusManager::onlyFocusableElementIsEnteredAgain()
{
    QFETCH(int, keyFunction);
    QFETCH(int, reason);
    setFocusMode(3);
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    Item *label = item(QStringLiteral("label"), 10, 0, 0);
    label->takes = false;
    Item *field = item(QStringLiteral("field"), 11, 10, 0);
    Item *button = item(QStringLiteral("button"), 2, 0, 5);
    button->takes = false;
    manager.addElement(label, -1);
    manager.addElement(field, -1);
    manager.addElement(button, -1);
    showWindow();
    QVERIFY(manager.setFocus(FocusInterface::SearchForward));
    QCOMPARE(manager.currentElement(), field);
    QTRY_VERIFY(panel->hasFocus());

    pressKeyFunction(panel, keyFunction);
    QCOMPARE(manager.currentElement(), field);
    QCOMPARE(field->releases, 1);
    QVERIFY(field->focused);
    QCOMPARE(field->lastReason, reason);
}

void TstFrameFocusManager::rowsUpAndDown()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    manager.addElement(item(QStringLiteral("label"), 10, 0, 0), -1);
    manager.addElement(item(QStringLiteral("A"), 11, 10, 0), -1);
    manager.addElement(item(QStringLiteral("B"), 11, 20, 0), -1);
    manager.addElement(item(QStringLiteral("button"), 2, 0, 5), -1);
    manager.addElement(item(QStringLiteral("C"), 11, 10, 5), -1);
    manager.addElement(item(QStringLiteral("D"), 11, 20, 5), -1);
    named(QStringLiteral("label"))->takes = false; // a text
    showWindow();

    manager.setCurrentElement(named(QStringLiteral("A")), 1, true);
    pressKeyFunction(panel, 5); // Down: the first input field of the next row
    QCOMPARE(manager.currentElement(), named(QStringLiteral("C")));
    manager.setCurrentElement(named(QStringLiteral("D")), 1, true);
    pressKeyFunction(panel, 6); // Up: the first input field of the previous row, not the last
    QCOMPARE(manager.currentElement(), named(QStringLiteral("A")));
    pressKeyFunction(panel, 6); // no row above: stays
    QCOMPARE(manager.currentElement(), named(QStringLiteral("A")));
    manager.setCurrentElement(named(QStringLiteral("D")), 1, true);
    pressKeyFunction(panel, 5); // no row below: stays
    QCOMPARE(manager.currentElement(), named(QStringLiteral("D")));
    QVERIFY(named(QStringLiteral("D"))->focused);
    // Right from a field that does not use it moves on to the next input field.
    manager.setCurrentElement(named(QStringLiteral("B")), 1, true);
    pressKeyFunction(panel, 7);
    QCOMPARE(named(QStringLiteral("B"))->keyFunctions, QList<int>{7});
    QCOMPARE(manager.currentElement(), named(QStringLiteral("C")));
}

void TstFrameFocusManager::rowUpLandsOnTheFirstFieldOfARowAcrossLayouts()
{
    // Two layouts side by side; the row above holds a field of each at the same y.
    FrameFocusManager manager(m_context, nullptr);
    auto *left = new Panel(m_window.get()); // owned by the window
    auto *right = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(left);
    m_window->layout()->addWidget(right);
    manager.addLayout(1, left);
    manager.addLayout(2, right);
    manager.addElement(item(QStringLiteral("A"), 11, 10, 0, 1), -1);
    manager.addElement(item(QStringLiteral("B"), 11, 20, 0, 2), -1);
    manager.addElement(item(QStringLiteral("C"), 11, 10, 5, 1), -1);
    showWindow();

    manager.setCurrentElement(named(QStringLiteral("C")), 1, true);
    pressKeyFunction(left, 6);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("A")));
    QVERIFY(named(QStringLiteral("A"))->focused);
    QVERIFY(!named(QStringLiteral("B"))->focused);
}

// A step by input fields that finds none ahead ends on the last element of the list: that element
// takes the focus when it can, else the step goes nowhere.
void TstFrameFocusManager::fieldStepEndsOnTheLastElement_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("buttonTakesFocus");
    QTest::addColumn<QString>("landsOn");
    QTest::newRow("right past the last field, onto the button") << 7 << "B" << true << "button";
    QTest::newRow("right past the last field, a button taking no focus") << 7 << "B" << false << "B";
    QTest::newRow("down from the only row of fields, onto the button") << 5 << "A" << true << "button";
    QTest::newRow("down, a button taking no focus: back to the start") << 5 << "A" << false << "A";
}

void TstFrameFocusManager::fieldStepEndsOnTheLastElement()
{
    QFETCH(int, code);
    QFETCH(QString, from);
    QFETCH(bool, buttonTakesFocus);
    QFETCH(QString, landsOn);
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    manager.addElement(item(QStringLiteral("A"), 11, 10, 0), -1);
    manager.addElement(item(QStringLiteral("B"), 11, 20, 0), -1);
    manager.addElement(item(QStringLiteral("button"), 2, 10, 5), -1);
    named(QStringLiteral("button"))->takes = buttonTakesFocus;
    showWindow();

    manager.setCurrentElement(named(from), 1, true);
    pressKeyFunction(panel, code);
    QCOMPARE(static_cast<Item *>(manager.currentElement())->name, landsOn);
    QVERIFY(named(landsOn)->focused);
    for (const auto &element : m_items)
        QCOMPARE(element->focused, element->name == landsOn);
}

void TstFrameFocusManager::errorsOnly()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    for (int i = 1; i <= 4; ++i)
        manager.addElement(item(QStringLiteral("F%1").arg(i), 11, 10.0 * i, 0), -1);
    showWindow();
    manager.setCurrentElement(named(QStringLiteral("F4")), 1, true);
    manager.focusFirst();
    // The first error takes the focus; one more error while exactly one is marked does not.
    manager.setElementError(named(QStringLiteral("F2")), true, true);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F2")));
    manager.setCurrentElement(named(QStringLiteral("F1")), 1, true);
    manager.setElementError(named(QStringLiteral("F4")), true, true);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F1")));
    manager.setCurrentElement(named(QStringLiteral("F2")), 1, true);
    pressKeyFunction(panel, 1);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F4")));
    pressKeyFunction(panel, 2);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F2")));
    // Among two or more errors the first one, already marked, takes the focus back.
    manager.setCurrentElement(named(QStringLiteral("F3")), 1, true);
    manager.setElementError(named(QStringLiteral("F2")), true, true);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F2")));
    manager.setElementError(named(QStringLiteral("F4")), false, false);
    pressKeyFunction(panel, 1);
    QCOMPARE(manager.currentElement(), named(QStringLiteral("F3")));
}

void TstFrameFocusManager::refusedOnLeavingTakesTheFocusBack_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("Tab") << "tab" << true;
    QTest::newRow("key to the first element, on the first field") << "first" << true;
    QTest::newRow("click on another field") << "click" << false;
    QTest::newRow("click, the layout leaving the field first") << "layout click" << false;
    QTest::newRow("shortcut of a button") << "shortcut" << false;
    QTest::newRow("another window takes the keyboard") << "window" << false;
    QTest::newRow("the field goes before the move ends") << "removed" << false;
}

// A field whose value is refused while Tab leaves it gets the focus back once the move has ended,
// each time it is left, and never by re-entering the move that left it; left by a click, a
// shortcut or for another window, it lets the focus go where the person sent it. The key to the
// first element, pressed on the first field, hands its value in too and stays on it.
void TstFrameFocusManager::refusedOnLeavingTakesTheFocusBack()
{
    QFETCH(QString, leave);
    QFETCH(bool, comesBack);
    FocusManager other(m_context, nullptr);
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    Item *refused = item(QStringLiteral("refused"), 11, 0, 0);
    Item *next = item(QStringLiteral("next"), 11, 10, 0);
    Item *button = item(QStringLiteral("button"), 2, 20, 0);
    button->shortcut = 44; // Ctrl+F
    for (Item *element : {refused, next, button})
        manager.addElement(element, -1);
    showWindow();
    manager.setCurrentElement(refused, 1, true);
    refused->refuses = true;

    for (int round = 1; round <= 2; ++round) {
        if (leave == QLatin1String("tab"))
            pressKeyFunction(panel, 1);
        else if (leave == QLatin1String("first"))
            pressKeyFunction(panel, 11);
        else if (leave == QLatin1String("click"))
            manager.setCurrentElement(next, 0, true);
        else if (leave == QLatin1String("layout click")) {
            panel->releasesOnChange = true;
            panel->setCurrentElement(next);
            manager.setCurrentElement(next, 0, true);
        }
        else if (leave == QLatin1String("shortcut"))
            pressKeyFunction(panel, 44);
        else if (leave == QLatin1String("window"))
            manager.setActiveManager(&other);
        else
            manager.setCurrentElement(next, 0, true);
        if (leave == QLatin1String("removed"))
            manager.removeElement(refused);
        QCOMPARE(refused->refusals, round);
        if (comesBack) {
            QTRY_COMPARE_WITH_TIMEOUT(manager.currentElement(), refused, 30000);
            QVERIFY(refused->focused);
            QCOMPARE(panel->current, refused);
            QCOMPARE(manager.errorElements(), QList<FrameFocusInterface *>{refused});
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!refused->focused);
            QVERIFY(manager.currentElement() != refused);
            break;
        }
        // Once back, nothing moves the focus again by itself.
        QCoreApplication::processEvents();
        QCOMPARE(refused->refusals, round);
        QCOMPARE(manager.currentElement(), refused);
    }

    // Put right, the field lets the focus go.
    if (comesBack) {
        refused->refuses = false;
        manager.setElementError(refused, false, false);
        pressKeyFunction(panel, 1);
        QCoreApplication::processEvents();
        QCOMPARE(manager.currentElement(), next);
        QVERIFY(manager.errorElements().isEmpty());
    }
}

void TstFrameFocusManager::shortcutGoesToTheElementWhoseLayoutTakesIt()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(panel);
    manager.addLayout(1, panel);
    Item *first = item(QStringLiteral("first"), 2, 0, 0);
    Item *second = item(QStringLiteral("second"), 2, 10, 0);
    manager.addElement(item(QStringLiteral("field"), 11, 20, 0), -1);
    manager.addElement(first, -1);
    manager.addElement(second, -1);
    first->shortcut = 44; // Ctrl+F
    second->shortcut = 44;
    second->handlesKeys = true;
    showWindow();
    QSignalSpy toParent(&manager, &FocusManager::processShortcutToParent);
    manager.setCurrentElement(named(QStringLiteral("field")), 1, true);
    pressKeyFunction(panel, 44);
    QCOMPARE(panel->activated, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(manager.currentElement(), second);
    QCOMPARE(toParent.count(), 0);
    pressKeyFunction(panel, 53); // Ctrl+R: nobody here owns it
    QCOMPARE(toParent.count(), 1);
    QCOMPARE(toParent.at(0).at(0).value<QList<int>>(), QList<int>{53});
}

void TstFrameFocusManager::removingAfterSortRemovesThatElement()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    manager.addLayout(1, panel);
    manager.addElement(item(QStringLiteral("c"), 11, 0, 9), -1);
    manager.addElement(item(QStringLiteral("a"), 11, 0, 1), -1);
    manager.addElement(item(QStringLiteral("b"), 11, 0, 5), -1);
    manager.sortElements();
    QCOMPARE(names(manager.elements()), QStringLiteral("a b c"));
    manager.setElementError(named(QStringLiteral("c")), true, false);
    manager.removeElement(named(QStringLiteral("a")));
    QCOMPARE(names(manager.elements()), QStringLiteral("b c"));
    QCOMPARE(named(QStringLiteral("c"))->focusIndex(), 1);
    QCOMPARE(manager.errorElements(), QList<FrameFocusInterface *>{named(QStringLiteral("c"))});
    manager.removeElements({named(QStringLiteral("c")), named(QStringLiteral("b"))});
    QCOMPARE(manager.elementCount(), 0);
    QVERIFY(manager.errorElements().isEmpty());
    // An element made current without being a member (a clicked tab) is forgotten when its owner
    // removes it: nothing is current afterwards.
    Item *tab = item(QStringLiteral("tab"), 11, 0, 1);
    manager.setCurrentElement(tab, 1, false);
    QCOMPARE(manager.currentElement(), tab);
    manager.removeElement(tab);
    QCOMPARE(manager.currentElement(), nullptr);
}

// Elements taken out together leave the others in their order, numbered without gaps, and a
// marked error where its element now stands.
void TstFrameFocusManager::removingSomeKeepsTheRestInOrder()
{
    FrameFocusManager manager(m_context, nullptr);
    auto *panel = new Panel(m_window.get()); // owned by the window
    manager.addLayout(1, panel);
    const QStringList all = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                             QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    for (int i = 0; i < all.size(); ++i)
        manager.addElement(item(all.at(i), 11, 0, i + 1), -1);
    manager.setElementError(named(QStringLiteral("e")), true, false);
    manager.removeElements({named(QStringLiteral("d")), named(QStringLiteral("b")), named(QStringLiteral("d"))});
    QCOMPARE(names(manager.elements()), QStringLiteral("a c e f"));
    const QList<FrameFocusInterface *> left = manager.elements();
    for (int i = 0; i < left.size(); ++i)
        QCOMPARE(left.at(i)->focusIndex(), i);
    QCOMPARE(manager.errorElements(), QList<FrameFocusInterface *>{named(QStringLiteral("e"))});
    manager.removeElements({named(QStringLiteral("e"))});
    QVERIFY(manager.errorElements().isEmpty());
    QCOMPARE(names(manager.elements()), QStringLiteral("a c f"));
}

void TstFrameFocusManager::stepsFollowTheLayoutRegistrations_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shownInSecond");
    QTest::addColumn<bool>("shown");

    QTest::newRow("another owner under the same number") << QStringLiteral("replace") << true << true;
    QTest::newRow("the owner dropped") << QStringLiteral("remove") << false << false;
    QTest::newRow("all owners dropped") << QStringLiteral("clear") << false << false;
    // A cleared root: every owner but the root's goes at once, the current one among them.
    QTest::newRow("all owners but another one taken") << QStringLiteral("take") << false << false;
    QTest::newRow("an owner of another number added") << QStringLiteral("add") << false << true;
}

// Each step looks up the owners of the element it leaves and the one it reaches: a change of
// the registrations between two steps counts at the next one.
void TstFrameFocusManager::stepsFollowTheLayoutRegistrations()
{
    QFETCH(QString, change);
    QFETCH(bool, shownInSecond);
    QFETCH(bool, shown);

    FrameFocusManager manager(m_context, nullptr);
    auto *first = new Panel(m_window.get()); // owned by the window
    auto *second = new Panel(m_window.get()); // owned by the window
    manager.addLayout(1, first);
    for (int i = 0; i < 3; ++i)
        manager.addElement(item(QStringLiteral("f%1").arg(i), 11, 10.0 * i, 0), -1);
    QVERIFY(manager.focusFirst());
    manager.focusNext(FocusInterface::SearchForward);
    QCOMPARE(first->current, named(QStringLiteral("f1")));
    if (change == QLatin1String("replace"))
        manager.addLayout(1, second);
    else if (change == QLatin1String("remove"))
        manager.removeLayout(1);
    else if (change == QLatin1String("clear"))
        manager.clearLayouts();
    else if (change == QLatin1String("take"))
        QCOMPARE(manager.takeLayoutsExcept(2).keys(), QList<int>{1});
    // An owner taken away is current no longer, before the next step as after it.
    if (change == QLatin1String("take") || change == QLatin1String("remove"))
        QCOMPARE(manager.currentLayoutNumber(), 0);
    else
        manager.addLayout(2, second);

    manager.focusNext(FocusInterface::SearchForward);
    FrameFocusInterface *reached = named(QStringLiteral("f2"));
    FrameFocusInterface *left = named(QStringLiteral("f1"));
    FrameFocusResponsibleInterface *owner = shownInSecond ? second : first;
    QCOMPARE(manager.currentElement(), reached);
    QCOMPARE(named(QStringLiteral("f2"))->focused, shown);
    QCOMPARE(second->current, shownInSecond ? reached : nullptr);
    QCOMPARE(first->current, shown && !shownInSecond ? reached : left);
    QCOMPARE(manager.layout(1), shown ? owner : nullptr);
    QCOMPARE(manager.currentLayoutNumber(), shown ? 1 : 0);
}

void TstFrameFocusManager::printableKeysGoToTheKeyCatcher()
{
    FocusManager root(m_context, nullptr);
    FrameFocusManager form(m_context, nullptr);
    FrameFocusManager other(m_context, nullptr);
    // Each form's panel sits in its window, as a form sits in the window of the view.
    auto *w1 = new WindowBox(&form, m_window.get()); // owned by the window
    auto *w2 = new WindowBox(&other, m_window.get()); // owned by the window
    m_window->layout()->addWidget(w1);
    m_window->layout()->addWidget(w2);
    auto *formPanel = new Panel(w1); // owned by its window
    auto *otherPanel = new Panel(w2); // owned by its window
    (new QHBoxLayout(w1))->addWidget(formPanel); // owned by the window
    (new QHBoxLayout(w2))->addWidget(otherPanel); // owned by the window
    form.addLayout(1, formPanel);
    other.addLayout(2, otherPanel);
    root.addElement(w1);
    root.addElement(w2);
    Item *catcher = item(QStringLiteral("catcher"), 11, 0, 0);
    catcher->catcher = true;
    form.addElement(item(QStringLiteral("button"), 2, 0, 5), -1);
    form.addElement(catcher, -1);
    QCOMPARE(form.keyCatcher(), catcher);
    other.addElement(item(QStringLiteral("text"), 10, 0, 0, 2), -1);
    // A form outside the tree (no window of the view around it).
    FrameFocusManager lone(m_context, nullptr);
    auto *lonePanel = new Panel(m_window.get()); // owned by the window
    m_window->layout()->addWidget(lonePanel);
    lone.addLayout(3, lonePanel);
    Item *loneCatcher = item(QStringLiteral("lone catcher"), 11, 0, 0, 3);
    loneCatcher->catcher = true;
    lone.addElement(item(QStringLiteral("lone button"), 2, 0, 5, 3), -1);
    lone.addElement(loneCatcher, -1);
    showWindow();

    // Typed on a button of the form itself: the key has no key function, the form passes it on,
    // and through the tree it reaches the catcher, which takes the focus.
    form.setCurrentElement(named(QStringLiteral("button")), 1, true);
    QTest::keyClick(formPanel, Qt::Key_X);
    QCOMPARE(form.currentElement(), catcher);
    QCOMPARE(catcher->typed, QStringLiteral("x"));
    // Typed in another window: the key travels through the tree to the catcher.
    other.setCurrentElement(named(QStringLiteral("text")), 1, true);
    QCOMPARE(form.currentElement(), nullptr);
    QTest::keyClick(otherPanel, Qt::Key_Q);
    QCOMPARE(catcher->typed, QStringLiteral("xq"));
    QCOMPARE(form.currentElement(), catcher);
    // Outside a tree a key without a key function leaves the focus where it is.
    lone.setCurrentElement(named(QStringLiteral("lone button")), 1, true);
    QTest::keyClick(lonePanel, Qt::Key_X);
    QCOMPARE(lone.currentElement(), named(QStringLiteral("lone button")));
    QVERIFY(loneCatcher->typed.isEmpty());
}

void TstFrameFocusManager::groupKeysMoveThroughWindowsAndHeaders_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<QString>("to");
    for (int mode = 0; mode < 4; ++mode) {
        const QByteArray m = "mode " + QByteArray::number(mode);
        QTest::newRow(m + ", header to the next window") << mode << "h1b" << 3 << "h2a";
        QTest::newRow(m + ", content back to its header") << mode << "c2a" << 4 << "h2b";
        QTest::newRow(m + ", header back into the previous content") << mode << "h2a" << 4 << "c1b";
        QTest::newRow(m + ", Tab inside the content") << mode << "c1a" << 1 << "c1b";
    }
    QTest::newRow("mode 0, the last content's end stays") << 0 << "c2b" << 3 << "c2b";
    QTest::newRow("mode 1, the last content's end wraps") << 1 << "c2b" << 3 << "h1a";
}

void TstFrameFocusManager::groupKeysMoveThroughWindowsAndHeaders()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(int, keyFunction);
    QFETCH(QString, to);
    setFocusMode(mode);
    FocusManager root(m_context, nullptr);
    std::vector<std::unique_ptr<FrameFocusManager>> managers;
    std::vector<Panel *> panels;
    for (int w = 1; w <= 2; ++w) {
        auto header = std::make_unique<FrameFocusManager>(m_context, nullptr);
        auto content = std::make_unique<FrameFocusManager>(m_context, nullptr);
        auto *headerPanel = new Panel(m_window.get()); // owned by the window
        auto *contentPanel = new Panel(m_window.get()); // owned by the window
        m_window->layout()->addWidget(headerPanel);
        m_window->layout()->addWidget(contentPanel);
        header->addLayout(w * 10, headerPanel);
        content->addLayout(w * 10 + 1, contentPanel);
        const QString h = QStringLiteral("h%1").arg(w);
        const QString c = QStringLiteral("c%1").arg(w);
        header->addElement(item(h + QLatin1Char('a'), 2, 0, 0, w * 10), -1);
        header->addElement(item(h + QLatin1Char('b'), 2, 10, 0, w * 10), -1);
        content->addElement(item(c + QLatin1Char('a'), 11, 0, 0, w * 10 + 1), -1);
        content->addElement(item(c + QLatin1Char('b'), 11, 0, 5, w * 10 + 1), -1);
        header->setChildManager(content.get());
        root.addElement(new WindowBox(header.get(), m_window.get())); // owned by the window
        panels.push_back(headerPanel);
        panels.push_back(contentPanel);
        managers.push_back(std::move(header));
        managers.push_back(std::move(content));
    }
    showWindow();

    Item *start = named(from);
    const int index = (from.at(1).digitValue() - 1) * 2 + (from.at(0) == QLatin1Char('c') ? 1 : 0);
    managers.at(size_t(index))->setCurrentElement(start, 1, true);
    QTRY_VERIFY(panels.at(size_t(index))->hasFocus());
    pressKeyFunction(panels.at(size_t(index)), keyFunction);
    Item *target = named(to);
    QVERIFY2(target->focused, qPrintable(to));
    int focusedCount = 0;
    for (const auto &element : m_items)
        focusedCount += element->focused ? 1 : 0;
    QCOMPARE(focusedCount, 1);
}

KRS_TEST_MAIN(TstFrameFocusManager)
#include "tst_framefocusmanager.moc"
