#pragma once

class QWidget;

/// A window the program opens on its own, not in answer to the person's key or click, must not
/// take the keys of a person who types: it waits beside the window they type in until they turn
/// to it, and once it is answered, closed or cancelled the keys go back to where they typed.
namespace AsideWindow {

/// Whether the keyboard is in a place that takes typed text (a field, an editor): a window
/// opened over it now would take the letters on their way there, and a blank among them would
/// press its button unread. A place the keyboard is on its way back to counts as well.
bool personTypes();

/// Readies a top-level window, before it is shown, to stand beside the place the person types
/// in: it is shown without taking the keyboard, the window system keeps it above the person's
/// window as a tool window of it, also while the person works on there, and once it goes after
/// the person turned to it (its answer, a close, a cancel) the keyboard goes back to the field or
/// editor they typed in last, its cursor and selection as they were.
void standBeside(QWidget *window);

/// Shows a top-level window beside the person's place (standBeside) without taking the keyboard
/// and without blocking any other window. The first press of the pointer on it (or the window
/// system handing it the keyboard) turns the person to it: it takes the keys, and from then on
/// it is shown as any other window.
void show(QWidget *window);

/// The person turns to a window that stands beside: it takes the keyboard, which goes back to
/// the person's place once the window goes.
void turnTo(QWidget *window);

/// Whether the window was shown beside and the person has not turned to it yet.
bool isAside(const QWidget *window);

/// Whether the window stood beside the person's place in its latest showing, and the keyboard
/// went back there (or stayed there) once it went: whoever closed it leaves the keys alone.
bool returnsKeys(const QWidget *window);

} // namespace AsideWindow
