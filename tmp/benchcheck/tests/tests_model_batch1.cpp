#include "model/tst_fontmodel.cpp"
#include "model/tst_localfiletree.cpp"
#include "model/tst_treemodelnodes.cpp"
