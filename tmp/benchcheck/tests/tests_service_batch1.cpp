#include "service/tst_globalcontext.cpp"
#include "service/tst_globalcontextmodels.cpp"
#include "service/tst_issuemanager.cpp"
