#pragma once

#include <QHash>

class FrameFocusManager;
class GElement;
class GLayout;

// The form-wide state that a form's content widget owns and shares with all its layouts.
// Nothing in it is owned by the context.
struct FormContext
{
    // evnr of every event the layouts send.
    qint32 windowNumber = 0;
    // The form's layouts by layevnr (also the evsub of the layout element).
    QHash<qint32, GLayout *> layouts;
    // evsub of every button element (record type 2) to the layevnr of its layout.
    QHash<qint32, qint32> buttons;
    // evsub of every SVG element (record type 21), only where hasSvgMap is set.
    bool hasSvgMap = false;
    QHash<qint32, GElement *> svgs;
    FrameFocusManager *elementFocusManager = nullptr;
    FrameFocusManager *headerFocusManager = nullptr;
    // The element on which a press started in drag mode; set and cleared by the layouts only.
    GElement *pressedElement = nullptr;
};
