#pragma once

#include "records/bcalltyp.h"
#include "view/windows/framefocusresponsibleinterface.h"

#include <QList>
#include <QWidget>

class FrameFocusManager;
class GElement;
class GlobalContext;
class MainElementInterface;
class QHelpEvent;
class ZWRenderer;
struct bceeventTyp;

/// A widget that holds a row of drawn elements (buttons, texts, input fields) outside a form's
/// layouts, as a window header and a toolbar do: it paints them, shows their hover looks and
/// tooltips, hands the keys typed into its input fields to its frame focus manager, builds their
/// click records and lets the manager move the keyboard focus over them. Which elements it holds,
/// in which order, is the subclass's; it owns none of them.
class ElementFocusWidget : public QWidget, public FrameFocusResponsibleInterface
{
    Q_OBJECT

public:
    ElementFocusWidget(uint windowNumber, GlobalContext *context, QWidget *parent);
    ~ElementFocusWidget() override;

    /// The elements in focus and paint order.
    virtual QList<GElement *> focusElements() const = 0;
    GElement *hoveredElement() const { return m_hoveredElement; }
    GElement *currentElement() const { return m_currentElement; }
    uint windowNumber() const { return m_windowNumber; }
    void setWindowNumber(uint windowNumber) { m_windowNumber = windowNumber; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override;
    void updateElementRect(const QRect &rect) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *element) const override;
    bool isLastFocusElement(FrameFocusInterface *element) const override;

signals:
    void sendEvent(bcallTyp event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void leaveEvent(QEvent *event) override;

    GlobalContext *context() const { return m_context; }
    FrameFocusManager *focusManager() const { return m_focusManager; }
    ZWRenderer *renderer() const;
    void repaintElement(const GElement *element);
    /// An element that leaves the row is neither hovered nor current any more.
    void forgetElement(const GElement *element);
    /// Hovers the first shown candidate under the point, or none.
    void moveHover(const QPoint &point, const QList<GElement *> &candidates);
    /// Shows the tooltip of the element under the event's point, or hides the one shown.
    void showElementToolTip(QHelpEvent *event);
    /// A key pressed in one of the row's input fields: the request and Return key functions of
    /// the field, then the focus manager's keys; true when the key is used up.
    bool filterFieldKey(QObject *watched, QEvent *event);
    /// The input element of an input field's widget, watched by the event filter.
    static MainElementInterface *inputOf(QObject *watched);

    /// A mouse event record e/2 of this window and the button.
    bceeventTyp mouseEvent(Qt::MouseButton button) const;
    /// The click record of the element's event source; false when the element sends nothing.
    bool clickEvent(GElement *element, Qt::MouseButton button, bceeventTyp *record) const;
    void send(const bceeventTyp &record);

private:
    GlobalContext *m_context = nullptr;
    uint m_windowNumber = 0;
    FrameFocusManager *m_focusManager = nullptr;
    GElement *m_hoveredElement = nullptr;
    GElement *m_currentElement = nullptr;
};
