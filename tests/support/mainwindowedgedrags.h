#pragma once

class QString;
class ScreenInput;

// A person drags the main window by its left or top edge with the X server's own pointer: the
// rows of the table (which edge, how far, the window's largest size) and the drag of one row,
// step by step, with the geometry the window must have after every step. The same rows run on
// a bare X server and under a window manager.
class MainWindowEdgeDrags
{
public:
    // The columns and rows, for a test's _data function.
    static void addRows();
    // Drags as the running row says; fails at the first step after which the window is not
    // where the edge's rule puts it. The screen at the drag's end is kept as shotPrefix and the
    // row's name.
    static void dragRow(ScreenInput &screen, const QString &shotPrefix);
};
