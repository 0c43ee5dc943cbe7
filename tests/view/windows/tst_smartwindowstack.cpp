#include "krstest.h"

#include "view/windows/dialogfocusinterface.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QPointer>
#include <QWidget>

namespace {

// A window that records whether the stack suspended its focus handling.
class FocusWindow : public QWidget, public DialogFocusInterface
{
public:
    void setFocusSuspended(bool suspended) override
    {
        m_suspended = suspended;
        ++m_calls;
    }
    bool suspended() const { return m_suspended; }
    int calls() const { return m_calls; }

private:
    bool m_suspended = false;
    int m_calls = 0;
};

void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstSmartWindowStack : public QObject
{
    Q_OBJECT

private slots:
    void pushSuspendsLowerAndVeils();
    void removeTopResumesAndUnveils();
    void coveredWindowGoesWhenItSurfaces();
    void destroyedWindows_data();
    void destroyedWindows();
    void unknownAndNullWindowsChangeNothing();
    void closeAllDeletesEveryWindow();
    void overlayDestroyedWithItsParentIsForgotten();
};

void TstSmartWindowStack::pushSuspendsLowerAndVeils()
{
    QWidget area;
    SmartWindowStack stack;
    auto *overlay = new OverlayWidget(nullptr, &area); // owned by area
    stack.setOverlay(overlay);
    QCOMPARE(overlay->objectName(), QStringLiteral("Overlay SmartWindowStack"));
    QVERIFY(stack.hasOverlay());
    QCOMPARE(stack.topWindow(), nullptr);

    auto *first = new FocusWindow; // owned by the stack's removal, or deleted below
    stack.pushWindow(first);
    QCOMPARE(first->calls(), 0);
    QVERIFY(!overlay->isVeilShown());
    QCOMPARE(stack.topWindow(), first);

    auto *second = new FocusWindow;
    stack.pushWindow(second);
    QVERIFY(first->suspended());
    QCOMPARE(second->calls(), 0);
    QVERIFY(overlay->isVeilShown());
    QCOMPARE(stack.topWindow(), second);

    stack.closeAllWindows();
    flushDeletions();
}

void TstSmartWindowStack::removeTopResumesAndUnveils()
{
    QWidget area;
    SmartWindowStack stack;
    auto *overlay = new OverlayWidget(nullptr, &area);
    stack.setOverlay(overlay);
    auto *first = new FocusWindow;
    QPointer<FocusWindow> second = new FocusWindow;
    stack.pushWindow(first);
    stack.pushWindow(second);

    second->setParent(&area);
    stack.removeWindow(second, true);
    QCOMPARE(stack.topWindow(), first);
    QVERIFY(!first->suspended());
    QVERIFY(!overlay->isVeilShown());
    QVERIFY(second);                   // deleted later, not at once
    QCOMPARE(second->parent(), nullptr); // and unparented so its old parent cannot delete it twice
    flushDeletions();
    QVERIFY(!second);

    // Without deletion the window survives the removal.
    auto *kept = new FocusWindow;
    stack.pushWindow(kept);
    stack.removeWindow(kept, false);
    flushDeletions();
    QCOMPARE(stack.topWindow(), first);
    delete kept;

    stack.closeAllWindows();
    flushDeletions();
}

void TstSmartWindowStack::coveredWindowGoesWhenItSurfaces()
{
    SmartWindowStack stack;
    auto *bottom = new FocusWindow;
    QPointer<FocusWindow> middle = new FocusWindow;
    QPointer<FocusWindow> top = new FocusWindow;
    stack.pushWindow(bottom);
    stack.pushWindow(middle);
    stack.pushWindow(top);
    QVERIFY(bottom->suspended());
    QVERIFY(middle->suspended());

    // Covered: only marked, even without the delete flag, and the stack keeps its length.
    stack.removeWindow(middle, false);
    QCOMPARE(stack.count(), 3);
    QCOMPARE(stack.topWindow(), top.data());
    QVERIFY(!stack.contains(middle));
    flushDeletions();
    QVERIFY(middle);

    // The top goes; the marked window below surfaces, is dropped and deleted, the bottom resumes.
    stack.removeWindow(top, true);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.topWindow(), bottom);
    QVERIFY(!bottom->suspended());
    flushDeletions();
    QVERIFY(!top);
    QVERIFY(!middle);

    stack.closeAllWindows();
    flushDeletions();
}

void TstSmartWindowStack::destroyedWindows_data()
{
    QTest::addColumn<bool>("destroyTop");
    QTest::newRow("top destroyed elsewhere") << true;
    QTest::newRow("covered destroyed elsewhere") << false;
}

void TstSmartWindowStack::destroyedWindows()
{
    QFETCH(bool, destroyTop);
    SmartWindowStack stack;
    auto *bottom = new FocusWindow;
    auto *middle = new FocusWindow;
    auto *top = new FocusWindow;
    stack.pushWindow(bottom);
    stack.pushWindow(middle);
    stack.pushWindow(top);

    if (destroyTop) {
        delete top;
        QCOMPARE(stack.topWindow(), middle);
        QVERIFY(!middle->suspended());
        QCOMPARE(stack.count(), 2);
    } else {
        delete middle;
        // The entry stays as an empty mark until it surfaces.
        QCOMPARE(stack.count(), 3);
        stack.removeWindow(top, true);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.topWindow(), bottom);
        QVERIFY(!bottom->suspended());
    }
    stack.closeAllWindows();
    QCOMPARE(stack.count(), 0);
    flushDeletions(); // under ASan a second deletion of a destroyed window would show here
}

void TstSmartWindowStack::unknownAndNullWindowsChangeNothing()
{
    SmartWindowStack stack;
    stack.removeWindow(nullptr, true); // empty stack
    auto *window = new FocusWindow;
    stack.pushWindow(window);
    QWidget stranger;
    stack.removeWindow(&stranger, true);
    stack.removeWindow(nullptr, true);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.topWindow(), window);
    flushDeletions();
    QCOMPARE(stranger.parent(), nullptr);
    stack.closeAllWindows();
    flushDeletions();
}

void TstSmartWindowStack::closeAllDeletesEveryWindow()
{
    QList<QPointer<QWidget>> windows;
    {
        SmartWindowStack stack;
        for (int i = 0; i < 3; ++i) {
            auto *window = new FocusWindow;
            windows.append(window);
            stack.pushWindow(window);
        }
        stack.removeWindow(windows.at(1), true); // a mark among them
    } // the destructor closes every window
    flushDeletions();
    for (const QPointer<QWidget> &window : windows)
        QVERIFY(!window);
}

void TstSmartWindowStack::overlayDestroyedWithItsParentIsForgotten()
{
    SmartWindowStack stack;
    auto *view = new FocusWindow;
    auto *overlay = new OverlayWidget(nullptr, view); // owned by the view
    stack.setOverlay(overlay);
    stack.pushWindow(view);
    delete view;
    QVERIFY(!stack.hasOverlay());
    QCOMPARE(stack.count(), 0);
    // A later push onto a fresh scope does not touch the destroyed overlay.
    auto *next = new FocusWindow;
    stack.pushWindow(next);
    stack.pushWindow(new FocusWindow); // owned by the stack's closing
    stack.closeAllWindows();
    flushDeletions();
}

KRS_TEST_MAIN(TstSmartWindowStack)
#include "tst_smartwindowstack.moc"
