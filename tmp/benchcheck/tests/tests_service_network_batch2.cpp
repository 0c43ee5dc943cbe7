#include "service/network/tst_packagegroupprocessor.cpp"
