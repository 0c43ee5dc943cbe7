#include "service/velteditor/tst_veltmeldungproxy.cpp"
