#include "service/network/tst_networkpackagegroupe.cpp"
