#pragma once

#include "view/windows/focusmanager.h"

#include <QList>
#include <QMap>

class FrameFocusInterface;
class FrameFocusResponsibleInterface;

/// The focus manager of a form, a window header or a toolbar: it moves the keyboard focus over
/// drawn elements that a few owning widgets (registered by layout number) paint. The elements
/// are kept in position order, sorted lazily before the first step after additions. Key
/// functions of the key model become element moves; printable keys go to a key-catcher field;
/// leaving the form hands the focus to the parent and chained managers. Owns neither elements
/// nor layouts.
class FrameFocusManager : public FocusManager
{
    Q_OBJECT

public:
    // Key functions the frame manager acts on beyond the base ones.
    enum FrameKeyFunction {
        KeyRowDown = 5,
        KeyRowUp = 6,
        KeyRight = 7,
        KeyLeft = 8,
        KeyFieldNext = 28,
        KeyFieldPrevious = 29,
        KeyFieldSpecial = 31,
    };
    // Element types (record numbers) that matter to the focus.
    static constexpr quint8 LayoutElementType = 9;
    static constexpr quint8 InputFieldType = 11;
    static constexpr quint8 TextListType = 13;
    static constexpr int HorizontalTabLayout = 9;

    FrameFocusManager(GlobalContext *context, QObject *parent);
    ~FrameFocusManager() override;

    using FocusManager::addElement;
    using FocusManager::removeElement;
    /// index -1 appends; otherwise inserts at index.
    void addElement(FrameFocusInterface *element, int index);
    /// Before the reference, or right after it when the reference has no focus index.
    void insertElementAt(FrameFocusInterface *element, FrameFocusInterface *reference);
    void removeElement(FrameFocusInterface *element);
    void removeElements(QList<FrameFocusInterface *> elements);
    /// Forgets all elements, keeps the layouts.
    void clearElements();
    void addLayout(int layevnr, FrameFocusResponsibleInterface *layout);
    void removeLayout(int layevnr);
    using Layouts = QMap<int, FrameFocusResponsibleInterface *>;
    /// Forgets every layout but the one of that number, all at once, and answers the ones it
    /// forgot: the caller frees the map when it suits it.
    Layouts takeLayoutsExcept(int layevnr);
    void clearLayoutElements(int layevnr);
    void clearLayouts();
    FrameFocusResponsibleInterface *layout(int layevnr) const { return m_layouts.value(layevnr); }
    void setWindowOption(bool option) { m_windowOption = option; }
    bool windowOption() const { return m_windowOption; }

    void setCurrentElement(FrameFocusInterface *element, int reason, bool setWidgetFocus);
    /// Shows the focus on the current element in its layout.
    void activateCurrentElement(int reason, bool setWidgetFocus);
    void releaseElement(FrameFocusInterface *element);
    /// The current element commits its input.
    void currentElementAction();
    void setElementError(FrameFocusInterface *element, bool hasError, bool setFocus);
    void focusPrevious(FocusInterface::SearchParameters params);
    bool handleKeyFunction(int keyFunction, FrameFocusResponsibleInterface *layout);

    FrameFocusInterface *currentElement() const { return m_currentElement; }
    FrameFocusInterface *rememberedElement() const { return m_rememberedElement; }
    FrameFocusInterface *keyCatcher() const { return m_keyCatcher; }
    int currentLayoutNumber() const { return m_currentLayoutNumber; }
    /// The elements in focus order (sorted when a step needed it).
    QList<FrameFocusInterface *> elements() const { return m_elements; }
    int elementCount() const { return m_elements.size(); }
    bool isSorted() const { return m_sorted; }
    QList<FrameFocusInterface *> errorElements() const { return m_errorElements.values(); }
    /// Puts the elements in position order now when an addition unsorted them.
    void sortElements();
    /// Whether element a comes before element b in position order.
    static bool comesBefore(const FrameFocusInterface *a, const FrameFocusInterface *b);

    // FocusManager
    void clear() override;
    void setSuspended(bool suspended) override;
    void setActiveManager(FocusManager *active) override;
    bool focusNextChild(const FocusManager *from) override;
    bool focusPrevChild(const FocusManager *from) override;
    bool focusFirst() override;
    bool focusLast() override;
    bool forwardPrintableKey(QKeyEvent *event, FocusManager *from) override;
    bool focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    using FocusManager::focusNext;

public slots:
    bool setFocus(FocusInterface::SearchParameters newEl) override;
    bool setFocus() { return setFocus(FocusInterface::SearchRestore); }
    void focusNext(FocusInterface::SearchParameters params);
    void processCompleterEvent(int keyFunction);
    void checkAndProcessShortcut(QList<int> keyFunctions) override;

private:
    FrameFocusResponsibleInterface *layoutOf(const FrameFocusInterface *element) const;
    int placeOf(const FrameFocusInterface *element) const;
    bool accepts(const FrameFocusInterface *element, int place,
                 FocusInterface::SearchParameters params) const;
    bool leaveToParent(bool forward);
    // From the first element forward, or from the last backward, to the first that takes the focus.
    bool focusFromEnd(bool first);
    void rowDown();
    void rowUp();
    // Gives the focus back to the element refused during the last move, if it still is in error.
    void returnToErrorElement();
    void renumber(int from);

    Layouts m_layouts;
    int m_currentLayoutNumber = 0;
    QList<FrameFocusInterface *> m_elements;
    bool m_sorted = false;
    FrameFocusInterface *m_currentElement = nullptr;
    FrameFocusInterface *m_rememberedElement = nullptr;
    QMap<int, FrameFocusInterface *> m_errorElements;
    FrameFocusInterface *m_keyCatcher = nullptr;
    bool m_windowOption = true;
    // Depth of element releases under way; an element refused during one is remembered in
    // m_errorFocus and gets the focus back by a queued call once the move has ended.
    int m_releasing = 0;
    FrameFocusInterface *m_errorFocus = nullptr;
    bool m_errorFocusQueued = false;
};
