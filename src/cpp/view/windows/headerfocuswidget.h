#pragma once

#include "view/windows/elementfocuswidget.h"

#include <QMap>

class GElement;
class GlobalContext;

/// The one widget that holds a window header's drawn elements (buttons, texts, input fields):
/// it paints them in key order, routes hover, clicks, double clicks and tooltips to them, turns
/// a click or an activation key on an element into an event record, and lets the header's
/// frame focus manager move the keyboard focus over them. The header owns the elements.
class HeaderFocusWidget : public ElementFocusWidget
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
    QList<GElement *> focusElements() const override { return m_elements.values(); }
    void setFocusSuspended(bool suspended);
    bool isFocusSuspended() const { return m_focusSuspended; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    bool processKeyFunction(int keyFunction, FrameFocusInterface *element) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void makeCurrent(GElement *hit, GElement *tried, int reason, bool setWidgetFocus);

    QMap<int, GElement *> m_elements;
    bool m_focusSuspended = false;
};
