#pragma once

#include "records/bcalltyp.h"
#include "view/framefocusresponsibleinterface.h"

#include <QMap>
#include <QWidget>

class FrameFocusManager;
class GElement;
class GlobalContext;

/// The one widget that holds a window header's drawn elements (buttons, texts, input fields):
/// it paints them in key order, routes hover, clicks, double clicks and tooltips to them, turns
/// a click or an activation key on an element into an event record, and lets the header's
/// frame focus manager move the keyboard focus over them. The header owns the elements.
class HeaderFocusWidget : public QWidget, public FrameFocusResponsibleInterface
{
    Q_OBJECT

public:
    static constexpr quint8 TextType = 10;
    static constexpr quint8 InputFieldType = 11;
    static constexpr quint8 ClickKind = 10;

    HeaderFocusWidget(uint windowNumber, GlobalContext *context, QWidget *parent);
    ~HeaderFocusWidget() override;

    /// Inserts or replaces the element under the key; answers false.
    bool addElement(int key, GElement *element);
    /// The number of entries removed.
    int removeElement(int key);
    GElement *element(int key) const { return m_elements.value(key); }
    QMap<int, GElement *> elements() const { return m_elements; }
    void setFocusSuspended(bool suspended);
    bool isFocusSuspended() const { return m_focusSuspended; }
    GElement *hoveredElement() const { return m_hoveredElement; }
    GElement *currentFocusElement() const { return m_currentElement; }
    uint windowNumber() const { return m_windowNumber; }
    void setWindowNumber(uint windowNumber) { m_windowNumber = windowNumber; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override;
    void updateElementRect(const QRect &rect) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool processKeyFunction(int keyFunction, FrameFocusInterface *element) override;
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *element) const override;
    bool isLastFocusElement(FrameFocusInterface *element) const override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sendEvent(bcallTyp event);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The event record of an element, filled by the element's eventSource; false when the
    // element sends nothing.
    bool buildEvent(GElement *element, quint8 mouseButton, bcallTyp *record) const;
    void makeCurrent(GElement *hit, GElement *tried, int reason, bool setWidgetFocus);
    void repaintElement(const GElement *element);

    QMap<int, GElement *> m_elements;
    uint m_windowNumber = 0;
    GElement *m_hoveredElement = nullptr;
    FrameFocusManager *m_focusManager = nullptr;
    GElement *m_currentElement = nullptr;
    bool m_focusSuspended = false;
    GlobalContext *m_context = nullptr;
};
