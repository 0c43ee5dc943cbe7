#include "testserver/tst_demoprogram.cpp"
#include "testserver/tst_demorun.cpp"
#include "testserver/tst_recordpathseeds.cpp"
