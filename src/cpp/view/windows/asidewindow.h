#pragma once

class QWidget;

/// A window the program opens on its own, not in answer to the person's key or click, must not
/// take the keys of a person who types: it waits beside the window they type in until they turn
/// to it.
namespace AsideWindow {

/// Whether the keyboard is in a place that takes typed text (a field, an editor): a window
/// opened over it now would take the letters on their way there, and a blank among them would
/// press its button unread.
bool personTypes();

/// Shows a top-level window without taking the keyboard and without blocking any other window.
/// The first press of the pointer on it (or the window system handing it the keyboard) turns the
/// person to it: it takes the keys, and from then on it is shown as any other window.
void show(QWidget *window);

/// Whether the window was shown beside and the person has not turned to it yet.
bool isAside(const QWidget *window);

} // namespace AsideWindow
