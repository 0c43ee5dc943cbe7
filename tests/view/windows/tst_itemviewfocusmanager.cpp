/*
 * Sends key presses to two stacked list views and checks which row becomes current, which flags
 * the view was asked with and which list ends up with the focus. Each list runs its own
 * ItemViewFocusManager as an event filter, and a root FocusManager holds both lists, so a Tab that
 * finds no further row can go on to the other list. init() builds window, lists and root anew for
 * each test. The context is made once and shared, so changes to its models outlast a test unless
 * they are set back.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/keymodel.h"
#include "model/krscon.h"
#include "view/windows/focusmanager.h"
#include "view/windows/itemviewfocusinterface.h"
#include "view/windows/itemviewfocusmanager.h"

#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <memory>

namespace {

// A list window: moves through its rows in reading order and reports the flags it was asked
// with; as a member of the window's manager it passes the focus into its own manager.
class ListBox : public QListView, public ItemViewFocusInterface, public FocusInterface
{
public:
    ListBox(GlobalContext *context, QWidget *parent) : QListView(parent)
    {
        setModel(new QStringListModel({"one", "two", "three"}, this)); // owned by the view
        manager = new ItemViewFocusManager(context, this, this); // owned by the view
        // As an event filter the manager gets a key before QListView's own key handling, which
        // would otherwise move the current row by itself.
        installEventFilter(manager);
    }

    bool hasItems() const override { return model()->rowCount() > 0; }
    QModelIndex currentIndex() const override { return QListView::currentIndex(); }
    bool moveToFirst(int flags) override { return moveTo(0, flags); }
    // In an empty model this asks for row -1, which moveTo() refuses.
    bool moveToLast(int flags) override { return moveTo(model()->rowCount() - 1, flags); }
    // Without a current item row() is -1, so the next row is 0, the first one; moveToPrevious()
    // then asks for -2 and fails.
    bool moveToNext(int flags) override { return moveTo(currentIndex().row() + 1, flags); }
    bool moveToPrevious(int flags) override { return moveTo(currentIndex().row() - 1, flags); }
    void activateCurrent() override { ++activations; }
    void selectAll() override { ++selections; }
    void setCurrentIndex(const QModelIndex &index) override
    {
        // The qualified call reaches the view's own function; an unqualified one would call this
        // override again without end. The focus follows the item, which is why tests can wait for
        // hasFocus() after setting an index.
        QListView::setCurrentIndex(index);
        QListView::setFocus(Qt::OtherFocusReason);
    }

    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override
    {
        // Shift+Tab enters from the end of the list; every other reason counts as forward.
        return focusInside(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                            : FocusInterface::SearchForward);
    }
    bool focusInside(FocusInterface::SearchParameters params) override { return manager->setFocus(params); }
    FocusManager *focusManager() const override { return manager; }
    // The enclosing manager's filter goes on first, so that the view's own one (installed
    // last, run first) sees the keys before it.
    void installFocusFilter(QObject *filter) override
    {
        installEventFilter(filter);
        removeEventFilter(manager);
        installEventFilter(manager);
    }
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint) override { return false; }
    void processShortCut() override {}

    int row() const { return currentIndex().row(); }

    ItemViewFocusManager *manager;
    QList<int> flags;
    int activations = 0;
    int selections = 0;

private:
    bool moveTo(int row, int moveFlags)
    {
        // Noted before the range check, so a refused move leaves its flags in the list as well.
        flags.append(moveFlags);
        if (row < 0 || row >= model()->rowCount())
            return false;
        setCurrentIndex(model()->index(row, 0));
        return true;
    }
};

// Counts the key presses that got past the managers' filters.
class KeySpy : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        // Returning false passes the event on, so the spy changes nothing about what the view does
        // with the key.
        return false;
    }
    QList<int> keys;
};

class TstItemViewFocusManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabAtTheLastItem_data();
    void tabAtTheLastItem();
    void keyFunctionsMoveTheItem_data();
    void keyFunctionsMoveTheItem();
    void enteringStartsAtAnEnd();
    void keysWithoutFunctionNeverMoveTheView();

private:
    void setFocusMode(int mode);
    void pressKeyFunction(QWidget *widget, int code);

    std::unique_ptr<ContextFixture> m_fixture;
    // Borrowed from m_fixture. Members are destroyed in reverse order, so the fixture declared
    // first outlives the window and the root manager.
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
    // Both lists are children of m_window: the pointers are valid from init() until cleanup()
    // resets the window.
    ListBox *m_list = nullptr;
    ListBox *m_after = nullptr;
    std::unique_ptr<FocusManager> m_root;
};

} // namespace

void TstItemViewFocusManager::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    m_context->loadModels();
}

void TstItemViewFocusManager::init()
{
    // The mode sits in the shared context, and tabAtTheLastItem() leaves it at the value of its
    // last row, 3.
    setFocusMode(0);
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get()); // owned by the window
    m_list = new ListBox(m_context, m_window.get()); // owned by the window
    m_after = new ListBox(m_context, m_window.get()); // owned by the window
    layout->addWidget(m_list);
    layout->addWidget(m_after);
    m_root = std::make_unique<FocusManager>(m_context, nullptr);
    // Added in the order of the layout: the tests expect Tab to go from m_list to m_after and
    // Shift+Tab to go back.
    m_root->addElement(m_list);
    m_root->addElement(m_after);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // hasFocus() is true only in the active window, so the focus checks of the tests would time
    // out without this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TstItemViewFocusManager::cleanup()
{
    // The root manager goes first, while the lists that were added to it still exist; the window
    // then deletes both lists.
    m_root.reset();
    m_window.reset();
}

void TstItemViewFocusManager::setFocusMode(int mode)
{
    // Works on a copy of the present configuration, so everything but the one value keeps its
    // setting.
    KrsCon configuration(m_context->krsCon());
    configuration.setValue<quint8>(10, quint8(mode));
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
}

void TstItemViewFocusManager::pressKeyFunction(QWidget *widget, int code)
{
    // Key and modifiers come from the loaded definitions, so the tests name a key function by its
    // number and don't depend on the key assigned to it.
    const KeyModel &keys = m_context->keyModel();
    QTest::keyClick(widget, Qt::Key(keys.key(code)), Qt::KeyboardModifiers(keys.modifiers(code)));
}

void TstItemViewFocusManager::tabAtTheLastItem_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("row");
    // "row" is the row of m_list after the key. Where the focus leaves, that list keeps its row 2
    // and the other one is entered at row 0.
    QTest::newRow("mode 0 leaves the list") << 0 << true << 2;
    QTest::newRow("mode 1 leaves the list") << 1 << true << 2;
    QTest::newRow("mode 2 stays") << 2 << false << 2;
    QTest::newRow("mode 3 jumps to the first item") << 3 << false << 0;
}

void TstItemViewFocusManager::tabAtTheLastItem()
{
    QFETCH(int, mode);
    QFETCH(bool, leaves);
    QFETCH(int, row);
    setFocusMode(mode);
    // Entering backward puts the list on its last row, 2. A further step forward would ask for row
    // 3, which moveTo() refuses, so the focus mode decides what happens.
    QVERIFY(m_list->manager->setFocus(FocusInterface::SearchBackward));
    QCOMPARE(m_list->row(), 2);
    QTRY_VERIFY(m_list->hasFocus());
    pressKeyFunction(m_list, 1);
    QCOMPARE(m_list->row(), row);
    if (leaves) {
        QTRY_VERIFY(m_after->hasFocus());
        QCOMPARE(m_after->row(), 0);
    } else {
        QVERIFY(m_list->hasFocus());
    }
}

void TstItemViewFocusManager::keyFunctionsMoveTheItem_data()
{
    QTest::addColumn<int>("keyFunction");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("row");
    // Each case starts at row 1 of 0 to 2, so there is a row to go to on both sides. Home and
    // Ctrl+Home both land on row 0 and differ only in their flags: 0x14 is 0x10 and 0x04 together.
    QTest::newRow("Down by rows") << 5 << 0x04 << 2;
    QTest::newRow("Up by rows") << 6 << 0x04 << 0;
    QTest::newRow("Right within the row") << 7 << 0x10 << 2;
    QTest::newRow("Left within the row") << 8 << 0x10 << 0;
    QTest::newRow("Home: first of the row") << 9 << 0x10 << 0;
    QTest::newRow("End: last of the row") << 10 << 0x10 << 2;
    QTest::newRow("Ctrl+Home: first of all") << 11 << 0x14 << 0;
    QTest::newRow("Ctrl+End: last of all") << 12 << 0x14 << 2;
    QTest::newRow("Shift+Tab in reading order") << 2 << 0x00 << 0;
}

void TstItemViewFocusManager::keyFunctionsMoveTheItem()
{
    QFETCH(int, keyFunction);
    QFETCH(int, flags);
    QFETCH(int, row);
    m_list->setCurrentIndex(m_list->model()->index(1, 0));
    QTRY_VERIFY(m_list->hasFocus());
    m_list->flags.clear();
    pressKeyFunction(m_list, keyFunction);
    // Comparing the whole list also proves that one key press led to exactly one move request.
    QCOMPARE(m_list->flags, QList<int>{flags});
    QCOMPARE(m_list->row(), row);

    pressKeyFunction(m_list, 21); // Space
    pressKeyFunction(m_list, 38); // Return
    pressKeyFunction(m_list, 22); // Ctrl+A
    // Space and Return count one activation each, Ctrl+A one selection.
    QCOMPARE(m_list->activations, 2);
    QCOMPARE(m_list->selections, 1);
}

void TstItemViewFocusManager::enteringStartsAtAnEnd()
{
    m_list->setCurrentIndex(m_list->model()->index(1, 0));
    // Restoring doesn't keep the middle row 1: the list is entered at its first row, as in forward
    // direction.
    QVERIFY(m_list->manager->setFocus(FocusInterface::SearchRestore));
    QCOMPARE(m_list->row(), 0);
    QVERIFY(m_list->manager->setFocus(FocusInterface::SearchBackward));
    QCOMPARE(m_list->row(), 2);
    // Backward from the list after it lands on this list's last item.
    m_list->setCurrentIndex(m_list->model()->index(0, 0));
    // Row 0 of m_after has nothing before it, so Shift+Tab must leave the list. m_list waits on
    // row 0 too, so its row 2 afterwards can only come from being entered backward.
    m_after->setCurrentIndex(m_after->model()->index(0, 0));
    QTRY_VERIFY(m_after->hasFocus());
    pressKeyFunction(m_after, 2);
    QTRY_VERIFY(m_list->hasFocus());
    QCOMPARE(m_list->row(), 2);
    auto *empty = static_cast<QStringListModel *>(m_list->model());
    empty->setStringList({});
    // Without rows there is no item to take the focus, and the manager has to report that.
    QVERIFY(!m_list->manager->setFocus(FocusInterface::SearchForward));
}

void TstItemViewFocusManager::keysWithoutFunctionNeverMoveTheView()
{
    // Key definitions in which Up has no function.
    KeyModel keys(m_context->keyModel());
    // The entry of key function 6 is at 112 + 32 * 6 = 304. buildKeyList() follows the change here
    // and again when the key is put back below.
    keys.setValue<qint32>(112 + 32 * 6, 0);
    keys.buildKeyList();
    m_context->setModel(GlobalContext::KeyDefinitions, &keys, true);
    QCOMPARE(m_context->keyModel().key(6), 0);

    KeySpy spy;
    // Qt runs the filter installed last first. Taking the manager out and putting it back after
    // the spy leaves the spy with just those keys the manager lets through.
    m_list->removeEventFilter(m_list->manager);
    m_list->installEventFilter(&spy);
    m_list->installEventFilter(m_list->manager); // runs first
    m_list->setCurrentIndex(m_list->model()->index(1, 0));
    QTRY_VERIFY(m_list->hasFocus());
    QTest::keyClick(m_list, Qt::Key_Up);
    QCOMPARE(m_list->row(), 1);
    // The manager swallows the key: the row stays and the spy behind it sees nothing.
    QVERIFY(!spy.keys.contains(Qt::Key_Up));
    // Alt+Up is the view's own business (it moves up by itself); Page Down never is.
    QTest::keyClick(m_list, Qt::Key_Up, Qt::AltModifier);
    QVERIFY(spy.keys.contains(Qt::Key_Up));
    QCOMPARE(m_list->row(), 0);
    QTest::keyClick(m_list, Qt::Key_PageDown, Qt::AltModifier);
    QVERIFY(!spy.keys.contains(Qt::Key_PageDown));
    // Had the view received Page Down, it would have left row 0.
    QCOMPARE(m_list->row(), 0);

    // init() sets back only the focus mode, so Up gets its key again here for whatever uses the
    // shared context next.
    KeyModel builtIn(m_context->keyModel());
    builtIn.setValue<qint32>(112 + 32 * 6, Qt::Key_Up);
    builtIn.buildKeyList();
    m_context->setModel(GlobalContext::KeyDefinitions, &builtIn, true);
}

KRS_TEST_MAIN(TstItemViewFocusManager)
#include "tst_itemviewfocusmanager.moc"
