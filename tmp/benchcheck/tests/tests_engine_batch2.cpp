#include "engine/tst_zwrendererpatterns.cpp"
