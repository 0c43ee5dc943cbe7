// The pointer of the test's own X server moved and clicked through the XTest extension, so a
// widget test can drive what only real input reaches (a drag in progress runs its own loop and
// reads the X server's events, not posted ones). Loaded at run time: tests without an X server,
// or on a machine without libXtst, report it and skip.
#pragma once

#include "xtestconnection.h"

#include <QPoint>

#include <memory>
#include <set>

class XTestPointer
{
public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer &) = delete;
    XTestPointer &operator=(const XTestPointer &) = delete;

    // Opens the display named by DISPLAY; false (with the reason) when XTest cannot be used.
    bool open(QString *reason);
    void moveTo(const QPoint &global);
    void press(int button = 1);
    void release(int button = 1);

private:
    struct Api;
    XTestConnection m_x;
    std::unique_ptr<Api> m_api;
    // Buttons pressed and not yet released: a test that fails mid-drag returns with them down,
    // and a button left held on the X server turns every later click of the class into a drag.
    std::set<int> m_held;
};
