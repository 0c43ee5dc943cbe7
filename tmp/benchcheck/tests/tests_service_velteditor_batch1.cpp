#include "service/velteditor/tst_antlrerror.cpp"
#include "service/velteditor/tst_parserwrapper.cpp"
#include "service/velteditor/tst_veltmethodproxy.cpp"
