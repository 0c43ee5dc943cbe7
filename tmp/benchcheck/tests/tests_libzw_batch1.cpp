#include "libzw/tst_zwltoax.cpp"
