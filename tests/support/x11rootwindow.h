// The root window of the test's X server as a client of its own sees it, through libX11 loaded at
// run time (an XTest connection): the properties a window manager keeps there, waited for as they
// change, the order the windows are stacked in and the hints they carry, and windows of this
// client, which the window manager takes for another program's.
#pragma once

#include "xtestconnection.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class X11RootWindow
{
public:
    X11RootWindow();
    ~X11RootWindow();
    X11RootWindow(const X11RootWindow &) = delete;
    X11RootWindow &operator=(const X11RootWindow &) = delete;

    // Connects to the display named by DISPLAY; false (with the reason) when it cannot.
    bool open(QString *reason);

    unsigned long atom(const char *name);
    // The items of a root window property of 32-bit ids (type ATOM or WINDOW); empty when unset.
    QList<unsigned long> ids(const char *property, const char *type);
    // The windows at the top of the X server's tree, bottom to top: each holds a client's window,
    // itself without a window manager, in the manager's frame with one.
    QList<unsigned long> stacking();
    // The window at the top of the tree that holds window (window itself without a window
    // manager); 0 when it is none of the X server's.
    unsigned long topLevelOf(unsigned long window);
    // Where the top left corner of window stands on the screen, as the X server has it (a window
    // manager may have placed the window without the toolkit learning of it yet).
    QPoint origin(unsigned long window);
    // The window whose tool window window is, as its WM_TRANSIENT_FOR hint names it; 0 without
    // the hint.
    unsigned long transientFor(unsigned long window);

    // Waits until condition holds, looking again at each change of the root window's properties;
    // false once the limit passed or, with ended >= 0, that descriptor became readable (the end
    // of a pipe whose writer went).
    bool waitFor(const std::function<bool()> &condition, int milliseconds, int ended = -1);

    // A mapped top-level window of this client (0 when it cannot be made), and the request to
    // make it the active one as a task bar sends it for a person's click.
    unsigned long showWindow(int x, int y, int width, int height);
    void requestActivation(unsigned long window);
    // Tells window of its geometry on the screen as a window manager does after it placed it (a
    // ConfigureNotify of its own making), whatever the window stands at.
    void tellConfigured(unsigned long window, const QRect &geometry);

private:
    struct Api;

    QList<unsigned long> idsOf(unsigned long window, const char *property, const char *type);
    // The parent (0 when none) and the children, bottom to top, of window; false when the X
    // server does not know it.
    bool tree(unsigned long window, unsigned long *parent, QList<unsigned long> *children);
    void takeEvents();

    XTestConnection m_x;
    std::unique_ptr<Api> m_api;
    unsigned long m_root = 0;
    QList<unsigned long> m_windows;
};
