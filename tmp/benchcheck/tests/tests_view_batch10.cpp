#include "view/windows/tst_tablayout.cpp"
