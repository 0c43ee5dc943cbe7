#include "view/lists/tst_listkeysscreen.cpp"
#include "view/viewers/tst_fileviewer.cpp"
#include "view/windows/tst_interactivewindowheader.cpp"
