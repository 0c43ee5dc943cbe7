/*
 * Checks where the keyboard focus goes when it moves through a tab bar driven by
 * TabbarFocusManager. Before each test row a window is built with a root manager over two members,
 * the bar and a window after it, and each of the bar's two tab items has its own manager for its
 * tab's content. A test picks the current tab, then presses a key or asks the bar's manager for
 * the focus, and compares the object name of the widget that ends up focused. The boxes hold raw
 * pointers to their managers, so teardown follows a fixed order.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/keymodel.h"
#include "model/krscon.h"
#include "view/windows/focusmanager.h"
#include "view/windows/tabbarfocusmanager.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// A tab item, a tab bar or a window: takes the focus itself, passes it inside to its manager.
class Box : public QLineEdit, public FocusInterface
{
public:
    Box(const QString &name, FocusManager *own, QWidget *parent) : QLineEdit(parent), own(own)
    {
        setObjectName(name);
    }
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override
    {
        // Shift+Tab arrives as BacktabFocusReason and has to search from the end; any other reason
        // searches from the front.
        if (enterOnFocus && own)
            return focusInside(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                                : FocusInterface::SearchForward);
        QLineEdit::setFocus(reason);
        return true;
    }
    bool focusInside(FocusInterface::SearchParameters params) override
    {
        // Without a manager there is nothing inside, so this reports false and leaves the focus
        // where it is.
        return own && own->setFocus(params);
    }
    FocusManager *focusManager() const override { return own; }
    void installFocusFilter(QObject *filter) override { installEventFilter(filter); }
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint) override { return false; }
    void processShortCut() override {}

    // Not owned. The bar's manager is created after its widget, so this is filled in later for the
    // bar.
    FocusManager *own;
    // Set for the bar and for the window after it, which pass the focus on to their content. Tab
    // items leave it false and keep the focus themselves.
    bool enterOnFocus = false;
};

} // namespace

class TstTabbarFocusManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysThroughTheBar_data();
    void keysThroughTheBar();
    void enteringBackward();

private:
    void setFocusMode(int mode);
    Box *box(const QString &name, FocusManager *own = nullptr);
    // Box has no Q_OBJECT, so findChild matches by the QLineEdit type; the cast holds because the
    // window contains no line edits other than boxes.
    Box *named(const QString &name) const { return m_window->findChild<Box *>(name); }
    QString focusedName() const
    {
        // focusWidget() is null while no widget has the focus, which gives an empty name here.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
    std::vector<std::unique_ptr<FocusManager>> m_managers;
    // Owned by the bar widget, so it is valid from init() until cleanup() destroys the window.
    TabbarFocusManager *m_bar = nullptr;
    std::unique_ptr<FocusManager> m_root;
};

void TstTabbarFocusManager::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    m_context->loadModels();
}

Box *TstTabbarFocusManager::box(const QString &name, FocusManager *own)
{
    auto *member = new Box(name, own, m_window.get()); // owned by the window
    m_window->layout()->addWidget(member);
    return member;
}

void TstTabbarFocusManager::init()
{
    // Undoes the mode 2 that enteringBackward() leaves in the shared context.
    setFocusMode(0);
    m_window = std::make_unique<QWidget>();
    m_window->setLayout(new QVBoxLayout); // owned by the window
    // The view's root: the tab bar and a window after it. The bar holds two tab items whose
    // managers hold their tabs' contents.
    m_root = std::make_unique<FocusManager>(m_context, nullptr);
    auto *barWidget = box(QStringLiteral("bar"));
    m_bar = new TabbarFocusManager(m_context, barWidget); // owned by the bar widget
    barWidget->own = m_bar;
    barWidget->enterOnFocus = true;
    // Tab 0 gets a0 and b0 behind item0, tab 1 gets a1 and b1 behind item1.
    for (int tab = 0; tab < 2; ++tab) {
        m_managers.push_back(std::make_unique<FocusManager>(m_context, nullptr));
        FocusManager *content = m_managers.back().get();
        content->addElement(box(QStringLiteral("a%1").arg(tab)));
        content->addElement(box(QStringLiteral("b%1").arg(tab)));
        m_bar->addElement(box(QStringLiteral("item%1").arg(tab), content));
    }
    m_managers.push_back(std::make_unique<FocusManager>(m_context, nullptr));
    m_managers.back()->addElement(box(QStringLiteral("z")));
    Box *after = box(QStringLiteral("after"), m_managers.back().get());
    after->enterOnFocus = true;
    m_root->addElement(barWidget);
    m_root->addElement(after);
    m_window->show();
    // QApplication::focusWidget() reports nothing unless a window of the application is active, so
    // the focus checks depend on this wait.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TstTabbarFocusManager::cleanup()
{
    m_root.reset();
    // The boxes point to the managers in m_managers, so they go first; this also deletes the bar's
    // manager.
    m_window.reset();
    m_managers.clear();
}

void TstTabbarFocusManager::setFocusMode(int mode)
{
    // Changes field 10 in a copy of the current configuration and hands the copy back, so the
    // other fields keep their values.
    KrsCon configuration(m_context->krsCon());
    configuration.setValue<quint8>(10, quint8(mode));
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
}

void TstTabbarFocusManager::keysThroughTheBar_data()
{
    QTest::addColumn<int>("currentTab");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<QString>("to");
    // Key functions 1, 2 and 3 stand for Tab, Shift+Tab and the next group key.
    QTest::newRow("Tab on the last item enters the current tab") << 1 << "item1" << 1 << "a1";
    QTest::newRow("Tab on an item before the last") << 1 << "item0" << 1 << "item1";
    // From a0 the focus goes to item1, the last item, although tab 0 is the current one.
    QTest::newRow("Shift+Tab out of a tab's content lands on the last item")
        << 0 << "a0" << 2 << "item1";
    QTest::newRow("Tab at a tab's end leaves the bar") << 1 << "b1" << 1 << "z";
    QTest::newRow("Shift+Tab from the group after enters the tab at its end")
        << 1 << "z" << 2 << "b1";
    QTest::newRow("next group key enters the current tab") << 1 << "item0" << 3 << "a1";
    QTest::newRow("no current tab: a plain manager") << -1 << "item1" << 1 << "z";
}

void TstTabbarFocusManager::keysThroughTheBar()
{
    QFETCH(int, currentTab);
    QFETCH(QString, from);
    QFETCH(int, keyFunction);
    QFETCH(QString, to);
    // With -1 the bar is left as built, and the next check proves that a new bar has no current
    // tab.
    if (currentTab >= 0)
        m_bar->processCurrentChanged(currentTab);
    QCOMPARE(m_bar->currentIndex(), currentTab);
    Box *start = named(from);
    start->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focusedName(), from);
    const KeyModel &keys = m_context->keyModel();
    // The key comes from the key model, so the test follows whatever keys are configured.
    QTest::keyClick(start, Qt::Key(keys.key(keyFunction)),
                    Qt::KeyboardModifiers(keys.modifiers(keyFunction)));
    QTRY_COMPARE(focusedName(), to);
}

void TstTabbarFocusManager::enteringBackward()
{
    m_bar->processCurrentChanged(0);
    QVERIFY(m_bar->setFocus(FocusInterface::SearchBackward));
    QTRY_COMPARE(focusedName(), QStringLiteral("b0"));
    // With SearchPreferOuter the search stops at the tab items instead of entering tab 0.
    QVERIFY(m_bar->setFocus(FocusInterface::SearchBackward | FocusInterface::SearchPreferOuter));
    QTRY_COMPARE(focusedName(), QStringLiteral("item1"));
    // Keeping the focus in groups: the base behaviour, the last item.
    setFocusMode(2);
    // The focus is already on item1, so it must move away for the last check to prove anything.
    named(QStringLiteral("a0"))->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focusedName(), QStringLiteral("a0"));
    QVERIFY(m_bar->setFocus(FocusInterface::SearchBackward));
    QTRY_COMPARE(focusedName(), QStringLiteral("item1"));
}

KRS_TEST_MAIN(TstTabbarFocusManager)
#include "tst_tabbarfocusmanager.moc"
