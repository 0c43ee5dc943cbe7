#include "service/tst_iconreceiveworker.cpp"
