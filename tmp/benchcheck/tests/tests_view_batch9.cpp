#include "view/lists/tst_listmodels.cpp"
#include "view/windows/tst_tabbar.cpp"
