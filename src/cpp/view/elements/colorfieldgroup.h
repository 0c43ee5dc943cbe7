#pragma once

#include <QColor>
#include <QtGlobal>

class GFeld;

// The red, green and blue fields of one colour (field kinds 20, 21 and 22). Owned by the blue
// member; the members are not owned.
struct ColorFieldGroup
{
    QColor color;
    GFeld *red = nullptr;
    GFeld *green = nullptr;
    GFeld *blue = nullptr;

    // By kind: 20 red, 21 green, anything else blue.
    void addMember(GFeld *field);
    // The group takes the colour and every member sends its component.
    void setColor(const QColor &newColor);
    void setRed(double value);
    void setGreen(double value);
    void setBlue(double value);
    // Every member of another kind sends its component too.
    void notifyOthers(quint8 kind);
    // Shows the components in the members and the colour behind them.
    void refresh();
    // The members' text on the colour: white on a dark one (HSL lightness below one half), else black.
    QColor textColor() const;
};
