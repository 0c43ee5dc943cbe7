#pragma once

class FrameFocusInterface;
class QFocusEvent;
class QObject;
class QRect;

// A widget that owns drawn elements and their keyboard focus (a layout of a form): the form's
// focus manager reaches the elements' owner through it. Not a QObject.
class FrameFocusResponsibleInterface
{
public:
    virtual ~FrameFocusResponsibleInterface();

    // Forgets every element; the elements themselves are not released.
    virtual void clearElements() = 0;
    virtual void installFocusFilter(QObject *filter) = 0;
    virtual void setFocusToWidget() = 0;
    virtual void setCurrentElement(FrameFocusInterface *element) = 0;
    virtual void updateElementRect(const QRect &rect) = 0;
    virtual void focusOutEvent(QFocusEvent *event) = 0;
    // True when the key function was handled for the element.
    virtual bool processKeyFunction(int function, FrameFocusInterface *element) = 0;
    virtual bool isCursorModeActive() const = 0;
    virtual bool isFirstFocusElement(FrameFocusInterface *element) const = 0;
    virtual bool isLastFocusElement(FrameFocusInterface *element) const = 0;
};
