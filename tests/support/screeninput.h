// The real keyboard and pointer of the test's own X server, with the steps every screen test
// takes with them: a click at a point of a widget, a window shown and made the active one, the
// screen kept as a screenshot under the test's name once it settled. Without the X server (the
// test runs offscreen) or without XTest, open() says why and the test skips.
#pragma once

#include "xtestkeyboard.h"
#include "xtestpointer.h"

#include <QString>

class QPoint;
class QWidget;

class ScreenInput
{
public:
    enum Device { Pointer = 0x1, Keyboard = 0x2, PointerAndKeyboard = Pointer | Keyboard };

    // shotPrefix: the start of the screenshots' file names ("texteditor_").
    explicit ScreenInput(const QString &shotPrefix = QString());
    ScreenInput(const ScreenInput &) = delete;
    ScreenInput &operator=(const ScreenInput &) = delete;

    // False (with the reason) when the test does not run on its own X server or the devices
    // cannot be driven there.
    bool open(Device devices, QString *reason);
    XTestKeyboard &keyboard() { return m_keyboard; }
    XTestPointer &pointer() { return m_pointer; }

    // A real click of the left button at the global point: the pointer rests there settleMs
    // before the press, the button is held heldMs, and the events the click starts get afterMs.
    void click(const QPoint &global, int settleMs = 0, int afterMs = 0, int heldMs = 0);
    void clickAt(QWidget *widget, const QPoint &local, int settleMs = 30, int afterMs = 60, int heldMs = 0);

    // Shows, raises and activates the window; whether it became the active one within 30 s.
    static bool showActive(QWidget *window);

    // After pauseMs, in which the screen settles, the screen as the person saw it is kept as
    // screenshots/<prefix><name>.png (offscreen: the window's own picture); false when it
    // could not be kept.
    bool keep(QWidget *window, const QString &name, int pauseMs = 0) const;

private:
    const QString m_prefix;
    XTestKeyboard m_keyboard;
    XTestPointer m_pointer;
};

// Skips the running test function, with the reason, unless the screen's devices open.
#define KRS_SKIP_WITHOUT_SCREEN(screen, devices)                                                   \
    do {                                                                                           \
        QString krsScreenReason;                                                                   \
        if (!(screen).open(devices, &krsScreenReason))                                             \
            QSKIP(qPrintable(krsScreenReason));                                                    \
    } while (false)
