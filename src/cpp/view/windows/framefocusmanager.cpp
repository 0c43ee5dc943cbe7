/*
 * Moves the keyboard focus among a form's elements, kept in one list in reading order, and finds
 * the layout responsible for an element by its parlayevnr. Key presses arrive in eventFilter and
 * become key functions, most of which end in a search by focusByParameters. That search just
 * changes the current element; its caller then releases the old one and activates the new one.
 * Adding an element marks the order as stale, and the focus moves sort it before they search.
 * Where the form ends, the parent or chained manager takes over.
 */
#include "view/windows/framefocusmanager.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/windows/framefocusinterface.h"
#include "view/windows/framefocusresponsibleinterface.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QRect>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// What the position order compares, read once per element before a sort.
struct SortKey
{
    FrameFocusInterface *element;
    quint32 parevnr;
    quint32 parlayevnr;
    // Set when a layout further out than the element's own is a horizontal tab layout; the own
    // layout is not tested.
    bool insideHorizontalTabs;
    // The element's y plus that of each layout around it, so that elements of nested layouts
    // compare on one scale.
    double y;
    double x;
};

// Walks from the element's layout outwards. An element at y 2 in a layout at y 10, itself inside
// one at y 5, gets 17. An element that is no GElement keeps its own y.
SortKey sortKey(FrameFocusInterface *element)
{
    const bc_gpos block = element->positionBlock();
    SortKey key{element, quint32(block.parevnr), quint32(block.parlayevnr), false, block.y, block.x};
    if (const auto *general = dynamic_cast<const GElement *>(element)) {
        const GElement *nearest = general->layoutElement();
        for (const GElement *layout = nearest; layout; layout = layout->layoutElement()) {
            key.y += layout->positionBlock().y;
            if (layout != nearest && layout->innerLayoutType() == FrameFocusManager::HorizontalTabLayout)
                key.insideHorizontalTabs = true;
        }
    }
    return key;
}

// Compares parevnr, then y, then x. With horizontal tabs around either element parlayevnr comes
// before y: two pages can share the same y values, and their elements would otherwise mix.
bool keyBefore(const SortKey &a, const SortKey &b)
{
    if (a.parevnr != b.parevnr)
        return a.parevnr < b.parevnr;
    if ((a.insideHorizontalTabs || b.insideHorizontalTabs) && a.parlayevnr != b.parlayevnr)
        return a.parlayevnr < b.parlayevnr;
    if (a.y != b.y)
        return a.y < b.y;
    return a.x < b.x;
}

} // namespace

FrameFocusManager::FrameFocusManager(GlobalContext *context, QObject *parent)
    : FocusManager(context, parent)
{
}

FrameFocusManager::~FrameFocusManager() = default;

bool FrameFocusManager::comesBefore(const FrameFocusInterface *a, const FrameFocusInterface *b)
{
    return keyBefore(sortKey(const_cast<FrameFocusInterface *>(a)),
                     sortKey(const_cast<FrameFocusInterface *>(b)));
}

void FrameFocusManager::sortElements()
{
    if (m_sorted)
        return;
    std::vector<SortKey> keys;
    keys.reserve(size_t(m_elements.size()));
    for (FrameFocusInterface *element : qAsConst(m_elements))
        keys.push_back(sortKey(element));
    // The order compares page layouts only where horizontal tabs are involved, so it need not
    // be a strict weak order across all elements; a merge sort stays within bounds regardless.
    std::stable_sort(keys.begin(), keys.end(), keyBefore);
    for (int i = 0; i < m_elements.size(); ++i)
        m_elements[i] = keys[size_t(i)].element;
    // The focus indexes and the keys of the error map are places in the list, so both must follow
    // the new order.
    renumber(0);
    m_sorted = true;
}

// Writes the new places first and then keys the errors by them, since placeOf checks the stored
// index. With errors at 3 and 5, taking out place 1 and calling this with 1 leaves them at 2 and
// 4. An error whose element has left the list is dropped.
void FrameFocusManager::renumber(int from)
{
    for (int i = qMax(0, from); i < m_elements.size(); ++i)
        m_elements.at(i)->setFocusIndex(i);
    if (m_errorElements.isEmpty())
        return;
    QMap<int, FrameFocusInterface *> errors;
    for (FrameFocusInterface *element : qAsConst(m_errorElements)) {
        const int place = placeOf(element);
        if (place >= 0)
            errors.insert(place, element);
    }
    m_errorElements = errors;
}

// The stored index counts when the list really holds the element there; otherwise the list is
// searched. A stale index thus costs time but gives no wrong place. Null and elements outside the
// list give -1.
int FrameFocusManager::placeOf(const FrameFocusInterface *element) const
{
    if (!element)
        return -1;
    const int index = element->focusIndex();
    if (index >= 0 && index < m_elements.size() && m_elements.at(index) == element)
        return index;
    return m_elements.indexOf(const_cast<FrameFocusInterface *>(element));
}

FrameFocusResponsibleInterface *FrameFocusManager::layoutOf(const FrameFocusInterface *element) const
{
    return element ? m_layouts.value(element->positionBlock().parlayevnr) : nullptr;
}

void FrameFocusManager::addElement(FrameFocusInterface *element, int index)
{
    if (!element)
        return;
    if (index < 0 || index >= m_elements.size()) {
        m_elements.append(element);
        element->setFocusIndex(m_elements.size() - 1);
    } else {
        m_elements.insert(index, element);
        renumber(index);
    }
    if (!m_keyCatcher && element->isKeyCatcher())
        m_keyCatcher = element;
    element->setFocusManager(this);
    // The index given holds until the next sort, which goes by position; the stable sort keeps
    // list order among elements with equal keys.
    m_sorted = false;
}

void FrameFocusManager::insertElementAt(FrameFocusInterface *element,
                                        FrameFocusInterface *reference)
{
    if (!reference) {
        addElement(element, -1);
        return;
    }
    // The new element takes the place of the reference, which moves one back.
    if (reference->focusIndex() >= 0) {
        addElement(element, reference->focusIndex());
        return;
    }
    // A reference outside the list gives -1 + 1 = 0, the front.
    addElement(element, m_elements.indexOf(reference) + 1);
}

// Drops the manager's pointers to the element. The others stay in order, so no new sort is needed.
void FrameFocusManager::removeElement(FrameFocusInterface *element)
{
    const int place = placeOf(element);
    if (place >= 0)
        m_elements.removeAt(place);
    // An element made current without being a member (a clicked tab) is forgotten as well:
    // its owner is about to delete it.
    if (m_currentElement == element) {
        m_currentElement = nullptr;
        m_currentLayoutNumber = 0;
    }
    if (m_rememberedElement == element)
        m_rememberedElement = nullptr;
    if (m_keyCatcher == element)
        m_keyCatcher = nullptr;
    if (m_errorFocus == element)
        m_errorFocus = nullptr;
    if (place < 0)
        return;
    // Comes before the renumbering: after it the next element's error could sit under this place
    // and would be lost.
    m_errorElements.remove(place);
    renumber(place);
}

void FrameFocusManager::removeElements(QList<FrameFocusInterface *> elements)
{
    // One pass over the order and one renumbering: clearing a layout of thousands of elements
    // renumbered everything behind each of them.
    QSet<const FrameFocusInterface *> gone;
    int smallest = m_elements.size();
    for (FrameFocusInterface *element : qAsConst(elements)) {
        // Sub-layouts are not in the focus order.
        if (!element || element->elementType() == LayoutElementType)
            continue;
        const int place = placeOf(element);
        if (place < 0)
            continue;
        gone.insert(element);
        smallest = qMin(smallest, place);
        if (m_currentElement == element) {
            m_currentElement = nullptr;
            m_currentLayoutNumber = 0;
        }
        if (m_rememberedElement == element)
            m_rememberedElement = nullptr;
        if (m_keyCatcher == element)
            m_keyCatcher = nullptr;
        if (m_errorFocus == element)
            m_errorFocus = nullptr;
    }
    const auto isGone = [&gone](const FrameFocusInterface *element) { return gone.contains(element); };
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(), isGone), m_elements.end());
    for (auto error = m_errorElements.begin(); error != m_errorElements.end();) {
        if (isGone(error.value()))
            error = m_errorElements.erase(error);
        else
            ++error;
    }
    renumber(smallest);
}

void FrameFocusManager::clearElements()
{
    m_elements.clear();
    m_errorElements.clear();
    m_currentElement = nullptr;
    m_currentLayoutNumber = 0;
    m_rememberedElement = nullptr;
    m_keyCatcher = nullptr;
    m_errorFocus = nullptr;
    m_sorted = false;
}

void FrameFocusManager::clear()
{
    FocusManager::clear();
    clearElements();
    m_layouts.clear();
}

void FrameFocusManager::addLayout(int layevnr, FrameFocusResponsibleInterface *layout)
{
    if (!layout)
        return;
    m_layouts.insert(layevnr, layout);
    layout->installFocusFilter(this);
}

void FrameFocusManager::removeLayout(int layevnr)
{
    m_layouts.remove(layevnr);
    if (m_currentLayoutNumber == layevnr)
        m_currentLayoutNumber = 0;
}

FrameFocusManager::Layouts FrameFocusManager::takeLayoutsExcept(int layevnr)
{
    Layouts kept;
    if (FrameFocusResponsibleInterface *layout = m_layouts.value(layevnr))
        kept.insert(layevnr, layout);
    // After the swap the local map holds the whole former set, and the member just the entry for
    // layevnr, if there was one.
    m_layouts.swap(kept);
    if (m_currentLayoutNumber != layevnr)
        m_currentLayoutNumber = 0;
    return kept;
}

void FrameFocusManager::clearLayoutElements(int layevnr)
{
    if (FrameFocusResponsibleInterface *owner = m_layouts.value(layevnr))
        owner->clearElements();
}

void FrameFocusManager::clearLayouts()
{
    m_layouts.clear();
}

void FrameFocusManager::activateCurrentElement(int reason, bool setWidgetFocus)
{
    if (!m_currentElement)
        return;
    const int number = m_currentElement->positionBlock().parlayevnr;
    FrameFocusResponsibleInterface *owner = m_layouts.value(number);
    if (!owner)
        return;
    m_currentLayoutNumber = number;
    if (setWidgetFocus)
        owner->setFocusToWidget();
    owner->setCurrentElement(m_currentElement);
    m_currentElement->setFocus(reason);
    owner->updateElementRect(m_currentElement->pixelRect());
}

// Leaves m_currentElement alone; callers change it before or after, which decides how a refused
// value is treated. Null is accepted, so the current element can be passed unchecked.
void FrameFocusManager::releaseElement(FrameFocusInterface *element)
{
    if (!element)
        return;
    // Leaving an input field commits its value; a refusal then asks for the focus back.
    ++m_releasing;
    // clearFocus can lead into setElementError before it returns, and a count above zero tells it
    // so. A counter, unlike a flag, stays right when one release leads to another.
    element->clearFocus();
    --m_releasing;
    m_currentLayoutNumber = 0;
    if (FrameFocusResponsibleInterface *owner = layoutOf(element))
        owner->updateElementRect(element->pixelRect());
}

void FrameFocusManager::setCurrentElement(FrameFocusInterface *element, int reason,
                                          bool setWidgetFocus)
{
    if (!element)
        return;
    // There is no release here, so the value is not handed in, and the widget focus is left where
    // it is.
    if (element == m_currentElement) {
        if (FrameFocusResponsibleInterface *owner = layoutOf(element))
            owner->setCurrentElement(element);
        activateCurrentElement(reason, false);
        return;
    }
    // Released while still current: if the field refuses its value, setElementError sees the
    // current element and does not call the focus back. Steps by key change m_currentElement first
    // and so get it back.
    releaseElement(m_currentElement);
    m_currentElement = element;
    if (isSuspended())
        return;
    activateCurrentElement(reason, setWidgetFocus);
    if (parentManager())
        activate();
}

void FrameFocusManager::currentElementAction()
{
    if (m_currentElement)
        m_currentElement->commitInput();
}

void FrameFocusManager::setElementError(FrameFocusInterface *element, bool hasError, bool setFocus)
{
    const int place = placeOf(element);
    if (place < 0)
        return;
    if (!hasError) {
        m_errorElements.remove(place);
        if (m_errorFocus == element)
            m_errorFocus = nullptr;
        return;
    }
    // True for the first error, or with two or more noted when this place is not behind the
    // smallest: with errors at 4 and 9, place 2 passes and 6 does not. With exactly one noted it
    // is false.
    const bool first = m_errorElements.isEmpty()
        || (m_errorElements.size() >= 2 && place <= m_errorElements.firstKey());
    // An element still current when it reports its error is being left by a click, a shortcut
    // or for another window: the focus goes where the person sent it.
    if (setFocus && first && element != m_currentElement) {
        if (m_releasing > 0) {
            // The refusal came from the element's own release in the middle of a move (Tab):
            // taking the focus now would re-enter that move. It comes back once the move has
            // ended, if the focus went elsewhere in the form.
            m_errorFocus = element;
            // Several refusals before the queued call runs share that one call, and the last
            // element wins. The call is dropped if the manager is destroyed first.
            if (!m_errorFocusQueued) {
                m_errorFocusQueued = true;
                QMetaObject::invokeMethod(this, [this] { returnToErrorElement(); }, Qt::QueuedConnection);
            }
        } else {
            setCurrentElement(element, 1, true);
        }
    }
    m_errorElements.insert(place, element);
}

void FrameFocusManager::returnToErrorElement()
{
    m_errorFocusQueued = false;
    FrameFocusInterface *element = m_errorFocus;
    m_errorFocus = nullptr;
    // Only a move within the form is undone: a form left for another window or the header
    // keeps the refused value shown in its field and lets the focus go.
    if (!element || !m_currentElement || element == m_currentElement || isSuspended())
        return;
    // List and errors may have changed since the call was queued: the element must still be in the
    // list, with its error still noted.
    const int place = placeOf(element);
    if (place < 0 || m_errorElements.value(place) != element || !element->canTakeFocus())
        return;
    setCurrentElement(element, 1, true);
}

void FrameFocusManager::setSuspended(bool suspended)
{
    FocusManager::setSuspended(suspended);
    if (!suspended && m_currentElement)
        activateCurrentElement(7, false);
}

void FrameFocusManager::setActiveManager(FocusManager *active)
{
    // The form loses the focus to another manager. Its element becomes the remembered one, where a
    // later search without a current element can begin.
    if (active != this && m_currentElement) {
        releaseElement(m_currentElement);
        m_rememberedElement = m_currentElement;
        m_currentElement = nullptr;
        m_currentLayoutNumber = 0;
    }
    FocusManager::setActiveManager(active);
}

// The place must be the element's own, as errors are looked up by it. The filters add up: with
// both set, an input field with an error passes if it can take the focus.
bool FrameFocusManager::accepts(const FrameFocusInterface *element, int place,
                                FocusInterface::SearchParameters params) const
{
    if ((params & FocusInterface::SearchInputFieldsOnly) && element->elementType() != InputFieldType)
        return false;
    if ((params & FocusInterface::SearchErrorsOnly) && !m_errorElements.contains(place))
        return false;
    return element->canTakeFocus();
}

// Changes m_currentElement but releases and activates nothing; the callers here sort first, keep
// the old element and do both afterwards. When the search finds nothing, its start element is left
// current, which need not be the one from before.
bool FrameFocusManager::focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent)
{
    if (m_elements.isEmpty())
        return false;
    const bool backward = params & FocusInterface::SearchBackward;
    int start = placeOf(m_currentElement);
    if (start < 0 && m_rememberedElement) {
        start = placeOf(m_rememberedElement);
        m_rememberedElement = nullptr;
    }
    if (start < 0) {
        if (params & FocusInterface::SearchForward)
            start = 0;
        else if (backward)
            start = m_elements.size() - 1;
        else
            return false;
    }
    FrameFocusInterface *startElement = m_elements.at(start);
    const bool startAllowed = !skipCurrent
        && !((params & FocusInterface::SearchInputFieldsOnly) && (params & FocusInterface::SearchSkipStart));
    if (startAllowed && accepts(startElement, start, params)) {
        m_currentElement = startElement;
        return true;
    }
    const bool wrap = focusMode() == WrapAround;
    int place = start;
    // With wrap-around, four elements and start 2, a forward search looks at 3, 0 and 1 and ends
    // back at 2. Without it the search ends at 3.
    for (;;) {
        const int next = place + (backward ? -1 : 1);
        if (next < 0 || next >= m_elements.size()) {
            if (!wrap)
                break;
            place = backward ? m_elements.size() - 1 : 0;
        } else {
            place = next;
        }
        if (place == start)
            break;
        FrameFocusInterface *element = m_elements.at(place);
        if (accepts(element, place, params)) {
            m_currentElement = element;
            return true;
        }
    }
    // Nothing passed the filters: the search stays on the element it ended on, the end of the list
    // (a field's step onwards lands on the button after the last field) or the start, when that
    // element can take the focus at all.
    FrameFocusInterface *stopped = m_elements.at(place);
    const bool taken = stopped->canTakeFocus();
    m_currentElement = taken ? stopped : startElement;
    return taken;
}

void FrameFocusManager::focusNext(FocusInterface::SearchParameters params)
{
    if (m_elements.size() < 2)
        return;
    sortElements();
    if (!m_currentElement) {
        focusFirst();
        return;
    }
    FrameFocusResponsibleInterface *owner = m_layouts.value(m_currentLayoutNumber);
    // In cursor mode the last element of the layout holds the focus, unless m_windowOption is set.
    if (!m_windowOption && owner && owner->isCursorModeActive()
        && owner->isLastFocusElement(m_currentElement)) {
        return;
    }
    // A step forward that finds nowhere to go still ends the typing in the field, as leaving it
    // would: the value is handed in, the focus stays.
    const int place = placeOf(m_currentElement);
    if (place == m_elements.size() - 1 && focusMode() != WrapAround) {
        currentElementAction();
        return;
    }
    // Goes from error to error: with errors at 2, 5 and 8, a step from 2 reaches 5 if that can
    // take the focus, past the elements between. A single error does not narrow the search.
    if (m_errorElements.size() > 1 && m_errorElements.contains(place)
        && (params & FocusInterface::SearchForward)) {
        params |= FocusInterface::SearchErrorsOnly;
    }
    // The search may come back to the element it started from, the only one that takes the focus:
    // it is left and entered again all the same, which hands its value in.
    FrameFocusInterface *old = m_currentElement;
    if (focusByParameters(params, true)) {
        // By now m_currentElement is the element found. If the old one refuses its value,
        // setElementError finds it no longer current and queues the way back.
        releaseElement(old);
        activateCurrentElement(1, true);
    } else {
        currentElementAction();
    }
}

void FrameFocusManager::focusPrevious(FocusInterface::SearchParameters params)
{
    if (m_elements.size() < 2)
        return;
    if (!m_currentElement) {
        focusLast();
        return;
    }
    sortElements();
    FrameFocusResponsibleInterface *owner = m_layouts.value(m_currentLayoutNumber);
    if (!m_windowOption && owner && owner->isCursorModeActive()
        && owner->isFirstFocusElement(m_currentElement)) {
        return;
    }
    const int place = placeOf(m_currentElement);
    // Unlike focusNext at the last element, this leaves the value in the field and commits
    // nothing.
    if (place == 0 && focusMode() != WrapAround)
        return;
    if (m_errorElements.size() > 1 && (params & FocusInterface::SearchBackward)
        && m_errorElements.contains(place)) {
        params |= FocusInterface::SearchErrorsOnly;
    }
    FrameFocusInterface *old = m_currentElement;
    if (focusByParameters(params, true)) {
        releaseElement(old);
        activateCurrentElement(2, true);
    }
}

bool FrameFocusManager::focusFirst()
{
    return focusFromEnd(true);
}

bool FrameFocusManager::focusLast()
{
    return focusFromEnd(false);
}

// Puts the end element in as current so that the search begins there and goes inwards: if the last
// element cannot take the focus, focusLast tries the one before it. On failure the old element is
// put back.
bool FrameFocusManager::focusFromEnd(bool first)
{
    if (m_elements.isEmpty())
        return false;
    sortElements();
    FrameFocusInterface *old = m_currentElement;
    m_currentElement = first ? m_elements.first() : m_elements.last();
    if (!focusByParameters(first ? FocusInterface::SearchForward : FocusInterface::SearchBackward, false)) {
        m_currentElement = old;
        return false;
    }
    // Even when the focus stays on it, the element is left and entered again: its value is
    // handed in.
    if (old)
        releaseElement(old);
    activateCurrentElement(1, true);
    return true;
}

bool FrameFocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    FocusInterface::SearchParameters params = newEl;
    // Restoring starts from the current or remembered element. Another request drops the
    // remembered one, so a form without a current element is entered at its first or last element,
    // by direction.
    if (newEl == FocusInterface::SearchRestore) {
        params = FocusInterface::SearchForward;
    } else {
        // The chained manager's members come after the form's elements, so going backward it is
        // tried first.
        if ((newEl & FocusInterface::SearchBackward) && chainedManager()
            && chainedManager()->setFocus(newEl)) {
            return true;
        }
        m_rememberedElement = nullptr;
    }
    sortElements();
    FrameFocusInterface *old = m_currentElement;
    if (focusByParameters(params, false)) {
        if (old && old != m_currentElement)
            releaseElement(old);
        activateCurrentElement(1, true);
        return true;
    }
    if (!chainedManager())
        return false;
    releaseElement(m_currentElement);
    m_currentElement = nullptr;
    m_currentLayoutNumber = 0;
    chainedManager()->setFocus(newEl);
    return true;
}

// A parent decides where to go. A form at the root goes on in mode NextGroup alone, where it and
// the chained manager make a ring: from the last element into the chained manager, from that one's
// end to the first element, and the same backward.
bool FrameFocusManager::leaveToParent(bool forward)
{
    if (parentManager())
        return forward ? parentManager()->focusNextChild(this) : parentManager()->focusPrevChild(this);
    if (focusMode() != NextGroup)
        return false;
    if (forward) {
        if (m_currentElement && m_currentElement == m_elements.value(m_elements.size() - 1)
            && chainedManager()) {
            return chainedManager()->focusFirst();
        }
        return focusFirst();
    }
    if (m_currentElement && m_currentElement == m_elements.value(0) && chainedManager())
        return chainedManager()->focusLast();
    return focusLast();
}

bool FrameFocusManager::focusNextChild(const FocusManager *from)
{
    if (from == chainedManager())
        return leaveToParent(true);
    return FocusManager::focusNextChild(from);
}

bool FrameFocusManager::focusPrevChild(const FocusManager *from)
{
    // Before the chained manager's first member comes the form's last element; if no element takes
    // the focus, the way leads on out of the form.
    if (from == chainedManager() && focusLast())
        return true;
    return leaveToParent(false);
}

// Steps forward until y grows or the layout changes. With fields at y 1, 1 and 2, the first step
// reaches the second field, still y 1, and the next one the third, where it stops. Each step is a
// full focusNext, so fields passed on the way are entered and left.
void FrameFocusManager::rowDown()
{
    const FocusInterface::SearchParameters step =
        FocusInterface::SearchForward | FocusInterface::SearchInputFieldsOnly;
    if (!m_currentElement) {
        focusNext(step);
        return;
    }
    FrameFocusInterface *start = m_currentElement;
    const bc_gpos origin = start->positionBlock();
    for (;;) {
        sortElements();
        if (placeOf(m_currentElement) == m_elements.size() - 1)
            return;
        FrameFocusInterface *before = m_currentElement;
        focusNext(step);
        if (!m_currentElement || m_currentElement == before) {
            setCurrentElement(start, 1, true);
            return;
        }
        if (m_currentElement == start)
            return;
        const bc_gpos reached = m_currentElement->positionBlock();
        // This y is the one within the layout, so it is compared inside one layout; another layout
        // counts as another row.
        if (reached.y > origin.y || reached.parlayevnr != origin.parlayevnr)
            return;
    }
}

// With A and B at y 1 and C and D at y 2, the first loop goes from D over C to B, the second on to
// A. If a row lies above, the second loop steps into it and the last call returns to A.
void FrameFocusManager::rowUp()
{
    const FocusInterface::SearchParameters step =
        FocusInterface::SearchBackward | FocusInterface::SearchInputFieldsOnly;
    if (!m_currentElement) {
        focusPrevious(step);
        return;
    }
    FrameFocusInterface *start = m_currentElement;
    const bc_gpos origin = start->positionBlock();
    // Back to the first element of an earlier row ...
    for (;;) {
        sortElements();
        if (placeOf(m_currentElement) == 0)
            return;
        FrameFocusInterface *before = m_currentElement;
        focusPrevious(step);
        if (!m_currentElement || m_currentElement == before) {
            setCurrentElement(start, 1, true);
            return;
        }
        if (m_currentElement == start)
            return;
        const bc_gpos reached = m_currentElement->positionBlock();
        if (reached.y < origin.y || reached.parlayevnr != origin.parlayevnr)
            break;
    }
    // ... then on to the first element of that row.
    FrameFocusInterface *target = m_currentElement;
    const bc_gpos row = target->positionBlock();
    for (;;) {
        if (placeOf(m_currentElement) == 0)
            break;
        FrameFocusInterface *before = m_currentElement;
        focusPrevious(step);
        if (!m_currentElement || m_currentElement == before || m_currentElement == start)
            break;
        const bc_gpos reached = m_currentElement->positionBlock();
        if (reached.y != row.y)
            break;
        target = m_currentElement;
    }
    setCurrentElement(target, 1, true);
}

// True means the key is used up, even if the focus had nowhere to go; false lets eventFilter try
// it further. The layout is needed for KeyActivate alone, which does nothing without one.
bool FrameFocusManager::handleKeyFunction(int keyFunction, FrameFocusResponsibleInterface *layout)
{
    bool sendClick = false;
    switch (keyFunction) {
    case KeyNext:
        focusNext(FocusInterface::SearchForward);
        return true;
    case KeyPrevious:
        focusPrevious(FocusInterface::SearchBackward);
        return true;
    case KeyNextGroup:
    case KeyPreviousGroup:
        if (parentManager()) {
            FrameFocusInterface *current = m_currentElement;
            // Left before the parent is asked, as the focus may then go to another manager.
            // m_currentElement stays set, so the element can be shown again if no move came about.
            releaseElement(current);
            const bool moved = keyFunction == KeyNextGroup ? parentManager()->focusNextChild(this)
                                                           : parentManager()->focusPrevChild(this);
            if (!moved && current)
                setCurrentElement(current, 1, true);
        }
        return true;
    case KeyRowDown:
        rowDown();
        return true;
    case KeyRowUp:
        rowUp();
        return true;
    case KeyRight:
    case KeyLeft: {
        if (!m_currentElement)
            return false;
        const quint8 type = m_currentElement->elementType();
        if (type != InputFieldType && type != TextListType)
            return false;
        // The input field or text list gets the key first; the focus steps to another field when
        // it declines.
        if (!m_currentElement->processKeyFunction(keyFunction, &sendClick)) {
            if (keyFunction == KeyRight)
                focusNext(FocusInterface::SearchForward | FocusInterface::SearchInputFieldsOnly);
            else
                focusPrevious(FocusInterface::SearchBackward | FocusInterface::SearchInputFieldsOnly);
        }
        return true;
    }
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
        if (!m_currentElement || m_currentElement->elementType() != InputFieldType)
            return false;
        return m_currentElement->processKeyFunction(keyFunction, &sendClick);
    case KeyFirst:
        focusFirst();
        return true;
    case KeyLast:
        focusLast();
        return true;
    case KeyActivate:
        if (!m_currentElement || !layout)
            return false;
        return layout->processKeyFunction(KeyActivate, m_currentElement);
    case KeyFieldNext:
        focusNext(FocusInterface::SearchForward | FocusInterface::SearchInputFieldsOnly);
        return true;
    case KeyFieldPrevious:
        focusPrevious(FocusInterface::SearchBackward | FocusInterface::SearchInputFieldsOnly);
        return true;
    case KeyFieldSpecial:
        if (m_currentElement && m_currentElement->processKeyFunction(keyFunction, &sendClick))
            return true;
        rowDown();
        return true;
    default:
        return false;
    }
}

void FrameFocusManager::processCompleterEvent(int keyFunction)
{
    handleKeyFunction(keyFunction, nullptr);
}

bool FrameFocusManager::forwardPrintableKey(QKeyEvent *event, FocusManager *from)
{
    if (from == this)
        return false;
    if (!m_keyCatcher)
        return FocusManager::forwardPrintableKey(event, from);
    releaseElement(m_currentElement);
    m_currentElement = m_keyCatcher;
    activateCurrentElement(1, true);
    // The event was sent to a widget elsewhere in the tree, so the catcher gets the key by a
    // direct call.
    m_keyCatcher->keyPress(event);
    return true;
}

void FrameFocusManager::checkAndProcessShortcut(QList<int> keyFunctions)
{
    // A copy, since releasing an element or starting its action may change the list during the
    // loop.
    const QList<FrameFocusInterface *> elements = m_elements;
    for (FrameFocusInterface *element : elements) {
        if (!element->hasShortcut() || !keyFunctions.contains(element->shortcutKey())
            || !element->isActive()) {
            continue;
        }
        if (m_currentElement != element)
            releaseElement(m_currentElement);
        m_currentElement = element;
        FrameFocusResponsibleInterface *owner = layoutOf(element);
        if (!owner)
            return;
        owner->setFocusToWidget();
        element->setFocus(1);
        owner->setCurrentElement(element);
        owner->updateElementRect(element->pixelRect());
        // When the layout declines, the search goes on with the next element owning the shortcut,
        // and after the last one the parent is asked.
        if (owner->processKeyFunction(KeyActivate, element))
            return;
    }
    emit processShortcutToParent(keyFunctions);
}

// Tries a key press in this order: shortcut, key function, the form's key catcher, the catchers of
// the tree. True keeps the key from the watched layout; false lets it through.
bool FrameFocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (isKeyHandlingDisabled() || event->type() != QEvent::KeyPress)
        return false;
    auto *owner = dynamic_cast<FrameFocusResponsibleInterface *>(watched);
    // Only an absolute grid runs a keyboard cursor of its own that takes the keys; the pages of a
    // tab host carry the cursor-mode flag too, yet their keys move the focus like any others.
    if (!owner || (owner->isCursorModeActive() && qobject_cast<InnerAbsGridLayout *>(watched)))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    GlobalContext *globals = context();
    if (globals && globals->keyModel().isShortcutKey(key)) {
        // What the shortcut starts may need the value just typed: it is handed in first.
        currentElementAction();
        checkAndProcessShortcut(globals->keyModel().keyCodes(key));
        return true;
    }
    const int code = globals ? globals->keyCode(key) : 0;
    if (code != 0 && handleKeyFunction(code, owner))
        return true;
    // The input field takes what is typed itself, so no catcher may draw the key away.
    if (m_currentElement && m_currentElement->elementType() == InputFieldType)
        return false;
    // A key without a key function goes on to the widget, and from there up the window tree.
    if (code == 0 || code == KeyActivate || !KeyModel::isPrintableKey(key))
        return false;
    // Reached by a printable key whose key function was not handled above and is not KeyActivate.
    if (m_keyCatcher) {
        releaseElement(m_currentElement);
        m_currentElement = m_keyCatcher;
        activateCurrentElement(1, true);
        // False lets the event run on as usual, whereas forwardPrintableKey hands the key over
        // itself.
        return false;
    }
    // The search starts at the root to cover the tree; passing this form along keeps it from being
    // asked again.
    return parentManager() && rootManager()->forwardPrintableKey(key, this);
}
