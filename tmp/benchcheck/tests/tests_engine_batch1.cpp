#include "engine/tst_layoutmanager.cpp"
#include "engine/tst_networkappprogramtabs.cpp"
#include "engine/tst_zwrenderer.cpp"
