#pragma once

// What a window offers to the window stack that holds it: while a window is covered by
// another one on the stack, its focus handling is suspended, so only the top window takes
// keyboard input.
class DialogFocusInterface
{
public:
    virtual ~DialogFocusInterface();
    // While suspended the window's content does not hand the focus to its elements;
    // releasing it lets the current element take the focus again.
    virtual void setFocusSuspended(bool suspended) = 0;
};
