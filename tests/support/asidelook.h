// What the X server shows of a window the client opened of its own accord beside the window a
// person works in: a tool window of the person's window (its transient-for hint names it), which
// the window system therefore keeps above it, and stacked above it now.
#pragma once

#include <QString>

class QWidget;

class AsideLook
{
public:
    // Empty when the window aside stands above the person's window as a tool window of it; else
    // what the X server shows instead.
    static QString problem(QWidget *aside, QWidget *below);
};
