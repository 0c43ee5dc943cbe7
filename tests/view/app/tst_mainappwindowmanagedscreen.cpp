// The main window under a window manager, as on a person's desktop: the manager gives it no frame
// of its own, and the edge a person drags it by follows the pointer.
#include "krstest.h"

#include "mainwindowedgedrags.h"
#include "screeninput.h"
#include "xvfbdisplay.h"

class TstMainAppWindowManagedScreen : public QObject
{
    Q_OBJECT

private slots:
    void draggedEdgeFollowsThePointer_data();
    void draggedEdgeFollowsThePointer();
};

void TstMainAppWindowManagedScreen::draggedEdgeFollowsThePointer_data()
{
    MainWindowEdgeDrags::addRows();
}

void TstMainAppWindowManagedScreen::draggedEdgeFollowsThePointer()
{
    KRS_SKIP_WITHOUT_WINDOW_MANAGER();
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    MainWindowEdgeDrags::dragRow(screen, QStringLiteral("mainappwindow_managed_dragged_"));
}

KRS_TEST_MAIN_XVFB_WM(TstMainAppWindowManagedScreen)
#include "tst_mainappwindowmanagedscreen.moc"
