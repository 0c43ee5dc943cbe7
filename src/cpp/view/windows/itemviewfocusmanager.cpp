/*
 * Turns key presses on a view widget into moves of the view's current item. The event filter asks
 * the context for a function code and passes it to processKeyFunction, which calls the view
 * interface with the matching move flags; a code it declines goes on to the base filter. Keys
 * without a code are either swallowed here or left to the widget. setFocus covers the way in,
 * placing the current item at one end of the view.
 */
#include "view/windows/itemviewfocusmanager.h"

#include "service/globalcontext.h"
#include "view/windows/itemviewfocusinterface.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Keys without a key function that the view would otherwise use to move by itself.
bool isViewNavigationKey(const QKeyEvent *event)
{
    // Arrow keys on the number pad carry KeypadModifier; masking it makes them count like the
    // ordinary arrows.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Combinations such as Ctrl+Shift+Left do not match and still reach the view.
        return modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier
            || modifiers == Qt::ShiftModifier;
    case Qt::Key_Space:
    case Qt::Key_A:
        // Plain Space and plain A stay with the view, for instance for checking an item or typing.
        return modifiers == Qt::ControlModifier;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

ItemViewFocusManager::ItemViewFocusManager(GlobalContext *context, ItemViewFocusInterface *view,
                                           QWidget *viewWidget)
    : FocusManager(context, viewWidget), m_view(view), m_viewWidget(viewWidget)
{
}

ItemViewFocusManager::~ItemViewFocusManager() = default;

bool ItemViewFocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (!isKeyHandlingDisabled() && event->type() == QEvent::KeyPress && watched == m_viewWidget) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Without a context the code is 0, so navigation keys are still held back although no move
        // follows.
        const int code = context() ? context()->keyCode(key) : 0;
        if (code == 0)
            return isViewNavigationKey(key);
        if (processKeyFunction(code, nullptr))
            return true;
    }
    return FocusManager::eventFilter(watched, event);
}

bool ItemViewFocusManager::processKeyFunction(int keyFunction, FocusInterface *element)
{
    Q_UNUSED(element)
    if (!m_view)
        return false;
    switch (keyFunction) {
    case KeyNext:
        // At the last item, WrapAround jumps to the first one, KeepInGroup stays put, and other
        // modes hand the focus to the next child. The key counts as handled in all three cases.
        if (!m_view->moveToNext(ItemViewFocusInterface::ReadingOrder)) {
            if (focusMode() == WrapAround)
                m_view->moveToFirst(ItemViewFocusInterface::WholeView);
            else if (focusMode() != KeepInGroup)
                FocusManager::focusNextChild(this);
        }
        return true;
    case KeyPrevious:
        if (!m_view->moveToPrevious(ItemViewFocusInterface::ReadingOrder)) {
            if (focusMode() == WrapAround)
                m_view->moveToLast(ItemViewFocusInterface::WholeView);
            else if (focusMode() != KeepInGroup)
                FocusManager::focusPrevChild(this);
        }
        return true;
    // From here to code 10 the result of the move is ignored: at an edge the item stays and the
    // focus does not leave the view.
    case 5:
        m_view->moveToNext(ItemViewFocusInterface::ByRows);
        return true;
    case 6:
        m_view->moveToPrevious(ItemViewFocusInterface::ByRows);
        return true;
    case 7:
        m_view->moveToNext(ItemViewFocusInterface::WithinRow);
        return true;
    case 8:
        m_view->moveToPrevious(ItemViewFocusInterface::WithinRow);
        return true;
    case 9:
        m_view->moveToFirst(ItemViewFocusInterface::WithinRow);
        return true;
    case 10:
        m_view->moveToLast(ItemViewFocusInterface::WithinRow);
        return true;
    case KeyFirst:
        m_view->moveToFirst(ItemViewFocusInterface::WholeView);
        return true;
    case KeyLast:
        m_view->moveToLast(ItemViewFocusInterface::WholeView);
        return true;
    case KeyActivate:
    case KeyReturn:
        m_view->activateCurrent();
        return true;
    case KeySelectAll:
        m_view->selectAll();
        return true;
    default:
        return false;
    }
}

bool ItemViewFocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    // An empty view refuses the focus, which tells the caller that nothing was entered.
    if (!m_view || !m_view->hasItems())
        return false;
    if (newEl & FocusInterface::SearchBackward)
        return m_view->moveToLast(ItemViewFocusInterface::WholeView);
    return m_view->moveToFirst(ItemViewFocusInterface::WholeView);
}
