#pragma once

#include "records/bcgpos.h"

#include <QPoint>
#include <QRect>

class QKeyEvent;
class QObject;

// What a form's focus manager moves the keyboard focus over: every drawn element, and other
// light items that a widget paints itself (tab bar items). Not a QObject.
class FrameFocusInterface
{
public:
    virtual ~FrameFocusInterface();

    virtual bool canTakeFocus() const = 0;
    // The record number of the element (9 layout, 10 text, 11 input field, 13 text list ...).
    virtual quint8 elementType() const = 0;
    virtual bc_gpos positionBlock() const = 0;
    virtual bool isHidden() const = 0;
    virtual void setFocusIndex(int index) = 0;
    virtual int focusIndex() const = 0;
    // Shows the focus; true when a widget of the element took the keyboard focus.
    virtual bool setFocus(int reason) = 0;
    virtual void clearFocus() = 0;
    virtual void commitInput() = 0;
    virtual void setFocusManager(QObject *manager) = 0;
    virtual bool focusIntoChildren(int direction) = 0;
    // True when the element handled the key function; *sendClick asks the layout to report it
    // as a click.
    virtual bool processKeyFunction(int function, bool *sendClick) = 0;
    virtual QRect pixelRect() const = 0;
    virtual QPoint pixelPos() const = 0;
    virtual bool isKeyCatcher() const = 0;
    virtual void keyPress(QKeyEvent *event) = 0;
    virtual bool hasShortcut() const = 0;
    virtual int shortcutKey() const = 0;
    virtual bool isActive() const = 0;
    // flag 1 back, 2 forward; true when the focus moved to another part of the element.
    virtual bool moveFocusPart(int flag) = 0;
    virtual bool setFocusPartAt(double x) = 0;
    virtual double focusPartX() const = 0;
};
